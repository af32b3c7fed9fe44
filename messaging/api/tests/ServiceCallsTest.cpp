// The group, blacklist, history and push-subscription calls, the account
// calls of the login service and the facade's HTTP pass-through, against the
// stand-in's HTTP routes: what each call sends, how its reply is trimmed, and
// the checks that answer before anything is sent.
#include <map>

#include "messaging/api/DormaApi.h"
#include "messaging/api/KChatServiceCalls.h"
#include "messaging/api/tests/FacadeFixture.h"
#include "messaging/api/tests/ServiceOutcome.h"
#include "messaging/wire/WireLog.h"

namespace messaging::api {
namespace {

using testing::Outcome;
using Call = std::function<void(KChatServiceCalls&, Outcome&)>;

// Error code 21 and its text as they appear at the end of an outcome line. The text asks the
// caller to initialise the SDK first.
constexpr const char* kNotInitialised = "21:sdk尚未初始化, 请先初始化sdk";

class ServiceCallsTest : public testing::FacadeFixture {
 protected:
  // Runs one call to its end and returns its outcome as a line, such as "true", "text:r100" or
  // "error:21:...". When completions is given, it receives the number of times the handler ran.
  std::string run(const Call& call, int* completions = nullptr) {
    return testing::runCall(sdk_->serviceCalls(), call, completions);
  }
  // Counts the requests journalled so far, including any made while signing in, so tests compare
  // it with an earlier reading instead of with a fixed number.
  size_t sent() const { return gateway_->journal("room_call").size(); }
  // Returns an empty value when nothing was sent, so lookups on it give their fallbacks instead of
  // calling back() on an empty list.
  kit::Value last() const {
    const auto calls = gateway_->journal("room_call");
    return calls.empty() ? kit::Value() : calls.back();
  }
};

TEST_F(ServiceCallsTest, EachCallSendsItsFieldsAndTrimsItsReply) {
  registered();
  // One row per call. The fields are a subset of what must arrive, so a row may leave out
  // parameters it does not care about, and an empty outcome means the result is not compared.
  struct Case {
    const char* name;
    Call call;
    std::string method, path;
    std::map<std::string, std::string> fields;
    std::string outcome;
  };
  // The rows also pin how arguments map to fields: user lists are joined with commas, a pair of -1
  // hours means no quiet window, the short push form sends 0 to 24, and a missing token travels as
  // the text "(null)". Replies are cut down to a few keys, and member ids keep their JSON type in
  // "members" (10086 stays a number) but become plain text in "user ids".
  const Case cases[] = {
      {"create", [](KChatServiceCalls& c, Outcome& o) { c.createGroupWithCompletionHandler(o.text()); }, "POST",
       "/group/create", {{"props", R"({"related_object_type":"opensdk"})"}}, "text:r100"},
      {"create named",
       [](KChatServiceCalls& c, Outcome& o) { c.groupCreateName("a&b", "desc", 1, o.result()); }, "POST",
       "/group/create", {{"name", "a&b"}, {"intra", "desc"}, {"cat1", "1"}}, R"(ok:{"gid":"r100","name":"a&b"})"},
      {"delete", [](KChatServiceCalls& c, Outcome& o) { c.deleteGroup("g200", o.boolean()); }, "POST", "/group/del",
       {{"gid", "g200"}}, "true"},
      {"add users",
       [](KChatServiceCalls& c, Outcome& o) { c.group_addUser("g200", {"u1", "u2", "u3"}, o.boolean()); }, "POST",
       "/groupuser/add", {{"gid", "g200"}, {"uids", "u1,u2,u3"}}, "true"},
      {"remove users", [](KChatServiceCalls& c, Outcome& o) { c.group_delUser("g200", {"u1"}, o.boolean()); },
       "POST", "/groupuser/del_batch", {{"uids", "u1"}}, "true"},
      {"exit", [](KChatServiceCalls& c, Outcome& o) { c.exitGroup("g200", o.boolean()); }, "POST",
       "/groupuser/del", {{"gid", "g200"}, {"uid", "10086"}}, "true"},
      {"user ids", [](KChatServiceCalls& c, Outcome& o) { c.getGroupUsers("g200", o.texts()); }, "GET",
       "/groupuser/list", {{"gid", "g200"}}, "texts:10086,bob"},
      {"groups", [](KChatServiceCalls& c, Outcome& o) { c.getUserGroupsWithCompletionHandler(o.result()); }, "GET",
       "/group/list", {{"uid", "10086"}, {"showtype", "1"}, {"cat1", "0,1,2"}, {"cat2", "0,1"}, {"cat3", "0"}},
       R"(ok:[{"gid":"g200","name":"team"}])"},
      {"members", [](KChatServiceCalls& c, Outcome& o) { c.groupGetMember("g200", o.result()); }, "GET",
       "/groupuser/list", {{"gid", "g200"}}, R"(ok:[{"id":10086,"role":3},{"id":"bob","role":1}])"},
      {"info", [](KChatServiceCalls& c, Outcome& o) { c.groupGetInfo("g200", o.result()); }, "GET", "/group/show",
       {{"gid", "g200"}}, R"(ok:{"gid":"g200","name":"group g200"})"},
      {"update", [](KChatServiceCalls& c, Outcome& o) { c.groupUpdate("g200", "new", "NULL", 2, o.result()); },
       "POST", "/group/update", {{"gid", "g200"}, {"cat1", "2"}, {"name", "new"}},
       R"(ok:{"cat1":"2","gid":"g200","name":"new"})"},
      {"apply", [](KChatServiceCalls& c, Outcome& o) { c.groupApplyJoinin("g200", "hello", o.boolean()); }, "POST",
       "/groupapply/add", {{"gid", "g200"}}, "true"},
      {"blacklist add", [](KChatServiceCalls& c, Outcome& o) { c.blacklistAddUser("mallory", o.boolean()); },
       "POST", "/graph/blacklist/add", {{"uid", "mallory"}}, "true"},
      {"blacklist delete", [](KChatServiceCalls& c, Outcome& o) { c.blacklistDelUser("mallory", o.boolean()); },
       "POST", "/graph/blacklist/delete", {{"uid", "mallory"}}, "true"},
      {"blacklist", [](KChatServiceCalls& c, Outcome& o) { c.blacklistWithCompletionHandler(o.result()); }, "GET",
       "/graph/blacklist", {{"count", "10"}}, R"(ok:[{"uid":"mallory"}])"},
      {"history of a user",
       [](KChatServiceCalls& c, Outcome& o) { c.getHistoryByUser("carol", 1000, 20, o.result()); }, "POST",
       "/getHistoryMessage",
       {{"uId", "10086"}, {"tId", "carol"}, {"timestamp", "1000"}, {"num", "20"}, {"type", "simple"}}, ""},
      {"history of a group",
       [](KChatServiceCalls& c, Outcome& o) { c.getHistoryByGroup("g200", 1000, 5, o.result()); }, "POST",
       "/getHistoryMessage", {{"type", "group"}, {"tId", "g200"}, {"num", "5"}}, ""},
      {"push without quiet hours",
       [](KChatServiceCalls& c, Outcome& o) { c.deviceRegisterPush("abcd", -1, -1, o.boolean()); }, "POST",
       "/push/ios/subscribe/create", {{"data_type", "63"}, {"user_id", "10086"}, {"device_token", "abcd"}}, "true"},
      {"push whole day", [](KChatServiceCalls& c, Outcome& o) { c.deviceRegisterPush("abcd", o.boolean()); }, "POST",
       "/push/ios/subscribe/create", {{"start_time", "0"}, {"end_time", "24"}}, "true"},
      {"push of no token",
       [](KChatServiceCalls& c, Outcome& o) { c.deviceRegisterPush(std::nullopt, 0, 24, o.boolean()); }, "POST",
       "/push/ios/subscribe/create", {{"device_token", "(null)"}}, "true"},
      {"push info", [](KChatServiceCalls& c, Outcome& o) { c.deviceInfoWithCompletionHandler(o.result()); }, "POST",
       "/push/ios/subscribe/show", {{"user_id", "10086"}}, R"(ok:{"data_type":63,"user_id":"10086"})"},
  };
  for (const auto& c : cases) {
    const size_t before = sent();
    const std::string outcome = run(c.call);
    // Only the two history rows leave the outcome empty; the records themselves are checked in the
    // next test.
    if (!c.outcome.empty()) {
      EXPECT_EQ(outcome, c.outcome) << c.name;
    }
    // Must hold before last() is read, or the checks below would look at the request of an earlier
    // row. It also proves that a call sends exactly one request.
    ASSERT_EQ(sent(), before + 1) << c.name;
    EXPECT_EQ(last()["method"].textOr(""), c.method) << c.name;
    EXPECT_EQ(last()["path"].textOr(""), c.path) << c.name;
    for (const auto& [key, value] : c.fields) EXPECT_EQ(last()["fields"][key].textOr("-"), value) << c.name << " " << key;
  }
}

TEST_F(ServiceCallsTest, OptionalFieldsAndHistoryRecordsArriveAsSent) {
  registered();
  // A missing name and the text "NULL" as description are both treated as not given, so neither is
  // sent, and the reply's name comes back as JSON null.
  EXPECT_EQ(run([](KChatServiceCalls& c, Outcome& o) { c.groupCreateName(std::nullopt, "NULL", 2, o.result()); }),
            R"(ok:{"gid":"r100","name":null})");
  // The raw body shows what the parsed fields cannot: the order of the parameters, the
  // percent-encoding of the JSON in props, and that name and intra are absent instead of empty.
  EXPECT_EQ(last()["raw"].textOr(""), "props=%7B%22related_object_type%22%3A%22opensdk%22%7D&cat1=2")
      << "props then only the category";
  EXPECT_EQ(run([](KChatServiceCalls& c, Outcome& o) { c.deviceRegisterPush("ab", -1, -1, o.boolean()); }), "true");
  // The -1 pair must leave the field out altogether; sending -1 or an empty value would fail here.
  EXPECT_EQ(last()["fields"]["start_time"].textOr("-"), "-");
  const std::string history =
      run([](KChatServiceCalls& c, Outcome& o) { c.getHistoryByUser("carol", 1000, 2, o.result()); });
  EXPECT_NE(history.find("history 1"), std::string::npos) << history;
  EXPECT_NE(history.find("history 2"), std::string::npos) << history;
  // rfind with position 0 is a prefix test. The journal masks the token, so only its "MAuth "
  // scheme can be compared.
  EXPECT_EQ(last()["fields"]["token"].textOr("-").rfind("MAuth ***", 0), 0u) << "the configuration's token";
}

TEST_F(ServiceCallsTest, ServerFailuresAndBadRepliesKeepTheirWords) {
  registered();
  // Each row plants a reply for one path and gives the outcome that the call must derive from it.
  struct Case {
    const char* name;
    std::string path, reply;
    Call call;
    std::string outcome;
  };
  // For the group routes apistatus decides, as number or text: 0 fails, and the message is built
  // from error_code, error and error_zh_CN, here "7: e z". A success without a result makes a
  // boolean call answer plain false with no error. The push routes look at code instead, and there
  // a numeric 200 counts as a failure whose msg is passed on. A result of the wrong shape is a
  // parse error for ids and lists but an empty object for group info.
  const Case cases[] = {
      {"api error", "/group/del",
       R"({"apistatus": 0, "result": {"error_code": 7, "error": "e", "error_zh_CN": "z"}})",
       [](KChatServiceCalls& c, Outcome& o) { c.groupDelete("g200", o.boolean()); },
       "false:21:请求服务器失败, 错误7: e z"},
      {"apistatus as text", "/group/del", R"({"apistatus": "1", "result": {}})",
       [](KChatServiceCalls& c, Outcome& o) { c.groupDelete("g200", o.boolean()); }, "true"},
      {"no result is false", "/groupuser/add", R"({"apistatus": 1})",
       [](KChatServiceCalls& c, Outcome& o) { c.group_addUser("g200", {"u1"}, o.boolean()); }, "false"},
      {"create without gid", "/group/create", R"({"apistatus": 1, "result": {"name": "x"}})",
       [](KChatServiceCalls& c, Outcome& o) { c.createGroupWithCompletionHandler(o.text()); },
       "error:21:请求失败, 解析服务器数据失败"},
      {"roles not a list", "/groupuser/list", R"({"apistatus": 1, "result": {"roles": {}}})",
       [](KChatServiceCalls& c, Outcome& o) { c.getGroupUsers("g200", o.texts()); },
       "error:21:请求失败, 解析服务器数据失败"},
      {"info of a list", "/group/show", R"({"apistatus": 1, "result": [1, 2]})",
       [](KChatServiceCalls& c, Outcome& o) { c.groupGetInfo("g200", o.result()); }, "ok:{}"},
      {"push refused", "/push/ios/subscribe/create", R"({"code": "500", "msg": "no device"})",
       [](KChatServiceCalls& c, Outcome& o) { c.deviceRegisterPush("ab", o.boolean()); },
       "false:21:请求服务器失败, 错误: no device"},
      {"numeric code fails", "/push/ios/subscribe/show", R"({"code": 200, "msg": "m"})",
       [](KChatServiceCalls& c, Outcome& o) { c.deviceInfoWithCompletionHandler(o.result()); },
       "error:21:请求服务器失败, 错误: m"},
      {"no blacklist users", "/graph/blacklist", R"({"apistatus": 1, "result": {}})",
       [](KChatServiceCalls& c, Outcome& o) { c.blacklistWithCompletionHandler(o.result()); }, "ok:none"},
      // History is a SyncResp or a failure: an error page is not "no history".
      {"history error page", "/getHistoryMessage",
       R"(null, "status": 500, "reply_hex": "3c68746d6c3e3530303c2f68746d6c3e")",
       [](KChatServiceCalls& c, Outcome& o) { c.getHistoryByUser("carol", 1000, 20, o.result()); },
       "error:21:请求失败, 解析服务器数据失败"},
      {"group history cut short", "/getHistoryMessage", R"(null, "reply_hex": "0a02703212")",
       [](KChatServiceCalls& c, Outcome& o) { c.getHistoryByGroup("g200", 1000, 5, o.result()); },
       "error:21:请求失败, 解析服务器数据失败"},
      {"no history", "/getHistoryMessage", R"(null, "reply_hex": "0a001200")",
       [](KChatServiceCalls& c, Outcome& o) { c.getHistoryByUser("carol", 1000, 20, o.result()); }, "ok:none"},
  };
  for (const auto& c : cases) {
    // The reply is pasted unquoted into the command's JSON. That lets a row start with null and go
    // on with more keys: null, "status": 500 turns into "reply": null followed by a sibling
    // "status" member. The reply must be planted before the call is run.
    gateway_->control(R"({"command": "http_reply", "path": ")" + c.path + R"(", "reply": )" + c.reply + "}");
    EXPECT_EQ(run(c.call), c.outcome) << c.name;
  }
}

TEST_F(ServiceCallsTest, ArgumentChecksAnswerOnceBeforeAnythingIsSent) {
  registered();
  // Read after signing in, so that only requests made by the refused calls could change the count.
  const size_t before = sent();
  // The ids bob and g20 are refused, while carol and g200 pass in the other tests. Quiet hours are
  // accepted only as a valid pair: -1 with 5 is not taken as "no window", and 25 is past the limit
  // of 24.
  const std::pair<Call, std::string> refused[] = {
      {[](KChatServiceCalls& c, Outcome& o) { c.blacklistAddUser("bob", o.boolean()); },
       "false:21:参数错误, userId参数错误"},
      {[](KChatServiceCalls& c, Outcome& o) { c.blacklistDelUser("", o.boolean()); },
       "false:21:参数错误, userId参数错误"},
      {[](KChatServiceCalls& c, Outcome& o) { c.getHistoryByUser("bob", 1, 5, o.result()); },
       "error:21:参数错误, userId参数错误"},
      {[](KChatServiceCalls& c, Outcome& o) { c.getHistoryByGroup("g20", 1, 5, o.result()); },
       "error:21:参数错误, 群组参数错误"},
      // One hour ahead of the (virtual) wall clock, with a bad size too: the time is named.
      {[](KChatServiceCalls& c, Outcome& o) {
         // The time comes from kit::Clock because the fixture runs on a virtual clock; the system
         // clock could disagree with it. Since the size of 0 is bad as well, the expected message
         // also fixes the order of the checks: time first, then count.
         const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                              kit::Clock::wallClockNow().time_since_epoch()).count();
         c.getHistoryByUser("carol", now + 3600, 0, o.result());
       },
       "error:21:参数错误, 时间戳不能大于当前时间"},
      {[](KChatServiceCalls& c, Outcome& o) { c.getHistoryByGroup("g200", 1, -3, o.result()); },
       "error:21:参数错误, 获取数据的条数不能小于0"},
      {[](KChatServiceCalls& c, Outcome& o) { c.deviceRegisterPush("ab", -1, 5, o.boolean()); },
       "false:21:参数错误, 开始时间,结束时间 必须 => 0 且 <= 24"},
      {[](KChatServiceCalls& c, Outcome& o) { c.deviceRegisterPush("ab", 0, 25, o.boolean()); },
       "false:21:参数错误, 开始时间,结束时间 必须 => 0 且 <= 24"},
      {[](KChatServiceCalls& c, Outcome& o) { c.blockGroup("g200", o.boolean()); },
       "false:21:group blocking is not offered by the service"},
      {[](KChatServiceCalls& c, Outcome& o) { c.unBlockGroup("g200", o.boolean()); },
       "false:21:group blocking is not offered by the service"},
  };
  for (const auto& [call, line] : refused) {
    int completions = 0;
    EXPECT_EQ(run(call, &completions), line);
    // A refusal must complete exactly once. A call that reported the bad argument and then carried
    // on could run its handler a second time.
    EXPECT_EQ(completions, 1) << line;
  }
  // One comparison after the loop covers all rows: none of them may have sent a request.
  EXPECT_EQ(sent(), before);
}

TEST_F(ServiceCallsTest, CallsBeforeSignInSendNothing) {
  // There is no registered() here, unlike in the tests around it. One call from each family is
  // enough to show that the sign-in check comes before the request; the arguments are ones that
  // pass when signed in.
  const Call calls[] = {
      [](KChatServiceCalls& c, Outcome& o) { c.groupDelete("g200", o.boolean()); },
      [](KChatServiceCalls& c, Outcome& o) { c.blacklistAddUser("mallory", o.boolean()); },
      [](KChatServiceCalls& c, Outcome& o) { c.getHistoryByGroup("g200", 1, 5, o.result()); },
      [](KChatServiceCalls& c, Outcome& o) { c.deviceRegisterPush("ab", o.boolean()); },
  };
  for (const auto& call : calls) EXPECT_NE(run(call).find(kNotInitialised), std::string::npos);
  EXPECT_EQ(sent(), 0u);
}

TEST_F(ServiceCallsTest, DeletingAGroupLogsTheConfigurationWithoutItsSecrets) {
  registered();
  std::vector<std::string> lines;
  std::mutex m;
  // The sink writes to locals by reference, so it has to be replaced before this test returns. The
  // mutex is there because lines may be logged from other threads.
  auto previous = wire::setLogSink([&](wire::LogLevel, std::string_view text) {
    std::lock_guard lock(m);
    lines.emplace_back(text);
  });
  EXPECT_EQ(run([](KChatServiceCalls& c, Outcome& o) { c.deleteGroup("g200", o.boolean()); }), "true");
  // Restored before the assertions below, since a failing ASSERT returns early and would leave the
  // sink pointing at destroyed locals.
  wire::setLogSink(previous);
  // The live values are read from the manager, so the search below looks for the secrets actually
  // in use and not for fixed samples.
  const auto fields = transport::KWCoreManager::sharedInstance()->fields();
  std::lock_guard lock(m);
  // Finds the first line that begins with the configuration prefix; other lines logged during the
  // call are passed over.
  const auto line = std::find_if(lines.begin(), lines.end(),
                                 [](const std::string& l) { return l.rfind("------------ [coreManager] ", 0) == 0; });
  ASSERT_NE(line, lines.end());
  EXPECT_NE(line->find("clientId: client-1"), std::string::npos) << *line;
  EXPECT_NE(line->find("secret: <redacted>"), std::string::npos) << *line;
  // encryptKey is wrapped in an optional so that all four entries of the list have the same type.
  for (const auto& secret : {fields.token, fields.accessToken, fields.refreshToken,
                             std::optional<std::string>(fields.encryptKey)}) {
    // A missing secret could not be dereferenced, and an empty one would be found at position 0 of
    // any line, so both are ruled out before the search.
    ASSERT_TRUE(secret && !secret->empty());
    EXPECT_EQ(line->find(*secret), std::string::npos) << *line;
  }
}

// ---- The login service's account calls

TEST_F(ServiceCallsTest, AccountCallsSendTheirFieldsWithoutCredentials) {
  registered();
  // These calls are synchronous: they return the reply text directly, or nothing on failure, so no
  // Outcome is needed. replyPart only has to occur somewhere in that text.
  struct Case {
    std::function<std::optional<std::string>()> call;
    std::string method, path;
    std::map<std::string, std::string> fields;
    std::string replyPart;
  };
  // The & in 138&0 has to be escaped, or the query would split there and the phone would arrive as
  // 138. The journal shows passwords only as a mask with their length, so pw+1 appears as ***(4)
  // and new as ***(3). The password goes out as encrypted_password when registering but as
  // password when resetting, and the last argument of the reset is sent as auth_code.
  const Case cases[] = {
      {[] { return DormaApi::getAuthCode("138&0"); }, "GET", "/register/auth_code", {{"phone", "138&0"}},
       "sent to 138&0"},
      {[] { return DormaApi::registerByPhone("1380", "pw+1", "9876"); }, "POST", "/register/by_phone",
       {{"phone", "1380"}, {"encrypted_password", "***(4)"}, {"auth_code", "9876"}}, "20001"},
      {[] { return DormaApi::resetPasswordNotify("1380"); }, "POST", "/account/reset_password/notify",
       {{"phone", "1380"}}, "sent"},
      {[] { return DormaApi::resetPasswordUpdate("1380", "new", "sig"); }, "POST",
       "/account/reset_password/update", {{"phone", "1380"}, {"password", "***(3)"}, {"auth_code", "sig"}},
       "updated"},
      {[] { return DormaApi::sendRequestWithMethod("POST", "/register/by_phone", "phone=1&auth_code=2"); }, "POST",
       "/register/by_phone", {{"phone", "1"}, {"auth_code", "2"}}, "20001"},
  };
  for (const auto& c : cases) {
    const size_t before = sent();
    const auto reply = c.call();
    ASSERT_TRUE(reply) << c.path;
    EXPECT_NE(reply->find(c.replyPart), std::string::npos) << *reply;
    ASSERT_EQ(sent(), before + 1) << c.path;
    EXPECT_EQ(last()["method"].textOr(""), c.method);
    EXPECT_EQ(last()["path"].textOr(""), c.path);
    for (const auto& [key, value] : c.fields) EXPECT_EQ(last()["fields"][key].textOr("-"), value) << c.path << key;
    // The test is signed in, so a credential would be available; the account calls must still
    // leave it out. The "-" fallback makes a journal entry without this key fail as well.
    EXPECT_EQ(gateway_->journal("http").back()["authorization"].textOr("-"), "") << "no credential";
  }
  const size_t before = sent();
  // A method other than the GET and POST used above is refused without sending anything, which the
  // unchanged count confirms.
  EXPECT_FALSE(DormaApi::sendRequestWithMethod("PUT", "/register/by_phone", "phone=1"));
  EXPECT_EQ(sent(), before);
}

// ---- The facade's pass-through and helpers

TEST_F(ServiceCallsTest, PassThroughAnswersReplyBytesOrTheTransportError) {
  registered();
  Error error;
  // This form takes a path and finds the host itself, while the _url form below needs the complete
  // address.
  auto reply = KChatSDK::sendRequestWithMethod_uri("GET", "/group/show", "gid=g7", {{"X-Extra", "1"}}, 5, &error);
  ASSERT_TRUE(reply) << (error ? error->description : "");
  EXPECT_NE(reply->find("group g7"), std::string::npos) << *reply;
  reply = KChatSDK::sendRequestWithMethod_url(
      "POST", "http://127.0.0.1:" + std::to_string(gateway_->http()) + "/graph/blacklist/add", "uid=x=y", {}, 5,
      &error);
  ASSERT_TRUE(reply);
  // The pair is split at the first equals sign only, so the rest of the body, x=y, arrives whole
  // as the value.
  EXPECT_EQ(last()["fields"]["uid"].textOr(""), "x=y");
  // Nothing is expected to listen on port 1, so the connection fails at once and the transport's
  // own error is handed back.
  EXPECT_FALSE(KChatSDK::sendRequestWithMethod_url("GET", "http://127.0.0.1:1/none", "", {}, 5, &error));
  ASSERT_TRUE(error);
  EXPECT_FALSE(error->description.empty());
}

TEST_F(ServiceCallsTest, ShortRequestsAnswerThroughTheDelegate) {
  registered();
  // Stays unset throughout: the call only reports that the request was started, and its result
  // comes later through the delegate.
  Error untouched;
  // The number 41 is the caller's tag. It comes back in the delegate's lines and is what tells
  // this answer from that of request 42.
  EXPECT_TRUE(sdk_->dormaShortRequest("/group/show", "GET", "gid=g9", 41, 5, std::nullopt, std::nullopt, {},
                                      &untouched));
  // A full address is accepted as well as a path, and its scheme is recognised in upper case. The
  // name "pic" and the four bytes after it become the file part of the form.
  EXPECT_TRUE(sdk_->dormaShortRequest(
      "HTTP://127.0.0.1:" + std::to_string(gateway_->http()) + "/groupapply/add", "POST", "gid=g9", 42, 5, "pic",
      std::string("\x89PNG", 4), {}, &untouched));
  // Both answers arrive on the main loop, in either order, so the loop runs until two have been
  // recorded. If one is missing after 20 seconds, the checks below show which.
  kit::RunLoop::main().runUntil([&] { return delegate_->countPrefix("short:") >= 2; }, std::chrono::seconds(20));
  EXPECT_FALSE(untouched);
  const auto lines = delegate_->lines();
  const auto has = [&](const std::string& part) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; });
  };
  EXPECT_TRUE(has("short:41:ok:")) << delegate_->dump();
  EXPECT_TRUE(has("group g9")) << delegate_->dump();
  EXPECT_TRUE(has("shortProgress:42:100")) << delegate_->dump();
  EXPECT_TRUE(has("short:42:ok:")) << delegate_->dump();
  for (const auto& call : gateway_->journal("room_call")) {
    // The GET for g9 is in the same journal, so only the upload is examined.
    if (call["path"].textOr("") != "/groupapply/add") continue;
    EXPECT_EQ(call["fields"]["gid"].textOr(""), "g9");
    EXPECT_EQ(call["files"]["pic"].intOr(0), 4) << "the file part";
  }
}

