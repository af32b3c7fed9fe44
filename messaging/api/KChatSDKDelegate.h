#pragma once
// KChatSDKDelegate: how the messaging client talks back to its host. The host
// implements the one required callback (onkchatAuth) by overriding it and
// fills any of the optional slots it wants; an empty slot is a callback the
// host does not implement, and senders skip it (nothing else changes).
//
// The host owns the delegate and hands it to the client as a shared pointer;
// the client only reads the slots, so fill them before handing it over. Most
// callbacks arrive on the session's callback queue "synccallbackqueue" with the
// sender waiting; every facade operation may be called from inside any of
// them (none waits for the connection queue), release included. No lock is
// held while a callback runs: those of the callback queue come one at a
// time, but the HTTP answers (short requests, service and chat-room calls),
// which come on the main run loop, may come while one of them runs. Once the
// facade has been released no callback begins but one already under way on
// another thread, which may still run after the release returns; the client
// lets the delegate go only after its last callback has returned, so what
// the delegate owns outlives every callback (the delegate's destruction
// tells the host that none is left). The first argument is the facade that
// sent the callback (the facade itself is not defined here; it may be null
// before one exists).
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "kit/foundation/Value.h"
#include "messaging/transport/KChatError.h"
#include "messaging/transport/KWSessionEvents.h"

namespace messaging::api {

class KChatSDK;  // the facade
using Error = std::optional<transport::KChatError>;
using Bytes = std::string;
using Users = std::vector<std::string>;
using UnreadNumbers = transport::UnreadMap;

class KChatSDKDelegate {
 public:
  virtual ~KChatSDKDelegate() = default;

  // Required: the end of every login attempt, no error on success.
  virtual void onkchatAuth(KChatSDK* sdk, const std::optional<kit::Value>& userinfo, const Error& error) = 0;

  // Connection
  std::function<void(KChatSDK*)> onConnected;
  std::function<void(KChatSDK*, const Error&)> onDisconnect;
  std::function<void(KChatSDK*, const Error&)> onClose;
  std::function<void(KChatSDK*, const Error&)> onLogout;
  std::function<void(KChatSDK*, int64_t tag, const Error&)> onTimeout;
  std::function<void(KChatSDK*, const Error&)> onPreClose;
  std::function<void(KChatSDK*, const Error&)> onKeepAlive;
  std::function<void(KChatSDK*, int64_t state)> onConnectState;

  // Sends
  std::function<void(KChatSDK*, int64_t tag)> onSendPreBack;
  std::function<void(KChatSDK*, int64_t tag, int64_t time, const std::optional<std::string>& messageId, const Error&)>
      onSendMsg;
  std::function<void(KChatSDK*, int64_t tag, int64_t time, const std::optional<std::string>& messageId, const Error&)>
      onSendFile;
  std::function<void(KChatSDK*, int64_t tag, int64_t time, const std::optional<std::string>& messageId, const Error&)>
      onForward;

  // Received records
  std::function<void(KChatSDK*, const std::string& messageId, const std::string& fromUid, const std::string& toUid,
                     int64_t filetype, int64_t time, const Bytes& content, const Bytes& extBody, const Error&)>
      onRecvMsg;
  std::function<void(KChatSDK*, const std::string& messageId, const std::string& groupId, const std::string& fromUid,
                     int64_t filetype, int64_t time, const Bytes& content, const Bytes& extBody, const Error&)>
      onRecvGroupMsg;
  // Chat-room and subscription records share one shape: (message id, room id
  // or sender, sender or receiver, kind, span id, sequence number, file id,
  // thumbnail, file length, piece size, time, content, extension).
  using SpanRecord = std::function<void(KChatSDK*, const std::string& messageId, const std::string& first,
                                        const std::string& second, int64_t filetype, const std::string& spanId,
                                        int64_t sequenceNo, const std::optional<std::string>& fileId,
                                        const Bytes& thumbnail, uint64_t filelength, uint32_t pieceSize, int64_t time,
                                        const Bytes& content, const Bytes& extBody, const Error&)>;
  SpanRecord onRecvChatRoomMsg;
  std::function<void(KChatSDK*, const std::string& messageId, const std::string& fromUid, const std::string& toUid,
                     const std::string& spanId, int64_t sequenceNo, int64_t time, const Bytes& content,
                     const Bytes& extBody, const Error&)>
      onRecvVoice;
  std::function<void(KChatSDK*, const std::string& messageId, const std::string& groupId, const std::string& fromUid,
                     const std::string& spanId, int64_t sequenceNo, int64_t time, const Bytes& content,
                     const Bytes& extBody, const Error&)>
      onRecvGroupVoice;
  using FileRecord = std::function<void(KChatSDK*, const std::string& messageId, const std::string& first,
                                        const std::string& second, int64_t filetype, int64_t time,
                                        const std::optional<std::string>& fileId, const Bytes& thumbnail,
                                        const Bytes& extBody, uint64_t filelength, uint32_t pieceSize, const Error&)>;
  FileRecord onRecvFile;       // (message id, sender, receiver, ...)
  FileRecord onRecvGroupFile;  // (message id, group id, sender, ...)
  std::function<void(KChatSDK*, const std::string& fromUid, int64_t type, const std::string& content)>
      onRecvNoticeMessage;
  SpanRecord onRecvSubscribeMsg;  // (message id, sender, receiver, ...)

