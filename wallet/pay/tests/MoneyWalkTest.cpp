// A seeded walk of the money roads, through the real wallet screens against
// the gateway stand-in, on the virtual clock. Each seed draws what a member
// does (book and pay from the balance or a saved card, leave and reopen the
// cashier, recharge, withdraw, look at the balance, change the pay password,
// leave more withdrawals unknown than the wallet keeps, restart the
// application between steps or before a request is answered, sign out and in,
// also as another member, let time pass, pay in an outside application:
// paid there or not, back with the channel's own word, by hand, or the
// application ended in the channel, its report of a payment at any moment,
// and open again an order the host heard paid, answered 订单已支付 with its
// merged order, none or 0), which pay password it types (the
// right one, a wrong one, the one before a change, in any order), how far the
// gateway's clock is from the app's (either way, up to minutes), and what the
// gateway does with each request (answer; refuse with any code it can give,
// with and without a merged order, 0 included; its own error "sys01", a busy
// channel, an empty body, HTML, the connection dropped before or after the
// work, the answer held past the wallet's time-out, and the work of a paying
// or withdrawing request done late: before the wallet's time-out, right after
// it gave up, steps later, or never). After each step the gateway's own ledger
// (its orders, balances and withdrawals) is the judge:
// - money moves at most once for each thing the member confirmed;
// - the host never hears "10086" for an order the gateway charged, and no
//   failure is shown for it; nor for one the gateway charges later without a
//   payment confirmed since (a request's late work); a recharge said failed
//   is never credited later; a success the host hears is one the gateway made;
// - money the gateway moved is said done or said not yet known (确认中), never
//   failed and never nothing;
// - what the wallet keeps unsettled comes back whole after a restart or a
//   sign-in, and a new withdrawal waits, with a word, only while it keeps as
//   many as it may;
// - with the gateway behaving again, what the member does next settles every
//   unknown (the same withdrawal confirmed again, the order's cashier opened
//   and left, and an order still unknown there paid again, once), and the
//   balance page then shows the gateway's balance.
// A failing seed prints its steps; it then joins the fixed seeds. VT_MONEY_WALK_SEEDS
// (and VT_MONEY_WALK_FIRST_SEED) run more drawn seeds by hand;
// VT_MONEY_WALK_STORIES=1 prints the steps of every seed.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "kit/foundation/Keychain.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/RunLoop.h"
#include "kit/net/HttpSession.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/Animator.h"
#include "kit/ui/Keyboard.h"
#include "kit/ui/Label.h"
#include "wallet/account/ChangePayPasswordViewController.h"
#include "wallet/account/CheckAccountViewController.h"
#include "wallet/core/GatewayServices.h"
#include "wallet/core/QvoPaySingleton.h"
#include "wallet/core/Settlement.h"
#include "wallet/core/Unsettled.h"
#include "wallet/pay/PaySupport.h"
#include "wallet/pay/tests/PayTestSupport.h"

namespace wallet {
namespace {

using namespace std::chrono_literals;
using testing::DemoMember;
using kit::ui::ViewController;

// ---- The host application's side

// A result page of the host, as its order screens push one.
class HostPage : public ViewController {
 public:
  explicit HostPage(std::string text) : text_(std::move(text)) {}
  void viewDidLoad() override {
    ViewController::viewDidLoad();
    auto label = std::make_shared<kit::ui::Label>(kit::ui::Rect(0, 200, 375, 40));
    label->setText(text_);
    view()->addSubview(label);
  }

 private:
  std::string text_;
};

// The host screen: as the application's order screens do, it reads a result
// "000" as paid and "10086" as the cashier left unpaid, each with its page
// ("支付成功！", "支付失败！"); any other code asks nothing of it. It keeps
// what it heard for which of its orders.
class WalkHost : public ViewController, public QvoPayResultObserver {
 public:
  struct Heard {
    std::string merchantOrderNo, code;
  };
  ~WalkHost() override { kit::NotificationCenter::defaultCenter().removeObserver(this); }

  std::string merchantOrderNo;  // the order it opened the cashier for last
  std::vector<Heard> heard;
  bool registered = false;

