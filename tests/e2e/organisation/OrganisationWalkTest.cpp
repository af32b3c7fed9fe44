// The organisation road, end to end: the demo administrator opens "我的机构"
// in the personal centre, adds a showcase picture picked from the album (it is
// uploaded and saved with the organisation), edits the tags; then publishes a
// course through both steps - the store list, the booking's date, week and
// time choosers, the editors, the teacher list - sees the result page, finds
// the course in "我的课程", opens it and cancels it. Against tools/api_server
// with the demo's organisation world and the demo users. The pictures come
// from the photo album as the demo sets it up (scripts/demo_album.py, with the
// application's settings): the album under the data root, first run, holds
// the demo's pictures, and the course's is picked from it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "app/account/VTMyselfViewController.h"
#include "app/account/VTPersonResetViewController.h"
#include "app/account/VTPersonalCenterViewController.h"
#include "app/booking/VTDateChooseViewController.h"
#include "app/booking/VTTimeChooseViewController.h"
#include "app/booking/VTWeekChooseViewController.h"
#include "app/organisation/VTAuthorityMienViewController.h"
#include "app/organisation/VTCertificateAuthorityViewController.h"
#include "app/organisation/VTChangeMsgLabelViewController.h"
#include "app/organisation/VTMyCourseDetailViewController.h"
#include "app/organisation/VTMyCourseListViewController.h"
#include "app/organisation/VTReleaseHomeViewController.h"
#include "app/organisation/VTReleaseInfoViewController.h"
#include "app/organisation/VTReleasePostViewController.h"
#include "app/organisation/VTReleaseResultViewController.h"
#include "app/organisation/VTReleaseSetViewController.h"
#include "app/organisation/VTReleaseTabViewController.h"
#include "app/organisation/VTTeacherInfomationViewController.h"
#include "kit/device/ImagePicker.h"
#include "kit/device/PhotoAlbum.h"
#include "kit/foundation/Dates.h"
#include "kit/render/InputRouter.h"
#include "kit/ui/TagListView.h"
#include "kit/ui/TextField.h"
#include "kit/ui/TextView.h"
#include "tests/e2e/app/AppStage.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;
using kit::ui::IndexPath;

const std::string kAdmin = "10086";
const std::string kDemo = std::string(VT_SOURCE_DIR) + "/tools/api_server/demo";
const std::string kUsers = std::string(VT_SOURCE_DIR) + "/tools/api_server/account/users.json";
constexpr size_t kMineTab = 3;

class OrganisationWalkTest : public AppEndToEndTest {
 protected:
  void SetUp() override {
    AppEndToEndTest::SetUp();
    // The album the demo sets up for the application's settings, as
    // scripts/demo.sh does before it starts the application.
    const auto settingsFile = dataRoot / "album-settings.json";
    std::ofstream(settingsFile) << kit::Value::object({{"data_root", dataRoot.string()}}).toJson();
    const std::string command = "python3 " + std::string(VT_SOURCE_DIR) + "/scripts/demo_album.py --root " +
                                std::string(VT_SOURCE_DIR) + " --settings " + settingsFile.string() + " 2>&1";
    FILE* script = popen(command.c_str(), "r");
    ASSERT_NE(script, nullptr);
    char said[4096] = {};
    const size_t n = fread(said, 1, sizeof said - 1, script);
    ASSERT_EQ(pclose(script), 0) << "the demo's album was not set up: " << std::string(said, n);
    kit::device::PhotoAlbum::shared().reset();  // as the settings name it
    size_t pictures = 0;
    for (const auto& e : std::filesystem::directory_iterator(std::string(VT_SOURCE_DIR) + "/tools/demo_album"))
      pictures += e.path().extension() == ".jpg" ? 1 : 0;
    ASSERT_GT(pictures, 0u);
    ASSERT_EQ(std::string(said, n), (dataRoot / "Pictures").string() + " " + std::to_string(pictures) + "\n");
    ASSERT_EQ(kit::device::PhotoAlbum::shared().albumFolder, dataRoot / "Pictures");
  }
  void TearDown() override {
    kit::device::PhotoAlbum::shared().reset();
    AppEndToEndTest::TearDown();
  }

