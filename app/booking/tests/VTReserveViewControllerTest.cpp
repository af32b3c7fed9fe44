// The booking form against the API stand-in: the room-type reply sizing the
// form, the rows' defaults, what the choosers' answers change, and the
// submission with its checks, body and replies.
#include "app/booking/VTReserveViewController.h"
#include "app/booking/VTOrderConfirmationViewController.h"

#include <gtest/gtest.h>

#include "app/booking/tests/BookingTestSupport.h"
#include "app/discovery/NeighbourScreens.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/ProgressOverlay.h"

namespace app::bookingtesting {
namespace {

using namespace kit::ui;

// The clock stands at Monday 9 March 2026, and the expected default dates, week days and lead
// times below are all worked out from that day.
class ReserveFormTest : public BookingScreenTest {
 protected:
  ReserveFormTest() {
    setNow(2026, 3, 9, 10, 0);  // a Monday
    installBookingScreens();
  }

  // Builds a fresh root and form on every call, so one test can open several forms in turn. Store
  // and room type are set before the push because the room-type request is made from them. Replies
  // a test wants to change for that request must be registered before this call.
  std::shared_ptr<VTReserveViewController> showForm(const std::string& opening = "0830",
                                                    const std::string& instruction = "") {
    auto root = std::make_shared<NeighbourStandInViewController>("root", kit::Value::object({}));
    show(root);
    auto form = std::make_shared<VTReserveViewController>();
    form->schoolDetail = std::make_shared<VTSchoolDetail>();
    form->schoolDetail->sid = "7";
    form->schoolDetail->name = "演示店";
    form->schoolDetail->start_time = opening;
    form->schoolDetail->end_time = "2200";
    form->schoolDetail->instruction = instruction;
    form->classDetail = std::make_shared<VTClassDetail>();
    form->classDetail->class_id = "12";
    form->classDetail->desc = "大课室";
    nav->pushViewController(form, false);
    driver.finishAnimations();
    // The request log keeps earlier calls, so for a second form the first condition already holds;
    // it is the new form's own maxRoomNumber that shows its reply has been handled.
    waitFor([&] { return !api.requests(kSchedulePath, "type_rooms").empty() && form->maxRoomNumber.has_value(); });
    return form;
  }

  std::shared_ptr<NeighbourStandInViewController> topStandIn() {
    driver.finishAnimations();
    return std::dynamic_pointer_cast<NeighbourStandInViewController>(
        nav->topViewController()->sharedAs<ViewController>());
  }

