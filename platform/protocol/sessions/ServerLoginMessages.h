/*
 * Declares the messages a module exchanges with a platform server, from login to leaving. Each
 * field list is a macro giving a member's type, default, key and flags once; the class macros turn
 * it into members, and CFL_TABLE_FIELDS in the source file turns the same list into the table for
 * writing and reading, so the two stay in step. The login reply brings a sessionkey and a
 * heartbeat value. Nothing here copies a reply's values into a later request, so the caller has to
 * carry them over.
 */
#pragma once
// Server logins: a module logs in to a platform server, keeps its session
// alive, registers with and leaves the BLS, reports its running state, and
// logs in with a digest or with its client version. Fields are public; a
// message is used by one thread at a time.
#include <cstdint>

#include "platform/protocol/framework/CFL_LargeMessage.h"
#include "platform/protocol/framework/CFL_Table.h"

namespace cfl {

// "useless=<placeholder>" and nothing else.
CFL_TABLE_CLASS(CFLLoginFunServerRequest, CFLTableRequest, CFL_NO_FIELDS)
CFL_TABLE_CLASS(CFLLogoutFunServerRequest, CFLTableRequest, CFL_NO_FIELDS)

#define CFL_LOGIN_FUN_SERVER_REPLY_FIELDS(F, B, C)           \
  F(C, uint32_t, sessionkey, 0, "sessionkey", CFL_REQUIRED)  \
  F(C, uint32_t, heartbeat, 0, "heartbeat", CFL_REQUIRED)    \
  B(C, useless, "useless", 0)
CFL_TABLE_CLASS(CFLLoginFunServerResponse, CFLTableResponse, CFL_LOGIN_FUN_SERVER_REPLY_FIELDS)
CFL_TABLE_CLASS(CFLLogoutFunServerResponse, CFLTableResponse, CFL_NO_FIELDS)

#define CFL_HEARTBEAT_FIELDS(F, B, C)            \
  F(C, uint32_t, expires, 0, "expires", 0)       \
  F(C, uint32_t, capability, 0, "capability", 0) \
  F(C, uint32_t, session, 0, "session", 0)       \
  F(C, uint32_t, count, 0, "count", 0)
CFL_TABLE_CLASS(CFLHeartBeatRequest, CFLTableRequest, CFL_HEARTBEAT_FIELDS)

#define CFL_HEARTBEAT_REPLY_FIELDS(F, B, C)            \
  F(C, uint32_t, expires, 0, "expires", CFL_REQUIRED)  \
  F(C, uint32_t, time, 0, "time", CFL_REQUIRED)        \
  B(C, useless, "useless", 0)
CFL_TABLE_CLASS(CFLHeartBeatResponse, CFLTableResponse, CFL_HEARTBEAT_REPLY_FIELDS)

// proxyPort is written only above 0, marryip and tcpAddr only when not empty.
#define CFL_REGISTER_TO_BLS_FIELDS(F, B, C)                            \
  F(C, uint32_t, type, 0, "type", 0)                                   \
  F(C, uint32_t, id, 0, "id", 0)                                       \
  F(C, uint32_t, capability, 0, "capability", 0)                       \
  F(C, uint32_t, session, 0, "session", 0)                             \
  F(C, CFLText<256>, path, {}, "path", 0)                              \
  F(C, CFLText<256>, sn, {}, "sn", 0)                                  \
  F(C, int32_t, proxyPort, 0, "proxyPort", CFL_AS_UNSIGNED)            \
  F(C, CFLText<64>, marryip, {}, "marryip", 0)                         \
  F(C, CFLText<1024>, tcpAddr, {}, "tcpAddr", 0)                       \
  F(C, uint32_t, manufacturer, 0, "manufacturer", 0)                   \
  F(C, uint32_t, isCloud, 0, "isCloud", 0)                             \
  F(C, CFLText<1024>, mdsAddr, {}, "mdsAddr", 0)                       \
  F(C, CFLText<256>, mdsUUID, {}, "mdsUUID", 0)                        \
  F(C, CFLText<256>, mdsUsrName, {}, "mdsUsrName", 0)                  \
  F(C, CFLText<256>, mdsPwd, {}, "mdsPwd", CFL_SECRET)
class CFLRegisterToBlsRequest : public CFLTableRequest {
 public:
  // Hands the base operation 38 and a layout with all fifteen fields; encode() shortens a copy of
  // that layout, not the original.
  CFLRegisterToBlsRequest();
  // Chooses the fields anew on each call from the members' present values, so they must be set
  // before encoding. A receiver cannot tell a proxyPort of 0 from one of -5, as neither is sent.
  int32_t encode() override;
  // The class is written out instead of using CFL_TABLE_CLASS because it needs an encode() of its
  // own. An entry added to the list becomes a member and a table entry together, and it is written
  // even when empty unless encode() gets a test for it.
  CFL_DECLARE_FIELDS(CFL_REGISTER_TO_BLS_FIELDS, CFLRegisterToBlsRequest)
};

// expires and time are marked CFL_REQUIRED, but id is not, so an id of 0 may simply mean that the
// reply carried none.
#define CFL_REGISTER_TO_BLS_REPLY_FIELDS(F, B, C)      \
  F(C, uint32_t, expires, 0, "expires", CFL_REQUIRED)  \
  F(C, uint32_t, time, 0, "time", CFL_REQUIRED)        \
  F(C, uint32_t, id, 0, "id", 0)
CFL_TABLE_CLASS(CFLRegisterToBlsResponse, CFLTableResponse, CFL_REGISTER_TO_BLS_REPLY_FIELDS)

CFL_TABLE_CLASS(CFLUnregisterFromBlsRequest, CFLTableRequest, CFL_NO_FIELDS)
#define CFL_TIME_REPLY_FIELDS(F, B, C) F(C, uint32_t, time, 0, "time", CFL_REQUIRED)
CFL_TABLE_CLASS(CFLUnregisterFromBlsResponse, CFLTableResponse, CFL_TIME_REPLY_FIELDS)

// A large message whose Params document holds one element "info".
class CFLReportRunningStatRequest : public CFLLargeMessageRequest {
 public:
  CFLReportRunningStatRequest();
  // Adds the element with the four members below and steps back out of it, leaving the document at
  // the level where it was entered. The result is 0 in every case.
  int32_t encodeParams(XmlDoc& document) override;
  // Counterpart of encodeParams(). The element name and the four keys are spelled out in both
  // methods, so a change in one has to be made in the other.
  int32_t decodeParams(XmlDoc& document) override;

