/*
 * Sorts the module's incoming messages by kind, so that a requester gets an answer at once while
 * notices travel on.
 */
#include "platform/client/core/ExtraModule.h"

#include "platform/client/core/MsgCallbackModule.h"
#include "platform/client/core/VPSDKEntity.h"
#include "platform/client/core/VPSDKMessage.h"

namespace VPSdk {

void ExtraModule::OnMessage(dsl::DMessage* m) {
  auto* msg = dynamic_cast<VPSDKMessage*>(m);
  // A message of another class, or one without a body, has no kind to switch on and is dropped
  // unanswered.
  if (msg == nullptr || msg->GetInnerMsg() == nullptr) return;
  switch (msg->GetInnerMsg()->m_msgKind) {
    case VPSDK_MSG_REQUEST:
      msg->Reply(VPSDK_RET_NOT_SUPPORTED);
      return;
    case VPSDK_MSG_NOTIFY:
      // On to the application: a notice without sender.
      if (VPSDKEntityImpl* entity = GetEntity()) msg->Post(entity->GetMsgCallbackModule(), nullptr, 1);
      return;
    default:
      return;
  }
}

}  // namespace VPSdk
