// A seeded walk through the messaging client's sign-in. Each run draws from
// its seed a sequence of host actions (a sign-in with the right, a wrong or
// another user's credentials, by password or by token, in the foreground or
// the background; one with an empty text; a logout or a close; a
// registration, also one refused for its secret and one whose token request
// the gateway holds; a message; a request of every other kind that is
// answered: voice, an upload, a download, a group, a service packet, an
// unread-number notice, a notice message, a conference room, a short HTTP
// request, a service call and a chat-room call; the facade's reconnection; a
// password reset; the facade released by unInitkchat or purgeSharedInstance,
// and set up again; a facade operation called from inside the next callback
// of a kind, with a session callback due or not), gateway events (the next
// handshake answered 401, 902, 903, 901 or 600; a result code, or a notice,
// pushed on a packet of whatever connection there is; answers held;
// connections hung up at once or while held; the connection dropped; no
// host listening; all back to normal), network changes (lost, back on Wi-Fi
// or on the mobile network) and jumps of the virtual clock to just before,
// exactly at and past the sign-in time-outs and the reconnection ticks. It
// runs them through the real facade against the gateway stand-in on loopback
// and, after every step, holds what the host has heard against a small
// model:
// - every sign-in, registration, logout and close the host makes, from its
//   own thread or from inside a callback, hears one outcome, in the order
//   the host made them; every message the facade takes hears one; a sign-in
//   with an empty text is refused at once and hears none;
// - every other request the facade takes with a tag (voice, files, groups,
//   service packets) hears one outcome under its tag, every short request,
//   service call and chat-room call one answer, each true as a message's is;
//   a notice or conference answer comes only for a request made;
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
// - a facade operation called from inside a callback of any kind, the
//   answers on the main run loop included, returns, also a purge with a
//   session callback due (one that does not within kCallbackPatience of real
//   time ends the process with the run's steps: a deadlock fails rather than
//   hangs);
// - once released, the facade tells the host nothing more, and sets nothing
//   up again until the host does: no token request, no connection and no
//   handshake in the gateway's record (a registration whose token comes
//   after the release among them), and no run of its own.
// A failing run prints its seed and its steps written as a row of the fixed
// table below, where the faults found so far stay as rows.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <set>
#include <map>
#include <mutex>
#include <random>
#include <sstream>
#include <thread>

#include "kit/net/Reachability.h"
#include "messaging/api/tests/FacadeFixture.h"
#include "messaging/api/tests/Watchdog.h"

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
  Ask,            // op: a request of another kind (one of kAsks), from the host's thread
  Reconnect,      // the facade's reconnection
  ResetPassword,  // value: kResetRight or kResetWrong
  Release,        // value: kUnInit or kPurge
  Init,           // the facade set up again (a new one after a purge)
  InCallback,     // cb, op, due: the next callback of that kind calls that facade operation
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
// The callbacks an operation may be called from: the session's, and the
// answers of the HTTP requests on the main run loop (Short, ServiceCall,
// RoomCall).
enum class Cb {
  Auth, Connected, Disconnect, State, Logout, Close, Timeout, SendMsg, KeepAlive, PreClose, Notice,
  SendFile, FileProgress, GetFile, CreateGroup, AppService, UnreadNotice, NoticeMessage, Conference,
  Short, ServiceCall, RoomCall
};
// The operations a host calls; the last eleven are the requests of kAsks.
enum class Op {
  RunningTasks, IsRunning, MAuth, Background, KeepAlive, Send, SignIn, Logout, Close, Reconnect, ResetPassword,
  Register, UnInit, Purge, PreClose, TokenSignIn, Init, SyncGroup,
  Voice, SendFile, GetFile, CreateGroup, AppService, SetUnread, NoticeMessage, Conference, ShortRequest,
  ServiceCall, RoomCall
};
constexpr int kCallbacks = 22, kOps = 29;
constexpr Op kAsks[] = {Op::Voice,        Op::SendFile,      Op::GetFile,    Op::CreateGroup,
                        Op::AppService,   Op::SetUnread,     Op::NoticeMessage, Op::Conference,
                        Op::ShortRequest, Op::ServiceCall,   Op::RoomCall};
