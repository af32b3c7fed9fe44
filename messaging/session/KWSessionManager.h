#pragma once
// KWSessionManager: the client side of one messaging session, the hub between
// the gateway connection and the host's delegate. The connection reports every
// reply, push, write time-out and socket loss here (KWSessionEvents); the
// session keeps the flags, the per-operation timers, the reconnect schedule,
// the connection state, the folders' sync chains and the pending sends, and
// hands every event to the delegate.
//
// Owned by the facade, which also owns the connection queue, the callback
// queue and the connection (set with setClient; all outlive the session's use
// of them).
// The operations are written in three units by family: this class's own
// unit (connection, sync, completions), KWSessionSends.cpp (messages, voice
// and files) and KWSessionRequests.cpp (groups, conference, notices and
// service packets).
//
// Everything the session keeps belongs to the connection queue: the
// connection calls in on it, the public calls hop onto it, and timer expiries
// and reconnect delays run there too, so no table is touched from two threads.
// Delegate callbacks run on "synccallbackqueue", with the connection queue
// waiting, except onConnectState and the blocked groups' unread numbers, which
// are queued. Nothing a host may call waits for the connection queue (the
// running-task count is kept where any thread reads it), so a callback may
// call any facade operation. Reachability reports arrive on the main run loop.
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "messaging/api/KChatSDKDelegate.h"
#include "messaging/api/KWAnalytics.h"
#include "messaging/session/KWConnectionState.h"
#include "messaging/session/KWFileTransfers.h"
#include "messaging/session/KWSessionTags.h"
#include "messaging/session/KWSyncFlow.h"
#include "messaging/session/KWTimerTable.h"
#include "messaging/transport/KWSessionEvents.h"
#include "messaging/transport/SerialQueue.h"
#include "messaging/transport/Timeouts.h"

namespace kit::net {
class ReachabilityMonitor;
}
namespace messaging::transport {
class KWHttpConnection;
class ReachabilityManager;
}  // namespace messaging::transport

namespace messaging::session {

// What the facade hands the session at creation.
struct KWSessionServices {
  std::shared_ptr<api::KChatSDKDelegate> delegate;  // none: no callbacks
  api::KChatSDK* instanceServer = nullptr;          // the facade, passed first to every callback
  std::shared_ptr<api::InnerAnalysisCalls> innerAnalysis;
  std::shared_ptr<api::LogvexCalls> logvex;
  transport::KWSipRelay* sip = nullptr;  // owned by the facade, or none
  // The monitor of the gateway's reachability; none watches nothing.
  std::shared_ptr<kit::net::ReachabilityMonitor> reachability;
  // The group ids the host has opened (for shielded groups' unread numbers).
  std::function<std::vector<std::string>()> enterGroups;
  // Told the user id once the gateway has signed the user in (connection queue).
  std::function<void(const std::string& uid)> onSignedIn;
  // Whether the host still hears this run's callbacks (its run not released);
  // none: always. A sync reply's next key goes out only while it does, after
  // the reply's records have been told.
  std::function<bool()> telling;
};

// Target types of a send; any other value is a person or a group (in group form).
enum KWTargetType : int64_t { KWTargetChatRoom = 3 };
// The message kind every voice piece carries.
inline constexpr int64_t kVoiceKind = 2;

// One message or voice piece to send.
struct KWOutgoingMessage {
  std::string target;
  int64_t targetType = 0;
  int64_t type = 1;  // only the low-order byte goes on the wire
  int64_t tag = 0;
  std::string content;
  std::string ext;
  double timeout = 0;  // 0 or less: KWSessionManager::kDefaultMessageTimeoutSeconds
  std::optional<std::string> spanId;  // voice pieces only
  int64_t sequenceNo = 0;
};

// The tables of sends waiting for their outcome, keyed by the text the reply
// names them by (a message number, a file id, a forward id, a write id).
enum class KWPendingTable { Message, File, Forward, AppService };

class KWSessionManager final : public transport::KWSessionEvents {
 public:
  static constexpr double kUnreadQueryTimeoutSeconds = 5;
  // Every operation with a caller's time-out given 0 or less runs with its
  // operation's default, so that each still ends once (answered, failed or
  // timed out): 30 s for messages and voice pieces, 120 s (the write time-out
  // of a file meta's sync) for uploads, forwards and downloads, 30 s for
  // service packets and session control (keep-alive, pre-close, close,
  // logout). Service packets and session control once read 0 or less as "no
  // timer"; the gateway answered them all the same, and with no timer to
  // find the answer was dropped, so the caller heard nothing at all, even of
  // a packet the gateway never answered. They now take the default like
  // every send.
  // A sign-in given 0 or less (or NaN) once armed no timer at all: against a
  // gateway that took the connection and never answered the handshake it
  // never ended. It now runs for the same 50 s as registerApp's sign-in (the
  // connection's sign-in machine keeps its timer).
  static constexpr double kDefaultSignInTimeoutSeconds = transport::kDefaultSignInTimeoutSeconds;
  static constexpr double kDefaultMessageTimeoutSeconds = 30;
  static constexpr double kDefaultFileTimeoutSeconds = 120;
  static constexpr double kDefaultRequestTimeoutSeconds = 30;

