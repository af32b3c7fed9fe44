// A seeded walk through the messaging client's sign-in. Each run draws from
// its seed a sequence of host actions (a sign-in with the right, a wrong or
// another user's credentials, by password or by token, in the foreground or
// the background; one with an empty text; a logout or a close; a
// registration, also one refused for its secret and one whose token request
// the gateway holds; a message; the facade's reconnection; a password reset;
// the facade released by unInitkchat or purgeSharedInstance, and set up
// again; a facade operation called from inside the next callback of a kind),
// gateway events (the next handshake answered 401, 902, 903, 901 or 600; a
// result code, or a notice, pushed on a packet of whatever connection there is; answers
// held; connections hung up at once or while held; the connection dropped;
// no host listening; all back to normal), network changes (lost, back on
// Wi-Fi or on the mobile network) and jumps of the virtual clock to just
// before, exactly at and past the sign-in time-outs and the reconnection
// ticks. It runs them through the real facade against the gateway stand-in
// on loopback and, after every step, holds what the host has heard against a
// small model:
// - every sign-in, registration, logout and close the host makes, from its
//   own thread or from inside a callback, hears one outcome, in the order
//   the host made them; every message the facade takes hears one; a sign-in
//   with an empty text is refused at once and hears none;
// - an outcome is true: signed in only with credentials the gateway takes, as
//   their own user; refused only with credentials the gateway refuses, when
//   it was told to refuse, or when a code reached the request's own
//   handshake; "network disconnected" only when the connection went; a
//   time-out only once its time has passed; a code on the signed-in
//   session's packets is told as a sign-in outcome only while no sign-in
//   waits; one on the session a lone logout or close is ending is told, and
//   that leave is answered as done;
// - a request the gateway answers at once ends at once, and so does a
//   logout or close whose session the gateway ended with a code;
// - the facade takes a message, and says it is signed in, exactly when the
//   gateway holds a signed-in connection of it, as the user the facade names;
//   the client keeps at most one connection; and the connection state the
//   host was told last is the gateway's: connected (2) while it holds the
//   client signed in, connecting (4) while it holds a connection that has not
//   signed in, idle or off-line (1, 6) while it holds none;
// - once a logout has ended the session, nothing signs the client in again
//   until the host asks for it;
// - a facade operation called from inside a callback returns (one that does
//   not within kCallbackPatience of real time ends the process with the
//   run's steps: a deadlock fails rather than hangs);
// - once released, the facade tells the host nothing more, and a released
//   facade starts nothing: a registration whose token comes after the
//   release signs nobody in.
// A failing run prints its seed and its steps written as a row of the fixed
// table below, where the faults found so far stay as rows.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <random>
#include <sstream>
#include <thread>

#include "kit/net/Reachability.h"
#include "messaging/api/tests/FacadeFixture.h"

