// The walk of every session a login brings up (central, device management,
// alarm) through the function interface, against a stand-in of each on
// loopback, on the virtual clock.
#include <gtest/gtest.h>

#include <condition_variable>

#include "platform/client/core/bodies/AlarmBodies.h"
#include "platform/client/vpsdk/PDLLAlarmOutcome.h"
#include "platform/client/vpsdk/tests/VPSDKSessionFixture.h"

namespace VPSdk {
namespace {

using namespace session_test;

// The reconnection walk widened to every session a login brings up: the
// central server's, the device-management server's and the alarm server's,
// each served by a stand-in of its own (the central one lists the other two).
// From a seed the test draws what the servers and the user do: a server stops
// listening, listens again, or drops its client; the central client's
// reconnection tick passes (10 s), or the device-management and alarm
// modules' (60 s); the user logs out, or logs in as the sample form does (a
// login that fails is followed by a logout) and loads the tree. It runs the
// steps through the real client on the virtual clock. A small model says
// which sessions are up after each step (and when each module's reconnection
// timer is due), and each stand-in's own count of the sessions it has up (its
// "logins" command) must agree, as must the client's modules. The fixed rows
// walk the roads users took. A failing seed prints its steps;
// VT_SESSIONS_WALK_SEEDS runs more seeds than CI does, VT_SESSIONS_WALK_FROM
// moves the first.
class EverySessionWalk : public VPSDKSession {
 protected:
  static constexpr auto kStepGuard = std::chrono::seconds(10);
  static constexpr int64_t kCentralPeriodMs = CMSClientMdl::kReconnectPeriodMs;
  static constexpr int64_t kListedPeriodMs = ListedServerMdl::kReconnectPeriodMs;
  static constexpr const char* kDmsId = "dms1";
  static constexpr const char* kAdsId = "ads1";
  static constexpr const char* kAlarmSource = "1000001";

  enum class Server { kCentral, kDms, kAds };
  enum class Act { kDown, kUp, kDrop, kTick, kLongTick, kLogout, kLogin, kWrongPassword, kUnanswered, kSubscribe, kCancel };
  // How the alarm server answers a subscription or a cancellation that
  // reaches it: at once; late, within the caller's wait or after it ran
  // out; refused; never; or it closes the connection first.
  enum class Answer { kAtOnce, kLateInWait, kLateAfterWait, kRefused403, kRefused500, kNever, kClosed };
  static constexpr Answer kAnswers[] = {Answer::kAtOnce,     Answer::kLateInWait, Answer::kLateAfterWait,
                                        Answer::kRefused403, Answer::kRefused500, Answer::kNever,
                                        Answer::kClosed};
  struct Step {
    Act act;
    Server server = Server::kCentral;  // kDown, kUp and kDrop
    Answer answer = Answer::kAtOnce;   // kSubscribe and kCancel
  };
  // A device-management or alarm module of the login, as the model sees it.
  struct Listed {
    bool linked = false;          // its session is up
    std::optional<int64_t> due;   // when its reconnection timer fires next
  };
  struct Model {
    int64_t now = 0;  // the virtual clock, from the seed's start
    bool serving[3] = {true, true, true};
    bool userIn = false;         // logged in, not logged out since
    bool centralLinked = false;  // the central session is up (else the client reconnects)
    Listed dms, ads;             // while the user is in and the central session up
    // The user's alarm subscription stands: the client sends it with every
    // alarm login (accepted or left without an answer, neither cancelled nor
    // logged out since).
    bool wanted = false;
    // What the alarm server's current session holds: the subscription, or
    // nothing.
    bool held = false;
    // A cancellation not known to have reached the server: the next alarm
    // login sends it again.
    bool cancelUnsure = false;
    // The subscriptions and cancellations the alarm server got, by its
    // journal's count when the seed began.
    size_t enables = 0, cancels = 0;
    bool Up() const { return userIn && centralLinked; }
  };

  static const char* Name(Server s) {
    switch (s) {
      case Server::kCentral: return "central";
      case Server::kDms: return "device management";
      case Server::kAds: return "alarm";
    }
    return "?";
  }
  static const char* Name(Answer a) {
    switch (a) {
      case Answer::kAtOnce: return "";
      case Answer::kLateInWait: return ", answered late within the wait";
      case Answer::kLateAfterWait: return ", answered after the wait";
      case Answer::kRefused403: return ", refused with 403";
      case Answer::kRefused500: return ", refused with 500";
      case Answer::kNever: return ", never answered";
      case Answer::kClosed: return ", the connection closed before the answer";
    }
    return "?";
  }
  static std::string Name(const Step& step) {
    switch (step.act) {
      case Act::kDown: return std::string(Name(step.server)) + " down";
      case Act::kUp: return std::string(Name(step.server)) + " up";
      case Act::kDrop: return std::string(Name(step.server)) + " drops its client";
      case Act::kTick: return "10 s";
      case Act::kLongTick: return "60 s";
      case Act::kLogout: return "logout";
      case Act::kLogin: return "login";
      case Act::kWrongPassword: return "login with a wrong password";
      case Act::kUnanswered: return "login never answered";
      case Act::kSubscribe: return std::string("subscribe to the alarms") + Name(step.answer);
      case Act::kCancel: return std::string("cancel the alarms") + Name(step.answer);
    }
    return "?";
  }
  std::vector<Step> Possible(const Model& m) const {
    std::vector<Step> steps;
    for (Server s : {Server::kCentral, Server::kDms, Server::kAds}) {
      if (m.serving[static_cast<int>(s)]) {
        steps.push_back({Act::kDown, s});
        steps.push_back({Act::kDrop, s});
      } else {
        steps.push_back({Act::kUp, s});
      }
    }
    steps.push_back({Act::kTick});
    steps.push_back({Act::kLongTick});
    if (m.userIn) {
      steps.push_back({Act::kLogout});
      // The form's 登录 again while the client reconnects by itself.
      if (drawsAnswers_ && !m.centralLinked) steps.push_back({Act::kLogin});
    } else {
      // The user's slips at the form, and a platform that takes a login in
      // and never answers it, beside the login itself.
      steps.push_back({Act::kLogin});
      steps.push_back({Act::kLogin});
      steps.push_back({Act::kWrongPassword});
      if (m.serving[static_cast<int>(Server::kCentral)]) steps.push_back({Act::kUnanswered});
    }
    // The alarm screen's taps, drawn last so that a walk without them draws
    // as it always did.
    if (drawsSubscriptions_ && m.userIn) {
      for (Answer a : drawsAnswers_ ? std::vector<Answer>(std::begin(kAnswers), std::end(kAnswers))
                                    : std::vector<Answer>{Answer::kAtOnce}) {
        steps.push_back({Act::kSubscribe, Server::kAds, a});
        steps.push_back({Act::kCancel, Server::kAds, a});
      }
    }
    return steps;
  }

