#pragma once
// The facades' common part. Every facade answers its interface number and
// registers or removes the caller's callback with the callback module under
// that number. A facade is owned by its entity and must not be used after
// the entity is released. Request operations run on the caller's thread.
#include <cstdint>

namespace VPSdk {

class VPSDKCBMessage;
class VPSDKEntityImpl;

// callback(0, finished body, user value); the result is not used.
using VPSDKCallback = int32_t (*)(int32_t reserved, VPSDKCBMessage* body, void* user);

class IVPSDKFuncBase {
 public:
  virtual int32_t GetInterfaceNumber() = 0;
  // 0 registered; -1 refused (duplicate pair).
  virtual int32_t SetCallback(VPSDKCallback callback, void* user) = 0;
  // 0 removed; -1 not registered.
  virtual int32_t RemoveCallback(VPSDKCallback callback, void* user) = 0;
  virtual ~IVPSDKFuncBase() = default;
};

// The shared implementation; facades without operations of their own in
// this client (those of features off the live-view road) are just this.
class VPSDKFuncBaseImp : public virtual IVPSDKFuncBase {
 public:
  // entity: not owned; the entity owns the facade.
  VPSDKFuncBaseImp(int32_t interfaceNumber, VPSDKEntityImpl* entity)
      : m_interfaceNumber(interfaceNumber), m_pSdkEntity(entity) {}
  int32_t GetInterfaceNumber() override { return m_interfaceNumber; }
  int32_t SetCallback(VPSDKCallback callback, void* user) override;
  int32_t RemoveCallback(VPSDKCallback callback, void* user) override;

 protected:
  const int32_t m_interfaceNumber;
  VPSDKEntityImpl* const m_pSdkEntity;
};

}  // namespace VPSdk
