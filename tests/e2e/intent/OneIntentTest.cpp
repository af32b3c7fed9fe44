// One intent of the user, one change in the world: in the launched
// application against the demo world (the API stand-in with its users) and the
// wallet gateway's stand-in, clicked as a desktop user clicks, through the
// desktop's own input router on the application's clock.
// - A double click (two clicks 80 ms apart) sends once wherever the world's
//   answer to the first click lands: between the two clicks or after both.
//   The organisation's and a teacher's introduction editors' 完成 and the tag
//   editor's 保存 record one edit, and a second click after the answer, while
//   the editor is still there before it goes back, records none; the teacher
//   page's heart follows once (the world follows, the heart says so); the
//   cashier's 确认支付 on 微信支付 and 支付宝支付 hands the payment over once.
// - A tap that opens a screen always opens it: a message category opened,
//   left and tapped again opens again while the first opening's read receipt
//   is still out, each opening sending its receipt once.
// - A row's button acts for the row's entry: on the follows page, another
//   teacher's 已关注 on a reused cell unfollows that teacher while the cell's
//   last unfollow is out, and each answer removes the teacher the world
//   unfollowed, whatever row the cell shows by then.
// Judged by the world's own record (the API stand-in's journal and its
// answers, the gateway's record, the outside payment kits' logs).
#include <algorithm>
#include <set>

#include "app/account/VTMessageBoxViewController.h"
#include "app/account/VTMyAttentionViewController.h"
#include "app/account/VTPersonResetViewController.h"
#include "app/account/VTPersonalCenterViewController.h"
#include "app/discovery/VTTeacherDetailViewController.h"
#include "app/organisation/VTCertificateAuthorityViewController.h"
#include "app/organisation/VTChangeMsgLabelViewController.h"
#include "app/organisation/VTTeacherInfomationViewController.h"
#include "kit/render/InputRouter.h"
#include "kit/services/AlipaySDK.h"
#include "kit/services/WXApi.h"
#include "kit/ui/TagListView.h"
#include "kit/ui/TextView.h"
#include "tests/e2e/pay/PayWalkStage.h"

namespace e2e {
namespace {

using kit::ui::IndexPath;

const std::string kUserApi = "/api_v6/user_api.php", kCommonApi = "/api_v6/common_api.php";
constexpr size_t kMineTab = 3;
// The two clicks of a double click, on the application's clock.
constexpr auto kClickGap = 80ms;
// The application's WeChat id in the settings of the WeChat row.
constexpr const char* kWeChatId = "wxe2e0000";
// A teacher of the world the demo user does not follow, and the first page of
// the ones it does (tools/api_server/account/users.json).
const std::string kUnfollowedTeacher = "508";

// Where the world's answer to a double click's first click lands.
enum class Landing { BetweenTheClicks, AfterBothClicks };
const char* nameOf(Landing l) { return l == Landing::BetweenTheClicks ? "between the clicks" : "after both clicks"; }

class OneIntentTest : public PayWalkStage {
 protected:
  void launch(const kit::Value& extra = kit::Value::object()) {
    // The demo user administers the demo organisation.
    app::VTTools::setSingletonObject(kit::Value("2"), app::keys::ORG_AUTH);
    ASSERT_NO_FATAL_FAILURE(launchWithWallet(extra));
    router = std::make_unique<kit::render::InputRouter>(delegate->window.get());
  }

  // A click of the desktop's mouse at the middle of the view.
  void click(kit::ui::View& v) {
    delegate->window->layoutIfNeeded();
    const kit::ui::Point at = v.convertPointTo(v.bounds().center(), nullptr);
    router->pointerDown(at);
    router->pointerUp(at);
    driver.runPending();
  }
  // Two clicks kClickGap apart on the clock, as a desktop user double-clicks;
  // the world's answer to what the first sent (`path` `action` of the API
  // stand-in, held there for AfterBothClicks) lands as `landing` says.
  void doubleClick(kit::ui::View& v, Landing landing, const std::string& path = "", const std::string& action = "") {
    // Not the continuation of an earlier click.
    clock.advance(1s);
    driver.runPending();
    const size_t sent = api->requests(path, action).size();
    if (landing == Landing::AfterBothClicks)
      ASSERT_TRUE(api->control(kit::Value::object(
          {{"rules", kit::Value::array({kit::Value::object(
                         {{"path", path}, {"action", action}, {"hold", true}, {"times", 1}})})}})));
    click(v);
    if (landing == Landing::BetweenTheClicks) {
      ASSERT_TRUE(answered());
    } else {
      ASSERT_TRUE(waitFor([&] { return api->requests(path, action).size() > sent; }, "the first click's request"));
    }
    clock.advance(kClickGap);
    driver.runPending();
    click(v);
    if (landing == Landing::AfterBothClicks) ASSERT_TRUE(api->control(kit::Value::object({{"release", true}})));
    ASSERT_TRUE(answered());
  }

