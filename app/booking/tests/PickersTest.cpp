// The coupon and contact pickers against the API stand-in: their lists, the
// marks of the chosen and default entries, the choice handed to the order
// confirmation, and what leaving without a choice hands back.
#include <gtest/gtest.h>

#include "app/booking/VTContacterListViewController.h"
#include "app/booking/VTCouponListController.h"
#include "app/booking/tests/BookingTestSupport.h"
#include "app/discovery/NeighbourScreens.h"
#include "kit/ui/Button.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/ProgressOverlay.h"

namespace app::bookingtesting {
namespace {

using namespace kit::ui;

// Each test puts an Opener at the root of the stack, pushes a picker over it through open, acts as
// the user would, and then checks both ends: the forms in the server's journal and the values the
// Opener recorded. A scripted reply has to be posted before the request it should answer, and once
// used up it gives way to the canned one. The canned lists hold coupons 501 and 502 and contacts
// 31 (王小明) and 32 (李华), in that order, which the row numbers and tags in the tests rely on.
const std::string kPickersOrderPath = "/api_v6/order_api.php";

// Stands for the confirmation under a picker: records what the pickers hand back.
class Opener : public NeighbourStandInViewController,
               public VTCouponListControllerDelegate,
               public VTContacterListViewControllerDelegate {
 public:
  Opener() : NeighbourStandInViewController("opener", kit::Value::object({})) {}
  void sendDiscount(const std::string& discount, const std::string& couponId, const std::string& couponName,
                    long row) override {
    // The row is stored as text so that the whole call compares as one vector of strings.
    discounts.push_back({discount, couponId, couponName, std::to_string(row)});
  }
  void sendContacterName(const std::string& name, const std::string& mobile, const std::string& contactId,
                         const std::string& border) override {
    contacts.push_back({name, mobile, contactId, border});
  }
  // One entry per call, in argument order, so the size also shows how often a picker reported
  // back.
  std::vector<std::vector<std::string>> discounts, contacts;
};

class PickersTest : public BookingScreenTest {
 protected:
  PickersTest() {
    logIn("88");
    // Has to come before open, which makes the pickers by class name.
    installBookingScreens();
    opener = std::make_shared<Opener>();
    // The tests set no delegate on a picker; lying beneath it on the stack is all that links the
    // opener to it.
    show(opener);
  }
  template <class Picker>
  std::shared_ptr<Picker> open(const std::string& className, const kit::Value& properties, const std::string& action) {
    // Counted before the push, because showing the picker may already send its request. Comparing
    // with this count rather than with zero keeps the wait right when one test opens several
    // pickers.
    const size_t before = api.requests(kPickersOrderPath, action).size();
    auto picker = std::dynamic_pointer_cast<Picker>(NeighbourScreens::make(className, properties));
    nav->pushViewController(picker, false);
    driver.finishAnimations();
    // A journal entry only shows that the request arrived; waiting for the overlays to go as well
    // means the reply has been handled before the test looks at the list.
    waitFor([&] { return api.requests(kPickersOrderPath, action).size() > before && idle(); });
    return picker;
  }
  // An overlay may sit on the navigation controller's view or on the top screen's own view, so
  // both have to be free.
  bool idle() { return ProgressOverlay::overlayFor(nav->view().get()) == nullptr &&
                       ProgressOverlay::overlayFor(nav->topViewController()->view().get()) == nullptr; }
  std::shared_ptr<Opener> opener;
};

TEST_F(PickersTest, CouponsAreListedWithTheChosenOneBordered) {
  auto picker = open<VTCouponListController>("VTCouponListController",
                                             kit::Value::object({{"couponId", "502"}, {"order2Id", "9001"}}), "user_coupon");
  const auto asked = api.requests(kPickersOrderPath, "user_coupon").at(0)["form"];
  EXPECT_EQ(asked["uid"].textOr(""), "88");
  EXPECT_EQ(asked["order2_id"].textOr(""), "9001");
  ASSERT_EQ(picker->couponList.size(), 2u);
  // The chosen id 502 is the second canned coupon, so the border belongs to index 1.
  EXPECT_FALSE(picker->cardIsChosen(0));
  EXPECT_TRUE(picker->cardIsChosen(1));
  EXPECT_TRUE(driver.findByText("温馨提示：优惠券仅适用于课室费用")) << tree();
  EXPECT_TRUE(driver.findByText("￥50")) << tree();
  EXPECT_TRUE(driver.findByText("满300可用")) << tree();
  EXPECT_TRUE(driver.findByText("满送")) << tree();
  EXPECT_TRUE(driver.findByText("18天后过期")) << tree();
  EXPECT_TRUE(driver.findByText("2026-01-01至2026-12-31")) << tree();
  // Only the long rules text has a details button; its overlay shows the whole text.
  EXPECT_FALSE(driver.findByTag(VTCouponListController::kDetailTagBase));
  // A details button's tag is the base plus its row, here row 1.
  ASSERT_TRUE(driver.tap(driver.findByTag(VTCouponListController::kDetailTagBase + 1))) << tree();
  ASSERT_TRUE(picker->rulesOverlay);
  EXPECT_TRUE(driver.findByText("使用规则：")) << tree();
  ASSERT_TRUE(driver.tap(picker->rulesOverlay));
  driver.finishAnimations();
  // The picker still holds the overlay after it is closed, so the check is that it has left the
  // view tree, not that the pointer is null.
  EXPECT_FALSE(picker->rulesOverlay->superview());
}

TEST_F(PickersTest, ChoosingACouponSendsItsDiscountAndCloses) {
  auto picker = open<VTCouponListController>("VTCouponListController",
                                             kit::Value::object({{"couponId", ""}, {"order2Id", "9001"}}), "user_coupon");
  EXPECT_FALSE(picker->cardIsChosen(0));
  // Answers one request with code 0 yet with a usable amount in data, so the test shows that the
  // code decides, not the presence of a discount. The second tap gets the canned reply.
  ASSERT_TRUE(api.reply(kPickersOrderPath, "coupon_fee", R"({"code":"0","data":"50"})"));
  auto card = driver.find<Button>(picker->rowViews.at(0).get());
  ASSERT_TRUE(driver.tap(card));
  // Without this wait the checks below would pass simply because the reply had not yet come.
  waitFor([&] { return api.requests(kPickersOrderPath, "coupon_fee").size() == 1 && idle(); });
  EXPECT_TRUE(opener->discounts.empty());  // any other code: the picker stays
  EXPECT_EQ(nav->topViewController(), picker.get());

  ASSERT_TRUE(driver.tap(card));
  waitFor([&] { return !opener->discounts.empty(); });
  // Index 1 is the second tap's request; index 0 is the refused one.
  const auto sent = api.requests(kPickersOrderPath, "coupon_fee").at(1)["form"];
  EXPECT_EQ(sent["coupon_id"].textOr(""), "501");
  EXPECT_EQ(sent["order2_id"].textOr(""), "9001");
  // Discount 50, coupon 501, its name, and row 0 as text.
  EXPECT_EQ(opener->discounts.at(0), (std::vector<std::string>{"50", "501", "新用户立减券", "0"}));
  driver.finishAnimations();
  EXPECT_EQ(nav->topViewController(), opener.get());
}

TEST_F(PickersTest, NoCouponsShowThePlaceholderAndAReloadShowsTheNewList) {
  ASSERT_TRUE(api.reply(kPickersOrderPath, "user_coupon", R"({"code":"0","data":[]})"));
  auto picker = open<VTCouponListController>("VTCouponListController", kit::Value::object({{"order2Id", "9001"}}),
                                             "user_coupon");
  EXPECT_TRUE(picker->noCouponView);
  EXPECT_TRUE(driver.findByText("没有可以使用的优惠券")) << tree();
  // The empty reply was scripted for one request only, so this load gets the canned list of two.
  picker->reloadShopCartCouponData(true);
  waitFor([&] { return picker->couponList.size() == 2 && idle(); });
  // The placeholder has to be dropped as well as the rows built, or it would remain beside the new
  // list.
  EXPECT_FALSE(picker->noCouponView);
  EXPECT_EQ(picker->rowViews.size(), 2u);
}

TEST_F(PickersTest, ContactsShowTheChosenMarkAndTheDefaultBadge) {
  auto picker = open<VTContacterListViewController>("VTContacterListViewController",
                                                    kit::Value::object({{"contactID", "32"}}), "get_mail");
  ASSERT_EQ(picker->contactList.size(), 2u);
  EXPECT_EQ(driver.findAllByText("默认").size(), 1u) << tree();
  // Contact 32 is the chosen one, so 李华 is green and the other name grey.
  EXPECT_EQ(std::dynamic_pointer_cast<Label>(driver.findByText("李华"))->textColor, Color::rgb(30, 180, 130));
  EXPECT_EQ(std::dynamic_pointer_cast<Label>(driver.findByText("王小明"))->textColor, Color::rgb(131, 131, 131));
  // A second load shows each contact once.
  picker->reloadContacterListData();
  // Two requests in all: the one made on opening and this reload. Rows added without clearing the
  // old ones would come to four.
  waitFor([&] { return api.requests(kPickersOrderPath, "get_mail").size() == 2 && idle(); });
  EXPECT_EQ(picker->rows.size(), 2u);
  EXPECT_EQ(driver.findAllByText("王小明").size(), 1u);

  ASSERT_TRUE(driver.tapText("王小明"));
  driver.finishAnimations();
  // The tap hands over contact 31, although 32 was the one marked when the picker opened.
  EXPECT_EQ(opener->contacts.at(0), (std::vector<std::string>{"王小明", "13800000000", "31", "hideBorder"}));
  EXPECT_EQ(nav->topViewController(), opener.get());
}

TEST_F(PickersTest, LeavingSendsTheChosenContactAsItNowIs) {
  struct Case {
    std::string chosen, reply;
    // No value means that no call may come at all, which differs from a call carrying empty
    // strings.
    std::optional<std::vector<std::string>> sent;
  };
  const std::vector<Case> cases = {
      // Edited meanwhile: the new name and number under the same id.
      {"31", R"({"code":"1","msg":"","data":[{"id":"31","name":"王大明","mobile":"13811111111","isdefault":"1"}]})",
       std::vector<std::string>{"王大明", "13811111111", "31", "hideBorder"}},
      // Deleted: three empty strings.
      {"31", R"({"code":"1","msg":"","data":[{"id":"32","name":"李华","mobile":"1","isdefault":"0"}]})",
       std::vector<std::string>{"", "", "", "hideBorder"}},
      // None chosen: nothing is sent.
      {"", R"({"code":"1","msg":"","data":[]})", std::nullopt},
  };
  for (const auto& c : cases) {
    // The opener outlives the cases, so what the previous one recorded has to go before calls are
    // counted.
    opener->contacts.clear();
    // Posted before open, whose own get_mail request uses it up. The picker is given just the
    // contact's id, so the name and number it sends on leaving can only come from this reply: for
    // id 31 the first case yields 王大明, while the second lists only 32 and yields blanks.
    ASSERT_TRUE(api.reply(kPickersOrderPath, "get_mail", c.reply));
    auto picker = open<VTContacterListViewController>("VTContacterListViewController",
                                                      kit::Value::object({{"contactID", c.chosen}}), "get_mail");
    picker->baseBackButtonClick();
    driver.finishAnimations();
    EXPECT_EQ(nav->topViewController(), opener.get());
    if (c.sent) {
      ASSERT_EQ(opener->contacts.size(), 1u) << c.reply;
      EXPECT_EQ(opener->contacts[0], *c.sent);
    } else {
      EXPECT_TRUE(opener->contacts.empty());
    }
  }
}

TEST_F(PickersTest, EditingAContactOpensTheEditorWithItsValues) {
  open<VTContacterListViewController>("VTContacterListViewController", kit::Value::object({{"contactID", "31"}}),
                                      "get_mail");
  // Row 1 is contact 32 while the chosen one is 31, so the values below show that editing follows
  // the tapped row and not the mark.
  ASSERT_TRUE(driver.tap(driver.findByTag(VTContacterListViewController::kEditTagBase + 1))) << tree();
  driver.finishAnimations();
  auto editor = std::dynamic_pointer_cast<NeighbourStandInViewController>(
      nav->topViewController()->sharedAs<ViewController>());
  ASSERT_TRUE(editor);
  EXPECT_EQ(editor->className, "VTNewOrEditContacterViewController");
  EXPECT_EQ(editor->properties["source"].textOr(""), "edit");
  EXPECT_EQ(editor->properties["contactId"].textOr(""), "32");
  EXPECT_EQ(editor->properties["name"].textOr(""), "李华");
}

}  // namespace
}  // namespace app::bookingtesting
