// The per-date adjustment against the API stand-in: the calendar's marks and
// modes, the first-use guide, days opened and taken back, paying again after a
// shortage; the single day's rooms, short marks and recommended times.
#include <gtest/gtest.h>

#include "app/booking/VTOrderConfirmationViewController.h"
#include "app/booking/VTRecommendTimeViewController.h"
#include "app/booking/VTSingleChangeViewController.h"
#include "app/booking/VTSingleDayViewController.h"
#include "app/booking/tests/BookingTestSupport.h"
#include "app/discovery/NeighbourScreens.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/ProgressOverlay.h"

namespace app::bookingtesting {
namespace {

using namespace kit::ui;

// Stands in for the booking form beneath the screens under test and records what comes back to it.
// showAdjustment sets no delegate on the screen; the form is only shown first, with the adjustment
// pushed on top of it.
class Form : public NeighbourStandInViewController, public VTSingleChangeViewControllerDelegate {
 public:
  Form() : NeighbourStandInViewController("form", kit::Value::object({})) {}
  // Keeps only the last save. Until the first one saved.room_info is empty, which is how a test
  // tells that leaving saved nothing.
  void resetAllDayChooseData(const BookingDictionary& booking, const std::vector<std::string>& changed) override {
    saved = booking;
    savedChanged = changed;
  }
  // Counted rather than flagged, so a test can show that a second departure added nothing.
  void resetReserveViewData() override { ++dropped; }
  BookingDictionary saved;
  std::vector<std::string> savedChanged;
  int dropped = 0;
};

// The result is dereferenced unchecked, so the text must be a real day written as yyyy-MM-dd.
kit::WallTime day(const std::string& text) {
  return *CalendarCommon::dateOfDayString(text, kit::TimeZone::device());
}

// Two days with one room each, 9:30 to 11:30. Times carry no leading zero ("930"), and the days
// match the start and end dates set in showAdjustment.
const RoomInfo kReference = {{"2026-03-10", {{"930", "1130"}}}, {"2026-03-11", {{"930", "1130"}}}};

class AdjustmentTest : public BookingScreenTest {
 protected:
  // The clock is set before any screen exists, one day ahead of the booking's first day. Storing a
  // value under kFirstUseKey keeps the first-use guide from covering the calendar; the test of the
  // guide clears it again.
  AdjustmentTest() {
    setNow(2026, 3, 9, 10, 0);
    logIn("88");
    VTTools::setSingletonObject(kit::Value("1"), VTSingleChangeViewController::kFirstUseKey);
    form = std::make_shared<Form>();
    show(form);
  }
  // Opens the calendar on the reference booking. Status 2 gives the mode with a save button,
  // status 3 the one with a pay button after a shortage. Every field is set before the push, so
  // the screen has its data when its view appears.
  std::shared_ptr<VTSingleChangeViewController> showAdjustment(int status, std::vector<kit::Value> shortEntries = {},
                                                               const std::string& type = Shortage::kRoomType) {
    auto screen = std::make_shared<VTSingleChangeViewController>();
    screen->status = status;
    screen->startDate = day("2026-03-10");
    screen->endDate = day("2026-03-11");
    // Both dictionaries start out equal, so a difference found later comes from the edits a test
    // makes.
    screen->roomInfoDic = kReference;
    screen->mysourceDic = kReference;
    screen->notEnoughArr = std::move(shortEntries);
    screen->notEnoughtType = type;
    // The room_info here is a dummy. Paying has to replace it with the working days, and the test
    // of paying again would see "x" in the request if it did not.
    screen->requestDic = {{"action", "schedule_step2"}, {"uid", "88"}, {"room_info", "x"}};
    screen->classRoomTypeName = "大课室";
    screen->maxNumber = 3;
    screen->roomStartTime = "830";
    screen->roomEndTime = "2200";
    nav->pushViewController(screen, false);
    driver.finishAnimations();
    return screen;
  }
  // Finishes the running animations first, so a push or pop has settled before the top screen is
  // read. A screen of another type gives null, which lets waitFor poll this until the expected one
  // is there.
  template <class T>
  std::shared_ptr<T> top() {
    driver.finishAnimations();
    return std::dynamic_pointer_cast<T>(nav->topViewController()->sharedAs<ViewController>());
  }
  std::shared_ptr<Form> form;
};

TEST_F(AdjustmentTest, ModesDifferInLegendButtonsAndTheGuideShowsOnce) {
  // Undoes the fixture's setting, so this opening counts as the first use.
  VTTools::setSingletonObject(std::nullopt, VTSingleChangeViewController::kFirstUseKey);
  auto screen = showAdjustment(2);
  EXPECT_TRUE(driver.findByTag(VTSingleChangeViewController::kGuideTag)) << tree();
  EXPECT_TRUE(driver.findByText("已调整的日期"));
  EXPECT_FALSE(driver.findByText("被占用日期"));
  EXPECT_FALSE(screen->payButton);
  EXPECT_TRUE(driver.findByText("保存"));
  ASSERT_TRUE(driver.tap(driver.findByTag(VTSingleChangeViewController::kGuideTag)));
  driver.finishAnimations();
  EXPECT_FALSE(driver.findByTag(VTSingleChangeViewController::kGuideTag));

  // Back to the form, so the second opening is a new screen and only the stored first-use value
  // can hold the guide back.
  nav->popToRootViewControllerAnimated(false);
  screen = showAdjustment(3, {kit::Value::object({{"date", "2026-03-10"}, {"miss_count", 1}})});
  EXPECT_FALSE(driver.findByTag(VTSingleChangeViewController::kGuideTag));  // second opening: no guide
  EXPECT_TRUE(driver.findByText("被占用日期"));
  EXPECT_TRUE(screen->payButton);
  EXPECT_FALSE(driver.findByText("保存"));
  // The calendar's short days are taken from the date of each entry passed in.
  EXPECT_EQ(screen->state->selfNotEnoughArr, (std::vector<std::string>{"2026-03-10"}));
}

TEST_F(AdjustmentTest, ADayOpenedAndChangedIsMarkedAdjustedAndSaved) {
  auto screen = showAdjustment(2);
  // The window reaches a week beyond the booking's range, never before today.
  EXPECT_FALSE(screen->calendar->chooseDate(*CalendarCommon::dayKeyOf("2026-03-19")));
  // The range starts on 10 March, so a week before it would reach 3 March. The clock stands on 9
  // March, and that nearer bound refuses the 8th. At the other end 11 + 7 gives 18, which leaves
  // the 19th just outside.
  EXPECT_FALSE(screen->calendar->chooseDate(*CalendarCommon::dayKeyOf("2026-03-08")));
  // A refused day must not open the single-day screen either.
  EXPECT_EQ(nav->topViewController(), screen.get());
  ASSERT_TRUE(screen->calendar->chooseDate(*CalendarCommon::dayKeyOf("2026-03-10")));
  auto single = top<VTSingleDayViewController>();
  ASSERT_TRUE(single) << tree();
  EXPECT_EQ(single->titleStr(), "3月10日");
  EXPECT_EQ(single->roomArr.size(), 1u);
  EXPECT_TRUE(driver.findByText("大课室1")) << tree();
  EXPECT_TRUE(driver.findByText("9:30 —— 11:30")) << tree();
  ASSERT_TRUE(driver.tapText("增加课室"));
  // The new room goes into the day's own list; the calendar marks the day only after the save
  // below.
  EXPECT_EQ(single->selfRoomInfoArr.size(), 2u);
  ASSERT_TRUE(driver.tapText("保存"));
  driver.finishAnimations();
  EXPECT_EQ(screen->state->selfAlreadyChange, (std::vector<std::string>{"2026-03-10"}));
  // A day outside the booking given rooms is added once, and removed with its last room.
  ASSERT_TRUE(screen->calendar->chooseDate(*CalendarCommon::dayKeyOf("2026-03-13")));
  // The variable is pointed at the new screen, since the one for 10 March was left by its save.
  single = top<VTSingleDayViewController>();
  ASSERT_TRUE(single);
  // 13 March lies inside the window but outside the booking, so the day opens without rooms.
  EXPECT_TRUE(single->roomArr.empty());
  ASSERT_TRUE(driver.tapText("增加课室"));
  ASSERT_TRUE(driver.tapText("保存"));
  driver.finishAnimations();
  ASSERT_TRUE(driver.tapText("保存"));  // the calendar's own
  driver.finishAnimations();
  EXPECT_EQ(nav->topViewController(), form.get());
  ASSERT_TRUE(form->saved.room_info);
  // Two booked days plus the added one make 3. The new day stands last, and its room has the times
  // 930 to 1130 although the day had no room to copy them from.
  EXPECT_EQ(form->saved.room_info->size(), 3u);
  EXPECT_EQ(form->saved.room_info->back(), (DayEntry{"2026-03-13", {{"930", "1130"}}}));
  // Both days are reported, the one whose rooms changed and the one that was added, in the order
  // they were edited.
  EXPECT_EQ(form->savedChanged, (std::vector<std::string>{"2026-03-10", "2026-03-13"}));
  // Saving and dropping are separate ways out: a save must not also reset the form.
  EXPECT_EQ(form->dropped, 0);
}

// The back button is called directly in both modes. Status 3 tells the form to drop its edits,
// status 2 leaves it alone, so the counter goes to 1 and stays there.
TEST_F(AdjustmentTest, LeavingAfterAShortageDropsTheFormsEdits) {
  auto screen = showAdjustment(3);
  screen->baseBackButtonClick();
  EXPECT_EQ(form->dropped, 1);
  screen = showAdjustment(2);
  screen->baseBackButtonClick();
  EXPECT_EQ(form->dropped, 1);
  // Neither way of leaving may pass for a save.
  EXPECT_FALSE(form->saved.room_info);
}

TEST_F(AdjustmentTest, PayingAgainSendsTheWorkingCopyAndOpensTheConfirmation) {
  auto screen = showAdjustment(3, {kit::Value::object({{"date", "2026-03-10"}, {"miss_count", 1}})});
  ASSERT_TRUE(api.reply(kSchedulePath, "schedule_step2",
                        R"({"code":"40051","stock_arr":[{"date":"2026-03-11","room_count":"2","room_available":"1"}]})"));
  ASSERT_TRUE(driver.tapText("立即支付"));
  waitFor([&] { return !AlertView::visibleAlerts().empty(); });
  EXPECT_EQ(driver.alertMessage(), "1间课室可选设备库存不足\n可进行个别日期调整或重新预订");
  driver.tapAlertButton("确定");
  // The reply's days replace the ones the screen was opened with: 10 March goes and 11 March
  // comes. The kind of shortage changes from rooms to devices along with them.
  EXPECT_EQ(screen->state->selfNotEnoughArr, (std::vector<std::string>{"2026-03-11"}));
  EXPECT_EQ(screen->notEnoughtType, Shortage::kDeviceType);
  // Index 0 is the request that met the shortage. Its uid comes unchanged from requestDic, while
  // room_info is written anew from the working days.
  const auto body = api.requests(kSchedulePath, "schedule_step2").at(0)["form"];
  EXPECT_EQ(body["uid"].textOr(""), "88");
  // Compared as parsed JSON, so spacing in the text sent does not matter.
  EXPECT_EQ(kit::Value::parseJson(body["room_info"].textOr("")).value(), roomInfoToJson(kReference));

  ASSERT_TRUE(driver.tapText("立即支付"));  // the demo reply accepts
  waitFor([&] { return top<VTOrderConfirmationViewController>() != nullptr; });
  EXPECT_FALSE(top<VTOrderConfirmationViewController>()->order2Id.empty());
}

// The clock moves to the booking's first day at 10:50, which brings the 30-minute rule into play.
// A start at 11:15 is 25 minutes away and refused; one at 11:25 is 35 minutes away and sent.
TEST_F(AdjustmentTest, PayingIsRefusedWithoutDaysOrWithARoomTooSoonToday) {
  setNow(2026, 3, 10, 10, 50);
  auto screen = showAdjustment(3);
  // The working days are edited directly, which reaches the empty state without deleting rooms
  // screen by screen.
  screen->state->working.clear();
  ASSERT_TRUE(driver.tapText("立即支付"));
  EXPECT_EQ(driver.alertMessage(), "至少需要预订一天");
  driver.tapAlertButton("确定");
  screen->state->working = {{"2026-03-10", {{"1115", "1230"}}}};
  ASSERT_TRUE(driver.tapText("立即支付"));
  EXPECT_EQ(driver.alertMessage(), "课程开始时间必须晚于预订时间30分钟以上");
  driver.tapAlertButton("确定");
  // Both refusals are decided on the device, so nothing may have reached the server so far.
  EXPECT_TRUE(api.requests(kSchedulePath, "schedule_step2").empty());
  screen->state->working = {{"2026-03-10", {{"1125", "1230"}}}};
  ASSERT_TRUE(driver.tapText("立即支付"));
  waitFor([&] { return api.requests(kSchedulePath, "schedule_step2").size() == 1; });
}

// Any refusal of the booking says the server's reason (as the booking form
// does for the same request), and a request without an answer says so.
TEST_F(AdjustmentTest, EveryRefusalOfPayingAgainIsSaid) {
  // No shortage entries are needed, since each case brings its own refusal from the server.
  auto screen = showAdjustment(3);
  // The first case has a message to show. The second has a code but no message and the third no
  // usable answer, so both fall back to the same fixed text.
  struct Case {
    const char* body;  // nullptr: the server fails
    std::string said;
  } cases[] = {{R"({"code":"0","msg":"开始日期不能晚于结束日期"})", "开始日期不能晚于结束日期"},
               {R"({"code":"0"})", VTSingleChangeViewController::kRequestFailedText},
               {nullptr, VTSingleChangeViewController::kRequestFailedText}};
  // Requests add up over the loop, so each case waits for the count to rise above the one before
  // it.
  size_t sent = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.said);
    ASSERT_TRUE(c.body ? api.reply(kSchedulePath, "schedule_step2", c.body) : api.fail(kSchedulePath, "schedule_step2"));
    ASSERT_TRUE(driver.tapText("立即支付"));
    waitFor([&] { return api.requests(kSchedulePath, "schedule_step2").size() > sent; });
    sent = api.requests(kSchedulePath, "schedule_step2").size();
    // Looks only at overlays still showing. Cases two and three share a text, and a notice that
    // has already gone must not count for the later one.
    auto shown = [&] {
      driver.runPending();
      for (auto& o : ProgressOverlay::overlaysOn(screen->view().get()))
        if (o->isShowing() && o->labelText == c.said) return true;
      return false;
    };
    waitFor(shown);
    EXPECT_TRUE(shown());
    // A refusal leaves the user on the calendar, from where the next case pays again.
    EXPECT_EQ(top<VTSingleChangeViewController>(), screen);
    // Without this pause the second case's notice could still be up and satisfy the third, which
    // expects the same words.
    driver.advance(2);  // the notice goes
  }
}