namespace messaging::api {
namespace {

using namespace std::chrono_literals;
using testing::GatewayStandIn;

// ---- Steps

enum class Act {
  SignIn,         // who, form, background, time-out
  SignInEmpty,    // value: which text is empty (kEmpty...)
  Register,       // who (Alice, Bob; AliceWrong: a wrong client secret)
  RegisterHeld,   // who: a registration whose token request the gateway holds until TokenGo
  TokenGo,        // the held token request is answered
  Logout,
  Close,          // the host's close
  Send,
  Reconnect,      // the facade's reconnection
  ResetPassword,  // value: kResetRight or kResetWrong
  Release,        // value: kUnInit or kPurge
  Init,           // the facade set up again (a new one after a purge)
  InCallback,     // cb, op: the next callback of that kind calls that facade operation
  Network,        // value: kNetLost, kNetWifi, kNetMobile
  Answer,         // value: the next handshake's answer (a result code, or 600)
  PushCode,       // value: a result code on a packet pushed to the connections there are (0: a notice, no code)
  Hold,           // the gateway holds its answers
  HangUp,         // every new connection is closed at once
  HangUpHolding,  // answers held, and every connection closed
  Drop,           // every connection closed
  NoHost,         // no gateway port listens
  ComeBack,       // all of the above undone
  Clock,          // value: seconds the virtual clock jumps
};
enum class Who { Alice, AliceWrong, Bob };
enum class Form { Password, Token };
// The callbacks an operation may be called from, and the operations.
enum class Cb { Auth, Connected, Disconnect, State, Logout, Close, Timeout, SendMsg, KeepAlive, PreClose, Notice };
enum class Op {
  RunningTasks, IsRunning, MAuth, Background, KeepAlive, Send, SignIn, Logout, Close, Reconnect, ResetPassword,
  Register, UnInit, Purge, PreClose, TokenSignIn, Init, SyncGroup
};
constexpr int kCallbacks = 11, kOps = 18;
constexpr int kEmptyPassword = 0, kEmptyUser = 1, kEmptyToken = 2;
constexpr int kResetRight = 0, kResetWrong = 1;
constexpr int kUnInit = 0, kPurge = 1;
constexpr int kNetLost = 0, kNetWifi = 1, kNetMobile = 2;

struct Step {
  Act act;
  Who who = Who::Alice;
  Form form = Form::Password;
  bool background = false;
  int value = 0;
  Cb cb = Cb::Auth;
  Op op = Op::RunningTasks;
};

Step signIn(Who who, Form form, bool background, int timeout) { return {Act::SignIn, who, form, background, timeout}; }
Step signInEmpty(int which) { return {Act::SignInEmpty, Who::Alice, Form::Password, false, which}; }
Step registerApp(Who who) { return {Act::Register, who}; }
Step registerHeld(Who who) { return {Act::RegisterHeld, who}; }
Step tokenGo() { return {Act::TokenGo}; }
Step logout() { return {Act::Logout}; }
Step closeSession() { return {Act::Close}; }
Step send() { return {Act::Send}; }
Step reconnect() { return {Act::Reconnect}; }
Step resetPassword(int which) { return {Act::ResetPassword, Who::Alice, Form::Password, false, which}; }
Step releaseFacade(int how) { return {Act::Release, Who::Alice, Form::Password, false, how}; }
Step initFacade() { return {Act::Init}; }
Step inCallback(Cb cb, Op op) { return {Act::InCallback, Who::Alice, Form::Password, false, 0, cb, op}; }
Step network(int which) { return {Act::Network, Who::Alice, Form::Password, false, which}; }
Step answer(int code) { return {Act::Answer, Who::Alice, Form::Password, false, code}; }
Step pushCode(int code) { return {Act::PushCode, Who::Alice, Form::Password, false, code}; }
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
const char* cbText(Cb cb) {
  static const char* const kNames[] = {"Auth",  "Connected", "Disconnect", "State",    "Logout", "Close",
                                       "Timeout", "SendMsg", "KeepAlive",  "PreClose", "Notice"};
  return kNames[static_cast<int>(cb)];
}
const char* opText(Op op) {
  static const char* const kNames[] = {"RunningTasks", "IsRunning", "MAuth", "Background", "KeepAlive",
                                       "Send", "SignIn", "Logout", "Close", "Reconnect",
                                       "ResetPassword", "Register", "UnInit", "Purge", "PreClose",
                                       "TokenSignIn", "Init", "SyncGroup"};
  return kNames[static_cast<int>(op)];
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
    case Act::RegisterHeld: out << "registerHeld(" << whoText(s.who) << ")"; break;
    case Act::TokenGo: out << "tokenGo()"; break;
    case Act::Logout: out << "logout()"; break;
    case Act::Close: out << "closeSession()"; break;
    case Act::Send: out << "send()"; break;
    case Act::Reconnect: out << "reconnect()"; break;
    case Act::ResetPassword: out << "resetPassword(" << (s.value == kResetRight ? "kResetRight" : "kResetWrong") << ")"; break;
    case Act::Release: out << "releaseFacade(" << (s.value == kPurge ? "kPurge" : "kUnInit") << ")"; break;
    case Act::Init: out << "initFacade()"; break;
    case Act::InCallback: out << "inCallback(Cb::" << cbText(s.cb) << ", Op::" << opText(s.op) << ")"; break;
    case Act::Network:
      out << "network(" << (s.value == kNetLost ? "kNetLost" : s.value == kNetWifi ? "kNetWifi" : "kNetMobile") << ")";
      break;
    case Act::Answer: out << "answer(" << s.value << ")"; break;
    case Act::PushCode: out << "pushCode(" << s.value << ")"; break;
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

// The steps a seed draws: host actions most often, then gateway events,
// network changes and clock jumps; each kind by its weight in the table.
// Once a password reset to the wrong password is drawn, half the password
// sign-ins that follow try it, as a host tries the password it has just set.
std::vector<Step> draw(uint32_t seed) {
  std::mt19937 random(seed);
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<uint32_t>(n)); };
  auto who = [&] { return pick(3) == 0 ? Who::AliceWrong : pick(3) == 0 ? Who::Bob : Who::Alice; };
  bool resetWrong = false;
  auto signInDrawn = [&] {
    const Form form = pick(2) ? Form::Token : Form::Password;
    const Who signer = resetWrong && form == Form::Password && pick(2) ? Who::AliceWrong : who();
    return signIn(signer, form, pick(3) == 0, pick(2) ? 10 : 20);
  };
  auto resetDrawn = [&] {
    resetWrong = pick(2) != 0;
    return resetPassword(resetWrong ? kResetWrong : kResetRight);
  };
  struct Kind {
    int weight;
    std::function<Step()> make;
  };
  const Kind kinds[] = {
      {24, signInDrawn},
      {2, [&] { return signInEmpty(pick(3)); }},
      {3, [&] { return registerApp(who()); }},
      {3, [&] { return registerHeld(pick(4) == 0 ? Who::Bob : Who::Alice); }},
      {3, [&] { return tokenGo(); }},
      {7, [&] { return pick(4) == 0 ? closeSession() : logout(); }},
      {4, [&] { return send(); }},
      {3, [&] { return reconnect(); }},
      {3, resetDrawn},
      {3, [&] { return releaseFacade(pick(2) ? kPurge : kUnInit); }},
      {3, [&] { return initFacade(); }},
      {8, [&] { return inCallback(static_cast<Cb>(pick(kCallbacks)), static_cast<Op>(pick(kOps))); }},
      {3, [&] { return network(pick(3)); }},
      {6, [&] {
         constexpr int kAnswers[] = {401, 902, 903, 901, 600};
         return answer(kAnswers[pick(5)]);
       }},
      {4, [&] {
         // 0: a notice, with no code.
         constexpr int kCodes[] = {401, 902, 903, 901, 0};
         return pushCode(kCodes[pick(5)]);
       }},
      {4, [&] { return hold(); }},
      {2, [&] { return hangUp(); }},
      {2, [&] { return hangUpHolding(); }},
      {4, [&] { return drop(); }},
      {2, [&] { return noHost(); }},
      {6, [&] { return comeBack(); }},
      {11, [&] {
         constexpr int kJumps[] = {1, 3, 4, 8, 9, 10, 11, 15, 20, 21, 60};
         return clockJump(kJumps[pick(11)]);
       }},
  };
  int total = 0;
  for (const Kind& k : kinds) total += k.weight;
  const int count = 6 + pick(12);
  std::vector<Step> steps;
  for (int i = 0; i < count; ++i) {
    int roll = pick(total);
    for (const Kind& k : kinds) {
      if (roll < k.weight) {
        steps.push_back(k.make());
        break;
      }
      roll -= k.weight;
    }
  }
  return steps;
}

// ---- What the host hears

constexpr double kLogoutTimeout = 10;
constexpr double kSendTimeout = 10;
constexpr double kCallbackSignInTimeout = 10;
constexpr int64_t kCallbackTagBase = 7000;  // messages sent from inside callbacks
constexpr const char* kBobUser = "bob";
constexpr const char* kBobPassword = "b0b";
constexpr const char* kBobUid = "20002";
constexpr const char* kAliceDevice = "udid-1";
constexpr const char* kBobDevice = "udid-bob";
constexpr const char* kClientId = "client-1";
constexpr const char* kSecret = "secret";
constexpr const char* kWrongSecret = "not-the-secret";
constexpr const char* kWrongPassword = "wrong";
// A facade operation called from inside a callback that has not returned
// after this long (real time) is a deadlock: the run ends the process.
constexpr auto kCallbackPatience = 20s;

// Records the callbacks a host meets, one line each: "auth:ok:<uid>",
// "auth:<code>", "logout:<code or ok>", "close:<code or ok>",
// "timeout:<tag>:<code>", "sendMsg:<tag>:<code or ok>", "keepAlive:<code or
// ok>", "preClose:<code or ok>", "connected", "disconnect", "notice",
// "state:<n>"; and around each facade operation it calls from
// inside a callback, "made:<serial>:<operation>" before and
// "done:<serial>:<1 taken, 0 refused>" after. One delegate serves one run of
// the facade (from its set-up to its release).
class WalkDelegate final : public KChatSDKDelegate, public std::enable_shared_from_this<WalkDelegate> {
 public:
  WalkDelegate() {
    onConnected = [this](KChatSDK* sdk) {
      record("connected");
      called(Cb::Connected, sdk);
    };
    onDisconnect = [this](KChatSDK* sdk, const Error&) {
      record("disconnect");
      called(Cb::Disconnect, sdk);
    };
    onConnectState = [this](KChatSDK* sdk, int64_t s) {
      record("state:" + std::to_string(s));
      called(Cb::State, sdk);
    };
    onLogout = controlOutcome("logout", Cb::Logout);
    onClose = controlOutcome("close", Cb::Close);
    onKeepAlive = controlOutcome("keepAlive", Cb::KeepAlive);
    onPreClose = controlOutcome("preClose", Cb::PreClose);
    onTimeout = [this](KChatSDK* sdk, int64_t tag, const Error& e) {
      record("timeout:" + std::to_string(tag) + ":" + code(e));
      called(Cb::Timeout, sdk);
    };
    onSendMsg = [this](KChatSDK* sdk, int64_t tag, int64_t, const std::optional<std::string>&, const Error& e) {
      record("sendMsg:" + std::to_string(tag) + ":" + code(e));
      called(Cb::SendMsg, sdk);
    };
    onPushNotice = [this](KChatSDK* sdk, const Bytes&, const Error&) {
      record("notice");
      called(Cb::Notice, sdk);
    };
  }
  // The token a sign-in made from inside a callback signs in with.
  void setToken(std::string token) {
    std::lock_guard lock(mutex_);
    token_ = std::move(token);
  }
  void onkchatAuth(KChatSDK* sdk, const std::optional<kit::Value>& info, const Error& e) override {
    record(e ? "auth:" + std::to_string(e->code) : "auth:ok:" + (info ? (*info)["uid"].textOr("") : ""));
    called(Cb::Auth, sdk);
  }
  static std::string code(const Error& e) { return e ? std::to_string(e->code) : "ok"; }
  // The outcome of a logout, close, keep-alive or pre-close: "<name>:<code or ok>".
  std::function<void(KChatSDK*, const Error&)> controlOutcome(std::string name, Cb cb) {
    return [this, name = std::move(name), cb](KChatSDK* sdk, const Error& e) {
      record(name + ":" + code(e));
      called(cb, sdk);
    };
  }

