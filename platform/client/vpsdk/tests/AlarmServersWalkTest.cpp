// The seeded walk of the alarm servers' sessions through the function
// interface, against a stand-in for each server on loopback, on the virtual
// clock: two or three alarm servers, each answering the alarm screen's taps
// at once, late (within the caller's wait or after it), refused, never, or
// closing the connection first, or away; connections that close under a
// waiting tree load, record query or subscription; taps made after an alarm
// login whose notice the client reads late. Each step is judged by a small
// model against each stand-in's own record (what it got, what its session
// holds, its sessions) and against what the caller was told, read as the
// sample's screens read it.
#include <gtest/gtest.h>

#include <array>
#include <condition_variable>
#include <optional>
#include <random>
#include <sstream>

#include "platform/client/core/bodies/AlarmBodies.h"
#include "platform/client/vpsdk/tests/AlarmServersStage.h"

namespace VPSdk::alarm_test {
namespace {


class AlarmServersWalk : public AlarmServersStage {
 protected:
  static constexpr int64_t kCentralPeriodMs = CMSClientMdl::kReconnectPeriodMs;
  static constexpr int64_t kListedPeriodMs = ListedServerMdl::kReconnectPeriodMs;

  // How an alarm server answers a tap that reaches it.
  using Answer = StandInAnswer;
  static constexpr auto kAnswers = kStandInAnswers;
  enum class Act {
    kDown, kUp, kDrop, kTick, kSubscribe, kCancel, kLateNotice, kTreeLoadClosed, kRecordQueryClosed, kLogout, kLogin
  };
  struct Step {
    Act act;
    size_t server = 0;  // kDown, kUp, kDrop, kLateNotice (the server that drops)
    std::vector<Answer> answers = {};  // taps: one per alarm server, drawn for those it reaches
    bool subscribe = true;             // kLateNotice: the tap made behind the late notice
  };
  // One alarm server as the model sees it.
  struct Alarm {
    bool serving = true;          // its stand-in listens
    bool linked = false;          // the client's session is up (while the user is in and the central link up)
    std::optional<int64_t> due;   // when its module's reconnection timer fires next
    bool held = false;            // what the stand-in's session holds: the subscription, or nothing
    bool stands = false;          // the client sends the subscription with the server's next login
    bool cancelAgain = false;     // the client sends the cancellation with the server's next login
    size_t enables = 0, cancels = 0;  // what the stand-in got, by its journal
  };
  struct Model {
    int64_t now = 0;
    size_t n = 2;
    bool userIn = false;
    bool centralLinked = false;
    std::array<Alarm, kMostAlarmServers> alarms{};
    bool Up() const { return userIn && centralLinked; }
    bool Reaches(size_t i) const { return Up() && alarms[i].linked; }
  };

  static const char* Name(Answer a) {
    switch (a) {
      case Answer::kAtOnce: return "at once";
      case Answer::kLateInWait: return "late within the wait";
      case Answer::kLateAfterWait: return "after the wait";
      case Answer::kRefused403: return "refused 403";
      case Answer::kRefused500: return "refused 500";
      case Answer::kNever: return "never";
      case Answer::kClosed: return "closed first";
    }
    return "?";
  }
  std::string Name(const Step& step) const {
    const std::string server = AlarmId(step.server);
    std::string answers;
    for (size_t i = 0; i < step.answers.size(); ++i) answers += (i ? ", " : " (") + std::string(Name(step.answers[i]));
    if (!answers.empty()) answers += ")";
    switch (step.act) {
      case Act::kDown: return server + " down";
      case Act::kUp: return server + " up";
      case Act::kDrop: return server + " drops its client";
      case Act::kTick: return "60 s";
      case Act::kSubscribe: return "subscribe" + answers;
      case Act::kCancel: return "cancel" + answers;
      case Act::kLateNotice:
        return server + " drops its client, its next login's notice read after a " +
               (step.subscribe ? "subscription" : "cancellation") + answers;
      case Act::kTreeLoadClosed: return "the central server drops its client under a tree load; 10 s";
      case Act::kRecordQueryClosed: return "the central server drops its client under a record query; 10 s";
      case Act::kLogout: return "logout";
      case Act::kLogin: return "login";
    }
    return "?";
  }