TEST_F(ServiceCallsTest, AShortRequestWithoutAnAnswerTimesOutWith504) {
  registered();
  // A listener that never answers.
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // Zero initialisation leaves the port at 0, which lets the system choose a free one;
  // getsockname() reads the choice back for the address below.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), len), 0);
  ASSERT_EQ(listen(fd, 4), 0);
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  // The timeout is 3 seconds and is measured on the virtual clock.
  sdk_->dormaShortRequest("http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/slow", "GET", "", 43, 3,
                          std::nullopt, std::nullopt, {}, nullptr);
  // The condition never holds, so this simply runs the loop for 200 ms to get the request under
  // way before time is moved.
  kit::RunLoop::main().runUntil([] { return false; }, std::chrono::milliseconds(200));
  // Four seconds is just past the timeout of three, so it expires without the test really waiting.
  clock_->advance(std::chrono::seconds(4));
  kit::RunLoop::main().runUntil([&] { return delegate_->countPrefix("timeout:43") > 0; }, std::chrono::seconds(20));
  // The timeout is reported once, with 504, and takes the place of the normal answer: no
  // "short:43" line may appear beside it.
  EXPECT_EQ(delegate_->count("timeout:43:504"), 1u) << delegate_->dump();
  EXPECT_EQ(delegate_->countPrefix("short:43"), 0u);
  // Closed only now, because closing the listener earlier would break the connection and end the
  // request with a different failure.
  close(fd);
}

