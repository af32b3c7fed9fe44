// The PTZ functions of the interface: one request each through the Ptz
// interface of the client core, and a wait for its reply.
#include "platform/client/core/VPSDKPtz.h"
#include "platform/client/vpsdk/PDLLVpsdk_fun.h"

namespace {

constexpr const char* kNoExtra = "";

using PtzPost = int32_t (VPSdk::IVPSDKPtz::*)(int32_t command, const char* channelId, int32_t step, int32_t stop,
                                               const char* extra);

int PostPtz(int handle, const VPSDKPtzInfo* info, int timeoutMs, PtzPost post) {
  auto client = VPSdk::LookupHandle(handle);
  if (!client) return VPSDK_RET_INVALID_HANDLE;
  if (info == nullptr) return VPSDK_RET_INVALID_PARAM;
  if (!VPSdk::pdll::MayWaitHere()) return VPSDK_RET_SEND_FAILED;
  std::shared_lock<std::shared_mutex> use(client->UseLock());
  auto* ptz = dynamic_cast<VPSdk::IVPSDKPtz*>(client->Interface(VPSdk::VPSDK_INTERFACE_PTZ));
  auto queue = client->Queue();
  if (ptz == nullptr || !queue) return VPSDK_RET_NOT_READY;
  char channel[sizeof info->channelId];
  VPSdk::BoundedCopy(channel, info->channelId);
  const int32_t seq = (ptz->*post)(info->command, channel, info->step, info->stop, kNoExtra);
  // A refused post has no reply to wait for: answer at once.
  if (seq < 0) return VPSDK_RET_SEND_FAILED;
  return queue->WaitForReply(timeoutMs, seq);
}

}  // namespace

int VPSDK_PtzDirection(int handle, const VPSDKPtzInfo* info, int timeoutMs) {
  return PostPtz(handle, info, timeoutMs, &VPSdk::IVPSDKPtz::PtzDirection);
}

int VPSDK_PtzCameraOperation(int handle, const VPSDKPtzInfo* info, int timeoutMs) {
  return PostPtz(handle, info, timeoutMs, &VPSdk::IVPSDKPtz::PtzCameraOperation);
}
