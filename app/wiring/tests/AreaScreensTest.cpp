// The application launched against the API stand-in's demo data with the areas
// linked in: the tab bar holds the real tab roots, and the screens other layers
// open by name or through a maker (the common web page, the course and teacher
// details, the venue page) come up as the real screens from their callers.
// Also the JPEG encoder that picture uploads use.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <filesystem>
#include <unistd.h>

#include "app/account/VTPersonalCenterViewController.h"
#include "app/account/VTRegisterViewController.h"
#include "app/discovery/LoginGate.h"
#include "app/booking/VTClassDetialViewController.h"
#include "app/booking/VTReserveViewController.h"
#include "app/discovery/NeighbourScreens.h"
#include "app/discovery/StoreScreens.h"
#include "app/discovery/VTClassRoomViewController.h"
#include "app/discovery/VTCourseDetailViewController.h"
#include "app/discovery/VTCourseMainViewController.h"
#include "app/discovery/VTHomeViewController.h"
#include "app/discovery/VTTeacherDetailViewController.h"
#include "app/discovery/VTTeacherMainViewController.h"
#include "app/foundation/PushScreens.h"
#include "app/foundation/VTCommonWebViewController.h"
#include "app/foundation/tests/StartupSupport.h"
#include "app/neighbours/TabRootStandIns.h"
#include "app/wiring/AreaScreens.h"
#include "kit/render/Gui.h"
#include "kit/ui/NavigationController.h"

namespace app {
namespace {

// Launches the application with the areas' real screens linked in, drives it through taps,
// followed links, a login request and a push, and checks which screen object ends up on top and
// with which properties. The fixture installs the makers before the launch and clears process-wide
// ones afterwards. The tests then find their way through a tab's navigation stack by type, so a
// screen of another type shows up as a null pointer. Lists come from demo data in real time, so
// tests wait for them before tapping. The JPEG test at the end needs no launched application.
class AreaScreensTest : public testing::StartupTest {
 protected:
  // The makers have to be in place before launchToTabs, because the tab bar gets its root screens
  // from the tab root maker that installAreaScreens sets.
  void SetUp() override {
    StartupTest::SetUp();
    installAreaScreens();
    guideSeen();
    launchToTabs();
    driver.finishAnimations();
  }
  void TearDown() override {
    StartupTest::TearDown();
    // Back to what the foundation alone gives, for the other tests of the process.
    MainViewController::setTabRootMaker(nullptr);
    // The factories are kept by name for the whole process, not by the fixture, so each one listed
    // is taken out by setting a null factory under its name.
    for (const char* name : {"VTCourseDetailViewController", "VTCourseListViewController",
                             "VTTeacherDetailViewController", "VTSearchViewController",
                             "VTClassRoomViewController", "VTCommonWebViewController"})
      NeighbourScreens::setFactory(name, nullptr);
    VTCommonWebViewController::courseDetailFactory() = nullptr;
    VTCommonWebViewController::teacherDetailFactory() = nullptr;
    PushScreens::shared().reset();
    AFServer::setJpegEncoder(nullptr);
    LoginGate::setFactory(nullptr);
  }

