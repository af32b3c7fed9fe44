#pragma once
// Interrogation rooms on the central management server: the room log-in (the
// rooms a user may use, as a large-message reply), the interrogation sequence
// of a case, the general message of two numbers and two texts, label and
// single-case queries, the user groups of a role, and a device's sign.
//
// The room host's password ("hostLoginPSW") is a credential: wiped when the
// reply is released and never logged. A login name too long for its piece is
// refused rather than sent without its "&". Fields are public; a message is
// used by one thread at a time.
#include <cstdint>
#include <list>

#include "platform/protocol/case/CaseForms.h"

namespace cfl {

#define CFL_ADD_SIGN_FIELDS(F, B, C) F(C, CFLText<64>, _deviceId, {}, "_deviceId", 0)
CFL_TABLE_CLASS(CFLCUAddSignRequest, CFLTableRequest, CFL_ADD_SIGN_FIELDS)
CFL_TABLE_CLASS(CFLCUAddSignResponse, CFLTableResponse, CFL_NO_FIELDS)

#define CFL_GENERAL_MESSAGE_REPLY_FIELDS(F, B, C)   \
  F(C, uint32_t, _iParam1, 0, "_iParam1", 0)        \
  F(C, uint32_t, _iParam2, 0, "_iParam2", 0)        \
  F(C, CFLText<64>, _strMsg1, {}, "_strMsg1", 0)    \
  F(C, CFLText<128>, _strMsg2, {}, "_strMsg2", 0)
#define CFL_GENERAL_MESSAGE_FIELDS(F, B, C)   \
  CFL_GENERAL_MESSAGE_REPLY_FIELDS(F, B, C)   \
  F(C, uint32_t, _subType, 0, "_subType", 0)
CFL_TABLE_CLASS(CFLCUGeneralMessageRequest, CFLTableRequest, CFL_GENERAL_MESSAGE_FIELDS)
CFL_TABLE_CLASS(CFLCUGeneralMessageResponse, CFLTableResponse, CFL_GENERAL_MESSAGE_REPLY_FIELDS)

#define CFL_LABEL_QUERY_FIELDS(F, B, C)              \
  F(C, uint32_t, m_iParam1, 0, "m_iParam1", 0)       \
  F(C, uint32_t, m_iParam2, 0, "m_iParam2", 0)       \
  F(C, CFLText<64>, m_strMsg1, {}, "m_strMsg1", 0)   \
  F(C, CFLText<128>, m_strMsg2, {}, "m_strMsg2", 0)
CFL_TABLE_CLASS(CFLCUGetInterrogateLabelInfoRequest, CFLGetQueryRequest, CFL_LABEL_QUERY_FIELDS)
CFL_LARGE_REPLY_CLASS(CFLCUGetInterrogateLabelInfoResponse)
#define CFL_SINGLE_CASE_FIELDS(F, B, C)       \
  F(C, uint32_t, m_roomId, 0, "m_roomId", 0)  \
  CFL_LABEL_QUERY_FIELDS(F, B, C)
CFL_TABLE_CLASS(CFLCUGetSingleCaseInfoRequest, CFLGetQueryRequest, CFL_SINGLE_CASE_FIELDS)
CFL_LARGE_REPLY_CLASS(CFLCUGetSingleCaseInfoResponse)

#define CFL_USER_GROUPS_FIELDS(F, B, C)      \
  F(C, uint32_t, m_userId, 0, "m_userId", 0) \
  F(C, uint32_t, m_role, 0, "m_role", 0)
CFL_TABLE_CLASS(CFLCUGetInterrogationUserGroupsRequest, CFLPostQueryRequest, CFL_USER_GROUPS_FIELDS)
CFL_TABLE_CLASS(CFLCUGetInterrogationUserGroupsResponse, CFLTableResponse, CFL_NO_FIELDS)

#define CFL_INTERROGATION_SEQ_FIELDS(F, B, C)          \
  F(C, uint32_t, m_dbOperator, 0, "m_dbOperator", 0)   \
  F(C, CFLText<128>, m_caseId, {}, "m_caseId", 0)
CFL_TABLE_CLASS(CFLCUInterrogationSeqRequest, CFLGetRequest, CFL_INTERROGATION_SEQ_FIELDS)
#define CFL_INTERROGATION_SEQ_REPLY_FIELDS(F, B, C) \
  F(C, CFLText<128>, m_caseId, {}, "m_caseId", 0)   \
  F(C, uint32_t, m_seq, 0, "m_seq", CFL_REQUIRED)
CFL_TABLE_CLASS(CFLCUInterrogationSeqResponse, CFLTableResponse, CFL_INTERROGATION_SEQ_REPLY_FIELDS)

#define CFL_LOGIN_INTERROGATION_FIELDS(F, B, C) F(C, CFLText<256>, m_loginUserName, {}, "m_loginUserName", 0)
CFL_TABLE_CLASS(CFLCULoginInterrogationRequest, CFLGetQueryRequest, CFL_LOGIN_INTERROGATION_FIELDS)

struct InterrogationRoomInfo {
  int32_t interrogationRoomId = 0;
  char interrogationRoomName[64] = {};
  char interrogationClientIP[32] = {};
  char deviceId[32] = {};
  char devIP[32] = {};
  int32_t devPort = 0;
  char hostLoginName[32] = {};
  char hostLoginPSW[16] = {};  // credential: wiped with the reply
  int32_t isOnline = 0;
};

class CFLCULoginInterrogationResponse : public CFLLargeMessageResponse {
 public:
  CFLCULoginInterrogationResponse();
  ~CFLCULoginInterrogationResponse() override;
  int32_t encodeParams(XmlDoc& document) override;
  // Appends one record per "InterrogationRoomInfo"; a list without one, or a
  // room missing an item, fails (the rooms before it stay).
  int32_t decodeParams(XmlDoc& document) override;

  std::list<InterrogationRoomInfo> rooms;
};

}  // namespace cfl
