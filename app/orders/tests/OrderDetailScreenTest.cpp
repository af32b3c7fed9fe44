// The order detail, its room-booking cells, the rooms of a booked room type
// with their password sharing, the room refund and its result, against the API
// stand-in and the social-sharing kit's stand-in on the virtual clock. The
// money, time and grouping rules as tables.
#include <gtest/gtest.h>

#include "app/discovery/NeighbourScreens.h"
#include "app/foundation/DefaultsKeys.h"
#include "app/foundation/VTTools.h"
#include "app/foundation/tests/ApiStandIn.h"
#include "app/orders/OrderRules.h"
#include "app/orders/OrderScreens.h"
#include "app/orders/RoomDateRules.h"
#include "app/orders/VTCancelClassRoomController.h"
#include "app/orders/VTCancelResultController.h"
#include "app/orders/VTPersonClassDetialViewController.h"
#include "app/orders/VTPersonDetailTableViewCell.h"
#include "app/orders/VTPersonDetailViewController.h"
#include "kit/foundation/Dates.h"
#include "kit/net/HttpSession.h"
#include "kit/services/SocialShare.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/Application.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/ProgressOverlay.h"

namespace app {
namespace {

using kit::services::SocialShare;
using kit::ui::IndexPath;
using orders::RoomDate;

// 2026-06-10 00:00 in Shanghai; the device zone is Shanghai too in these tests.
constexpr long long kNow = 1781020800;

// Builds one bookable slot in the shape the server sends it. Room number and password are derived
// from the id, so "2" gives room "A2" with password "pw2" and a test can tell from a drawn line
// which slot it came from. Fee is 100 and the device refund 0 unless a test overwrites them. Times
// are passed through as given, since the unpadded forms are part of what is tested.
RoomDate roomDate(const std::string& id, const std::string& date, const std::string& start, const std::string& end,
                  const std::string& refunded = "0") {
  RoomDate d;
  d.id = id;
  d.date = date;
  d.start_time = start;
  d.end_time = end;
  d.is_refund = refunded;
  d.room_no = "A" + id;
  d.video_pas = "pw" + id;
  d.fee = "100";
  d.device_refund = "0";
  return d;
}

// Goes through the record's own serialiser, so the screens parse the same field names as in a real
// reply. The order of the dates is kept, which the grouping tests depend on.
kit::Value toJson(const std::vector<RoomDate>& dates) {
  kit::Value out = kit::Value::array();
  for (const auto& d : dates) out.append(records::toJson(d));
  return out;
}

// The fee is one percent, rounded half up to a whole cent. 0.49 is 49 cents, whose 0.49 of a cent
// rounds to 0; 0.50 gives exactly half a cent and rounds up to 0.01; 99.95 gives 99.95 cents and
// becomes 1.00.
TEST(OrderMoneyTest, RefundsAndFeesFollowOneRuleInCents) {
  struct Case {
    const char* amount;
    const char* fee;
    const char* refund;
  } cases[] = {{"180", "1.80", "178.20"}, {"150", "1.50", "148.50"}, {"420.00", "4.20", "415.80"},
               {"0.49", "0.00", "0.49"},  {"0.50", "0.01", "0.49"},   {"99.95", "1.00", "98.95"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.amount);
    // The parse result is dereferenced without a check, so each amount in the table has to be one
    // that cents() can read.
    const long long amount = *orders::cents(c.amount);
    EXPECT_EQ(orders::yuan(orders::refundFee(amount)), c.fee);
    EXPECT_EQ(orders::yuan(orders::refundAfterFee(amount)), c.refund);
    // Fee and refund must add up to the amount exactly. Rounding the two separately could lose or
    // invent a cent, for instance at 0.50, where the parts are 0.01 and 0.49.
    EXPECT_EQ(orders::refundFee(amount) + orders::refundAfterFee(amount), amount);
  }
  EXPECT_EQ(VTCancelResultController::totalLine("150.00"), "合计150.00元，手续费1.50元");
}

// Stored times arrive with or without a leading zero and sometimes with the colon already in
// place; all of these must end in the same HH:MM form. Three digits mean a one-digit hour, so
// "930" reads 09:30. An empty time stays empty in clockTime, while roomClockTime turns a blank
// into 00:00. No week days at all means every day.
TEST(OrderTextTest, TimesDatesAndWeekDays) {
  struct Case {
    const char* in;
    const char* out;
  } times[] = {{"930", "09:30"}, {"0930", "09:30"}, {"09:30", "09:30"}, {"1330", "13:30"}, {"800", "08:00"},
               {"1805", "18:05"}, {"", ""}};
  for (const auto& c : times) EXPECT_EQ(orders::clockTime(c.in), c.out) << c.in;
  EXPECT_EQ(orders::roomClockTime(" "), "00:00");
  EXPECT_EQ(orders::slashedDate("2016-05-01"), "2016/05/01");
  EXPECT_EQ(orders::weekDaysText(""), "每天");
  EXPECT_EQ(orders::weekDaysText("6,7"), "周六、周日");
  EXPECT_EQ(orders::weekDaysText("1,3,5"), "周一、周三、周五");
}

// The date rules turn a day and a clock time into an instant through the device zone. That zone is
// shared by the whole process, so it is fixed to Shanghai here and given back afterwards;
// otherwise the results would depend on the machine and leak into other tests.
class RoomDateRulesTest : public ::testing::Test {
 protected:
  void SetUp() override { kit::TimeZone::setDevice(kit::TimeZone::shanghai()); }
  void TearDown() override { kit::TimeZone::setDevice(std::nullopt); }
};

TEST_F(RoomDateRulesTest, DatesFallIntoPendingCompletedRefundedAndTimeOrderedGroups) {
  const std::vector<RoomDate> dates = {
      roomDate("1", "2026-06-12", "1400", "1600"), roomDate("2", "2026-06-11", "930", "1200"),
      roomDate("3", "2026-06-12", "1400", "1600"), roomDate("4", "2026-06-09", "900", "1000"),
      roomDate("5", "2026-06-13", "900", "1000", "1"), roomDate("6", "2026-06-10", "2300", "2400")};
  // The 9th ended before now; a slot whose end cannot be read but whose start lies ahead shows nowhere.
  const auto sorted = orders::classify(dates, kNow);
  // Ids are collected in the order classify returns them. Pending stays in input order, 1, 2, 3,
  // although slot 2 is the earliest: sorting by time is the work of groups(), not of classify().
  std::vector<std::string> pending, completed, refunded;
  for (const auto& d : sorted.pending) pending.push_back(d.id);
  for (const auto& d : sorted.completed) completed.push_back(d.id);
  for (const auto& d : sorted.refunded) refunded.push_back(d.id);
  EXPECT_EQ(pending, (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_EQ(completed, (std::vector<std::string>{"4"}));
  // Slot 5 lies ahead on the 13th, yet its refund flag decides before its time does, so it does
  // not count as pending.
  EXPECT_EQ(refunded, (std::vector<std::string>{"5"}));
  const auto groups = orders::groups(sorted.pending);
  // Slots 1 and 3 share date, start and end and form one group, even with slot 2 between them in
  // the input. Slot 2 on the 11th comes before them, which gives two groups from three slots.
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0].front().id, "2");
  ASSERT_EQ(groups[1].size(), 2u) << "room-dates of one slot arriving apart share a group";
  EXPECT_EQ(groups[1][1].id, "3");
}

// The limit is strict: a start exactly 86,400 seconds away is too late. Moving now back by one
// second makes the distance 86,401 and the same slot becomes refundable, as does a start at 00:01.
TEST_F(RoomDateRulesTest, AGroupIsRefundableOnlyMoreThanADayAheadAndWithoutACourse) {
  // kNow + 86,400 is 2026-06-11 00:00; one more minute is past the day.
  EXPECT_FALSE(orders::refundable({roomDate("1", "2026-06-11", "0000", "100")}, kNow));
  EXPECT_TRUE(orders::refundable({roomDate("1", "2026-06-11", "0000", "100")}, kNow - 1));
  EXPECT_TRUE(orders::refundable({roomDate("1", "2026-06-11", "001", "100")}, kNow));
  // This slot is ten days ahead, so time cannot be what refuses it; the course schedule alone
  // does. Swapping the order of the two slots then turns the answer round.
  auto bound = roomDate("1", "2026-06-20", "900", "1000");
  bound.course_schedule = kit::Value::array({kit::Value::object({{"course_id", "12"}})});
  EXPECT_FALSE(orders::refundable({bound, roomDate("2", "2026-06-20", "900", "1000")}, kNow));
  EXPECT_TRUE(orders::refundable({roomDate("2", "2026-06-20", "900", "1000"), bound}, kNow))
      << "only the group's first room-date is judged";
}

// The height is computed statically before a cell exists, and the cell lays itself out on its own.
// Both must follow the same content, or rows would overlap or leave gaps. The two listed devices
// raise the plain 225 by 120 to 345.
TEST(RoomBookingCellTest, HeightsFollowWhatTheBookingShows) {
  VTPersonODetial_order2 room;
  room.type_desc = "大课室";
  room.max_member = "30";
  room.start_time = "800";
  room.end_time = "1200";
  EXPECT_EQ(VTPersonDetailTableViewCell::heightFor(room, "0", false), 225);
  room.device_nofree = kit::Value::array({kit::Value::object({{"device_name", "投影仪"}, {"num", "1"}}),
                                          kit::Value::object({{"device_name", "音响"}, {"num", "2"}})});
  EXPECT_EQ(VTPersonDetailTableViewCell::heightFor(room, "0", false), 345);
  // One cancelled date and an empty list of added dates: the panel appears as soon as one side has
  // an entry, and is 48 high for this single change.
  room.room_adjust = kit::Value::object(
      {{"cancel_date", kit::Value::array({kit::Value::object({{"date", "2026-06-12"}, {"start_time", "800"},
                                                              {"end_time", "1200"}, {"room_count", "1"}})})},
       {"add_date", kit::Value::array()}});
  VTPersonDetailTableViewCell cell;
  cell.initWithDetailOrdingCell({room}, 0, "1", false);
  ASSERT_NE(cell.adjustPanel, nullptr);
  EXPECT_EQ(cell.adjustPanel->frame().height(), 48);
  // The same cell is filled a second time, now collapsed. The panel from the first filling must be
  // hidden and the cell must become shorter than the open height, so a refill may not leave the
  // earlier layout standing.
  cell.initWithDetailOrdingCell({room}, 0, "1", true);
  EXPECT_TRUE(cell.adjustPanel->hidden);
  EXPECT_LT(cell.height(), VTPersonDetailTableViewCell::heightFor(room, "1", false));
}

// Shared ground for the screen tests: a signed-in user, the settings the screens read, the
// registered order screens and a clock standing at kNow. The helpers register server replies, show
// a screen and wait until its data is in, so that the tests can look at settled views.
class OrderDetailTest : public testing::ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    // The hotline reaches the refund failure page, and the channel's id and secret are what a
    // share needs besides the kit's own key.
    useSettings(15, testing::kTestPermitCode,
                kit::Value::object({{"app", kit::Value::object({{"hotline", "400-123-4567"}})},
                                    {"services", kit::Value::object({{"wechat", kit::Value::object({{"app_id", "wx"}, {"app_secret", "s"}})}})}}));
    // This user id is what the delete request later carries as its uid.
    VTTools::setSingletonObject(kit::Value("20001"), keys::VTUID);
    installOrderScreens();
    // The sharing kit is a singleton, so keys, queued answers and posted items of an earlier test
    // would still be there without this reset.
    SocialShare::shared().reset();
    kit::TimeZone::setDevice(kit::TimeZone::shanghai());
    // The screens judge pending, completed and refundable against the wall clock. Pinned to kNow,
    // the fixed June dates keep their distance from now whatever day the tests run.
    clock.clock().setWallNow(kit::WallTime(std::chrono::seconds(kNow)));
  }
  void TearDown() override {
    SocialShare::shared().reset();
    kit::TimeZone::setDevice(std::nullopt);
    ApiTest::TearDown();
  }
  // The sharing kit's own key, which the launch gives it from the settings
  // (the channel's id and secret come from the settings at each share).
  static void configureShareKeys() { SocialShare::shared().setAppKey("share-key"); }
  // Returns copies of the requests journaled so far for one action, oldest first. A request is
  // journaled before it is answered, so an entry here proves that it was sent, not that the screen
  // has handled the reply.
  std::vector<kit::Value> sent(const std::string& action) {
    std::vector<kit::Value> out;
    for (const auto& v : server.journal())
      if (v["action"].textOr("") == action) out.push_back(v);
    return out;
  }
  // Lets a running push or pop finish first, because the top controller is settled only then.
  // Gives null when the top screen is of another type, which makes it usable as a waiting
  // condition as well as an assertion.
  template <class T>
  T* top() {
    driver.finishAnimations();
    return dynamic_cast<T*>(nav->topViewController());
  }
  // One order with one room type and one slot on the 12th. The price is fixed at 200, so the
  // default paid amount of 180 implies a discount of 20.00. Amounts and flags are strings, as the
  // screens read them.
  std::string detailReply(const std::string& status, const std::string& refundTotal = "0",
                          const std::string& isRefund = "0", const std::string& realFee = "180") {
    return kit::Value::object(
               {{"code", "1"},
                {"data", kit::Value::array({kit::Value::object(
                             {{"id", "7103"}, {"status", status}, {"fee", "200"}, {"real_fee", realFee},
                              {"refund_fee_total", refundTotal}, {"is_refund", isRefund}, {"coupon_id", "0"},
                              {"create_time", "1781000000"}, {"contact_name", "王小明"}, {"contact_mobile", "13800138000"},
                              {"remark", ""},
                              {"order2", kit::Value::array({kit::Value::object(
                                             {{"id", "9104"}, {"type_desc", "大课室"}, {"max_member", "30"},
                                              {"sname", "朝阳琴房"}, {"start_time", "900"}, {"end_time", "1200"},
                                              {"order3", toJson({roomDate("1", "2026-06-12", "900", "1200")})}})})}})})}})
        .toJson();
  }
  // The reply and the fields have to be in place before the screen is shown, since showing it
  // sends the request. The cancel price is the amount handed over by the refund result; leaving it
  // out stands for opening the order from the list.
  std::shared_ptr<VTPersonDetailViewController> showDetail(const std::string& reply,
                                                           std::optional<std::string> cancelPrice = std::nullopt) {
    server.reply("/api_v6/order_api.php", "order_detail", reply);
    auto detail = std::make_shared<VTPersonDetailViewController>();
    detail->oid = "7103";
    detail->cancelPriceStr = cancelPrice;
    show(detail);
    waitFor([&] { return detail->allDataModel.has_value(); });
    driver.finishAnimations();
    return detail;
  }
  // Section 0 holds the room types, section 1 the rows about the order itself; row 1 there is the
  // price row whose height the tests follow.
  double rowHeight(VTPersonDetailViewController& d, long row) {
    return d.tableView->rectForRowAtIndexPath(IndexPath::indexPathForRow(row, 1)).height();
  }
  // Runs pending work first so that a message just posted is already on screen. Overlays without
  // text, such as a bare spinner, are passed over, and the result is empty when no message shows.
  std::string hudText(kit::ui::View* on) {
    driver.runPending();
    for (auto& o : kit::ui::ProgressOverlay::overlaysOn(on))
      if (o->isShowing() && !o->labelText.empty()) return o->labelText;
    return {};
  }
};

