// The booking screens as drawn with the API stand-in's demo world: the form of
// the nearest store's piano room and the order confirmation of a booking of it
// (made in the world first, as the demo user). Each is drawn once its data has
// arrived, must show content under its bar, and is left as a screenshot in
// <build>/screenshots for review.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/booking/VTClassDetialViewController.h"
#include "app/booking/VTContacterListViewController.h"
#include "app/booking/VTCouponListController.h"
#include "app/booking/VTLayoutListViewController.h"
#include "app/booking/VTLayoutRoomViewController.h"
#include "app/booking/VTOrderConfirmationViewController.h"
#include "app/booking/VTRecommendTimeViewController.h"
#include "app/booking/VTSingleChangeViewController.h"
#include "app/booking/VTSingleDayViewController.h"
#include "app/booking/VTReserveViewController.h"
#include "app/booking/VTDateChooseViewController.h"
#include "app/booking/VTPayResultController.h"
#include "app/booking/VTTimeChooseViewController.h"
#include "app/booking/VTWeekChooseViewController.h"
#include "app/foundation/AppContext.h"
#include "app/foundation/CustomNavigationController.h"
#include "app/foundation/DefaultsKeys.h"
#include "app/foundation/Singleton.h"
#include "app/foundation/VTTools.h"
#include "app/foundation/tests/DemoScreenshotStage.h"
#include "kit/foundation/Clock.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Settings.h"
#include "kit/render/HtmlPageLoader.h"
#include "kit/render/InputRouter.h"
#include "kit/render/tests/RenderTestSupport.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Button.h"
#include "kit/ui/NumberStepper.h"
#include "kit/ui/PickerView.h"
#include "kit/ui/TextMeasurer.h"
#include "kit/ui/WebView.h"

namespace app {
namespace {

using namespace kit::ui;

class BookingScreenshotTest : public testing::DemoScreenshotStage {
 protected:
  // The booking form of the demo store (人民广场琴房, open 08:30 to 22:00)
  // for its piano room.
  static std::shared_ptr<VTReserveViewController> demoStoreForm() {
    auto form = std::make_shared<VTReserveViewController>();
    form->schoolDetail = std::make_shared<VTSchoolDetail>();
    form->schoolDetail->sid = "11";
    form->schoolDetail->name = "人民广场琴房";
    form->schoolDetail->start_time = "830";
    form->schoolDetail->end_time = "2200";
    form->classDetail = std::make_shared<VTClassDetail>();
    form->classDetail->class_id = "111";
    return form;
  }
  BookingScreenshotTest() : DemoScreenshotStage("vt-booking-shots") {}

  // The demo store's form shown in the window, its rooms loaded, and its time
  // row tapped: the time chooser it pushed (null, with a failure, when none).
  std::shared_ptr<VTTimeChooseViewController> openTimeChooser(std::shared_ptr<VTReserveViewController>& form,
                                                              std::shared_ptr<CustomNavigationController>& nav) {
    form = demoStoreForm();
    nav = std::make_shared<CustomNavigationController>(form);
    nav->setNavigationBarHidden(true);
    window->setRootViewController(nav);
    driver.finishAnimations();
    if (!kit::RunLoop::main().runUntil([&] { return form->maxRoomNumber.has_value(); }, kWaitLimit)) {
      ADD_FAILURE() << "the form's rooms never came\n" << tree();
      return nullptr;
    }
    if (!driver.tapRow(form->tableView.get(), IndexPath::indexPathForRow(2, 0))) {
      ADD_FAILURE() << "the time row could not be tapped\n" << tree();
      return nullptr;
    }
    driver.finishAnimations();
    return std::dynamic_pointer_cast<VTTimeChooseViewController>(nav->topViewController()->sharedAs<ViewController>());
  }

