// The discovery lists share one paging rule: a pull to refresh outranks a
// load-more in flight, whichever of their replies the stand-in lets land
// first (PagingOrders.h), for the course list, the more-teachers list and the
// all-stores list.
#include <gtest/gtest.h>

#include "app/discovery/VTCourseListViewController.h"
#include "app/discovery/VTMoreSchoolListVC.h"
#include "app/discovery/VTMoreTeacherListViewController.h"
#include "app/discovery/tests/PagingOrders.h"
#include "app/discovery/tests/VTCourseMainViewControllerTestSupport.h"
#include "app/discovery/tests/VTHomeViewControllerTestSupport.h"
#include "kit/ui/ProgressOverlay.h"

namespace app {
namespace {

// A script rule per reply: answered in the order the requests arrive, each after its delay.
kit::Value rulesFor(const std::string& path, const std::string& action,
                    const std::vector<std::pair<std::string, int>>& replies) {
  kit::Value rules = kit::Value::array();
  for (const auto& [body, delay] : replies) {
    // Each rule is spent after one request ("times" 1), so two replies answer two successive
    // requests: with {A, 1500}, {B, 0} the first request gets A after 1500 ms and the second gets
    // B at once, which lets B land first.
    kit::Value rule = kit::Value::object(
        {{"path", path}, {"mode", "status"}, {"status", 200}, {"body", body}, {"delay_ms", delay}, {"times", 1}});
    // An empty action leaves the field out, so the rule names the path alone, as the stores list
    // needs.
    if (!action.empty()) rule.set("action", action);
    rules.append(rule);
  }
  return kit::Value::object({{"rules", rules}});
}

std::string page(const std::string& prefix, const std::string& idKey, int first, int count, const std::string& suffix) {
  std::string rows;
  // The ids are JSON strings counting up from first: first 500 and count 5 give "500" to "504".
  // The comma goes before each row but the first, so a count of 0 still leaves a valid empty array
  // between prefix and suffix.
  for (int i = 0; i < count; ++i)
    rows += (i ? "," : "") + std::string(R"({")") + idKey + R"(":")" + std::to_string(first + i) + R"(","name":"n"})";
  return prefix + rows + suffix;
}

class CourseAndTeacherPaging : public testing::DiscoveryScreenTest {
 protected:
  // Opens a list screen on the stack and waits for its first page.
  template <class Screen>
  std::shared_ptr<Screen> open(std::shared_ptr<Screen> list, const std::string& path, const std::string& action,
                               const std::string& firstPage) {
    // The reply is scripted before the push, because opening the screen sends the first request.
    // The check is an EXPECT since a fatal ASSERT cannot be used in a function that returns a
    // value.
    EXPECT_TRUE(api.control(rulesFor(path, action, {{firstPage, 0}})));
    show(std::make_shared<VTBaseViewController>());
    push(list);
    // The result of the wait is not checked here; a first page that never landed fails
    // runPagingOrders' opening comparison of the shown ids.
    waitFor([&] { return !list->paging->inFlight(); });
    return list;
  }
  // The probe keeps a reference to the paging and the fixture's this, so the caller must hold the
  // list for as long as the probe is used.
  testing::PagedListProbe probe(kit::ui::ListPaging& paging, const std::string& path, const std::string& action,
                                std::function<std::vector<std::string>()> ids, std::function<std::string(int)> full) {
    testing::PagedListProbe p;
    p.paging = [&paging]() -> kit::ui::ListPaging& { return paging; };
    p.shownIds = std::move(ids);
    p.fullPage = std::move(full);
    p.script = [this, path, action](const auto& replies) { return api.control(rulesFor(path, action, replies)); };
    p.sent = [this, action] { return api.requests(action).size(); };
    // back() needs a journalled request; runPagingOrders asks only after its load-mores have gone
    // out.
    p.lastPageAsked = [this, action] { return api.requests(action).back()["limit"].textOr(""); };
    // Goes with the five-row pages that both tests build; another page size would change this text
    // and their row counts together.
    p.secondPage = "5,5";
    p.waitFor = [this](const std::function<bool()>& c) { return waitFor(c); };
    return p;
  }
};

TEST_F(CourseAndTeacherPaging, CourseListRefreshOutranksALoadMoreInEveryOrder) {
  const std::string path = "/api_v6/course_api.php", action = "get_course_list";
  // Five rows must equal the list's page size, as runPagingOrders expects the ids "1" to
  // pageSize() after opening.
  auto full = [](int first) {
    return page(R"({"code":"1","data":{"school":[],"course":[)", "id", first, 5, "]}}");
  };
  // Declared outside the opener so that the list outlives the call that creates it; the next
  // order's assignment replaces it once the earlier probe is gone.
  std::shared_ptr<VTCourseListViewController> list;
  testing::runPagingOrders([&] {
    list = open(std::make_shared<VTCourseListViewController>(), path, action, full(1));
    return probe(*list->paging, path, action,
                 [&list] {
                   std::vector<std::string> ids;
                   for (const auto& c : list->courseListArray) ids.push_back(c.courseId);
                   return ids;
                 },
                 full);
  });
}

TEST_F(CourseAndTeacherPaging, TeacherListRefreshOutranksALoadMoreInEveryOrder) {
  const std::string path = "/api_v6/teacher_api.php", action = "get_teacher_list";
  auto full = [](int first) { return page(R"({"code":1,"data":[)", "id", first, 5, "]}"); };
  std::shared_ptr<VTMoreTeacherListViewController> list;
  testing::runPagingOrders([&] {
    auto screen = std::make_shared<VTMoreTeacherListViewController>();
    // Set before open pushes the screen, so the title is in place when the first page is
    // requested.
    screen->viewControllerTitle = VTMoreTeacherListViewController::kPersonalTitle;
    list = open(screen, path, action, full(1));
    return probe(*list->paging, path, action,
                 [&list] {
                   std::vector<std::string> ids;
                   for (const auto& t : list->teacherArray) ids.push_back(t.teacherId);
                   return ids;
                 },
                 full);
  });
}

class StoresPaging : public hometesting::HomeScreenTest {};

TEST_F(StoresPaging, AllStoresRefreshOutranksALoadMoreInEveryOrder) {
  const std::string path = "/dubboServiceConsumer/school/moreSchool.action";
  // The row count follows the list's own constant, so a changed page size needs no edit here.
  // Success is code 0 in this reply, not 1 as in the course and teacher ones.
  auto full = [](int first) {
    std::string rows;
    for (int i = 0; i < VTMoreSchoolListVC::kPageSize; ++i)
      rows += (i ? "," : "") + std::string(R"({"id":")") + std::to_string(first + i) + R"(","name":"店"})";
    return R"({"code":0,"msg":"","obj":[)" + rows + "]}";
  };
  std::shared_ptr<VTMoreSchoolListVC> list;
  testing::runPagingOrders([&] {
    // postControl may yield no result within the limit; value_or(false) counts that as a failed
    // script.
    EXPECT_TRUE(api.postControl(rulesFor(path, "", {{full(1), 0}}), testing::kWaitLimit).value_or(false));
    show(std::make_shared<VTBaseViewController>());
    list = std::make_shared<VTMoreSchoolListVC>();
    nav->pushViewController(list, false);
    driver.finishAnimations();
    waitFor([&] { return !list->paging->inFlight(); });
    testing::PagedListProbe p;
    // These closures run after the opener has returned, so what they capture by reference must
    // belong to the test body, as list does, and not to the opener.
    p.paging = [&]() -> kit::ui::ListPaging& { return *list->paging; };
    p.shownIds = [&] {
      std::vector<std::string> ids;
      for (const auto& s : list->moreSchoolListArray) ids.push_back(s.sid);
      return ids;
    };
    p.fullPage = full;
    p.script = [this, path](const auto& replies) {
      return api.postControl(rulesFor(path, "", replies), testing::kWaitLimit).value_or(false);
    };
    // With no action to tell requests apart, the journal is looked up by path.
    p.sent = [this, path] { return api.requests(path).size(); };
    p.lastPageAsked = [this, path] { return api.requests(path).back()["query"]["page"].textOr(""); };
    // This list asks by page number in the query, not by a row range such as "5,5".
    p.secondPage = "2";
    p.waitFor = [this](const std::function<bool()>& c) { return waitFor(c); };
    return p;
  });
}

}  // namespace
}  // namespace app
