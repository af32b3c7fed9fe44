#include "platform/client/core/VPSDKFuncBase.h"

#include "platform/client/core/MsgCallbackModule.h"
#include "platform/client/core/VPSDKEntity.h"

namespace VPSdk {

int32_t VPSDKFuncBaseImp::SetCallback(VPSDKCallback callback, void* user) {
  MsgCallbackModule* cb = m_pSdkEntity ? m_pSdkEntity->GetMsgCallbackModule() : nullptr;
  return cb ? cb->AddCallbackInfo(m_interfaceNumber, callback, user) : -1;
}

int32_t VPSDKFuncBaseImp::RemoveCallback(VPSDKCallback callback, void* user) {
  MsgCallbackModule* cb = m_pSdkEntity ? m_pSdkEntity->GetMsgCallbackModule() : nullptr;
  return cb ? cb->DelCallbackInfo(m_interfaceNumber, callback, user) : -1;
}

}  // namespace VPSdk
