// A conference callback or notice text from the gateway: read as the general
// reply, delivered to a delegate that takes every callback, and read as a
// notice; none of it may crash, whatever the JSON holds.
#include <cstdint>
#include <string>

#include "messaging/api/KChatSDKDelegate.h"
#include "messaging/session/KWConferenceEvents.h"

namespace {
class TakesEverything final : public messaging::api::KChatSDKDelegate {
 public:
  TakesEverything() {
    using messaging::api::Users;
    onReceiveConfeneceCallback = [](messaging::api::KChatSDK*, int64_t, const std::string&, const std::string&,
                                    const std::string&, const std::string&, const std::optional<Users>&,
                                    const std::optional<std::string>&, const std::optional<std::string>&,
                                    const messaging::api::Error&) {};
    conferenceJoinedWith = [](const std::string&, const std::string&, const Users&) {};
    conferenceMutedWith = [](const std::string&, const std::string&, const std::string&, const Users&) {};
    conferenceUnmutedWith = [](const std::string&, const std::string&, const std::string&, const Users&) {};
    conferenceKickedWith = [](const std::string&, const std::string&, const std::string&, const Users&) {};
    conferenceLeftWith = [](const std::string&, const std::string&, const Users&) {};
    conferenceWillbeEndWith = [](const std::string&, const std::string&, int64_t) {};
    conferenceExpiredWithRoomID = [](const std::string&, const std::string&) {};
    liveHostLeaveWithUidRoomidDic = [](const kit::Value&) {};
  }
  void onkchatAuth(messaging::api::KChatSDK*, const std::optional<kit::Value>&, const messaging::api::Error&) override {}
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace messaging::session;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)KWConferenceEvents::readReply(text, "10086");
  static TakesEverything delegate;
  KWConferenceEvents::deliver(text, "10086", delegate, nullptr, [](std::function<void()> fn) { fn(); });
  (void)KWConferenceEvents::readNotice(text);
  (void)KWConferenceEvents::readUnreadNoticeTag(text);
  return 0;
}
