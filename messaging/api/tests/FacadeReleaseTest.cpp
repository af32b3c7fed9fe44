// The host lets the facade go from inside an answer of every kind: by
// unInitkchat, by purgeSharedInstance (which drops the last reference there)
// and by dropping its own last reference after a purge; with a session
// callback due (pushed by the gateway just before, and, for an answer on the
// main run loop, under way on the callback queue and held there by the host
// until the release has returned) and without. Each release returns (a real-
// time watchdog ends the process otherwise), the released run tells nothing
// more, keeps no connection and sets nothing up again at the gateway (no
// token request, connection or handshake in its record), and a new run signs
// in. The answers walk the delegate's own list of slots: each slot is told
// by at least one row, a received record of every route among them. There
// the host lets go inside the first of five records, and the gateway's
// record of the keys the client sent is held against what the host heard:
// no record is marked read that the host was not told, and the new run is
// told the rest.
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include "kit/crypto/Crypto.h"
#include "kit/foundation/NotificationCenter.h"
#include "messaging/session/KWSessionManager.h"

#include "messaging/api/tests/FacadeFixture.h"
#include "messaging/api/tests/Watchdog.h"

namespace messaging::api {
namespace {

using namespace std::chrono_literals;
using testing::FacadeProbe;
using testing::GatewayStandIn;
using testing::Watchdog;

// How long the host waits, inside an answer on the main run loop, for the
// due callback to be under way on the callback queue before it releases
// anyway (a client that holds a lock across that answer never lets it in).
constexpr auto kDuePatience = 5s;
// How long a released call may take before the process ends: a deadlock.
constexpr auto kReleasePatience = 20s;
// How long a whole row may take.
constexpr auto kRowPatience = 120s;

std::string code(const Error& e) { return e ? std::to_string(e->code) : "ok"; }

// Hears every answer kind as one line; runs a piece of work inside the first
// callback whose line begins as given; and holds the pushed notice "due" in
// its callback until told that the release has returned.
class AnswerHost final : public KChatSDKDelegate {
 public:
  AnswerHost() {
    onConnected = [this](KChatSDK*) { heard("connected"); };
    onDisconnect = [this](KChatSDK*, const Error&) { heard("disconnect"); };
    onConnectState = [this](KChatSDK*, int64_t s) { heard("state:" + std::to_string(s)); };
    onTimeout = [this](KChatSDK*, int64_t tag, const Error& e) {
      heard("timeout:" + std::to_string(tag) + ":" + code(e));
    };
    onSendMsg = [this](KChatSDK*, int64_t tag, int64_t, const std::optional<std::string>&, const Error& e) {
      heard("sendMsg:" + std::to_string(tag) + ":" + code(e));
    };
    onSendFile = [this](KChatSDK*, int64_t tag, int64_t, const std::optional<std::string>&, const Error& e) {
      heard("sendFile:" + std::to_string(tag) + ":" + code(e));
    };
    onFileProgress = [this](KChatSDK*, int64_t tag, uint32_t index, uint32_t, const Error&) {
      heard("progress:" + std::to_string(tag) + ":" + std::to_string(index));
    };
    onGetFile = [this](KChatSDK*, const std::string&, int64_t tag, const Error& e) {
      heard("getFile:" + std::to_string(tag) + ":" + code(e));
    };
    onCreateGroup = [this](KChatSDK*, const std::optional<Bytes>&, int64_t tag, const Error& e) {
      heard("createGroup:" + std::to_string(tag) + ":" + code(e));
    };
    onUnreadNoticeCallback = [this](KChatSDK*, int64_t tag) { heard("unreadNotice:" + std::to_string(tag)); };
    onRecvNoticeMessage = [this](KChatSDK*, const std::string& from, int64_t, const std::string&) {
      heard("noticeMessage:" + from);
    };
    onReceiveConfeneceCallback = [this](KChatSDK*, int64_t type, const std::string& from, const std::string&,
                                        const std::string&, const std::string&, const std::optional<Users>&,
                                        const std::optional<std::string>&, const std::optional<std::string>&,
                                        const Error& e) {
      heard("conference:" + std::to_string(type) + ":" + code(e) + ":" + from);
    };
    onAppService = [this](KChatSDK*, int64_t tag, const std::optional<Bytes>&, const Error& e) {
      heard("appService:" + std::to_string(tag) + ":" + code(e));
    };
    onShortResponse = [this](KChatSDK*, const std::optional<std::string>&, const std::string& id, const Error& e) {
      heard("short:" + id + ":" + code(e));
    };
    onPushNotice = [this](KChatSDK*, const Bytes& content, const Error&) {
      heard("notice:" + content);
      if (content == kDue) holdWhileReleasing();
    };
    // Every other slot is heard as its name and its arguments' texts.
#define VT_HEAR_SLOT(name) hearAs(name, #name);
    VT_KCHAT_DELEGATE_SLOTS(VT_HEAR_SLOT)
#undef VT_HEAR_SLOT
  }
  void onkchatAuth(KChatSDK*, const std::optional<kit::Value>&, const Error& error) override {
    heard("auth:" + code(error));
  }

  static constexpr const char* kDue = "due";

