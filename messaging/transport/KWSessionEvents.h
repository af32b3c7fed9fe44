#pragma once
// KWSessionEvents: what the gateway connection tells the session manager, one
// call per outcome of the connection and of each received packet. The session
// implements it; every call arrives on the connection queue.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "messaging/transport/KChatError.h"
#include "messaging/wire/Message.h"

namespace messaging::transport {

struct UnreadCount {
  int32_t num = 0;
  int32_t time = 0;
  bool operator==(const UnreadCount&) const = default;
};
using UnreadMap = std::map<std::string, UnreadCount>;

// Connection states of the session.
enum KWConnectionState : int {
  KWStateDisconnected = 1,
  KWStateConnected = 2,
  KWStateReceiving = 3,
  KWStateConnecting = 4,
};

class KWSessionEvents {
 public:
  virtual ~KWSessionEvents() = default;

  // Connection state and sign-in
  virtual void changeState(int state) = 0;
  virtual int state() const = 0;
  virtual bool isReceived() const = 0;
  virtual void setIsRetry(bool retry) = 0;
  virtual void setRetryConnectTimes(int times) = 0;
  // Drops the scheduled reconnection and starts the schedule over: a road
  // of the connection's own (a sign-in, a leave, a reconnection at once) takes over.
  virtual void cancelReconnect() = 0;
  // The one outcome of a sign-in (none: signed in), or a result code the
  // gateway put on a packet of the signed-in session.
  virtual void doAuthWithError(const std::optional<KChatError>& error) = 0;
  // Runs `call`, which tells the host something, where and when the
  // session's own callbacks are told (in their order).
  virtual void tellHost(const std::function<void()>& call) { call(); }
  // The socket is gone: the host hears the loss, what waited on it fails, and
  // the session retries on its schedule or goes off-line.
  virtual void doDisconnection(const KChatError& error) = 0;
  // The same without what follows: the connection ended the socket itself and
  // makes the next one (or none) on its own.
  virtual void reportLoss(const KChatError& error) = 0;
  virtual void setIsConnected(bool connected) = 0;
  virtual void setUserInfo(const std::string& uid) = 0;
  virtual void doConnected() = 0;
  // The first accepted handshake of the connection: the unread counts of every folder are asked.
  virtual void processUnreadMsgAfterLogin() = 0;
  // A logout (`logout`; else a close) of the host's in its turn: its packet
  // goes out now, timed; another joins the one under way and hears its
  // outcome; one that cannot go out (nothing signed in) ends with `error`.
  virtual void sendLeave(bool logout, double timeout) = 0;
  virtual void joinLeave(bool logout) = 0;
  virtual void endLeave(bool logout, const KChatError& error) = 0;

  // Writes
  virtual void onReceiveSocketWriteTag(int64_t tag) = 0;
  virtual void doWriteTimeoutCallback(int64_t tag) = 0;

  // Replies and pushes
  virtual void doKeepAlive() = 0;
  virtual void doPreClose() = 0;
  virtual void doClose() = 0;
  virtual void doLogout() = 0;
  virtual void onReceiveNotice(std::string_view content) = 0;
  virtual void doNoticeCallback(std::string_view content) = 0;
  virtual void onUnreadNoticeCallback(std::string_view content) = 0;
  virtual void onReceiveConfeneceCallback(std::string_view content) = 0;
  virtual void processFolderCreateResp(const std::string& folderId) = 0;
  // A sync reply's records are told (doSyncContentFlow) before its next key
  // is taken (addSyncKey), which marks them read at the gateway.
  virtual void addSyncKey(const std::string& nextKey, const std::string& folderId) = 0;
  virtual void doSyncContentFlow(const wire::SyncResp& response) = 0;
  virtual void onProcessSendFileData(const wire::FileData& data) = 0;
  virtual void onProcessGetFileData(const wire::FileData& data) = 0;
  virtual void onProcessNotice(const wire::GetItemUnreadResp& notice) = 0;
  virtual void doCreateGroup(std::string_view content, const std::string& callbackId) = 0;
  virtual void doManageGroup(std::string_view content, const std::string& callbackId) = 0;
  virtual void conferenceExpiredRoomID(const std::string& roomId, const std::string& key) = 0;
  virtual void doCallbackApp(const std::string& callbackId, std::string_view content) = 0;

  // Unread counts
  virtual void processUnreadMsg(const std::string& folderId) = 0;
  virtual void onRecvUnreadNumber(const UnreadMap& users, const UnreadMap& groups) = 0;
  virtual void onRecvUnreadNumberWithBlockGroup(const UnreadMap& blockedGroups) = 0;
};

// Where SIP text goes (the SIP manager).
class KWSipRelay {
 public:
  virtual ~KWSipRelay() = default;
  virtual void recvSIPMessageCallback(std::string_view content) = 0;
  // `stampedFrom`: the sender the gateway recorded (a synced record's
  // "from"); none for a push, whose text names its sender itself.
  virtual void recvSIPMessage(std::string_view content, uint32_t seconds,
                              const std::optional<std::string>& stampedFrom) = 0;
};

}  // namespace messaging::transport
