// The application's launches end to end: the first launch (base switch, guide
// pages, tab bar, version check, reporter) and a later one whose tabs list the
// demo stores, courses and teachers and open their details; all stores and a
// store's detail; search history kept across a restart; usage events kept
// across a restart when the analytics server refuses them. Against the API and
// analytics stand-ins.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/discovery/VTClassRoomViewController.h"
#include "app/discovery/VTCourseDetailViewController.h"
#include "app/discovery/VTCourseMainViewController.h"
#include "app/discovery/VTHomeViewController.h"
#include "app/discovery/VTMoreSchoolListVC.h"
#include "app/discovery/VTSchoolDetailViewController.h"
#include "app/discovery/VTSearchResultViewController.h"
#include "app/discovery/VTSearchViewController.h"
#include "app/discovery/VTTeacherDetailViewController.h"
#include "app/discovery/VTTeacherMainViewController.h"
#include "kit/foundation/NotificationCenter.h"
#include "tests/e2e/app/AppStage.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;

const std::string kCommonApi = "/api_v6/common_api.php";

class LaunchTest : public AppEndToEndTest {
 protected:
  // Counts the reporter's log lines that contain a text.
  class ReporterLog {
   public:
    ReporterLog() {
      token_ = kit::NotificationCenter::defaultCenter().observe(
          reporter::TRReporter::kLogNotification,
          [this](const kit::Notification& n) { lines_.push_back(n.userInfo["log"].textOr("")); });
    }
    size_t count(const std::string& part) const {
      return std::count_if(lines_.begin(), lines_.end(),
                           [&](const std::string& l) { return l.find(part) != std::string::npos; });
    }

   private:
    std::vector<std::string> lines_;
    kit::ObserverToken token_;
  };

  // A first launch whose guide pages are skipped: afterwards the guide has been seen.
  void firstLaunchPastTheGuide() {
    ASSERT_NO_FATAL_FAILURE(launchToTabs());
    ASSERT_NE(delegate->scrollView, nullptr) << tree();
    ASSERT_TRUE(driver.tapText("跳过")) << tree();
    clock.advance(1s);  // the guide zooms away
    driver.finishAnimations();
  }
  // The demo's version reply offers 6.1.0 on a later launch; the user declines.
  void declineTheUpdate() {
    ASSERT_TRUE(waitFor([&] { return driver.findByText("更新至6.1.0") != nullptr; }, "the update prompt"));
    ASSERT_TRUE(driver.tapText("取消")) << tree();
    clock.advance(100ms);
    driver.finishAnimations();
    EXPECT_EQ(driver.findByText("更新至6.1.0"), nullptr) << tree();
  }
  // The home tab once its store list has come; none when it did not come.
  std::shared_ptr<app::VTHomeViewController> homeWithItsStores() {
    auto home = topOf<app::VTHomeViewController>(0);
    EXPECT_NE(home, nullptr) << tree();
    if (!home || !waitFor([&] { return home->result.has_value() && !home->isRequestingStoreList(); }, "the store list"))
      return nullptr;
    return home;
  }
  // The back button of the screen on top of a tab; the tab's root (and the bar) come back.
  void goBack(size_t tab) {
    auto screen = topOf<app::VTBaseViewController>(tab);
    ASSERT_NE(screen, nullptr) << tree();
    ASSERT_TRUE(driver.tap(screen->backButton)) << tree();
    driver.finishAnimations();
    ASSERT_EQ(stack(tab)->viewControllers().size(), 1u) << tree();
  }
};