  void launchSignedIn() {
    // The world and the application share a Monday morning: 14 Dec 2026, 10:00 in Shanghai
    // (the world's courses are dated from the week it starts in).
    constexpr int64_t kMondayMorning = 1797213600;
    ASSERT_TRUE(api.control(kit::Value::object({{"start", kMondayMorning}})));
    clock.clock().setWallNow(kit::Dates::fromUnixSeconds(kMondayMorning));
    ASSERT_NO_FATAL_FAILURE(useSettings(api, nullptr, api.root()));
    const auto overlay = dataRoot / "upload-settings.json";
    std::ofstream(overlay) << kit::Value::object({{"api", kit::Value::object({{"upload_permit_code", "T123"}})}}).toJson();
    ASSERT_EQ(settings->overlay(overlay.string()), "");
    guideSeenAtAnEarlierLaunch();
    app::VTTools::setSingletonObject(kit::Value(kAdmin), app::keys::VTUID);
    app::VTTools::setSingletonObject(kit::Value("2"), app::keys::ORG_AUTH);
    ASSERT_NO_FATAL_FAILURE(launchToTabs());
    ASSERT_NO_FATAL_FAILURE(dismissUpdatePrompt());
  }

  // Signed in as the organisation's administrator, on the personal centre
  // once it shows the profile.
  void toTheCentre(std::shared_ptr<app::VTPersonalCenterViewController>& centre) {
    ASSERT_NE(api.port(), 0) << "the API stand-in did not start";
    ASSERT_NO_FATAL_FAILURE(launchSignedIn());
    ASSERT_NO_FATAL_FAILURE(selectTab(kMineTab));
    centre = topOf<app::VTPersonalCenterViewController>(kMineTab);
    ASSERT_NE(centre, nullptr) << tree();
    ASSERT_TRUE(waitFor([&] { return centre->personMsgModel.org_id == "5"; }, "the profile"));
  }

  template <class T>
  T* top() {
    driver.finishAnimations();
    auto* nav = stack(kMineTab);
    return nav ? dynamic_cast<T*>(nav->topViewController()) : nullptr;
  }
  template <class T>
  T* waitForTop(const char* what) {
    waitFor([&] { return top<T>() != nullptr; }, what);
    return top<T>();
  }
  void back() {
    if (auto* nav = stack(kMineTab)) nav->popViewControllerAnimated(false);
    driver.finishAnimations();
  }
  std::vector<kit::Value> sent(const std::string& action) {
    std::vector<kit::Value> out;
    for (const char* path : {"/api_v6/user_api.php", "/api_v6/course_api.php"})
      for (const auto& v : api.requests(path, action)) out.push_back(v["form"]);
    return out;
  }
  // Opens an editor of the second step by its row, types into its field and saves.
  void edit(app::VTReleasePostViewController& post, int row, const std::vector<std::string>& values) {
    ASSERT_TRUE(driver.tapRow(post.mainTableview.get(), IndexPath(0, row)));
    auto* editor = waitForTop<app::VTReleaseSetViewController>("an editor");
    ASSERT_NE(editor, nullptr);
    std::vector<kit::ui::TextField*> fields;
    for (auto* f : {editor->nickField.get(), editor->priceField.get(), editor->peopleNumField.get(),
                    editor->totalNumField.get()})
      if (f) fields.push_back(f);
    ASSERT_EQ(fields.size(), values.size());
    for (size_t i = 0; i < fields.size(); ++i) fields[i]->setText(values[i]);
    ASSERT_TRUE(driver.tap(editor->rightCustomButton)) << tree();
    ASSERT_NE(waitForTop<app::VTReleasePostViewController>("the second step again"), nullptr);
  }

