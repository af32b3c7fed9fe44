// The order list and the unpaid order detail against the API stand-in and the
// wallet gateway stand-in, on the virtual clock: paging and refresh, the
// filter titles, where a row leads, the pay countdown, the time-out alert, a
// payment through the cashier to its result page, and what a closed, paid or
// empty order does. The money and countdown rules as tables.
#include <gtest/gtest.h>

#include "app/booking/VTLayoutRoomViewController.h"
#include "app/booking/VTPayResultController.h"
#include "app/discovery/NeighbourScreens.h"
#include "app/foundation/DefaultsKeys.h"
#include "app/foundation/VTTools.h"
#include "app/foundation/tests/ApiStandIn.h"
#include "app/orders/OrderRules.h"
#include "app/orders/OrderScreens.h"
#include "app/orders/VTCancelDetialViewController.h"
#include "app/orders/VTInitializeQvoPay.h"
#include "app/orders/VTPersonDetailTableViewCell.h"
#include "app/orders/VTPersonDetailViewController.h"
#include "app/orders/VTPersonMyOrderViewController.h"
#include "app/orders/VTPersonPayOrderViewController.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/RefreshControls.h"
#include "wallet/core/QvoPaySDK.h"
#include "wallet/core/QvoPaySingleton.h"
#include "wallet/core/tests/GatewayProcess.h"
#include "wallet/pay/PayScreens.h"

namespace app {
namespace {

using wallet::testing::DemoMember;

// The "time" of the replies. Expiry times are written as offsets from it, so the seconds left come
// out the same whatever the device's clock says.
constexpr long long kServerTime = 1700000000;

// Builds one order whose pay time ends `left` seconds after the server time; a negative value has
// already run out. Each entry of roomCounts adds a room whose id is the order's id followed by its
// index, so the first room of order 81 is "810". The fees of 300 and 280 give the discount of
// ￥20.00 that the detail tests look for.
std::string orderJson(const std::string& id, const std::string& status, long long left,
                      const std::vector<std::string>& roomCounts = {"1"}) {
  kit::Value subs = kit::Value::array();
  for (size_t i = 0; i < roomCounts.size(); ++i)
    subs.append(kit::Value::object({{"id", id + std::to_string(i)}, {"room_count", roomCounts[i]},
                                    {"use_desc", "授课"}, {"type_desc", "大课室"}, {"sid", "31"},
                                    {"sname", "朝阳琴房"}, {"start_date", "2099-01-01"}, {"end_date", "2099-01-03"},
                                    {"total_hour", "6"}, {"max_member", "30"}}));
  return kit::Value::object({{"id", id}, {"trade_id", "T" + id}, {"status", status}, {"fee", "300"},
                             {"real_fee", "280"}, {"expire_time", std::to_string(kServerTime + left)},
                             {"create_time", std::to_string(kServerTime - 600)}, {"contact_name", "王小明"},
                             {"contact_mobile", "13800138000"}, {"remark", ""}, {"order2", subs}})
      .toJson();
}

std::string listReply(const std::vector<std::string>& orders) {
  std::string data;
  // The comma goes before an order once there is text already, so a single order gets none and an
  // empty list gives a valid empty array.
  for (const auto& o : orders) data += (data.empty() ? "" : ",") + o;
  return R"({"code":"1","msg":"","time":")" + std::to_string(kServerTime) + R"(","data":[)" + data + "]}";
}

// The ids run from 70 upwards and repeat on a second call, so pages of a longer list hold equal
// ids; the paging tests count rows and do not tell them apart.
std::vector<std::string> orders(size_t n, const std::string& status = "1") {
  std::vector<std::string> out;
  for (size_t i = 0; i < n; ++i) out.push_back(orderJson(std::to_string(70 + i), status, 600));
  return out;
}

// Runs the order screens with both servers: orders come from the API, payments from the gateway.
// Its helpers set the reply first, then show the screen, then wait until the reply has been taken
// in, so a test can read the screen's fields at once.
class OrderScreensTest : public testing::ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    // A fatal failure here keeps the test body from running, so a gateway that did not start is
    // reported as such and not as a payment screen that never appears.
    ASSERT_NE(gateway.port(), 0) << "the gateway stand-in did not start";
    // The gateway's address is known once it runs, so the settings are written after the check
    // above. The hotline is the number the time-out banner has to show.
    useSettings(15, testing::kTestPermitCode,
                kit::Value::object({{"wallet", kit::Value::object({{"gateway_base", gateway.base()}})},
                                    {"app", kit::Value::object({{"hotline", "400-123-4567"}})}}));
    // The wallet service is shared by the whole process, so a login left by one test would reach
    // the next; TearDown logs out again for the same reason.
    wallet::QvoPaySDK::defaultService().logout();
    wallet::installScreens();
    VTTools::setSingletonObject(kit::Value("20001"), keys::VTUID);
  }
  void TearDown() override { wallet::QvoPaySDK::defaultService().logout(); }

