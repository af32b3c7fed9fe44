#pragma once
// Alarm hosts and the customers of the alarm centre: setting an alarm host's
// state for a period (a large message whose Params hold SetAlarmHost), a
// control command to one channel, the customer, contact and video-device
// queries, the defence and online lists of an organisation page by page, and
// the status change a device-management server pushes.
//
// Every class but cuSetAlarmHost is its field table on a UrlHelper form;
// replies are raw bodies the client hands on whole. Fields are public; a
// message is used by one thread at a time.
#include <cstdint>

#include "platform/protocol/framework/CFL_LargeMessage.h"
#include "platform/protocol/framework/CFL_Table.h"

namespace cfl {

class CFLCUSetAlarmHostRequest : public CFLLargeMessageRequest {
 public:
  CFLCUSetAlarmHostRequest();
  int32_t encodeParams(XmlDoc& document) override;

  uint32_t UserId = 0;
  char DeviceId[64] = {};
  uint32_t Type = 0;
  uint32_t StartTime = 0;
  uint32_t EndTime = 0;
};
CFL_TABLE_CLASS(CFLCUSetAlarmHostResponse, CFLTableResponse, CFL_NO_FIELDS)

#define CFL_CONTROL_ALARM_HOST_FIELDS(F, B, C)        \
  F(C, CFLText<64>, deviceId, {}, "deviceId", 0)      \
  F(C, int32_t, channel, 0, "channel", 0)             \
  F(C, int32_t, controlType, 0, "controlType", 0)
CFL_TABLE_CLASS(CFLCUControlAlarmHostRequest, CFLTableRequest, CFL_CONTROL_ALARM_HOST_FIELDS)
CFL_TABLE_CLASS(CFLCUControlAlarmHostResponse, CFLTableResponse, CFL_NO_FIELDS)

#define CFL_QUERY_CUSTOMER_FIELDS(F, B, C)                \
  F(C, CFLText<64>, id, {}, "id", 0)                      \
  F(C, CFLText<64>, customerCode, {}, "customerCode", 0)  \
  F(C, uint32_t, userId, 0, "userId", 0)
CFL_TABLE_CLASS(CFLCUQueryCustomerRequest, CFLTableRequest, CFL_QUERY_CUSTOMER_FIELDS)
CFL_TABLE_CLASS(CFLCUQueryCustomerResponse, CFLTableResponse, CFL_NO_FIELDS)

#define CFL_QUERY_VIDEO_ALARM_DEVICE_FIELDS(F, B, C)      \
  F(C, CFLText<64>, id, {}, "id", 0)                      \
  F(C, CFLText<64>, deviceId, {}, "deviceId", 0)          \
  F(C, uint32_t, userId, 0, "userId", 0)
CFL_TABLE_CLASS(CFLCUQueryVideoAlarmDeviceRequest, CFLTableRequest, CFL_QUERY_VIDEO_ALARM_DEVICE_FIELDS)
CFL_TABLE_CLASS(CFLCUQueryVideoAlarmDeviceResponse, CFLTableResponse, CFL_NO_FIELDS)

#define CFL_QUERY_CONTACT_FIELDS(F, B, C)                 \
  F(C, CFLText<64>, id, {}, "id", 0)                      \
  F(C, CFLText<64>, customerId, {}, "customerId", 0)      \
  F(C, uint32_t, userId, 0, "userId", 0)
CFL_TABLE_CLASS(CFLCUQueryContactRequest, CFLTableRequest, CFL_QUERY_CONTACT_FIELDS)
CFL_TABLE_CLASS(CFLCUQueryContactResponse, CFLTableResponse, CFL_NO_FIELDS)

#define CFL_REPORT_ALARM_HOST_STATUS_FIELDS(F, B, C)      \
  F(C, CFLText<64>, deviceId, {}, "deviceId", 0)          \
  F(C, int32_t, channel, 0, "channel", 0)                 \
  F(C, int32_t, status, 0, "status", 0)                   \
  F(C, int64_t, time, 0, "time", 0)                       \
  F(C, int32_t, triggerMode, 0, "triggerMode", 0)
CFL_TABLE_CLASS(CFLCUReportAlarmHostStatusRequest, CFLTableRequest, CFL_REPORT_ALARM_HOST_STATUS_FIELDS)
CFL_TABLE_CLASS(CFLCUReportAlarmHostStatusResponse, CFLTableResponse, CFL_NO_FIELDS)

// The defence and online lists differ only in their flag's key ("onlinFlag"
// is the wire's spelling).
#define CFL_CUSTOMER_PAGE_FIELDS(F, C, flag)                  \
  F(C, int32_t, flag, -1, #flag, 0)                           \
  F(C, CFLText<64>, orgCode, {}, "orgCode", 0)                \
  F(C, CFLText<64>, customerCode, {}, "customerCode", 0)      \
  F(C, int32_t, customerType, 0, "customerType", 0)           \
  F(C, int64_t, beginTime, 0, "beginTime", 0)                 \
  F(C, int64_t, endTime, 0, "endTime", 0)                     \
  F(C, int32_t, beginIndex, 0, "beginIndex", 0)               \
  F(C, int32_t, endIndex, 0, "endIndex", 0)                   \
  F(C, uint32_t, userId, 0, "userId", 0)
#define CFL_QUERY_DEFEND_CUSTOMER_FIELDS(F, B, C) CFL_CUSTOMER_PAGE_FIELDS(F, C, defendFlag)
#define CFL_QUERY_ONLINE_CUSTOMER_FIELDS(F, B, C) CFL_CUSTOMER_PAGE_FIELDS(F, C, onlinFlag)
CFL_TABLE_CLASS(CFLCUQueryDefendCustomerRequest, CFLTableRequest, CFL_QUERY_DEFEND_CUSTOMER_FIELDS)
CFL_TABLE_CLASS(CFLCUQueryDefendCustomerResponse, CFLTableResponse, CFL_NO_FIELDS)
CFL_TABLE_CLASS(CFLCUQueryOnlineCustomerRequest, CFLTableRequest, CFL_QUERY_ONLINE_CUSTOMER_FIELDS)
CFL_TABLE_CLASS(CFLCUQueryOnlineCustomerResponse, CFLTableResponse, CFL_NO_FIELDS)

}  // namespace cfl
