// A seeded walk through the messaging client's sign-in. Each run draws from
// its seed a sequence of host actions (a sign-in with the right, a wrong or
// another user's credentials, by password or by token, in the foreground or
// the background; one with an empty text; a logout or a close; a second
// registration; a message; the facade's reconnection), gateway events (the
// next handshake answered 401, 902, 903, 901 or 600; answers held; connections
// hung up at once or while held; the connection dropped; no host listening;
// all back to normal) and jumps of the virtual clock to just before, exactly
// at and past the sign-in time-outs and the reconnection ticks. It runs
// them through the real facade against the gateway stand-in on loopback and,
// after every step, holds what the host has heard against a small model:
// - every sign-in, registration, logout and close the host makes hears one outcome,
//   in the order the host made them; every message the facade takes hears one;
//   a sign-in with an empty text is refused at once and hears none;
// - an outcome is true: signed in only with credentials the gateway takes, as
//   their own user; refused only with credentials the gateway refuses, or when
//   it was told to refuse; "network disconnected" only when the connection
//   went; a time-out only once its time has passed;
// - a request the gateway answers at once ends at once;
// - the facade takes a message, and says it is signed in, exactly when the
//   gateway holds a signed-in connection of it, as the user the facade names,
//   and the client keeps at most one connection;
// - once a logout has ended the session, nothing signs the client in again
//   until the host asks for it;
// - once released, the facade tells the host nothing more.
// A failing run prints its seed and its steps written as a row of the fixed
// table below, where the faults found so far stay as rows.
#include <chrono>
#include <cstdlib>
#include <deque>
#include <map>
#include <random>
#include <sstream>
#include <thread>

#include "messaging/api/tests/FacadeFixture.h"

namespace messaging::api {
namespace {

using namespace std::chrono_literals;

// ---- Steps

enum class Act {
  SignIn,        // who, form, background, time-out
  SignInEmpty,   // value: which text is empty (kEmpty...)
  Register,      // who (Alice or Bob)
  Logout,
  Close,         // the host's close
  Send,
  Reconnect,     // the facade's reconnection
  Answer,        // value: the next handshake's answer (a result code, or 600)
  Hold,          // the gateway holds its answers
  HangUp,        // every new connection is closed at once
  HangUpHolding, // answers held, and every connection closed
  Drop,          // every connection closed
  NoHost,        // no gateway port listens
  ComeBack,      // all of the above undone
  Clock,         // value: seconds the virtual clock jumps
};
enum class Who { Alice, AliceWrong, Bob };
enum class Form { Password, Token };
constexpr int kEmptyPassword = 0, kEmptyUser = 1, kEmptyToken = 2;

struct Step {
  Act act;
  Who who = Who::Alice;
  Form form = Form::Password;
  bool background = false;
  int value = 0;
};

Step signIn(Who who, Form form, bool background, int timeout) { return {Act::SignIn, who, form, background, timeout}; }
Step signInEmpty(int which) { return {Act::SignInEmpty, Who::Alice, Form::Password, false, which}; }
Step registerApp(Who who) { return {Act::Register, who}; }
Step logout() { return {Act::Logout}; }
Step closeSession() { return {Act::Close}; }
Step send() { return {Act::Send}; }
Step reconnect() { return {Act::Reconnect}; }
Step answer(int code) { return {Act::Answer, Who::Alice, Form::Password, false, code}; }
Step hold() { return {Act::Hold}; }
Step hangUp() { return {Act::HangUp}; }
Step hangUpHolding() { return {Act::HangUpHolding}; }
Step drop() { return {Act::Drop}; }
Step noHost() { return {Act::NoHost}; }
Step comeBack() { return {Act::ComeBack}; }
Step clockJump(int seconds) { return {Act::Clock, Who::Alice, Form::Password, false, seconds}; }

const char* whoText(Who who) {
  switch (who) {
    case Who::Alice: return "Who::Alice";
    case Who::AliceWrong: return "Who::AliceWrong";
    case Who::Bob: return "Who::Bob";
  }
  return "?";
}

// The step as it is written in a fixed row.
std::string rowText(const Step& s) {
  std::ostringstream out;
  switch (s.act) {
    case Act::SignIn:
      out << "signIn(" << whoText(s.who) << ", " << (s.form == Form::Password ? "Form::Password" : "Form::Token")
          << ", " << (s.background ? "true" : "false") << ", " << s.value << ")";
      break;
    case Act::SignInEmpty:
      out << "signInEmpty("
          << (s.value == kEmptyPassword ? "kEmptyPassword" : s.value == kEmptyUser ? "kEmptyUser" : "kEmptyToken")
          << ")";
      break;
    case Act::Register: out << "registerApp(" << whoText(s.who) << ")"; break;
    case Act::Logout: out << "logout()"; break;
    case Act::Close: out << "closeSession()"; break;
    case Act::Send: out << "send()"; break;
    case Act::Reconnect: out << "reconnect()"; break;
    case Act::Answer: out << "answer(" << s.value << ")"; break;
    case Act::Hold: out << "hold()"; break;
    case Act::HangUp: out << "hangUp()"; break;
    case Act::HangUpHolding: out << "hangUpHolding()"; break;
    case Act::Drop: out << "drop()"; break;
    case Act::NoHost: out << "noHost()"; break;
    case Act::ComeBack: out << "comeBack()"; break;
    case Act::Clock: out << "clockJump(" << s.value << ")"; break;
  }
  return out.str();
}

std::string rowText(const std::vector<Step>& steps) {
  std::string out = "{";
  for (size_t i = 0; i < steps.size(); ++i) out += (i ? ", " : "") + rowText(steps[i]);
  return out + "}";
}

// The steps a seed draws: host actions most often, then gateway events and
// clock jumps.
std::vector<Step> draw(uint32_t seed) {
  std::mt19937 random(seed);
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<uint32_t>(n)); };
  const int count = 6 + pick(10);
  std::vector<Step> steps;
  for (int i = 0; i < count; ++i) {
    const int roll = pick(100);
    if (roll < 30) {
      const Who who = pick(3) == 0 ? Who::AliceWrong : pick(3) == 0 ? Who::Bob : Who::Alice;
      steps.push_back(signIn(who, pick(2) ? Form::Token : Form::Password, pick(3) == 0, pick(2) ? 10 : 20));
    } else if (roll < 33) {
      steps.push_back(signInEmpty(pick(3)));
    } else if (roll < 37) {
      steps.push_back(registerApp(pick(3) == 0 ? Who::Bob : Who::Alice));
    } else if (roll < 45) {
      steps.push_back(pick(4) == 0 ? closeSession() : logout());
    } else if (roll < 50) {
      steps.push_back(send());
    } else if (roll < 52) {
      steps.push_back(reconnect());
    } else if (roll < 60) {
      constexpr int kAnswers[] = {401, 902, 903, 901, 600};
      steps.push_back(answer(kAnswers[pick(5)]));
    } else if (roll < 65) {
      steps.push_back(hold());
    } else if (roll < 68) {
      steps.push_back(hangUp());
    } else if (roll < 71) {
      steps.push_back(hangUpHolding());
    } else if (roll < 76) {
      steps.push_back(drop());
    } else if (roll < 78) {
      steps.push_back(noHost());
    } else if (roll < 86) {
      steps.push_back(comeBack());
    } else {
      constexpr int kJumps[] = {1, 3, 4, 8, 9, 10, 11, 15, 20, 21, 60};
      steps.push_back(clockJump(kJumps[pick(11)]));
    }
  }
  return steps;
}

