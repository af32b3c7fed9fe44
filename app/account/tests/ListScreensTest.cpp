// The message box, the follows, the reminders and the Wi-Fi page against the
// API stand-in: categories, dots and marking read; routing of a message; the
// follow lists' pages, footer and unfollow; the section bar; the reminder
// switches going back with their flags; and the Wi-Fi probe that never holds
// the main loop.
#include <gtest/gtest.h>

#include "app/account/MultiSectionSwitchView.h"
#include "app/account/VTMessageBoxViewController.h"
#include "app/account/VTMyAttentionViewController.h"
#include "app/account/VTPersonCornerViewController.h"
#include "app/account/VTPersonSetMindViewController.h"
#include "app/account/VTPersonWiFiViewController.h"
#include "app/account/VTXieYiViewController.h"
#include "app/account/tests/AccountTestSupport.h"
#include "app/foundation/DefaultsKeys.h"
#include "app/foundation/VTBaseViewController.h"
#include "app/foundation/VTTools.h"
#include "app/neighbours/ScreenStandIns.h"
#include "kit/foundation/RunLoop.h"
#include "kit/ui/NavigationController.h"

namespace app {
namespace {

using namespace std::chrono_literals;

// Builds one row of the message list as JSON, every value quoted, the time included. Each `)"`
// ends a raw literal, so the content is the letter m followed by the id: id 2 gives "m2".
std::string message(const std::string& id, const std::string& type, const std::string& read, long long time) {
  return R"({"id":")" + id + R"(","uid":"1","type":")" + type + R"(","content":"m)" + id +
         R"(","detail_id":"0","is_read":")" + read + R"(","is_send":"1","create_time":")" + std::to_string(time) +
         R"("})";
}

class ListScreensTest : public testing::AccountTest {
 protected:
  // The base set-up runs first and the user id is stored after it. A test that needs another id
  // stores its own over this one before it pushes a screen, as the last test does.
  void SetUp() override {
    AccountTest::SetUp();
    VTTools::setSingletonObject(kit::Value("10086"), keys::VTUID);
  }
  // Whole seconds of the wall clock, the same unit as the create_time of the rows, so an age can
  // be made by plain subtraction.
  long long now() const { return static_cast<long long>(kit::Dates::unixSeconds(kit::Clock::wallClockNow())); }
};

// Types 10, 14 and 99 stand for the first category, the second and none at all; the fourth entry
// has only an id and a type. That is why contentArr holds three messages while the categories
// together hold two.
TEST_F(ListScreensTest, TheBoxSortsMessagesIntoThreeCategoriesAndMarksOneReadWhenOpened) {
  const long long t = now();
  replies({{"common_api.php", "message_box",
            R"({"code":"1","data":[)" + message("1", "10", "1", t - 45) + "," + message("2", "14", "0", t - 200) +
                "," + message("3", "99", "0", t) + R"(,{"id":"4","type":"1"}]})"},
           {"common_api.php", "message_read", R"({"code":"1"})"}});
  auto box = pushed(std::make_shared<VTMessageBoxViewController>());
  // The table is the sign that the reply has been handled, so the counts can be read straight
  // after this wait.
  waitFor([&] { return box->mainTableView != nullptr; });
  EXPECT_EQ(box->contentArr.size(), 3u) << "an entry missing fields is skipped";
  ASSERT_EQ(box->dataArr.size(), 3u);
  EXPECT_EQ(box->dataArr[0].size(), 1u);
  EXPECT_EQ(box->dataArr[1].size(), 1u);
  EXPECT_EQ(box->dataArr[2].size(), 0u) << "type 99 is in no category";
  // Fetches the cell anew on each call, so a check sees the row as it is now. A cell of another
  // class comes back as null.
  auto cell = [&](int row) {
    return std::dynamic_pointer_cast<VTMsgBoxTableViewCell>(box->mainTableView->cellForRowAtIndexPath({0, row}));
  };
  ASSERT_NE(cell(0), nullptr);
  EXPECT_EQ(cell(0)->timeLabel->text(), "刚刚");
  // A cell may leave out the dot or only hide it; both count as no dot. The unread row below needs
  // a dot that exists and is shown.
  EXPECT_TRUE(!cell(0)->dianLabel || cell(0)->dianLabel->hidden) << "all read: no dot";
  ASSERT_NE(cell(1)->dianLabel, nullptr);
  EXPECT_FALSE(cell(1)->dianLabel->hidden);
  // A category without messages still has its row, filled with a placeholder text.
  EXPECT_EQ(cell(2)->cententLabel->text(), "暂无消息");

  ASSERT_TRUE(driver.tapRow(box->mainTableView.get(), {0, 1}));
  driver.finishAnimations();
  waitForRequests("message_read");
  // Marking read goes by category and not by message id: the request carries the types of the
  // tapped row. Type 14 is among them, while 10 and 99 are not.
  EXPECT_EQ(sent("message_read").at(0)["type"].textOr(""), "4,5,6,8,9,13,14,15,16,17");
  auto list = top<VTMsgDetialViewController>(*nav);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->titleStr(), "系统消息");
  list->baseBackButtonClick();
  waitForRequests("message_box", 2);  // the box asks again when the list goes back
}

