// The alarm-subscription functions of the interface: the cancellation of
// the handle's subscription through the Alarm interface of the client core.
#include "platform/client/core/VPSDKAlarm.h"
#include "platform/client/vpsdk/PDLLVpsdk_fun.h"

namespace {

// The subscription's scheme id and the cancellation's notice type.
constexpr int64_t kSchemeId = 0;
constexpr int32_t kCancelSubscription = 7;

}  // namespace

int VPSDK_DisableAlarm(int handle, int timeoutMs) {
  auto client = VPSdk::LookupHandle(handle);
  if (!client) return VPSDK_RET_INVALID_HANDLE;
  if (!VPSdk::pdll::MayWaitHere()) return VPSDK_RET_SEND_FAILED;
  std::shared_lock<std::shared_mutex> use(client->UseLock());
  auto* alarm = dynamic_cast<VPSdk::IVPSDKAlarm*>(client->Interface(VPSdk::VPSDK_INTERFACE_ALARM));
  auto queue = client->Queue();
  if (alarm == nullptr || !queue) return VPSDK_RET_NOT_READY;
  const int32_t seq = alarm->NotifySchemeInvalidate(kSchemeId, kCancelSubscription);
  if (seq < 0) return VPSDK_RET_SEND_FAILED;
  return queue->WaitForReply(timeoutMs, seq);
}
