/*
 * Ties the device status messages to their operation numbers and body layouts, and holds the code
 * for two bodies that a field table does not cover. The batch status reply splits its body into a
 * count and a data text. The all-status request writes its flags as XML strings such as
 * "cam1=true" and rebuilds them when decoded, after the base has read the message. The other
 * messages rely on the table base alone.
 */
#include "platform/protocol/devices/StatusMessages.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/protocol/framework/HTTP/String.h"
#include "platform/protocol/framework/MessageHelper.h"
#include "platform/protocol/framework/PeerLength.h"

namespace cfl {

namespace {
constexpr size_t kDeviceIdMax = 255;  // characters of a device id in a flag text
constexpr CFLBodyLayout kRawCaller = rawBody();
constexpr CFLBodyLayout wholeRaw() {
  CFLBodyLayout layout = rawBody();
  // Kept as a helper because the all-status reply uses it as it is and allStatusBody builds on it.
  layout.completeness = CFLCompleteness::WholeBody;
  return layout;
}
// The operation's URL and the octet-stream type; the session sets the body.
constexpr CFLBodyLayout batchBody() {
  CFLBodyLayout layout = attachedDataBody();
  layout.url = CFLUrlStyle::Standard;
  layout.contentType = HTTP_CONTENT_OCTET_STREAM;
  return layout;
}
constexpr CFLBodyLayout allStatusBody() {
  // Starts from wholeRaw, so the request keeps the same completeness rule as its reply and adds
  // only the URL.
  CFLBodyLayout layout = wholeRaw();
  layout.url = CFLUrlStyle::Standard;
  return layout;
}
}  // namespace

CFL_TABLE_FIELDS(CFLCUGetDeviceStatusRequest, CFL_GET_DEVICE_STATUS_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUGetDeviceStatusRequest, CFLTableRequest, 63,
                      checkedForm(kCFLCUGetDeviceStatusRequestFields, 128, 128))
CFL_TABLE_FIELDS(CFLCUGetDeviceStatusResponse, CFL_GET_DEVICE_STATUS_REPLY_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUGetDeviceStatusResponse, CFLTableResponse, 63,
                      elementXmlBody(kCFLCUGetDeviceStatusResponseFields))

CFL_TABLE_FIELDS(CFLCUDeviceStatusRequest, CFL_CU_DEVICE_STATUS_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUDeviceStatusRequest, CFLTableRequest, 64,
                      checkedForm(kCFLCUDeviceStatusRequestFields, 128, 128))
CFL_TABLE_CONSTRUCTOR(CFLCUDeviceStatusResponse, CFLTableResponse, 64, kEmptyReplyUselessRequired)

CFL_TABLE_FIELDS(CFLDeviceStatusRequest, CFL_DEVICE_STATUS_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLDeviceStatusRequest, CFLTableRequest, 69, checkedForm(kCFLDeviceStatusRequestFields, 128, 128))
CFL_TABLE_CONSTRUCTOR(CFLDeviceStatusResponse, CFLTableResponse, 69, kEmptyReplyUselessRequired)

CFL_TABLE_FIELDS(CFLCUGetDevDmsRequest, CFL_GET_DEV_DMS_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUGetDevDmsRequest, CFLTableRequest, 174, checkedForm(kCFLCUGetDevDmsRequestFields, 192, 192))
CFL_TABLE_FIELDS(CFLCUGetDevDmsResponse, CFL_GET_DEV_DMS_REPLY_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUGetDevDmsResponse, CFLTableResponse, 174, elementXmlBody(kCFLCUGetDevDmsResponseFields))

CFL_TABLE_CONSTRUCTOR(CFLGetDevStateRequest, CFLTableRequest, 322, kRawCaller)
CFL_TABLE_CONSTRUCTOR(CFLGetDevStateResponse, CFLTableResponse, 322, kEmptyReplyUselessRequired)
CFL_TABLE_CONSTRUCTOR(CFLCUDeviceStatusVolumeRequest, CFLTableRequest, 1009, kRawCaller)
CFL_TABLE_CONSTRUCTOR(CFLCUDeviceStatusVolumeResponse, CFLTableResponse, 1009, kEmptyReplyUselessRequired)

CFL_TABLE_FIELDS(CFLCUGetDeviceInfoRequest, CFL_GET_DEVICE_INFO_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUGetDeviceInfoRequest, CFLTableRequest, 1025,
                      checkedForm(kCFLCUGetDeviceInfoRequestFields, 256, 128))
CFL_TABLE_CONSTRUCTOR(CFLCUGetDeviceInfoResponse, CFLTableResponse, 1025, kRawCaller)

namespace {
// Must precede kBatchPairs, which refers to this table. The 1 there is the payload's place among
// the pairs, as kSaveDataPayloadAt is for the save-data request.
CFL_TABLE_FIELDS(CFLCUBatchGetStatusRequest, CFL_BATCH_GET_STATUS_FIELDS)
const CFLAttachedLayout kBatchPairs{kCFLCUBatchGetStatusRequestFields, 1};
constexpr CFLBodyLayout kBatchBody = batchBody();
}  // namespace
CFLCUBatchGetStatusRequest::CFLCUBatchGetStatusRequest() : CFLAttachedDataRequest(2009, kBatchBody, kBatchPairs) {}

CFLCUBatchGetStatusResponse::CFLCUBatchGetStatusResponse() : CFLTableResponse(2009, kRawCaller) {}

int32_t CFLCUBatchGetStatusResponse::parseBody(const char* bytes, int32_t length) {
  // Returns before anything is replaced, so the earlier data and count stay.
  if (bytes == nullptr) return -1;
  const size_t n = length > 0 ? static_cast<size_t>(length) : 0;
  // The array starts zeroed, so data_ is an empty string when the body has no "data" and the
  // strlen at the end has a terminator to find. The extra byte leaves room for one even when the
  // value fills the body.
  data_ = std::make_unique<char[]>(n + 1);
  count = 0;
  // Reading stops at the first zero byte or after n bytes, so the input needs no terminator.
  std::string_view body(bytes, strnlen(bytes, n));
  // At most two pieces: before the first "&" and everything after it.
  size_t amp = body.find('&');
  // In "count=5&data=a=1&b=2" the pieces are "count=5" and "data=a=1&b=2". The data keeps its own
  // "&" and "=" because only the first of each is split on, which works only when data comes last.
  std::string_view pieces[2] = {body, {}};
  // A body that starts with "&" is not split and stays one piece.
  if (amp != std::string_view::npos && amp != 0) {
    pieces[0] = body.substr(0, amp);
    pieces[1] = body.substr(amp + 1);
  }
  for (std::string_view piece : pieces) {
    size_t eq = piece.find('=');
    if (eq == std::string_view::npos) continue;
    std::string name(piece.substr(0, eq));
    std::string_view key = trim(name.data());
    std::string_view value = piece.substr(eq + 1);
    if (key == "count") {
      // The data's length: one no body can have refuses the reply.
      const PeerLength stated = readPeerLength(value, UINT32_MAX);
      // By now count is 0 and the earlier data has been replaced, so a refused reply does not keep
      // the previous content.
      if (!stated.ok()) return -1;
      count = static_cast<uint32_t>(stated.value);
    } else if (key == "data") {
      // The value is part of the body, so it is shorter than the n + 1 bytes of data_.
      std::memcpy(data_.get(), value.data(), value.size());
      data_[value.size()] = '\0';
    }
  }
  // Done after the loop because count and data may come in either order. A stated 100 with 7
  // characters of data becomes 7, a stated 5 stays 5, and a body without a count gives 0 even when
  // data is present.
  count = std::min(count, static_cast<uint32_t>(std::strlen(data_.get())));
  return 0;
}

namespace {
constexpr CFLBodyLayout kAllStatusBody = allStatusBody();
}  // namespace
CFLAllDeviceStatusRequest::CFLAllDeviceStatusRequest() : CFLTableRequest(2100, kAllStatusBody) {}

int32_t CFLAllDeviceStatusRequest::encode() {
  formatUrl();
  XmlHelper xml;
  // Each device gives one "flag" string, so {"cam1", false} goes out as "cam1=false". decode
  // relies on this exact spelling.
  for (const auto& [device, online] : flags) xml.setString("flag", (device + (online ? "=true" : "=false")).c_str());
  char* body = reinterpret_cast<char*>(getBody());
  const int len = xml.serialize(body, CFL_MAX_BODY_LEN);
  // Tested before commitBody, so a list that is too long is neither committed nor sent to
  // toStream.
  if (len >= CFL_MAX_BODY_LEN - 1) return -1;  // the list would be cut
  commitBody(len);
  ContentLength = len;
  // Set here because allStatusBody gives the layout no content type.
  contentTypeCode = HTTP_CONTENT_OCTET_STREAM;
  return toStream() < 0 ? -1 : 0;
}

int32_t CFLAllDeviceStatusRequest::decode(const char* bytes, int32_t count) {
  const int32_t r = CFLTableRequest::decode(bytes, count);
  // Only a positive result goes on to the flags; otherwise they are left as they were.
  if (r <= 0) return r;
  XmlHelper xml;
  // A body that does not parse is not an error: the base's result is returned and no flags are
  // added.
  if (xml.parse(reinterpret_cast<const char*>(getBody())) != 0) return r;  // no entries
  std::vector<std::string> texts;
  xml.getStringList("flag", texts);
  for (const std::string& text : texts) {
    const size_t eq = text.find('=');
    // Without "=" the whole text serves as both id and flag, so "cam1" gives the device cam1 as
    // offline. Ids are cut to 255 characters, so two that differ only after that count as one
    // device.
    std::string device = text.substr(0, eq).substr(0, kDeviceIdMax);
    const std::string flag = eq == std::string::npos ? text : text.substr(eq + 1);
    // Only the exact text "true" means online; "TRUE" or "1" is stored as false.
    flags.emplace(std::move(device), flag == "true");  // the first flag of an id stays
  }
  return r;
}

CFL_TABLE_CONSTRUCTOR(CFLAllDeviceStatusResponse, CFLTableResponse, 2100, wholeRaw())

}  // namespace cfl