  void getPayResult(const kit::Notification& notification) override {
    const std::string code = notification.userInfo["responseCode"].textOr("");
    heard.push_back({merchantOrderNo, code});
    if (code != code::kSuccess && code != code::kCancelled) return;
    if (auto* nav = navigationController())
      nav->pushViewController(std::make_shared<HostPage>(code == code::kSuccess ? "支付成功！" : "支付失败！"), true);
  }
};

// ---- What is drawn

enum class Act { NewOrder, ReopenOrder, Recharge, Withdraw, BalancePage, PayBalance, PayCard, Forward, Back,
                 Restart, SignOutIn, TimePasses, ChangePassword, ManyWithdrawals, PayChannel, ReopenPaid };
const char* name(Act a) {
  switch (a) {
    case Act::NewOrder: return "book and pay a new order";
    case Act::ReopenOrder: return "pay an order again";
    case Act::Recharge: return "recharge";
    case Act::Withdraw: return "withdraw";
    case Act::BalancePage: return "look at the balance";
    case Act::PayBalance: return "pay from the balance";
    case Act::PayCard: return "pay with the saved card";
    case Act::Forward: return "go on";
    case Act::Back: return "back";
    case Act::Restart: return "restart the app";
    case Act::SignOutIn: return "sign out and in";
    case Act::TimePasses: return "time passes";
    case Act::ChangePassword: return "change the pay password";
    case Act::ManyWithdrawals: return "withdraw many small amounts, every answer lost";
    case Act::PayChannel: return "pay in an outside application";
    case Act::ReopenPaid: return "open again an order the host heard paid";
  }
  return "?";
}

enum class Gw { Answer, Refuse, Sys01, Busy, Empty, Html, Drop, Lost, TimeOut, Stall };
const std::vector<Gw> kMisbehaviours = {Gw::Refuse, Gw::Sys01, Gw::Busy, Gw::Empty,
                                       Gw::Html,   Gw::Drop,  Gw::Lost, Gw::TimeOut};

// Every refusal code the stand-in gives (its own errors and the channels'
// included), drawn for a refusal by the widened walk. A success ("000",
// "111") comes only from the work done, and so do the codes that tell an
// order's state to queryMerge (kStateCodes): drawn, they would be a gateway
// that lies about money, which no wallet can be blamed for believing.
const std::vector<std::string> kRefusalCodes = {
    "account01", "bind01",   "brand01",   "card01",    "card02",     "cert01",      "cert02",      "cert03",
    "cert04",    "cert05",   "channel111", "channel187", "channel1007", "channel1020", "channel1021", "gateway00",
    "gateway01", "gateway02", "gateway03", "gateway04", "kabin01",    "member01",    "member02",    "merge01",
    "merge02",   "order04",  "param01",   "param02",   "param03",    "param04",     "param05",     "param06",
    "param07",   "pay01",    "pay02",     "pay03",     "pay04",      "pay05",       "pay06",       "pay07",
    "pay08",     "pwd01",    "pwd02",     "pwd03",     "pwd04",      "req01",       "risk01",      "sms01",
    "sms02",     "sys01"};
const std::set<std::string> kStateCodes = {"merge01", "merge02", "pay06"};

// The merged order a drawn answer carries besides its code: none, 0 (a
// gateway's default), or the wallet's current one.
enum class OrderField { None, Zero, Current };

// The stand-in's rule for one request that meets the behaviour; a refusal's
// code and its fields, when drawn (else "risk01" and none).
kit::Value ruleFor(const std::string& service, Gw b, const std::string& refusal = "risk01",
                   const kit::Value& fields = kit::Value::object()) {
  kit::Value rule = kit::Value::object({{"service", service}, {"times", 1}});
  auto code = [&](const std::string& c, const char* msg) {
    rule.set("mode", "code");
    rule.set("responseCode", c);
    rule.set("responseMsg", msg);
    if (fields.size() > 0) rule.set("fields", fields);
  };
  switch (b) {
    case Gw::Answer: rule.set("mode", "delay"); rule.set("delay_ms", 0); break;
    case Gw::Refuse: code(refusal, "交易被拒绝"); break;
    case Gw::Sys01: code("sys01", "系统繁忙"); break;
    case Gw::Busy: code("channel111", "网络繁忙，请稍后再试；"); break;
    case Gw::Empty: rule.set("mode", "empty"); break;
    case Gw::Html: rule.set("mode", "nonjson"); break;
    case Gw::Drop: rule.set("mode", "drop"); break;  // no work done
    case Gw::Lost: rule.set("mode", "lost"); break;  // the work done, the answer lost
    case Gw::TimeOut: rule.set("mode", "late"); break;  // the work done, answered after the wallet gave up
    case Gw::Stall: rule.set("mode", "stall"); break;  // held before the work: done when its fate says
  }
  return rule;
}

// Services whose answers decide money (misbehaving often) and the others.
const std::vector<std::string> kMoneyServices = {"createOrder",           service::kRecharge,
                                                 service::kBalancePay,    service::kCheckQuicklyCode,
                                                 service::kWithdraw,      service::kQueryMerge,
                                                 service::kQueryFlow};
const std::vector<std::string> kOtherServices = {service::kQueryAccount,     service::kIsSetPayPassword,
                                                 service::kIdCertification,  service::kQueryCards,
                                                 service::kCheckPayPassword, service::kQuickPay};
// Services that pay an order: a gateway refuses a paid order's payment with
// its own code ("订单已支付"), never with another refusal.
const std::set<std::string> kPayingServices = {service::kBalancePay, service::kQuickPay,
                                               service::kCheckQuicklyCode};
// Services the gateway refuses only for what they are, once their work is
// done: a paid order's payment, an id applied already.
const std::set<std::string> kRefusedOnlyAsTheyAre = {service::kBalancePay, service::kQuickPay,
                                                     service::kCheckQuicklyCode, service::kWithdraw,
                                                     service::kRecharge};
// The requests whose work the gateway may do late, and how often it does.
const std::set<std::string> kStallable = {service::kBalancePay, service::kCheckQuicklyCode, service::kWithdraw};
constexpr double kStalls = 0.3;
// When a held request's work is done: before the wallet's time-out (its answer
// comes), right after the wallet gave up, at the next step, some steps later,
// or never. Drawn as the request arrives.
enum class Fate { BeforeTheTimeOut, AtTheGiveUp, NextStep, Later, Never };
const std::vector<std::pair<Fate, int>> kFates = {
    {Fate::BeforeTheTimeOut, 3}, {Fate::AtTheGiveUp, 2}, {Fate::NextStep, 2}, {Fate::Later, 2}, {Fate::Never, 2}};
const char* name(Fate f) {
  switch (f) {
    case Fate::BeforeTheTimeOut: return "done before the time-out";
    case Fate::AtTheGiveUp: return "done as the wallet gave up";
    case Fate::NextStep: return "done at the next step";
    case Fate::Later: return "done steps later";
    case Fate::Never: return "never done";
  }
  return "?";
}
// One of the choices, each as likely as its weight, drawn from `rng` (one draw);
// `otherwise` when there are none.
template <class T>
T weighted(const std::vector<std::pair<T, int>>& choices, std::mt19937_64& rng, T otherwise) {
  int total = 0;
  for (const auto& c : choices) total += c.second;
  if (total <= 0) return otherwise;
  int at = std::uniform_int_distribution<int>(0, total - 1)(rng);
  for (const auto& c : choices) {
    if (at < c.second) return c.first;
    at -= c.second;
  }
  return otherwise;
}
// What a seed draws: as the walk drew before it was widened, as the widened
// walk drew before the gateway did work late, as it drew before the outside
// channels came, or everything.
enum class Draws { BeforeWidening, Widened, LateWork, Channels };
// The outside channels: how the member comes back from the channel's
// application (its return with its own word, by hand with no word, or the
// application ended while it was open), and when the channel's report of a
// payment made there reaches the gateway (before the return, as it comes, at
// the next step or steps later).
enum class ChannelReturn { WithItsWord, ByHand, AppEnded };
enum class ReportAt { BeforeTheReturn, AtTheReturn, NextStep, Later };
constexpr double kPaidInTheChannel = 0.5;
constexpr double kAlipayAppInstalled = 0.7;  // else Alipay's page in the app answers at once
// An order answer for an order paid: as the gateway gives it (naming its
// merged order), or naming none, or 0.
enum class PaidAnswer { AsGiven, NoOrder, OrderZero };
constexpr double kMoneyMisbehaves = 0.45;
constexpr double kOtherMisbehaves = 0.12;
constexpr int kQueuedPerService = 2;  // behaviours drawn per service and step; then it answers

// Long enough for every wait of the wallet to have run: a time-out (30 s) and
// the SMS countdown (59 s).
constexpr auto kQuiet = 70s;
// A jump past the SMS code's life and the statement's window.
constexpr auto kTimeJump = 11min;
// The calendar day each seed starts on (the gateway's clock is pinned to the
// app's virtual one, so that its statement lines carry the app's times).
constexpr int64_t kEpochSeconds = 1924992000;  // 2031-01-01

constexpr int kSteps = 16;
// The widened walk's draws.
constexpr double kRightPassword = 0.6;   // else a wrong one, or the one before a change
constexpr double kAtOnce = 0.6;  // a withdrawal or payment goes to its confirmation in one step
constexpr double kSameWithdrawalAgain = 0.7;  // a withdrawal said unknown is the one withdrawn again
// A misbehaviour that does no work (an empty body, HTML, a dropped
// connection) is at times a refusal instead, so that refusals with and
// without an order come often enough.
constexpr double kRefusalInstead = 0.5;
constexpr double kRetypeHeld = 0.3;      // digits that stay are typed anew
constexpr double kEndedMidway = 0.08;    // the app ends before a tap's answer comes
// How often the host offers to leave more withdrawals unknown than the wallet
// keeps (a seed or two in a hundred: each such seed walks some hundred steps).
constexpr double kManyWithdrawalsOffered = 0.01;
// How far the gateway's clock is from the app's, either way, up to minutes.
const std::vector<int64_t> kGatewayOffsetsMs = {0, 0, -2000, 2000, -30000, 30000, -4 * 60000, 4 * 60000};
// The pay passwords a member sets in turn, and one that is never right.
const std::vector<std::string> kPayPasswords = {DemoMember::kPayPassword, "258369", "369147"};
const std::string kWrongPassword = "000000";
// The gateway keeps pay passwords as PBKDF2 digests; the walk checks them by
// the thousand, so it has the stand-in spend fewer rounds on them.
constexpr int kPayPasswordRounds = 1000;

const std::vector<std::string> kOrderAmounts = {"310", "45.5"};
const std::vector<std::string> kWithdrawAmounts = {"200", "35.5"};
const std::string kRechargeAmount = "50";

struct Member {
  std::string id, signKey, cipherKey;
};
const Member kMemberA{DemoMember::kMemberId, DemoMember::kSignKey, DemoMember::kCipherKey};
const Member kMemberB{testing::SecondMember::kMemberId, testing::SecondMember::kSignKey,
                      testing::SecondMember::kCipherKey};

std::string cents2(int64_t cents) {
  char text[32];
  std::snprintf(text, sizeof text, "%lld.%02lld", static_cast<long long>(cents / 100),
                static_cast<long long>(cents % 100));
  return text;
}

template <class T>
const char* screenName(const T* screen) {
  if (!screen) return "-";
  if (dynamic_cast<const WalkHost*>(screen)) return "host";
  if (dynamic_cast<const HostPage*>(screen)) return "host's result page";
  if (auto* c = dynamic_cast<const ChoosePayModeViewController*>(screen))
    return c->comFrom == "Recharge" ? "recharge cashier" : "cashier";
  if (dynamic_cast<const PayViewController*>(screen)) return "balance password";
  if (dynamic_cast<const BankCardPayViewController*>(screen)) return "card password";
  if (dynamic_cast<const BankCardCodePayViewController*>(screen)) return "card SMS code";
  if (dynamic_cast<const RechargeViewController*>(screen)) return "recharge amount";
  if (dynamic_cast<const WithDrawViewController*>(screen)) return "withdrawal amount";
  if (dynamic_cast<const BalanceWithDrawViewController*>(screen)) return "withdrawal password";
  if (dynamic_cast<const PayResultViewController*>(screen)) return "wallet success page";
  if (dynamic_cast<const FailResultViewController*>(screen)) return "wallet failure page";
  if (dynamic_cast<const CheckAccountViewController*>(screen)) return "balance page";
  return "another wallet screen";
}

// ---- The walk

class MoneyWalkTest : public testing::PayTest {
 protected:
  // Walks one seed; empty when every check held, else its steps and what
  // failed. `draws`: with the draws of the widened walk (pay passwords, the
  // gateway's clock, refusal codes with their fields, password changes, many
  // unknown withdrawals, the app ended midway) and of the gateway's late work;
  // without them a seed walks as it did before they came, so that the seeds
  // fixed then still tell their stories.
  std::string walk(uint64_t seed, Draws draws = Draws::Channels) {
    if (!watchingWithdrawals_) {
      watchingWithdrawals_ = true;
      tokens.push_back(kit::NotificationCenter::defaultCenter().observe(
          QvoPaySDK::kQvoWithDrawResultNotification, [this](const kit::Notification& n) {
            withdrawHeard_.push_back({QvoPaySingleton::sharedQvoPaySingleton().memberId,
                                      n.userInfo["responseCode"].textOr(""), pay::centsOrZero(n.userInfo["amount"])});
          }));
    }
    kit::services::WXApi::shared().registerApp("wx-walk-app");
    seed_ = seed;
    widened_ = draws != Draws::BeforeWidening;
    lateWork_ = draws == Draws::LateWork || draws == Draws::Channels;
    channels_ = draws == Draws::Channels;
    outside_.seed(seed ^ 0x2545f4914f6cdd1dULL);
    reports_.clear();
    withdrawHeard_.clear();
    withdrawHeardSeen_ = 0;
    rng_.seed(seed);
    wide_.seed(seed ^ 0x9e3779b97f4a7c15ULL);
    backWays_.seed(seed ^ 0x5851f42d4c957f2dULL);
    late_.seed(seed ^ 0xd1b54a32d192ed03ULL);
    stalls_.clear();
    stallNotes_.clear();
    stepNo_ = 0;
    lastTapStep_.clear();
    leftSaidStep_.clear();
    rechargeTapStep_.clear();
    rechargeFailSaidStep_.clear();
    orders_.clear();
    everHeard_.clear();
    withdrawals_.clear();
    story_.clear();
    failures_.clear();
    idOwner_.clear();
    moved_.clear();
    keptBy_.clear();
    passwords_ = {{kMemberA.id, DemoMember::kPayPassword}, {kMemberB.id, DemoMember::kPayPassword}};
    earlierPasswords_.clear();
    newPassword_.clear();
    batches_ = 0;
    sayingUnknown_ = sayingDone_ = interrupted_ = toldUnknown_ = false;
    gatewayOffsetMs_ = widened_ ? pickWide(kGatewayOffsetsMs) : 0;
    // The world as it began: the gateway's data and the second member, no
    // wallet file on the device, the calendar at the seed's day.
    wallMs_ = (kEpochSeconds + static_cast<int64_t>(seed % 1000) * 86400) * 1000;
    clock.clock().setWallNow(std::chrono::system_clock::time_point(std::chrono::milliseconds(wallMs_)));
    gateway.control(kit::Value::object({{"payPasswordRounds", kPayPasswordRounds},
                                        {"reset", true},
                                        {"members", kit::Value::object({{kMemberB.id, testing::SecondMember::document()}})},
                                        {"rules", kit::Value::array()},
                                        {"release", true},
                                        {"now", pinnedNow()}}));
    std::error_code ec;
    std::filesystem::remove(kit::Keychain::shared().file(), ec);
    kit::Keychain::shared().reload();
    end();
    launch(kMemberA);
    if (gatewayOffsetMs_ != 0)
      story_.push_back("the gateway's clock is " + std::to_string(gatewayOffsetMs_ / 1000) + " s off the app's");
    kit::Value before = release();
    for (int step = 1; step <= kSteps && failures_.empty(); ++step) {
      const Act act = drawAction();
      const bool quiet = chance(0.7);
      // A member who knows the way goes from the host through the screens of
      // a withdrawal or a balance payment to its confirmation in one go.
      const bool atOnce = widened_ && (act == Act::Withdraw || act == Act::NewOrder || act == Act::ReopenOrder) &&
                          chanceWide(kAtOnce);
      // The app may end before the answer to what this step taps comes: its
      // requests still reach the gateway, their answers reach nobody.
      const bool endsMidway = widened_ &&
                              (atOnce || act == Act::Forward || act == Act::PayBalance || act == Act::PayCard ||
                               act == Act::Back) &&
                              chanceWide(kEndedMidway);
      // (The late work due now is done first: the gateway then answers what
      // is paid as paid.)
      beginStep();
      drawRules(act, resumedThisStep_ ? gateway.state() : before);
      holdAtTap_ = endsMidway;
      const std::string where = screenName(navi->topViewController());
      std::string what = perform(act);
      if (atOnce) what += goOnToTheConfirmation();
      holdAtTap_ = false;
      if (endsMidway) what += endMidway();
      quiesce(quiet ? -1 : 1);
      afterWithdrawTap();
      checkBound(endsMidway);
      toldUnknown_ = saidText("确认中");
      // What was said of the requests the gateway holds, at their step or
      // after: their late work, when it moves money, was spoken of (done, or
      // 确认中), or the app that sent them ended or its member's session did
      // before a word could come.
      const bool ended = endsMidway || act == Act::Restart || act == Act::SignOutIn;
      for (auto& st : stalls_)
        if (!st.resolved || st.arrivedStep == stepNo_) st.told = st.told || ended || spokeOfAnOutcome();
      const kit::Value after = release();
      learnPassword();
      tell(step, where, what);
      checkStep(before, after, quiet || act == Act::Restart || act == Act::SignOutIn || endsMidway);
      before = after;
    }
    if (failures_.empty()) settleEverything();
    // VT_MONEY_WALK_STORIES=1 prints every seed's story, passing ones too.
    if (std::getenv("VT_MONEY_WALK_STORIES"))
      for (const auto& line : story_) std::fprintf(stderr, "seed %llu: %s\n", static_cast<unsigned long long>(seed), line.c_str());
    end();
    if (failures_.empty()) return {};
    std::ostringstream out;
    out << "seed " << seed
        << (draws == Draws::BeforeWidening ? " (as walked before the widened draws)"
            : draws == Draws::Widened      ? " (as walked before the late work)"
            : draws == Draws::LateWork     ? " (as walked before the outside channels)"
                                           : "")
        << ":\n";
    for (const auto& line : story_) out << "  " << line << "\n";
    out << failures_;
    return out.str();
  }

 private:
  struct HostOrder {
    std::string merchantOrderNo, member, amount;
    bool attempted = false;  // a payment of it was confirmed
  };
  // The withdrawals a member confirmed, of one card and amount.
  struct Intents {
    int total = 0;   // confirmed (a retry of an unresolved one is none)
    int done = 0;    // said done (the success page, or "已受理")
    int failed = 0;  // said refused
    bool unresolved = false;
  };

  // ---- One run of the application