  std::vector<kit::Value> sent(const std::string& action) {
    std::vector<kit::Value> out;
    for (const auto& v : server.journal())
      if (v["action"].textOr("") == action) out.push_back(v);
    return out;
  }
  template <class T>
  T* top() {
    // The top controller is settled only after a push or pop has finished. The result is null when
    // another class is on top, and the pointer is good only while the navigation stack holds the
    // screen.
    driver.finishAnimations();
    return dynamic_cast<T*>(nav->topViewController());
  }
  std::shared_ptr<VTPersonMyOrderViewController> showList(const std::string& state, const std::string& reply) {
    server.reply("/api_v6/order_api.php", "order_list", reply);
    // Counting from here lets a test call the helper twice, since the journal keeps the earlier
    // requests.
    const size_t before = sent("order_list").size();
    auto list = std::make_shared<VTPersonMyOrderViewController>();
    list->stateStr = state;
    show(list);
    // A request is in the journal before its reply has been handled, so the wait also asks for
    // rows or for the empty view. Without the second half a test could read the list too early.
    waitFor([&] { return sent("order_list").size() == before + 1 && (!list->dataArr.empty() || list->nilView); });
    return list;
  }
  std::shared_ptr<VTPersonPayOrderViewController> showDetail(const std::string& orderJson) {
    server.reply("/api_v6/order_api.php", "order_detail",
                 R"({"code":"1","time":")" + std::to_string(kServerTime) + R"(","data":[)" + orderJson + "]}");
    auto detail = std::make_shared<VTPersonPayOrderViewController>();
    // The page asks for 81 whichever order the reply holds; the reply decides what is shown, as in
    // the test that answers with order 82.
    detail->oid = "81";
    show(detail);
    waitFor([&] { return detail->allDataModel.has_value(); });
    return detail;
  }

  // A new fixture is made for each test, so each one gets its own gateway process and no payment
  // state carries over.
  wallet::testing::GatewayProcess gateway;
};

// Worked in cents, 300.5 and 280.25 give 30050 - 28025 = 2025, shown as ￥20.25. Equal amounts and
// text that is no number give no discount, while 99.999 against 100 does give one, shown as ￥0.00.
TEST(OrderRulesTest, MoneyInCents) {
  struct Case {
    const char* fee;
    const char* real;
    std::optional<std::string> discount;
  } cases[] = {{"300", "280", "￥20.00"}, {"300", "300", std::nullopt}, {"300.5", "280.25", "￥20.25"},
               {"0.99", "0.5", "￥0.49"},  {"abc", "1", std::nullopt},  {"100", "99.999", "￥0.00"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.fee) + " " + c.real);
    EXPECT_EQ(orders::discountText(c.fee, c.real), c.discount);
  }
  // Expiry comes first, the server's time second. The result is not cut off at zero, so callers
  // can tell how long ago an order ran out.
  EXPECT_EQ(orders::secondsLeft("1700000125", "1700000000"), 125);
  EXPECT_EQ(orders::secondsLeft("1699999990", "1700000000"), -10);
}

