#pragma once
// A stage for the payment screens: the account stage (gateway stand-in, every
// wallet screen installed, a host screen in a navigation controller), orders
// the host's server would make (body signed with the partner's key), a record
// of every result notification, and the outside kits reset.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "kit/foundation/Keychain.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/RunLoop.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/Animator.h"
#include "kit/ui/Keyboard.h"
#include "kit/ui/Label.h"
#include "kit/services/AlipaySDK.h"
#include "kit/services/WXApi.h"
#include "wallet/account/tests/AccountTestSupport.h"
#include "wallet/core/Unsettled.h"
#include "wallet/pay/PayScreens.h"

namespace wallet::testing {

// Another member of the same device: certified, the demo member's pay
// password, 5000.00 available, and a card of the same id and number as the
// demo member's first (what the demo member left behind must not reach it).
struct SecondMember {
  static inline const std::string kMemberId = "880777";
  static inline const std::string kSignKey = "second-sign-key-not-a-secret";
  static inline const std::string kCipherKey = "second-des-key-not-a-secret";
  static kit::Value document() {
    return kit::Value::object(
        {{"signatureKey", kSignKey},
         {"cipherKey", kCipherKey},
         {"certified", true},
         {"certName", "李四"},
         {"certNumber", "440301198511202335"},
         {"payPassword", DemoMember::kPayPassword},
         {"accounts",
          kit::Value::array({kit::Value::object({{"id", 801}, {"type", 1}, {"cents", 500000}, {"name", "李四"}}),
                             kit::Value::object({{"id", 802}, {"type", 2}, {"cents", 0}})})},
         {"cards", kit::Value::array({kit::Value::object({{"id", 9001},
                                                          {"cardNum", "6222021234567890123"},
                                                          {"brandId", 1},
                                                          {"mobile", "13900139000"}})})}});
  }
};

class PayTest : public AccountTest {
 protected:
  PayTest() {
    kit::services::WXApi::shared().reset();
    kit::services::AlipaySDK::defaultService().reset();
    kit::services::AlipaySDK::defaultService().registerApp("alipay-test-app");
    for (const auto* name : {&QvoPaySDK::kQvoPayResultNotification, &QvoPaySDK::kQvoRechargeResultNotification,
                             &QvoPaySDK::kQvoWithDrawResultNotification})
      tokens.push_back(kit::NotificationCenter::defaultCenter().observe(
          *name, [this](const kit::Notification& n) { results.push_back(n); }));
  }

  // A table row's fresh start: the gateway's world as it began, and the
  // device's (no wallet records of an earlier row kept, in memory or on
  // disk), the app back at its root screen and the wallet set up again.
  bool startAfresh() {
    gateway.control(kit::Value::object({{"reset", true}}));
    navi->popToRootViewControllerAnimated(false);
    driver.finishAnimations();
    sdk().logout();
    std::error_code ec;
    std::filesystem::remove(kit::Keychain::shared().file(), ec);
    kit::Keychain::shared().reload();
    return initialise();
  }

  // The application ends, as a process does: its screens, its timers and what
  // it held in memory go; its files stay (the keychain is read again).
  void endApp() {
    window->setRootViewController(nullptr);
    navi.reset();
    host.reset();
    kit::ui::AlertView::dismissAllWithoutReport();
    kit::ui::Animator::discardAll();
    kit::ui::Keyboard::hide();
    kit::RunLoop::main().discardPending();
    QvoPaySingleton::sharedQvoPaySingleton().reset();
    sdk().dataBody.clear();
    sdk().sign.clear();
    kit::Keychain::shared().reload();
  }
  // It starts again with this screen as its host, at the root.
  void startApp(std::shared_ptr<kit::ui::ViewController> root = std::make_shared<kit::ui::ViewController>()) {
    host = std::move(root);
    navi = std::make_shared<kit::ui::NavigationController>(host);
    navi->setNavigationBarHidden(true);  // as the application's screen hides it (see WalletTest)
    window->setRootViewController(navi);
    driver.finishAnimations();
  }
  // Both, and the wallet set up again for the member.
  bool restartApp(const std::string& memberId = DemoMember::kMemberId,
                  const std::string& signKey = DemoMember::kSignKey,
                  const std::string& cipherKey = DemoMember::kCipherKey) {
    endApp();
    startApp();
    return initialise(memberId, signKey, cipherKey);
  }

  // The host's order body as its server makes it, and its signature. With a
  // merchant order number, the gateway keeps one merged order for it (paid
  // once), as for the host's real orders.
  static std::string orderBody(const std::string& amount, const std::string& member = DemoMember::kMemberId,
                               const std::string& merchantOrderNo = "") {
    kit::Value body = kit::Value::object({{"memberId", member}, {"orderAmount", amount}, {"orderDescribe", "课室预订"}});
    if (!merchantOrderNo.empty()) body.set("merchantOrderNo", merchantOrderNo);
    return body.toJson();
  }
  static std::string hostSign(const std::string& body) { return QVMD5::md5HexDigest(body + DemoMember::hostKey()); }

