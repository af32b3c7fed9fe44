// A seeded walk of the money roads, through the real wallet screens against
// the gateway stand-in, on the virtual clock. Each seed draws what a member
// does (book and pay from the balance or a saved card, leave and reopen the
// cashier, recharge, withdraw, look at the balance, change the pay password,
// leave more withdrawals unknown than the wallet keeps, restart the
// application between steps or before a request is answered, sign out and in,
// also as another member and while a question of an order is out, let time
// pass, pay or top up in an outside application: paid there or not, back
// with the channel's own word, by hand, or the application ended in the
// channel (and its word coming after it started again), its report of a
// payment at any moment, several orders handed off at once, and open again
// an order the host heard paid, answered 订单已支付 with its merged order,
// none or 0), which pay password it types (the right one, a wrong one, the
// one before a change, in any order), how far the gateway's clock is from the
// app's (either way, up to minutes), and what the gateway does with each
// request (answer; refuse with any code it can give, with and without a
// merged order, 0 included; its own error "sys01", a busy channel, an empty
// body, HTML, the connection dropped before or after the work, the answer
// held past the wallet's time-out, and the work of a paying or withdrawing
// request done late: before the wallet's time-out, right after it gave up,
// steps later, or never). After each step the gateway's own ledger (its
// orders with their members, balances and withdrawals) and what each host
// heard are the judge:
// - money moves at most once for each thing the member confirmed, and an
//   order paid in a channel is paid by nothing else meanwhile;
// - the host never hears "10086" for an order the gateway charged, and no
//   failure is shown for it; nor for one the gateway charges later without a
//   payment confirmed since (a request's late work, a channel's report); a
//   recharge said failed is never credited later; a success the host hears
//   is one the gateway made, and a result naming an order tells that order's
//   state;
// - an order's state is asked only under the member whose order it is;
// - money the gateway moved is said done or said not yet known (确认中), never
//   failed and never nothing;
// - what the wallet keeps unsettled comes back whole after a restart or a
//   sign-in, and a new withdrawal waits, with a word, only while it keeps as
//   many as it may;
// - with the gateway behaving again, what the member does next settles every
//   unknown (the same withdrawal confirmed again, the order's cashier opened
//   and left, and an order still unknown there paid again, once, or said
//   being confirmed while a payment of it may still pay it), and the balance
//   page then shows the gateway's balance.
// The walk is written by what each part walks: the world it runs in
// (MoneyWalkWorld.h), the payments (MoneyWalkPayments.h), the withdrawals
// (MoneyWalkWithdrawals.h); here the steps, the judge of a step and the
// seeds. A failing seed prints its steps; it then joins the fixed seeds.
// VT_MONEY_WALK_SEEDS (and VT_MONEY_WALK_FIRST_SEED) run more drawn seeds by
// hand; VT_MONEY_WALK_STORIES=1 prints the steps of every seed.
#include "wallet/pay/tests/MoneyWalkWithdrawals.h"

namespace wallet::moneywalk {
namespace {

// How often a step that taps signs the member out at once, while what it
// asked may still be out (a question to be asked again, a settlement due),
// and the other member in.
constexpr double kSignsOutMidQuestion = 0.3;
// How often, a hand-off of an order left open, another order is handed off
// in the same step.
constexpr double kAnotherOrderHandedOff = 0.6;

class MoneyWalkTest : public MoneyWalkWithdrawals {
 protected:
  // Walks one seed; empty when every check held, else its steps and what
  // failed. `draws`: with the draws of the widened walk (pay passwords, the
  // gateway's clock, refusal codes with their fields, password changes, many
  // unknown withdrawals, the app ended midway) and of the gateway's late work;
  // without them a seed walks as it did before they came, so that the seeds
  // fixed then still tell their stories.
  std::string walk(uint64_t seed, Draws draws = Draws::HandOffs) {
    beginSeed(seed, draws);
    // Every mode of the cashier is walked: each has its way in.
    if (handOffs_)
      for (const auto& mode : Settlement::kCashierModes)
        if (!opensCashier(mode)) fail("the walk has no way into the cashier's mode " + mode);
    kit::Value before = release();
    for (int step = 1; step <= kSteps && failures_.empty(); ++step) {
      // A channel's word due now comes first, as a step of its own: the
      // member acts on the screen it leaves.
      if (wordDue(stepNo_ + 1)) {
        before = wordStep(before);
        if (!failures_.empty()) break;
      }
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
      // Or the member signs out at once, what the tap asked still out (the
      // state of the order left, a payment's settlement, a channel's
      // return), and the other member in.
      const bool turn = handOffs_ && asksAfter(act, navi->topViewController()) &&
                        chanceTurn(kSignsOutMidQuestion) && !endsMidway;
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
      if (turn) what += signOutMidQuestion();
      quiesce(quiet ? -1 : 1);
      afterWithdrawTap();
      checkBound(endsMidway);
      toldUnknown_ = saidText("确认中");
      // What was said of the requests the gateway holds, at their step or
      // after: their late work, when it moves money, was spoken of (done, or
      // 确认中), or the app that sent them ended or its member's session did
      // before a word could come.
      const bool ended = endsMidway || turn || act == Act::Restart || act == Act::SignOutIn;
      for (auto& st : stalls_)
        if (!st.resolved || st.arrivedStep == stepNo_) st.told = st.told || ended || spokeOfAnOutcome();
      const kit::Value after = release();
      learnPassword();
      tell(step, where, what);
      checkStep(before, after, quiet || act == Act::Restart || act == Act::SignOutIn || endsMidway || turn);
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
            : draws == Draws::Channels     ? " (as walked before every cashier mode went to the channels)"
                                           : "")
        << ":\n";
    for (const auto& line : story_) out << "  " << line << "\n";
    out << failures_;
    return out.str();
  }

