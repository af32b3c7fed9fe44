#pragma once
// Searches of the interrogation-room platform: interrogation cases,
// interrogated persons and trial records by case number. The criteria travel
// as a form body of a GET request whose URL ends in "?"; the replies are
// large-message bodies that the classes carry without reading.
//
// Each request is its field list on a table base; fields are public and a
// message is used by one thread at a time.
#include "platform/protocol/case/CaseForms.h"

namespace cfl {

#define CFL_QUERY_CASE_FIELDS(F, B, C)                                  \
  F(C, uint32_t, m_dbOperator, 0, "m_dbOperator", 0)                    \
  F(C, CFLText<128>, m_CaseID, {}, "m_CaseID", 0)                       \
  F(C, CFLText<256>, m_CaseName, {}, "m_CaseName", 0)                   \
  F(C, CFLText<32>, m_CaseReason, {}, "m_CaseReason", 0)                \
  F(C, CFLText<256>, m_CaseDepartment, {}, "m_CaseDepartment", 0)       \
  F(C, CFLText<256>, m_CaseUnderTaker, {}, "m_CaseUnderTaker", 0)       \
  F(C, CFLText<32>, m_PersonName, {}, "m_PersonName", 0)                \
  F(C, CFLText<64>, m_InterrogateType, {}, "m_InterrogateType", 0)      \
  F(C, CFLText<32>, m_InterrogateAddr, {}, "m_InterrogateAddr", 0)      \
  F(C, CFLText<32>, m_InterrogateName, {}, "m_InterrogateName", 0)      \
  F(C, CFLText<32>, m_InterrogateDept, {}, "m_InterrogateDept", 0)      \
  F(C, CFLText<32>, m_InterrogatePerson, {}, "m_InterrogatePerson", 0)  \
  F(C, uint32_t, m_InterrogateStartTime, 0, "m_InterrogateStartTime", 0) \
  F(C, uint32_t, m_InterrogateEndTime, 0, "m_InterrogateEndTime", 0)    \
  F(C, uint32_t, m_CaseSeq, 0, "m_CaseSeq", 0)                          \
  F(C, CFLText<256>, m_CaseReferPerson, {}, "m_CaseReferPerson", 0)     \
  F(C, CFLText<256>, m_CaseRemark, {}, "m_CaseRemark", 0)               \
  F(C, CFLText<256>, m_CaseRecordName, {}, "m_CaseRecordName", 0)       \
  F(C, CFLText<128>, m_CDID, {}, "m_CDID", 0)                           \
  F(C, CFLText<256>, m_RecordPerson, {}, "m_RecordPerson", 0)           \
  F(C, CFLText<32>, m_DevID, {}, "m_DevID", 0)                          \
  F(C, CFLText<256>, m_caseChargeCode, {}, "m_caseChargeCode", 0)       \
  F(C, uint32_t, m_trialType, 0, "m_trialType", 0)                      \
  F(C, CFLText<256>, m_guid, {}, "m_guid", 0)                           \
  F(C, uint32_t, m_channelNum, 0, "m_channelNum", 0)
CFL_TABLE_CLASS(CFLCUQueryInterrogationCaseInfoRequest, CFLGetQueryRequest, CFL_QUERY_CASE_FIELDS)
CFL_LARGE_REPLY_CLASS(CFLCUQueryInterrogationCaseInfoResponse)

// The person search shares the case search's keys in its own order, without
// the last five; its body ends with "&".
#define CFL_QUERY_PERSON_FIELDS(F, B, C)                                \
  F(C, uint32_t, m_dbOperator, 0, "m_dbOperator", 0)                    \
  F(C, CFLText<32>, m_PersonName, {}, "m_PersonName", 0)                \
  F(C, CFLText<64>, m_InterrogateType, {}, "m_InterrogateType", 0)      \
  F(C, CFLText<32>, m_InterrogateAddr, {}, "m_InterrogateAddr", 0)      \
  F(C, CFLText<32>, m_InterrogateName, {}, "m_InterrogateName", 0)      \
  F(C, CFLText<32>, m_InterrogateDept, {}, "m_InterrogateDept", 0)      \
  F(C, CFLText<32>, m_InterrogatePerson, {}, "m_InterrogatePerson", 0)  \
  F(C, uint32_t, m_InterrogateStartTime, 0, "m_InterrogateStartTime", 0) \
  F(C, uint32_t, m_InterrogateEndTime, 0, "m_InterrogateEndTime", 0)    \
  F(C, CFLText<128>, m_CaseID, {}, "m_CaseID", 0)                       \
  F(C, CFLText<256>, m_CaseName, {}, "m_CaseName", 0)                   \
  F(C, CFLText<32>, m_CaseReason, {}, "m_CaseReason", 0)                \
  F(C, CFLText<256>, m_CaseDepartment, {}, "m_CaseDepartment", 0)       \
  F(C, CFLText<256>, m_CaseUnderTaker, {}, "m_CaseUnderTaker", 0)       \
  F(C, uint32_t, m_CaseSeq, 0, "m_CaseSeq", 0)                          \
  F(C, CFLText<256>, m_CaseReferPerson, {}, "m_CaseReferPerson", 0)     \
  F(C, CFLText<256>, m_CaseRemark, {}, "m_CaseRemark", 0)               \
  F(C, CFLText<256>, m_CaseRecordName, {}, "m_CaseRecordName", 0)       \
  F(C, CFLText<128>, m_CDID, {}, "m_CDID", 0)                           \
  F(C, CFLText<32>, m_RecordPerson, {}, "m_RecordPerson", 0)
CFL_TABLE_CLASS(CFLCUQueryInterrogationPersonInfoRequest, CFLGetQueryRequest, CFL_QUERY_PERSON_FIELDS)
CFL_LARGE_REPLY_CLASS(CFLCUQueryInterrogationPersonInfoResponse)

// Trial records by case number ("trail_seq" and "resister_time" are the
// peer's spelling).
#define CFL_QUERY_TRIAL_FIELDS(F, B, C)                       \
  F(C, uint32_t, trial_start_time, 0, "trial_start_time", 0)  \
  F(C, uint32_t, trial_end_time, 0, "trial_end_time", 0)      \
  F(C, CFLText<64>, case_number, {}, "case_number", 0)        \
  F(C, uint32_t, trail_seq, 0, "trail_seq", 0)                \
  F(C, uint32_t, unique, 0, "unique", 0)                      \
  F(C, CFLText<256>, case_dep, {}, "case_dep", 0)             \
  F(C, CFLText<64>, main_judge, {}, "main_judge", 0)          \
  F(C, CFLText<256>, case_type, {}, "case_type", 0)           \
  F(C, CFLText<64>, resister_time, {}, "resister_time", 0)    \
  F(C, CFLText<64>, master, {}, "master", 0)                  \
  F(C, CFLText<64>, case_suspect, {}, "case_suspect", 0)
CFL_TABLE_CLASS(CFLCUQueryInterrogationPersonInfoRequestEx, CFLGetQueryRequest, CFL_QUERY_TRIAL_FIELDS)
CFL_LARGE_REPLY_CLASS(CFLCUQueryInterrogationPersonInfoResponseEx)

}  // namespace cfl