  std::vector<Answer> DrawAnswers(std::mt19937& draw, size_t n) const {
    std::vector<Answer> answers;
    for (size_t i = 0; i < n; ++i) answers.push_back(kAnswers[std::uniform_int_distribution<size_t>(0, 6)(draw)]);
    return answers;
  }
  Step Draw(std::mt19937& draw, const Model& m) const {
    std::vector<Step> steps;
    for (size_t i = 0; i < m.n; ++i) {
      if (m.alarms[i].serving) {
        steps.push_back({Act::kDown, i});
        steps.push_back({Act::kDrop, i});
      } else {
        steps.push_back({Act::kUp, i});
      }
    }
    steps.push_back({Act::kTick});
    if (m.userIn) {
      // The taps weigh more: they are what the walk is about.
      for (int k = 0; k < 3; ++k) {
        steps.push_back({Act::kSubscribe, 0, DrawAnswers(draw, m.n)});
        steps.push_back({Act::kCancel, 0, DrawAnswers(draw, m.n)});
      }
      steps.push_back({Act::kLogout});
    } else {
      steps.push_back({Act::kLogin});
      steps.push_back({Act::kSubscribe, 0, DrawAnswers(draw, m.n)});
      steps.push_back({Act::kCancel, 0, DrawAnswers(draw, m.n)});
    }
    if (m.Up()) {
      steps.push_back({Act::kTreeLoadClosed});
      steps.push_back({Act::kRecordQueryClosed});
      for (size_t i = 0; i < m.n; ++i) {
        if (!m.alarms[i].linked || !m.alarms[i].serving) continue;
        steps.push_back({Act::kLateNotice, i, DrawAnswers(draw, m.n), true});
        steps.push_back({Act::kLateNotice, i, DrawAnswers(draw, m.n), false});
      }
    }
    return steps[std::uniform_int_distribution<size_t>(0, steps.size() - 1)(draw)];
  }

  // ---- The model ----

  // An alarm session logged in: the server gets the login's empty scheme,
  // then (unless the notice is read only after a tap that went after the
  // login) the standing subscription again, or else the unsure cancellation.
  static void AlarmLogin(Model& m, size_t i, bool lateNotice) {
    Alarm& a = m.alarms[i];
    a.linked = true;
    a.enables += 1;
    a.held = false;
    if (lateNotice) {
      a.stands = false;
      a.cancelAgain = false;
      return;
    }
    if (a.stands) {
      a.enables += 1;
    } else if (a.cancelAgain) {
      a.cancels += 1;
    }
    a.cancelAgain = false;
    a.held = a.stands;
  }
  static void SessionLost(Model& m, size_t i) {
    Alarm& a = m.alarms[i];
    if (a.linked && !a.due) a.due = m.now + kListedPeriodMs;
    a.linked = false;
    a.held = false;
  }
  // The clock moves to now: the modules' timers that fall due.
  static void PassTime(Model& m, bool lateNotice) {
    if (!m.Up()) return;
    for (size_t i = 0; i < m.n; ++i) {
      Alarm& a = m.alarms[i];
      if (!a.due || *a.due > m.now) continue;
      if (a.linked) {
        a.due.reset();  // nothing waits: the tick ends the timer
        continue;
      }
      a.due = *a.due + kListedPeriodMs <= m.now ? m.now + kListedPeriodMs : *a.due + kListedPeriodMs;
      if (a.serving) AlarmLogin(m, i, lateNotice);
    }
  }
  void Advance(Model& m, int64_t ms, bool lateNotice = false) {
    clock_.advance(ms);
    m.now += ms;
    PassTime(m, lateNotice);
  }
  // The login's modules, made now from its lists.
  static void FreshModules(Model& m) {
    for (size_t i = 0; i < m.n; ++i) {
      Alarm& a = m.alarms[i];
      a.linked = false;
      a.due = m.now + kListedPeriodMs;
      if (a.serving) AlarmLogin(m, i, false);
    }
  }
  static void LoggedOut(Model& m) {
    m.userIn = m.centralLinked = false;
    for (Alarm& a : m.alarms) {
      a.linked = a.held = a.stands = a.cancelAgain = false;
      a.due.reset();
    }
  }