// Each case puts a bare list on the stack and calls its routing directly. Type 1 also depends on
// age: 300 seconds still gives state -1, 301 gives 0, and a time 10 seconds ahead of now opens
// nothing.
TEST_F(ListScreensTest, AMessageLeadsToTheScreenOfItsType) {
  struct Case {
    const char* type;
    long age;
    const char* stateStr;  // of the order list pushed; "" for another screen or none
    bool pushes;
  } cases[] = {{"1", 300, "-1", true}, {"1", 301, "0", true}, {"1", -10, "", false}, {"2", 10, "", false},
               {"7", 10, "0", true},   {"11", 10, "1", true}, {"15", 10, "", true}, {"0", 10, "", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " at " + std::to_string(c.age));
    auto list = std::make_shared<VTMsgDetialViewController>();
    pushed(list);
    VTMessageBoxModel m;
    m.type = c.type;
    // One reading of the clock serves both the message's time and the moment it is judged at. With
    // two readings, a second passing in between would turn the 300 case into 301 and change the
    // expected state.
    const long long base = now();
    m.create_time = std::to_string(base - c.age);
    const auto at = kit::Dates::fromUnixSeconds(static_cast<double>(base));
    list->gotoLookDetial(m, VTMsgDetialTableViewCell::typeForViewController(m.create_time, at));
    driver.finishAnimations();
    // The stack holds the root and the list, plus a third screen when the type leads somewhere.
    EXPECT_EQ(nav->viewControllers().size(), c.pushes ? 3u : 2u);
    auto orders = top<neighbours::StandInPushedScreen>(*nav);
    // Only an order list has its argument compared. Anything else on top must belong to a case
    // with an empty state, so a missing order list fails here too.
    if (orders && orders->titleStr() == "Orders") EXPECT_EQ(orders->argument, c.stateStr);
    else EXPECT_STREQ(c.stateStr, "");
  }
}

// The list is pushed without being given any messages: it then builds the empty picture in place
// of a table and falls back to its default title.
TEST_F(ListScreensTest, AnEmptyCategoryListShowsItsPicture) {
  auto list = pushed(std::make_shared<VTMsgDetialViewController>());
  EXPECT_EQ(list->mainTableView, nullptr);
  ASSERT_NE(list->emptyView, nullptr);
  EXPECT_EQ(list->titleStr(), "我的消息");
}

// Rows that read as teachers and as courses alike, so either list request may
// take either reply (their order on the wire is not fixed).
std::string follows(int from, int count) {
  // Row i gets teacher id 500 + i and course id 1000 + i, so follows(0, 5) covers teachers 500 to
  // 504 and follows(5, 1) adds 505. Only row 0 has show_teacher at 0, which makes it the hidden
  // profile.
  std::string rows;
  for (int i = from; i < from + count; ++i)
    rows += std::string(rows.empty() ? "" : ",") + R"({"teacher_id":")" + std::to_string(500 + i) +
            R"(","real_name":"t","org_name":"","course_name":"c","sex":"0","tag":"","avatar":"","show_teacher":")" +
            (i == 0 ? "0" : "1") + R"(","course_id":")" + std::to_string(1000 + i) +
            R"(","countclasstime":3,"start_date":"2026-12-20","end_date":"2027-01-20","pic":"","single_price":"9",)"
            R"("course_status":"进行中"})";
  return R"({"code":1,"msg":"","data":[)" + rows + "]}";
}