// ---- What the host hears

// Records the callbacks a host meets, one line each: "auth:ok:<uid>",
// "auth:<code>", "logout:<code or ok>", "timeout:<tag>:<code>",
// "sendMsg:<tag>:<code or ok>", "connected", "disconnect", "state:<n>".
class WalkDelegate final : public KChatSDKDelegate {
 public:
  WalkDelegate() {
    onConnected = [this](KChatSDK*) { record("connected"); };
    onDisconnect = [this](KChatSDK*, const Error&) { record("disconnect"); };
    onConnectState = [this](KChatSDK*, int64_t s) { record("state:" + std::to_string(s)); };
    onLogout = [this](KChatSDK*, const Error& e) { record("logout:" + code(e)); };
    onClose = [this](KChatSDK*, const Error& e) { record("close:" + code(e)); };
    onTimeout = [this](KChatSDK*, int64_t tag, const Error& e) {
      record("timeout:" + std::to_string(tag) + ":" + code(e));
    };
    onSendMsg = [this](KChatSDK*, int64_t tag, int64_t, const std::optional<std::string>&, const Error& e) {
      record("sendMsg:" + std::to_string(tag) + ":" + code(e));
    };
  }
  void onkchatAuth(KChatSDK*, const std::optional<kit::Value>& info, const Error& e) override {
    record(e ? "auth:" + std::to_string(e->code) : "auth:ok:" + (info ? (*info)["uid"].textOr("") : ""));
  }
  static std::string code(const Error& e) { return e ? std::to_string(e->code) : "ok"; }
  std::vector<std::string> lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  size_t size() const {
    std::lock_guard lock(mutex_);
    return lines_.size();
  }
  // Lines heard after release(), which must be none.
  std::vector<std::string> late() const {
    std::lock_guard lock(mutex_);
    return late_;
  }
  void release() {
    std::lock_guard lock(mutex_);
    released_ = true;
  }

 private:
  void record(std::string line) {
    std::lock_guard lock(mutex_);
    (released_ ? late_ : lines_).push_back(std::move(line));
  }
  mutable std::mutex mutex_;
  std::vector<std::string> lines_, late_;
  bool released_ = false;
};

// ---- The model

// A request the host made that is to hear one outcome.
struct Request {
  enum class Kind { SignIn, Logout, Send } kind;
  size_t step;            // the step that made it
  bool valid = false;     // sign-in: credentials the gateway takes
  std::string uid;        // sign-in: whose they are
  bool background = false;
  double timeout = 0;     // seconds
  double madeAt = 0;      // virtual seconds since the run began
  int64_t tag = 0;        // message
  // What happened while it waited.
  bool refusalScripted = false;  // the gateway was told to refuse a handshake
  bool connectionWent = false;   // a connection was dropped, hung up, or had no host
  bool socketReplaced = false;   // message: a sign-in or logout came after it, or was under way
  bool behindSignIn = false;     // logout: made while a sign-in waited, which may leave nothing signed in
  bool signedOutWhenMade = false; // logout: made while the gateway had nobody signed in
  bool close = false;             // logout: the host's close, heard as onClose
  bool held = false;             // the gateway held answers at some time
  bool unsettled = false;        // hung up or no host at some time
  std::optional<std::string> outcome;
};

