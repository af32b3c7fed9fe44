#pragma once
// `ExtraModule`: the extra-features module (kind 10). The device-management
// module hands it the notices of the extra family that the platform pushes
// (a device's snapshot, 1022, among them); the module passes each notice on
// to the callback module, which delivers it to the extra interface's
// callbacks. Requests are not served here (the central module serves the
// extra family's requests the facades post): each is answered at once with
// VPSDK_RET_NOT_SUPPORTED. Responses are dropped.
//
// Threads: its own queue's worker.
#include "platform/client/core/VPSDKModule.h"

namespace VPSdk {

class ExtraModule : public VPSDKModule {
 public:
  explicit ExtraModule(VPSDKEntityImpl* entity) : VPSDKModule(VPSDK_MODULE_KIND_EXTRA, entity) {}
  ~ExtraModule() override { Stop(); }

 protected:
  void OnMessage(dsl::DMessage* msg) override;
};

}  // namespace VPSdk