  // A booking of the store's piano room, three and four days from now, 9:30
  // to 11:30 with a projector, made in the world; its cart entry's id.
  std::string bookPianoRoom() {
    const auto shanghai = kit::TimeZone::shanghai();
    auto day = [&](int ahead) {
      return kit::formatDate(kit::Dates::now() + std::chrono::hours(24 * ahead), "yyyy-MM-dd", shanghai).valueOr("");
    };
    const kit::Value reply = post("api_v6/schedule_api.php",
                                  {{"action", "schedule_step2"}, {"uid", kDemoUser}, {"sid", "11"},
                                   {"room_id", "1111,1112,1113"}, {"start_date", day(3)}, {"end_date", day(4)},
                                   {"repeat", "1,2,3,4,5,6,7"}, {"start_time", "930"}, {"end_time", "1130"},
                                   {"room_count", "1"}, {"device_str", R"({"5": 1})"}, {"room_info", ""}});
    EXPECT_EQ(reply["code"].textOr(""), "1") << reply.toJson();
    return reply["order2_id"].textOr(reply["order2_id"].toJson());
  }
};

TEST_F(BookingScreenshotTest, FormAndConfirmationDrawTheirDemoData) {
  auto form = demoStoreForm();
  form->schoolDetail->instruction = "六间独立琴房，立式与三角钢琴，隔音良好。";
  form->classDetail->desc = "钢琴房";
  shoot("booking_form", form, [&] { return form->maxRoomNumber.has_value(); });

  auto confirmation = std::make_shared<VTOrderConfirmationViewController>();
  confirmation->order2Id = bookPianoRoom();
  shoot("booking_confirmation", confirmation, [&] { return !confirmation->orderDataArray.empty(); });
}

TEST_F(BookingScreenshotTest, ChoosersDrawTheirChoices) {
  const auto zone = kit::TimeZone::device();
  const auto now = kit::Clock::wallClockNow();
  auto dates = std::make_shared<VTDateChooseViewController>();
  dates->startDate = CalendarCommon::addDays(now, 2, zone);
  dates->endDate = CalendarCommon::addDays(now, 9, zone);
  shoot("booking_range_calendar", dates, [&] { return dates->calendar != nullptr; });

  auto paid = std::make_shared<VTPayResultController>();
  paid->payResult = "success";
  paid->comesFrom = "OrderConfirmation";
  shoot("booking_pay_result", paid, [] { return true; });

  auto week = std::make_shared<VTWeekChooseViewController>();
  week->canChooseArr = {"2", "3", "4"};
  shoot("booking_week_chooser", week, [&] { return week->everyDayBtn != nullptr; });

  auto time = std::make_shared<VTTimeChooseViewController>();
  time->roomStartTime = "0830";
  time->roomEndTime = "2200";
  time->chooseStartHour = "9";
  time->chooseStartMinute = "30";
  shoot("booking_time_chooser", time, [&] {
    if (!time->tableView) return false;
    if (!time->sheet) time->openSheet(0);
    return true;
  });
}

// The range calendar's marks as the window draws them: a range's first and
// last day carry their marks with the day's number drawn whole and white over
// them; a first day chosen alone carries none, wherever it moves. On a
// Tuesday morning, with the range preset from the 19th to 2 January.
TEST_F(BookingScreenshotTest, ARangesEndsAreMarkedUnderTheirWholeNumbersAndALoneFirstDayIsNot) {
  const auto zone = kit::TimeZone::device();
  kit::DateComponents tuesday;
  tuesday.year = 2026;
  tuesday.month = 12;
  tuesday.day = 15;
  tuesday.hour = 10;
  clock.clock().setWallNow(kit::Dates::fromComponents(tuesday, zone).value());
  const auto now = kit::Clock::wallClockNow();
  auto dates = std::make_shared<VTDateChooseViewController>();
  dates->startDate = CalendarCommon::addDays(now, 4, zone);
  dates->endDate = CalendarCommon::addDays(now, 18, zone);
  auto nav = std::make_shared<CustomNavigationController>(dates);
  nav->setNavigationBarHidden(true);
  window->setRootViewController(nav);
  driver.finishAnimations();
  ASSERT_TRUE(dates->calendar) << tree();

  auto button = [&](int ahead) {
    const int64_t key = CalendarCommon::getTimeStamp(CalendarCommon::addDays(now, ahead, zone), zone);
    return std::dynamic_pointer_cast<Button>(
        driver.findByTag(static_cast<int>(key / CalendarCommon::kSecondsPerDay), dates->calendar.get()));
  };
  auto tapDay = [&](int ahead) {
    auto day = button(ahead);
    ASSERT_TRUE(day && driver.tap(day)) << "day " << ahead << " ahead\n" << tree();
    driver.finishAnimations();
  };
  // The pixels of a day's button as the window draws it.
  auto drawnDay = [&](int ahead) {
    window->layoutIfNeeded();
    auto day = button(ahead);
    if (!day) return QImage();
    const Rect r = day->convertRectTo(day->bounds(), window.get());
    return kit::render::Renderer::render(*window, kScale, Qt::white)
        .copy(QRectF(r.x() * kScale, r.y() * kScale, r.width() * kScale, r.height() * kScale).toAlignedRect());
  };
  auto greenPixels = [](const QImage& image) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) {
        const QColor c = image.pixelColor(x, y);
        n += c.green() > c.red() + 40 && c.green() > c.blue() + 20;
      }
    return n;
  };
  // A range's end: its mark behind the number, the number white and laid
  // out as wide as it is written, the mark filling most of the day.
  auto expectMarkedEnd = [&](int ahead, const char* mark) {
    SCOPED_TRACE("day " + std::to_string(ahead) + " ahead");
    auto day = button(ahead);
    ASSERT_TRUE(day) << tree();
    day->layoutIfNeeded();
    ASSERT_TRUE(day->currentBackgroundImage()) << tree();
    EXPECT_EQ(day->currentBackgroundImage()->name(), mark);
    EXPECT_FALSE(day->currentImage()) << "no picture beside the number";
    const auto& label = day->titleLabel();
    const auto number = std::to_string(kit::Dates::components(CalendarCommon::addDays(now, ahead, zone), zone).day);
    EXPECT_EQ(label->text(), number);
    EXPECT_GE(label->frame().width() + 0.5, TextMeasurer::current().widthOfText(number, label->font))
        << "the number is cut";
    EXPECT_EQ(day->currentTitleColor(), Color::whiteColor());
    const QImage drawn = drawnDay(ahead);
    EXPECT_GT(greenPixels(drawn), drawn.width() * drawn.height() / 2);
  };
  auto expectUnmarked = [&](int ahead) {
    SCOPED_TRACE("day " + std::to_string(ahead) + " ahead");
    auto day = button(ahead);
    ASSERT_TRUE(day) << tree();
    EXPECT_FALSE(day->currentBackgroundImage());
    EXPECT_FALSE(day->currentImage());
    EXPECT_EQ(greenPixels(drawnDay(ahead)), 0) << "drawn with a mark or a range's colour";
  };
  constexpr int kThe18th = 3, kThe19th = 4, kThe22nd = 7, kThe31st = 16, kThe2nd = 18;

