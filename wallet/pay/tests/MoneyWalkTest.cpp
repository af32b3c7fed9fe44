// A seeded walk of the money roads, through the real wallet screens against
// the gateway stand-in, on the virtual clock. Each seed draws what a member
// does (book and pay from the balance or a saved card, leave and reopen the
// cashier, recharge, withdraw, look at the balance, restart the application,
// sign out and in, also as another member, let time pass) and what the
// gateway does with each request (answer, refuse, its own error "sys01", a
// busy channel, an empty body, HTML, the connection dropped before or after
// the work, the answer held past the wallet's time-out). After each step the
// gateway's own ledger (its orders, balances and withdrawals) is the judge:
// - money moves at most once for each thing the member confirmed;
// - the host never hears "10086" for an order the gateway charged, and no
//   failure is shown for it; a success it hears is one the gateway made;
// - money the gateway moved is said done or said not yet known (确认中), never
//   failed and never nothing;
// - with the gateway behaving again, what the member does next settles every
//   unknown (the same withdrawal confirmed again, the order's cashier opened
//   and left), and the balance page then shows the gateway's balance.
// A failing seed prints its steps; it then joins kFixedSeeds.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "kit/foundation/Keychain.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/RunLoop.h"
#include "kit/net/HttpSession.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/Animator.h"
#include "kit/ui/Keyboard.h"
#include "kit/ui/Label.h"
#include "wallet/account/CheckAccountViewController.h"
#include "wallet/core/GatewayServices.h"
#include "wallet/core/QvoPaySingleton.h"
#include "wallet/core/Settlement.h"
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
                 Restart, SignOutIn, TimePasses };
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
  }
  return "?";
}

enum class Gw { Answer, Refuse, Sys01, Busy, Empty, Html, Drop, Lost, TimeOut };
const std::vector<Gw> kMisbehaviours = {Gw::Refuse, Gw::Sys01, Gw::Busy, Gw::Empty,
                                       Gw::Html,   Gw::Drop,  Gw::Lost, Gw::TimeOut};

