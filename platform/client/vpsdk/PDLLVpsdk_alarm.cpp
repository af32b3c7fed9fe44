// The alarm-subscription functions of the interface: the handle's kept
// alarm scheme, sent whole through the Alarm interface of the client core to
// every alarm server, and its cancellation; the handle's
// PDLLAlarmSubscription reads every server's answer.
#include <string>

#include "platform/client/core/VPSDKAlarm.h"
#include "platform/client/vpsdk/PDLLAlarmSubscription.h"
#include "platform/client/vpsdk/PDLLVpsdk_fun.h"

int VPSDK_EnableAlarm(int handle, const tagAlarmEnableInfo* info, int timeoutMs) {
  auto client = VPSdk::LookupHandle(handle);
  if (!client) return VPSDK_RET_INVALID_HANDLE;
  if (info == nullptr) return VPSDK_RET_INVALID_PARAM;
  if (!VPSdk::pdll::MayWaitHere()) return VPSDK_RET_SEND_FAILED;
  std::shared_lock<std::shared_mutex> use(client->UseLock());
  auto* alarm = dynamic_cast<VPSdk::IVPSDKAlarm*>(client->Interface(VPSdk::VPSDK_INTERFACE_ALARM));
  auto queue = client->Queue();
  if (alarm == nullptr || !queue) return VPSDK_RET_NOT_READY;
  int32_t seq = -1;
  const int32_t posted = client->AlarmSubscription().Subscribe(*info, *alarm, &seq);
  if (posted != 0) return posted;
  // The servers' answers, read together, reach the subscription (and the
  // result this wait ends with) on the result thread; a wait that runs out
  // leaves the subscription in flight until they come.
  return queue->WaitForReply(timeoutMs, seq);
}

int VPSDK_DisableAlarm(int handle, int timeoutMs) {
  auto client = VPSdk::LookupHandle(handle);
  if (!client) return VPSDK_RET_INVALID_HANDLE;
  if (!VPSdk::pdll::MayWaitHere()) return VPSDK_RET_SEND_FAILED;
  std::shared_lock<std::shared_mutex> use(client->UseLock());
  auto* alarm = dynamic_cast<VPSdk::IVPSDKAlarm*>(client->Interface(VPSdk::VPSDK_INTERFACE_ALARM));
  auto queue = client->Queue();
  if (alarm == nullptr || !queue) return VPSDK_RET_NOT_READY;
  int32_t seq = -1;
  client->AlarmSubscription().Cancel(*alarm, &seq);
  return seq < 0 ? VPSDK_RET_SEND_FAILED : queue->WaitForReply(timeoutMs, seq);
}