  // ---- The judge ----

  bool Agrees(const Model& m, std::string& why) {
    std::vector<std::string> wrong;
    for (size_t i = 0; i < m.n; ++i) {
      const Alarm& a = m.alarms[i];
      const std::string id = AlarmId(i);
      if (const size_t got = Subscriptions(i) - base_[i].enables; got != a.enables)
        wrong.push_back(id + " got " + std::to_string(got) + " subscriptions, the model " + std::to_string(a.enables));
      if (const size_t got = Cancellations(i) - base_[i].cancels; got != a.cancels)
        wrong.push_back(id + " got " + std::to_string(got) + " cancellations, the model " + std::to_string(a.cancels));
      const int up = Ads(i).sessionsUp();
      const int model = m.Reaches(i) ? 1 : 0;
      if (up != model)
        wrong.push_back(id + " has " + std::to_string(up) + " sessions up, the model " + std::to_string(model));
      if (m.Up() && AlarmModuleServes(i) != a.linked)
        wrong.push_back(id + "'s module " + (a.linked ? "does not serve" : "serves"));
      if (m.Reaches(i) && up == 1 && Holds(i) != a.held)
        wrong.push_back(id + (a.held ? " holds nothing" : " holds a subscription") + ", the model " +
                        (a.held ? "one" : "none"));
    }
    why.clear();
    for (const std::string& w : wrong) why += (why.empty() ? "" : "; ") + w;
    return why.empty();
  }
  bool Settles(const Model& m, std::string& why) {
    const auto end = std::chrono::steady_clock::now() + kStepGuard;
    while (!Agrees(m, why)) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }

  // ---- The steps ----

  static bool Accepts(Answer a) { return a == Answer::kAtOnce || a == Answer::kLateInWait; }
  static bool OutlastsTheWait(Answer a) { return a == Answer::kLateAfterWait || a == Answer::kNever; }
  static bool Refuses(Answer a) { return a == Answer::kRefused403 || a == Answer::kRefused500; }
  static int RefusalOf(Answer a) { return ADSClientMdl::kRefusedBase + (a == Answer::kRefused403 ? 403 : 500); }

  // What the caller hears of a tap the servers answer so.
  static int Heard(const Model& m, bool subscribe, const std::vector<Answer>& answers) {
    if (!m.Up()) return -1;  // the client is not logged in: nothing went (read as "not connected")
    bool anyAccepted = false, outlasts = false, closed = false, reached = false;
    std::optional<int> refusal;
    for (size_t i = 0; i < m.n; ++i) {
      if (!m.Reaches(i)) continue;
      reached = true;
      anyAccepted = anyAccepted || Accepts(answers[i]);
      outlasts = outlasts || OutlastsTheWait(answers[i]);
      closed = closed || answers[i] == Answer::kClosed;
      if (Refuses(answers[i]) && !refusal) refusal = RefusalOf(answers[i]);
    }
    if (subscribe && anyAccepted) return VPSDK_RET_SUCCESS;
    if (outlasts) return VPSDK_RET_TIMEOUT;
    if (closed) return VPSDK_RET_CONNECTION_CLOSED;
    if (refusal) return *refusal;
    return reached ? VPSDK_RET_SUCCESS : ADSClientMdl::kNotLoggedIn;
  }