  static constexpr const char* kMissCallNotification = "kNotificationMissCallFromUser";
  // Both queues are the facade's and outlive the session: the connection
  // queue runs the session's work, the callback queue ("synccallbackqueue")
  // its callbacks.
  KWSessionManager(std::string cachePath, transport::SerialQueue& connectionQueue,
                   transport::SerialQueue& callbackQueue, KWSessionServices services);
  ~KWSessionManager() override;

  // Life cycle (any thread)
  void setClient(transport::KWHttpConnection* client);
  // Tears the session down: what waits is dropped unreported, the network
  // is no longer followed, the connection stops, and the session lets go of
  // the connection, the facade and the delegate (connection queue only).
  void cleanup();
  // From now on nothing the session queued or timed runs (any thread); the
  // facade's release, ahead of the clean-up that follows on the queue.
  void halt() { alive_->store(false); }
  void setIsReachability(bool reachable);
  void setBackgroudTask(bool backGround);
  bool backGround();  // waits for the connection queue
  // The connection state record; the facade holds it too.
  std::shared_ptr<StateManager> stateManager() const { return stateManager_; }
  // The sends waiting for their outcome (messages, files, forwards, service
  // and group requests), counting those handed over and not yet filed; read
  // on any thread without waiting.
  int64_t KChatGetRunningTaskInfo() const;
  // Process-wide message numbers: 10001 first, back to 10000 after 100,000,000.
  static uint64_t uuid();

  // Hand-overs of the facade (any thread; the work runs on the connection queue).
  void setRetry(bool retry);
  // Retries at once, from the start of the schedule, with nothing under way.
  void reconnectNow();
  void syncBlockGroup(const std::string& groupId, const std::optional<std::string>& messageId);

  // Messages and voice (any thread; the work runs on the connection queue).
  void sendMessage(const std::string& target, int64_t targetType, int64_t type, int64_t tag, std::string content,
                   std::string ext, double timeout);
  void sendVoice(const std::string& target, int64_t targetType, std::string content, std::string ext,
                 const std::string& spanId, int64_t sequenceNo, int64_t tag, double timeout);

  // Files (any thread; the work runs on the connection queue). An upload
  // answers its file id, or nothing when the file cannot be examined.
  std::optional<std::string> sendFile(const std::string& receiver, const std::optional<std::string>& fid,
                                      const std::string& path, std::string extent, uint32_t index, int64_t type,
                                      int64_t targetType, int64_t tag, double timeout);
  std::optional<std::string> sendFileWithThumbnail(const std::string& receiver, const std::optional<std::string>& fid,
                                                   const std::string& path, const std::string& nailpath,
                                                   std::string extent, uint32_t index, int64_t type,
                                                   int64_t targetType, int64_t tag, double timeout);
  std::string forwardFileToUser(const std::string& receiver, const std::string& fid, const std::string& path,
                                const std::string& nailpath, std::string extent, uint64_t length, uint32_t piecesize,
                                int64_t type, int64_t targetType, int64_t tag, double timeout);
  void sendFileMeta(const std::string& receiver, int64_t type, int64_t targetType, const std::string& fid,
                    std::optional<std::string> thumbnail, std::string extent, uint64_t length, uint32_t piecesize,
                    int64_t writeTag);
  // A download into "<cachePath>/<fid>"; a piece size of 0 is the configured one.
  void getFile(const std::string& fid, uint64_t filelength, uint32_t pieceSize, int64_t tag, uint32_t index,
               double timeout);
  // The whole file in one reply.
  void getFile(const std::string& fid, uint64_t filelength, int64_t tag, double timeout);
  // Slices of a file with the configured piece size.
  static uint32_t getLimitByFileLength(uint64_t length);
  static uint32_t getLimitByFileLength(uint64_t length, uint32_t piecesize) {
    return KWFileTransfers::limitFor(length, piecesize);
  }
  // "<uid>-<receiver>-<milliseconds since 1970>-<1000..1999>".
  static std::string getFileId(const std::string& uid, const std::string& receiver);

