/*
 * Replies to requests directly from OnMessage; a message without a body or of another kind goes
 * unanswered.
 */
#include "platform/client/core/NotSupportedModule.h"

namespace VPSdk {

void NotSupportedModule::OnMessage(dsl::DMessage* m) {
  auto* msg = dynamic_cast<VPSDKMessage*>(m);
  if (msg == nullptr || msg->GetInnerMsg() == nullptr) return;
  if (msg->GetInnerMsg()->m_msgKind == VPSDK_MSG_REQUEST) msg->Reply(VPSDK_RET_NOT_SUPPORTED);
}

}  // namespace VPSdk