TEST_F(ListScreensTest, FollowsLoadFiveAtATimeAndAnUnfollowLeavesAtOnce) {
  // The order of the rules matters. The first list rule answers twice, once for teachers and once
  // for courses, and is then used up, so the third request falls through to the page with a single
  // row.
  server.control(kit::Value::object({{"rules", kit::Value::array({
      kit::Value::object({{"path", "/api_v6/user_api.php"}, {"action", "get_my_interest_list"}, {"mode", "status"},
                          {"status", 200}, {"times", 2}, {"body", follows(0, 5)}}),
      kit::Value::object({{"path", "/api_v6/user_api.php"}, {"action", "get_my_interest_list"}, {"mode", "status"},
                          {"status", 200}, {"body", follows(5, 1)}}),
      kit::Value::object({{"path", "/api_v6/common_api.php"}, {"action", "uninterest"}, {"mode", "status"},
                          {"status", 200}, {"body", R"({"code":1,"msg":"已取消关注"})"}})})}}));
  auto screen = pushed(std::make_shared<VTMyAttentionViewController>());
  waitForRequests("get_my_interest_list", 2);
  // A request that has reached the server says nothing about its reply, so the lists are waited
  // for separately.
  waitFor([&] { return screen->attentionTeacherList.size() == 5 && screen->attentionCourseList.size() == 5; });
  auto& page = *screen->attentionTeacherView;
  EXPECT_FALSE(page.footerHidden) << "a full page may have a next one";
  EXPECT_EQ(screen->teacherDataCount, 5);
  // The limit is a start and a page size: begin at 0, take 5.
  EXPECT_EQ(sent("get_my_interest_list").at(0)["limit"].textOr(""), "0,5");
  EXPECT_TRUE(page.noDataView->hidden);

  // A teacher whose profile is hidden opens nothing.
  ASSERT_TRUE(driver.tapRow(page.tableView.get(), {0, 0}));
  EXPECT_EQ(nav->viewControllers().size(), 2u);

  // Row 1 is teacher 501, the id the unfollow request must carry.
  auto cell = std::dynamic_pointer_cast<VTAttentionItemTableViewCell>(page.tableView->cellForRowAtIndexPath({0, 1}));
  ASSERT_NE(cell, nullptr);
  cell->clickAttentionBtn(cell->attentionButton.get());
  waitFor([&] { return screen->attentionTeacherList.size() == 4; });
  EXPECT_EQ(sent("uninterest").at(0)["detail_id"].textOr(""), "501");
  EXPECT_EQ(sent("uninterest").at(0)["type"].textOr(""), "1");

  page.reloadMore();  // the footer: the next page starts at the count, 4
  waitForRequests("get_my_interest_list", 3);
  EXPECT_EQ(sent("get_my_interest_list").at(2)["limit"].textOr(""), "4,5");
  // Four rows plus the one new row make five again. The total equals that of the first load, yet
  // the footer now goes: what decides is the size of the page received, 1 against 5, and not the
  // length of the list.
  waitFor([&] { return screen->attentionTeacherList.size() == 5; });
  EXPECT_TRUE(page.footerHidden) << "a short page ends the list";
}