struct GatewayState {
  int connections = 0;
  int signedIn = 0;
  int busy = 0;  // frames of the client's waiting for answers that flow
  std::vector<std::string> uids;
};

constexpr double kLogoutTimeout = 10;
constexpr double kSendTimeout = 10;
constexpr const char* kBobUser = "bob";
constexpr const char* kBobPassword = "b0b";
constexpr const char* kBobUid = "20002";
constexpr const char* kAliceDevice = "udid-1";
constexpr const char* kBobDevice = "udid-bob";
// A few hundred seeds; fewer under ThreadSanitizer, which slows every step.
#if defined(__SANITIZE_THREAD__)
#define VT_WALK_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VT_WALK_SANITIZED 1
#endif
#endif
#ifdef VT_WALK_SANITIZED
constexpr uint32_t kSeeds = 40;
#else
constexpr uint32_t kSeeds = 200;
#endif

class SignInWalkTest : public testing::FacadeFixture {
 protected:
  std::vector<std::string> gatewayArguments() const override {
    return {"--user", std::string(kBobUser) + ":" + kBobPassword + ":" + kBobUid, "--device-uid",
            std::string(kBobDevice) + ":" + kBobUid, "--lifetime", "3600"};
  }
  void SetUp() override {
    FacadeFixture::SetUp();
    aliceToken_ = token(kAliceDevice);
    bobToken_ = token(kBobDevice);
    ASSERT_FALSE(aliceToken_.empty());
    ASSERT_FALSE(bobToken_.empty());
  }
  static std::string token(const char* device) {
    std::string access;
    transport::KWCoreManager::sharedInstance()->requestTokenWithUDID(
        device, "client-1", "secret",
        [&](const std::string& a, const std::string&, const std::string&) { access = a; },
        [](const transport::KChatError& e) { ADD_FAILURE() << e.description; });
    return access;
  }

  // One run from a fresh facade: the steps, then everything let go and the
  // clock run on until all has ended, then the facade released. Answers what
  // went wrong, with the step it went wrong at; empty when nothing did.
  // With `drained` false the facade is released with the requests still
  // waiting, which then hear nothing.
  std::string run(const std::vector<Step>& steps, bool drained = true) {
    reset();
    std::string failure = startFacade();
    for (size_t i = 0; failure.empty() && i < steps.size(); ++i) {
      step_ = i;
      failure = perform(steps[i]);
      if (failure.empty()) failure = settle();
      if (!failure.empty()) failure = "at step " + std::to_string(i + 1) + " " + rowText(steps[i]) + ": " + failure;
    }
    if (failure.empty() && drained) failure = drain();
    if (failure.empty()) failure = release();
    return failure;
  }
  // Walks part `part` of `parts` of the seeds.
  void walk(uint32_t part, uint32_t parts);

  std::string report(const std::string& failure, const std::vector<Step>& steps) const {
    std::ostringstream out;
    out << failure << "\nsteps (as a fixed row): " << rowText(steps) << "\nheard:\n";
    for (const auto& line : walkDelegate_ ? walkDelegate_->lines() : std::vector<std::string>{}) out << "  " << line << "\n";
    const auto journal = gateway_->journalSince(journalStart_);
    out << "gateway (" << journal.size() << " entries):\n";
    for (const auto& e : journal)
      out << "  " << e.toJson() << "\n";
    return out.str();
  }

 private:
  // ---- Set-up and release

  void reset() {
    gateway_->control(R"({"command": "reset"})");
    waitUntil([&] { return gatewayState().connections == 0; }, 10s);
    journalStart_ = gateway_->journalCount();
    requests_.clear();
    absorbed_ = 0;
    failure_.clear();
    now_ = 0;
    holding_ = unsettled_ = false;
    scripted_ = 0;
    signedOut_ = false;
  }

  std::string startFacade() {
    sdk_.reset();
    KChatSDK::purgeSharedInstance();
    sdk_ = KChatSDK::sharedInstance();
    sdk_->setAnalytics(analytics_, analytics_);
    walkDelegate_ = std::make_shared<WalkDelegate>();
    Error error;
    if (!sdk_->init(kit::Paths::documents().string(), KChatSDK::kProductionPlatform, "c", "client-1", "1.0", "CN",
                    walkDelegate_, &error))
      return "init failed";
    return "";
  }

  // Everything let go and the clock run on past every time-out and tick:
  // every request has ended, once.
  std::string drain() {
    step_ = SIZE_MAX;
    std::string failure = perform(comeBack());
    if (failure.empty()) failure = settle();
    for (int i = 0; failure.empty() && i < 12 && !allEnded(); ++i) {
      failure = perform(clockJump(15));
      if (failure.empty()) failure = settle();
    }
    // Nothing more comes however long the clock runs on.
    if (failure.empty()) failure = perform(clockJump(60));
    if (failure.empty()) failure = settle();
    if (!failure.empty()) return "once all was let go: " + failure;
    for (const Request& r : requests_)
      if (!r.outcome) return "never answered: " + describe(r);
    return "";
  }