  expectMarkedEnd(kThe19th, "order_startchoose_btn");
  expectMarkedEnd(kThe2nd, "order_endchoose_btn");
  tapDay(kThe31st);  // the preset range goes; the 31st is the first day alone
  EXPECT_EQ(dates->calendar->selection().btnPressCount, 1);
  expectUnmarked(kThe31st);
  expectUnmarked(kThe19th);
  tapDay(kThe18th);  // earlier: the first day moves to the 18th, alone still
  EXPECT_EQ(dates->calendar->selection().btnPressCount, 1);
  expectUnmarked(kThe18th);
  expectUnmarked(kThe31st);
  tapDay(kThe22nd);  // the range 18 to 22 December
  EXPECT_EQ(dates->calendar->selection().btnPressCount, 2);
  expectMarkedEnd(kThe18th, "order_startchoose_btn");
  expectMarkedEnd(kThe22nd, "order_endchoose_btn");
  window->layoutIfNeeded();
  kit::render::Renderer::render(*window, kScale, Qt::white)
      .save(QString::fromStdString(screenshotPath("booking_range_ends").string()));
}

// The demo store's form (open 08:30 to 22:00) and its time chooser: each time
// sheet opens with its wheels drawn standing on the time its row shows, the
// end sheet that a changed start opens included.
TEST_F(BookingScreenshotTest, TimeSheetsOpenOnTheTimesTheirRowsShow) {
  std::shared_ptr<VTReserveViewController> form;
  std::shared_ptr<CustomNavigationController> nav;
  auto time = openTimeChooser(form, nav);
  ASSERT_TRUE(time) << tree();

  // The text a row of the chooser shows, as "21 : 30".
  auto rowText = [&](long row) {
    return time->tableView->cellForRowAtIndexPath(IndexPath::indexPathForRow(row, 0))->detailTextLabel()->text();
  };
  auto drawnWheels = [&] {
    PickerView& wheels = *time->sheet->m_pickerView;
    const Rect r = wheels.convertRectTo(wheels.bounds(), window.get());
    window->layoutIfNeeded();
    return kit::render::Renderer::render(*window, kScale, Qt::white)
        .copy(QRectF(r.x() * kScale, r.y() * kScale, r.width() * kScale, r.height() * kScale).toAlignedRect());
  };
  // The open sheet is drawn as it is and again with its wheels turned (from
  // code) onto the hour and minute the row shows: the two must be one picture.
  auto expectOpenOn = [&](long row) {
    const std::string shown = rowText(row);
    SCOPED_TRACE("row " + std::to_string(row) + " showing " + shown);
    const size_t colon = shown.find(" : ");
    ASSERT_NE(colon, std::string::npos);
    const std::string hour = shown.substr(0, colon), minute = shown.substr(colon + 3);
    const QImage opened = drawnWheels();
    PickerView& wheels = *time->sheet->m_pickerView;
    long hourRow = -1, minuteRow = -1;
    for (long r = 0; r < wheels.numberOfRowsInComponent(0); ++r)
      if (intValue(wheels.titleForRow(r, 0)) == intValue(hour)) hourRow = r;
    for (long r = 0; r < wheels.numberOfRowsInComponent(2); ++r)
      if (wheels.titleForRow(r, 2) == minute) minuteRow = r;
    ASSERT_GE(hourRow, 0) << "the hour is not on the wheel";
    ASSERT_GE(minuteRow, 0) << "the minute is not on the wheel";
    const std::string openedOn =
        wheels.titleForRow(wheels.selectedRowInComponent(0), 0) + ":" + wheels.titleForRow(wheels.selectedRowInComponent(2), 2);
    wheels.selectRow(hourRow, 0, false);
    wheels.selectRow(minuteRow, 2, false);
    EXPECT_TRUE(opened == drawnWheels()) << "the wheels opened on " << openedOn;
  };

  // The form's untouched span: 08 : 30 to 21 : 30.
  ASSERT_TRUE(driver.tapRow(time->tableView.get(), IndexPath::indexPathForRow(1, 0)));
  driver.finishAnimations();
  expectOpenOn(1);
  ASSERT_TRUE(driver.tapText("取消"));
  driver.finishAnimations();
  ASSERT_TRUE(driver.tapRow(time->tableView.get(), IndexPath::indexPathForRow(0, 0)));
  driver.finishAnimations();
  expectOpenOn(0);
  drawnWheels().save(QString::fromStdString(screenshotPath("booking_time_sheet_start").string()));

  // A start of 9:30 confirmed: the end sheet opens at once on the end its row
  // still shows, which the new start can keep.
  time->sheet->m_pickerView->userSelectRow(1, 0);  // 9
  time->sheet->m_pickerView->userSelectRow(2, 2);  // 30
  ASSERT_TRUE(driver.tapText("确定"));
  driver.finishAnimations();
  ASSERT_EQ(rowText(0), "9 : 30");
  ASSERT_EQ(time->sheet->chooseType, VTChooseTimePickerView::kEnd);
  expectOpenOn(1);

  // A start of 9:00 and its end sheet closed without a choice: the end row
  // keeps the start's whole hours (21 : 00, not the earlier 21 : 30).
  ASSERT_TRUE(driver.tapText("取消"));
  driver.finishAnimations();
  ASSERT_TRUE(driver.tapRow(time->tableView.get(), IndexPath::indexPathForRow(0, 0)));
  driver.finishAnimations();
  time->sheet->m_pickerView->userSelectRow(1, 0);  // 9
  time->sheet->m_pickerView->userSelectRow(0, 2);  // 00
  ASSERT_TRUE(driver.tapText("确定"));
  driver.finishAnimations();
  ASSERT_TRUE(driver.tapText("取消"));
  driver.finishAnimations();
  EXPECT_EQ(rowText(0), "9 : 00");
  EXPECT_EQ(rowText(1), "21 : 00");
  kit::render::Renderer::render(*window, kScale, Qt::white)
      .save(QString::fromStdString(screenshotPath("booking_time_after_new_start").string()));
}