  // Because of the hiding, code that holds a CFLMessage reference reaches the header's id, while
  // code that holds this class, its own methods included, reaches the one sent inside the element.
  int32_t id = 0;  // hides the header's id (CFLMessage::id)
  int32_t type = 0;
  // Unsigned, unlike its three neighbours, and therefore written and read with the _uint calls: a
  // value such as 3000000000 does not fit a signed 32-bit integer.
  uint32_t time = 0;
  int32_t format = 0;
};
CFL_TABLE_CLASS(CFLReportRunningStatResponse, CFLTableResponse, CFL_NO_FIELDS)

#define CFL_EAS_HEARTBEAT_FIELDS(F, B, C)        \
  F(C, uint32_t, easId, 0, "easId", 0)           \
  F(C, uint32_t, sessionkey, 0, "sessionkey", 0) \
  F(C, uint32_t, expires, 0, "expires", 0)
CFL_TABLE_CLASS(CFLEASHeartBeatRequest, CFLTableRequest, CFL_EAS_HEARTBEAT_FIELDS)

#define CFL_EAS_HEARTBEAT_REPLY_FIELDS(F, B, C)              \
  F(C, uint32_t, easId, 0, "easId", CFL_REQUIRED)            \
  F(C, uint32_t, sessionkey, 0, "sessionkey", CFL_REQUIRED)  \
  F(C, uint32_t, time, 0, "time", CFL_REQUIRED)              \
  F(C, uint32_t, expires, 0, "expires", CFL_REQUIRED)
CFL_TABLE_CLASS(CFLEASHeartBeatResponse, CFLTableResponse, CFL_EAS_HEARTBEAT_REPLY_FIELDS)

#define CFL_SAFE_LOGIN_FIELDS(F, B, C)               \
  F(C, CFLText<128>, username, {}, "username", 0)    \
  F(C, CFLText<128>, digest, {}, "digest", CFL_SECRET)
CFL_TABLE_CLASS(CFLSafeLoginRequest, CFLTableRequest, CFL_SAFE_LOGIN_FIELDS)

#define CFL_SAFE_LOGIN_REPLY_FIELDS(F, B, C)         \
  F(C, CFLText<128>, username, {}, "username", 0)    \
  F(C, CFLText<64>, random, {}, "random", 0)         \
  F(C, CFLText<128>, version, {}, "version", 0)      \
  F(C, int32_t, id, 0, "id", 0)
CFL_TABLE_CLASS(CFLSafeLoginResponse, CFLTableResponse, CFL_SAFE_LOGIN_REPLY_FIELDS)

#define CFL_LOGIN_WITH_VERSION_FIELDS(F, B, C)               \
  F(C, uint32_t, m_expires, 0, "m_expires", 0)               \
  F(C, uint32_t, m_param, 0, "m_param", 0)                   \
  F(C, CFLText<64>, clientVersion, {}, "clientVersion", 0)
CFL_TABLE_CLASS(CFLLoginWithVersionRequest, CFLTableRequest, CFL_LOGIN_WITH_VERSION_FIELDS)

#define CFL_LOGIN_WITH_VERSION_REPLY_FIELDS(F, B, C) F(C, CFLText<64>, respVersion, {}, "respVersion", 0)
CFL_TABLE_CLASS(CFLLoginWithVersionResponse, CFLTableResponse, CFL_LOGIN_WITH_VERSION_REPLY_FIELDS)

}  // namespace cfl
