#pragma once
// The money walk's world: the application's runs (launched, restarted, ended
// midway or in an outside channel, its member signed out and in), the host
// screen that hears the wallet's results, the gateway stand-in with the
// step's drawn misbehaviours, its late work and its journal, the clock, what
// the screens said, the member's pay passwords, and the story of a seed. The
// roads build on it: the payments of orders and top-ups
// (MoneyWalkPayments.h), the withdrawals (MoneyWalkWithdrawals.h); the walk
// itself, its judge and its seeds are MoneyWalkTest.cpp. Test code: main
// thread, virtual clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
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

namespace wallet::moneywalk {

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
inline const char* name(Act a) {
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
inline kit::Value ruleFor(const std::string& service, Gw b, const std::string& refusal = "risk01",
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
inline const char* name(Fate f) {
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
// channels came, as it drew before every cashier mode went through them
// (with a member change while a question is out and a restart between a
// hand-off and its answer), or everything.
enum class Draws { BeforeWidening, Widened, LateWork, Channels, HandOffs };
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


struct Member {
  std::string id, signKey, cipherKey;
};
const Member kMemberA{DemoMember::kMemberId, DemoMember::kSignKey, DemoMember::kCipherKey};
const Member kMemberB{testing::SecondMember::kMemberId, testing::SecondMember::kSignKey,
                      testing::SecondMember::kCipherKey};

inline std::string cents2(int64_t cents) {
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

// ---- The world

class MoneyWalkWorld : public testing::PayTest {
 protected:
  // Everything of a seed before its first step: the draws (`draws`: as the
  // walk drew at that widening), the gateway's world and the second member,
  // no wallet file on the device, the calendar at the seed's day, the
  // application launched with the first member.
  void beginSeed(uint64_t seed, Draws draws) {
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
    lateWork_ = draws == Draws::LateWork || draws == Draws::Channels || draws == Draws::HandOffs;
    channels_ = draws == Draws::Channels || draws == Draws::HandOffs;
    handOffs_ = draws == Draws::HandOffs;
    outside_.seed(seed ^ 0x2545f4914f6cdd1dULL);
    turns_.seed(seed ^ 0xbf58476d1ce4e5b9ULL);
    withdrawHeard_.clear();
    withdrawHeardSeen_ = 0;
    rng_.seed(seed);
    wide_.seed(seed ^ 0x9e3779b97f4a7c15ULL);
    backWays_.seed(seed ^ 0x5851f42d4c957f2dULL);
    late_.seed(seed ^ 0xd1b54a32d192ed03ULL);
    stalls_.clear();
    stallNotes_.clear();
    stepNo_ = 0;
    story_.clear();
    failures_.clear();
    moved_.clear();
    keptBy_.clear();
    passwords_ = {{kMemberA.id, DemoMember::kPayPassword}, {kMemberB.id, DemoMember::kPayPassword}};
    earlierPasswords_.clear();
    newPassword_.clear();
    sayingUnknown_ = sayingDone_ = interrupted_ = toldUnknown_ = false;
    seedBegins();
    gatewayOffsetMs_ = widened_ ? pickWide(kGatewayOffsetsMs) : 0;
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
  }
  // A seed begins: what a road keeps of a seed starts afresh.
  virtual void seedBegins() {}
  // The step's tap on the screen on top, going on (the walk's own, over
  // every road's screens): what it was.
  virtual std::string forward(ViewController* top) = 0;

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

  // ---- Drawing the gateway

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

  // ---- The pay password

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
    // What the roads keep of a step begins afresh (the channels' reports
    // whose step has come reach the gateway).
    stepBegins();
    // The late work whose step has come is done now, its client long gone.
    resumedThisStep_ = false;
    for (auto& st : stalls_)
      if (!st.resolved && st.clientGone && st.fate != Fate::Never && st.resumeStep <= stepNo_) {
        resolveStall(st, true);
        resumedThisStep_ = true;
      }
  }
  // A step begins: what a road keeps of its step starts afresh.
  virtual void stepBegins() {}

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
      journalled(entry, rule);
    }
  }
  // A request the gateway journalled (its rule: how it met the step's draws).
  virtual void journalled(const kit::Value& entry, const std::string& rule) {}

  // Held answers go, the rules end; the gateway's state.
  kit::Value release() {
    const kit::Value state = gateway.control(kit::Value::object({{"rules", kit::Value::array()}, {"release", true}}));
    readJournal();
    return state;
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
  // The outside channels' own draws, likewise; and the turns the walk takes
  // with hand-offs (a member change while a question is out, a restart
  // between a hand-off and its answer).
  std::mt19937_64 outside_, turns_;
  bool chanceTurn(double p) { return std::uniform_real_distribution<double>(0, 1)(turns_) < p; }
  template <class T>
  T pickTurn(const std::vector<T>& from) {
    return from[std::uniform_int_distribution<size_t>(0, from.size() - 1)(turns_)];
  }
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
  // Every cashier mode through every channel, a member change while a
  // question is out, a restart between a hand-off and its answer.
  bool handOffs_ = true;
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
  int64_t wallMs_ = 0;
  int64_t gatewayOffsetMs_ = 0;  // the gateway's clock against the app's
  // Each member's pay password as the gateway holds it, the ones it had
  // before, and the one a change on screen is setting.
  std::map<std::string, std::string> passwords_;
  std::map<std::string, std::vector<std::string>> earlierPasswords_;
  std::string newPassword_;
  // What each member's wallet kept unsettled when its session ended.
  std::map<std::string, std::set<std::string>> keptBy_;
  bool holdAtTap_ = false;   // this step's tap is answered to nobody: the app ends first
  bool holding_ = false;     // the gateway holds every answer now
  // The merged order each drawn answer of the step carries, per service in
  // the order its requests meet them ("" for none), for the story.
  std::map<std::string, std::vector<std::string>> drawnFields_;
  const Member* current_ = &kMemberA;
  std::shared_ptr<WalkHost> walkHost_;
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
  bool toldUnknown_ = false;  // the last step said 确认中
  // Since the last quiet step: what moved and what was said.
  std::vector<std::string> moved_;
  bool sayingUnknown_ = false, sayingDone_ = false, interrupted_ = false;
};

}  // namespace wallet::moneywalk