  std::string release() {
    sdk_.reset();
    KChatSDK::purgeSharedInstance();
    walkDelegate_->release();
    clock_->advance(10min);
    gateway_->control(R"({"command": "state"})");
    std::this_thread::sleep_for(5ms);
    const auto late = walkDelegate_->late();
    if (!late.empty()) return "heard after the facade was released: " + late.front();
    return "";
  }

  // ---- Steps

  std::string perform(const Step& s) {
    switch (s.act) {
      case Act::SignIn: {
        Request r = made(Request::Kind::SignIn);
        r.background = s.background;
        r.timeout = s.value;
        r.valid = s.who != Who::AliceWrong;
        r.uid = s.who == Who::Bob ? kBobUid : testing::GatewayStandIn::kUid;
        Error error;
        bool taken;
        if (s.form == Form::Password) {
          const std::string user = s.who == Who::Bob ? kBobUser : testing::GatewayStandIn::kUser;
          const std::string password = s.who == Who::Bob         ? kBobPassword
                                       : s.who == Who::AliceWrong ? "wrong"
                                                                  : testing::GatewayStandIn::kPassword;
          taken = sdk_->kchatLogin(user, password, s.background, s.value, &error);
        } else {
          const std::string token = s.who == Who::Bob ? bobToken_ : s.who == Who::AliceWrong ? "not-a-token" : aliceToken_;
          taken = sdk_->kchatLoginWithToken(token, std::string("refresh"), s.background, s.value, &error);
        }
        if (!taken) return "a sign-in with its texts was refused (" + WalkDelegate::code(error) + ")";
        signedOut_ = false;
        replacesTheSession();
        requests_.push_back(r);
        return "";
      }
      case Act::SignInEmpty: {
        Error error;
        bool taken = s.value == kEmptyPassword ? sdk_->kchatLogin(testing::GatewayStandIn::kUser, "", false, 10, &error)
                     : s.value == kEmptyUser   ? sdk_->kchatLogin("", testing::GatewayStandIn::kPassword, false, 10, &error)
                                               : sdk_->kchatLoginWithToken("", std::nullopt, false, 10, &error);
        if (taken) return "a sign-in with an empty text was taken: it can never be answered";
        if (!error || error->code != 11) return "a sign-in with an empty text was refused with " + WalkDelegate::code(error);
        return "";
      }
      case Act::Register: {
        Request r = made(Request::Kind::SignIn);
        r.valid = true;
        r.uid = s.who == Who::Bob ? kBobUid : testing::GatewayStandIn::kUid;
        r.timeout = KChatSDK::kRegisterLoginTimeoutSeconds;
        signedOut_ = false;
        replacesTheSession();
        requests_.push_back(r);
        sdk_->registerApp(s.who == Who::Bob ? kBobDevice : kAliceDevice, "client-1", "secret", walkDelegate_);
        return "";
      }
      case Act::Logout:
      case Act::Close: {
        // Heard also while nothing is signed in (a reconnection waiting for
        // its tick, a sign-in under way): then it ends, in its turn, with 31.
        Request r = made(Request::Kind::Logout);
        r.timeout = kLogoutTimeout;
        r.signedOutWhenMade = gatewayState().signedIn == 0;
        for (const Request& q : requests_) r.behindSignIn |= q.kind == Request::Kind::SignIn && !q.outcome;
        r.close = s.act == Act::Close;
        if (r.close)
          sdk_->kchatClose(kLogoutTimeout);
        else
          sdk_->kchatLogout(kLogoutTimeout);
        replacesTheSession();
        requests_.push_back(r);
        return "";
      }
      case Act::Send: {
        const GatewayState state = gatewayState();
        Request r = made(Request::Kind::Send);
        r.tag = 5000 + static_cast<int64_t>(requests_.size());
        r.timeout = kSendTimeout;
        // A sign-in or logout still under way ends the session it goes out on.
        for (const Request& q : requests_) r.socketReplaced |= q.kind != Request::Kind::Send && !q.outcome;
        Error error;
        const bool taken = sdk_->kchatSendMsg("bob", "hi", "", r.tag, 1, 1, kSendTimeout, &error);
        if (taken != (state.signedIn > 0))
          return std::string(taken ? "a message was taken while the gateway has nobody signed in"
                                   : "a message was refused while signed in") +
                 " (" + WalkDelegate::code(error) + ")";
        if (!taken && error && error->code != 13 && error->code != 31)
          return "a message was refused with " + WalkDelegate::code(error);
        if (taken) requests_.push_back(r);
        return "";
      }
      case Act::Reconnect:
        // The host wants the connection again: the session it had (if any) is
        // dropped and signed in anew with the connection's credentials.
        sdk_->kchatReconnect();
        signedOut_ = false;
        replacesTheSession();
        for (Request& r : requests_)
          if (!r.outcome) r.connectionWent = true;
        return "";
      case Act::Answer: {
        ++scripted_;
        for (Request& r : requests_) r.refusalScripted = true;
        // 600 and 601 are refusals in the answer's content, the others result codes.
        const std::string field = s.value == 600 || s.value == 601 ? "handshakeCode" : "code";
        gateway_->control(R"({"command": "handshake_answer", ")" + field + "\": " + std::to_string(s.value) + "}");
        return "";
      }
      case Act::Hold:
      case Act::HangUp:
      case Act::HangUpHolding:
      case Act::Drop:
      case Act::NoHost:
      case Act::ComeBack:
        return gatewayEvent(s.act);
      case Act::Clock:
        now_ += s.value;
        clock_->advance(std::chrono::seconds(s.value));
        return "";
    }
    return "";
  }

  // The gateway events: what each tells the stand-in, whether answers are
  // held and new connections fail afterwards, and what it does to the
  // requests waiting (their connection goes; held, or unsettled, meanwhile).
  struct GatewayEvent {
    Act act;
    std::vector<std::string> commands;
    bool holds, unsettles, connectionGoes;
  };
  std::string gatewayEvent(Act act) {
    static const std::string kAllRoles = R"("roles": ["primary", "wifi", "fallback"])";
    static const GatewayEvent kEvents[] = {
        {Act::Hold, {R"({"command": "stall"})"}, true, false, false},
        {Act::HangUp, {R"({"command": "hangup", )" + kAllRoles + "}"}, false, true, true},
        {Act::HangUpHolding, {R"({"command": "stall"})", R"({"command": "close"})"}, true, false, true},
        {Act::Drop, {R"({"command": "close"})"}, false, false, true},
        {Act::NoHost, {R"({"command": "refuse", )" + kAllRoles + "}"}, false, true, true},
        {Act::ComeBack,
         {R"({"command": "stall", "on": false})", R"({"command": "hangup", "roles": []})",
          R"({"command": "accept", )" + kAllRoles + "}"},
         false, false, false},
    };
    for (const GatewayEvent& e : kEvents) {
      if (e.act != act) continue;
      if (act == Act::ComeBack) holding_ = unsettled_ = false;
      holding_ = holding_ || e.holds;
      unsettled_ = unsettled_ || e.unsettles;
      for (Request& r : requests_) {
        if (r.outcome) continue;
        r.held = r.held || e.holds;
        r.unsettled = r.unsettled || e.unsettles;
        r.connectionWent = r.connectionWent || e.connectionGoes;
      }
      for (const auto& command : e.commands) gateway_->control(command);
      return "";
    }
    return "no such gateway event";
  }

  Request made(Request::Kind kind) const {
    Request r{};
    r.kind = kind;
    r.step = step_;
    r.madeAt = now_;
    r.held = holding_;
    r.unsettled = r.connectionWent = unsettled_;
    r.refusalScripted = kind == Request::Kind::SignIn && scripted_ > consumedScripts();
    return r;
  }
  // A sign-in or logout ends the session the waiting messages went out on.
  void replacesTheSession() {
    for (Request& r : requests_)
      if (r.kind == Request::Kind::Send && !r.outcome) r.socketReplaced = true;
  }
  size_t consumedScripts() const {
    size_t n = 0;
    for (const auto& e : gateway_->journalSince(journalStart_))
      n += e["event"].textOr("") == "handshake_result" &&
           (e.contains("code") || e["reason"].textOr("") == "refused as asked");
    return n;
  }

  // ---- After each step

  // Lets what the step started play out: the requests the gateway answers at
  // once end; then, once neither side has anything under way (nothing heard,
  // nothing journalled, no frame of the client's waiting for an answer that
  // flows), the facade and the gateway must agree on who is signed in. What
  // was heard is held against the model as it comes.
  std::string settle() {
    if (!waitUntil([&] { return !absorb().empty() || promptOnesEnded(); }, 10s)) {
      for (const Request& r : requests_)
        if (mustEndPromptly(r)) return "not answered though the gateway answers at once: " + describe(r);
    }
    if (auto f = absorb(); !f.empty()) return f;
    const auto end = std::chrono::steady_clock::now() + 10s;
    size_t quiet = 0, heard = walkDelegate_->size(), journalled = gateway_->journalCount();
    int connections = -1;
    std::string disagreement = "never quiet";
    for (;;) {
      std::this_thread::sleep_for(500us);
      syncClient();
      const GatewayState state = gatewayState();
      const size_t nowHeard = walkDelegate_->size(), nowJournalled = gateway_->journalCount();
      const bool still = nowHeard == heard && nowJournalled == journalled && state.connections == connections;
      quiet = still && state.busy == 0 ? quiet + 1 : 0;
      heard = nowHeard;
      journalled = nowJournalled;
      connections = state.connections;
      if (auto f = absorb(); !f.empty()) return f;
      if (quiet >= 2 && (disagreement = agreement(state)).empty()) return "";
      if (std::chrono::steady_clock::now() > end) return disagreement;
    }
  }

  void syncClient() {
    testing::FacadeProbe::drain(*sdk_);
  }

  GatewayState gatewayState() const {
    const auto reply = kit::Value::parseJson(gateway_->control(R"({"command": "state"})"));
    GatewayState s;
    if (!reply.ok()) return s;
    s.connections = static_cast<int>(reply.value()["connections"].intOr(0));
    s.signedIn = static_cast<int>(reply.value()["signed_in"].intOr(0));
    s.busy = static_cast<int>(reply.value()["busy"].intOr(0));
    const kit::Value& uids = reply.value()["uids"];
    for (size_t i = 0; i < uids.size(); ++i) s.uids.push_back(uids[i].textOr(""));
    return s;
  }

  // What the facade says of being signed in against what the gateway says;
  // empty when they agree.
  std::string agreement(const GatewayState& gateway) {
    const bool facade = sdk_->isRunning(nullptr);
    if (gateway.connections > 1) return "the client keeps " + std::to_string(gateway.connections) + " connections";
    if (facade != (gateway.signedIn > 0))
      return std::string("the facade says it is ") + (facade ? "" : "not ") + "signed in, the gateway that it is " +
             (gateway.signedIn > 0 ? "" : "not");
    if (signedOut_ && gateway.signedIn > 0) return "signed in again after the host's logout, with no sign-in asked for";
    if (facade && sdk_->userId() != gateway.uids.front())
      return "the facade names user " + sdk_->userId().value_or("none") + ", the gateway signed in " +
             gateway.uids.front();
    return "";
  }

  static bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(200us);
    }
    return true;
  }

  // A request that the gateway, answering at once all the while, ends at
  // once: none held since it was made, none behind a request that is not, and
  // a background sign-in (which retries on a schedule) only when no connection
  // failed meanwhile.
  bool mustEndPromptly(const Request& r) const {
    if (r.outcome) return false;
    auto prompt = [](const Request& q) {
      return !q.held && !(q.kind == Request::Kind::SignIn && q.background && q.unsettled);
    };
    if (!prompt(r)) return false;
    if (r.kind == Request::Kind::Send) return true;
    for (const Request& q : requests_) {
      if (&q == &r) break;
      if (q.kind != Request::Kind::Send && !q.outcome && !prompt(q)) return false;
    }
    return true;
  }
  bool isLastRequest(const Request& r) const {
    for (auto q = requests_.rbegin(); q != requests_.rend(); ++q)
      if (q->kind != Request::Kind::Send) return &*q == &r;
    return false;
  }
  bool allEnded() const {
    for (const Request& r : requests_)
      if (!r.outcome) return false;
    return true;
  }
  bool promptOnesEnded() const {
    for (const Request& r : requests_)
      if (mustEndPromptly(r)) return false;
    return true;
  }

  // Matches the lines heard since the last call to the requests waiting for
  // them and judges each; answers the first fault (and keeps answering it).
  std::string absorb() {
    if (!failure_.empty()) return failure_;
    const auto lines = walkDelegate_->lines();
    for (; absorbed_ < lines.size() && failure_.empty(); ++absorbed_) failure_ = absorbLine(lines[absorbed_]);
    return failure_;
  }
  std::string absorbLine(const std::string& line) {
    if (line.rfind("auth:", 0) == 0) return answerInOrder(Request::Kind::SignIn, line);
    if (line.rfind("logout:", 0) == 0 || line.rfind("timeout:-4:", 0) == 0 || line.rfind("close:", 0) == 0)
      return answerInOrder(Request::Kind::Logout, line);
    if (line.rfind("sendMsg:", 0) != 0 && (line.rfind("timeout:", 0) != 0 || line[8] == '-')) return "";
    const int64_t tag = std::stoll(line.substr(line.find(':') + 1));
    for (Request& r : requests_) {
      if (r.kind != Request::Kind::Send || r.tag != tag) continue;
      if (r.outcome) return "\"" + line + "\" answers a message that heard \"" + *r.outcome + "\"";
      r.outcome = line;
      return judge(r, line);
    }
    return "\"" + line + "\" answers no message";
  }

  // Sign-ins and logouts are answered in the order the host made them.
  std::string answerInOrder(Request::Kind kind, const std::string& line) {
    for (Request& r : requests_) {
      if (r.kind == Request::Kind::Send || r.outcome) continue;
      if (r.kind != kind)
        return "\"" + line + "\" came while " + describe(r) + ", made before, had heard nothing";
      if (r.kind == Request::Kind::Logout && r.close != (line.rfind("close:", 0) == 0))
        return "\"" + line + "\" came while " + describe(r) + ", made before, had heard nothing";
      r.outcome = line;
      // The last request made, a logout or close, ended the session.
      if (kind == Request::Kind::Logout && (line == "logout:ok" || line == "logout:31" || line == "close:ok" || line == "close:31"))
        signedOut_ = isLastRequest(r);
      return judge(r, line);
    }
    return "\"" + line + "\" answers no request: every one made has heard its outcome";
  }

  // Whether an outcome is true of its request.
  std::string judge(const Request& r, const std::string& line) const {
    const double waited = now_ - r.madeAt;
    auto untrue = [&](const std::string& why) { return "\"" + line + "\" is untrue for " + describe(r) + ": " + why; };
    if (r.kind == Request::Kind::SignIn) {
      if (line.rfind("auth:ok:", 0) == 0) {
        if (!r.valid) return untrue("the gateway refuses those credentials");
        if (line.substr(8) != r.uid) return untrue("they are user " + r.uid + "'s");
        return "";
      }
      const int code = std::stoi(line.substr(5));
      if (code == 14 || code == 15 || code == 16)
        return !r.valid || r.refusalScripted ? "" : untrue("the gateway takes those credentials");
      if (code == 31) return r.connectionWent ? "" : untrue("no connection went while it waited");
      if (code == 32) return waited >= r.timeout ? "" : untrue("only " + std::to_string(waited) + " s passed");
      return untrue("no sign-in ends so");
    }
    if (r.kind == Request::Kind::Logout) {
      if (line == "logout:ok" || line == "close:ok") return "";
      if (line == "timeout:-4:32" || line == "close:32") return waited >= r.timeout ? "" : untrue("its time had not passed");
      // In its turn nothing was signed in: a sign-in before it failed, or the connection went.
      if (line == "logout:31" || line == "close:31")
        return r.behindSignIn || r.connectionWent || r.signedOutWhenMade ? "" : untrue("it was signed in");
      return untrue("no logout ends so");
    }
    const std::string code = line.substr(line.rfind(':') + 1);
    if (line.rfind("sendMsg:", 0) == 0 && code == "ok") return "";
    if (code == "31") return r.connectionWent || r.socketReplaced ? "" : untrue("its connection stayed");
    if (code == "32" || code == "34") return waited >= r.timeout ? "" : untrue("its time had not passed");
    return untrue("no message ends so");
  }

  std::string describe(const Request& r) const {
    std::string what = r.kind == Request::Kind::SignIn   ? "the sign-in"
                       : r.kind == Request::Kind::Logout ? (r.close ? "the close" : "the logout")
                                                         : "the message " + std::to_string(r.tag);
    return what + " of step " + std::to_string(r.step + 1);
  }

  std::shared_ptr<WalkDelegate> walkDelegate_;
  std::string aliceToken_, bobToken_;
  std::deque<Request> requests_;
  size_t absorbed_ = 0;
  size_t step_ = 0;
  size_t journalStart_ = 0;
  double now_ = 0;
  bool holding_ = false;    // the gateway holds its answers
  bool unsettled_ = false;  // new connections fail (hung up at once, or no host)
  size_t scripted_ = 0;
  // A logout ended the session (answered, or 31) and the host has asked for
  // no sign-in since: nothing may sign the client in again.
  bool signedOut_ = false;
  std::string failure_;
};

