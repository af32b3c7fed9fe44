/*
 * Gives the transport a session to report to and turns its callbacks into text a test can check. A
 * callback formats its arguments into one line and appends it to the shared log, from whichever
 * thread it runs on; the test then counts, waits for or lists lines by their exact text. Two
 * things are kept besides the log: the last state number and full copies of the sync responses.
 * Both are stored before their line is recorded, so a test that has waited for the line can read
 * the data at once.
 */
#pragma once
// A session that records every call of the connection as one line ("auth:16
// 401 auth error", "connected", ...), with waits bounded in real time (the
// socket's events are real I/O).
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "messaging/transport/KWSessionEvents.h"
#include "messaging/transport/tests/RecordedLines.h"

namespace messaging::transport::testing {

// The line formats act as an interface: tests compare whole strings, so changing a prefix makes a
// matching waitFor run into its limit instead of failing to compile.
class RecordingSession : public KWSessionEvents {
 public:
  std::vector<std::string> calls() const { return lines_.lines(); }
  size_t count(const std::string& call) const { return lines_.count(call); }
  // Waits until `call` has been seen `times` times; false after the limit.
  bool waitFor(const std::string& call, size_t times = 1, std::chrono::seconds limit = std::chrono::seconds(20)) {
    // The log is never cleared, so lines recorded before the wait count too. To wait for a second
    // "connected", pass times = 2.
    return lines_.waitFor(call, times, limit);
  }
  std::vector<wire::SyncResp> syncs() const {
    std::lock_guard lock(mutex_);
    return syncs_;
  }

  // KWSessionEvents
  void changeState(int s) override { state_ = s; record("state:" + std::to_string(s)); }
  int state() const override { return state_; }
  bool isReceived() const override { return false; }
  void setIsRetry(bool r) override { record(std::string("retry:") + (r ? "1" : "0")); }
  // Leaves no line, so a test can't wait for this call.
  void setRetryConnectTimes(int) override {}
  void doAuthWithError(const std::optional<KChatError>& e) override {
    // No error means the login succeeded and gives "auth:ok".
    record(e ? "auth:" + std::to_string(e->code) + " " + e->description : "auth:ok");
  }
  void doDisconnection(const KChatError& e) override {
    // The code is kept only for errors of the chat domain: code 16 there gives "disconnection:16",
    // while an error of another domain gives plain "disconnection". reportLoss follows the same
    // rule.
    record(e.domain == kKChatErrorDomain ? "disconnection:" + std::to_string(e.code) : "disconnection");
  }
  void setIsConnected(bool c) override { record(std::string("isConnected:") + (c ? "1" : "0")); }
  void cancelReconnect() override { record("cancelReconnect"); }
  void sendLeave(bool logout, double) override { record(logout ? "sendLogout" : "sendClose"); }
  void joinLeave(bool logout) override { record(logout ? "joinLogout" : "joinClose"); }
  // Unlike doDisconnection, this writes the code whatever the error's domain is.
  void endLeave(bool logout, const KChatError& e) override {
    record(std::string(logout ? "endLogout:" : "endClose:") + std::to_string(e.code));
  }
  void reportLoss(const KChatError& e) override {
    record(e.domain == kKChatErrorDomain ? "loss:" + std::to_string(e.code) : "loss");
  }
  void setUserInfo(const std::string& uid) override { record("user:" + uid); }
  void doConnected() override { record("connected"); }
  void processUnreadMsgAfterLogin() override { record("unreadAfterLogin"); }
  void onReceiveSocketWriteTag(int64_t tag) override { record("wrote:" + std::to_string(tag)); }
  void doWriteTimeoutCallback(int64_t tag) override { record("writeTimeout:" + std::to_string(tag)); }
  void doKeepAlive() override { record("keepAlive"); }
  void doPreClose() override { record("preClose"); }
  void doClose() override { record("close"); }
  void doLogout() override { record("logout"); }
  // The view is copied into a string because the line outlives the call.
  void onReceiveNotice(std::string_view c) override { record("notice:" + std::string(c)); }
  void doNoticeCallback(std::string_view c) override { record("noticeCallback:" + std::string(c)); }
  void onUnreadNoticeCallback(std::string_view c) override { record("unreadNotice:" + std::string(c)); }
  void onReceiveConfeneceCallback(std::string_view c) override { record("conference:" + std::string(c)); }
  void processFolderCreateResp(const std::string& f) override { record("folderCreated:" + f); }
  // The folder comes first in the line although it is the second argument: key "k1" for folder
  // "inbox" gives "syncKey:inbox=k1".
  void addSyncKey(const std::string& key, const std::string& f) override { record("syncKey:" + f + "=" + key); }
  // The response is stored before the line is recorded; the other way round, a test woken by the
  // line could find syncs() still without it. The inner block releases mutex_ before the log takes
  // its own lock.
  void doSyncContentFlow(const wire::SyncResp& r) override {
    {
      std::lock_guard lock(mutex_);
      syncs_.push_back(r);
    }
    record("syncContent:" + r.folderid());
  }
  void onProcessSendFileData(const wire::FileData& d) override { record("sentFile:" + d.fid()); }
  void onProcessGetFileData(const wire::FileData& d) override { record("gotFile:" + d.fid()); }
  void onProcessNotice(const wire::GetItemUnreadResp& n) override {
    record("unreadPush:" + std::to_string(n.unread_size()));
  }
  void doCreateGroup(std::string_view, const std::string& id) override { record("createGroup:" + id); }
  void doManageGroup(std::string_view, const std::string& id) override { record("manageGroup:" + id); }
  void conferenceExpiredRoomID(const std::string& r, const std::string& k) override {
    record("roomExpired:" + r + "/" + k);
  }
  void doCallbackApp(const std::string& id, std::string_view) override { record("app:" + id); }
  void processUnreadMsg(const std::string& f) override { record("unread:" + f); }
  // Only the sizes of the maps are kept: two entries in the first and one in the second give
  // "unreadNumbers:2/1".
  void onRecvUnreadNumber(const UnreadMap& u, const UnreadMap& g) override {
    record("unreadNumbers:" + std::to_string(u.size()) + "/" + std::to_string(g.size()));
  }
  void onRecvUnreadNumberWithBlockGroup(const UnreadMap& b) override {
    record("blockedNumbers:" + std::to_string(b.size()));
  }

 private:
  void record(std::string call) { lines_.record(std::move(call)); }
  RecordedLines lines_;
  mutable std::mutex mutex_;  // syncs_
  std::vector<wire::SyncResp> syncs_;
  // Reads 1 until the first changeState. It is atomic because state() takes no lock.
  std::atomic<int> state_{1};
};

}  // namespace messaging::transport::testing
