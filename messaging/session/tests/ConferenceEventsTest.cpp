// The conference room's replies and events as the delegate hears them, the
// commands' JSON, and the notice texts.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "messaging/session/KWConferenceEvents.h"
#include "messaging/session/tests/RecordingDelegate.h"
#include "messaging/wire/WireLog.h"

namespace messaging::session {
namespace {

using testing::RecordingDelegate;

// Pairs each JSON text with the one line the recording delegate should hold afterwards. Commands
// and codes appear both as numbers and as text, since both forms must be read alike.
TEST(ConferenceEvents, EachReplyOrEventReachesItsCallback) {
  // A conference line lists type, sender, group, room, key, users, start, end and outcome, with
  // "-" for an absent user list. Code 200 reads "ok", another code is followed by its message, and
  // a reply without a room gives "0:". The unknown command 9 is still reported, as type 0. In the
  // command 7 case 10086 is missing from the users because it is the id handed to deliver. A
  // command 8 event is told apart by its content type, and its end notice turns 5 minutes into 300
  // seconds.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"cmd": "1", "groupid": "g1", "room": {"id": "r1", "key": "k1", "starttime": 5, "endtime": "9",
          "code": 200}})",
       "conference:1::g1:r1:k1:-:5:9:ok"},
      {R"({"cmd": 1, "room": {"code": "403", "msg": "denied"}})", "conference:1:::::-:::403:denied"},
      {R"({"cmd": "2", "room": {"code": "200"}})", "conference:2:::::-:::ok"},
      {R"({"cmd": "5"})", "conference:5:::::-:::0:"},
      {R"({"cmd": "3", "from": "bob", "groupid": "g1", "room": {"id": "r2", "key": "k2", "code": "200"}})",
       "conference:3:bob:g1:r2:k2:-:::ok"},
      {R"({"cmd": "7", "userList": ["10086", "bob", "carol"], "room": {"code": "200"}})",
       "conference:7:::::bob,carol:::ok"},
      {R"({"cmd": "9", "room": {"code": "200"}})", "conference:0:::::-:::ok"},
      {R"({"cmd": "8", "from": "bob", "content": {"type": "1", "roomid": "r1", "groupid": "g1", "opuid": ["a"]}})",
       "joined:r1:g1:a"},
      {R"({"cmd": "8", "from": "bob", "content": {"type": 2, "roomid": "r1", "groupid": "g1", "opuid": ["a", "b"]}})",
       "muted:r1:g1:bob:a,b"},
      {R"({"cmd": "8", "from": "bob", "content": {"type": "3", "roomid": "r1", "groupid": "g1", "opuid": []}})",
       "unmuted:r1:g1:bob:"},
      {R"({"cmd": "8", "from": "bob", "content": {"type": "4", "roomid": "r1", "groupid": "g1", "opuid": ["c"]}})",
       "kicked:r1:g1:bob:c"},
      {R"({"cmd": "8", "content": {"type": "5", "roomid": "r1", "groupid": "g1", "opuid": ["c"]}})",
       "left:r1:g1:c"},
      {R"({"cmd": "8", "content": {"type": "6", "roomid": "r1", "groupid": "g1", "time": "5"}})",
       "willEnd:r1:g1:300"},
      {R"({"cmd": "8", "content": {"type": "6", "roomid": "r1", "groupid": "g1", "time": ""}})",
       "willEnd:r1:g1:0"},
      {R"({"cmd": "8", "content": {"type": "lm", "uid": "bob", "roomid": 7}})",
       R"(hostLeave:{"roomid":7,"uid":"bob"})"},
  };
  for (const auto& [json, line] : cases) {
    RecordingDelegate d;
    // The last argument runs each callback in place, so the record is complete when deliver
    // returns.
    KWConferenceEvents::deliver(json, "10086", d, nullptr, [](std::function<void()> f) { f(); });
    // Comparing the whole dump also catches a second, unexpected callback.
    EXPECT_EQ(d.dump(), std::string(line) + "\n") << json;
  }
}

// Covers text that is not JSON, an array, a missing command, and a command 8 whose content, type
// or known type is missing. Unlike an unknown command, the unknown event type 99 reaches no
// callback.
TEST(ConferenceEvents, ContentWithoutACommandOrEventTypeIsDropped) {
  for (const char* json : {"not json", "[1, 2]", R"({"room": {"code": "200"}})", R"({"cmd": "8"})",
                           R"({"cmd": "8", "content": {"roomid": "r1"}})", R"({"cmd": "8", "content": {"type": "99"}})"}) {
    RecordingDelegate d;
    KWConferenceEvents::deliver(json, "10086", d, nullptr, [](std::function<void()> f) { f(); });
    EXPECT_EQ(d.dump(), "") << json;
  }
}

