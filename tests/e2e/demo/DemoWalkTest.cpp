// The demo as a new user meets it: the application against the API stand-in
// serving tools/api_server/demo, at the demo location of config/demo.json.
// Home lists the stores of one city nearest first; three stores open their own
// venue pages (the page each asks for), three courses and three teachers their own details (names
// checked against the rows tapped); the map page stops its spinner and its back
// button returns; a second launch shows no update prompt.
#include <gtest/gtest.h>

#include <string>

#include "app/discovery/VTClassMapAroundViewController.h"
#include "app/discovery/VTClassRoomViewController.h"
#include "app/discovery/VTCourseDetailViewController.h"
#include "app/discovery/VTCourseMainViewController.h"
#include "app/discovery/VTHomeContentView.h"
#include "app/discovery/VTHomeViewController.h"
#include "app/discovery/VTTeacherDetailViewController.h"
#include "app/discovery/TopCollectionView.h"
#include "app/discovery/VTTeacherMainViewController.h"
#include "kit/foundation/Url.h"
#include "kit/ui/ProgressOverlay.h"
#include "tests/e2e/app/AppStage.h"

namespace e2e {
namespace {

constexpr size_t kHomeTab = 0, kCourseTab = 1, kTeacherTab = 2;
// config/demo.json's device location and the version config/settings.json gives.
constexpr double kDemoLatitude = 31.2304, kDemoLongitude = 121.4737;
const std::string kDemoVersion = "1.0";

class DemoWalkTest : public AppEndToEndTest {
 protected:
  void SetUp() override {
    AppEndToEndTest::SetUp();
    api = std::make_unique<ApiStandIn>(false, std::string(VT_SOURCE_DIR) + "/tools/api_server/demo");
    appVersion = kDemoVersion;
    latitude = kDemoLatitude;
    longitude = kDemoLongitude;
    useSettings(*api, nullptr, api->root());
    guideSeenAtAnEarlierLaunch();
  }

  // Pushes nothing itself: waits until the screen on top of the tab is of the type.
  template <class Screen>
  std::shared_ptr<Screen> waitForTop(size_t tab, const char* what) {
    std::shared_ptr<Screen> screen;
    waitFor([&] { return (screen = topOf<Screen>(tab)) != nullptr; }, what);
    return screen;
  }
  // The home tab shows the store at the index, as when its title is scrolled to.
  static void showStore(app::VTHomeViewController& home, long index) {
    home.topCollection->scrollDelegate->didStopScrollAtIndex(home.topCollection.get(), index);
  }
  void back(size_t tab) {
    stack(tab)->popViewControllerAnimated(false);
    driver.finishAnimations();
  }