  // Publishes a course through both steps, from the personal centre: a
  // store, the booking's choosers, the editors, the teacher list, the
  // description and a picture; the plan of its lessons goes to `plan`.
  void publishACourse(app::VTPersonalCenterViewController& centre, std::string* plan) {
    // Publishing, first step: a store, then the booking's choosers.
    centre.gotoNextViewControllerWithIndex(app::VTPersonalCenterViewController::kReleaseCourse);
    auto* home = waitForTop<app::VTReleaseHomeViewController>("the first step");
    ASSERT_NE(home, nullptr);
    ASSERT_TRUE(driver.tapRow(home->mainTableview.get(), IndexPath(0, 0)));
    auto* stores = waitForTop<app::VTReleaseTabViewController>("the store list");
    ASSERT_NE(stores, nullptr);
    ASSERT_TRUE(waitFor([&] { return stores->stores.size() == 3; }, "the stores"));
    ASSERT_TRUE(driver.tapRow(stores->mainTableview.get(), IndexPath(0, 1)));
    ASSERT_EQ(waitForTop<app::VTReleaseHomeViewController>("the first step again"), home);
    EXPECT_EQ(home->setArr.at(2), "08:30--22:00");
    for (int row = 0; row < 3; ++row) {
      ASSERT_TRUE(driver.tapRow(home->mainTableview.get(), IndexPath(1, row)));
      auto* chooser = dynamic_cast<app::VTBaseViewController*>(stack(kMineTab)->topViewController());
      ASSERT_NE(chooser, home) << "row " << row << " opens a chooser";
      chooser->rightCustomButtonClick(chooser->rightCustomButton.get());
      ASSERT_EQ(waitForTop<app::VTReleaseHomeViewController>("a chooser's answer"), home);
    }
    *plan = home->caculateCourseInfoString();
    home->gotoNextVC();
    auto* post = waitForTop<app::VTReleasePostViewController>("the second step");
    ASSERT_NE(post, nullptr);
    EXPECT_EQ(post->sid, "12");

    // Second step: the editors, the teacher list, the description and a picture.
    edit(*post, 0, {"周末钢琴小组课"});
    edit(*post, 1, {"88."});
    edit(*post, 2, {"6", "8"});
    ASSERT_TRUE(driver.tapRow(post->mainTableview.get(), IndexPath(1, 0)));
    auto* teachers = waitForTop<app::VTReleaseTabViewController>("the teacher list");
    ASSERT_NE(teachers, nullptr);
    ASSERT_TRUE(waitFor([&] { return teachers->teachers.size() == 4; }, "the teachers"));
    ASSERT_TRUE(driver.tapRow(teachers->mainTableview.get(), IndexPath(0, 1)));
    ASSERT_EQ(waitForTop<app::VTReleasePostViewController>("back from the teachers"), post);
    ASSERT_TRUE(driver.tapRow(post->mainTableview.get(), IndexPath(2, 0)));
    auto* info = waitForTop<app::VTReleaseInfoViewController>("the description");
    ASSERT_NE(info, nullptr);
    info->textView->setText("每周六下午，四人小组，循序渐进。");
    info->rightCustomButtonClick(nullptr);
    ASSERT_EQ(waitForTop<app::VTReleasePostViewController>("back from the description"), post);
    // The picture: the add button, "从手机相册中选择", the album's first picture, uploaded.
    post->postCourseClick();
    EXPECT_TRUE(driver.findByText("请上传课程相关图片(最多8张)")) << "published without a picture\n" << tree();
    ASSERT_TRUE(driver.tapAlertButton("确定")) << tree();
    driver.finishAnimations();
    ASSERT_TRUE(sent("publish_course").empty());
    kit::ui::Button add;
    add.tag = 1;
    post->pictureTapped(&add);
    ASSERT_TRUE(driver.tapText("从手机相册中选择")) << tree();
    driver.finishAnimations();
    auto* picker = dynamic_cast<kit::device::ImagePickerController*>(post->presentedViewController());
    ASSERT_NE(picker, nullptr) << tree();
    ASSERT_FALSE(kit::device::PhotoAlbum::shared().libraryPictures().empty()) << "the demo's album is empty";
    ASSERT_TRUE(picker->pick(0));
    ASSERT_TRUE(waitFor([&] { return post->courseImageArr.size() == 1; }, "the course's picture uploaded"));
    post->postCourseClick();
  }

  ApiStandIn api{false, kDemo, {"--fixtures", kTestReplies, "--accounts", kUsers}};
};