TEST_F(LaunchTest, FirstLaunchTakesTheSwitchedBaseShowsTheGuideThenTheTabsAndReportsTheStart) {
  ApiStandIn api;
  StandIn analytics("analytics_server/analytics_server.py", {});
  ASSERT_NE(api.port(), 0) << "the API stand-in did not start";
  ASSERT_NE(analytics.port(), 0) << "the analytics stand-in did not start";
  // The built-in base names a folder the stand-in has nothing in: only the switch page's base works.
  ASSERT_NO_FATAL_FAILURE(useSettings(api, &analytics, api.root() + "unswitched/"));
  ReporterLog reporterLog;

  ASSERT_NO_FATAL_FAILURE(launchToTabs());
  EXPECT_EQ(app::Singleton::shareSingleton().requestHttpURL, api.root());
  EXPECT_EQ(api.requests("/weburl.html").size(), 1u);

  // The guide pages cover the tab bar; the version check waits for them.
  ASSERT_NE(tabs(), nullptr) << tree();
  ASSERT_NE(delegate->scrollView, nullptr) << tree();
  EXPECT_TRUE(delegate->scrollView->isDescendantOfView(tabs()->view().get()));
  EXPECT_TRUE(api.requests(kCommonApi, "get_newest_version").empty());
  EXPECT_TRUE(analytics.requests("/getApi").empty());

  ASSERT_TRUE(driver.tapText("跳过")) << tree();
  clock.advance(1s);
  driver.finishAnimations();
  EXPECT_EQ(driver.findByText("跳过"), nullptr) << tree();
  EXPECT_EQ(delegate->scrollView, nullptr);
  ASSERT_NE(tabs()->tabbarView, nullptr);
  EXPECT_TRUE(tabs()->tabbarView->isDescendantOfView(delegate->window.get()));
  EXPECT_FALSE(tabs()->tabbarView->hidden);
  EXPECT_NE(topOf<app::VTHomeViewController>(0), nullptr) << tree();

  // The version check goes to the switched base with this build's version.
  waitFor([&] { return !api.requests(kCommonApi, "get_newest_version").empty(); }, "the version check");
  auto checks = api.requests(kCommonApi, "get_newest_version");
  ASSERT_EQ(checks.size(), 1u);
  EXPECT_EQ(checks[0]["form"]["version"].textOr(""), "6.0.0");
  EXPECT_EQ(checks[0]["form"]["system_id"].textOr(""), "1");
  EXPECT_TRUE(api.requests("/unswitched/api_v6/common_api.php").empty());

  // The reporter asks for its configuration, records the start a second later
  // and sends it with the first batch one upload period on.
  waitFor([&] { return reporterLog.count("获取服务器配置") > 0; }, "the reporter's configuration");
  auto config = analytics.requests("/getApi");
  ASSERT_EQ(config.size(), 1u);
  EXPECT_EQ(config[0]["json"]["api"].textOr(""), "getReportFreq");
  EXPECT_EQ(config[0]["json"]["appid"].textOr(""), "e2e-app");
  EXPECT_TRUE(analytics.requests("/bi").empty());
  clock.advance(app::AppDelegate::kReporterDelay);
  clock.advance(60s);
  waitFor([&] { return reporterLog.count("上报成功") > 0; }, "the accepted batch");
  auto batches = analytics.requests("/bi");
  ASSERT_EQ(batches.size(), 1u);
  const kit::Value& starts = batches[0]["json"][reporter::TRReporter::kClientStart];
  ASSERT_EQ(starts.size(), 1u) << batches[0]["body"].textOr("");
  EXPECT_EQ(starts[0]["sdkVersion"].textOr(""), reporter::TRReporter::kSdkVersion);
  // The device's position, granted after the guide, went with the start.
  EXPECT_EQ(starts[0]["lat"].textOr(""), "39.930000");
  EXPECT_EQ(starts[0]["lon"].textOr(""), "116.480000");
  EXPECT_TRUE(reporter::TRReporter::sharedInstance()->pendingEvents().empty());
}

