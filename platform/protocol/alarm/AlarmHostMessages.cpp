/*
 * Defines how the alarm host and customer messages are put on the wire. SetAlarmHost writes its
 * fields as XML through encodeParams; the other requests expand CFL_HOST_FORM, which defines the
 * field table and then a constructor that uses it as a key-value body. A request and its response
 * carry the same opcode, so a change to one must be made to both.
 */
#include "platform/protocol/alarm/AlarmHostMessages.h"


namespace cfl {

namespace {
constexpr CFLBodyLayout kHostRawReply = rawBody();
// Used by the control command (2158) and the status report (2165); the five queries take the raw
// body without this check.
constexpr CFLBodyLayout kHostWholeRawReply = withCheck(rawBody(), CFLCompleteness::WholeBody);
}  // namespace

// A class that is its field list on a UrlHelper form.
#define CFL_HOST_FORM(Name, LIST, opcode) \
  CFL_TABLE_FIELDS(Name, LIST)            \
  CFL_TABLE_CONSTRUCTOR(Name, CFLTableRequest, opcode, keyValueBody(k##Name##Fields))

CFLCUSetAlarmHostRequest::CFLCUSetAlarmHostRequest() {
  CFLMessage::operation = 134;
  method = HTTP_POST;
}

// Adds one SetAlarmHost node; leaveNode brings the document back to the level it was given at,
// where the caller goes on.
int32_t CFLCUSetAlarmHostRequest::encodeParams(XmlDoc& document) {
  document.addNode("SetAlarmHost");
  document.set_uint("UserId", UserId);
  document.set_string("DeviceId", DeviceId);
  document.set_uint("Type", Type);
  document.set_uint("StartTime", StartTime);
  document.set_uint("EndTime", EndTime);
  document.leaveNode();
  return 0;
}

CFL_TABLE_CONSTRUCTOR(CFLCUSetAlarmHostResponse, CFLTableResponse, 134, kEmptyReplyUselessRequired)

CFL_HOST_FORM(CFLCUControlAlarmHostRequest, CFL_CONTROL_ALARM_HOST_FIELDS, 2158)
CFL_TABLE_CONSTRUCTOR(CFLCUControlAlarmHostResponse, CFLTableResponse, 2158, kHostWholeRawReply)
CFL_HOST_FORM(CFLCUQueryCustomerRequest, CFL_QUERY_CUSTOMER_FIELDS, 2159)
CFL_TABLE_CONSTRUCTOR(CFLCUQueryCustomerResponse, CFLTableResponse, 2159, kHostRawReply)
CFL_HOST_FORM(CFLCUQueryVideoAlarmDeviceRequest, CFL_QUERY_VIDEO_ALARM_DEVICE_FIELDS, 2160)
CFL_TABLE_CONSTRUCTOR(CFLCUQueryVideoAlarmDeviceResponse, CFLTableResponse, 2160, kHostRawReply)
CFL_HOST_FORM(CFLCUQueryContactRequest, CFL_QUERY_CONTACT_FIELDS, 2161)
CFL_TABLE_CONSTRUCTOR(CFLCUQueryContactResponse, CFLTableResponse, 2161, kHostRawReply)
CFL_HOST_FORM(CFLCUReportAlarmHostStatusRequest, CFL_REPORT_ALARM_HOST_STATUS_FIELDS, 2165)
CFL_TABLE_CONSTRUCTOR(CFLCUReportAlarmHostStatusResponse, CFLTableResponse, 2165, kHostWholeRawReply)
CFL_HOST_FORM(CFLCUQueryDefendCustomerRequest, CFL_QUERY_DEFEND_CUSTOMER_FIELDS, 2186)
CFL_TABLE_CONSTRUCTOR(CFLCUQueryDefendCustomerResponse, CFLTableResponse, 2186, kHostRawReply)
CFL_HOST_FORM(CFLCUQueryOnlineCustomerRequest, CFL_QUERY_ONLINE_CUSTOMER_FIELDS, 2187)
CFL_TABLE_CONSTRUCTOR(CFLCUQueryOnlineCustomerResponse, CFLTableResponse, 2187, kHostRawReply)

}  // namespace cfl