  // A tap (subscription or cancellation) answered as drawn; false with why
  // when the caller heard otherwise. gate: open it once the tap has reached
  // its servers (the notices behind it then come).
  bool Tap(bool subscribe, const std::vector<Answer>& answers, Model& m, std::string& why, LossGate* gate = nullptr) {
    const char* operation = subscribe ? "SetAlarmEnable" : "NotifyAlarmSchemeChange";
    for (size_t i = 0; i < m.n; ++i) {
      const char* fault = FaultOf(answers[i]);
      if (m.Reaches(i) && fault != nullptr && !AnswerNext(i, operation, fault))
        return (why = "the fault was not told"), false;
    }
    const int expected = Heard(m, subscribe, answers);
    // The alarm modules whose server answers late within the wait, and how
    // many requests of the kind wait there already: the answer has come when
    // the module is back to that many (before the clock moves on, which would
    // let the module give the request up).
    const int32_t type = subscribe ? VPSDK_CMD_SET_ALARM_ENABLE : VPSDK_CMD_NOTIFY_SCHEME_INVALIDATE;
    std::vector<std::pair<VPSDKModulePtr, size_t>> late;
    for (size_t i = 0; i < m.n; ++i) {
      if (!m.Reaches(i) || answers[i] != Answer::kLateInWait) continue;
      if (VPSDKModulePtr module = ModuleOf(i)) late.emplace_back(module, module->WaitingCountOf(type));
    }
    std::atomic<int> got{-99};
    std::thread caller([&] { got = subscribe ? Subscribe() : Cancel(); });
    bool arrived = true;
    for (size_t i = 0; i < m.n; ++i) {
      if (!m.Reaches(i)) continue;
      Alarm& a = m.alarms[i];
      size_t& sent = subscribe ? a.enables : a.cancels;
      sent += 1;
      const size_t want = sent + (subscribe ? base_[i].enables : base_[i].cancels);
      arrived = Ads(i).waitFor([&] { return Got(i, operation) >= want; }, kStepGuard) && arrived;
    }
    if (gate != nullptr) gate->Open();
    for (const auto& entry : late) {
      arrived = Eventually([&] { return entry.first->WaitingCountOf(type) <= entry.second; }, kStepGuard) && arrived;
    }
    // The caller's wait runs out on the clock only where an answer outlasts it.
    if (expected == VPSDK_RET_TIMEOUT) {
      while (got.load() == -99) {
        Advance(m, kTimeoutMs);
        Eventually([&] { return got.load() != -99; }, std::chrono::milliseconds(200));
      }
    }
    const bool heard = Eventually([&] { return got.load() != -99; }, kStepGuard);
    for (int k = 0; k < 100 && got.load() == -99; ++k) {
      Advance(m, kTimeoutMs);
      Eventually([&] { return got.load() != -99; }, std::chrono::milliseconds(100));
    }
    caller.join();
    if (!arrived) return (why = std::string(operation) + " never reached an alarm server"), false;
    if (!heard) return (why = "the caller waited out its time-out"), false;
    // The answers held past the wait go out now: each a server's acceptance.
    for (size_t i = 0; i < m.n; ++i) {
      if (m.Reaches(i) && answers[i] == Answer::kLateAfterWait && !Ads(i).command("release"))
        return (why = "the held answer was not released"), false;
    }
    const int r = got.load();
    const std::string said = std::string(subscribe ? "the subscription" : "the cancellation") + " answered " +
                             std::to_string(r);
    if (expected < 0) {
      if (OutcomeOf(r) != AlarmOutcome::kNotSent) return (why = said + " while logged out"), false;
    } else if (r != expected) {
      return (why = said + ", not " + std::to_string(expected)), false;
    }
    ApplyTap(m, subscribe, answers);
    return true;
  }
  // What the tap leaves at each server and in the client.
  static void ApplyTap(Model& m, bool subscribe, const std::vector<Answer>& answers) {
    if (!subscribe) {
      // A cancellation forgets what stood everywhere; one that could not
      // go out goes with every server's next login.
      for (size_t i = 0; i < m.n; ++i) {
        m.alarms[i].stands = false;
        m.alarms[i].cancelAgain = !m.Up();
      }
      if (!m.Up()) return;
    } else if (!m.Up()) {
      return;
    }
    for (size_t i = 0; i < m.n; ++i) {
      Alarm& a = m.alarms[i];
      if (!m.Reaches(i)) {
        // Not sent there: it holds what it held; an unsure cancellation.
        if (!subscribe) a.cancelAgain = true;
        continue;
      }
      const Answer answer = answers[i];
      if (answer == Answer::kClosed) {
        // Not carried out; the connection closed, its outcome unknown.
        SessionLost(m, i);
        a.stands = subscribe;
        a.cancelAgain = !subscribe;
        continue;
      }
      if (Refuses(answer)) continue;  // the server holds what it held
      a.held = subscribe;             // carried out, answered or not
      if (subscribe) {
        a.stands = true;  // accepted, or its answer may still come: sent again with the next login
        a.cancelAgain = false;
      } else {
        a.cancelAgain = answer == Answer::kNever;  // unsure until it answers
      }
    }
  }