  void launch(const Member& m) {
    walkHost_ = std::make_shared<WalkHost>();
    startApp(walkHost_);
    heardSeen_ = 0;
    signIn(m);
  }
  void signIn(const Member& m) {
    current_ = &m;
    initialise(m.id, m.signKey, m.cipherKey);
    // What the member left unsettled when its session ended comes back whole.
    if (auto kept = keptBy_.find(m.id); kept != keptBy_.end()) {
      const auto now = unsettledNow();
      for (const auto& id : kept->second)
        if (!now.count(id)) fail("member " + m.id + "'s unsettled " + id + " was forgotten when its session ended");
      keptBy_.erase(kept);
    }
  }
  // The session member's unsettled records as the wallet holds them:
  // "withdrawal <request id>", "payment <merged order>".
  std::set<std::string> unsettledNow() const {
    std::set<std::string> out;
    const auto& s = QvoPaySingleton::sharedQvoPaySingleton();
    for (const auto& [key, r] : s.pendingRequestIds)
      if (r.service == service::kWithdraw) out.insert("withdrawal " + r.id);
    for (const auto& [mergeId, p] : s.paymentsOut)
      if (!p.settled) out.insert("payment " + mergeId);
    return out;
  }
  void sessionEnds() {
    if (!current_ || QvoPaySingleton::sharedQvoPaySingleton().memberId != current_->id) return;
    auto& kept = keptBy_[current_->id];
    for (auto& id : unsettledNow()) kept.insert(id);
  }
  // The process ends: its screens, its timers and what it kept in memory go;
  // its files stay.
  void end() {
    sessionEnds();
    endApp();
    walkHost_.reset();
  }
  void restart() {
    const Member& m = *current_;
    end();
    launch(m);
    interrupted_ = true;
  }
  // From the step's tap on (holdAtTap_), the gateway does each request's work
  // and holds its answer, so that the process can end before any answer of
  // what it sent comes back.
  void holdAnswersFromHere() {
    if (!holdAtTap_) return;
    holdAtTap_ = false;
    holding_ = true;
    gateway.control(kit::Value::object(
        {{"rules", kit::Value::array({kit::Value::object({{"mode", "late"}, {"times", -1}})})}}));
  }
  // The process ends before the answers of what it sent came: those requests
  // reach the gateway and are done, and their answers go to nobody (dropped
  // unrun, as a process gone never hears them, and without running anything
  // of it); then it starts again.
  std::string endMidway() {
    const Member& m = *current_;
    const size_t out = kit::net::HttpSession::outstanding();
    end();
    // The step's rules end with the process (the next one starts with a
    // gateway that answers). Each answer the gateway holds is let go once its
    // request has arrived, until none is out.
    gateway.controlOffTheLoop(kit::Value::object({{"rules", kit::Value::array()}, {"state", false}}));
    holding_ = false;
    // A request the gateway holds before its work is let go too: done now
    // (its answer to nobody), or never.
    for (auto& st : stalls_)
      if (!st.resolved && !st.clientGone) {
        st.clientGone = true;
        resolveStall(st, st.fate != Fate::Never, /*offTheLoop=*/true);
      }
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (kit::net::HttpSession::outstanding() > 0 && std::chrono::steady_clock::now() < limit) {
      kit::RunLoop::main().discardPending();
      if (gateway.controlOffTheLoop(kit::Value::object())["held"].intOr(0) > 0)
        gateway.controlOffTheLoop(kit::Value::object({{"release", true}, {"state", false}}));
      std::this_thread::sleep_for(1ms);
    }
    kit::RunLoop::main().discardPending();
    if (kit::net::HttpSession::outstanding() > 0) fail("the ended app's requests were never answered");
    launch(m);
    interrupted_ = true;
    return "; the app ends with " + std::to_string(out) + " request(s) unanswered and starts again";
  }
  // As the application signs a user out (the wallet forgets the member) and
  // another one, or the same, in.
  void signOutAndIn() {
    navi->popToRootViewControllerAnimated(false);
    driver.finishAnimations();
    sessionEnds();
    sdk().logout();
    signIn(chance(0.5) ? *current_ : (current_ == &kMemberA ? kMemberB : kMemberA));
    interrupted_ = true;
  }

  // ---- Drawing

  Act drawAction() {
    std::vector<std::pair<Act, int>> options = {{Act::Restart, 3}, {Act::SignOutIn, 3}, {Act::TimePasses, 3}};
    auto* top = navi->topViewController();
    if (top == host.get()) {
      options.insert(options.end(), {{Act::NewOrder, 8}, {Act::Recharge, 4}, {Act::Withdraw, 8}, {Act::BalancePage, 2}});
      if (!reopenable().empty()) options.push_back({Act::ReopenOrder, 7});
      if (channels_ && !heardPaidOrders().empty()) options.push_back({Act::ReopenPaid, 10});
      if (widened_) {
        options.push_back({Act::ChangePassword, 4});
        // Rarely, and once a seed: it is long.
        if (batches_ == 0 && chanceWide(kManyWithdrawalsOffered)) options.push_back({Act::ManyWithdrawals, 2});
      }
    } else if (auto* cashier = dynamic_cast<ChoosePayModeViewController*>(top)) {
      options.push_back({Act::Back, 6});
      if (cashier->sureButton) {
        if (balanceRow(*cashier)) options.push_back({Act::PayBalance, 8});
        if (cardRow(*cashier)) options.push_back({Act::PayCard, 6});
        if (channels_ && cashier->comFrom == "Pay" && !outsideRows(*cashier).empty())
          options.push_back({Act::PayChannel, 14});
      }
    } else if (dynamic_cast<BaseViewController*>(top)) {
      // Told that the result is being confirmed, a member mostly leaves.
      if (toldUnknown_) options.insert(options.end(), {{Act::Forward, 3}, {Act::Back, 10}});
      else options.insert(options.end(), {{Act::Forward, 10}, {Act::Back, 5}});
    } else {
      options.push_back({Act::Back, 10});
    }
    return weighted(options, rng_, Act::TimePasses);
  }

  // The behaviours of this step's requests, per service, as rules of the
  // stand-in; the gateway's clock pinned to the app's.
  void drawRules(Act act, const kit::Value& before) {
    kit::Value rules = kit::Value::array();
    drawnFields_.clear();
    if (act == Act::ManyWithdrawals) {
      // Every withdrawal's answer lost, its work done or not.
      for (size_t i = 0; i <= Unsettled::kBound + 1; ++i)
        rules.append(ruleFor(service::kWithdraw, chanceWide(0.5) ? Gw::Lost : Gw::Drop));
    } else if (act != Act::Restart && act != Act::SignOutIn) {
      // Restarts and sign-ins only set the wallet up again.
      const std::string& merge = QvoPaySingleton::sharedQvoPaySingleton().mergeId;
      const bool orderPaid = !merge.empty() && mergedState(before, merge) == "paid";
      auto draw = [&](const std::vector<std::string>& services, double p) {
        for (const auto& s : services) {
          // A gateway answers a payment of an order paid already, or a request
          // sent again after it did the work, as such (订单已支付, the first
          // answer), never with another refusal.
          bool workDone = orderPaid && kPayingServices.count(s);
          for (int i = 0; i < kQueuedPerService; ++i) {
            Gw b = chance(p) ? pick(kMisbehaviours) : Gw::Answer;
            if (b == Gw::Refuse && workDone && kRefusedOnlyAsTheyAre.count(s)) b = Gw::Answer;
            if (widened_ && (b == Gw::Empty || b == Gw::Html || b == Gw::Drop) && chanceWide(kRefusalInstead))
              b = workDone && kRefusedOnlyAsTheyAre.count(s) ? Gw::Answer : Gw::Refuse;
            workDone = workDone || b == Gw::Lost || b == Gw::TimeOut;
            // The work of a paying or withdrawing request done late, or never.
            if (lateWork_ && kStallable.count(s) && chanceLate(kStalls)) {
              rules.append(ruleFor(s, Gw::Stall));
              workDone = true;
              continue;
            }
            if (!widened_ || (b != Gw::Refuse && b != Gw::Sys01 && b != Gw::Busy)) {
              rules.append(ruleFor(s, b));
              continue;
            }
            // Any refusal code the gateway gives, with or without an order.
            std::string refusal = b == Gw::Refuse ? pickWide(kRefusalCodes) : std::string();
            if (s == service::kQueryMerge && kStateCodes.count(refusal)) refusal = "risk01";
            kit::Value fields = kit::Value::object();
            switch (pickWide(std::vector<OrderField>{OrderField::None, OrderField::Zero, OrderField::Current})) {
              case OrderField::None: break;
              case OrderField::Zero: fields.set("mergeId", 0); break;
              case OrderField::Current:
                // (An order answer saying paid or closed names that order's
                // own merged order; the wallet's current one may be another
                // host order's, which a gateway never names so.)
                if (lateWork_ && s == "createOrder" && (refusal == code::kAlreadyPaid || refusal == code::kClosed)) break;
                if (!merge.empty()) fields.set("mergeId", static_cast<int64_t>(std::strtoll(merge.c_str(), nullptr, 10)));
                break;
            }
            kit::Value rule = b == Gw::Refuse ? ruleFor(s, b, refusal, fields) : ruleFor(s, b);
            if (b != Gw::Refuse && fields.size() > 0) rule.set("fields", fields);
            rules.append(rule);
            drawnFields_[s].resize(static_cast<size_t>(i));
            if (fields.size() > 0) drawnFields_[s].push_back(" with merged order " + fields["mergeId"].textOr(""));
          }
        }
      };
      draw(kMoneyServices, kMoneyMisbehaves);
      draw(kOtherServices, kOtherMisbehaves);
      if (widened_) draw({service::kChangePayPassword}, kOtherMisbehaves);
    }
    gateway.control(kit::Value::object({{"rules", rules}, {"now", pinnedNow()}, {"state", false}}));
  }

  // ---- Acting

  static std::shared_ptr<kit::ui::Button> balanceRow(ChoosePayModeViewController& c) {
    if (c.comFrom != "Pay" || c.rowButtons.empty() || !c.rowButtons[0]->enabled()) return nullptr;
    return c.payModeDataArray[0]["type"].textOr("") == ChoosePayModeViewController::kBalanceEntry ? c.rowButtons[0]
                                                                                                  : nullptr;
  }
  static std::shared_ptr<kit::ui::Button> cardRow(ChoosePayModeViewController& c) {
    for (size_t i = 0; i < c.rowButtons.size() && i < c.payModeDataArray.size(); ++i)
      if (c.payModeDataArray[i]["type"].textOr("") == ChoosePayModeViewController::kCardEntry) return c.rowButtons[i];
    return nullptr;
  }

  // The cashier's rows of outside channels (its own list's tools that leave
  // for another application).
  static std::vector<size_t> outsideRows(ChoosePayModeViewController& c) {
    std::vector<size_t> rows;
    for (size_t i = 0; i < c.rowButtons.size() && i < c.payModeDataArray.size(); ++i) {
      const kit::Value& entry = c.payModeDataArray[i];
      const std::string code = entry["data"]["code"].textOr("");
      if (entry["type"].textOr("") == ChoosePayModeViewController::kToolEntry &&
          (code == service::kAlipaySDKPay || code == service::kWeixinSDKPay))
        rows.push_back(i);
    }
    return rows;
  }

  // The order handed to an outside channel: the member pays there or not,
  // comes back with the channel's own word, by hand, or the application ends
  // meanwhile; a payment made there is reported to the gateway at its moment.
  std::string payByChannel(ChoosePayModeViewController& cashier) {
    const size_t row = pickOut(outsideRows(cashier));
    const bool alipay = cashier.payModeDataArray[row]["data"]["code"].textOr("") == service::kAlipaySDKPay;
    auto& ali = kit::services::AlipaySDK::defaultService();
    auto& wechat = kit::services::WXApi::shared();
    const bool paid = chanceOut(kPaidInTheChannel);
    const bool inApp = alipay && !chanceOut(kAlipayAppInstalled);
    const ChannelReturn back =
        inApp ? ChannelReturn::WithItsWord
              : pickOut(std::vector<ChannelReturn>{ChannelReturn::WithItsWord, ChannelReturn::WithItsWord,
                                                   ChannelReturn::ByHand, ChannelReturn::AppEnded});
    ReportAt at = pickOut(std::vector<ReportAt>{ReportAt::BeforeTheReturn, ReportAt::AtTheReturn, ReportAt::NextStep,
                                                ReportAt::Later});
    const std::string word =
        alipay ? pickOut(paid ? std::vector<std::string>{"9000", "8000", "6004"} : std::vector<std::string>{"6001", "4000"})
               : (paid ? "0" : pickOut(std::vector<std::string>{"-2", "-1"}));
    ali.appInstalled = alipay && !inApp;
    if (inApp) ali.queueResult(kit::Value::object({{"resultStatus", word}}));
    const size_t handedBefore = alipay ? ali.log.count("payOrder") : wechat.log.count("sendReq.pay");
    std::string told = std::string("pay by ") + (alipay ? (inApp ? "Alipay's page" : "the Alipay app") : "WeChat") +
                       (paid ? ", paid there" : ", not paid there");
    if (auto* o = currentOrder()) {
      o->attempted = true;
      lastTapStep_[o->merchantOrderNo] = stepNo_;
    }
    driver.tap(cashier.rowButtons.at(row));
    holdAnswersFromHere();
    driver.tap(cashier.sureButton);
    quiesce(0);
    const size_t handed = alipay ? ali.log.count("payOrder") : wechat.log.count("sendReq.pay");
    if (handed == handedBefore || holding_) {
      // Alipay's page was never opened: its answer is no one's.
      if (inApp) {
        ali.reset();
        ali.registerApp("alipay-test-app");
      }
      return told + ": nothing handed over";
    }
    const std::string mergeId = QvoPaySingleton::sharedQvoPaySingleton().mergeId;
    if (paid && at == ReportAt::BeforeTheReturn) report(mergeId);
    if (back != ChannelReturn::WithItsWord && at == ReportAt::AtTheReturn) at = ReportAt::NextStep;
    switch (back) {
      case ChannelReturn::WithItsWord:
        if (paid && at == ReportAt::AtTheReturn) report(mergeId);
        told += ", back with " + word;
        if (inApp) break;  // its page answered the cashier already
        if (alipay) {
          ali.queueResult(kit::Value::object({{"resultStatus", word}}));
          sdk().handleOpenURL("vantiro://safepay/?ResultStatus=" + word,
                              QvoPaySingleton::sharedQvoPaySingleton().payMode);
        } else {
          sdk().returnWXPayResult({}, std::stoi(word));
        }
        break;
      case ChannelReturn::ByHand: told += ", back by hand"; break;
      case ChannelReturn::AppEnded:
        // As any process that ends: the step's rules end with it, and what
        // it sent is answered to nobody.
        told += ", the app ended in the channel" + endMidway();
        break;
    }
    if (paid && (at == ReportAt::NextStep || at == ReportAt::Later)) {
      reports_.push_back({mergeId, stepNo_ + (at == ReportAt::NextStep ? 1 : 2 + static_cast<int>(outside_() % 3))});
      told += ", its report due at step " + std::to_string(reports_.back().second);
    }
    return told;
  }
  // The channel reports the payment made there: the gateway settles the
  // order (once: an order paid meanwhile stays paid once). The member saw the
  // channel's own word of it.
  void report(const std::string& mergeId) {
    gateway.control(kit::Value::object({{"channelPaid", mergeId}, {"state", false}}));
    sayingDone_ = true;
    stallNotes_.push_back("the channel reported " + mergeId + " paid");
  }
  // The channels' reports whose step has come (all of them when `all`).
  void reportsDue(bool all) {
    for (auto it = reports_.begin(); it != reports_.end();) {
      if (all || it->second <= stepNo_) {
        report(it->first);
        it = reports_.erase(it);
      } else {
        ++it;
      }
    }
  }