// Opens the single-day screen straight on the form, without going through the calendar, so rooms,
// status and shortage entries can be chosen freely for each test.
class SingleDayTest : public AdjustmentTest {
 protected:
  std::shared_ptr<VTSingleDayViewController> showDay(std::vector<RoomTimes> rooms, int status,
                                                     std::vector<kit::Value> entries = {},
                                                     const std::string& type = Shortage::kRoomType) {
    auto screen = std::make_shared<VTSingleDayViewController>();
    screen->currentDay = day("2026-03-10");
    screen->roomInfoArr = std::move(rooms);
    screen->myNullCopyModel.start_time = "930";
    screen->myNullCopyModel.end_time = "1130";
    screen->myNullCopyModel.room_type = "大课室";
    // With a maximum of 3, a test that passes three rooms starts with a full day.
    screen->maxNumber = 3;
    screen->roomStartTime = "830";
    screen->roomEndTime = "2200";
    screen->status = status;
    screen->roomOrDeviceNotEnoughtArr = std::move(entries);
    screen->notEnoughtType = type;
    screen->sid = "7";
    screen->room_id = "301,302";
    screen->start_time = "930";
    screen->end_time = "1130";
    // Fixed at 3 however many rooms are passed in. The request for recommended times sends this
    // number, not the length of the room list.
    screen->room_count = 3;
    nav->pushViewController(screen, false);
    driver.finishAnimations();
    return screen;
  }
};