  // The next callback of `cb` calls `op` (replacing an operation planned before).
  void plan(Cb cb, Op op) {
    std::lock_guard lock(mutex_);
    plans_[cb] = op;
  }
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
  bool released() const {
    std::lock_guard lock(mutex_);
    return released_;
  }
  // The operation called from inside a callback that has not returned, and since when.
  std::optional<std::pair<std::chrono::steady_clock::time_point, std::string>> inCall() const {
    std::lock_guard lock(mutex_);
    return inCall_;
  }

 private:
  void record(std::string line) {
    std::lock_guard lock(mutex_);
    (released_ ? late_ : lines_).push_back(std::move(line));
  }

  void called(Cb cb, KChatSDK* sdk) {
    Op op;
    int serial;
    {
      std::lock_guard lock(mutex_);
      auto planned = plans_.find(cb);
      if (released_ || !sdk || planned == plans_.end()) return;
      op = planned->second;
      plans_.erase(planned);
      serial = ++serial_;
      lines_.push_back("made:" + std::to_string(serial) + ":" + opText(op));
      inCall_.emplace(std::chrono::steady_clock::now(),
                      std::string(opText(op)) + " called from inside the " + cbText(cb) + " callback");
    }
    const bool taken = call(op, serial, *sdk);
    {
      std::lock_guard lock(mutex_);
      inCall_.reset();
      (released_ ? late_ : lines_).push_back("done:" + std::to_string(serial) + ":" + (taken ? "1" : "0"));
    }
    if (op == Op::UnInit || op == Op::Purge) release();
  }

  // Calls the operation as a host would from inside the callback; answers
  // whether the facade took what it asked for.
  bool call(Op op, int serial, KChatSDK& sdk) {
    Error error;
    switch (op) {
      case Op::RunningTasks: return sdk.kchatGetRunningTaskInfo() >= 0;
      case Op::IsRunning: sdk.isRunning(&error); return true;
      case Op::MAuth: sdk.kchatGetMAuth(); return true;
      case Op::Background: return sdk.kchatSetBackgroudTask(false, nullptr);
      case Op::KeepAlive: sdk.kchatKeepAlive(kLogoutTimeout); return true;
      case Op::Send:
        return sdk.kchatSendMsg("bob", "from a callback", "", kCallbackTagBase + serial, 1, 1, kSendTimeout, &error);
      case Op::SignIn:
        return sdk.kchatLogin(GatewayStandIn::kUser, GatewayStandIn::kPassword, false, kCallbackSignInTimeout, &error);
      case Op::TokenSignIn: {
        std::string token;
        {
          std::lock_guard lock(mutex_);
          token = token_;
        }
        return sdk.kchatLoginWithToken(token, std::string("refresh"), false, kCallbackSignInTimeout, &error);
      }
      case Op::Logout: sdk.kchatLogout(kLogoutTimeout); return true;
      case Op::Close: sdk.kchatClose(kLogoutTimeout); return true;
      case Op::PreClose: sdk.kchatPreClose(kLogoutTimeout); return true;
      case Op::Reconnect: sdk.kchatReconnect(); return true;
      case Op::ResetPassword: return sdk.kchatResetPassword(std::string(kWrongPassword), nullptr);
      case Op::Register: sdk.registerApp(kAliceDevice, kClientId, kSecret, shared_from_this()); return true;
      case Op::UnInit: return sdk.unInitkchat();
      case Op::Init:
        // Set up already (a callback comes only from a run): changes nothing.
        return sdk.init(kit::Paths::documents().string(), KChatSDK::kProductionPlatform, "c", kClientId, "1.0", "CN",
                        shared_from_this(), &error);
      case Op::SyncGroup:
        sdk.syncBlockGroup(std::string("g1"), std::nullopt);
        sdk.exitBlockGroup(std::string("g1"));
        return true;
      case Op::Purge: KChatSDK::purgeSharedInstance(); return true;
    }
    return false;
  }