  // The member's orders the host heard paid.
  std::vector<HostOrder> heardPaidOrders() const {
    std::vector<HostOrder> out;
    for (const auto& o : orders_)
      if (o.member == member().id && heardPaid(o.merchantOrderNo)) out.push_back(o);
    return out;
  }
  // An order the host heard paid, opened again (a host that lets it): the
  // gateway answers it paid, naming its merged order, or none, or 0.
  std::string reopenPaid() {
    const HostOrder order = pickOut(heardPaidOrders());
    const PaidAnswer answer = pickOut(std::vector<PaidAnswer>{PaidAnswer::AsGiven, PaidAnswer::NoOrder, PaidAnswer::OrderZero});
    std::string how = " (订单已支付 naming its merged order)";
    // In place of the step's drawn answers: the order answer as drawn here
    // (a cashier whose order request says nothing knows nothing of the
    // order, and tells the host it was left: the host's server, which knows
    // the order paid, is the one to ask then).
    drawnFields_.clear();
    gateway.control(kit::Value::object({{"rules", kit::Value::array()}, {"state", false}}));
    if (answer != PaidAnswer::AsGiven) {
      kit::Value rule = ruleFor("createOrder", Gw::Refuse, code::kAlreadyPaid,
                                answer == PaidAnswer::OrderZero ? kit::Value::object({{"mergeId", 0}}) : kit::Value::object());
      rule.set("responseMsg", "订单已支付");
      gateway.control(kit::Value::object({{"rules", kit::Value::array({rule})}, {"state", false}}));
      if (answer == PaidAnswer::OrderZero) drawnFields_["createOrder"] = {" with merged order 0"};
      how = answer == PaidAnswer::OrderZero ? " (订单已支付 with merged order 0)" : " (订单已支付 naming no order)";
    }
    return openCashier(order) + " " + order.merchantOrderNo + how;
  }

  std::string perform(Act act) {
    auto* top = navi->topViewController();
    switch (act) {
      case Act::Restart: restart(); return name(act);
      case Act::SignOutIn: signOutAndIn(); return std::string(name(act)) + " as " + member().id;
      case Act::TimePasses:
        // What was due runs first (its requests answered); then the clock jumps.
        quiesce(-1);
        clock.advance(kTimeJump);
        return name(act);
      case Act::NewOrder: {
        HostOrder order{"W" + std::to_string(seed_) + "-" + std::to_string(orders_.size() + 1), member().id,
                        pick(kOrderAmounts)};
        orders_.push_back(order);
        return openCashier(order) + " " + order.merchantOrderNo + " of " + order.amount;
      }
      case Act::ReopenOrder: {
        const HostOrder order = pick(reopenable());
        return openCashier(order) + " " + order.merchantOrderNo;
      }
      case Act::Recharge:
        sdk().startRechargeWithNaviVC(navi, host, [](bool) {});
        return name(act);
      case Act::Withdraw:
        sdk().startWithDrawWithNaviVC(navi, host, [](bool) {});
        return name(act);
      case Act::BalancePage:
        sdk().startCheckAccountWithNaviVC(navi, host, [](bool) {});
        return name(act);
      case Act::ChangePassword: return changePassword();
      case Act::PayChannel: return payByChannel(*dynamic_cast<ChoosePayModeViewController*>(top));
      case Act::ReopenPaid: return reopenPaid();
      case Act::ManyWithdrawals: return manyWithdrawals();
      case Act::PayBalance:
      case Act::PayCard: {
        auto* cashier = dynamic_cast<ChoosePayModeViewController*>(top);
        driver.tap(act == Act::PayBalance ? balanceRow(*cashier) : cardRow(*cashier));
        holdAnswersFromHere();
        driver.tap(cashier->sureButton);
        return name(act);
      }
      case Act::Back: {
        holdAnswersFromHere();
        if (auto* screen = dynamic_cast<BaseViewController*>(top); screen && screen->backButton) {
          // As a member goes back: a tap on the back, a double tap, or the
          // desktop's Escape (a tap on the back the screen shows), once or
          // twice in a row; each must leave as one tap does.
          const BackWay way = widened_ ? pickBackWay() : BackWay::Tap;
          switch (way) {
            case BackWay::Tap: driver.tap(screen->backButton); break;
            case BackWay::DoubleTap: driver.doubleTap(screen->backButton.get()); break;
            case BackWay::Escape: window->tapBackControl(); break;
            case BackWay::DoubleEscape:
              window->tapBackControl();
              window->tapBackControl();
              break;
          }
          return std::string(name(act)) + backWayName(way);
        }
        navi->popToRootViewControllerAnimated(true);
        return name(act);
      }
      case Act::Forward: return forward(top);
    }
    return "?";
  }

  std::string openCashier(const HostOrder& order) {
    if (!walkHost_->registered) {
      sdk().addResultNotification(walkHost_.get());
      walkHost_->registered = true;
    }
    walkHost_->merchantOrderNo = order.merchantOrderNo;
    const std::string body = orderBody(order.amount, order.member, order.merchantOrderNo);
    sdk().startChoosePayModeWithDataBody(body, hostSign(body), navi, host, [](bool) {});
    return "the cashier of";
  }

  // The member's orders the host may pay again: all but those it heard paid
  // (its server then knows them paid, and hands them to no cashier again).
  std::vector<HostOrder> reopenable() const {
    std::vector<HostOrder> out;
    for (const auto& o : orders_)
      if (o.member == member().id && !heardPaid(o.merchantOrderNo)) out.push_back(o);
    return out;
  }
  bool heardPaid(const std::string& merchantOrderNo) const {
    return std::any_of(everHeard_.begin(), everHeard_.end(), [&](const WalkHost::Heard& h) {
      return h.merchantOrderNo == merchantOrderNo && h.code == code::kSuccess;
    });
  }

  HostOrder* currentOrder() {
    for (auto& o : orders_)
      if (o.merchantOrderNo == walkHost_->merchantOrderNo) return &o;
    return nullptr;
  }

  // The pay password the member types now: the right one, or (widened) at
  // times a wrong one or the one before a change. Answers how it was typed.
  std::string drawPassword(std::string& typed) {
    typed = passwords_[member().id];
    if (!widened_ || chanceWide(kRightPassword)) return "the right password";
    const auto& earlier = earlierPasswords_[member().id];
    if (!earlier.empty() && chanceWide(0.5)) {
      typed = pickWide(earlier);
      return "the password before the change";
    }
    typed = kWrongPassword;
    return "a wrong password";
  }
  // Types a drawn password into the box, unless its digits stay (a tap again
  // after an answer that said nothing), which the widened walk at times
  // types anew. Answers how, for the story.
  std::string typePassword(PasswordTextView& box, const std::string& held) {
    if (held.size() == 6 && !(widened_ && chanceWide(kRetypeHeld))) return "the digits kept";
    std::string typed;
    const std::string how = drawPassword(typed);
    driver.clearText(box.textField().get());
    typeBox(box, typed);
    return how;
  }

  std::string forward(ViewController* top) {
    // Where going on sends something, the step's tap may be the last the app
    // makes.
    if (!dynamic_cast<WithDrawViewController*>(top) && !dynamic_cast<ChangePayPasswordViewController*>(top))
      holdAnswersFromHere();
    if (auto* step = dynamic_cast<PayViewController*>(top)) {
      const std::string how = typePassword(*step->passwordTextView, step->passwordText);
      if (auto* o = currentOrder()) {
        o->attempted = true;
        lastTapStep_[o->merchantOrderNo] = stepNo_;
      }
      driver.tap(step->sureButton);
      return "confirm the balance payment with " + how;
    }
    if (auto* step = dynamic_cast<BankCardPayViewController*>(top)) {
      const std::string how = typePassword(*step->passwordTextView, "");
      return "type " + how;
    }
    if (dynamic_cast<ChangePayPasswordViewController*>(top)) {
      driver.tapText("我记得原支付密码");
      return "我记得原支付密码";
    }
    if (auto* check = dynamic_cast<IdentityAuthInChangePayPasswordViewController*>(top)) {
      const std::string how = typePassword(*check->rememberPasswordTextView, "");
      driver.tap(check->nextButton);
      return "check " + how;
    }
    if (auto* again = dynamic_cast<PayPasswordAgainViewController*>(top)) {
      // The next password of the member's turn, typed twice.
      const std::string& now = passwords_[member().id];
      const auto at = std::find(kPayPasswords.begin(), kPayPasswords.end(), now);
      newPassword_ = at == kPayPasswords.end() || at + 1 == kPayPasswords.end() ? kPayPasswords.front() : *(at + 1);
      typeBox(*again->passwordAgainTextView1, newPassword_);
      typeBox(*again->passwordAgainTextView2, newPassword_);
      driver.tap(again->nextButton);
      return "set " + newPassword_ + " as the pay password";
    }
    if (auto* step = dynamic_cast<BankCardCodePayViewController*>(top)) {
      driver.clearText(step->codeTextField.get());
      driver.type(step->codeTextField.get(), gateway.lastSmsCode());
      if (step->comFrom == "Pay")
        if (auto* o = currentOrder()) {
          o->attempted = true;
          lastTapStep_[o->merchantOrderNo] = stepNo_;
        }
      if (step->comFrom == "Recharge") rechargeTapStep_[step->orderId] = stepNo_;
      driver.tap(step->sureButton);
      return "confirm the SMS code";
    }
    if (auto* entry = dynamic_cast<RechargeViewController*>(top)) {
      driver.clearText(entry->priceTextField.get());
      driver.type(entry->priceTextField.get(), kRechargeAmount);
      driver.tap(entry->nextButton);
      return "recharge " + kRechargeAmount;
    }
    if (auto* entry = dynamic_cast<WithDrawViewController*>(top)) {
      if (!entry->nextButton || !entry->priceTextField) return "nothing to type in";
      std::string amount = pick(kWithdrawAmounts);
      // Told that a withdrawal is being confirmed, a member mostly means that
      // one when withdrawing again.
      if (widened_) {
        std::vector<std::string> unknown;
        for (const auto& [key, in] : withdrawals_)
          if (in.unresolved && key.rfind(member().id + "|", 0) == 0)
            unknown.push_back(cents2(std::stoll(key.substr(key.rfind('|') + 1))));
        if (!unknown.empty() && chanceWide(kSameWithdrawalAgain)) amount = pickWide(unknown);
      }
      driver.clearText(entry->priceTextField.get());
      driver.type(entry->priceTextField.get(), amount);
      driver.tap(entry->nextButton);
      return "withdraw " + amount;
    }
    if (auto* confirm = dynamic_cast<BalanceWithDrawViewController*>(top)) {
      const std::string how = typePassword(*confirm->passwordTextView, confirm->passwordText);
      const bool fresh = tapWithdrawal(*confirm, pay::centsOrZero(kit::Value(confirm->amount)));
      return std::string(fresh ? "confirm a withdrawal of " : "confirm again the withdrawal of ") + confirm->amount +
             " with " + how;
    }
    if (dynamic_cast<PayResultViewController*>(top)) {
      driver.tapText("完成");
      return "完成";
    }
    if (dynamic_cast<FailResultViewController*>(top)) {
      driver.tapText("返回");
      return "返回";
    }
    if (auto* screen = dynamic_cast<BaseViewController*>(top); screen && screen->backButton) {
      driver.tap(screen->backButton);
      return "back";
    }
    return "nothing to do";
  }