  std::unique_ptr<ApiStandIn> api;
};

TEST_F(DemoWalkTest, HomeStoresCoursesTeachersMapAndASecondLaunch) {
  launchToTabs();
  ASSERT_FALSE(HasFatalFailure());
  auto home = waitForTop<app::VTHomeViewController>(kHomeTab, "the home tab");
  ASSERT_TRUE(home);
  ASSERT_TRUE(waitFor([&] { return home->storeListArray.size() >= 8; }, "the demo stores"));
  EXPECT_EQ(home->storeListArray.front()->name, "人民广场琴房") << "the nearest store comes first";

  // Three stores, each opening its own venue page.
  for (long i = 0; i < 3; ++i) {
    showStore(*home, i);
    const auto store = home->storeListArray[static_cast<size_t>(i)];
    home->contentViewsArr.at(static_cast<size_t>(i))->storeButtonClick();
    driver.finishAnimations();
    auto venue = topOf<app::VTClassRoomViewController>(kHomeTab);
    ASSERT_TRUE(venue) << tree();
    EXPECT_EQ(venue->SchoolId, store->sid);
    EXPECT_EQ(venue->titleStr(), store->name);
    ASSERT_TRUE(venue->webView() && !venue->webView()->loads().empty()) << tree();
    auto page = kit::Url::parse(venue->webView()->loads().back().url);
    ASSERT_TRUE(page.ok());
    EXPECT_EQ(page.value().path, "/h5_v6/classroomdetail.html");
    EXPECT_EQ(page.value().queryItems().value("sid"), store->sid) << "the venue page of that store";
    back(kHomeTab);
  }

  // The map page from the distance pill: it settles and its back button returns.
  showStore(*home, 0);
  ASSERT_TRUE(driver.tap(home->contentViewsArr.at(0)->header->distanceButton)) << tree();
  driver.finishAnimations();
  auto map = topOf<app::VTClassMapAroundViewController>(kHomeTab);
  ASSERT_TRUE(map) << tree();
  // No map kit (nor page loader) here: the page never finishes, and its spinner stops in time.
  clock.advance(std::chrono::milliseconds(
      static_cast<int>(app::VTClassMapAroundViewController::kSpinnerLimitSeconds * 1000)));
  ASSERT_TRUE(waitFor([&] { return kit::ui::ProgressOverlay::overlayFor(map->view().get()) == nullptr; },
                      "the map page to stop its spinner"));
  ASSERT_TRUE(map->backButton);
  ASSERT_TRUE(driver.tap(map->backButton)) << tree();
  driver.finishAnimations();
  EXPECT_TRUE(topOf<app::VTHomeViewController>(kHomeTab)) << tree();

  // The course tab lists the courses of the store the home chose (the nearest),
  // each opening its own detail.
  selectTab(kCourseTab);
  auto courses = waitForTop<app::VTCourseMainViewController>(kCourseTab, "the course tab");
  ASSERT_TRUE(courses);
  ASSERT_TRUE(waitFor([&] { return !courses->courseArray.empty(); }, "the courses"));
  for (const auto& course : courses->courseArray)
    EXPECT_EQ(course.school_name, home->storeListArray.front()->name) << course.courseId;
  for (long row = 0; row < std::min<long>(3, static_cast<long>(courses->courseArray.size())); ++row) {
    const auto listed = courses->courseArray[static_cast<size_t>(row)];
    courses->didSelectRowAtIndexPath(courses->mainTableView.get(), kit::ui::IndexPath::indexPathForRow(row, 1));
    driver.finishAnimations();
    auto detail = topOf<app::VTCourseDetailViewController>(kCourseTab);
    ASSERT_TRUE(detail) << tree();
    ASSERT_TRUE(waitFor([&] { return !detail->courseName.empty(); }, "the course detail"));
    EXPECT_EQ(detail->courseId, listed.courseId);
    EXPECT_EQ(detail->courseName, listed.name);
    ASSERT_TRUE(detail->teacherIntroduce);
    EXPECT_EQ(detail->teacherIntroduce->real_name, listed.real_name);
    back(kCourseTab);
  }

  // Three teachers from the teacher tab, each opening their own detail.
  selectTab(kTeacherTab);
  auto teachers = waitForTop<app::VTTeacherMainViewController>(kTeacherTab, "the teacher tab");
  ASSERT_TRUE(teachers);
  ASSERT_TRUE(waitFor([&] { return teachers->organizationArray.size() >= 3; }, "the teachers"));
  for (long row = 0; row < 3; ++row) {
    const auto listed = teachers->organizationArray[static_cast<size_t>(row)];
    teachers->didSelectRowAtIndexPath(teachers->mainTableView.get(), kit::ui::IndexPath::indexPathForRow(row, 1));
    driver.finishAnimations();
    auto detail = topOf<app::VTTeacherDetailViewController>(kTeacherTab);
    ASSERT_TRUE(detail) << tree();
    ASSERT_TRUE(waitFor([&] { return detail->teacher.has_value(); }, "the teacher detail"));
    EXPECT_EQ(detail->teacherId, listed.teacherId);
    EXPECT_EQ(detail->teacher->name, listed.name);
    EXPECT_EQ(detail->teacher->org_name, listed.org_name);
    EXPECT_FALSE(detail->courseArr.empty()) << "every demo teacher teaches a course";
    back(kTeacherTab);
  }
  EXPECT_FALSE(delegate->updateBackgroundView) << "the demo server has the version the application has";

  // A second launch: no update prompt either.
  quit();
  useSettings(*api, nullptr, api->root());
  launchToTabs();
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(waitFor([&] { return !api->requests("/api_v6/common_api.php", "get_newest_version").empty(); },
                      "the version check"));
  kit::RunLoop::main().runUntil([] { return false; }, std::chrono::milliseconds(300));
  EXPECT_FALSE(delegate->updateBackgroundView) << tree();
}

}  // namespace
}  // namespace e2e