  // Starts paying an order of the amount from the host screen; the cashier
  // with its channels, or nullptr.
  ChoosePayModeViewController* startPayment(const std::string& amount, const std::string& merchantOrderNo = "") {
    std::optional<bool> answer;
    const std::string body = orderBody(amount, DemoMember::kMemberId, merchantOrderNo);
    sdk().startChoosePayModeWithDataBody(body, hostSign(body), navi, host, [&](bool ok) { answer = ok; });
    waitFor([&] { return answer.has_value(); });
    return waitCashier();
  }
  // The cashier on top once its channels are listed.
  ChoosePayModeViewController* waitCashier() {
    auto* cashier = waitTop<ChoosePayModeViewController>();
    if (!cashier) return nullptr;
    waitFor([&] { return cashier->sureButton != nullptr; });
    driver.advance(2);  // toasts of the start go
    return cashier->sureButton ? cashier : nullptr;
  }
  // What the cashier's channel rows show: each row's name, top to bottom; the
  // name of the row with the tick ("" when none is ticked); the first row whose
  // name holds the text.
  static std::string rowName(kit::ui::Button& row) {
    for (auto& sub : row.subviews())
      if (auto* l = dynamic_cast<kit::ui::Label*>(sub.get()); l && !l->text().empty()) return l->text();
    return "";
  }
  static std::vector<std::string> rowNames(ChoosePayModeViewController& cashier) {
    std::vector<std::string> out;
    for (auto& row : cashier.rowButtons) out.push_back(rowName(*row));
    return out;
  }
  static std::string tickedRow(ChoosePayModeViewController& cashier) {
    for (size_t i = 0; i < cashier.rowChecks.size(); ++i)
      if (auto& tick = cashier.rowChecks[i]->image; tick && tick->name() == "icon_OK")
        return rowName(*cashier.rowButtons.at(i));
    return "";
  }
  static std::shared_ptr<kit::ui::Button> rowShowing(ChoosePayModeViewController& cashier, const std::string& text) {
    for (auto& row : cashier.rowButtons)
      if (rowName(*row).find(text) != std::string::npos) return row;
    return nullptr;
  }
  // The results of one notification name, in order.
  std::vector<kit::Notification> resultsOf(const std::string& name) const {
    std::vector<kit::Notification> out;
    for (const auto& n : results)
      if (n.name == name) out.push_back(n);
    return out;
  }
  // The code of the last result of the notification name ("(none)" when none).
  std::string lastCode(const std::string& name) const {
    const auto posted = resultsOf(name);
    return posted.empty() ? "(none)" : posted.back().userInfo["responseCode"].textOr("");
  }
  // The merged orders the member's wallet keeps on disk as payments unknown.
  static std::set<std::string> keptPayments(const std::string& memberId = DemoMember::kMemberId) {
    std::set<std::string> out;
    kit::Keychain::shared().reload();
    const auto item = kit::Keychain::shared().get(Unsettled::kKeychainService, memberId);
    if (!item) return out;
    const kit::Value kept = kit::Value::parseJson(*item).valueOr(kit::Value());
    if (kept["payments"].isArray())
      for (const auto& p : kept["payments"].items()) out.insert(p["mergeId"].textOr(""));
    return out;
  }
  void typeBox(PasswordTextView& box, const std::string& digits) { driver.type(box.textField().get(), digits); }
  // A saved card of the cashier ("（尾号" in its row) chosen and "确定"
  // tapped, the pay password typed: the SMS step, or nullptr when a step did
  // not come.
  BankCardCodePayViewController* savedCardSmsStep(ChoosePayModeViewController& cashier) {
    driver.tap(rowShowing(cashier, "（尾号"));
    driver.tap(cashier.sureButton);
    auto* step = waitTop<BankCardPayViewController>();
    if (!step) return nullptr;
    typeBox(*step->passwordTextView, DemoMember::kPayPassword);
    return waitTop<BankCardCodePayViewController>();
  }
  // Lets a delayed query leave (virtual time) and its answer arrive. What is
  // on its way arrives before the clock moves (a slow answer is not timed
  // out by it); a request the stand-in holds back stays held (settle).
  void passSeconds(double seconds) {
    settle(kBeforeTheClockMoves);
    driver.advance(seconds);
    settle(std::chrono::milliseconds(200));
  }
  // How long an answer on its way may take to arrive before passSeconds moves
  // the clock anyway (it returns as soon as the loop is quiet).
  static constexpr std::chrono::milliseconds kBeforeTheClockMoves{2000};
  // Whether the view shows a toast with the text within that many seconds of
  // the virtual clock, a second at a time.
  bool toastWithin(kit::ui::View* view, const std::string& text, int seconds) {
    auto shown = [&] {
      for (const auto& t : toastsOn(view))
        if (t == text) return true;
      return false;
    };
    for (int i = 0; i < seconds && !shown(); ++i) passSeconds(1);
    return shown();
  }

  std::vector<kit::Notification> results;
  std::vector<kit::ObserverToken> tokens;
};

}  // namespace wallet::testing
