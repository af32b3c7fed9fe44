#pragma once
// The paging rule of a list, driven against the API stand-in in every order of
// a pull to refresh and a load-more: the stand-in holds one of the two replies
// back (a delayed reply), so that the older request's page lands after the
// refresh's, or before it while the refresh is still out. Whichever lands
// first, the list ends with the refreshed first page alone (never emptied
// while the pull runs, never with the older page in it), and its next
// load-more asks for the second page again. Shared by the discovery lists'
// tests; main thread only.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "kit/foundation/RunLoop.h"
#include "kit/ui/RefreshControls.h"

namespace app::testing {

// What the orders need of one list, opened afresh for each order with its
// first page (the rows "1" to the page size) shown.
struct PagedListProbe {
  std::function<kit::ui::ListPaging&()> paging;
  // The ids of the rows shown, in order.
  std::function<std::vector<std::string>()> shownIds;
  // A reply holding a full page whose ids count up from `first`.
  std::function<std::string(int first)> fullPage;
  // Answers the list's next requests, in their order of arrival, with these
  // bodies, each after its delay in milliseconds.
  std::function<bool(const std::vector<std::pair<std::string, int>>& replies)> script;
  // Requests of the list journalled by the stand-in so far.
  std::function<size_t()> sent;
  // The page field of the last request ("limit" "5,5", "page" "2"...).
  std::function<std::string()> lastPageAsked;
  std::string secondPage;  // the page field that asks for the second page
  std::function<bool(const std::function<bool()>&)> waitFor;
};

inline std::vector<std::string> idsFrom(int first, int count) {
  std::vector<std::string> ids;
  for (int i = 0; i < count; ++i) ids.push_back(std::to_string(first + i));
  return ids;
}

// Runs the main loop until the stand-in's journal (a file, which posts no
// event) shows the condition, looking again every few milliseconds; bounded.
inline bool pollStandIn(const std::function<bool()>& condition) {
  constexpr auto kLook = std::chrono::milliseconds(10);
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= limit) return false;
    kit::RunLoop::main().runUntil([] { return false; }, kLook);
  }
  return true;
}

// open: the list with its first page shown.
inline void runPagingOrders(const std::function<PagedListProbe()>& open) {
  // The page after the first holds the ids from 1000, the refreshed first page those from 500.
  constexpr int kSecondPage = 1000, kRefreshed = 500;
  // Milliseconds a reply is held back: the quick one still lands after the
  // pull has gone out, the held one after the quick one.
  constexpr int kHeld = 1500, kQuick = 500;
  const struct {
    const char* name;
    int moreDelay, refreshDelay;
  } orders[] = {
      {"the older load-more's page lands after the refresh's", kHeld, 0},
      {"the older load-more's page lands while the refresh is out", kQuick, kHeld},
  };
  for (const auto& order : orders) {
    SCOPED_TRACE(order.name);
    PagedListProbe list = open();
    kit::ui::ListPaging& paging = list.paging();
    const long size = paging.pageSize();
    ASSERT_EQ(list.shownIds(), idsFrom(1, static_cast<int>(size)));
    ASSERT_TRUE(list.script({{list.fullPage(kSecondPage), order.moreDelay}, {list.fullPage(kRefreshed), order.refreshDelay}}));

    const size_t before = list.sent();
    paging.footer()->beginRefreshing();  // the user reached the end of the list
    ASSERT_TRUE(pollStandIn([&] { return list.sent() == before + 1; })) << "the load-more reached the stand-in";
    paging.header()->beginRefreshing();  // and pulls to refresh while it loads
    ASSERT_EQ(paging.pagesShown(), 1) << "the load-more's page came before the pull: the stand-in held it too briefly";
    ASSERT_TRUE(pollStandIn([&] { return list.sent() == before + 2; }));
    if (order.refreshDelay > order.moreDelay) {
      ASSERT_TRUE(list.waitFor([&] { return paging.droppedReplies() == 1; }));
      EXPECT_TRUE(paging.inFlight());
      EXPECT_EQ(list.shownIds(), idsFrom(1, static_cast<int>(size))) << "the pull keeps the rows until its page lands";
    }
    ASSERT_TRUE(list.waitFor([&] { return paging.droppedReplies() == 1 && !paging.inFlight(); }));
    EXPECT_EQ(list.shownIds(), idsFrom(kRefreshed, static_cast<int>(size))) << "the refreshed first page alone";
    EXPECT_EQ(paging.pagesShown(), 1);
    EXPECT_FALSE(paging.footer()->hidden);
    EXPECT_FALSE(paging.header()->isRefreshing());

    ASSERT_TRUE(list.script({{list.fullPage(kSecondPage), 0}}));
    paging.footer()->beginRefreshing();
    ASSERT_TRUE(list.waitFor([&] { return !paging.inFlight(); }));
    EXPECT_EQ(list.lastPageAsked(), list.secondPage) << "the next load-more asks for the second page";
    auto expected = idsFrom(kRefreshed, static_cast<int>(size));
    const auto second = idsFrom(kSecondPage, static_cast<int>(size));
    expected.insert(expected.end(), second.begin(), second.end());
    EXPECT_EQ(list.shownIds(), expected);
  }
}

}  // namespace app::testing
