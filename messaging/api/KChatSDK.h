#pragma once
// KChatSDK: the one object through which a host uses the messaging client.
// It takes the host's credentials (or obtains a token and signs in by itself
// in registerApp), creates and owns the session and the gateway connection,
// checks each operation's preconditions and hands it to the session on its
// own serial queue "syncServer", so host threads never drive the session
// directly. Results arrive later through the delegate, with the caller's tag.
// Each operation with a time-out (seconds) ends once: by its answer, a
// failure, or its time-out; a time-out of 0 or less is the operation's
// default (KWSessionManager's kDefault...TimeoutSeconds).
//
// One instance per process (sharedInstance). Any thread may call it, also
// from inside any delegate callback: no operation waits for the connection
// queue, which may itself be waiting for that callback (the running-task
// count is read without it; a release cleans the session up on that queue
// without waiting). Every callback of a run passes the run's gate, which a
// release closes: no callback begins once unInitkchat or purgeSharedInstance
// has returned (one under way on another thread then may still end), and
// none is told under a lock. The host keeps the delegate alive and sets it
// before init: the session keeps the one it found at its creation. Where the
// last reference to the facade goes, the facade ends, waiting for its queues
// there only while no callback is under way (one may be waiting for that
// very thread); otherwise, and on its own queues, its end is handed on to a
// thread of its own. At the process's exit, a facade left running ends and
// the ends handed on are waited for (a while) before the statics go.
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "messaging/api/KChatDelegateGate.h"
#include "messaging/api/KChatRoomCalls.h"
#include "messaging/api/KChatSDKDelegate.h"
#include "messaging/api/KChatServiceCalls.h"
#include "messaging/api/KWAnalytics.h"
#include "messaging/transport/KWHttpRequest.h"
#include "messaging/transport/SerialQueue.h"

namespace kit::net {
class ReachabilityMonitor;
}
namespace messaging::transport {
class KWHttpConnection;
}
namespace messaging::session {
class KWSessionManager;
class StateManager;
}  // namespace messaging::session

namespace messaging::api {

namespace testing {
struct FacadeProbe;
}

class KChatSDK final : public std::enable_shared_from_this<KChatSDK> {
 public:
  // Thumbnails up to this many bytes are accepted.
  static constexpr uint64_t kMaxThumbnailBytes = 51'200;
  // What registerApp signs in with.
  static constexpr const char* kRegisterChannel = "Mavo";
  static constexpr const char* kRegisterVersion = "3.9.0";
  static constexpr const char* kRegisterLanguage = "CN";
  static constexpr double kRegisterLoginTimeoutSeconds = 50;
  static constexpr int64_t kProductionPlatform = 1;
  static constexpr int64_t kTestPlatform = 2;

  static std::shared_ptr<KChatSDK> sharedInstance();
  static void purgeSharedInstance();
  KChatSDK(const KChatSDK&) = delete;
  KChatSDK& operator=(const KChatSDK&) = delete;

  // The analytics sinks the next init hands to the session (none: nothing recorded).
  void setAnalytics(std::shared_ptr<InnerAnalysisCalls> inner, std::shared_ptr<LogvexCalls> logvex);
  // The network monitor the next init's session follows. A monitor has one
  // handler, so the host gives one of the session's own, not the process's
  // shared one that others listen to. Without one, each session gets a
  // monitor of its own at its creation (kit::net::ReachabilityMonitor::
  // makeMonitor()): the session always follows the network, keeps its kind
  // (which the host walk and the traffic counts read) and reconnects at once
  // when it returns.
  void setReachabilityMonitor(std::shared_ptr<kit::net::ReachabilityMonitor> monitor);
  // The monitor the current session follows (none before init).
  std::shared_ptr<kit::net::ReachabilityMonitor> reachabilityMonitor() const;