// The faults found so far, each a row of the walk's own steps.
struct FixedRow {
  const char* name;
  std::vector<Step> steps;
};

const FixedRow kFixedRows[] = {
    // A refused sign-in hears its refusal, and nothing more when the gateway then hangs up.
    {"refused with 401, then hung up", {answer(401), signIn(Who::Alice, Form::Password, false, 20), drop()}},
    {"refused with 902, then hung up", {answer(902), signIn(Who::Alice, Form::Token, false, 20), drop()}},
    {"refused with 903 after a logout, then hung up",
     {signIn(Who::Alice, Form::Password, false, 20), logout(), answer(903),
      signIn(Who::Alice, Form::Password, false, 20), drop()}},
    {"refused with 600, then hung up", {answer(600), signIn(Who::Alice, Form::Password, false, 20), drop()}},
    {"refused with 401 after a logout, then hung up",
     {signIn(Who::Alice, Form::Token, false, 20), logout(), answer(401), signIn(Who::Alice, Form::Token, false, 20),
      drop()}},
    // A background sign-in whose handshakes are held hears its time-out once;
    // the retries that follow are reconnections.
    {"held background sign-in, retried until the gateway answers",
     {hold(), signIn(Who::Alice, Form::Password, true, 10), clockJump(11), clockJump(11), clockJump(15),
      clockJump(15), comeBack(), clockJump(15)}},
    // A foreground sign-in after a drop is not turned into a retried one by
    // the reconnection scheduled before it.
    {"foreground sign-in after a drop, held",
     {signIn(Who::Alice, Form::Password, true, 10), drop(), hold(), signIn(Who::Alice, Form::Password, false, 10),
      clockJump(4), clockJump(8), clockJump(11), clockJump(11), comeBack(), clockJump(15)}},
    // While signed in, only the session's own credentials are answered at once.
    {"wrong password while signed in",
     {signIn(Who::Alice, Form::Password, false, 20), signIn(Who::AliceWrong, Form::Password, false, 20)}},
    {"another user while signed in",
     {signIn(Who::Alice, Form::Password, false, 20), signIn(Who::Bob, Form::Password, false, 20), send()}},
    {"sign-in behind a held logout",
     {signIn(Who::Alice, Form::Password, false, 20), hold(), logout(), signIn(Who::Alice, Form::Password, false, 20),
      comeBack(), send()}},
    // Empty texts are refused at once, never left unanswered.
    {"empty password", {signInEmpty(kEmptyPassword)}},
    {"empty token", {signInEmpty(kEmptyToken)}},
    {"empty user", {signInEmpty(kEmptyUser)}},
    // After a logout, another user signs in as that user.
    {"another user after a logout",
     {signIn(Who::Alice, Form::Password, false, 20), logout(), signIn(Who::Bob, Form::Password, false, 20), send()}},
    {"another user's token after a logout",
     {signIn(Who::Alice, Form::Token, true, 20), logout(), signIn(Who::Bob, Form::Token, false, 20)}},
    // A refused reconnection goes back to idle and retries on the schedule.
    // A logout while a reconnection waits for its tick ends the session:
    // it is answered, and the tick signs nobody in again.
    {"logout while a reconnection waits for its tick",
     {signIn(Who::Alice, Form::Password, true, 20), drop(), logout(), clockJump(4), clockJump(15)}},
    {"close while a reconnection waits for its tick",
     {signIn(Who::Alice, Form::Password, true, 20), drop(), closeSession(), clockJump(4), clockJump(15)}},
    // A close answered only after its time-out, while the logout sent after
    // it waits, is not the logout's answer: the sign-in behind the logout
    // waits for the logout's own outcome.
    {"close answered late while a logout waits",
     {signIn(Who::Alice, Form::Password, false, 20), hold(), closeSession(), logout(), clockJump(10),
      signIn(Who::Alice, Form::Token, true, 20), clockJump(8), comeBack()}},
    {"logout while a background sign-in retries",
     {noHost(), signIn(Who::Alice, Form::Password, true, 20), logout(), comeBack(), clockJump(4), clockJump(21)}},
    {"refused reconnection",
     {signIn(Who::Alice, Form::Password, true, 20), drop(), answer(600), clockJump(4), send(), clockJump(11),
      clockJump(8), send()}},
};