  void SetUp() override {
    dms_ = std::make_unique<::cms_test::CmsStandIn>(std::vector<std::string>{"--control"},
                                                    "tools/dms_server/dms_server.py");
    ads_ = std::make_unique<::cms_test::CmsStandIn>(std::vector<std::string>{"--control"},
                                                    "tools/ads_server/ads_server.py");
    ASSERT_TRUE(dms_->started() && ads_->started());
    char path[] = "/tmp/vt-sessions-walk-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    script_ = path;
    const std::string text = R"({"servers": {"4": [{"Id": ")" + std::string(kDmsId) +
                             R"(", "TcpListenInfo": "127.0.0.1:)" + std::to_string(dms_->port()) +
                             R"("}], "16": [{"Id": ")" + std::string(kAdsId) +
                             R"(", "TcpListenInfo": "127.0.0.1:)" + std::to_string(ads_->port()) + R"("}]}})";
    const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    ASSERT_TRUE(written);
    ASSERT_NO_FATAL_FAILURE(Start({"--control", "--script", script_}));
    VPSDK_Destroy(handle_);  // each seed makes its own
    handle_ = 0;
  }
  void TearDown() override {
    VPSDKSession::TearDown();
    if (!script_.empty()) unlink(script_.c_str());
  }

  ::cms_test::CmsStandIn& StandIn(Server s) {
    return s == Server::kCentral ? *server_ : s == Server::kDms ? *dms_ : *ads_;
  }
  // What the alarm server's logged-in session holds, by its own record
  // ("subscriptions"): whether its scheme names kAlarmSource.
  bool AlarmServerHoldsTheSubscription() {
    if (!ads_->command("subscriptions")) return false;
    return ::cms_test::JournalField(ads_->lastLineOfCommand("subscriptions"), "held").find(kAlarmSource) !=
           std::string::npos;
  }
  // The requests of an operation the alarm server got, by its journal.
  size_t AlarmRequests(const char* operation) { return ads_->linesOf(operation).size(); }
  std::vector<VPSDKModulePtr> ModulesOf(Server s) {
    ServerMgrMdl* manager = LookupHandle(handle_)->Entity()->GetServerMgrMdl();
    return s == Server::kDms ? manager->DmsModules() : manager->AdsModules();
  }

  // Whether the client and the stand-ins are where the model says; why not.
  // The client is asked first; the servers' own records (their counts of the
  // sessions up) only once it agrees, or with `everything`, which tells every
  // disagreement, the servers' first.
  bool Agrees(const Model& m, std::string& why, bool everything = false) {
    std::vector<std::string> client;
    const LoginState state = Cms()->GetLoginState();
    const bool reconnecting = Cms()->ReconnectTimerRunning();
    const std::string central = std::string("the central client is ") + LoginStateName(state);
    if (!m.userIn && (state != LoginState::kLoggedOut || reconnecting))
      client.push_back(central + (reconnecting ? " and reconnects" : "") + " after the logout");
    if (m.Up() && state != LoginState::kLoggedIn) client.push_back(central + ", not logged in");
    if (m.userIn && !m.centralLinked && (state != LoginState::kReconnecting || !reconnecting))
      client.push_back(central + ", not waiting for its tick");
    for (Server s : {Server::kDms, Server::kAds}) {
      const Listed& listed = s == Server::kDms ? m.dms : m.ads;
      const std::string id = s == Server::kDms ? kDmsId : kAdsId;
      const std::vector<VPSDKModulePtr> modules = ModulesOf(s);
      if (!m.Up()) {
        if (!modules.empty()) client.push_back(std::string("the ") + Name(s) + " module outlives the central session");
        continue;
      }
      auto* module = modules.size() == 1 ? dynamic_cast<ListedServerMdl*>(modules[0].get()) : nullptr;
      if (module == nullptr) {
        client.push_back(std::to_string(modules.size()) + " " + Name(s) + " modules");
        continue;
      }
      if (listed.linked ? !module->IsActive(id) : !module->IsWaiting(id))
        client.push_back(std::string("the ") + Name(s) + " module's session is not " + (listed.linked ? "up" : "waiting"));
      if (module->ReconnectTimerRunning() != listed.due.has_value())
        client.push_back(std::string("the ") + Name(s) + " module's reconnection timer " +
                         (listed.due ? "is not set" : "still runs"));
    }
    if (!client.empty() && !everything) return false;
    std::vector<std::string> servers;
    const bool expected[3] = {m.Up(), m.Up() && m.dms.linked, m.Up() && m.ads.linked};
    for (Server s : {Server::kCentral, Server::kDms, Server::kAds}) {
      const int up = StandIn(s).sessionsUp();
      const int model = expected[static_cast<int>(s)] ? 1 : 0;
      if (up != model)
        servers.push_back(std::string("the ") + Name(s) + " server has " + std::to_string(up) +
                          " sessions up, the model " + std::to_string(model));
    }
    // The alarm server's own record: the subscriptions and cancellations it
    // got (the logins' empty schemes and what they sent again included), and
    // what its session holds.
    if (const size_t got = AlarmRequests("SetAlarmEnable"); got != m.enables)
      servers.push_back("the alarm server got " + std::to_string(got) + " subscriptions, the model " +
                        std::to_string(m.enables));
    if (const size_t got = AlarmRequests("NotifyAlarmSchemeChange"); got != m.cancels)
      servers.push_back("the alarm server got " + std::to_string(got) + " cancellations, the model " +
                        std::to_string(m.cancels));
    if (m.Up() && m.ads.linked) {
      const bool holds = AlarmServerHoldsTheSubscription();
      if (holds != m.held)
        servers.push_back(std::string("the alarm server ") + (holds ? "holds a subscription" : "holds no subscription") +
                          ", the model " + (m.held ? "one" : "none"));
    }
    why.clear();
    for (const std::vector<std::string>* list : {&servers, &client})
      for (const std::string& text : *list) why += (why.empty() ? "" : "; ") + text;
    return why.empty();
  }
  bool Settles(const Model& m, std::string& why) {
    const auto end = std::chrono::steady_clock::now() + kStepGuard;
    while (!Agrees(m, why)) {
      if (std::chrono::steady_clock::now() > end) return Agrees(m, why, true);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }

  // A module made now (the login's server lists): it connects at once, and
  // its reconnection timer is set whatever came of that.
  static Listed Fresh(const Model& m, Server s) {
    return Listed{m.serving[static_cast<int>(s)], m.now + kListedPeriodMs};
  }
  // The module's reconnection timer at the time the clock moved to.
  static void PassTime(Model& m, Listed& listed, Server s) {
    if (!listed.due || *listed.due > m.now) return;
    if (listed.linked) {
      listed.due.reset();  // nothing waits: the tick ends the timer
      return;
    }
    if (m.serving[static_cast<int>(s)]) listed.linked = true;
    listed.due = *listed.due + kListedPeriodMs <= m.now ? m.now + kListedPeriodMs : *listed.due + kListedPeriodMs;
    if (s == Server::kAds && listed.linked) AlarmLogin(m);
  }
  // The login's modules, made now from its lists.
  static void FreshModules(Model& m) {
    m.dms = Fresh(m, Server::kDms);
    m.ads = Fresh(m, Server::kAds);
    if (m.ads.linked) AlarmLogin(m);
  }
  // The alarm session logged in: the server gets the login's empty scheme,
  // then the unsure cancellation and the standing subscription again, and
  // holds what stands.
  static void AlarmLogin(Model& m) {
    m.enables += m.wanted ? 2 : 1;
    if (m.cancelUnsure) ++m.cancels;
    m.cancelUnsure = false;
    m.held = m.wanted;
  }
  // The clock moves: the listed modules' timers that fall due.
  void Advance(Model& m, int64_t ms) {
    clock_.advance(ms);
    m.now += ms;
    if (m.Up()) {
      PassTime(m, m.dms, Server::kDms);
      PassTime(m, m.ads, Server::kAds);
    }
  }
  // The user logged out (or the form ended a failed login): nothing of the
  // login is left, its subscription neither.
  static void LoggedOut(Model& m) {
    m.userIn = false;
    m.centralLinked = false;
    m.dms = m.ads = Listed{};
    m.wanted = m.cancelUnsure = false;
  }
  // The alarm session was lost (its server dropped it, went, or closed the
  // connection before an answer): it waits for the module's tick.
  static void AlarmSessionLost(Model& m) {
    if (m.ads.linked && !m.ads.due) m.ads.due = m.now + kListedPeriodMs;
    m.ads.linked = false;
  }

  // What the sample's alarm screen subscribes to: the first camera's
  // channel, no input, the first alarm type.
  static tagAlarmSingleEnableInfo ScreenItem() {
    tagAlarmSingleEnableInfo item{};
    snprintf(item.szSourceId, sizeof item.szSourceId, "%s", kAlarmSource);
    item.nChannel = 1;
    item.nInput = -1;
    item.nAlarmType = 1;
    return item;
  }
  // The alarm screen's tap (a subscription, or a cancellation) answered as
  // drawn; its result, or why the step went wrong.
  bool AlarmRequest(const Step& step, Model& m, std::string& why) {
    const bool subscribe = step.act == Act::kSubscribe;
    const char* operation = subscribe ? "SetAlarmEnable" : "NotifyAlarmSchemeChange";
    const bool reaches = m.Up() && m.ads.linked;
    size_t& sent = subscribe ? m.enables : m.cancels;
    const std::string nth = std::string(operation) + "#" + std::to_string(ads_->linesOf(operation).size() + 1) + ":";
    const char* fault = nullptr;
    switch (step.answer) {
      case Answer::kAtOnce: break;
      case Answer::kLateInWait: fault = "delay=0.2"; break;
      case Answer::kLateAfterWait: fault = "hold"; break;
      case Answer::kRefused403: fault = "status=403"; break;
      case Answer::kRefused500: fault = "status=500"; break;
      case Answer::kNever: fault = "silent"; break;
      case Answer::kClosed: fault = "close"; break;
    }
    if (reaches && fault != nullptr && !ads_->command("fault " + nth + fault))
      return (why = "the fault was not told"), false;
    std::atomic<int> got{-99};
    std::thread caller([&] {
      tagAlarmSingleEnableInfo item = ScreenItem();
      const tagAlarmEnableInfo info{1, &item};
      got = subscribe ? VPSDK_EnableAlarm(handle_, &info, kTimeoutMs) : VPSDK_DisableAlarm(handle_, kTimeoutMs);
    });
    const bool unanswered = reaches && (step.answer == Answer::kLateAfterWait || step.answer == Answer::kNever ||
                                        step.answer == Answer::kClosed);
    bool arrived = true;
    if (reaches) sent += 1;
    if (unanswered) {
      arrived = ads_->waitFor([&] { return ads_->linesOf(operation).size() >= sent; }, kStepGuard);
      if (step.answer == Answer::kClosed) AlarmSessionLost(m);
      // The caller's wait runs out on the clock.
      while (got.load() == -99) {
        Advance(m, kTimeoutMs);
        Eventually([&] { return got.load() != -99; }, std::chrono::milliseconds(200));
      }
    }
    caller.join();
    if (step.answer == Answer::kLateAfterWait && reaches && !ads_->command("release"))
      return (why = "the held answer was not released"), false;
    if (!arrived) return (why = std::string(operation) + " never reached the alarm server"), false;
    const int r = got.load();
    const std::string said = std::string(subscribe ? "the subscription" : "the cancellation") + " answered " +
                             std::to_string(r);
    if (!reaches) {
      // No alarm session: said as such (the screen says the alarm server is
      // not connected), the platform away or its alarm server.
      if (OutcomeOf(r) != AlarmOutcome::kNotSent) return (why = said + " without an alarm session"), false;
      if (!subscribe) {
        m.wanted = false;
        m.cancelUnsure = true;
      }
      return true;
    }
    int expected = VPSDK_RET_SUCCESS;
    if (unanswered) expected = VPSDK_RET_TIMEOUT;
    if (step.answer == Answer::kRefused403) expected = ADSClientMdl::kRefusedBase + 403;
    if (step.answer == Answer::kRefused500) expected = ADSClientMdl::kRefusedBase + 500;
    if (r != expected) return (why = said + ", not " + std::to_string(expected)), false;
    const bool refused = step.answer == Answer::kRefused403 || step.answer == Answer::kRefused500;
    if (subscribe) {
      if (refused) return true;  // the server holds what it held
      m.wanted = true;
      m.held = true;
      m.cancelUnsure = false;
      return true;
    }
    m.wanted = false;
    if (!refused) m.held = false;
    m.cancelUnsure = unanswered;
    return true;
  }

  // One step: does it and moves the model. False (with the reason in why)
  // when the client answered otherwise than the model says.
  bool Do(const Step& step, Model& m, std::string& why) {
    const int index = static_cast<int>(step.server);
    switch (step.act) {
      case Act::kDown:
      case Act::kDrop:
        if (!StandIn(step.server).command(step.act == Act::kDown ? "down" : "drop"))
          return (why = "not carried out"), false;
        if (step.act == Act::kDown) m.serving[index] = false;
        if (!m.Up()) return true;
        if (step.server == Server::kCentral) {
          // The loss stops the modules made from the lists; the client
          // reconnects at its ticks.
          m.centralLinked = false;
          m.dms = m.ads = Listed{};
        } else if (step.server == Server::kDms) {
          if (m.dms.linked && !m.dms.due) m.dms.due = m.now + kListedPeriodMs;
          m.dms.linked = false;
        } else {
          AlarmSessionLost(m);
        }
        return true;
      case Act::kUp:
        if (!StandIn(step.server).command("up")) return (why = "not carried out"), false;
        m.serving[index] = true;
        return true;
      case Act::kTick:
      case Act::kLongTick: {
        const int64_t period = step.act == Act::kTick ? kCentralPeriodMs : kListedPeriodMs;
        if (m.userIn && !m.centralLinked) {
          clock_.advance(period);
          m.now += period;
          // The central client's tick (every period here is a whole one of
          // its): the modules come anew from the lists of its login.
          if (m.serving[static_cast<int>(Server::kCentral)]) {
            m.centralLinked = true;
            FreshModules(m);
          }
          return true;
        }
        Advance(m, period);
        return true;
      }
      case Act::kLogout:
        if (const int r = VPSDK_Logout(handle_, kTimeoutMs); r != VPSDK_RET_SUCCESS)
          return (why = "the logout answered " + std::to_string(r)), false;
        LoggedOut(m);  // the subscription was the login's
        return true;
      case Act::kSubscribe:
      case Act::kCancel:
        return AlarmRequest(step, m, why);
      case Act::kWrongPassword: {
        tagLoginInfo info = Account();
        snprintf(info.szPassword, sizeof info.szPassword, "not-%s", kPassword);
        const int r = VPSDK_Login(handle_, &info, kTimeoutMs);
        if (r == VPSDK_RET_SUCCESS) return (why = "logged in with a wrong password"), false;
        // The form ends what the failed attempt may still open.
        if (VPSDK_Logout(handle_, kTimeoutMs) != VPSDK_RET_SUCCESS) return (why = "the logout failed"), false;
        return true;
      }
      case Act::kUnanswered: {
        // The login's second step (its digest) is taken in and never
        // answered: the caller's wait runs out on the clock, and the form
        // ends the attempt.
        const size_t steps = server_->linesOf("cuLogin").size();
        if (!server_->command("fault cuLogin#" + std::to_string(steps + 2) + ":silent"))
          return (why = "the fault was not told"), false;
        std::atomic<int> got{-99};
        const tagLoginInfo info = Account();
        std::thread caller([&] { got = VPSDK_Login(handle_, &info, kTimeoutMs); });
        const bool sent = server_->waitFor([&] { return server_->linesOf("cuLogin").size() >= steps + 2; }, kStepGuard);
        // The waiter registers before it sleeps: the time moves until it is
        // out (whatever came of the request, so that the caller returns).
        while (got.load() == -99) {
          clock_.advance(kTimeoutMs);
          m.now += kTimeoutMs;
          Eventually([&] { return got.load() != -99; }, std::chrono::milliseconds(200));
        }
        caller.join();
        if (!sent) return (why = "the login's second step never reached the server"), false;
        if (got.load() != VPSDK_RET_TIMEOUT) return (why = "the login answered " + std::to_string(got.load())), false;
        if (VPSDK_Logout(handle_, kTimeoutMs) != VPSDK_RET_SUCCESS) return (why = "the logout failed"), false;
        return true;
      }
      case Act::kLogin: {
        const tagLoginInfo info = Account();
        const int r = VPSDK_Login(handle_, &info, kTimeoutMs);
        if (!m.serving[static_cast<int>(Server::kCentral)]) {
          if (r == VPSDK_RET_SUCCESS) return (why = "logged in with the central server down"), false;
          // The form ends what the failed attempt may still open (with the
          // login it came during).
          if (VPSDK_Logout(handle_, kTimeoutMs) != VPSDK_RET_SUCCESS) return (why = "the logout failed"), false;
          LoggedOut(m);
          return true;
        }
        if (r != VPSDK_RET_SUCCESS) return (why = "the login answered " + std::to_string(r)), false;
        int length = 0;
        if (const int t = VPSDK_LoadGroupInfo(handle_, &length, kTimeoutMs); t != VPSDK_RET_SUCCESS)
          return (why = "the tree did not load: " + std::to_string(t)), false;
        m.userIn = true;
        m.centralLinked = true;
        FreshModules(m);
        return true;
      }
    }
    return false;
  }

  // Walks the fixed seeds, then `seeds` seeds from `first` (the environment's
  // PREFIX_SEEDS and PREFIX_FROM change both; PREFIX_TRACE prints every
  // seed's steps): every failing seed is told.
  void WalkSeeds(const std::string& prefix, uint32_t first, int seeds, const std::vector<uint32_t>& fixed) {
    constexpr int kSteps = 12;
    if (const char* more = std::getenv((prefix + "_SEEDS").c_str())) seeds = std::max(1, std::atoi(more));
    if (const char* from = std::getenv((prefix + "_FROM").c_str())) first = static_cast<uint32_t>(std::atol(from));
    std::vector<uint32_t> walk = fixed;
    for (int i = 0; i < seeds; ++i) {
      const uint32_t seed = first + static_cast<uint32_t>(i);
      if (std::find(fixed.begin(), fixed.end(), seed) == fixed.end()) walk.push_back(seed);
    }
    for (uint32_t seed : walk) {
      EXPECT_EQ("", Walk(seed, kSteps));
      if (std::getenv((prefix + "_TRACE").c_str())) std::printf("%s\n", lastTrace_.c_str());
    }
  }

  // The walk of one seed: its steps, or the first that went wrong.
  std::string Walk(uint32_t seed, int steps) {
    std::mt19937 draw(seed);
    return Run("seed " + std::to_string(seed) + ":", steps, [&](const Model& m) {
      const std::vector<Step> possible = Possible(m);
      return possible[std::uniform_int_distribution<size_t>(0, possible.size() - 1)(draw)];
    });
  }
  // The walk of fixed steps, after the first login.
  std::string Walk(const std::string& name, const std::vector<Step>& steps) {
    size_t next = 0;
    return Run(name + ":", static_cast<int>(steps.size()), [&](const Model&) { return steps[next++]; });
  }
  // A fresh handle logs in with every server up, then `steps` steps, each
  // the one `choose` picks for the model as it stands; "" or the steps up to
  // the first that went wrong.
  std::string Run(const std::string& name, int steps, const std::function<Step(const Model&)>& choose) {
    std::ostringstream trace;
    trace << name;
    for (Server s : {Server::kCentral, Server::kDms, Server::kAds}) {
      if (!StandIn(s).command("up")) return trace.str() + " the stand-ins did not come up";
    }
    if (VPSDK_Create(kVPSDKClientType, &handle_) != VPSDK_RET_SUCCESS) return trace.str() + " no handle";
    Model m;
    m.enables = AlarmRequests("SetAlarmEnable");
    m.cancels = AlarmRequests("NotifyAlarmSchemeChange");
    std::string why, failure;
    if (!Do({Act::kLogin}, m, why) || !Settles(m, why)) failure = "the first login: " + why;
    for (int i = 0; failure.empty() && i < steps; ++i) {
      const Step step = choose(m);
      trace << " " << Name(step) << ";";
      if (!Do(step, m, why) || !Settles(m, why)) failure = Name(step) + ": " + why;
    }
    VPSDK_Destroy(handle_);
    handle_ = 0;
    // What the handle opened ends with it: the next seed starts from none.
    for (Server s : {Server::kCentral, Server::kDms, Server::kAds}) {
      const bool closed = StandIn(s).waitFor([&] { return StandIn(s).sessionsUp() == 0; }, kStepGuard);
      if (failure.empty() && !closed) failure = std::string("the ") + Name(s) + " session outlived its handle";
    }
    lastTrace_ = trace.str();
    return failure.empty() ? "" : trace.str() + " -> " + failure;
  }

  std::unique_ptr<::cms_test::CmsStandIn> dms_, ads_;
  std::string script_;
  std::string lastTrace_;  // the steps of the last seed walked
  bool drawsSubscriptions_ = false;  // the walk draws the alarm screen's taps too
  // The walk draws, too, how the alarm server answers each tap, and a login
  // while the client reconnects.
  bool drawsAnswers_ = false;
};