TEST_F(LaunchTest, LaterLaunchGoesStraightToTabsThatOpenTheDemoStoreCourseAndTeacher) {
  ApiStandIn api;
  ASSERT_NE(api.port(), 0) << "the API stand-in did not start";
  ASSERT_NO_FATAL_FAILURE(useSettings(api, nullptr, api.root()));
  ASSERT_NO_FATAL_FAILURE(firstLaunchPastTheGuide());
  quit();

  // The same data root: the guide was seen.
  ASSERT_NO_FATAL_FAILURE(useSettings(api, nullptr, api.root()));
  ASSERT_NO_FATAL_FAILURE(launchToTabs());
  EXPECT_EQ(delegate->scrollView, nullptr);
  EXPECT_EQ(driver.findByText("跳过"), nullptr) << tree();

  ASSERT_NO_FATAL_FAILURE(declineTheUpdate());

  // Home: the demo stores, nearest first (the device is beside 朝阳琴房); its
  // page leads to its venue page.
  auto home = homeWithItsStores();
  ASSERT_NE(home, nullptr);
  std::vector<std::string> stores;
  for (const auto& m : home->titleModels) stores.push_back(m->title);
  EXPECT_EQ(stores, (std::vector<std::string>{"朝阳琴房", "海淀音乐教室"}));
  EXPECT_NE(driver.findByText("朝阳琴房"), nullptr) << tree();
  ASSERT_FALSE(home->contentViewsArr.empty());
  auto page = home->contentViewsArr.at(static_cast<size_t>(home->bodyIndex));
  ASSERT_EQ(page->schoolDetail()->name, "朝阳琴房");
  ASSERT_TRUE(driver.tap(page->storeButton)) << tree();
  driver.finishAnimations();
  auto venue = topOf<app::VTClassRoomViewController>(0);
  ASSERT_NE(venue, nullptr) << tree();
  EXPECT_EQ(venue->titleStr(), "朝阳琴房");
  EXPECT_NE(driver.findByText("朝阳琴房", venue->view().get()), nullptr) << tree();
  ASSERT_NO_FATAL_FAILURE(goBack(0));

  // Courses: the demo courses; a course opens its detail.
  ASSERT_NO_FATAL_FAILURE(selectTab(1));
  auto courses = topOf<app::VTCourseMainViewController>(1);
  ASSERT_NE(courses, nullptr) << tree();
  ASSERT_TRUE(waitFor([&] { return driver.findByText("少儿钢琴启蒙") != nullptr; }, "the course list"));
  EXPECT_NE(driver.findByText("成人声乐入门"), nullptr) << tree();
  ASSERT_TRUE(driver.tapText("少儿钢琴启蒙")) << tree();
  driver.finishAnimations();
  auto course = topOf<app::VTCourseDetailViewController>(1);
  ASSERT_NE(course, nullptr) << tree();
  EXPECT_EQ(course->courseId, "1024");
  ASSERT_TRUE(waitFor([&] { return course->schoolModel.has_value(); }, "the course detail"));
  EXPECT_EQ(course->courseName, "少儿钢琴启蒙");
  EXPECT_NE(driver.findByText("少儿钢琴启蒙", course->view().get()), nullptr) << tree();
  ASSERT_NO_FATAL_FAILURE(goBack(1));

  // Teachers: the demo teachers; a teacher opens the detail.
  ASSERT_NO_FATAL_FAILURE(selectTab(2));
  auto teachers = topOf<app::VTTeacherMainViewController>(2);
  ASSERT_NE(teachers, nullptr) << tree();
  ASSERT_TRUE(waitFor([&] { return teachers->mainTableView != nullptr; }, "the teacher list"));
  EXPECT_NE(driver.findByText("李老师"), nullptr) << tree();
  EXPECT_NE(driver.findByText("赵老师"), nullptr) << tree();
  ASSERT_TRUE(driver.tapText("李老师")) << tree();
  driver.finishAnimations();
  auto teacher = topOf<app::VTTeacherDetailViewController>(2);
  ASSERT_NE(teacher, nullptr) << tree();
  EXPECT_EQ(teacher->teacherId, "501");
  ASSERT_TRUE(waitFor([&] { return teacher->teacher.has_value(); }, "the teacher detail"));
  EXPECT_NE(driver.findContainingText("中央音乐学院", teacher->view().get()), nullptr) << tree();
}

TEST_F(LaunchTest, ABatchTheAnalyticsServerRefusesIsKeptAcrossTheRestartAndSentByTheNextLaunch) {
  ApiStandIn api;
  StandIn analytics("analytics_server/analytics_server.py", {});
  ASSERT_NE(api.port(), 0) << "the API stand-in did not start";
  ASSERT_NE(analytics.port(), 0) << "the analytics stand-in did not start";
  ASSERT_TRUE(analytics.control(kit::Value::object(
      {{"rules", kit::Value::array({kit::Value::object({{"path", "/bi"}, {"mode", "reply"}, {"body", "500"}})})}})));
  ASSERT_NO_FATAL_FAILURE(useSettings(api, &analytics, api.root()));

  // The first launch's start goes out and is refused.
  {
    ReporterLog reporterLog;
    ASSERT_NO_FATAL_FAILURE(firstLaunchPastTheGuide());
    waitFor([&] { return reporterLog.count("获取服务器配置") > 0; }, "the reporter's configuration");
    clock.advance(app::AppDelegate::kReporterDelay);
    clock.advance(60s);
    waitFor([&] { return reporterLog.count("上报数据 返回:500") > 0; }, "the refused batch");
    ASSERT_EQ(analytics.requests("/bi").size(), 1u);
    EXPECT_EQ(analytics.requests("/bi")[0]["json"][reporter::TRReporter::kClientStart].size(), 1u);
    EXPECT_EQ(reporter::TRReporter::sharedInstance()->pendingEvents()[reporter::TRReporter::kClientStart].size(), 1u);
  }
  quit();
  EXPECT_TRUE(std::filesystem::exists(dataRoot / "Documents" / reporter::TRReporter::kStoreFileName));

  // The next launch, the server accepting again: both starts go in one batch.
  ASSERT_TRUE(analytics.control(kit::Value::object({{"rules", kit::Value::array()}})));
  ASSERT_NO_FATAL_FAILURE(useSettings(api, &analytics, api.root()));
  ReporterLog reporterLog;
  ASSERT_NO_FATAL_FAILURE(launchToTabs());
  waitFor([&] { return reporterLog.count("获取服务器配置") > 0; }, "the reporter's configuration");
  clock.advance(app::AppDelegate::kReporterDelay);
  clock.advance(60s);
  waitFor([&] { return reporterLog.count("上报成功") > 0; }, "the accepted batch");
  auto batches = analytics.requests("/bi");
  ASSERT_EQ(batches.size(), 2u);
  EXPECT_EQ(batches[1]["json"][reporter::TRReporter::kClientStart].size(), 2u) << batches[1]["body"].textOr("");
  EXPECT_TRUE(reporter::TRReporter::sharedInstance()->pendingEvents().empty());
}

