#pragma once
// Alarm queries, counts, types and updates: the alarm client's page and count
// queries of past alarms (with their many filters), the user's update or
// confirmation of one alarm, the lists of alarm types and date-time templates,
// and the two recording notices the platform pushes (StartAlarmRecord,
// AlarmRecordExtend).
//
// By hand only what the field tables do not cover: the little-endian record
// list of the extended query's reply (parseRecordList), the count reply's
// plan list, the large-message Params of the type and template lists and of
// StartAlarmRecord. Record lengths from the wire are held against the bytes
// that arrived: a record that would run past them is refused, never copied.
//
// Fields are public; a message is used by one thread at a time.
#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "platform/protocol/framework/CFL_LargeMessage.h"
#include "platform/protocol/framework/CFL_Table.h"

namespace cfl {

// The filters the two page queries share, in their wire order up to `count`
// (`handle` follows, written differently by each).
#define CFL_QUERY_ALARM_FILTERS(F, C)                                      \
  F(C, uint32_t, userId, 0, "userId", 0)                                   \
  F(C, CFLText<64>, devid, {}, "devid", 0)                                 \
  F(C, int32_t, channelno, -1, "channelno", CFL_AS_UNSIGNED)               \
  F(C, uint32_t, startTime, 0, "startTime", 0)                             \
  F(C, int32_t, endtime, -1, "endtime", CFL_AS_UNSIGNED)                   \
  F(C, uint32_t, alarmLevel, 0, "alarmLevel", 0)                           \
  F(C, uint32_t, source, 0, "source", 0)                                   \
  F(C, int32_t, devtype, -1, "devtype", CFL_AS_UNSIGNED)                   \
  F(C, uint32_t, type, 0, "type", 0)                                       \
  F(C, uint32_t, channelAlarmType, 0, "channelAlarmType", 0)               \
  F(C, CFLText<512>, planname, {}, "planname", 0)                          \
  F(C, uint32_t, firstNo, 0, "firstNo", 0)                                 \
  F(C, uint32_t, count, 0, "count", 0)

// The page query: `handle` last, signed, without its "&".
#define CFL_QUERY_ALARM_FIELDS(F, B, C) \
  CFL_QUERY_ALARM_FILTERS(F, C)         \
  F(C, int32_t, handle, -1, "handle", 0)
CFL_TABLE_CLASS(CFLCUQueryAlarmRequest, CFLTableRequest, CFL_QUERY_ALARM_FIELDS)
CFL_TABLE_CLASS(CFLCUQueryAlarmResponse, CFLTableResponse, CFL_NO_FIELDS)

// The extended query: `handle` as unsigned, then who handled it, when and how.
#define CFL_QUERY_ALARM_EX_FIELDS(F, B, C)                      \
  CFL_QUERY_ALARM_FILTERS(F, C)                                 \
  F(C, int32_t, handle, -1, "handle", CFL_AS_UNSIGNED)          \
  F(C, CFLText<50>, handle_user, {}, "handle_user", 0)          \
  F(C, uint64_t, handle_date, 0, "handle_date", CFL_ATOLL)      \
  F(C, CFLText<128>, handle_message, {}, "handle_message", 0)
CFL_TABLE_CLASS(CFLCUQueryAlarmExRequest, CFLTableRequest, CFL_QUERY_ALARM_EX_FIELDS)

// One alarm record of the extended query's reply, as the alarm client reads it.
struct CFLAlarmRecordBytes {
  std::vector<uint8_t> bytes;
  int32_t length() const { return static_cast<int32_t>(bytes.size()); }
};

class CFLCUQueryAlarmExResponse : public CFLTableResponse {
 public:
  CFLCUQueryAlarmExResponse();

  // Reads the reply's record list (little-endian: the list's total length,
  // then per record its length and bytes) and appends the records: 0 (an
  // empty list too); -1 for a null body, a length or total below 1, or a
  // record length that is negative or runs past the total or the bytes
  // passed in (the records before it are kept).
  int32_t parseRecordList(const char* body, int32_t length);
  // The list for a set of records, as the server writes it.
  static std::string writeRecordList(const std::list<CFLAlarmRecordBytes>& records);