// The end notice's minutes become seconds only while the seconds fit 64 bits;
// beyond that the notice is dropped with a log line (the bound is
// 153,722,867,280,912,930 minutes either way).
TEST(ConferenceEvents, EndNoticeTimesAroundTheOverflowBound) {
  // An empty expected line means the notice is dropped. 153722867280912930 * 60 is
  // 9223372036854775800, 7 below the 64-bit maximum, so one more minute no longer fits; the
  // negative side mirrors this. 555555555555555555 fits 64 bits as minutes but not as seconds,
  // while 9223372036854775808 is already too large before multiplying.
  const std::pair<std::string, std::string> cases[] = {
      {R"("5")", "willEnd:r1:g1:300"},
      {"5", "willEnd:r1:g1:300"},
      {R"("-2")", "willEnd:r1:g1:-120"},
      {R"("153722867280912930")", "willEnd:r1:g1:9223372036854775800"},
      {R"("153722867280912931")", ""},
      {R"("-153722867280912930")", "willEnd:r1:g1:-9223372036854775800"},
      {R"("-153722867280912931")", ""},
      {"153722867280912931", ""},
      {R"("555555555555555555")", ""},
      {R"("9223372036854775808")", ""},
      {R"("99999999999999999999999")", ""},
  };
  for (const auto& [time, line] : cases) {
    std::vector<std::string> logged;
    auto old = wire::setLogSink([&](wire::LogLevel, std::string_view text) { logged.emplace_back(text); });
    RecordingDelegate d;
    // The time is pasted in raw, so the cases that carry their own quotes test text and the others
    // test a JSON number.
    const std::string json =
        R"({"cmd": "8", "content": {"type": "6", "roomid": "r1", "groupid": "g1", "time": )" + time + "}}";
    KWConferenceEvents::deliver(json, "10086", d, nullptr, [](std::function<void()> f) { f(); });
    // The sink refers to this round's logged list, so the old one must be back before the list
    // goes out of scope.
    wire::setLogSink(old);
    EXPECT_EQ(d.dump(), line.empty() ? "" : line + "\n") << time;
    // A dropped notice logs exactly one line and a delivered one logs none.
    EXPECT_EQ(logged.size(), line.empty() ? 1u : 0u) << time;
  }
}

TEST(ConferenceEvents, TheFuzzedOverflowInputIsDroppedWithALogLine) {
  std::ifstream in(std::string(VT_SOURCE_DIR) + "/fuzz/messaging_conference/corpus/minutes_overflow", std::ios::binary);
  // Stops the test if the file cannot be opened; otherwise an empty text would be delivered and
  // the checks below would fail for the wrong reason.
  ASSERT_TRUE(in) << "the crash input is in the seed corpus";
  std::stringstream text;
  text << in.rdbuf();
  std::vector<std::string> logged;
  auto old = wire::setLogSink([&](wire::LogLevel, std::string_view t) { logged.emplace_back(t); });
  RecordingDelegate d;
  KWConferenceEvents::deliver(text.str(), "10086", d, nullptr, [](std::function<void()> f) { f(); });
  wire::setLogSink(old);
  EXPECT_EQ(d.dump(), "");
  EXPECT_EQ(logged, std::vector<std::string>{"conference end notice dropped: time out of range"});
}

TEST(ConferenceEvents, CommandsAreJsonObjectsWhateverTheirTexts) {
  // A quote, a backslash and a newline each need escaping inside a JSON string, so a command built
  // by plain joining would not parse back.
  const std::string odd = "a\"b\\c\n";
  const std::pair<std::string, std::string> cases[] = {
      {KWConferenceEvents::requestRoom(odd, "g1"), R"({"cmd":"1","from":"a\"b\\c\n","groupid":"g1"})"},
      {KWConferenceEvents::inviteUsers({"bob", "carol"}, "g1", "r1", "k1"),
       R"({"cmd":"2","groupid":"g1","room":{"id":"r1","key":"k1"},"to":"bob,carol"})"},
      {KWConferenceEvents::roomUsersCommand(KWConferenceEvents::kMute, {"bob"}, "r1"),
       R"({"cmd":"5","room":"r1","uid":"bob"})"},
      {KWConferenceEvents::fetchUsers("r1", "g1", "10086"), R"({"cmd":"7","groupid":"g1","room":"r1","uid":"10086"})"},
  };
  for (const auto& [text, compact] : cases) {
    auto parsed = kit::Value::parseJson(text);
    ASSERT_TRUE(parsed.ok()) << text;
    auto expected = kit::Value::parseJson(compact);
    ASSERT_TRUE(expected.ok()) << compact;
    // Both sides are parsed and written out again, so spacing and key order in the built command
    // do not matter, while names, values and nesting do.
    EXPECT_EQ(parsed.value().toJson(), expected.value().toJson()) << text;
  }
}

// In an object the type is read from text, "3" giving 3. Text that is not JSON leaves sender and
// content unset, not empty, and the type 0. The unread tag likewise falls back to 0 when the JSON
// is an array.
TEST(ConferenceEvents, NoticesAreReadFromJsonObjectsOnly) {
  const auto notice = KWConferenceEvents::readNotice(R"({"from": "bob", "type": "3", "content": "有新消息"})");
  EXPECT_EQ(notice.from, "bob");
  EXPECT_EQ(notice.type, 3);
  EXPECT_EQ(notice.content, "有新消息");
  const auto plain = KWConferenceEvents::readNotice("plain text");
  EXPECT_FALSE(plain.from);
  EXPECT_EQ(plain.type, 0);
  EXPECT_FALSE(plain.content);
  EXPECT_EQ(KWConferenceEvents::readUnreadNoticeTag(R"({"tag": "12"})"), 12);
  EXPECT_EQ(KWConferenceEvents::readUnreadNoticeTag("[]"), 0);
}

}  // namespace
}  // namespace messaging::session