TEST_F(OrganisationWalkTest, AdministratorEditsTheOrganisationAndPublishesACourseThenCancelsIt) {
  std::shared_ptr<app::VTPersonalCenterViewController> centre;
  ASSERT_NO_FATAL_FAILURE(toTheCentre(centre));

  // The profile counts the organisations on the blacklist the organisation world keeps.
  ASSERT_TRUE(driver.tap(centre->selfBtn)) << tree();
  auto* profile = waitForTop<app::VTMyselfViewController>("the profile screen");
  ASSERT_NE(profile, nullptr);
  ASSERT_TRUE(waitFor([&] { return !profile->blackCountStr.empty(); }, "the profile's counts"));
  EXPECT_EQ(profile->blackCountStr, "2");
  back();

  // "我的机构": the organisation page as its administrator.
  ASSERT_TRUE(driver.tapText("我的机构")) << tree();
  auto* page = waitForTop<app::VTCertificateAuthorityViewController>("the organisation page");
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(waitFor([&] { return page->mainTableView != nullptr; }, "the members"));
  EXPECT_TRUE(page->isEdit);
  const size_t pictures = page->imageArr.size();

  // A showcase picture from the album, uploaded and saved.
  ASSERT_TRUE(driver.tapText("编辑机构风采")) << tree();
  auto* mien = waitForTop<app::VTAuthorityMienViewController>("the showcase");
  ASSERT_NE(mien, nullptr);
  kit::ui::Button add;
  add.tag = static_cast<int>(mien->allImagArr.size() + 1);
  mien->ImageBtnClick(&add);
  ASSERT_TRUE(driver.tapText("从手机相册中选择")) << tree();
  driver.finishAnimations();
  auto* picker = dynamic_cast<kit::device::ImagePickerController*>(mien->presentedViewController());
  ASSERT_NE(picker, nullptr);
  ASSERT_TRUE(picker->pick(0));
  ASSERT_TRUE(waitFor([&] { return mien->allImagArr.size() == pictures + 1; }, "the saved picture"));
  const auto saved = sent("edit_organization_info").back();
  EXPECT_NE(saved["mien_pic"].textOr("").find("_320X240_0_0_0.jpg"), std::string::npos) << saved.toJson();
  EXPECT_EQ(page->imageArr.size(), pictures + 1) << "the page mirrors the saved picture";
  back();

  // The tags: "古筝" added to the chosen ones and saved.
  app::VTChangeMsgLabelViewController* tags = nullptr;
  {
    kit::ui::Button edit;
    edit.tag = app::VTCertificateAuthorityViewController::kTagsEdit;
    page->editBouttonClick(&edit);
    tags = waitForTop<app::VTChangeMsgLabelViewController>("the tag editor");
  }
  ASSERT_NE(tags, nullptr);
  const auto& all = tags->tagListView->tags;
  const auto guzheng = std::find(all.begin(), all.end(), "古筝");
  ASSERT_NE(guzheng, all.end());
  tags->tagListView->userTapTag(static_cast<size_t>(guzheng - all.begin()));
  tags->saveDataToServer();
  ASSERT_TRUE(waitFor([&] { return page->markArr.size() == 4; }, "the tags saved"));
  EXPECT_EQ(sent("edit_organization_info").back()["tags"].textOr(""), "钢琴,声乐,乐理,古筝");
  clock.advance(1100ms);
  ASSERT_EQ(waitForTop<app::VTCertificateAuthorityViewController>("back on the page"), page);
  EXPECT_EQ(page->markArr, (std::vector<std::string>{"钢琴", "声乐", "乐理", "古筝"}));
  // The saved picture went along with the tags.
  EXPECT_EQ(sent("edit_organization_info").back()["mien_pic"].textOr(""), saved["mien_pic"].textOr(""));
  back();

  // Publishing, both steps.
  std::string plan;
  ASSERT_NO_FATAL_FAILURE(publishACourse(*centre, &plan));
  ASSERT_NE(waitForTop<app::VTReleaseResultViewController>("the result page"), nullptr);
  EXPECT_TRUE(driver.findByText("发布成功！")) << tree();
  // It speaks of a review, which the demo's reviewers pass at once (below).
  EXPECT_TRUE(driver.findByText("工作人员审核通过可展示课程信息")) << tree();
  const auto published = sent("publish_course").back();
  EXPECT_EQ(published["single_price"].textOr(""), "88.00");
  EXPECT_EQ(published["remain_count"].textOr(""), "6");
  EXPECT_EQ(published["total_count"].textOr(""), "8");
  EXPECT_EQ(published["sid"].textOr(""), "12");
  EXPECT_EQ(published["course_info"].textOr(""), plan);
  // Back to the personal centre, not to the publishing screens.
  auto* result = top<app::VTReleaseResultViewController>();
  result->baseBackButtonClick();
  ASSERT_EQ(waitForTop<app::VTPersonalCenterViewController>("the personal centre"), centre.get());

  // The course in my courses, its detail, cancelled.
  centre->gotoNextViewControllerWithIndex(app::VTPersonalCenterViewController::kMyCourses);
  auto* list = waitForTop<app::VTMyCourseListViewController>("my courses");
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(waitFor([&] { return !list->myCourseListArray.empty(); }, "the courses"));
  ASSERT_EQ(list->myCourseListArray.front().name, "周末钢琴小组课");
  ASSERT_TRUE(driver.tapRow(list->myCourseListTableView.get(), IndexPath(0, 0)));
  auto* detail = waitForTop<app::VTMyCourseDetailViewController>("the detail");
  ASSERT_NE(detail, nullptr);
  ASSERT_TRUE(waitFor([&] { return !detail->myCourseDetailArray.empty(); }, "the course"));
  EXPECT_TRUE(driver.findByText("进行中")) << tree();
  detail->myCourseDetailTableView->scrollToRowAtIndexPath(IndexPath(2, 0), kit::ui::TableViewScrollPosition::Bottom, false);
  driver.finishAnimations();
  ASSERT_TRUE(driver.tapText("取消课程")) << tree();
  ASSERT_TRUE(waitFor([&] { return !detail->cancelCourseId.empty(); }, "the cancel"));
  detail->myCourseDetailTableView->scrollToRowAtIndexPath(IndexPath(0, 0), kit::ui::TableViewScrollPosition::Top, false);
  driver.finishAnimations();
  EXPECT_TRUE(driver.findByText("已取消")) << tree();
  detail->baseBackButtonClick();
  ASSERT_EQ(waitForTop<app::VTMyCourseListViewController>("my courses again"), list);
  ASSERT_TRUE(waitFor([&] { return list->myCourseListArray.front().course_status == 3; }, "the list reloaded"));

  // A course of the world whose plan moves a lesson: its detail counts and lists the lessons as moved.
  const auto& courses = list->myCourseListArray;
  const auto moved = std::find_if(courses.begin(), courses.end(), [](const auto& c) { return c.name == "成人声乐入门"; });
  ASSERT_NE(moved, courses.end());
  EXPECT_EQ(moved->all_course_hour.value_or(0), 7.0);
  ASSERT_TRUE(driver.tapRow(list->myCourseListTableView.get(), IndexPath(0, static_cast<long>(moved - courses.begin()))));
  detail = waitForTop<app::VTMyCourseDetailViewController>("the moved course's detail");
  ASSERT_NE(detail, nullptr);
  ASSERT_TRUE(waitFor([&] { return !detail->myCourseDetailArray.empty(); }, "the moved course"));
  detail->myCourseDetailTableView->scrollToRowAtIndexPath(IndexPath(1, 0), kit::ui::TableViewScrollPosition::Top, false);
  driver.finishAnimations();
  EXPECT_TRUE(driver.findByText("共7小时")) << tree();
  EXPECT_TRUE(driver.findByText("2026-12-27 14:00-17:00")) << tree();
  EXPECT_FALSE(driver.findByText("2026-12-26 14:00-16:00")) << tree();
}