  // Set-up. A registration belongs to the run it was made in: released
  // meanwhile (its token request still out, say), it starts and tells
  // nothing, and a purged facade takes none. It takes its place among the
  // host's sign-ins, logouts and closes when it is made, and is answered in
  // that place, its early failures too (to the delegate given with it, on the
  // session's callback queue); a failure that comes while the run has no
  // connection yet is told by the facade itself once the registrations made
  // before it have been answered: on the calling thread, or, while an earlier
  // one's failure is being told, on that one's thread after it.
  void registerApp(const std::string& udid, const std::string& clientId, const std::string& secret,
                   std::shared_ptr<KChatSDKDelegate> delegate);
  void testRegisterApp(const std::string& udid, const std::string& clientId, const std::string& secret,
                       std::shared_ptr<KChatSDKDelegate> delegate);
  void registerApp(const std::string& udid, const std::string& clientId, const std::string& secret,
                   std::shared_ptr<KChatSDKDelegate> delegate, int64_t platform);
  // Sets up a run; a purged facade runs no more (false, 13).
  bool init(const std::string& cachePath, int64_t platform, const std::optional<std::string>& channel,
            const std::optional<std::string>& clientId, const std::optional<std::string>& version,
            const std::optional<std::string>& language, std::shared_ptr<KChatSDKDelegate> delegate, Error* error);
  // Releases the run: no callback of it begins from now on (one under way
  // on another thread may still end), and its session and connection are
  // cleaned up on the connection queue (not waited for). Any thread may
  // call it, from inside any callback too.
  bool unInitkchat();

  // Login, connection and state. A sign-in the facade takes hears exactly one
  // onkchatAuth, in the order the host made them (one made while another, or
  // a logout, is under way waits for it); one it refuses (an absent or empty
  // text, 11; before init, 13) hears none.
  bool kchatLogin(const std::optional<std::string>& username, const std::optional<std::string>& password,
                  bool onBackGround, double timeout, Error* error);
  bool kchatLoginWithToken(const std::optional<std::string>& token, const std::optional<std::string>& refreshToken,
                           bool onBackGround, double timeout, Error* error);
  bool isRunning(Error* error);
  void kchatKeepAlive(double timeout);
  void kchatPreClose(double timeout);
  // Resets the connection state record on the caller's thread, then hands
  // the close to the session. A close and a logout are heard once after init,
  // also while nothing is signed in (31 in their turn).
  void kchatClose(double timeout);
  void kchatLogout(double timeout);
  void kchatReconnect();
  int64_t kchatGetRunningTaskInfo();
  // Tells the session whether the host runs in the background; always true.
  bool kchatSetBackgroudTask(bool backGround, Error* error);
  // The connection state record the session keeps (none before init).
  std::shared_ptr<session::StateManager> stateManager() const;
  std::optional<std::string> userId() const;
  // The receiver of the callbacks. The session keeps the one it found at
  // init; a later setDelegate changes only who hears the short requests.
  std::shared_ptr<KChatSDKDelegate> delegate() const;
  void setDelegate(std::shared_ptr<KChatSDKDelegate> delegate);
  // Replaces the password the connection signs in with next (no session needed).
  bool kchatResetPassword(const std::optional<std::string>& password, Error* error);
  // The enciphered hex form of the text; none for no text or without the gateway's key.
  static std::optional<std::string> kchatGetAuthString(const std::optional<std::string>& text);
  // The connection's current gateway credential, when one is held.
  std::optional<std::string> kchatGetMAuth();
  static std::string getUDID();
  static std::string getXKVersion();

  // Operations whose outcome is reported with the caller's tag refuse the
  // tags -1 to -5 with error 11 ("KChatInvalidParam"), before anything else:
  // the session's own operations (sign-in, keep-alive, close, logout,
  // pre-close) are filed under them, so a caller's send under one of them
  // took that operation's outcome, or the operation took the send's.