// Three rooms share the same hours and 2 are missing, so the marks go to the third and the second
// room and the first stays free. The explanation then names 3 - 2 = 1 usable room. The count comes
// as text here and as a number in other tests; both are read.
TEST_F(SingleDayTest, ShortRoomsAreMarkedFromTheLastAndExplained) {
  auto screen = showDay({{"930", "1130"}, {"930", "1130"}, {"930", "1130"}}, 3,
                        {kit::Value::object({{"date", "2026-03-10"}, {"start_time", "930"}, {"end_time", "1130"},
                                             {"miss_count", "2"}})});
  EXPECT_FALSE(screen->roomArr[0].isShort());
  EXPECT_TRUE(screen->roomArr[1].isShort());
  EXPECT_TRUE(screen->roomArr[2].isShort());
  EXPECT_TRUE(driver.findByText("大课室3(库存不足)")) << tree();
  EXPECT_EQ(screen->explanation(), "当前阶段课室仅1间可用，请调整时间日期，或删除库存不足课室");
  EXPECT_TRUE(driver.findByText("查看3月10日推荐预订时间"));
  EXPECT_FALSE(screen->payBtn->enabled());  // three rooms: the day is full
}

// After the first deletion two rooms remain, so the second "delete" button belongs to the old
// third room. The middle room, 10:00 to 11:00, must survive; a list and rows that had drifted
// apart would leave another one.
TEST_F(SingleDayTest, DeletingTwoRoomsRemovesExactlyThoseAndReTimingClearsTheShortMark) {
  auto screen = showDay({{"900", "1000"}, {"1000", "1100"}, {"1100", "1200"}}, 2);
  ASSERT_TRUE(driver.tap(driver.findByText("删除")));  // the first room's
  ASSERT_TRUE(driver.tap(driver.findAllByText("删除").at(1)));  // then the last one's
  ASSERT_EQ(screen->selfRoomInfoArr.size(), 1u);
  EXPECT_EQ(screen->selfRoomInfoArr[0], (RoomTimes{"1000", "1100"}));
  // The day has dropped from the maximum of 3 rooms to 1, so the button is on again.
  EXPECT_TRUE(screen->payBtn->enabled());
  // The value "2" is what isShort() reports as short. It is set by hand, as this day was opened
  // without shortage entries.
  screen->roomArr[0].is_used = "2";
  // resetTime works on the room at this index, so it has to be set before the calls below.
  screen->mySelectModelIndex = 0;
  screen->resetTime("10", "00", "11", "00");  // unchanged times: nothing changes
  EXPECT_TRUE(screen->roomArr[0].isShort());
  // Hour and minute arrive as separate texts and are joined, "14" and "00" to "1400". A changed
  // time also clears the short mark, since the shortage was found for the old hours.
  screen->resetTime("14", "00", "15", "00");
  EXPECT_FALSE(screen->roomArr[0].isShort());
  EXPECT_EQ(screen->selfRoomInfoArr[0], (RoomTimes{"1400", "1500"}));
}

