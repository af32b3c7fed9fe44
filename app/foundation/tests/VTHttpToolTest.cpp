// The request helpers against the stand-in API server: which records reach the
// callbacks for each reply, the reply codes as JSON texts and numbers, refusals,
// replies that are not JSON, and transport failures.
#include <gtest/gtest.h>

#include "app/foundation/VTHttpTool.h"
#include "app/foundation/tests/ApiStandIn.h"
#include "kit/net/Reachability.h"

namespace app {
namespace {

// What a VTHttpTool call delivered.
template <class T>
struct Result {
  // Counters instead of flags, so that a callback that fires twice is seen by checks such as
  // successes == 1.
  int successes = 0, failures = 0;
  // Keeps its default when the call fails, so tests look at successes, or at what value holds,
  // before relying on it.
  T value{};
  std::string text;
  bool done() const { return successes + failures > 0; }
};

// run() starts a request and waits for its outcome; succeed() and failed() make the two callbacks
// that write it into a Result. Tests then check the Result and, through the server's journal, the
// request that was sent.
class VTHttpToolTest : public testing::ApiTest {
 protected:
  template <class T>
  std::function<void(const T&)> succeed(Result<T>& r) {
    // Holds r by reference, so the Result has to live until the callback has run. run() sees to
    // that by waiting before it returns.
    return [&r](const T& v) {
      ++r.successes;
      r.value = v;
    };
  }
  template <class T>
  VTHttpTool::Failure failed(Result<T>& r) {
    return [&r](const std::string& t) {
      ++r.failures;
      r.text = t;
    };
  }
  // T must be named by the caller, since it can't be deduced from start. The wait ends on either
  // callback, so a refused request returns as promptly as a successful one.
  template <class T, class Start>
  Result<T> run(Start start) {
    Result<T> r;
    start(r);
    waitFor([&] { return r.done(); });
    return r;
  }
  // Only type varies between tests: "1" asks for teachers, "2" for courses.
  Result<VTHttpTool::AttentionList> attention(const std::string& type) {
    return run<VTHttpTool::AttentionList>([&](auto& r) {
      VTHttpTool::getAttentionListWithParam(
          {{"action", "get_my_interest_list"}, {"uid", "10086"}, {"type", type}, {"limit", "0,5"}}, succeed(r),
          failed(r));
    });
  }
};

TEST_F(VTHttpToolTest, FollowListsReadTheRecordsOfTheirType) {
  const auto teachers = attention("1");
  ASSERT_EQ(teachers.successes, 1);
  // get_if gives null when the variant holds another record type, so the pointer is asserted
  // before use.
  const auto* t = std::get_if<std::vector<VTAttentionTeacherListResult>>(&teachers.value);
  ASSERT_TRUE(t);
  ASSERT_EQ(t->size(), 1u);
  EXPECT_EQ((*t)[0].teacher_id, "501");

  const auto courses = attention("2");
  const auto* c = std::get_if<std::vector<VTAttentionCourseListResult>>(&courses.value);
  ASSERT_TRUE(c);
  ASSERT_EQ(c->size(), 1u);
  EXPECT_EQ(*(*c)[0].countclasstime, 12);

  const auto journal = server.journal();
  ASSERT_EQ(journal.size(), 2u);
  // The fields go out in the order they were given, and the comma of "0,5" is percent-encoded as
  // %2C.
  EXPECT_EQ(testing::ApiStandIn::rawBody(journal[0]), "action=get_my_interest_list&uid=10086&type=1&limit=0%2C5");
}

TEST_F(VTHttpToolTest, FollowListOfAnUnknownTypeReportsFailure) {
  // Exactly one failure and no success: an unknown type must still answer the caller, or run()
  // would have nothing to wait for.
  const auto r = attention("3");
  EXPECT_EQ(r.successes, 0);
  ASSERT_EQ(r.failures, 1);
  EXPECT_EQ(r.text, "获取关注列表失败");
}

TEST_F(VTHttpToolTest, FollowListReplies) {
  struct Case {
    const char* name;
    const char* body;
    int successes;
    const char* failureText;
    bool list;
  };
  // The code is accepted as "1" or 1. In the third row a single element without countclasstime
  // costs the whole course list, although the call still counts as a success. A refusal gives the
  // fixed text, not the server's msg.
  const Case cases[] = {
      {"code as text", R"({"code":"1","data":[{"countclasstime":"2"}]})", 1, "", true},
      {"code as number", R"({"code":1,"data":[{"countclasstime":2}]})", 1, "", true},
      {"one element lacks countclasstime", R"({"code":1,"data":[{"countclasstime":2},{"course_id":"9"}]})", 1, "",
       false},
      {"refused", R"({"code":"0","msg":"请先登录"})", 0, "获取关注列表失败", false},
      {"not JSON", "<html>oops</html>", 0, "获取关注列表失败", false},
  };
  for (const auto& c : cases) {
    // Replaces the canned answer for this path and action, so each pass sees its own body.
    server.reply("/api_v6/user_api.php", "get_my_interest_list", c.body);
    const auto r = attention("2");
    EXPECT_EQ(r.successes, c.successes) << c.name;
    EXPECT_EQ(r.text, c.failureText) << c.name;
    EXPECT_EQ(std::holds_alternative<std::vector<VTAttentionCourseListResult>>(r.value), c.list) << c.name;
  }
  // A 502 gives a different text from a refused or unreadable reply, so callers can tell a server
  // error from those.
  server.rule(kit::Value::object({{"path", "/api_v6/user_api.php"}, {"mode", "status"}, {"status", 502}}));
  EXPECT_EQ(attention("2").text, "服务器异常");
}

TEST_F(VTHttpToolTest, HomeStoreListComesFromTheSearchHost) {
  const auto r = run<std::optional<VTHomeStoreListResult>>([&](auto& r) {
    VTHttpTool::getHomeRecommendStoreListWithParam(VTHomeStoreListParam::paramWithNewpic("1", "1", "0"),
                                                   succeed(r), failed(r));
  });
  ASSERT_EQ(r.successes, 1);
  ASSERT_TRUE(r.value);
  ASSERT_TRUE(r.value->school_list);
  ASSERT_EQ(r.value->school_list->data.size(), 2u);
  EXPECT_EQ(r.value->school_list->data[0].sid, "7");
  EXPECT_EQ(r.value->school_list->data[0].room_type[0].price_weekend, "80");
  EXPECT_EQ(r.value->teacher_recommend.at(0).teacher_id, "501");

  const auto journal = server.journal();
  ASSERT_EQ(journal.size(), 1u);
  EXPECT_EQ(journal[0]["path"].textOr(""), "/dubboServiceConsumer/redis/findClassroom_api.action");
  // (The journal is read back with its keys sorted; the order on the wire is the GET test's of AFServer.)
  EXPECT_EQ(journal[0]["query"].toJson(), R"({"apiv":"api_v6","is_ios":"1","is_test":"0","newpic":"1"})");

  // Here the server's own msg reaches the failure callback, unlike the follow lists with their
  // fixed text. The action is left empty because this request carries none.
  server.reply("/dubboServiceConsumer/redis/findClassroom_api.action", "", R"({"code":"2","msg":"维护中"})");
  const auto refused = run<std::optional<VTHomeStoreListResult>>([&](auto& r) {
    VTHttpTool::getHomeRecommendStoreListWithParam(VTHomeStoreListParam::paramWithNewpic("1", "1", "0"),
                                                   succeed(r), failed(r));
  });
  EXPECT_EQ(refused.text, "维护中");
}

TEST_F(VTHttpToolTest, AllStoresPages) {
  // Sends the same request for page 2 with 10 rows each time; what changes between calls is the
  // reply. Code 0 delivers a list, -1 a success without one, and 5 a failure with the server's
  // msg.
  auto page = [&] {
    return run<std::optional<VTSchoolList>>([&](auto& r) {
      VTHttpTool::getMoreSchoolListWithDistID("", "0", "116.48", "", 2, 10, succeed(r), failed(r));
    });
  };
  const auto demo = page();
  ASSERT_EQ(demo.successes, 1);
  ASSERT_TRUE(demo.value);
  // Success is code 0 for this call, where the follow lists and store details use 1.
  EXPECT_EQ(demo.value->code, "0");
  ASSERT_EQ(demo.value->data.size(), 2u);
  EXPECT_EQ(demo.value->data[1].distances, "11.8");
  // No district and no latitude: those keys are left out; newpic is always "1".
  EXPECT_EQ(server.journal().at(0)["query"].toJson(), R"({"lng_g":"116.48","newpic":"1","page":"2","rows":"10"})");

  const std::string path = "/dubboServiceConsumer/school/moreSchool.action";
  server.reply(path, "", R"({"code":-1,"msg":"没有更多"})");
  const auto none = page();
  // Code -1 counts as success with no value, so reaching the end of the pages is not reported as
  // an error.
  EXPECT_EQ(none.successes, 1);
  EXPECT_FALSE(none.value);

  server.reply(path, "", R"({"code":0,"msg":"","obj":[]})");
  const auto empty = page();
  // An empty obj array still gives a list, just one without entries. Callers can tell this from
  // the missing value of code -1.
  ASSERT_TRUE(empty.value);
  EXPECT_TRUE(empty.value->data.empty());

  server.reply(path, "", R"({"code":5,"msg":"参数错误"})");
  EXPECT_EQ(page().text, "参数错误");
}

TEST_F(VTHttpToolTest, StoreDetailTakesTheFirstStoreOfData) {
  auto detail = [&] {
    return run<std::optional<VTSchoolDetail>>([&](auto& r) {
      VTHttpTool::getSchoolDetailWithParam(VTSchoolDetailParam::paramWithSid("7", "1", "1"), succeed(r), failed(r));
    });
  };
  const auto demo = detail();
  ASSERT_TRUE(demo.value);
  EXPECT_EQ(demo.value->name, "朝阳琴房");
  EXPECT_EQ(testing::ApiStandIn::rawBody(server.journal().at(0)), "action=school_single&is_ios=1&newpic=1&sid=7");

  // An empty array and an object in place of the array both have no first element to take. Each is
  // a success without a store, not a failure.
  for (const char* body : {R"({"code":1,"data":[]})", R"({"code":"1","data":{"id":"7"}})"}) {
    server.reply("/api_v6/classroom_api.php", "school_single", body);
    const auto r = detail();
    EXPECT_EQ(r.successes, 1) << body;
    EXPECT_FALSE(r.value) << body;
  }
}

TEST_F(VTHttpToolTest, ReachabilityFollowsTheSharedMonitor) {
  // The monitor is shared by the whole process, so the earlier one is kept and put back at the
  // end. The checks between are EXPECT, which don't leave the test early and skip that step.
  auto previous = kit::net::ReachabilityMonitor::sharedMonitor();
  auto monitor = std::make_shared<kit::net::ManualReachabilityMonitor>();
  kit::net::ReachabilityMonitor::setShared(monitor);
  monitor->setStatus(kit::net::ReachabilityStatus::NotReachable);
  EXPECT_FALSE(VTHttpTool::netIsReachable());
  // A mobile connection counts as reachable, not just Wi-Fi.
  monitor->setStatus(kit::net::ReachabilityStatus::ReachableViaWWAN);
  EXPECT_TRUE(VTHttpTool::netIsReachable());
  kit::net::ReachabilityMonitor::setShared(previous);
}

// ---- VTRequest

TEST_F(VTHttpToolTest, TeacherProfileByReplyCode) {
  // Passes no failure callback, so the wait ends only when a reply is delivered. That includes
  // bodies that are not JSON, as the last case shows.
  auto info = [&] {
    VTTeacherInfoReply out;
    int calls = 0;
    VTRequest::getTeacherInfo({{"action", "get_teacher_info"}, {"uid", "501"}},
                              [&](const VTTeacherInfoReply& r) {
                                out = r;
                                ++calls;
                              },
                              nullptr);
    waitFor([&] { return calls > 0; });
    return out;
  };
  const auto full = info();
  EXPECT_EQ(full.code.intOr(0), 1);
  EXPECT_EQ(full.legalName, "李晓明");
  // The tags come in two forms, plain texts and records, and both must have two entries.
  EXPECT_EQ(full.tagTexts, (std::vector<std::string>{"钢琴", "乐理"}));
  ASSERT_TRUE(full.tags);
  EXPECT_EQ(full.tags->size(), 2u);
  ASSERT_TRUE(full.pics);
  EXPECT_EQ(full.pics->at(0).id, "88");

  // With code 11018 the name and avatar are read from the top level and data is left aside: it
  // says sex "1" and has a mien entry, yet the result has sex "0" and no pics. tagTexts stays
  // unset while tags is set but empty.
  server.reply("/api_v6/user_api.php", "get_teacher_info",
               R"({"code":11018,"msg":"资料未完善","real_name":"李晓明","avatar":"a.jpg","data":{"sex":"1","mien":[{"id":1}]}})");
  const auto incomplete = info();
  EXPECT_EQ(incomplete.legalName, "李晓明");
  EXPECT_EQ(incomplete.avatar, "a.jpg");
  EXPECT_EQ(incomplete.sex, "0");
  EXPECT_EQ(incomplete.info, "");
  EXPECT_FALSE(incomplete.pics);
  EXPECT_FALSE(incomplete.tagTexts);
  ASSERT_TRUE(incomplete.tags);
  EXPECT_TRUE(incomplete.tags->empty());

  server.reply("/api_v6/user_api.php", "get_teacher_info", R"({"code":"1","data":{"tags":""}})");
  const auto noTags = info();
  // With code 1, a tags value that is a text and no array gives an empty list. That differs from
  // the unset tagTexts of code 11018.
  ASSERT_TRUE(noTags.tagTexts);
  EXPECT_TRUE(noTags.tagTexts->empty());

  server.reply("/api_v6/user_api.php", "get_teacher_info", "not json");
  const auto garbled = info();
  // A null code is how a caller recognises a body that could not be parsed, since the normal
  // callback runs for it too.
  EXPECT_TRUE(garbled.code.isNull());
  EXPECT_FALSE(garbled.legalName);
}

TEST_F(VTHttpToolTest, TeacherTabDataSkipsWhatIsNoArray) {
  server.reply("/api_v6/teacher_api.php", "get_teacher_index_list",
               R"({"code":"1","msg":"ok","data":{"special":{"id":1},"teacher":{"organization":[{"id":5}],"personal":[{"id":6},{"id":7}]}}})");
  // specials starts at 99 because 0 is the expected result; starting at 0 would hide a value that
  // was never assigned. The other two expect non-zero sizes and can start at 0.
  size_t specials = 99, organization = 0, personal = 0;
  int calls = 0;
  VTRequest::getTeacherMainData(
      {{"action", "get_teacher_index_list"}},
      [&](const kit::Value& code, const std::string& msg, const auto& s, const auto& o, const auto& p) {
        ++calls;
        EXPECT_EQ(code.textOr(""), "1");
        EXPECT_EQ(msg, "ok");
        specials = s.size();
        organization = o.size();
        personal = p.size();
        // The id is the number 7 in the reply and the text "7" in the record.
        EXPECT_EQ(p.at(1).teacherId, "7");
      },
      nullptr);
  waitFor([&] { return calls > 0; });
  // special is an object here, so it counts as no entries, while the two lists beside it are still
  // read in full.
  EXPECT_EQ(specials, 0u);
  EXPECT_EQ(organization, 1u);
  EXPECT_EQ(personal, 2u);
}

TEST_F(VTHttpToolTest, FollowPassesCodeAndMessageOnAndTransportFailuresCallFail) {
  kit::Value code;
  std::string msg;
  int completes = 0, fails = 0;
  // The counters are shared by both calls to follow(), so the final checks cover the two requests
  // together.
  auto follow = [&] {
    VTRequest::focusWithParam(VTFocusModel::modelWithAction("interest", 10086, 501, 1),
                              [&](const kit::Value& c, const std::string& m) {
                                ++completes;
                                code = c;
                                msg = m;
                              },
                              [&] { ++fails; });
  };
  follow();
  waitFor([&] { return completes + fails > 0; });
  EXPECT_EQ(code, kit::Value(1));
  EXPECT_EQ(msg, "关注成功");
  // The model's 10086, 501 and 1 go out as uid, detail_id and type, in that order after the
  // action.
  EXPECT_EQ(testing::ApiStandIn::rawBody(server.journal().at(0)), "action=interest&uid=10086&detail_id=501&type=1");

  server.rule(kit::Value::object({{"path", "/api_v6/common_api.php"}, {"mode", "drop"}}));
  follow();
  // Waits on fails alone: completes is already 1 from the first call, so waiting on the sum would
  // return at once.
  waitFor([&] { return fails > 0; });
  // Still 1, so the dropped request reached the failure callback without also running the normal
  // one.
  EXPECT_EQ(completes, 1);
  EXPECT_EQ(fails, 1);
}

TEST_F(VTHttpToolTest, MemberListIsEmptyUnlessCodeIsOne) {
  struct Case {
    const char* body;
    size_t members;
  };
  // Two members need both code 1 and an array. The second row has an object as data; the third
  // holds a usable record, which is ignored because of its code.
  const Case cases[] = {{R"({"code":1,"data":[{"id":"1"},{"id":"2"}]})", 2},
                        {R"({"code":"1","data":{"id":"1"}})", 0},
                        {R"({"code":"3","msg":"无权限","data":[{"id":"1"}]})", 0}};
  for (const auto& c : cases) {
    server.reply("/api_v6/user_api.php", "organization_members", c.body);
    // Starts at 99, since two of the cases expect 0 and an unassigned value must not pass for it.
    size_t members = 99;
    int calls = 0;
    VTRequest::getMemberList({{"action", "organization_members"}, {"uid", "10086"}},
                             [&](const auto& m, const kit::Value&, const std::string&) {
                               members = m.size();
                               ++calls;
                             },
                             nullptr);
    waitFor([&] { return calls > 0; });
    EXPECT_EQ(members, c.members) << c.body;
  }
}

}  // namespace
}  // namespace app
