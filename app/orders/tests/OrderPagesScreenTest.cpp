// The order area's H5 pages and the deposit list against the API stand-in: the
// addresses each page loads (escaped values, the user's id only for our own
// host, never from the cache where that is asked), the coupon picker told to
// reload on the way back, and the deposit list's sections and row heights.
#include <gtest/gtest.h>

#include "app/booking/VTCouponListController.h"
#include "app/discovery/NeighbourScreens.h"
#include "app/foundation/DefaultsKeys.h"
#include "app/foundation/VTTools.h"
#include "app/foundation/tests/ApiStandIn.h"
#include "app/orders/OrderScreens.h"
#include "app/orders/VTCancelDetialViewController.h"
#include "app/orders/VTDepositViewController.h"
#include "app/orders/VTUserCenterCouponListController.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Screen.h"

namespace app {
namespace {

using kit::ui::IndexPath;

// Shared setup for the page tests: user 77 is signed in and the order screens are installed before
// a page is made. Tests then compare what a web view was asked to load, or which requests reached
// the server, rather than what is drawn.
class OrderPagesTest : public testing::ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    VTTools::setSingletonObject(kit::Value("77"), keys::VTUID);
    installOrderScreens();
  }
  std::string loaded(const kit::ui::WebView& web) {
    // A web view that has loaded nothing gives an empty string, so a missing load shows as a
    // failed comparison instead of a call to back() on an empty list.
    return web.loads().empty() ? "" : web.loads().back().url;
  }
  std::vector<kit::Value> sent(const std::string& action) {
    std::vector<kit::Value> out;
    // The journal's order is kept, so back() of the result is the latest request and its size is
    // the count. A request without an action reads as "" and is left out.
    for (const auto& v : server.journal())
      if (v["action"].textOr("") == action) out.push_back(v);
    return out;
  }
};

TEST_F(OrderPagesTest, OrderPagesLoadTheirAddressesEachTimeTheyAppear) {
  // Of the three kinds only the refund page carries uid, and the fee page names its parameter
  // oid2. In the last row "7 1&x=2" must become 7%201%26x%3D2; left unescaped, the & would end the
  // oid and start a second parameter.
  struct Case {
    const char* state;
    const char* oid;
    std::string address;  // after the H5 base
  } cases[] = {{"退款金额明细", "1024", "refundamountrecord.html?oid=1024&uid=77"},
               {"订单日志", "7102", "orderrecord.html?oid=7102"},
               {"课室费用", "9101", "shoppingcart_listfee.html?oid2=9101"},
               {"订单日志", "7 1&x=2", "orderrecord.html?oid=7%201%26x%3D2"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.state);
    // Made by class name with a property object, the way one screen opens another without knowing
    // its type, so this also checks that state and oid are taken from the properties.
    auto page = std::dynamic_pointer_cast<VTCancelDetialViewController>(
        NeighbourScreens::make("VTCancelDetialViewController", kit::Value::object({{"state", c.state}, {"oid", c.oid}})));
    ASSERT_NE(page, nullptr);
    show(page);
    EXPECT_EQ(page->titleStr(), c.state);
    ASSERT_NE(page->webView, nullptr);
    EXPECT_EQ(loaded(*page->webView), server.root() + "h5_v6/" + c.address);
  }
  // Coming back to the page loads it again, in a fresh web view.
  auto page = std::make_shared<VTCancelDetialViewController>();
  page->state = "订单日志";
  page->oid = "1";
  show(page);
  // Kept so that the replaced view can still be compared and examined after the page has made its
  // new one.
  auto first = page->webView;
  // Called directly, this plays the return to the page without another screen being pushed over
  // it.
  page->viewWillAppear(false);
  EXPECT_NE(page->webView, first);
  // The old view must leave the page, or each return would stack one more web view under the new
  // one. The new view's count of 1 shows that a single load follows.
  EXPECT_EQ(first->superview(), nullptr);
  EXPECT_EQ(page->webView->loads().size(), 1u);
}

TEST_F(OrderPagesTest, AnUnknownPageKindIsAnEmptyWhitePageUnderItsTitle) {
  auto page = std::make_shared<VTCancelDetialViewController>();
  // A state that matches none of the known kinds still becomes the title. The web view is made as
  // well, but no address is loaded into it.
  page->state = "别的";
  page->oid = "1";
  show(page);
  EXPECT_EQ(page->titleStr(), "别的");
  EXPECT_TRUE(page->webView->loads().empty());
}

TEST_F(OrderPagesTest, PagesFollowOnlyLinksOfAllowedHosts) {
  auto page = std::make_shared<VTCancelDetialViewController>();
  page->state = "订单日志";
  page->oid = "1";
  show(page);
  // The result tells whether the page lets the link load. A foreign host is refused, while another
  // page on the server the app itself talks to is let through.
  EXPECT_FALSE(page->webView->simulateLinkLoad("http://elsewhere.example/steal"));
  EXPECT_TRUE(page->webView->simulateLinkLoad(server.root() + "h5_v6/help.html"));
}

