// The facade against the stand-in: the initialisation check, the account-query
// router with its two gates, the balances it keeps, and the returns of the
// outside payment apps with their notifications. The flows' screens are
// recording stand-ins here: which screen opened, with what.
#include <gtest/gtest.h>

#include <map>

#include "kit/foundation/UserDefaults.h"
#include "kit/services/AlipaySDK.h"
#include "kit/services/WXApi.h"
#include "wallet/core/ExchangeHandle.h"
#include "wallet/core/GatewayServices.h"
#include "wallet/core/Settlement.h"
#include "wallet/core/WalletScreens.h"
#include "wallet/core/tests/WalletTestSupport.h"

namespace wallet {
namespace {

using testing::DemoMember;

// A screen that remembers how it was opened.
class OpenedScreen : public kit::ui::ViewController {
 public:
  OpenedScreen(WalletScreen kind, ScreenArgs args) : kind(kind), args(std::move(args)) {}
  WalletScreen kind;
  ScreenArgs args;
};

// Test fixture that stands in for the host and for the wallet's screens. Recording makers show
// which screen the facade opened, and two observers collect the result notifications in `posted`,
// so a test starts a flow, moves the driver's clock and then reads top(), `posted` and the toasts.
class FacadeTest : public testing::WalletTest, public QvoPayResultObserver {
 protected:
  FacadeTest() {
    // The loop counts up to FailResult, so that must stay the last enumerator; a kind added after
    // it would have no maker here and its flow would open nothing.
    for (int s = 0; s <= static_cast<int>(WalletScreen::FailResult); ++s) {
      const auto kind = static_cast<WalletScreen>(s);
      WalletScreens::install(kind, [kind](const ScreenArgs& a) { return std::make_shared<OpenedScreen>(kind, a); });
    }
    for (const char* name : {"QvoPayResultNotification", "QvoRechargeResultNotification"}) {
      tokens.push_back(kit::NotificationCenter::defaultCenter().observe(
          name, [this](const kit::Notification& n) { posted.push_back({n.name, n.userInfo}); }));
    }
  }
  ~FacadeTest() override {
    // The table of makers outlives the fixture. Left installed, the recording makers would answer
    // in later tests of the same process.
    for (int s = 0; s <= static_cast<int>(WalletScreen::FailResult); ++s)
      WalletScreens::install(static_cast<WalletScreen>(s), nullptr);
    // Takes out the registration a test made with addResultNotification(this), which the facade's
    // own removal leaves in place; the centre must not keep a destroyed fixture.
    kit::NotificationCenter::defaultCenter().removeObserver(this);
  }

  // Null when the top controller is not a recording screen, for example at the root, so
  // EXPECT_FALSE(top()) reads as "no wallet screen was opened".
  OpenedScreen* top() { return dynamic_cast<OpenedScreen*>(navi->topViewController()); }
  // The session's merged order handed to the channel by a cashier of the
  // mode ("PayFail" or "RechargeFail", as the cashier leaves its word): the
  // order the channel's return reports.
  void handedTo(const std::string& channel, const std::string& payMode, const std::string& amount = "88.00") {
    state().payMode = payMode;
    Settlement::handedToChannel(state().mergeId, channel, amount,
                                payMode == "RechargeFail" ? Settlement::kRechargeMode : Settlement::kPayMode);
  }

  // Starts a flow and waits for its answer and for the screens it opens.
  bool run(const std::function<void(QvoPaySDK::ResultBlock)>& start) {
    // Optional, so that an answer of false is told apart from no answer. A flow that never answers
    // fails the wait and then returns false as well.
    std::optional<bool> answer;
    start([&](bool ok) { answer = ok; });
    EXPECT_TRUE(waitFor([&] { return answer.has_value(); }));
    // A screen may open after the answer, and pushes are animated; both have to finish before a
    // test looks at the navigation stack.
    settle();
    driver.finishAnimations();
    return answer.value_or(false);
  }
  bool flow(const std::string& word) {
    return run([&](QvoPaySDK::ResultBlock b) {
      // Set before each query because a change of member clears the session's navigation
      // controller, and without one no screen can be pushed.
      state().naviController = navi;
      state().comeFromVC = host;
      sdk().QueryAccountRequest(word, b);
    });
  }

  void getPayResult(const kit::Notification& n) override { hostSaw.push_back(n.name); }