  // The text of a callback's argument in a heard line (none for the facade
  // and for lists).
  template <class T>
  static std::string textOf(const T& v) {
    using D = std::decay_t<T>;
    if constexpr (std::is_same_v<D, std::string>)
      return v;
    else if constexpr (std::is_same_v<D, std::optional<std::string>>)
      return v.value_or("-");
    else if constexpr (std::is_same_v<D, Error>)
      return code(v);
    else if constexpr (std::is_arithmetic_v<D>)
      return std::to_string(v);
    else
      return "";
  }
  // A slot the host has not filled is heard as "<slot>:<argument>:...".
  template <class... Args>
  void hearAs(std::function<void(Args...)>& slot, const char* name) {
    if (slot) return;
    slot = [this, name](Args... args) {
      std::string line = name;
      ((line += ":" + textOf(args)), ...);
      heard(line);
    };
  }

  void heard(const std::string& line) {
    std::function<void()> work;
    {
      std::lock_guard lock(mutex_);
      lines_.push_back(line);
      if (work_ && line.rfind(prefix_, 0) == 0) work = std::exchange(work_, {});
    }
    if (work) work();
  }
  void hookOnce(std::string prefix, std::function<void()> work) {
    std::lock_guard lock(mutex_);
    prefix_ = std::move(prefix);
    work_ = std::move(work);
  }
  std::vector<std::string> lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  bool heardPrefix(const std::string& prefix) const {
    std::lock_guard lock(mutex_);
    return std::any_of(lines_.begin(), lines_.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
  }
  size_t count(const std::string& line) const {
    std::lock_guard lock(mutex_);
    return static_cast<size_t>(std::count(lines_.begin(), lines_.end(), line));
  }
  // The release has returned: the due notice's callback may end.
  void releaseReturned() {
    std::lock_guard lock(mutex_);
    releaseReturned_ = true;
    changed_.notify_all();
  }

 private:
  // The due callback stays under way, its queue waiting, until the release
  // made in the other thread's answer has returned (bounded: a release that
  // never returns is the watchdog's to report).
  void holdWhileReleasing() {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, kReleasePatience + 5s, [this] { return releaseReturned_; });
  }

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> lines_;
  std::string prefix_;
  std::function<void()> work_;
  bool releaseReturned_ = false;
};

enum class How { UnInit, Purge, Release };
const char* howText(How how) {
  switch (how) {
    case How::UnInit: return "unInitkchat";
    case How::Purge: return "purgeSharedInstance";
    case How::Release: return "the host's last reference dropped after a purge";
  }
  return "?";
}

class FacadeReleaseTest : public testing::FacadeFixture {
 protected:
  // An answer kind: the line its callback is heard as, where it comes, and
  // how a signed-in host asks for it.
  // A route of the received records: five records put in a folder of the
  // signed-in user's and announced by the gateway, each known by a mark its
  // callback carries (its message id, or a text in its content).
  struct Records {
    std::string folder;
    int kind;
    enum class Mark { MessageId, Content, GroupOperation, Conference } mark;
    bool voice;  // with a span id and a sequence number
  };
  using Ask = std::function<void(FacadeReleaseTest&, KChatSDK&, const std::shared_ptr<AnswerHost>&)>;
  struct Kind {
    const char* name;
    const char* line;  // the prefix of the line the release is made inside
    bool onMainLoop;   // answered on the main run loop, else on the session's queues
    Ask ask;           // none: the sign-in
    const char* slot;  // the delegate's slot it is told through; none: onkchatAuth or a completion handler
    std::optional<Records> records;
  };
  static constexpr int kRouteRecords = 5;

  // Runs the main run loop (the HTTP answers come there) until `done`, 30 s at most.
  static bool pumpUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 3000 && !done(); ++i)
      kit::RunLoop::main().runUntil([] { return false; }, std::chrono::milliseconds(10));
    return done();
  }
  int gatewayConnections() const {
    const auto state = kit::Value::parseJson(gateway_->control(R"({"command": "state"})"));
    return state.ok() ? static_cast<int>(state.value()["connections"].intOr(-1)) : -1;
  }
  std::string writeFile(const std::string& name, size_t size) const {
    std::ofstream(dir_ / name, std::ios::binary) << std::string(size, 'f');
    return (dir_ / name).string();
  }
  // The gateway's record since `from` of what sets a client up: token
  // requests, connections and handshakes.
  std::vector<std::string> setUpSince(size_t from) const {
    std::vector<std::string> out;
    for (const auto& e : gateway_->journalSince(from)) {
      const std::string event = e["event"].textOr("");
      if (event == "token" || event == "connect" || event == "handshake") out.push_back(e.toJson());
    }
    return out;
  }

