#pragma once
// Text messages on the central management server: one message saved, the
// messages of a device queried (the reply body goes to the caller unread).
//
// The message's texts are free text: a value holding "&", "=", CR or LF, or
// too long for its 1,024-byte piece, is refused rather than sent broken. The
// times go out whole. Fields are public; a message is used by one thread at a
// time.
#include <cstdint>
#include <string>

#include "platform/protocol/site/SiteForms.h"

namespace cfl {

#define CFL_SAVE_SMS_FIELDS(F, B, C)                    \
  F(C, uint32_t, id, 0, "id", 0)                        \
  F(C, uint32_t, userId, 0, "userId", 0)                \
  F(C, uint32_t, msgtype, 0, "msgtype", 0)              \
  F(C, std::string, content, {}, "content", 0)          \
  F(C, std::string, deviceCode, {}, "deviceCode", 0)    \
  F(C, std::string, devName, {}, "devName", 0)          \
  F(C, std::string, phone, {}, "phone", 0)              \
  F(C, uint64_t, time, 0, "time", 0)                    \
  F(C, uint32_t, IsSucceed, 0, "IsSucceed", 0)          \
  F(C, uint32_t, IsDelivery, 0, "IsDelivery", 0)
CFL_TABLE_CLASS(CFLCUSaveSMSRequest, CFLTableRequest, CFL_SAVE_SMS_FIELDS)
CFL_TABLE_CLASS(CFLCUSaveSMSResponse, CFLTableResponse, CFL_NO_FIELDS)

#define CFL_QUERY_SMS_FIELDS(F, B, C)                     \
  F(C, uint32_t, type, 0, "type", 0)                      \
  F(C, uint64_t, begintime, 0, "begintime", CFL_ATOLL)    \
  F(C, uint64_t, endtime, 0, "endtime", CFL_ATOLL)        \
  F(C, CFLText<64>, deviceCode, {}, "deviceCode", 0)
CFL_TABLE_CLASS(CFLCUQuerySMSRequest, CFLTableRequest, CFL_QUERY_SMS_FIELDS)
CFL_TABLE_CLASS(CFLCUQuerySMSResponse, CFLTableResponse, CFL_NO_FIELDS)

}  // namespace cfl
