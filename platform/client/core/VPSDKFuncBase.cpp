/*
 * Ties a facade to its entity: callbacks are filed with the entity's callback module, and requests
 * are numbered and posted so that their answers return through that same module.
 */
#include "platform/client/core/VPSDKFuncBase.h"

#include "platform/client/core/CMSClientInterface.h"
#include "platform/client/core/MsgCallbackModule.h"
#include "platform/client/core/VPSDKEntity.h"
#include "platform/client/core/VPSDKMessage.h"

namespace VPSdk {

int32_t VPSDKFuncBaseImp::SetCallback(VPSDKCallback callback, void* user) {
  // A missing entity or callback module gives -1 here, whereas LoggedIn and Send need a non-null
  // entity.
  MsgCallbackModule* cb = m_pSdkEntity ? m_pSdkEntity->GetMsgCallbackModule() : nullptr;
  return cb ? cb->AddCallbackInfo(m_interfaceNumber, callback, user) : -1;
}

int32_t VPSDKFuncBaseImp::RemoveCallback(VPSDKCallback callback, void* user) {
  MsgCallbackModule* cb = m_pSdkEntity ? m_pSdkEntity->GetMsgCallbackModule() : nullptr;
  return cb ? cb->DelCallbackInfo(m_interfaceNumber, callback, user) : -1;
}

bool VPSDKFuncBaseImp::LoggedIn() const {
  ICMSClient* cms = m_pSdkEntity->GetCMSClient();
  return cms && cms->IsLoggedIn();
}

int32_t VPSDKFuncBaseImp::Send(VPSDKMessage* msg, VPSDKModule* target) {
  VPSDKCBMessage* body = msg->GetInnerMsg();
  const uint32_t seq = m_pSdkEntity->NextSequence();
  // The body must be complete before Post hands it to the target.
  body->m_sequence = static_cast<int32_t>(seq);
  body->m_msgKind = VPSDK_MSG_REQUEST;
  msg->Post(target, m_pSdkEntity->GetMsgCallbackModule(), 0);
  return static_cast<int32_t>(seq);
}

}  // namespace VPSdk
