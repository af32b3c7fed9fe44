// Group, conference, notice and service exchanges through the stand-in
// gateway, each reported by its reply with the request's tag.
#include "messaging/session/tests/SessionFixture.h"

namespace messaging::session {
namespace {

class RequestsTest : public testing::SignedInSession {};

TEST_F(RequestsTest, GroupRepliesCarryTheirRequestsTags) {
  session_->createGroup({"bob", "carol"}, 4'294'967'297, 10);
  // The gateway's first group: folder "10086-grou-G$1$1", group id "1".
  ASSERT_TRUE(delegate_->waitFor("createGroup:2147483647:1:ok")) << dump();
  EXPECT_EQ(delegate_->count("preBack:2147483647"), 1u) << "a written group request is confirmed";

  gateway_->control(R"({"command": "add_group", "group": "7", "members": ["bob", "carol", "dave"]})");
  session_->manageGroup("G$7$1", {"bob", "carol", "dave"}, 2, 12, 10);
  ASSERT_TRUE(delegate_->waitForPrefix("manageGroup:12:", 3)) << dump();
  EXPECT_EQ(delegate_->countPrefix("manageGroup:"), 3u) << "one per record of the reply";

  session_->getGroupMembers("G$7$1", 13, 10);
  ASSERT_TRUE(delegate_->waitFor("preBack:13")) << dump();
  ASSERT_TRUE(waitFor([&] {
    for (const auto& s : gateway_->journal("sync"))
      if (s["folder"].textOr("") == "G$7$1-prop-GMembers" && s["key"].textOr("") == "0") return true;
    return false;
  })) << dump();
  // The member list has reached the client, and the connection queue is done
  // with its reply, before the clock moves past the request's time-out.
  for (const char* member : {"bob", "carol", "dave"})
    ASSERT_TRUE(delegate_->waitFor(std::string("members:G$7$1:") + member + ":ok")) << dump();
  queue_->sync([] {});
  // Each was answered: its timer went with its answer.
  clock_->advance(std::chrono::seconds(30));
  settle();
  EXPECT_EQ(delegate_->countPrefix("timeout:"), 0u) << dump();
}

// A member list is synced without a sync flag: it is asked from "0", then once
// with the empty key it got, and that key's unchanged answer ends it.
TEST_F(RequestsTest, AMemberListIsAskedUntilItsKeyComesBackUnchangedAndNoMore) {
  const std::string folder = "G$7$1-prop-GMembers";
  gateway_->control(R"({"command": "add_group", "group": "7", "members": ["bob", "carol"]})");
  session_->getGroupMembers("G$7$1", 13, 10);
  for (const char* member : {"bob", "carol"})
    ASSERT_TRUE(delegate_->waitFor(std::string("members:G$7$1:") + member + ":ok")) << dump();
  const auto keysAsked = [&] {
    std::vector<std::string> keys;
    for (const auto& s : gateway_->journal("sync"))
      if (s["folder"].textOr("") == folder) keys.push_back(s["key"].textOr(""));
    return keys;
  };
  ASSERT_TRUE(waitFor([&] { return keysAsked().size() >= 2; })) << dump();
  settle();
  settle();
  EXPECT_EQ(keysAsked(), (std::vector<std::string>{"0", "p2."})) << dump();
  queue_->sync([&] { EXPECT_FALSE(session_->syncFlow().flag(folder)); });
}

// A group request counts as running until it is answered; a loss of the
// connection answers each one still waiting once, with 31, through its own
// callback, and a message under the same tag keeps its own outcome.
TEST_F(RequestsTest, GroupRequestsRunUntilAnsweredAndALossAnswersEachThroughItsOwnCallback) {
  gateway_->control(R"({"command": "add_group", "group": "7"})");
  session_->createGroup({"bob"}, 11, 10);
  ASSERT_TRUE(delegate_->waitForPrefix("createGroup:11:", 1)) << dump();
  session_->manageGroup("G$7$1", {"bob"}, 2, 12, 10);
  ASSERT_TRUE(delegate_->waitForPrefix("manageGroup:12:", 1)) << dump();
  session_->getGroupMembers("G$8$1", 13, 10);
  ASSERT_TRUE(waitFor([&] { return !gateway_->journal("sync").empty() &&
                                   gateway_->journal("sync").back()["folder"].textOr("") == "G$8$1-prop-GMembers"; }))
      << dump();
  ASSERT_TRUE(waitFor([&] { return session_->KChatGetRunningTaskInfo() == 0; }))
      << "answered requests still running: " << session_->KChatGetRunningTaskInfo() << "\n" << dump();

  gateway_->control(R"({"command": "stall"})");
  session_->createGroup({"carol"}, 21, 10);
  session_->manageGroup("G$7$1", {"carol"}, 2, 22, 10);
  session_->getGroupMembers("G$9$1", 23, 10);
  session_->sendMessage("bob", 1, 1, 21, "same tag as the group", "", 60);
  ASSERT_TRUE(waitJournal("stalled_frame", 4)) << dump();
  EXPECT_EQ(session_->KChatGetRunningTaskInfo(), 4);
  gateway_->control(R"({"command": "close"})");
  ASSERT_TRUE(delegate_->waitFor("createGroup:21:-:31")) << dump();
  ASSERT_TRUE(delegate_->waitFor("manageGroup:22:-:31")) << dump();
  ASSERT_TRUE(delegate_->waitFor("members:G$9$1::31")) << dump();
  ASSERT_TRUE(delegate_->waitFor("sendMsg:21:31")) << dump();
  gateway_->control(R"({"command": "stall", "on": false})");
  clock_->advance(std::chrono::seconds(61));
  settle();
  EXPECT_EQ(delegate_->countPrefix("createGroup:21:"), 1u) << dump();
  EXPECT_EQ(delegate_->countPrefix("manageGroup:22:"), 1u) << dump();
  EXPECT_EQ(delegate_->countPrefix("members:"), 1u) << dump();
  EXPECT_EQ(delegate_->countPrefix("sendMsg:21:"), 1u) << dump();
  EXPECT_EQ(delegate_->countPrefix("timeout:"), 0u) << dump();
  EXPECT_EQ(session_->KChatGetRunningTaskInfo(), 0);
}

// A group reply the client cannot decode answers its request once, with error
// 36: the request ends there, so neither the loss of the connection nor its
// time-out reports it again.
TEST_F(RequestsTest, AnUndecodableGroupReplyIsItsRequestsOneAnswer) {
  gateway_->control(R"({"command": "add_group", "group": "7", "members": ["bob"]})");
  struct Case {
    const char* name;
    std::function<void(KWSessionManager&, int64_t tag)> call;
    std::string answer;  // the callback's line, before the tag
  };
  const Case cases[] = {
      {"create", [](KWSessionManager& s, int64_t tag) { s.createGroup({"bob"}, tag, 10); }, "createGroup:"},
      {"manage", [](KWSessionManager& s, int64_t tag) { s.manageGroup("G$7$1", {"carol"}, 1, tag, 10); },
       "manageGroup:"},
  };
  int64_t tag = 40;
  for (const auto& c : cases) {
    ++tag;
    gateway_->control(R"({"command": "group_reply", "content_hex": "ffff"})");
    c.call(*session_, tag);
    ASSERT_TRUE(delegate_->waitFor(c.answer + std::to_string(tag) + ":-:36")) << c.name << "\n" << dump();
    EXPECT_EQ(session_->KChatGetRunningTaskInfo(), 0) << c.name;
  }
  gateway_->control(R"({"command": "close"})");
  ASSERT_TRUE(delegate_->waitFor("disconnect")) << dump();
  clock_->advance(std::chrono::seconds(11));
  settle();
  for (const auto& c : cases) EXPECT_EQ(delegate_->countPrefix(c.answer), 1u) << c.name << "\n" << dump();
  EXPECT_EQ(delegate_->countPrefix("timeout:"), 0u) << dump();
}

// A reply that names no group, or carries no records, reports nothing as its
// content; an empty group id is still a group id.
TEST_F(RequestsTest, GroupRepliesTellNothingFromAnEmptyValue) {
  const std::pair<std::string, std::string> cases[] = {
      {R"("callbackId": "GC-1")", "createGroup:0:-:ok"},
      {R"("callbackId": "GC-2", "content_hex": "0a0e31303038362d636f6e762d626f6212053130303836")",
       "createGroup:0:-:ok"},
      {R"("callbackId": "GC-3", "content_hex": "0a0f31303038362d67726f752d4724243112053130303836")",
       "createGroup:0::ok"},
      {R"("callbackId": "GM-4")", "manageGroup:0:-:ok"},
  };
  for (const auto& [packet, line] : cases) {
    gateway_->control(R"({"command": "push", "sort": 257, )" + packet + "}");
    ASSERT_TRUE(delegate_->waitFor(line)) << packet << "\n" << dump();
  }
  EXPECT_EQ(delegate_->count("createGroup:0:-:ok"), 2u);
}

TEST_F(RequestsTest, ConferenceCommandsAreAnsweredAsConferenceCallbacks) {
  session_->conferenceRequestRoomWithGroupID("g1");
  ASSERT_TRUE(delegate_->waitFor("conference:1::g1:r1:k1:-:1700000000:1700003600:ok")) << dump();
  gateway_->control(R"({"command": "conference_reply", "reply": {"cmd": "7", "userList": ["10086", "bob"],
                        "room": {"code": "200"}}})");
  session_->conferenceFetchUsersinRoom("r1", "g1");
  ASSERT_TRUE(delegate_->waitFor("conference:7:::::bob:::ok")) << dump();
  session_->conferenceInviteUsers({"bob", "carol"}, "g1", "r1", "k1");
  ASSERT_TRUE(delegate_->waitFor("conference:2:::::-:::ok")) << dump();
  const auto sent = gateway_->journal("conference");
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0]["command"]["from"].textOr(""), "10086");
  EXPECT_EQ(sent[1]["command"]["uid"].textOr(""), "10086");
  EXPECT_EQ(sent[2]["command"]["to"].textOr(""), "bob,carol");
  EXPECT_EQ(sent[2]["command"]["room"]["key"].textOr(""), "k1");
  // A pushed room event.
  gateway_->control(R"({"command": "push", "sort": 772, "content": "{\"cmd\": \"8\", \"from\": \"bob\", \"content\": {\"type\": \"6\", \"roomid\": \"r1\", \"groupid\": \"g1\", \"time\": \"2\"}}"})");
  ASSERT_TRUE(delegate_->waitFor("willEnd:r1:g1:120")) << dump();
}