  std::list<CFLAlarmRecordBytes> records;
};

#define CFL_QUERY_ALARM_COUNT_FIELDS(F, B, C)                 \
  F(C, uint32_t, userId, 0, "userId", 0)                      \
  F(C, CFLText<64>, devid, {}, "devid", 0)                    \
  F(C, uint32_t, channelno, 0, "channelno", 0)                \
  F(C, uint32_t, startTime, 0, "startTime", 0)                \
  F(C, uint32_t, endtime, 0, "endtime", 0)                    \
  F(C, uint32_t, alarmLevel, 0, "alarmLevel", 0)              \
  F(C, uint32_t, source, 0, "source", 0)                      \
  F(C, uint32_t, devtype, 0, "devtype", 0)                    \
  F(C, uint32_t, alarmtype, 0, "alarmtype", 0)                \
  F(C, uint32_t, type, 0, "type", 0)                          \
  F(C, CFLText<512>, planname, {}, "planname", 0)
CFL_TABLE_CLASS(CFLCUQueryAlarmCountRequest, CFLTableRequest, CFL_QUERY_ALARM_COUNT_FIELDS)

// <result count="N"><plan name=".."/>..</result>, read whole.
class CFLCUQueryAlarmCountResponse : public CFLTableResponse {
 public:
  CFLCUQueryAlarmCountResponse();
  int32_t encode() override;
  int32_t decode(const char* bytes, int32_t count) override;