TEST(OrderRulesTest, CountdownKeepsTheHoursAsMinutes) {
  kit::ui::CountdownLabel label;
  label.timeFormat = orders::kDetailCountdownFormat;
  EXPECT_EQ(label.format(90), "[01分30秒]");
  // 3700 seconds are 61 * 60 + 40. There is no hours field, so the minutes run past 59 instead of
  // wrapping to 01.
  EXPECT_EQ(label.format(3700), "[61分40秒]");
  label.timeFormat = orders::kListCountdownFormat;
  EXPECT_EQ(label.format(0), "00分00秒");
}

// A page is five orders and the limit "0,5" is offset and count. Three orders mean there is
// nothing more to load, so the footer hides; a full page may have a successor, so it stays.
TEST_F(OrderScreensTest, AShortPageHidesTheFooterAFullOneKeepsIt) {
  for (size_t n : {3u, 5u}) {
    SCOPED_TRACE(n);
    server.control(kit::Value::object({{"rules", kit::Value::array()}}));
    auto list = showList("0", listReply(orders(n)));
    ASSERT_EQ(list->dataArr.size(), n) << tree();
    EXPECT_EQ(list->titleStr(), "全部订单");
    EXPECT_EQ(sent("order_list").back()["form"]["status"].textOr(""), "0");
    EXPECT_EQ(sent("order_list").back()["form"]["limit"].textOr(""), "0,5");
    auto footer = kit::ui::LoadMoreFooter::of(list->mainTableview.get());
    ASSERT_TRUE(footer);
    EXPECT_EQ(footer->hidden, n == 3);
    // Drops the stack, so that the next round's list is not shown on top of this one.
    nav.reset();
  }
}

// The offset follows the rows already loaded: 0, 5, then 10. A refresh must go back to 0 and
// replace the 15 rows; appending would leave 20, and keeping the offset would ask for "15,5".
TEST_F(OrderScreensTest, ARefreshAfterTwoLoadMoresShowsTheFirstPageOnly) {
  auto list = showList("0", listReply(orders(5)));
  server.reply("/api_v6/order_api.php", "order_list", listReply(orders(5)));
  list->footerLoadMore();
  waitFor([&] { return list->dataArr.size() == 10; });
  server.reply("/api_v6/order_api.php", "order_list", listReply(orders(5)));
  list->footerLoadMore();
  waitFor([&] { return list->dataArr.size() == 15; });
  server.reply("/api_v6/order_api.php", "order_list", listReply(orders(5)));
  list->headerRefresh();
  // Four requests are the first load, two further pages and the refresh. The row count is needed
  // as well, because the old 15 rows stay until the reply has been handled.
  waitFor([&] { return sent("order_list").size() == 4 && list->dataArr.size() == 5; });
  std::vector<std::string> limits;
  for (const auto& s : sent("order_list")) limits.push_back(s["form"]["limit"].textOr(""));
  EXPECT_EQ(limits, (std::vector<std::string>{"0,5", "5,5", "10,5", "0,5"}));
  EXPECT_EQ(list->mainTableview->numberOfSections(), 5);
}

TEST_F(OrderScreensTest, TheUnpaidFilterCountsItsOrdersAndAnEmptyListSaysSo) {
  auto list = showList("-1", listReply({orderJson("71", "0", 125), orderJson("72", "0", -5)}));
  EXPECT_EQ(list->titleStr(), "待支付订单(2)");
  // Seconds left are kept as text, one per order: expiry minus the reply's time, so 125, and -5
  // for the order that has already run out.
  EXPECT_EQ(list->timeArr, (std::vector<std::string>{"125", "-5"}));
  nav.reset();
  // A refusal without a data field counts as an empty list: the title loses its number and the
  // empty text appears.
  auto empty = showList("-1", R"({"code":"0","msg":"无数据"})");
  EXPECT_EQ(empty->titleStr(), "待支付订单");
  EXPECT_TRUE(driver.findByText(VTPersonMyOrderViewController::kEmptyText)) << tree();
}

