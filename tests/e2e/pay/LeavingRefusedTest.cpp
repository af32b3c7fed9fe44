// Leaving the order confirmation when the world refuses or never answers what
// its back sends, in the launched application against the demo world and the
// wallet gateway's stand-in. The back always leads off the screen, and the
// user is told what became of the cart, as the world says when asked after:
// cancelled or gone closes as after "删除成功"; still a cart, "删除失败"; an
// order, the notice that it waits in 我的订单 (and the back never offers to
// give up what the world can no longer give up); no answer at all, doubt.
// Judged by the API stand-in's journal and by what is on screen.
#include "app/booking/VTReserveViewController.h"
#include "tests/e2e/pay/PayWalkStage.h"

namespace e2e {
namespace {

const std::string kScheduleRoute = "/api_v6/schedule_api.php", kOrderRoute = "/api_v6/order_api.php",
                  kPayRoute = "/api_v6/pay_api.php";
// The client's time-out in these rows (the answers come late around it).
constexpr double kTimeoutSeconds = 1;

struct Rule {
  std::string path, action, mode;
  int delayMs = 0;
  std::string body = "";  // a "status" answer's body
  int status = 200;
};

struct Row {
  const char* name;
  bool payFirst;            // 立即支付 is tapped before the back
  std::vector<Rule> rules;  // how the world answers (each once)
  bool asked;               // the back asks "确定放弃该订单吗？" (answered "去意已决")
  std::string told;         // what the screen says on leaving
  size_t cancels;           // cart_cancel requests the world records
  std::string cartState;    // what the world holds the cart as after
  int pays = 1;             // times 立即支付 is tapped (payFirst), the rules met by the first
};

kit::Value rulesOf(const std::vector<Rule>& rules) {
  auto list = kit::Value::array();
  for (const auto& r : rules) {
    auto rule = kit::Value::object({{"path", r.path}, {"action", r.action}, {"mode", r.mode}, {"times", 1}});
    if (r.delayMs) rule.set("delay_ms", r.delayMs);
    if (r.mode == "status") {
      rule.set("status", r.status);
      rule.set("body", r.body);
    }
    list.append(rule);
  }
  return list;
}

const std::string kUnknown = app::VTOrderConfirmationViewController::kUnconfirmedText;
const std::string kRefusal = R"({"code":"0","msg":"删除失败"})";
const std::string kOtherCode = R"({"code":"40001","msg":"系统繁忙"})";
// The world's refusal of a cart committed already into an order it cannot hand out again.
const std::string kCommittedRefusal = R"({"code":"0","msg":"订单已提交，请到我的订单中查看"})";
// The world asks the user to log in again: a refusal that says nothing of the cart.
const std::string kLogInAgain = R"({"code":"0","msg":"请重新登录"})";

class LeavingRefusedTest : public PayWalkStage, public ::testing::WithParamInterface<Row> {
 protected:
  // "standing" when the world's show_cart answers the cart, else "gone".
  std::string cartInTheWorld(const std::string& cartId) {
    const auto reply =
        worldAnswer("schedule_api.php", {{"action", "show_cart"}, {"uid", kDemoWorldUser}, {"order2_id", cartId}});
    return reply["code"].textOr("") == "1" ? "standing" : "gone";
  }
};

TEST_P(LeavingRefusedTest, TheBackLeadsOffTheScreenToldWhatBecameOfTheCart) {
  const Row& row = GetParam();
  ASSERT_NO_FATAL_FAILURE(launchWithWallet(kit::Value::object({{"api", kit::Value::object({{"timeout_s", kTimeoutSeconds}})}})));
  ASSERT_NO_FATAL_FAILURE(bookToTheConfirmation());
  const std::string cartId = confirmation->order2Id;
  std::vector<Rule> payRules, backRules;
  for (const auto& r : row.rules) (r.action == "commit_cart" || r.action == "create_order" ? payRules : backRules).push_back(r);
  if (row.payFirst) ASSERT_TRUE(api->control(kit::Value::object({{"rules", rulesOf(payRules)}})));
  for (int pay = 1; row.payFirst && pay <= row.pays; ++pay) {
    ASSERT_TRUE(driver.tapText("立即支付")) << tree();
    ASSERT_TRUE(waitFor([&] { return api->requests(kOrderRoute, "commit_cart").size() == static_cast<size_t>(pay); },
                        "commit_cart"));
    ASSERT_TRUE(answered());
    kit::RunLoop::main().runUntil([] { return false; }, std::chrono::milliseconds(1500));  // late answers come
    ASSERT_TRUE(answered());
    clock.advance(2s);
    driver.finishAnimations();
    ASSERT_EQ(topOf<app::VTOrderConfirmationViewController>(0), confirmation) << tree();
  }
  ASSERT_TRUE(api->control(kit::Value::object({{"rules", rulesOf(backRules)}})));

  ASSERT_TRUE(driver.tap(confirmation->backButton)) << tree();
  ASSERT_TRUE(answered());
  driver.finishAnimations();
  if (row.asked) {
    EXPECT_EQ(driver.alertMessage(), "确定放弃该订单吗？") << tree();
    ASSERT_TRUE(driver.tapAlertButton("去意已决")) << tree();
  } else {
    EXPECT_NE(driver.alertMessage(), "确定放弃该订单吗？") << "offered to give up what the world cannot give up";
  }
  // Every answer in, late ones too (past the client's time-out).
  for (int i = 0; i < 3; ++i) {
    kit::RunLoop::main().runUntil([] { return false; }, std::chrono::milliseconds(700));
    ASSERT_TRUE(answered());
  }
  driver.finishAnimations();
  const bool toldAsAlert = driver.alertMessage() == row.told;
  EXPECT_TRUE(toldAsAlert || driver.findContainingText(row.told) != nullptr)
      << "not told \"" << row.told << "\"\n" << tree();
  if (toldAsAlert) ASSERT_TRUE(driver.tapAlertButton("确定"));
  clock.advance(std::chrono::milliseconds(1100));
  driver.finishAnimations();
  EXPECT_EQ(topOf<app::VTOrderConfirmationViewController>(0), nullptr) << "kept on the screen\n" << tree();
  EXPECT_NE(topOf<app::VTReserveViewController>(0), nullptr) << "not back on the form\n" << tree();
  EXPECT_EQ(kit::ui::AlertView::visibleAlerts().size(), 0u);
  EXPECT_EQ(api->requests(kScheduleRoute, "cart_cancel").size(), row.cancels);

  // The world's own record of the cart: show_cart answers a cart that stands
  // (a committed one too) and refuses one that went.
  ASSERT_TRUE(api->control(kit::Value::object({{"rules", kit::Value::array()}})));
  EXPECT_EQ(cartInTheWorld(cartId), row.cartState);
}

// Each row fails on the old screen: it stayed, tipping "删除失败" or asking
// again, whatever the world had done.
const Row kRows[] = {
    {"CancelAnsweredLateBeforeTheTimeOut", false, {{kScheduleRoute, "cart_cancel", "delay", 400}}, true, "删除成功", 1,
     "gone"},
    {"CancelRefused", false, {{kScheduleRoute, "cart_cancel", "status", 0, kRefusal}}, true, "删除失败", 1, "standing"},
    {"CancelRefusedWithAnotherCode", false, {{kScheduleRoute, "cart_cancel", "status", 0, kOtherCode}}, true, "删除失败", 1,
     "standing"},
    // No answer that says what the world did: it is asked, and while the
    // cart stands the cancel may still come, so the user is told it is not known.
    {"CancelFailedWith500", false, {{kScheduleRoute, "cart_cancel", "status", 0, "oops", 500}}, true, kUnknown, 1,
     "standing"},
    {"CancelAnsweredWithNoEnvelope", false, {{kScheduleRoute, "cart_cancel", "nonjson"}}, true, kUnknown, 1, "standing"},
    {"CancelNeverAnswered", false, {{kScheduleRoute, "cart_cancel", "drop"}}, true, kUnknown, 1, "standing"},
    {"CancelDoneButItsAnswerLost", false, {{kScheduleRoute, "cart_cancel", "lose"}}, true, "删除成功", 1, "gone"},
    {"CancelAnsweredAfterTheTimeOut", false, {{kScheduleRoute, "cart_cancel", "delay", 1600}}, true, kUnknown, 1, "gone"},
    {"NothingAnswersAfterTheCancel",
     false,
     {{kScheduleRoute, "cart_cancel", "drop"}, {kOrderRoute, "order_list", "drop"}},
     true,
     kUnknown,
     1,
     "standing"},
    {"CommittedOrderWhoseWalletCouldNotStart",
     true,
     {{kPayRoute, "create_order", "status", 0, "oops", 500}},
     false,
     app::VTOrderConfirmationViewController::kCommittedText,
     0,
     "standing"},
    {"CommitDoneButItsAnswerLost",
     true,
     {{kOrderRoute, "commit_cart", "lose"}},
     false,
     app::VTOrderConfirmationViewController::kCommittedText,
     0,
     "standing"},
    {"CommitUnansweredAndTheWorldSilentAfter",
     true,
     {{kOrderRoute, "commit_cart", "drop"}, {kOrderRoute, "order_list", "drop"}},
     false,
     app::VTOrderConfirmationViewController::kCommitUnconfirmedText,
     0,
     "standing"},
    {"CommitNeverAnsweredAndNotDone",
     true,
     {{kOrderRoute, "commit_cart", "drop"}},
     true,
     "删除成功",
     1,
     "gone"},
    // Only the world's own refusal of a cart it no longer holds says the cart
    // went: a busy world or a login asked again says nothing of it, and the
    // user leaves told that it is not known (these were told "删除成功", the
    // commit in doubt without any cart_cancel sent, while the world held the
    // cart).
    {"CancelRefusedAndTheCartAskedWhileTheWorldIsBusy",
     false,
     {{kScheduleRoute, "cart_cancel", "status", 0, kRefusal}, {kScheduleRoute, "show_cart", "status", 0, kOtherCode}},
     true,
     kUnknown,
     1,
     "standing"},
    {"CancelNeverAnsweredAndTheCartAskedToLogInAgain",
     false,
     {{kScheduleRoute, "cart_cancel", "drop"}, {kScheduleRoute, "show_cart", "status", 0, kLogInAgain}},
     true,
     kUnknown,
     1,
     "standing"},
    {"CommitUnansweredAndTheCartAskedWhileTheWorldIsBusy",
     true,
     {{kOrderRoute, "commit_cart", "drop"}, {kScheduleRoute, "show_cart", "status", 0, kOtherCode}},
     false,
     app::VTOrderConfirmationViewController::kCommitUnconfirmedText,
     0,
     "standing"},
    // A second commit refused (as the world refuses a cart that became an
    // order it cannot hand out again) says nothing of a first whose answer
    // was lost: the back tells that the order waits in 我的订单 (it asked
    // "确定放弃该订单吗？" of the order).
    {"ASecondCommitRefusedAfterAFirstWhoseAnswerWasLost",
     true,
     {{kOrderRoute, "commit_cart", "lose"}, {kOrderRoute, "commit_cart", "status", 0, kCommittedRefusal}},
     false,
     app::VTOrderConfirmationViewController::kCommittedText,
     0,
     "standing",
     2},
    {"ASecondCommitUnreadableAfterAFirstWhoseAnswerWasLost",
     true,
     {{kOrderRoute, "commit_cart", "lose"}, {kOrderRoute, "commit_cart", "nonjson"}},
     false,
     app::VTOrderConfirmationViewController::kCommittedText,
     0,
     "standing",
     2},
};

INSTANTIATE_TEST_SUITE_P(Answers, LeavingRefusedTest, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e