// The time form through the window's input, as a user works it: a start
// chosen on the wheel and confirmed opens the end sheet at once, over the
// dimmed rows that still show through. The user's next tap, on a row, is the
// form's: the sheet under way closes and that row's sheet opens, drawn; a tap
// on the dim area elsewhere only closes the sheet.
TEST_F(BookingScreenshotTest, TheTimeFormTakesTheFirstTapAfterItsWheelCloses) {
  kit::render::InputRouter router(window.get());
  auto tapAt = [&](Point p) {
    router.pointerDown(p);
    router.pointerUp(p);
    driver.runPending();
  };
  auto middle = [](View& v) { return v.convertPointTo(v.bounds().center(), nullptr); };
  // A user's pace: the sheets have moved by the next touch.
  auto pause = [&] { driver.advance(1.0); };
  struct Case {
    const char* tapped;
    std::optional<long> row;  // the row tapped through the dim area, none: the area below the rows
  } cases[] = {{"上课结束时间", 1}, {"上课开始时间", 0}, {"the dim area below the rows", std::nullopt}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("then a tap on ") + c.tapped);
    std::shared_ptr<VTReserveViewController> form;
    std::shared_ptr<CustomNavigationController> nav;
    auto time = openTimeChooser(form, nav);
    ASSERT_TRUE(time) << tree();
    auto row = [&](long r) { return middle(*time->tableView->cellForRowAtIndexPath(IndexPath::indexPathForRow(r, 0))); };
    tapAt(row(0));
    pause();
    ASSERT_TRUE(time->sheet && time->sheet->superview()) << "the start sheet did not open\n" << tree();
    ASSERT_EQ(time->sheet->chooseType, VTChooseTimePickerView::kStart);
    // The hour wheel turned by a drag.
    PickerView& wheels = *time->sheet->m_pickerView;
    const Rect wheelsRect = wheels.convertRectTo(wheels.bounds(), nullptr);
    const Point from{wheelsRect.x() + wheelsRect.width() / 6, wheelsRect.y() + wheelsRect.height() / 2};
    router.pointerDown(from);
    for (int i = 1; i <= 10; ++i) router.pointerMoved({from.x, from.y - 4.0 * i});
    router.pointerUp({from.x, from.y - 40});
    pause();
    Button* sure = nullptr;
    for (const auto& b : driver.findAll<Button>(time->sheet.get()))
      if (b->currentTitle() == "确定") sure = b.get();
    ASSERT_TRUE(sure) << tree();
    tapAt(middle(*sure));
    pause();
    const auto endSheet = time->sheet;
    ASSERT_TRUE(endSheet && endSheet->superview()) << tree();
    ASSERT_EQ(endSheet->chooseType, VTChooseTimePickerView::kEnd) << "a confirmed start opens the end sheet";
    const std::string start = time->rowTime(0);
    ASSERT_NE(start, "8 : 30") << "the wheel's turn was not taken";

    tapAt(c.row ? row(*c.row) : Point{187, 300});
    pause();
    EXPECT_EQ(endSheet->superview(), nullptr) << "the sheet under way did not close\n" << tree();
    EXPECT_EQ(time->rowTime(0), start) << "the tap changed the chosen start";
    if (!c.row) {
      EXPECT_EQ(time->sheet, endSheet) << "a tap beside the rows opened a sheet";
      continue;
    }
    ASSERT_TRUE(time->sheet != endSheet && time->sheet->superview()) << "the tap on " << c.tapped << " was lost\n"
                                                                      << tree();
    EXPECT_EQ(time->sheet->chooseType, *c.row == 0 ? VTChooseTimePickerView::kStart : VTChooseTimePickerView::kEnd);
    const std::string title = *c.row == 0 ? "请选择开始时间" : "请选择结束时间";
    EXPECT_EQ(time->sheet->nameLabel->text(), title);
    window->layoutIfNeeded();
    const QImage drawn = kit::render::Renderer::render(*window, 1, Qt::white);
    const Rect label = time->sheet->nameLabel->convertRectTo(time->sheet->nameLabel->bounds(), nullptr);
    EXPECT_GT(ink(drawn, QRectF(label.x(), label.y(), label.width(), label.height())), 20) << "the sheet is not drawn";
  }
}

