#pragma once
// Record queries, status and file notifications: the record-file query (with
// its list of record types), the notice of a stored record file (with one
// "AlarmID" pair per alarm), a device's recording state, the recordings of an
// alarm (the reply a run of 240-byte record-file entries, read with the live
// road's readRecordList), and the recording state by day.
//
// Each class is its field list on a table base (platform/protocol/framework/
// CFL_Table.h); the two lists are written and read by hand. Fields are public;
// a message is used by one thread at a time.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/protocol/framework/CFL_Table.h"

namespace cfl {

// recordTypeList travels as "<n>,<n>,..." in its own pair (see the class).
#define CFL_QUERY_RECORD_FIELDS(F, B, C)                          \
  F(C, uint32_t, id, 0, "id", 0)                                  \
  F(C, uint32_t, begintime, 0, "begintime", 0)                    \
  F(C, uint32_t, endtime, 0, "endtime", 0)                        \
  F(C, CFLText<64>, cameraid, {}, "cameraid", 0)                  \
  F(C, uint8_t, source, 0, "source", 0)                           \
  F(C, uint8_t, type, 0, "type", 0)                               \
  F(C, CFLText<32>, _queryDiskPath, {}, "_queryDiskPath", 0)      \
  F(C, CFLText<32>, cardinfo, {}, "cardinfo", 0)                  \
  F(C, uint32_t, _subStream, 0, "_subStream", 0)                  \
  F(C, uint32_t, _beginIndex, 0, "_beginIndex", 0)                \
  F(C, uint32_t, _endIndex, 0, "_endIndex", 0)                    \
  F(C, CFLText<512>, _streamIds, {}, "_streamIds", 0)             \
  F(C, CFLText<64>, remoteChnlIP, {}, "remoteChnlIP", 0)          \
  F(C, std::string, recordTypeText, {}, "recordTypeList", 0)      \
  F(C, uint32_t, flag, 0, "flag", 0)                              \
  F(C, uint32_t, _devType, 0, "_devType", 0)                      \
  F(C, CFLText<64>, _devIp, {}, "_devIp", 0)                      \
  F(C, uint16_t, _devPort, 0, "_devPort", 0)                      \
  F(C, CFLText<64>, _userName, {}, "_userName", 0)                \
  F(C, CFLText<64>, _userPsw, {}, "_userPsw", CFL_SECRET)         \
  F(C, uint16_t, remoteChnlPort, 0, "remoteChnlPort", 0)          \
  F(C, uint32_t, cvrType, 0, "cvrType", 0)
class CFLQueryRecordRequest : public CFLTableRequest {
 public:
  CFLQueryRecordRequest();
  // The list goes out as each number and a comma; a received list is
  // appended to what the array holds.
  int32_t encode() override;
  int32_t decode(const char* bytes, int32_t count) override;

  std::vector<int32_t> recordTypeList;
  CFL_DECLARE_FIELDS(CFL_QUERY_RECORD_FIELDS, CFLQueryRecordRequest)
};
CFL_TABLE_CLASS(CFLQueryRecordResponse, CFLTableResponse, CFL_NO_FIELDS)

// The "AlarmID" pairs go between fileLength and alarmTime (see the class).
#define CFL_RECORD_FILE_NOTIFY_FIELDS(F, B, C)            \
  F(C, uint32_t, isPreSSRecord, 0, "isPreSSRecord", 0)    \
  F(C, int64_t, recordDBID, 0, "recordDBID", CFL_ATOLL)   \
  F(C, uint64_t, planId, 0, "planId", CFL_ATOLL)          \
  F(C, CFLText<64>, cameraid, {}, "cameraid", 0)          \
  F(C, uint32_t, rectype, 0, "rectype", 0)                \
  F(C, uint32_t, recmode, 0, "recmode", 0)                \
  F(C, uint64_t, begintime, 0, "begintime", 0)            \
  F(C, uint64_t, endtime, 0, "endtime", 0)                \
  F(C, uint32_t, handle, 0, "handle", 0)                  \
  F(C, CFLText<256>, filename, {}, "filename", 0)         \
  F(C, uint32_t, ssId, 0, "ssId", 0)                      \
  F(C, CFLText<32>, diskid, {}, "diskid", 0)              \
  F(C, uint32_t, fileLength, 0, "fileLength", 0)          \
  F(C, uint64_t, alarmTime, 0, "alarmTime", 0)
class CFLFunRecordFileNotifyRequest : public CFLTableRequest {
 public:
  static constexpr size_t kAlarmIdMax = 63;  // characters of an alarm id on the wire

  CFLFunRecordFileNotifyRequest();
  int32_t encode() override;
  int32_t decode(const char* bytes, int32_t count) override;

