#pragma once
// Intelligent-video (IVS) alarms and the paged alarm search: the rules of a
// channel, the IVS alarms and pictures the platform pushes (their bodies are
// raw), a picture fetched by device and address, and the search a device's
// recorded IVS alarms go through: start (its number and hit count), one page
// at a time, stop, and the pictures of found alarms.
//
// By hand: the picture request's body (the device, the payload's length, then
// the payload by its length) and the page and picture replies, whose `data`
// is read whole when its `count` comes first. `count` is the server's word:
// getDataLength() never names more bytes than arrived. Fields are public; a
// message is used by one thread at a time.
#include <cstdint>
#include <string>

#include "platform/protocol/framework/CFL_Table.h"

namespace cfl {

#define CFL_GET_IVS_RULE_FIELDS(F, B, C)              \
  F(C, CFLText<64>, id, {}, "id", 0)                  \
  F(C, uint32_t, channelnum, 0, "channelnum", 0)      \
  F(C, uint32_t, clientid, 0, "clientid", 0)          \
  F(C, CFLText<64>, ruleName, {}, "ruleName", 0)
CFL_TABLE_CLASS(CFLCUGetIVSRuleRequest, CFLTableRequest, CFL_GET_IVS_RULE_FIELDS)
CFL_TABLE_CLASS(CFLCUGetIVSRuleResponse, CFLTableResponse, CFL_NO_FIELDS)

// Pushed alarms and pictures: raw bodies nobody here reads.
CFL_TABLE_CLASS(CFLIvsAlarmRequest, CFLTableRequest, CFL_NO_FIELDS)
CFL_TABLE_CLASS(CFLIvsAlarmResponse, CFLTableResponse, CFL_NO_FIELDS)
CFL_TABLE_CLASS(CFLIvsAlarmPicRequest, CFLTableRequest, CFL_NO_FIELDS)
CFL_TABLE_CLASS(CFLIvsAlarmPicResponse, CFLTableResponse, CFL_NO_FIELDS)
CFL_TABLE_CLASS(CFLIvsAlarmWithPicRequest, CFLTableRequest, CFL_NO_FIELDS)
CFL_TABLE_CLASS(CFLIvsAlarmWithPicResponse, CFLTableResponse, CFL_NO_FIELDS)

#define CFL_GET_IVS_ALARM_PIC_FIELDS(F, B, C)         \
  F(C, CFLText<64>, DeviceID, {}, "DeviceID", 0)      \
  F(C, CFLText<1024>, url, {}, "url", 0)
CFL_TABLE_CLASS(CFLGetIvsAlarmPicRequest, CFLTableRequest, CFL_GET_IVS_ALARM_PIC_FIELDS)
CFL_TABLE_CLASS(CFLGetIvsAlarmPicResponse, CFLTableResponse, CFL_NO_FIELDS)

#define CFL_START_FIND_IVSF_FIELDS(F, B, C)                   \
  F(C, CFLText<64>, _devId, {}, "_devId", 0)                  \
  F(C, CFLText<64>, _address, {}, "_address", 0)              \
  F(C, int64_t, _startTime, 0, "_startTime", CFL_ATOLL)       \
  F(C, int64_t, _endTime, 0, "_endTime", CFL_ATOLL)           \
  F(C, uint32_t, _alarmType, 0, "_alarmType", 0)              \
  F(C, uint32_t, _chnId, 0, "_chnId", 0)
CFL_TABLE_CLASS(CFLCUStartFindIvsfAlarmRequest, CFLTableRequest, CFL_START_FIND_IVSF_FIELDS)

// The search's number and its hits are the answer: a reply without either,
// or with a search number beyond 32 bits (the platform would keep its low
// bits, naming another search), does not read.
#define CFL_START_FIND_IVSF_REPLY_FIELDS(F, B, C)                                \
  F(C, uint32_t, _querySequence, 0, "_querySequence", CFL_ATOLL | CFL_REQUIRED)  \
  F(C, uint32_t, _totalCount, 0, "_totalCount", CFL_REQUIRED)
CFL_TABLE_CLASS(CFLCUStartFindIvsfAlarmResponse, CFLTableResponse, CFL_START_FIND_IVSF_REPLY_FIELDS)

#define CFL_DO_FIND_IVSF_FIELDS(F, B, C)                  \
  F(C, CFLText<64>, _devId, {}, "_devId", 0)              \
  F(C, uint32_t, _querySequence, 0, "_querySequence", 0)  \
  F(C, uint32_t, _beginNum, 0, "_beginNum", 0)            \
  F(C, uint32_t, _needCount, 0, "_needCount", 0)
CFL_TABLE_CLASS(CFLCUDoFindIvsfAlarmRequest, CFLTableRequest, CFL_DO_FIND_IVSF_FIELDS)

class CFLCUDoFindIvsfAlarmResponse : public CFLCountDataResponse {
 public:
  CFLCUDoFindIvsfAlarmResponse();
};

#define CFL_STOP_FIND_IVSF_FIELDS(F, B, C)                \
  F(C, CFLText<64>, _devId, {}, "_devId", 0)              \
  F(C, uint32_t, _querySequence, 0, "_querySequence", 0)
CFL_TABLE_CLASS(CFLCUStopFindIvsfAlarmRequest, CFLTableRequest, CFL_STOP_FIND_IVSF_FIELDS)
CFL_TABLE_CLASS(CFLCUStopFindIvsfAlarmResponse, CFLTableResponse, CFL_NO_FIELDS)

// The device, the payload's length ("count"), then "data=" and the payload.
#define CFL_GET_IVSF_PIC_FIELDS(F, B, C)              \
  F(C, CFLText<64>, _devId, {}, "_devId", 0)          \
  B(C, count, "count", 0)
CFL_TABLE_CLASS(CFLCUGetIvsfAlarmPicRequest, CFLAttachedDataRequest, CFL_GET_IVSF_PIC_FIELDS)

class CFLCUGetIvsfAlarmPicResponse : public CFLCountDataResponse {
 public:
  CFLCUGetIvsfAlarmPicResponse();
};

}  // namespace cfl
