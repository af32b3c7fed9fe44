// The chat-room, history and unread-number calls against the stand-in's HTTP
// routes: the fields each call sends, how each reply mode is judged, and the
// checks that answer before anything is sent.
#include "messaging/api/KChatRoomCalls.h"
#include "messaging/api/tests/FacadeFixture.h"
#include "messaging/api/tests/ServiceOutcome.h"

namespace messaging::api {
namespace {

using testing::Outcome;

// Runs one call at a time and compares its outcome as text: "true", "ok:" with JSON, "list:" with
// a count, or "false:" or "error:" with the failure. What was sent is read from the gateway's
// journal under "room_call".
class ChatRoomTest : public testing::FacadeFixture {
 protected:
  std::string run(const std::function<void(KChatRoomCalls&, Outcome&)>& call) {
    return testing::runCall(sdk_->chatRoomCalls(), call);
  }
  // Gives the fields of the newest journalled call, so read them before another call is made. With
  // nothing journalled, the empty Value makes a lookup fall back to the textOr default.
  kit::Value lastFields() const {
    const auto calls = gateway_->journal("room_call");
    return calls.empty() ? kit::Value() : calls.back()["fields"];
  }
};

// registered() is not called here, so a chat-room call and an unread-number call both get code 21.
// The empty journal shows that neither reached the gateway.
TEST_F(ChatRoomTest, CallsBeforeSignInAnswerAtOnceWithoutTraffic) {
  EXPECT_EQ(run([](KChatRoomCalls& c, Outcome& o) { c.chatRoomDelete("r100", o.boolean()); }),
            "false:21:sdk尚未初始化, 请先初始化sdk");
  EXPECT_EQ(run([](KChatRoomCalls& c, Outcome& o) { c.kchatSetMsgUnreadNumber(3, o.boolean()); }),
            "false:21:sdk尚未初始化, 请先初始化sdk");
  EXPECT_TRUE(gateway_->journal("room_call").empty());
}

// The check each chat-room call makes before it sends answers nothing and
// sends nothing, signed in or not: the call's own outcome is its only one
// (the table below hears each call once).
TEST_F(ChatRoomTest, TheCheckBeforeARequestAnswersNothingAndSendsNothing) {
  int answers = 0;
  const KChatRoomCalls::ResultCompletion result = [&](const std::optional<kit::Value>&, const Error&) { ++answers; };
  const KChatRoomCalls::BoolCompletion boolean = [&](bool, const Error&) { ++answers; };
  for (const bool signedIn : {false, true}) {
    if (signedIn) registered();
    // Taken after registered(), so that only entries added by the two checks would count.
    const size_t before = gateway_->journal("room_call").size();
    sdk_->chatRoomCalls().varifyBeforeRequest(result);
    sdk_->chatRoomCalls().varifyBeforeRequest(boolean);
    // The predicate never holds, so the loop runs for its full 50 ms and an answer posted late
    // would still be counted.
    kit::RunLoop::main().runUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_EQ(answers, 0) << "signed in: " << signedIn;
    EXPECT_EQ(gateway_->journal("room_call").size(), before) << "signed in: " << signedIn;
  }
}

TEST_F(ChatRoomTest, EachCallSendsItsFieldsAndJudgesItsReply) {
  registered();
  struct Case {
    const char* name;
    std::function<void(KChatRoomCalls&, Outcome&)> call;
    std::string path;
    // Only the fields listed are compared: "forbid three" leaves out status and gid, which then go
    // unchecked.
    std::map<std::string, std::string> fields;
    std::string outcome;
  };
  // Some values change on the way out: a gag time of 0 is sent as 15 while 60 stays, and role 2 is
  // sent as 1 while 4 stays. The name "a&b=c" holds the separators of form data and must arrive
  // unsplit. Setting and reducing the unread number share a path and differ in type, 200 against
  // 300.
  const Case cases[] = {
      {"create", [](KChatRoomCalls& c, Outcome& o) { c.chatRoomCreateName("a&b=c", 2, o.result()); },
       "/group/create", {{"name", "a&b=c"}, {"cat1", "2"}}, R"(ok:{"gid":"r100","name":"a&b=c"})"},
      {"enter", [](KChatRoomCalls& c, Outcome& o) { c.chatRoomEnter("r100", "alias", o.boolean()); },
       "/group/chat/room/login", {{"gid", "r100"}, {"thirdUid", "alias"}}, "true"},
      {"members", [](KChatRoomCalls& c, Outcome& o) { c.chatRoomGetMembers("r100", o.result()); },
       "/groupuser/get_chat_room_user_list", {{"gid", "r100"}}, R"(ok:[{"uid":"bob"},{"uid":"carol"}])"},
      {"forbid one", [](KChatRoomCalls& c, Outcome& o) { c.chatRoomForbidUser({"bob"}, "r100", 1, 0, o.boolean()); },
       "/groupuser/set_chat_gag", {{"uids", "bob"}, {"status", "1"}, {"gid", "r100"}, {"gagTime", "15"}}, "true"},
      {"forbid three",
       [](KChatRoomCalls& c, Outcome& o) { c.chatRoomForbidUser({"a", "b", "c"}, "r100", 1, 60, o.boolean()); },
       "/groupuser/set_chat_gag", {{"uids", "a,b,c"}, {"gagTime", "60"}}, "true"},
      {"role 2 as member", [](KChatRoomCalls& c, Outcome& o) { c.chatRoomSetRole("r100", "bob", 2, o.boolean()); },
       "/groupuser/set_chat_user_role", {{"target_uid", "bob"}, {"role", "1"}, {"roomid", "r100"}}, "true"},
      {"role 4 kept", [](KChatRoomCalls& c, Outcome& o) { c.chatRoomSetRole("r100", "bob", 4, o.boolean()); },
       "/groupuser/set_chat_user_role", {{"role", "4"}}, "true"},
      {"list", [](KChatRoomCalls& c, Outcome& o) { c.chatRoomGetListCompletion(o.result()); }, "/group/list",
       {{"uid", "10086"}, {"showtype", "1"}, {"cat1", "3"}}, R"(ok:{"rooms":[{"gid":"r100"}]})"},
      {"history", [](KChatRoomCalls& c, Outcome& o) { c.chatRoomGetHistory("r100", 1000, 20, o.list()); },
       "/getHistoryMessage", {{"type", "room"}, {"uId", "10086"}, {"tId", "r100"}, {"num", "20"}}, "list:2"},
      {"unread set", [](KChatRoomCalls& c, Outcome& o) { c.kchatSetMsgUnreadNumber(0, o.boolean()); },
       "/operation/unread/messages", {{"uid", "10086"}, {"type", "200"}, {"num", "0"}}, "true"},
      {"unread reduce", [](KChatRoomCalls& c, Outcome& o) { c.kchatReduceMsgUnreadNumber(4, o.boolean()); },
       "/operation/unread/messages", {{"type", "300"}, {"num", "4"}}, "true"},
  };
  for (const auto& c : cases) {
    const size_t before = gateway_->journal("room_call").size();
    EXPECT_EQ(run(c.call), c.outcome) << c.name;
    const auto calls = gateway_->journal("room_call");
    // Stops the test if no entry was added, since calls.back() would then be an earlier row's call
    // or, with an empty journal, undefined.
    ASSERT_EQ(calls.size(), before + 1) << c.name;
    EXPECT_EQ(calls.back()["path"].textOr(""), c.path) << c.name;
    // A field that was not sent reads "-", which no row expects, so a missing one fails.
    for (const auto& [key, value] : c.fields) EXPECT_EQ(lastFields()[key].textOr("-"), value) << c.name << " " << key;
  }
  // Looks at the last row's call, so an unread-number row has to stay at the end of the table.
  EXPECT_EQ(lastFields()["token"].textOr("-"), "-") << "no token on the unread call";
}

TEST_F(ChatRoomTest, FailuresKeepTheServersWordsAndArgumentChecksSendNothing) {
  registered();
  // The message joins the code and both texts of the server's result, while the error's own code
  // is 21, not 40001.
  gateway_->control(R"({"command": "http_reply", "path": "/group/del", "reply": {"apistatus": 0,
                        "result": {"error_code": 40001, "error": "no room", "error_zh_CN": "房间不存在"}}})");
  EXPECT_EQ(run([](KChatRoomCalls& c, Outcome& o) { c.chatRoomDelete("r9", o.boolean()); }),
            "false:21:请求服务器失败, 错误40001: no room 房间不存在");
  // With no result object the three parts read "(null)", and the call still answers with an error.
  gateway_->control(R"({"command": "http_reply", "path": "/group/create", "reply": {"apistatus": 0}})");
  EXPECT_EQ(run([](KChatRoomCalls& c, Outcome& o) { c.chatRoomCreateName("x", 1, o.result()); }),
            "error:21:请求服务器失败, 错误(null): (null) (null)");
  gateway_->control(R"({"command": "http_reply", "path": "/operation/unread/messages", "reply": {"code": 200,
                        "msg": "busy"}})");
  EXPECT_EQ(run([](KChatRoomCalls& c, Outcome& o) { c.kchatSetMsgUnreadNumber(1, o.boolean()); }),
            "false:21:请求服务器失败, 错误: busy")
      << "only the text 200 is success";
  // A history that is no SyncResp is a failure, not an empty room.
  gateway_->control(R"({"command": "http_reply", "path": "/getHistoryMessage", "reply_hex": "ff"})");
  EXPECT_EQ(run([](KChatRoomCalls& c, Outcome& o) { c.chatRoomGetHistory("r100", 1, 5, o.list()); }),
            "error:请求失败, 解析服务器数据失败");
  // A 500 status with this body gives the same text as the broken body above, so a caller cannot
  // tell the two apart.
  gateway_->control(R"({"command": "http_reply", "path": "/getHistoryMessage", "status": 500,
                        "reply_hex": "3c68746d6c3e3530303c2f68746d6c3e"})");
  EXPECT_EQ(run([](KChatRoomCalls& c, Outcome& o) { c.chatRoomGetHistory("r100", 1, 5, o.list()); }),
            "error:请求失败, 解析服务器数据失败");
  gateway_->control(R"({"command": "http_reply", "path": "/getHistoryMessage", "reply_hex": "0a001200"})");
  EXPECT_EQ(run([](KChatRoomCalls& c, Outcome& o) { c.chatRoomGetHistory("r100", 1, 5, o.list()); }), "list:0")
      << "a SyncResp without records is an empty room";

  // Counted after the scripted failures, which did send requests; one comparison at the end covers
  // all the refused rows.
  const size_t sent = gateway_->journal("room_call").size();
  // The room "r10" is refused where "r100" passes. The time 9,999,999,999 lies in the future only
  // when read in seconds, as in milliseconds it falls in 1970. That row also asks for 0 records,
  // so the time check must come before the count check. A count of 0 is refused here, whereas an
  // unread number of 0 was accepted above and -1 fails with code 400 instead of 21.
  const std::pair<std::function<void(KChatRoomCalls&, Outcome&)>, std::string> refused[] = {
      {[](KChatRoomCalls& c, Outcome& o) { c.chatRoomEnter("r100", "", o.boolean()); },
       "false:21:alias params can not be null"},
      {[](KChatRoomCalls& c, Outcome& o) { c.chatRoomSetRole("r100", std::nullopt, 3, o.boolean()); },
       "false:21:roomid and uid params can not be null"},
      {[](KChatRoomCalls& c, Outcome& o) { c.chatRoomGetHistory("r10", 1, 5, o.list()); },
       "error:参数错误, 群组参数错误"},
      {[](KChatRoomCalls& c, Outcome& o) { c.chatRoomGetHistory("r100", 9'999'999'999, 0, o.list()); },
       "error:参数错误, 时间戳不能大于当前时间"},
      {[](KChatRoomCalls& c, Outcome& o) { c.chatRoomGetHistory("r100", 1, 0, o.list()); },
       "error:参数错误, 获取数据的条数不能小于0"},
      {[](KChatRoomCalls& c, Outcome& o) { c.kchatSetMsgUnreadNumber(-1, o.boolean()); },
       "false:400:number can not less then 0"},
  };
  for (const auto& [call, line] : refused) EXPECT_EQ(run(call), line);
  EXPECT_EQ(gateway_->journal("room_call").size(), sent);
}

}  // namespace
}  // namespace messaging::api
