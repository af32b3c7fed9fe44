// The alarm-subscription functions of the interface: the handle's kept
// alarm scheme, sent whole through the Alarm interface of the client core,
// and its cancellation; the handle's PDLLAlarmSubscription reads each
// answer.
#include <string>

#include "platform/client/core/VPSDKAlarm.h"
#include "platform/client/vpsdk/PDLLAlarmSubscription.h"
#include "platform/client/vpsdk/PDLLVpsdk_fun.h"

using VPSdk::PDLLAlarmSubscription;

int VPSDK_EnableAlarm(int handle, const tagAlarmEnableInfo* info, int timeoutMs) {
  auto client = VPSdk::LookupHandle(handle);
  if (!client) return VPSDK_RET_INVALID_HANDLE;
  if (info == nullptr) return VPSDK_RET_INVALID_PARAM;
  if (!VPSdk::pdll::MayWaitHere()) return VPSDK_RET_SEND_FAILED;
  std::shared_lock<std::shared_mutex> use(client->UseLock());
  auto* alarm = dynamic_cast<VPSdk::IVPSDKAlarm*>(client->Interface(VPSdk::VPSDK_INTERFACE_ALARM));
  auto queue = client->Queue();
  if (alarm == nullptr || !queue) return VPSDK_RET_NOT_READY;
  PDLLAlarmSubscription& subscription = client->AlarmSubscription();
  int32_t seq = -1;
  PDLLAlarmSubscription::Ticket ticket = 0;
  const int32_t posted = subscription.Subscribe(*info, *alarm, &seq, &ticket);
  if (posted != 0) return posted;
  const int result = queue->WaitForReply(timeoutMs, seq);
  subscription.SubscriptionAnswered(ticket, result);
  return result;
}

int VPSDK_DisableAlarm(int handle, int timeoutMs) {
  auto client = VPSdk::LookupHandle(handle);
  if (!client) return VPSDK_RET_INVALID_HANDLE;
  if (!VPSdk::pdll::MayWaitHere()) return VPSDK_RET_SEND_FAILED;
  std::shared_lock<std::shared_mutex> use(client->UseLock());
  auto* alarm = dynamic_cast<VPSdk::IVPSDKAlarm*>(client->Interface(VPSdk::VPSDK_INTERFACE_ALARM));
  auto queue = client->Queue();
  if (alarm == nullptr || !queue) return VPSDK_RET_NOT_READY;
  PDLLAlarmSubscription& subscription = client->AlarmSubscription();
  int32_t seq = -1;
  const PDLLAlarmSubscription::Ticket ticket = subscription.Cancel(*alarm, &seq);
  const int result = seq < 0 ? VPSDK_RET_SEND_FAILED : queue->WaitForReply(timeoutMs, seq);
  subscription.CancellationAnswered(ticket, result);
  return result;
}
