#pragma once
// Device streams and frame types: a device's stream type asked for, its
// stream information queried and notified, and its frame type notified. Only
// the stream-type query's bodies are written and read by the classes; the
// others carry the sender's bodies unread.
//
// Each class is its field list on a table base (platform/protocol/framework/
// CFL_Table.h). Fields are public; a message is used by one thread at a time.
#include <cstdint>

#include "platform/protocol/framework/CFL_Table.h"

namespace cfl {

CFL_TABLE_CLASS(CFLGetDevStreamInfoRequest, CFLTableRequest, CFL_NO_FIELDS)
CFL_TABLE_CLASS(CFLGetDevStreamInfoResponse, CFLTableResponse, CFL_NO_FIELDS)
CFL_TABLE_CLASS(CFLDevStreamInfoNotifyRequest, CFLTableRequest, CFL_NO_FIELDS)
CFL_TABLE_CLASS(CFLDevStreamInfoNotifyResponse, CFLTableResponse, CFL_NO_FIELDS)

#define CFL_GET_DEVICE_STREAM_TYPE_FIELDS(F, B, C) F(C, CFLText<64>, id, {}, "id", 0)
CFL_TABLE_CLASS(CFLCUGetDeviceStreamTypeRequest, CFLTableRequest, CFL_GET_DEVICE_STREAM_TYPE_FIELDS)
#define CFL_GET_DEVICE_STREAM_TYPE_REPLY_FIELDS(F, B, C) F(C, uint32_t, streamtype, 0, "streamtype", CFL_REQUIRED)
CFL_TABLE_CLASS(CFLCUGetDeviceStreamTypeResponse, CFLTableResponse, CFL_GET_DEVICE_STREAM_TYPE_REPLY_FIELDS)

CFL_TABLE_CLASS(CFLNotifyDevFrameTypeRequest, CFLTableRequest, CFL_NO_FIELDS)
// The reply class's name is the platform's, letter for letter.
CFL_TABLE_CLASS(CFLotifyDevFrameTypeResponse, CFLTableResponse, CFL_NO_FIELDS)

}  // namespace cfl
