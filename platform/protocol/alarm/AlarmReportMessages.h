#pragma once
// Alarm reports, alarm outputs and on-screen display: device and system
// alarms reported between platform services, the switch of a device's alarm
// output, the alarm and operation texts of a device's OSD, an application's
// alarm sent as a raw body (AppAlarm) and the client's own alarm on a
// channel (CU_ClientAlarm).
//
// Every class is its field table. The texts are free text that travels
// unescaped: a value holding "&", "=", CR or LF, or too long for its pair,
// is refused at encode rather than sent altered or cut. Fields are public; a
// message is used by one thread at a time.
#include <cstdint>
#include <string>

#include "platform/protocol/framework/CFL_Table.h"

namespace cfl {

#define CFL_INTERNAL_ALARM_FIELDS(F, B, C)            \
  F(C, uint32_t, type, 0, "type", 0)                  \
  F(C, uint8_t, status, 0, "status", 0)               \
  F(C, uint32_t, channelno, 0, "channelno", 0)        \
  F(C, uint32_t, alarmLevel, 0, "alarmLevel", 0)      \
  F(C, uint32_t, alarmTime, 0, "alarmTime", 0)        \
  F(C, uint32_t, devtype, 0, "devtype", 0)            \
  F(C, CFLText<64>, id, {}, "id", 0)                  \
  F(C, CFLText<4096>, message, {}, "message", 0)
CFL_TABLE_CLASS(CFLAlarmRequest, CFLTableRequest, CFL_INTERNAL_ALARM_FIELDS)
CFL_TABLE_CLASS(CFLAlarmResponse, CFLTableResponse, CFL_NO_FIELDS)

#define CFL_CONTROL_OUT_FIELDS(F, B, C)               \
  F(C, CFLText<64>, id, {}, "id", 0)                  \
  F(C, uint32_t, channelno, 0, "channelno", 0)        \
  F(C, uint32_t, clientid, 0, "clientid", 0)          \
  F(C, uint32_t, command, 0, "command", 0)            \
  F(C, uint32_t, type, 0, "type", 0)
CFL_TABLE_CLASS(CFLCUControlOutRequest, CFLTableRequest, CFL_CONTROL_OUT_FIELDS)

// The reply names the client holding the output: both optional, `useless`
// required.
#define CFL_CONTROL_OUT_REPLY_FIELDS(F, B, C)              \
  F(C, CFLText<64>, clientname, {}, "clientname", 0)       \
  F(C, uint32_t, level, 0, "level", 0)                     \
  B(C, useless, "useless", CFL_REQUIRED)
CFL_TABLE_CLASS(CFLCUControlOutResponse, CFLTableResponse, CFL_CONTROL_OUT_REPLY_FIELDS)

#define CFL_FUN_SYSTEM_ALARM_FIELDS(F, B, C)                    \
  F(C, uint32_t, id, 0, "id", 0)                                \
  F(C, uint32_t, type, 0, "type", 0)                            \
  F(C, uint32_t, status, 0, "status", 0)                        \
  F(C, uint32_t, subType, 0, "subType", 0)                      \
  F(C, uint32_t, alarmLevel, 0, "alarmLevel", 0)                \
  F(C, uint32_t, alarmTime, 0, "alarmTime", 0)                  \
  F(C, uint64_t, diskCapacity, 0, "diskCapacity", CFL_ATOLL)    \
  F(C, uint64_t, usedCapacity, 0, "usedCapacity", CFL_ATOLL)    \
  F(C, CFLText<4096>, message, {}, "message", 0)
CFL_TABLE_CLASS(CFLFUNSystemAlarmRequest, CFLTableRequest, CFL_FUN_SYSTEM_ALARM_FIELDS)
CFL_TABLE_CLASS(CFLFUNSystemAlarmResponse, CFLTableResponse, CFL_NO_FIELDS)

#define CFL_CU_SYSTEM_ALARM_FIELDS(F, B, C)           \
  F(C, uint32_t, id, 0, "id", 0)                      \
  F(C, uint32_t, type, 0, "type", 0)                  \
  F(C, uint32_t, status, 0, "status", 0)              \
  F(C, uint32_t, subType, 0, "subType", 0)            \
  F(C, uint32_t, alarmLevel, 0, "alarmLevel", 0)      \
  F(C, uint32_t, alarmTime, 0, "alarmTime", 0)        \
  F(C, CFLText<4096>, message, {}, "message", 0)
CFL_TABLE_CLASS(CFLCUSystemAlarmRequest, CFLTableRequest, CFL_CU_SYSTEM_ALARM_FIELDS)
CFL_TABLE_CLASS(CFLCUSystemAlarmResponse, CFLTableResponse, CFL_NO_FIELDS)

#define CFL_OSD_ALARM_FIELDS(F, B, C)                 \
  F(C, uint8_t, channelno, 0, "channelno", 0)         \
  F(C, CFLText<64>, id, {}, "id", 0)                  \
  F(C, CFLText<4096>, message, {}, "message", 0)
CFL_TABLE_CLASS(CFLCUOSDAlarmRequest, CFLTableRequest, CFL_OSD_ALARM_FIELDS)
CFL_TABLE_CLASS(CFLCUOSDAlarmResponse, CFLTableResponse, CFL_NO_FIELDS)

// The application's alarm text is the whole body, given to the session's
// send-with-body call.
CFL_TABLE_CLASS(CFLAppAlarmRequest, CFLTableRequest, CFL_NO_FIELDS)
CFL_TABLE_CLASS(CFLAppAlarmResponse, CFLTableResponse, CFL_NO_FIELDS)

#define CFL_CLIENT_ALARM_FIELDS(F, B, C)                   \
  F(C, CFLText<64>, deviceId, {}, "deviceId", 0)           \
  F(C, CFLText<4096>, messageData, {}, "messageData", 0)   \
  F(C, int32_t, type, 0, "type", 0)                        \
  F(C, int32_t, status, 0, "status", 0)                    \
  F(C, int32_t, channel, 0, "channel", 0)                  \
  F(C, uint32_t, alarmTime, 0, "alarmTime", 0)             \
  F(C, int32_t, clientID, 0, "clientID", 0)
CFL_TABLE_CLASS(CFLClientAlarmRequest, CFLTableRequest, CFL_CLIENT_ALARM_FIELDS)
CFL_TABLE_CLASS(CFLClientAlarmResponse, CFLTableResponse, CFL_NO_FIELDS)

// An OSD operation: `content` is the user's text on the screen.
#define CFL_OSD_OPERATION_FIELDS(F, B, C)                  \
  F(C, uint32_t, type, 0, "type", 0)                       \
  F(C, uint32_t, tgID, 0, "tgID", 0)                       \
  F(C, std::string, name, {}, "name", 0)                   \
  F(C, uint32_t, msgtype, 0, "msgtype", 0)                 \
  F(C, std::string, content, {}, "content", 0)             \
  F(C, std::string, memo, {}, "memo", 0)
CFL_TABLE_CLASS(CFLCUOSDOperationRequest, CFLTableRequest, CFL_OSD_OPERATION_FIELDS)
CFL_TABLE_CLASS(CFLCUOSDOperationResponse, CFLTableResponse, CFL_NO_FIELDS)

// The changed-OSD notice carries whatever text its sender put in the body.
CFL_TABLE_CLASS(CFLCUNotifyOSDChangedRequest, CFLTableRequest, CFL_NO_FIELDS)
CFL_TABLE_CLASS(CFLCUNotifyOSDChangedResponse, CFLTableResponse, CFL_NO_FIELDS)

}  // namespace cfl
