#pragma once
// User accounts: passwords changed (two forms), a user's groups, a user's
// state, a user's login name and password, the authority and settings of a
// user (an option command), and a notification message. The passwords
// travel in clear because the peer expects them: they are wiped when the
// message is released and never logged. Fields are public; a message is used
// by one thread at a time.
#include <cstdint>

#include "platform/protocol/framework/CFL_Table.h"
#include "platform/protocol/sessions/SessionBodies.h"

namespace cfl {

// The new password is written before the old one.
#define CFL_CHANGE_PASSWORD_FIELDS(F, B, C)                   \
  F(C, uint32_t, unitId, 0, "unitId", 0)                      \
  F(C, CFLText<64>, newpassword, {}, "newpassword", CFL_SECRET) \
  F(C, CFLText<64>, oldpassword, {}, "oldpassword", CFL_SECRET)
CFL_TABLE_CLASS(CFLCUChangePasswordRequest, CFLTableRequest, CFL_CHANGE_PASSWORD_FIELDS)
CFL_TABLE_CLASS(CFLCUChangePasswordResponse, CFLTableResponse, CFL_NO_FIELDS)

#define CFL_ID_ONLY_FIELDS(F, B, C) F(C, uint32_t, id, 0, "id", 0)
CFL_TABLE_CLASS(CFLCUGetUsergroupRequest, CFLTableRequest, CFL_ID_ONLY_FIELDS)

// <body><groups><groupid>..</groupid>...</groups></body>, at most 32 ids.
class CFLCUGetUsergroupResponse : public CFLTableResponse {
 public:
  static constexpr uint32_t kMaxGroups = 32;

  CFLCUGetUsergroupResponse();
  int32_t encode() override;
  int32_t decode(const char* bytes, int32_t count) override;

  uint32_t count = 0;
  uint32_t groupid[kMaxGroups] = {};
};

#define CFL_USER_STAT_FIELDS(F, B, C) F(C, uint32_t, status, 0, "status", 0)
CFL_TABLE_CLASS(CFLCUUserStatRequest, CFLTableRequest, CFL_USER_STAT_FIELDS)
CFL_TABLE_CLASS(CFLCUUserStatResponse, CFLTableResponse, CFL_NO_FIELDS)

#define CFL_GET_USER_INFO_FIELDS(F, B, C)          \
  F(C, CFLText<256>, username, {}, "username", 0)  \
  F(C, CFLText<256>, userId, {}, "userId", 0)
CFL_TABLE_CLASS(CFLCUGetUserInfoRequest, CFLTableRequest, CFL_GET_USER_INFO_FIELDS)

#define CFL_GET_USER_INFO_REPLY_FIELDS(F, B, C)                           \
  F(C, CFLText<256>, loginname, {}, "loginname", CFL_REQUIRED)            \
  F(C, CFLText<256>, loginpwd, {}, "loginpwd", CFL_REQUIRED | CFL_SECRET)
CFL_TABLE_CLASS(CFLCUGetUserInfoResponse, CFLTableResponse, CFL_GET_USER_INFO_REPLY_FIELDS)

// `type`: 1 authority, 2 system time, 3 database type; a request sent
// without setting it carries 4294967295.
#define CFL_GET_AUTHORITY_FIELDS(F, B, C)     \
  F(C, uint32_t, id, 0, "id", 0)              \
  F(C, uint32_t, type, 4294967295u, "type", 0)
CFL_TABLE_CLASS(CFLCUGetAuthorityRequest, CFLTableRequest, CFL_GET_AUTHORITY_FIELDS)

// The answer is an option command: its name tells the query, its parameters
// the answer.
class CFLCUGetAuthorityResponse : public CFLOptionMessage<CFLTableResponse> {
 public:
  CFLCUGetAuthorityResponse();
};

CFL_TABLE_CLASS(CFLCUNotifyMessageRequest, CFLTableRequest, CFL_NO_FIELDS)
CFL_TABLE_CLASS(CFLCUNotifyMessageResponse, CFLTableResponse, CFL_NO_FIELDS)

#define CFL_USER_PWD_UPDATE_FIELDS(F, B, C)                 \
  F(C, uint32_t, userId, 0, "userId", 0)                    \
  F(C, CFLText<50>, oldPwd, {}, "oldPwd", CFL_SECRET)       \
  F(C, CFLText<50>, newPwd, {}, "newPwd", CFL_SECRET)
CFL_TABLE_CLASS(CFLCUUserPwdUpdateRequest, CFLTableRequest, CFL_USER_PWD_UPDATE_FIELDS)
CFL_TABLE_CLASS(CFLCUUserPwdUpdateResponse, CFLTableResponse, CFL_NO_FIELDS)

}  // namespace cfl