TEST_F(ListScreensTest, TheSectionBarSelectsOncePerChange) {
  // Records each index reported to the delegate, so a repeated or needless selection shows up as
  // an extra entry.
  struct Pages : MultiSectionSwitchViewDelegate {
    std::shared_ptr<MultiSectionSwitchContentView> contentViewAtIndex(MultiSectionSwitchView*, long) override {
      return std::make_shared<MultiSectionSwitchContentView>(kit::ui::Rect());
    }
    void didSelectContentViewAtIndex(MultiSectionSwitchView*, long index) override { selected.push_back(index); }
    std::vector<long> selected;
  } pages;
  auto bar = std::make_shared<MultiSectionSwitchView>(kit::ui::Rect(0, 0, 320, 400));
  bar->delegate = &pages;
  bar->setTitles({"老师", "课程"});
  window->addSubview(bar);
  // Two titles share a width of 320, so each takes 160 and the first is centred at 80. Scrolling
  // by 160, half a page, moves the line half a title: 80 + 80 = 160.
  EXPECT_DOUBLE_EQ(bar->line()->frame().midX(), 80);
  bar->scrollView()->setContentOffset({160, 0});
  EXPECT_DOUBLE_EQ(bar->line()->frame().midX(), 160) << "half-way: under the boundary";
  bar->scrollView()->setContentOffset({0, 0});
  bar->scrollViewDidEndDecelerating(bar->scrollView().get());
  EXPECT_TRUE(pages.selected.empty()) << "settling on the current page changes nothing";
  auto* courses = dynamic_cast<kit::ui::Button*>(bar->header()->subviews().at(1).get());
  ASSERT_NE(courses, nullptr);
  bar->btnClick(courses);
  driver.finishAnimations();
  // A second click on the section already shown must not be reported; the list below still holds
  // the single index 1.
  bar->btnClick(courses);
  EXPECT_EQ(pages.selected, std::vector<long>{1});
  EXPECT_TRUE(courses->selected());
  // The delegate is a local object, so the bar leaves the window before that object goes out of
  // scope.
  bar->removeFromSuperview();
}

// The reply gives times as hours and minutes run together, without a leading zero: 2200 reads as
// 22:00 and 800 as 8:00. The lead time is in minutes, and 10080 = 7 × 24 × 60 is the week shown in
// the label.
TEST_F(ListScreensTest, ARefusedReminderSwitchGoesBackWithItsFlag) {
  replies({{"user_api.php", "getInfo",
            R"({"code":"1","data":{"trouble_btime":"2200","trouble_etime":"800","remerber":"10080","is_remerber":"1"}})"},
           {"user_api.php", "is_sys_remerber", R"({"code":"0","msg":"失败"})"}});
  auto screen = std::make_shared<VTPersonSetMindViewController>();
  screen->is_sys_remerber = true;
  pushed(screen);
  waitFor([&] { return !screen->noRemindTimeStr.empty(); });
  EXPECT_EQ(screen->remindTimeLabel->text(), "提前一周");
  EXPECT_EQ(screen->noRemindTimeLabel->text(), "每日22:00-次日8:00");
  screen->systemSwitch->setOn(false);
  screen->systemSwitchClick();
  // The flag changes at once, before the server has answered. The wait after it ends when the
  // refusal, code 0, has put the flag back.
  EXPECT_FALSE(screen->is_sys_remerber);
  waitFor([&] { return screen->is_sys_remerber; });
  EXPECT_TRUE(screen->systemSwitch->isOn());
  EXPECT_EQ(sent("is_sys_remerber").at(0)["is_remerber"].textOr(""), "0");
  screen->systemSwitchClick();  // the next tap sends what the switch shows
  waitForRequests("is_sys_remerber", 2);
  // The flag was restored to on, so this tap turns it off and sends 0 again. Had the refusal left
  // the flag off, the value would differ from the first.
  EXPECT_EQ(sent("is_sys_remerber").at(1)["is_remerber"].textOr(""), "0");

  // With both the system flag and the company switch off, the quiet hours have nothing to act on:
  // the label shows the all-off text and the button is disabled.
  screen->is_sys_remerber = false;
  screen->companySwitch->setOn(false);
  screen->setDisturbTimeTips();
  EXPECT_EQ(screen->noRemindTimeLabel->text(), VTPersonSetMindViewController::kAllOff);
  EXPECT_FALSE(screen->distrbutionBtn->enabled());
}