  // A record a row put in place: its place in its folder (from 0; the
  // folder may hold records of earlier rows) and the mark it is heard by.
  struct Put {
    size_t place;
    std::string mark;
  };
  // The five records of a route, put in its folder.
  std::vector<Put> putRecords(const Records& r) {
    std::vector<Put> puts;
    for (int i = 1; i <= kRouteRecords; ++i) {
      const std::string mark = "mark-" + std::to_string(i);
      std::string content = mark;
      if (r.mark == Records::Mark::GroupOperation) {
        wire::GroupOperation op;
        op.set_groupid("g7");
        op.set_type(std::string(1, '\x01'));
        op.set_username("bob");
        op.set_extend(mark);
        content = op.SerializeAsString();
      } else if (r.mark == Records::Mark::Conference) {
        content = kit::Value::object({{"cmd", "3"}, {"from", mark}, {"groupid", "g7"},
                                      {"room", kit::Value::object({{"id", "r7"}, {"key", "k7"}})}})
                      .toJson();
      }
      kit::Value command = kit::Value::object({{"command", "add_record"}, {"folder", r.folder}, {"type", r.kind},
                                               {"from", "bob"}, {"time", 1700000000 + i},
                                               {"content_b64", kit::crypto::base64Encode(content)}});
      if (r.voice) {
        command.members().emplace_back("spanId", "span-7");
        command.members().emplace_back("sequenceNo", i);
      }
      // The gateway names a record "<folder>-<its place from 1>".
      const auto added = kit::Value::parseJson(gateway_->control(command.toJson()));
      const std::string index = added.ok() ? added.value()["index"].textOr("") : "";
      const size_t place = std::stoul("0" + index.substr(index.rfind('-') + 1)) - 1;
      puts.push_back({place, r.mark == Records::Mark::MessageId ? index : mark});
    }
    return puts;
  }
  void announce(const Records& r) const {
    gateway_->control(kit::Value::object({{"command", "notice"}, {"folders", kit::Value::array({r.folder})}}).toJson());
  }
  // Whether `host` heard the record `mark` through the route's callback.
  static bool heardRecord(const AnswerHost& host, const Kind& kind, const std::string& mark) {
    for (const auto& line : host.lines()) {
      if (line.rfind(kind.line, 0) != 0) continue;
      std::stringstream fields(line);
      for (std::string field; std::getline(fields, field, ':');)
        if (field == mark) return true;
    }
    return false;
  }
  // How far the gateway holds the route's folder read: the place the last
  // key the client sent for it names (the stand-in's keys are "p<place>").
  size_t readMark(const Records& r, size_t from) const {
    size_t mark = 0;
    for (const auto& e : gateway_->journalSince(from)) {
      if (e["event"].textOr("") != "sync" || e["folder"].textOr("") != r.folder) continue;
      std::string key = e["key"].textOr("");
      while (!key.empty() && key.back() == '.') key.pop_back();
      if (key.size() > 1 && key[0] == 'p') mark = std::stoul(key.substr(1));
    }
    return mark;
  }

  // The host lets the facade go `how`: its own reference to it is `hostsOwn`.
  static void letGo(How how, KChatSDK& facade, std::shared_ptr<KChatSDK>& hostsOwn) {
    switch (how) {
      case How::UnInit: facade.unInitkchat(); break;
      case How::Purge: KChatSDK::purgeSharedInstance(); break;
      case How::Release:
        KChatSDK::purgeSharedInstance();
        hostsOwn.reset();
        break;
    }
  }
  // Once let go, the facade's queues have run what they held: for a purge,
  // the facade has ended and let the host's delegate go.
  static bool ended(How how, KChatSDK& facade, const std::weak_ptr<KChatSDK>& gone,
                    const std::shared_ptr<AnswerHost>& host) {
    if (how != How::UnInit) return pumpUntil([&] { return gone.expired() && host.use_count() == 1; });
    FacadeProbe::drain(facade);
    return true;
  }

  // A new facade, the gateway's record and connections cleared, set up with
  // `host` and, when asked, signed in; answers what went wrong.
  std::string freshRun(const std::shared_ptr<AnswerHost>& host, bool signIn) {
    sdk_.reset();
    KChatSDK::purgeSharedInstance();
    gateway_->control(R"({"command": "reset"})");
    if (!waitFor([&] { return gatewayConnections() == 0; })) return "the gateway kept a connection of the last row";
    sdk_ = KChatSDK::sharedInstance();
    sdk_->setAnalytics(analytics_, analytics_);
    const std::string cache = (dir_ / "cache").string();
    std::filesystem::create_directories(cache);
    Error error;
    if (!sdk_->init(cache, 1, "ch", "client-1", "1.0", "EN", host, &error)) return "init failed";
    if (!signIn) return "";
    if (!sdk_->kchatLogin(GatewayStandIn::kUser, GatewayStandIn::kPassword, false, 10, &error))
      return "the sign-in was refused";
    if (!pumpUntil([&] { return sdk_->isRunning(nullptr); })) return "never signed in";
    FacadeProbe::drain(*sdk_);
    return "";
  }