TEST_F(SignInWalkTest, FixedRowsEndEveryRequestOnceAndTrue) {
  for (const FixedRow& row : kFixedRows) {
    const std::string failure = run(row.steps);
    EXPECT_TRUE(failure.empty()) << row.name << ": " << report(failure, row.steps);
  }
}

// The facade released while requests wait (a sign-in, a registration, a
// logout, a message, a reconnection's tick, a time-out about to fall): the
// host hears nothing more, however long the clock runs on.
TEST_F(SignInWalkTest, ReleaseWithRequestsWaitingTellsNothingMore) {
  const FixedRow rows[] = {
      {"held sign-in", {hold(), signIn(Who::Alice, Form::Password, false, 20)}},
      {"held sign-in at its tick", {hold(), signIn(Who::Alice, Form::Token, false, 10), clockJump(9)}},
      {"background sign-in with no host", {noHost(), signIn(Who::Alice, Form::Password, true, 20)}},
      {"registration behind a held sign-in",
       {hold(), signIn(Who::Alice, Form::Password, false, 20), registerApp(Who::Bob)}},
      {"reconnection waiting for its tick", {signIn(Who::Alice, Form::Password, true, 20), drop()}},
      {"held logout and message",
       {signIn(Who::Alice, Form::Password, false, 20), hold(), send(), logout()}},
      {"sign-in behind a held logout",
       {signIn(Who::Alice, Form::Password, false, 20), hold(), logout(), signIn(Who::Bob, Form::Password, false, 20)}},
  };
  for (const FixedRow& row : rows) {
    const std::string failure = run(row.steps, false);
    EXPECT_TRUE(failure.empty()) << row.name << ": " << report(failure, row.steps);
  }
}