// The price row still exists for a completed order, but is squeezed to 0.1 instead of being left
// out, so row numbers stay the same in every state.
TEST_F(OrderDetailTest, ACompletedOrderHasNoDeleteButtonNorPriceRow) {
  auto detail = showDetail(detailReply("101"));
  EXPECT_TRUE(driver.findByText("已完成")) << tree();
  EXPECT_TRUE(detail->rightCustomButton->hidden);
  EXPECT_DOUBLE_EQ(rowHeight(*detail, 1), 0.1);
}

TEST_F(OrderDetailTest, AClosedOrderIsDeletedAfterConfirmation) {
  auto detail = showDetail(detailReply("2"));
  EXPECT_TRUE(driver.findByText("已关闭")) << tree();
  ASSERT_FALSE(detail->rightCustomButton->hidden);
  EXPECT_EQ(detail->rightCustomButton->currentTitle(), "删除订单");
  // The first round answers the question with cancel and must send nothing. The button is then
  // pressed again, because each press asks anew.
  detail->rightCustomButtonClick(detail->rightCustomButton.get());
  ASSERT_TRUE(driver.tapText("取消"));
  EXPECT_TRUE(sent("order_delete").empty());
  detail->rightCustomButtonClick(detail->rightCustomButton.get());
  // Registered before the confirmation is tapped, as the tap sends the request at once. Its
  // message is the text the user finally sees.
  server.reply("/api_v6/order_api.php", "order_delete", R"({"code":"1","msg":"订单已删除"})");
  ASSERT_TRUE(driver.tapText("确定"));
  waitFor([&] { return sent("order_delete").size() == 1; });
  const auto form = sent("order_delete").at(0)["form"];
  EXPECT_EQ(form["uid"].textOr(""), "20001");
  EXPECT_EQ(form["oid"].textOr(""), "7103");
  waitFor([&] { return driver.findByText("订单已删除") != nullptr; });
}