// The roads a user of the sample program took: the platform goes while the
// device list shows, the user goes back to the form ("‹ 登录" logs out), 登录
// fails during the outage (and the form logs out what the attempt may still
// open), and once the platform is back 登录 brings up every session again;
// the same with the device-management or the alarm server alone away; and a
// logout with every server up ends every session.
TEST_F(EverySessionWalk, ALoginAfterALogoutBringsUpEverySessionWhateverAnOutageLeft) {
  const Step centralDown{Act::kDown, Server::kCentral}, centralUp{Act::kUp, Server::kCentral};
  const Step login{Act::kLogin}, logout{Act::kLogout}, tick{Act::kTick}, longTick{Act::kLongTick};
  struct Row {
    const char* name;
    std::vector<Step> steps;
  };
  const Row rows[] = {
      {"a logout with every server up", {logout, login}},
      {"back to the form during the outage, the login during it and after it",
       {centralDown, logout, login, centralUp, login}},
      {"back to the form after the client reconnected by itself",
       {{Act::kDrop, Server::kCentral}, tick, logout, login}},
      {"the outage outlasts the reconnection's ticks", {centralDown, tick, longTick, logout, centralUp, login}},
      {"the device-management server away at the logout and the next login",
       {{Act::kDown, Server::kDms}, logout, login, {Act::kUp, Server::kDms}, longTick}},
      {"the alarm server dropped its client before the logout",
       {{Act::kDrop, Server::kAds}, logout, login}},
  };
  for (const Row& row : rows) EXPECT_EQ("", Walk(row.name, row.steps));
}