TEST_F(SingleDayTest, ARecommendedTimeMovesEveryRoom) {
  auto screen = showDay({{"930", "1130"}}, 3,
                        {kit::Value::object({{"date", "2026-03-10"}, {"start_time", "930"}, {"end_time", "1130"},
                                             {"miss_count", 1}})});
  // One room with one missing leaves 1 - 1 = 0, and the text changes from naming the usable rooms
  // to advising another date.
  EXPECT_EQ(screen->explanation(), "当前课室库存不足，请调整日期，或删除当天课室更改其他日期");
  ASSERT_TRUE(driver.tapText("查看3月10日推荐预订时间"));
  auto recommend = [&] { return top<VTRecommendTimeViewController>(); };
  waitFor([&] { return recommend() != nullptr; });
  const auto asked = api.requests(kSchedulePath, "deviation_time").at(0)["form"];
  EXPECT_EQ(asked["date"].textOr(""), "2026-03-10");
  // The day has one room, yet 3 is asked for: the number is the room_count set in showDay.
  EXPECT_EQ(asked["room_count"].textOr(""), "3");
  auto times = recommend();
  ASSERT_EQ(times->dataArr.size(), 2u);
  EXPECT_TRUE(driver.findByText("    2026年3月10日")) << tree();
  EXPECT_TRUE(driver.findByText("8:30-10:30")) << tree();
  times->selectRow(0);
  times->selectRow(1);
  // Choosing the second time clears the first, so one time at most stays ticked. The flags are
  // kept as the texts "0" and "1".
  EXPECT_EQ(times->allBoolArr, (std::vector<std::string>{"0", "1"}));
  ASSERT_TRUE(driver.tapText("保存"));
  driver.finishAnimations();
  EXPECT_EQ(nav->topViewController(), screen.get());
  // The chosen time replaces the room's 930 to 1130, and the save returns to the same single-day
  // screen instead of opening a new one.
  EXPECT_EQ(screen->selfRoomInfoArr, (std::vector<RoomTimes>{{"1900", "2100"}}));
  EXPECT_FALSE(screen->roomArr[0].isShort());
}