// The order confirmation with a remark typed and then a coupon picked while
// the keyboard was up: the rebuilt form still shows the remark (left for review).
TEST_F(BookingScreenshotTest, TheConfirmationShowsTheRemarkAfterACouponIsPicked) {
  installBookingScreens();
  auto confirmation = std::make_shared<VTOrderConfirmationViewController>();
  confirmation->order2Id = bookPianoRoom();
  auto nav = std::make_shared<CustomNavigationController>(confirmation);
  nav->setNavigationBarHidden(true);
  window->setRootViewController(nav);
  driver.finishAnimations();
  ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return !confirmation->orderDataArray.empty(); }, kWaitLimit));
  driver.finishAnimations();
  auto field = driver.findFieldByPlaceholder(VTOrderConfirmationTableViewCell::kRemarkPlaceholder);
  ASSERT_TRUE(field) << tree();
  ASSERT_TRUE(driver.type(field.get(), "请提前开好空调"));
  ASSERT_TRUE(driver.tapText("使用优惠券")) << tree();
  ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return driver.findByText("新用户立减券") != nullptr; }, kWaitLimit));
  driver.finishAnimations();
  auto card = driver.find<Button>(driver.findByText("新用户立减券")->superview());
  ASSERT_TRUE(card && driver.tap(card)) << tree();
  ASSERT_TRUE(kit::RunLoop::main().runUntil(
      [&] { return nav->topViewController() == confirmation.get() && driver.findByText("新用户立减券"); }, kWaitLimit));
  driver.finishAnimations();
  EXPECT_TRUE(driver.findByText("请提前开好空调")) << tree();
  kit::render::Renderer::render(*window, kScale, Qt::white)
      .save(QString::fromStdString(screenshotPath("booking_confirmation_remark_and_coupon").string()));
  window->setRootViewController(nullptr);
  driver.finishAnimations();
}