  std::vector<std::string> AlarmID;
  CFL_DECLARE_FIELDS(CFL_RECORD_FILE_NOTIFY_FIELDS, CFLFunRecordFileNotifyRequest)
};

#define CFL_RECORD_FILE_NOTIFY_REPLY_FIELDS(F, B, C)                \
  F(C, uint32_t, isPreSSRecord, 0, "isPreSSRecord", CFL_REQUIRED)   \
  F(C, uint32_t, dbId, 0, "dbId", 0)                                \
  F(C, int64_t, recordDBID, 0, "recordDBID", CFL_REQUIRED | CFL_ATOLL) \
  B(C, useless, "useless", CFL_REQUIRED)
CFL_TABLE_CLASS(CFLFunRecordFileNotifyResponse, CFLTableResponse, CFL_RECORD_FILE_NOTIFY_REPLY_FIELDS)

#define CFL_DEVICE_RECORD_STATUS_FIELDS(F, B, C) F(C, CFLText<64>, devid, {}, "devid", 0)
CFL_TABLE_CLASS(CFLDeviceRecordStatusRequest, CFLTableRequest, CFL_DEVICE_RECORD_STATUS_FIELDS)
CFL_TABLE_CLASS(CFLDeviceRecordStatusResponse, CFLTableResponse, CFL_NO_FIELDS)

#define CFL_QUERY_RECORD_BY_ALARM_FIELDS(F, B, C)   \
  F(C, uint32_t, id, 0, "id", 0)                    \
  F(C, uint64_t, planId, 0, "planId", CFL_ATOLL)    \
  F(C, uint32_t, alarmTime, 0, "alarmTime", 0)
CFL_TABLE_CLASS(CFLCUQueryRecordByAlarmRequest, CFLTableRequest, CFL_QUERY_RECORD_BY_ALARM_FIELDS)
CFL_TABLE_CLASS(CFLCUQueryRecordByAlarmResponse, CFLTableResponse, CFL_NO_FIELDS)

// data: the month asked about, "%04d%02d".
#define CFL_CU_GET_RECORD_STATUS_FIELDS(F, B, C)  \
  F(C, CFLText<64>, id, {}, "id", 0)              \
  F(C, uint32_t, channelno, 0, "channelno", 0)    \
  F(C, uint32_t, type, 0, "type", 0)              \
  F(C, CFLText<10>, data, {}, "data", 0)
CFL_TABLE_CLASS(CFLCUGetRecordStatusRequest, CFLTableRequest, CFL_CU_GET_RECORD_STATUS_FIELDS)
// The recorded days are the answer: a month without them is no answer (an
// empty element is a month without recordings).
#define CFL_RECORD_STATUS_REPLY_FIELDS(F, B, C) F(C, CFLText<128>, day, {}, "day", CFL_REQUIRED)
CFL_TABLE_CLASS(CFLCUGetRecordStatusResponse, CFLTableResponse, CFL_RECORD_STATUS_REPLY_FIELDS)

#define CFL_GET_RECORD_STATUS_FIELDS(F, B, C)             \
  F(C, CFLText<64>, id, {}, "id", 0)                      \
  F(C, uint32_t, channelno, 0, "channelno", 0)            \
  F(C, uint32_t, type, 0, "type", 0)                      \
  F(C, uint32_t, begintime, 0, "begintime", 0)            \
  F(C, uint32_t, endtime, 0, "endtime", 0)                \
  CFL_DEVICE_ACCESS_FIELDS(F, C)                          \
  F(C, uint32_t, streamtype, 0, "streamtype", 0)          \
  F(C, uint32_t, prot, 0, "prot", 0)                      \
  F(C, uint32_t, keyframe, 0, "keyframe", 0)              \
  F(C, CFLText<1024>, url, {}, "url", 0)                  \
  F(C, uint32_t, token, 0, "token", 0)                    \
  B(C, useless, "useless", CFL_WRITE_ONLY)                \
  F(C, CFLText<64>, nvrIp, {}, "nvrIp", 0)                \
  F(C, uint16_t, channelPort, 0, "channelPort", 0)        \
  F(C, uint32_t, cvrType, 0, "cvrType", 0)                \
  F(C, CFLText<512>, _streamIds, {}, "_streamIds", 0)
CFL_TABLE_CLASS(CFLGetRecordStatusRequest, CFLTableRequest, CFL_GET_RECORD_STATUS_FIELDS)
CFL_TABLE_CLASS(CFLGetRecordStatusResponse, CFLTableResponse, CFL_RECORD_STATUS_REPLY_FIELDS)

#define CFL_QUERY_RECORD_BY_ALARM_INFO_FIELDS(F, B, C) \
  F(C, CFLText<64>, AlarmID, {}, "AlarmID", 0)         \
  F(C, CFLText<64>, DeviceID, {}, "DeviceID", 0)
CFL_TABLE_CLASS(CFLCUQueryRecordByAlarmInfoRequest, CFLTableRequest, CFL_QUERY_RECORD_BY_ALARM_INFO_FIELDS)
CFL_TABLE_CLASS(CFLCUQueryRecordByAlarmInfoResponse, CFLTableResponse, CFL_NO_FIELDS)

}  // namespace cfl
