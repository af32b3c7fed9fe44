#pragma once
// A messaging delegate that takes every callback and does nothing with it, so
// a fuzz target reaches every road a received packet can take to the host;
// and a way to deliver synced records to one.
// Shared by the messaging fuzz targets (this folder builds no target itself).
#include <functional>

#include "messaging/api/KChatSDKDelegate.h"
#include "messaging/session/KWSyncDelivery.h"

namespace messaging::fuzzing {

class TakesEverything final : public api::KChatSDKDelegate {
 public:
  TakesEverything() {
    const auto any = [](auto&&...) {};
    onConnected = any; onDisconnect = any; onClose = any; onLogout = any; onTimeout = any; onPreClose = any;
    onKeepAlive = any; onConnectState = any; onSendPreBack = any; onSendMsg = any; onSendFile = any;
    onForward = any; onRecvMsg = any; onRecvGroupMsg = any; onRecvChatRoomMsg = any; onRecvVoice = any;
    onRecvGroupVoice = any; onRecvFile = any; onRecvGroupFile = any; onRecvNoticeMessage = any;
    onRecvSubscribeMsg = any; onGetFile = any; onFileProgress = any; onRecvUnreadNumber = any;
    onRecvUnreadNumberWithBlockGroup = any; onAppService = any; onShortResponse = any; onShortProgress = any;
    onReceiveConfeneceCallback = any; conferenceJoinedWith = any; conferenceMutedWith = any;
    conferenceUnmutedWith = any; conferenceKickedWith = any; conferenceLeftWith = any;
    conferenceWillbeEndWith = any; conferenceExpiredWithRoomID = any; missCallFromUser = any;
    liveHostLeaveWithUidRoomidDic = any; onContactAddress = any; onCreateGroup = any; onManageGroup = any;
    onGetGroupMembers = any; onGroupOperation = any; onPushNotice = any; onSystemNotice = any;
    onUnreadNoticeCallback = any;
  }
  void onkchatAuth(api::KChatSDK*, const std::optional<kit::Value>&, const api::Error&) override {}
};

// Delivers a sync reply's server changes to one such delegate, each callback
// run in place (the user's contact folder is "10086-conv-contact").
inline void deliverToEverything(const wire::SyncResp& response) {
  static TakesEverything delegate;
  session::KWSyncDelivery::Target target;
  target.delegate = &delegate;
  target.contactFolder = "10086-conv-contact";
  target.onCallbackQueue = [](const std::function<void()>& call) { call(); };
  session::KWSyncDelivery::deliverServerChanges(response, target);
}

}  // namespace messaging::fuzzing
