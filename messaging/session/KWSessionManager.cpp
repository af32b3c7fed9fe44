/*
 * Runs a messaging session across two serial queues: pending operations, timers and outgoing
 * frames are handled on the connection queue, and most host callbacks go out on the callback
 * queue. A tracked operation has an entry in a pending table and a timer; a reply, a write
 * time-out, a lost connection or the timer's expiry can end it, and releasing the timer decides
 * which one reports. Unread notices start folder syncs, whose records are told to the host before
 * the next key is sent. A loss fails what is pending before any reconnect is scheduled.
 */
#include "messaging/session/KWSessionManager.h"

#include <algorithm>

#include "kit/foundation/NotificationCenter.h"

#include "messaging/api/KChatErrors.h"
#include "messaging/api/KChatHelper.h"
#include "messaging/session/KWSessionTags.h"
#include "messaging/session/KWSyncDelivery.h"
#include "messaging/transport/CoreHelper.h"
#include "messaging/transport/FolderIds.h"
#include "messaging/transport/KWCoreManager.h"
#include "messaging/transport/KWHttpConnection.h"
#include "messaging/transport/ReachabilityManager.h"
#include "messaging/transport/Timeouts.h"

namespace messaging::session {

using transport::KChatError;
namespace Errors = api::KChatErrors;

namespace {
constexpr uint64_t kFirstUuid = 10000;
constexpr uint64_t kLastUuid = 99'999'999;
constexpr const char* kShieldType = "shield";
}  // namespace

KWSessionManager::KWSessionManager(std::string cachePath, transport::SerialQueue& connectionQueue,
                                   transport::SerialQueue& callbackQueue, KWSessionServices services)
    : connectionQueue_(connectionQueue),
      serverCallbackQueue_(callbackQueue),
      cachePath_(std::move(cachePath)),
      services_(std::move(services)) {
  timers_ = std::make_unique<KWTimerTable>(connectionQueue_, [this](int64_t tag) {
    if (alive_->load()) doTimeout(tag);
  });
  // Group requests have a timer table of their own, so their numbers cannot clash with the tags in
  // timers_.
  groupTimers_ = std::make_unique<KWTimerTable>(connectionQueue_, [this](int64_t number) {
    if (alive_->load()) expireGroupRequest(number);
  });
  if (services_.reachability) {
    reachabilityManger_ = std::make_unique<transport::ReachabilityManager>(
        [this](bool reachable) { setIsReachability(reachable); }, services_.reachability,
        transport::CoreHelper::host(), transport::CoreHelper::port());
  }
  missCallObserver_ = kit::NotificationCenter::defaultCenter().addObserver(
      this, kMissCallNotification, [this](const kit::Notification& n) { missCallFromUser(n.userInfo); });
}

void KWSessionManager::missCallFromUser(const kit::Value& userInfo) {
  const kit::Value& from = userInfo["fromUid"];
  const kit::Value& time = userInfo["time"];
  // Both values must be strings, so a notice with a numeric time is dropped; a time text that is
  // no number is told as 0.
  if (!from.isString() || !time.isString() || !services_.delegate) return;
  auto callback = services_.delegate->missCallFromUser;
  if (!callback) return;
  // Queued, not waited for: the notice comes from the connection's reading path.
  serverCallbackQueue_.async(
      [callback, user = from.string(), at = kit::Value(time.string()).intOr(0)] { callback(user, at); });
}

KWSessionManager::~KWSessionManager() {
  // The sources that call in from outside go first, so that they bring no new work while the queue
  // is being torn down below.
  kit::NotificationCenter::defaultCenter().removeObserver(missCallObserver_);
  reachabilityManger_.reset();
  // Nothing the session posted may run once it is gone: the tables and timers
  // belong to the connection queue, so they are torn down there.
  connectionQueue_.sync([this] {
    // Closures from onQueue and reConnect share this flag. Those that run after this point read
    // false and return without touching the session.
    alive_->store(false);
    if (reconnectTimer_) connectionQueue_.cancel(reconnectTimer_);
    timers_.reset();
    groupTimers_.reset();
    client_ = nullptr;
  });
}

// The closure keeps its own copy of the shared flag instead of reading it through this, because it
// may run after the session has been destroyed.
void KWSessionManager::onQueue(std::function<void()> work) {
  connectionQueue_.async([alive = alive_, work = std::move(work)] {
    if (alive->load()) work();
  });
}

void KWSessionManager::onQueueCounted(std::function<void()> work) {
  // Called on the caller's thread, before the work starts waiting in the queue; runHandOver then
  // wraps the work itself on the connection queue.
  runningTasks_.handedOver();
  onQueue([this, work = std::move(work)] { runningTasks_.runHandOver(work); });
}

// Waits until the host's callback has returned, which is what lets callers capture their locals by
// reference. A slow callback therefore holds up the connection queue whenever the caller runs
// there.
void KWSessionManager::report(const std::function<void(Delegate&, api::KChatSDK*)>& call) {
  if (!services_.delegate) return;
  Delegate& d = *services_.delegate;
  api::KChatSDK* sdk = services_.instanceServer;
  serverCallbackQueue_.sync([&] { call(d, sdk); });
}

void KWSessionManager::tellHost(const std::function<void()>& call) { serverCallbackQueue_.sync(call); }

// ---- Life cycle

void KWSessionManager::setClient(transport::KWHttpConnection* client) {
  // In turn on the queue, without waiting for it (the facade may be inside a callback).
  connectionQueue_.async([this, client] { client_ = client; });
}

// Empties the message, group and app-service tables without telling the host, unlike reportLoss.
// The client is stopped before its pointer is dropped, and the delegate is released last, so it is
// still there during the stop.
void KWSessionManager::cleanup() {
  mutableTagDict_.clear();
  groupRequests_.clear();
  appTagDict_.clear();
  isRetry_ = false;
  retryConnectTimes_ = 0;
  if (reconnectTimer_) connectionQueue_.cancel(std::exchange(reconnectTimer_, 0));
  if (reachabilityManger_) reachabilityManger_->stop();
  if (client_) client_->stopOnQueue();
  client_ = nullptr;
  services_.instanceServer = nullptr;
  services_.delegate.reset();
}

void KWSessionManager::setIsReachability(bool reachable) {
  onQueue([this, reachable] {
    if (!reachable) {
      // No reconnect until it returns. A signed-in connection tells its own
      // loss (the state and onDisconnect); otherwise the state is said here,
      // unless a connection attempt is under way: that goes on (the gateway
      // holds its socket) and tells its own end, where the host was once
      // told "not connected" while the attempt went on and could sign in.
      if (client_ && client_->networkChanged(false)) return;
      isConnected_ = false;
      if (client_ && client_->connecting()) return;
      changeState(transport::KWStateDisconnected);
      return;
    }
    // Back at once, when the host wants the connection: never after a logout
    // or a close, which a network change must not undo.
    if (!isRunning_ || !client_ || !client_->networkChanged(true)) return;
    // With the count back at 0, the next loss waits 4 s again, whatever delay had been reached
    // before.
    isRetry_ = true;
    retryConnectTimes_ = 0;
  });
}

void KWSessionManager::setBackgroudTask(bool backGround) {
  onQueue([this, backGround] { backGround_ = backGround; });
}

bool KWSessionManager::backGround() {
  bool value = false;
  // Waiting for its turn in the queue means the answer includes every setBackgroudTask call queued
  // earlier.
  connectionQueue_.sync([&] { value = backGround_; });
  return value;
}

int64_t KWSessionManager::KChatGetRunningTaskInfo() const { return runningTasks_.total(); }

// One counter serves every session in the process. A failed exchange reloads current with the
// value another thread left, so next is worked out again and no two threads get the same number
// from one step. The first call gives 10001; past kLastUuid the count starts over at 10000, so
// numbers are unique only within one round.
uint64_t KWSessionManager::uuid() {
  static std::atomic<uint64_t> counter{kFirstUuid};
  uint64_t current = counter.load();
  for (;;) {
    const uint64_t next = current > kLastUuid ? kFirstUuid : current + 1;
    if (counter.compare_exchange_weak(current, next)) return next;
  }
}

// ---- States and timers

void KWSessionManager::changeState(int state) {
  stateManager_->setState(state);
  // Queued, not waited for: every call notifies, also with the same state.
  auto delegate = services_.delegate;
  // The queued closure below holds its own reference to the delegate, so a cleanup in the meantime
  // does not take it away.
  if (!delegate || !delegate->onConnectState) return;
  serverCallbackQueue_.async(
      [delegate, sdk = services_.instanceServer, state] { delegate->onConnectState(sdk, state); });
}

// Stores the tag as text under the id by which a later outcome finds it, then starts the timer
// whose release decides who reports. For the session's own tags it stores nothing, starts no timer
// and returns false.
bool KWSessionManager::trackPending(KWPendingTable table, const std::string& id, int64_t tag, double timeout) {
  if (KWTimerTable::isSessionTag(tag)) return false;  // the session's own operations
  const std::string tagText = std::to_string(tag);
  switch (table) {
    case KWPendingTable::Message: mutableTagDict_[id] = tagText; break;
    case KWPendingTable::File: mutableFileTagDict_[id] = tagText; break;
    case KWPendingTable::Forward: mutableForwardTagDict_[id] = tagText; break;
    case KWPendingTable::AppService: appTagDict_[id] = tagText; break;
  }
  timers_->setupCallerTimer(timeout, tag);
  return true;
}

// Session timers and callers' tags expire through this one function. The session's four go to
// whoever waits for the control operation; any other tag goes to onTimeout as it is. A pending
// table entry is not removed here: a late reply may still find it, but its timer can no longer be
// released, so the host is not told twice.
void KWSessionManager::doTimeout(int64_t tag) {
  // The table has already dropped the entry: this expiry is the operation's report.
  const KChatError error = Errors::make(Errors::kTimeout);
  switch (tag) {
    case KWTimerClose:
    case KWTimerKeepAlive:
    case KWTimerLogout:
    case KWTimerPreClose:
      reportControl(static_cast<KWSessionTimer>(tag), error, true);
      // A close or logout the gateway never answered leaves the socket signed in.
      if ((tag == KWTimerClose || tag == KWTimerLogout) && client_) client_->leaveTimedOut();
      return;
    default:
      report([&](Delegate& d, api::KChatSDK* sdk) {
        if (d.onTimeout) d.onTimeout(sdk, tag, error);
      });
  }
}

// ---- Control packets

void KWSessionManager::sendControl(double givenTimeout, KWSessionTimer tag, std::string frame) {
  const double timeout = transport::timeoutOr(givenTimeout, kDefaultRequestTimeoutSeconds);
  onQueue([this, timeout, tag, frame = std::move(frame)] {
    if (timers_->has(tag)) {
      // The same operation waits already: this caller joins it.
      ++controlWaiters_[tag];
      return;
    }
    // Counts the callers one frame serves. Three sendKeepAlive calls made before the reply send a
    // single frame, raise this to 3, and the reply is then reported three times.
    controlWaiters_[tag] = 1;
    timers_->setupSessionTimer(timeout, tag);
    send(frame, timeout, tag);
  });
}

void KWSessionManager::sendKeepAlive(double timeout) {
  sendControl(timeout, KWTimerKeepAlive, wire::KWKeepAliveMessage().messageData());
}
void KWSessionManager::sendPreClose(double timeout) {
  sendControl(timeout, KWTimerPreClose, wire::KWPreCloseMessage().messageData());
}
void KWSessionManager::sendClose(double timeout) { leave(false, timeout); }
void KWSessionManager::sendLogout(double timeout) { leave(true, timeout); }

void KWSessionManager::leave(bool logout, double givenTimeout) {
  // The connection's sign-in machine sends it in its turn: after the sign-ins
  // the host asked for before it, never ahead of them.
  const double timeout = transport::timeoutOr(givenTimeout, kDefaultRequestTimeoutSeconds);
  onQueue([this, logout, timeout] {
    if (client_) client_->hostLeave(logout, timeout);
  });
}

// Starts the timer and sends the frame for a single caller. Later callers of the same leave are
// added through joinLeave, which only raises the count and sends nothing.
void KWSessionManager::sendLeave(bool logout, double timeout) {
  const KWSessionTimer tag = logout ? KWTimerLogout : KWTimerClose;
  controlWaiters_[tag] = 1;
  timers_->setupSessionTimer(timeout, tag);
  send(logout ? wire::KWLogoutMessage().messageData() : wire::KWCloseMessage().messageData(), timeout, tag);
  // Cleared as soon as the frame is handed over, so that the loss of connection that follows a
  // wanted leave does not schedule a reconnect in doDisconnection.
  isRetry_ = false;
  retryConnectTimes_ = 0;
}

void KWSessionManager::joinLeave(bool logout) { ++controlWaiters_[logout ? KWTimerLogout : KWTimerClose]; }

// Tells exactly one caller and leaves both the waiting count and the timer as they are, unlike
// reportControl, which uses up the count.
void KWSessionManager::endLeave(bool logout, const KChatError& error) {
  reportControlTo(logout ? KWTimerLogout : KWTimerClose, Errors::localize(error), false, 1);
}

void KWSessionManager::controlReply(KWSessionTimer tag) {
  // Reported once: by the reply while the timer runs, else not at all.
  if (timers_->releaseTimer(tag)) reportControl(tag, std::nullopt, false);
}

void KWSessionManager::reportControl(KWSessionTimer tag, const api::Error& error, bool timedOut) {
  // The count is emptied before the callbacks run, so none of these callers is told again by a
  // later outcome. With nobody counted, max still gives one report.
  reportControlTo(tag, error, timedOut, std::max(1, std::exchange(controlWaiters_[tag], 0)));
}

void KWSessionManager::reportControlTo(KWSessionTimer tag, const api::Error& error, bool timedOut, int callers) {
  for (int i = 0; i < callers; ++i)
    report([&](Delegate& d, api::KChatSDK* sdk) {
      // A logout's and a pre-close's time-outs are told as time-outs of their tags.
      if (timedOut && (tag == KWTimerLogout || tag == KWTimerPreClose)) {
        if (d.onTimeout) d.onTimeout(sdk, tag, error);
        return;
      }
      // Time-outs of a keep-alive or a close arrive here as well and reach the host as the error
      // of their own callbacks.
      switch (tag) {
        case KWTimerKeepAlive: if (d.onKeepAlive) d.onKeepAlive(sdk, error); break;
        case KWTimerPreClose: if (d.onPreClose) d.onPreClose(sdk, error); break;
        case KWTimerClose: if (d.onClose) d.onClose(sdk, error); break;
        case KWTimerLogout: if (d.onLogout) d.onLogout(sdk, error); break;
        default: break;
      }
    });
}

// The logout callback runs only while its timer is still pending, but retrying ends and the state
// changes in either case. The callback has returned before the state notice is queued.
void KWSessionManager::doLogout() {
  controlReply(KWTimerLogout);
  isRetry_ = false;
  retryConnectTimes_ = 0;
  changeState(transport::KWStateDisconnected);
}

void KWSessionManager::send(const std::string& frame, double timeout, int64_t tag) {
  // Without a client the frame is dropped and nobody is told here; an operation with a timer then
  // ends by its time-out.
  if (client_) client_->sendData(frame, timeout, tag);
}

// ---- Sign-in and connection

void KWSessionManager::setUserInfo(const std::string& uid) {
  userId_ = uid;
  // For the uid "42" the two folders are "42-conv-contact" and "42-root".
  contactFolder_ = uid + "-conv-contact";
  rootFolder_ = uid + "-root";
  isRunning_ = true;
  {
    // The lock covers only this copy of the id and is released before onSignedIn runs, so the hook
    // may call back into code that takes it.
    std::lock_guard lock(signedInMutex_);
    signedInUser_ = uid;
  }
  if (services_.onSignedIn) services_.onSignedIn(uid);
}

void KWSessionManager::setRetry(bool retry) {
  onQueue([this, retry] { isRetry_ = retry; });
}

// Clears the old connection's traces before the client retries: state 1 also clears isReceived, so
// the first unread folder on the new connection goes through the receiving state again, and the
// retry delays start over at 4 s.
void KWSessionManager::reconnectNow() {
  onQueue([this] {
    stateManager_->resetState();
    isRetry_ = true;
    retryConnectTimes_ = 0;
    resetRunningResources();
    if (client_) client_->retryConnection();
  });
}

void KWSessionManager::syncBlockGroup(const std::string& groupId, const std::optional<std::string>& messageId) {
  onQueue([this, groupId, messageId] { processUnreadBlockGroup(groupId, messageId); });
}

void KWSessionManager::doAuthWithError(const std::optional<KChatError>& given) {
  // The connection's errors are told in the host's words when it has some.
  const std::optional<KChatError> error = given ? std::optional(Errors::localize(*given)) : std::nullopt;
  const auto userInfo = transport::KWCoreManager::sharedInstance()->fields().userInfo;
  report([&](Delegate& d, api::KChatSDK* sdk) {
    d.onkchatAuth(sdk, userInfo, error);
    if (services_.innerAnalysis) {
      // A sign-in without an error counts as a success. The sync record started next is finished
      // by doSyncContentFlow when a sync reply comes.
      services_.innerAnalysis->finishRecordLogin(!error);
      services_.innerAnalysis->startRecordSync();
    }
  });
}

// The host's onConnected has returned before the state becomes 2, so a host that reads the state
// inside that callback still sees the earlier one.
void KWSessionManager::doConnected() {
  report([](Delegate& d, api::KChatSDK* sdk) {
    if (d.onConnected) d.onConnected(sdk);
  });
  changeState(transport::KWStateConnected);
  retryConnectTimes_ = 0;
}

void KWSessionManager::processUnreadMsgAfterLogin() {
  if (services_.innerAnalysis) services_.innerAnalysis->recordNetworkState();
  sendUnreadQuery({});
}

void KWSessionManager::sendUnreadQuery(const std::vector<std::string>& folders) {
  send(wire::KWGetItemUnreadMessage(folders).messageData(), kUnreadQueryTimeoutSeconds, transport::KWWriteTagUnread);
}

void KWSessionManager::processRootSyncResp(const std::vector<std::string>& folders) {
  // The folders need their starting key before the unread query goes out, because its answer can
  // lead to processUnreadMsg, which asks for that key. The sign-in is reported in between, so the
  // host hears of it before the query is sent.
  for (const auto& folder : folders) syncFlow_.initFolder(folder, KWSyncFlow::kUnreadKey);
  doAuthWithError(std::nullopt);
  sendUnreadQuery({});
}

void KWSessionManager::processRootNoticeSyncResp(const std::vector<std::string>& folders) { sendUnreadQuery(folders); }

void KWSessionManager::doNoticeCallback(std::string_view content) {
  const api::Bytes bytes(content);
  report([&](Delegate& d, api::KChatSDK* sdk) {
    if (d.onPushNotice) d.onPushNotice(sdk, bytes, std::nullopt);
  });
}

// ---- Loss of the connection and reconnection

void KWSessionManager::doDisconnection(const KChatError& error) {
  reportLoss(error);
  if (isRetry_)
    reConnect();
  else if (!isConnected_)
    changeState(KWStateOffline);
}

void KWSessionManager::reportLoss(const KChatError& given) {
  const KChatError error = Errors::localize(given);
  report([&](Delegate& d, api::KChatSDK* sdk) {
    if (d.onDisconnect) d.onDisconnect(sdk, error);
  });
  const KChatError lost = Errors::make(Errors::kDisconnected);
  for (const auto& [writeId, tagText] : appTagDict_.take()) {
    const auto tag = tagOf(tagText);
    // A tag whose timer is gone has already been reported by another outcome, so it is skipped
    // here.
    if (!tag || !timers_->releaseTimer(*tag)) continue;
    const int64_t value = tag32(tagText);
    report([&](Delegate& d, api::KChatSDK* sdk) {
      if (d.onAppService) d.onAppService(sdk, value, std::nullopt, lost);
    });
  }
  // Group requests are answered through their own callbacks, never as
  // messages: a message under the same tag keeps its own outcome.
  std::vector<std::string> groupIndexes;
  // The indexes are copied out first, so that the loop below does not walk groupRequests_ while
  // failGroupRequest works on it.
  for (const auto& [index, request] : groupRequests_) groupIndexes.push_back(index);
  for (const auto& index : groupIndexes) failGroupRequest(index, lost);
  for (const auto& [id, tagText] : mutableTagDict_.take()) doSendMsgWithTag(tagText, 0, std::nullopt, lost);
  for (const auto& [id, tagText] : mutableFileTagDict_.take()) {
    // A download is reported as a download, not as a failed upload.
    const bool download = transfers_.isDownload(id);
    // Erased only after isDownload was asked: without its record a download would pass for an
    // upload and be told through the wrong callback.
    transfers_.erase(id);
    download ? doGetFile(tagText, id, lost) : doSendFileWithTag(tagText, 0, std::nullopt, lost);
  }
  for (const auto& [id, tagText] : mutableForwardTagDict_.take())
    doForwardWithTag(tagText, 0, std::nullopt, lost);
  resetRunningResources();
}

void KWSessionManager::reConnect() {
  // The delay is read before the count is raised, so successive losses wait 4, 8, 10 and then 15 s
  // each time. The handle is kept so that a cleanup, a cancel or the destructor can call the
  // attempt off.
  const auto delay = reconnectDelay(retryConnectTimes_);
  ++retryConnectTimes_;
  reconnectTimer_ = connectionQueue_.asyncAfter(delay, [this, alive = alive_] {
    if (alive->load()) reconnectDue();
  });
}

void KWSessionManager::reconnectDue() {
  // The timer has fired, so its handle is cleared first; otherwise a later cancel would act on a
  // spent one.
  reconnectTimer_ = 0;
  // Whether the connection is still wanted is the connection's to decide: a
  // sign-in, a logout or a close since the loss has cancelled this attempt.
  if (client_) client_->reconnectionDue();
}

// Drops the waiting attempt and starts the delays over, but leaves isRetry_ alone, so a later loss
// can still schedule a retry.
void KWSessionManager::cancelReconnect() {
  if (reconnectTimer_) connectionQueue_.cancel(reconnectTimer_);
  reconnectTimer_ = 0;
  retryConnectTimes_ = 0;
}

void KWSessionManager::resetRunningResources() { syncFlow_.resetRunningResources(); }

// ---- Completions of sends

bool KWSessionManager::releaseTagText(const std::string& tagText) {
  // The gate that lets an operation report once: the first outcome releases the timer, and any
  // later one gets false and stays silent. Text that holds no tag is treated like an operation
  // that has already ended.
  const auto tag = tagOf(tagText);
  return tag && timers_->releaseTimer(*tag);
}

void KWSessionManager::doSendMsgWithTag(const std::string& tagText, int64_t time,
                                        const std::optional<std::string>& messageId, const api::Error& error) {
  if (!releaseTagText(tagText)) return;
  // On the queue that ends the message (the connection queue), not the callback queue.
  const auto& delegate = services_.delegate;
  if (!delegate || !delegate->onSendMsg) return;
  delegate->onSendMsg(services_.instanceServer, tag32(tagText), time, messageId, error);
  if (services_.innerAnalysis) services_.innerAnalysis->finishRecordSend(tagText, !error);
}

void KWSessionManager::doSendFileWithTag(const std::string& tagText, int64_t time,
                                         const std::optional<std::string>& messageId, const api::Error& error) {
  if (!releaseTagText(tagText)) return;
  report([&](Delegate& d, api::KChatSDK* sdk) {
    if (!d.onSendFile) return;
    // The dereference holds because releaseTagText returned true, which it does only for text that
    // gives a tag.
    d.onSendFile(sdk, *tagOf(tagText), time, messageId, error);  // the full 64-bit tag
    if (services_.innerAnalysis) services_.innerAnalysis->finishRecordSend(tagText, !error);
  });
}

void KWSessionManager::doForwardWithTag(const std::string& tagText, int64_t time,
                                        const std::optional<std::string>& messageId, const api::Error& error) {
  if (!releaseTagText(tagText)) return;
  report([&](Delegate& d, api::KChatSDK* sdk) {
    if (!d.onForward) return;
    d.onForward(sdk, tag32(tagText), time, messageId, error);
    if (services_.innerAnalysis) services_.innerAnalysis->finishRecordSend(tagText, !error);
  });
}

// An unknown key is ignored, which is why doWriteTimeoutCallback can call this as its last resort.
// The tag text is copied before the erase destroys it, and the entry is gone before the host is
// told, so a repeated answer finds nothing.
void KWSessionManager::doAppService(const std::string& key, const std::optional<std::string>& content,
                                    const api::Error& error) {
  auto it = appTagDict_.find(key);
  if (it == appTagDict_.end()) return;
  const std::string tagText = it->second;
  appTagDict_.erase(it);
  if (!releaseTagText(tagText)) return;
  report([&](Delegate& d, api::KChatSDK* sdk) {
    if (d.onAppService) d.onAppService(sdk, tag32(tagText), content, error);
  });
}

// Looks the index up among messages, then files, then forwards, and completes the first match
// without an error. Downloads are passed over in the file table, since they are not sends and end
// elsewhere. An index found nowhere is ignored.
void KWSessionManager::doCallbackFlow(const std::string& index, int64_t time,
                                      const std::optional<std::string>& messageId) {
  if (auto it = mutableTagDict_.find(index); it != mutableTagDict_.end()) {
    const std::string tagText = it->second;
    mutableTagDict_.erase(it);
    doSendMsgWithTag(tagText, time, messageId, std::nullopt);
  } else if (auto f = mutableFileTagDict_.find(index); f != mutableFileTagDict_.end() && !transfers_.isDownload(index)) {
    const std::string tagText = f->second;
    mutableFileTagDict_.erase(f);
    transfers_.erase(index);
    doSendFileWithTag(tagText, time, messageId, std::nullopt);
  } else if (auto w = mutableForwardTagDict_.find(index); w != mutableForwardTagDict_.end()) {
    const std::string tagText = w->second;
    mutableForwardTagDict_.erase(w);
    doForwardWithTag(tagText, time, messageId, std::nullopt);
  }
}

// Finds which operation a timed-out write belonged to, trying group requests, messages, files and
// then app services. The key is the tag as unsigned decimal text, so 10001 gives "10001" and -1
// would give "18446744073709551615".
void KWSessionManager::doWriteTimeoutCallback(int64_t tag) {
  const std::string key = std::to_string(static_cast<uint64_t>(tag));
  const KChatError error = Errors::make(Errors::kWriteTimeout);
  if (groupRequests_.count(key)) return failGroupRequest(key, error);
  if (auto it = mutableTagDict_.find(key); it != mutableTagDict_.end()) {
    const std::string tagText = it->second;
    mutableTagDict_.erase(it);
    return doSendMsgWithTag(tagText, 0, std::nullopt, error);
  }
  // A file takes two lookups: the write's key leads to the file id, and the id to the pending tag.
  // If the second finds nothing, the search goes on with the app services.
  if (auto file = mutableUuidByFileDict_.find(key); file != mutableUuidByFileDict_.end()) {
    if (auto f = mutableFileTagDict_.find(file->second); f != mutableFileTagDict_.end()) {
      const std::string tagText = f->second;
      // This must come before the erase on the next line, which invalidates f and the id it holds.
      transfers_.erase(f->first);
      mutableFileTagDict_.erase(f);
      return doSendFileWithTag(tagText, 0, std::nullopt, error);
    }
  }
  doAppService(key, std::nullopt, error);
}

// ---- Folders and the sync chain

void KWSessionManager::sendSync(const SyncRequest& request) {
  send(wire::KWSyncMessage(request.command, request.toSyncReq()).messageData(), KWSyncFlow::kSyncWriteTimeoutSeconds,
       transport::KWWriteTagUnread);
}

void KWSessionManager::processUnreadMsg(const std::string& folderId) {
  // On the first unread folder after connecting, state 2 becomes 3, and setting 3 also sets
  // isReceived, so this test stays false until state 1 clears the flag. If the folder already has
  // a sync key, the next test brings the state back to 2 within the same call, and the host is
  // notified of both changes.
  if (!stateManager_->isReceived() && stateManager_->state() == transport::KWStateConnected)
    changeState(transport::KWStateReceiving);
  if (syncFlow_.getSyncKey(folderId) && stateManager_->isReceived() &&
      stateManager_->state() != transport::KWStateConnected)
    changeState(transport::KWStateConnected);
  if (auto request = syncFlow_.processUnreadMsg(folderId)) sendSync(*request);
}

void KWSessionManager::addSyncKey(const std::string& nextKey, const std::string& folderId) {
  // The next key tells the gateway that the reply's records were read: it is
  // kept and sent only once they have all been told to a host that still
  // listens. A run released while they were told (some of them then never
  // were) leaves the folder's key where it was, so that the gateway hands
  // them to the next run.
  if (!alive_->load() || (services_.telling && !services_.telling())) return;
  if (auto request = syncFlow_.addSyncKey(nextKey, folderId)) sendSync(*request);
}

void KWSessionManager::processUnreadBlockGroup(const std::string& groupId,
                                               const std::optional<std::string>& messageId) {
  // The group "77" is looked up as "G$77$1" within the user's folders.
  const std::string folder = KWSyncFlow::getFolderId(userId_, "G$" + groupId + "$1");
  std::optional<std::string> key;
  if (messageId) key = KWSyncFlow::getSyncKeyWithFolder(folder, *messageId);
  // Without a message id, or when no key can be made from it, the folder starts from the unread
  // key. It has to be set before processUnreadMsg, which works from the folder's key.
  syncFlow_.initFolder(folder, key.value_or(KWSyncFlow::kUnreadKey));
  processUnreadMsg(folder);
}

// Sorts the notice's folders in two: a shielded group the host has not opened is only counted, and
// every other folder with at least one unread item is synced. A shielded group that is open is
// thus synced like the rest. If two shielded folders belong to one group, the later count replaces
// the earlier.
void KWSessionManager::onProcessNotice(const wire::GetItemUnreadResp& notice) {
  transport::UnreadMap blocked;
  const auto opened = services_.enterGroups ? services_.enterGroups() : std::vector<std::string>{};
  for (const auto& unread : notice.unread()) {
    const auto groupId = transport::FolderIds::getGroupId(unread.folderid());
    const bool isOpened = groupId && std::find(opened.begin(), opened.end(), *groupId) != opened.end();
    if (unread.type() == kShieldType && !isOpened) {
      // A shielded folder that is no group has no id to be counted under.
      if (groupId) blocked[*groupId] = {unread.num(), unread.time()};
      continue;
    }
    if (unread.num() >= 1) processUnreadMsg(unread.folderid());
  }
  auto delegate = services_.delegate;
  if (blocked.empty() || !delegate || !delegate->onRecvUnreadNumberWithBlockGroup) return;
  // Queued with copies, so the connection queue goes on without waiting for the host; the method
  // onRecvUnreadNumberWithBlockGroup tells the same callback but waits.
  serverCallbackQueue_.async([delegate, sdk = services_.instanceServer, blocked] {
    delegate->onRecvUnreadNumberWithBlockGroup(sdk, blocked);
  });
}

void KWSessionManager::onRecvUnreadNumber(const transport::UnreadMap& users, const transport::UnreadMap& groups) {
  report([&](Delegate& d, api::KChatSDK* sdk) {
    if (d.onRecvUnreadNumber) d.onRecvUnreadNumber(sdk, users, groups);
  });
}

void KWSessionManager::onRecvUnreadNumberWithBlockGroup(const transport::UnreadMap& blockedGroups) {
  if (blockedGroups.empty()) return;
  report([&](Delegate& d, api::KChatSDK* sdk) {
    if (d.onRecvUnreadNumberWithBlockGroup) d.onRecvUnreadNumberWithBlockGroup(sdk, blockedGroups);
  });
}

// ---- Delivery of a sync reply

void KWSessionManager::doSyncContentFlow(const wire::SyncResp& response) {
  if (services_.innerAnalysis) services_.innerAnalysis->finishRecordSync();
  KWSyncDelivery::Target target;
  // The target takes plain pointers from services_, which keeps the ownership, so it must not be
  // used beyond this call.
  target.delegate = services_.delegate.get();
  target.sdk = services_.instanceServer;
  target.sip = services_.sip;
  target.logvex = services_.logvex.get();
  target.contactFolder = contactFolder_;
  // Waits for each call, so a record handed over this way has been told before the sends below are
  // completed.
  target.onCallbackQueue = [this](const std::function<void()>& call) { serverCallbackQueue_.sync(call); };
  KWSyncDelivery::deliverServerChanges(response, target);
  endMemberRequests(response.folderid());
  for (const wire::Meta& change : response.clientchanges()) {
    std::optional<std::string> messageId;
    // Content that is not valid UTF-8 is reported as having no message id; the send still
    // completes without an error.
    if (api::KChatHelper::isUtf8(change.content())) messageId = change.content();
    doCallbackFlow(change.index(), change.time(), messageId);
  }
}

}  // namespace messaging::session
