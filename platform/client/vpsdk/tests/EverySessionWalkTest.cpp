// The walk of every session a login brings up (central, device management,
// alarm) through the function interface, against a stand-in of each on
// loopback, on the virtual clock.
#include <gtest/gtest.h>

#include <condition_variable>

#include "platform/client/core/bodies/AlarmBodies.h"
#include "platform/client/vpsdk/PDLLAlarmOutcome.h"
#include "platform/client/vpsdk/tests/AlarmWalkParts.h"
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
  static constexpr int64_t kWaitingMs = VPSDKModule::kDefaultWaitingTimeoutMs;

  enum class Server { kCentral, kDms, kAds };
  enum class Act {
    kDown, kUp, kDrop, kTick, kLongTick, kLogout, kLogin, kWrongPassword, kUnanswered, kSubscribe, kCancel,
    kAnswerNext
  };
  // How the alarm server answers a subscription or a cancellation that
  // reaches it: at once; late, within the caller's wait or after it ran
  // out; refused; never; or it closes the connection first.
  using Answer = StandInAnswer;
  static constexpr auto kAnswers = kStandInAnswers;
  struct Step {
    Act act;
    Server server = Server::kCentral;  // kDown, kUp, kDrop and kAnswerNext
    // How the server answers: kSubscribe and kCancel (the alarm server),
    // kLogin and kLogout (the central server), kAnswerNext (the server's
    // next confirmation or login, whenever the client sends it).
    Answer answer = Answer::kAtOnce;
  };
  // A device-management or alarm module of the login, as the model sees it.
  struct Listed {
    bool linked = false;          // its session is up
    std::optional<int64_t> due;   // when its reconnection timer fires next
    // The server took the session's confirmation or login on the current
    // connection and its answer has not reached the client (never, or
    // held): the server counts a session the client still waits for.
    bool taken = false;
    // That answer is held, to go out after the walk's next step.
    bool answerHeld = false;
    // The module was made (the device-management one with the tree).
    bool made = true;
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
    // How each server answers the next confirmation or login the client
    // sends it (drawn before the client sends it).
    std::optional<Answer> next[3];
    // A logout the central server carried out and never answered, and when
    // it was sent: the client keeps its connection until the logout's wait
    // ran out.
    std::optional<int64_t> logoutUnanswered;
    bool Up() const { return userIn && centralLinked; }
    Listed& Of(Server s) { return s == Server::kDms ? dms : ads; }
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
      case Act::kLogout: return std::string("logout") + Name(step.answer);
      case Act::kLogin: return std::string("login") + Name(step.answer);
      case Act::kWrongPassword: return "login with a wrong password";
      case Act::kUnanswered: return "login never answered";
      case Act::kSubscribe: return std::string("subscribe to the alarms") + Name(step.answer);
      case Act::kCancel: return std::string("cancel the alarms") + Name(step.answer);
      case Act::kAnswerNext:
        return std::string("the ") + Name(step.server) + " server's next " +
               (step.server == Server::kDms ? "confirmation" : "login") +
               (step.answer == Answer::kAtOnce ? std::string(", answered at once") : Name(step.answer));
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
    // How the central server answers the form's login and logout, and the
    // device-management and alarm servers their next confirmation or
    // login (one drawn at a time, none while an answer is held).
    if (drawsEveryServer_) {
      for (Answer a : kAnswers) {
        if (a == Answer::kAtOnce) continue;
        if (!m.userIn && m.serving[static_cast<int>(Server::kCentral)]) steps.push_back({Act::kLogin, Server::kCentral, a});
        if (m.Up()) steps.push_back({Act::kLogout, Server::kCentral, a});
        for (Server s : {Server::kDms, Server::kAds}) {
          if (!m.next[static_cast<int>(s)] && !m.dms.answerHeld && !m.ads.answerHeld)
            steps.push_back({Act::kAnswerNext, s, a});
        }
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
      if (!m.Up() || !listed.made) {
        if (!modules.empty())
          client.push_back(std::string("the ") + Name(s) + (m.Up() ? " module was made without the tree"
                                                                     : " module outlives the central session"));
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
    // A logout the central server carried out and never answered: the
    // client keeps its connection until the logout's wait ran out, and
    // ends it then (within the purge's period after, either is true).
    if (m.logoutUnanswered && !m.userIn) {
      const int64_t since = m.now - *m.logoutUnanswered;
      const int connected = server_->command("logins")
                                ? std::atoi(::cms_test::JournalField(server_->lastLineOfCommand("logins"), "clients").c_str())
                                : -1;
      const int model = since <= kWaitingMs ? 1 : 0;
      if (connected != model && !(since < kWaitingMs + VPSDKModule::kWaitingPurgePeriodMs && connected == 0))
        servers.push_back("the central server has " + std::to_string(connected) + " clients " +
                          std::to_string(since / 1000) + " s after the unanswered logout, the model " +
                          std::to_string(model));
    }
    const bool expected[3] = {m.Up(), m.Up() && (m.dms.linked || m.dms.taken), m.Up() && (m.ads.linked || m.ads.taken)};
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
  static void Fresh(Model& m, Server s) {
    m.Of(s) = Listed{false, m.now + kListedPeriodMs};
    if (m.serving[static_cast<int>(s)]) Introduce(m, s);
  }
  // The session confirms itself or logs in to its server (which serves),
  // answered as drawn for it: up at once or a little late; waiting for the
  // tick when refused, never answered, or its connection closed first;
  // up after the walk's next step when its answer is held until then.
  static void Introduce(Model& m, Server s) {
    Listed& listed = m.Of(s);
    std::optional<Answer>& next = m.next[static_cast<int>(s)];
    const Answer answer = next.value_or(Answer::kAtOnce);
    next.reset();
    const bool taken = answer == Answer::kNever || answer == Answer::kLateAfterWait;
    if (answer == Answer::kLateAfterWait) listed.answerHeld = true;
    if (answer == Answer::kAtOnce || answer == Answer::kLateInWait) {
      Linked(m, s);
      return;
    }
    listed.taken = listed.taken || taken;
    if (answer == Answer::kClosed) listed.taken = false;
  }
  // The session's confirmation or login was answered: it is up, and an
  // alarm session sends what stands.
  static void Linked(Model& m, Server s) {
    Listed& listed = m.Of(s);
    if (listed.linked) return;
    listed.linked = true;
    listed.taken = false;
    if (s == Server::kAds) AlarmLogin(m);
  }
  // The module's reconnection timer at the time the clock moved to.
  static void PassTime(Model& m, Listed& listed, Server s) {
    if (!listed.due || *listed.due > m.now) return;
    if (listed.linked) {
      listed.due.reset();  // nothing waits: the tick ends the timer
      return;
    }
    listed.due = *listed.due + kListedPeriodMs <= m.now ? m.now + kListedPeriodMs : *listed.due + kListedPeriodMs;
    if (m.serving[static_cast<int>(s)]) Introduce(m, s);
  }
  // The login's modules, made now from its lists.
  static void FreshModules(Model& m) {
    Fresh(m, Server::kDms);
    Fresh(m, Server::kAds);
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
  static void AlarmSessionLost(Model& m) { SessionLost(m, Server::kAds); }
  static void SessionLost(Model& m, Server s) {
    Listed& listed = m.Of(s);
    if (listed.linked && !listed.due) listed.due = m.now + kListedPeriodMs;
    listed.linked = listed.taken = listed.answerHeld = false;
  }

  static tagAlarmSingleEnableInfo ScreenItem() { return AlarmScreenItem(); }
  // The alarm screen's tap (a subscription, or a cancellation) answered as
  // drawn; its result, or why the step went wrong.
  bool AlarmRequest(const Step& step, Model& m, std::string& why) {
    const bool subscribe = step.act == Act::kSubscribe;
    const char* operation = subscribe ? "SetAlarmEnable" : "NotifyAlarmSchemeChange";
    const bool reaches = m.Up() && m.ads.linked;
    size_t& sent = subscribe ? m.enables : m.cancels;
    const std::string nth = std::string(operation) + "#" + std::to_string(ads_->linesOf(operation).size() + 1) + ":";
    const char* fault = FaultOf(step.answer);
    if (reaches && fault != nullptr && !ads_->command("fault " + nth + fault))
      return (why = "the fault was not told"), false;
    std::atomic<int> got{-99};
    std::thread caller([&] {
      tagAlarmSingleEnableInfo item = ScreenItem();
      const tagAlarmEnableInfo info{1, &item};
      got = subscribe ? VPSDK_EnableAlarm(handle_, &info, kTimeoutMs) : VPSDK_DisableAlarm(handle_, kTimeoutMs);
    });
    const bool unanswered = reaches && Unanswered(step.answer);
    bool arrived = true;
    if (reaches) sent += 1;
    if (unanswered) {
      arrived = ads_->waitFor([&] { return ads_->linesOf(operation).size() >= sent; }, kStepGuard);
      if (step.answer == Answer::kClosed) AlarmSessionLost(m);
      // The closed connection answers at once; otherwise the caller's wait
      // runs out on the clock.
      if (step.answer == Answer::kClosed) Eventually([&] { return got.load() != -99; }, kStepGuard);
      while (got.load() == -99) {
        Advance(m, kTimeoutMs);
        Eventually([&] { return got.load() != -99; }, std::chrono::milliseconds(200));
      }
    }
    caller.join();
    if (step.answer == Answer::kLateAfterWait && reaches) {
      if (!ads_->command("release")) return (why = "the held answer was not released"), false;
      // The answer after the wait is read as the server's: a cancellation
      // it carried out is sure once that answer is in.
      if (!subscribe && !Eventually([&] { return !LookupHandle(handle_)->AlarmSubscription().CancellationUnsure(); },
                                    kStepGuard))
        return (why = "the late answer to the cancellation was not read"), false;
    }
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
    // A connection that closes answers what waited on it at once.
    if (step.answer == Answer::kClosed) expected = VPSDK_RET_CONNECTION_CLOSED;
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
    // An answer after the wait is read when it comes: the cancellation is
    // then sure.
    m.cancelUnsure = unanswered && step.answer != Answer::kLateAfterWait;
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
        } else {
          SessionLost(m, step.server);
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
        return Logout(step, m, why);
      case Act::kSubscribe:
      case Act::kCancel:
        return AlarmRequest(step, m, why);
      case Act::kWrongPassword: {
        m.logoutUnanswered.reset();
        tagLoginInfo info = Account();
        snprintf(info.szPassword, sizeof info.szPassword, "not-%s", kPassword);
        const int r = VPSDK_Login(handle_, &info, kTimeoutMs);
        if (r == VPSDK_RET_SUCCESS) return (why = "logged in with a wrong password"), false;
        // The form ends what the failed attempt may still open.
        if (VPSDK_Logout(handle_, kTimeoutMs) != VPSDK_RET_SUCCESS) return (why = "the logout failed"), false;
        return true;
      }
      case Act::kUnanswered:
        // The login's second step (its digest) is taken in and never
        // answered: the caller's wait runs out, and the form ends the attempt.
        return Login({Act::kLogin, Server::kCentral, Answer::kNever}, m, why);
      case Act::kLogin:
        return Login(step, m, why);
      case Act::kAnswerNext: {
        const char* operation = step.server == Server::kDms ? "cuConnectToDMS" : "Login";
        const size_t nth = StandIn(step.server).linesOf(operation).size() + 1;
        if (const char* fault = FaultOf(step.answer);
            fault != nullptr &&
            !StandIn(step.server).command("fault " + std::string(operation) + "#" + std::to_string(nth) + ":" + fault))
          return (why = "the fault was not told"), false;
        m.next[index] = step.answer;
        return true;
      }
    }
    return false;
  }

  static bool Unanswered(Answer answer) {
    return answer == Answer::kLateAfterWait || answer == Answer::kNever || answer == Answer::kClosed;
  }
  // A call whose answer may never come: the time moves on the clock until
  // the caller's wait ran out (the waiter registers before it sleeps, so
  // the time moves until it returns, whatever came of the request).
  int CallOnTheClock(Model& m, bool unanswered, const std::function<int()>& call) {
    std::atomic<int> got{-99};
    std::thread caller([&] { got = call(); });
    while (unanswered && got.load() == -99) {
      Advance(m, kTimeoutMs);
      Eventually([&] { return got.load() != -99; }, std::chrono::milliseconds(200));
    }
    caller.join();
    return got.load();
  }

  // The form's 登录, its digest answered by the central server as drawn;
  // the tree loads after an accepted login, and the form ends a failed one
  // (an answer that comes after the wait comes before that end).
  bool Login(const Step& step, Model& m, std::string& why) {
    m.logoutUnanswered.reset();  // the next login's connection is the one that counts
    const bool reaches = m.serving[static_cast<int>(Server::kCentral)];
    const size_t steps = server_->linesOf("cuLogin").size();
    const char* fault = reaches ? FaultOf(step.answer) : nullptr;
    if (fault != nullptr && !server_->command("fault cuLogin#" + std::to_string(steps + 2) + ":" + fault))
      return (why = "the fault was not told"), false;
    const tagLoginInfo info = Account();
    const int r = CallOnTheClock(m, fault != nullptr && Unanswered(step.answer),
                                 [&] { return VPSDK_Login(handle_, &info, kTimeoutMs); });
    if (fault != nullptr &&
        !server_->waitFor([&] { return server_->linesOf("cuLogin").size() >= steps + 2; }, kStepGuard))
      return (why = "the login's second step never reached the server"), false;
    if (!reaches || (fault != nullptr && step.answer != Answer::kLateInWait)) {
      if (r == VPSDK_RET_SUCCESS) return (why = std::string("logged in") + Name(step.answer)), false;
      if (Unanswered(step.answer) && step.answer != Answer::kClosed && reaches && r != VPSDK_RET_TIMEOUT)
        return (why = "the login answered " + std::to_string(r)), false;
      if (step.answer == Answer::kLateAfterWait && reaches) {
        // The platform's yes after the caller's wait: the client is logged
        // in by it, every session with it, until the form ends the attempt.
        // (Its tree not loaded, it knows no device-management server.)
        if (!server_->command("release")) return (why = "the held answer was not released"), false;
        m.userIn = m.centralLinked = true;
        Fresh(m, Server::kAds);
        m.dms.made = false;
        if (!Settles(m, why)) return (why = "after the late answer: " + why), false;
      }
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

  // The form's logout, answered by the central server as drawn.
  bool Logout(const Step& step, Model& m, std::string& why) {
    const bool reaches = m.Up();
    const size_t before = server_->linesOf("cuLogout").size();
    const char* fault = reaches ? FaultOf(step.answer) : nullptr;
    if (fault != nullptr && !server_->command("fault cuLogout#" + std::to_string(before + 1) + ":" + fault))
      return (why = "the fault was not told"), false;
    if (const int r = VPSDK_Logout(handle_, kTimeoutMs); r != VPSDK_RET_SUCCESS)
      return (why = "the logout answered " + std::to_string(r)), false;
    LoggedOut(m);  // the subscription was the login's
    if (fault == nullptr) return true;
    if (!server_->waitFor([&] { return server_->linesOf("cuLogout").size() > before; }, kStepGuard))
      return (why = "the logout never reached the server"), false;
    if (step.answer == Answer::kLateAfterWait && !server_->command("release"))
      return (why = "the held answer was not released"), false;
    if (step.answer == Answer::kNever) m.logoutUnanswered = m.now;
    return true;
  }

  // The confirmation or login answers held since before the step go out
  // now, to the connections still open: each session still waiting is up.
  bool ReleaseHeld(Model& m, const bool held[2], std::string& why) {
    for (Server s : {Server::kDms, Server::kAds}) {
      Listed& listed = m.Of(s);
      if (!held[s == Server::kDms ? 0 : 1] || !listed.answerHeld) continue;
      if (!StandIn(s).command("release")) return (why = "the held answer was not released"), false;
      listed.answerHeld = false;
      Linked(m, s);
    }
    return true;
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
    // A fault drawn for a request the last seed never sent is forgotten.
    for (Server s : {Server::kCentral, Server::kDms, Server::kAds}) {
      if (!StandIn(s).command("up") || !StandIn(s).command("unfault"))
        return trace.str() + " the stand-ins did not come up";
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
      const bool held[] = {m.dms.answerHeld, m.ads.answerHeld};
      // What the step set going has come before the held answers go out.
      if (!Do(step, m, why) || !Settles(m, why) || !ReleaseHeld(m, held, why) || !Settles(m, why))
        failure = Name(step) + ": " + why;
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
  // The walk draws how the central server answers the form's login and
  // logout, and the other servers their sessions' confirmations and logins.
  bool drawsEveryServer_ = false;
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
// session reports nothing the user stopped, unless its answer came after
// the wait (it is read when it comes). A refused subscription does not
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

// A tap made after the alarm session's new login has sent its empty scheme,
// whose notice of that login reaches the client only later: the tap went on
// the new session after that scheme, so nothing of it goes again (the
// subscription once, the standing one not either, as the tap's document
// supersedes it; the cancellation once). A subscription after a cancellation
// left unanswered is not undone by that cancellation sent again.
TEST_F(EverySessionWalk, ATapAfterTheAlarmLoginGoesOnceWhenTheLoginsNoticeComesLate) {
  struct Row {
    const char* name;
    bool subscribe;
    bool unsureCancellationFirst;
  };
  for (const Row& row : {Row{"a subscription", true, false}, Row{"a cancellation", false, false},
                         Row{"a subscription after an unanswered cancellation", true, true}}) {
    SCOPED_TRACE(row.name);
    const bool subscribe = row.subscribe;
    ASSERT_EQ(VPSDK_RET_SUCCESS, VPSDK_Create(kVPSDKClientType, &handle_));
    Model m;
    m.enables = AlarmRequests("SetAlarmEnable");
    m.cancels = AlarmRequests("NotifyAlarmSchemeChange");
    std::string why;
    std::vector<Step> before{Step{Act::kLogin}, Step{Act::kSubscribe}};
    if (row.unsureCancellationFirst) before.push_back(Step{Act::kCancel, Server::kAds, Answer::kNever});
    for (const Step& step : before) ASSERT_TRUE(Do(step, m, why) && Settles(m, why)) << Name(step) << ": " << why;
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
    // After an unanswered cancellation the login counted the empty scheme
    // and that cancellation again: the tap's document went instead, and
    // stands.
    if (row.unsureCancellationFirst) {
      m.enables += 1;
      m.cancels -= 1;
      m.wanted = m.held = true;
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

// The sessions walk with every server's answers drawn: the central server's
// to the form's login and logout, the device-management server's to its
// session's confirmation and the alarm server's to its login and to the
// alarm screen's taps, each at once, late within or after the wait, refused
// with 403 or 500, never, or the connection closed first. The servers' own
// counts of the sessions they hold judge each step.
TEST_F(EverySessionWalk, EverySessionFollowsEveryAnswerEveryServerGives) {
  drawsSubscriptions_ = true;
  drawsAnswers_ = true;
  drawsEveryServer_ = true;
  // 11015 (a refused logout) left the central server the session of the
  // user who left; 11138 (the alarm server's login answered after the next
  // step) released the answer before that step's tick had run.
  WalkSeeds("VT_SERVERS_WALK", 11000, 6, {11015, 11138});
}

// The form's logout, whatever the central server answers: the client's
// connection ends, so that the server holds no session of the user who
// left (a refused logout logs nobody out); one carried out and never
// answered ends it once its wait has run out (the server's count of its
// clients judged, within the purge's period after).
TEST_F(EverySessionWalk, ALogoutEndsItsConnectionWhateverTheCentralServerAnswers) {
  const auto logout = [](Answer a) { return Step{Act::kLogout, Server::kCentral, a}; };
  const Step login{Act::kLogin}, tick{Act::kTick}, longTick{Act::kLongTick};
  struct Row {
    const char* name;
    std::vector<Step> steps;
  };
  const Row rows[] = {
      {"refused with 403", {logout(Answer::kRefused403), tick}},
      {"refused with 500", {logout(Answer::kRefused500), login}},
      {"answered late within the wait", {logout(Answer::kLateInWait), tick}},
      {"answered after the wait", {logout(Answer::kLateAfterWait), tick}},
      {"the connection closed first", {logout(Answer::kClosed), login}},
      {"never answered", {logout(Answer::kNever), tick, longTick, tick, login}},
  };
  for (const Row& row : rows) EXPECT_EQ("", Walk(row.name, row.steps));
}

}  // namespace
}  // namespace VPSdk
