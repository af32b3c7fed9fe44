/*
 * Writes an alarm with its two attachments as one text of key=value pairs joined by "&", and reads
 * such a text back into the same fields. On the sending side setData and setPicData store Base64
 * text, buildBody checks the lengths and writes the pairs through PairWriter, and getBody hands
 * out the result. On the receiving side parseBody walks the pairs, gathers the Base64 texts and
 * decodes them once the walk is done. Both directions share data_, picData_ and builtBody_, so
 * after parseBody these hold decoded bytes and the received text instead of what a sender would
 * store.
 */
#include "platform/protocol/alarm/TransferMessages.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/protocol/framework/Base64.h"
#include "platform/protocol/framework/HTTP/String.h"
#include "platform/protocol/framework/PeerLength.h"

namespace cfl {

namespace {
constexpr CFLBodyLayout kMemberBuilt = rawBody();
constexpr const char* kRetransNameKey = "retransName_";

// Null or zero bytes give an empty text here, so base64Encode is called only with bytes to read.
std::string encodeBase64(const void* bytes, uint32_t length) {
  return bytes == nullptr || length == 0 ? std::string() : base64Encode(bytes, length);
}

// Decodes a received Base64 text when its stated count is not 0; the decoded
// bytes, or nothing for an empty or invalid text.
std::string decodeBase64(const std::string& text, uint32_t stated) {
  if (stated == 0 || text.empty()) return {};
  // The buffer starts at the largest size the text can decode to and is then cut to the count
  // base64Decode returns; a result of 0 or less leaves it empty.
  std::string out(base64DecodedCapacity(text.size()), '\0');
  const int n = base64Decode(text.c_str(), out.data());
  out.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return out;
}

// A refused value is still appended and only clears ok_, which is never set again, so the caller
// writes all pairs and asks ok() once before using the string. The string is held by reference and
// must outlive the writer.
class PairWriter {
 public:
  explicit PairWriter(std::string& out) : out_(out) {}
  bool ok() const { return ok_; }
  void text(std::string_view key, std::string_view value) {
    if (value.find_first_of("&=\r\n") != std::string_view::npos) ok_ = false;
    raw(key, value);
  }
  // A Base64 text: its alphabet holds "=" only as padding, which the receiver
  // keeps (it splits at the first "=").
  void raw(std::string_view key, std::string_view value) {
    out_.append(key).append("=").append(value).append("&");
  }
  template <class N>
  void number(std::string_view key, N value) {
    raw(key, std::to_string(value));
  }