TEST_F(ListScreensTest, TheProbeLetsTheMainLoopWorkAndThePageWaitsForIt) {
  kit::Value extra = kit::Value::object(
      {{"app", kit::Value::object({{"wifi_probe_url", server.root() + "probe"}, {"request_base", server.root()}})}});
  useSettings(15, testing::kTestPermitCode, extra);
  server.control(kit::Value::object({{"rules", kit::Value::array({kit::Value::object(
                                                   {{"path", "/probe"}, {"mode", "status"}, {"status", 200},
                                                    {"delay_ms", 1500}, {"body", "ok"}})})}}));
  auto screen = std::make_shared<VTPersonWiFiViewController>();
  // The space and the ampersand must arrive as %20 and %26. Left as it is, the ampersand would end
  // the tel value and begin another parameter.
  screen->phoneNum = "138 0000&x";
  pushed(screen);
  screen->viewDidAppear(false);
  bool ran = false;
  kit::RunLoop::main().post([&] { ran = true; });
  kit::RunLoop::main().runUntil([&] { return ran; }, 1s);
  EXPECT_TRUE(ran) << "work posted during the probe runs before its answer";
  EXPECT_TRUE(screen->urlStr.empty()) << "the page waits for the probe";
  waitFor([&] { return !screen->urlStr.empty(); });
  EXPECT_EQ(screen->wifiState.value_or(""), "wifi");
  EXPECT_NE(screen->urlStr.find("h5/wifi_check.html?tel=138%200000%26x&nw=wifi"), std::string::npos)
      << screen->urlStr;
}

TEST_F(ListScreensTest, TheDocumentPagesLoadTheirOwnAddress) {
  auto agreement = pushed(std::make_shared<VTXieYiViewController>());
  EXPECT_EQ(agreement->titleStr(), "Vantiro用户协议");
  ASSERT_TRUE(agreement->webView->request());
  EXPECT_EQ(agreement->webView->request()->url, server.root() + "h5_v6/useragent.html");

  auto certification = std::make_shared<VTXieYiViewController>();
  // The title also selects the document, so it is set before the push. Without one the screen
  // shows the user agreement.
  certification->titleIdentfir = "机构认证";
  pushed(certification);
  EXPECT_EQ(certification->titleStr(), "机构认证");
  EXPECT_EQ(certification->webView->request()->url, server.root() + "h5_v6/certifyInfo.html");
}

// With this type the screen takes its address from getUrlStr, query included, and does not build
// one. An address on a host other than the server's leaves the web view in place but without a
// request.
TEST_F(ListScreensTest, ACallersWifiPageLoadsAsGivenAndAnUnknownHostNotAtAll) {
  auto own = std::make_shared<VTPersonWiFiViewController>();
  own->wifiType = VTPersonWiFiViewController::kCallerPageType;
  own->getUrlStr = server.root() + "h5/wifi_check.html?from=server";
  pushed(own);
  own->viewDidAppear(false);
  waitFor([&] { return own->mainWebView && own->mainWebView->request(); });
  EXPECT_EQ(own->mainWebView->request()->url, own->getUrlStr);

  auto foreign = std::make_shared<VTPersonWiFiViewController>();
  foreign->wifiType = VTPersonWiFiViewController::kCallerPageType;
  foreign->getUrlStr = "http://elsewhere.example/wifi";
  pushed(foreign);
  foreign->viewDidAppear(false);
  // Waits for the web view alone, since no request is expected to follow.
  waitFor([&] { return foreign->mainWebView != nullptr; });
  EXPECT_FALSE(foreign->mainWebView->request().has_value());
}

// The id is replaced before the push because the page address is built from it: "10 086&x" becomes
// 10%20086%26x.
TEST_F(ListScreensTest, TheFollowPageCarriesTheEscapedUserAndTheTeacherLinkLeavesIt) {
  VTTools::setSingletonObject(kit::Value("10 086&x"), keys::VTUID);
  auto corner = pushed(std::make_shared<VTPersonCornerViewController>());
  ASSERT_TRUE(corner->webView->request());
  EXPECT_EQ(corner->webView->request()->url, server.root() + "h5_v6/myfavorite.html?uid=10%20086%26x");
  EXPECT_FALSE(corner->webView->simulateLinkLoad("http://elsewhere.example/page"));
  // The path is that of the page already shown, so the query alone marks this link as the one that
  // leaves the screen.
  corner->webView->simulateLinkLoad(server.root() + "h5_v6/myfavorite.html?teacherlist=teacherlist");
  driver.finishAnimations();
  EXPECT_EQ(nav->viewControllers().size(), 1u) << "back at the root";
}

}  // namespace
}  // namespace app