TEST_F(OrderPagesTest, CouponPagesLoadFreshAndOnlyTheListCarriesTheUser) {
  auto list = std::make_shared<VTUserCenterCouponListController>();
  show(list);
  EXPECT_EQ(list->titleStr(), "我的优惠券");
  ASSERT_FALSE(list->webView->loads().empty());
  EXPECT_EQ(list->webView->loads().back().url, server.root() + "h5_v6/couponlist.html?uid=77");
  // Both the address and the policy matter: with the local cache ignored, the list comes from the
  // server and not from a copy kept earlier.
  EXPECT_EQ(list->webView->loads().back().cachePolicy, kit::ui::URLRequestCachePolicy::ReloadIgnoringLocalCacheData);

  list->rightCustomButtonClick(nullptr);
  // The rules page is pushed with an animation, so the top controller is read after it has ended.
  driver.finishAnimations();
  auto* rules = dynamic_cast<VTCouponNoteController*>(nav->topViewController());
  ASSERT_NE(rules, nullptr);
  EXPECT_EQ(rules->titleStr(), "优惠券说明");
  EXPECT_EQ(rules->webView->loads().back().url, server.root() + "h5_v6/coupondescription.html");
}

TEST_F(OrderPagesTest, TheCouponListOpenedFromThePickerMakesItReloadOnTheWayBack) {
  auto picker = std::make_shared<VTCouponListController>("");
  show(picker);
  // The picker's own first request must be in the journal before the count is taken below,
  // otherwise it could pass for the reload.
  waitFor([&] { return !sent("user_coupon").empty(); });
  picker->addButtonClick();
  driver.finishAnimations();
  auto* list = dynamic_cast<VTUserCenterCouponListController*>(nav->topViewController());
  ASSERT_NE(list, nullptr);
  // This mark tells the list who opened it, and the way back depends on it: the second list below
  // is made without it.
  EXPECT_EQ(list->comFromStr, "ShopCart");
  const size_t before = sent("user_coupon").size();
  list->baseBackButtonClick();
  driver.finishAnimations();
  EXPECT_EQ(nav->topViewController(), picker.get());
  waitFor([&] { return sent("user_coupon").size() == before + 1; });

  // Opened from the personal centre, going back only pops.
  auto own = std::make_shared<VTUserCenterCouponListController>();
  // Pushed over the same picker, so going back uncovers it just as before. An unchanged count
  // shows that the reload comes from the marked list and not from the picker merely appearing
  // again.
  nav->pushViewController(own, false);
  driver.finishAnimations();
  const size_t after = sent("user_coupon").size();
  own->baseBackButtonClick();
  driver.finishAnimations();
  EXPECT_EQ(sent("user_coupon").size(), after);
}

TEST_F(OrderPagesTest, DepositsListEveryStoreThenTheTip) {
  server.reply("/api_v6/order_api.php", "deposit_detail",
               R"({"code":"1","msg":"","data":[{"name":"朝阳琴房","sid":"31","data":[{"desc":"大课室","deposit":"200"},)"
               R"({"desc":"舞蹈室","deposit":"300"}]},{"name":"海淀书画院","sid":"32","data":[{"desc":"书画室","deposit":"100"}]}]})");
  auto page = std::make_shared<VTDepositViewController>();
  show(page);
  waitFor([&] { return page->depositTableView != nullptr; });
  ASSERT_NE(page->depositTableView, nullptr);
  auto* table = page->depositTableView.get();
  // Two stores plus the tip make three sections. A store's rows are its name and its rooms, so 1 +
  // 2 = 3 and 1 + 1 = 2, and the tip is a single row.
  ASSERT_EQ(table->numberOfSections(), 3);
  EXPECT_EQ(table->numberOfRowsInSection(0), 3);
  EXPECT_EQ(table->numberOfRowsInSection(1), 2);
  EXPECT_EQ(table->numberOfRowsInSection(2), 1);
  EXPECT_TRUE(driver.findByText("￥300")) << tree();
  EXPECT_TRUE(driver.findByText("海淀书画院"));
  // Row heights scale with the screen: at a height of 667, u is 0.5 and a row of 80 * u is 40
  // points. The 12 points are added unscaled.
  const double u = kit::ui::Screen::main().height() / 1334;
  // The first argument is the number of stores, so with 2 the section 2 is the tip. The extra 12
  // goes to the first row of a section, except in section 0, where nothing stands above it.
  EXPECT_DOUBLE_EQ(VTDepositViewController::rowHeight(2, IndexPath::indexPathForRow(0, 0)), 80 * u);
  EXPECT_DOUBLE_EQ(VTDepositViewController::rowHeight(2, IndexPath::indexPathForRow(0, 1)), 80 * u + 12);
  EXPECT_DOUBLE_EQ(VTDepositViewController::rowHeight(2, IndexPath::indexPathForRow(1, 1)), 80 * u);
  EXPECT_DOUBLE_EQ(VTDepositViewController::rowHeight(2, IndexPath::indexPathForRow(0, 2)), 200 * u + 12);
}

TEST_F(OrderPagesTest, ARefusedDepositReplyShowsOnlyTheTip) {
  server.reply("/api_v6/order_api.php", "deposit_detail", R"({"code":"0","msg":"失败","data":[]})");
  auto page = std::make_shared<VTDepositViewController>();
  show(page);
  waitFor([&] { return page->depositTableView != nullptr; });
  ASSERT_NE(page->depositTableView, nullptr);
  // No stores leave 0 + 1 sections. The table is built on a refusal too, which is why the wait
  // above can end.
  EXPECT_EQ(page->depositTableView->numberOfSections(), 1);
  EXPECT_TRUE(driver.findByText("小贴士")) << tree();
}

}  // namespace
}  // namespace app
