/*
 * Turns a facade's route into one of the entity's modules, posts messages to it under a caller's
 * sequence, and sets transit session statuses by direct call.
 */
#include "platform/client/core/FacadeTable.h"

#include "platform/client/core/MsgCallbackModule.h"
#include "platform/client/core/ServerMgrMdl.h"
#include "platform/client/core/VPSDKEntity.h"
#include "platform/client/core/VPSDKMedia.h"

namespace VPSdk {

VPSDKModule* VPSDKTableFacade::RouteTarget(FacadeRoute route) const {
  switch (route) {
    case FacadeRoute::Central: return m_pSdkEntity->GetCMSClientMdl();
    case FacadeRoute::Transit: return m_pSdkEntity->GetTransitModule();
    case FacadeRoute::ServerMgr: return m_pSdkEntity->GetServerMgrMdl();
  }
  return nullptr;
}

int32_t VPSDKTableFacade::SendWithSequence(VPSDKMessage* msg, FacadeRoute route, int32_t sequence) {
  // The caller must pass a message that has a body; its fields are filled before Post hands it to
  // another module.
  VPSDKCBMessage* body = msg->GetInnerMsg();
  body->m_sequence = sequence;
  body->m_msgKind = VPSDK_MSG_REQUEST;
  msg->Post(RouteTarget(route), m_pSdkEntity->GetMsgCallbackModule(), 0);
  return 0;
}

void VPSDKTableFacade::SetSessionStatus(int32_t mediaType, int32_t sessionId, int32_t status) {
  // A transit module that is null or lacks this interface makes the cast null, and the status is
  // dropped without a report.
  if (auto* sessions = dynamic_cast<IMediaSessionControl*>(m_pSdkEntity->GetTransitModule())) {
    sessions->SetMediaSessionStatus(mediaType, sessionId, status);
  }
}

}  // namespace VPSdk