  // Files
  std::function<void(KChatSDK*, const std::string& fileId, int64_t tag, const Error&)> onGetFile;
  std::function<void(KChatSDK*, int64_t tag, uint32_t index, uint32_t limit, const Error&)> onFileProgress;

  // Unread numbers
  std::function<void(KChatSDK*, const UnreadNumbers& users, const UnreadNumbers& groups)> onRecvUnreadNumber;
  std::function<void(KChatSDK*, const UnreadNumbers& blockedGroups)> onRecvUnreadNumberWithBlockGroup;

  // Services and the HTTP side channel
  std::function<void(KChatSDK*, int64_t tag, const std::optional<Bytes>& content, const Error&)> onAppService;
  std::function<void(KChatSDK*, const std::optional<std::string>& response, const std::string& callbackId,
                     const Error&)>
      onShortResponse;
  std::function<void(float progress, const std::string& callbackId)> onShortProgress;

  // Conference
  std::function<void(KChatSDK*, int64_t type, const std::string& fromUser, const std::string& groupID,
                     const std::string& roomID, const std::string& key, const std::optional<Users>& users,
                     const std::optional<std::string>& startTime, const std::optional<std::string>& endTime,
                     const Error&)>
      onReceiveConfeneceCallback;
  std::function<void(const std::string& roomId, const std::string& groupID, const Users&)> conferenceJoinedWith;
  std::function<void(const std::string& roomId, const std::string& groupID, const std::string& fromUid,
                     const Users&)>
      conferenceMutedWith;
  std::function<void(const std::string& roomId, const std::string& groupID, const std::string& fromUid,
                     const Users&)>
      conferenceUnmutedWith;
  std::function<void(const std::string& roomId, const std::string& groupID, const std::string& fromUid,
                     const Users&)>
      conferenceKickedWith;
  std::function<void(const std::string& roomId, const std::string& groupID, const Users&)> conferenceLeftWith;
  std::function<void(const std::string& roomId, const std::string& groupID, int64_t intime)>
      conferenceWillbeEndWith;
  std::function<void(const std::string& roomId, const std::string& key)> conferenceExpiredWithRoomID;
  std::function<void(const std::string& user, int64_t time)> missCallFromUser;
  std::function<void(const kit::Value& uidRoomid)> liveHostLeaveWithUidRoomidDic;

  // Groups, contacts and notices
  std::function<void(KChatSDK*, const Bytes& content, const Error&)> onContactAddress;
  // The new group's id, or nothing when the reply names none.
  std::function<void(KChatSDK*, const std::optional<Bytes>& content, int64_t tag, const Error&)> onCreateGroup;
  // A changed member record's content, or nothing for a reply without records.
  std::function<void(KChatSDK*, const std::optional<Bytes>& content, int64_t tag, const Error&)> onManageGroup;
  std::function<void(KChatSDK*, const std::string& groupId, const std::string& uid, const Error&)> onGetGroupMembers;
  std::function<void(KChatSDK*, const std::string& groupId, const std::string& uid, int64_t type,
                     const std::string& extend, const Error&)>
      onGroupOperation;
  std::function<void(KChatSDK*, const Bytes& content, const Error&)> onPushNotice;
  std::function<void(KChatSDK*, const std::string& fromUid, const std::string& toUid, int64_t filetype, int64_t time,
                     const Bytes& content, const Bytes& extBody, const Error&)>
      onSystemNotice;
  std::function<void(KChatSDK*, int64_t callbackId)> onUnreadNoticeCallback;
};

}  // namespace messaging::api

// Every optional slot above, in order, for code that handles each alike (the
// gate's copy of a delegate). KChatDelegateGate.cpp checks that no slot is
// missing from the list.
#define VT_KCHAT_DELEGATE_SLOTS(X) \
  X(onConnected) X(onDisconnect) X(onClose) X(onLogout) X(onTimeout) X(onPreClose) X(onKeepAlive) \
  X(onConnectState) X(onSendPreBack) X(onSendMsg) X(onSendFile) X(onForward) X(onRecvMsg) X(onRecvGroupMsg) \
  X(onRecvChatRoomMsg) X(onRecvVoice) X(onRecvGroupVoice) X(onRecvFile) X(onRecvGroupFile) \
  X(onRecvNoticeMessage) X(onRecvSubscribeMsg) X(onGetFile) X(onFileProgress) X(onRecvUnreadNumber) \
  X(onRecvUnreadNumberWithBlockGroup) X(onAppService) X(onShortResponse) X(onShortProgress) \
  X(onReceiveConfeneceCallback) X(conferenceJoinedWith) X(conferenceMutedWith) X(conferenceUnmutedWith) \
  X(conferenceKickedWith) X(conferenceLeftWith) X(conferenceWillbeEndWith) X(conferenceExpiredWithRoomID) \
  X(missCallFromUser) X(liveHostLeaveWithUidRoomidDic) X(onContactAddress) X(onCreateGroup) X(onManageGroup) \
  X(onGetGroupMembers) X(onGroupOperation) X(onPushNotice) X(onSystemNotice) X(onUnreadNoticeCallback)
