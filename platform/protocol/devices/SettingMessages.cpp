/*
 * Ties the messages for device settings, stored data, configuration and resets to their operation
 * numbers and body layouts. Most requests are checked forms; the save-data request instead places
 * a payload among its pairs, and the batch request sends the caller's own body. Two local helpers
 * derive the batch layouts from the raw one, for the request and the reply.
 */
#include "platform/protocol/devices/SettingMessages.h"

namespace cfl {

CFL_TABLE_FIELDS(CFLCUDeviceSetRequest, CFL_DEVICE_SET_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUDeviceSetRequest, CFLTableRequest, 80, checkedForm(kCFLCUDeviceSetRequestFields, 192, 1024))
CFL_TABLE_FIELDS(CFLCUDeviceSetResponse, CFL_DEVICE_SET_REPLY_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUDeviceSetResponse, CFLTableResponse, 80,
                      shortBodyCheck(elementXmlBody(kCFLCUDeviceSetResponseFields)))

CFL_TABLE_FIELDS(CFLCUQueryDeviceSettingRequest, CFL_QUERY_DEVICE_SETTING_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUQueryDeviceSettingRequest, CFLTableRequest, 81,
                      checkedForm(kCFLCUQueryDeviceSettingRequestFields, 192, 512))
CFL_TABLE_FIELDS(CFLCUQueryDeviceSettingResponse, CFL_QUERY_DEVICE_SETTING_REPLY_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUQueryDeviceSettingResponse, CFLTableResponse, 81,
                      shortBodyCheck(elementXmlBody(kCFLCUQueryDeviceSettingResponseFields)))

namespace {
// Must precede kSaveDataPairs, which refers to this table.
CFL_TABLE_FIELDS(CFLCUSaveDataRequest, CFL_SAVE_DATA_FIELDS)
constexpr size_t kSaveDataPayloadAt = 7;  // before "devId"
// The index counts fields from 0: clientid is 0, type is 6 and devId is 7, so the payload falls
// between type and devId. Adding, removing or moving a field ahead of devId means changing
// kSaveDataPayloadAt as well.
const CFLAttachedLayout kSaveDataPairs{kCFLCUSaveDataRequestFields, kSaveDataPayloadAt};
constexpr CFLBodyLayout kSaveDataBody = attachedDataBody();
}  // namespace
// Written out because the attached-data base takes the pair layout as a third argument.
CFLCUSaveDataRequest::CFLCUSaveDataRequest() : CFLAttachedDataRequest(86, kSaveDataBody, kSaveDataPairs) {}
CFL_TABLE_CONSTRUCTOR(CFLCUSaveDataResponse, CFLTableResponse, 86, kEmptyReplyUselessRequired)

CFL_TABLE_FIELDS(CFLCUSaveConfigRequest, CFL_SAVE_CONFIG_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUSaveConfigRequest, CFLTableRequest, 1004,
                      checkedForm(kCFLCUSaveConfigRequestFields, 1152, 1152))
CFL_TABLE_CONSTRUCTOR(CFLCUSaveConfigResponse, CFLTableResponse, 1004, kEmptyReplyUselessRequired)

CFL_TABLE_FIELDS(CFLCUResetDeviceRequest, CFL_RESET_DEVICE_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUResetDeviceRequest, CFLTableRequest, 2021,
                      checkedForm(kCFLCUResetDeviceRequestFields, 128, 128))
CFL_TABLE_CONSTRUCTOR(CFLCUResetDeviceResponse, CFLTableResponse, 2021, kEmptyReplyUselessOptional)

namespace {
// The caller's XML body, posted with the operation's URL as text/xml.
constexpr CFLBodyLayout batchSetBody() {
  // Only the URL style and content type differ from a raw body; completeness stays as rawBody sets
  // it.
  CFLBodyLayout layout = rawBody();
  layout.url = CFLUrlStyle::Standard;
  layout.contentType = HTTP_CONTENT_TEXT_XML;
  return layout;
}
constexpr CFLBodyLayout wholeRawBody() {
  CFLBodyLayout layout = rawBody();
  // The batch reply changes only this, and gets no URL style or content type of its own.
  layout.completeness = CFLCompleteness::WholeBody;
  return layout;
}
}  // namespace
CFL_TABLE_CONSTRUCTOR(CFLBatchSetDevPropRequest, CFLTableRequest, 2115, batchSetBody())
CFL_TABLE_CONSTRUCTOR(CFLBatchSetDevPropResponse, CFLTableResponse, 2115, wholeRawBody())

}  // namespace cfl
