#pragma once
// Checkpoint (ITC) devices: adding a device with its channels and the lane,
// direction and speed settings of each, deleting it, configuring a channel's
// way, reporting that registration is complete and saving a domain file. The
// platform sends these; the registry makes the classes when they arrive.
//
// The device form repeats each channel key once per channel (64 entries per
// key, every one written, empty ones included); a received key fills the
// next entry of its list and entries past the 64th are dropped. A form that
// would not fit the 8,192-byte body is refused rather than sent cut. Fields
// are public; a message is used by one thread at a time.
#include <cstddef>
#include <cstdint>

#include "platform/protocol/traffic/TrafficForms.h"

namespace cfl {

// The pairs before the channel lists, and those after them, in wire order.
#define CFL_ITC_DEVICE_HEAD_FIELDS(F, B, C)                \
  F(C, uint32_t, port, 0, "port", 0)                       \
  F(C, uint32_t, devtype, 0, "devtype", 0)                 \
  F(C, CFLText<64>, id, {}, "id", 0)                       \
  F(C, CFLText<256>, name, {}, "name", 0)                  \
  F(C, CFLText<64>, username, {}, "username", 0)           \
  F(C, CFLText<64>, userpsw, {}, "userpsw", CFL_SECRET)    \
  F(C, CFLText<64>, ip, {}, "ip", 0)
#define CFL_ITC_DEVICE_TAIL_FIELDS(F, B, C)                \
  F(C, uint32_t, model, 0, "model", 0)                     \
  F(C, uint32_t, provider, 0, "provider", 0)               \
  F(C, uint32_t, channelnum, 0, "channelnum", 0)           \
  F(C, uint32_t, minSpeed, 0, "minSpeed", 0)               \
  F(C, uint32_t, maxSpeed, 0, "maxSpeed", 0)               \
  F(C, uint32_t, bigminSpeed, 0, "bigminSpeed", 0)         \
  F(C, uint32_t, bigmaxSpeed, 0, "bigmaxSpeed", 0)
#define CFL_ITC_DEVICE_FIELDS(F, B, C) \
  CFL_ITC_DEVICE_HEAD_FIELDS(F, B, C)  \
  CFL_ITC_DEVICE_TAIL_FIELDS(F, B, C)  \
  B(C, useless, "useless", 0)

class CFLAddITCDeviceRequset : public CFLTableRequest {
 public:
  static constexpr size_t kChannels = 64;

  CFLAddITCDeviceRequset();
  // 0, or -1 when a value holds "&", "=", CR or LF or the form would not fit
  // the body whole.
  int32_t encode() override;
  int32_t decode(const char* bytes, int32_t count) override;

  CFL_DECLARE_FIELDS(CFL_ITC_DEVICE_FIELDS, CFLAddITCDeviceRequset)
  char chnlname[kChannels][256] = {};
  char channelno[kChannels][64] = {};
  uint32_t bPause[kChannels] = {};
  char direct[kChannels][32] = {};
  char laneNo[kChannels][32] = {};
  char bigmax[kChannels][64] = {};
  char bigmin[kChannels][64] = {};
  char smallmax[kChannels][64] = {};
  char smallmin[kChannels][64] = {};
  char flag1[kChannels][32] = {};
  char flag2[kChannels][32] = {};
};

#define CFL_ITC_SESSION_REPLY_FIELDS(F, B, C) F(C, uint32_t, session, 0, "session", 0)
CFL_TABLE_CLASS(CFLAddITCDeviceResponse, CFLTableResponse, CFL_ITC_SESSION_REPLY_FIELDS)
CFL_TABLE_CLASS(CFLAddITCDeviceExRequset, CFLTableRequest, CFL_NO_FIELDS)
CFL_TABLE_CLASS(CFLAddITCDeviceExResponse, CFLTableResponse, CFL_ITC_SESSION_REPLY_FIELDS)

#define CFL_DELETE_ITC_FIELDS(F, B, C) F(C, uint32_t, id, 0, "id", 0)
CFL_TABLE_CLASS(CFLDeleteItcDeviceRequest, CFLTableRequest, CFL_DELETE_ITC_FIELDS)
CFL_TABLE_CLASS(CFLDeleteItcDeviceResponse, CFLTableResponse, CFL_NO_FIELDS)

#define CFL_FUN_WAY_FIELDS(F, B, C)                \
  F(C, CFLText<64>, id, {}, "id", 0)               \
  F(C, uint32_t, channelno, 0, "channelno", 0)     \
  F(C, CFLText<4096>, way, {}, "way", 0)
CFL_TABLE_CLASS(CFL_FUN_WayRequest, CFLTableRequest, CFL_FUN_WAY_FIELDS)
CFL_TABLE_CLASS(CFL_FUN_WayResponse, CFLTableResponse, CFL_NO_FIELDS)

#define CFL_REG_DEV_COMPLETE_FIELDS(F, B, C) F(C, uint32_t, complete, 0, "complete", 0)
CFL_TABLE_CLASS(CFLFUNRegDevCompleteRequest, CFLTableRequest, CFL_REG_DEV_COMPLETE_FIELDS)
CFL_TABLE_CLASS(CFLFUNRegDevCompleteResponse, CFLTableResponse, CFL_NO_FIELDS)

CFL_TABLE_CLASS(CFLSaveDomainFileRequest, CFLTableRequest, CFL_NO_FIELDS)
CFL_TABLE_CLASS(CFLSaveDomainFileResponse, CFLTableResponse, CFL_NO_FIELDS)

}  // namespace cfl
