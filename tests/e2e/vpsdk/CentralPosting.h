#pragma once
// What the sweeps of the central client's types share: posting a typed
// request through the entity as a facade does, and the row helpers that fill
// a typed body and read back what it kept.
#include <functional>
#include <string>

#include "platform/client/core/VPSDKEntity.h"
#include "platform/client/core/VPSDKFuncBase.h"

namespace periphery {

// Posts a typed request through the entity as every facade posts one: a
// fresh sequence, kind request, the central module as target and the
// callback module as sender, so the answer reaches the family's callbacks.
class CentralPoster : public VPSdk::VPSDKFuncBaseImp {
 public:
  explicit CentralPoster(VPSdk::VPSDKEntityImpl* entity) : VPSDKFuncBaseImp(0, entity) {}
  int32_t Post(VPSdk::VPSDKMessage* msg) { return Send(msg, m_pSdkEntity->GetCMSClientMdl()); }
};

template <class Body>
std::function<void(VPSdk::VPSDKCBMessage&)> Filling(std::function<void(Body&)> fill) {
  return [fill](VPSdk::VPSDKCBMessage& b) { fill(static_cast<Body&>(b)); };
}
template <class Body>
std::function<std::string(VPSdk::VPSDKCBMessage&)> Keeping(std::function<std::string(Body&)> keep) {
  return [keep](VPSdk::VPSDKCBMessage& b) { return keep(static_cast<Body&>(b)); };
}
inline std::string Whole(const std::string& answer) { return answer; }

}  // namespace periphery