  // On through the screens a withdrawal or a balance payment opened, up to
  // its confirmation tapped.
  std::string goOnToTheConfirmation() {
    std::string told;
    // (When the app is to end after a tap, after the first tap that sends.)
    for (int screen = 0; screen < 4 && !holding_; ++screen) {
      quiesce(0);
      auto* top = navi->topViewController();
      if (dynamic_cast<WithDrawViewController*>(top)) {
        told += "; " + forward(top);
      } else if (dynamic_cast<BalanceWithDrawViewController*>(top) || dynamic_cast<PayViewController*>(top)) {
        told += "; " + forward(top);
        break;
      } else if (auto* cashier = dynamic_cast<ChoosePayModeViewController*>(top);
                 cashier && cashier->sureButton && balanceRow(*cashier)) {
        told += "; " + perform(Act::PayBalance);
      } else {
        break;
      }
    }
    return told;
  }

  // From the host, through the change's screens as far as they go: the
  // current password checked (as drawn: at times a wrong one), the next one
  // of the member's turn typed twice.
  std::string changePassword() {
    sdk().startChangePayPasswordWithNaviVC(navi, host, [](bool) {});
    std::string told = name(Act::ChangePassword);
    for (int screen = 0; screen < 3; ++screen) {
      quiesce(0);
      auto* top = navi->topViewController();
      if (!dynamic_cast<ChangePayPasswordViewController*>(top) &&
          !dynamic_cast<IdentityAuthInChangePayPasswordViewController*>(top) &&
          !dynamic_cast<PayPasswordAgainViewController*>(top))
        break;
      told += ": " + forward(top);
      if (dynamic_cast<PayPasswordAgainViewController*>(top)) break;
    }
    return told;
  }

  // The withdrawals the wallet keeps unsettled now, and whether it keeps one
  // of the confirmation's intent (its card and amount).
  static size_t pendingWithdrawalsNow() {
    const auto& pending = QvoPaySingleton::sharedQvoPaySingleton().pendingRequestIds;
    return static_cast<size_t>(std::count_if(pending.begin(), pending.end(), [](const auto& p) {
      return p.second.service == service::kWithdraw;
    }));
  }
  static bool intentPendingNow(const BalanceWithDrawViewController& confirm) {
    return gateway::pendingRequest(kit::Value::object(
                                       {{"service", service::kWithdraw}, {"cardId", confirm.cardId}, {"amount", confirm.amount}}))
        .has_value();
  }

  // From the host: one withdrawal after another of 1.01, 1.02 ... to the first
  // card, each answer lost (the rules of the step), one more than the wallet
  // has room for. Each is read as the member reads it.
  std::string manyWithdrawals() {
    ++batches_;
    sdk().startWithDrawWithNaviVC(navi, host, [](bool) {});
    quiesce(-1);
    auto* entry = dynamic_cast<WithDrawViewController*>(navi->topViewController());
    if (!entry || !entry->nextButton || !entry->priceTextField) return "withdraw many: the screen did not come";
    const size_t room = Unsettled::kBound - std::min(Unsettled::kBound, pendingWithdrawalsNow());
    std::string told;
    for (size_t i = 0; i <= room && failures_.empty(); ++i) {
      const int64_t cents = 101 + static_cast<int64_t>(i);
      driver.clearText(entry->priceTextField.get());
      driver.type(entry->priceTextField.get(), cents2(cents));
      driver.tap(entry->nextButton);
      driver.finishAnimations();
      auto* confirm = dynamic_cast<BalanceWithDrawViewController*>(navi->topViewController());
      if (!confirm) return told + "; the confirmation of " + cents2(cents) + " did not come";
      typeBox(*confirm->passwordTextView, passwords_[member().id]);
      // As one tap of a step: what is said since, and what it sent.
      watchSaid();
      tapWithdrawal(*confirm, cents);
      // Until its answer is read (the word it says comes with it).
      quiesce(0);
      afterWithdrawTap();
      checkBound(false);
      told = cents2(101) + " to " + cents2(cents) + " confirmed, the last told: " + saidTextSummary();
      navi->popViewControllerAnimated(false);
      driver.finishAnimations();
    }
    withdrawTap_.clear();
    return "withdraw many: " + told;
  }

  // Taps the confirmation of a withdrawal of `cents`, its password typed, as
  // the member reads it: a withdrawal whose outcome was said unknown, of the
  // same card and amount, is confirmed again; else it is another. Answers
  // whether it is another.
  bool tapWithdrawal(BalanceWithDrawViewController& confirm, int64_t cents) {
    withdrawTap_ = intentKey(confirm.bankNum, cents);
    auto& in = withdrawals_[withdrawTap_];
    newIntent_ = !in.unresolved;
    if (newIntent_) {
      ++in.total;
      in.unresolved = true;
    }
    withdrawalsSent_ = 0;
    boundFull_ = pendingWithdrawalsNow() >= Unsettled::kBound && !intentPendingNow(confirm);
    driver.tap(confirm.sureButton);
    return newIntent_;
  }

  // The wallet's bound on unsettled withdrawals, as the member meets it.
  void checkBound(bool endedMidway) {
    if (!withdrawTap_.empty() && !endedMidway) {
      const bool held = saidText(Unsettled::kTooManyWithdrawalsText);
      if (held && !boundFull_)
        fail("a withdrawal was held back with " + std::to_string(pendingWithdrawalsNow()) +
             " unsettled, fewer than the wallet keeps");
      if (boundFull_ && withdrawalsSent_ > 0)
        fail("a withdrawal of its own went with as many unsettled as the wallet keeps");
    }
    if (pendingWithdrawalsNow() > Unsettled::kBound)
      fail("the wallet holds " + std::to_string(pendingWithdrawalsNow()) + " unsettled withdrawals");
  }

  // ---- Running

  double pinnedNow() const {
    // Milliseconds the gateway rounds back to exactly the app's, and its offset.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        kit::Clock::wallClockNow().time_since_epoch())
                        .count() +
                    gatewayOffsetMs_;
    return (static_cast<double>(ms) + 0.5) / 1000.0;
  }

  // What is said from here on counts: what shows already was said before.
  void watchSaid() {
    said_.clear();
    startViews_ = driver.findAll<kit::ui::View>();
    startTexts_.clear();
    for (const auto& v : startViews_) startTexts_[v.get()] = v->displayedText();
    resultsSeen_ = results.size();
    withdrawHeardSeen_ = withdrawHeard_.size();
  }

  void beginStep() {
    ++stepNo_;
    watchSaid();
    lateReleased_ = 0;
    requests_.clear();
    stallNotes_.clear();
    heardSeen_ = walkHost_ ? walkHost_->heard.size() : 0;
    withdrawTap_.clear();
    boundFull_ = false;
    unresolvedAtStart_ = false;
    for (const auto& [key, in] : withdrawals_)
      if (in.unresolved && key.rfind(member().id + "|", 0) == 0) unresolvedAtStart_ = true;
    // The channels' reports whose step has come reach the gateway.
    reportsDue(false);
    // The late work whose step has come is done now, its client long gone.
    resumedThisStep_ = false;
    for (auto& st : stalls_)
      if (!st.resolved && st.clientGone && st.fate != Fate::Never && st.resumeStep <= stepNo_) {
        resolveStall(st, true);
        resumedThisStep_ = true;
      }
  }

  // Runs the loop and the clock until no request is out (one the gateway
  // holds waits for the wallet's time-out); then lets `wait` seconds pass,
  // deadline by deadline, or (wait < 0) until nothing happened for kQuiet.
  void quiesce(double wait) {
    auto& loop = kit::RunLoop::main();
    auto& vclock = clock.clock();
    const auto start = vclock.now();
    auto lastBusy = start;
    int guard = 0;
    for (; guard < kQuiesceSteps; ++guard) {
      // The loop sleeps until work comes; an answer the gateway holds brings
      // none, so the journal is looked at between short runs (10 s at most).
      auto answered = [&] { return kit::net::HttpSession::outstanding() <= heldAnswers() + waitingStalls(); };
      for (int i = 0; i < 5000 && !answered(); ++i) loop.runUntil(answered, 2ms);
      loop.runOnce();
      kit::ui::Animator::finishAll();
      loop.runOnce();
      collectSaid();
      // A held request whose work comes before the time-out is done now.
      for (auto& st : stalls_)
        if (!st.resolved && !st.clientGone && st.fate == Fate::BeforeTheTimeOut) resolveStall(st, true);
      // A held answer whose request the wallet gave up on goes now (to nobody),
      // so that the count of those still held stays true; a held request whose
      // client gave up meets its fate (done now, never, or at a later step).
      const size_t held = heldAnswers(), waiting = waitingStalls();
      if (held + waiting > 0 && kit::net::HttpSession::outstanding() < held + waiting) {
        if (held > 0) {
          gateway.control(kit::Value::object({{"release", true}, {"state", false}}));
          lateReleased_ += held;
        }
        for (auto& st : stalls_) {
          if (st.resolved || st.clientGone) continue;
          st.clientGone = true;
          if (st.fate == Fate::AtTheGiveUp) resolveStall(st, true);
          if (st.fate == Fate::Never) resolveStall(st, false);
        }
        continue;
      }
      const bool out = kit::net::HttpSession::outstanding() > 0;
      if (out) lastBusy = vclock.now();
      const auto next = loop.nextDeadline();
      if (!out) {
        if (!next) break;
        if (wait >= 0 && *next > start + std::chrono::milliseconds(static_cast<int64_t>(wait * 1000))) break;
        if (wait < 0 && *next > lastBusy + kQuiet) break;
      }
      if (!next) {
        ADD_FAILURE() << "a request is out with nothing to end it";
        break;
      }
      vclock.advance(std::max(*next - vclock.now(), kit::Clock::Duration::zero()));
    }
    if (guard == kQuiesceSteps) ADD_FAILURE() << "the wallet was still busy after " << kQuiesceSteps << " steps";
    readJournal();
  }
  static constexpr int kQuiesceSteps = 20000;

  void collectSaid() {
    for (const auto& v : driver.findAll<kit::ui::View>()) {
      const std::string text = v->displayedText();
      if (text.empty()) continue;
      if (auto at = startTexts_.find(v.get()); at != startTexts_.end() && at->second == text) continue;
      said_.insert(text);
    }
    if (walkHost_)
      for (size_t i = heardSeen_; i < walkHost_->heard.size(); ++i) said_.insert("heard:" + walkHost_->heard[i].code);
    for (size_t i = resultsSeen_; i < results.size(); ++i)
      said_.insert(results[i].name + ":" + results[i].userInfo["responseCode"].textOr(""));
  }
  bool saidText(const std::string& part) const {
    return std::any_of(said_.begin(), said_.end(), [&](const std::string& t) { return t.find(part) != std::string::npos; });
  }

  // Answers the gateway holds now: this step's "late" ones not let go yet.
  size_t heldAnswers() {
    readJournal();
    const auto late = static_cast<size_t>(std::count_if(
        requests_.begin(), requests_.end(), [](const kit::Value& r) { return r["rule"].textOr("") == "late"; }));
    return late - lateReleased_;
  }

  // The journal's lines since the last read (whole lines only).
  void readJournal() {
    std::ifstream in(gateway.journalFile());
    in.seekg(journalAt_);
    std::string line;
    while (std::getline(in, line)) {
      if (in.eof()) break;  // a line still being written
      journalAt_ = in.tellg();
      auto parsed = kit::Value::parseJson(line);
      if (!parsed.ok()) continue;
      const kit::Value entry = parsed.value();
      requests_.push_back(entry);
      const std::string rule = entry["rule"].textOr("");
      if (rule == "stall") {
        // Held before its work: its fate drawn as it arrives.
        Stall st;
        st.id = entry["stall"].intOr(-1);
        st.service = entry["service"].textOr("");
        st.fate = drawFate();
        st.arrivedStep = stepNo_;
        st.resumeStep = stepNo_ + (st.fate == Fate::NextStep ? 1 : 2 + static_cast<int>(late_() % 3));
        stalls_.push_back(st);
        stallNotes_.push_back(st.service + " held (" + name(st.fate) + ")");
      }
      // A held request is journalled again when its work is done or let go.
      if (entry["service"].textOr("") == service::kWithdraw && rule != "resumed" && rule != "abandoned") {
        ++withdrawalsSent_;
        const auto body = kit::Value::parseJson(entry["body"].textOr("")).valueOr(kit::Value());
        const std::string id = body["requestId"].textOr(""), partner = entry["partner"].textOr("");
        auto [at, fresh] = idOwner_.try_emplace(id, partner);
        if (!fresh && at->second != partner)
          fail("a withdrawal of member " + partner + " went with the request id of member " + at->second);
      }
    }
  }