TEST_F(EverySessionWalk, EverySessionComesBackAndALogoutEndsThemAll) {
  // Seeds that found a fault once come first: 5002 (a logout with the alarm
  // server's session waiting) left the modules of the login running, 5006
  // (a logout after the client reconnected by itself) left the
  // device-management and alarm servers' sessions up, and 5001 (a logout
  // during the outage, then logins) brought neither up again.
  WalkSeeds("VT_SESSIONS_WALK", 5000, 8, {5002, 5006, 5001});
}

// The alarm screen's subscription across the outages the client recovers
// from by itself: the alarm server drops its client or goes for a while, the
// central server does (the client makes the alarm module anew from its
// lists); each time the alarm server's new session holds the subscription
// again, once its login has sent the empty scheme. What the user ended does
// not come back: a cancellation during the outage, a logout (the next
// login's session holds none), and a subscription the client refused for
// want of an alarm session (the screen said the server was not connected).
TEST_F(EverySessionWalk, AnAlarmSubscriptionOutlivesTheOutagesTheClientRecoversFrom) {
  const Step subscribe{Act::kSubscribe}, cancel{Act::kCancel}, login{Act::kLogin}, logout{Act::kLogout};
  const Step tick{Act::kTick}, longTick{Act::kLongTick};
  const Step adsDown{Act::kDown, Server::kAds}, adsUp{Act::kUp, Server::kAds};
  const Step centralDown{Act::kDown, Server::kCentral}, centralUp{Act::kUp, Server::kCentral};
  struct Row {
    const char* name;
    std::vector<Step> steps;
  };
  const Row rows[] = {
      {"the alarm server drops its client", {subscribe, {Act::kDrop, Server::kAds}, longTick}},
      {"the alarm server away over a tick", {subscribe, adsDown, longTick, adsUp, longTick}},
      {"the central server drops its client", {subscribe, {Act::kDrop, Server::kCentral}, tick}},
      {"the central server away over a tick", {subscribe, centralDown, tick, centralUp, tick}},
      {"a cancellation while the alarm server is away", {subscribe, adsDown, cancel, adsUp, longTick}},
      {"a logout and the next login", {subscribe, logout, login}},
      {"a subscription refused while the alarm server is away", {adsDown, subscribe, adsUp, longTick}},
  };
  for (const Row& row : rows) EXPECT_EQ("", Walk(row.name, row.steps));
}