TEST_F(ServiceCallsTest, FacadeHelpersAnswerFromTheirSources) {
  Error error;
  // A missing password is refused with code 11, while the empty one further down is accepted, so
  // the check is for absence and not for length.
  EXPECT_FALSE(sdk_->kchatResetPassword(std::nullopt, &error));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code, 11);
  EXPECT_EQ(error->description, "password is nil");
  // Cleared so that the next check sees only what the following call sets.
  error.reset();
  EXPECT_TRUE(sdk_->kchatResetPassword("", &error)) << "an empty password is a password";
  EXPECT_FALSE(error);

  EXPECT_FALSE(KChatSDK::kchatGetAuthString(std::nullopt));
  const auto auth = KChatSDK::kchatGetAuthString("user:secret");
  ASSERT_TRUE(auth);
  // 1024 bits are 128 bytes, and at two hex digits each that makes 256 characters.
  EXPECT_EQ(auth->size(), 256u) << "one 1024-bit block in hex";
  EXPECT_EQ(auth->find_first_not_of("0123456789abcdef"), std::string::npos);

  transport::KWCoreManager::setDeviceIdentifier("device-77");
  EXPECT_EQ(KChatSDK::getUDID(), "device-77");
  // Dropping the shared manager makes the version string below depend on the identifier set above
  // and not on an instance created earlier.
  transport::KWCoreManager::purgeSharedInstance();
  EXPECT_NE(KChatSDK::getXKVersion().find("-device-77-"), std::string::npos) << KChatSDK::getXKVersion();
  // The identifier is static and outlives this test, so it is emptied again for the tests that
  // follow.
  transport::KWCoreManager::setDeviceIdentifier("");
}

}  // namespace
}  // namespace messaging::api