TEST_F(RequestsTest, NoticesAndServicePacketsAreAnswered) {
  session_->sendNoticeMessage("有人@你");
  ASSERT_TRUE(delegate_->waitFor("notice:10086:1:有人@你")) << dump();
  session_->sendUnreadNoticeMessage("{\"num\": 3}");
  ASSERT_TRUE(delegate_->waitFor("unreadNotice:5")) << dump();

  session_->sendWeiboStatus("status", 21, 10);
  session_->sendAppService("app", "att", 388, 22, 10);
  session_->sendContactAddress("contacts", 23, 10);
  session_->sendInstallNotice("install", 24, 10);
  for (const char* line : {"appService:21:ok:ack:status", "appService:22:ok:ack:app", "appService:23:ok:ack:contacts",
                           "appService:24:ok:ack:install"})
    ASSERT_TRUE(delegate_->waitFor(line)) << line << dump();
  std::vector<std::pair<int64_t, std::string>> sorts;
  for (const auto& s : gateway_->journal("service")) sorts.emplace_back(s["sort"].intOr(0), s["attach"].textOr(""));
  EXPECT_EQ(sorts, (std::vector<std::pair<int64_t, std::string>>{{257, ""}, {388, "617474"}, {321, ""}, {353, ""}}));

  // A service reply after its time-out is dropped.
  gateway_->control(R"({"command": "stall"})");
  session_->sendInstallNotice("late", 25, 3);
  // Written before the clock moves: a write still under way would time out instead.
  ASSERT_TRUE(waitJournal("stalled_frame", 1)) << dump();
  clock_->advance(std::chrono::seconds(3));
  ASSERT_TRUE(delegate_->waitFor("timeout:25:32")) << dump();
  gateway_->control(R"({"command": "stall", "on": false})");
  ASSERT_TRUE(waitFor([&] { return gateway_->journal("service").size() == 5; })) << dump();
  settle();
  EXPECT_EQ(delegate_->countPrefix("appService:25"), 0u) << dump();
}

}  // namespace
}  // namespace messaging::session