// A subscription or a cancellation whose answer the caller never heard
// (it came after the wait, never, or the connection closed first) may have
// been carried out: the subscription stands and goes again with the alarm
// session's next login; the cancellation goes again, so that the new
// session reports nothing the user stopped. A refused subscription does not
// stand (what stood before does); a refused cancellation is not sent again.
// The alarm server's own record judges what it holds after each step.
TEST_F(EverySessionWalk, ASubscriptionOrCancellationOfUnknownOutcomeGoesAgainAtTheNextAlarmLogin) {
  const auto subscribe = [](Answer a) { return Step{Act::kSubscribe, Server::kAds, a}; };
  const auto cancel = [](Answer a) { return Step{Act::kCancel, Server::kAds, a}; };
  const Step drop{Act::kDrop, Server::kAds}, longTick{Act::kLongTick};
  struct Row {
    const char* name;
    std::vector<Step> steps;
  };
  const Row rows[] = {
      {"answered after the wait", {subscribe(Answer::kLateAfterWait), drop, longTick}},
      {"answered late within the wait", {subscribe(Answer::kLateInWait), drop, longTick}},
      {"never answered", {subscribe(Answer::kNever), drop, longTick}},
      {"its connection closed first", {subscribe(Answer::kClosed), longTick}},
      {"refused with 403", {subscribe(Answer::kRefused403), drop, longTick}},
      {"refused with 500 after one that stands", {subscribe(Answer::kAtOnce), subscribe(Answer::kRefused500), drop, longTick}},
      {"a cancellation answered after the wait", {subscribe(Answer::kAtOnce), cancel(Answer::kLateAfterWait), drop, longTick}},
      {"a cancellation whose connection closed first", {subscribe(Answer::kAtOnce), cancel(Answer::kClosed), longTick}},
      {"a cancellation never answered, then a subscription", {subscribe(Answer::kAtOnce), cancel(Answer::kNever),
                                                              subscribe(Answer::kAtOnce), drop, longTick}},
      {"a refused cancellation", {subscribe(Answer::kAtOnce), cancel(Answer::kRefused403), drop, longTick}},
  };
  for (const Row& row : rows) EXPECT_EQ("", Walk(row.name, row.steps));
}

