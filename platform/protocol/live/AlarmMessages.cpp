/*
 * Binds the alarm requests and replies to their numbers and body layouts, and handles by hand the
 * two bodies that get no field table here. The table-driven requests hand their base class a
 * static layout that pairs members with wire keys. setAlarmXml formats the text that introduces an
 * XML payload. parseBody walks a received report piece by piece, fills the members, and decodes
 * the two Base64 blocks once the walk has ended; the small number helpers serve that walk.
 */
#include "platform/protocol/live/AlarmMessages.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/protocol/framework/Base64.h"
#include "platform/protocol/framework/HTTP/String.h"
#include "platform/protocol/framework/PeerLength.h"

namespace cfl {

namespace {

// The quoted text is the key on the wire, so renaming a member is harmless to peers while changing
// the string is not.
const CFLField kAlarmLoginFields[] = {
    CFL_FIELD(CFLLoginRequest, Expires, "Expires"),
    CFL_FIELD(CFLLoginRequest, Param, "Param"),
    CFL_FIELD(CFLLoginRequest, userId, "userId"),
    CFL_FIELD(CFLLoginRequest, mac, "mac"),
};
const CFLBodyLayout kAlarmLoginBody = formBody(kAlarmLoginFields, 4224, 4224);

const CFLField kQueryAlarmFields[] = {
    CFL_FIELD(CFLQueryAlarmRequest, Action, "Action"),
    CFL_FIELD(CFLQueryAlarmRequest, DeviceID, "DeviceID"),
    CFL_FIELD(CFLQueryAlarmRequest, Channel, "Channel", CFL_ATOLL),
    CFL_FIELD(CFLQueryAlarmRequest, Type, "Type"),
    CFL_FIELD(CFLQueryAlarmRequest, StartTime, "StartTime", CFL_ATOLL),
    CFL_FIELD(CFLQueryAlarmRequest, EndTime, "EndTime", CFL_ATOLL),
    CFL_FIELD(CFLQueryAlarmRequest, MaxCount, "MaxCount"),
};
const CFLBodyLayout kQueryAlarmBody = formBody(kQueryAlarmFields, 4224, 4224);

const CFLField kCUAlarmFields[] = {
    CFL_FIELD(CFLCUAlarmRequest, type, "type"),
    CFL_FIELD(CFLCUAlarmRequest, status, "status"),
    CFL_FIELD(CFLCUAlarmRequest, channelno, "channelno"),
    CFL_FIELD(CFLCUAlarmRequest, alarmLevel, "alarmLevel"),
    CFL_FIELD(CFLCUAlarmRequest, alarmTime, "alarmTime"),
    CFL_FIELD(CFLCUAlarmRequest, devtype, "devtype"),
    CFL_FIELD(CFLCUAlarmRequest, id, "id"),
    CFL_FIELD(CFLCUAlarmRequest, gpsType, "gpsType"),
    CFL_FIELD(CFLCUAlarmRequest, picPath, "picPath"),
    CFL_FIELD(CFLCUAlarmRequest, lastTime, "lastTime"),
    CFL_FIELD(CFLCUAlarmRequest, message, "message"),
};
const CFLBodyLayout kCUAlarmBody = formBody(kCUAlarmFields, 4224, 4224);

// An empty field list: this request has no named form fields of its own.
const CFLBodyLayout kNotifyCloseBody = formBody({}, 4224, 4224);

// The number after "<prefix>_" when `key` is exactly that prefix, "_" and a
// decimal index as "%d" writes it; -1 otherwise.
int32_t linkIndex(std::string_view key, std::string_view prefix) {
  // The key must be longer than the prefix plus "_", which keeps the read at prefix.size() in
  // range and leaves at least one character for the index: "cameraid_" gives -1.
  if (key.size() <= prefix.size() + 1 || key.substr(0, prefix.size()) != prefix || key[prefix.size()] != '_') {
    return -1;
  }
  std::string digits(key.substr(prefix.size() + 1));
  char* end = nullptr;
  long n = std::strtol(digits.c_str(), &end, 10);
  if (n < 0 || n > INT32_MAX || *end != '\0') return -1;
  char formed[16];
  std::snprintf(formed, sizeof formed, "%ld", n);
  // Printing the number back and comparing rejects spellings strtol accepts but "%d" never writes:
  // "cameraid_3" gives 3, while "cameraid_03" and "cameraid_+3" give -1.
  return digits == formed ? static_cast<int32_t>(n) : -1;
}

// The view need not end in a NUL, so it is copied to a string before the C parser reads it.
// Nothing is reported for bad text: "12x" gives 12 and "x" gives 0.
uint32_t toU32(std::string_view v) { return static_cast<uint32_t>(std::strtoul(std::string(v).c_str(), nullptr, 10)); }
int64_t toI64(std::string_view v) { return std::atoll(std::string(v).c_str()); }

}  // namespace

// A request and its reply pass the same number to their base classes, so the two must be changed
// together.
CFLLoginRequest::CFLLoginRequest() : CFLLiveRequest(318, kAlarmLoginBody) {}
CFLLoginResponse::CFLLoginResponse() : CFLLiveResponse(318, kEmptyReplyWaiting) {}
CFLSetAlarmEnableRequest::CFLSetAlarmEnableRequest() : CFLLiveRequest(312, kRawRequestBody) {}
CFLSetAlarmEnableResponse::CFLSetAlarmEnableResponse() : CFLLiveResponse(312, kEmptyReplyRequired) {}
CFLReportAlarmRequest::CFLReportAlarmRequest() : CFLLiveRequest(313, kRawReplyBody) {}
CFLReportAlarmResponse::CFLReportAlarmResponse() : CFLLiveResponse(313, kEmptyReplyWaiting) {}
CFLQueryAlarmRequest::CFLQueryAlarmRequest() : CFLLiveRequest(314, kQueryAlarmBody) {}
CFLQueryAlarmResponse::CFLQueryAlarmResponse() : CFLLiveResponse(314, kRawReplyBody) {}
CFLNotifyReportAlarmCloseRequest::CFLNotifyReportAlarmCloseRequest() : CFLLiveRequest(315, kNotifyCloseBody) {}
CFLNotifyReportAlarmCloseResponse::CFLNotifyReportAlarmCloseResponse()
    : CFLLiveResponse(315, kEmptyReplyRequired) {}
CFLCUAlarmRequest::CFLCUAlarmRequest() : CFLLiveRequest(62, kCUAlarmBody) {}
CFLCUAlarmResponse::CFLCUAlarmResponse() : CFLLiveResponse(62, kEmptyReplyRequired) {}

int32_t CFLSetAlarmEnableRequest::setAlarmXml(const char* xml, uint32_t length) {
  // A null pointer is accepted only with length 0; otherwise the call fails before it changes a
  // member.
  if (xml == nullptr && length != 0) return -1;
  m_alarmXml = xml;
  m_alarmXmlLen = length;
  m_bodyPrefix = std::make_unique<char[]>(kBodyPrefixSize);
  // The prefix states the XML's length in decimal: a length of 300 gives "size=300&xml=", 13
  // characters.
  int n = std::snprintf(m_bodyPrefix.get(), kBodyPrefixSize, "%s=%u&xml=", "size", length);
  m_bodyPrefixLen = n > 0 ? static_cast<uint32_t>(n) : 0;
  return 0;
}

int32_t CFLReportAlarmRequest::parseBody(const char* text, int32_t length) {
  if (text == nullptr) return -1;
  if (length < 0) length = 0;
  // At least 1 even for an empty body, so that size - 1 below cannot wrap around to a huge limit.
  const size_t size = static_cast<size_t>(length) > 0 ? static_cast<size_t>(length) : 1;
  // Base64 yields three bytes for four characters, so a buffer as long as the whole body has room
  // for either decoded block. A length of 9 keeps at most 8 characters, which decode to 6 bytes.
  m_data = std::make_unique<uint8_t[]>(size);
  m_picData = std::make_unique<uint8_t[]>(size);
  m_dataLen = 0;
  m_picDataLen = 0;
  // The data and picture texts are cut to length - 1 characters.
  const size_t textLimit = size - 1;
  std::string dataText;
  std::string picText;
  uint32_t dataPresent = 0;
  uint32_t picPresent = 0;
  uint32_t linkCount = 0;
  LinkVideoInfo current;
  bool refused = false;  // a stated length no body can have

  // The walk ends at the first NUL or after length bytes, whichever comes first.
  std::string_view body(text, strnlen(text, static_cast<size_t>(length)));
  walkFormPieces(body, false, [&](std::string_view key, std::string_view value) {
    struct TextKey {
      const char* key;
      std::string* field;
    };
    const TextKey texts[] = {{"AlarmID", &AlarmID},   {"DeviceID", &DeviceID}, {"DeviceName", &DeviceName},
                             {"ChannelName", &ChannelName}, {"Coding", &Coding}, {"Message", &Message},
                             {"msgExtra", &msgExtra}, {"pointName", &pointName}, {"FtpUrl", &FtpUrl}};
    for (const TextKey& t : texts) {
      if (key == t.key) {
        t.field->assign(value);
        // Leaves only the lambda, so the walk goes on with the next piece. A key that comes twice
        // keeps its last value.
        return;
      }
    }
    struct NumberKey {
      const char* key;
      uint32_t* field;
    };
    // linkVideoCount goes to a local, not a member; it only bounds the indexes of the link keys
    // further down.
    const NumberKey numbers[] = {{"Type", &Type},         {"channelAlarmType", &channelAlarmType},
                                 {"Status", &Status},     {"DeviceType", &DeviceType},
                                 {"AlarmLevel", &AlarmLevel}, {"Intervention", &Intervention},
                                 {"AlarmSourceType", &AlarmSourceType}, {"UrgentGrade", &UrgentGrade},
                                 {"LinkInfoId", &LinkInfoId}, {"linkVideoCount", &linkCount}};
    // The lengths of the two Base64 blocks.
    const NumberKey lengths[] = {{"count", &dataPresent}, {"picDataLen", &picPresent}};
    for (const NumberKey& n : lengths) {
      if (key == n.key) {
        const PeerLength stated = readPeerLength(value, UINT32_MAX);
        // One bad length marks the whole report as refused, and a later good one does not clear
        // it. The walk still continues, so the members are filled even when the result is -1.
        refused = refused || !stated.ok();
        *n.field = static_cast<uint32_t>(stated.value);
        return;
      }
    }
    for (const NumberKey& n : numbers) {
      if (key == n.key) {
        *n.field = toU32(value);
        return;
      }
    }
    if (key == "Channel") {
      Channel = static_cast<int32_t>(toI64(value));
    } else if (key == "Time") {
      Time = toI64(value);
    } else if (key == "data") {
      dataText.assign(value.substr(0, textLimit));
    } else if (key == "picData") {
      picText.assign(value.substr(0, textLimit));
    } else if (int32_t i = linkIndex(key, "cameraid"); i >= 0 && static_cast<uint32_t>(i) < linkCount) {
      // linkCount starts at 0, so linkVideoCount must come before the link keys or they are
      // ignored. With a count of 2, "cameraid_1" is taken and "cameraid_2" is not.
      current.cameraId.assign(value);
    } else if (int32_t j = linkIndex(key, "alarmTime"); j >= 0 && static_cast<uint32_t>(j) < linkCount) {
      current.alarmTime = toI64(value);
    } else if (int32_t k = linkIndex(key, "lastTime"); k >= 0 && static_cast<uint32_t>(k) < linkCount) {
      current.lastTime = std::atoi(std::string(value).c_str());
      // lastTime completes an entry: cameraid and alarmTime must arrive before it, or they land in
      // the next one. Entries are stored in order of arrival; the index in the key does not choose
      // the position.
      m_linkVideos.push_back(current);
      current = LinkVideoInfo{};
    }
  });

  // Decoding waits until the walk is over, so the length key may come before or after its text.
  // The stated length acts only as a switch, zero meaning no block; the stored length is what
  // base64Decode returns.
  if (dataPresent != 0 && !dataText.empty()) m_dataLen = base64Decode(dataText.c_str(), m_data.get());
  if (picPresent != 0 && !picText.empty()) m_picDataLen = base64Decode(picText.c_str(), m_picData.get());
  return refused ? -1 : 0;
}

}  // namespace cfl