  // One row: a signed-in run released from inside the answer of `kind`;
  // answers what went wrong, empty when nothing did.
  std::string row(const Kind& kind, How how, bool due) {
    const std::string name = rowName(kind, how, due);
    // Whatever waits for ever in the row (the facade's end after the answer
    // has returned, say) ends the process with the row's name.
    Watchdog rowWatchdog(name + " (the row)", kRowPatience);
    auto first = std::make_shared<AnswerHost>();
    const bool signInAnswer = !kind.ask;
    if (auto failure = freshRun(first, !signInAnswer); !failure.empty()) return failure;
    const std::string cache = (dir_ / "cache").string();
    Error error;

    // The facade as the host holds it: for a purge, only the shared instance
    // does, so that the purge drops the last reference; for a release, the
    // host's own reference is the other one, dropped after the purge.
    KChatSDK* facade = sdk_.get();
    std::weak_ptr<KChatSDK> gone = sdk_;
    std::shared_ptr<KChatSDK> hostsOwn;
    if (how == How::Release) hostsOwn = sdk_;
    if (how != How::UnInit) sdk_.reset();

    std::atomic<bool> returned{false};
    first->hookOnce(kind.line, [&, name] {
      Watchdog watchdog(name, kReleasePatience);
      if (due) {
        gateway_->control(R"({"command": "push", "sort": 276, "content": "due"})");
        // On the main run loop the due callback comes on the callback queue
        // meanwhile; on a session queue it waits behind this one.
        if (kind.onMainLoop) {
          const auto end = std::chrono::steady_clock::now() + kDuePatience;
          while (!first->count("notice:due") && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(1ms);
        }
      }
      letGo(how, *facade, hostsOwn);
      watchdog.done();
      first->releaseReturned();
      returned = true;
    });
    const size_t rowStart = gateway_->journalCount();
    puts_.clear();
    if (signInAnswer)
      facade->kchatLogin(GatewayStandIn::kUser, GatewayStandIn::kPassword, false, 10, &error);
    else
      kind.ask(*this, *facade, first);
    if (!pumpUntil([&] { return returned.load(); })) return "the answer never came\n" + heard(*first);
    if (due && kind.onMainLoop && first->count("notice:due") != 1)
      return "the due callback was not under way during the release\n" + heard(*first);

    // Once its queues have run what they held (the facade ended, for a
    // purge), the released run tells nothing more and sets nothing up again,
    // however long the clock runs on.
    if (!pumpUntil([&] { return gatewayConnections() == 0; })) return "the released run kept its connection";
    if (!ended(how, *facade, gone, first)) return "the purged facade never ended";
    const size_t told = first->lines().size();
    const size_t journalled = gateway_->journalCount();
    clock_->advance(2min);
    // What the clock set off: the queues' work, and the main run loop's.
    if (how == How::UnInit) FacadeProbe::drain(*facade);
    kit::RunLoop::main().runUntil([] { return false; }, 20ms);
    if (auto again = setUpSince(journalled); !again.empty())
      return "the released run set itself up again at the gateway: " + again.front();
    // No record is held read at the gateway that the host was not told.
    if (kind.records) {
      const size_t read = readMark(*kind.records, rowStart);
      for (const Put& put : puts_)
        if (put.place < read && !heardRecord(*first, kind, put.mark))
          return "the gateway holds " + put.mark + " read (the client sent the key of place " + std::to_string(read) +
                 "), but the host was never told it\n" + heard(*first);
    }

    // A new run signs in; the old one hears nothing of it.
    if (how != How::UnInit) {
      sdk_ = KChatSDK::sharedInstance();
      sdk_->setAnalytics(analytics_, analytics_);
      facade = sdk_.get();
    }
    auto second = std::make_shared<AnswerHost>();
    if (!facade->init(cache, 1, "ch", "client-1", "1.0", "EN", second, &error)) return "the new run's init failed";
    if (!facade->kchatLogin(GatewayStandIn::kUser, GatewayStandIn::kPassword, false, 10, &error))
      return "the new run's sign-in was refused";
    if (!pumpUntil([&] { return second->count("auth:ok") == 1; })) return "the new run never signed in";
    // What the released run was not told comes to the new one.
    if (kind.records) {
      announce(*kind.records);
      auto lost = [&] {
        std::string out;
        for (const Put& put : puts_)
          if (!heardRecord(*first, kind, put.mark) && !heardRecord(*second, kind, put.mark)) out += " " + put.mark;
        return out;
      };
      if (!pumpUntil([&] { return lost().empty(); }))
        return "records never told:" + lost() + "\nfirst " + heard(*first) + "\nsecond " + heard(*second);
    }
    gateway_->control(R"({"command": "push", "sort": 276, "content": "after"})");
    if (!pumpUntil([&] { return second->count("notice:after") == 1; })) return "the new run heard no notice";
    if (gatewayConnections() != 1) return "the gateway holds " + std::to_string(gatewayConnections()) + " connections";
    if (first->lines().size() != told) return "the released run told more\n" + heard(*first);
    return "";
  }

  static std::string rowName(const Kind& kind, How how, bool due) {
    return std::string(kind.name) + ", " + howText(how) + (due ? ", a callback due" : ", no callback due");
  }
  static std::string heard(const AnswerHost& host) {
    std::string out = "heard:";
    for (const auto& line : host.lines()) out += " " + line;
    return out;
  }

  // Every answer kind a host meets: at least one for each slot of the
  // delegate, a received record of every route among them.
  std::vector<Kind> kinds() {
    std::vector<Kind> out = {
        {"sign-in answer", "auth:", false, nullptr, nullptr, std::nullopt},
        {"message answer", "sendMsg:5:", false,
         [](FacadeReleaseTest&, KChatSDK& s, const std::shared_ptr<AnswerHost>&) {
           EXPECT_TRUE(s.kchatSendMsg("bob", "hi", "", 5, 1, 1, 10, nullptr));
         }, "onSendMsg", std::nullopt},
        {"voice answer", "sendMsg:6:", false,
         [](FacadeReleaseTest&, KChatSDK& s, const std::shared_ptr<AnswerHost>&) {
           EXPECT_TRUE(s.kchatSendVoice("bob", s.getVoiceSpanId("bob"), 1, "amr", "", 6, 1, 10, nullptr));
         }, "onSendMsg", std::nullopt},
        {"file progress", "progress:7:", false,
         [](FacadeReleaseTest& t, KChatSDK& s, const std::shared_ptr<AnswerHost>&) {
           EXPECT_TRUE(s.kchatSendFile("bob", std::nullopt, t.writeFile("up.bin", 120'000), "", 1, 7, 3, 1, 30, nullptr));
         }, "onFileProgress", std::nullopt},
        {"file sent", "sendFile:8:", false,
         [](FacadeReleaseTest& t, KChatSDK& s, const std::shared_ptr<AnswerHost>&) {
           EXPECT_TRUE(s.kchatSendFile("bob", std::nullopt, t.writeFile("up.bin", 120'000), "", 1, 8, 3, 1, 30, nullptr));
         }, "onSendFile", std::nullopt},
        {"file got", "getFile:9:", false,
         [](FacadeReleaseTest& t, KChatSDK& s, const std::shared_ptr<AnswerHost>&) {
           t.gateway_->control(R"({"command": "add_file", "fid": "got", "size": 120000, "piecesize": 51200})");
           EXPECT_TRUE(s.kchatGetFile("got", 120'000, 9, 30, nullptr));
         }, "onGetFile", std::nullopt},
        {"group answer", "createGroup:10:", false,
         [](FacadeReleaseTest&, KChatSDK& s, const std::shared_ptr<AnswerHost>&) {
           EXPECT_TRUE(s.kchatCreateGroup({"bob"}, 10, 10, nullptr));
         }, "onCreateGroup", std::nullopt},
        {"unread-number notice answer", "unreadNotice:", false,
         [](FacadeReleaseTest&, KChatSDK& s, const std::shared_ptr<AnswerHost>&) {
           EXPECT_TRUE(s.kchatSetUnreadNumber(5, 11, nullptr));
         }, "onUnreadNoticeCallback", std::nullopt},
        {"notice message answer", "noticeMessage:", false,
         [](FacadeReleaseTest&, KChatSDK& s, const std::shared_ptr<AnswerHost>&) {
           EXPECT_TRUE(s.kchatSendNoticeMessage("bob", 1, "hi", nullptr));
         }, "onRecvNoticeMessage", std::nullopt},
        {"conference answer", "conference:", false,
         [](FacadeReleaseTest&, KChatSDK& s, const std::shared_ptr<AnswerHost>&) {
           EXPECT_TRUE(s.kchatConferenceRequestRoomWithGroupID("g1", "", nullptr));
         }, "onReceiveConfeneceCallback", std::nullopt},
        {"service packet answer", "appService:12:", false,
         [](FacadeReleaseTest&, KChatSDK& s, const std::shared_ptr<AnswerHost>&) {
           EXPECT_TRUE(s.dormaCommonWithJson(R"({"op":"x"})", "", 12, 10, nullptr));
         }, "onAppService", std::nullopt},
        {"pushed notice", "notice:answer", false,
         [](FacadeReleaseTest& t, KChatSDK&, const std::shared_ptr<AnswerHost>&) {
           t.gateway_->control(R"({"command": "push", "sort": 276, "content": "answer"})");
         }, "onPushNotice", std::nullopt},
        {"disconnect", "disconnect", false,
         [](FacadeReleaseTest& t, KChatSDK&, const std::shared_ptr<AnswerHost>&) {
           t.gateway_->control(R"({"command": "close"})");
         }, "onDisconnect", std::nullopt},
        {"connection state", "state:", false,
         [](FacadeReleaseTest& t, KChatSDK&, const std::shared_ptr<AnswerHost>&) {
           t.gateway_->control(R"({"command": "close"})");
         }, "onConnectState", std::nullopt},
        {"short-request answer", "short:13:", true,
         [](FacadeReleaseTest&, KChatSDK& s, const std::shared_ptr<AnswerHost>&) {
           s.dormaShortRequest("/echo", "POST", "a=1", 13, 10, std::nullopt, std::nullopt, {}, nullptr);
         }, "onShortResponse", std::nullopt},
        {"service call answer", "serviceCall:", true,
         [](FacadeReleaseTest&, KChatSDK& s, const std::shared_ptr<AnswerHost>& host) {
           s.serviceCalls().getUserGroupsWithCompletionHandler(
               [weak = std::weak_ptr<AnswerHost>(host)](const std::optional<kit::Value>&, const Error& e) {
                 if (auto h = weak.lock()) h->heard("serviceCall:" + code(e));
               });
         }, nullptr, std::nullopt},
        {"chat-room answer", "roomCall:", true,
         [](FacadeReleaseTest&, KChatSDK& s, const std::shared_ptr<AnswerHost>& host) {
           s.chatRoomCalls().chatRoomGetMembers(
               "r100", [weak = std::weak_ptr<AnswerHost>(host)](const std::optional<kit::Value>&, const Error& e) {
                 if (auto h = weak.lock()) h->heard("roomCall:" + code(e));
               });
         }, nullptr, std::nullopt},
        {"connected again", "connected", false,
         [](FacadeReleaseTest& t, KChatSDK& s, const std::shared_ptr<AnswerHost>& host) {
           t.gateway_->control(R"({"command": "close"})");
           pumpUntil([&] { return host->count("disconnect") > 0; });
           s.kchatReconnect();
         }, "onConnected", std::nullopt},
        {"close answer", "onClose:", false,
         [](FacadeReleaseTest&, KChatSDK& s, const std::shared_ptr<AnswerHost>&) { s.kchatClose(10); },
         "onClose", std::nullopt},
        {"logout answer", "onLogout:", false,
         [](FacadeReleaseTest&, KChatSDK& s, const std::shared_ptr<AnswerHost>&) { s.kchatLogout(10); },
         "onLogout", std::nullopt},
        {"keep-alive answer", "onKeepAlive:", false,
         [](FacadeReleaseTest&, KChatSDK& s, const std::shared_ptr<AnswerHost>&) { s.kchatKeepAlive(10); },
         "onKeepAlive", std::nullopt},
        {"pre-close answer", "onPreClose:", false,
         [](FacadeReleaseTest&, KChatSDK& s, const std::shared_ptr<AnswerHost>&) { s.kchatPreClose(10); },
         "onPreClose", std::nullopt},
        {"write confirmation", "onSendPreBack:", false,
         [](FacadeReleaseTest&, KChatSDK& s, const std::shared_ptr<AnswerHost>&) {
           EXPECT_TRUE(s.kchatSendMsg("bob", "hi", "", 15, 1, 1, 10, nullptr));
         }, "onSendPreBack", std::nullopt},
        {"time-out", "timeout:17:", false,
         [](FacadeReleaseTest& t, KChatSDK& s, const std::shared_ptr<AnswerHost>& host) {
           // Held by a stalled gateway past its time; the gateway lets its
           // answers flow again once the time-out was told.
           t.gateway_->control(R"({"command": "stall"})");
           const size_t before = t.gateway_->journalCount("stalled_frame");
           EXPECT_TRUE(s.kchatSendMsg("bob", "hi", "", 17, 1, 1, 1, nullptr));
           // Its timer runs from its send: the clock moves once the gateway holds it.
           pumpUntil([&] { return t.gateway_->journalCount("stalled_frame") > before; });
           t.clock_->advance(2s);
           pumpUntil([&] { return host->heardPrefix("timeout:17:"); });
           t.gateway_->control(R"({"command": "stall", "on": false})");
         }, "onTimeout", std::nullopt},
        {"forward answer", "onForward:", false,
         [](FacadeReleaseTest& t, KChatSDK& s, const std::shared_ptr<AnswerHost>&) {
           s.kchatForwardFileWithThumbnail("carol", "held", "", t.writeFile("nail.jpg", 300), "x", 34, 4, 1, 1000,
                                           51'200, 60, nullptr);
         }, "onForward", std::nullopt},
        {"group management answer", "onManageGroup:", false,
         [](FacadeReleaseTest&, KChatSDK& s, const std::shared_ptr<AnswerHost>&) {
           EXPECT_TRUE(s.kchatManageGroup("99", {"erin"}, 1, 22, 10, nullptr));
         }, "onManageGroup", std::nullopt},
        {"unread numbers", "onRecvUnreadNumber:", false,
         [](FacadeReleaseTest& t, KChatSDK& s, const std::shared_ptr<AnswerHost>& host) {
           // A folder with unread records: the unread query after the
           // reconnection answers numbers.
           t.gateway_->control(R"({"command": "add_records", "folder": "10086-conv-dan", "count": 1})");
           t.gateway_->control(R"({"command": "close"})");
           pumpUntil([&] { return host->count("disconnect") > 0; });
           s.kchatReconnect();
         }, "onRecvUnreadNumber", std::nullopt},
        {"blocked groups' unread numbers", "onRecvUnreadNumberWithBlockGroup:", false,
         [](FacadeReleaseTest& t, KChatSDK&, const std::shared_ptr<AnswerHost>&) {
           wire::GetItemUnreadResp notice;
           auto* unread = notice.add_unread();
           unread->set_folderid(std::string(GatewayStandIn::kUid) + "-grou-G$g8$1");
           unread->set_num(2);
           unread->set_type("shield");
           unread->set_time(5);
           t.gateway_->control(kit::Value::object({{"command", "push"}, {"sort", 257},
                                                   {"content_hex", kit::crypto::toHex(kit::crypto::bytesOf(notice.SerializeAsString()))}})
                                   .toJson());
         }, "onRecvUnreadNumberWithBlockGroup", std::nullopt},
        {"short-request progress", "onShortProgress:", true,
         [](FacadeReleaseTest& t, KChatSDK& s, const std::shared_ptr<AnswerHost>&) {
           s.dormaShortRequest("HTTP://127.0.0.1:" + std::to_string(t.gateway_->http()) + "/groupapply/add", "POST",
                               "gid=g9", 16, 10, "pic", std::string("\x89PNG", 4), {}, nullptr);
         }, "onShortProgress", std::nullopt},
        {"conference expiry", "conferenceExpiredWithRoomID:", false,
         [](FacadeReleaseTest& t, KChatSDK&, const std::shared_ptr<AnswerHost>&) {
           t.gateway_->control(R"({"command": "push", "sort": 257, "callbackId": "24", )"
                               R"("text": "{\"room\": {\"id\": \"r7\", \"key\": \"k7\"}}"})");
         }, "conferenceExpiredWithRoomID", std::nullopt},
        {"missed call", "missCallFromUser:", false,
         [](FacadeReleaseTest&, KChatSDK&, const std::shared_ptr<AnswerHost>&) {
           // As the SIP relay tells of an invitation that came too late.
           kit::NotificationCenter::defaultCenter().post(
               session::KWSessionManager::kMissCallNotification, kit::Value(),
               kit::Value::object({{"fromUid", "bob"}, {"time", "1700000000"}}));
         }, "missCallFromUser", std::nullopt},
    };
    // The room's events, each to its own slot.
    struct RoomEvent {
      const char* type;
      const char* slot;
      const char* line;
      bool onMainLoop;
    };
    static const RoomEvent kRoomEvents[] = {
        {"1", "conferenceJoinedWith", "conferenceJoinedWith:", false},
        {"2", "conferenceMutedWith", "conferenceMutedWith:", false},
        {"3", "conferenceUnmutedWith", "conferenceUnmutedWith:", false},
        {"4", "conferenceKickedWith", "conferenceKickedWith:", false},
        {"5", "conferenceLeftWith", "conferenceLeftWith:", false},
        {"6", "conferenceWillbeEndWith", "conferenceWillbeEndWith:", false},
        {"lm", "liveHostLeaveWithUidRoomidDic", "liveHostLeaveWithUidRoomidDic:", true},
    };
    for (const RoomEvent& e : kRoomEvents) {
      const std::string content =
          kit::Value::object({{"cmd", "8"}, {"from", "bob"},
                              {"content", kit::Value::object({{"type", e.type}, {"roomid", "r7"}, {"groupid", "g7"},
                                                              {"opuid", kit::Value::array({"bob"})}, {"time", "5"},
                                                              {"uid", "bob"}})}})
              .toJson();
      out.push_back({e.slot, e.line, e.onMainLoop,
                     [content](FacadeReleaseTest& t, KChatSDK&, const std::shared_ptr<AnswerHost>&) {
                       t.gateway_->control(kit::Value::object({{"command", "push"}, {"sort", 257},
                                                               {"callbackId", "26"}, {"content", content}})
                                               .toJson());
                     },
                     e.slot, std::nullopt});
    }
    // Every route of the received records, in folders of the signed-in user.
    const std::string uid = GatewayStandIn::kUid;
    const std::string conv = uid + "-conv-bob", group = uid + "-grou-G$g7$1";
    using Mark = Records::Mark;
    struct Route {
      const char* name;
      const char* line;
      const char* slot;
      Records records;
    };
    const Route routes[] = {
        {"received message", "onRecvMsg:", "onRecvMsg", {conv, 1, Mark::MessageId, false}},
        {"received group message", "onRecvGroupMsg:", "onRecvGroupMsg", {group, 1, Mark::MessageId, false}},
        {"received chat-room record", "onRecvChatRoomMsg:", "onRecvChatRoomMsg",
         {uid + "-room-r7", 1, Mark::MessageId, false}},
        {"received subscription record", "onRecvSubscribeMsg:", "onRecvSubscribeMsg",
         {uid + "-sub-news", 1, Mark::MessageId, false}},
        {"received voice", "onRecvVoice:", "onRecvVoice", {conv, 2, Mark::MessageId, true}},
        {"received group voice", "onRecvGroupVoice:", "onRecvGroupVoice", {group, 2, Mark::MessageId, true}},
        {"received file", "onRecvFile:", "onRecvFile", {conv, 3, Mark::MessageId, false}},
        {"received group file", "onRecvGroupFile:", "onRecvGroupFile", {group, 3, Mark::MessageId, false}},
        {"received contact address", "onContactAddress:", "onContactAddress",
         {uid + "-conv-contact", 1, Mark::Content, false}},
        {"received system notice", "onSystemNotice:", "onSystemNotice",
         {uid + "-system-conv-news", 1, Mark::Content, false}},
        {"received group operation", "onGroupOperation:", "onGroupOperation",
         {group, 7, Mark::GroupOperation, false}},
        {"received member list", "onGetGroupMembers:", "onGetGroupMembers",
         {group + "-prop-GMembers", 9, Mark::MessageId, false}},
        {"received conference invitation", "conference:3:", "onReceiveConfeneceCallback",
         {conv, 20, Mark::Conference, false}},
    };
    for (const Route& r : routes)
      out.push_back({r.name, r.line, false,
                     [records = r.records](FacadeReleaseTest& t, KChatSDK&, const std::shared_ptr<AnswerHost>&) {
                       t.puts_ = t.putRecords(records);
                       t.announce(records);
                     },
                     r.slot, r.records});
    return out;
  }

  // The delegate's own slots that no kind is told through.
  std::vector<std::string> slotsWithoutAKind() {
    const auto all = kinds();
    std::vector<std::string> missing;
#define VT_CHECK_SLOT(name)                                                                                      \
  if (std::none_of(all.begin(), all.end(), [](const Kind& k) { return k.slot && std::string(k.slot) == #name; })) \
    missing.push_back(#name);
    VT_KCHAT_DELEGATE_SLOTS(VT_CHECK_SLOT)
#undef VT_CHECK_SLOT
    return missing;
  }

  std::vector<Put> puts_;  // the records the row put in place

  // One row: a callback of `kind`, on the session's callback queue, hops to
  // the main thread and waits there for a block of its own (as a host that
  // updates its screens does), while the main thread releases the facade
  // `how`. The release returns (its end does not wait on the main thread
  // for the queues that wait for that callback), the block runs, the
  // callback returns, the facade ends and the released run tells nothing
  // more.
  std::string waitingRow(const Kind& kind, How how) {
    const std::string name =
        std::string(kind.name) + " waiting for the main thread while it releases by " + howText(how);
    Watchdog rowWatchdog(name + " (the row)", kRowPatience);
    auto host = std::make_shared<AnswerHost>();
    if (auto failure = freshRun(host, true); !failure.empty()) return failure;
    KChatSDK* facade = sdk_.get();
    std::weak_ptr<KChatSDK> gone = sdk_;
    std::shared_ptr<KChatSDK> hostsOwn;
    if (how == How::Release) hostsOwn = sdk_;
    if (how != How::UnInit) sdk_.reset();

    std::atomic<bool> waiting{false}, hopped{false}, back{false};
    host->hookOnce(kind.line, [&] {
      waiting = true;
      kit::RunLoop::main().post([&] { hopped = true; });
      // Bounded: a release that never returns is the watchdog's to report.
      const auto end = std::chrono::steady_clock::now() + kReleasePatience + 5s;
      while (!hopped && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(1ms);
      back = true;
    });
    kind.ask(*this, *facade, host);
    // The main thread does not run its loop meanwhile: the callback waits.
    if (!waitFor([&] { return waiting.load(); })) return "the callback never came\n" + heard(*host);
    {
      Watchdog watchdog(name, kReleasePatience);
      letGo(how, *facade, hostsOwn);
    }
    if (!pumpUntil([&] { return back.load(); })) return "the callback never returned";
    if (!hopped) return "the callback's block never ran on the main thread";
    if (!ended(how, *facade, gone, host)) return "the released facade never ended";
    const size_t told = host->lines().size();
    gateway_->control(R"({"command": "push", "sort": 276, "content": "after"})");
    clock_->advance(2min);
    if (how == How::UnInit) FacadeProbe::drain(*facade);
    kit::RunLoop::main().runUntil([] { return false; }, 20ms);
    if (host->lines().size() != told) return "the released run told more\n" + heard(*host);
    return "";
  }

  // One row: from inside the answer of `kind`, the host lets the run go
  // (`how`: unInitkchat, or a purge that drops the last reference) and sets
  // up a new one there at once (the same facade, or the next shared one),
  // signing in. The calls return, the new run signs in with one connection
  // at the gateway, and the old run tells nothing more.
  std::string againRow(const Kind& kind, How how) {
    const std::string name = std::string(kind.name) + ", " + howText(how) + " and a new run set up inside it";
    Watchdog rowWatchdog(name + " (the row)", kRowPatience);
    auto first = std::make_shared<AnswerHost>();
    if (auto failure = freshRun(first, true); !failure.empty()) return failure;
    KChatSDK* facade = sdk_.get();
    std::shared_ptr<KChatSDK> hostsOwn;
    if (how != How::UnInit) sdk_.reset();
    auto second = std::make_shared<AnswerHost>();
    std::shared_ptr<KChatSDK> next;
    std::atomic<bool> returned{false};
    std::string inside;
    first->hookOnce(kind.line, [&] {
      Watchdog watchdog(name, kReleasePatience);
      letGo(how, *facade, hostsOwn);
      next = how == How::UnInit ? nullptr : KChatSDK::sharedInstance();
      KChatSDK& again = next ? *next : *facade;
      if (next) next->setAnalytics(analytics_, analytics_);
      Error error;
      if (!again.init((dir_ / "cache").string(), 1, "ch", "client-1", "1.0", "EN", second, &error))
        inside = "the new run's init failed";
      else if (!again.kchatLogin(GatewayStandIn::kUser, GatewayStandIn::kPassword, false, 10, &error))
        inside = "the new run's sign-in was refused";
      returned = true;
    });
    kind.ask(*this, *facade, first);
    if (!pumpUntil([&] { return returned.load(); })) return "the answer never came\n" + heard(*first);
    if (!inside.empty()) return inside;
    if (next) sdk_ = next;
    const size_t told = first->lines().size();
    if (!pumpUntil([&] { return second->count("auth:ok") == 1; })) return "the new run never signed in\n" + heard(*second);
    gateway_->control(R"({"command": "push", "sort": 276, "content": "after"})");
    if (!pumpUntil([&] { return second->count("notice:after") == 1; })) return "the new run heard no notice";
    if (gatewayConnections() != 1) return "the gateway holds " + std::to_string(gatewayConnections()) + " connections";
    if (first->lines().size() != told) return "the released run told more\n" + heard(*first);
    return "";
  }

  // VT_RELEASE_ROW="text" runs only the rows whose name holds the text.
  void rows(How how) {
    for (const auto& slot : slotsWithoutAKind()) ADD_FAILURE() << "no answer kind is told through " << slot;
    const char* only = std::getenv("VT_RELEASE_ROW");
    for (const Kind& kind : kinds())
      for (const bool due : {true, false}) {
        const std::string name = rowName(kind, how, due);
        if (only && name.find(only) == std::string::npos) continue;
        const std::string failure = row(kind, how, due);
        EXPECT_TRUE(failure.empty()) << name << ": " << failure << "\n" << gateway_->journalText();
      }
  }
};

TEST_F(FacadeReleaseTest, UnInitInsideEveryAnswerReturns) { rows(How::UnInit); }
TEST_F(FacadeReleaseTest, PurgeInsideEveryAnswerReturns) { rows(How::Purge); }
TEST_F(FacadeReleaseTest, DroppingTheLastReferenceInsideEveryAnswerReturns) { rows(How::Release); }

// A session callback and an answer on the main run loop, each letting the
// run go and setting up a new one inside itself.
TEST_F(FacadeReleaseTest, ANewRunSetUpInsideTheAnswerThatLetTheOldOneGoSignsIn) {
  for (const Kind& kind : kinds()) {
    if (kind.name != std::string("pushed notice") && kind.name != std::string("short-request answer")) continue;
    for (const How how : {How::UnInit, How::Purge}) {
      const std::string failure = againRow(kind, how);
      EXPECT_TRUE(failure.empty()) << kind.name << ", " << howText(how) << ": " << failure << "\n"
                                   << gateway_->journalText();
    }
  }
}

// A callback handed over with waiting, and one queued without, each waiting
// for the main thread while that thread releases the facade in each way.
TEST_F(FacadeReleaseTest, ReleasingOnTheMainThreadWhileACallbackWaitsForItReturns) {
  for (const Kind& kind : kinds()) {
    if (kind.name != std::string("pushed notice") && kind.name != std::string("connection state")) continue;
    for (const How how : {How::UnInit, How::Purge, How::Release}) {
      const std::string failure = waitingRow(kind, how);
      EXPECT_TRUE(failure.empty()) << kind.name << ", " << howText(how) << ": " << failure << "\n"
                                   << gateway_->journalText();
    }
  }
}

}  // namespace
}  // namespace messaging::api
