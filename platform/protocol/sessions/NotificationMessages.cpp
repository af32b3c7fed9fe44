/*
 * Sets up the messages that subscribe to and deliver notifications, report operator actions, pass
 * commands between clients and fetch news and menus. Plain classes get a field table and a
 * constructor that hands an opcode and a body layout to the table base, which then does the
 * encoding and decoding. CFLMessageNotifyRequest overrides both directions because raw bytes
 * follow its text pairs. The client-to-client classes instead copy their fields to and from the
 * parameters of command_. A request and its reply carry the same opcode, so the two numbers must
 * change together.
 */
#include "platform/protocol/sessions/NotificationMessages.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/protocol/framework/HTTP/String.h"
#include "platform/protocol/framework/PeerLength.h"

namespace cfl {

namespace {
// Raw replies that wait for a short body (-2), raw messages whose short body
// is malformed (-1), and the option-command bodies.
const CFLBodyLayout kWaitingReply = rawBody();
// Replies with this layout treat a short body as an error, where those with kWaitingReply ask for
// more bytes, so swapping the two changes what the receiver does with a partly arrived reply.
const CFLBodyLayout kWholeReply = withCheck(rawBody(), CFLCompleteness::WholeBody);
const CFLBodyLayout kWholeRequest = withCheck(rawBody(CFL_BODY_URL_STEP), CFLCompleteness::WholeBody);
// The two option layouts differ in more than direction: this one inherits the whole-body check, so
// a short command is malformed, while the reply below inherits the waiting behaviour. Both copy a
// constant defined above and must stay below it.
const CFLBodyLayout kOptionRequest = withContentType(kWholeRequest, HTTP_CONTENT_TEXT_XML);
const CFLBodyLayout kOptionReply = withContentType(kWaitingReply, HTTP_CONTENT_TEXT_XML);
}  // namespace

// The field table has to come before the constructor, whose layout refers to it by the name built
// from the class name.
CFL_TABLE_FIELDS(CFLMessageSubscribeRequest, CFL_MESSAGE_SUBSCRIBE_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLMessageSubscribeRequest, CFLTableRequest, 29,
                      checkedForm(kCFLMessageSubscribeRequestFields, 128, 128))
CFL_TABLE_CONSTRUCTOR(CFLMessageSubscribeResponse, CFLTableResponse, 29, kEmptyReplyUselessOptional)

// -- Notifications with data ---------------------------------------------------------

namespace {
// The size field is write-only in this table: encode prints it with the other pair, but on arrival
// the form reader leaves it alone and decode sets it from statedDataSize.
CFL_TABLE_FIELDS(CFLMessageNotifyRequest, CFL_MESSAGE_NOTIFY_FIELDS)
const CFLBodyLayout kNotifyPairs = checkedForm(kCFLMessageNotifyRequestFields, 1152, 1152);
// The leading "&" belongs to the key, so the text before it is a clean list of pairs without a
// trailing separator.
constexpr std::string_view kDataKey = "&data=";

// The data's length as the pairs before the data state it, read by the
// shared peer-length reader: pieces split at "&" (an empty one ends them),
// the key trimmed and split at its first "=", the last "size" pair winning,
// as the form reader takes a pair. False for a length no body can have
// (not a number, negative, beyond the field's 32 bits).
bool statedDataSize(std::string_view pairs, uint64_t* stated) {
  *stated = 0;
  // For "msgtype=3&size=5" the first piece is "msgtype=3" and the second "size=5". The last piece
  // has no "&" after it, so amp becomes the text's length and pos moves one past the end, which
  // stops the loop.
  for (size_t pos = 0; pos < pairs.size();) {
    size_t amp = pairs.find('&', pos);
    // An empty piece ends the reading: in "msgtype=3&&size=5" the size is not reached and the
    // stated length stays 0.
    if (amp == pos) break;
    if (amp == std::string_view::npos) amp = pairs.size();
    const std::string_view piece = pairs.substr(pos, amp - pos);
    pos = amp + 1;
    const size_t eq = piece.find('=');
    if (eq == std::string_view::npos) continue;
    std::string_view key = piece.substr(0, eq);
    while (!key.empty() && isBlank(static_cast<unsigned char>(key.front()))) key.remove_prefix(1);
    while (!key.empty() && isBlank(static_cast<unsigned char>(key.back()))) key.remove_suffix(1);
    if (key != "size") continue;
    // The value is everything after the first "=", so "size=5=6" hands "5=6" to the reader. One
    // bad length refuses the message at once, even if another size pair is good.
    const PeerLength length = readPeerLength(piece.substr(eq + 1), UINT32_MAX);
    if (!length.ok()) return false;
    *stated = length.value;
  }
  // Text without a size pair also succeeds, with a stated length of 0.
  return true;
}
}  // namespace

CFLMessageNotifyRequest::CFLMessageNotifyRequest() : CFLTableRequest(30, kNotifyPairs) {}

// Builds the body in place: the text pairs first, then the data key, then the raw bytes. Returns 0
// on success, not a length, and -1 when the pairs cannot be written or the stream cannot be built.
int32_t CFLMessageNotifyRequest::encode() {
  formatUrl();
  // The clamp must come before the pairs are written, so that the printed size equals the number
  // of bytes copied below. It changes the field itself: a size of 2000 is 1024 after the call.
  if (size > kMaxData) size = kMaxData;
  char* body = reinterpret_cast<char*>(pdu().getBody());
  int32_t n = writeFormText(*this, kNotifyPairs, body, CFL_MAX_BODY_LEN);
  // A negative n must not get past here, because it is the offset of the copies that follow.
  if (n < 0) return -1;
  std::memcpy(body + n, kDataKey.data(), kDataKey.size());
  n += static_cast<int32_t>(kDataKey.size());
  // Copied by length, since the data may hold NUL, "&" or "=". At most 28 characters of pairs, 6
  // of key and 1024 of data make a body of 1058 bytes.
  std::memcpy(body + n, data, size);
  n += static_cast<int32_t>(size);
  // The length is set explicitly from n because the data may hold NUL bytes, so the body cannot be
  // measured as text.
  pdu().commitBody(n);
  pdu().ContentLength = n;
  pdu().contentTypeCode = HTTP_CONTENT_OCTET_STREAM;
  return pdu().toStream() < 0 ? -1 : 0;
}

// Splits the body at the first "&data=": the text before it gives the fields, the bytes after it
// the data. A result of 0 or below from the base is passed on before the body is looked at; an
// impossible stated length turns a good result into -1.
int32_t CFLMessageNotifyRequest::decode(const char* bytes, int32_t count) {
  // The whole-body check of the form; the pairs are read from the text
  // before the data.
  int32_t r = CFLTableRequest::decode(bytes, count);
  if (r <= 0) return r;
  const char* body = reinterpret_cast<const char*>(pdu().getBody());
  // The view takes its length from the PDU, so a NUL byte inside the data does not cut it short.
  const std::string_view held(body, static_cast<size_t>(pdu().getBodyLength()));
  // The first match is the right one: the data may contain the same six characters again, and they
  // then stay part of the data. Without a match, substr below takes the whole body as pairs.
  const size_t at = held.find(kDataKey);
  const std::string_view pairs = held.substr(0, at);
  // Cleared so that a reused message does not keep values from an earlier body when a pair is
  // absent.
  msgtype = 0;
  size = 0;
  // The copy ends in a NUL where the data begins. Given the body itself, the reader could run on
  // into the data and take bytes there for pairs.
  readFormText(*this, kNotifyPairs, std::string(pairs).c_str());
  uint64_t stated = 0;
  if (!statedDataSize(pairs, &stated)) return -1;
  if (at == std::string_view::npos) return r;  // no data arrived
  const size_t start = at + kDataKey.size();
  // The copy is the smallest of the stated length, the array and what arrived: with 2000 stated
  // and 300 bytes after the key, take becomes 1024 and then 300.
  size_t take = stated < kMaxData ? static_cast<size_t>(stated) : kMaxData;
  if (take > held.size() - start) take = held.size() - start;  // no more than arrived
  std::memcpy(data, body + start, take);
  // Holds the number of bytes copied, which may be below the stated one. Bytes of the array past
  // it are not cleared and may be left from earlier use.
  size = static_cast<uint32_t>(take);
  return r;
}

CFL_TABLE_CONSTRUCTOR(CFLMessageNotifyResponse, CFLTableResponse, 30, kEmptyReplyUselessOptional)

CFL_TABLE_FIELDS(CFLCUOperateLogRequest, CFL_OPERATE_LOG_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUOperateLogRequest, CFLTableRequest, 333, checkedForm(kCFLCUOperateLogRequestFields, 1152, 1152))
CFL_TABLE_CONSTRUCTOR(CFLCUOperateLogResponse, CFLTableResponse, 333, kEmptyReplyUselessRequired)

CFL_TABLE_FIELDS(CFLCUOperationReportRequest, CFL_OPERATION_REPORT_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUOperationReportRequest, CFLTableRequest, 1026,
                      checkedForm(kCFLCUOperationReportRequestFields, 4224, 4224))
CFL_TABLE_CONSTRUCTOR(CFLCUOperationReportResponse, CFLTableResponse, 1026, kEmptyReplyUselessRequired)

// The growable texts are written whole; the reader's pieces hold 1,023 characters.
CFL_TABLE_FIELDS(CFLCUOptNotifyRequest, CFL_OPT_NOTIFY_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUOptNotifyRequest, CFLTableRequest, 2010,
                      checkedForm(kCFLCUOptNotifyRequestFields, 8192, 1024))
CFL_TABLE_CONSTRUCTOR(CFLCUOptNotifyResponse, CFLTableResponse, 2010, kEmptyReplyUselessRequired)

CFL_TABLE_FIELDS(CFLCU_NotifyRelationRequest, CFL_USER_RELATION_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCU_NotifyRelationRequest, CFLTableRequest, 2051,
                      keyValueBody(kCFLCU_NotifyRelationRequestFields))
CFLCU_NotifyRelationResponse::CFLCU_NotifyRelationResponse() : CFLTableResponse(2051, kWaitingReply) {}
// Shares its field list with CFLCU_NotifyRelationRequest, so a change to that list alters the
// bodies of both 2051 and 2052.
CFL_TABLE_FIELDS(CFLCU_GetUserCameraIdRequest, CFL_USER_RELATION_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCU_GetUserCameraIdRequest, CFLTableRequest, 2052,
                      keyValueBody(kCFLCU_GetUserCameraIdRequestFields))
CFLCU_GetUserCameraIdResponse::CFLCU_GetUserCameraIdResponse() : CFLTableResponse(2052, kWaitingReply) {}

// -- Client to client --------------------------------------------------------------

CFLCUToCURequest::CFLCUToCURequest() : CFLOptionMessage(2053, kOptionRequest) {}

// Parameters are text, so grade travels as decimal digits; takeCommand must use the same three
// names.
void CFLCUToCURequest::prepareCommand() {
  command_.setParam("from", from);
  command_.setParam("to", to);
  command_.setParam("grade", std::to_string(grade).c_str());
}

// Mirrors prepareCommand. The copies are bounded by the arrays, and a grade that does not start
// with a number reads as 0.
void CFLCUToCURequest::takeCommand() {
  boundedCopy(from, sizeof from, command_.getParam("from"));
  boundedCopy(to, sizeof to, command_.getParam("to"));
  grade = std::atoi(command_.getParam("grade"));
}

CFLCUToCUResponse::CFLCUToCUResponse() : CFLOptionMessage(2053, kOptionReply) {}

// The reply names both ends but carries no grade.
void CFLCUToCUResponse::prepareCommand() {
  command_.setParam("from", from);
  command_.setParam("to", to);
}

void CFLCUToCUResponse::takeCommand() {
  boundedCopy(from, sizeof from, command_.getParam("from"));
  boundedCopy(to, sizeof to, command_.getParam("to"));
}

// Neither message has fields, so both use raw layouts, and a short body is malformed in either
// direction.
CFLCU_GetMenuToolRequest::CFLCU_GetMenuToolRequest() : CFLTableRequest(2056, kWholeRequest) {}
CFLCU_GetMenuToolResponse::CFLCU_GetMenuToolResponse() : CFLTableResponse(2056, kWholeReply) {}

CFL_TABLE_FIELDS(CFLCU_GetNewsRequest, CFL_GET_NEWS_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCU_GetNewsRequest, CFLTableRequest, 2057, keyValueBody(kCFLCU_GetNewsRequestFields))
CFLCU_GetNewsResponse::CFLCU_GetNewsResponse() : CFLTableResponse(2057, kWaitingReply) {}

// The reply to this message refuses a short body, unlike the news reply above and the phone reply
// below, which wait for the rest.
CFL_TABLE_FIELDS(CFLCU_NotifyNewsRequestRequest, CFL_NOTIFY_NEWS_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCU_NotifyNewsRequestRequest, CFLTableRequest, 2058,
                      keyValueBody(kCFLCU_NotifyNewsRequestRequestFields))
CFLCU_NotifyNewsRequestResponse::CFLCU_NotifyNewsRequestResponse() : CFLTableResponse(2058, kWholeReply) {}

CFL_TABLE_FIELDS(CFLCUPhoneSubscribeRequest, CFL_PHONE_SUBSCRIBE_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUPhoneSubscribeRequest, CFLTableRequest, 2216, keyValueBody(kCFLCUPhoneSubscribeRequestFields))
CFLCUPhoneSubscribeResponse::CFLCUPhoneSubscribeResponse() : CFLTableResponse(2216, kWaitingReply) {}

}  // namespace cfl