  int32_t count = -1;
  std::list<std::string> planNames;
};

// The all-alarm page query: its last pair is `count`, without "&"; the
// list filters ("_n") are texts the peer takes whole.
#define CFL_QUERY_ALL_ALARM_FIELDS(F, B, C)                         \
  F(C, uint32_t, userId, 0, "userId", 0)                            \
  F(C, CFLText<64>, devid, {}, "devid", 0)                          \
  F(C, uint32_t, channelno, 0, "channelno", 0)                      \
  F(C, uint32_t, startTime, 0, "startTime", 0)                      \
  F(C, uint32_t, endtime, 0, "endtime", 0)                          \
  F(C, uint32_t, alarmLevel, 0, "alarmLevel", 0)                    \
  F(C, uint32_t, source, 0, "source", 0)                            \
  F(C, uint32_t, devtype, 0, "devtype", 0)                          \
  F(C, uint32_t, type, 0, "type", 0)                                \
  F(C, uint32_t, channelAlarmType, 0, "channelAlarmType", 0)        \
  F(C, CFLText<512>, planname, {}, "planname", 0)                   \
  F(C, uint32_t, firstNo, 0, "firstNo", 0)                          \
  F(C, uint32_t, dealState, 0, "dealState", 0)                      \
  F(C, std::string, devId_n, {}, "devId_n", 0)                      \
  F(C, std::string, alarmType_n, {}, "alarmType_n", 0)              \
  F(C, std::string, channelAlarmType_n, {}, "channelAlarmType_n", 0) \
  F(C, std::string, handleUser_n, {}, "handleUser_n", 0)            \
  F(C, std::string, dealState_n, {}, "dealState_n", 0)              \
  F(C, std::string, level_n, {}, "level_n", 0)                      \
  F(C, std::string, channelId_n, {}, "channelId_n", 0)              \
  F(C, uint32_t, orderType, 0, "orderType", 0)                      \
  F(C, uint32_t, structType, 0, "structType", 0)                    \
  F(C, uint32_t, count, 0, "count", 0)
CFL_TABLE_CLASS(CFLCUQueryAllAlarmRequest, CFLTableRequest, CFL_QUERY_ALL_ALARM_FIELDS)
CFL_TABLE_CLASS(CFLCUQueryAllAlarmResponse, CFLTableResponse, CFL_NO_FIELDS)

#define CFL_QUERY_ALL_ALARM_COUNT_FIELDS(F, B, C)                   \
  F(C, uint32_t, userId, 0, "userId", 0)                            \
  F(C, uint32_t, channelno, 0, "channelno", 0)                      \
  F(C, uint32_t, startTime, 0, "startTime", 0)                      \
  F(C, uint32_t, endtime, 0, "endtime", 0)                          \
  F(C, uint32_t, alarmLevel, 0, "alarmLevel", 0)                    \
  F(C, uint32_t, source, 0, "source", 0)                            \
  F(C, uint32_t, devtype, 0, "devtype", 0)                          \
  F(C, CFLText<512>, planname, {}, "planname", 0)                   \
  F(C, uint32_t, dealState, 0, "dealState", 0)                      \
  F(C, std::string, devId_n, {}, "devId_n", 0)                      \
  F(C, std::string, alarmType_n, {}, "alarmType_n", 0)              \
  F(C, std::string, channelAlarmType_n, {}, "channelAlarmType_n", 0) \
  F(C, std::string, handleUser_n, {}, "handleUser_n", 0)            \
  F(C, std::string, dealState_n, {}, "dealState_n", 0)              \
  F(C, std::string, level_n, {}, "level_n", 0)                      \
  F(C, std::string, channelId_n, {}, "channelId_n", 0)              \
  F(C, uint32_t, orderType, 0, "orderType", 0)
CFL_TABLE_CLASS(CFLCUQueryAllAlarmCountRequest, CFLTableRequest, CFL_QUERY_ALL_ALARM_COUNT_FIELDS)

// The count is the answer: a reply without it does not read.
#define CFL_QUERY_ALL_ALARM_COUNT_REPLY_FIELDS(F, B, C) F(C, int32_t, count, 0, "count", CFL_REQUIRED)
CFL_TABLE_CLASS(CFLCUQueryAllAlarmCountResponse, CFLTableResponse, CFL_QUERY_ALL_ALARM_COUNT_REPLY_FIELDS)

#define CFL_ALARM_UPDATE_FIELDS(F, B, C)                   \
  F(C, uint32_t, channelno, 0, "channelno", 0)             \
  F(C, CFLText<64>, devid, {}, "devid", 0)                 \
  F(C, uint32_t, type, 0, "type", 0)                       \
  F(C, uint8_t, status, 0, "status", 0)                    \
  F(C, uint32_t, alarmLevel, 0, "alarmLevel", 0)           \
  F(C, uint32_t, alarmTime, 0, "alarmTime", 0)             \
  F(C, uint32_t, userId, 0, "userId", 0)                   \
  F(C, CFLText<64>, username, {}, "username", 0)           \
  F(C, uint32_t, confirmTime, 0, "confirmTime", 0)         \
  F(C, uint32_t, alarmNewLevel, 0, "alarmNewLevel", 0)     \
  F(C, CFLText<64>, alarmId, {}, "alarmId", 0)             \
  F(C, CFLText<1024>, message, {}, "message", 0)
CFL_TABLE_CLASS(CFLCUAlarmUpdateRequest, CFLTableRequest, CFL_ALARM_UPDATE_FIELDS)
CFL_TABLE_CLASS(CFLCUAlarmUpdateResponse, CFLTableResponse, CFL_NO_FIELDS)

#define CFL_ALARM_UPDATE_CONFIRM_FIELDS(F, B, C)           \
  F(C, uint32_t, channel, 0, "channel", 0)                 \
  F(C, CFLText<64>, deviceId, {}, "deviceId", 0)           \
  F(C, uint32_t, type, 0, "type", 0)                       \
  F(C, uint8_t, status, 0, "status", 0)                    \
  F(C, uint32_t, alarmLevel, 0, "alarmLevel", 0)           \
  F(C, uint32_t, alarmTime, 0, "alarmTime", 0)             \
  F(C, uint32_t, userId, 0, "userId", 0)                   \
  F(C, uint32_t, confirmTime, 0, "confirmTime", 0)         \
  F(C, uint32_t, alarmNewLevel, 0, "alarmNewLevel", 0)     \
  F(C, CFLText<4096>, message, {}, "message", 0)           \
  F(C, CFLText<64>, alarmId, {}, "alarmId", 0)
CFL_TABLE_CLASS(CFLCUAlarmUpdateConfirmRequest, CFLTableRequest, CFL_ALARM_UPDATE_CONFIRM_FIELDS)
CFL_TABLE_CLASS(CFLCUAlarmUpdateConfirmResponse, CFLTableResponse, CFL_NO_FIELDS)

#define CFL_DATETIME_TEMPLATE_QUERY_FIELDS(F, B, C) F(C, uint32_t, id, 0, "id", 0)
CFL_TABLE_CLASS(CFLCUDatetimeTemplateQueryRequest, CFLTableRequest, CFL_DATETIME_TEMPLATE_QUERY_FIELDS)
CFL_TABLE_CLASS(CFLCUAlarmTypeQueryRequest, CFLTableRequest, CFL_NO_FIELDS)

// The channel alarm-type query's placeholder body is written, never read.
class CFLCUChnAlarmTypeQueryRequest : public CFLTableRequest {
 public:
  CFLCUChnAlarmTypeQueryRequest();
  int32_t decode(const char* bytes, int32_t count) override;
};

struct AlarmTypeInfo {
  int32_t ATId = 0;
  char ATName[64] = {};
  char DeviceType[128] = {};
  int32_t ATCategory = 0;
  char BaseTypes[128] = {};
  char RemarkInfo[256] = {};
  int32_t ATSys = 0;
};

// <ATList><AlarmType>..</AlarmType>..</ATList> inside Params.
class CFLCUAlarmTypeQueryResponse : public CFLLargeMessageResponse {
 public:
  CFLCUAlarmTypeQueryResponse();
  int32_t encodeParams(XmlDoc& document) override;
  // Appends one record per AlarmType; a list without one, or a record
  // lacking an item, fails (-2).
  int32_t decodeParams(XmlDoc& document) override;