// The result page of a published course left by the desktop's Escape: the key
// is a tap on the page's back, which goes to the personal centre, not to the
// filled publishing form (whose "发布" would publish the course again), also
// pressed twice; the world holds the course once.
TEST_F(OrganisationWalkTest, EscapeOnThePublishedCoursesResultGoesToTheCentreAndTheCourseIsPublishedOnce) {
  std::shared_ptr<app::VTPersonalCenterViewController> centre;
  ASSERT_NO_FATAL_FAILURE(toTheCentre(centre));
  std::string plan;
  ASSERT_NO_FATAL_FAILURE(publishACourse(*centre, &plan));
  ASSERT_NE(waitForTop<app::VTReleaseResultViewController>("the result page"), nullptr);

  kit::render::InputRouter router(delegate->window.get());
  router.escape();
  router.escape();
  driver.finishAnimations();
  EXPECT_EQ(top<app::VTPersonalCenterViewController>(), centre.get()) << "not back in the personal centre\n" << tree();
  EXPECT_EQ(stack(kMineTab)->viewControllers().size(), 1u);
  EXPECT_EQ(sent("publish_course").size(), 1u);
  centre->gotoNextViewControllerWithIndex(app::VTPersonalCenterViewController::kMyCourses);
  auto* list = waitForTop<app::VTMyCourseListViewController>("my courses");
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(waitFor([&] { return !list->myCourseListArray.empty(); }, "the courses"));
  EXPECT_EQ(std::count_if(list->myCourseListArray.begin(), list->myCourseListArray.end(),
                          [](const auto& c) { return c.name == "周末钢琴小组课"; }),
            1);
}

