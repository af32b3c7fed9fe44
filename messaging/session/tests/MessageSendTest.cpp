// Messages and voice pieces sent through the stand-in gateway: the folder's
// sync request carries them, the gateway's echo ends each once, and the write
// of the request that a message started confirms that message alone.
#include "messaging/session/tests/SessionFixture.h"

namespace messaging::session {
namespace {

// The base signs in and settles before each test body, so the first send of a test finds a working
// connection and a quiet queue.
class MessageSendTest : public testing::SignedInSession {
 protected:
  // Reads the gateway's journal afresh at each call, so it can be polled inside waitFor; a test
  // that indexes the entries takes one copy first.
  std::vector<kit::Value> changes() const { return gateway_->journal("client_change"); }
};

TEST_F(MessageSendTest, TwoQuickMessagesShareTheFolderSyncAndEachEndsOnce) {
  // The stalled gateway leaves the first request unanswered, so the second message is issued while
  // its folder's sync is still under way.
  gateway_->control(R"({"command": "stall"})");
  // A kind of 258 goes out as its low byte; a tag past 32 bits comes back saturated.
  session_->sendMessage("bob", 1, 258, 4'294'967'297, "hello", "ext", 30);
  session_->sendMessage("bob", 1, 1, 42, "second", "", 30);
  settle();
  // The checks run on the connection queue itself, so no other task of that queue can change the
  // sync state between them.
  queue_->sync([&] {
    EXPECT_EQ(session_->syncFlow().getSyncKey("10086-conv-bob"), "0") << "a folder never read starts at 0";
    EXPECT_EQ(session_->syncFlow().flag("10086-conv-bob"), "0");
    EXPECT_TRUE(session_->syncFlow().hasMsgInList("10086-conv-bob")) << "the second waits for the next request";
  });
  gateway_->control(R"({"command": "stall", "on": false})");
  ASSERT_TRUE(delegate_->waitFor("sendMsg:2147483647:ok:10086-conv-bob-1")) << dump();
  ASSERT_TRUE(delegate_->waitFor("sendMsg:42:ok:10086-conv-bob-2")) << dump();
  settle();
  // The waits above prove arrival only. These exact counts come after settle, so a second report
  // of the same message has had time to show.
  EXPECT_EQ(delegate_->countPrefix("sendMsg:"), 2u) << dump();
  EXPECT_EQ(delegate_->countPrefix("preBack:"), 1u) << "only the message that started a request";
  EXPECT_EQ(delegate_->count("preBack:2147483647"), 1u) << dump();

  const auto sent = changes();
  ASSERT_EQ(sent.size(), 2u) << dump();
  // 258 is 0x102, so its low byte is 02.
  EXPECT_EQ(sent[0]["type"].textOr(""), "02");
  EXPECT_EQ(sent[0]["to"].textOr(""), "bob");
  // ExtContent: thumbnail present and empty, the caller's bytes, length 0.
  EXPECT_EQ(sent[0]["ext"].textOr(""), "0a0012036578741800");
  EXPECT_EQ(sent[1]["type"].textOr(""), "01");
  std::vector<int64_t> carried;
  // Syncs of other folders, and those that carry no change of the client's, are left out. Two
  // messages batched into one request would give {2} here, not {1, 1}.
  for (const auto& s : gateway_->journal("sync"))
    if (s["folder"].textOr("") == "10086-conv-bob" && s["clientChanges"].intOr(0) > 0)
      carried.push_back(s["clientChanges"].intOr(0));
  EXPECT_EQ(carried, (std::vector<int64_t>{1, 1})) << "one record per request";
  // Analytics gets the caller's full 64-bit tag, where the delegate heard 2147483647 for the same
  // message.
  EXPECT_EQ(analytics_->count("startRecordSendMessage:4294967297"), 1u);
  EXPECT_EQ(analytics_->count("finishRecordSend:42:1"), 1u);
}

TEST_F(MessageSendTest, EachTargetTypeGoesToItsFolderWithItsCommand) {
  struct Case {
    std::string target;
    int64_t targetType;
    std::string folder;
    std::string uri;
  };
  const Case cases[] = {
      {"carol", 1, "10086-conv-carol", "00"},
      {"G$42$1", 2, "10086-grou-G$42$1", "00"},
      {"r9", 3, "10086-room-r9", "21"},
  };
  int64_t tag = 100;
  for (const auto& c : cases) {
    session_->sendMessage(c.target, c.targetType, 1, ++tag, "hi", "", 30);
    // Waiting for each answer before the next send keeps the journal in the order of the cases.
    // The tags run 101, 102, 103, and each record number is 1 because each folder is new.
    ASSERT_TRUE(delegate_->waitFor("sendMsg:" + std::to_string(tag) + ":ok:" + c.folder + "-1")) << c.folder << dump();
  }
  std::vector<std::string> folders, uris;
  for (const auto& s : gateway_->journal("client_change")) folders.push_back(s["folder"].textOr(""));
  // The unread query that ends the sign-in has uri 05 and the same sort, so it is left out.
  for (const auto& p : gateway_->journal("packet"))
    if (p["sort"].intOr(0) == 257 && p["uri"].textOr("") != "05") uris.push_back(p["uri"].textOr(""));
  std::vector<std::string> wantFolders, wantUris;
  for (const auto& c : cases) wantFolders.push_back(c.folder);
  EXPECT_EQ(folders, wantFolders);
  // Only a lower bound, and 21 is looked for at any position, because the sync that follows an
  // answered message adds packets of its own.
  ASSERT_GE(uris.size(), 3u);
  EXPECT_EQ(uris.front(), "00");
  EXPECT_NE(std::find(uris.begin(), uris.end(), "21"), uris.end()) << "the chat-room command";
}

TEST_F(MessageSendTest, AnAcknowledgementAfterTheTimeoutEndsNothing) {
  gateway_->control(R"({"command": "stall"})");
  session_->sendMessage("bob", 1, 1, 7, "late", "", 5);
  // Written before the clock moves: a write still under way would time out instead.
  ASSERT_TRUE(waitStalledFrame(257, "00", "10086-conv-bob")) << dump();
  // Five seconds is the message's whole time-out, so this one step makes it expire, with code 32.
  clock_->advance(std::chrono::seconds(5));
  ASSERT_TRUE(delegate_->waitFor("timeout:7:32")) << dump();
  gateway_->control(R"({"command": "stall", "on": false})");
  // The gateway still takes in the released frame, so its answer goes to a session that has
  // already ended tag 7.
  ASSERT_TRUE(waitFor([&] { return changes().size() == 1; })) << dump();
  ASSERT_TRUE(waitFor([&] { return gateway_->journal("sync").size() >= 1; })) << dump();
  // The absence of a sendMsg line means something only once the late answer has had time to
  // arrive.
  settle();
  EXPECT_EQ(delegate_->countPrefix("sendMsg:"), 0u) << dump();
  EXPECT_EQ(delegate_->countPrefix("timeout:"), 1u) << dump();
  EXPECT_EQ(analytics_->count("finishRecordSend:7:1"), 0u);
}

// A time-out of 0 or less is the messages' default: a message still ends
// once, by its acknowledgement or, unanswered, by that default's expiry.
TEST_F(MessageSendTest, ATimeOutOfZeroOrLessIsTheDefaultSoEveryMessageEndsOnce) {
  const std::pair<double, int64_t> answered[] = {{0, 8}, {-1, 9}};
  for (const auto& [timeout, tag] : answered) {
    session_->sendMessage("dave", 1, 1, tag, "untimed", "", timeout);
    // Matched by prefix because both messages go to dave's folder and so get different record
    // numbers.
    ASSERT_TRUE(delegate_->waitForPrefix("sendMsg:" + std::to_string(tag) + ":ok:", 1)) << timeout << dump();
  }
  gateway_->control(R"({"command": "stall"})");
  session_->sendMessage("erin", 1, 1, 10, "unanswered", "", 0);
  // Written (so armed) before the clock moves: the gateway holds this very
  // frame, and its write confirmation has come.
  ASSERT_TRUE(waitStalledFrame(257, "00", "10086-conv-erin")) << dump();
  ASSERT_TRUE(delegate_->waitFor("preBack:10")) << dump();
  // Stops one second short, so the two steps bracket the default: an earlier expiry fails the
  // count below, a later one fails the wait for timeout:10:32.
  clock_->advance(std::chrono::seconds(static_cast<int>(KWSessionManager::kDefaultMessageTimeoutSeconds) - 1));
  settle();
  EXPECT_EQ(delegate_->countPrefix("timeout:10"), 0u) << "not before the default\n" << dump();
  clock_->advance(std::chrono::seconds(1));
  ASSERT_TRUE(delegate_->waitFor("timeout:10:32")) << dump();
  gateway_->control(R"({"command": "stall", "on": false})");
  // The three changes are tags 8, 9 and 10: the message that timed out still reaches the gateway
  // once released, yet must gain no sendMsg line.
  ASSERT_TRUE(waitFor([&] { return changes().size() == 3; })) << dump();
  settle();
  EXPECT_EQ(delegate_->countPrefix("sendMsg:8:"), 1u) << dump();
  EXPECT_EQ(delegate_->countPrefix("sendMsg:9:"), 1u) << dump();
  EXPECT_EQ(delegate_->countPrefix("sendMsg:10:"), 0u) << dump();
  EXPECT_EQ(delegate_->countPrefix("timeout:"), 1u) << dump();
}

TEST_F(MessageSendTest, VoicePiecesOfOneSpanAreIndependentSends) {
  const std::string span = "10086-bob-1700000000000-1500";
  for (int64_t seq = 1; seq <= 3; ++seq) {
    // Number, content and tag all follow seq: the second piece is pcm2 with number 2 and tag 22.
    // The span is shared, but each piece has its own tag, time-out and answer.
    session_->sendVoice("bob", 1, "pcm" + std::to_string(seq), "", span, seq, 20 + seq, 30);
    ASSERT_TRUE(delegate_->waitForPrefix("sendMsg:" + std::to_string(20 + seq) + ":ok:", 1)) << dump();
  }
  const auto sent = changes();
  ASSERT_EQ(sent.size(), 3u);
  for (size_t i = 0; i < sent.size(); ++i) {
    EXPECT_EQ(sent[i]["type"].textOr(""), "02");
    EXPECT_EQ(sent[i]["spanId"].textOr(""), span);
    // Each piece was answered before the next was sent, so the entries stand in sending order and
    // entry 0 has number 1.
    EXPECT_EQ(sent[i]["sequenceNo"].intOr(0), static_cast<int64_t>(i + 1));
  }
  EXPECT_EQ(analytics_->count("startRecordSendVoice:22"), 1u);
}

}  // namespace
}  // namespace messaging::session
