/*
 * Expands one operation list into message types, a static table and thin methods that fill a
 * message body and hand it to Post. The pointers in each call's braces are the ones Post must find
 * non-null before the fillers read them. Saved records are copied whole into the body, while ids
 * go through Set.
 */
#include "platform/client/core/VPSDKPec.h"

#include <memory>

#include "platform/client/core/VPSDKCmd.h"
#include "platform/client/core/VPSDKEntity.h"
#include "platform/client/core/bodies/EquipmentBodies.h"

namespace VPSdk {

#include "platform/client/core/VPSDKPec.def"

namespace PecOp {
VPSDK_PEC_OPERATIONS(VPSDK_FACADE_OP_TYPE)
}  // namespace PecOp

// The same list that made the PecOp types fills this table, so its order is the row order of the
// list.
#define PEC_ROW(slot, Name, type, BodyClass, route, login) PecOp::Name::kOp,
const FacadeOp VPSDKPec::kOperations[] = {VPSDK_PEC_OPERATIONS(PEC_ROW)};
const size_t VPSDKPec::kOperationCount = sizeof(kOperations) / sizeof(kOperations[0]);
#undef PEC_ROW

void RegisterPecFacade() {
  RegisterFacadeMaker(VPSDK_INTERFACE_PEC, [](VPSDKEntityImpl* e) { return std::make_unique<VPSDKPec>(e); });
}

VPSDKPec::VPSDKPec(VPSDKEntityImpl* entity) : VPSDKTableFacade(VPSDK_INTERFACE_PEC, entity) {}

int32_t VPSDKPec::SaveDoorInfo(const DoorSwipeRecord* record) {
  return Post<PecOp::SaveDoorInfo>({record}, [record](SaveDoorInfoMsg& b) { b.m_record = *record; });
}

int32_t VPSDKPec::QueryCardInfo(const char* cardId) {
  return Post<PecOp::QueryCardInfo>({cardId}, Set(&QueryCardInfoMsg::m_id, cardId));
}

int32_t VPSDKPec::GetLinkResource() { return Post<PecOp::GetLinkResource>({}); }

int32_t VPSDKPec::GetLinkChangeResource(const char* data, int32_t length) {
  // A negative length is refused before it can reach Assign; zero passes if data is non-null.
  if (length < 0) return -1;
  return Post<PecOp::GetLinkChangeResource>({data}, [=](GetLinkChangeResourceMsg& b) {
    b.m_data.Assign(data, length);
    b.m_length = length;
  });
}

int32_t VPSDKPec::SaveRoadGateInfo(const RoadGateRecord* record) {
  return Post<PecOp::SaveRoadGateInfo>({record}, [record](SaveRoadGateInfoMsg& b) { b.m_record = *record; });
}

int32_t VPSDKPec::QueryCarInfo(const char* carId) {
  return Post<PecOp::QueryCarInfo>({carId}, Set(&QueryCarInfoMsg::m_id, carId));
}

int32_t VPSDKPec::SetAHost(const char* targetId, int32_t targetKind, int32_t state, int64_t startTime,
                           int64_t endTime) {
  return Post<PecOp::SetAHost>({targetId}, Set(&SetAHostMsg::m_channelId, targetId), [=](SetAHostMsg& b) {
    // Positions carry the meaning here: kind then state, start then end.
    b.m_values[0] = targetKind;
    b.m_values[1] = state;
    b.m_params[0] = startTime;
    b.m_params[1] = endTime;
  });
}

}  // namespace VPSdk