  // Held answers go, the rules end; the gateway's state.
  kit::Value release() {
    const kit::Value state = gateway.control(kit::Value::object({{"rules", kit::Value::array()}, {"release", true}}));
    readJournal();
    return state;
  }

  // The withdrawal tapped this step, read by what the app then said.
  void afterWithdrawTap() {
    if (withdrawTap_.empty()) return;
    auto& in = withdrawals_[withdrawTap_];
    auto undo = [&] {
      if (newIntent_) {
        --in.total;
        in.unresolved = false;
      }
    };
    if (saidText("提现申请已提交")) {
      ++in.done;
      in.unresolved = false;
    } else if (saidText("上一笔相同的提现已受理")) {
      // The earlier one went through; this tap sent nothing.
      undo();
      if (in.unresolved) ++in.done;
      in.unresolved = false;
    } else if (saidText("上一笔相同的提现结果确认中") || withdrawalsSent_ == 0) {
      undo();  // nothing sent
    } else if (saidText("提现结果确认中")) {
      in.unresolved = true;
    } else {
      // What the host heard, when the screen's word was not read (the app
      // ended right after).
      std::string heard;
      for (size_t i = resultsSeen_; i < results.size(); ++i)
        if (results[i].name == QvoPaySDK::kQvoWithDrawResultNotification)
          heard = results[i].userInfo["responseCode"].textOr("");
      if (heard.empty() || heard == Settlement::kUnknownCode) return;
      if (heard == code::kSuccess || heard == code::kFurtherStep) {
        ++in.done;
      } else {
        ++in.failed;
      }
      in.unresolved = false;
    }
  }

  // ---- Checks

  void checkStep(const kit::Value& before, const kit::Value& after, bool quiet) {
    // The host's hearing against the gateway's orders.
    for (size_t i = heardSeen_; walkHost_ && i < walkHost_->heard.size(); ++i) {
      const auto& h = walkHost_->heard[i];
      everHeard_.push_back(h);
      const std::string st = orderOf(after, h.merchantOrderNo)["state"].textOr("(none)");
      if (h.code == code::kCancelled && st == "paid")
        fail("the host heard 10086 (left, unpaid) for order " + h.merchantOrderNo + ", which the gateway charged");
      if (h.code == code::kSuccess && st != "paid")
        fail("the host heard paid for order " + h.merchantOrderNo + ", which the gateway has " + st);
      if (h.code == code::kCancelled) leftSaidStep_[h.merchantOrderNo] = stepNo_;
    }
    // Told unpaid ("10086", 支付失败) after every payment the member confirmed
    // of an order, or 充值失败 of a recharge: the gateway must not charge it
    // later (a request's late work) with nothing confirmed since.
    if (walkHost_ && !walkHost_->merchantOrderNo.empty() && said_.count("支付失败"))
      leftSaidStep_[walkHost_->merchantOrderNo] = stepNo_;
    for (const auto& vc : navi->viewControllers())
      if (auto* c = dynamic_cast<ChoosePayModeViewController*>(vc.get()); c && c->comFrom == "Recharge" && saidText("充值失败"))
        rechargeFailSaidStep_[c->model.mergeId.textOr("")] = stepNo_;
    for (const auto& [id, order] : after["orders"].members()) {
      if (order["state"].textOr("") != "paid" || before["orders"][id]["state"].textOr("") == "paid") continue;
      const std::string no = order["merchantOrderNo"].textOr("");
      const bool recharge = order["kind"].textOr("") == "recharge";
      const auto& told = recharge ? rechargeFailSaidStep_ : leftSaidStep_;
      const auto& tapped = recharge ? rechargeTapStep_ : lastTapStep_;
      const std::string key = recharge ? id : no;
      const auto at = told.find(key);
      const auto tap = tapped.find(key);
      if (at != told.end() && (tap == tapped.end() || at->second >= tap->second))
        fail(std::string(recharge ? "recharge " + id + " was said failed" : "order " + no + " was told unpaid") +
             " at step " + std::to_string(at->second) + ", after every payment confirmed, and the gateway " +
             (recharge ? "credited" : "charged") + " it at step " + std::to_string(stepNo_));
    }
    // No failure shown for the order of the flow when the gateway charged it.
    if (walkHost_ && !walkHost_->merchantOrderNo.empty() && saidText("支付失败") &&
        orderOf(after, walkHost_->merchantOrderNo)["state"].textOr("") == "paid")
      fail("\"支付失败\" shown for order " + walkHost_->merchantOrderNo + ", which the gateway charged");
    for (const auto& vc : navi->viewControllers())
      if (auto* c = dynamic_cast<ChoosePayModeViewController*>(vc.get()); c && c->comFrom == "Recharge")
        if (saidText("充值失败") && mergedState(after, c->model.mergeId.textOr("")) == "paid")
          fail("\"充值失败\" shown for a recharge the gateway credited");
    // Withdrawals: at most once each, and none said done that was not made.
    for (const auto& [key, in] : withdrawals_) {
      const size_t bar = key.find('|'), bar2 = key.rfind('|');
      const std::string who = key.substr(0, bar), tail = key.substr(bar + 1, bar2 - bar - 1);
      const int64_t cents = std::stoll(key.substr(bar2 + 1));
      const int lines = withdrawalLines(after, who, tail, cents);
      if (lines > in.total)
        fail("member " + who + "'s withdrawal of " + cents2(cents) + " was made " + std::to_string(lines) +
             " times for " + std::to_string(in.total) + " confirmed");
      if (in.done > lines)
        fail("a withdrawal of " + cents2(cents) + " was said made " + std::to_string(in.done) + " times; made " +
             std::to_string(lines));
    }
    // A member with nothing left unknown has no earlier withdrawal to ask about.
    if (!unresolvedAtStart_)
      for (const auto& r : requests_)
        if (r["service"].textOr("") == service::kQueryFlow && r["partner"].textOr("") == member().id &&
            !withdrawTap_.empty())
          fail("member " + member().id + " was asked about an earlier withdrawal it never left unknown");
    // What moved in this step, and what was said of it.
    for (const auto& [id, order] : after["orders"].members())
      if (order["state"].textOr("") == "paid" && before["orders"][id]["state"].textOr("") != "paid")
        moved_.push_back(order["kind"].textOr("") + " " + id + " paid");
    for (const Member* m : {&kMemberA, &kMemberB}) {
      const char* who = m->id.c_str();
      const size_t was = before["members"][who]["withdrawals"].size(), now = after["members"][who]["withdrawals"].size();
      if (now > was) {
        moved_.push_back(std::to_string(now - was) + " withdrawal(s) of " + who);
        // A refusal told in this member's session is the outcome of a
        // request of its own: one the gateway refused so, of that amount.
        // Only a refusal no such request answered tells of one it made.
        std::vector<bool> used(requests_.size(), false);
        for (size_t i = withdrawHeardSeen_; i < withdrawHeard_.size(); ++i) {
          const auto& h = withdrawHeard_[i];
          if (h.member != m->id || h.code == code::kSuccess || h.code == code::kFurtherStep ||
              h.code == Settlement::kUnknownCode)
            continue;
          bool own = false;
          for (size_t r = 0; r < requests_.size() && !own; ++r) {
            const kit::Value& req = requests_[r];
            if (used[r] || req["service"].textOr("") != service::kWithdraw || req["partner"].textOr("") != m->id ||
                req["responseCode"].textOr("") != h.code)
              continue;
            const auto body = kit::Value::parseJson(req["body"].textOr("")).valueOr(kit::Value());
            if (pay::centsOrZero(body["amount"]) != h.cents) continue;
            used[r] = own = true;
          }
          if (!own) fail("a withdrawal the gateway made was told refused (" + h.code + ")");
        }
      }
    }
    sayingUnknown_ = sayingUnknown_ || saidText("确认中") || saidText(":" + Settlement::kUnknownCode) ||
                     saidText("heard:" + Settlement::kUnknownCode);
    sayingDone_ = sayingDone_ || saidText("heard:000") || saidText(":000") || saidText(":111") ||
                  saidText("提现申请已提交") || saidText("充值成功") || saidText("已受理");
    if (quiet) {
      if (!moved_.empty() && !interrupted_ && !sayingUnknown_ && !sayingDone_) {
        std::string what;
        for (const auto& m : moved_) what += (what.empty() ? "" : ", ") + m;
        fail("money moved (" + what + ") and the app said neither done nor 确认中");
      }
      moved_.clear();
      sayingUnknown_ = sayingDone_ = interrupted_ = false;
    }
    // The balance page, when its balances were answered as they are.
    if (auto* page = dynamic_cast<CheckAccountViewController*>(navi->topViewController())) {
      bool answered = false, misbehaved = false;
      for (const auto& r : requests_)
        if (r["service"].textOr("") == service::kQueryAccount) {
          answered = true;
          misbehaved = misbehaved || !r["rule"].isNull() || r["responseCode"].textOr("") != code::kSuccess;
        }
      if (answered && !misbehaved) checkBalanceShown(*page, after);
    }
  }

  void checkBalanceShown(CheckAccountViewController& page, const kit::Value& state) {
    auto label = std::dynamic_pointer_cast<kit::ui::Label>(driver.findByTag(CheckAccountViewController::kBalanceTag,
                                                                             page.view().get()));
    const std::string shown = label ? label->text() : "(no balance)";
    const std::string held = cents2(availableCents(state, member().id));
    if (shown != held) fail("the balance page shows " + shown + "; the gateway holds " + held);
  }

  // A change of the pay password was sent this step: the gateway tells
  // whether it took (its answer may have been lost on the way).
  void learnPassword() {
    if (newPassword_.empty()) return;
    const bool sent = std::any_of(requests_.begin(), requests_.end(), [&](const kit::Value& r) {
      return r["service"].textOr("") == service::kChangePayPassword && r["partner"].textOr("") == member().id;
    });
    if (!sent || !gateway.payPasswordIs(member().id, newPassword_)) return;
    earlierPasswords_[member().id].push_back(passwords_[member().id]);
    passwords_[member().id] = newPassword_;
    newPassword_.clear();
  }

  // Five wrong pay passwords in a row lock it for hours: the member waits
  // them out before settling (the clocks move on together).
  void waitOutALock() {
    const kit::Value locked = gateway.member(member().id)["payPasswordLockedUntil"];
    if (locked.isNull()) return;
    const double until = locked.doubleOr(0);
    const double now = pinnedNow();
    if (until <= now) return;
    clock.advance(std::chrono::milliseconds(static_cast<int64_t>((until - now) * 1000)) + 1min);
    gateway.control(kit::Value::object({{"now", pinnedNow()}}));
    story_.push_back("   member " + member().id + " waits out the pay password's lock");
  }

  // The gateway behaves; the member goes back to each thing left unknown.
  void settleEverything() {
    story_.push_back("-- the gateway answers everything now; the member settles what is unknown");
    drawnFields_.clear();
    kit::Value state = release();
    // What the gateway holds is done now, or never; the channels report.
    stallNotes_.clear();
    reportsDue(true);
    for (auto& st : stalls_)
      if (!st.resolved) {
        st.clientGone = true;
        resolveStall(st, st.fate != Fate::Never);
      }
    if (!stallNotes_.empty()) story_.push_back("   " + join(stallNotes_));
    if (!navi) return;
    navi->popToRootViewControllerAnimated(false);
    quiesce(-1);
    // What was still due (a settlement's query) has run: what it said counts.
    const kit::Value settled = release();
    checkStep(state, settled, true);
    state = settled;
    for (const Member* m : {&kMemberA, &kMemberB}) {
      bool owes = false;
      for (const auto& [key, in] : withdrawals_)
        owes = owes || (in.unresolved && key.rfind(m->id + "|", 0) == 0);
      for (const auto& o : orders_) owes = owes || (o.member == m->id && o.attempted && !heardPaid(o.merchantOrderNo));
      if (!owes && m != &kMemberA) continue;
      if (current_ != m) {
        navi->popToRootViewControllerAnimated(false);
        sdk().logout();
        signIn(*m);
      }
      waitOutALock();
      settleWithdrawals();
      settleOrders();
      if (failures_.empty() && pendingWithdrawalsNow() > 0)
        fail("member " + m->id + "'s wallet still holds " + std::to_string(pendingWithdrawalsNow()) +
             " withdrawal(s) of unknown outcome with the gateway answering");
      // The balance the member then sees is the gateway's.
      beginStep();
      navi->popToRootViewControllerAnimated(false);
      sdk().startCheckAccountWithNaviVC(navi, host, [](bool) {});
      quiesce(-1);
      state = release();
      story_.push_back("   member " + m->id + " looks at the balance: " + saidTextSummary());
      if (auto* page = dynamic_cast<CheckAccountViewController*>(navi->topViewController()))
        checkBalanceShown(*page, state);
      else
        fail("the balance page did not open");
      if (!failures_.empty()) return;
    }
  }