  // A tree load or a record query whose connection the central server drops
  // while it waits: the caller hears so at once; the client logs in again at
  // its tick and its new alarm sessions hold what stands.
  bool ClosedUnderALoad(bool tree, Model& m, std::string& why) {
    const char* operation = tree ? "cuGetOrgTree" : "cuQueryRecord";
    const size_t before = server_->linesOf(operation).size();
    if (!server_->command("fault " + std::string(operation) + "#" + std::to_string(before + 1) + ":silent"))
      return (why = "the fault was not told"), false;
    VPSDKRecordQuery query = CameraHour();
    std::atomic<int> got{-99};
    std::thread caller([&] {
      int out = 0;
      got = tree ? VPSDK_LoadGroupInfo(handle_, &out, kTimeoutMs)
                 : VPSDK_QueryRecord(handle_, &query, &out, kTimeoutMs);
    });
    const bool arrived = server_->waitFor([&] { return server_->linesOf(operation).size() > before; }, kStepGuard);
    const bool dropped = server_->command("drop");
    const bool heard = Eventually([&] { return got.load() != -99; }, kStepGuard);
    for (int k = 0; k < 400 && got.load() == -99; ++k) {
      clock_.advance(kTimeoutMs);
      Eventually([&] { return got.load() != -99; }, std::chrono::milliseconds(50));
    }
    caller.join();
    if (!arrived || !dropped) return (why = std::string(operation) + " never reached the central server"), false;
    if (!heard) return (why = std::string(operation) + " waited out its time-out"), false;
    if (got.load() != VPSDK_RET_CONNECTION_CLOSED)
      return (why = std::string(operation) + " answered " + std::to_string(got.load())), false;
    // The loss stopped the modules; what waited on them is answered too.
    m.centralLinked = false;
    for (size_t i = 0; i < m.n; ++i) {
      m.alarms[i].linked = m.alarms[i].held = false;
      m.alarms[i].due.reset();
    }
    if (!Settles(m, why)) return (why = "after the loss: " + why), false;
    clock_.advance(kCentralPeriodMs);
    m.now += kCentralPeriodMs;
    // The client logs in again by itself and makes its alarm modules anew.
    if (!Eventually([&] { return Cms()->GetLoginState() == LoginState::kLoggedIn && AdsModules().size() == m.n; },
                    kStepGuard))
      return (why = "the client did not log in again"), false;
    m.centralLinked = true;
    FreshModules(m);
    return true;
  }

  bool LateNotice(const Step& step, Model& m, std::string& why) {
    LossGate gate;
    IVPSDKFuncBase* alarm = LookupHandle(handle_)->Interface(VPSDK_INTERFACE_ALARM);
    if (alarm->SetCallback(&HoldAtTheLoss, &gate) != 0) return (why = "the gate was not set"), false;
    bool ok = Ads(step.server).command("drop");
    {
      std::unique_lock<std::mutex> lock(gate.mutex);
      ok = ok && gate.cv.wait_for(lock, kStepGuard, [&] { return gate.reached; });
    }
    if (!ok) {
      gate.Open();
      alarm->RemoveCallback(&HoldAtTheLoss, &gate);
      return (why = "the loss was not told"), false;
    }
    SessionLost(m, step.server);
    // The tick logs the waiting sessions in: their empty schemes reach the
    // servers, their notices wait behind the gate.
    Advance(m, kListedPeriodMs, true);
    bool loggedIn = true;
    for (size_t i = 0; i < m.n; ++i) {
      const size_t want = m.alarms[i].enables + base_[i].enables;
      loggedIn = Ads(i).waitFor([&] { return Subscriptions(i) >= want; }, kStepGuard) && loggedIn;
    }
    loggedIn = loggedIn && Eventually([&] {
      for (size_t i = 0; i < m.n; ++i) {
        if (m.Reaches(i) && (Ads(i).sessionsUp() != 1 || !AlarmModuleServes(i))) return false;
      }
      return true;
    }, kStepGuard);
    const bool tapped = loggedIn && Tap(step.subscribe, step.answers, m, why, &gate);
    gate.Open();
    alarm->RemoveCallback(&HoldAtTheLoss, &gate);
    if (!loggedIn) return (why = "the alarm sessions did not log in again"), false;
    return tapped;
  }

