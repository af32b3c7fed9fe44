#pragma once
// Guard patrol: persons, addresses, events, sticks, address groups and call
// records (one form each, the kind of change in "opttype"), four messages
// whose bodies travel as they are, the refresh notice posted to the patrol
// web service, and the patrol task report with its attached payload.
//
// The task's times go out whole and its payload by its length. Fields are
// public; a message is used by one thread at a time.
#include <cstdint>

#include "platform/protocol/site/SiteForms.h"

namespace cfl {

#define CFL_PATROL_PERSON_FIELDS(F, B, C)              \
  F(C, uint32_t, id, 0, "id", 0)                       \
  F(C, CFLText<32>, personid, {}, "personid", 0)       \
  F(C, CFLText<256>, personname, {}, "personname", 0)  \
  F(C, CFLText<256>, linkphone, {}, "linkphone", 0)    \
  F(C, CFLText<256>, linkaddress, {}, "linkaddress", 0) \
  F(C, CFLText<256>, groupid, {}, "groupid", 0)        \
  F(C, CFLText<256>, remark, {}, "remark", 0)          \
  F(C, uint32_t, opttype, 0, "opttype", 0)
#define CFL_PATROL_ADDRESS_FIELDS(F, B, C)              \
  F(C, uint32_t, id, 0, "id", 0)                        \
  F(C, CFLText<32>, addressid, {}, "addressid", 0)      \
  F(C, CFLText<256>, addressname, {}, "addressname", 0) \
  F(C, CFLText<256>, groupid, {}, "groupid", 0)         \
  F(C, CFLText<256>, remark, {}, "remark", 0)           \
  F(C, uint32_t, state, 0, "state", 0)                  \
  F(C, uint32_t, opttype, 0, "opttype", 0)
#define CFL_PATROL_EVENT_FIELDS(F, B, C)          \
  F(C, uint32_t, id, 0, "id", 0)                  \
  F(C, CFLText<32>, eventid, {}, "eventid", 0)    \
  F(C, CFLText<256>, describe, {}, "describe", 0) \
  F(C, CFLText<256>, remark, {}, "remark", 0)     \
  F(C, uint32_t, opttype, 0, "opttype", 0)
#define CFL_PATROL_STICK_FIELDS(F, B, C)                      \
  F(C, uint32_t, id, 0, "id", 0)                              \
  F(C, CFLText<32>, stickid, {}, "stickid", 0)                \
  F(C, CFLText<256>, stickattribute, {}, "stickattribute", 0) \
  F(C, CFLText<256>, remark, {}, "remark", 0)                 \
  F(C, uint32_t, sticktype, 0, "sticktype", 0)                \
  F(C, uint32_t, opttype, 0, "opttype", 0)
#define CFL_PATROL_GROUPS_FIELDS(F, B, C)               \
  F(C, uint32_t, id, 0, "id", 0)                        \
  F(C, CFLText<256>, groupid, {}, "groupid", 0)         \
  F(C, CFLText<256>, groupname, {}, "groupname", 0)     \
  F(C, CFLText<64>, picrootpath, {}, "picrootpath", 0)  \
  F(C, CFLText<256>, remark, {}, "remark", 0)           \
  F(C, uint32_t, opttype, 0, "opttype", 0)
#define CFL_PATROL_CALL_FIELDS(F, B, C)                                \
  F(C, uint32_t, id, 0, "id", 0)                                       \
  F(C, CFLText<20>, patrolcalltime, {}, "patrolcalltime", 0)           \
  F(C, CFLText<32>, personid, {}, "personid", 0)                       \
  F(C, CFLText<256>, addressid, {}, "addressid", 0)                    \
  F(C, CFLText<256>, lowdomainuser, {}, "lowdomainuser", 0)            \
  F(C, CFLText<256>, lowdomainusergroup, {}, "lowdomainusergroup", 0)  \
  F(C, CFLText<256>, cappicrootpath, {}, "cappicrootpath", 0)          \
  F(C, CFLText<256>, remark, {}, "remark", 0)                          \
  F(C, uint32_t, state, 0, "state", 0)                                 \
  F(C, uint32_t, opttype, 0, "opttype", 0)
CFL_TABLE_CLASS(CFLCUPatrolPersonRequest, CFLTableRequest, CFL_PATROL_PERSON_FIELDS)
CFL_TABLE_CLASS(CFLCUPatrolPersonResponse, CFLTableResponse, CFL_NO_FIELDS)
CFL_TABLE_CLASS(CFLCUPatrolAddressRequest, CFLTableRequest, CFL_PATROL_ADDRESS_FIELDS)
CFL_TABLE_CLASS(CFLCUPatrolAddressResponse, CFLTableResponse, CFL_NO_FIELDS)
CFL_TABLE_CLASS(CFLCUPatrolEventRequest, CFLTableRequest, CFL_PATROL_EVENT_FIELDS)
CFL_TABLE_CLASS(CFLCUPatrolEventResponse, CFLTableResponse, CFL_NO_FIELDS)
CFL_TABLE_CLASS(CFLCUPatrolStickRequest, CFLTableRequest, CFL_PATROL_STICK_FIELDS)
CFL_TABLE_CLASS(CFLCUPatrolStickResponse, CFLTableResponse, CFL_NO_FIELDS)
CFL_TABLE_CLASS(CFLCUPatrolAddressGroupsRequest, CFLTableRequest, CFL_PATROL_GROUPS_FIELDS)
CFL_TABLE_CLASS(CFLCUPatrolAddressGroupsResponse, CFLTableResponse, CFL_NO_FIELDS)
CFL_TABLE_CLASS(CFLCUPatrolCallRecordRequest, CFLTableRequest, CFL_PATROL_CALL_FIELDS)
CFL_TABLE_CLASS(CFLCUPatrolCallRecordResponse, CFLTableResponse, CFL_NO_FIELDS)

// Bodies that travel as they are.
CFL_TABLE_CLASS(CFLCUPatrolMapGroupsRequest, CFLTableRequest, CFL_NO_FIELDS)
CFL_TABLE_CLASS(CFLCUPatrolMapGroupsResponse, CFLTableResponse, CFL_NO_FIELDS)
CFL_TABLE_CLASS(CFLCUPatrolLinePlanRequest, CFLTableRequest, CFL_NO_FIELDS)
CFL_TABLE_CLASS(CFLCUPatrolLinePlanResponse, CFLTableResponse, CFL_NO_FIELDS)
CFL_TABLE_CLASS(CFLCUPatrolRecordRequest, CFLTableRequest, CFL_NO_FIELDS)
CFL_TABLE_CLASS(CFLCUPatrolRecordResponse, CFLTableResponse, CFL_NO_FIELDS)
CFL_TABLE_CLASS(CFLCUPatrolLineRequest, CFLTableRequest, CFL_NO_FIELDS)
CFL_TABLE_CLASS(CFLCUPatrolLineResponse, CFLTableResponse, CFL_NO_FIELDS)

// The patrol web service's refresh notice: "type" and "act" travel in the
// URL ("http://<host>:<port>/customize-patrol/reflash.action?type=..&act=..");
// the body is empty.
class CFLWebPatrolMsgUpdateRequest : public CFLTableRequest {
 public:
  CFLWebPatrolMsgUpdateRequest();
  int32_t encode() override;

  int32_t type = 0;
  int32_t act = 0;
};
CFL_TABLE_CLASS(CFLWebPatrolMsgUpdateResponse, CFLTableResponse, CFL_NO_FIELDS)

// The task report: six numbers, "length" (the payload's), then
// "data=<payload>".
#define CFL_PATROL_TASK_FIELDS(F, B, C)          \
  F(C, uint32_t, userId, 0, "userId", 0)         \
  F(C, uint64_t, StartTime, 0, "StartTime", 0)   \
  F(C, uint64_t, EndTime, 0, "EndTime", 0)       \
  F(C, uint32_t, TotalNum, 0, "TotalNum", 0)     \
  F(C, uint32_t, FinishNum, 0, "FinishNum", 0)   \
  F(C, uint32_t, OfflineNum, 0, "OfflineNum", 0) \
  B(C, count, "length", 0)
CFL_TABLE_CLASS(CFLCUPatrolTaskRequest, CFLAttachedDataRequest, CFL_PATROL_TASK_FIELDS)
CFL_TABLE_CLASS(CFLCUPatrolTaskResponse, CFLTableResponse, CFL_NO_FIELDS)

}  // namespace cfl
