#pragma once
// Time: the step-wise clock exchange with the central-management server, a
// device's time set through that server, a calendar time with a time server's
// name, and a recorder's time. Fields are public; a message is used by one
// thread at a time.
#include <cstdint>

#include "platform/protocol/framework/CFL_Table.h"

namespace cfl {

#define CFL_TIME_SYNC_FIELDS(F, B, C)                 \
  F(C, uint32_t, year, 0, "year", 0)                  \
  F(C, uint32_t, month, 0, "month", 0)                \
  F(C, uint32_t, day, 0, "day", 0)                    \
  F(C, uint32_t, hour, 0, "hour", 0)                  \
  F(C, uint32_t, minute, 0, "minute", 0)              \
  F(C, uint32_t, second, 0, "second", 0)              \
  F(C, CFLText<128>, ntsserver, {}, "ntsserver", 0)   \
  B(C, useless, "useless", 0)
CFL_TABLE_CLASS(CFLTimeSyncRequest, CFLTableRequest, CFL_TIME_SYNC_FIELDS)
CFL_TABLE_CLASS(CFLTimeSyncResponse, CFLTableResponse, CFL_NO_FIELDS)

// `step` numbers the four messages of an exchange, `time` is the sender's
// clock in seconds since 1970.
#define CFL_SYNC_TIME_FIELDS(F, B, C)         \
  F(C, CFLText<64>, ip, {}, "ip", 0)          \
  F(C, uint32_t, level, 0, "level", 0)        \
  F(C, uint32_t, step, 0, "step", 0)          \
  F(C, uint32_t, time, 0, "time", 0)          \
  F(C, CFLText<64>, _devId, {}, "_devId", 0)
CFL_TABLE_CLASS(CFLSyncTimeRequest, CFLTableRequest, CFL_SYNC_TIME_FIELDS)

#define CFL_SYNC_TIME_REPLY_FIELDS(F, B, C)        \
  F(C, uint32_t, step, 0, "step", CFL_REQUIRED)    \
  F(C, CFLText<64>, _devId, {}, "_devId", 0)
CFL_TABLE_CLASS(CFLSyncTimeResponse, CFLTableResponse, CFL_SYNC_TIME_REPLY_FIELDS)

// `time` travels as its low 32 bits and is read back into all 64.
#define CFL_TIMING_DVR_FIELDS(F, B, C)      \
  F(C, CFLText<64>, id, {}, "id", 0)        \
  F(C, uint64_t, time, 0, "time", 0)        \
  B(C, useless, "useless", 0)
class CFLTimingDvrRequest : public CFLTableRequest {
 public:
  CFLTimingDvrRequest();
  int32_t encode() override;
  CFL_DECLARE_FIELDS(CFL_TIMING_DVR_FIELDS, CFLTimingDvrRequest)
};

#define CFL_TIMING_DVR_REPLY_FIELDS(F, B, C) F(C, uint32_t, session, 0, "session", CFL_REQUIRED)
CFL_TABLE_CLASS(CFLTimingDvrResponse, CFLTableResponse, CFL_TIMING_DVR_REPLY_FIELDS)

// A device's time set through the server; the URL ends in "?" and the body
// keeps its last "&".
#define CFL_CU_SYNC_TIME_FIELDS(F, B, C)           \
  F(C, uint32_t, flag1, 0, "flag1", 0)             \
  F(C, uint32_t, userId, 0, "userId", 0)           \
  F(C, CFLText<32>, devid, {}, "devid", 0)         \
  F(C, CFLText<32>, devip, {}, "devip", 0)         \
  F(C, CFLText<32>, username, {}, "username", 0)
class CFLCUSyncTimeRequest : public CFLTableRequest {
 public:
  CFLCUSyncTimeRequest();
  int32_t encode() override;
  CFL_DECLARE_FIELDS(CFL_CU_SYNC_TIME_FIELDS, CFLCUSyncTimeRequest)
};

#define CFL_CU_SYNC_TIME_REPLY_FIELDS(F, B, C) F(C, uint32_t, time, 0, "time", CFL_REQUIRED)
CFL_TABLE_CLASS(CFLCUSyncTimeResponse, CFLTableResponse, CFL_CU_SYNC_TIME_REPLY_FIELDS)

}  // namespace cfl