  template <class T>
  T* topIn(size_t tab) {
    driver.finishAnimations();
    auto* nav = stack(tab);
    return nav ? dynamic_cast<T*>(nav->topViewController()) : nullptr;
  }
  template <class T>
  T* waitForTopIn(size_t tab, const char* what) {
    waitFor([&] { return topIn<T>(tab) != nullptr; }, what);
    return topIn<T>(tab);
  }

  // The organisation page of the personal centre, as its administrator opens it.
  app::VTCertificateAuthorityViewController* organisationPage() {
    selectTab(kMineTab);
    auto centre = topOf<app::VTPersonalCenterViewController>(kMineTab);
    if (!centre || !waitFor([&] { return centre->personMsgModel.org_id == "5"; }, "the profile")) return nullptr;
    if (!driver.tapText("我的机构")) return nullptr;
    auto* page = waitForTopIn<app::VTCertificateAuthorityViewController>(kMineTab, "the organisation page");
    if (page) waitFor([&] { return page->mainTableView && !page->teacherListArr.empty(); }, "the members");
    return page;
  }

  // The follow the world holds of a teacher for the demo user.
  bool worldFollows(const std::string& teacher) {
    const auto reply = worldAnswer(
        "teacher_api.php", {{"action", "get_teacher_detail"}, {"uid", teacher}, {"own_uid", kDemoWorldUser}});
    return reply["data"]["is_interest"].textOr("") == "1";
  }
  // The follow requests the world received, of both kinds.
  size_t followRequests() {
    return api->requests(kCommonApi, "interest").size() + api->requests(kCommonApi, "uninterest").size();
  }