  void settleWithdrawals() {
    // One withdrawal screen for them all, as a member goes through a list.
    WithDrawViewController* entry = nullptr;
    kit::Value before;
    for (auto& [key, in] : withdrawals_) {
      if (!in.unresolved || key.rfind(member().id + "|", 0) != 0) continue;
      const int64_t cents = std::stoll(key.substr(key.rfind('|') + 1));
      beginStep();
      if (!entry) {
        navi->popToRootViewControllerAnimated(false);
        sdk().startWithDrawWithNaviVC(navi, host, [](bool) {});
        quiesce(-1);
        entry = dynamic_cast<WithDrawViewController*>(navi->topViewController());
        if (!entry || !entry->nextButton) return fail("the withdrawal screen did not open");
        before = release();
      }
      driver.clearText(entry->priceTextField.get());
      driver.type(entry->priceTextField.get(), cents2(cents));
      driver.tap(entry->nextButton);
      driver.finishAnimations();
      auto* confirm = dynamic_cast<BalanceWithDrawViewController*>(navi->topViewController());
      if (!confirm) return fail("the withdrawal's confirmation did not open");
      typeBox(*confirm->passwordTextView, passwords_[member().id]);
      withdrawTap_ = key;
      newIntent_ = false;
      withdrawalsSent_ = 0;
      boundFull_ = pendingWithdrawalsNow() >= Unsettled::kBound && !intentPendingNow(*confirm);
      driver.tap(confirm->sureButton);
      quiesce(0);
      afterWithdrawTap();
      checkBound(false);
      const kit::Value after = release();
      story_.push_back("   member " + member().id + " confirms again the withdrawal of " + cents2(cents) + " | gateway: " +
                       requestsSummary() + " | said: " + saidTextSummary());
      checkStep(before, after, true);
      before = after;
      if (in.unresolved) fail("the withdrawal of " + cents2(cents) + " is still unknown with the gateway answering");
      const std::string tail = key.substr(key.find('|') + 1, key.rfind('|') - key.find('|') - 1);
      const int lines = withdrawalLines(after, member().id, tail, cents);
      if (lines != in.total - in.failed)
        fail("withdrawals of " + cents2(cents) + ": " + std::to_string(in.total) + " confirmed, " +
             std::to_string(in.failed) + " refused, " + std::to_string(lines) + " made");
      if (!failures_.empty()) return;
      // Back to the amount for the next.
      const auto& stack = navi->viewControllers();
      if (std::none_of(stack.begin(), stack.end(), [&](const auto& vc) { return vc.get() == entry; }))
        return fail("the withdrawal screen went");
      navi->popToViewController(entry, false);
      driver.finishAnimations();
    }
  }

  // A step of its own: back at the host, the host order's cashier opened and
  // every answer in; `before` the gateway's world as the step began. The
  // cashier, or nullptr when none opened.
  ChoosePayModeViewController* cashierOpened(const HostOrder& order, kit::Value& before) {
    navi->popToRootViewControllerAnimated(false);
    driver.finishAnimations();
    beginStep();
    before = release();
    openCashier(order);
    quiesce(-1);
    return dynamic_cast<ChoosePayModeViewController*>(navi->topViewController());
  }

  void settleOrders() {
    for (const auto& order : orders_) {
      if (order.member != member().id || !order.attempted || heardPaid(order.merchantOrderNo)) continue;
      kit::Value before;
      auto* cashier = cashierOpened(order, before);
      if (!cashier) return fail("the cashier of " + order.merchantOrderNo + " did not open");
      driver.tap(cashier->backButton);
      quiesce(-1);
      const kit::Value after = release();
      story_.push_back("   the cashier of " + order.merchantOrderNo + " opened and left | gateway: " + requestsSummary() +
                       " | said: " + saidTextSummary());
      checkStep(before, after, true);
      const bool paid = orderOf(after, order.merchantOrderNo)["state"].textOr("") == "paid";
      std::string told;
      for (size_t i = heardSeen_; i < walkHost_->heard.size(); ++i) told = walkHost_->heard[i].code;
      // Paid: the host hears it paid. Not paid: "left", or (a payment of it
      // may still be out, as far as the wallet knows: a request's answer never
      // came) not known, and the member pays it again.
      const bool asWanted = paid ? told == code::kSuccess : told == code::kCancelled || told == Settlement::kUnknownCode;
      if (!asWanted)
        fail("leaving the cashier of " + order.merchantOrderNo + (paid ? " (paid)" : " (not paid)") +
             " did not tell the host so (it heard " + (told.empty() ? "nothing" : told) + ")");
      if (!failures_.empty()) return;
      if (!paid && told == Settlement::kUnknownCode) payAgain(order);
      if (!failures_.empty()) return;
    }
  }

  // The order whose payment the wallet could not settle, paid again from the
  // balance (or the saved card when the balance is short): it is paid, once,
  // and the host hears it.
  void payAgain(const HostOrder& order) {
    kit::Value before;
    auto* cashier = cashierOpened(order, before);
    if (!cashier || !cashier->sureButton)
      return fail("the cashier of " + order.merchantOrderNo + " offered no way to pay it again");
    const bool balance = balanceRow(*cashier) != nullptr;
    driver.tap(balance ? balanceRow(*cashier) : cardRow(*cashier));
    driver.tap(cashier->sureButton);
    quiesce(0);
    lastTapStep_[order.merchantOrderNo] = stepNo_;
    if (auto* step = dynamic_cast<PayViewController*>(navi->topViewController())) {
      typeBox(*step->passwordTextView, passwords_[member().id]);
      driver.tap(step->sureButton);
    } else if (auto* card = dynamic_cast<BankCardPayViewController*>(navi->topViewController())) {
      typeBox(*card->passwordTextView, passwords_[member().id]);
      quiesce(0);
      auto* sms = dynamic_cast<BankCardCodePayViewController*>(navi->topViewController());
      if (!sms) return fail("the card's SMS step did not come to pay " + order.merchantOrderNo + " again");
      driver.type(sms->codeTextField.get(), gateway.lastSmsCode());
      driver.tap(sms->sureButton);
    } else {
      return fail("no pay step came to pay " + order.merchantOrderNo + " again");
    }
    quiesce(-1);
    const kit::Value after = release();
    story_.push_back("   " + order.merchantOrderNo + " paid again " + (balance ? "from the balance" : "by card") +
                     " | gateway: " + requestsSummary() + " | said: " + saidTextSummary());
    checkStep(before, after, true);
    if (orderOf(after, order.merchantOrderNo)["state"].textOr("") != "paid" || !heardPaid(order.merchantOrderNo))
      fail("paying " + order.merchantOrderNo + " again did not pay it, or the host did not hear it paid");
  }

  void fail(const std::string& what) { failures_ += "  FAILED: " + what + "\n"; }

  // ---- The gateway's late work

  // A request the gateway holds before its work, and what becomes of it.
  struct Stall {
    int64_t id = -1;
    std::string service;
    Fate fate = Fate::Never;
    int arrivedStep = 0, resumeStep = 0;
    bool clientGone = false;  // the wallet gave up on it (or the app that sent it ended)
    bool resolved = false;    // done or let go
    bool told = false;        // its step spoke of an outcome (done, 确认中), or the app ended
  };
  Fate drawFate() { return weighted(kFates, late_, Fate::Never); }
  bool chanceLate(double p) { return std::uniform_real_distribution<double>(0, 1)(late_) < p; }
  // Held requests whose client may still wait for their answer.
  size_t waitingStalls() const {
    return static_cast<size_t>(
        std::count_if(stalls_.begin(), stalls_.end(), [](const Stall& st) { return !st.resolved && !st.clientGone; }));
  }
  // The gateway does the held request's work now (its answer to whoever
  // still waits), or lets it go undone.
  void resolveStall(Stall& st, bool doWork, bool offTheLoop = false) {
    st.resolved = true;
    // On the gateway's clock of now, as every step's rules.
    const kit::Value doc = kit::Value::object({{"now", pinnedNow()},
                                               {doWork ? "resume" : "abandon", kit::Value::array({kit::Value(st.id)})},
                                               {"state", false}});
    const kit::Value told = offTheLoop ? gateway.controlOffTheLoop(doc) : gateway.control(doc);
    if (doWork && told["resumed"].size() != 1) fail("the gateway did not do the held " + st.service + "'s work");
    // Money its late work moves was spoken of at its step (or the app ended then).
    if (doWork && st.clientGone && st.told) sayingUnknown_ = true;
    stallNotes_.push_back(st.service + " held at step " + std::to_string(st.arrivedStep) +
                          (doWork ? " done now" : " let go undone"));
  }
  bool spokeOfAnOutcome() const {
    return saidText("确认中") || saidText(":" + Settlement::kUnknownCode) || saidText("heard:000") ||
           saidText(":000") || saidText(":111") || saidText("提现申请已提交") || saidText("充值成功") ||
           saidText("已受理");
  }
  static std::string join(const std::vector<std::string>& parts) {
    std::string out;
    for (const auto& p : parts) out += (out.empty() ? "" : "; ") + p;
    return out;
  }

  // ---- Readings

  kit::Value orderOf(const kit::Value& state, const std::string& merchantOrderNo) const {
    for (const auto& [id, order] : state["orders"].members())
      if (order["merchantOrderNo"].textOr("") == merchantOrderNo) return order;
    return {};
  }
  std::string mergedState(const kit::Value& state, const std::string& mergeId) const {
    return mergeId.empty() ? "" : state["orders"][mergeId]["state"].textOr("");
  }
  int64_t availableCents(const kit::Value& state, const std::string& who) const {
    for (const auto& a : state["members"][who]["accounts"].items())
      if (a["type"].intOr(0) == 1) return a["cents"].intOr(0);
    return -1;
  }
  int withdrawalLines(const kit::Value& state, const std::string& who, const std::string& tail, int64_t cents) const {
    int n = 0;
    for (const auto& w : state["members"][who]["withdrawals"].items())
      if (w["cents"].intOr(-1) == cents && w["opposite"].textOr("").find(tail) != std::string::npos) ++n;
    return n;
  }
  // A withdrawal's key: the member, the card's last four digits ("尾号1234"), the cents.
  std::string intentKey(const std::string& bankNum, int64_t cents) const {
    std::string tail;
    for (char c : bankNum)
      if (c >= '0' && c <= '9') tail += c;
    return member().id + "|" + tail + "|" + std::to_string(cents);
  }

  // ---- The story

  std::string saidTextSummary() const {
    static const std::vector<std::string> notable = {"确认中", "失败", "已受理", "成功", "不正确", "已支付", "请求服务器失败",
                                                     "繁忙", "拒绝", "提现申请已提交", "heard:", "Notification:"};
    std::string out;
    for (const auto& t : said_)
      for (const auto& n : notable)
        if (t.find(n) != std::string::npos) {
          out += (out.empty() ? "" : "; ") + t;
          break;
        }
    return out.empty() ? "(nothing)" : out;
  }
  // This step's requests: each service, and how the gateway misbehaved.
  std::string requestsSummary() const {
    std::string gw;
    std::map<std::string, size_t> seen;  // requests of each service so far: the rule each met
    for (const auto& r : requests_) {
      const std::string rule = r["rule"].textOr(""), service = r["service"].textOr("?");
      const size_t nth = seen[service]++;
      std::string field;
      if (auto at = drawnFields_.find(service); rule == "code" && at != drawnFields_.end() && nth < at->second.size())
        field = at->second[nth];
      gw += (gw.empty() ? "" : ", ") + service +
            (rule.empty() || rule == "delay" ? "" : "=" + (rule == "code" ? r["responseCode"].textOr("") + field : rule));
    }
    return gw.empty() ? "(nothing)" : gw;
  }
  void tell(int step, const std::string& where, const std::string& what) {
    std::string gw = requestsSummary();
    if (!stallNotes_.empty()) gw += " [" + join(stallNotes_) + "]";
    char head[16];
    std::snprintf(head, sizeof head, "#%02d ", step);
    story_.push_back(head + member().id + " on the " + where + ": " + what + " | gateway: " + gw + " | said: " + saidTextSummary());
  }