  // Every submission made so far in the test, oldest first. Tests that submit more than once
  // compare sizes rather than look for a single entry.
  std::vector<kit::Value> sent() const { return api.requests(kSchedulePath, "schedule_step2"); }
  // True once no progress overlay covers the top screen. Waiting for the request alone would
  // return before its reply has been dealt with.
  bool idle() { return ProgressOverlay::overlayFor(nav->topViewController()->view().get()) == nullptr; }
};

TEST_F(ReserveFormTest, TheRoomTypeReplySizesTheFormAndTheRowsShowTheDefaults) {
  auto form = showForm();
  // The form's class_id travels as "type" and the store's id as "sid".
  const auto asked = api.requests(kSchedulePath, "type_rooms").at(0)["form"];
  EXPECT_EQ(asked["type"].textOr(""), "12");
  EXPECT_EQ(asked["sid"].textOr(""), "7");
  // The maximum is the number of rooms in the reply: three rooms, so 3.
  EXPECT_EQ(form->maxRoomNumber, 3);
  EXPECT_EQ(form->allRoomArr, (std::vector<std::string>{"301", "302", "303"}));
  ASSERT_EQ(form->allDeviceArr.size(), 2u);
  EXPECT_EQ(form->allDeviceArr[0].name, "投影仪");
  EXPECT_EQ(form->tableView->numberOfSections(), 3);
  // The default range is tomorrow and the day after. From Monday the 9th that gives the 10th and
  // 11th, and so Tuesday and Wednesday in the week row.
  EXPECT_EQ(form->dateRowTitle(), "2026年03月10日-2026年03月11日");
  EXPECT_EQ(form->weekRowTitle(), "周二 周三");
  // The store is open from 08:30 to 22:00, which is 13 and a half hours. Only the 13 whole hours
  // count, so the default end is 21:30 and not closing time.
  EXPECT_EQ(form->timeRowTitle(), "08 : 30 — 21 : 30") << "whole hours from the opening";
  EXPECT_EQ(form->deviceRowTitle(), "可选设备");
  ASSERT_TRUE(form->roomStepper);
  EXPECT_FALSE(form->roomStepper->locked());
  EXPECT_EQ(*form->roomStepper->maximum, "3");
}

TEST_F(ReserveFormTest, OneRoomOrAFailedRequestLocksTheCountAtOne) {
  // This reply names a single room and has no "device" entry at all, which has to leave an empty
  // device list.
  ASSERT_TRUE(api.reply(kSchedulePath, "type_rooms", R"({"code":1,"data":["301"]})"));
  auto form = showForm();
  EXPECT_EQ(form->maxRoomNumber, 1);
  EXPECT_TRUE(form->roomStepper->locked());
  EXPECT_TRUE(form->allDeviceArr.empty());

  // With code 0 the contents are not used: two rooms and a device are in the reply, yet the count
  // stays at 1 and the device list empty.
  ASSERT_TRUE(api.reply(kSchedulePath, "type_rooms", R"({"code":0,"data":["301","302"],"device":[{"id":"5"}]})"));
  form = showForm();
  EXPECT_EQ(form->maxRoomNumber, 1);
  EXPECT_TRUE(form->allDeviceArr.empty());
}

TEST_F(ReserveFormTest, ChoicesChangeTheRowsAndDropPerDateAdjustmentsExceptDevices) {
  auto form = showForm();
  // An adjustment maps a date to its list of time spans, here 9:30 to 11:30 on the 10th. It is the
  // state that a later change of dates, times or rooms has to discard.
  BookingDictionary adjusted;
  adjusted.room_info = RoomInfo{{"2026-03-10", {{"930", "1130"}}}};
  form->resetAllDayChooseData(adjusted, {"2026-03-10"});
  // Counts are matched to allDeviceArr by position, so {2, 0} means two of the first device.
  // Devices with a count of 0 are left out of the row's text.
  form->resetDevice({2, 0});
  EXPECT_EQ(form->deviceRowTitle(), " 投影仪x2");
  EXPECT_FALSE(form->selfRoomInfoDic.empty());  // devices keep the adjustments

  // Wednesday to Friday: those three week days are chosen.
  form->resetDate(*CalendarCommon::dateOfDayString("2026-03-11", kit::TimeZone::device()),
                  *CalendarCommon::dateOfDayString("2026-03-13", kit::TimeZone::device()));
  EXPECT_TRUE(form->selfRoomInfoDic.empty());
  EXPECT_TRUE(form->selfAlreadyChangeArr.empty());
  // Position 0 is Monday, so Wednesday to Friday sets positions 2, 3 and 4. The week days follow
  // the new range without being chosen separately.
  EXPECT_EQ(form->choice.choosedWeekArr, (RepeatWeek{0, 0, 1, 1, 1, 0, 0}));
  EXPECT_EQ(form->weekRowTitle(), " 周三 周四 周五");
  EXPECT_EQ(form->dateRowTitle(), "2026年03月11日-2026年03月13日");

  // The adjustments are put back before each further change; otherwise they would already be gone
  // and the check after it would prove nothing.
  form->resetAllDayChooseData(adjusted, {});
  form->resetTime("9", "30", "11", "30");
  EXPECT_TRUE(form->selfRoomInfoDic.empty());
  // A chosen hour is written as it was handed over, "9" without a leading zero, unlike the "08" of
  // the untouched default.
  EXPECT_EQ(form->timeRowTitle(), "9 : 30 — 11 : 30");

  // Every value the room stepper reports drops them, also plus at the maximum.
  form->resetAllDayChooseData(adjusted, {});
  form->roomStepper->setValue("3");
  // The count is already at its maximum of 3, so this step cannot raise it, and roomNumber is
  // still 3 below.
  form->roomStepper->plusStep();
  EXPECT_TRUE(form->selfRoomInfoDic.empty());
  EXPECT_EQ(form->roomNumber, 3);
}

TEST_F(ReserveFormTest, TheWeekChooserOffersTheRangesWeekDaysAndHandsBackItsList) {
  auto form = showForm();
  // Wednesday to Friday.
  form->resetDate(*CalendarCommon::dateOfDayString("2026-03-11", kit::TimeZone::device()),
                  *CalendarCommon::dateOfDayString("2026-03-13", kit::TimeZone::device()));
  ASSERT_TRUE(driver.tapRow(form->tableView.get(), IndexPath::indexPathForRow(1, 0))) << tree();
  driver.finishAnimations();
  auto week = std::dynamic_pointer_cast<VTWeekChooseViewController>(nav->topViewController()->sharedAs<ViewController>());
  ASSERT_TRUE(week) << tree();
  // The chooser uses the same positions as choosedWeekArr, but as text: "2" to "4" are Wednesday
  // to Friday. The buttons are in that order too, so Monday's button 0 is disabled and Wednesday's
  // button 2 is enabled.
  EXPECT_EQ(week->canChooseArr, (std::vector<std::string>{"2", "3", "4"}));
  EXPECT_FALSE(week->btnArr[0]->enabled());
  EXPECT_TRUE(week->btnArr[2]->enabled());
  // The range's days start out chosen, so a tap takes one away: without Thursday, position 3
  // becomes 0 and 2 and 4 remain.
  ASSERT_TRUE(driver.tapText("周四")) << tree();
  ASSERT_TRUE(driver.tapText("保存"));
  driver.finishAnimations();
  EXPECT_EQ(nav->topViewController(), form.get());
  EXPECT_EQ(form->choice.choosedWeekArr, (RepeatWeek{0, 0, 1, 0, 1, 0, 0}));
  EXPECT_EQ(form->weekRowTitle(), " 周三 周五");
  // Clearing every day cannot be saved.
  ASSERT_TRUE(driver.tapRow(form->tableView.get(), IndexPath::indexPathForRow(1, 0)));
  driver.finishAnimations();
  // Wednesday and Friday are the two days left from the first save, so these taps leave none.
  ASSERT_TRUE(driver.tapText("周三"));
  ASSERT_TRUE(driver.tapText("周五"));
  ASSERT_TRUE(driver.tapText("保存"));
  EXPECT_EQ(driver.alertMessage(), "至少需要预订一天");
}

TEST_F(ReserveFormTest, TheTimeChooserStartsFromTheStoresHoursAndHandsBackTheSpan) {
  auto form = showForm();
  BookingDictionary adjusted;
  adjusted.room_info = RoomInfo{{"2026-03-10", {{"930", "1130"}}}};
  form->resetAllDayChooseData(adjusted, {});
  ASSERT_TRUE(driver.findByText("08 : 30 — 21 : 30")) << "the untouched span, as a chosen one is written\n" << tree();
  ASSERT_TRUE(driver.tapRow(form->tableView.get(), IndexPath::indexPathForRow(2, 0))) << tree();
  driver.finishAnimations();
  auto time = std::dynamic_pointer_cast<VTTimeChooseViewController>(nav->topViewController()->sharedAs<ViewController>());
  ASSERT_TRUE(time) << tree();
  // Row 0 is the start and row 1 the end. Both must match what the form showed before the chooser
  // was opened.
  EXPECT_EQ(time->rowTime(0), "08 : 30");
  EXPECT_EQ(time->rowTime(1), "21 : 30") << "the end the form would send: whole hours from the opening";
  // Saving the span the form showed leaves the row written as it was.
  ASSERT_TRUE(driver.tapText("保存")) << tree();
  driver.finishAnimations();
  ASSERT_EQ(nav->topViewController(), form.get());
  // Saving stores the span as a choice even though nothing was changed, and the row must still
  // read exactly as before.
  ASSERT_TRUE(form->choice.startHour.has_value());
  EXPECT_TRUE(driver.findByText("08 : 30 — 21 : 30")) << "one way of writing a span\n" << tree();
  ASSERT_TRUE(driver.tapRow(form->tableView.get(), IndexPath::indexPathForRow(2, 0))) << tree();
  driver.finishAnimations();
  time = std::dynamic_pointer_cast<VTTimeChooseViewController>(nav->topViewController()->sharedAs<ViewController>());
  ASSERT_TRUE(time) << tree();
  form->resetAllDayChooseData(adjusted, {});  // the next save drops them again
  time->returnChooseTime("9", "15", VTChooseTimePickerView::kStart);  // opens the end sheet
  ASSERT_TRUE(time->sheet);
  // Only the end hour is picked. The minutes come from the start, so 9:15 with end hour 11 gives
  // 11:15, keeping the span in whole hours.
  time->sheet->chooseEndHour = "11";
  ASSERT_TRUE(driver.tapText("确定")) << tree();
  driver.finishAnimations();
  ASSERT_TRUE(driver.tapText("保存")) << tree();
  driver.finishAnimations();
  EXPECT_EQ(nav->topViewController(), form.get());
  EXPECT_EQ(form->timeRowTitle(), "9 : 15 — 11 : 15");
  EXPECT_TRUE(form->selfRoomInfoDic.empty());
}

TEST_F(ReserveFormTest, TheDeviceChooserEditsItsOwnCountsUntilSaved) {
  // Stocks of 3 and 0 are needed here: one device that can be counted up and one that cannot be
  // chosen. The reply is set before showForm, which triggers the request.
  ASSERT_TRUE(api.reply(kSchedulePath, "type_rooms",
                        R"({"code":1,"data":["301","302"],"device":[{"id":"5","name":"投影仪","fee":"50","unit":"台","stock":"3"},)"
                        R"({"id":"6","name":"音响","fee":"30","unit":"套","stock":"0"}]})"));
  auto form = showForm();
  // Opens the device row, the first row of the third section. Each call gives the chooser now on
  // top, so the pointer from an earlier opening must not be used for later checks.
  auto openDevices = [&] {
    EXPECT_TRUE(driver.tapRow(form->tableView.get(), IndexPath::indexPathForRow(0, 2))) << tree();
    driver.finishAnimations();
    return std::dynamic_pointer_cast<VTDeviceChooseViewController>(nav->topViewController()->sharedAs<ViewController>());
  };
  auto devices = openDevices();
  ASSERT_TRUE(devices) << tree();
  // One count per device, in the order of the reply, starting from what the form holds, which is
  // still zero for both.
  EXPECT_EQ(devices->choosedDeviceNumberArr, (std::vector<long>{0, 0}));
  EXPECT_TRUE(driver.findByText("50/台")) << tree();
  // Looks the cell up again on each use, because the chooser is closed and reopened during the
  // test and its cells with it.
  auto row = [&](const std::string& name) -> std::shared_ptr<VTDeviceChooseTableViewCell> {
    for (auto& c : driver.findAll<VTDeviceChooseTableViewCell>())
      if (c->titleLab->text() == name) return c;
    return nullptr;
  };
  ASSERT_TRUE(row("投影仪") && row("音响")) << tree();
  EXPECT_TRUE(row("音响")->numberChooseBtn->locked());  // no stock
  row("投影仪")->numberChooseBtn->plusStep();
  row("投影仪")->numberChooseBtn->plusStep();
  EXPECT_EQ(devices->choosedDeviceNumberArr, (std::vector<long>{2, 0}));
  // Back drops the counts.
  ASSERT_TRUE(driver.tap(devices->backButton));
  driver.finishAnimations();
  EXPECT_EQ(form->deviceRowTitle(), "可选设备");
  devices = openDevices();
  ASSERT_TRUE(devices);
  // One step from zero gives 1. Had the two steps dropped by the back button survived, this would
  // end at 3.
  row("投影仪")->numberChooseBtn->plusStep();
  ASSERT_TRUE(driver.tapText("保存"));
  driver.finishAnimations();
  EXPECT_EQ(form->devideNumberArr, (std::vector<long>{1, 0}));
  EXPECT_EQ(form->deviceRowTitle(), " 投影仪x1");
}

TEST_F(ReserveFormTest, TheDateChooserHandsBackTheRangeTappedOnTheCalendar) {
  auto form = showForm();
  // Opens the date row, the first row of the first section. The calendar is created with the
  // screen, so the selection made in one opening is not carried over by the old pointer.
  auto openDates = [&] {
    EXPECT_TRUE(driver.tapRow(form->tableView.get(), IndexPath::indexPathForRow(0, 0))) << tree();
    driver.finishAnimations();
    return std::dynamic_pointer_cast<VTDateChooseViewController>(nav->topViewController()->sharedAs<ViewController>());
  };
  auto dates = openDates();
  ASSERT_TRUE(dates && dates->calendar) << tree();
  const auto& months = dates->calendar->months();
  // The calendar covers twelve months, one table row for each.
  EXPECT_EQ(months.shownMonths(), 12u);
  EXPECT_EQ(dates->calendar->tableView->numberOfRowsInSection(0), 12);
  // Saving at once hands back the preset range: tomorrow and the day after.
  ASSERT_TRUE(driver.tapText("保存")) << tree();
  driver.finishAnimations();
  EXPECT_EQ(form->dateRowTitle(), "2026年03月10日-2026年03月11日");
  EXPECT_EQ(form->choice.choosedWeekArr, (RepeatWeek{0, 1, 1, 0, 0, 0, 0}));

  // The 11th (a Wednesday) by its button, then the 13th: Wednesday to Friday.
  dates = openDates();
  ASSERT_TRUE(dates);
  // A day key counts in seconds, while the day buttons are tagged with the day number. Dividing by
  // kSecondsPerDay turns one into the other.
  const int64_t day11 = *CalendarCommon::dayKeyOf("2026-03-11");
  auto button = driver.findByTag(static_cast<int>(day11 / CalendarCommon::kSecondsPerDay));
  ASSERT_TRUE(button) << tree();
  ASSERT_TRUE(driver.tap(button));
  // The first press only sets the start. The next chosen day, the 13th, closes the range.
  EXPECT_EQ(dates->calendar->selection().btnPressCount, 1);
  EXPECT_TRUE(dates->calendar->chooseDate(*CalendarCommon::dayKeyOf("2026-03-13")));
  // The 8th is the day before the clock's today. It is refused with false and leaves the chosen
  // range as it was, which the saved row confirms.
  EXPECT_FALSE(dates->calendar->chooseDate(*CalendarCommon::dayKeyOf("2026-03-08")));  // past days stay shut
  ASSERT_TRUE(driver.tapText("保存"));
  driver.finishAnimations();
  EXPECT_EQ(form->dateRowTitle(), "2026年03月11日-2026年03月13日");
  EXPECT_EQ(form->choice.choosedWeekArr, (RepeatWeek{0, 0, 1, 1, 1, 0, 0}));

  // One day alone is a one-day range; the back button hands nothing back.
  dates = openDates();
  EXPECT_TRUE(dates->calendar->chooseDate(*CalendarCommon::dayKeyOf("2026-03-20")));
  ASSERT_TRUE(driver.tap(dates->backButton));
  driver.finishAnimations();
  EXPECT_EQ(form->dateRowTitle(), "2026年03月11日-2026年03月13日");
  dates = openDates();
  // A single press followed by saving uses that day as both start and end.
  EXPECT_TRUE(dates->calendar->chooseDate(*CalendarCommon::dayKeyOf("2026-03-20")));
  ASSERT_TRUE(driver.tapText("保存"));
  driver.finishAnimations();
  EXPECT_EQ(form->dateRowTitle(), "2026年03月20日-2026年03月20日");
}

TEST_F(ReserveFormTest, TheDefaultsAreSentAndTheConfirmationOpensWithTheCartEntry) {
  // Submitting needs a login; without one the login screen comes up instead, as the next test
  // shows.
  logIn("88");
  auto form = showForm();
  ASSERT_TRUE(driver.tapText("立即支付")) << tree();
  waitFor([&] { return !sent().empty() && idle(); });
  const auto body = sent().at(0)["form"];
  EXPECT_EQ(body["uid"].textOr(""), "88");
  EXPECT_EQ(body["sid"].textOr(""), "7");
  // All rooms of the type are sent as candidates, while room_count below says how many of them are
  // wanted.
  EXPECT_EQ(body["room_id"].textOr(""), "301,302,303");
  EXPECT_EQ(body["start_date"].textOr(""), "2026-03-10");
  EXPECT_EQ(body["end_date"].textOr(""), "2026-03-11");
  // The week days are numbered from 1 for Monday here, so Tuesday and Wednesday are "2,3", though
  // the form keeps them at positions 1 and 2.
  EXPECT_EQ(body["repeat"].textOr(""), "2,3");
  EXPECT_EQ(body["start_time"].textOr(""), "0830");
  EXPECT_EQ(body["end_time"].textOr(""), "2130");
  EXPECT_EQ(body["room_count"].textOr(""), "1");
  // The "-" fallback tells a missing field from an empty one: device_str and room_info must be in
  // the body, with empty text.
  EXPECT_EQ(body["device_str"].textOr("-"), "");
  EXPECT_EQ(body["room_info"].textOr("-"), "");
  driver.finishAnimations();
  auto confirmation = std::dynamic_pointer_cast<VTOrderConfirmationViewController>(
      nav->topViewController()->sharedAs<ViewController>());
  ASSERT_TRUE(confirmation) << tree();
  EXPECT_EQ(confirmation->order2Id, "9001");
}

TEST_F(ReserveFormTest, WithoutALoginTheLoginScreenComesAndASecondTapSends) {
  auto form = showForm();
  ASSERT_TRUE(driver.tapText("立即支付"));
  driver.finishAnimations();
  // The login screen is presented over the form and nothing has been sent. Closing it does not
  // submit by itself; the user has to tap again.
  EXPECT_TRUE(form->presentedViewController()) << tree();
  EXPECT_TRUE(sent().empty());
  form->presentedViewController()->dismissViewControllerAnimated(false);
  driver.finishAnimations();
  logIn("88");
  ASSERT_TRUE(driver.tapText("立即支付")) << tree();
  waitFor([&] { return !sent().empty(); });
}

TEST_F(ReserveFormTest, AStartTodayThirtyMinutesAwayOrLessIsRefused) {
  logIn("88");
  // The store opens at 9:00. At 8:20 there are 40 minutes left and at 8:29 there are 31, so both
  // go through; at 8:30 exactly 30 are left, which is already refused.
  struct Case {
    int hour, minute;
    bool refused;
  } cases[] = {{8, 20, false}, {8, 30, true}, {8, 29, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.hour) + ":" + std::to_string(c.minute));
    setNow(2026, 3, 9, c.hour, c.minute);
    // The opening time has no leading zero here, so three-digit times must be read as hour and
    // minutes as well: "900" is 9:00.
    auto form = showForm("900");
    const auto today = *CalendarCommon::dateOfDayString("2026-03-09", kit::TimeZone::device());
    // The default range begins tomorrow, so the start is moved to today to make the lead time
    // matter.
    form->resetDate(today, today);
    const size_t before = sent().size();
    form->reservationWitnData(VTReserveViewController::kSubmitTag);
    auto alerts = AlertView::visibleAlerts();
    if (c.refused) {
      ASSERT_EQ(alerts.size(), 1u);
      EXPECT_EQ(alerts[0]->message, "课室开始使用时间必须晚于预订时间30分钟以上");
      // Cleared by hand, because the next case expects to find no alert on screen.
      AlertView::dismissAllWithoutReport();
      EXPECT_EQ(sent().size(), before);
    } else {
      EXPECT_TRUE(alerts.empty());
      // Waits for the submission to finish too, so that its reply does not arrive while the next
      // case's form is being set up.
      waitFor([&] { return sent().size() == before + 1 && idle(); });
    }
  }
}

TEST_F(ReserveFormTest, AnAdjustedBookingWithoutDaysIsRefusedAndAdjustedDaysAreSent) {
  logIn("88");
  auto form = showForm();
  BookingDictionary none;
  // A room_info that is set but empty means the user removed every day. That differs from an
  // untouched form, which submits with an empty room_info field and is accepted.
  none.room_info = RoomInfo{};
  form->resetAllDayChooseData(none, {});
  form->reservationWitnData(VTReserveViewController::kSubmitTag);
  ASSERT_EQ(AlertView::visibleAlerts().size(), 1u);
  EXPECT_EQ(AlertView::visibleAlerts()[0]->message, "至少需要预订一天");
  AlertView::dismissAllWithoutReport();
  EXPECT_TRUE(sent().empty());

  BookingDictionary adjusted;
  // The 11th has no spans left, so only the 10th may appear in the room_info that is sent.
  adjusted.room_info = RoomInfo{{"2026-03-10", {{"930", "1130"}}}, {"2026-03-11", {}}};
  form->resetAllDayChooseData(adjusted, {"2026-03-11"});
  form->resetDevice({1, 0});
  form->reservationWitnData(VTReserveViewController::kSubmitTag);
  waitFor([&] { return !sent().empty(); });
  const auto body = sent().at(0)["form"];
  // Both sides are compared as parsed values, so spacing in the JSON text makes no difference.
  EXPECT_EQ(kit::Value::parseJson(body["room_info"].textOr("")).value(),
            roomInfoToJson(RoomInfo{{"2026-03-10", {{"930", "1130"}}}}));
  // Devices are sent as an object from device id to count. {1, 0} becomes {"5": 1}, and the device
  // with no count is left out.
  EXPECT_EQ(kit::Value::parseJson(body["device_str"].textOr("")).value(), kit::Value::object({{"5", 1}}));
}

TEST_F(ReserveFormTest, ShortagesLeadToThePerDateAdjustment) {
  logIn("88");
  // In the first reply the missing count is given directly: 2 for the 10th, while the 11th with 0
  // is not handed on, leaving 1 entry. In the second it is wanted minus available, 3 - 1 = 2 and 1
  // - 1 = 0, and both entries are handed on. Codes and counts come as text in some places and as
  // numbers in others, and both must be understood.
  struct Case {
    std::string reply, message, type;
    size_t handedOn;
  } cases[] = {
      {R"({"code":"40050","data":{"arr":[{"date":"2026-03-10","miss_count":"2"},{"date":"2026-03-11","miss_count":0}]}})",
       "2间课室库存不足\n可进行个别日期调整或重新预订", "课室", 1},
      {R"({"code":40051,"stock_arr":[{"date":"2026-03-10","room_count":"3","room_available":"1"},
          {"date":"2026-03-11","room_count":1,"room_available":1}]})",
       "2间课室可选设备库存不足\n可进行个别日期调整或重新预订", "课室设备", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    auto form = showForm();
    // Set after the form is open and before it submits, so each case gets its own shortage.
    ASSERT_TRUE(api.reply(kSchedulePath, "schedule_step2", c.reply));
    form->reservationWitnData(VTReserveViewController::kSubmitTag);
    waitFor([&] { return !AlertView::visibleAlerts().empty(); });
    auto alert = AlertView::visibleAlerts().at(0);
    EXPECT_EQ(alert->message, c.message);
    EXPECT_EQ(form->notEnoughtType, c.type);
    EXPECT_EQ(form->notEnoughArr.size(), c.handedOn);
    ASSERT_TRUE(driver.tapAlertButton("个别日期调整"));
    driver.finishAnimations();
    auto adjustment =
        std::dynamic_pointer_cast<VTSingleChangeViewController>(nav->topViewController()->sharedAs<ViewController>());
    ASSERT_TRUE(adjustment) << tree();
    EXPECT_EQ(adjustment->status, 3);
    EXPECT_EQ(adjustment->notEnoughtType, c.type);
    EXPECT_EQ(adjustment->notEnoughArr.size(), c.handedOn);
    // No adjustments yet: the reference booking is made from the form.
    EXPECT_EQ(adjustment->mysourceDic,
              (RoomInfo{{"2026-03-10", {{"0830", "2130"}}}, {"2026-03-11", {{"0830", "2130"}}}}));
    // The adjustment screen gets the same candidate rooms that the form submitted.
    EXPECT_EQ(adjustment->room_id, "301,302,303");
    EXPECT_EQ(adjustment->requestDic, *form->requestDic);  // the body sent again by its pay button
    // The form is the delegate, so the adjustment screen reports back to it.
    EXPECT_EQ(adjustment->delegate.get(), static_cast<VTSingleChangeViewControllerDelegate*>(form.get()));
  }
}