  // Messages and voice
  bool kchatSendMsg(const std::string& target, const std::string& body, const std::string& extBody, int64_t tag,
                    int64_t type, int64_t targetType, double timeout, Error* error);
  bool kchatSendVoice(const std::string& target, const std::string& spanId, int64_t sequenceNo,
                      const std::string& content, const std::string& ext, int64_t tag, int64_t targetType,
                      double timeout, Error* error);
  // "<user>-<target>-<milliseconds since 1970>-<1000..1999>".
  std::string getVoiceSpanId(const std::string& target) const;

  // Files
  std::optional<std::string> kchatSendFile(const std::string& target, const std::optional<std::string>& fid,
                                           const std::string& path, const std::string& extBody, uint32_t index,
                                           int64_t tag, int64_t filetype, int64_t targetType, double timeout,
                                           Error* error);
  std::optional<std::string> kchatSendFileWithThumbnail(const std::string& target,
                                                        const std::optional<std::string>& fid,
                                                        const std::string& path, const std::string& nailpath,
                                                        const std::string& extBody, uint32_t index, int64_t tag,
                                                        int64_t filetype, int64_t targetType, double timeout,
                                                        Error* error);
  std::optional<std::string> kchatForwardFileWithThumbnail(const std::string& target,
                                                           const std::optional<std::string>& fid,
                                                           const std::string& path, const std::string& nailpath,
                                                           const std::string& extBody, int64_t tag, int64_t filetype,
                                                           int64_t targetType, uint64_t fileLength,
                                                           int64_t piecesize, double timeout, Error* error);
  static bool isValidThumbnail(const std::string& path, Error* error);
  bool kchatGetFile(const std::string& fid, uint64_t filelength, uint32_t pieceSize, int64_t tag, uint32_t index,
                    double timeout, Error* error);
  bool kchatGetFile(const std::string& fid, uint64_t filelength, int64_t tag, double timeout, Error* error);

  // Groups
  static std::string convertGroupId(const std::string& groupId) { return "G$" + groupId + "$1"; }
  bool kchatCreateGroup(const Users& members, int64_t tag, double timeout, Error* error);
  bool kchatManageGroup(const std::string& groupId, const Users& members, uint8_t type, int64_t tag, double timeout,
                        Error* error);
  bool kchatGetGroupMembers(const std::string& groupId, int64_t tag, double timeout, Error* error);
  void syncGroup(const std::optional<std::string>& groupId);
  void syncBlockGroup(const std::optional<std::string>& groupId, const std::optional<std::string>& messageId);
  void exitBlockGroup(const std::optional<std::string>& groupId);
  std::optional<std::vector<std::string>> getEnterGroups() const;

  // Notices, unread numbers and application services
  bool kchatSendContactAddress(const std::string& tels, int64_t tag, double timeout, Error* error);
  bool kchatInstallNotice(const std::string& source, int64_t tag, double timeout, Error* error);
  bool kchatSendNoticeMessage(const std::string& target, int64_t type, const std::string& content, Error* error);
  bool kchatSetUnreadNumber(int64_t number, int64_t tag, Error* error);
  bool kchatMinusUnreadNumber(int64_t number, int64_t tag, Error* error);
  bool sendNotice(const std::string& text, Error* error);
  bool dormaCommonWithJson(const std::string& json, const std::string& data, int64_t tag, double timeout,
                           Error* error);
  static std::optional<std::string> removeJsonBrace(const std::string& text);

  // The chat-room, history and unread-number calls over HTTP; they need the
  // running flag and the user id, not a connected session.
  KChatRoomCalls& chatRoomCalls() { return chatRoomCalls_; }
  // The group, blacklist, history and push-subscription calls, likewise.
  KChatServiceCalls& serviceCalls() { return serviceCalls_; }