  mutable std::mutex mutex_;
  std::vector<std::string> lines_, late_;
  bool released_ = false;
  std::map<Cb, Op> plans_;
  int serial_ = 0;
  std::string token_;
  std::optional<std::pair<std::chrono::steady_clock::time_point, std::string>> inCall_;
};

// ---- The model

// A request the host made that is to hear one outcome.
struct Request {
  enum class Kind { SignIn, Logout, Send } kind;
  size_t step;            // the step that made it
  int serial = 0;         // made from inside a callback: the operation's serial
  bool valid = false;     // sign-in: credentials the gateway takes
  bool wrongSecret = false;  // a registration whose token request the gateway refuses
  std::string uid;        // sign-in: whose they are
  bool background = false;
  double timeout = 0;     // seconds
  double madeAt = 0;      // virtual seconds since the run began
  int64_t tag = 0;        // message
  // What happened while it waited.
  bool refusalScripted = false;  // the gateway was told to refuse a handshake
  bool codeWhileFirst = false;   // sign-in: a code was pushed while no request before it waited
  bool tokenHeld = false;        // registration: its token request is held (it has no handshake yet)
  bool connectionWent = false;   // a connection was dropped, hung up, or had no host
  bool socketReplaced = false;   // message: a sign-in or logout came after it, or was under way
  bool behindSignIn = false;     // logout: made while a sign-in or leave waited, which may leave nothing signed in
  bool signedOutWhenMade = false; // logout: made while the gateway had nobody signed in
  bool close = false;             // logout: the host's close, heard as onClose
  // Logout: a 401, 902 or 903 came on the very session it was ending, with
  // nothing waiting behind it; and whether that code was told (as auth:16).
  bool codeOnItsSession = false;
  bool codeTold = false;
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

// A hundred and sixty seeds (CI runs them in two halves of about twenty
// seconds each on two cores); fewer under ThreadSanitizer, which slows every step. More by hand:
// VT_SIGNIN_WALK_SEEDS.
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
constexpr uint32_t kSeeds = 160;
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
    watchdog_ = std::thread([this] { watch(); });
  }
  void TearDown() override {
    stopWatching_ = true;
    watchdog_.join();
    FacadeFixture::TearDown();
  }
  static std::string token(const char* device) {
    std::string access;
    transport::KWCoreManager::sharedInstance()->requestTokenWithUDID(
        device, kClientId, kSecret, [&](const std::string& a, const std::string&, const std::string&) { access = a; },
        [](const transport::KChatError& e) { ADD_FAILURE() << e.description; });
    return access;
  }

  // One run from a fresh facade: the steps, then everything let go and the
  // clock run on until all has ended, then the facade released. Answers what
  // went wrong, with the step it went wrong at; empty when nothing did.
  // With `drained` false the facade is released with the requests still
  // waiting, which then hear nothing.
  std::string run(const std::vector<Step>& steps, const std::string& name, bool drained = true) {
    {
      std::lock_guard lock(watchMutex_);
      runName_ = name + ": " + rowText(steps);
    }
    reset();
    std::string failure = startFacade();
    for (size_t i = 0; failure.empty() && i < steps.size(); ++i) {
      step_ = i;
      failure = absorb();
      if (failure.empty()) failure = perform(steps[i]);
      if (failure.empty()) failure = settle();
      if (!failure.empty()) failure = "at step " + std::to_string(i + 1) + " " + rowText(steps[i]) + ": " + failure;
    }
    if (failure.empty() && drained) failure = drain();
    const std::string released = release();
    return failure.empty() ? released : failure;
  }
  // Walks part `part` of `parts` of the seeds.
  void walk(uint32_t part, uint32_t parts);

  std::string report(const std::string& failure, const std::vector<Step>& steps) const {
    std::ostringstream out;
    out << failure << "\nsteps (as a fixed row): " << rowText(steps) << "\nheard:\n";
    for (const auto& d : delegates_) {
      for (const auto& line : d->lines()) out << "  " << line << "\n";
      for (const auto& line : d->late()) out << "  (after its release) " << line << "\n";
      out << "  --\n";
    }
    const auto journal = gateway_->journalSince(journalStart_);
    out << "gateway (" << journal.size() << " entries):\n";
    for (const auto& e : journal) out << "  " << e.toJson() << "\n";
    return out.str();
  }

 private:
  // ---- Set-up and release

  void reset() {
    gateway_->control(R"({"command": "reset"})");
    waitUntil([&] { return gatewayState().connections == 0; }, 10s);
    journalStart_ = gateway_->journalCount();
    requests_.clear();
    failure_.clear();
    now_ = 0;
    holding_ = unsettled_ = false;
    scripted_ = 0;
    signedOut_ = false;
    codePushed_ = false;
    toldState_.reset();
    heldRegistration_ = false;
    purged_ = false;
    {
      std::lock_guard lock(watchMutex_);
      delegates_.clear();
    }
  }

  std::string startFacade() {
    sdk_.reset();
    KChatSDK::purgeSharedInstance();
    sdk_ = KChatSDK::sharedInstance();
    sdk_->setAnalytics(analytics_, analytics_);
    newRun();
    Error error;
    if (!sdk_->init(kit::Paths::documents().string(), KChatSDK::kProductionPlatform, "c", kClientId, "1.0", "CN",
                    walkDelegate_, &error))
      return "init failed";
    return "";
  }

  // The delegate the next run is set up with: the current one, unless its
  // run was released.
  void liveDelegate() {
    if (walkDelegate_->released()) newRun();
  }
  // A new run of the facade begins: it gets a delegate of its own.
  void newRun() {
    walkDelegate_ = std::make_shared<WalkDelegate>();
    walkDelegate_->setToken(aliceToken_);
    absorbed_ = 0;
    toldState_.reset();
    std::lock_guard lock(watchMutex_);
    delegates_.push_back(walkDelegate_);
  }
  // Whether the facade has a run (set up, not released).
  bool setUp() const { return sdk_->stateManager() != nullptr; }

  // Everything let go and the clock run on past every time-out and tick:
  // every request has ended, once.
  std::string drain() {
    step_ = SIZE_MAX;
    std::string failure = absorb();
    // Each let go in a step of its own, played out before the next: what the
    // held token sets off (a callback's request made while no host listens,
    // say) is judged by the gateway as it was then, not as it is once back.
    if (failure.empty()) failure = perform(tokenGo());
    if (failure.empty()) failure = settle();
    if (failure.empty()) failure = perform(comeBack());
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
    for (const auto& d : delegates_) d->release();
    // A registration still waiting for its token gets it now: it starts nothing.
    letTokenGo();
    clock_->advance(10min);
    gateway_->control(R"({"command": "state"})");
    std::this_thread::sleep_for(5ms);
    if (auto late = lateLine()) return "heard after the facade was released: " + *late;
    return "";
  }

  // ---- The watchdog