  // Groups (any thread; the work runs on the connection queue). `group` is
  // in group form. Each request has a timer of its own from the caller's
  // time-out (0 or less: kDefaultRequestTimeoutSeconds) and is answered
  // once: by its reply (one the client cannot decode as error 36), a failed
  // write (34) or the loss of the connection (31) through its own callback,
  // or by its time-out (onTimeout, 32). It counts as a running task until
  // its reply or the loss of the connection. Group requests once armed no
  // timer, so one the gateway never answered was never reported, and a
  // manage reply that could not be decoded was dropped, leaving the request
  // to be reported lost at the next disconnection though the gateway had
  // answered it.
  void createGroup(const api::Users& members, int64_t tag, double timeout);
  void manageGroup(const std::string& group, const api::Users& members, uint8_t type, int64_t tag, double timeout);
  void getGroupMembers(const std::string& group, int64_t tag, double timeout);
  // The 32-bit tag filed for the index after `prefix` in a reply's callback id; 0 when none.
  int64_t getTagWithGroupPrefix(std::string_view prefix, const std::string& callbackId) const;

  // Conference room commands; their answers come as conference callbacks.
  void conferenceRequestRoomWithGroupID(const std::string& groupId);
  void conferenceInviteUsers(const api::Users& users, const std::string& groupId, const std::string& roomId,
                             const std::string& key);
  void conferenceFetchUsersinRoom(const std::string& roomId, const std::string& groupId);
  void conferenceKickUsers(const api::Users& users, const std::string& roomId);
  void conferenceMuteUsers(const api::Users& users, const std::string& roomId);
  void conferenceUnmuteUsers(const api::Users& users, const std::string& roomId);

  // Notices and service packets; a service packet's time-out of 0 or less
  // is kDefaultRequestTimeoutSeconds.
  void sendNoticeMessage(const std::string& text);
  void sendUnreadNoticeMessage(const std::string& text);
  void sendWeiboStatus(const std::string& text, int64_t tag, double timeout);
  void sendWeiboStatus(const std::string& text, const std::string& attach, int64_t tag, double timeout);
  void sendAppService(const std::string& text, const std::string& attach, int64_t sort, int64_t tag, double timeout);
  void sendContactAddress(const std::string& content, int64_t tag, double timeout);
  void sendInstallNotice(const std::string& content, int64_t tag, double timeout);

  // Session control (any thread); a time-out of 0 or less is kDefaultRequestTimeoutSeconds.
  void sendKeepAlive(double timeout);
  void sendPreClose(double timeout);
  void sendClose(double timeout);
  void sendLogout(double timeout);

  // Connection queue only
  // Files a send under `id` and arms the caller's timer of `tag`; false for
  // the session's reserved tags.
  bool trackPending(KWPendingTable table, const std::string& id, int64_t tag, double timeout);
  void reConnect();
  void resetRunningResources();
  void doTimeout(int64_t tag);
  void doCallbackFlow(const std::string& index, int64_t time, const std::optional<std::string>& messageId);
  void processUnreadBlockGroup(const std::string& groupId, const std::optional<std::string>& messageId);
  // The root folder's answers: every listed folder starts from key "0", the
  // sign-in is reported and every folder's unread count asked; or only the
  // listed folders' counts are asked. Nothing in the client calls them.
  void processRootSyncResp(const std::vector<std::string>& folders);
  void processRootNoticeSyncResp(const std::vector<std::string>& folders);
  void setSyncOnlyFlag(const std::string& folder) { syncFlow_.setSyncOnlyFlag(folder); }
  void removeSyncKey(const std::string& folder) { syncFlow_.removeSyncKey(folder); }
  KWSyncFlow& syncFlow() { return syncFlow_; }
  const std::string& userId() const { return userId_; }
  const std::string& contactFolder() const { return contactFolder_; }
  const std::string& rootFolder() const { return rootFolder_; }
  bool isRunning() const { return isRunning_; }
  bool isConnected() const { return isConnected_; }
  bool isRetry() const { return isRetry_; }
  int retryConnectTimes() const { return retryConnectTimes_; }