// The value drawn on the line of a caption ("实付金额"): the label right of it at its height.
std::string lineValue(kit::ui::TestDriver& driver, const std::string& caption) {
  auto label = driver.findByText(caption);
  // A missing caption or value comes back as a readable marker, so a failed comparison says what
  // was absent instead of showing an empty string.
  if (!label || !label->superview()) return "<no " + caption + ">";
  // Only labels in the same parent view are searched, and the heights must match exactly. A layout
  // that moves the value off its caption's line is therefore reported as nothing beside it.
  for (const auto& v : label->superview()->subviews())
    if (auto value = std::dynamic_pointer_cast<kit::ui::Label>(v);
        value && value != label && value->frame().y() == label->frame().y() && value->frame().x() > label->frame().x())
      return value->text();
  return "<nothing beside " + caption + ">";
}

// Each state reads as its name, and the paid amount is what was paid: an order
// closed, timed out or cancelled before payment paid nothing, whatever it
// would have cost; no discount reads ￥0.00, never a blank line.
TEST_F(OrderDetailTest, TheStateAndThePaidAmountAreWhatHappened) {
  // The discount is the price of 200 less the real fee: 180 gives ￥20.00 and 200 gives ￥0.00. The
  // paid amount repeats the server's text, hence ￥180 without decimals, while the unpaid states
  // show a formatted ￥0.00.
  const struct {
    const char* status;
    const char* realFee;
    const char* state;
    const char* discount;
    const char* paid;
  } cases[] = {
      {"1", "180", "进行中", "￥20.00", "￥180"},   {"1", "200", "进行中", "￥0.00", "￥200"},
      {"0", "180", "待支付", "￥20.00", "￥0.00"},  {"2", "180", "已关闭", "￥20.00", "￥0.00"},
      {"4", "200", "已关闭", "￥0.00", "￥0.00"},   {"6", "180", "订单超时", "￥20.00", "￥0.00"},
      {"100", "180", "已取消", "￥20.00", "￥0.00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.status) + " " + c.realFee);
    showDetail(detailReply(c.status, "0", "0", c.realFee));
    EXPECT_TRUE(driver.findByText(c.state)) << tree();
    EXPECT_EQ(lineValue(driver, "优惠金额"), c.discount);
    EXPECT_EQ(lineValue(driver, "实付金额"), c.paid);
  }
}

TEST_F(OrderDetailTest, PriceAndRefundRows) {
  auto priced = showDetail(detailReply("1"));
  EXPECT_TRUE(driver.findByText("￥200")) << tree();
  EXPECT_TRUE(driver.findByText("￥20.00"));
  EXPECT_DOUBLE_EQ(rowHeight(*priced, 1), 135);

  // From the refund result with 180: the refund less its fee, 160 high from the start.
  auto fromResult = showDetail(detailReply("1", "0"), "180");
  // The one percent fee on 180 is 1.80, leaving 178.20. The amount handed over wins here, as the
  // order's own refund total is 0.
  EXPECT_TRUE(driver.findByText("-￥178.20")) << tree();
  EXPECT_DOUBLE_EQ(rowHeight(*fromResult, 1), 160);

  // From the list with a refunded total of 150: 135 at first, 160 from the next reload.
  auto fromList = showDetail(detailReply("1", "150"));
  EXPECT_TRUE(driver.findByText("-￥148.50")) << tree();
  EXPECT_DOUBLE_EQ(rowHeight(*fromList, 1), 135);
  // The row was measured before the refund line was known to it, so the extra 25 only appears once
  // the table asks for heights again.
  fromList->tableView->reloadData();
  EXPECT_DOUBLE_EQ(rowHeight(*fromList, 1), 160);

  // A wholly refunded order refunds what was paid.
  showDetail(detailReply("1", "0", "1"), "");
  // The cancel price is empty and the refund total 0, so the order's refund flag makes the paid
  // 180 the base: 180 less 1.80.
  EXPECT_TRUE(driver.findByText("-￥178.20")) << tree();

  // Closed after a payment (the server refused its settlement, the gateway
  // reversed it): the payment came back whole, no handling fee.
  for (const char* closed : {"4", "2"}) {
    SCOPED_TRACE(closed);
    showDetail(detailReply(closed, "180"));
    EXPECT_TRUE(driver.findByText("-￥180.00")) << tree();
    // Guards against the ordinary refund rule being applied to a closed order, which would take
    // 1.80 from money returned in full.
    EXPECT_FALSE(driver.findByText("-￥178.20")) << tree();
  }
}

// A successful code with an empty list is still no order. The screen must neither index into that
// list nor build its table, and the model stays unset.
TEST_F(OrderDetailTest, AReplyWithoutAnOrderKeepsTheScreenAndArrowsKeepTheirRows) {
  server.reply("/api_v6/order_api.php", "order_detail", R"({"code":"1","data":[]})");
  auto empty = std::make_shared<VTPersonDetailViewController>();
  empty->oid = "1";
  show(empty);
  // Once the reply has come back (the stand-in journals a request before it answers).
  waitFor([&] { return kit::net::HttpSession::outstanding() == 0; });
  ASSERT_EQ(sent("order_detail").size(), 1u);
  EXPECT_FALSE(empty->allDataModel.has_value());
  EXPECT_EQ(empty->tableView, nullptr);

  // Twelve room types: each row keeps its own collapse flag.
  kit::Value rooms = kit::Value::array();
  // Twelve rows take the index past one digit, so a flag stored for row 11 cannot be confused with
  // one for row 1 or row 10 unnoticed.
  for (int i = 0; i < 12; ++i) rooms.append(kit::Value::object({{"id", std::to_string(900 + i)}, {"type_desc", "课室"}}));
  kit::Value reply = kit::Value::parseJson(detailReply("1")).value();
  kit::Value order = reply["data"][0];
  order.set("order2", rooms);
  // The changed order is put back into the reply explicitly; editing the value taken out of it is
  // not relied on to change the reply.
  reply.set("data", kit::Value::array({order}));
  auto detail = showDetail(reply.toJson());
  auto arrow = std::make_shared<kit::ui::Button>();
  // The tag carries the row number, which is all changeArrowDirection uses to tell which row to
  // fold. A second press on the same tag opens it again.
  arrow->tag = 11;
  detail->changeArrowDirection(arrow.get());
  EXPECT_TRUE(detail->collapsed(11));
  EXPECT_FALSE(detail->collapsed(10));
  detail->changeArrowDirection(arrow.get());
  EXPECT_FALSE(detail->collapsed(11));
}

// Coming back to the detail asks for the order again; until its reply comes,
// and when none comes, the room rows drawn are the ones their buttons act on.
TEST_F(OrderDetailTest, TheRoomRowsAnswerWhileTheOrderReloadsAndAfterAReloadFails) {
  struct Case {
    const char* reload;
    kit::Value rule;
  };
  const Case cases[] = {
      {"still on its way", kit::Value::object({{"path", "/api_v6/order_api.php"}, {"action", "order_detail"},
                                               {"mode", "status"}, {"status", 200}, {"body", detailReply("1")},
                                               {"hold", true}, {"times", 1}})},
      // Every try dropped: the HTTP client tries a dropped connection again.
      {"failed", kit::Value::object({{"path", "/api_v6/order_api.php"}, {"action", "order_detail"},
                                     {"mode", "drop"}, {"times", -1}})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reload);
    auto detail = showDetail(detailReply("1"));
    // Looks the cell up afresh at every use, since a reload may have put another cell in that row
    // and a kept pointer would test a view no longer shown.
    auto room = [&] {
      return std::dynamic_pointer_cast<VTPersonDetailTableViewCell>(
          detail->tableView->cellForRowAtIndexPath(IndexPath::indexPathForRow(0, 0)));
    };
    ASSERT_TRUE(room()) << tree();
    ASSERT_TRUE(driver.tap(room()->detialButton)) << tree();
    ASSERT_NE(top<VTPersonClassDetialViewController>(), nullptr) << tree();
    // Set only after the first load has succeeded and before going back, so it meets the reload
    // and not the request that filled the screen.
    server.rule(c.rule);
    nav->popViewControllerAnimated(true);
    driver.finishAnimations();
    // The two cases need opposite states: the held reply must still be outstanding when the
    // buttons are tapped, while the dropped one must have used up its tries.
    if (c.rule["hold"].boolOr(false))
      ASSERT_GT(kit::net::HttpSession::outstanding(), 0u) << "the reload is on its way";
    else
      waitFor([&] { return kit::net::HttpSession::outstanding() == 0; });
    driver.runPending();
    ASSERT_EQ(nav->topViewController(), detail.get());

    // The layout link of a booking whose last day is not ahead says why it cannot open.
    ASSERT_TRUE(driver.tap(room()->changeButton)) << tree();
    EXPECT_TRUE(driver.findByText("需至少提前一天修改或设置课室布置")) << tree();
    // Clears the alert without reporting a choice, so that it does not stand in the way of the
    // next tap.
    kit::ui::AlertView::dismissAllWithoutReport();
    // The venue's name opens the venue page.
    ASSERT_TRUE(driver.tap(room()->nameButton)) << tree();
    EXPECT_NE(top<kit::ui::ViewController>(), detail.get()) << "the venue page opens";
    // Drops the rule and lets a held reply go, then waits for the network to be idle. Otherwise
    // the next case would start with this one's request still running.
    server.control(kit::Value::object({{"rules", kit::Value::array()}, {"release", true}}));
    waitFor([&] { return kit::net::HttpSession::outstanding() == 0; });
  }
}

TEST_F(OrderDetailTest, RoomsGroupByStateAndRefundOnlyWhatMayBeRefunded) {
  auto rooms = std::make_shared<VTPersonClassDetialViewController>();
  rooms->type_desc = "大课室";
  rooms->max_num = "30";
  rooms->sname = "朝阳琴房";
  rooms->orderId = "7103";
  rooms->couponID = "0";
  rooms->courseID = "0";
  // Slot 1 starts exactly a day ahead, 2 and 3 share a slot, 4 is over and 5 is refunded. Together
  // they fill all three sections and leave one refundable group.
  rooms->order3dataArr = toJson({roomDate("1", "2026-06-11", "0000", "100"), roomDate("2", "2026-06-12", "900", "1200"),
                                 roomDate("3", "2026-06-12", "900", "1200"), roomDate("4", "2026-06-08", "900", "1000"),
                                 roomDate("5", "2026-06-13", "900", "1000", "1")});
  show(rooms);
  EXPECT_EQ(rooms->headTitleLabel->text(), "大课室 (最多容纳30人) ");
  EXPECT_TRUE(driver.findByText("【未完成】")) << tree();
  EXPECT_TRUE(driver.findByText("【已完成】"));
  EXPECT_TRUE(driver.findByText("【已退单】"));
  EXPECT_TRUE(driver.findByText("课室:A2   密码:pw2"));
  // The password is readable while the slot is still to come and masked once it is over.
  EXPECT_TRUE(driver.findByText("课室:A4   密码:****"));
  ASSERT_TRUE(rooms->refundTapArea);
  ASSERT_TRUE(driver.tap(rooms->refundTapArea));
  auto* refund = top<VTCancelClassRoomController>();
  ASSERT_NE(refund, nullptr) << tree();
  ASSERT_EQ(refund->dataArray.size(), 1u) << "the group starting exactly a day ahead stays";
  // Slots 2 and 3 travel together as one group. The refund screen receives already filtered groups
  // and the composed title, trailing space included, as its name.
  EXPECT_EQ(refund->dataArray[0].size(), 2u);
  EXPECT_EQ(refund->sname, "大课室 (最多容纳30人) ");
  EXPECT_EQ(refund->saddress, "朝阳琴房");
}

// The two obstacles act differently. A coupon disables the button and explains itself in text
// beside it; a bound course leaves the button enabled and explains itself only when tapped,
// without opening the refund screen.
TEST_F(OrderDetailTest, ACouponDisablesTheRefundAndABoundCourseAlerts) {
  for (const auto& [coupon, course] : {std::pair<std::string, std::string>{"5", "0"}, {"0", "5"}}) {
    SCOPED_TRACE(coupon + "/" + course);
    auto rooms = std::make_shared<VTPersonClassDetialViewController>();
    rooms->couponID = coupon;
    rooms->courseID = course;
    rooms->order3dataArr = toJson({roomDate("2", "2026-06-12", "900", "1200")});
    show(rooms);
    ASSERT_TRUE(rooms->refundTapArea);
    EXPECT_EQ(rooms->refundTapArea->enabled(), coupon == "0");
    EXPECT_EQ(driver.findByText("该笔订单使用优惠券，不可退单") != nullptr, coupon != "0");
    if (coupon != "0") continue;
    ASSERT_TRUE(driver.tap(rooms->refundTapArea));
    EXPECT_TRUE(driver.findByText(VTPersonClassDetialViewController::kCourseBoundMessage)) << tree();
    EXPECT_EQ(nav->topViewController(), rooms.get());
  }
}

TEST_F(OrderDetailTest, SharingSendsTheRoomsFieldsEscapedAndShowsTheKitsAnswer) {
  std::vector<RoomDate> dates;
  // Twelve consecutive days give twelve groups of one room. Index 11 is then id 111 on 12 + 11,
  // the 23rd, which the query is checked against at the end.
  for (int day = 0; day < 12; ++day)
    dates.push_back(roomDate(std::to_string(100 + day), "2026-06-" + std::to_string(12 + day), "930", "1200"));
  auto rooms = std::make_shared<VTPersonClassDetialViewController>();
  // The space and the ampersand would split or cut the query if they were not escaped; the field
  // must arrive at the server unchanged.
  rooms->sname = "朝阳 琴房&1";
  rooms->couponID = "0";
  rooms->order3dataArr = toJson(dates);
  show(rooms);
  server.reply("/api_v6/common_api.php", "getShare",
               R"({"code":"1","data":{"title":"标题","content":"内容","url":"http://s/7","picurl":"http://p/7.jpg"}})");
  struct Case {
    bool configured;
    int kitCode;
    const char* shown;
  } cases[] = {{true, 200, "分享成功"}, {true, 5052, "分享取消"}, {false, 200, "分享未配置"}};
  for (const auto& c : cases) {
    // Each round starts with a kit that has no key and no posted items. This is what makes the
    // third case unconfigured after two configured ones, and lets the posted count be compared
    // with 1 or 0.
    SocialShare::shared().reset();
    if (c.configured) configureShareKeys();
    SocialShare::shared().queueResponseCode(c.kitCode);
    rooms->shareClassBtnClick(11, 0);  // the twelfth pending group, its first room
    driver.finishAnimations();
    ASSERT_TRUE(rooms->shareFlow->shareView);
    ASSERT_TRUE(driver.tap(driver.findByTag(static_cast<int>(VTShareView::kWechat), rooms->shareFlow->shareView.get())));
    waitFor([&] { return !loader().pending().empty(); });
    // The picture of the share is made to fail, and the share still has to run through to its
    // message: a missing thumbnail must not stop it.
    loader().fail(loader().pending().front().url);
    waitFor([&] { return hudText(rooms->view().get()) == c.shown; });
    EXPECT_EQ(hudText(rooms->view().get()), c.shown);
    EXPECT_EQ(SocialShare::shared().posted.size(), c.configured ? 1u : 0u);
    driver.finishAnimations();
    EXPECT_FALSE(rooms->shareFlow->shareView && rooms->shareFlow->shareView->superview()) << "the panel closes";
    server.reply("/api_v6/common_api.php", "getShare",
                 R"({"code":"1","data":{"title":"标题","content":"内容","url":"http://s/7","picurl":"http://p/7.jpg"}})");
  }
  const auto asked = sent("getShare");
  ASSERT_FALSE(asked.empty());
  const auto query = asked.back()["query"];
  EXPECT_EQ(query["vid"].textOr(""), "111");
  EXPECT_EQ(query["date"].textOr(""), "2026-06-23");
  EXPECT_EQ(query["school_name"].textOr(""), "朝阳 琴房&1");
  EXPECT_EQ(query["start_time"].textOr(""), "09:30");
  EXPECT_EQ(query["video_pas"].textOr(""), "pw111");
  EXPECT_EQ(query["sharevideopass"].textOr(""), "1");
  EXPECT_EQ(query["type"].textOr(""), "3");
  // With the switch off the password stays out; a room without one never sends it.
  rooms->shareFlow->shareVideoPass = false;
  // The flag sent as sharevideopass needs both the switch and a password. Either one missing gives
  // "0".
  EXPECT_EQ(rooms->shareVideoPass(), "0");
  rooms->videoPas = "";
  rooms->shareFlow->shareVideoPass = true;
  EXPECT_EQ(rooms->shareVideoPass(), "0");
}

// Each share button shares the room-date on its own line, also in a date group
// of a hundred room-dates or more (whose tags, row × 100 + index, repeat).
TEST_F(OrderDetailTest, EachShareButtonSharesTheRoomOnItsLine) {
  // The sizes lie around the point where tags collide: with 101 rooms, index 100 of row 0 has tag
  // 0 × 100 + 100, the same as index 0 of row 1. A lookup by tag alone would share the wrong room
  // there.
  for (size_t groupSize : {99u, 100u, 101u}) {
    SCOPED_TRACE(groupSize);
    std::vector<RoomDate> dates;
    for (size_t i = 0; i < groupSize; ++i) dates.push_back(roomDate(std::to_string(1000 + i), "2026-06-12", "900", "1200"));
    // The later date adds a second row, without which there would be no tag to collide with.
    dates.push_back(roomDate("2000", "2026-06-13", "900", "1200"));
    auto rooms = std::make_shared<VTPersonClassDetialViewController>();
    rooms->couponID = "0";
    rooms->order3dataArr = toJson(dates);
    show(rooms);
    ASSERT_EQ(rooms->weiTypeArrGroup.size(), 2u);
    ASSERT_EQ(rooms->weiTypeArrGroup[0].size(), groupSize);
    for (int row : {0, 1}) {
      // The cell is asked from the data source directly, so it is built whether or not such a tall
      // row would be on screen.
      auto cell = rooms->tableView->dataSource->cellForRowAtIndexPath(rooms->tableView.get(), IndexPath{0, row});
      ASSERT_TRUE(cell);
      // The share buttons of the row, top to bottom, beside the room each line shows.
      std::vector<kit::ui::Button*> buttons;
      std::vector<std::string> shownRooms;
      for (const auto& v : cell->contentView()->subviews()) {
        if (auto* b = dynamic_cast<kit::ui::Button*>(v.get())) buttons.push_back(b);
        // Only labels that begin with the room caption count. The text between the caption and the
        // first space is the room number, so "课室:A1000   密码:…" yields "A1000".
        if (auto* l = dynamic_cast<kit::ui::Label*>(v.get()); l && l->text().rfind("课室:", 0) == 0)
          shownRooms.push_back(l->text().substr(std::string("课室:").size(), l->text().find(' ') - std::string("课室:").size()));
      }
      ASSERT_EQ(buttons.size(), rooms->weiTypeArrGroup[static_cast<size_t>(row)].size());
      ASSERT_EQ(shownRooms.size(), buttons.size());
      // First and last line are enough, since the last line of the largest group is the one whose
      // tag repeats.
      for (size_t i : {size_t{0}, buttons.size() - 1}) {
        buttons[i]->sendActionsForControlEvents(kit::ui::ControlEvent::TouchUpInside);
        driver.finishAnimations();
        EXPECT_EQ(rooms->roomNo, shownRooms[i]) << "row " << row << ", line " << i;
        // Closes the panel before the next button is pressed, so each press starts from the same
        // state.
        if (rooms->shareFlow->shareView) rooms->shareFlow->shareView->endView();
        driver.finishAnimations();
      }
    }
  }
}

// A slot refunds its fee plus its device refund: 120 and 100 on the first date, 100 and 100 on the
// second, 420 in all. Unticking the second date leaves 220. With nothing chosen the refund button
// is off, and choosing all restores both sum and button.
TEST_F(OrderDetailTest, TheRefundSumsChosenDatesAndTheResultLeadsToTheOrder) {
  auto a = roomDate("11", "2026-06-20", "900", "1200"), b = roomDate("12", "2026-06-20", "900", "1200");
  auto c = roomDate("13", "2026-06-21", "900", "1200"), d = roomDate("14", "2026-06-21", "900", "1200");
  a.device_refund = "20";
  auto refund = std::make_shared<VTCancelClassRoomController>();
  refund->dataArray = {{a, b}, {c, d}};
  refund->sname = "大课室";
  refund->saddress = "朝阳琴房";
  refund->orderId = "7103";
  show(refund);
  EXPECT_EQ(refund->sumLabel->text(), "合计:￥420.00");
  EXPECT_EQ(refund->chosenRooms(), 4) << "the rooms of every chosen date";
  ASSERT_TRUE(driver.tap(refund->rowButtons[1]));
  EXPECT_EQ(refund->sumLabel->text(), "合计: ￥220.00");
  ASSERT_TRUE(driver.tap(refund->rowButtons[0]));
  EXPECT_FALSE(refund->cancelButton->enabled());
  refund->chooseAllButtonClick();
  EXPECT_TRUE(refund->cancelButton->enabled());
  EXPECT_EQ(refund->sumLabel->text(), "合计: ￥420.00");

  server.reply("/api_v6/order_api.php", "refund", R"({"code":"1","msg":"退单成功"})");
  ASSERT_TRUE(driver.tap(refund->cancelButton));
  waitFor([&] { return top<VTCancelResultController>() != nullptr; });
  const auto form = sent("refund").at(0)["form"];
  // The oid field carries the ids of the chosen slots joined by commas, not the order's own number
  // 7103, which is kept for the way back to the order.
  EXPECT_EQ(form["oid"].textOr(""), "11,12,13,14");
  EXPECT_EQ(form["level"].textOr(""), "3");
  auto* result = top<VTCancelResultController>();
  ASSERT_NE(result, nullptr);
  // Rooms are counted per slot and days per group, so two dates with two rooms each give 4 and 2.
  EXPECT_EQ(result->sumClassRooms, "4");
  EXPECT_EQ(result->sumDays, "2");
  EXPECT_EQ(result->totalPrice, "420.00");
  EXPECT_TRUE(driver.findByText("合计420.00元，手续费4.20元")) << tree();
  result->showOrderDetailButtonClick();
  auto* detail = top<VTPersonDetailViewController>();
  ASSERT_NE(detail, nullptr);
  EXPECT_EQ(detail->oid, "7103");
  // The amount is handed on before the fee is taken off. The detail deducts it itself, so passing
  // a reduced amount would charge the fee twice.
  EXPECT_EQ(detail->cancelPriceStr, "420.00");
}

// A refusal leads to the same result screen as a success, with the server's message as the reason.
// The hotline from the settings, 400-123-4567, is shown with spaces but dialled as bare digits.
TEST_F(OrderDetailTest, ARefusedRefundShowsTheFailurePageWithTheHotline) {
  auto refund = std::make_shared<VTCancelClassRoomController>();
  refund->dataArray = {{roomDate("11", "2026-06-20", "900", "1200")}};
  refund->sname = "大课室";
  refund->saddress = "朝阳琴房";
  refund->orderId = "7103";
  show(refund);
  server.reply("/api_v6/order_api.php", "refund", R"({"code":"0","msg":"已过退单时间"})");
  ASSERT_TRUE(driver.tap(refund->cancelButton));
  waitFor([&] { return top<VTCancelResultController>() != nullptr; });
  auto* result = top<VTCancelResultController>();
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->cancelResult, "failed");
  EXPECT_EQ(result->failReason, "已过退单时间");
  EXPECT_TRUE(driver.findByText("退单失败！")) << tree();
  EXPECT_TRUE(driver.findByText("联系客服：400 123 4567"));
  result->telephoneButtonClick();
  EXPECT_EQ(kit::ui::Application::shared().openedURLs().back(), "tel://4001234567");
  result->baseBackButtonClick();
  driver.finishAnimations();
  // Going back from the result leaves one controller on the stack, so the user does not land on
  // the refund form again.
  EXPECT_EQ(nav->viewControllers().size(), 1u);
}

// Without groups the screen builds neither the list nor the refund button, so both members stay
// null and code touching them has to allow for that.
TEST_F(OrderDetailTest, AnEmptyRefundListShowsOnlyTheRules) {
  auto refund = std::make_shared<VTCancelClassRoomController>();
  show(refund);
  EXPECT_TRUE(driver.findByText(VTCancelClassRoomController::kEmptyText)) << tree();
  EXPECT_EQ(refund->cancelButton, nullptr);
  EXPECT_EQ(refund->scrollView, nullptr);
}

}  // namespace
}  // namespace app
