#pragma once
// `MsgCallbackModule`: the sender of every facade request and the one place
// where finished requests and notifications reach the application. It files
// each message it receives (responses and notifications) into one of 24
// callback categories by its body type and calls every callback registered
// for that category with the body, on its single worker thread, one message
// at a time, under the category's lock.
//
// Registration is by interface number (a fixed table maps numbers to
// categories: note 2 -> 1, 5 -> 2, 7 -> 5; types 1702..1799 are alarms). A
// callback may register or remove callbacks of its own category from inside
// the call (the category locks are recursive); a pair removed during a
// delivery is not called afterwards. A callback must not wait for another
// answer of the client: nothing else is delivered until it returns.
//
// It also keeps the device tree in step: a device-status notice (240) sets
// the device's status before delivery; an organisation change of kind 3 (9)
// removes the listed devices after delivery.
#include <array>
#include <cstdint>
#include <vector>

#include "platform/client/core/VPSDKFuncBase.h"
#include "platform/client/core/VPSDKModule.h"
#include "platform/dsl/DMutex.h"

namespace VPSdk {

class MsgCallbackModule : public VPSDKModule {
 public:
  explicit MsgCallbackModule(VPSDKEntityImpl* entity);
  ~MsgCallbackModule() override;

  // 0 registered; -1 for a number outside the table or a pair already there.
  int32_t AddCallbackInfo(int32_t interfaceNumber, VPSDKCallback callback, void* user);
  // 0 removed; -1 for a number outside the table or a pair not registered.
  int32_t DelCallbackInfo(int32_t interfaceNumber, VPSDKCallback callback, void* user);
  // Delivers one message: 0 (also with no callback registered), -1 no category.
  int32_t DealWithOneMsg(VPSDKMessage* msg);

  // The category of an interface number, or -1.
  static int32_t CategoryOfInterface(int32_t interfaceNumber);
  // The category of a body (by type; 82 and 83 by media type), or -1.
  static int32_t CategoryOfBody(const VPSDKCBMessage* body);

 protected:
  int32_t DealWithOneResponse(VPSDKMessage* msg) override { return DealWithOneMsg(msg); }
  int32_t DealWithOneNotify(VPSDKMessage* msg) override { return DealWithOneMsg(msg); }

 private:
  struct CallbackInfo {
    VPSDKCallback callback;
    void* user;
    bool operator==(const CallbackInfo& o) const { return callback == o.callback && user == o.user; }
  };
  void ApplyOrgRemoval(const char* changeText);

  std::array<std::vector<CallbackInfo>, VPSDK_CALLBACK_COUNT> m_callbacks;
  std::array<dsl::DMutex, VPSDK_CALLBACK_COUNT> m_locks;  // recursive, one per category
};

}  // namespace VPSdk