constexpr int kEmptyPassword = 0, kEmptyUser = 1, kEmptyToken = 2;
// How long a refusal made while the gateway holds the client signed in waits
// for the client's word that it heard that sign-in (real time: the gateway's
// answer is on its way through the loopback and the client's reading thread).
constexpr auto kWordPatience = std::chrono::seconds(10);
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
  bool due = false;  // InCallback, Ask: the gateway pushes a notice just before the operation inside
  std::optional<Op> inner = std::nullopt;  // Ask: the operation the host calls from inside the request's answer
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
Step inCallback(Cb cb, Op op, bool due = false) {
  return {Act::InCallback, Who::Alice, Form::Password, false, 0, cb, op, due};
}
Step ask(Op op, std::optional<Op> inner = std::nullopt, bool due = false) {
  return {Act::Ask, Who::Alice, Form::Password, false, 0, Cb::Auth, op, due, inner};
}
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
  static const char* const kNames[] = {
      "Auth",      "Connected",   "Disconnect",   "State",        "Logout",     "Close",
      "Timeout",   "SendMsg",     "KeepAlive",    "PreClose",     "Notice",     "SendFile",
      "FileProgress", "GetFile",  "CreateGroup",  "AppService",   "UnreadNotice", "NoticeMessage",
      "Conference", "Short",      "ServiceCall",  "RoomCall"};
  static_assert(std::size(kNames) == kCallbacks);
  return kNames[static_cast<int>(cb)];
}
const char* opText(Op op) {
  static const char* const kNames[] = {"RunningTasks", "IsRunning", "MAuth", "Background", "KeepAlive",
                                       "Send", "SignIn", "Logout", "Close", "Reconnect",
                                       "ResetPassword", "Register", "UnInit", "Purge", "PreClose",
                                       "TokenSignIn", "Init", "SyncGroup", "Voice", "SendFile",
                                       "GetFile", "CreateGroup", "AppService", "SetUnread", "NoticeMessage",
                                       "Conference", "ShortRequest", "ServiceCall", "RoomCall"};
  static_assert(std::size(kNames) == kOps);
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
    case Act::InCallback:
      out << "inCallback(Cb::" << cbText(s.cb) << ", Op::" << opText(s.op) << (s.due ? ", true" : "") << ")";
      break;
    case Act::Ask:
      out << "ask(Op::" << opText(s.op);
      if (s.inner) out << ", Op::" << opText(*s.inner) << (s.due ? ", true" : "");
      out << ")";
      break;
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
  // An operation called from inside a callback: a third of them release the
  // facade, the rest any operation.
  auto inside = [&] { return pick(3) == 0 ? (pick(2) ? Op::Purge : Op::UnInit) : static_cast<Op>(pick(kOps)); };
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
      {3, [&] { return reconnect(); }},
      {3, resetDrawn},
      {3, [&] { return releaseFacade(pick(2) ? kPurge : kUnInit); }},
      {3, [&] { return initFacade(); }},
      {4, [&] { return send(); }},
      {12, [&] {
         // Half of them with an operation called from inside their answer.
         const Op op = kAsks[pick(static_cast<int>(std::size(kAsks)))];
         if (pick(2)) return ask(op);
         return ask(op, inside(), pick(2) == 0);
       }},
      {10, [&] { return inCallback(static_cast<Cb>(pick(kCallbacks)), inside(), pick(2) == 0); }},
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
constexpr int64_t kCallbackTagBase = 7000;  // requests made from inside callbacks: 7000 + the operation's serial
constexpr int64_t kHostTagBase = 6000;      // requests of kAsks made from the host's thread: 6000 + their number (messages: 5000 + ...)
constexpr double kRequestTimeout = 10;      // the other requests' time-out, seconds
constexpr const char* kBobUser = "bob";
constexpr const char* kBobPassword = "b0b";
constexpr const char* kBobUid = "20002";
constexpr const char* kAliceDevice = "udid-1";
constexpr const char* kBobDevice = "udid-bob";
constexpr const char* kClientId = "client-1";
constexpr const char* kSecret = "secret";
constexpr const char* kWrongSecret = "not-the-secret";
constexpr const char* kWrongPassword = "wrong";
constexpr const char* kDownload = "walk-down";  // a file the gateway holds, of kDownloadBytes
constexpr uint64_t kDownloadBytes = 3'000;
constexpr const char* kRoom = "r100";
// A facade operation called from inside a callback that has not returned
// after this long (real time) is a deadlock: the run ends the process.
constexpr auto kCallbackPatience = 20s;
// How long an answer on the main run loop waits for a due callback to be
// under way before it calls its operation anyway.
constexpr auto kDuePatience = 5s;

// A facade the host lets go when this ends, watched: an end that waits for
// ever is a deadlock.
struct FacadeLetGo {
  std::shared_ptr<KChatSDK> facade;
  ~FacadeLetGo() {
    if (!facade) return;
    testing::Watchdog watchdog("the purged facade's end", kCallbackPatience);
    facade.reset();
  }
};

// Whether an operation sets the facade up or releases it.
bool lifecycleOp(Op op) { return op == Op::Init || op == Op::Register || op == Op::UnInit || op == Op::Purge; }

// Records the callbacks a host meets, one line each: "auth:ok:<uid>",
// "auth:<code>", "logout:<code or ok>", "close:<code or ok>",
// "timeout:<tag>:<code>", "sendMsg:<tag>:<code or ok>", "keepAlive:<code or
// ok>", "preClose:<code or ok>", "connected", "disconnect", "notice",
// "state:<n>", "sendFile:<tag>:<code or ok>", "progress:<tag>",
// "getFile:<tag>:<code or ok>", "createGroup:<tag>:<code or ok>",
// "appService:<tag>:<code or ok>", "unreadNotice", "noticeMessage",
// "conference:<code or ok>", "short:<id>:<code or ok>" (a short request's
// answer; its time-out is "timeout:<id>:504"), "serviceCall:<id>:<code or
// ok>" and "roomCall:<id>:<code or ok>" (the completions of a service and a
// chat-room call); and around each facade operation it calls from inside a
// callback, "made:<serial>:<operation>" before and "done:<serial>:<1 taken,
// 0 refused>" after (for a short request, 2: the facade had no run once it
// was made, so its answer goes to the facade's delegate as set, tied to no
// run). One delegate serves one run of the facade (from its set-up to its
// release).
//
// Its callbacks may run side by side (the callback queue's and the main run
// loop's); the operations that set the facade up or release it, from any
// callback or from the host's thread, are made one at a time under the
// host's own lifecycle lock, so that their order is the order their lines
// are heard in. A run being released starts no more operations; the lines
// its callbacks under way still tell are its own until the walk has seen
// the facade's queues run dry, and late after that.
class WalkDelegate final : public KChatSDKDelegate, public std::enable_shared_from_this<WalkDelegate> {
 public:
  // Held around every operation that sets a facade up or releases it.
  static std::recursive_mutex& lifecycle() {
    static std::recursive_mutex mutex;
    return mutex;
  }

  WalkDelegate() {
    onConnected = [this](KChatSDK* sdk) { heard("connected", Cb::Connected, sdk); };
    onDisconnect = [this](KChatSDK* sdk, const Error&) { heard("disconnect", Cb::Disconnect, sdk); };
    onConnectState = [this](KChatSDK* sdk, int64_t s) { heard("state:" + std::to_string(s), Cb::State, sdk); };
    onLogout = controlOutcome("logout", Cb::Logout);
    onClose = controlOutcome("close", Cb::Close);
    onKeepAlive = controlOutcome("keepAlive", Cb::KeepAlive);
    onPreClose = controlOutcome("preClose", Cb::PreClose);
    onTimeout = [this](KChatSDK* sdk, int64_t tag, const Error& e) {
      heard("timeout:" + std::to_string(tag) + ":" + code(e), Cb::Timeout, sdk);
    };
    onSendMsg = tagged("sendMsg", Cb::SendMsg);
    onSendFile = tagged("sendFile", Cb::SendFile);
    onFileProgress = [this](KChatSDK* sdk, int64_t tag, uint32_t, uint32_t, const Error&) {
      heard("progress:" + std::to_string(tag), Cb::FileProgress, sdk);
    };
    onGetFile = [this](KChatSDK* sdk, const std::string&, int64_t tag, const Error& e) {
      heard("getFile:" + std::to_string(tag) + ":" + code(e), Cb::GetFile, sdk);
    };
    onCreateGroup = [this](KChatSDK* sdk, const std::optional<Bytes>&, int64_t tag, const Error& e) {
      heard("createGroup:" + std::to_string(tag) + ":" + code(e), Cb::CreateGroup, sdk);
    };
    onAppService = [this](KChatSDK* sdk, int64_t tag, const std::optional<Bytes>&, const Error& e) {
      heard("appService:" + std::to_string(tag) + ":" + code(e), Cb::AppService, sdk);
    };
    onUnreadNoticeCallback = [this](KChatSDK* sdk, int64_t) { heard("unreadNotice", Cb::UnreadNotice, sdk); };
    onRecvNoticeMessage = [this](KChatSDK* sdk, const std::string&, int64_t, const std::string&) {
      heard("noticeMessage", Cb::NoticeMessage, sdk);
    };
    onReceiveConfeneceCallback = [this](KChatSDK* sdk, int64_t, const std::string&, const std::string&,
                                        const std::string&, const std::string&, const std::optional<Users>&,
                                        const std::optional<std::string>&, const std::optional<std::string>&,
                                        const Error& e) { heard("conference:" + code(e), Cb::Conference, sdk); };
    onShortResponse = [this](KChatSDK* sdk, const std::optional<std::string>&, const std::string& id, const Error& e) {
      heard("short:" + id + ":" + code(e), Cb::Short, sdk);
    };
    onPushNotice = [this](KChatSDK* sdk, const Bytes&, const Error&) {
      ++notices_;
      heard("notice", Cb::Notice, sdk);
    };
  }
  // The token a sign-in made from inside a callback signs in with; the file
  // an upload sends; what makes a session callback due (the gateway pushes a
  // notice; true when a signed-in connection was there to take it); what
  // gives the gateway a file to download.
  void setUp(std::string token, std::string upload, std::function<bool()> makeDue,
             std::function<void(const std::string& fid)> addDownload) {
    std::lock_guard lock(mutex_);
    token_ = std::move(token);
    upload_ = std::move(upload);
    makeDue_ = std::move(makeDue);
    addDownload_ = std::move(addDownload);
  }
  void onkchatAuth(KChatSDK* sdk, const std::optional<kit::Value>& info, const Error& e) override {
    heard(e ? "auth:" + std::to_string(e->code) : "auth:ok:" + (info ? (*info)["uid"].textOr("") : ""), Cb::Auth, sdk);
  }
  static std::string code(const Error& e) { return e ? std::to_string(e->code) : "ok"; }
  // The outcome of a logout, close, keep-alive or pre-close: "<name>:<code or ok>".
  std::function<void(KChatSDK*, const Error&)> controlOutcome(std::string name, Cb cb) {
    return [this, name = std::move(name), cb](KChatSDK* sdk, const Error& e) { heard(name + ":" + code(e), cb, sdk); };
  }
  // The outcome of a tagged send: "<name>:<tag>:<code or ok>".
  std::function<void(KChatSDK*, int64_t, int64_t, const std::optional<std::string>&, const Error&)> tagged(
      std::string name, Cb cb) {
    return [this, name = std::move(name), cb](KChatSDK* sdk, int64_t tag, int64_t, const std::optional<std::string>&,
                                              const Error& e) {
      heard(name + ":" + std::to_string(tag) + ":" + code(e), cb, sdk);
    };
  }
  // A callback heard: its line, then the operation planned for its kind.
  // Every callback is watched from its start to its end: one that does not
  // return (its operation, or what follows it, waits for ever) is a deadlock.
  void heard(const std::string& line, Cb cb, KChatSDK* sdk) {
    Watched watched(*this, std::string("the ") + cbText(cb) + " callback");
    record(line);
    called(cb, sdk, watched.key);
  }

  // The next callback of `cb` calls `op` (replacing an operation planned
  // before), after making a session callback due when `due`.
  void plan(Cb cb, Op op, bool due) {
    std::lock_guard lock(mutex_);
    plans_[cb] = {op, due};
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
  // Its run is being released (from inside one of its callbacks, or by the
  // host): it starts no more operations.
  void releasing() {
    std::lock_guard lock(mutex_);
    releasing_ = true;
  }
  bool isReleasing() const {
    std::lock_guard lock(mutex_);
    return releasing_ || released_;
  }
  // The facade's queues have run dry since: whatever it hears now is late.
  void release() {
    std::lock_guard lock(mutex_);
    releasing_ = released_ = true;
  }
  bool released() const {
    std::lock_guard lock(mutex_);
    return released_;
  }
  // The operations called from inside a callback that have not returned, and since when.
  std::vector<std::pair<std::chrono::steady_clock::time_point, std::string>> inCalls() const {
    std::lock_guard lock(mutex_);
    std::vector<std::pair<std::chrono::steady_clock::time_point, std::string>> out;
    for (const auto& [serial, call] : inCalls_) out.push_back(call);
    return out;
  }

  // Makes the request `op` of kAsks with the id (tag, callback id) given;
  // answers whether the facade took it. The answers of a service or
  // chat-room call are heard here, as callbacks of their own kind.
  bool ask(KChatSDK& sdk, Op op, int64_t id) {
    std::string upload;
    std::function<void(const std::string&)> addDownload;
    {
      std::lock_guard lock(mutex_);
      upload = upload_;
      addDownload = addDownload_;
    }
    Error error;
    switch (op) {
      case Op::Voice:
        return sdk.kchatSendVoice("bob", sdk.getVoiceSpanId("bob"), 1, "amr", "", id, 1, kRequestTimeout, &error);
      case Op::SendFile:
        return sdk.kchatSendFile("bob", std::nullopt, upload, "", 1, id, 3, 1, kRequestTimeout, &error).has_value();
      case Op::GetFile: {
        // A file of its own: downloads of one file id would share the session's entry for it.
        const std::string fid = std::string(kDownload) + "-" + std::to_string(id);
        if (addDownload) addDownload(fid);
        return sdk.kchatGetFile(fid, kDownloadBytes, id, kRequestTimeout, &error);
      }
      case Op::CreateGroup: return sdk.kchatCreateGroup({"bob"}, id, kRequestTimeout, &error);
      case Op::AppService: return sdk.dormaCommonWithJson(R"({"op":"walk"})", "", id, kRequestTimeout, &error);
      case Op::SetUnread: return sdk.kchatSetUnreadNumber(1, id, &error);
      case Op::NoticeMessage: return sdk.kchatSendNoticeMessage("bob", 1, "walk", &error);
      case Op::Conference: return sdk.kchatConferenceRequestRoomWithGroupID("g1", "", &error);
      case Op::ShortRequest:
        return sdk.dormaShortRequest("/echo", "POST", "walk=1", id, kRequestTimeout, std::nullopt, std::nullopt, {},
                                     &error);
      case Op::ServiceCall:
        sdk.serviceCalls().getUserGroupsWithCompletionHandler(
            [self = weak_from_this(), facade = sdk.weak_from_this(), id](const std::optional<kit::Value>&,
                                                                          const Error& e) {
              if (auto d = self.lock()) d->answered("serviceCall", Cb::ServiceCall, id, e, facade);
            });
        return true;
      case Op::RoomCall:
        sdk.chatRoomCalls().chatRoomGetMembers(
            kRoom, [self = weak_from_this(), facade = sdk.weak_from_this(), id](const std::optional<kit::Value>&,
                                                                                 const Error& e) {
              if (auto d = self.lock()) d->answered("roomCall", Cb::RoomCall, id, e, facade);
            });
        return true;
      default: return false;
    }
  }

 private:
  // A service or chat-room call's completion: "<name>:<id>:<code or ok>".
  void answered(const std::string& name, Cb cb, int64_t id, const Error& e, const std::weak_ptr<KChatSDK>& facade) {
    Watched watched(*this, std::string("the ") + cbText(cb) + " callback");
    // Held as a host holds it while using it, and let go inside the answer:
    // a purge there lets the facade go here.
    auto sdk = facade.lock();
    record(name + ":" + std::to_string(id) + ":" + code(e));
    called(cb, sdk.get(), watched.key);
    sdk.reset();
  }

  // An entry of inCalls_ while it lives.
  struct Watched {
    Watched(WalkDelegate& d, std::string what) : delegate(d) {
      std::lock_guard lock(d.mutex_);
      key = -++d.watches_;
      d.inCalls_[key] = {std::chrono::steady_clock::now(), std::move(what)};
    }
    ~Watched() {
      std::lock_guard lock(delegate.mutex_);
      delegate.inCalls_.erase(key);
    }
    WalkDelegate& delegate;
    int key = 0;
  };

  void record(std::string line) {
    std::lock_guard lock(mutex_);
    (released_ ? late_ : lines_).push_back(std::move(line));
  }

  // The operation planned for the callback `cb`, whose watch entry is `watch`.
  void called(Cb cb, KChatSDK* sdk, int watch) {
    if (!sdk) return;
    bool lifecycleWait = false;
    int waitKey = 0;
    {
      std::lock_guard lock(mutex_);
      auto planned = plans_.find(cb);
      if (releasing_ || released_ || planned == plans_.end()) return;
      lifecycleWait = lifecycleOp(planned->second.first);
      // Waiting for the lifecycle lock counts as the call: the watchdog sees it.
      if (lifecycleWait)
        inCalls_[waitKey = -++watches_] = {std::chrono::steady_clock::now(),
                                           std::string("the lifecycle lock, awaited inside the ") + cbText(cb) +
                                               " callback"};
    }
    // Set-ups and releases one at a time, from whatever thread (recursive: a
    // registration told its failure at once calls back on its own thread).
    std::unique_lock<std::recursive_mutex> life(lifecycle(), std::defer_lock);
    if (lifecycleWait) life.lock();
    Op op;
    bool due;
    int serial;
    std::function<bool()> makeDue;
    {
      std::unique_lock lock(mutex_);
      if (waitKey) inCalls_.erase(waitKey);
      auto planned = plans_.find(cb);
      if (planned == plans_.end() || releasing_ || released_) return;
      if (lifecycleOp(planned->second.first) && !life.owns_lock()) return;  // replaced meanwhile: next time
      op = planned->second.first;
      due = planned->second.second;
      plans_.erase(planned);
      serial = ++serial_;
      lines_.push_back("made:" + std::to_string(serial) + ":" + opText(op));
      const std::string what = std::string(opText(op)) + " called from inside the " + cbText(cb) + " callback" +
                               (due ? ", a session callback due" : "");
      inCalls_[serial] = {std::chrono::steady_clock::now(), what};
      // The callback itself is named by what it called from then on.
      if (auto entry = inCalls_.find(watch); entry != inCalls_.end()) entry->second.second += " (" + what + ")";
      makeDue = makeDue_;
    }
    if (due && makeDue) {
      const int before = notices_;
      // An answer on the main run loop waits until the notice's callback is
      // under way on the callback queue (bounded: a client that holds a lock
      // across this answer never lets it in); one on the session's queues
      // has the notice wait behind it.
      if (makeDue() && (cb == Cb::Short || cb == Cb::ServiceCall || cb == Cb::RoomCall)) {
        const auto end = std::chrono::steady_clock::now() + kDuePatience;
        while (notices_ == before && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(1ms);
      }
    }
    const int taken = call(op, serial, *sdk);
    {
      std::lock_guard lock(mutex_);
      inCalls_.erase(serial);
      (released_ ? late_ : lines_).push_back("done:" + std::to_string(serial) + ":" + std::to_string(taken));
      if (op == Op::UnInit || op == Op::Purge) releasing_ = true;
    }
  }

  // Calls the operation as a host would from inside the callback; answers
  // whether the facade took what it asked for (2: see "done:" above).
  int call(Op op, int serial, KChatSDK& sdk) {
    Error error;
    switch (op) {
      case Op::RunningTasks: return sdk.kchatGetRunningTaskInfo() >= 0;
      case Op::IsRunning: sdk.isRunning(&error); return 1;
      case Op::MAuth: sdk.kchatGetMAuth(); return 1;
      case Op::Background: return sdk.kchatSetBackgroudTask(false, nullptr);
      case Op::KeepAlive: sdk.kchatKeepAlive(kLogoutTimeout); return 1;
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
      case Op::Logout: sdk.kchatLogout(kLogoutTimeout); return 1;
      case Op::Close: sdk.kchatClose(kLogoutTimeout); return 1;
      case Op::PreClose: sdk.kchatPreClose(kLogoutTimeout); return 1;
      case Op::Reconnect: sdk.kchatReconnect(); return 1;
      case Op::ResetPassword: return sdk.kchatResetPassword(std::string(kWrongPassword), nullptr);
      case Op::Register: sdk.registerApp(kAliceDevice, kClientId, kSecret, shared_from_this()); return 1;
      case Op::UnInit: return sdk.unInitkchat();
      case Op::Init:
        // Set up already (a callback comes only from a run): changes nothing.
        return sdk.init(kit::Paths::documents().string(), KChatSDK::kProductionPlatform, "c", kClientId, "1.0", "CN",
                        shared_from_this(), &error);
      case Op::SyncGroup:
        sdk.syncBlockGroup(std::string("g1"), std::nullopt);
        sdk.exitBlockGroup(std::string("g1"));
        return 1;
      case Op::Purge: KChatSDK::purgeSharedInstance(); return 1;
      case Op::ShortRequest: {
        const bool taken = ask(sdk, op, kCallbackTagBase + serial);
        return taken && !sdk.stateManager() ? 2 : taken;
      }
      default: return ask(sdk, op, kCallbackTagBase + serial);
    }
  }

  mutable std::mutex mutex_;
  std::vector<std::string> lines_, late_;
  bool releasing_ = false;
  bool released_ = false;
  std::map<Cb, std::pair<Op, bool>> plans_;
  int serial_ = 0;
  int watches_ = 0;  // counts the callbacks and lifecycle-lock waits watched (their keys in inCalls_: -1, -2, ...)
  std::string token_;
  std::string upload_;
  std::function<bool()> makeDue_;
  std::function<void(const std::string&)> addDownload_;
  std::atomic<int> notices_{0};  // the pushed notices heard
  std::map<int, std::pair<std::chrono::steady_clock::time_point, std::string>> inCalls_;
};

// ---- The model

// A request the host made that is to hear one outcome.
struct Request {
  // Tagged: voice, an upload, a download, a group or a service packet, heard
  // under its tag as "<answer>:<tag>:..." or its time-out. Short: a short
  // HTTP request, heard as "short:<id>:..." or "timeout:<id>:504". Http: a
  // service or chat-room call, heard as "<answer>:<id>:...".
  enum class Kind { SignIn, Logout, Send, Tagged, Short, Http } kind;
  size_t step;            // the step that made it
  int serial = 0;         // made from inside a callback: the operation's serial
  bool valid = false;     // sign-in: credentials the gateway takes
  bool wrongSecret = false;  // a registration whose token request the gateway refuses
  std::string uid;        // sign-in: whose they are
  bool background = false;
  double timeout = 0;     // seconds
  double madeAt = 0;      // virtual seconds since the run began
  int64_t tag = 0;        // message, tagged request: its tag; short and HTTP request: its id
  std::string answer;     // tagged and HTTP request: the name its outcome is heard by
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
  bool reconnectAfter = false;   // logout: the host's reconnection was asked for after it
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
    upload_ = (dir_ / "walk-up.bin").string();
    std::ofstream(upload_, std::ios::binary) << std::string(3'000, 'u');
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
    for (const auto& run : delegates_) {
      for (const auto& line : run.delegate->lines()) out << "  " << line << "\n";
      for (const auto& line : run.delegate->late()) out << "  (after its release) " << line << "\n";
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
    hostDown_ = downMarkPending_ = false;
    downMark_.reset();
    exemptShorts_.clear();
    hostAsks_ = 0;
    walkDelegate_.reset();
    {
      std::lock_guard lock(watchMutex_);
      delegates_.clear();
    }
  }

  std::string startFacade() {
    sdk_.reset();
    KChatSDK::purgeSharedInstance();
    takeSharedInstance();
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
    if (walkDelegate_->isReleasing()) newRun();
  }
  // A new run of the facade begins: it gets a delegate of its own (once what
  // the run before told has been heard to its end).
  void newRun() {
    if (walkDelegate_) absorb();
    walkDelegate_ = std::make_shared<WalkDelegate>();
    GatewayStandIn* gateway = gateway_.get();
    walkDelegate_->setUp(
        aliceToken_, upload_,
        [gateway] {
          const auto state = kit::Value::parseJson(gateway->control(R"({"command": "state"})"));
          gateway->control(R"({"command": "push", "sort": 276, "content": "due"})");
          return state.ok() && state.value()["signed_in"].intOr(0) > 0;
        },
        [gateway](const std::string& fid) {
          gateway->control(R"({"command": "add_file", "fid": ")" + fid + R"(", "size": )" +
                           std::to_string(kDownloadBytes) + R"(, "piecesize": 51200})");
        });
    absorbed_ = 0;
    toldState_.reset();
    runReleased_ = false;
    untaggedMade_.clear();
    untaggedHeard_.clear();
    std::lock_guard lock(watchMutex_);
    delegates_.push_back({walkDelegate_, facades_});
  }
  // The runs being released whose facade's queues have run dry since: what
  // they hear from now on is late. That is the facade the host holds, just
  // drained, or one that has gone: it has ended once nothing of it holds the
  // run's delegate any more (its last member goes after its queues have run
  // what they held). The test's thread runs the main run loop, so no answer
  // of it is under way here. Answers whether every run released is marked.
  bool markReleased() {
    std::lock_guard lock(watchMutex_);
    bool all = true;
    for (const auto& run : delegates_) {
      if (!run.delegate->isReleasing() || run.delegate->released()) continue;
      // Held by this list, as the current run's, and by a registration waiting for its token.
      const long held = 1 + (run.delegate == walkDelegate_);
      const bool waiting = heldRegistration_ && heldDelegate_ == run.delegate;
      if (run.facade == facades_ || (!waiting && run.delegate.use_count() <= held))
        run.delegate->release();
      else
        all = false;
    }
    return all;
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
    {
      testing::Watchdog watchdog("the facade's end", kCallbackPatience);
      sdk_.reset();
      KChatSDK::purgeSharedInstance();  // the last reference: its queues have run dry when it returns
    }
    for (const auto& run : delegates_) run.delegate->releasing();
    // Once the gateway has let the client's connection go, nothing sets the
    // client up again: a registration still waiting for its token gets it
    // now and starts nothing, and no timer of the run does, however long the
    // clock runs on.
    waitUntil([&] { return gatewayState().connections == 0; }, 10s);
    const size_t mark = quietJournal();
    letTokenGo();
    // Every facade of the run has ended (one purged inside a callback ends on a thread of its own).
    if (!waitUntil([&] { return markReleased(); }, 10s)) return "a purged facade never ended";
    clock_->advance(10min);
    gateway_->control(R"({"command": "state"})");
    std::this_thread::sleep_for(5ms);
    if (auto late = lateLine()) return "heard after the facade was released: " + *late;
    if (auto again = setUpSince(mark)) return "the released facade set itself up again: " + *again;
    return "";
  }
  // The journal's length once nothing more has been written to it for a moment.
  size_t quietJournal() const {
    size_t count = gateway_->journalCount();
    for (int still = 0; still < 3;) {
      std::this_thread::sleep_for(1ms);
      const size_t now = gateway_->journalCount();
      still = now == count ? still + 1 : 0;
      count = now;
    }
    return count;
  }
  // What the gateway's record holds since `from` that sets a client up: a
  // token request, a connection or a handshake.
  std::optional<std::string> setUpSince(size_t from) const {
    for (const auto& e : gateway_->journalSince(from)) {
      const std::string event = e["event"].textOr("");
      if (event == "token" || event == "connect" || event == "handshake") return e.toJson();
    }
    return std::nullopt;
  }

  // ---- The watchdog

  // A facade operation called from inside a callback that does not return is
  // a deadlock: the process ends with the run that met it, rather than hang.
  void watch() {
    while (!stopWatching_) {
      std::this_thread::sleep_for(100ms);
      std::lock_guard lock(watchMutex_);
      for (const auto& run : delegates_)
        for (const auto& call : run.delegate->inCalls()) {
          if (std::chrono::steady_clock::now() - call.first < kCallbackPatience) continue;
          std::fprintf(stderr, "DEADLOCK: %s did not return within %lld s\nrun: %s\n", call.second.c_str(),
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
        for (const Request& q : requests_) r.behindSignIn |= isSession(q) && !q.outcome;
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
        for (const Request& q : requests_) r.socketReplaced |= isSession(q) && !q.outcome;
        Error error;
        const size_t heardBefore = walkDelegate_->size();
        const bool taken = sdk_->kchatSendMsg("bob", "hi", "", r.tag, 1, 1, kSendTimeout, &error);
        if (!agreesWithTheGateway(taken, state, hasRun, heardBefore))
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
      case Act::Release: {
        {
          // One at a time with the releases made inside callbacks, whose
          // lines are heard first.
          std::lock_guard life(WalkDelegate::lifecycle());
          testing::Watchdog watchdog("the host's release", kCallbackPatience);
          if (auto f = absorb(); !f.empty()) return f;
          walkDelegate_->releasing();
          if (s.value == kPurge)
            KChatSDK::purgeSharedInstance();
          else
            sdk_->unInitkchat();
          released(s.value == kPurge);
        }
        // Once the queues have run what they held, the run hears nothing more.
        testing::FacadeProbe::drain(*sdk_);
        markReleased();
        return "";
      }
      case Act::Init: {
        FacadeLetGo left;  // the purged facade: ends once the lock is let go
        std::lock_guard life(WalkDelegate::lifecycle());
        testing::Watchdog watchdog("the host's init", kCallbackPatience);
        if (auto f = absorb(); !f.empty()) return f;
        if (setUp()) {
          // Set up already: a second init changes nothing.
          Error error;
          if (!sdk_->init(kit::Paths::documents().string(), KChatSDK::kProductionPlatform, "c", kClientId, "1.0",
                          "CN", walkDelegate_, &error))
            return "a second init failed (" + WalkDelegate::code(error) + ")";
          return "";
        }
        if (purged()) {
          // Purged: a purged facade is set up no more; the host takes the new one.
          Error error;
          if (sdk_->init(kit::Paths::documents().string(), KChatSDK::kProductionPlatform, "c", kClientId, "1.0",
                         "CN", walkDelegate_, &error))
            return "a purged facade was set up again";
          left.facade = std::exchange(sdk_, nullptr);
          takeSharedInstance();
        }
        liveDelegate();
        Error error;
        if (!sdk_->init(kit::Paths::documents().string(), KChatSDK::kProductionPlatform, "c", kClientId, "1.0", "CN",
                        walkDelegate_, &error))
          return "init failed (" + WalkDelegate::code(error) + ")";
        setUpByHost();
        return "";
      }
      case Act::InCallback:
        walkDelegate_->plan(s.cb, s.op, s.due);
        return "";
      case Act::Ask:
        if (s.inner) walkDelegate_->plan(answerOf(s.op), *s.inner, s.due);
        return asked(s.op);
      case Act::Network: {
        auto monitor = std::dynamic_pointer_cast<kit::net::ManualReachabilityMonitor>(sdk_->reachabilityMonitor());
        if (!monitor) return "";  // no run follows the network
        using kit::net::ReachabilityStatus;
        monitor->setStatus(s.value == kNetMobile ? ReachabilityStatus::ReachableViaWWAN
                           : s.value == kNetWifi ? ReachabilityStatus::ReachableViaWiFi
                                                 : ReachabilityStatus::NotReachable);
        pumpMainLoop();  // the monitor reports on the main run loop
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
            if (isSession(r) && !r.outcome && count++ == 0) waiting = &r;
          if (count == 1 && waiting->kind == Request::Kind::Logout && !waiting->connectionWent &&
              gatewayState().signedIn > 0)
            waiting->codeOnItsSession = true;
        }
        bool first = true;
        for (Request& r : requests_) {
          if (r.outcome) continue;
          r.connectionWent = true;
          if (!isSession(r)) continue;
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
    const bool purged = this->purged();
    const bool wrongSecret = who == Who::AliceWrong;
    const char* device = who == Who::Bob ? kBobDevice : kAliceDevice;
    const char* secret = wrongSecret ? kWrongSecret : kSecret;
    if (purged) {
      const size_t tokens = gateway_->journalCount("token");
      sdk_->registerApp(device, kClientId, secret, walkDelegate_);
      if (gateway_->journalCount("token") != tokens) return "a purged facade asked for a token";
      return "";
    }
    // One at a time with the releases made inside callbacks: a registration
    // made with no run sets one up, one made in a run belongs to it.
    std::lock_guard life(WalkDelegate::lifecycle());
    testing::Watchdog watchdog("the host's registration", kCallbackPatience);
    if (auto f = absorb(); !f.empty()) return f;
    const bool settingUp = !setUp();
    if (settingUp) liveDelegate();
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
      // One refused for its secret sets nothing up: from here on nothing may
      // (unless one made before waits for its token to set the facade up).
      if (settingUp && !setUp() && !settingUpHeld_) downAgain();
      if (settingUp && setUp()) setUpByHost();
      return "";
    }
    const size_t before = gateway_->journalCount("held");
    gateway_->control(R"({"command": "hold", "path": "/app/token", "count": 1})");
    heldRegistration_ = true;
    // Until its token comes, what it sets up is the host's.
    if (settingUp) setUpByHost();
    settingUpHeld_ = settingUp;
    heldDelegate_ = walkDelegate_;
    registering_ = std::thread([sdk = sdk_, delegate = walkDelegate_, device, secret] {
      sdk->registerApp(device, kClientId, secret, delegate);
    });
    if (!waitUntil([&] { return gateway_->journalCount("held") > before; }, 10s))
      return "the registration's token request never reached the gateway";
    return "";
  }

  // A request of kAsks from the host's thread. The session's requests are
  // taken exactly when a message would be; a short request goes out whatever
  // the facade's state (one made with no run is answered to the facade's
  // delegate as set, tied to no run, and one on a purged facade not at all);
  // a service or chat-room call with no run is refused at once.
  std::string asked(Op op) {
    const bool hasRun = setUp();
    const int64_t id = kHostTagBase + ++hostAsks_;
    const std::string what = std::string("the host's ") + opText(op) + " " + std::to_string(id);
    if (op == Op::ShortRequest) {
      if (purged() || !hasRun) {
        if (!purged()) exemptShorts_.insert(id);
        walkDelegate_->ask(*sdk_, op, id);
        return "";
      }
      Request r = made(Request::Kind::Short);
      r.tag = id;
      r.timeout = kRequestTimeout;
      requests_.push_back(r);
      if (!walkDelegate_->ask(*sdk_, op, id)) return what + " was refused";
      return "";
    }
    if (op == Op::ServiceCall || op == Op::RoomCall) {
      if (!hasRun) {
        // Refused on this thread, before anything is sent; heard by nobody's run.
        std::optional<Error> heard;
        const auto completion = [&](const std::optional<kit::Value>&, const Error& e) { heard = e; };
        if (op == Op::ServiceCall)
          sdk_->serviceCalls().getUserGroupsWithCompletionHandler(completion);
        else
          sdk_->chatRoomCalls().chatRoomGetMembers(kRoom, completion);
        if (!heard || !*heard || (*heard)->code != 21) return what + " of a facade with no run was not refused at once";
        return "";
      }
      Request r = made(Request::Kind::Http);
      r.tag = id;
      r.answer = op == Op::ServiceCall ? "serviceCall" : "roomCall";
      requests_.push_back(r);
      walkDelegate_->ask(*sdk_, op, id);
      return "";
    }
    // The session's requests: taken as a message is.
    const GatewayState state = gatewayState();
    Request r = made(Request::Kind::Tagged);
    r.tag = id;
    r.timeout = kRequestTimeout;
    r.answer = taggedAnswer(op);
    for (const Request& q : requests_) r.socketReplaced |= isSession(q) && !q.outcome;
    const size_t heardBefore = walkDelegate_->size();
    const bool taken = walkDelegate_->ask(*sdk_, op, id);
    if (!agreesWithTheGateway(taken, state, hasRun, heardBefore))
      return what + (taken ? " was taken while the gateway has nobody signed in" : " was refused while signed in");
    if (!taken) return "";
    if (r.answer.empty())
      ++untaggedMade_[untaggedAnswer(op)];
    else
      requests_.push_back(r);
    return "";
  }
  // Whether the facade took a request exactly when the gateway held a
  // signed-in connection of it: as it was just before the call, or, when
  // that differs, just after (a reconnection the network's return set off,
  // say, may have ended meanwhile). A refusal while the gateway holds the
  // client signed in is a fault only if the client had heard that sign-in:
  // the gateway counts it once it has answered the handshake, the client
  // once it has read the answer, which on a loaded machine may come later.
  // So a refusal waits, bounded, for the client's own word that it heard
  // the reconnection: "state:2" told after the call (whose lines begin at
  // heardBefore); a client that never says so refused while signed in.
  bool agreesWithTheGateway(bool taken, const GatewayState& before, bool hasRun, size_t heardBefore) {
    if (taken == (before.signedIn > 0 && hasRun)) return true;
    if (taken == (gatewayState().signedIn > 0 && hasRun)) return true;
    if (taken || !hasRun) return false;
    const auto toldConnected = [](const std::vector<std::string>& lines, size_t from, size_t to) {
      std::optional<bool> connected;  // the last state told in [from, to)
      for (size_t i = from; i < to && i < lines.size(); ++i)
        if (lines[i].rfind("state:", 0) == 0) connected = lines[i] == "state:2";
      return connected;
    };
    const auto end = std::chrono::steady_clock::now() + kWordPatience;
    for (;;) {
      const auto lines = walkDelegate_->lines();
      if (toldConnected(lines, heardBefore, lines.size()).value_or(false)) return true;
      if (std::chrono::steady_clock::now() >= end) return false;
      kit::RunLoop::main().runUntil([] { return false; }, std::chrono::milliseconds(10));
    }
  }
  // The callback a request of kAsks is answered in.
  static Cb answerOf(Op op) {
    switch (op) {
      case Op::Voice: return Cb::SendMsg;
      case Op::SendFile: return Cb::SendFile;
      case Op::GetFile: return Cb::GetFile;
      case Op::CreateGroup: return Cb::CreateGroup;
      case Op::AppService: return Cb::AppService;
      case Op::SetUnread: return Cb::UnreadNotice;
      case Op::NoticeMessage: return Cb::NoticeMessage;
      case Op::Conference: return Cb::Conference;
      case Op::ShortRequest: return Cb::Short;
      case Op::ServiceCall: return Cb::ServiceCall;
      default: return Cb::RoomCall;
    }
  }
  // The name a tagged request's outcome is heard by; empty for the untagged ones.
  static std::string taggedAnswer(Op op) {
    switch (op) {
      case Op::Voice: return "sendMsg";
      case Op::SendFile: return "sendFile";
      case Op::GetFile: return "getFile";
      case Op::CreateGroup: return "createGroup";
      case Op::AppService: return "appService";
      default: return "";
    }
  }
  // The line an untagged request's answer is heard as (up to its first colon).
  static std::string untaggedAnswer(Op op) {
    switch (op) {
      case Op::SetUnread: return "unreadNotice";
      case Op::NoticeMessage: return "noticeMessage";
      case Op::Conference: return "conference";
      default: return "";
    }
  }
  // A sign-in, logout or close: what ends the session the others go out on.
  static bool isSession(const Request& r) {
    return r.kind == Request::Kind::SignIn || r.kind == Request::Kind::Logout;
  }

  // The token request held (if any) is answered; its registration returns.
  void letTokenGo() {
    if (!heldRegistration_) return;
    gateway_->control(R"({"command": "release", "path": "/app/token", "stop_holding": true})");
    registering_.join();
    heldRegistration_ = false;
    heldDelegate_.reset();
    for (Request& r : requests_) r.tokenHeld = false;
    // One that was to set the facade up and did not (refused, or released
    // meanwhile): from here on nothing may.
    if (std::exchange(settingUpHeld_, false) && sdk_ && !setUp() && !purged()) downAgain();
  }

  // The facade's run was released (by the host, from its thread or from
  // inside a callback): what waited hears nothing more, the run's delegate
  // nothing once the queues have run dry, and the facade sets nothing up
  // again until the host does.
  void released(bool purge) {
    requests_.clear();
    toldState_.reset();
    signedOut_ = false;
    runReleased_ = true;
    downAgain();
  }
  // From the next quiet moment on, the gateway's record must show nothing
  // that sets the client up, and the facade no run, until the host sets it up.
  void downAgain() {
    hostDown_ = true;
    downMark_.reset();
    downMarkPending_ = true;
  }
  void setUpByHost() {
    hostDown_ = downMarkPending_ = false;
    downMark_.reset();
  }

  // The host's reconnection, from its thread or from inside a callback.
  void reconnectedByHost() {
    signedOut_ = false;
    replacesTheSession();
    for (Request& r : requests_) {
      if (r.outcome) continue;
      r.connectionWent = true;
      // A logout or close still waiting is followed by the host's wish for
      // the connection: its end is not the last word.
      r.reconnectAfter = true;
    }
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
    for (const Request& q : requests_) r.held = r.held || (!q.outcome && q.held && isSession(q));
    return r;
  }
  // A sign-in or logout ends the session the waiting messages went out on.
  void replacesTheSession() {
    for (Request& r : requests_)
      if ((r.kind == Request::Kind::Send || r.kind == Request::Kind::Tagged) && !r.outcome) r.socketReplaced = true;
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
      pumpMainLoop();  // the HTTP answers
      testing::FacadeProbe::drain(*sdk_);
      markReleased();
      const GatewayState state = gatewayState();
      const size_t nowHeard = walkDelegate_->size(), nowJournalled = gateway_->journalCount();
      const bool still = nowHeard == heard && nowJournalled == journalled && state.connections == connections &&
                         !kit::RunLoop::main().hasPendingWork();
      quiet = still && state.busy == 0 ? quiet + 1 : 0;
      heard = nowHeard;
      journalled = nowJournalled;
      connections = state.connections;
      if (auto f = absorb(); !f.empty()) return f;
      if (quiet >= 2 && (disagreement = agreement(state)).empty()) return stillDown();
      if (std::chrono::steady_clock::now() > end) return disagreement;
    }
  }
  // Once the facade was released, and until the host sets it up again, the
  // gateway's record shows nothing that sets the client up: marked at the
  // first quiet moment after the release, judged at each one after.
  std::string stillDown() {
    if (!hostDown_) return "";
    if (std::exchange(downMarkPending_, false)) {
      downMark_ = gateway_->journalCount();
      return "";
    }
    if (!downMark_) return "";
    if (auto again = setUpSince(*downMark_)) return "the released facade set itself up again: " + *again;
    return "";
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
    if (hostDown_ && setUp()) return "the released facade has a run again, though the host set none up";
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

  // Polls `done`, running the main run loop (the HTTP answers) in between.
  bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(200us);
      pumpMainLoop();
    }
    return true;
  }
  // Runs what the main run loop holds (the HTTP answers, the network
  // monitor's reports). Meanwhile the host holds the facade only as hosts
  // do, through the shared instance: a purge inside an answer lets the
  // facade go there. Once it has gone, the host takes the new instance.
  void pumpMainLoop() {
    const bool holding = sdk_ != nullptr;
    std::weak_ptr<KChatSDK> held = std::exchange(sdk_, nullptr);
    kit::RunLoop::main().runOnce();
    sdk_ = held.lock();
    if (holding && !sdk_) takeSharedInstance();
  }
  // The shared instance, a new one after a purge.
  void takeSharedInstance() {
    sdk_ = KChatSDK::sharedInstance();
    sdk_->setAnalytics(analytics_, analytics_);
    ++facades_;
  }
  // Whether the facade the host holds was purged (it takes the new one at its next set-up).
  bool purged() const { return testing::FacadeProbe::purged(*sdk_); }

  // A request that the gateway, answering at once all the while, ends at
  // once: none held since it was made, none behind a request that is not, and
  // a background sign-in (which retries on a schedule) only when no connection
  // failed meanwhile. A logout or close whose session a code ended ends at
  // once, held answers or not.
  bool mustEndPromptly(const Request& r) const {
    if (r.outcome) return false;
    if (r.codeOnItsSession) return true;  // its session ended, held answers or not
    // The HTTP requests' answers are never held.
    if (r.kind == Request::Kind::Short || r.kind == Request::Kind::Http) return true;
    auto prompt = [](const Request& q) {
      return !q.held && !(q.kind == Request::Kind::SignIn && q.background && q.unsettled);
    };
    if (!prompt(r)) return false;
    // A message whose session a sign-in or leave ends may be taken in by the
    // session only once that session has gone: it then waits in the folder's
    // list until the next sync of that folder, or its time-out.
    if ((r.kind == Request::Kind::Send || r.kind == Request::Kind::Tagged) && r.socketReplaced) return false;
    if (r.kind == Request::Kind::Send || r.kind == Request::Kind::Tagged) return true;
    for (const Request& q : requests_) {
      if (&q == &r) break;
      if (isSession(q) && !q.outcome && !prompt(q)) return false;
    }
    return true;
  }
  bool isLastRequest(const Request& r) const {
    for (auto q = requests_.rbegin(); q != requests_.rend(); ++q)
      if (isSession(*q)) return &*q == &r;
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
  // A line a released run's delegate heard, if any. The answer of a short
  // request made while the facade had no run is not one: it goes to the
  // facade's delegate as set, whatever its run.
  std::optional<std::string> lateLine() const {
    std::lock_guard lock(watchMutex_);
    for (const auto& run : delegates_)
      for (const auto& line : run.delegate->late())
        if (!exemptShortAnswer(line)) return line;
    return std::nullopt;
  }
  // "short:<id>:..." or "timeout:<id>:504" of a short request made with no run.
  bool exemptShortAnswer(const std::string& line) const {
    const bool shortAnswer = line.rfind("short:", 0) == 0;
    if (!shortAnswer && (line.rfind("timeout:", 0) != 0 || line.size() < 4 || line.substr(line.size() - 4) != ":504"))
      return false;
    const auto from = line.find(':') + 1;
    return exemptShorts_.count(std::stoll(line.substr(from, line.find(':', from) - from))) > 0;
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
    // Once its run is released, what the run's callbacks under way still
    // tell answers nothing the model waits for (and nothing begins later:
    // lateLine()).
    if (runReleased_) return "";
    if (line.rfind("made:", 0) == 0) return madeInCallback(line);
    if (line.rfind("done:", 0) == 0) return doneInCallback(line);
    if (line.rfind("state:", 0) == 0) {
      toldState_ = std::stoi(line.substr(6));
      return "";
    }
    if (line.rfind("auth:", 0) == 0) return answerInOrder(Request::Kind::SignIn, line);
    if (line.rfind("logout:", 0) == 0 || line.rfind("timeout:-4:", 0) == 0 || line.rfind("close:", 0) == 0)
      return answerInOrder(Request::Kind::Logout, line);
    const std::string name = line.substr(0, line.find(':'));
    // The answers of the untagged requests: one for a request made, at most.
    if (name == "unreadNotice" || name == "noticeMessage" || name == "conference") {
      if (++untaggedHeard_[name] > untaggedMade_[name])
        return "\"" + line + "\" answers no request: " + std::to_string(untaggedMade_[name]) + " made";
      return "";
    }
    static const std::set<std::string> kOutcomes = {"sendMsg",     "sendFile",    "getFile", "createGroup",
                                                    "appService",  "short",       "timeout", "serviceCall",
                                                    "roomCall"};
    if (!kOutcomes.count(name) || (name == "timeout" && line[8] == '-')) return "";
    const int64_t tag = std::stoll(line.substr(name.size() + 1));
    if (name == "short" && exemptShorts_.count(tag)) return "";
    for (Request& r : requests_) {
      if (r.tag != tag || !answeredBy(r, name)) continue;
      if (r.outcome) return "\"" + line + "\" answers " + describe(r) + ", which heard \"" + *r.outcome + "\"";
      r.outcome = line;
      return judge(r, line);
    }
    if (name == "timeout" && line.size() > 4 && line.substr(line.size() - 4) == ":504" && exemptShorts_.count(tag))
      return "";
    return "\"" + line + "\" answers no request";
  }
  // Whether a line of that name can be the outcome of the request.
  static bool answeredBy(const Request& r, const std::string& name) {
    switch (r.kind) {
      case Request::Kind::Send: return name == "sendMsg" || name == "timeout";
      case Request::Kind::Tagged: return name == r.answer || name == "timeout";
      case Request::Kind::Short: return name == "short" || name == "timeout";
      case Request::Kind::Http: return name == r.answer;
      default: return false;
    }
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
      for (const Request& q : requests_) r.socketReplaced |= isSession(q) && !q.outcome;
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
      for (const Request& q : requests_) r.behindSignIn |= isSession(q) && !q.outcome;
      replacesTheSession();
      requests_.push_back(r);
    } else if (op == opText(Op::Reconnect)) {
      reconnectedByHost();
    } else if (op == opText(Op::UnInit) || op == opText(Op::Purge)) {
      released(op == opText(Op::Purge));
    } else if (op == opText(Op::ShortRequest)) {
      Request r = request(Request::Kind::Short);
      r.tag = kCallbackTagBase + serial;
      r.timeout = kRequestTimeout;
      requests_.push_back(r);
    } else if (op == opText(Op::ServiceCall) || op == opText(Op::RoomCall)) {
      Request r = request(Request::Kind::Http);
      r.tag = kCallbackTagBase + serial;
      r.answer = op == opText(Op::ServiceCall) ? "serviceCall" : "roomCall";
      requests_.push_back(r);
    } else {
      for (const Op asked : kAsks) {
        if (op != opText(asked)) continue;
        if (const std::string untagged = untaggedAnswer(asked); !untagged.empty()) {
          // Counted as made until the facade is known to have refused it.
          ++untaggedMade_[untagged];
          untaggedSerials_[serial] = untagged;
          break;
        }
        Request r = request(Request::Kind::Tagged);
        r.tag = kCallbackTagBase + serial;
        r.timeout = kRequestTimeout;
        r.answer = taggedAnswer(asked);
        r.socketReplaced = signedOut_;
        for (const Request& q : requests_) r.socketReplaced |= isSession(q) && !q.outcome;
        requests_.push_back(r);
      }
    }
    return "";
  }
  // "done:<serial>:<taken>": a request the facade refused hears nothing; a
  // short request made with no run (2) is answered tied to no run.
  std::string doneInCallback(const std::string& line) {
    const auto colon = line.find(':', 5);
    const int serial = std::stoi(line.substr(5, colon - 5));
    const std::string taken = line.substr(colon + 1);
    if (auto untagged = untaggedSerials_.extract(serial); untagged && taken == "0") --untaggedMade_[untagged.mapped()];
    if (taken == "1") return "";
    for (auto r = requests_.begin(); r != requests_.end(); ++r) {
      if (r->serial != serial) continue;
      if (taken == "2") {
        exemptShorts_.insert(r->tag);
        requests_.erase(r);
        break;
      }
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
      if (!isSession(r) || r.outcome) continue;
      if (r.kind != kind)
        return "\"" + line + "\" came while " + describe(r) + ", made before, had heard nothing";
      if (r.kind == Request::Kind::Logout && r.close != (line.rfind("close:", 0) == 0))
        return "\"" + line + "\" came while " + describe(r) + ", made before, had heard nothing";
      r.outcome = line;
      // The last request made, a logout or close, ended the session (unless
      // the host asked for the connection again after it).
      if (kind == Request::Kind::Logout && (line == "logout:ok" || line == "logout:31" || line == "close:ok" || line == "close:31"))
        signedOut_ = isLastRequest(r) && !r.reconnectAfter;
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
    if (r.kind == Request::Kind::Short) {
      if (line.rfind("short:", 0) == 0) return code == "ok" ? "" : untrue("the gateway answers it at once");
      return waited >= r.timeout ? "" : untrue("its time had not passed");
    }
    // Refused (21) while the facade had not signed in since its set-up.
    if (r.kind == Request::Kind::Http) return code == "ok" || code == "21" ? "" : untrue("no service call ends so");
    if (line.rfind("timeout:", 0) != 0 && code == "ok") return "";
    if (code == "31") return r.connectionWent || r.socketReplaced ? "" : untrue("its connection stayed");
    if (code == "32" || code == "34") return waited >= r.timeout ? "" : untrue("its time had not passed");
    return untrue("no request ends so");
  }

  std::string describe(const Request& r) const {
    std::string what = r.kind == Request::Kind::SignIn   ? "the sign-in"
                       : r.kind == Request::Kind::Logout ? (r.close ? "the close" : "the logout")
                       : r.kind == Request::Kind::Send   ? "the message " + std::to_string(r.tag)
                       : r.kind == Request::Kind::Short  ? "the short request " + std::to_string(r.tag)
                                                         : "the " + r.answer + " request " + std::to_string(r.tag);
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
  std::thread registering_;        // that registration's
  bool settingUpHeld_ = false;     // that registration was made with no run: it is to set one up
  std::string failure_;
  // The current run was released: what its callbacks under way still tell is not judged.
  bool runReleased_ = false;
  // The facade was released and the host has set nothing up since: the
  // gateway's record may show nothing that sets the client up from the
  // first quiet moment after (downMark_, once taken) on.
  bool hostDown_ = false;
  bool downMarkPending_ = false;
  std::optional<size_t> downMark_;
  // The short requests made while the facade had no run: answered to the
  // facade's delegate as set, tied to no run.
  std::set<int64_t> exemptShorts_;
  // The untagged requests (notices, conference rooms) made and answered in
  // this run, by their answer's name; those made from inside callbacks, by
  // their operation's serial, until the facade took or refused them.
  std::map<std::string, int> untaggedMade_, untaggedHeard_;
  std::map<int, std::string> untaggedSerials_;
  int64_t hostAsks_ = 0;           // the requests of kAsks made from the host's thread
  std::string upload_;             // the file an upload sends
  // Every run's delegate of this walk, and the walk's name, for the watchdog.
  mutable std::mutex watchMutex_;
  struct Run {
    std::shared_ptr<WalkDelegate> delegate;
    uint64_t facade;  // which of the facades the host took it served (facades_ then)
  };
  std::vector<Run> delegates_;
  uint64_t facades_ = 0;  // the facades the host has taken from the shared instance
  std::shared_ptr<WalkDelegate> heldDelegate_;  // the registration waiting for its token was given it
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
    // A purge inside an answer on the main run loop, with a session callback
    // due: the facade's last reference went there while the callback queue
    // waited for a lock the answer held, and the facade's end waited for that
    // queue: the client and the host's main run loop stopped for good.
    {"purged inside a service call's answer, a callback due",
     {signIn(Who::Alice, Form::Password, false, 20), ask(Op::ServiceCall, Op::Purge, true), initFacade(),
      signIn(Who::Alice, Form::Token, false, 20)}},
    {"purged inside a chat-room call's answer, a callback due",
     {signIn(Who::Alice, Form::Token, false, 20), ask(Op::RoomCall, Op::Purge, true), initFacade(),
      signIn(Who::Alice, Form::Password, false, 20)}},
    {"purged inside a short request's answer, a callback due",
     {signIn(Who::Alice, Form::Password, false, 20), ask(Op::ShortRequest, Op::Purge, true), initFacade(),
      signIn(Who::Alice, Form::Password, false, 20)}},
    // A message sent from inside the sign-in's answer, while a sign-in made
    // inside a state callback waits to replace that session, is taken in by
    // the session once the session has gone: it ends at its time-out.
    {"a message sent inside the sign-in's answer while another sign-in waits",
     {inCallback(Cb::Auth, Op::Send), inCallback(Cb::State, Op::SignIn), signIn(Who::Bob, Form::Password, false, 20)}},
    // The host's reconnection, asked for from inside an answer the gateway
    // held while a logout made before it waits, comes after that logout:
    // the client signs in again, as the host last asked.
    {"a reconnection asked for inside a held answer, behind a held logout",
     {signIn(Who::Alice, Form::Password, false, 10), hold(), ask(Op::GetFile, Op::Reconnect), send(), logout(),
      comeBack(), clockJump(8)}},
    // A registration whose token comes once the facade was released by
    // unInitkchat sets nothing up: no connection, no handshake.
    {"released by unInitkchat while a registration waits for its token",
     {signIn(Who::Alice, Form::Password, false, 20), registerHeld(Who::Alice), releaseFacade(kUnInit), tokenGo(),
      clockJump(60)}},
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