  std::list<AlarmTypeInfo> ATList;
};

struct DateTimeTemplateInfo {
  int32_t DTIId = 0;
  char DTIName[64] = {};
  char DTIRemark[256] = {};
  char DTIFlag[512] = {};
};

// <DTTList><DTT>..</DTT>..</DTTList> inside Params.
class CFLCUDatetimeTemplateQueryResponse : public CFLLargeMessageResponse {
 public:
  CFLCUDatetimeTemplateQueryResponse();
  int32_t encodeParams(XmlDoc& document) override;
  int32_t decodeParams(XmlDoc& document) override;

  std::list<DateTimeTemplateInfo> DTTList;
};

// The receiving module reads this reply's Params itself.
class CFLCUChnAlarmTypeQueryResponse : public CFLLargeMessageResponse {
 public:
  CFLCUChnAlarmTypeQueryResponse();
};

struct AlarmRecordInfo {
  int32_t PlanId = 0;
  int32_t PreRecord = 0;
  int32_t RecTime = 0;
  char Device[64] = {};
  int32_t Channel = 0;
  int32_t Stream = 0;
  uint32_t StreamId = 0;
};

// StartAlarmRecord: the recordings to start (RecList) and the alarm (Msg).
class CFLFUNStartAlarmRecordRequest : public CFLLargeMessageRequest {
 public:
  CFLFUNStartAlarmRecordRequest();
  int32_t encodeParams(XmlDoc& document) override;
  // Reads RecList (at least one RecInfo) and Msg; `extend` is optional.
  int32_t decodeParams(XmlDoc& document) override;

  char Detail[256] = {};
  std::string DeviceID;
  int32_t Channel = 0;
  uint32_t Type = 0;
  uint32_t Status = 0;
  int64_t Time = 0;
  uint32_t DeviceType = 0;
  uint32_t AlarmLevel = 0;
  std::string Message;
  char extend[128] = {};
  std::list<AlarmRecordInfo> RecList;
};
CFL_TABLE_CLASS(CFLFUNStartAlarmRecordResponse, CFLTableResponse, CFL_NO_FIELDS)

#define CFL_ALARM_RECORD_EXTEND_FIELDS(F, B, C)            \
  F(C, int64_t, planid, 0, "planid", 0)                    \
  F(C, int64_t, extendtime, 0, "extendtime", 0)            \
  F(C, CFLText<64>, cameraId, {}, "cameraId", 0)           \
  F(C, CFLText<64>, alarmCode, {}, "alarmCode", 0)
CFL_TABLE_CLASS(CFLAlarmRecordExtendRequest, CFLTableRequest, CFL_ALARM_RECORD_EXTEND_FIELDS)
CFL_TABLE_CLASS(CFLAlarmRecordExtendResponse, CFLTableResponse, CFL_ALARM_RECORD_EXTEND_FIELDS)

}  // namespace cfl