  // The channels' words due: their step, judged as any other.
  kit::Value wordStep(const kit::Value& before) {
    beginStep();
    const std::string where = screenName(navi->topViewController());
    wordsDue();
    const kit::Value after = release();
    tell(stepNo_, where, "a channel's word comes");
    checkStep(before, after, true);
    return after;
  }

  // Whether the act on the screen asks an order's state after its tap:
  // leaving a cashier, a payment's confirmation, a hand-off to a channel.
  static bool asksAfter(Act act, ViewController* top) {
    if (act == Act::PayChannel || act == Act::PayBalance || act == Act::PayCard) return true;
    if (act == Act::Back) return dynamic_cast<ChoosePayModeViewController*>(top) != nullptr;
    if (act == Act::Forward)
      return dynamic_cast<PayViewController*>(top) || dynamic_cast<BankCardCodePayViewController*>(top);
    return false;
  }

  // Whether one of the walk's acts opens the cashier in the mode.
  static bool opensCashier(const std::string& mode) {
    // NewOrder: a host order's payment; Recharge: the top-up's amount, then its cashier.
    return mode == Settlement::kPayMode || mode == Settlement::kRechargeMode;
  }

  // The member signs out at once after the step's taps were answered, while
  // what they asked may still be out (a question to be asked again, a
  // settlement or a return's query due), and the other member in.
  std::string signOutMidQuestion() {
    quiesce(0);
    // The step's drawn answers end here, as for any sign-in (what is still
    // out, and asked again, meets a gateway that answers).
    gateway.control(kit::Value::object({{"rules", kit::Value::array()}, {"state", false}}));
    const Member& next = current_ == &kMemberA ? kMemberB : kMemberA;
    navi->popToRootViewControllerAnimated(false);
    driver.finishAnimations();
    sessionEnds();
    sdk().logout();
    signIn(next);
    interrupted_ = true;
    return "; signs out at once, and " + next.id + " in";
  }

  // ---- Drawing

  Act drawAction() {
    std::vector<std::pair<Act, int>> options = {{Act::Restart, 3}, {Act::SignOutIn, 3}, {Act::TimePasses, 3}};
    auto* top = navi->topViewController();
    if (top == host.get()) {
      options.insert(options.end(), {{Act::NewOrder, 8}, {Act::Recharge, 4}, {Act::Withdraw, 8}, {Act::BalancePage, 2}});
      // Top-ups go through the channels as payments do.
      if (handOffs_) options.push_back({Act::Recharge, 6});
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
        if (channels_ && (cashier->comFrom == Settlement::kPayMode || handOffs_) && !outsideRows(*cashier).empty())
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
      case Act::PayChannel: {
        std::string told = payByChannel(*dynamic_cast<ChoosePayModeViewController*>(top));
        if (handOffs_ && handedOpen_ && chanceTurn(kAnotherOrderHandedOff)) told += anotherOrderHandedOff();
        return told;
      }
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

  std::string forward(ViewController* top) override {
    // Where going on sends something, the step's tap may be the last the app
    // makes.
    if (!dynamic_cast<WithDrawViewController*>(top) && !dynamic_cast<ChangePayPasswordViewController*>(top))
      holdAnswersFromHere();
    if (auto told = forwardPayment(top)) return *told;
    if (auto told = forwardWithdrawal(top)) return *told;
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

  // ---- The judge of a step

  void checkStep(const kit::Value& before, const kit::Value& after, bool quiet) override {
    checkOrders(before, after);
    checkWithdrawals(before, after);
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
    drawnFields_.clear();
    kit::Value state = release();
    // What the gateway holds is done now, or never; the channels report.
    stallNotes_.clear();
    reportsDue(true);
    // The channels' words still to come, come.
    for (auto& w : lateWords_) w.step = 0;
    wordsDue();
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
// 3232 member 880001 left an order's cashier while the gateway dropped the
//   question of its state; the member signed out and 880777 in before the
//   question was asked again, which then went signed by 880777 and was
//   answered "订单不存在": the host heard "10086" for the order, which the
//   gateway charged at a later step.
constexpr uint64_t kFixedChannelSeeds[] = {1024, 1049, 1080, 3232};

// Seeds of the walk with every cashier mode through the channels, member
// changes while a question is out and restarts between a hand-off and its
// answer that once failed, with what they showed:
// 1007 member 880777's balance payment answered "sys01", the member signed
//   out at once for 880001: the settlement of 880777's order was asked
//   signed by 880001;
// 1024 an order handed to the Alipay application, which the application
//   ended in; started again, Alipay came back with "6004": its answer asked
//   the state of the session's merged order, none, instead of the order
//   handed to it, whose hand-off stayed open;
// 1280 order W1280-2 handed to WeChat (back by hand), then W1280-3 to the
//   Alipay application; WeChat's word of W1280-2, paid, asked the state of
//   W1280-3's order, the cashier's by then.
constexpr uint64_t kFixedHandOffSeeds[] = {1007, 1024, 1280};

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
    const std::string story = walk(seed, Draws::Channels);
    EXPECT_TRUE(story.empty()) << story;
  }
  for (uint64_t seed : kFixedHandOffSeeds) {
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
}  // namespace wallet::moneywalk