TEST_F(OrderScreensTest, AnUnpaidRowOpensThePayDetailOthersTheOrderDetail) {
  installOrderScreens();
  // Status 0 leads to the pay page, while 1 and 101 lead to the ordinary detail. Each order is a
  // section of its own, so the section picks the order and the row is always 0.
  auto list = showList("0", listReply({orderJson("71", "0", 90), orderJson("72", "1", 0), orderJson("73", "101", 0)}));
  driver.tapRow(list->mainTableview.get(), kit::ui::IndexPath::indexPathForRow(0, 0));
  auto* pay = top<VTPersonPayOrderViewController>();
  ASSERT_TRUE(pay) << tree();
  EXPECT_EQ(pay->oid, "71");
  for (long section : {1L, 2L}) {
    nav->popToRootViewControllerAnimated(false);
    driver.finishAnimations();
    // Shown again, the list loads afresh.
    waitFor([&] { return list->dataArr.size() == 3; });
    driver.tapRow(list->mainTableview.get(), kit::ui::IndexPath::indexPathForRow(0, static_cast<int>(section)));
    auto* other = top<VTPersonDetailViewController>();
    ASSERT_TRUE(other) << tree();
    EXPECT_EQ(other->oid, section == 1 ? "72" : "73");
  }
}

TEST_F(OrderScreensTest, TheListRegistersOnceForPayResultsHoweverOftenItShows) {
  auto list = showList("-1", listReply({orderJson("71", "0", 90, {"1", "3"})}));
  // Taken from the order while it is loaded, since the list loads again each time it is uncovered
  // below.
  const auto payment = VTOrderPaymentContext::fromOrder(list->dataArr.at(0));
  // Covers and uncovers the list twice. If each appearance added an observer, the one notification
  // below would be handled several times.
  for (int i = 0; i < 2; ++i) {
    nav->pushViewController(std::make_shared<kit::ui::ViewController>(), false);
    nav->popViewControllerAnimated(false);
    driver.finishAnimations();
  }
  // Set by hand because no payment was started from a row; the result page takes its room count
  // from it.
  list->payment = payment;
  kit::NotificationCenter::defaultCenter().post(wallet::QvoPaySDK::kQvoPayResultNotification, {},
                                                kit::Value::object({{"responseCode", "000"}}));
  driver.finishAnimations();
  // The list and one result page. A second registration would have pushed another page and made it
  // three.
  ASSERT_EQ(nav->viewControllers().size(), 2u) << tree();
  auto* page = top<VTPayResultController>();
  ASSERT_TRUE(page);
  // The order's two rooms count 1 + 3 = 4, the sum of the room counts and not the number of room
  // entries.
  EXPECT_EQ(page->roomCount, 4);
  EXPECT_EQ(page->payResult, "success");
}

TEST_F(OrderScreensTest, ARowWhoseCountdownEndsReloadsTheList) {
  auto list = showList("-1", listReply({orderJson("71", "0", 90)}));
  auto cell = driver.find<VTPersonOrderTableViewCell>();
  ASSERT_TRUE(cell && cell->timeLabel) << tree();
  EXPECT_EQ(cell->timeLabel->text(), "01分30秒");
  // One second past the 90 that were left, so the countdown has certainly reached its end. The
  // reload starts at "0,5" again, as a refresh does, and not at the next page.
  driver.advance(91);
  waitFor([&] { return sent("order_list").size() == 2; });
  EXPECT_EQ(sent("order_list")[1]["form"]["limit"].textOr(""), "0,5");
}