TEST_F(BookingScreenshotTest, AdjustmentScreensDrawTheMarksAndTheDay) {
  const auto zone = kit::TimeZone::device();
  const auto now = kit::Clock::wallClockNow();
  VTTools::setSingletonObject(kit::Value("1"), VTSingleChangeViewController::kFirstUseKey);
  const std::string d1 = CalendarCommon::getDateStr(CalendarCommon::addDays(now, 3, zone), zone);
  const std::string d2 = CalendarCommon::getDateStr(CalendarCommon::addDays(now, 4, zone), zone);
  const std::string d3 = CalendarCommon::getDateStr(CalendarCommon::addDays(now, 5, zone), zone);
  auto marks = std::make_shared<VTSingleChangeViewController>();
  marks->status = VTSingleChangeViewController::kAfterShortage;
  marks->startDate = *CalendarCommon::dateOfDayString(d1, zone);
  marks->endDate = *CalendarCommon::dateOfDayString(d3, zone);
  marks->mysourceDic = {{d1, {{"930", "1130"}}}, {d2, {{"930", "1130"}}}, {d3, {{"930", "1130"}}}};
  marks->roomInfoDic = {{d1, {{"930", "1130"}}}, {d2, {{"1400", "1600"}}}, {d3, {{"930", "1130"}}}};
  marks->alreadyChangeArr = {d2};
  marks->notEnoughArr = {kit::Value::object({{"date", d3}, {"miss_count", 1}})};
  marks->notEnoughtType = "课室";
  shoot("booking_marks_calendar", marks, [&] { return marks->calendar != nullptr; });

  auto single = std::make_shared<VTSingleDayViewController>();
  single->currentDay = *CalendarCommon::dateOfDayString(d3, zone);
  single->roomInfoArr = {{"930", "1130"}, {"930", "1130"}};
  single->myNullCopyModel.room_type = "大课室";
  single->maxNumber = 3;
  single->status = 3;
  single->notEnoughtType = "课室";
  single->roomOrDeviceNotEnoughtArr = {
      kit::Value::object({{"date", d3}, {"start_time", "930"}, {"end_time", "1130"}, {"miss_count", 1}})};
  shoot("booking_single_day", single, [&] { return single->mainTableView != nullptr; });

  auto times = std::make_shared<VTRecommendTimeViewController>();
  times->currentDay = single->currentDay;
  VTDayRoomModel a, b;
  a.start_time = "830";
  a.end_time = "1030";
  b.start_time = "1900";
  b.end_time = "2100";
  times->dataArray = {a, b};
  shoot("booking_recommended_times", times, [&] {
    if (!times->mainTableView) return false;
    times->selectRow(1);
    return true;
  });
}