  bool Do(const Step& step, Model& m, std::string& why) {
    Alarm& a = m.alarms[step.server];
    switch (step.act) {
      case Act::kDown:
      case Act::kDrop:
        if (!Ads(step.server).command(step.act == Act::kDown ? "down" : "drop"))
          return (why = "not carried out"), false;
        if (step.act == Act::kDown) a.serving = false;
        if (m.Up()) SessionLost(m, step.server);
        return true;
      case Act::kUp:
        if (!Ads(step.server).command("up")) return (why = "not carried out"), false;
        a.serving = true;
        return true;
      case Act::kTick:
        Advance(m, kListedPeriodMs);
        return true;
      case Act::kSubscribe:
      case Act::kCancel:
        return Tap(step.act == Act::kSubscribe, step.answers, m, why);
      case Act::kLateNotice:
        return LateNotice(step, m, why);
      case Act::kTreeLoadClosed:
      case Act::kRecordQueryClosed:
        return ClosedUnderALoad(step.act == Act::kTreeLoadClosed, m, why);
      case Act::kLogout:
        if (VPSDK_Logout(handle_, kTimeoutMs) != VPSDK_RET_SUCCESS) return (why = "the logout failed"), false;
        LoggedOut(m);
        return true;
      case Act::kLogin: {
        const tagLoginInfo info = Account();
        if (const int r = VPSDK_Login(handle_, &info, kTimeoutMs); r != VPSDK_RET_SUCCESS)
          return (why = "the login answered " + std::to_string(r)), false;
        int length = 0;
        if (const int r = VPSDK_LoadGroupInfo(handle_, &length, kTimeoutMs); r != VPSDK_RET_SUCCESS)
          return (why = "the tree did not load: " + std::to_string(r)), false;
        m.userIn = m.centralLinked = true;
        FreshModules(m);
        return true;
      }
    }
    return false;
  }