  std::unique_ptr<kit::render::InputRouter> router;
};

// The organisation's introduction, its tags and a teacher's introduction,
// each saved with a double click wherever the world's answer lands, and with
// a second click after the answer while the editor is still there (it goes
// back a second after its save): one edit per intent, and the editor goes.
// Before, the click after the answer (the double click's or the late one)
// sent a second edit.
TEST_F(OneIntentTest, AnEditorsSaveClickedAgainAfterItsAnswerSendsOneEdit) {
  ASSERT_NO_FATAL_FAILURE(launch());
  auto* page = organisationPage();
  ASSERT_NE(page, nullptr) << tree();
  auto byButton = [&](int tag) {
    kit::ui::Button edit;
    edit.tag = tag;
    page->editBouttonClick(&edit);
  };
  auto intro = [&](const std::string& text) -> kit::ui::Button* {
    auto* editor = waitForTopIn<app::VTPersonResetViewController>(kMineTab, "an introduction editor");
    if (!editor) return nullptr;
    editor->introductionTextView->setText(text);
    return editor->rightCustomButton.get();
  };
  auto teacherIntro = [&](const std::string& text) -> kit::ui::Button* {
    if (!driver.tapRow(page->mainTableView.get(), IndexPath(2, 0))) return nullptr;
    auto* profile = waitForTopIn<app::VTTeacherInfomationViewController>(kMineTab, "a teacher's profile");
    if (!profile || !waitFor([&] { return profile->mainTableView && profile->loaded && profile->isEdit; }, "the profile"))
      return nullptr;
    if (!driver.tapRow(profile->mainTableView.get(), IndexPath(1, 2))) return nullptr;
    return intro(text);
  };
  struct Editor {
    const char* name;
    std::string action;
    std::function<kit::ui::Button*(const std::string&)> open;  // with a text of its own
  };
  const Editor editors[] = {
      {"the organisation's introduction", "edit_organization_info",
       [&](const std::string& text) {
         byButton(page->kInfoEdit);
         return intro("机构简介 " + text);
       }},
      {"the organisation's tags", "edit_organization_info",
       [&](const std::string&) -> kit::ui::Button* {
         byButton(page->kTagsEdit);
         auto* editor = waitForTopIn<app::VTChangeMsgLabelViewController>(kMineTab, "the tag editor");
         if (!editor) return nullptr;
         editor->tagListView->userTapTag(0);
         return editor->rightCustomButton.get();
       }},
      {"a teacher's introduction", "edit_teacher_info",
       [&](const std::string& text) { return teacherIntro("老师简介 " + text); }},
  };
  struct Way {
    const char* name;
    std::function<void(kit::ui::Button&, const std::string& action)> clickTwice;
  };
  const Way ways[] = {
      {"a double click, the answer between the clicks",
       [&](kit::ui::Button& save, const std::string& action) {
         doubleClick(save, Landing::BetweenTheClicks, kUserApi, action);
       }},
      {"a double click, the answer after both clicks",
       [&](kit::ui::Button& save, const std::string& action) {
         doubleClick(save, Landing::AfterBothClicks, kUserApi, action);
       }},
      {"a second click half a second after the answer",
       [&](kit::ui::Button& save, const std::string&) {
         click(save);
         ASSERT_TRUE(answered());
         clock.advance(500ms);
         driver.runPending();
         click(save);
         ASSERT_TRUE(answered());
       }},
  };
  int n = 0;
  for (const auto& way : ways)
    for (const auto& editor : editors) {
      SCOPED_TRACE(std::string(editor.name) + ": " + way.name);
      auto* save = editor.open(std::to_string(++n));
      ASSERT_NE(save, nullptr) << tree();
      const size_t before = api->requests(kUserApi, editor.action).size();
      ASSERT_NO_FATAL_FAILURE(way.clickTwice(*save, editor.action));
      clock.advance(2s);
      driver.finishAnimations();
      ASSERT_TRUE(answered());
      EXPECT_EQ(api->requests(kUserApi, editor.action).size(), before + 1) << "one edit per intent";
      // The editor went back by itself after its save.
      while (topIn<app::VTCertificateAuthorityViewController>(kMineTab) != page &&
             stack(kMineTab)->viewControllers().size() > 1) {
        EXPECT_EQ(topIn<app::VTPersonResetViewController>(kMineTab), nullptr) << "the editor stayed\n" << tree();
        EXPECT_EQ(topIn<app::VTChangeMsgLabelViewController>(kMineTab), nullptr) << "the editor stayed\n" << tree();
        stack(kMineTab)->popViewControllerAnimated(false);
        driver.finishAnimations();
      }
      ASSERT_EQ(topIn<app::VTCertificateAuthorityViewController>(kMineTab), page) << tree();
    }
}

// The teacher page's heart, double-clicked on a teacher the user does not
// follow: the world follows the teacher, once, and the heart says so,
// wherever the answer lands. Before, an answer between the clicks turned the
// heart over and the second click unfollowed again: the heart ended as it
// began, after two requests.
TEST_F(OneIntentTest, TheHeartDoubleClickedFollowsOnce) {
  ASSERT_NO_FATAL_FAILURE(launch());
  for (const Landing landing : {Landing::BetweenTheClicks, Landing::AfterBothClicks}) {
    SCOPED_TRACE(nameOf(landing));
    // Not followed, as the world holds it.
    if (worldFollows(kUnfollowedTeacher))
      worldAnswer("common_api.php", {{"action", "uninterest"}, {"uid", kDemoWorldUser}, {"detail_id", kUnfollowedTeacher},
                                     {"type", "1"}});
    ASSERT_FALSE(worldFollows(kUnfollowedTeacher));
    auto detail = std::make_shared<app::VTTeacherDetailViewController>();
    detail->teacherId = kUnfollowedTeacher;
    stack(0)->pushViewController(detail, false);
    ASSERT_TRUE(waitFor([&] { return detail->teacher.has_value() && !detail->focusButton.expired(); }, "the teacher"));
    auto heart = detail->focusButton.lock();
    ASSERT_FALSE(heart->selected());
    const size_t before = followRequests();
    ASSERT_NO_FATAL_FAILURE(doubleClick(*heart, landing, kCommonApi, "interest"));
    EXPECT_EQ(followRequests(), before + 1) << "one follow request per intent";
    EXPECT_TRUE(worldFollows(kUnfollowedTeacher)) << "the world does not follow the teacher";
    EXPECT_TRUE(heart->selected()) << "the heart does not show the follow";
    stack(0)->popViewControllerAnimated(false);
    driver.finishAnimations();
  }
}

// The cashier's 确认支付 double-clicked on 微信支付 and on 支付宝支付, the
// gateway's answer to the first click between the two clicks: the gateway is
// asked to prepare one payment, and it is handed to the channel once (and,
// for Alipay, its outcome asked once). Before, the second click prepared and
// handed over a second payment. Each channel on a device of its own: a new
// world numbers its orders from the start again, and the device keeps the
// first channel's open hand-off of that number over the relaunch.
struct CashierChannel {
  const char* name;
  std::string service;
};
const CashierChannel kCashierChannels[] = {{"微信支付", wallet::service::kWeixinSDKPay},
                                           {"支付宝支付", wallet::service::kAlipaySDKPay}};

class CashierIntentTest : public OneIntentTest, public ::testing::WithParamInterface<size_t> {};

TEST_P(CashierIntentTest, TheCashiersConfirmationDoubleClickedHandsThePaymentOverOnce) {
  const CashierChannel& channel = kCashierChannels[GetParam()];
  SCOPED_TRACE(channel.name);
  ASSERT_NO_FATAL_FAILURE(launch(kit::Value::object(
      {{"services", kit::Value::object({{"wechat", kit::Value::object({{"app_id", kWeChatId}})}})}})));
  auto& wechat = kit::services::WXApi::shared();
  auto& alipay = kit::services::AlipaySDK::defaultService();
  alipay.registerApp("e2e-alipay");
  ASSERT_NO_FATAL_FAILURE(bookToTheConfirmation());
  auto* cashier = toTheCashier();
  ASSERT_TRUE(cashier) << tree();
  long row = -1;
  for (size_t i = 0; i < cashier->payModeDataArray.size(); ++i)
    if (cashier->payModeDataArray[i]["data"]["code"].textOr("") == channel.service) row = static_cast<long>(i);
  ASSERT_GE(row, 0) << tree();
  ASSERT_TRUE(driver.tap(cashier->rowButtons.at(static_cast<size_t>(row))));
  const size_t handedBefore = wechat.log.count("sendReq.pay") + alipay.log.count("payOrder");
  click(*cashier->sureButton);
  ASSERT_TRUE(waitFor([&] { return gateway->requests(channel.service).size() == 1; }, "the payment prepared"));
  ASSERT_TRUE(answered());
  clock.advance(kClickGap);
  driver.runPending();
  click(*cashier->sureButton);
  ASSERT_TRUE(answered());
  // What the channel's answer sets going (Alipay's outcome asked) is done.
  for (int i = 0; i < 5; ++i) {
    clock.advance(1s);
    kit::RunLoop::main().runUntil([] { return false; }, 50ms);
    ASSERT_TRUE(answered());
  }
  EXPECT_EQ(gateway->requests(channel.service).size(), 1u) << "one payment prepared per intent";
  EXPECT_EQ(wechat.log.count("sendReq.pay") + alipay.log.count("payOrder"), handedBefore + 1)
      << "one hand-over per intent";
  if (channel.service == wallet::service::kAlipaySDKPay)
    EXPECT_EQ(gateway->requests(wallet::service::kQueryMerge).size(), 1u) << "the outcome asked once";
}

INSTANTIATE_TEST_SUITE_P(EveryChannel, CashierIntentTest, ::testing::Range<size_t>(0, std::size(kCashierChannels)),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                           return kCashierChannels[info.param].service == wallet::service::kWeixinSDKPay ? "WeChat"
                                                                                                          : "Alipay";
                         });

// A message category opened, left and tapped again opens again, while the
// first opening's read receipt is still out (the world holds it); each
// opening sends its receipt once. Before, the second tap opened nothing and
// said nothing until the first receipt's answer came.
TEST_F(OneIntentTest, AMessageCategoryOpenedLeftAndTappedAgainOpensAgain) {
  ASSERT_NO_FATAL_FAILURE(launch());
  auto box = std::make_shared<app::VTMessageBoxViewController>();
  stack(0)->pushViewController(box, false);
  ASSERT_TRUE(waitFor([&] { return box->mainTableView && box->dataArr.size() == 3; }, "the message box"));
  ASSERT_TRUE(answered());
  ASSERT_TRUE(api->control(kit::Value::object(
      {{"rules", kit::Value::array({kit::Value::object(
                     {{"path", kCommonApi}, {"action", "message_read"}, {"hold", true}, {"times", 1}})})}})));
  for (int time = 1; time <= 2; ++time) {
    SCOPED_TRACE("opening " + std::to_string(time));
    clock.advance(1s);
    ASSERT_TRUE(driver.tapRow(box->mainTableView.get(), IndexPath(0, 0))) << tree();
    EXPECT_NE(topIn<app::VTMsgDetialViewController>(0), nullptr) << "the category did not open\n" << tree();
    ASSERT_TRUE(waitFor([&] { return api->requests(kCommonApi, "message_read").size() == static_cast<size_t>(time); },
                        "the read receipt"));
    if (topIn<app::VTMsgDetialViewController>(0)) stack(0)->popViewControllerAnimated(false);
    driver.finishAnimations();
    ASSERT_EQ(topIn<app::VTMessageBoxViewController>(0), box.get()) << tree();
  }
  ASSERT_TRUE(api->control(kit::Value::object({{"release", true}})));
  ASSERT_TRUE(answered());
  EXPECT_EQ(api->requests(kCommonApi, "message_read").size(), 2u) << "one receipt per opening";
}

// On the follows page, the first teacher's 已关注 tapped with its unfollow
// held by the world; the page left for a teacher and back, so that its list
// is loaded again and the tapped cell shows the fifth teacher; that teacher's
// 已关注 (the same button) tapped. Both teachers are unfollowed, and each
// answer removes the teacher the world unfollowed: the page shows only
// teachers the world still has followed. Before, the second tap was dropped
// without a word and the first answer removed the row the cell showed by
// then (the fifth teacher, still followed), leaving the unfollowed one.
TEST_F(OneIntentTest, AnUnfollowActsForItsTeacherAndItsAnswerRemovesThatTeacher) {
  ASSERT_NO_FATAL_FAILURE(launch());
  auto follows = std::make_shared<app::VTMyAttentionViewController>();
  stack(0)->pushViewController(follows, false);
  ASSERT_TRUE(waitFor([&] { return follows->attentionTeacherList.size() == 5; }, "the first page of teachers"));
  ASSERT_TRUE(answered());
  auto* table = follows->attentionTeacherView->tableView.get();
  auto buttonOf = [&](long row) -> std::shared_ptr<kit::ui::Button> {
    auto cell = std::dynamic_pointer_cast<app::VTAttentionItemTableViewCell>(
        table->cellForRowAtIndexPath(IndexPath(0, static_cast<int>(row))));
    return cell ? cell->attentionButton : nullptr;
  };
  const std::string first = follows->attentionTeacherList.front().teacher_id;
  const std::string fifth = follows->attentionTeacherList.back().teacher_id;
  auto button = buttonOf(0);
  ASSERT_TRUE(button) << tree();
  ASSERT_TRUE(api->control(kit::Value::object(
      {{"rules", kit::Value::array({kit::Value::object(
                     {{"path", kCommonApi}, {"action", "uninterest"}, {"hold", true}, {"times", 1}})})}})));
  ASSERT_TRUE(driver.tap(button.get())) << tree();
  ASSERT_TRUE(waitFor([&] { return api->requests(kCommonApi, "uninterest").size() == 1; }, "the first unfollow"));
  // To the second teacher's page and back: the list is asked for again (the
  // first teacher still followed while the world holds the unfollow).
  ASSERT_TRUE(driver.tapRow(table, IndexPath(0, 1))) << tree();
  ASSERT_NE(waitForTopIn<app::VTTeacherDetailViewController>(0, "a teacher's page"), nullptr);
  stack(0)->popViewControllerAnimated(false);
  driver.finishAnimations();
  // Both lists asked at the first appearance and again now.
  ASSERT_TRUE(waitFor([&] { return api->requests(kUserApi, "get_my_interest_list").size() >= 4; },
                      "the lists asked again"));
  ASSERT_TRUE(kit::RunLoop::main().runUntil([] { return kit::net::HttpSession::outstanding() <= 1; }, kWait))
      << "the lists' answers";
  driver.runPending();
  ASSERT_EQ(follows->attentionTeacherList.size(), 5u) << tree();
  ASSERT_EQ(buttonOf(4), button) << "the tapped cell was not reused for the fifth teacher";
  ASSERT_EQ(follows->attentionTeacherList.back().teacher_id, fifth);
  clock.advance(1s);
  ASSERT_TRUE(driver.tap(buttonOf(4).get())) << tree();
  EXPECT_TRUE(kit::RunLoop::main().runUntil(
      [&] { return api->requests(kCommonApi, "uninterest").size() == 2; }, 5s))
      << "the fifth teacher's 已关注 sent nothing";
  ASSERT_TRUE(api->control(kit::Value::object({{"release", true}})));
  ASSERT_TRUE(answered());
  clock.advance(1s);
  driver.finishAnimations();
  ASSERT_TRUE(answered());
  std::set<std::string> shown;
  for (const auto& t : follows->attentionTeacherList) shown.insert(t.teacher_id);
  EXPECT_FALSE(worldFollows(first));
  EXPECT_FALSE(worldFollows(fifth));
  EXPECT_EQ(shown.count(first), 0u) << "the unfollowed first teacher is still shown";
  EXPECT_EQ(shown.count(fifth), 0u) << "the unfollowed fifth teacher is still shown";
  for (const auto& id : shown) EXPECT_TRUE(worldFollows(id)) << "teacher " << id << " shown but not followed";
  EXPECT_EQ(shown.size(), 3u) << "a teacher still followed was taken off the page";
}

}  // namespace
}  // namespace e2e
