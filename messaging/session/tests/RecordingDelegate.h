/*
 * Turns callbacks arriving on the session's threads into an ordered list of text that a test
 * thread can search. The hooks set in the constructor and the sign-in override format their
 * arguments and pass the line to record, which appends it under the mutex, wakes the waiters and
 * then calls onLine with the lock released. The waits and counts search that same list, which only
 * grows, so a wait also succeeds for a line that came before it. A test therefore waits for a line
 * first and then checks an exact count to rule out repeats.
 */
#pragma once
// A delegate that records every callback it gets as one line ("auth:ok",
// "disconnect", "state:1", "sendMsg:77:31", "msg:<folder>:<id>", ...), with
// waits bounded in real time (the session's queues are real threads).
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "messaging/api/KChatSDKDelegate.h"

namespace messaging::session::testing {

// The hooks capture this, so the object must outlive the session that calls them and must stay
// where it is; the mutex member already rules out copying.
class RecordingDelegate final : public api::KChatSDKDelegate {
 public:
  RecordingDelegate() {
    onConnected = [this](api::KChatSDK*) { record("connected"); };
    // The error is dropped, so a test can wait for "disconnect" whatever the cause was.
    onDisconnect = [this](api::KChatSDK*, const api::Error&) { record("disconnect"); };
    onConnectState = [this](api::KChatSDK*, int64_t s) { record("state:" + std::to_string(s)); };
    onKeepAlive = [this](api::KChatSDK*, const api::Error& e) { record("keepAlive:" + code(e)); };
    onPreClose = [this](api::KChatSDK*, const api::Error& e) { record("preClose:" + code(e)); };
    onClose = [this](api::KChatSDK*, const api::Error& e) { record("close:" + code(e)); };
    onLogout = [this](api::KChatSDK*, const api::Error& e) { record("logout:" + code(e)); };
    // A message with tag 7 that expires gives "timeout:7:32".
    onTimeout = [this](api::KChatSDK*, int64_t tag, const api::Error& e) {
      record("timeout:" + std::to_string(tag) + ":" + code(e));
    };
    // The record id is added only when there is one: "sendMsg:42:ok:10086-conv-bob-2" for an
    // answered message, "sendMsg:21:31" for one lost with the connection.
    onSendMsg = [this](api::KChatSDK*, int64_t tag, int64_t, const std::optional<std::string>& id,
                       const api::Error& e) {
      record("sendMsg:" + std::to_string(tag) + ":" + code(e) + (id ? ":" + *id : ""));
    };
    // Tells that the request was written, not that it was answered, so it has no result code.
    onSendPreBack = [this](api::KChatSDK*, int64_t tag) { record("preBack:" + std::to_string(tag)); };
    onSendFile = [this](api::KChatSDK*, int64_t tag, int64_t, const std::optional<std::string>& id,
                        const api::Error& e) {
      record("sendFile:" + std::to_string(tag) + ":" + code(e) + (id ? ":" + *id : ""));
    };
    onForward = [this](api::KChatSDK*, int64_t tag, int64_t, const std::optional<std::string>& id,
                       const api::Error& e) {
      record("forward:" + std::to_string(tag) + ":" + code(e) + (id ? ":" + *id : ""));
    };
    onGetFile = [this](api::KChatSDK*, const std::string& fid, int64_t tag, const api::Error& e) {
      record("getFile:" + std::to_string(tag) + ":" + code(e) + ":" + fid);
    };
    onFileProgress = [this](api::KChatSDK*, int64_t tag, uint32_t index, uint32_t limit, const api::Error&) {
      record("progress:" + std::to_string(tag) + ":" + std::to_string(index) + "/" + std::to_string(limit));
    };
    // "-" stands for nothing, as against an empty value.
    onCreateGroup = [this](api::KChatSDK*, const std::optional<api::Bytes>& c, int64_t tag, const api::Error& e) {
      // Nothing gives "createGroup:0:-:ok", while an empty group id gives "createGroup:0::ok".
      record("createGroup:" + std::to_string(tag) + ":" + c.value_or("-") + ":" + code(e));
    };
    onManageGroup = [this](api::KChatSDK*, const std::optional<api::Bytes>& c, int64_t tag, const api::Error& e) {
      // Only the size of the content is kept, so an empty value reads 0 and a missing one "-".
      record("manageGroup:" + std::to_string(tag) + ":" + (c ? std::to_string(c->size()) : "-") + ":" + code(e));
    };
    // This callback has no tag, so tests tell requests apart by group. A failed request has an
    // empty uid, as in "members:G$9$1::31".
    onGetGroupMembers = [this](api::KChatSDK*, const std::string& group, const std::string& uid, const api::Error& e) {
      record("members:" + group + ":" + uid + ":" + code(e));
    };
    onReceiveConfeneceCallback = [this](api::KChatSDK*, int64_t type, const std::string& from,
                                        const std::string& group, const std::string& room, const std::string& key,
                                        const std::optional<api::Users>& users,
                                        const std::optional<std::string>& start,
                                        const std::optional<std::string>& end, const api::Error& e) {
      // The fields keep their places even when empty: "conference:7:::::bob:::ok" has empty from,
      // group, room and key, then the users, then a start and end that are present but empty.
      // Missing ones would read "-". An error adds its description at the end.
      record("conference:" + std::to_string(type) + ":" + from + ":" + group + ":" + room + ":" + key + ":" +
             (users ? joined(*users) : "-") + ":" + start.value_or("-") + ":" + end.value_or("-") + ":" + code(e) +
             (e ? ":" + e->description : ""));
    };
    conferenceJoinedWith = [this](const std::string& r, const std::string& g, const api::Users& u) {
      record("joined:" + r + ":" + g + ":" + joined(u));
    };
    conferenceMutedWith = [this](const std::string& r, const std::string& g, const std::string& f,
                                 const api::Users& u) { record("muted:" + r + ":" + g + ":" + f + ":" + joined(u)); };
    conferenceUnmutedWith = [this](const std::string& r, const std::string& g, const std::string& f,
                                   const api::Users& u) {
      record("unmuted:" + r + ":" + g + ":" + f + ":" + joined(u));
    };
    conferenceKickedWith = [this](const std::string& r, const std::string& g, const std::string& f,
                                  const api::Users& u) { record("kicked:" + r + ":" + g + ":" + f + ":" + joined(u)); };
    conferenceLeftWith = [this](const std::string& r, const std::string& g, const api::Users& u) {
      record("left:" + r + ":" + g + ":" + joined(u));
    };
    // The time is already in seconds here: a pushed room event with time "2" is recorded as
    // "willEnd:r1:g1:120".
    conferenceWillbeEndWith = [this](const std::string& r, const std::string& g, int64_t seconds) {
      record("willEnd:" + r + ":" + g + ":" + std::to_string(seconds));
    };
    conferenceExpiredWithRoomID = [this](const std::string& r, const std::string& k) {
      record("expired:" + r + ":" + k);
    };
    liveHostLeaveWithUidRoomidDic = [this](const kit::Value& v) { record("hostLeave:" + v.toJson()); };
    onRecvNoticeMessage = [this](api::KChatSDK*, const std::string& from, int64_t type, const std::string& c) {
      record("notice:" + from + ":" + std::to_string(type) + ":" + c);
    };
    onUnreadNoticeCallback = [this](api::KChatSDK*, int64_t tag) { record("unreadNotice:" + std::to_string(tag)); };
    // The content comes last and only if present, so a prefix up to the code matches with or
    // without it.
    onAppService = [this](api::KChatSDK*, int64_t tag, const std::optional<api::Bytes>& c, const api::Error& e) {
      record("appService:" + std::to_string(tag) + ":" + code(e) + (c ? ":" + *c : ""));
    };
    onPushNotice = [this](api::KChatSDK*, const api::Bytes& c, const api::Error&) { record("pushNotice:" + c); };
    // Only the id is kept. The fixture counts delivered records by the "msg:" prefix, so changing
    // it would break that count.
    onRecvMsg = [this](api::KChatSDK*, const std::string& id, const std::string&, const std::string&, int64_t,
                       int64_t, const api::Bytes&, const api::Bytes&, const api::Error&) { record("msg:" + id); };
    // "groupMsg:" does not begin with "msg:", so a prefix count of one kind leaves out the other.
    onRecvGroupMsg = [this](api::KChatSDK*, const std::string& id, const std::string& group, const std::string&,
                            int64_t, int64_t, const api::Bytes&, const api::Bytes&, const api::Error&) {
      record("groupMsg:" + group + ":" + id);
    };
    missCallFromUser = [this](const std::string& user, int64_t time) {
      record("missCall:" + user + ":" + std::to_string(time));
    };
    onShortResponse = [this](api::KChatSDK*, const std::optional<std::string>& r, const std::string& id,
                             const api::Error& e) { record("short:" + id + ":" + code(e) + ":" + r.value_or("none")); };
    // The fraction becomes a whole percentage, cut off and not rounded: 0.5 gives 50 and 0.999
    // gives 99.
    onShortProgress = [this](float f, const std::string& id) {
      record("shortProgress:" + id + ":" + std::to_string(static_cast<int>(f * 100)));
    };
  }

