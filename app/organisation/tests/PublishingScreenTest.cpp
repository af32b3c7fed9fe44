// Course publishing against the demo world of the API stand-in: the one-field
// and description editors on screen, the first step's defaults and resets, the
// second step's refusals and what `publish_course` carries, and the picture
// upload read by a real PHP file server.
#include <gtest/gtest.h>

#include <time.h>

#include <cstdlib>
#include <optional>

#include "app/booking/rules/CalendarCommon.h"
#include "app/foundation/Common.h"
#include "app/foundation/Singleton.h"
#include "app/organisation/OrgRules.h"
#include "app/organisation/OrgViews.h"
#include "app/organisation/PictureRoad.h"
#include "app/organisation/OrganisationScreens.h"
#include "app/organisation/VTReleaseHomeViewController.h"
#include "app/organisation/VTReleaseInfoViewController.h"
#include "app/organisation/VTReleasePostViewController.h"
#include "app/organisation/VTReleaseResultViewController.h"
#include "app/organisation/VTReleaseSetViewController.h"
#include "app/organisation/tests/OrgTestSupport.h"
#include "kit/device/PhotoAlbum.h"
#include "kit/net/tests/ServerProcess.h"
#include "kit/ui/TextField.h"

namespace app {
namespace {

using namespace kit::ui;

// Exercises the way a course is published: the small editors hand a value to their delegate, the
// first step turns a store, dates, week days and times into a plan text, and the second step adds
// the course's details and pictures and sends them all. The editor fixture is itself the delegate
// and records what it is handed. Plans are parsed back from their JSON text and compared field by
// field. Dates hang on the test clock and the device's time zone, so tests that need a fixed day
// set the clock or the server's start time first.
class EditorsTest : public testing::OrgTest, public VTReleaseSetViewControllerDelegate, public VTReleaseInfoViewControllerDelegate {
 protected:
  // Keeps the value and the row it was meant for, so a test can check both.
  void getDetialContent(const std::string& value, const IndexPath& indexPath) override {
    handed = value;
    handedPath = indexPath;
  }
  void getInfoContent(const std::string& text) override { handed = text; }
  // Optional, because an editor may hand over an empty text: no value means the delegate was not
  // called, "" means it was called with nothing left.
  std::optional<std::string> handed;
  IndexPath handedPath;
};

// Uses one editor for a refused save and then a valid one, which shows that the refusal leaves it
// usable.
TEST_F(EditorsTest, SeatsOpenSplitAndARefusalKeepsTheEditorOpen) {
  auto editor = std::make_shared<VTReleaseSetViewController>();
  editor->titleIdentfierStr = VTReleaseSetViewController::kSeats;
  editor->orginValueStr = "3/20";
  editor->indexPath = IndexPath(0, 2);
  // The fixture implements two delegate interfaces; the cast names the one this editor calls.
  editor->delegate = static_cast<VTReleaseSetViewControllerDelegate*>(this);
  pushed(editor);
  ASSERT_TRUE(editor->peopleNumField && editor->totalNumField);
  EXPECT_EQ(editor->peopleNumField->text(), "3");
  EXPECT_EQ(editor->totalNumField->text(), "20");
  EXPECT_FALSE(editor->nickField || editor->priceField) << "only the seats panel is built";

  // 21 remaining of 20 in total is one too many: the save raises an alert, hands nothing over and
  // leaves the editor on top.
  editor->peopleNumField->setText("21");
  editor->rightCustomButtonClick(nullptr);
  EXPECT_EQ(alertMessage(), "招生剩余人数不能大于总人数");
  EXPECT_FALSE(handed);
  EXPECT_EQ(top<VTReleaseSetViewController>(), editor.get());
  dismissAlerts();

  // Zero remaining is allowed, so a full course can be entered: 0 and 10 are joined to "0/10".
  editor->peopleNumField->setText("0");
  editor->totalNumField->setText("10");
  editor->rightCustomButtonClick(nullptr);
  EXPECT_EQ(handed, "0/10");
  EXPECT_EQ(handedPath.row, 2);
  EXPECT_NE(top<VTReleaseSetViewController>(), editor.get()) << "a valid save pops the editor";
}

// Covers what the editor does to the typed text before handing it over: "12." is completed to
// "12.00", emoji are dropped, and a name of emoji alone is handed over as an empty text.
TEST_F(EditorsTest, PriceWithATrailingPointIsCompletedAndNamesLoseTheirEmoji) {
  struct Case {
    std::string title, typed, handed;
  } cases[] = {{VTReleaseSetViewController::kPrice, "12.", "12.00"},
               {VTReleaseSetViewController::kName, "😀😀", ""},
               {VTReleaseSetViewController::kName, "钢琴😀课", "钢琴课"}};
  for (const auto& c : cases) {
    // Cleared for each case, so a value left from the one before cannot pass for this one's.
    handed.reset();
    auto editor = std::make_shared<VTReleaseSetViewController>();
    editor->titleIdentfierStr = c.title;
    editor->delegate = static_cast<VTReleaseSetViewControllerDelegate*>(this);
    pushed(editor);
    // Only the panel for the title is built, so one of the two fields is null and the other is the
    // one to type into.
    auto field = editor->priceField ? editor->priceField : editor->nickField;
    ASSERT_TRUE(field);
    EXPECT_EQ(field->text(), "") << "no value: the placeholder shows";
    field->setText(c.typed);
    editor->rightCustomButtonClick(nullptr);
    EXPECT_EQ(handed, c.handed) << c.typed;
  }
}

TEST_F(EditorsTest, TheDescriptionCounterWarnsAndCutsAtAThousand) {
  auto editor = std::make_shared<VTReleaseInfoViewController>();
  // 950 characters leave 1000 - 950 = 50, the highest count shown in red; 949 leave 51, which is
  // pale again.
  editor->orignStr = std::string(950, 'a');
  editor->delegate = static_cast<VTReleaseInfoViewControllerDelegate*>(this);
  pushed(editor);
  EXPECT_EQ(editor->numLabel->text(), "50");
  EXPECT_EQ(editor->numLabel->textColor, organisation::kRed);
  editor->textView->setText(std::string(949, 'a'));
  // The change is reported to the delegate by hand, as typing would do, since the counter is
  // updated there.
  editor->textView->delegate.get()->textViewDidChange(editor->textView.get());
  EXPECT_EQ(editor->numLabel->text(), "51");
  EXPECT_EQ(editor->numLabel->textColor, organisation::kPale);
  editor->textView->setText(std::string(990, 'a'));
  editor->textView->delegate.get()->textViewDidChange(editor->textView.get());
  EXPECT_EQ(editor->numLabel->text(), "10");
  EXPECT_EQ(editor->numLabel->textColor, organisation::kRed);
  // Three over the limit: the text is cut to its first 1000 characters and the counter stops at 0
  // instead of going below.
  editor->textView->setText(std::string(1003, 'b'));
  editor->textView->delegate.get()->textViewDidChange(editor->textView.get());
  EXPECT_EQ(editor->textView->text(), std::string(1000, 'b'));
  EXPECT_EQ(editor->numLabel->text(), "0");

  // An empty description is refused with an alert, unlike the name editor, which hands an empty
  // text over.
  editor->textView->setText("");
  editor->rightCustomButtonClick(nullptr);
  EXPECT_EQ(alertMessage(), "输入内容不能为空");
  EXPECT_FALSE(handed);
}

class FirstStepTest : public testing::OrgTest {
 protected:
  // Opening and closing times are digits without a colon, such as "900" for 09:00.
  static VTReleaseCourseSModel store(const std::string& sid, const std::string& open, const std::string& close) {
    VTReleaseCourseSModel s;
    s.sid = sid;
    s.name = "门店" + sid;
    s.start_time = open;
    s.end_time = close;
    return s;
  }
  // The date the given number of days after the test clock's now, in the form the plan uses;
  // day(1) is tomorrow.
  static std::string day(int offset) {
    return Common::convertDateToStr(kit::Dates::now() + std::chrono::seconds(86'400 * offset), "yyyy-MM-dd");
  }
  // The week day as the plan writes it, 1 for Monday to 7 for Sunday. The calendar helper counts
  // from 0, hence the added 1.
  static std::string weekPosition(int offset) {
    const auto t = kit::Dates::now() + std::chrono::seconds(86'400 * offset);
    return std::to_string(intValue(CalendarCommon::weekdayStringFromDate(t, kit::TimeZone::device())) + 1);
  }
};

// Walks through the first step: no store, the defaults of a store, choices made over them, a
// second store that wipes them, and the hand-over to the second step.
TEST_F(FirstStepTest, AStoreShowsTheDefaultsAndASecondStoreResetsTheChoice) {
  auto home = pushed(std::make_shared<VTReleaseHomeViewController>());
  home->gotoNextVC();
  EXPECT_EQ(alertMessage(), "请选择上课的门店");
  dismissAlerts();

  home->selectNewVaule(store("12", "900", "1730"));
  ASSERT_EQ(home->setArr.size(), 3u);
  // setArr holds the texts of the three rows: dates, week days, times. The store's "900" is padded
  // to 09:00 for display, while the plan below keeps "900".
  EXPECT_EQ(home->setArr[2], "09:00--17:30");
  auto plan = kit::Value::parseJson(home->caculateCourseInfoString()).value();
  // Without a choice the plan runs from tomorrow to the day after and repeats on just those two
  // week days.
  EXPECT_EQ(plan["start_date"].textOr(""), day(1));
  EXPECT_EQ(plan["end_date"].textOr(""), day(2));
  EXPECT_EQ(plan["repeat"].textOr(""), weekPosition(1) + "," + weekPosition(2));
  EXPECT_EQ(plan["start_time"].textOr(""), "900");
  EXPECT_EQ(plan["end_time"].textOr(""), "1730");

  // Dates, week days and times chosen, then another store: back to the defaults.
  const auto now = kit::Dates::now();
  // The range comes before the week days, because setting a range marks the days in it and would
  // overwrite an earlier choice.
  home->resetDate(now + std::chrono::hours(24 * 3), now + std::chrono::hours(24 * 10));
  // Seven flags starting with Monday: the first and third are set, which gives "1,3" in the plan.
  home->resetWeek({1, 0, 1, 0, 0, 0, 0});
  home->resetTime("9", "00", "17", "30");
  EXPECT_EQ(home->setArr[1], " 周一 周三");
  // Chosen times are shown unpadded and with a dash, unlike a store's default hours, but go into
  // the plan as the same "900" and "1730".
  EXPECT_EQ(home->setArr[2], "9 : 00 \u2014 17 : 30");
  plan = kit::Value::parseJson(home->caculateCourseInfoString()).value();
  EXPECT_EQ(plan["repeat"].textOr(""), "1,3");
  EXPECT_EQ(plan["start_time"].textOr(""), "900");
  EXPECT_EQ(plan["end_date"].textOr(""), day(10));

  home->selectNewVaule(store("11", "830", "2200"));
  // The chosen week days are dropped with the first store, so the plan falls back to the two
  // default days.
  EXPECT_FALSE(home->choosedWeekArr);
  EXPECT_EQ(home->setArr[2], "08:30--22:00");
  plan = kit::Value::parseJson(home->caculateCourseInfoString()).value();
  EXPECT_EQ(plan["start_date"].textOr(""), day(1));
  EXPECT_EQ(plan["repeat"].textOr(""), weekPosition(1) + "," + weekPosition(2));
  EXPECT_EQ(plan["start_time"].textOr(""), "830");

  // Choosing a range marks every week day in it.
  home->resetDate(now + std::chrono::hours(24), now + std::chrono::hours(24 * 7));
  plan = kit::Value::parseJson(home->caculateCourseInfoString()).value();
  EXPECT_EQ(plan["repeat"].textOr(""), "1,2,3,4,5,6,7");

  home->gotoNextVC();
  auto* post = top<VTReleasePostViewController>();
  ASSERT_TRUE(post);
  EXPECT_EQ(post->sid, "11");
  // The second step gets the plan as finished text and must hold exactly what the first step
  // computes.
  EXPECT_EQ(post->courseInfo, home->caculateCourseInfoString());
}

TEST_F(FirstStepTest, TheDefaultDaysAreTwoCalendarDaysAlsoBeforeTheClocksGoBack) {
  // 00:30 on Saturday 24 Oct 2026 in Berlin: Sunday has 25 hours, so 24-hour
  // steps would land on Sunday twice.
  const char* was = std::getenv("TZ");
  // Copied into a string, because the pointer from getenv need not stay valid once setenv has run.
  const std::optional<std::string> saved = was ? std::optional<std::string>(was) : std::nullopt;
  ::setenv("TZ", "Europe/Berlin", 1);
  ::tzset();
  // Drops a zone set by hand after TZ has changed, so the device's zone follows Berlin.
  kit::TimeZone::setDevice(std::nullopt);
  // 22:30 UTC on 23 October is 00:30 on the 24th in Berlin, which is still two hours ahead. Adding
  // 48 hours would reach only 23:30 on Sunday, the 25th.
  clock.clock().setWallNow(std::chrono::sys_days(std::chrono::year(2026) / 10 / 23) + std::chrono::hours(22) +
                           std::chrono::minutes(30));
  auto home = pushed(std::make_shared<VTReleaseHomeViewController>());
  home->selectNewVaule(store("12", "900", "1730"));
  const auto plan = kit::Value::parseJson(home->caculateCourseInfoString()).value();
  const auto weekDays = home->setArr.at(1);
  // The zone goes back before the expectations, and plan and weekDays were taken while Berlin was
  // in force. A TZ that was not set before is removed, not set to an empty text.
  if (saved) ::setenv("TZ", saved->c_str(), 1);
  else ::unsetenv("TZ");
  ::tzset();
  EXPECT_EQ(plan["start_date"].textOr(""), "2026-10-25");
  EXPECT_EQ(plan["end_date"].textOr(""), "2026-10-26");
  // The days follow the dates, not the numbers: Sunday is 7 and comes before Monday, 1.
  EXPECT_EQ(plan["repeat"].textOr(""), "7,1");
  EXPECT_EQ(weekDays, "周日  周一");
}

// The course's own hours, 930 to 1130, differ from the store's 830 to 2200, so the test shows that
// the plan wins over the store's defaults.
TEST_F(FirstStepTest, EditingACourseOfTheListStartsFromItsPlan) {
  VTMyCourseList_Model course;
  course.school_name = "人民广场琴房";
  course.school_start_time = "830";
  course.school_end_time = "2200";
  // The plan is optional in the model and has to exist before its fields can be filled.
  course.course_info = VTListCourseInfo_Model{};
  course.course_info->start_date = "2027-01-04";
  course.course_info->end_date = "2027-01-17";
  course.course_info->repeat = "1,3";
  course.course_info->start_time = 930;
  course.course_info->end_time = 1130;
  auto home = std::make_shared<VTReleaseHomeViewController>();
  // Both this mark and the model are set before the push, so the screen starts from the course
  // when it loads.
  home->ComeFrom = "MyCourseList";
  home->listModel = course;
  pushed(home);
  EXPECT_EQ(home->schoolNameStr, "人民广场琴房");
  EXPECT_EQ(home->setArr[0], "2027年01月04日--2027年01月17日");
  EXPECT_EQ(home->setArr[1], " 周一 周三");
  // The number 930 is split into 9 and 30 for display and goes back into the plan as "930".
  EXPECT_EQ(home->setArr[2], "9 : 30 \u2014 11 : 30");
  const auto plan = kit::Value::parseJson(home->caculateCourseInfoString()).value();
  EXPECT_EQ(plan["start_time"].textOr(""), "930");
  EXPECT_EQ(plan["repeat"].textOr(""), "1,3");
}

class SecondStepTest : public testing::OrgTest {
 protected:
  void SetUp() override {
    testing::OrgTest::SetUp();
    // The world's today is Monday 14 Dec 2026 (10:00 in Shanghai): the plan below lies ahead of it.
    ASSERT_TRUE(server.postControl(kit::Value::object({{"start", 1797213600}}), testing::kOrgWait).value_or(false));
  }
  // A second step with all that publishing asks for except pictures, so a test can check the
  // missing pictures or add some and go on.
  std::shared_ptr<VTReleasePostViewController> filled() {
    auto post = std::make_shared<VTReleasePostViewController>();
    post->sid = "12";
    post->courseInfo = organisation::courseInfoText("2027-01-04", "2027-01-05", "1,2", "900", "1730");
    pushed(post);
    post->getDetialContent("钢琴入门", IndexPath(0, 0));
    post->getDetialContent("12.50", IndexPath(0, 1));
    // Remaining and total seats in one text; publishing splits it into two form fields.
    post->getDetialContent("20/30", IndexPath(0, 2));
    VTSchoolTeachingModel teacher;
    teacher.uid = "501";
    teacher.real_name = "李晓明";
    post->selectTeachVaule(teacher);
    post->getInfoContent("从零开始。");
    return post;
  }
};

// The checks run in order and stop at the first gap: an empty form asks for the name, a form
// lacking only pictures asks for those.
TEST_F(SecondStepTest, MissingValuesStopPublishingInOrder) {
  auto post = pushed(std::make_shared<VTReleasePostViewController>());
  post->postCourseClick();
  EXPECT_EQ(alertMessage(), "请设置课程名称");
  dismissAlerts();
  post = filled();
  post->postCourseClick();
  EXPECT_EQ(alertMessage(), "请上传课程相关图片(最多8张)");
  dismissAlerts();
  // Time for a request to go out if one had been started, so the empty journal means something.
  driver.advance(1);
  EXPECT_TRUE(sent("publish_course").empty());
}

TEST_F(SecondStepTest, PublishingSendsTheSeatsAndThePlanAndShowsTheResult) {
  auto post = filled();
  // Pictures already on the server are set directly, which leaves the upload out of this test.
  post->resetNewImageArr({server.root() + "pic/course_1024_a.jpg", server.root() + "pic/course_1025_a.jpg"});
  post->postCourseClick();
  waitFor([&] { return top<VTReleaseResultViewController>() != nullptr; });
  const auto form = sent("publish_course").at(0);
  EXPECT_EQ(form["uid"].textOr(""), testing::kAdmin);
  EXPECT_EQ(form["sid"].textOr(""), "12");
  // "20/30" from the form becomes 20 remaining and 30 in total.
  EXPECT_EQ(form["remain_count"].textOr(""), "20");
  EXPECT_EQ(form["total_count"].textOr(""), "30");
  EXPECT_EQ(form["single_price"].textOr(""), "12.50");
  EXPECT_EQ(form["teacher_uid"].textOr(""), "501");
  EXPECT_EQ(form["status"].textOr(""), "1");
  EXPECT_EQ(form["mien_pic"].textOr(""), server.root() + "pic/course_1024_a.jpg," + server.root() + "pic/course_1025_a.jpg");
  // The plan travels as JSON text inside one form field, so it is parsed again; the assertion
  // guards the value() call below.
  const auto plan = kit::Value::parseJson(form["course_info"].textOr(""));
  ASSERT_TRUE(plan) << form["course_info"].textOr("");
  EXPECT_EQ(plan.value()["repeat"].textOr(""), "1,2");

  // The viewer handing back one empty text empties the pictures.
  post->resetNewImageArr({""});
  EXPECT_TRUE(post->courseImageArr.empty());
  EXPECT_EQ(post->picStr, "");
}

// The total is not in the model: 5 remaining and 3 enrolled make 8, shown as "5/8".
TEST_F(SecondStepTest, EditingFromTheListShowsRemainingOverRemainingPlusEnrolled) {
  VTMyCourseList_Model course;
  course.remain_count = "5";
  course.have_enroll = "3";
  course.school_id = "13";
  course.teacher_id = "502";
  course.pics = kit::Value::array({"a.jpg"});
  auto post = std::make_shared<VTReleasePostViewController>();
  post->ComeFrom = "MyCourseList";
  post->listModel = course;
  // Differs from the course's school_id on purpose, to see which of the two is kept.
  post->sid = "11";
  pushed(post);
  EXPECT_EQ(post->courseCountStr, "5/8");
  EXPECT_EQ(post->sid, "13") << "an edited course keeps its store";
  EXPECT_EQ(post->picStr, "a.jpg");
}


TEST_F(SecondStepTest, APickedPictureUploadsToPhpAndComesBackWithItsSizeMark) {
  kit::net::testing::PhpProcess php({"-t", std::string(VT_FIXTURES_DIR) + "/php"});
  ASSERT_NE(php.port(), 0) << "PHP's built-in server did not start";
  useSettings("http://127.0.0.1:" + std::to_string(php.port()) + "/");
  kit::device::PhotoAlbum::shared().picturesFolder = std::string(VT_SOURCE_DIR) + "/tools/api_server/demo/pic";
  auto post = filled();
  // A tap without a sender is let through first and must do no harm.
  post->pictureTapped(nullptr);
  Button add;
  add.tag = 1;  // no pictures yet: the add tile
  post->pictureTapped(&add);
  ASSERT_TRUE(post->imageSelectView);
  post->btnClick(post->imageSelectView.get(), organisation::kAlbumOption);
  driver.finishAnimations();
  // Null unless the screen on show is the system's picture picker, hence the assertion before
  // picking.
  auto* picker = dynamic_cast<kit::device::ImagePickerController*>(post->presentedViewController());
  ASSERT_TRUE(picker);
  ASSERT_TRUE(picker->pick(0));
  waitFor([&] { return !post->courseImageArr.empty(); });
  // The name PHP returned is put behind the picture base; it carries the picture's size, 320X240.
  EXPECT_EQ(post->courseImageArr.at(0), server.root() + "pic/abc_320X240_0_0_0.jpg");
  EXPECT_EQ(post->picStr, post->courseImageArr.at(0));
  EXPECT_FALSE(post->imageSelectView) << "the sheet closes once a picture is picked";
  // The album is shared by the process, so the folder set above is taken back.
  kit::device::PhotoAlbum::shared().reset();
}

// The pic_id in an upload's reply becomes part of an address, so it has to be a plain file name.
// One with path parts counts as a failed upload even though the reply says flag 1.
TEST_F(SecondStepTest, AnUploadNamedOutsideAPlainFileNameIsRefused) {
  server.postControl(kit::Value::object({{"rules", kit::Value::array({kit::Value::object(
                                           {{"path", "/FileWriterInner.php"}, {"mode", "status"}, {"status", 200},
                                            {"body", R"({"flag":1,"result":{"pic_id":"../../etc/x.jpg"}})"}})})}}),
                     testing::kOrgWait);
  auto post = filled();
  // Starts the upload directly with a small image, without the sheet and the picker.
  post->postPictureData(std::make_shared<Image>("picked", Size(40, 30)));
  waitFor([&] { return shows(*post->view(), "图片上传失败"); });
  EXPECT_TRUE(post->courseImageArr.empty());
}

}  // namespace
}  // namespace app
