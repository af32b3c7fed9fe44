#pragma once
// The money walk's payments: the host's orders and the top-ups of the
// balance, through the cashier in each of its modes (its own list) and each
// of its channels (its own rows): from the balance, with a saved card and its
// SMS code, or handed to an outside channel (the Alipay or WeChat application,
// Alipay's page) where the member pays or not and comes back with the
// channel's word, by hand, or after the application ended there (and started
// again); the channel's report of a payment made there at its moment; and an
// order the host heard paid opened again. The judge of a step reads the
// gateway's ledger against what the host heard and what the screens said; the
// settling at a seed's end leaves each order's cashier and pays again what is
// unknown. Builds on MoneyWalkWorld.h; test code.
#include "wallet/pay/tests/MoneyWalkWorld.h"

namespace wallet::moneywalk {

// The outside channels: how the member comes back from the channel's
// application (its return with its own word, by hand with no word, the
// application ended while it was open, its word after the application ended
// there and started again, or by hand and its word at a later step, when the
// member went back to the channel's application), and when the channel's report of a
// payment made there reaches the gateway (before the return, as it comes, at
// the next step or steps later).
enum class ChannelReturn { WithItsWord, ByHand, AppEnded, AfterARestart, Later };
enum class ReportAt { BeforeTheReturn, AtTheReturn, NextStep, Later };
constexpr double kPaidInTheChannel = 0.5;
constexpr double kAlipayAppInstalled = 0.7;  // else Alipay's page in the app answers at once
// An order answer for an order paid: as the gateway gives it (naming its
// merged order), or naming none, or 0.
enum class PaidAnswer { AsGiven, NoOrder, OrderZero };
const std::vector<std::string> kOrderAmounts = {"310", "45.5"};
const std::string kRechargeAmount = "50";

// ---- The payments

class MoneyWalkPayments : public MoneyWalkWorld {
 protected:
  struct HostOrder {
    std::string merchantOrderNo, member, amount;
    bool attempted = false;  // a payment of it was confirmed
  };

  void seedBegins() override {
    reports_.clear();
    lastTapStep_.clear();
    leftSaidStep_.clear();
    rechargeTapStep_.clear();
    rechargeFailSaidStep_.clear();
    orders_.clear();
    everHeard_.clear();
    lateWords_.clear();
    channelLast_.clear();
  }
  // The channels' reports whose step has come reach the gateway.
  void stepBegins() override { reportsDue(false); }
  // The judge of a step (the walk's own): what moved against what was said.
  virtual void checkStep(const kit::Value& before, const kit::Value& after, bool quiet) = 0;

  // ---- Acting