// Two subscriptions waited for at once (callers of the interface on two
// threads): the server carries out the first and refuses the second, whose
// answer comes first. The first stands all the same: the server's next alarm
// session holds it again.
TEST_F(EverySessionWalk, ASubscriptionCarriedOutStandsWhenALaterOneIsRefusedFirst) {
  ASSERT_EQ(VPSDK_RET_SUCCESS, VPSDK_Create(kVPSDKClientType, &handle_));
  Model m;
  m.enables = AlarmRequests("SetAlarmEnable");
  m.cancels = AlarmRequests("NotifyAlarmSchemeChange");
  std::string why;
  ASSERT_TRUE(Do({Act::kLogin}, m, why) && Settles(m, why)) << why;
  const size_t before = AlarmRequests("SetAlarmEnable");
  ASSERT_TRUE(ads_->command("fault SetAlarmEnable#" + std::to_string(before + 1) + ":hold"));
  ASSERT_TRUE(ads_->command("fault SetAlarmEnable#" + std::to_string(before + 2) + ":status=500"));
  tagAlarmSingleEnableInfo item = ScreenItem();
  const tagAlarmEnableInfo info{1, &item};
  std::atomic<int> first{-99};
  std::thread caller([&] { first = VPSDK_EnableAlarm(handle_, &info, kTimeoutMs); });
  const bool arrived = ads_->waitFor([&] { return AlarmRequests("SetAlarmEnable") > before; }, kStepGuard);
  EXPECT_EQ(ADSClientMdl::kRefusedBase + 500, VPSDK_EnableAlarm(handle_, &info, kTimeoutMs));
  EXPECT_TRUE(ads_->command("release"));
  EXPECT_TRUE(Eventually([&] { return first.load() != -99; }, std::chrono::seconds(5)));
  if (first.load() == -99) clock_.advance(kTimeoutMs);  // the caller returns whatever came of it
  caller.join();
  ASSERT_TRUE(arrived);
  EXPECT_EQ(VPSDK_RET_SUCCESS, first.load());
  m.enables += 2;
  m.wanted = m.held = true;
  for (const Step& step : {Step{Act::kDrop, Server::kAds}, Step{Act::kLongTick}})
    EXPECT_TRUE(Do(step, m, why) && Settles(m, why)) << Name(step) << ": " << why;
  VPSDK_Destroy(handle_);
  handle_ = 0;
}

