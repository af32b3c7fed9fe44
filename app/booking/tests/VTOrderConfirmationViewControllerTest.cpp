// The order confirmation against the API stand-in: the cart entry and default
// contact, the draft checks, the coupon total, the commit and order creation
// handed to the wallet facade, the wallet's results and leaving the order.
#include "app/booking/VTOrderConfirmationViewController.h"
#include "app/booking/VTPayResultController.h"

#include <gtest/gtest.h>

#include "app/booking/tests/BookingTestSupport.h"
#include "app/discovery/NeighbourScreens.h"
#include "kit/crypto/Crypto.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/net/tests/StandInPartnerKey.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/Button.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/ProgressOverlay.h"

namespace app::bookingtesting {
namespace {

using namespace kit::ui;

const std::string kConfirmOrderPath = "/api_v6/order_api.php";
const std::string kPayPath = "/api_v6/pay_api.php";

class ConfirmationTest : public BookingScreenTest {
 protected:
  // Logged in before a screen exists, because the cart and commit requests carry this uid.
  ConfirmationTest() { logIn("88"); }

  std::shared_ptr<VTOrderConfirmationViewController> showConfirmation(const std::string& order2Id = "9001") {
    auto root = std::make_shared<NeighbourStandInViewController>("root", kit::Value::object({}));
    show(root);
    auto screen = std::make_shared<VTOrderConfirmationViewController>();
    // Set before the push: the cart request goes out as the screen opens and carries this id.
    screen->order2Id = order2Id;
    nav->pushViewController(screen, false);
    driver.finishAnimations();
    // Both conditions are needed. The request is recorded before its reply has been handled, so a
    // recorded request alone does not mean the fields are filled, and an absent overlay alone
    // could mean that nothing has started.
    waitFor([&] { return !api.requests(kSchedulePath, "show_cart").empty() && idle(); });
    return screen;
  }
  bool idle() { return ProgressOverlay::overlayFor(nav->view().get()) == nullptr; }
  std::shared_ptr<NeighbourStandInViewController> topStandIn() {
    driver.finishAnimations();
    return std::dynamic_pointer_cast<NeighbourStandInViewController>(
        nav->topViewController()->sharedAs<ViewController>());
  }
  // Whether the wallet keys were fetched again after create_order (the wallet
  // set up afresh once its start failed).
  bool keysFetchedAfterTheOrder() {
    // The journal is read in order, and key fetches before the order do not count: getWorkingKey,
    // create_order gives false, and a further getWorkingKey after them gives true.
    bool ordered = false;
    for (const auto& r : api.journal()) {
      if (r["action"].textOr("") == "create_order") ordered = true;
      if (ordered && r["action"].textOr("") == "getWorkingKey") return true;
    }
    return false;
  }
  // Posts the wallet's notification directly, so a result can be tested without a commit, an order
  // or a running wallet.
  static void postPayResult(const std::string& code) {
    kit::NotificationCenter::defaultCenter().post(
        {wallet::QvoPaySDK::kQvoPayResultNotification, kit::Value(), kit::Value::object({{"responseCode", code}})});
  }
};

TEST_F(ConfirmationTest, TheCartEntryAndTheDefaultContactAreShown) {
  auto screen = showConfirmation();
  const auto asked = api.requests(kSchedulePath, "show_cart").at(0)["form"];
  EXPECT_EQ(asked["uid"].textOr(""), "88");
  EXPECT_EQ(asked["order2_id"].textOr(""), "9001");
  ASSERT_EQ(screen->orderDataArray.size(), 1u);
  EXPECT_EQ(screen->orderConfirmationTableView->numberOfRowsInSection(0), 1);
  EXPECT_EQ(screen->orderConfirmationTableView->numberOfRowsInSection(1), 4);
  EXPECT_EQ(screen->sumText(), "合计: ￥300");  // the fee as the server wrote it
  EXPECT_DOUBLE_EQ(screen->orderTotalfee, 300);
  EXPECT_EQ(screen->DataDic["name"], "王小明");
  EXPECT_EQ(screen->DataDic["contactId"], "31");
  EXPECT_TRUE(driver.findByText("王小明    13800000000")) << tree();
  EXPECT_TRUE(driver.findByText("2026/03/10 - 2026/03/11")) << tree();
  // 10 and 11 March 2026 are a Tuesday and a Wednesday, so the weekdays agree with the date range
  // above.
  EXPECT_TRUE(driver.findByText("周二、周三")) << tree();
  EXPECT_TRUE(driver.findByText("08:30 - 22:00")) << tree();
  // The row writes the fee with two decimals, while the bar shows the plain "300" until a coupon
  // makes it recalculate.
  EXPECT_TRUE(driver.findByText("￥300.00")) << tree();
}

TEST_F(ConfirmationTest, AnEmptyCartHidesTheTableAndTheBar) {
  // Must precede showConfirmation, which sends the cart request.
  ASSERT_TRUE(api.reply(kSchedulePath, "show_cart", R"({"code":"1","data":[]})"));
  auto screen = showConfirmation();
  EXPECT_TRUE(screen->orderConfirmationTableView->hidden);
  EXPECT_TRUE(screen->bottomView->hidden);
}

TEST_F(ConfirmationTest, WithoutAContactNothingIsSentAndTheRowIsMarked) {
  // The contact has a name and a mobile but an empty contactId. The empty id decides: it counts as
  // no contact, so the name reads "" below and not "x".
  ASSERT_TRUE(api.reply(kSchedulePath, "show_cart",
                        R"({"code":"1","contact":{"contactId":"","name":"x","mobile":"1"},"data":[{"id":"9001","fee":"300","sid":"7","device_nofree":[],"room_adjust":{"add_date":[],"cancel_date":[]}}]})"));
  auto screen = showConfirmation();
  EXPECT_EQ(screen->DataDic["name"], "");
  EXPECT_TRUE(driver.findByText("必填")) << tree();
  // Calls the handler itself; the draft check sits behind it, so the tip, the row's mark and the
  // absent commit all come from this one call.
  screen->toPayButtonClick();
  EXPECT_TRUE(driver.findByText("请选择联系方式")) << tree();
  EXPECT_EQ(screen->DataDic["isShowBorder"], "showBorder");
  EXPECT_TRUE(api.requests(kConfirmOrderPath, "commit_cart").empty());
}

TEST_F(ConfirmationTest, TheRemarkKeepsAHundredUnitsWithoutSplittingACharacterAndBlanksReadAsNone) {
  auto screen = showConfirmation();
  auto field = driver.findFieldByPlaceholder(VTOrderConfirmationTableViewCell::kRemarkPlaceholder);
  ASSERT_TRUE(field) << tree();
  const std::string emoji = "\xF0\x9F\x98\x80";  // two UTF-16 units
  // 99 letters plus the two-unit emoji make 101, over the limit of 100. The emoji is dropped whole
  // instead of being cut in half, and the "b" after it does not slip into the one unit left, so 99
  // letters remain.
  ASSERT_TRUE(driver.paste(field.get(), std::string(99, 'a') + emoji + "b"));
  EXPECT_EQ(field->text(), std::string(99, 'a'));
  driver.clearText(field.get());
  ASSERT_TRUE(driver.paste(field.get(), std::string(120, 'c')));
  EXPECT_EQ(field->text(), std::string(100, 'c'));
  // Giving up focus is what the test relies on to bring the field's text into DataDic, so the
  // stored remark is read only afterwards.
  field->resignFirstResponder();
  EXPECT_EQ(screen->DataDic["remark"], std::string(100, 'c'));
  field->becomeFirstResponder();
  driver.clearText(field.get());
  // Three blanks are stored as an empty remark once the field loses focus.
  ASSERT_TRUE(driver.paste(field.get(), "   "));
  field->resignFirstResponder();
  EXPECT_EQ(screen->DataDic["remark"], "");
}

// A remark is kept as typed whatever the user taps next: typed in one go or in
// two goes with the keyboard closed between, then the coupon row tapped while
// the keyboard is still up and a coupon picked (the form is rebuilt), the
// committed cart carries the whole remark and the field still shows it.
struct Remark {
  const char* name;
  std::vector<std::string> goes;  // typed parts; the return key closes the keyboard between them
};
// GoogleTest finds this overload through the type's namespace and prints the case's name in its
// messages.
void PrintTo(const Remark& r, std::ostream* os) { *os << r.name; }

class RemarkThenCouponTest : public ConfirmationTest, public ::testing::WithParamInterface<Remark> {
 protected:
  RemarkThenCouponTest() { installBookingScreens(); }  // the real coupon picker
};

TEST_P(RemarkThenCouponTest, TheRemarkReachesTheCommittedCart) {
  const std::vector<std::string>& goes = GetParam().goes;
  std::string whole;
  auto screen = showConfirmation();
  for (size_t i = 0; i < goes.size(); ++i) {
    // The placeholder finds the field only while it is empty. For the second go it is looked up by
    // the text typed so far, and the cast makes sure that the match is a text field and not a
    // label.
    auto field = whole.empty()
                     ? driver.findFieldByPlaceholder(VTOrderConfirmationTableViewCell::kRemarkPlaceholder)
                     : std::dynamic_pointer_cast<TextField>(driver.findByText(whole));
    ASSERT_TRUE(field) << tree();
    ASSERT_TRUE(driver.type(field.get(), goes[i]));
    whole += goes[i];
    // Return is pressed between goes but not after the last one, so the keyboard is still up when
    // the coupon row is tapped. That tap has to keep the remark without the field having been
    // closed first.
    if (i + 1 < goes.size()) driver.pressReturn(field.get());
  }
  ASSERT_TRUE(driver.tapText("使用优惠券")) << tree();
  waitFor([&] { return driver.findByText("新用户立减券") != nullptr; });
  // The coupon's card lies under its texts.
  auto card = driver.find<Button>(driver.findByText("新用户立减券")->superview());
  ASSERT_TRUE(card && driver.tap(card)) << tree();
  // The coupon's name is also on the picker, so seeing it proves nothing until the confirmation is
  // back on top.
  waitFor([&] { return nav->topViewController() == screen.get() && driver.findByText("新用户立减券") != nullptr; });
  EXPECT_TRUE(std::dynamic_pointer_cast<TextField>(driver.findByText(whole)))
      << "the rebuilt form shows the remark\n" << tree();
  ASSERT_TRUE(driver.tapText("立即支付")) << tree();
  waitFor([&] { return !api.requests(kConfirmOrderPath, "commit_cart").empty(); });
  const auto commit = api.requests(kConfirmOrderPath, "commit_cart");
  ASSERT_EQ(commit.size(), 1u);
  // The "-" default tells a field that was not sent from one sent empty.
  EXPECT_EQ(commit[0]["form"]["remark"].textOr("-"), whole);
  EXPECT_EQ(commit[0]["form"]["coupon_id"].textOr("-"), "501");
}

// The name generator returns the case's own name, which must hold only letters and digits to be
// valid in a GoogleTest test name.
INSTANTIATE_TEST_SUITE_P(
    TypedInOneOrTwoGoes, RemarkThenCouponTest,
    ::testing::Values(Remark{"InOneGo",
                             {"请在课室门口放一张签到桌，另外需要两个插线板和一个白板擦，上课前半小时开门，谢谢！"
                              "学生家长会在门口等候，请保持走廊畅通。"}},
                      Remark{"InTwoGoes", {"test remark one", " two"}}),
    [](const auto& info) { return std::string(info.param.name); });

// With a fee of 300: 50 off gives 250.00, 12.5 off gives 287.50, and 500 off would give -200 but
// stops at 0.00. The last case has a discount but no coupon id, so nothing is taken off and the
// total is 300.00.
TEST_F(ConfirmationTest, ACouponLowersTheTotalButNeverBelowZero) {
  auto screen = showConfirmation();
  struct Case {
    std::string discount, couponId, sum;
  } cases[] = {{"50", "c1", "合计: ￥250.00"}, {"12.5", "c2", "合计: ￥287.50"}, {"500", "c3", "合计: ￥0.00"},
               {"50", "", "合计: ￥300.00"}};
  // All cases run on one screen, so they also show that each discount is taken from the full fee
  // and not from the previous total: after 0.00 the sum returns to 300.00.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.discount + "/" + c.couponId);
    screen->sendDiscount(c.discount, c.couponId, "满减券", 0);
    EXPECT_EQ(screen->sumText(), c.sum);
    EXPECT_GE(screen->orderTotalfee, 0);
  }
  EXPECT_TRUE(driver.findByText("满减券")) << tree();
}

TEST_F(ConfirmationTest, PayCommitsTheCartThenHandsTheOrderToTheWallet) {
  auto screen = showConfirmation();
  screen->sendDiscount("50", "c1", "满减券", 0);
  ASSERT_TRUE(driver.tapText("立即支付")) << tree();
  waitFor([&] { return !api.requests(kPayPath, "create_order").empty(); });
  const auto commit = api.requests(kConfirmOrderPath, "commit_cart");
  ASSERT_EQ(commit.size(), 1u);
  const auto form = commit[0]["form"];
  const std::pair<std::string, std::string> expected[] = {
      {"action", "commit_cart"}, {"uid", "88"},         {"order2_ids", "9001"},
      {"coupon_id", "c1"},       {"contact_name", "王小明"}, {"contact_mobile", "13800000000"},
      {"remark", ""},            {"index", "0"},        {"pay_method", "6"}};
  // Sent in this order.
  auto raw = kit::crypto::base64Decode(commit[0]["body_base64"].textOr(""));
  ASSERT_TRUE(raw);
  const std::string body = kit::crypto::textOf(*raw);
  // Each search starts where the previous key was found, so a key sent too early is missed and
  // reported. A missed key leaves the position unchanged, and the remaining keys are still
  // checked.
  size_t at = 0;
  for (const auto& [key, value] : expected) {
    EXPECT_EQ(form[key].textOr("-"), value) << key;
    const size_t found = body.find(key + "=", at);
    EXPECT_NE(found, std::string::npos) << key << " out of order in " << body;
    at = found == std::string::npos ? at : found;
  }
  const auto create = api.requests(kPayPath, "create_order").at(0)["form"];
  EXPECT_EQ(create["trade_id"].textOr(""), "T20260309001");
  EXPECT_EQ(create["terminalType"].textOr(""), "SDK");
  // Both values are kept from the commit; the result page for a failed payment shows the room
  // count and opens the order by this id.
  EXPECT_EQ(screen->order1Id, "5001");
  EXPECT_EQ(screen->roomCount, 1);
  // The facade holds the body and signature exactly as the server sent them;
  // without a gateway the start fails and the wallet is set up again.
  waitFor([&] { return keysFetchedAfterTheOrder(); });
  // Asked again as an expectation, so a wait that ended without the fetch shows up as a failure
  // here.
  EXPECT_TRUE(keysFetchedAfterTheOrder());
  // The text must match byte for byte, because the signature below is the MD5 of this body
  // followed directly by the key; another field order or spacing would change it. The amount is
  // 300.00 although the coupon lowers the screen's total to 250.00: the body is the server's and
  // is not rebuilt from the screen.
  const std::string walletBody =
      R"({"merchantOrderNo":"T20260309001","memberId":"880001","orderAmount":"300.00","orderDescribe":"课室预订"})";
  EXPECT_EQ(wallet::QvoPaySDK::defaultService().dataBody, walletBody);
  // Signed with this test program's partner key (the stand-ins' own).
  EXPECT_EQ(wallet::QvoPaySDK::defaultService().sign,
            kit::crypto::md5Hex(std::string_view(walletBody + kit::net::testing::StandInPartnerKey::shared().key())));
}

TEST_F(ConfirmationTest, ASecondPayTapWhileThePaymentIsHandedOverSendsNothing) {
  auto screen = showConfirmation();
  // Two calls with no wait between them, so the second arrives while the first payment is still
  // under way. A single commit below shows that it was ignored.
  screen->toPayButtonClick();
  screen->toPayButtonClick();
  waitFor([&] { return !api.requests(kPayPath, "create_order").empty(); });
  EXPECT_EQ(api.requests(kConfirmOrderPath, "commit_cart").size(), 1u);
  // Once the wallet answered (no gateway here: it could not start), paying again sends again.
  waitFor([&] { return keysFetchedAfterTheOrder(); });
  // The condition is never true, so this simply runs the main loop for 300 ms. The key fetch seen
  // above is only the start of the new wallet setup, and what follows it must be handled before
  // paying is possible again.
  kit::RunLoop::main().runUntil([] { return false; }, std::chrono::milliseconds(300));
  screen->toPayButtonClick();
  waitFor([&] { return api.requests(kConfirmOrderPath, "commit_cart").size() == 2; });
  EXPECT_EQ(api.requests(kConfirmOrderPath, "commit_cart").size(), 2u);
}

TEST_F(ConfirmationTest, ARefusedCommitCreatesNoOrder) {
  auto screen = showConfirmation();
  // Set after the cart has loaded, so only the commit is refused.
  ASSERT_TRUE(api.reply(kConfirmOrderPath, "commit_cart", R"({"code":"50025","msg":"x"})"));
  screen->toPayButtonClick();
  waitFor([&] { return !AlertView::visibleAlerts().empty(); });
  // The text is the app's own for code 50025; the server's "x" is not shown.
  EXPECT_EQ(AlertView::visibleAlerts()[0]->message, "页面停留时间过长，课室库存已被占用\n请重新预订");
  EXPECT_TRUE(api.requests(kPayPath, "create_order").empty());
  ASSERT_TRUE(driver.tapAlertButton("返回首页"));
  driver.finishAnimations();
  EXPECT_EQ(nav->viewControllers().size(), 1u);
}

TEST_F(ConfirmationTest, PayResultsOpenTheResultPageUntilAPaymentFailed) {
  auto screen = showConfirmation();
  auto top = [&] {
    driver.finishAnimations();
    return std::dynamic_pointer_cast<VTPayResultController>(nav->topViewController()->sharedAs<ViewController>());
  };
  // A code that is neither success nor failure: the confirmation stays on top and no result page
  // opens.
  postPayResult("111");
  EXPECT_EQ(nav->topViewController(), screen.get());
  postPayResult("000");
  auto result = top();
  ASSERT_TRUE(result) << tree();
  EXPECT_EQ(result->payResult, "success");
  EXPECT_EQ(result->comesFrom, "OrderConfirmation");
  ASSERT_EQ(result->dateArray.size(), 1u);
  EXPECT_TRUE(driver.findByText("支付成功！")) << tree();
  // The booking's last day (2026-03-11 in the demo) has begun: too late to arrange.
  ASSERT_TRUE(driver.tapText("布置课室"));
  EXPECT_EQ(driver.alertMessage(), "需至少提前一天修改或设置课室布置");
  // Clears the alert without a button's answer, so the second tap starts from the bare result
  // page.
  AlertView::dismissAllWithoutReport();
  // A last day far ahead lets the same button pass the one-day rule whatever the day the test
  // runs.
  result->dateArray[0].end_date = "2099-01-01";
  ASSERT_TRUE(driver.tapText("布置课室"));
  auto arrangement = topStandIn();
  ASSERT_TRUE(arrangement) << tree();
  EXPECT_EQ(arrangement->className, "VTLayoutRoomViewController");
  EXPECT_EQ(arrangement->properties["order2_id"].textOr(""), "9001");
  // Two pops: the arrangement screen first, then the result page, which brings the confirmation
  // back on top for the next result.
  nav->popViewControllerAnimated(false);
  nav->popViewControllerAnimated(false);
  driver.finishAnimations();

  screen->order1Id = "5001";  // as commit_cart left them
  screen->roomCount = 1;
  // A failed payment gives a page without dates, so it relies on the room count and order id set
  // just above; this test never commits a cart that would have filled them.
  postPayResult("10086");
  result = top();
  ASSERT_TRUE(result);
  EXPECT_EQ(result->payResult, "failed");
  EXPECT_TRUE(result->dateArray.empty());
  EXPECT_TRUE(driver.findByText("支付失败！")) << tree();
  EXPECT_TRUE(driver.findByText("等共 1 间")) << tree();
  ASSERT_TRUE(driver.tapText("查看订单"));
  auto order = topStandIn();
  ASSERT_TRUE(order);
  EXPECT_EQ(order->className, "VTPersonPayOrderViewController");
  EXPECT_EQ(order->properties["oid"].textOr(""), "5001");
  nav->popViewControllerAnimated(false);
  nav->popViewControllerAnimated(false);
  driver.finishAnimations();
  // The same code opened the result page earlier, but after a failed payment it is ignored. A
  // success does not have this effect: the failure was still handled after one.
  postPayResult("000");
  EXPECT_EQ(nav->topViewController(), screen.get());
}

TEST_F(ConfirmationTest, LeavingAsksAndCancelsTheCartEntry) {
  auto screen = showConfirmation();
  screen->baseBackButtonClick();
  // Choosing to stay must send no cancel, and the same question has to come up again on the next
  // back tap.
  ASSERT_TRUE(driver.tapAlertButton("我再想想"));
  driver.finishAnimations();
  EXPECT_TRUE(api.requests(kSchedulePath, "cart_cancel").empty());
  screen->baseBackButtonClick();
  ASSERT_TRUE(driver.tapAlertButton("去意已决"));
  // The tip stays on the virtual clock until it is advanced.
  waitFor([&] { return driver.findByText("删除成功") != nullptr; });
  const auto cancel = api.requests(kSchedulePath, "cart_cancel").at(0)["form"];
  EXPECT_EQ(cancel["oid"].textOr(""), "9001");
  // The store id was not given to the screen by the test; it comes from the loaded cart entry.
  EXPECT_EQ(cancel["sid"].textOr(""), "7");
  EXPECT_TRUE(driver.findByText("删除成功")) << tree();
  // The cancel has succeeded, yet the screen stays until the tip has run its time. Advancing the
  // clock by one second ends the tip, and only the root is left.
  EXPECT_EQ(nav->topViewController(), screen.get());
  driver.advance(1.0);
  driver.finishAnimations();
  EXPECT_EQ(nav->viewControllers().size(), 1u);
}

}  // namespace
}  // namespace app::bookingtesting