TEST_F(OrderScreensTest, AnArrangedOrderKeepsItsGreyButtonAfterARestart) {
  auto list = showList("1", listReply({orderJson("72", "1", 0)}));
  auto arrange = std::dynamic_pointer_cast<kit::ui::Button>(driver.findByTag(100));
  ASSERT_TRUE(arrange) << tree();
  EXPECT_TRUE(arrange->borderColor == kit::ui::Color::rgb(30, 180, 130));
  ASSERT_TRUE(driver.tap(arrange));
  driver.finishAnimations();
  ASSERT_TRUE(top<VTLayoutRoomViewController>()) << "one booking ahead opens its arrangement\n" << tree();
  // The order comes back with the same status after the restart, so the grey border can only stem
  // from what the app itself stored when the button was tapped.
  restart();
  nav.reset();
  auto again = showList("1", listReply({orderJson("72", "1", 0)}));
  auto grey = std::dynamic_pointer_cast<kit::ui::Button>(driver.findByTag(100));
  ASSERT_TRUE(grey) << tree();
  EXPECT_TRUE(grey->borderColor == kit::ui::Color::white(51.0 / 255));
}

TEST_F(OrderScreensTest, TheDetailCountsDownByTheServerClockAndGreysThePayButtonAtZero) {
  auto detail = showDetail(orderJson("81", "0", 90));
  EXPECT_EQ(detail->timeLabel->text(), "[01分30秒]");
  EXPECT_TRUE(detail->payButton->enabled());
  // 89 of the 90 seconds leave one. The next two take the clock to 91, past the end, and the label
  // must stop at zero instead of going negative.
  driver.advance(89);
  EXPECT_EQ(detail->timeLabel->text(), "[00分01秒]");
  driver.advance(2);
  EXPECT_EQ(detail->timeLabel->text(), "[00分00秒]");
  EXPECT_FALSE(detail->payButton->enabled());
}

TEST_F(OrderScreensTest, ATimedOutOrderRefusesPaymentAndLeaves) {
  nav = nullptr;
  // Zero seconds left already counts as timed out. The pay method is called directly, so it has to
  // check the time itself and must not rely on the greyed button.
  auto detail = showDetail(orderJson("81", "0", 0));
  EXPECT_EQ(detail->timeLabel->text(), "[00分00秒]");
  detail->payImmediately();
  EXPECT_EQ(driver.alertMessage(), "该笔订单已超时，请重新下单");
  EXPECT_TRUE(sent("create_order").empty());
}

TEST_F(OrderScreensTest, OnlyAnUnpaidOrderCanBePaidAndTheBannerShowsForATimedOutOne) {
  auto paid = showDetail(orderJson("81", "1", 600));
  paid->payImmediately();
  // The condition never holds, so the loop simply runs for 200 ms. A request sent by mistake gets
  // time to reach the journal; checked at once, the count would be zero either way.
  kit::RunLoop::main().runUntil([] { return false; }, std::chrono::milliseconds(200));
  EXPECT_TRUE(sent("create_order").empty());
  EXPECT_TRUE(paid->payButton->superview()->hidden);
  EXPECT_EQ(paid->statusLabel->text(), "进行中") << "the page reads the order's state, whatever it is";
  nav.reset();
  auto late = showDetail(orderJson("82", "6", -30));
  ASSERT_TRUE(late->timeOutBanner);
  // The banner writes the hotline from the settings with spaces in place of the dashes.
  EXPECT_NE(late->timeOutBanner->text().find("400 123 4567"), std::string::npos) << late->timeOutBanner->text();
  EXPECT_EQ(late->tableView->frame().origin.y, 99);
}