// Holds the client's delivery thread at the alarm session's loss until
// opened (or the guard passes), so that the notice of the next alarm login
// reaches the client only after what the test does meanwhile, as on a
// loaded machine.
struct LossGate {
  std::mutex mutex;
  std::condition_variable cv;
  bool reached = false;
  bool open = false;
};

int32_t HoldAtTheLoss(int32_t, VPSDKCBMessage* body, void* user) {
  auto* status = dynamic_cast<ADSCommStatusMsg*>(body);
  if (status == nullptr || status->m_status != ADSClientMdl::kCommLost) return 0;
  auto* gate = static_cast<LossGate*>(user);
  std::unique_lock<std::mutex> lock(gate->mutex);
  gate->reached = true;
  gate->cv.notify_all();
  gate->cv.wait_for(lock, std::chrono::seconds(10), [&] { return gate->open; });
  return 0;
}

// A tap made after the alarm session's new login has sent its empty scheme,
// whose notice of that login reaches the client only later: the tap went on
// the new session after that scheme, so nothing of it goes again (the
// subscription once, the standing one not either, as the tap's document
// supersedes it; the cancellation once).
TEST_F(EverySessionWalk, ATapAfterTheAlarmLoginGoesOnceWhenTheLoginsNoticeComesLate) {
  for (const bool subscribe : {true, false}) {
    SCOPED_TRACE(subscribe ? "a subscription" : "a cancellation");
    ASSERT_EQ(VPSDK_RET_SUCCESS, VPSDK_Create(kVPSDKClientType, &handle_));
    Model m;
    m.enables = AlarmRequests("SetAlarmEnable");
    m.cancels = AlarmRequests("NotifyAlarmSchemeChange");
    std::string why;
    for (const Step& step : {Step{Act::kLogin}, Step{Act::kSubscribe}})
      ASSERT_TRUE(Do(step, m, why) && Settles(m, why)) << Name(step) << ": " << why;
    LossGate gate;
    IVPSDKFuncBase* alarm = LookupHandle(handle_)->Interface(VPSDK_INTERFACE_ALARM);
    ASSERT_EQ(0, alarm->SetCallback(&HoldAtTheLoss, &gate));
    ASSERT_TRUE(Do({Act::kDrop, Server::kAds}, m, why) && Settles(m, why)) << why;
    {
      std::unique_lock<std::mutex> lock(gate.mutex);
      ASSERT_TRUE(gate.cv.wait_for(lock, kStepGuard, [&] { return gate.reached; })) << "the loss was not told";
    }
    // The tick logs the alarm session in again; its empty scheme reaches the
    // server, its notice waits behind the gate.
    const size_t emptyScheme = m.enables + 1;
    Advance(m, kListedPeriodMs);
    const bool loggedIn = ads_->waitFor([&] { return AlarmRequests("SetAlarmEnable") >= emptyScheme; }, kStepGuard);
    const char* operation = subscribe ? "SetAlarmEnable" : "NotifyAlarmSchemeChange";
    const size_t tapped = AlarmRequests(operation) + 1;
    std::atomic<int> got{-99};
    std::thread caller([&] {
      tagAlarmSingleEnableInfo item = ScreenItem();
      const tagAlarmEnableInfo info{1, &item};
      got = subscribe ? VPSDK_EnableAlarm(handle_, &info, kTimeoutMs) : VPSDK_DisableAlarm(handle_, kTimeoutMs);
    });
    const bool arrived = loggedIn && ads_->waitFor([&] { return AlarmRequests(operation) >= tapped; }, kStepGuard);
    {
      std::lock_guard<std::mutex> lock(gate.mutex);
      gate.open = true;
      gate.cv.notify_all();
    }
    caller.join();
    alarm->RemoveCallback(&HoldAtTheLoss, &gate);
    ASSERT_TRUE(arrived) << "the login's empty scheme or the tap never reached the alarm server";
    EXPECT_EQ(VPSDK_RET_SUCCESS, got.load());
    // The model's login counted the empty scheme and the standing document
    // again: the tap's document takes the latter's place; a cancellation
    // leaves nothing to send again, and the server holds nothing.
    if (!subscribe) {
      m.enables -= 1;
      m.cancels += 1;
      m.wanted = m.held = false;
    }
    EXPECT_TRUE(Settles(m, why)) << why;
    VPSDK_Destroy(handle_);
    handle_ = 0;
  }
}