// Each editor's save double-tapped as a new user would, before the world
// answers (its answer held back): the second tap 80 ms after the first, or in
// the same turn of the run loop (the window's double tap). The world records
// one edit per intent, and the editor closes.
TEST_F(OrganisationWalkTest, EveryEditorsSaveSendsOnceHoweverFastItIsTapped) {
  std::shared_ptr<app::VTPersonalCenterViewController> centre;
  ASSERT_NO_FATAL_FAILURE(toTheCentre(centre));
  ASSERT_TRUE(driver.tapText("我的机构")) << tree();
  auto* page = waitForTop<app::VTCertificateAuthorityViewController>("the organisation page");
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(waitFor([&] { return page->mainTableView != nullptr && !page->teacherListArr.empty(); }, "the members"));
  // Each editor, opened from the page; answers its save control.
  auto byButton = [&](int tag) {
    kit::ui::Button edit;
    edit.tag = tag;
    page->editBouttonClick(&edit);
  };
  app::VTTeacherInfomationViewController* profile = nullptr;
  auto openProfile = [&] {
    ASSERT_TRUE(driver.tapRow(page->mainTableView.get(), IndexPath(2, 0))) << tree();
    profile = waitForTop<app::VTTeacherInfomationViewController>("a teacher's profile");
    ASSERT_NE(profile, nullptr);
    ASSERT_TRUE(waitFor([&] { return profile->mainTableView != nullptr && profile->loaded && profile->isEdit; }, "the profile"));
  };
  auto intro = [&](const char* text) -> kit::ui::Button* {
    auto* editor = waitForTop<app::VTPersonResetViewController>("an intro editor");
    if (!editor) return nullptr;
    editor->introductionTextView->setText(text);
    return editor->rightCustomButton.get();
  };
  auto tags = [&]() -> kit::ui::Button* {
    auto* editor = waitForTop<app::VTChangeMsgLabelViewController>("a tag editor");
    if (!editor) return nullptr;
    editor->tagListView->userTapTag(0);
    return editor->rightCustomButton.get();
  };
  struct Editor {
    const char* name;
    std::string action;
    std::function<kit::ui::Button*()> open;
  };
  const Editor editors[] = {
      {"organisation intro", "edit_organization_info", [&] { byButton(page->kInfoEdit); return intro("机构简介，改过"); }},
      {"organisation tags", "edit_organization_info", [&] { byButton(page->kTagsEdit); return tags(); }},
      {"teacher intro", "edit_teacher_info",
       [&]() -> kit::ui::Button* {
         openProfile();
         if (!profile) return nullptr;
         driver.tapRow(profile->mainTableView.get(), IndexPath(1, 2));
         return intro("老师简介，改过");
       }},
      {"teacher tags", "edit_teacher_info",
       [&]() -> kit::ui::Button* {
         openProfile();
         if (!profile) return nullptr;
         driver.tapRow(profile->mainTableView.get(), IndexPath(1, 3));
         return tags();
       }},
  };
  struct Way {
    const char* name;
    std::function<void(kit::ui::Button*)> tapTwice;
  };
  const Way ways[] = {
      {"80 ms apart",
       [&](kit::ui::Button* save) {
         ASSERT_TRUE(driver.tap(save));
         clock.advance(80ms);
         driver.tap(save);
       }},
      {"in one turn", [&](kit::ui::Button* save) { ASSERT_TRUE(driver.doubleTap(save)); }},
  };
  for (const auto& way : ways)
    for (const auto& editor : editors) {
      SCOPED_TRACE(std::string(editor.name) + ", " + way.name);
      auto* save = editor.open();
      ASSERT_NE(save, nullptr) << tree();
      const size_t before = sent(editor.action).size();
      ASSERT_TRUE(api.control(kit::Value::object({{"rules", kit::Value::array({kit::Value::object(
                                                         {{"action", editor.action}, {"hold", true}, {"times", 1}})})}})));
      way.tapTwice(save);
      ASSERT_TRUE(api.control(kit::Value::object({{"release", true}})));
      ASSERT_TRUE(answered());
      clock.advance(2s);
      driver.finishAnimations();
      ASSERT_TRUE(answered());
      EXPECT_EQ(sent(editor.action).size(), before + 1) << "one edit per intent";
      // Off the editor, back on the page.
      while (top<app::VTCertificateAuthorityViewController>() != page && stack(kMineTab)->viewControllers().size() > 1)
        back();
      ASSERT_EQ(top<app::VTCertificateAuthorityViewController>(), page) << tree();
    }
}

}  // namespace
}  // namespace e2e
