/*
 * Binds the burn message classes to their opcodes and body layouts. Most requests are checked
 * forms generated from the field lists in the header, and their replies are expected to be empty.
 * The logo request goes out as a GET query and its reply is a raw body. The file upload is the
 * exception: setData keeps the bytes, and buildBody joins them with the public fields into the
 * text that getBody returns, so it has to run after the last change and before sending.
 */
#include "platform/protocol/case/BurnRecordMessages.h"

#include <cstring>

#include "platform/protocol/framework/Base64.h"

namespace cfl {

namespace {
constexpr uint16_t kBurnWidePiece = 4224;  // one formatted pair of the burn forms
constexpr uint16_t kBurnNarrowPiece = 128;
constexpr CFLBodyLayout kBurnRawBody = rawBody();
constexpr CFLBodyLayout kBurnAttached = attachedDataBody();
}  // namespace

// Generates the field table first and then the constructor that refers to it by a pasted name:
// CFLCUSetBurnRecordFormatRequest looks for kCFLCUSetBurnRecordFormatRequestFields.
#define CFL_BURN_FORM(Name, LIST, opcode)                                                               \
  CFL_TABLE_FIELDS(Name, LIST)                                                                          \
  CFL_TABLE_CONSTRUCTOR(Name, CFLTableRequest, opcode, checkedForm(k##Name##Fields, kBurnWidePiece, kBurnWidePiece))

CFL_BURN_FORM(CFLCUSetBurnRecordFormatRequest, CFL_BURN_FORMAT_FIELDS, 2098)
CFL_TABLE_CONSTRUCTOR(CFLCUSetBurnRecordFormatResponse, CFLTableResponse, 2098, kEmptyReplyUselessRequired)
CFL_BURN_FORM(CFLCUSetBurnRecordStatusRequest, CFL_BURN_STATUS_FIELDS, 2099)
CFL_TABLE_CONSTRUCTOR(CFLCUSetBurnRecordStatusResponse, CFLTableResponse, 2099, kEmptyReplyUselessRequired)
CFL_BURN_FORM(CFLCUNotifyBurnerDataCheckStatusRequest, CFL_DATA_CHECK_FIELDS, 2101)
CFL_TABLE_CONSTRUCTOR(CFLCUNotifyBurnerDataCheckStatusResponse, CFLTableResponse, 2101, kEmptyReplyUselessRequired)
CFL_BURN_FORM(CFLCUNotifyUploadFileBurnedStatusRequest, CFL_UPLOAD_STATUS_FIELDS, 2104)
CFL_TABLE_CONSTRUCTOR(CFLCUNotifyUploadFileBurnedStatusResponse, CFLTableResponse, 2104, kEmptyReplyUselessRequired)
CFL_BURN_FORM(CFLCUSetBurnerFullConfigRequest, CFL_BURNER_FULL_FIELDS, 2108)
CFL_TABLE_CONSTRUCTOR(CFLCUSetBurnerFullConfigResponse, CFLTableResponse, 2108, kEmptyReplyUselessRequired)
#undef CFL_BURN_FORM

CFL_TABLE_FIELDS(CFLCUDownLoadLogoPicRequest, CFL_LOGO_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUDownLoadLogoPicRequest, CFLGetQueryRequest, 2102,
                      queryUrl(checkedForm(kCFLCUDownLoadLogoPicRequestFields, kBurnNarrowPiece, kBurnNarrowPiece)))
CFL_TABLE_CONSTRUCTOR(CFLCUDownLoadLogoPicResponse, CFLTableResponse, 2102, kBurnRawBody)

CFLCUUploadFileBurnedRequest::CFLCUUploadFileBurnedRequest() : CFLTableRequest(2103, kBurnAttached) {}

// Replaces the earlier bytes with a copy; null or a zero length leaves none. The built body is not
// touched, so it keeps the old data until buildBody runs again.
void CFLCUUploadFileBurnedRequest::setData(const void* bytes, uint32_t length) {
  data_.clear();
  if (bytes != nullptr && length > 0) data_.assign(static_cast<const char*>(bytes), length);
}

int32_t CFLCUUploadFileBurnedRequest::buildBody() {
  // Checked before anything is assembled, so a refusal leaves the previous body in place. The
  // other pairs are numbers and Base64, which cannot hold "&".
  if (!isFormSafe(deviceId) || !isFormSafe(fileName)) return -1;
  // Without data the pair is still sent, as an empty "buf=".
  const std::string buf = data_.empty() ? std::string() : base64Encode(data_.data(), data_.size());
  std::string body = "deviceId=";
  // strnlen stops at the array's end, so an id that fills all 64 bytes without a NUL is not read
  // past it.
  body.append(deviceId, strnlen(deviceId, sizeof deviceId));
  body += "&burnerId=" + std::to_string(burnerId) + "&fileName=";
  body.append(fileName, strnlen(fileName, sizeof fileName));
  body += "&action=" + std::to_string(action) + "&buf=" + buf;
  body_ = std::move(body);
  return 0;
}

CFL_TABLE_CONSTRUCTOR(CFLCUUploadFileBurnedResponse, CFLTableResponse, 2103, kEmptyReplyUselessRequired)

}  // namespace cfl