// A booking the server refuses (its dates out of order, its hours outside the
// opening times) says why: the reply's msg shows on the form.
TEST_F(ReserveFormTest, ARefusedBookingShowsTheServersReason) {
  logIn("88");
  auto form = showForm();
  ASSERT_TRUE(api.reply(kSchedulePath, "schedule_step2", R"({"code":"0","msg":"结束日期不能早于开始日期","data":[]})"));
  form->reservationWitnData(VTReserveViewController::kSubmitTag);
  // An overlay can also be present while the request is running, so the wait looks for the
  // server's text and not just for an overlay.
  ASSERT_TRUE(waitFor([&] {
    auto hud = ProgressOverlay::overlayFor(form->view().get());
    return hud && hud->labelText == "结束日期不能早于开始日期";
  }));
  EXPECT_EQ(nav->topViewController(), form.get());
}

TEST_F(ReserveFormTest, OtherRepliesEndQuietly) {
  logIn("88");
  auto form = showForm();
  // The code says shortage, but "arr" is text where a list is expected. With no entries to work
  // from, no alert may appear.
  ASSERT_TRUE(api.reply(kSchedulePath, "schedule_step2", R"({"code":"40050","data":{"arr":"none"}})"));
  form->reservationWitnData(VTReserveViewController::kSubmitTag);
  waitFor([&] { return sent().size() == 1 && idle(); });
  EXPECT_TRUE(AlertView::visibleAlerts().empty());
  // Now the request itself fails. The count of 2 below also shows that the previous reply left the
  // form able to submit again.
  ASSERT_TRUE(api.fail(kSchedulePath, "schedule_step2"));
  form->reservationWitnData(VTReserveViewController::kSubmitTag);
  waitFor([&] { return sent().size() == 2 && idle(); });
  EXPECT_TRUE(AlertView::visibleAlerts().empty());
  EXPECT_EQ(nav->topViewController(), form.get());
}

}  // namespace
}  // namespace app::bookingtesting
