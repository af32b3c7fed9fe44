#pragma once
// Saves of the interrogation-room platform: the case record, the record of an
// interrogated person, and the interrogation record with its attached
// payload (built by buildBody and sent by the session's send-with-body call);
// three more saves whose bodies this system neither builds nor reads.
//
// A save's pair that its piece buffer would cut is refused (encode -1), so a
// pair never loses its "&" and the next key never runs into a value. The
// attached payload goes in by its length, NUL bytes included.
//
// Fields are public; a message is used by one thread at a time.
#include "platform/protocol/case/CaseForms.h"

namespace cfl {

#define CFL_SAVE_CASE_FIELDS(F, B, C)                               \
  F(C, uint32_t, m_Id, 0, "m_Id", 0)                                \
  F(C, uint32_t, m_dbOperator, 0, "m_dbOperator", 0)                \
  F(C, CFLText<128>, m_CaseID, {}, "m_CaseID", 0)                   \
  F(C, CFLText<32>, m_CaseName, {}, "m_CaseName", 0)                \
  F(C, CFLText<256>, m_CaseReason, {}, "m_CaseReason", 0)           \
  F(C, CFLText<32>, m_CaseDep, {}, "m_CaseDep", 0)                  \
  F(C, CFLText<32>, m_CaseUnderTaker, {}, "m_CaseUnderTaker", 0)    \
  F(C, CFLText<256>, m_CaseRemark, {}, "m_CaseRemark", 0)           \
  F(C, uint32_t, m_CaseSeq, 0, "m_CaseSeq", 0)                      \
  F(C, CFLText<256>, m_CaseReferPerson, {}, "m_CaseReferPerson", 0) \
  F(C, CFLText<256>, m_CaseRecordName, {}, "m_CaseRecordName", 0)
CFL_TABLE_CLASS(CFLCUSaveInterrogationCaseInfoRequest, CFLTableRequest, CFL_SAVE_CASE_FIELDS)
CFL_TABLE_CLASS(CFLCUSaveInterrogationCaseInfoResponse, CFLTableResponse, CFL_NO_FIELDS)

// "m_Sex" goes out as the 32-bit unsigned form of its signed byte.
#define CFL_SAVE_PERSON_FIELDS(F, B, C)                                       \
  F(C, uint32_t, m_Id, 0, "m_Id", 0)                                          \
  F(C, uint32_t, m_Age, 0, "m_Age", 0)                                        \
  F(C, int8_t, m_Sex, 0, "m_Sex", CFL_AS_UNSIGNED)                            \
  F(C, uint32_t, m_dbOperator, 0, "m_dbOperator", 0)                          \
  F(C, CFLText<128>, m_CaseID, {}, "m_CaseID", 0)                             \
  F(C, CFLText<32>, m_Name, {}, "m_Name", 0)                                  \
  F(C, CFLText<32>, m_Type, {}, "m_Type", 0)                                  \
  F(C, uint32_t, m_TrialSeq, 0, "m_TrialSeq", 0)                              \
  F(C, CFLText<32>, m_TrialObjIDCard, {}, "m_TrialObjIDCard", 0)              \
  F(C, CFLText<32>, m_TrialObjNation, {}, "m_TrialObjNation", 0)              \
  F(C, CFLText<32>, m_TrialObjBirthDay, {}, "m_TrialObjBirthDay", 0)          \
  F(C, CFLText<256>, m_TrialObjAddr, {}, "m_TrialObjAddr", 0)                 \
  F(C, CFLText<64>, m_TrialObjWorkUnits, {}, "m_TrialObjWorkUnits", 0)        \
  F(C, CFLText<32>, m_TrialObjTelephone, {}, "m_TrialObjTelephone", 0)
CFL_TABLE_CLASS(CFLCUSaveInterrogationPersonInfoRequest, CFLTableRequest, CFL_SAVE_PERSON_FIELDS)
CFL_TABLE_CLASS(CFLCUSaveInterrogationPersonInfoResponse, CFLTableResponse, CFL_NO_FIELDS)

// The interrogation record: eight numbers ("_len" is the payload's length),
// nine texts, then "_data=" and the payload ("m_InterroagionStatus" is the
// peer's spelling).
#define CFL_SAVE_INFO_FIELDS(F, B, C)                                   \
  F(C, uint32_t, m_Id, 0, "m_Id", 0)                                    \
  F(C, uint32_t, m_InterrogateSeq, 0, "m_InterrogateSeq", 0)            \
  F(C, uint32_t, m_InterrogateStarttime, 0, "m_InterrogateStarttime", 0) \
  F(C, uint32_t, m_InterrogateEndtime, 0, "m_InterrogateEndtime", 0)    \
  B(C, count, "_len", 0)                                                \
  F(C, uint32_t, m_InterrogateRoomId, 0, "m_InterrogateRoomId", 0)      \
  F(C, uint32_t, m_InterroagionStatus, 0, "m_InterroagionStatus", 0)    \
  F(C, uint32_t, m_dbOperator, 0, "m_dbOperator", 0)                    \
  F(C, CFLText<128>, m_CaseID, {}, "m_CaseID", 0)                       \
  F(C, CFLText<64>, m_InterrogateType, {}, "m_InterrogateType", 0)      \
  F(C, CFLText<32>, m_InterrogateAddress, {}, "m_InterrogateAddress", 0) \
  F(C, CFLText<32>, m_InterrogateName, {}, "m_InterrogateName", 0)      \
  F(C, CFLText<32>, m_InterrogateDep, {}, "m_InterrogateDep", 0)        \
  F(C, CFLText<32>, m_InterrogatePerson, {}, "m_InterrogatePerson", 0)  \
  F(C, CFLText<32>, m_NotePerson, {}, "m_NotePerson", 0)                \
  F(C, CFLText<32>, m_RecordPerson, {}, "m_RecordPerson", 0)            \
  F(C, CFLText<128>, m_CDID, {}, "m_CDID", 0)
CFL_TABLE_CLASS(CFLCUSaveInterrogationInfoRequest, CFLAttachedDataRequest, CFL_SAVE_INFO_FIELDS)
CFL_TABLE_CLASS(CFLCUSaveInterrogationInfoResponse, CFLTableResponse, CFL_NO_FIELDS)

// Saves whose bodies the sender places and nobody here reads.
CFL_TABLE_CLASS(CFLCUSaveAllInterrogationInfoRequest, CFLTableRequest, CFL_NO_FIELDS)
CFL_TABLE_CLASS(CFLCUSaveAllInterrogationInfoResponse, CFLTableResponse, CFL_NO_FIELDS)
CFL_TABLE_CLASS(CFLCUSavePartInterrogationInfoRequest, CFLTableRequest, CFL_NO_FIELDS)
CFL_TABLE_CLASS(CFLCUSavePartInterrogationInfoResponse, CFLTableResponse, CFL_NO_FIELDS)
CFL_TABLE_CLASS(CFLCUSaveAllInterrogationInfoRequestEx, CFLTableRequest, CFL_NO_FIELDS)
CFL_TABLE_CLASS(CFLCUSaveAllInterrogationInfoResponseEx, CFLTableResponse, CFL_NO_FIELDS)

}  // namespace cfl