  // Required
  void onkchatAuth(api::KChatSDK*, const std::optional<kit::Value>&, const api::Error& e) override {
    // The description is stored before the line is recorded, so a test woken by the "auth:" line
    // finds it in authTexts. The lock must end with this block, because record takes the same
    // non-recursive mutex.
    if (e) {
      std::lock_guard lock(mutex_);
      authTexts_.push_back(e->description);
    }
    record(e ? "auth:" + std::to_string(e->code) : "auth:ok");
  }
  // The descriptions of the sign-in errors heard, in order.
  std::vector<std::string> authTexts() const {
    std::lock_guard lock(mutex_);
    return authTexts_;
  }

  // Runs on the callback queue after each recorded line.
  std::function<void(const std::string&)> onLine;

  // An empty error means success, which reads "ok".
  static std::string code(const api::Error& e) { return e ? std::to_string(e->code) : "ok"; }
  // Joins with commas, so bob and carol give "bob,carol" and an empty list gives an empty string.
  static std::string joined(const api::Users& users) {
    std::string out;
    for (const auto& u : users) out += (out.empty() ? "" : ",") + u;
    return out;
  }
  // Returns a copy, so the caller can walk it while callbacks go on adding lines.
  std::vector<std::string> lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  size_t count(const std::string& line) const {
    std::lock_guard lock(mutex_);
    return countLocked([&](const std::string& l) { return l == line; });
  }
  // rfind from position 0 can match only at the start of the line. End a tag with its colon:
  // "sendMsg:2" would also count the lines of tag 21.
  size_t countPrefix(const std::string& prefix) const {
    std::lock_guard lock(mutex_);
    return countLocked([&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
  }
  // Counts from the delegate's construction, not from this call, so times = 2 means two such lines
  // in total. Returns false if the limit passes first.
  bool waitFor(const std::string& line, size_t times = 1, std::chrono::seconds limit = std::chrono::seconds(30)) {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, limit, [&] { return countLocked([&](const std::string& l) { return l == line; }) >= times; });
  }
  bool waitForPrefix(const std::string& prefix, size_t times, std::chrono::seconds limit = std::chrono::seconds(60)) {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, limit, [&] {
      return countLocked([&](const std::string& l) { return l.rfind(prefix, 0) == 0; }) >= times;
    });
  }
  // Takes no lock itself, as lines() does; calling it with mutex_ held would deadlock.
  std::string dump() const {
    std::string out;
    for (const auto& l : lines()) out += l + "\n";
    return out;
  }

 private:
  // The caller must hold mutex_. The match runs under that lock, so it must not call the public
  // readers.
  size_t countLocked(const std::function<bool(const std::string&)>& match) const {
    size_t n = 0;
    for (const auto& l : lines_) n += match(l);
    return n;
  }
  void record(std::string line) {
    {
      std::lock_guard lock(mutex_);
      lines_.push_back(line);
    }
    // All waiters are woken because they share one condition variable but may wait for different
    // lines.
    cv_.notify_all();
    // Called without the lock, so the hook may use the counts and lines(). A waiter can return
    // before the hook has finished.
    if (onLine) onLine(line);
  }
  // Guards lines_ and authTexts_, but not onLine, which should be set before callbacks start.
  // Mutable so that the const readers can lock it.
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<std::string> lines_;
  std::vector<std::string> authTexts_;
};

}  // namespace messaging::session::testing