// The stand-in's rule for one request that meets the behaviour.
kit::Value ruleFor(const std::string& service, Gw b) {
  kit::Value rule = kit::Value::object({{"service", service}, {"times", 1}});
  auto code = [&](const char* c, const char* msg) {
    rule.set("mode", "code");
    rule.set("responseCode", c);
    rule.set("responseMsg", msg);
  };
  switch (b) {
    case Gw::Answer: rule.set("mode", "delay"); rule.set("delay_ms", 0); break;
    case Gw::Refuse: code("risk01", "交易被拒绝"); break;
    case Gw::Sys01: code("sys01", "系统繁忙"); break;
    case Gw::Busy: code("channel111", "网络繁忙，请稍后再试；"); break;
    case Gw::Empty: rule.set("mode", "empty"); break;
    case Gw::Html: rule.set("mode", "nonjson"); break;
    case Gw::Drop: rule.set("mode", "drop"); break;  // no work done
    case Gw::Lost: rule.set("mode", "lost"); break;  // the work done, the answer lost
    case Gw::TimeOut: rule.set("mode", "late"); break;  // the work done, answered after the wallet gave up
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
  // Walks one seed; empty when every check held, else its steps and what failed.
  std::string walk(uint64_t seed) {
    seed_ = seed;
    rng_.seed(seed);
    orders_.clear();
    everHeard_.clear();
    withdrawals_.clear();
    story_.clear();
    failures_.clear();
    idOwner_.clear();
    moved_.clear();
    sayingUnknown_ = sayingDone_ = interrupted_ = toldUnknown_ = false;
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
    kit::Value before = release();
    for (int step = 1; step <= kSteps && failures_.empty(); ++step) {
      const Act act = drawAction();
      const bool quiet = chance(0.7);
      drawRules(act, before);
      beginStep();
      const std::string where = screenName(navi->topViewController());
      const std::string what = perform(act);
      quiesce(quiet ? -1 : 1);
      afterWithdrawTap();
      toldUnknown_ = saidText("确认中");
      const kit::Value after = release();
      tell(step, where, what);
      checkStep(before, after, quiet || act == Act::Restart || act == Act::SignOutIn);
      before = after;
    }
    if (failures_.empty()) settleEverything();
    end();
    if (failures_.empty()) return {};
    std::ostringstream out;
    out << "seed " << seed << ":\n";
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
  }
  // The process ends: its screens, its timers and what it kept in memory go;
  // its files stay.
  void end() {
    endApp();
    walkHost_.reset();
  }
  void restart() {
    const Member& m = *current_;
    end();
    launch(m);
    interrupted_ = true;
  }
  // As the application signs a user out (the wallet forgets the member) and
  // another one, or the same, in.
  void signOutAndIn() {
    navi->popToRootViewControllerAnimated(false);
    driver.finishAnimations();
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
    } else if (auto* cashier = dynamic_cast<ChoosePayModeViewController*>(top)) {
      options.push_back({Act::Back, 6});
      if (cashier->sureButton) {
        if (balanceRow(*cashier)) options.push_back({Act::PayBalance, 8});
        if (cardRow(*cashier)) options.push_back({Act::PayCard, 6});
      }
    } else if (dynamic_cast<BaseViewController*>(top)) {
      // Told that the result is being confirmed, a member mostly leaves.
      if (toldUnknown_) options.insert(options.end(), {{Act::Forward, 3}, {Act::Back, 10}});
      else options.insert(options.end(), {{Act::Forward, 10}, {Act::Back, 5}});
    } else {
      options.push_back({Act::Back, 10});
    }
    int total = 0;
    for (const auto& o : options) total += o.second;
    int at = std::uniform_int_distribution<int>(0, total - 1)(rng_);
    for (const auto& o : options) {
      if (at < o.second) return o.first;
      at -= o.second;
    }
    return Act::TimePasses;
  }

  // The behaviours of this step's requests, per service, as rules of the
  // stand-in; the gateway's clock pinned to the app's.
  void drawRules(Act act, const kit::Value& before) {
    kit::Value rules = kit::Value::array();
    // Restarts and sign-ins only set the wallet up again.
    if (act != Act::Restart && act != Act::SignOutIn) {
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
            workDone = workDone || b == Gw::Lost || b == Gw::TimeOut;
            rules.append(ruleFor(s, b));
          }
        }
      };
      draw(kMoneyServices, kMoneyMisbehaves);
      draw(kOtherServices, kOtherMisbehaves);
    }
    gateway.control(kit::Value::object({{"rules", rules}, {"now", pinnedNow()}}));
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
      case Act::PayBalance:
      case Act::PayCard: {
        auto* cashier = dynamic_cast<ChoosePayModeViewController*>(top);
        driver.tap(act == Act::PayBalance ? balanceRow(*cashier) : cardRow(*cashier));
        driver.tap(cashier->sureButton);
        return name(act);
      }
      case Act::Back: {
        if (auto* screen = dynamic_cast<BaseViewController*>(top); screen && screen->backButton) {
          driver.tap(screen->backButton);
        } else {
          navi->popToRootViewControllerAnimated(true);
        }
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

  std::string forward(ViewController* top) {
    auto password = [&](PasswordTextView& box, const std::string& held) {
      if (held.size() != 6) {
        driver.clearText(box.textField().get());
        typeBox(box, DemoMember::kPayPassword);
      }
    };
    if (auto* step = dynamic_cast<PayViewController*>(top)) {
      password(*step->passwordTextView, step->passwordText);
      if (auto* o = currentOrder()) o->attempted = true;
      driver.tap(step->sureButton);
      return "confirm the balance payment";
    }
    if (auto* step = dynamic_cast<BankCardPayViewController*>(top)) {
      driver.clearText(step->passwordTextView->textField().get());
      typeBox(*step->passwordTextView, DemoMember::kPayPassword);
      return "type the pay password";
    }
    if (auto* step = dynamic_cast<BankCardCodePayViewController*>(top)) {
      driver.clearText(step->codeTextField.get());
      driver.type(step->codeTextField.get(), gateway.lastSmsCode());
      if (step->comFrom == "Pay")
        if (auto* o = currentOrder()) o->attempted = true;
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
      const std::string amount = pick(kWithdrawAmounts);
      driver.clearText(entry->priceTextField.get());
      driver.type(entry->priceTextField.get(), amount);
      driver.tap(entry->nextButton);
      return "withdraw " + amount;
    }
    if (auto* confirm = dynamic_cast<BalanceWithDrawViewController*>(top)) {
      password(*confirm->passwordTextView, confirm->passwordText);
      // The member's view: a withdrawal whose outcome was said unknown, of
      // the same card and amount, is confirmed again; else it is another.
      withdrawTap_ = intentKey(confirm->bankNum, pay::centsOrZero(kit::Value(confirm->amount)));
      auto& in = withdrawals_[withdrawTap_];
      newIntent_ = !in.unresolved;
      if (newIntent_) {
        ++in.total;
        in.unresolved = true;
      }
      withdrawalsSent_ = 0;
      driver.tap(confirm->sureButton);
      return std::string(newIntent_ ? "confirm a withdrawal of " : "confirm again the withdrawal of ") +
             confirm->amount;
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

  // ---- Running

  double pinnedNow() const {
    // Milliseconds the gateway rounds back to exactly the app's.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        kit::Clock::wallClockNow().time_since_epoch())
                        .count();
    return (static_cast<double>(ms) + 0.5) / 1000.0;
  }

  void beginStep() {
    said_.clear();
    lateReleased_ = 0;
    // What shows already was said before: only new texts count.
    startViews_ = driver.findAll<kit::ui::View>();
    startTexts_.clear();
    for (const auto& v : startViews_) startTexts_[v.get()] = v->displayedText();
    requests_.clear();
    resultsSeen_ = results.size();
    heardSeen_ = walkHost_ ? walkHost_->heard.size() : 0;
    withdrawTap_.clear();
    unresolvedAtStart_ = false;
    for (const auto& [key, in] : withdrawals_)
      if (in.unresolved && key.rfind(member().id + "|", 0) == 0) unresolvedAtStart_ = true;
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
      auto answered = [&] { return kit::net::HttpSession::outstanding() <= heldAnswers(); };
      for (int i = 0; i < 5000 && !answered(); ++i) loop.runUntil(answered, 2ms);
      loop.runOnce();
      kit::ui::Animator::finishAll();
      loop.runOnce();
      collectSaid();
      // A held answer whose request the wallet gave up on goes now (to nobody),
      // so that the count of those still held stays true.
      if (const size_t held = heldAnswers(); held > 0 && kit::net::HttpSession::outstanding() < held) {
        gateway.control(kit::Value::object({{"release", true}}));
        lateReleased_ += held;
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
      if (entry["service"].textOr("") == service::kWithdraw) {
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
      bool refused = false;
      for (size_t i = resultsSeen_; i < results.size(); ++i)
        if (results[i].name == QvoPaySDK::kQvoWithDrawResultNotification) refused = true;
      if (refused) {
        ++in.failed;
        in.unresolved = false;
      }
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
        for (size_t i = resultsSeen_; i < results.size(); ++i) {
          const std::string c = results[i].userInfo["responseCode"].textOr("");
          if (results[i].name == QvoPaySDK::kQvoWithDrawResultNotification && c != code::kSuccess &&
              c != code::kFurtherStep && c != Settlement::kUnknownCode)
            fail("a withdrawal the gateway made was told refused (" + c + ")");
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

  // The gateway behaves; the member goes back to each thing left unknown.
  void settleEverything() {
    story_.push_back("-- the gateway answers everything now; the member settles what is unknown");
    kit::Value state = release();
    if (!navi) return;
    navi->popToRootViewControllerAnimated(false);
    quiesce(-1);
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
      settleWithdrawals();
      settleOrders();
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
    for (auto& [key, in] : withdrawals_) {
      if (!in.unresolved || key.rfind(member().id + "|", 0) != 0) continue;
      const int64_t cents = std::stoll(key.substr(key.rfind('|') + 1));
      navi->popToRootViewControllerAnimated(false);
      beginStep();
      sdk().startWithDrawWithNaviVC(navi, host, [](bool) {});
      quiesce(-1);
      auto* entry = dynamic_cast<WithDrawViewController*>(navi->topViewController());
      if (!entry || !entry->nextButton) return fail("the withdrawal screen did not open");
      driver.clearText(entry->priceTextField.get());
      driver.type(entry->priceTextField.get(), cents2(cents));
      driver.tap(entry->nextButton);
      quiesce(-1);
      auto* confirm = dynamic_cast<BalanceWithDrawViewController*>(navi->topViewController());
      if (!confirm) return fail("the withdrawal's confirmation did not open");
      typeBox(*confirm->passwordTextView, DemoMember::kPayPassword);
      const kit::Value before = release();
      withdrawTap_ = key;
      newIntent_ = false;
      withdrawalsSent_ = 0;
      driver.tap(confirm->sureButton);
      quiesce(-1);
      afterWithdrawTap();
      const kit::Value after = release();
      story_.push_back("   member " + member().id + " confirms again the withdrawal of " + cents2(cents) + " | gateway: " +
                       requestsSummary() + " | said: " + saidTextSummary());
      checkStep(before, after, true);
      if (in.unresolved) fail("the withdrawal of " + cents2(cents) + " is still unknown with the gateway answering");
      const std::string tail = key.substr(key.find('|') + 1, key.rfind('|') - key.find('|') - 1);
      const int lines = withdrawalLines(after, member().id, tail, cents);
      if (lines != in.total - in.failed)
        fail("withdrawals of " + cents2(cents) + ": " + std::to_string(in.total) + " confirmed, " +
             std::to_string(in.failed) + " refused, " + std::to_string(lines) + " made");
    }
  }

  void settleOrders() {
    for (const auto& order : orders_) {
      if (order.member != member().id || !order.attempted || heardPaid(order.merchantOrderNo)) continue;
      navi->popToRootViewControllerAnimated(false);
      driver.finishAnimations();
      beginStep();
      const kit::Value before = release();
      openCashier(order);
      quiesce(-1);
      auto* cashier = dynamic_cast<ChoosePayModeViewController*>(navi->topViewController());
      if (!cashier) return fail("the cashier of " + order.merchantOrderNo + " did not open");
      driver.tap(cashier->backButton);
      quiesce(-1);
      const kit::Value after = release();
      story_.push_back("   the cashier of " + order.merchantOrderNo + " opened and left | gateway: " + requestsSummary() +
                       " | said: " + saidTextSummary());
      checkStep(before, after, true);
      const bool paid = orderOf(after, order.merchantOrderNo)["state"].textOr("") == "paid";
      bool told = false;
      for (size_t i = heardSeen_; i < walkHost_->heard.size(); ++i)
        told = told || walkHost_->heard[i].code == (paid ? code::kSuccess : code::kCancelled);
      if (!told)
        fail("leaving the cashier of " + order.merchantOrderNo + (paid ? " (paid)" : " (not paid)") +
             " did not tell the host so");
      if (!failures_.empty()) return;
    }
  }

  void fail(const std::string& what) { failures_ += "  FAILED: " + what + "\n"; }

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
    for (const auto& r : requests_) {
      const std::string rule = r["rule"].textOr("");
      gw += (gw.empty() ? "" : ", ") + r["service"].textOr("?") +
            (rule.empty() || rule == "delay" ? "" : "=" + (rule == "code" ? r["responseCode"].textOr("") : rule));
    }
    return gw.empty() ? "(nothing)" : gw;
  }
  void tell(int step, const std::string& where, const std::string& what) {
    const std::string gw = requestsSummary();
    char head[16];
    std::snprintf(head, sizeof head, "#%02d ", step);
    story_.push_back(head + member().id + " on the " + where + ": " + what + " | gateway: " + gw + " | said: " + saidTextSummary());
  }

  std::mt19937_64 rng_;
  template <class T>
  const T& pick(const std::vector<T>& from) {
    return from[std::uniform_int_distribution<size_t>(0, from.size() - 1)(rng_)];
  }
  bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(rng_) < p; }
  const Member& member() const { return *current_; }

  uint64_t seed_ = 0;
  int64_t wallMs_ = 0;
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

// Seeds that once failed, with what they showed:
// 1016, 1095, 1171, 1194, 1253 a withdrawal said 确认中 (its answer late or
//   lost), then the app restarted or the member signed in again: the same
//   withdrawal confirmed again went under a new id and was made twice;
// 1133 the same for the second member of the device;
// 1220 a balance payment charged, its settlement unanswered (确认中), back to
//   the cashier, whose new order request met a busy channel: leaving it told
//   the host "10086" and showed 支付失败！ for the charged order;
// 1277 a balance payment whose answer was lost, sent again by the transport
//   and answered 订单已支付: shown as such, the host told nothing it acts on.
constexpr uint64_t kFixedSeeds[] = {1016, 1095, 1133, 1171, 1194, 1220, 1253, 1277};

TEST_F(MoneyWalkTest, FixedSeedsKeepTheLedgerHonest) {
  for (uint64_t seed : kFixedSeeds) {
    const std::string story = walk(seed);
    EXPECT_TRUE(story.empty()) << story;
  }
}

// The drawn seeds, in parts that ctest runs apart.
class MoneyWalkSeeds : public MoneyWalkTest, public ::testing::WithParamInterface<uint64_t> {};
constexpr uint64_t kFirstDrawnSeed = 1000;
constexpr uint64_t kSeedsPerPart = 50;
TEST_P(MoneyWalkSeeds, DrawnWalksKeepTheLedgerHonest) {
  walkSeeds(kFirstDrawnSeed + GetParam() * kSeedsPerPart, kSeedsPerPart);
}
INSTANTIATE_TEST_SUITE_P(Parts, MoneyWalkSeeds, ::testing::Range<uint64_t>(0, 6));

}  // namespace
}  // namespace wallet
