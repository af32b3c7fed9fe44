#pragma once
// The money walk's withdrawals and the pay password's road: withdrawals
// confirmed (again, after an answer said nothing, with any password), more
// of them left unknown than the wallet keeps, the pay password changed; the
// judge of a step reads the member's withdrawals in the gateway's ledger
// against what was confirmed and said, and the settling at a seed's end
// confirms again each one left unknown. Builds on the payments
// (MoneyWalkPayments.h); test code.
#include "wallet/pay/tests/MoneyWalkPayments.h"

namespace wallet::moneywalk {

const std::vector<std::string> kWithdrawAmounts = {"200", "35.5"};

// ---- The withdrawals

class MoneyWalkWithdrawals : public MoneyWalkPayments {
 protected:
  // The withdrawals a member confirmed, of one card and amount.
  struct Intents {
    int total = 0;   // confirmed (a retry of an unresolved one is none)
    int done = 0;    // said done (the success page, or "已受理")
    int failed = 0;  // said refused
    bool unresolved = false;
  };

  void seedBegins() override {
    MoneyWalkPayments::seedBegins();
    withdrawals_.clear();
    idOwner_.clear();
    batches_ = 0;
  }
  void stepBegins() override {
    withdrawTap_.clear();
    boundFull_ = false;
    unresolvedAtStart_ = false;
    for (const auto& [key, in] : withdrawals_)
      if (in.unresolved && key.rfind(member().id + "|", 0) == 0) unresolvedAtStart_ = true;
    MoneyWalkPayments::stepBegins();
  }
  void journalled(const kit::Value& entry, const std::string& rule) override {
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

  // On through the withdrawal's and the pay password change's screens: the
  // step's tap there, and what it was.
  std::optional<std::string> forwardWithdrawal(ViewController* top) {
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
    return std::nullopt;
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

  // ---- The judge of the withdrawals

  void checkWithdrawals(const kit::Value& before, const kit::Value& after) {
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

  std::map<std::string, Intents> withdrawals_;  // by member, card and cents
  std::map<std::string, std::string> idOwner_;  // withdrawal request id -> member
  int batches_ = 0;  // many-withdrawal steps walked
  bool boundFull_ = false;  // the tapped withdrawal met the wallet's bound
  // The withdrawal confirmed this step (its key), whether it was a new one,
  // how many withdraw requests went.
  std::string withdrawTap_;
  bool newIntent_ = false;
  int withdrawalsSent_ = 0;
  bool unresolvedAtStart_ = false;
};

}  // namespace wallet::moneywalk
