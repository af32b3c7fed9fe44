#pragma once
// PTZ functions beyond plain steering: cruise routes (load and save, the
// route document passed through as text), the PTZ lock ("cuPtzArrange") and
// its notice, 3-D positioning ("cuSit"), manual tracking ("cuTracker"), and
// the server side's direction step and preset-point operation ("prePoint",
// answered by the live road's point reply class).
//
// Each class is its field list on a table base (platform/protocol/framework/
// CFL_Table.h); one-byte numbers keep the low 8 bits of what they read.
// Fields are public; a message is used by one thread at a time.
#include <cstdint>

#include "platform/protocol/framework/CFL_Table.h"

namespace cfl {

#define CFL_PTZ_FIELDS(F, B, C)            \
  F(C, uint8_t, direct, 0, "direct", 0)    \
  F(C, uint8_t, step, 0, "step", 0)        \
  F(C, CFLText<64>, id, {}, "id", 0)
CFL_TABLE_CLASS(CFLPtzRequest, CFLTableRequest, CFL_PTZ_FIELDS)
CFL_TABLE_CLASS(CFLPtzResponse, CFLTableResponse, CFL_NO_FIELDS)

#define CFL_LOAD_CRUISE_FIELDS(F, B, C)          \
  F(C, uint32_t, clientid, 0, "clientid", 0)     \
  F(C, uint32_t, channelno, 0, "channelno", 0)   \
  F(C, CFLText<64>, devid, {}, "devid", 0)       \
  F(C, CFLText<64>, cameraid, {}, "cameraid", 0) \
  F(C, uint32_t, CruiseId, 0, "CruiseId", 0)
CFL_TABLE_CLASS(CFLCULoadCruiseRequest, CFLTableRequest, CFL_LOAD_CRUISE_FIELDS)
// The route document is the body's only pair: read to the body's end, so a
// document holding "&" arrives whole.
// The route is the answer (empty for a camera without one): a reply without
// its pair does not read.
#define CFL_LOAD_CRUISE_REPLY_FIELDS(F, B, C) F(C, CFLText<7168>, xml, {}, "xml", CFL_TO_BODY_END | CFL_REQUIRED)
CFL_TABLE_CLASS(CFLCULoadCruiseResponse, CFLTableResponse, CFL_LOAD_CRUISE_REPLY_FIELDS)

#define CFL_SAVE_CRUISE_FIELDS(F, B, C)             \
  F(C, uint32_t, clientid, 0, "clientid", 0)        \
  F(C, uint32_t, channelno, 0, "channelno", 0)      \
  F(C, CFLText<64>, devid, {}, "devid", 0)          \
  F(C, CFLText<7168>, xml, {}, "xml", 0)            \
  F(C, CFLText<64>, cameraid, {}, "cameraid", 0)    \
  F(C, uint32_t, CruiseId, 0, "CruiseId", 0)        \
  F(C, bool, isCruiseEmpty, false, "isCruiseEmpty", 0)
CFL_TABLE_CLASS(CFLCUSaveCruiseRequest, CFLTableRequest, CFL_SAVE_CRUISE_FIELDS)
CFL_TABLE_CLASS(CFLCUSaveCruiseResponse, CFLTableResponse, CFL_NO_FIELDS)

#define CFL_POINT_OPERATION_FIELDS(F, B, C)        \
  F(C, uint32_t, channelno, 0, "channelno", 0)     \
  F(C, uint8_t, type, 0, "type", 0)                \
  F(C, uint8_t, point, 0, "point", 0)              \
  F(C, uint32_t, clientid, 0, "clientid", 0)       \
  F(C, CFLText<64>, devid, {}, "devid", 0)         \
  F(C, CFLText<64>, filename, {}, "filename", 0)   \
  F(C, CFLText<32>, begintime, {}, "begintime", 0) \
  F(C, CFLText<32>, endtime, {}, "endtime", 0)
CFL_TABLE_CLASS(CFLPointRequest, CFLTableRequest, CFL_POINT_OPERATION_FIELDS)

#define CFL_SIT_FIELDS(F, B, C)                  \
  F(C, uint32_t, clientid, 0, "clientid", 0)     \
  F(C, uint32_t, pointX, 0, "pointX", 0)         \
  F(C, uint32_t, pointY, 0, "pointY", 0)         \
  F(C, uint32_t, pointZ, 0, "pointZ", 0)         \
  F(C, uint32_t, channelno, 0, "channelno", 0)   \
  F(C, CFLText<64>, devid, {}, "devid", 0)       \
  F(C, uint32_t, extend, 0, "extend", 0)         \
  F(C, uint32_t, stepX, 0, "stepX", 0)           \
  F(C, uint32_t, stepY, 0, "stepY", 0)           \
  F(C, CFLText<64>, cameraid, {}, "cameraid", 0) \
  F(C, CFLText<64>, sn, {}, "sn", 0)
CFL_TABLE_CLASS(CFLCUSitRequest, CFLTableRequest, CFL_SIT_FIELDS)
#define CFL_SIT_REPLY_FIELDS(F, B, C)                \
  F(C, CFLText<64>, clientname, {}, "clientname", 0) \
  F(C, uint8_t, level, 0, "level", 0)                \
  B(C, useless, "useless", CFL_REQUIRED)
CFL_TABLE_CLASS(CFLCUSitResponse, CFLTableResponse, CFL_SIT_REPLY_FIELDS)

#define CFL_PTZ_ARRANGE_FIELDS(F, B, C)              \
  F(C, uint32_t, clientid, 0, "clientid", 0)         \
  F(C, uint32_t, channelno, 0, "channelno", 0)       \
  F(C, uint32_t, command, 0, "command", 0)           \
  F(C, uint32_t, timelen, 0, "timelen", 0)           \
  F(C, uint32_t, extend, 0, "extend", 0)             \
  F(C, uint32_t, level, 0, "level", 0)               \
  F(C, CFLText<64>, id, {}, "id", 0)                 \
  F(C, CFLText<64>, sn, {}, "sn", 0)                 \
  F(C, CFLText<64>, clientname, {}, "clientname", 0)
CFL_TABLE_CLASS(CFLCUPtzArrangeRequest, CFLTableRequest, CFL_PTZ_ARRANGE_FIELDS)
// The lock's reply: the holder's document (<body> with "level",
// "clientname" and "isLocked"), kept as it came. Its readers differ in what
// they need of it, so each reads it itself: the central module hands none of
// it on (any accepted reply is the lock's answer), the device module needs
// the holder it hands its caller.
CFL_TABLE_CLASS(CFLCUPtzArrangeResponse, CFLTableResponse, CFL_NO_FIELDS)

#define CFL_PTZ_NOTIFY_FIELDS(F, B, C)               \
  F(C, uint32_t, msgtype, 0, "msgtype", 0)           \
  F(C, uint8_t, level, 0, "level", 0)                \
  F(C, uint32_t, channelno, 0, "channelno", 0)       \
  F(C, CFLText<64>, id, {}, "id", 0)                 \
  F(C, CFLText<64>, clientname, {}, "clientname", 0)
CFL_TABLE_CLASS(CFLCUPtzNotifyRequest, CFLTableRequest, CFL_PTZ_NOTIFY_FIELDS)
CFL_TABLE_CLASS(CFLCUPtzNotifyResponse, CFLTableResponse, CFL_NO_FIELDS)

#define CFL_TRACKER_FIELDS(F, B, C)              \
  F(C, CFLText<64>, id, {}, "id", 0)             \
  F(C, uint32_t, channelno, 0, "channelno", 0)   \
  F(C, uint32_t, object, 0, "object", 0)         \
  F(C, uint32_t, left, 0, "left", 0)             \
  F(C, uint32_t, top, 0, "top", 0)               \
  F(C, uint32_t, right, 0, "right", 0)           \
  F(C, uint32_t, bottom, 0, "bottom", 0)
CFL_TABLE_CLASS(CFLCUConIntelliTraclerRequest, CFLTableRequest, CFL_TRACKER_FIELDS)
CFL_TABLE_CLASS(CFLCUConIntelliTraclerResponse, CFLTableResponse, CFL_NO_FIELDS)

}  // namespace cfl
