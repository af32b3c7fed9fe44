#pragma once
// Device settings, configuration and stored data: a camera channel's stream
// settings set and queried, a named piece of data stored on a server
// ("cuSaveData", an attached-data body whose payload sits between its pairs),
// a device configuration stored, a device reset and device properties set in
// a batch (an XML body of the caller's).
//
// Each class is its field list on a table base (platform/protocol/framework/
// CFL_Table.h). Fields are public; a message is used by one thread at a time.
#include <cstdint>

#include "platform/protocol/framework/CFL_Table.h"

namespace cfl {

#define CFL_DEVICE_SET_FIELDS(F, B, C)           \
  F(C, uint32_t, clientid, 0, "clientid", 0)     \
  F(C, uint32_t, channelno, 0, "channelno", 0)   \
  F(C, uint32_t, extend, 0, "extend", 0)         \
  F(C, uint8_t, stream, 0, "stream", 0)          \
  F(C, uint8_t, size, 0, "size", 0)              \
  F(C, uint8_t, quality, 0, "quality", 0)        \
  F(C, uint8_t, rate, 0, "rate", 0)              \
  F(C, CFLText<64>, cameraid, {}, "cameraid", 0) \
  F(C, CFLText<64>, devid, {}, "devid", 0)
CFL_TABLE_CLASS(CFLCUDeviceSetRequest, CFLTableRequest, CFL_DEVICE_SET_FIELDS)

#define CFL_DEVICE_SET_REPLY_FIELDS(F, B, C)         \
  F(C, CFLText<64>, clientname, {}, "clientname", 0) \
  F(C, uint8_t, level, 0, "level", 0)                \
  B(C, useless, "useless", CFL_REQUIRED)
CFL_TABLE_CLASS(CFLCUDeviceSetResponse, CFLTableResponse, CFL_DEVICE_SET_REPLY_FIELDS)

#define CFL_QUERY_DEVICE_SETTING_FIELDS(F, B, C) \
  F(C, uint32_t, clientid, 0, "clientid", 0)     \
  F(C, uint32_t, channelno, 0, "channelno", 0)   \
  F(C, uint32_t, extend, 0, "extend", 0)         \
  F(C, CFLText<64>, cameraid, {}, "cameraid", 0) \
  F(C, CFLText<64>, devid, {}, "devid", 0)
CFL_TABLE_CLASS(CFLCUQueryDeviceSettingRequest, CFLTableRequest, CFL_QUERY_DEVICE_SETTING_FIELDS)

#define CFL_QUERY_DEVICE_SETTING_REPLY_FIELDS(F, B, C) \
  F(C, uint8_t, rate, 0, "rate", CFL_REQUIRED)         \
  F(C, uint8_t, quality, 0, "quality", CFL_REQUIRED)   \
  F(C, uint8_t, size, 0, "size", CFL_REQUIRED)         \
  F(C, uint8_t, stream, 0, "stream", CFL_REQUIRED)
CFL_TABLE_CLASS(CFLCUQueryDeviceSettingResponse, CFLTableResponse, CFL_QUERY_DEVICE_SETTING_REPLY_FIELDS)

// The payload goes in after "type"; tasksortpri (-1 by default) is written
// unsigned, so it reaches the wire as 4294967295.
#define CFL_SAVE_DATA_FIELDS(F, B, C)                                \
  F(C, uint32_t, clientid, 0, "clientid", 0)                         \
  F(C, CFLText<256>, filename, {}, "filename", 0)                    \
  F(C, uint32_t, tvwallId, 0, "tvwallId", 0)                         \
  F(C, uint32_t, taskId, 0, "taskId", 0)                             \
  B(C, count, "count", 0)                                            \
  F(C, CFLText<256>, desc, {}, "desc", 0)                            \
  F(C, uint32_t, type, 0, "type", 0)                                 \
  F(C, CFLText<64>, devId, {}, "devId", 0)                           \
  F(C, uint32_t, remaintime, 0, "remaintime", 0)                     \
  F(C, int32_t, tasksortpri, -1, "tasksortpri", CFL_AS_UNSIGNED)
CFL_TABLE_CLASS(CFLCUSaveDataRequest, CFLAttachedDataRequest, CFL_SAVE_DATA_FIELDS)
CFL_TABLE_CLASS(CFLCUSaveDataResponse, CFLTableResponse, CFL_NO_FIELDS)

#define CFL_SAVE_CONFIG_FIELDS(F, B, C) \
  F(C, CFLText<64>, id, {}, "id", 0)    \
  F(C, CFLText<1024>, config, {}, "config", 0)
CFL_TABLE_CLASS(CFLCUSaveConfigRequest, CFLTableRequest, CFL_SAVE_CONFIG_FIELDS)
CFL_TABLE_CLASS(CFLCUSaveConfigResponse, CFLTableResponse, CFL_NO_FIELDS)

#define CFL_RESET_DEVICE_FIELDS(F, B, C)       \
  F(C, CFLText<64>, id, {}, "id", 0)           \
  F(C, uint32_t, channelno, 0, "channelno", 0) \
  F(C, uint32_t, command, 0, "command", 0)
CFL_TABLE_CLASS(CFLCUResetDeviceRequest, CFLTableRequest, CFL_RESET_DEVICE_FIELDS)
CFL_TABLE_CLASS(CFLCUResetDeviceResponse, CFLTableResponse, CFL_NO_FIELDS)

CFL_TABLE_CLASS(CFLBatchSetDevPropRequest, CFLTableRequest, CFL_NO_FIELDS)
CFL_TABLE_CLASS(CFLBatchSetDevPropResponse, CFLTableResponse, CFL_NO_FIELDS)

}  // namespace cfl
