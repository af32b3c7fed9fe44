#pragma once
// The stand-in for the modules this client carries only as interfaces:
// PCS, PES, SCS, TV wall, SNVD (and the CMS, transit, DMS
// and ADS modules until their libraries register makers, VPSDKEntity.h). It
// accepts every message of its kind and answers each request at once with
// VPSDK_RET_NOT_SUPPORTED; JSON and data requests too. Notifications and
// responses are dropped.
#include "platform/client/core/VPSDKModule.h"

namespace VPSdk {

class NotSupportedModule : public VPSDKModule {
 public:
  NotSupportedModule(int32_t moduleKind, VPSDKEntityImpl* entity) : VPSDKModule(moduleKind, entity) {}
  ~NotSupportedModule() override { Stop(); }

 protected:
  // Every request, of whatever type, is answered at once.
  void OnMessage(dsl::DMessage* msg) override;
};

}  // namespace VPSdk