  static std::shared_ptr<kit::ui::Button> balanceRow(ChoosePayModeViewController& c) {
    if (c.comFrom != Settlement::kPayMode || c.rowButtons.empty() || !c.rowButtons[0]->enabled()) return nullptr;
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
              : pickOut(handOffs_ ? std::vector<ChannelReturn>{ChannelReturn::WithItsWord, ChannelReturn::WithItsWord,
                                                               ChannelReturn::ByHand, ChannelReturn::AppEnded,
                                                               ChannelReturn::AfterARestart, ChannelReturn::Later}
                                  : std::vector<ChannelReturn>{ChannelReturn::WithItsWord, ChannelReturn::WithItsWord,
                                                               ChannelReturn::ByHand, ChannelReturn::AppEnded});
    ReportAt at = pickOut(std::vector<ReportAt>{ReportAt::BeforeTheReturn, ReportAt::AtTheReturn, ReportAt::NextStep,
                                                ReportAt::Later});
    const std::string word =
        alipay ? pickOut(paid ? std::vector<std::string>{"9000", "8000", "6004"} : std::vector<std::string>{"6001", "4000"})
               : (paid ? "0" : pickOut(std::vector<std::string>{"-2", "-1"}));
    ali.appInstalled = alipay && !inApp;
    if (inApp) ali.queueResult(kit::Value::object({{"resultStatus", word}}));
    const size_t handedBefore = alipay ? ali.log.count("payOrder") : wechat.log.count("sendReq.pay");
    handedOpen_ = false;
    const bool recharge = cashier.comFrom == Settlement::kRechargeMode;
    std::string told = std::string(recharge ? "top up by " : "pay by ") +
                       (alipay ? (inApp ? "Alipay's page" : "the Alipay app") : "WeChat") +
                       (paid ? ", paid there" : ", not paid there");
    // The order handed over: the cashier's.
    const std::string mergeId = cashier.model.mergeId.textOr("");
    if (recharge) {
      rechargeTapStep_[mergeId] = stepNo_;
    } else if (auto* o = currentOrder()) {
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
    channelLast_[alipay] = mergeId;
    if (paid && at == ReportAt::BeforeTheReturn) report(mergeId);
    if (back != ChannelReturn::WithItsWord && back != ChannelReturn::AfterARestart && back != ChannelReturn::Later &&
        at == ReportAt::AtTheReturn)
      at = ReportAt::NextStep;
    switch (back) {
      case ChannelReturn::WithItsWord:
        if (paid && at == ReportAt::AtTheReturn) report(mergeId);
        told += ", back with " + word;
        if (inApp) break;  // its page answered the cashier already
        channelSays(alipay, word);
        break;
      case ChannelReturn::ByHand:
        told += ", back by hand";
        handedOpen_ = true;
        break;
      case ChannelReturn::AppEnded:
        // As any process that ends: the step's rules end with it, and what
        // it sent is answered to nobody.
        told += ", the app ended in the channel" + endMidway();
        handedOpen_ = true;
        break;
      case ChannelReturn::AfterARestart:
        // The app ended in the channel and was started again; then the
        // channel comes back to it with its word.
        told += ", the app ended in the channel" + endMidway() + "; back with " + word;
        wordComes({alipay, word, mergeId, 0, paid && at == ReportAt::AtTheReturn});
        break;
      case ChannelReturn::Later: {
        // Back by hand; the member goes back to the channel's application
        // steps later, and it comes back with its word then.
        const int due = stepNo_ + 1 + static_cast<int>(turns_() % 3);
        lateWords_.push_back({alipay, word, mergeId, due, paid && at == ReportAt::AtTheReturn});
        told += ", back by hand, its word due at step " + std::to_string(due);
        handedOpen_ = true;
        break;
      }
    }
    if (paid && (at == ReportAt::NextStep || at == ReportAt::Later)) {
      reports_.push_back({mergeId, stepNo_ + (at == ReportAt::NextStep ? 1 : 2 + static_cast<int>(outside_() % 3))});
      told += ", its report due at step " + std::to_string(reports_.back().second);
    }
    return told;
  }
  // With a hand-off of an order open (no word of the channel came), another
  // order of the member's is booked and handed to a channel too: two orders
  // handed off at once.
  std::string anotherOrderHandedOff() {
    navi->popToRootViewControllerAnimated(false);
    driver.finishAnimations();
    HostOrder order{"W" + std::to_string(seed_) + "-" + std::to_string(orders_.size() + 1), member().id,
                    pickTurn(kOrderAmounts)};
    orders_.push_back(order);
    openCashier(order);
    quiesce(0);
    auto* cashier = dynamic_cast<ChoosePayModeViewController*>(navi->topViewController());
    if (!cashier || !cashier->sureButton || outsideRows(*cashier).empty())
      return "; then the cashier of " + order.merchantOrderNo + ", which offers no channel";
    return "; then the cashier of " + order.merchantOrderNo + " of " + order.amount + ": " + payByChannel(*cashier);
  }
  // A channel's word of its hand-off of an order: the report of the payment
  // made there first, when it comes with the word.
  struct Word {
    bool alipay = false;
    std::string word, mergeId;
    int step = 0;
    bool reportFirst = false;
  };
  // The channel's word comes back to the application: it is the word of the
  // channel's last hand-off, and only that order's state is asked for it
  // (what was due before runs first, so that what it asks is told apart).
  void wordComes(const Word& w) {
    quiesce(-1);
    const size_t from = requests_.size();
    if (w.reportFirst) report(w.mergeId);
    channelSays(w.alipay, w.word);
    quiesce(-1);
    for (size_t i = from; i < requests_.size(); ++i) {
      if (requests_[i]["service"].textOr("") != service::kQueryMerge) continue;
      const std::string asked =
          kit::Value::parseJson(requests_[i]["body"].textOr("")).valueOr(kit::Value())["mergeId"].textOr("");
      if (asked != w.mergeId)
        fail(std::string(w.alipay ? "Alipay's" : "WeChat's") + " word of its hand-off of order " + w.mergeId +
             " asked the state of order \"" + asked + "\"");
    }
    stallNotes_.push_back(std::string(w.alipay ? "Alipay's" : "WeChat's") + " word " + w.word + " of " + w.mergeId +
                          " came");
  }
  // Whether a channel's word is due by the step.
  bool wordDue(int step) const {
    return std::any_of(lateWords_.begin(), lateWords_.end(), [step](const Word& w) { return w.step <= step; });
  }
  // The channels' words whose step has come (a channel answers its last
  // hand-off only: the word of an earlier one is never heard).
  void wordsDue() {
    for (auto it = lateWords_.begin(); it != lateWords_.end();) {
      if (it->step > stepNo_) {
        ++it;
        continue;
      }
      const Word w = *it;
      it = lateWords_.erase(it);
      if (channelLast_[w.alipay] != w.mergeId) {
        if (w.reportFirst) report(w.mergeId);
        continue;
      }
      wordComes(w);
    }
  }
  // The channel's own word comes back through the host application, as the
  // application hands it to the wallet.
  void channelSays(bool alipay, const std::string& word) {
    if (alipay) {
      kit::services::AlipaySDK::defaultService().queueResult(kit::Value::object({{"resultStatus", word}}));
      sdk().handleOpenURL("vantiro://safepay/?ResultStatus=" + word, QvoPaySingleton::sharedQvoPaySingleton().payMode);
    } else {
      sdk().returnWXPayResult({}, std::stoi(word));
    }
  }
  // The channel reports the payment made there: the gateway settles the
  // order. The member saw the channel's own word of it. An order the gateway
  // had paid meanwhile another way refuses the report: the member paid it
  // twice (the stand-in keeps the money once; a real channel would not).
  void report(const std::string& mergeId) {
    const kit::Value told = gateway.control(kit::Value::object({{"channelPaid", mergeId}, {"state", false}}));
    sayingDone_ = true;
    stallNotes_.push_back("the channel reported " + mergeId + " paid");
    if (!told["error"].isNull())
      fail("order " + mergeId + ", paid in the channel, was paid another way meanwhile (" + told["error"].textOr("") +
           "): the money moved twice");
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

  // On through the payment screens: the step's tap there, and what it was.
  std::optional<std::string> forwardPayment(ViewController* top) {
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
    if (auto* step = dynamic_cast<BankCardCodePayViewController*>(top)) {
      driver.clearText(step->codeTextField.get());
      driver.type(step->codeTextField.get(), gateway.lastSmsCode());
      if (step->comFrom == Settlement::kPayMode)
        if (auto* o = currentOrder()) {
          o->attempted = true;
          lastTapStep_[o->merchantOrderNo] = stepNo_;
        }
      if (step->comFrom == Settlement::kRechargeMode) rechargeTapStep_[step->orderId] = stepNo_;
      driver.tap(step->sureButton);
      return "confirm the SMS code";
    }
    if (auto* entry = dynamic_cast<RechargeViewController*>(top)) {
      driver.clearText(entry->priceTextField.get());
      driver.type(entry->priceTextField.get(), kRechargeAmount);
      driver.tap(entry->nextButton);
      return "recharge " + kRechargeAmount;
    }
    return std::nullopt;
  }

  // ---- The judge of the payments

  // The host's hearing and the screens' words against the gateway's orders.
  void checkOrders(const kit::Value& before, const kit::Value& after) {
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
    // A result that names its merged order (the order's state as the gateway
    // answered it) tells that order's outcome, whichever host order the host
    // takes it for: paid only when the gateway has it paid, and unpaid or
    // closed as told unpaid.
    for (size_t i = resultsSeen_; i < results.size(); ++i) {
      const kit::Value& info = results[i].userInfo;
      const std::string mergeId = Settlement::carriedOrder(info);
      if (mergeId.empty() || after["orders"][mergeId].isNull()) continue;
      const kit::Value& order = after["orders"][mergeId];
      const std::string code = info["responseCode"].textOr("");
      const bool recharge = order["kind"].textOr("") == "recharge";
      if (code == code::kSuccess && order["state"].textOr("") != "paid")
        fail(results[i].name + " told " + mergeId + " paid, which the gateway has " + order["state"].textOr(""));
      if (code == code::kNotPaid || code == code::kClosed) {
        if (recharge) rechargeFailSaidStep_[mergeId] = stepNo_;
        else if (!order["merchantOrderNo"].isNull()) leftSaidStep_[order["merchantOrderNo"].textOr("")] = stepNo_;
      }
    }
    // An order's state is asked under the member whose order it is: another
    // member's question is answered "订单不存在", whatever became of it.
    for (const auto& r : requests_) {
      if (r["service"].textOr("") != service::kQueryMerge) continue;
      const std::string mergeId =
          kit::Value::parseJson(r["body"].textOr("")).valueOr(kit::Value())["mergeId"].textOr("");
      const kit::Value& order = after["orders"][mergeId];
      const std::string owner = order["member"].textOr(""), partner = r["partner"].textOr("");
      if (!owner.empty() && owner != partner)
        fail("member " + partner + " asked the state of member " + owner + "'s order " + mergeId);
    }
    // Told unpaid ("10086", 支付失败) after every payment the member confirmed
    // of an order, or 充值失败 of a recharge: the gateway must not charge it
    // later (a request's late work, a channel's report) with nothing
    // confirmed since.
    if (walkHost_ && !walkHost_->merchantOrderNo.empty() && said_.count("支付失败"))
      leftSaidStep_[walkHost_->merchantOrderNo] = stepNo_;
    for (const auto& vc : navi->viewControllers())
      if (auto* c = dynamic_cast<ChoosePayModeViewController*>(vc.get());
          c && c->comFrom == Settlement::kRechargeMode && saidText("充值失败"))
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
      if (auto* c = dynamic_cast<ChoosePayModeViewController*>(vc.get()); c && c->comFrom == Settlement::kRechargeMode)
        if (saidText("充值失败") && mergedState(after, c->model.mergeId.textOr("")) == "paid")
          fail("\"充值失败\" shown for a recharge the gateway credited");
    // What moved in this step.
    for (const auto& [id, order] : after["orders"].members())
      if (order["state"].textOr("") == "paid" && before["orders"][id]["state"].textOr("") != "paid")
        moved_.push_back(order["kind"].textOr("") + " " + id + " paid");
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
  // and the host hears it. While a payment of it may still pay it, as far as
  // the wallet knows (a channel never answered, a request whose work may come
  // late), the cashier asks the gateway and says that a payment of the order
  // is being confirmed, and no other payment begins.
  void payAgain(const HostOrder& order) {
    kit::Value before;
    auto* cashier = cashierOpened(order, before);
    if (!cashier || !cashier->sureButton)
      return fail("the cashier of " + order.merchantOrderNo + " offered no way to pay it again");
    const bool balance = balanceRow(*cashier) != nullptr;
    // Whether the wallet holds a payment of it that may still pay it.
    std::vector<std::string> mine = Settlement::paymentsOutFor(order.merchantOrderNo);
    mine.push_back(cashier->model.mergeId.textOr(""));
    const auto& out = QvoPaySingleton::sharedQvoPaySingleton().paymentsOut;
    const bool open = std::any_of(mine.begin(), mine.end(), [&](const std::string& mergeId) {
      const auto at = out.find(mergeId);
      return at != out.end() && !at->second.settled && at->second.mayStillPay();
    });
    driver.tap(balance ? balanceRow(*cashier) : cardRow(*cashier));
    driver.tap(cashier->sureButton);
    quiesce(0);
    if (saidText(Settlement::kPaymentBeingConfirmedText)) {
      quiesce(-1);
      const kit::Value after = release();
      story_.push_back("   " + order.merchantOrderNo + " not paid again: a payment of it is being confirmed | gateway: " +
                       requestsSummary() + " | said: " + saidTextSummary());
      checkStep(before, after, true);
      if (!open) fail("a payment of " + order.merchantOrderNo + " was said being confirmed with none of it open");
      for (const auto& r : requests_)
        if (kPayingServices.count(r["service"].textOr("")))
          fail("a payment of " + order.merchantOrderNo + " went while one was being confirmed");
      return;
    }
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

  // The channels' reports still to come: the merged order, the step.
  std::vector<std::pair<std::string, int>> reports_;
  // By host order: the step of the last payment confirmed, and of the last
  // "10086" heard or 支付失败 said. By recharge order: the same of its
  // confirmation (its code, its hand-off) and of 充值失败.
  std::map<std::string, int> lastTapStep_, leftSaidStep_, rechargeTapStep_, rechargeFailSaidStep_;
  std::vector<HostOrder> orders_;
  std::vector<WalkHost::Heard> everHeard_;  // by every host of the seed's runs
  bool handedOpen_ = false;  // the last hand-off to a channel got no word of it
  std::vector<Word> lateWords_;           // the channels' words still to come
  std::map<bool, std::string> channelLast_;  // Alipay (true) or WeChat: the order of its last hand-off
};

}  // namespace wallet::moneywalk
