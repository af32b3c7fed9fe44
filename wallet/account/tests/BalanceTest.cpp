// The balance page and the statement against the stand-in: exact balances,
// the two tabs, the statement's account, pages of ten with the footer's rule,
// the filter, and a failed page asked for again.
#include <gtest/gtest.h>

#include "wallet/account/CheckAccountViewController.h"
#include "wallet/account/tests/AccountTestSupport.h"

namespace wallet {
namespace {

using kit::ui::Label;

// Drives the balance and statement screens through simulated taps and typing, then compares what
// they show with what the scripted gateway received. Tests reach the balance page through the
// normal start of a flow, but push the statement directly, for a member made up on the spot with a
// chosen number of lines. The gateway's request log is the shared state: helpers wait for its
// count to grow, then for the screen's busy overlay to go, and only then are the lines, footer and
// last request body read. Reading earlier would race with the answer.
class BalanceTest : public testing::AccountTest {
 protected:
  // The checks here are EXPECT, not ASSERT, because a fatal gtest assertion cannot stand in a
  // function that returns a value. A failure therefore goes on to the return, and the caller has
  // to test the pointer for null.
  CheckAccountViewController* openBalance() {
    EXPECT_TRUE(initialise());
    EXPECT_TRUE(startFlow(QvoPaySDK::kCheckAccount));
    return waitTop<CheckAccountViewController>();
  }
  // A member whose available account has `lines` statement lines.
  AccountDetailViewController* openStatement(const std::string& id, int lines) {
    // Account 801 (type 1) holds 100000 cents and 802 (type 2) is empty. The "generate" entry asks
    // for `lines` statement lines on 801 spread over 30 days, the same span the screen asks for.
    kit::Value doc = kit::Value::object(
        {{"signatureKey", "key-" + id},
         {"cipherKey", "cipher-" + id},
         {"certified", true},
         {"accounts", kit::Value::array({kit::Value::object({{"id", 801}, {"type", 1}, {"cents", 100000}}),
                                         kit::Value::object({{"id", 802}, {"type", 2}, {"cents", 0}})})},
         {"flows", kit::Value::object({{"generate", kit::Value::array({kit::Value::object(
                                                        {{"account", 801}, {"count", lines}, {"days", 30}})})}})}});
    gateway.addMember(id, doc);
    EXPECT_TRUE(initialiseMember(id));
    // No flow is started here, so the navigation controller is put into the shared state by hand
    // before the push.
    state().naviController = navi;
    auto detail = std::make_shared<AccountDetailViewController>();
    detail->accountId = 801;
    detail->detailStr = "可用余额明细";
    WalletScreens::push(detail);
    driver.finishAnimations();
    EXPECT_TRUE(waitRequests(service::kQueryFlow, 1));
    waitFor([&] { return !busy(detail.get()); });
    // The local shared_ptr ends with this return, so the raw pointer stays good only while the
    // navigation stack keeps the screen. Popping the statement ends its use.
    return detail.get();
  }
  // Whether the statement's request overlay (not a toast) still shows.
  static bool busy(AccountDetailViewController* d) {
    // Only an overlay in Indeterminate mode counts as busy. A toast in another mode may stay up
    // without holding back the waits.
    for (auto& o : kit::ui::ProgressOverlay::overlaysOn(d->view().get()))
      if (o->mode == kit::ui::ProgressOverlayMode::Indeterminate) return true;
    return false;
  }
  // Pulls the list past its end (the footer fires) and waits for the answer.
  void loadMore(AccountDetailViewController* d) {
    // The count is taken before the footer fires, so the wait below is for one request more and
    // cannot be met by an earlier page.
    const size_t before = gateway.requests(service::kQueryFlow).size();
    d->footer()->beginRefreshing();
    waitRequests(service::kQueryFlow, before + 1);
    waitFor([&] { return !busy(d); });
    settle(std::chrono::milliseconds(100));
  }
};

TEST_F(BalanceTest, TheBalanceShowsExactlyAndTheTabsSwitchAccounts) {
  auto* page = openBalance();
  ASSERT_TRUE(page) << tree();
  auto* balance = dynamic_cast<Label*>(page->view()->viewWithTag(CheckAccountViewController::kBalanceTag).get());
  ASSERT_TRUE(balance);
  EXPECT_EQ(balance->text(), "1234567.89");
  EXPECT_EQ(page->accountId, 501);
  ASSERT_TRUE(driver.tapText("冻结余额"));
  EXPECT_EQ(balance->text(), "500.00");
  EXPECT_EQ(page->detailTypeStr, "冻结余额明细");
  // The scale is 1 at a width of 375. The marker's left edge is then three quarters of the width,
  // 281.25, less 10, which gives 271.25: it sits under the right-hand tab.
  const double k = 375.0 / 375;
  EXPECT_EQ(page->view()->viewWithTag(CheckAccountViewController::kMarkerTag)->frame().x(), 3 * 375.0 / 4 - 10 * k);
  ASSERT_TRUE(page->logoView->image);
  EXPECT_EQ(page->logoView->image->name(), "icon_冻结");
  ASSERT_TRUE(driver.tapText("明细"));
  auto* detail = waitTop<AccountDetailViewController>();
  ASSERT_TRUE(detail);
  ASSERT_TRUE(waitRequests(service::kQueryFlow, 1));
  // The page started on account 501. Seeing 502 here proves that the tab changed the account
  // passed to the statement, not just the amount and titles on the page.
  EXPECT_EQ(gateway.lastBody(service::kQueryFlow)["accountId"], kit::Value(502));
  EXPECT_EQ(detail->detailStr, "冻结余额明细");
  EXPECT_TRUE(driver.findByText("冻结余额明细"));
}

// A new user's wallet has no account yet: the balance reads 0.00, not a blank.
TEST_F(BalanceTest, ANewUsersBalanceReadsZero) {
  // The member document has no "accounts" entry at all, which is a different case from an account
  // holding 0 cents.
  gateway.addMember("990310", kit::Value::object({{"signatureKey", "key-990310"}, {"cipherKey", "cipher-990310"}}));
  ASSERT_TRUE(initialiseMember("990310"));
  ASSERT_TRUE(startFlow(QvoPaySDK::kCheckAccount));
  auto* page = waitTop<CheckAccountViewController>();
  ASSERT_TRUE(page) << tree();
  auto* balance = dynamic_cast<Label*>(page->view()->viewWithTag(CheckAccountViewController::kBalanceTag).get());
  ASSERT_TRUE(balance);
  EXPECT_EQ(balance->text(), "0.00");
}

TEST_F(BalanceTest, StatementBodiesCarryNumbersAndThirtyDays) {
  auto* d = openStatement("990300", 3);
  const kit::Value body = gateway.lastBody(service::kQueryFlow);
  // A number sent as a string would look the same in a log, so the JSON type of each field is
  // checked and the key is named on failure.
  for (const char* key : {"accountId", "type", "beginTime", "endTime", "pageSize", "pageNum"})
    EXPECT_TRUE(body[key].isNumber()) << key;
  EXPECT_FALSE(body.contains("memberId"));
  // Thirty days in milliseconds: 30 × 86,400 × 1000 = 2,592,000,000. That is above the 32-bit
  // signed limit of 2,147,483,647, so the times and their difference need 64 bits.
  EXPECT_EQ(body["endTime"].intOr(0) - body["beginTime"].intOr(0), 2'592'000'000);
  EXPECT_EQ(body["pageSize"], kit::Value(10));
  EXPECT_EQ(d->dataArray.size(), 3u);
  auto* cell = dynamic_cast<BalanceDetailTableViewCell*>(
      d->cellForRowAtIndexPath(d->tableView.get(), kit::ui::IndexPath{0, 0}).get());
  ASSERT_TRUE(cell);
  EXPECT_EQ(cell->amountLabel->text(), "+10.00");  // the newest line is money in, with its decimals
  // The newest line's running balance equals the account's own 100000 cents.
  EXPECT_EQ(cell->balanceLabel->text(), "余额: 1000.00");
}

TEST_F(BalanceTest, PagesOfTenAndTheFooterRule) {
  struct Case {
    int lines;
    std::vector<size_t> shown;        // lines kept after each page
    std::vector<bool> footerHidden;   // after each page
  };
  // The first page leaves the footer showing even when it is short or empty; after that, a page
  // with fewer than ten lines hides it. With 13 lines, page two brings 3 and the footer goes. With
  // 20, page two is full, so it takes an empty third page to find the end.
  const Case cases[] = {
      {0, {0, 0}, {false, true}},
      {10, {10, 10}, {false, true}},
      {13, {10, 13}, {false, true}},
      {20, {10, 20, 20}, {false, false, true}},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lines);
    navi->popToRootViewControllerAnimated(false);
    // A new member for each case keeps the lines of one case out of the next.
    auto* d = openStatement("99031" + std::to_string(n++), c.lines);
    ASSERT_TRUE(d);
    for (size_t page = 0; page < c.shown.size(); ++page) {
      // Page one was already loaded when the statement opened, so only later pages pull the
      // footer.
      if (page > 0) loadMore(d);
      EXPECT_EQ(d->dataArray.size(), c.shown[page]) << "page " << page + 1;
      EXPECT_EQ(d->footer()->hidden, c.footerHidden[page]) << "page " << page + 1;
      EXPECT_EQ(gateway.lastBody(service::kQueryFlow)["pageNum"], kit::Value(static_cast<int>(page + 1)));
    }
  }
}

TEST_F(BalanceTest, AFailedPageIsAskedForAgain) {
  auto* d = openStatement("990320", 25);
  gateway.rule(service::kQueryFlow, "drop");
  loadMore(d);
  EXPECT_EQ(d->dataArray.size(), 10u);
  // The second failure is of another kind: the gateway answers, but with an error code, and its
  // message must reach the user. The lines already loaded must survive both kinds.
  gateway.rule(service::kQueryFlow, "code", kit::Value::object({{"responseCode", "sys02"}, {"responseMsg", "系统繁忙"}}));
  loadMore(d);
  EXPECT_TRUE(waitToast(d->view().get(), "系统繁忙"));
  EXPECT_EQ(d->dataArray.size(), 10u);
  gateway.control(kit::Value::object({{"rules", kit::Value::array()}}));
  loadMore(d);
  EXPECT_EQ(d->dataArray.size(), 20u);
  EXPECT_EQ(gateway.lastBody(service::kQueryFlow)["pageNum"], kit::Value(2));
  EXPECT_EQ(d->offset, 2);
}

TEST_F(BalanceTest, TheFilterAsksAgainFromPageOne) {
  auto* d = openStatement("990330", 13);
  ASSERT_TRUE(driver.tap(d->naviView->viewWithTag(AccountDetailViewController::kTitleButtonTag)));
  driver.finishAnimations();
  EXPECT_TRUE(d->panelOpen());
  EXPECT_FALSE(d->view()->viewWithTag(AccountDetailViewController::kDimTag)->hidden);
  // The row already chosen: nothing is sent, the panel stays.
  const size_t before = gateway.requests(service::kQueryFlow).size();
  ASSERT_TRUE(driver.tapText("全部"));
  settle();
  EXPECT_TRUE(d->panelOpen());
  EXPECT_EQ(gateway.requests(service::kQueryFlow).size(), before);
  ASSERT_TRUE(driver.tapText("收入"));
  ASSERT_TRUE(waitRequests(service::kQueryFlow, before + 1));
  waitFor([&] { return !busy(d); });
  settle(std::chrono::milliseconds(100));
  driver.finishAnimations();
  EXPECT_FALSE(d->panelOpen());
  const kit::Value body = gateway.lastBody(service::kQueryFlow);
  EXPECT_EQ(body["type"], kit::Value(1));
  EXPECT_EQ(body["pageNum"], kit::Value(1));
  // Without this check an empty list would pass the loop below without testing a single line.
  ASSERT_FALSE(d->dataArray.empty());
  for (auto& line : d->dataArray) EXPECT_EQ(line.type, 1);
}

// A statement opened before any account query asks for the accounts first
// and lists the available funds; a member who has opened no account is told
// so instead of being left with an empty list.
TEST_F(BalanceTest, AStatementWithoutAnAccountFindsItOrSaysThereIsNone) {
  struct Case {
    const char* member;
    bool hasAccounts;
  } cases[] = {{"990201", true}, {"990202", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.member);
    kit::Value doc = kit::Value::object({{"signatureKey", std::string("key-") + c.member},
                                         {"cipherKey", std::string("cipher-") + c.member}});
    if (c.hasAccounts)
      doc.set("accounts", kit::Value::array({kit::Value::object({{"id", 811}, {"type", 1}, {"cents", 500}}),
                                             kit::Value::object({{"id", 812}, {"type", 2}, {"cents", 0}})}));
    gateway.addMember(c.member, doc);
    ASSERT_TRUE(initialiseMember(c.member));
    state().naviController = navi;
    // The log is compared with its length at this point, since the previous case may have left
    // statement requests in it.
    const size_t flowsBefore = gateway.requests(service::kQueryFlow).size();
    auto detail = std::make_shared<AccountDetailViewController>();
    WalletScreens::push(detail);
    driver.finishAnimations();
    ASSERT_TRUE(waitRequests(service::kQueryAccount, 1));
    if (c.hasAccounts) {
      ASSERT_TRUE(waitRequests(service::kQueryFlow, flowsBefore + 1));
      // Of the two accounts, 811 is the one of type 1. The screen was given neither an id nor a
      // title, so both come from the account query.
      EXPECT_EQ(gateway.lastBody(service::kQueryFlow)["accountId"], kit::Value(811));
      EXPECT_EQ(detail->detailStr, "可用余额明细");
    } else {
      EXPECT_TRUE(waitToast(detail->view().get(), AccountDetailViewController::kNoAccountText));
      EXPECT_EQ(gateway.requests(service::kQueryFlow).size(), flowsBefore);
    }
    navi->popToRootViewControllerAnimated(false);
    driver.finishAnimations();
    driver.advance(2);
  }
}

}  // namespace
}  // namespace wallet
