#include "platform/client/cms/CMSContext.h"

#include "platform/client/core/MsgCallbackModule.h"
#include "platform/client/core/VPSDKEntity.h"
#include "platform/client/core/VPSDKMessage.h"

namespace VPSdk {

uint32_t CMSContext::NextSequence() const { return entity ? entity->NextSequence() : 0; }

MsgCallbackModule* CMSContext::Callback() const { return entity ? entity->GetMsgCallbackModule() : nullptr; }

int32_t CMSContext::PostNotice(VPSDKMessage* msg, bool withSequence) const {
  if (msg == nullptr || msg->GetInnerMsg() == nullptr || entity == nullptr) return -1;
  msg->GetInnerMsg()->m_cmd = static_cast<int32_t>(msg->GetId());
  if (withSequence) msg->GetInnerMsg()->m_sequence = static_cast<int32_t>(NextSequence());
  return msg->Post(Callback(), nullptr, 0) == 0 ? 0 : -1;
}

}  // namespace VPSdk