  // HTTP pass-through. The synchronous pair blocks and answers the reply
  // bytes, or none with the transport's error; `body` is "a=1&b=2" text whose
  // values are taken as written (encoded once by the side channel).
  static std::optional<std::string> sendRequestWithMethod_uri(const std::string& method, const std::string& uri,
                                                              const std::string& body,
                                                              const kit::net::Headers& customHeader,
                                                              double timeout, Error* error);
  static std::optional<std::string> sendRequestWithMethod_url(const std::string& method, const std::string& url,
                                                              const std::string& body,
                                                              const kit::net::Headers& customHeader,
                                                              double timeout, Error* error);
  // Answers through the delegate's onShortResponse once (or onTimeout with
  // 504 of "Short Request timeout"), with upload progress through
  // onShortProgress, on the main run loop; a URL not starting with "http"
  // follows the API base. `params` is "a=1&b=2" text whose values are taken
  // as written: each reaches the server exactly as given (encoded once by
  // the side channel, never twice).
  bool dormaShortRequest(const std::string& url, const std::string& method, const std::string& params,
                         int64_t callbackId, double timeout, const std::optional<std::string>& fileType,
                         const std::optional<std::string>& fileData, const kit::net::Headers& customHeader,
                         Error* error);
  static std::optional<kit::Value> PBdecode(const std::string& bytes);

  // Conference
  bool kchatConferenceRequestRoomWithGroupID(const std::string& groupId, const std::string& myuid, Error* error);
  bool kchatConferenceInviteUsers(const std::optional<Users>& users, const std::string& groupId,
                                  const std::string& roomId, const std::string& key, Error* error);
  bool kchatConferenceFetchUsersinRoom(const std::string& roomId, const std::string& groupId, Error* error);
  bool kchatConferenceKickUsers(const std::optional<Users>& users, const std::string& roomId, Error* error);
  bool kchatConferenceMuteUsers(const std::optional<Users>& users, const std::string& roomId, Error* error);
  bool kchatConferenceUnmuteUsers(const std::optional<Users>& users, const std::string& roomId, Error* error);

  // SIP relay: the local UDP port bound for the media engine's SIP text (0
  // when none could be bound), and the engine's own port.
  static int64_t getkchatPort();
  static void setSipMediaPort(int32_t port);

 private:
  using Session = session::KWSessionManager;
  KChatSDK();
  // Destroyed only through end(), the shared instance's deleter.
  ~KChatSDK();
  // Ends the facade where its last reference goes: there, or on a thread of
  // its own when a callback is under way or the thread is one of its queues'.
  static void end(KChatSDK* sdk);

  // The short requests of one run answer through it, to the delegate set
  // now; a release drops it, so the answers of requests made before then find
  // it gone.
  class ShortAnswers;

  // Guarded then queued: false (error written) when not running or not connected.
  bool guarded(Error* error, const std::function<void(Session&)>& work);
  // The same for an operation reported with the caller's tag: false (error
  // written) for a tag the session reserves, before the other checks.
  bool guardedTag(int64_t tag, Error* error, const std::function<void(Session&)>& work);
  static bool callerTag(int64_t tag, Error* error);
  // Queued only.
  void queued(const std::function<void(Session&)>& work);
  // Hands a sign-in to the connection; false (error 13) before init.
  bool handOverSignIn(Error* error, const std::function<void(transport::KWHttpConnection&)>& start);
  // The token form, filling a registration's turn when one is given.
  bool loginWithToken(const std::optional<std::string>& token, const std::optional<std::string>& refreshToken,
                      bool onBackGround, double timeout, Error* error, std::optional<uint64_t> turn);
  // A registration's place among the host's requests, taken in the current
  // run: in its connection, or, before the run has one, kept in order until
  // the run's init makes it (server queue).
  uint64_t takeSignInTurn();
  // Its failure, answered in that place: by the connection, or, before there
  // is one, by `tell` once every place before it has been answered (at once
  // when none waits). Nothing is told for a run released meanwhile.
  void failInTurn(uint64_t run, uint64_t turn, const transport::KChatError& error,
                  std::function<void(const transport::KChatError&)> tell);
  // Tells the failed places at the head of those kept, in order, unless
  // another call tells them (then that one tells these too).
  void tellFailedTurns();
  // A group target in group form; any other target unchanged.
  static std::string groupForm(const std::string& target, int64_t targetType);
  std::vector<std::string> enterGroups() const;
  std::shared_ptr<InnerAnalysisCalls> innerAnalysis() const;
  // The signed-in user and the current run's gate, while running.
  std::optional<ServiceRequest::Caller> runningCaller() const;
  // The current run: its gate, and the count of releases it began after.
  std::pair<std::shared_ptr<KChatDelegateGate>, uint64_t> currentRun() const;
  bool stillRun(uint64_t run) const;
  // Init under the life-cycle lock.
  bool initLocked(const std::string& cachePath, int64_t platform, const std::optional<std::string>& channel,
                  const std::optional<std::string>& clientId, const std::optional<std::string>& version,
                  const std::optional<std::string>& language, std::shared_ptr<KChatSDKDelegate> delegate,
                  Error* error);
  // The release of unInitkchat, and (`forGood`) of purgeSharedInstance,
  // after which the facade never runs again.
  void release(bool forGood);
  // Halts the session and the connection and queues their clean-up on the
  // connection queue, without waiting (server queue).
  void dropSession();
  // Whether the caller runs on one of the facade's own queues.
  bool onOwnThread() const;
  friend struct testing::FacadeProbe;