TEST_F(BookingScreenshotTest, PickersArrangementAndDetailDrawTheirDemoData) {
  const std::string booked = bookPianoRoom();
  auto coupons = std::make_shared<VTCouponListController>("501");
  coupons->order2Id = booked;
  shoot("booking_coupon_picker", coupons, [&] { return !coupons->couponList.empty(); });

  auto contacts = std::make_shared<VTContacterListViewController>("31");
  shoot("booking_contact_picker", contacts, [&] { return !contacts->contactList.empty(); });

  auto arrangement = std::make_shared<VTLayoutRoomViewController>();
  arrangement->order2_id = "9104";  // the piano rooms of the demo user's paid order
  arrangement->use_desc = "钢琴课";
  arrangement->student_desc = "儿童";
  shoot("booking_arrangement", arrangement,
        [&] { return !arrangement->classDataArr.empty() && !arrangement->usageGroups.empty(); });

  auto list = std::make_shared<VTLayoutListViewController>();
  list->oid = "7101";  // the demo user's unpaid order of two room types
  shoot("booking_arrangement_list", list, [&] { return list->allDataArr.size() == 2; });

  kit::render::HtmlPageLoader::install();  // the page is fetched from the stand-in and laid out
  auto detail = std::make_shared<VTClassDetialViewController>();
  detail->theUrl = server->root() + "h5_v6/picclass.html?typeid=111&sid=11";
  detail->schoolName = "人民广场琴房";
  detail->schoolDetail = std::make_shared<VTSchoolDetail>();
  detail->schoolDetail->school_type = "1";
  shoot("booking_room_detail", detail, [&] { return detail->reserveButton != nullptr; });
  WebPageLoader::install(nullptr);
}

// The arrangement's device rows for children: every text is drawn whole
// ("上课需要儿童桌椅数量", never "上课需要儿童桌椅…"), in its row left of the
// row's stepper.
TEST_F(BookingScreenshotTest, TheArrangementsDeviceTextsAreDrawnWhole) {
  auto arrangement = std::make_shared<VTLayoutRoomViewController>();
  arrangement->order2_id = "9104";  // the piano rooms of the demo user's paid order
  arrangement->use_desc = "钢琴课";
  arrangement->student_desc = "儿童";
  auto nav = std::make_shared<CustomNavigationController>(arrangement);
  nav->setNavigationBarHidden(true);
  window->setRootViewController(nav);
  driver.finishAnimations();
  ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return !arrangement->classDataArr.empty(); }, kWaitLimit)) << tree();
  driver.finishAnimations();
  kit::render::Renderer::render(*window, kScale, Qt::white)
      .save(QString::fromStdString(screenshotPath("booking_arrangement_children").string()));
  ASSERT_TRUE(driver.findByText("上课需要儿童桌椅数量")) << tree();
  const auto& measure = TextMeasurer::current();
  int rows = 0;
  for (auto& stepper : driver.findAll<NumberStepper>(arrangement->view().get())) {
    View* row = stepper->superview();
    for (const auto& v : row->subviews()) {
      auto text = std::dynamic_pointer_cast<Label>(v);
      if (!text) continue;
      SCOPED_TRACE(text->text());
      EXPECT_LE(measure.widthOfText(text->text(), text->font), text->frame().width()) << "drawn whole";
      EXPECT_LE(text->frame().maxX(), stepper->frame().minX()) << "left of the stepper";
    }
    ++rows;
  }
  EXPECT_GT(rows, 0) << tree();
  window->setRootViewController(nullptr);
  driver.finishAnimations();
}

}  // namespace
}  // namespace app