// The alarm session comes back at its module's first reconnection tick
// after its server answers again (the tick's period, 60 s), the
// subscription with it; meanwhile a subscription says that no alarm server
// is connected and leaves the standing one alone.
TEST_F(EverySessionWalk, TheAlarmSessionComesBackWithinOneReconnectionPeriod) {
  const Step adsDown{Act::kDown, Server::kAds}, adsUp{Act::kUp, Server::kAds};
  EXPECT_EQ("", Walk("the alarm server away, then back",
                     {{Act::kSubscribe}, adsDown, {Act::kTick}, {Act::kSubscribe}, adsUp, {Act::kLongTick}}));
}

// The sessions walk with the alarm screen's taps, each answered as drawn
// (at once, late within or after the wait, refused with 403 or 500, never,
// the connection closed first), and the form's login while the client
// reconnects, beside the outages, logouts and logins.
TEST_F(EverySessionWalk, TheSubscriptionFollowsEveryAnswerTheAlarmServerGives) {
  drawsSubscriptions_ = true;
  drawsAnswers_ = true;
  // 9001 (a subscription refused with 500 was answered 0) and 9003 (a
  // cancellation made while the alarm session was away never went again,
  // nor one left unanswered) failed before each answer was read once.
  WalkSeeds("VT_ANSWERS_WALK", 9000, 6, {9001, 9003});
}

// The sessions walk with the alarm screen's taps (subscribe, cancel) drawn
// too, the alarm server's own record judging the subscription after each step.
TEST_F(EverySessionWalk, TheAlarmSubscriptionFollowsTheSessions) {
  drawsSubscriptions_ = true;
  // 7017 (a subscription, the alarm server's drop, its tick) and 7029 (the
  // same, subscribed again while the server was away) found the subscription
  // gone from the alarm server's new session.
  WalkSeeds("VT_SUBSCRIPTION_WALK", 7000, 6, {7017, 7029});
}

}  // namespace
}  // namespace VPSdk