  // The facade's queues, first made and last gone: its operations' hand-overs,
  // the session's and connection's work, the session's callbacks.
  transport::SerialQueue serverQueue_{"syncServer"};
  transport::SerialQueue connectionQueue_{"syncHttpConnection"};
  transport::SerialQueue callbackQueue_{"synccallbackqueue"};
  // Init, unInitkchat and registerApp's init after its token, one at a time.
  std::mutex lifecycle_;
  // Made by init on the server queue; the connection refers to the session,
  // so it goes first.
  std::unique_ptr<Session> sessionManager_;
  std::unique_ptr<transport::KWHttpConnection> client_;
  std::shared_ptr<session::StateManager> stateManager_;  // the session's; under mutex_
  std::shared_ptr<KChatSDKDelegate> delegate_;
  std::shared_ptr<InnerAnalysisCalls> innerAnalysis_;
  std::shared_ptr<LogvexCalls> logvex_;
  std::shared_ptr<kit::net::ReachabilityMonitor> reachability_;         // the host's; under mutex_
  std::shared_ptr<kit::net::ReachabilityMonitor> sessionReachability_;  // the session's; under mutex_
  std::string cachePath_;
  std::atomic<bool> isRunning_{false};
  std::atomic<bool> isInitCachePath_{false};
  mutable std::mutex mutex_;  // delegate_, stateManager_, the monitors, userId_, enterBlockGroupIds_, gate_, releases_
  // The gate of the current run; a release closes it, and unless the release
  // is for good the next run gets a new one.
  std::shared_ptr<KChatDelegateGate> gate_ = std::make_shared<KChatDelegateGate>();
  uint64_t releases_ = 0;  // counts the releases: a run knows it has been released
  std::atomic<bool> purged_{false};
  std::optional<std::string> userId_;
  std::optional<std::vector<std::string>> enterBlockGroupIds_;
  std::shared_ptr<ShortAnswers> shortAnswers_;  // the current run's, made at its first short request; under mutex_
  // Server queue only: the ids of registrations' turns, and the turns taken
  // in the current run before it had a connection, in order.
  uint64_t lastTurn_ = 0;
  struct PendingTurn {
    uint64_t turn = 0;
    std::optional<transport::KChatError> failure;           // failed before the run had a connection
    std::function<void(const transport::KChatError&)> tell;  // how that failure is told
  };
  std::deque<PendingTurn> pendingTurns_;
  // Server queue only: a thread is telling the kept failures, in order.
  bool tellingTurns_ = false;
  KChatRoomCalls chatRoomCalls_{[this] { return runningCaller(); }};
  KChatServiceCalls serviceCalls_{[this] { return runningCaller(); }};
};

}  // namespace messaging::api
