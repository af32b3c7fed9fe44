#pragma once
// A camera's lens and PTZ settings and the status of channels: reading and
// applying zoom and focus values, fetching and storing a camera's PTZ
// configuration text (stored as a small XML document), the status of a
// channel at the SCS service, and the channels related to a camera.
//
// Zoom and focus travel with six decimals and a point whatever the process's
// locale. The configuration text is escaped by the XML writer, so it may
// hold any character. Fields are public; a message is used by one thread at
// a time.
#include <cstdint>
#include <string>

#include "platform/protocol/framework/CFL_Table.h"

namespace cfl {

#define CFL_GET_FOCUS_VALUE_FIELDS(F, B, C)             \
  F(C, CFLText<64>, id, {}, "id", 0)                    \
  F(C, uint32_t, channelno, 0, "channelno", 0)
CFL_TABLE_CLASS(CFLCUGetFocuseControlValueRequest, CFLTableRequest, CFL_GET_FOCUS_VALUE_FIELDS)

// "statue" is the wire's spelling.
#define CFL_GET_FOCUS_VALUE_REPLY_FIELDS(F, B, C)                 \
  F(C, CFLText<64>, id, {}, "id", 0)                              \
  F(C, float, zoom, 0, "zoom", CFL_REQUIRED)                      \
  F(C, float, focus, 0, "focus", CFL_REQUIRED)                    \
  F(C, uint32_t, channelno, 0, "channelno", CFL_REQUIRED)         \
  F(C, uint32_t, statue, 0, "statue", CFL_REQUIRED)
CFL_TABLE_CLASS(CFLCUGetFocuseControlValueResponse, CFLTableResponse, CFL_GET_FOCUS_VALUE_REPLY_FIELDS)

#define CFL_FOCUS_CONTROL_FIELDS(F, B, C)                   \
  F(C, uint32_t, focuseControl, 0, "focuseControl", 0)      \
  F(C, CFLText<64>, id, {}, "id", 0)                        \
  F(C, float, focus, 0, "focus", 0)                         \
  F(C, float, zoom, 0, "zoom", 0)                           \
  F(C, uint32_t, channelno, 0, "channelno", 0)
CFL_TABLE_CLASS(CFLCUFocuseControlRequest, CFLTableRequest, CFL_FOCUS_CONTROL_FIELDS)

// The server's acknowledgement; the client never answers with it, and its
// encode writes nothing at all.
class CFLCUFocuseControlResponse : public CFLTableResponse {
 public:
  CFLCUFocuseControlResponse();
  int32_t encode() override { return 0; }
};

#define CFL_GET_PTZ_CFG_FIELDS(F, B, C)                 \
  F(C, std::string, devCode, {}, "devCode", 0)          \
  F(C, int32_t, channelNo, 0, "channelNo", 0)
CFL_TABLE_CLASS(CFLCUGetPtzCfgRequset, CFLTableRequest, CFL_GET_PTZ_CFG_FIELDS)

class CFLCUGetPtzCfgResponse : public CFLTableResponse {
 public:
  CFLCUGetPtzCfgResponse();
  // Keeps the whole received body as the configuration: always 0.
  int32_t parseBody(const std::string& body) {
    cfg = body;
    return 0;
  }

  std::string cfg;
};

class CFLCUSetPtzCfgRequest : public CFLTableRequest {
 public:
  CFLCUSetPtzCfgRequest();
  // <PtzCfgInfo> with devCode, channelNo and cfg, tab-indented, into
  // builtBody: always 0.
  int32_t buildBody();

  std::string builtBody;
  std::string devCode;
  int32_t channelNo = 0;
  std::string cfg;
};
CFL_TABLE_CLASS(CFLCUSetPtzCfgResponse, CFLTableResponse, CFL_NO_FIELDS)

#define CFL_GET_SCS_CHN_STATE_FIELDS(F, B, C)         \
  F(C, CFLText<64>, deviceId, {}, "deviceId", 0)      \
  F(C, CFLText<128>, chnId, {}, "chnId", 0)           \
  F(C, int32_t, label, 1, "label", 0)
CFL_TABLE_CLASS(CFLCUGetSCSChnStateRequest, CFLTableRequest, CFL_GET_SCS_CHN_STATE_FIELDS)

// The result code is what the status's reader needs: without its pair it
// would read as 0, a result the server never gave, so a reply that lacks it
// does not read. The other pairs may be missing (read as 0 or empty).
#define CFL_GET_SCS_CHN_STATE_REPLY_FIELDS(F, B, C)   \
  F(C, int32_t, res, -1, "res", CFL_REQUIRED)         \
  F(C, CFLText<128>, chnId, {}, "chnId", 0)           \
  F(C, int32_t, devType, 0, "devType", 0)             \
  F(C, CFLText<64>, time, {}, "time", 0)              \
  F(C, int32_t, var, -1, "var", 0)                    \
  F(C, CFLText<256>, des, {}, "des", 0)
CFL_TABLE_CLASS(CFLCUGetSCSChnStateResponse, CFLTableResponse, CFL_GET_SCS_CHN_STATE_REPLY_FIELDS)

#define CFL_GET_DYN_REL_CHN_FIELDS(F, B, C) F(C, std::string, _cameraId, {}, "_cameraId", 0)
CFL_TABLE_CLASS(CFLCUGetDynRelChnRequest, CFLTableRequest, CFL_GET_DYN_REL_CHN_FIELDS)
CFL_TABLE_CLASS(CFLCUGetDynRelChnResponse, CFLTableResponse, CFL_NO_FIELDS)

}  // namespace cfl