  // A fresh handle with n alarm servers listed, logged in with every server
  // up; then steps drawn by choose; "" or the steps up to the first that
  // went wrong.
  std::string Run(const std::string& name, size_t n, int steps,
                  const std::function<Step(const Model&)>& choose) {
    std::ostringstream trace;
    trace << name << " (" << n << " alarm servers):";
    for (auto* s : {server_.get(), dms_.get(), ads_[0].get(), ads_[1].get(), ads_[2].get()}) {
      if (!s->command("up") || !s->command("unfault") || !s->command("release")) return trace.str() + " no stand-in";
    }
    ListAlarmServers(n);
    if (VPSDK_Create(kVPSDKClientType, &handle_) != VPSDK_RET_SUCCESS) return trace.str() + " no handle";
    Model m;
    m.n = n;
    for (size_t i = 0; i < kMostAlarmServers; ++i) base_[i] = {Subscriptions(i), Cancellations(i)};
    std::string why, failure;
    if (!Do({Act::kLogin}, m, why) || !Settles(m, why)) failure = "the first login: " + why;
    for (int i = 0; failure.empty() && i < steps; ++i) {
      const Step step = choose(m);
      trace << " " << Name(step) << ";";
      if (!Do(step, m, why) || !Settles(m, why)) failure = Name(step) + ": " + why;
    }
    VPSDK_Destroy(handle_);
    handle_ = 0;
    for (auto* s : {server_.get(), dms_.get(), ads_[0].get(), ads_[1].get(), ads_[2].get()}) {
      const bool closed = s->command("up") && s->waitFor([&] { return s->sessionsUp() == 0; }, kStepGuard);
      if (failure.empty() && !closed) failure = "a session outlived its handle";
    }
    lastTrace_ = trace.str();
    return failure.empty() ? "" : trace.str() + " -> " + failure;
  }
  std::string Walk(uint32_t seed, int steps) {
    std::mt19937 draw(seed);
    const size_t n = 2 + std::uniform_int_distribution<size_t>(0, 1)(draw);
    return Run("seed " + std::to_string(seed), n, steps, [&](const Model& m) { return Draw(draw, m); });
  }
  std::string Walk(const std::string& name, size_t n, const std::vector<Step>& steps) {
    size_t next = 0;
    return Run(name, n, static_cast<int>(steps.size()), [&](const Model&) { return steps[next++]; });
  }
  // The fixed seeds, then `seeds` seeds from `first` (PREFIX_SEEDS and
  // PREFIX_FROM change both; PREFIX_TRACE prints every seed's steps).
  void WalkSeeds(const std::string& prefix, uint32_t first, int seeds, const std::vector<uint32_t>& fixed) {
    constexpr int kSteps = 10;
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

  struct Counts {
    size_t enables = 0, cancels = 0;
  };
  std::array<Counts, kMostAlarmServers> base_{};
  std::string lastTrace_;
};

// The roads that found faults, as fixed walks: a subscription one server
// takes while another has no session, refused by one and taken by another,
// a cancellation one server never answers, a refusal after a late login
// notice, and a tree load and a record query whose connection closes.
TEST_F(AlarmServersWalk, TheRoadsOfSeveralAlarmServers) {
  using A = Answer;
  const Step tick{Act::kTick};
  struct Row {
    const char* name;
    size_t n;
    std::vector<Step> steps;
  };
  const Row rows[] = {
      {"one server away at the tap, back after it", 2,
       {{Act::kDown, 1}, {Act::kSubscribe, 0, {A::kAtOnce, A::kAtOnce}}, {Act::kUp, 1}, tick, {Act::kDrop, 0}, tick}},
      {"a refusal before an acceptance", 3,
       {{Act::kSubscribe, 0, {A::kRefused403, A::kLateInWait, A::kRefused500}}, {Act::kDrop, 0}, {Act::kDrop, 1},
        tick}},
      {"a cancellation one server never answers", 2,
       {{Act::kSubscribe, 0, {A::kAtOnce, A::kAtOnce}}, {Act::kCancel, 0, {A::kAtOnce, A::kNever}}, {Act::kDrop, 0},
        {Act::kDrop, 1}, tick}},
      {"a refusal after a late login notice", 2,
       {{Act::kSubscribe, 0, {A::kAtOnce, A::kAtOnce}}, {Act::kLateNotice, 0, {A::kRefused500, A::kAtOnce}, true},
        {Act::kDrop, 0}, tick}},
      {"a cancellation after a late login notice", 3,
       {{Act::kSubscribe, 0, {A::kAtOnce, A::kAtOnce, A::kAtOnce}},
        {Act::kLateNotice, 2, {A::kAtOnce, A::kClosed, A::kNever}, false}, tick, {Act::kDrop, 2}, tick}},
      {"connections closed under a tree load and a record query", 2,
       {{Act::kSubscribe, 0, {A::kAtOnce, A::kClosed}}, {Act::kTreeLoadClosed}, {Act::kRecordQueryClosed}, tick}},
  };
  for (const Row& row : rows) EXPECT_EQ("", Walk(row.name, row.n, row.steps));
}

TEST_F(AlarmServersWalk, EveryAlarmServerHoldsWhatItsAnswersLeft) {
  WalkSeeds("VT_ALARM_SERVERS_WALK", 13000, 3, {});
}

}  // namespace
}  // namespace VPSdk::alarm_test