  // rng_ draws what the walk drew before it was widened, in the same order;
  // wide_ the widened walk's own draws, so that a seed walked without them
  // walks as it did; backWays_ how each back is taken, drawn apart so that
  // the seeds walked before it still tell their stories.
  std::mt19937_64 rng_, wide_, backWays_;
  enum class BackWay { Tap, DoubleTap, Escape, DoubleEscape };
  BackWay pickBackWay() {
    static const std::vector<BackWay> kWays = {BackWay::Tap,    BackWay::Tap,         BackWay::DoubleTap,
                                               BackWay::Escape, BackWay::DoubleEscape};
    return kWays[std::uniform_int_distribution<size_t>(0, kWays.size() - 1)(backWays_)];
  }
  static const char* backWayName(BackWay way) {
    switch (way) {
      case BackWay::Tap: return "";
      case BackWay::DoubleTap: return " (a double tap)";
      case BackWay::Escape: return " (Escape)";
      case BackWay::DoubleEscape: return " (Escape twice)";
    }
    return "";
  }
  // The late work's own draws, so that a seed walked without them walks as it did.
  std::mt19937_64 late_;
  // The outside channels' own draws, likewise.
  std::mt19937_64 outside_;
  template <class T>
  T pickOut(const std::vector<T>& from) {
    return from[std::uniform_int_distribution<size_t>(0, from.size() - 1)(outside_)];
  }
  bool chanceOut(double p) { return std::uniform_real_distribution<double>(0, 1)(outside_) < p; }
  template <class T>
  const T& pick(const std::vector<T>& from) {
    return from[std::uniform_int_distribution<size_t>(0, from.size() - 1)(rng_)];
  }
  bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(rng_) < p; }
  template <class T>
  T pickWide(const std::vector<T>& from) {
    return from[std::uniform_int_distribution<size_t>(0, from.size() - 1)(wide_)];
  }
  bool chanceWide(double p) { return std::uniform_real_distribution<double>(0, 1)(wide_) < p; }
  const Member& member() const { return *current_; }

  uint64_t seed_ = 0;
  bool widened_ = true;
  bool lateWork_ = true;
  bool channels_ = true;
  // The channels' reports still to come: the merged order, the step.
  std::vector<std::pair<std::string, int>> reports_;
  // Every withdrawal result: the member whose session it was told in, its
  // code and amount; those before this step's.
  struct WithdrawHeard {
    std::string member, code;
    int64_t cents = 0;
  };
  std::vector<WithdrawHeard> withdrawHeard_;
  size_t withdrawHeardSeen_ = 0;
  bool watchingWithdrawals_ = false;
  // Steps walked (the settling's included), by which the late work is timed.
  int stepNo_ = 0;
  std::vector<Stall> stalls_;
  std::vector<std::string> stallNotes_;  // this step's, for the story
  bool resumedThisStep_ = false;         // late work was done as this step began
  // By host order: the step of the last payment confirmed, and of the last
  // "10086" heard or 支付失败 said. By recharge order: the same of its code's
  // confirmation and of 充值失败.
  std::map<std::string, int> lastTapStep_, leftSaidStep_, rechargeTapStep_, rechargeFailSaidStep_;
  int64_t wallMs_ = 0;
  int64_t gatewayOffsetMs_ = 0;  // the gateway's clock against the app's
  // Each member's pay password as the gateway holds it, the ones it had
  // before, and the one a change on screen is setting.
  std::map<std::string, std::string> passwords_;
  std::map<std::string, std::vector<std::string>> earlierPasswords_;
  std::string newPassword_;
  int batches_ = 0;  // many-withdrawal steps walked
  // What each member's wallet kept unsettled when its session ended.
  std::map<std::string, std::set<std::string>> keptBy_;
  bool boundFull_ = false;  // the tapped withdrawal met the wallet's bound
  bool holdAtTap_ = false;   // this step's tap is answered to nobody: the app ends first
  bool holding_ = false;     // the gateway holds every answer now
  // The merged order each drawn answer of the step carries, per service in
  // the order its requests meet them ("" for none), for the story.
  std::map<std::string, std::vector<std::string>> drawnFields_;
  const Member* current_ = &kMemberA;
  std::shared_ptr<WalkHost> walkHost_;
  std::vector<HostOrder> orders_;
  std::vector<WalkHost::Heard> everHeard_;      // by every host of the seed's runs
  std::map<std::string, Intents> withdrawals_;  // by member, card and cents
  std::vector<std::string> story_;
  std::string failures_;
  // This step: the texts seen, the results posted and heard, the requests sent.
  std::set<std::string> said_;
  std::vector<std::shared_ptr<kit::ui::View>> startViews_;  // held, so that their addresses stay theirs
  std::map<const kit::ui::View*, std::string> startTexts_;
  size_t resultsSeen_ = 0, heardSeen_ = 0;
  std::vector<kit::Value> requests_;
  size_t lateReleased_ = 0;  // of this step's "late" answers, those let go
  std::streamoff journalAt_ = 0;
  std::map<std::string, std::string> idOwner_;  // withdrawal request id -> member
  // The withdrawal confirmed this step (its key), whether it was a new one,
  // how many withdraw requests went.
  std::string withdrawTap_;
  bool newIntent_ = false;
  int withdrawalsSent_ = 0;
  bool unresolvedAtStart_ = false;
  bool toldUnknown_ = false;  // the last step said 确认中
  // Since the last quiet step: what moved and what was said.
  std::vector<std::string> moved_;
  bool sayingUnknown_ = false, sayingDone_ = false, interrupted_ = false;

 public:
  // Runs seeds [first, first + count); every failing one is reported.
  void walkSeeds(uint64_t first, uint64_t count) {
    for (uint64_t s = first; s < first + count; ++s) {
      const std::string story = walk(s);
      if (!story.empty()) ADD_FAILURE() << story;
    }
  }
};

// Seeds that once failed, walked as they were then (before the widened
// draws), with what they showed:
// 1016, 1095, 1171, 1194, 1253 a withdrawal said 确认中 (its answer late or
//   lost), then the app restarted or the member signed in again: the same
//   withdrawal confirmed again went under a new id and was made twice;
// 1133 the same for the second member of the device;
// 1220 a balance payment charged, its settlement unanswered (确认中), back to
//   the cashier, whose new order request met a busy channel: leaving it told
//   the host "10086" and showed 支付失败！ for the charged order;
// 1277 a balance payment whose answer was lost, sent again by the transport
//   and answered 订单已支付: shown as such, the host told nothing it acts on.
constexpr uint64_t kFixedSeedsBeforeWidening[] = {1016, 1095, 1133, 1171, 1194, 1220, 1253, 1277};
// Seeds of the widened walk that once failed, with what they showed:
// 1063 a balance payment charged, its settlement unanswered (确认中), back to
//   the cashier, whose new order request was refused with merged order 0:
//   leaving it told the host "10086" and showed 支付失败！ for the charged order;
// 2243 with the gateway's clock 30 s behind the app's, a withdrawal whose
//   answer never came (the app ended first) was confirmed again after the
//   restart with a mistyped password: the statement missed its line, its id
//   met "req01" and was let go, the mistyped one went under a new id, and the
//   right one after it moved the money a second time;
// 1065 a withdrawal answered late, a restart, the pay password changed, the
//   gateway's clock 2 s behind: confirmed again with the new password it went
//   under a new id and was made twice;
// 1281, 1051, 1235 a withdrawal left unknown and confirmed again with a
//   mistyped password in the same run went as a withdrawal of its own: the
//   first was then taken for an earlier one the member never left, or one of
//   the two ids was forgotten at a restart, or never settled;
// 1482 with the gateway's clock 4 min ahead of the app's, a withdrawal made
//   and said made, then the same amount again, its answer unreadable: the
//   first one's statement line was taken for the second's, which was said
//   made though it never was;
// 1041 with fifty withdrawals unknown, the fifty-first went (the wallet then
//   holds more than it keeps, and a restart forgets the oldest).
constexpr uint64_t kFixedSeeds[] = {1063, 2243, 1065, 1281, 1051, 1235, 1482, 1041};
// Seeds of the walk with the gateway's late work that once failed, with what
// they showed:
// 1047, 1053, 1162, 1215 a balance payment whose work the gateway did only
//   after the wallet had given up: the order's state, asked meanwhile, said
//   unpaid and the step said 支付失败 (the host heard merge01, or 10086 on
//   leaving), and the gateway charged the order a step or more later;
// 1220 an order paid, its settlement unanswered (确认中), opened again: the
//   order answer 订单已支付 was taken as the payment settled though nobody had
//   told the host; after a restart leaving that cashier told 10086 for the
//   charged order;
// 1027 the late work of a payment done as a step began, the step's next tap
//   answered with a refusal no gateway gives a paid order (the walk drew the
//   step's answers before the work: it now draws them after).
// 4100 a balance payment accepted, its settlement due two seconds later;
//   meanwhile the member signed out and in and opened another order's
//   cashier: the settlement of the first order, paid, was posted into the
//   second order's flow, whose host took it for its own and said it paid.
// 5563 the same, the member signed out and in before that settlement: it was
//   taken as settled though no host heard it, and after restarts a cashier of
//   that order whose own order answer said nothing told 10086 for it.
// 7545 an order answer drawn as "订单已支付" naming the merged order of the
//   member's earlier order, paid: the walk's own lie (no gateway names another
//   host order's merged order so), and the cashier left told that order paid.
// 35505 member 880777's withdrawal refused for its wrong pay password while
//   the late work of member 880001's earlier withdrawal was done: the walk's
//   judge took the refusal for the outcome of the withdrawal made.
constexpr uint64_t kFixedLateWorkSeeds[] = {1047, 1053, 1162, 1215, 1220, 1027, 4100, 5563, 7545, 35505};

// Seeds of the walk with the outside channels and the reopened paid orders
// that once failed, with what they showed:
// 1024, 1049, 1080 an order paid from the balance and heard paid, opened
//   again and answered 订单已支付 naming no merged order, or merged order 0,
//   in a cashier that knew no payment of it (after a restart): leaving it
//   told the host "10086" and showed 支付失败！ for the charged order.
constexpr uint64_t kFixedChannelSeeds[] = {1024, 1049, 1080};

TEST_F(MoneyWalkTest, FixedSeedsKeepTheLedgerHonest) {
  for (uint64_t seed : kFixedSeedsBeforeWidening) {
    const std::string story = walk(seed, Draws::BeforeWidening);
    EXPECT_TRUE(story.empty()) << story;
  }
  for (uint64_t seed : kFixedSeeds) {
    const std::string story = walk(seed, Draws::Widened);
    EXPECT_TRUE(story.empty()) << story;
  }
  for (uint64_t seed : kFixedLateWorkSeeds) {
    const std::string story = walk(seed, Draws::LateWork);
    EXPECT_TRUE(story.empty()) << story;
  }
  for (uint64_t seed : kFixedChannelSeeds) {
    const std::string story = walk(seed);
    EXPECT_TRUE(story.empty()) << story;
  }
}

// The drawn seeds, in parts that ctest runs apart: kDrawnSeeds from
// kFirstDrawnSeed, or as many as VT_MONEY_WALK_SEEDS says from
// VT_MONEY_WALK_FIRST_SEED (by hand: more seeds than CI has time for).
class MoneyWalkSeeds : public MoneyWalkTest, public ::testing::WithParamInterface<uint64_t> {};
constexpr uint64_t kFirstDrawnSeed = 1000;
constexpr uint64_t kDrawnSeeds = 240;
constexpr uint64_t kParts = 6;
uint64_t fromEnvironment(const char* name, uint64_t fallback) {
  const char* text = std::getenv(name);
  if (!text || !*text) return fallback;
  char* end = nullptr;
  const unsigned long long value = std::strtoull(text, &end, 10);
  return end && *end == '\0' ? value : fallback;
}
TEST_P(MoneyWalkSeeds, DrawnWalksKeepTheLedgerHonest) {
  const uint64_t seeds = fromEnvironment("VT_MONEY_WALK_SEEDS", kDrawnSeeds);
  const uint64_t first = fromEnvironment("VT_MONEY_WALK_FIRST_SEED", kFirstDrawnSeed);
  const uint64_t perPart = (seeds + kParts - 1) / kParts;
  const uint64_t from = GetParam() * perPart;
  if (from < seeds) walkSeeds(first + from, std::min(perPart, seeds - from));
}
INSTANTIATE_TEST_SUITE_P(Parts, MoneyWalkSeeds, ::testing::Range<uint64_t>(0, kParts));

}  // namespace
}  // namespace wallet