// The seeds a run walks: VT_SIGNIN_WALK_SEED="7" replays seed 7 and "5-9"
// walks seeds 5 to 9 (in the first part); otherwise seeds 1 to
// VT_SIGNIN_WALK_SEEDS, or kSeeds, split in `parts` parts that run side by side.
std::vector<uint32_t> seeds(uint32_t part, uint32_t parts) {
  std::vector<uint32_t> out;
  if (const char* chosen = std::getenv("VT_SIGNIN_WALK_SEED")) {
    if (part != 0) return out;
    const std::string text = chosen;
    const auto dash = text.find('-');
    const auto first = static_cast<uint32_t>(std::stoul(text.substr(0, dash)));
    const auto last = dash == std::string::npos ? first : static_cast<uint32_t>(std::stoul(text.substr(dash + 1)));
    for (uint32_t seed = first; seed <= last; ++seed) out.push_back(seed);
    return out;
  }
  uint32_t count = kSeeds;
  if (const char* n = std::getenv("VT_SIGNIN_WALK_SEEDS")) count = static_cast<uint32_t>(std::stoul(n));
  for (uint32_t seed = 1 + part; seed <= count; seed += parts) out.push_back(seed);
  return out;
}

void SignInWalkTest::walk(uint32_t part, uint32_t parts) {
  for (const uint32_t seed : seeds(part, parts)) {
    const auto steps = draw(seed);
    const std::string failure = run(steps);
    ASSERT_TRUE(failure.empty()) << "seed " << seed << " (VT_SIGNIN_WALK_SEED=" << seed << " replays it): "
                                 << report(failure, steps);
  }
}

// Two halves of the seeds, which CI runs side by side.
TEST_F(SignInWalkTest, SeededWalksOfOddSeedsEndEveryRequestOnceAndTrue) { walk(0, 2); }
TEST_F(SignInWalkTest, SeededWalksOfEvenSeedsEndEveryRequestOnceAndTrue) { walk(1, 2); }

}  // namespace
}  // namespace messaging::api