  // A facade operation called from inside a callback that does not return is
  // a deadlock: the process ends with the run that met it, rather than hang.
  void watch() {
    while (!stopWatching_) {
      std::this_thread::sleep_for(100ms);
      std::lock_guard lock(watchMutex_);
      for (const auto& d : delegates_) {
        const auto call = d->inCall();
        if (!call || std::chrono::steady_clock::now() - call->first < kCallbackPatience) continue;
        std::fprintf(stderr, "DEADLOCK: %s did not return within %lld s\nrun: %s\n", call->second.c_str(),
                     static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(kCallbackPatience).count()),
                     runName_.c_str());
        std::fflush(stderr);
        std::_Exit(1);
      }
    }
  }

  // ---- Steps

  std::string perform(const Step& s) {
    switch (s.act) {
      case Act::SignIn: {
        // Whether the facade has a run is seen before the call: a callback
        // the sign-in sets off may release it as soon as it is handed over.
        const bool hasRun = setUp();
        Request r = made(Request::Kind::SignIn);
        r.background = s.background;
        r.timeout = s.value;
        r.valid = s.who != Who::AliceWrong;
        r.uid = s.who == Who::Bob ? kBobUid : GatewayStandIn::kUid;
        Error error;
        bool taken;
        if (s.form == Form::Password) {
          const std::string user = s.who == Who::Bob ? kBobUser : GatewayStandIn::kUser;
          const std::string password = s.who == Who::Bob         ? kBobPassword
                                       : s.who == Who::AliceWrong ? kWrongPassword
                                                                  : GatewayStandIn::kPassword;
          taken = sdk_->kchatLogin(user, password, s.background, s.value, &error);
        } else {
          const std::string token = s.who == Who::Bob ? bobToken_ : s.who == Who::AliceWrong ? "not-a-token" : aliceToken_;
          taken = sdk_->kchatLoginWithToken(token, std::string("refresh"), s.background, s.value, &error);
        }
        if (!hasRun) {
          // A released facade starts nothing: refused, and heard of no more.
          if (taken) return "a facade with no run took a sign-in";
          if (!error || error->code != 13) return "a facade with no run refused a sign-in with " + WalkDelegate::code(error);
          return "";
        }
        if (!taken) return "a sign-in with its texts was refused (" + WalkDelegate::code(error) + ")";
        signedOut_ = false;
        replacesTheSession();
        requests_.push_back(r);
        return "";
      }
      case Act::SignInEmpty: {
        Error error;
        bool taken = s.value == kEmptyPassword ? sdk_->kchatLogin(GatewayStandIn::kUser, "", false, 10, &error)
                     : s.value == kEmptyUser   ? sdk_->kchatLogin("", GatewayStandIn::kPassword, false, 10, &error)
                                               : sdk_->kchatLoginWithToken("", std::nullopt, false, 10, &error);
        if (taken) return "a sign-in with an empty text was taken: it can never be answered";
        if (!error || error->code != 11) return "a sign-in with an empty text was refused with " + WalkDelegate::code(error);
        return "";
      }
      case Act::Register:
        return registration(s.who, false);
      case Act::RegisterHeld:
        if (heldRegistration_) return "";  // one waits already
        return registration(s.who, true);
      case Act::TokenGo:
        letTokenGo();
        return "";
      case Act::Logout:
      case Act::Close: {
        // Heard also while nothing is signed in (a reconnection waiting for
        // its tick, a sign-in under way): then it ends, in its turn, with 31.
        // A facade with no run takes none.
        const bool hasRun = setUp();
        Request r = made(Request::Kind::Logout);
        r.timeout = kLogoutTimeout;
        r.signedOutWhenMade = gatewayState().signedIn == 0;
        for (const Request& q : requests_) r.behindSignIn |= q.kind != Request::Kind::Send && !q.outcome;
        r.close = s.act == Act::Close;
        if (r.close)
          sdk_->kchatClose(kLogoutTimeout);
        else
          sdk_->kchatLogout(kLogoutTimeout);
        if (!hasRun) return "";
        replacesTheSession();
        requests_.push_back(r);
        return "";
      }
      case Act::Send: {
        const bool hasRun = setUp();
        const GatewayState state = gatewayState();
        Request r = made(Request::Kind::Send);
        r.tag = 5000 + static_cast<int64_t>(requests_.size());
        r.timeout = kSendTimeout;
        // A sign-in or logout still under way ends the session it goes out on.
        for (const Request& q : requests_) r.socketReplaced |= q.kind != Request::Kind::Send && !q.outcome;
        Error error;
        const bool taken = sdk_->kchatSendMsg("bob", "hi", "", r.tag, 1, 1, kSendTimeout, &error);
        if (taken != (state.signedIn > 0 && hasRun))
          return std::string(taken ? "a message was taken while the gateway has nobody signed in"
                                   : "a message was refused while signed in") +
                 " (" + WalkDelegate::code(error) + ")";
        if (!taken && error && error->code != 13 && error->code != 31)
          return "a message was refused with " + WalkDelegate::code(error);
        if (taken) requests_.push_back(r);
        return "";
      }
      case Act::Reconnect: {
        // The host wants the connection again: the session it had (if any) is
        // dropped and signed in anew with the connection's credentials.
        const bool hasRun = setUp();
        sdk_->kchatReconnect();
        if (hasRun) reconnectedByHost();
        return "";
      }
      case Act::ResetPassword:
        // What the connection signs in with next; what the gateway took stays.
        if (!sdk_->kchatResetPassword(std::string(s.value == kResetWrong ? kWrongPassword : GatewayStandIn::kPassword),
                                      nullptr))
          return "a password reset was refused";
        return "";
      case Act::Release:
        if (s.value == kPurge)
          KChatSDK::purgeSharedInstance();
        else
          sdk_->unInitkchat();
        released(s.value == kPurge, true);
        return "";
      case Act::Init: {
        if (setUp()) {
          // Set up already: a second init changes nothing.
          Error error;
          if (!sdk_->init(kit::Paths::documents().string(), KChatSDK::kProductionPlatform, "c", kClientId, "1.0",
                          "CN", walkDelegate_, &error))
            return "a second init failed (" + WalkDelegate::code(error) + ")";
          return "";
        }
        if (purged_) {
          // Purged: a purged facade is set up no more; the host takes the new one.
          Error error;
          if (sdk_->init(kit::Paths::documents().string(), KChatSDK::kProductionPlatform, "c", kClientId, "1.0",
                         "CN", walkDelegate_, &error))
            return "a purged facade was set up again";
          sdk_ = KChatSDK::sharedInstance();
          sdk_->setAnalytics(analytics_, analytics_);
          purged_ = false;
        }
        liveDelegate();
        Error error;
        if (!sdk_->init(kit::Paths::documents().string(), KChatSDK::kProductionPlatform, "c", kClientId, "1.0", "CN",
                        walkDelegate_, &error))
          return "init failed (" + WalkDelegate::code(error) + ")";
        return "";
      }
      case Act::InCallback:
        walkDelegate_->plan(s.cb, s.op);
        return "";
      case Act::Network: {
        auto monitor = std::dynamic_pointer_cast<kit::net::ManualReachabilityMonitor>(sdk_->reachabilityMonitor());
        if (!monitor) return "";  // no run follows the network
        using kit::net::ReachabilityStatus;
        monitor->setStatus(s.value == kNetMobile ? ReachabilityStatus::ReachableViaWWAN
                           : s.value == kNetWifi ? ReachabilityStatus::ReachableViaWiFi
                                                 : ReachabilityStatus::NotReachable);
        kit::RunLoop::main().runOnce();  // the monitor reports on the main run loop
        // A loss ends the session signed in; a return, or another kind of
        // network, reconnects it (what waited on it fails).
        for (Request& r : requests_)
          if (!r.outcome) r.connectionWent = true;
        return "";
      }
      case Act::Answer: {
        ++scripted_;
        for (Request& r : requests_) r.refusalScripted = true;
        // 600 and 601 are refusals in the answer's content, the others result codes.
        const std::string field = s.value == 600 || s.value == 601 ? "handshakeCode" : "code";
        gateway_->control(R"({"command": "handshake_answer", ")" + field + "\": " + std::to_string(s.value) + "}");
        return "";
      }
      case Act::PushCode: {
        if (s.value == 0) {
          // A notice pushed with no code on the connections there are: heard
          // by a signed-in client, ending nothing.
          gateway_->control(R"({"command": "push", "sort": 276, "content": "notice"})");
          return "";
        }
        // On the signed-in session's packets (or on a connection that has not
        // signed in, when there is no other): with no request waiting it is
        // told as it comes; else it may end that session, or refuse the first
        // request's own handshake. On the session a lone logout or close is
        // ending, it is told as it comes and answers that leave at once.
        codePushed_ = true;
        if (s.value != 901) {
          Request* waiting = nullptr;
          int count = 0;
          for (Request& r : requests_)
            if (r.kind != Request::Kind::Send && !r.outcome && count++ == 0) waiting = &r;
          if (count == 1 && waiting->kind == Request::Kind::Logout && !waiting->connectionWent &&
              gatewayState().signedIn > 0)
            waiting->codeOnItsSession = true;
        }
        bool first = true;
        for (Request& r : requests_) {
          if (r.outcome) continue;
          r.connectionWent = true;
          if (r.kind == Request::Kind::Send) continue;
          if (first && r.kind == Request::Kind::SignIn && !r.tokenHeld) r.codeWhileFirst = true;
          first = false;
        }
        gateway_->control(R"({"command": "push", "sort": 257, "code": )" + std::to_string(s.value) + "}");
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

  // A registration, now (`held` false: its token is answered at once) or on a
  // thread of its own with its token request held until TokenGo. A purged
  // facade takes none; one with no run is set up by it (a new run).
  std::string registration(Who who, bool held) {
    const bool purged = purged_;
    const bool wrongSecret = who == Who::AliceWrong;
    const char* device = who == Who::Bob ? kBobDevice : kAliceDevice;
    const char* secret = wrongSecret ? kWrongSecret : kSecret;
    if (purged) {
      const size_t tokens = gateway_->journalCount("token");
      sdk_->registerApp(device, kClientId, secret, walkDelegate_);
      if (gateway_->journalCount("token") != tokens) return "a purged facade asked for a token";
      return "";
    }
    if (!setUp()) liveDelegate();
    Request r = made(Request::Kind::SignIn);
    r.valid = !wrongSecret;
    r.wrongSecret = wrongSecret;
    r.uid = who == Who::Bob ? kBobUid : GatewayStandIn::kUid;
    r.timeout = KChatSDK::kRegisterLoginTimeoutSeconds;
    r.held = r.held || held;
    r.tokenHeld = held;
    signedOut_ = false;
    replacesTheSession();
    requests_.push_back(r);
    if (!held) {
      sdk_->registerApp(device, kClientId, secret, walkDelegate_);
      return "";
    }
    const size_t before = gateway_->journalCount("held");
    gateway_->control(R"({"command": "hold", "path": "/app/token", "count": 1})");
    heldRegistration_ = true;
    registering_ = std::thread([sdk = sdk_, delegate = walkDelegate_, device, secret] {
      sdk->registerApp(device, kClientId, secret, delegate);
    });
    if (!waitUntil([&] { return gateway_->journalCount("held") > before; }, 10s))
      return "the registration's token request never reached the gateway";
    return "";
  }

  // The token request held (if any) is answered; its registration returns.
  void letTokenGo() {
    if (!heldRegistration_) return;
    gateway_->control(R"({"command": "release", "path": "/app/token", "stop_holding": true})");
    registering_.join();
    heldRegistration_ = false;
    for (Request& r : requests_) r.tokenHeld = false;
  }

  // The facade's run was released (by the host, here or from inside a
  // callback, whose delegate then marks itself): what waited hears nothing
  // more, and its delegate nothing at all.
  void released(bool purge, bool byHost) {
    requests_.clear();
    if (byHost) walkDelegate_->release();
    toldState_.reset();
    signedOut_ = false;
    purged_ = purged_ || purge;
  }

  // The host's reconnection, from its thread or from inside a callback.
  void reconnectedByHost() {
    signedOut_ = false;
    replacesTheSession();
    for (Request& r : requests_)
      if (!r.outcome) r.connectionWent = true;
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
    // Behind a registration whose token is held, it waits as long as that does.
    for (const Request& q : requests_) r.held = r.held || (!q.outcome && q.held && q.kind != Request::Kind::Send);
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
    scriptPending_ = scripted_ > consumedScripts();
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
      testing::FacadeProbe::drain(*sdk_);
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

  // What the facade says of being signed in, and the connection state it
  // told last, against what the gateway says; empty when they agree.
  std::string agreement(const GatewayState& gateway) {
    const bool facade = sdk_->isRunning(nullptr);
    if (gateway.connections > 1) return "the client keeps " + std::to_string(gateway.connections) + " connections";
    if (facade != (gateway.signedIn > 0))
      return std::string("the facade says it is ") + (facade ? "" : "not ") + "signed in, the gateway that it is " +
             (gateway.signedIn > 0 ? "" : "not");
    if (!setUp() && gateway.connections > 0) return "a facade with no run keeps a connection";
    if (signedOut_ && gateway.signedIn > 0) return "signed in again after the host's logout, with no sign-in asked for";
    if (facade && sdk_->userId() != gateway.uids.front())
      return "the facade names user " + sdk_->userId().value_or("none") + ", the gateway signed in " +
             gateway.uids.front();
    if (toldState_ && setUp()) {
      const int told = *toldState_;
      const bool agrees = gateway.signedIn > 0      ? told == transport::KWStateConnected
                          : gateway.connections > 0 ? told == transport::KWStateConnecting
                                                    : told == transport::KWStateDisconnected || told == 6;
      if (!agrees)
        return "the host was told state " + std::to_string(told) + " while the gateway holds " +
               std::to_string(gateway.connections) + " connection(s), " + std::to_string(gateway.signedIn) +
               " signed in";
    }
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
  // failed meanwhile. A logout or close whose session a code ended ends at
  // once, held answers or not.
  bool mustEndPromptly(const Request& r) const {
    if (r.outcome) return false;
    if (r.codeOnItsSession) return true;  // its session ended, held answers or not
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
  // A line a released run's delegate heard, if any.
  std::optional<std::string> lateLine() const {
    std::lock_guard lock(watchMutex_);
    for (const auto& d : delegates_)
      if (auto late = d->late(); !late.empty()) return late.front();
    return std::nullopt;
  }

  // Matches the lines heard since the last call to the requests waiting for
  // them and judges each; answers the first fault (and keeps answering it).
  std::string absorb() {
    if (!failure_.empty()) return failure_;
    if (auto late = lateLine()) return failure_ = "heard after the facade was released: " + *late;
    const auto lines = walkDelegate_->lines();
    for (; absorbed_ < lines.size() && failure_.empty(); ++absorbed_) failure_ = absorbLine(lines[absorbed_]);
    return failure_;
  }
  std::string absorbLine(const std::string& line) {
    if (line.rfind("made:", 0) == 0) return madeInCallback(line);
    if (line.rfind("done:", 0) == 0) return doneInCallback(line);
    if (line.rfind("state:", 0) == 0) {
      toldState_ = std::stoi(line.substr(6));
      return "";
    }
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

  // "made:<serial>:<operation>": a facade operation called from inside a
  // callback, in the order it was made among the host's requests.
  std::string madeInCallback(const std::string& line) {
    const auto colon = line.find(':', 5);
    const int serial = std::stoi(line.substr(5, colon - 5));
    const std::string op = line.substr(colon + 1);
    auto request = [&](Request::Kind kind) {
      Request r = made(kind);
      r.serial = serial;
      // Judged when its line is read, once the step has played out: a refusal
      // the gateway was told of when the step began may be its own.
      r.refusalScripted = kind == Request::Kind::SignIn && scriptPending_;
      return r;
    };
    if (op == opText(Op::Send)) {
      Request r = request(Request::Kind::Send);
      r.tag = kCallbackTagBase + serial;
      r.timeout = kSendTimeout;
      // A sign-in or logout still under way ends the session it goes out on,
      // and so does a logout or close that has ended it (the socket closes
      // once the callback telling it has returned).
      r.socketReplaced = signedOut_;
      for (const Request& q : requests_) r.socketReplaced |= q.kind != Request::Kind::Send && !q.outcome;
      requests_.push_back(r);
    } else if (op == opText(Op::SignIn) || op == opText(Op::TokenSignIn) || op == opText(Op::Register)) {
      Request r = request(Request::Kind::SignIn);
      r.valid = true;
      r.uid = GatewayStandIn::kUid;
      r.timeout = op == opText(Op::Register) ? KChatSDK::kRegisterLoginTimeoutSeconds : kCallbackSignInTimeout;
      signedOut_ = false;
      replacesTheSession();
      requests_.push_back(r);
    } else if (op == opText(Op::Logout) || op == opText(Op::Close)) {
      Request r = request(Request::Kind::Logout);
      r.timeout = kLogoutTimeout;
      r.close = op == opText(Op::Close);
      r.signedOutWhenMade = true;  // what the gateway held then is not known here
      for (const Request& q : requests_) r.behindSignIn |= q.kind != Request::Kind::Send && !q.outcome;
      replacesTheSession();
      requests_.push_back(r);
    } else if (op == opText(Op::Reconnect)) {
      reconnectedByHost();
    } else if (op == opText(Op::UnInit) || op == opText(Op::Purge)) {
      released(op == opText(Op::Purge), false);
    }
    return "";
  }
  // "done:<serial>:<taken>": a request the facade refused hears nothing.
  std::string doneInCallback(const std::string& line) {
    const auto colon = line.find(':', 5);
    const int serial = std::stoi(line.substr(5, colon - 5));
    if (line.substr(colon + 1) != "0") return "";
    for (auto r = requests_.begin(); r != requests_.end(); ++r) {
      if (r->serial != serial) continue;
      if (r->outcome) return "the refused " + describe(*r) + " heard \"" + *r->outcome + "\"";
      requests_.erase(r);
      break;
    }
    return "";
  }

  // Sign-ins and logouts are answered in the order the host made them.
  std::string answerInOrder(Request::Kind kind, const std::string& line) {
    // A code the gateway put on a packet of the signed-in session is told as
    // it comes while no sign-in waits that could take it for its own: with no
    // request waiting, or only logouts and closes ending that session.
    if (kind == Request::Kind::SignIn && codePushed_ && (line == "auth:14" || line == "auth:15" || line == "auth:16")) {
      bool signInWaits = false;
      for (const Request& r : requests_) signInWaits |= r.kind == Request::Kind::SignIn && !r.outcome;
      if (!signInWaits) {
        for (Request& r : requests_) r.codeTold |= r.codeOnItsSession && !r.outcome;
        return "";
      }
    }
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
      if (code == 41) return r.wrongSecret ? "" : untrue("its token request was answered");
      if (code == 14 || code == 15 || code == 16)
        return !r.valid || r.refusalScripted || r.codeWhileFirst ? "" : untrue("the gateway takes those credentials");
      if (code == 31) return r.connectionWent ? "" : untrue("no connection went while it waited");
      if (code == 32) return waited >= r.timeout ? "" : untrue("only " + std::to_string(waited) + " s passed");
      return untrue("no sign-in ends so");
    }
    if (r.kind == Request::Kind::Logout) {
      if (r.codeOnItsSession) {
        // The gateway ended the very session it was ending: done, at once.
        if (line != "logout:ok" && line != "close:ok")
          return untrue("a code on the session it was ending ended that session, as it asked");
        if (!r.codeTold) return untrue("the code on the session it was ending was not told before it");
      }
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
    return what + " of step " + std::to_string(r.step + 1) + (r.serial ? " (from inside a callback)" : "");
  }

  std::shared_ptr<WalkDelegate> walkDelegate_;  // the current run's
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
  // A code was pushed in this run: what it set off may be told later (a
  // handshake asked for again and held, answered once the gateway lets go).
  bool codePushed_ = false;
  bool scriptPending_ = false;     // a scripted handshake answer was not used up when the step began
  std::optional<int> toldState_;   // the connection state the current run told last
  bool heldRegistration_ = false;  // a registration waits for its held token
  bool purged_ = false;            // sdk_ was purged: the host takes a new one to set up
  std::thread registering_;        // that registration's
  std::string failure_;
  // Every run's delegate of this walk, and the walk's name, for the watchdog.
  mutable std::mutex watchMutex_;
  std::vector<std::shared_ptr<WalkDelegate>> delegates_;
  std::string runName_;
  std::atomic<bool> stopWatching_{false};
  std::thread watchdog_;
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
    // A facade operation called from inside a callback returns: the running
    // tasks read inside the sign-in's outcome, and the facade released
    // inside a logout's, once waited for the connection queue that waited
    // for the callback.
    {"running tasks read inside the sign-in's outcome",
     {inCallback(Cb::Auth, Op::RunningTasks), signIn(Who::Alice, Form::Password, false, 20), send()}},
    {"released inside the logout's outcome",
     {signIn(Who::Alice, Form::Password, false, 20), inCallback(Cb::Logout, Op::UnInit), logout(), initFacade(),
      signIn(Who::Alice, Form::Token, false, 20)}},
    // A released facade starts nothing: a registration whose token comes
    // after a purge once set the facade up again and signed it in.
    {"purged while a registration waits for its token",
     {registerHeld(Who::Alice), releaseFacade(kPurge), tokenGo(), initFacade(),
      signIn(Who::Alice, Form::Password, false, 20)}},
    // A code on a packet of the session being left, while a sign-in waits
    // behind the held logout, ends that session; it was once told as the
    // sign-in's outcome, which then heard its own too.
    {"a code pushed while a sign-in waits behind a held logout",
     {signIn(Who::Alice, Form::Password, false, 20), hold(), logout(), signIn(Who::Alice, Form::Password, false, 20),
      pushCode(401), comeBack(), clockJump(10)}},
    // With nothing behind it, the code is on the held logout's own session:
    // told as it comes, and the logout (or close) is answered at once, where
    // it once heard the loss and then its time-out.
    {"a code pushed on the session a held logout is ending",
     {signIn(Who::Alice, Form::Password, false, 20), hold(), logout(), pushCode(401), comeBack(), clockJump(10)}},
    {"a code pushed on the session a held close is ending",
     {signIn(Who::Alice, Form::Token, false, 20), hold(), closeSession(), pushCode(902), comeBack(), clockJump(10),
      signIn(Who::Alice, Form::Token, false, 20)}},
    // The network lost while a handshake is held: the attempt goes on, and
    // the host was once told it was idle while the gateway held its socket.
    {"network lost while the handshake is held",
     {hold(), signIn(Who::Alice, Form::Password, false, 20), network(kNetLost), comeBack()}},
    // Two registrations before the facade is set up, the second's token
    // first: the first is still answered first.
    {"two registrations before the facade is set up",
     {releaseFacade(kUnInit), registerHeld(Who::Alice), registerApp(Who::Bob), tokenGo()}},
    // A registration refused for its secret before the facade is set up,
    // behind one waiting for its token: told after that one's outcome.
    {"a registration refused behind one waiting for its token, before set-up",
     {releaseFacade(kUnInit), registerHeld(Who::Alice), registerApp(Who::AliceWrong), tokenGo()}},
    // After a password reset and a reconnection on the gateway's credential,
    // a sign-in with the reset password was answered at once, though the
    // gateway refuses it.
    {"the reset password after a reconnection on the gateway's credential",
     {signIn(Who::Alice, Form::Password, true, 20), resetPassword(kResetWrong), drop(), clockJump(4),
      signIn(Who::AliceWrong, Form::Password, false, 20)}},
    // A registration's early failure (a wrong secret) made while a logout
    // waits is answered after the logout, in the order the host made them.
    {"a registration refused for its secret behind a held logout",
     {signIn(Who::Alice, Form::Password, false, 20), hold(), logout(), registerApp(Who::AliceWrong), comeBack()}},
};

// VT_SIGNIN_WALK_ROW="text" runs only the rows whose name holds the text.
bool chosenRow(const FixedRow& row) {
  const char* only = std::getenv("VT_SIGNIN_WALK_ROW");
  return !only || std::string(row.name).find(only) != std::string::npos;
}

TEST_F(SignInWalkTest, FixedRowsEndEveryRequestOnceAndTrue) {
  for (const FixedRow& row : kFixedRows) {
    if (!chosenRow(row)) continue;
    const std::string failure = run(row.steps, row.name);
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
      {"registration waiting for its token", {signIn(Who::Alice, Form::Password, false, 20), registerHeld(Who::Bob)}},
      {"reconnection waiting for its tick", {signIn(Who::Alice, Form::Password, true, 20), drop()}},
      {"held logout and message",
       {signIn(Who::Alice, Form::Password, false, 20), hold(), send(), logout()}},
      {"sign-in behind a held logout",
       {signIn(Who::Alice, Form::Password, false, 20), hold(), logout(), signIn(Who::Bob, Form::Password, false, 20)}},
  };
  for (const FixedRow& row : rows) {
    if (!chosenRow(row)) continue;
    const std::string failure = run(row.steps, row.name, false);
    EXPECT_TRUE(failure.empty()) << row.name << ": " << report(failure, row.steps);
  }
}

// The seeds a run walks: VT_SIGNIN_WALK_SEED="7" replays seed 7 and "5-9"
// walks seeds 5 to 9 (in the first part); otherwise seeds 1 to
// VT_SIGNIN_WALK_SEEDS, or kSeeds, split in `parts` parts that run side by side.
std::vector<uint32_t> seeds(uint32_t part, uint32_t parts) {
  std::vector<uint32_t> out;
  if (const char* chosen = std::getenv("VT_SIGNIN_WALK_SEED"); chosen && *chosen) {
    if (part != 0) return out;
    const std::string text = chosen;
    const auto dash = text.find('-');
    const auto first = static_cast<uint32_t>(std::stoul(text.substr(0, dash)));
    const auto last = dash == std::string::npos ? first : static_cast<uint32_t>(std::stoul(text.substr(dash + 1)));
    for (uint32_t seed = first; seed <= last; ++seed) out.push_back(seed);
    return out;
  }
  uint32_t count = kSeeds;
  if (const char* n = std::getenv("VT_SIGNIN_WALK_SEEDS"); n && *n) count = static_cast<uint32_t>(std::stoul(n));
  for (uint32_t seed = 1 + part; seed <= count; seed += parts) out.push_back(seed);
  return out;
}

void SignInWalkTest::walk(uint32_t part, uint32_t parts) {
  for (const uint32_t seed : seeds(part, parts)) {
    const auto steps = draw(seed);
    const std::string failure = run(steps, "seed " + std::to_string(seed));
    ASSERT_TRUE(failure.empty()) << "seed " << seed << " (VT_SIGNIN_WALK_SEED=" << seed << " replays it): "
                                 << report(failure, steps);
  }
}

// Two halves of the seeds, which CI runs side by side.
TEST_F(SignInWalkTest, SeededWalksOfOddSeedsEndEveryRequestOnceAndTrue) { walk(0, 2); }
TEST_F(SignInWalkTest, SeededWalksOfEvenSeedsEndEveryRequestOnceAndTrue) { walk(1, 2); }

}  // namespace
}  // namespace messaging::api