  // KWSessionEvents (connection queue)
  void changeState(int state) override;
  int state() const override { return static_cast<int>(stateManager_->state()); }
  bool isReceived() const override { return stateManager_->isReceived(); }
  void setIsRetry(bool retry) override { isRetry_ = retry; }
  void setRetryConnectTimes(int times) override { retryConnectTimes_ = times; }
  void cancelReconnect() override;
  void doAuthWithError(const std::optional<transport::KChatError>& error) override;
  void tellHost(const std::function<void()>& call) override;
  void doDisconnection(const transport::KChatError& error) override;
  void reportLoss(const transport::KChatError& error) override;
  void setIsConnected(bool connected) override { isConnected_ = connected; }
  void setUserInfo(const std::string& uid) override;
  void doConnected() override;
  void processUnreadMsgAfterLogin() override;
  void sendLeave(bool logout, double timeout) override;
  void joinLeave(bool logout) override;
  void endLeave(bool logout, const transport::KChatError& error) override;
  void onReceiveSocketWriteTag(int64_t tag) override;
  void doWriteTimeoutCallback(int64_t tag) override;
  void doKeepAlive() override { controlReply(KWTimerKeepAlive); }
  void doPreClose() override { controlReply(KWTimerPreClose); }
  void doClose() override { controlReply(KWTimerClose); }
  void doLogout() override;
  void doNoticeCallback(std::string_view content) override;
  void processFolderCreateResp(const std::string& folderId) override { syncFlow_.initFolder(folderId, "0"); }
  void addSyncKey(const std::string& nextKey, const std::string& folderId) override;
  void doSyncContentFlow(const wire::SyncResp& response) override;
  void onProcessNotice(const wire::GetItemUnreadResp& notice) override;
  void processUnreadMsg(const std::string& folderId) override;
  void onRecvUnreadNumber(const transport::UnreadMap& users, const transport::UnreadMap& groups) override;
  void onRecvUnreadNumberWithBlockGroup(const transport::UnreadMap& blockedGroups) override;
  void onReceiveNotice(std::string_view content) override;
  void onUnreadNoticeCallback(std::string_view content) override;
  void onReceiveConfeneceCallback(std::string_view content) override;
  void onProcessSendFileData(const wire::FileData& reply) override;
  void onProcessGetFileData(const wire::FileData& reply) override;
  void doCreateGroup(std::string_view content, const std::string& callbackId) override;
  void doManageGroup(std::string_view content, const std::string& callbackId) override;
  void conferenceExpiredRoomID(const std::string& roomId, const std::string& key) override;
  void doCallbackApp(const std::string& callbackId, std::string_view content) override;

 private:
  using Delegate = api::KChatSDKDelegate;
  // Runs `call` with the delegate on the callback queue and waits; nothing
  // without a delegate.
  void report(const std::function<void(Delegate&, api::KChatSDK*)>& call);
  // A missed-call notice ("fromUid" and "time" texts) to the delegate.
  void missCallFromUser(const kit::Value& userInfo);
  void onQueue(std::function<void()> work);
  // The same for a hand-over that may file a send: it counts as running from
  // the hand-over on.
  void onQueueCounted(std::function<void()> work);
  // A keep-alive or pre-close; a logout or close goes through leave().
  void sendControl(double timeout, KWSessionTimer tag, std::string frame);
  // Hands the host's logout (or close) to the connection, which sends it in its turn.
  void leave(bool logout, double timeout);
  void controlReply(KWSessionTimer tag);
  // Each caller waiting for the control operation hears `error` (none: its reply).
  void reportControl(KWSessionTimer tag, const api::Error& error, bool timedOut);
  void reportControlTo(KWSessionTimer tag, const api::Error& error, bool timedOut, int callers);
  void reconnectDue();
  void sendSync(const SyncRequest& request);
  // The unread-count query of the listed folders (all folders when none are listed).
  void sendUnreadQuery(const std::vector<std::string>& folders);
  void queueMessage(const KWOutgoingMessage& message);
  // Queues a record of the target's folder; a sync that starts now is
  // written with `writeTag` and `timeout`.
  void queueRecord(const std::string& target, int64_t targetType, wire::Meta record, double timeout, int64_t writeTag);
  void send(const std::string& frame, double timeout, int64_t tag);
  // Completions of sends: reported only while the tag still has its timer.
  void doSendMsgWithTag(const std::string& tagText, int64_t time, const std::optional<std::string>& messageId,
                        const api::Error& error);
  void doSendFileWithTag(const std::string& tagText, int64_t time, const std::optional<std::string>& messageId,
                         const api::Error& error);
  void doForwardWithTag(const std::string& tagText, int64_t time, const std::optional<std::string>& messageId,
                        const api::Error& error);
  void doAppService(const std::string& key, const std::optional<std::string>& content, const api::Error& error);
  // What a group request filed under its index is waiting for.
  enum class KWGroupRequest { Create, Manage, Members };
  struct PendingGroupRequest {
    KWGroupRequest kind = KWGroupRequest::Create;
    std::string group;  // Members: the group (group form) whose member list is asked
  };
  void sendGroupRequest(KWGroupRequest kind, const std::string& group, int64_t tag, double timeout,
                        const std::function<std::string(const std::string& index)>& make);
  // What ending a group request found: nothing filed under the index (an
  // answer nobody waits for), a caller still waiting, or a caller already
  // told by the request's time-out.
  enum class KWGroupEnd { NotFiled, Waiting, Told };
  // The request leaves the tables and its timer goes.
  KWGroupEnd endGroupRequest(const std::string& index);
  // Answers a waiting group request with the error through its own callback.
  void failGroupRequest(const std::string& index, const api::Error& error);
  // The request's timer expired: the caller hears its time-out; the request
  // stays filed until its late reply or the loss of the connection ends it.
  void expireGroupRequest(int64_t number);
  // The member-list requests of the group whose list has just come.
  void endMemberRequests(const std::string& memberFolder);
  void sendService(int64_t sort, const std::string& content, std::optional<std::string> attach, int64_t tag,
                   double timeout);
  void sendUntagged(std::string frame, double timeout);
  struct UploadStart {
    std::string receiver, fid, path;
    std::optional<std::string> nailpath;
    std::string extent;
    uint64_t length = 0;
    uint32_t index = 1;
    int64_t type = 0, targetType = 0, tag = 0;
    double timeout = 0;
  };
  std::optional<std::string> startUpload(UploadStart start);
  void queueFileMeta(const KWFileRecord& record, int64_t writeTag);
  void sendSlice(const KWFileRecord& record, uint32_t index, double timeout, int64_t writeTag);
  void startDownload(const std::string& fid, uint64_t length, uint32_t pieceSize, int64_t tag, uint32_t index,
                     double timeout, bool whole);
  void doGetFile(const std::optional<std::string>& tagText, const std::string& fid, const api::Error& error);
  // Ends a download, whatever its outcome: its entries leave the tables (so
  // it no longer counts as running), then doGetFile reports it.
  void endDownload(const std::optional<std::string>& tagText, const std::string& fid, const api::Error& error);
  bool releaseTagText(const std::string& tagText);