TEST_F(SingleDayTest, NoRecommendationAndDevicesShortShowNoTimes) {
  // One flag is a number and the other a text. Both have to be read as "no time here", or an empty
  // recommendation would open.
  ASSERT_TRUE(api.reply(kSchedulePath, "deviation_time", R"({"code":1,"data_pre":{"flag":0},"data_after":{"flag":"0"}})"));
  showDay({{"930", "1130"}, {"930", "1130"}}, 3,
          {kit::Value::object({{"date", "2026-03-10"}, {"miss_count", 1}})});
  ASSERT_TRUE(driver.tapText("查看3月10日推荐预订时间"));
  // With nothing to recommend an alert is shown in place of the list of times.
  waitFor([&] { return !AlertView::visibleAlerts().empty(); });
  EXPECT_EQ(driver.alertMessage(), "2026年03月10日暂无可预订时段推荐");
  driver.tapAlertButton("取消");
  nav->popToRootViewControllerAnimated(false);
  // The same rooms with devices short instead. The entry gives the rooms wanted and the rooms
  // available, 2 and 1, and the explanation names the 1. Recommended times are offered for a room
  // shortage only, so the link must be absent.
  auto devices = showDay({{"930", "1130"}, {"930", "1130"}}, 3,
                         {kit::Value::object({{"date", "2026-03-10"}, {"room_count", 2}, {"room_available", 1}})},
                         Shortage::kDeviceType);
  EXPECT_FALSE(driver.findContainingText("推荐预订时间")) << tree();
  EXPECT_EQ(devices->explanation(), "当前阶段课室设备仅1间课室可用，请调整时间日期，或删除设备库存不足课室");
}

}  // namespace
}  // namespace app::bookingtesting
