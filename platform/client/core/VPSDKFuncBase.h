#pragma once
// The facades' common part. Every facade answers its interface number and
// registers or removes the caller's callback with the callback module under
// that number. A facade is owned by its entity and must not be used after
// the entity is released. Request operations run on the caller's thread.
#include <cstdint>

namespace VPSdk {

class VPSDKCBMessage;
class VPSDKEntityImpl;
class VPSDKMessage;
class VPSDKModule;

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
  // Whether the CMS module is logged in (false while its stand-in runs).
  bool LoggedIn() const;
  // The common end of every request: a fresh sequence from the entity into
  // the body, kind request, posted to target with the callback module as
  // sender. Returns the sequence; a post its target refuses is not reported
  // (the caller's own time-out ends its wait).
  int32_t Send(VPSDKMessage* msg, VPSDKModule* target);

  const int32_t m_interfaceNumber;
  VPSDKEntityImpl* const m_pSdkEntity;
};

}  // namespace VPSdk

// In a facade operation: a request message of type with its body of class T,
// or return -1 (nothing posted) when the message has none. The using unit
// includes VPSDKMessage.h and the body's family header.
#define VPSDK_MAKE_REQUEST(T, type, msgVar, bodyVar) \
  VPSdk::VPSDKMessagePtr msgVar = VPSdk::NewMessage(type); \
  T* bodyVar = msgVar->Body<T>();                    \
  if (bodyVar == nullptr) return -1