 private:
  std::string& out_;
  bool ok_ = true;
};
}  // namespace

CFLTransferAlarmRequest::CFLTransferAlarmRequest() : CFLTableRequest(2221, kMemberBuilt) {}

void CFLTransferAlarmRequest::setData(const void* bytes, uint32_t length) {
  data_ = encodeBase64(bytes, length);
  count = static_cast<uint32_t>(data_.size());
}

void CFLTransferAlarmRequest::setPicData(const void* bytes, uint32_t length) {
  picData_ = encodeBase64(bytes, length);
  picDataLen = static_cast<uint32_t>(picData_.size());
}

int32_t CFLTransferAlarmRequest::buildBody() {
  // A length of 0 skips its check, so an alarm without attachments builds.
  if ((count != 0 && data_.size() != count) || (picDataLen != 0 && picData_.size() != picDataLen)) return -1;
  std::string body;
  body.reserve(data_.size() + picData_.size() + 1024);
  PairWriter w(body);
  w.number("srcId", srcId);
  // strnlen stops at the array's end when the caller filled it without a NUL.
  w.text("username", std::string_view(username, strnlen(username, sizeof username)));
  w.number("dstId", dstId);
  w.number("handle", handle);
  w.text("alarmChkMessage", std::string_view(alarmChkMessage, strnlen(alarmChkMessage, sizeof alarmChkMessage)));
  w.text("AlarmID", AlarmID);
  w.text("DeviceID", DeviceID);
  w.text("DeviceName", DeviceName);
  w.number("Channel", Channel);
  w.text("ChannelName", ChannelName);
  w.text("Coding", Coding);
  w.number("Type", Type);
  w.number("channelAlarmType", channelAlarmType);
  w.number("Status", Status);
  w.number("Time", Time);
  w.number("DeviceType", DeviceType);
  w.number("AlarmLevel", AlarmLevel);
  w.number("count", count);
  w.raw("data", data_);
  w.number("picDataLen", picDataLen);
  w.raw("picData", picData_);
  w.text("Message", Message);
  // The count goes ahead of the names because parseBody takes a name only when its index is below
  // the count already read.
  w.number("retransCount", retransNames.size());
  for (size_t i = 0; i < retransNames.size(); ++i) w.text(kRetransNameKey + std::to_string(i), retransNames[i]);
  w.number("AlarmSourceType", AlarmSourceType);
  if (!w.ok()) return -1;
  builtBody_ = std::move(body);
  return 0;
}

int32_t CFLTransferAlarmRequest::parseBody(const char* body, int32_t length) {
  if (body == nullptr) return -1;
  const size_t n = length > 0 ? static_cast<size_t>(length) : 0;
  // The text ends at its first NUL or at length, and a negative length reads as empty. The view
  // below points into builtBody_, which therefore must not change during the walk.
  builtBody_.assign(body, strnlen(body, n));
  const std::string_view text(builtBody_);
  uint32_t statedData = 0, statedPic = 0, retransCount = 0;
  std::string dataText, picText;
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t amp = text.find('&', pos);
    const size_t end = amp == std::string_view::npos ? text.size() : amp;
    if (end == pos) break;  // an empty piece ends the walk
    const std::string_view piece = text.substr(pos, end - pos);
    const size_t eq = piece.find('=');
    if (eq != std::string_view::npos) {
      std::string name(piece.substr(0, eq));
      const std::string_view key = trim(name.data());
      // The value keeps later "=" signs: "data=QQ==" gives "QQ==", padding included.
      const std::string value(piece.substr(eq + 1));
      const uint32_t u = static_cast<uint32_t>(std::strtoul(value.c_str(), nullptr, 10));
      const std::pair<std::string_view, uint32_t*> numbers[] = {
          {"srcId", &srcId},       {"dstId", &dstId},           {"Type", &Type},
          {"channelAlarmType", &channelAlarmType}, {"Status", &Status}, {"DeviceType", &DeviceType},
          {"AlarmLevel", &AlarmLevel}, {"AlarmSourceType", &AlarmSourceType}, {"retransCount", &retransCount}};
      // The lengths of the two Base64 blocks: one no body can have refuses the notice.
      const std::pair<std::string_view, uint32_t*> lengths[] = {{"count", &statedData}, {"picDataLen", &statedPic}};
      for (const auto& [k, field] : lengths) {
        if (key != k) continue;
        const PeerLength stated = readPeerLength(value, UINT32_MAX);
        if (!stated.ok()) return -1;
        *field = static_cast<uint32_t>(stated.value);
      }
      const std::pair<std::string_view, std::string*> strings[] = {
          {"AlarmID", &AlarmID}, {"DeviceID", &DeviceID}, {"DeviceName", &DeviceName}, {"ChannelName", &ChannelName},
          {"Coding", &Coding},   {"Message", &Message},   {"data", &dataText},       {"picData", &picText}};
      for (const auto& [k, field] : numbers) {
        if (key == k) *field = u;
      }
      for (const auto& [k, field] : strings) {
        if (key == k) *field = value;
      }
      // strtoul wraps a minus sign, and the two casts bring it back: "-1" becomes 4294967295 and
      // then -1.
      if (key == "handle") handle = static_cast<int32_t>(u);
      if (key == "Channel") Channel = static_cast<int32_t>(std::atoll(value.c_str()));
      if (key == "Time") Time = std::atoll(value.c_str());
      if (key == "username") boundedCopy(username, sizeof username, value.c_str());
      if (key == "alarmChkMessage") boundedCopy(alarmChkMessage, sizeof alarmChkMessage, value.c_str());
      if (key.substr(0, std::strlen(kRetransNameKey)) == kRetransNameKey) {
        // Only the names 0 .. retransCount - 1 announced before them.
        const std::string_view number = key.substr(std::strlen(kRetransNameKey));
        uint32_t i = 0;
        auto [ptr, ec] = std::from_chars(number.data(), number.data() + number.size(), i);
        // Comparing with the rewritten number refuses forms such as "01". With retransCount=2,
        // "retransName_1" is taken and "retransName_2" is not.
        if (ec == std::errc() && ptr == number.data() + number.size() && std::to_string(i) == number &&
            i < retransCount) {
          retransNames.push_back(value);
        }
      }
    }
    if (end >= text.size()) break;
    pos = end + 1;
  }
  // Decoding waits for the end of the walk, so a count may stand before or after its data. With
  // count=4 and data=QUJD, data_ becomes "ABC" and count becomes 3.
  data_ = decodeBase64(dataText, statedData);
  count = static_cast<uint32_t>(data_.size());
  picData_ = decodeBase64(picText, statedPic);
  picDataLen = static_cast<uint32_t>(picData_.size());
  return 0;
}

CFL_TABLE_FIELDS(CFLTransferAlarmResponse, CFL_TRANSFER_ALARM_REPLY_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLTransferAlarmResponse, CFLTableResponse, 2221,
                      shortBodyCheck(strictXml(kCFLTransferAlarmResponseFields)))

}  // namespace cfl
