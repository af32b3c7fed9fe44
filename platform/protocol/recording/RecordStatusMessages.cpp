/*
 * Sets up the record status, backup, deletion and capture messages, most of them by a field list
 * and a layout alone. The capture request writes and reads its own XML nodes, and the time-point
 * reply keeps its records as raw bytes. For that reply decode hands the received bytes to
 * parseBody, which sets points and pointCount together, and record() later unpacks a single entry
 * on demand. Callers with a body collected elsewhere can call parseBody directly.
 */
#include "platform/protocol/recording/RecordStatusMessages.h"

#include <algorithm>
#include <cstring>

#include "platform/protocol/framework/HTTP/String.h"
#include "platform/protocol/framework/LeRecord.h"

namespace cfl {

namespace {
// The longest key, "storagefilename=", has 16 characters: with 255 of value, an "&" and the
// terminator that is 273 bytes, within 300.
constexpr uint16_t kBackupPiece = 300;  // a 255-character name or path behind its key
constexpr CFLBodyLayout kStatusRawReply = rawBody();
// The status requests: no URL, Content-Type text/xml around the sender's body.
constexpr CFLBodyLayout kStatusPlusRequest = [] {
  // Starts from the plain raw layout and changes only the content type, so the rest stays the same
  // as for the raw replies.
  CFLBodyLayout layout = rawBody();
  layout.contentType = HTTP_CONTENT_TEXT_XML;
  return layout;
}();
}  // namespace

CFL_TABLE_CONSTRUCTOR(CFLCUGetRecordStatusPlusRequest, CFLTableRequest, 2045, kStatusPlusRequest)
CFL_TABLE_CONSTRUCTOR(CFLFunGetRecordStatusPlusRequest, CFLTableRequest, 2046, kStatusPlusRequest)
CFL_TABLE_FIELDS(CFLCUGetRecordStatusPlusResponse, CFL_RECORD_STATUS_PLUS_REPLY_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUGetRecordStatusPlusResponse, CFLTableResponse, 2045,
                      elementXmlBody(kCFLCUGetRecordStatusPlusResponseFields))
CFL_TABLE_FIELDS(CFLFunGetRecordStatusPlusResponse, CFL_RECORD_STATUS_PLUS_REPLY_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLFunGetRecordStatusPlusResponse, CFLTableResponse, 2046,
                      elementXmlBody(kCFLFunGetRecordStatusPlusResponseFields))

CFLDMSStartCatchPicRequest::CFLDMSStartCatchPicRequest() {
  // The base here is the large message, not a table base, so the operation and method are set by
  // hand; the reply below carries the same number.
  CFLMessage::operation = 2143;
  method = HTTP_POST;
}

// Each addNode needs its leaveNode, or the next node would land inside the previous one: exTraMsg
// is a sibling of DevList, not a child. An empty list still encodes, but decodeParams needs at
// least one devInfo.
int32_t CFLDMSStartCatchPicRequest::encodeParams(XmlDoc& document) {
  document.addNode("DevList");
  for (const devInfo& d : DevList) {
    document.addNode("devInfo");
    document.set_string("DeviceId", d.DeviceId);
    document.set_string("DeviceIp", d.DeviceIp);
    document.set_int("Channel", d.Channel);
    document.leaveNode();
  }
  document.leaveNode();
  document.addNode("exTraMsg");
  document.set_string("doorCardId", doorCardId);
  document.set_string("extendStr", extendStr);
  document.set_uint("extendInt", extendInt);
  document.leaveNode();
  return 0;
}

// DevList is not emptied first, so records are added to those already there. The result is 0, or
// -2 if the document is not ok at the end.
int32_t CFLDMSStartCatchPicRequest::decodeParams(XmlDoc& document) {
  document.enterNode("DevList");
  document.enterNode("devInfo");
  while (document.ok()) {
    // A fresh record each round, so no value carries over from the previous device; it joins the
    // list only after all three reads succeeded.
    devInfo d;
    document.get_string("DeviceId", d.DeviceId, sizeof d.DeviceId);
    document.get_string("DeviceIp", d.DeviceIp, sizeof d.DeviceIp);
    d.Channel = static_cast<int32_t>(document.get_uint("Channel"));
    if (!document.ok()) break;
    DevList.push_back(d);
    if (!document.nextNode("devInfo")) break;
  }
  // Two levels to leave: the devInfo the loop stopped on, then DevList. Only then can exTraMsg be
  // found beside it.
  document.leaveNode();
  document.leaveNode();
  document.enterNode("exTraMsg");
  document.get_string("doorCardId", doorCardId, sizeof doorCardId);
  document.get_string("extendStr", extendStr, sizeof extendStr);
  extendInt = document.get_uint("extendInt");
  document.leaveNode();
  return document.ok() ? 0 : -2;
}

CFL_TABLE_CONSTRUCTOR(CFLDMSStartCatchPicResponse, CFLTableResponse, 2143, kEmptyReplyUselessRequired)

CFL_TABLE_FIELDS(CFLCUWriteBackupRecordRequest, CFL_WRITE_BACKUP_RECORD_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUWriteBackupRecordRequest, CFLTableRequest, 2144,
                      checkedForm(kCFLCUWriteBackupRecordRequestFields, kBackupPiece, kBackupPiece,
                                  CFL_BODY_TRAILING_AMP))
CFL_TABLE_CONSTRUCTOR(CFLCUWriteBackupRecordResponse, CFLTableResponse, 2144, kStatusRawReply)

CFL_TABLE_FIELDS(CFLCUQueryBackupRecordRequest, CFL_QUERY_BACKUP_RECORD_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUQueryBackupRecordRequest, CFLTableRequest, 2145,
                      checkedForm(kCFLCUQueryBackupRecordRequestFields, 128, 128, CFL_BODY_TRAILING_AMP))
CFL_TABLE_CONSTRUCTOR(CFLCUQueryBackupRecordResponse, CFLTableResponse, 2145, kStatusRawReply)

CFL_TABLE_FIELDS(CFLCUQueryRecordStatusRequest, CFL_QUERY_RECORD_STATUS_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUQueryRecordStatusRequest, CFLTableRequest, 2146,
                      checkedForm(kCFLCUQueryRecordStatusRequestFields, 128, 128))
CFL_TABLE_FIELDS(CFLCUQueryRecordStatusResponse, CFL_QUERY_RECORD_STATUS_REPLY_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUQueryRecordStatusResponse, CFLTableResponse, 2146,
                      strictXml(kCFLCUQueryRecordStatusResponseFields))

CFL_TABLE_FIELDS(CFLCuDelRecordRequest, CFL_DEL_RECORD_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCuDelRecordRequest, CFLTableRequest, 2152,
                      checkedForm(kCFLCuDelRecordRequestFields, 128, 128))
CFL_TABLE_CONSTRUCTOR(CFLCuDelRecordResponse, CFLTableResponse, 2152, kEmptyReplyUselessRequired)

CFL_TABLE_FIELDS(CFLCUQueryPointTimeRequest, CFL_QUERY_POINT_TIME_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUQueryPointTimeRequest, CFLTableRequest, 2155,
                      checkedForm(kCFLCUQueryPointTimeRequestFields, 128, 128))

CFLCUQueryPointTimeResponse::CFLCUQueryPointTimeResponse() : CFLTableResponse(2155, kStatusRawReply) {}

int32_t CFLCUQueryPointTimeResponse::encode() {
  // pointCount is public and can hold up to 255, so it is capped at 128 to keep the copy inside
  // points. A list of 82 to 128 records can therefore be read by parseBody but not encoded again.
  const size_t bytes = std::min<size_t>(pointCount, kMaxRecords) * PointTimeRecord::kSize;
  // The body travels in the PDU's buffer, whole: 82 records or more do not
  // fit it, and a head announcing bytes that nobody sends would break the
  // stream, so such a response does not encode.
  if (bytes >= static_cast<size_t>(CFL_MAX_BODY_LEN)) return -1;
  std::memcpy(getBody(), points, bytes);
  commitBody(static_cast<int32_t>(bytes));
  ContentLength = static_cast<int32_t>(bytes);
  contentTypeCode = HTTP_CONTENT_OCTET_STREAM;
  return toStream() < 0 ? -1 : 0;
}

int32_t CFLCUQueryPointTimeResponse::decode(const char* bytes, int32_t count) {
  const int32_t r = CFLTableResponse::decode(bytes, count);
  if (r <= 0) return r;
  // The smaller of the announced and the held length, never below 0. With 300 announced and 250
  // held, parseBody gets 250, which is not whole records, and pointCount becomes 0.
  const int32_t held = std::max(0, std::min(ContentLength, getBodyLength()));
  // The result of parseBody is not passed on: r is returned either way, and a refused body looks
  // like an empty one, with pointCount 0.
  parseBody(reinterpret_cast<const char*>(getBody()), held);
  return r;
}

int32_t CFLCUQueryPointTimeResponse::parseBody(const char* body, int32_t length) {
  // Reset first, so that each refusal below leaves an empty list; old bytes may remain in points,
  // but record() does not reach them. A length of 0 or less with a body present is a valid empty
  // list.
  pointCount = 0;
  if (body == nullptr) return -1;
  const size_t n = length > 0 ? static_cast<size_t>(length) : 0;
  // A record cut short, or more records than a list holds, is a body that
  // does not read: never the whole records before it as the full list.
  if (n % PointTimeRecord::kSize != 0 || n > sizeof points) return -1;
  // At most 12,800 bytes here, which gives a count of 128 at most and so fits the uint8_t: 300
  // bytes make 3 records.
  std::memcpy(points, body, n);
  pointCount = static_cast<uint8_t>(n / PointTimeRecord::kSize);
  return 0;
}

PointTimeRecord CFLCUQueryPointTimeResponse::record(size_t i) const {
  PointTimeRecord r;
  // An index past the end gives a record of zeros, not an error. The cap is repeated because a
  // caller may have set pointCount itself.
  if (i >= std::min<size_t>(pointCount, kMaxRecords)) return r;
  CFLRecordReader in(points + i * PointTimeRecord::kSize, PointTimeRecord::kSize);
  // The reads follow the wire order and must keep it: code at byte 0, text at 1, first at 4,
  // second at 36, third at 68, ending at 100.
  r.code = in.u8();
  in.text(r.text, sizeof r.text, sizeof r.text);
  in.text(r.first, sizeof r.first, sizeof r.first);
  in.text(r.second, sizeof r.second, sizeof r.second);
  in.text(r.third, sizeof r.third, sizeof r.third);
  return r;
}

}  // namespace cfl