TEST_F(LaunchTest, AllStoresListsTheDemoStoresAndARowOpensThatStoresDetail) {
  ApiStandIn api;
  ASSERT_NE(api.port(), 0) << "the API stand-in did not start";
  ASSERT_NO_FATAL_FAILURE(useSettings(api, nullptr, api.root()));
  guideSeenAtAnEarlierLaunch();
  ASSERT_NO_FATAL_FAILURE(launchToTabs());
  ASSERT_NO_FATAL_FAILURE(declineTheUpdate());

  auto home = homeWithItsStores();
  ASSERT_NE(home, nullptr);
  ASSERT_TRUE(driver.tap(home->navView->moreStoreButton)) << tree();
  driver.finishAnimations();
  auto list = topOf<app::VTMoreSchoolListVC>(0);
  ASSERT_NE(list, nullptr) << tree();
  ASSERT_TRUE(waitFor([&] { return driver.findByText("海淀音乐教室", list->view().get()) != nullptr; }, "all stores"));
  EXPECT_NE(driver.findByText("朝阳琴房", list->view().get()), nullptr) << tree();

  ASSERT_TRUE(driver.tapText("朝阳琴房")) << tree();
  driver.finishAnimations();
  auto detail = topOf<app::VTSchoolDetailViewController>(0);
  ASSERT_NE(detail, nullptr) << tree();
  // The store is asked for afresh; its classrooms come only with that reply.
  ASSERT_TRUE(waitFor([&] { return driver.findByText("立式钢琴 2-4人", detail->view().get()) != nullptr; },
                      "the store's classrooms"));
  auto asked = api.requests("/api_v6/classroom_api.php", "school_single");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0]["form"]["sid"].textOr(""), "7");
  ASSERT_NE(detail->schoolDetail, nullptr);
  EXPECT_EQ(detail->schoolDetail->name, "朝阳琴房");
  EXPECT_NE(driver.findContainingText("朝阳琴房", detail->view().get()), nullptr) << tree();
  EXPECT_NE(driver.findByText("北京市朝阳区工体北路8号", detail->view().get()), nullptr) << tree();
}

TEST_F(LaunchTest, AHotKeywordSearchedFromHomeComesBackInTheHistoryAfterARestart) {
  ApiStandIn api;
  ASSERT_NE(api.port(), 0) << "the API stand-in did not start";
  for (const bool restarted : {false, true}) {
    SCOPED_TRACE(restarted ? "after the restart" : "before the restart");
    ASSERT_NO_FATAL_FAILURE(useSettings(api, nullptr, api.root()));
    if (!restarted)
      guideSeenAtAnEarlierLaunch();
    ASSERT_NO_FATAL_FAILURE(launchToTabs());
    ASSERT_NO_FATAL_FAILURE(declineTheUpdate());
    auto home = homeWithItsStores();
    ASSERT_NE(home, nullptr);
    ASSERT_TRUE(driver.tap(home->navView->searchButton)) << tree();
    driver.finishAnimations();
    auto search = topOf<app::VTSearchViewController>(0);
    ASSERT_NE(search, nullptr) << tree();
    ASSERT_TRUE(waitFor([&] { return search->hotSearchView && driver.findByText("钢琴", search->hotSearchView.get()); },
                        "the hot keywords"));
    EXPECT_NE(driver.findByText("朝阳琴房", search->hotSearchView.get()), nullptr) << tree();
    if (restarted) {
      ASSERT_NE(search->historySearchView, nullptr) << tree();
      EXPECT_NE(driver.findByText("钢琴", search->historySearchView.get()), nullptr) << tree();
      break;
    }
    EXPECT_TRUE(search->historySearchArray.empty());
    ASSERT_TRUE(driver.tap(driver.findByText("钢琴", search->hotSearchView.get()))) << tree();
    driver.finishAnimations();
    auto results = topOf<app::VTSearchResultViewController>(0);
    ASSERT_NE(results, nullptr) << tree();
    EXPECT_EQ(results->keyword, "钢琴");
    quit();
  }
}

}  // namespace
}  // namespace e2e
