#pragma once
// The state and records of interrogation cases, pushed by the server: a
// user's sign status, the case information of a trial held on a device
// channel, a case's general record (all three as UrlHelper forms: read
// untrimmed, split at the last "=", an absent key setting 0 or empty), and
// the trial-room pre-booking notice posted to the web service.
//
// A text holding "&", "=", CR or LF is refused at encode: the UrlHelper
// reader would read a value with "=" back empty. Fields are public; a
// message is used by one thread at a time.
#include <cstdint>

#include "platform/protocol/case/CaseForms.h"

namespace cfl {

#define CFL_SIGN_STATUS_FIELDS(F, B, C)                 \
  F(C, uint32_t, userId, 0, "userId", 0)                \
  F(C, CFLText<256>, userName, {}, "userName", 0)       \
  F(C, CFLText<64>, userJobNum, {}, "userJobNum", 0)    \
  F(C, CFLText<512>, msgContent, {}, "msgContent", 0)   \
  F(C, int32_t, signStatus, 0, "signStatus", 0)
CFL_TABLE_CLASS(CFLCUSignStatusRequest, CFLTableRequest, CFL_SIGN_STATUS_FIELDS)
CFL_TABLE_CLASS(CFLCUSignStatusResponse, CFLTableResponse, CFL_NO_FIELDS)

#define CFL_DEV_CASE_INFO_FIELDS(F, B, C)                       \
  F(C, uint32_t, trialStartTime, 0, "trialStartTime", 0)        \
  F(C, uint32_t, trialEndTime, 0, "trialEndTime", 0)            \
  F(C, CFLText<128>, devId, {}, "devId", 0)                     \
  F(C, int32_t, channelNum, 0, "channelNum", 0)                 \
  F(C, CFLText<128>, caseId, {}, "caseId", 0)                   \
  F(C, uint32_t, trialSeq, 0, "trialSeq", 0)                    \
  F(C, CFLText<256>, caseName, {}, "caseName", 0)               \
  F(C, CFLText<256>, caseDepartment, {}, "caseDepartment", 0)   \
  F(C, CFLText<256>, caseUnderTaker, {}, "caseUnderTaker", 0)   \
  F(C, CFLText<256>, caseReferPerson, {}, "caseReferPerson", 0) \
  F(C, CFLText<256>, caseRecordName, {}, "caseRecordName", 0)   \
  F(C, CFLText<128>, CDID, {}, "CDID", 0)                       \
  F(C, CFLText<256>, recordPerson, {}, "recordPerson", 0)       \
  F(C, CFLText<256>, remark, {}, "remark", 0)                   \
  F(C, int32_t, dbOper, 0, "dbOper", 0)
CFL_TABLE_CLASS(CFLCUDevInterrogationCaseInfoRequest, CFLTableRequest, CFL_DEV_CASE_INFO_FIELDS)
CFL_TABLE_CLASS(CFLCUDevInterrogationCaseInfoResponse, CFLTableResponse, CFL_NO_FIELDS)

#define CFL_CASE_GENERAL_FIELDS(F, B, C)                              \
  F(C, CFLText<256>, m_caseCode, {}, "m_caseCode", 0)                 \
  F(C, int32_t, m_end_stat, 0, "m_end_stat", 0)                       \
  F(C, CFLText<256>, m_caseDep, {}, "m_caseDep", 0)                   \
  F(C, CFLText<256>, m_caseDepCode, {}, "m_caseDepCode", 0)           \
  F(C, CFLText<256>, m_caseUnderTaker, {}, "m_caseUnderTaker", 0)     \
  F(C, CFLText<256>, m_caseReferPerson, {}, "m_caseReferPerson", 0)   \
  F(C, CFLText<256>, m_caseReason, {}, "m_caseReason", 0)             \
  F(C, CFLText<32>, m_caseReasonCode, {}, "m_caseReasonCode", 0)      \
  F(C, CFLText<256>, m_caseRecordName, {}, "m_caseRecordName", 0)     \
  F(C, CFLText<256>, m_caseRemark, {}, "m_caseRemark", 0)             \
  F(C, CFLText<256>, m_trialObjName, {}, "m_trialObjName", 0)         \
  F(C, int32_t, m_trialObjSex, 0, "m_trialObjSex", 0)                 \
  F(C, CFLText<32>, m_trialObjID, {}, "m_trialObjID", 0)              \
  F(C, CFLText<32>, m_trialObjNation, {}, "m_trialObjNation", 0)      \
  F(C, CFLText<32>, m_trialObjBirthday, {}, "m_trialObjBirthday", 0)  \
  F(C, int32_t, m_age, 0, "m_age", 0)                                 \
  F(C, CFLText<32>, m_trialObjTelephone, {}, "m_trialObjTelephone", 0) \
  F(C, CFLText<256>, m_trialObjWorkUnits, {}, "m_trialObjWorkUnits", 0) \
  F(C, CFLText<256>, m_trialObjHomeAddr, {}, "m_trialObjHomeAddr", 0) \
  F(C, CFLText<1024>, m_fileName, {}, "m_fileName", 0)                \
  F(C, CFLText<2048>, m_filePath, {}, "m_filePath", 0)                \
  F(C, int32_t, _type, 0, "_type", 0)
CFL_TABLE_CLASS(CFLCUPCaseGeneralRequest, CFLTableRequest, CFL_CASE_GENERAL_FIELDS)
CFL_TABLE_CLASS(CFLCUPCaseGeneralResponse, CFLTableResponse, CFL_NO_FIELDS)

// The pre-booking notice: the sender's body posted to the fixed web path; the
// reply's first 15 characters are its result text.
CFL_TABLE_CLASS(CFLWebTrialStateRequest, CFLTableRequest, CFL_NO_FIELDS)
#define CFL_WEB_TRIAL_STATE_REPLY_FIELDS(F, B, C) F(C, CFLText<16>, result, {}, "result", 0)
CFL_TABLE_CLASS(CFLWebTrialStateResponse, CFLTableResponse, CFL_WEB_TRIAL_STATE_REPLY_FIELDS)

}  // namespace cfl