  transport::SerialQueue& connectionQueue_;     // the facade's; outlives the session
  transport::SerialQueue& serverCallbackQueue_;  // the facade's "synccallbackqueue"; outlives the session
  std::string cachePath_;
  KWSessionServices services_;
  uint64_t missCallObserver_ = 0;  // the missed-call notice, observed for the session's life
  std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);
  std::unique_ptr<transport::ReachabilityManager> reachabilityManger_;

  // Connection queue only:
  transport::KWHttpConnection* client_ = nullptr;  // owned by the facade
  // Shared with the facade, whose close resets it on the caller's thread (it locks itself).
  std::shared_ptr<StateManager> stateManager_ = std::make_shared<StateManager>();
  std::unique_ptr<KWTimerTable> timers_;
  // The group requests' timers, one per request under its number (tags may repeat).
  std::unique_ptr<KWTimerTable> groupTimers_;
  KWSyncFlow syncFlow_;
  KWFileTransfers transfers_{cachePath_};  // mutableFileDict
  // The running tasks: the entries of the four tag tables below, and the
  // hand-overs queued that may file one. Any thread reads it.
  KWRunningCount runningTasks_;
  KWTagTable mutableTagDict_{runningTasks_};                  // message number or group request index -> tag text
  std::map<std::string, PendingGroupRequest> groupRequests_;  // group request index -> what it waits for
  KWTagTable mutableFileTagDict_{runningTasks_};              // file id -> tag text
  KWTagTable mutableForwardTagDict_{runningTasks_};           // forward id -> tag text
  std::map<std::string, std::string> mutableUuidByFileDict_;  // write id -> file id
  KWTagTable appTagDict_{runningTasks_};                      // write id -> tag text
  std::string userId_, contactFolder_, rootFolder_;
  bool backGround_ = false;
  std::atomic<bool> isConnected_{false};  // read by the facade's guard on any thread
  std::atomic<bool> isRunning_{false};
  mutable std::mutex signedInMutex_;
  std::string signedInUser_;  // userId_ for readers off the queue
  bool isRetry_ = true;
  int retryConnectTimes_ = 0;
  kit::TimerId reconnectTimer_ = 0;
  // The callers waiting for each control operation: one sent while the same
  // one waits joins it (no second packet) and hears the same outcome.
  std::map<KWSessionTimer, int> controlWaiters_;
};

}  // namespace messaging::session