  // Gives null when the tab's controller is not a navigation controller, and at() throws for an
  // index past the last tab.
  kit::ui::NavigationController* tab(size_t i) {
    return dynamic_cast<kit::ui::NavigationController*>(mainScreen()->viewControllers().at(i).get());
  }
  // Null when the top screen is of another type, which is how the tests tell a real screen from a
  // different one. The pointer does not own the screen; the navigation stack does, so it should
  // not be used after that screen is popped.
  template <class T>
  T* topOf(size_t i) {
    return dynamic_cast<T*>(tab(i)->topViewController());
  }
  // Runs the loop (real time for the stand-in's replies) until the condition holds.
  void waitUntil(const std::function<bool()>& condition, const char* what) {
    // The wait comes first because a reply may change what is shown; the animations are finished
    // only once the condition has been waited for.
    waitFor(condition, what);
    driver.finishAnimations();
  }
  // The course tab shown, its index list loaded from the demo data.
  VTCourseMainViewController* courseTabLoaded() {
    // Index 1 is the course tab in the root tab order. The list is filled by a reply, so a row may
    // be tapped only after the wait.
    mainScreen()->selectedTabByIndex(1);
    driver.finishAnimations();
    auto* courses = topOf<VTCourseMainViewController>(1);
    if (!courses) return nullptr;
    waitUntil([&] { return !courses->specialArray.empty(); }, "the course index list");
    return courses;
  }
  // Follows a link of the web page as a tap would.
  static bool followLink(VTCommonWebViewController& page, const std::string& url) {
    // Asks the page's own delegate method directly, with the navigation type of a tapped link. The
    // callers ignore the returned decision and look at what was pushed on the stack instead.
    return page.shouldStartLoadWithRequest(page.webView.get(), kit::ui::URLRequest{url},
                                           kit::ui::WebViewNavigationType::LinkClicked);
  }
};

TEST_F(AreaScreensTest, TabBarHoldsTheRealTabRootsWithThePersonalCentreFourth) {
  auto* main = mainScreen();
  ASSERT_TRUE(main);
  // An ASSERT rather than an EXPECT, since the checks below index into the array and must not run
  // on one of another size.
  ASSERT_EQ(main->MainViewControllers.size(), MainViewController::kTabCount);
  EXPECT_TRUE(dynamic_cast<VTHomeViewController*>(main->MainViewControllers[0].get()));
  EXPECT_TRUE(dynamic_cast<VTCourseMainViewController*>(main->MainViewControllers[1].get()));
  EXPECT_TRUE(dynamic_cast<VTTeacherMainViewController*>(main->MainViewControllers[2].get()));
  EXPECT_TRUE(dynamic_cast<VTPersonalCenterViewController*>(main->MainViewControllers[3].get()));
  // Each root sits at the bottom of its tab's stack and the home tab shows first.
  for (size_t i = 0; i < MainViewController::kTabCount; ++i)
    EXPECT_EQ(tab(i)->viewControllers().front(), main->MainViewControllers[i]) << "tab " << i;
  EXPECT_EQ(main->selectedIndex(), 0u);
  EXPECT_FALSE(main->tabbarView->hidden) << "a tab root shows the bar";
}

TEST_F(AreaScreensTest, TheLoginGateShowsTheRealLoginScreenWithTheCallerForItsFollowUp) {
  auto* home = topOf<VTHomeViewController>(0);
  ASSERT_TRUE(home);
  // With this tag makeLoginScreen also hands the presenting screen to mainReservationVC; with an
  // empty tag that member would stay unset.
  LoginGate::present(*home, VTRegisterViewController::kMessageBoxTag);  // as its message button does
  driver.finishAnimations();
  // The login screen is not presented bare: it sits inside a navigation controller, so the test
  // goes through that stack to reach it.
  auto* stack = dynamic_cast<kit::ui::NavigationController*>(home->presentedViewController());
  ASSERT_TRUE(stack) << tree();
  auto* login = dynamic_cast<VTRegisterViewController*>(stack->topViewController());
  ASSERT_TRUE(login) << tree();
  EXPECT_TRUE(login->modalView);
  EXPECT_EQ(login->loginComeFromStr, VTRegisterViewController::kMessageBoxTag);
  // The login screen refers to its caller weakly, hence the lock; it does not keep the home screen
  // alive.
  EXPECT_EQ(login->mainReservationVC.lock().get(), home);
}

TEST_F(AreaScreensTest, SpecialRowsOpenTheWebPageWhoseLinksOpenTheRealDetails) {
  struct Case {
    size_t tab;
    std::string comeFrom;
    // Taps the first special row of the loaded tab; gives its special id and address.
    std::function<std::pair<std::string, std::string>()> tapSpecial;
  } cases[] = {
      {1, "CourseSpecial",
       [this] {
         auto* courses = courseTabLoaded();
         // An ASSERT cannot be used in a lambda that returns a value, so failure is reported as an
         // empty pair, which the loop below catches through its check on the address.
         if (!courses) return std::pair<std::string, std::string>{};
         // The first number of the index path is the section: section 0 holds the special rows,
         // section 1 the courses.
         courses->didSelectRowAtIndexPath(courses->mainTableView.get(), kit::ui::IndexPath{0, 0});
         // The pair holds copies of both strings, so the later comparisons do not depend on the
         // list staying as it was.
         return std::pair{courses->specialArray[0].courseSpecialId, courses->specialArray[0].url};
       }},
      {2, "TeacherSpecial",
       [this] {
         mainScreen()->selectedTabByIndex(2);
         driver.finishAnimations();
         auto* teachers = topOf<VTTeacherMainViewController>(2);
         if (!teachers) return std::pair<std::string, std::string>{};
         waitUntil([&] { return !teachers->specialArray.empty(); }, "the teacher index list");
         if (teachers->specialArray.empty()) return std::pair<std::string, std::string>{};
         teachers->didSelectRowAtIndexPath(teachers->mainTableView.get(), kit::ui::IndexPath{0, 0});
         return std::pair{teachers->specialArray[0].teacherSpecialId, teachers->specialArray[0].url};
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.comeFrom);
    const auto [specialId, url] = c.tapSpecial();
    ASSERT_FALSE(url.empty()) << tree();
    driver.finishAnimations();
    auto* page = topOf<VTCommonWebViewController>(c.tab);
    ASSERT_TRUE(page) << tree();
    EXPECT_EQ(page->comeFrom, c.comeFrom);
    EXPECT_EQ(page->specialId, specialId);
    EXPECT_EQ(page->webURL, url);

    // The fragment decides what opens: "#subject_t=501" leads to the teacher detail with id 501,
    // "#subject_c=1024" below to the course detail with id 1024, each made by the factory
    // installed on the web page class.
    followLink(*page, url + "#subject_t=501");
    driver.finishAnimations();
    auto* teacher = topOf<VTTeacherDetailViewController>(c.tab);
    ASSERT_TRUE(teacher) << tree();
    EXPECT_EQ(teacher->teacherId, "501");

    // Takes the teacher detail off so that the web page is on top again and the second link starts
    // from the same place. The page pointer stays valid because the page never left the stack.
    tab(c.tab)->popViewControllerAnimated(false);
    followLink(*page, url + "#subject_c=1024");
    driver.finishAnimations();
    auto* course = topOf<VTCourseDetailViewController>(c.tab);
    ASSERT_TRUE(course) << tree();
    EXPECT_EQ(course->courseId, "1024");
  }
}

TEST_F(AreaScreensTest, CourseDetailAddressOpensTheRealVenuePage) {
  auto* courses = courseTabLoaded();
  ASSERT_TRUE(courses) << tree();
  ASSERT_FALSE(courses->courseArray.empty());
  // Section 1, row 0 is the first course, which is why courseArray is checked for being non-empty
  // first.
  courses->didSelectRowAtIndexPath(courses->mainTableView.get(), kit::ui::IndexPath{1, 0});
  driver.finishAnimations();
  auto* course = topOf<VTCourseDetailViewController>(1);
  ASSERT_TRUE(course) << tree();
  // The venue's values come from schoolModel, which is empty until the detail's reply arrives;
  // pressing the address button earlier would have nothing to hand over.
  waitUntil([&] { return course->schoolModel.has_value(); }, "the course detail");

  course->addressBtnClick();
  driver.finishAnimations();
  auto* venue = topOf<VTClassRoomViewController>(1);
  ASSERT_TRUE(venue) << tree();
  // What the opener handed over arrives in the screen's own properties.
  EXPECT_EQ(venue->ComeFromStr, "CourseDetail");
  // The values travel as named properties through the factory in installNamedScreens, where a
  // missing key silently becomes an empty text. Comparing with the model catches a key spelled
  // differently on the two sides.
  EXPECT_EQ(venue->SchoolId, course->schoolModel->id);
  EXPECT_EQ(venue->ScholName, course->schoolModel->name);
  EXPECT_EQ(venue->Address, course->schoolModel->address);
  EXPECT_EQ(venue->Tags, course->schoolModel->tags);
  EXPECT_TRUE(mainScreen()->tabbarView->hidden) << "a pushed screen hides the bar";
}

TEST_F(AreaScreensTest, PushNamingATeacherOpensTheRealTeacherDetailOnTheTeacherTab) {
  // The first loc-args entry names the kind of target and the body carries its id, so this push
  // means teacher 501.
  kit::Value alert = kit::Value::object({{"loc-args", kit::Value::array({"teacher"})}, {"body", "501"}});
  delegate->didReceiveRemoteNotification(&kit::ui::Application::shared(),
                                         kit::Value::object({{"aps", kit::Value::object({{"alert", alert}})}}),
                                         nullptr);
  driver.finishAnimations();
  EXPECT_EQ(mainScreen()->selectedIndex(), 2u);
  auto* teacher = topOf<VTTeacherDetailViewController>(2);
  ASSERT_TRUE(teacher) << tree();
  EXPECT_EQ(teacher->teacherId, "501");
}

// The image is taken by value, so the change of address is made on a copy that is then returned.
kit::ui::Image withSource(kit::ui::Image image, const std::string& url) {
  image.sourceURL = url;
  return image;
}

// The home page's rooms open the booking area's screens with the store and the
// room they were opened from (the detail page offers booking by the store's type).
TEST_F(AreaScreensTest, ARoomOpensItsDetailAndTheFormWithItsStoreAndRoom) {
  VTSchoolDetail store;
  store.sid = "11";
  store.name = "人民广场琴房";
  store.school_type = "1";
  VTClassDetail room;
  room.class_id = "111";
  room.desc = "钢琴房";
  // Both makers return the same pointer type, as a braced list in a range loop requires, so the
  // concrete screen has to be found by the casts below. A screen of neither type leaves both
  // pointers null and fails the assertion.
  for (auto screen : {StoreScreens::roomDetail(store, room), StoreScreens::reserve(store, room)}) {
    std::shared_ptr<VTSchoolDetail> shownStore;
    std::shared_ptr<VTClassDetail> shownRoom;
    if (auto detail = std::dynamic_pointer_cast<VTClassDetialViewController>(screen)) {
      shownStore = detail->schoolDetail;
      shownRoom = detail->classDetail;
    } else if (auto form = std::dynamic_pointer_cast<VTReserveViewController>(screen)) {
      shownStore = form->schoolDetail;
      shownRoom = form->classDetail;
    }
    ASSERT_TRUE(shownStore && shownRoom) << "not the booking area's screen, or opened without its store and room";
    EXPECT_EQ(shownStore->sid, "11");
    EXPECT_EQ(shownStore->school_type, "1");
    EXPECT_EQ(shownRoom->class_id, "111");
  }
}

TEST(JpegEncoderTest, PicturesWithPixelsBecomeJpegOfTheirPixelSizeOthersNothing) {
  kit::render::ensureGui();
  // A half-transparent 50 x 50 photo on disk.
  const auto file = std::filesystem::temp_directory_path() / ("vt-photo-" + std::to_string(getpid()) + ".png");
  QImage photo(50, 50, QImage::Format_ARGB32);
  photo.fill(QColor(200, 0, 0, 128));
  // PNG keeps the alpha channel, so the encoder really receives half-transparent pixels.
  ASSERT_TRUE(photo.save(QString::fromStdString(file.string())));
  // Each case that encodes comes to 50 x 50 pixels, the asset by 25 points times scale 2, so one
  // size check serves them all.
  struct Case {
    std::string name;
    kit::ui::Image image;
    bool encodes;
    bool transparent = false;  // its transparency must come out on white, not black
  } cases[] = {
      {"an asset at 2x", kit::ui::Image("home_green", {25, 25}, 2), true},
      {"a local file by path", withSource(kit::ui::Image("photo.png", {50, 50}), file.string()), true, true},
      {"a local file by file URL", withSource(kit::ui::Image("photo.png", {50, 50}), "file://" + file.string()), true,
       true},
      {"a picture made in code", kit::ui::Image("", {4, 3}), false},
      {"an unknown name", kit::ui::Image("no-such-picture", {4, 3}), false},
      {"a missing file", withSource(kit::ui::Image("gone.png", {4, 3}), file.string() + ".gone"), false},
      {"an address never loaded", withSource(kit::ui::Image("", {4, 3}), "http://127.0.0.1:1/x.jpg"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto jpeg = encodeJpeg(c.image, AFServer::kJpegQuality);
    ASSERT_EQ(jpeg.has_value(), c.encodes);
    // Past the assertion above, an empty result means the case expected none, so there is nothing
    // left to decode.
    if (!jpeg) continue;
    ASSERT_GE(jpeg->size(), 2u);
    // FF D8 is the marker that starts a JPEG stream. The cast matters where char is signed: the
    // byte would otherwise compare as -1 and never equal 0xFF.
    EXPECT_EQ(static_cast<unsigned char>((*jpeg)[0]), 0xFF);
    EXPECT_EQ(static_cast<unsigned char>((*jpeg)[1]), 0xD8);
    QImage decoded;
    ASSERT_TRUE(decoded.loadFromData(reinterpret_cast<const uchar*>(jpeg->data()), static_cast<int>(jpeg->size()), "JPG"));
    EXPECT_EQ(decoded.width(), 50);
    EXPECT_EQ(decoded.height(), 50);
    if (c.transparent) {
      const QColor centre = decoded.pixelColor(25, 25);  // half red over white: about (227, 127, 127)
      // Alpha 128 of 255 is about 0.5, so red gives 200 x 0.5 + 255 x 0.5, about 227, and green
      // about 127. Over black they would be about 100 and 0, far outside the tolerance of 12,
      // which only leaves room for JPEG loss.
      EXPECT_NEAR(centre.red(), 227, 12);
      EXPECT_NEAR(centre.green(), 127, 12);
    }
  }
  std::filesystem::remove(file);
}

}  // namespace
}  // namespace app