  std::vector<std::pair<std::string, kit::Value>> posted;
  std::vector<kit::ObserverToken> tokens;
  // Filled only once a test registers the fixture through addResultNotification; `posted` has its
  // own observers and fills in every test.
  std::vector<std::string> hostSaw;
};

TEST_F(FacadeTest, InitialisationAnswersWhetherTheWalletIsUsable) {
  addMember("990010", false, false);
  EXPECT_TRUE(initialise());
  EXPECT_EQ(state().memberId, DemoMember::kMemberId);
  EXPECT_EQ(state().requestURL, gateway.url());
  EXPECT_FALSE(initialise(DemoMember::kMemberId, "another-key"));  // gateway00
  EXPECT_TRUE(initialiseMember("990010"));                          // uncertified: its own code, still usable
  EXPECT_FALSE(initialise(DemoMember::kMemberId, "   \n"));         // a blank key
  struct Misbehaviour {
    const char* mode;
    kit::Value extra;
    bool usable;
  };
  // An answer that cannot be read, or none at all, leaves the wallet unusable. A readable refusal
  // such as "sys01" does not, while the gateway00 of a wrong key above does.
  const Misbehaviour cases[] = {
      {"empty", kit::Value::object(), false},
      {"nonjson", kit::Value::object(), false},
      {"drop", kit::Value::object(), false},
      {"code", kit::Value::object({{"responseCode", "sys01"}, {"responseMsg", "繁忙"}}), true},
  };
  for (const auto& c : cases) {
    gateway.rule(service::kIdCertification, c.mode, c.extra);
    EXPECT_EQ(initialise(), c.usable) << c.mode;
  }
}

TEST_F(FacadeTest, AnotherMemberInheritsNothingOfTheLast) {
  ASSERT_TRUE(initialise());
  // The flow fills the session first, so that there is something the next member could inherit:
  // the name, the mode word and the navigation controller.
  ASSERT_TRUE(flow(QvoPaySDK::kCheckAccount));
  state().payMode = "PayFail";
  EXPECT_EQ(state().name, "王小明");
  ASSERT_TRUE(initialise());  // the same member again keeps its flows
  EXPECT_EQ(state().payMode, "PayFail");
  addMember("990011", true, true);
  ASSERT_TRUE(initialiseMember("990011"));
  EXPECT_EQ(state().payMode, "");
  EXPECT_EQ(state().name, "");
  // The fixture still owns the controller, so an expired pointer here means the session let go of
  // it, not that the controller was destroyed.
  EXPECT_TRUE(state().naviController.expired());
  sdk().logout();
  EXPECT_EQ(state().memberId, "");
  EXPECT_EQ(state().secretKey, "");
}

TEST_F(FacadeTest, TheAccountQueryKeepsExactBalancesAndOpensEachFlowsScreen) {
  ASSERT_TRUE(initialise());
  struct Case {
    std::string word;
    WalletScreen screen;
    std::string comFrom;
  };
  const Case cases[] = {
      {QvoPaySDK::kRecharge, WalletScreen::Recharge, ""},
      {QvoPaySDK::kCheckAccount, WalletScreen::CheckAccount, ""},
      {QvoPaySDK::kBankCardManage, WalletScreen::BankCardManage, "BankCardManage"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    // Back to the root each round; otherwise the screen of the round before could pass for this
    // one's.
    navi->popToRootViewControllerAnimated(false);
    ASSERT_TRUE(flow(c.word));
    ASSERT_TRUE(top());
    EXPECT_EQ(top()->kind, c.screen);
    EXPECT_EQ(top()->args.comFrom, c.comFrom);
  }
  // Compared as texts: a rounded digit or a lost trailing zero ("500.0") would fail.
  EXPECT_EQ(state().balance, "1234567.89");
  EXPECT_EQ(state().freezeBalance, "500.00");
  EXPECT_EQ(state().availableAccountId, 501);
  EXPECT_EQ(state().freezeAccountId, 502);
  navi->popToRootViewControllerAnimated(false);
  // An unknown word still answers true, since the answer tells that the query succeeded, not that
  // a screen opened. One controller, the root, is left on the stack.
  EXPECT_TRUE(flow("SomethingElse"));
  EXPECT_EQ(navi->viewControllers().size(), 1u);
}

TEST_F(FacadeTest, PaymentStartHandsTheOrderToTheCashier) {
  ASSERT_TRUE(initialise());
  // Uses run() and not flow() because this entry takes the navigation controller and the host
  // itself; the last line checks that the host reached the session.
  ASSERT_TRUE(run([&](QvoPaySDK::ResultBlock b) {
    sdk().startChoosePayModeWithDataBody(R"({"orderAmount":"1"})", "abc", navi, host, b);
  }));
  ASSERT_TRUE(top());
  EXPECT_EQ(top()->kind, WalletScreen::ChoosePayMode);
  EXPECT_EQ(top()->args.comFrom, "Pay");
  EXPECT_EQ(top()->args.dataBody, R"({"orderAmount":"1"})");
  EXPECT_EQ(state().sign, "abc");
  EXPECT_EQ(state().comeFromVC.lock(), host);
}

TEST_F(FacadeTest, BothGatesForEachKindOfMember) {
  addMember("990020", false, false);
  addMember("990021", true, false);
  addMember("990022", true, true);
  struct Case {
    const char* member;
    std::string word;
    WalletScreen screen;
    std::string comFrom;
  };
  // The identity gate comes before the password gate: 990020 lacks both and is sent to
  // OpenAccount, 990021 lacks only the password and gets SetPassword, 990022 passes both. A detour
  // carries the flow's word in comFrom; the flow's own screen gets an empty one.
  const Case cases[] = {
      {"990020", QvoPaySDK::kWithDraw, WalletScreen::OpenAccount, "WithDraw"},
      {"990021", QvoPaySDK::kWithDraw, WalletScreen::SetPassword, "WithDraw"},
      {"990022", QvoPaySDK::kWithDraw, WalletScreen::WithDraw, ""},
      {"990020", QvoPaySDK::kChangePayPassword, WalletScreen::OpenAccount, "ChangePayPassword"},
      {"990021", QvoPaySDK::kChangePayPassword, WalletScreen::SetPassword, "ChangePayPassword"},
      {"990022", QvoPaySDK::kChangePayPassword, WalletScreen::ChangePayPassword, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.member) + " " + c.word);
    navi->popToRootViewControllerAnimated(false);
    ASSERT_TRUE(initialiseMember(c.member));
    ASSERT_TRUE(flow(c.word));
    ASSERT_TRUE(waitFor([&] { return top() != nullptr; }));
    EXPECT_EQ(top()->kind, c.screen);
    EXPECT_EQ(top()->args.comFrom, c.comFrom);
    // The balance goes along to the withdrawal screen and also to the account-opening detour, but
    // is not checked for SetPassword. For 990020 and 990022 it must read "10.00".
    if (c.word == QvoPaySDK::kWithDraw && c.screen != WalletScreen::SetPassword) {
      EXPECT_EQ(ExchangeHandle::twoDecimals(top()->args.amountBalance), "10.00");
    }
    if (c.screen == WalletScreen::ChangePayPassword) {
      // The session has to point at the very screen that was opened, not at another of the same
      // kind.
      EXPECT_EQ(state().changePayPassword.lock().get(), top());
    }
  }
}

TEST_F(FacadeTest, FailedAccountQueriesAnswerNoAndSaySo) {
  ASSERT_TRUE(initialise());
  struct Case {
    const char* mode;
    kit::Value extra;
    const char* toast;  // nullptr: none
  };
  // A refusal shows the gateway's own message and an unreadable body shows the fixed text. A
  // dropped connection shows no toast, so there the caller learns of the failure from the false
  // answer alone.
  const Case cases[] = {
      {"code", kit::Value::object({{"responseCode", "acc09"}, {"responseMsg", "账户冻结"}}), "账户冻结"},
      {"empty", kit::Value::object(), "dic为空"},
      {"nonjson", kit::Value::object(), "dic为空"},
      {"drop", kit::Value::object(), nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    gateway.rule(service::kQueryAccount, c.mode, c.extra);
    EXPECT_FALSE(flow(QvoPaySDK::kRecharge));
    EXPECT_EQ(navi->viewControllers().size(), 1u);
    auto toasts = toastsOn(window.get());
    if (c.toast) {
      EXPECT_EQ(toasts, std::vector<std::string>{c.toast});
    } else {
      EXPECT_TRUE(toasts.empty());
    }
    // Lets the toast run out, because the next round compares the whole list of toasts on the
    // window.
    driver.advance(2);
  }
}

TEST_F(FacadeTest, AConfirmedAlipayReturnAsksFiveSecondsLaterAndPostsOnePerMode) {
  ASSERT_TRUE(initialise());
  state().naviController = navi;
  state().mergeId = "12345";
  kit::UserDefaults::standard().setString(QvoPaySDK::kPayAmountKey, "88.00");
  struct Case {
    const char* mode;
    const char* answer;
    std::vector<std::string> notifications;
    std::optional<WalletScreen> screen;
    std::string toast;  // "" none
  };
  // Alipay said paid: an order the gateway has not heard of yet is not known,
  // never failed; a definite refusal is a failure.
  const Case cases[] = {
      {"PayFail", "000", {"QvoPayResultNotification"}, std::nullopt, ""},
      {"RechargeFail", "000", {"QvoRechargeResultNotification"}, WalletScreen::PayResult, ""},
      {"PayFail", "merge01", {"QvoPayResultNotification"}, std::nullopt, Settlement::kNotYetKnownText},
      {"RechargeFail", "merge01", {"QvoRechargeResultNotification"}, std::nullopt,
       Settlement::kRechargeNotYetKnownText},
      {"PayFail", "pay06", {"QvoPayResultNotification"}, std::nullopt, "支付失败"},
      {"RechargeFail", "pay06", {"QvoRechargeResultNotification"}, WalletScreen::FailResult, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + " " + c.answer);
    navi->popToRootViewControllerAnimated(false);
    posted.clear();
    gateway.rule(service::kQueryMerge, "code", kit::Value::object({{"responseCode", c.answer}}));
    // Requests add up over the rounds, so each round compares with its own starting count.
    const size_t before = gateway.requests(service::kQueryMerge).size();
    // The Alipay application paid: its kit reports it.
    handedTo(service::kAlipaySDKPay, c.mode);
    // The result has to be queued before the URL is handled, since handling the return is what
    // makes the kit report it.
    kit::services::AlipaySDK::defaultService().queueResult(kit::Value::object({{"resultStatus", "9000"}}));
    sdk().handleOpenURL("vtclassroom://safepay/?ResultStatus=9000", c.mode);
    driver.runPending();
    EXPECT_TRUE(kit::ui::ProgressOverlay::overlayFor(window.get()));
    // Together with the 0.1 below this is exactly five seconds: at 4.9 no query may have left, at
    // 5.0 it must.
    driver.advance(4.9);
    settle();
    EXPECT_EQ(gateway.requests(service::kQueryMerge).size(), before);
    driver.advance(0.1);
    ASSERT_TRUE(waitFor([&] { return !posted.empty(); }));
    settle();
    std::vector<std::string> names;
    for (auto& p : posted) names.push_back(p.first);
    // The whole list is compared, so a second notification for the same return fails as well as a
    // wrong name.
    EXPECT_EQ(names, c.notifications);
    // Not known goes to the host as such, whatever the gateway's own words.
    const bool known = std::string(c.answer) != code::kNotPaid;
    EXPECT_EQ(posted[0].second["responseCode"].textOr(""), known ? c.answer : Settlement::kUnknownCode);
    EXPECT_EQ(gateway.lastBody(service::kQueryMerge)["mergeId"].textOr(""), "12345");
    // The mode decides what is shown. A recharge gets a result page for both definite answers,
    // whereas an order's payment opens none here and tells "pay06" by toast.
    if (c.screen) {
      ASSERT_TRUE(top());
      EXPECT_EQ(top()->kind, *c.screen);
      if (*c.screen == WalletScreen::PayResult) {
        EXPECT_EQ(top()->args.amount, "88.00");
      }
      if (*c.screen == WalletScreen::FailResult) {
        EXPECT_EQ(top()->args.failCode, c.answer);
      }
    } else {
      EXPECT_FALSE(top());
    }
    if (!c.toast.empty()) {
      EXPECT_EQ(toastsOn(window.get()), std::vector<std::string>{c.toast});
    }
    // Guards the wording: unless the case expects "支付失败", no toast may speak of failure while the
    // money may have moved.
    for (const auto& toast : toastsOn(window.get()))
      if (c.toast != "支付失败") EXPECT_EQ(toast.find("失败"), std::string::npos) << toast;
    driver.advance(6);
  }
}

TEST_F(FacadeTest, AReturnWhoseQueryNeverArrivesIsAskedTwiceMoreThenReportedUnknown) {
  ASSERT_TRUE(initialise());
  state().naviController = navi;
  state().mergeId = "12345";
  // Stays in force for the whole test, so the first query and its retries all lose their
  // connection.
  gateway.rule(service::kQueryMerge, "drop");
  // The money may have moved: whatever the return, an order whose state is
  // not learnt is said not yet known, never failed, and opens no failure page.
  struct Case {
    const char* name;
    std::function<void()> start;
    std::string notification;  // "" none
    std::string said;
  };
  // Counts over all the cases and is checked once at the end. Each case makes its hand-off inside
  // `start`, just before its own return; made while the table is built, all four would be open at
  // once.
  int blockCalls = 0;
  const Case cases[] = {
      {"alipay, paid", [&] {
         handedTo(service::kAlipaySDKPay, "PayFail");
         sdk().handleOpenURL("vtclassroom://safepay/?ResultStatus=9000", "PayFail");
       },
       "QvoPayResultNotification", Settlement::kNotYetKnownText},
      {"alipay, recharge", [&] {
         handedTo(service::kAlipaySDKPay, "RechargeFail");
         sdk().handleOpenURL("vtclassroom://safepay/?ResultStatus=9000", "RechargeFail");
       },
       "QvoRechargeResultNotification", Settlement::kRechargeNotYetKnownText},
      {"wechat", [&] {
         handedTo(service::kWeixinSDKPay, "PayFail");
         sdk().returnWXPayResult([&](const kit::Value&) { ++blockCalls; });
       },
       "QvoPayResultNotification", Settlement::kNotYetKnownText},
      {"wechat, recharge", [&] {
         handedTo(service::kWeixinSDKPay, "RechargeFail");
         sdk().returnWXPayResult([&](const kit::Value&) { ++blockCalls; });
       },
       "QvoRechargeResultNotification", Settlement::kRechargeNotYetKnownText},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    navi->popToRootViewControllerAnimated(false);
    driver.finishAnimations();
    posted.clear();
    const size_t before = gateway.requests(service::kQueryMerge).size();
    c.start();
    driver.runPending();
    driver.advance(5);  // the query leaves and its connection is dropped
    // Two clocks are at work: settle() gives the dropped connection real time to be noticed, then
    // advance() moves the driver's clock to the next retry. Two rounds serve the two retries and
    // the others are slack; the loop ends as soon as the result is posted.
    for (int i = 0; i < 6 && posted.empty(); ++i) {
      settle(std::chrono::milliseconds(200));
      driver.advance(2);  // a retry, two seconds later
    }
    ASSERT_TRUE(waitFor([&] { return !posted.empty(); }));
    settle();
    EXPECT_EQ(toastsOn(window.get()), std::vector<std::string>{c.said});
    // Ten more seconds give a surplus retry the chance to post again; the size check below then
    // proves that the result was reported once.
    driver.advance(10);
    settle();
    driver.finishAnimations();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].first, c.notification);
    // The host gets the query's own failure code and message, while the user reads the softer text
    // in c.said; the two are kept apart on purpose.
    EXPECT_EQ(posted[0].second["responseCode"].textOr(""), "queryMerge00");
    EXPECT_EQ(posted[0].second["responseMsg"].textOr(""), "支付结果查询失败");
    // The first query and two retries (a dropped connection may be tried once
    // more by the transport itself).
    EXPECT_GE(gateway.requests(service::kQueryMerge).size() - before, 3u);
    EXPECT_FALSE(kit::ui::ProgressOverlay::overlayFor(window.get()));
    EXPECT_FALSE(top()) << "no failure page";
  }
  // Neither WeChat case may call the caller's block, because an unknown outcome is told through
  // the notification.
  EXPECT_EQ(blockCalls, 0);
}

TEST_F(FacadeTest, UnconfirmedAndForeignReturns) {
  ASSERT_TRUE(initialise());
  state().naviController = navi;
  state().mergeId = "1";
  gateway.rule(service::kQueryMerge, "code", kit::Value::object({{"responseCode", "000"}}));
  handedTo(service::kAlipaySDKPay, "PayFail");
  // Not "safepay": nothing at all.
  sdk().handleOpenURL("vtclassroom://platformapi/startapp", "PayFail");
  // Gives a wrongly sent query time to arrive; without it the empty list would prove nothing.
  settle();
  EXPECT_TRUE(gateway.requests(service::kQueryMerge).empty());
  // Another result status: asked at once, paid all the same.
  kit::services::AlipaySDK::defaultService().queueResult(kit::Value::object({{"resultStatus", "6001"}}));
  sdk().handleOpenURL("vtclassroom://safepay/?ResultStatus=6001", "PayFail");
  // The driver's clock is not advanced here, so a query that waited the five seconds of a
  // confirmed return would never leave and this wait would fail.
  ASSERT_TRUE(waitFor([&] { return !posted.empty(); }));
  EXPECT_EQ(posted[0].first, "QvoPayResultNotification");
  EXPECT_FALSE(kit::ui::ProgressOverlay::overlayFor(window.get()));
}

// The user left the outside application without paying: the order's state
// says not paid, which the user reads ("支付失败" / "充值失败"), and the
// cashier stays for another channel: no failure page covers it.
TEST_F(FacadeTest, AnUnpaidReturnSaysSoAndLeavesTheCashier) {
  ASSERT_TRUE(initialise());
  state().naviController = navi;
  state().mergeId = "1";
  // The same "merge01" that counts as not yet known after a paid return counts as unpaid here,
  // because the channel itself said that nothing was paid.
  gateway.rule(service::kQueryMerge, "code",
               kit::Value::object({{"responseCode", "merge01"}, {"responseMsg", "订单未支付"}}));
  struct Case {
    const char* name;
    std::function<void()> start;
    std::string notification, said;
    double wait;  // seconds before the order is asked
  } cases[] = {
      {"alipay left", [&] {
         handedTo(service::kAlipaySDKPay, "PayFail");
         kit::services::AlipaySDK::defaultService().queueResult(kit::Value::object({{"resultStatus", "6001"}}));
         sdk().handleOpenURL("vtclassroom://safepay/?ResultStatus=6001", "PayFail");
       },
       "QvoPayResultNotification", "支付失败", 0},
      {"alipay recharge left", [&] {
         handedTo(service::kAlipaySDKPay, "RechargeFail");
         kit::services::AlipaySDK::defaultService().queueResult(kit::Value::object({{"resultStatus", "6001"}}));
         sdk().handleOpenURL("vtclassroom://safepay/?ResultStatus=6001", "RechargeFail");
       },
       "QvoRechargeResultNotification", "充值失败", 0},
      // WeChat's own word that nothing was paid (a return without its word
      // leaves the hand-off open: unpaid is then not known).
      {"wechat recharge", [&] {
         handedTo(service::kWeixinSDKPay, "RechargeFail");
         // The code is what closes the hand-off as unpaid. The block is empty, as this case checks
         // only the notification and the toast.
         sdk().returnWXPayResult({}, kit::services::WXErrCodeUserCancel);
       },
       "QvoRechargeResultNotification", "充值失败", 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    posted.clear();
    c.start();
    driver.runPending();
    // Alipay's unpaid return is asked at once, WeChat's five seconds later even when the user
    // cancelled.
    if (c.wait > 0) driver.advance(c.wait);
    ASSERT_TRUE(waitFor([&] { return !posted.empty(); }));
    settle();
    EXPECT_EQ(posted[0].first, c.notification);
    EXPECT_EQ(toastsOn(window.get()), std::vector<std::string>{c.said});
    EXPECT_FALSE(top()) << "no failure page";
    // Runs the toast out before the next case, which expects exactly one on the window.
    driver.advance(6);
  }
}

TEST_F(FacadeTest, AFailedWechatReturnShowsTheFailurePageAndSkipsTheBlock) {
  ASSERT_TRUE(initialise());
  state().naviController = navi;
  state().mergeId = "1";
  handedTo(service::kWeixinSDKPay, "PayFail");
  // Registers the fixture as a host would, so getPayResult runs beside the fixture's own
  // observers.
  sdk().addResultNotification(this);
  gateway.rule(service::kQueryMerge, "code", kit::Value::object({{"responseCode", "pay06"}}));
  int blockCalls = 0;
  sdk().returnWXPayResult([&](const kit::Value&) { ++blockCalls; });
  driver.advance(5);
  ASSERT_TRUE(waitFor([&] { return top() != nullptr; }));
  // Unlike an Alipay payment refused with the same "pay06", which only shows a toast, the WeChat
  // return opens the failure page, with the mode word as its comFrom.
  EXPECT_EQ(top()->kind, WalletScreen::FailResult);
  EXPECT_EQ(top()->args.comFrom, "PayFail");
  // The block is skipped on a definite failure too; the host hears of it through getPayResult.
  EXPECT_EQ(blockCalls, 0);
  EXPECT_EQ(hostSaw, std::vector<std::string>{"QvoPayResultNotification"});
  EXPECT_EQ(toastsOn(window.get()), std::vector<std::string>{"支付失败"});
  // The facade's own removal leaves the host's registration in place.
  sdk().removeResultNotification();
  kit::NotificationCenter::defaultCenter().post("QvoPayResultNotification");
  // One call came from the return and one from the post by hand, which arrives only because the
  // registration outlived the facade's removal.
  EXPECT_EQ(hostSaw.size(), 2u);
}

}  // namespace
}  // namespace wallet