// The unpaid-order page opened on an order that no longer waits (its pay time
// ran out, or it was closed meanwhile) says so, and no order on it reads as
// paid: the paid line shows ￥0.00, the discount line ￥0.00 when there is none.
TEST_F(OrderScreensTest, TheUnpaidPageSaysTheStateAndThatNothingWasPaid) {
  // The three orders all have 600 seconds left, so the state shown must come from the status: 6
  // reads as timed out although the time has not run out. The discount is 300 - 280 = 20 in each
  // case.
  const struct {
    const char* status;
    const char* state;
  } cases[] = {{"0", "待支付"}, {"6", "订单超时"}, {"2", "已关闭"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    auto detail = showDetail(orderJson("81", c.status, 600));
    driver.finishAnimations();
    EXPECT_TRUE(driver.findByText(c.state)) << tree();
    EXPECT_TRUE(driver.findByText("实付金额")) << tree();
    EXPECT_FALSE(driver.findByText("￥280")) << "the order's 280 is not drawn as paid\n" << tree();
    EXPECT_TRUE(driver.findByText("￥0.00")) << tree();
    EXPECT_TRUE(driver.findByText("￥20.00")) << "its discount" << tree();
    nav.reset();
  }
}

// The unpaid order's room rows are the order detail's room cells: week days and
// times drawn, and their links work on this page too. The venue's name opens
// the venue, the room type the classroom type page, the subtotal the room's
// fees, and the arrow folds and unfolds the dates given up or added.
TEST_F(OrderScreensTest, TheUnpaidOrdersRoomRowsOpenTheVenueTheTypeTheFeesAndTheDates) {
  // The common order is parsed and its one room extended with the fields the room cell draws:
  // "6,7" becomes the two weekend days and "800" becomes 08:00.
  auto order = kit::Value::parseJson(orderJson("81", "0", 600)).value();
  kit::Value room = order["order2"][0];
  room.set("type_id", "12");
  room.set("tags", "钢琴");
  room.set("saddress", "朝阳路1号");
  room.set("repeat", "6,7");
  room.set("start_time", "800");
  room.set("end_time", "1200");
  room.set("fee", "300");
  // One date given up and none added: enough for the cell to have a panel of dates that the arrow
  // can fold.
  room.set("room_adjust",
           kit::Value::object({{"cancel_date", kit::Value::array({kit::Value::object({{"date", "2099-01-02"},
                                                                                       {"start_time", "800"},
                                                                                       {"end_time", "1200"},
                                                                                       {"room_count", "1"}})})},
                               {"add_date", kit::Value::array()}}));
  kit::Value rooms = kit::Value::array({room});
  // The room was changed on its own, so it has to be put back into the order before the order is
  // turned into the reply.
  order.set("order2", rooms);
  installOrderScreens();
  auto detail = showDetail(order.toJson());
  driver.finishAnimations();
  EXPECT_TRUE(driver.findByText("周六、周日")) << tree();
  EXPECT_TRUE(driver.findByText("08:00 - 12:00")) << tree();
  EXPECT_TRUE(driver.findByText("取消课室")) << tree();
  // Looked up anew at each use, because the table may replace its cell when a row is redrawn or
  // changes height, and a kept pointer could then show the old state.
  auto cell = [&] {
    return std::dynamic_pointer_cast<VTPersonDetailTableViewCell>(
        detail->tableView->cellForRowAtIndexPath(kit::ui::IndexPath::indexPathForRow(0, 0)));
  };
  ASSERT_TRUE(cell()) << "the room row is the room cell\n" << tree();
  EXPECT_FALSE(cell()->changeButton->superview()) << "an unpaid order's layout is not changed here";
  // Returns to the detail whatever was opened, so the next tap lands on the room row again.
  auto back = [&] {
    nav->popToViewController(detail.get(), false);
    driver.finishAnimations();
  };

  ASSERT_TRUE(driver.tap(cell()->nameButton)) << tree();
  auto* venue = top<NeighbourStandInViewController>();
  ASSERT_TRUE(venue) << tree();
  EXPECT_EQ(venue->className, "VTClassRoomViewController");
  EXPECT_EQ(venue->properties["SchoolId"].textOr(""), "31");
  EXPECT_EQ(venue->properties["Address"].textOr(""), "朝阳路1号");
  EXPECT_EQ(venue->properties["ComeFromStr"].textOr(""), "OrderDetail");
  back();

  ASSERT_TRUE(driver.tap(cell()->useButton)) << tree();
  auto* type = top<NeighbourStandInViewController>();
  ASSERT_TRUE(type) << tree();
  EXPECT_EQ(type->className, "VTClassDetialViewController");
  EXPECT_EQ(type->properties["typeID"].textOr(""), "12");
  EXPECT_NE(type->properties["theUrl"].textOr("").find("picclass.html?typeid=12"), std::string::npos)
      << type->properties.toJson();
  back();

  ASSERT_TRUE(driver.tap(cell()->priceButton)) << tree();
  auto* fees = top<VTCancelDetialViewController>();
  ASSERT_TRUE(fees) << tree();
  EXPECT_EQ(fees->state, "课室费用");
  // The fees are asked for by the room's own id, "81" followed by index 0, and not by the order's
  // id.
  EXPECT_EQ(fees->oid, "810");
  back();

  // The arrow folds the dates away and opens them again; the row follows.
  const double open = detail->tableView->rectForRowAtIndexPath(kit::ui::IndexPath::indexPathForRow(0, 0)).height();
  ASSERT_TRUE(cell()->adjustPanel && !cell()->adjustPanel->hidden) << tree();
  ASSERT_TRUE(driver.tap(cell()->arrowButton)) << tree();
  EXPECT_TRUE(cell()->adjustPanel->hidden);
  EXPECT_FALSE(driver.findByText("取消课室")) << "folded away\n" << tree();
  EXPECT_LT(detail->tableView->rectForRowAtIndexPath(kit::ui::IndexPath::indexPathForRow(0, 0)).height(), open);
  ASSERT_TRUE(driver.tap(cell()->arrowButton)) << tree();
  EXPECT_FALSE(cell()->adjustPanel->hidden);
  EXPECT_EQ(detail->tableView->rectForRowAtIndexPath(kit::ui::IndexPath::indexPathForRow(0, 0)).height(), open);
}

TEST_F(OrderScreensTest, AnEmptyReplyKeepsTheScreenEmpty) {
  server.reply("/api_v6/order_api.php", "order_detail", R"({"code":"1","time":"1700000000","data":[]})");
  // Built by hand because showDetail waits for a model, which an empty data list never gives.
  auto detail = std::make_shared<VTPersonPayOrderViewController>();
  detail->oid = "81";
  show(detail);
  waitFor([&] { return !sent("order_detail").empty(); });
  // The journal shows the request, not that its reply was handled. These 200 ms let the reply
  // arrive, so that the missing model and table mean something.
  kit::RunLoop::main().runUntil([] { return false; }, std::chrono::milliseconds(200));
  EXPECT_FALSE(detail->allDataModel);
  EXPECT_FALSE(detail->tableView);
}

TEST_F(OrderScreensTest, ARefusedCloseKeepsThePageAndTellsNobody) {
  auto detail = showDetail(orderJson("81", "0", 600));
  // Collects what the page reports to its opener, so both a missing call and a repeated one show
  // up in the comparison.
  std::vector<std::string> told;
  detail->cancelOrderSuccess = [&](const std::string& v) { told.push_back(v); };
  server.reply("/api_v6/order_api.php", "order_cancel", R"({"code":"0","msg":"订单已支付"})");
  detail->cancelOrding();
  // The first button answers the question whether to close the order, and the request goes out
  // after it. The alert that follows carries the server's own message.
  EXPECT_TRUE(driver.tapAlertButton("确定"));
  waitFor([&] { return driver.alertMessage() == "订单已支付"; });
  EXPECT_TRUE(driver.tapAlertButton("确定"));
  EXPECT_EQ(top<VTPersonPayOrderViewController>(), detail.get());
  EXPECT_TRUE(told.empty());
  server.reply("/api_v6/order_api.php", "order_cancel", R"({"code":"1","msg":"关闭成功"})");
  detail->cancelOrding();
  EXPECT_TRUE(driver.tapAlertButton("确定"));
  waitFor([&] { return driver.alertMessage() == "关闭成功"; });
  // One call in all, with "1": the refusal before it reported nothing. The report comes while the
  // success alert is still open, before it is dismissed.
  EXPECT_EQ(told, std::vector<std::string>{"1"});
}

TEST_F(OrderScreensTest, AnOrderClosedFromThePayResultPageLeadsToTheOrdinaryDetail) {
  installOrderScreens();
  auto page = std::make_shared<VTPayResultController>();
  page->payResult = "failed";
  page->order1Id = "81";
  show(page);
  // Set before the button is pressed, since the pay detail asks for its order as soon as it is
  // shown.
  server.reply("/api_v6/order_api.php", "order_detail",
               R"({"code":"1","time":")" + std::to_string(kServerTime) + R"(","data":[)" + orderJson("81", "0", 600) + "]}");
  page->failShowOrderDetailButtonClick();
  auto* detail = top<VTPersonPayOrderViewController>();
  ASSERT_NE(detail, nullptr) << tree();
  waitFor([&] { return detail->allDataModel.has_value(); });
  server.reply("/api_v6/order_api.php", "order_cancel", R"({"code":"1","msg":"关闭成功"})");
  detail->cancelOrding();
  EXPECT_TRUE(driver.tapAlertButton("确定"));
  waitFor([&] { return driver.alertMessage() == "关闭成功"; });
  // The result page learns of the close while the detail is still on top. This value is what sends
  // the same button to the ordinary detail further down.
  EXPECT_EQ(page->isCancelOrder, "1");
  // Dismissing the success alert closes the detail, so the raw pointer to it must not be used from
  // here on.
  EXPECT_TRUE(driver.tapAlertButton("确定"));
  driver.finishAnimations();
  EXPECT_EQ(top<VTPayResultController>(), page.get());
  page->failShowOrderDetailButtonClick();
  auto* ordinary = top<VTPersonDetailViewController>();
  ASSERT_NE(ordinary, nullptr) << tree();
  EXPECT_EQ(ordinary->oid, "81");
}

TEST_F(OrderScreensTest, PayingGoesThroughTheCashierToTheResultPage) {
  VTInitializeQvoPay().initQvoPayWithNetWorking();
  // The wallet signs the member in over the network, so the payment must wait until the member id
  // is known.
  waitFor([&] { return wallet::QvoPaySingleton::sharedQvoPaySingleton().memberId == DemoMember::kMemberId; });
  auto detail = showDetail(orderJson("81", "0", 600, {"1", "3"}));
  detail->payImmediately();
  // The cashier is pushed first and gets its button later. The null test has to come first,
  // because until the push the top is another class.
  waitFor([&] {
    auto* c = top<wallet::ChoosePayModeViewController>();
    return c && c->sureButton;
  });
  auto* cashier = top<wallet::ChoosePayModeViewController>();
  ASSERT_TRUE(cashier) << tree();
  // The API is given the trade id, "T" before the order id, and not the order id itself.
  EXPECT_EQ(sent("create_order")[0]["form"]["trade_id"].textOr(""), "T81");
  // Leaving the cashier without paying still ends on the result page, which has to know the order,
  // the total of 1 + 3 rooms and where the payment began.
  cashier->baseBackButtonClick();
  auto* page = top<VTPayResultController>();
  ASSERT_TRUE(page) << tree();
  EXPECT_EQ(page->roomCount, 4);
  EXPECT_EQ(page->order1Id, "81");
  EXPECT_EQ(page->comesFrom, "OrderDetail");
}

}  // namespace
}  // namespace app
