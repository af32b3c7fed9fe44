// Every facade call against the stand-in gateway, one table per family of
// calls: the connection's life, group syncs, voice and thumbnails,
// conferences, and the remaining service calls, each row checked by what the
// delegate heard and what the gateway was sent.
#include <fstream>
#include <regex>

#include "messaging/api/tests/FacadeFixture.h"
#include "messaging/api/tests/ServiceOutcome.h"
#include "messaging/session/KWConnectionState.h"
#include "messaging/session/tests/FileDigest.h"

namespace messaging::api {
namespace {

using namespace std::chrono_literals;

// Holds the shared machinery of these tests: a test signs the shared facade in, runs a table of
// steps through it, then asserts what a table cannot express. For each step, run() counts the
// delegate's lines and the gateway's journal entries before making the call, so earlier traffic
// cannot satisfy it. The steps of a test share one session, so their order matters: message
// numbers, blocked groups and journal positions carry over from row to row. Assertions that
// something did not happen have no line to wait for and mostly call settle() before they count.
class FacadeCallsTest : public testing::FacadeFixture {
 protected:
  // A step of a family's table: the call, then the lines the delegate must
  // hear (each once more than before the call) and, when an event is named,
  // a gateway journal entry of that event, new since the call, whose `field`
  // (a dotted path) reads `value`.
  struct Step {
    const char* name;
    std::function<void(KChatSDK&)> call;
    std::vector<std::string> lines;
    // An empty event skips the journal check, and field and value are then ignored. Rows use this
    // when the reply line is proof enough, or when the test inspects the journal itself
    // afterwards.
    std::string event, field, value;
  };
  // Reads one nested member as text. A text value comes back as it is and anything else as its
  // JSON, which is why the create-group row compares against ["bob","carol"]. Dots always split
  // the path, so a key that contains a dot cannot be reached.
  static std::string at(const kit::Value& entry, const std::string& path) {
    kit::Value v = entry;
    // For "command.from", 12 characters long, the first pass takes 0 to 7 and the second 8 to 12;
    // from then becomes 13, past the size, and the loop ends. An empty path still makes one pass,
    // looking up the empty key.
    for (size_t from = 0, dot; from <= path.size(); from = dot + 1) {
      dot = path.find('.', from);
      if (dot == std::string::npos) dot = path.size();
      // Builds a separate Value before assigning, because the one looked up may live inside v,
      // which the assignment replaces.
      v = kit::Value(v[path.substr(from, dot - from)]);
    }
    return v.textOr(v.toJson());
  }
  // Runs the steps in order and stops at the first one that fails. An ASSERT in here returns from
  // run() only, so the calling test goes on with its next line unless it checks for the failure
  // itself.
  void run(const std::vector<Step>& steps) {
    for (const auto& step : steps) {
      std::map<std::string, size_t> before;
      // Counts are keyed by the line's text, so a line listed twice in one step still asks for one
      // more hearing, not two.
      for (const auto& l : step.lines) before[l] = delegate_->count(l);
      // The size doubles as the index of the first new entry: with 3 entries before the call, the
      // scan below starts at index 3. That holds as long as the journal only grows during a step.
      const size_t journalled = step.event.empty() ? 0 : gateway_->journal(step.event).size();
      step.call(*sdk_);
      for (const auto& l : step.lines)
        ASSERT_TRUE(delegate_->waitFor(l, before[l] + 1)) << step.name << ": " << l << "\n" << dump();
      if (step.event.empty()) continue;
      // Fetches the journal afresh on each try, since the entry may arrive after the delegate's
      // lines. Any new entry may match, not just the last, because one call can cause several
      // entries of the same event.
      ASSERT_TRUE(waitFor([&] {
        const auto entries = gateway_->journal(step.event);
        for (size_t i = journalled; i < entries.size(); ++i)
          if (at(entries[i], step.field) == step.value) return true;
        return false;
      })) << step.name << ": no " << step.event << " with " << step.field << " " << step.value << "\n" << dump();
    }
  }
  // Fills the file with the letter f, whose byte is hex 66. The thumbnail test rebuilds the same
  // bytes to find them in a published record, so the fill and that expectation must change
  // together.
  std::string writeFile(const std::string& name, size_t size) {
    std::ofstream(dir_ / name, std::ios::binary) << std::string(size, 'f');
    return (dir_ / name).string();
  }
  // Lets the facade's queue and the gateway catch up with what is already due.
  void settle() {
    // The order matters: the facade's queues run out first, so what they hold is handed on before
    // the round trip to the gateway, and the main run loop gets its turn last. The reply to
    // "state" is not used; waiting for it is the point.
    drain();
    gateway_->control(R"({"command": "state"})");
    kit::RunLoop::main().runOnce();
  }
  // The sync requests the gateway answered for a folder, as "key" texts.
  std::vector<std::string> syncKeys(const std::string& folder) const {
    std::vector<std::string> out;
    // The folder must match in full, so asking for a group's message folder leaves out its
    // "-prop-GMembers" folder. Keys come out in journal order, which lets callers take front() as
    // the first request made.
    for (const auto& s : gateway_->journal("sync"))
      if (s["folder"].textOr("") == folder) out.push_back(s["key"].textOr(""));
    return out;
  }
};

// Walks one session through its states in order: not signed in, signed in, closed, reconnected,
// logged out and uninitialised. Each stage relies on the one before, and the keep-alive count at
// the end covers them all: only the call made while connected may have been answered.
TEST_F(FacadeCallsTest, ConnectionLifeFromKeepAliveToLogout) {
  // Before any sign-in the handed-over operations do nothing.
  sdk_->kchatKeepAlive(10);
  sdk_->kchatClose(10);
  Error error;
  EXPECT_TRUE(sdk_->kchatSetBackgroudTask(true, &error));
  EXPECT_FALSE(error) << "never written";
  EXPECT_EQ(sdk_->kchatGetRunningTaskInfo(), 0);
  EXPECT_FALSE(sdk_->kchatGetMAuth());
  registered();
  settle();
  EXPECT_EQ(delegate_->countPrefix("keepAlive:"), 0u);
  EXPECT_EQ(delegate_->countPrefix("close:"), 0u);

  const std::vector<Step> steps = {
      {"keep-alive", [](KChatSDK& s) { s.kchatKeepAlive(10); }, {"keepAlive:ok"}, "packet", "callbackId", "20"},
      {"pre-close", [](KChatSDK& s) { s.kchatPreClose(10); }, {"preClose:ok"}, "packet", "callbackId", "23"},
      {"background flag", [](KChatSDK& s) { EXPECT_TRUE(s.kchatSetBackgroudTask(false, nullptr)); }, {}, "", "", ""},
  };
  run(steps);
  const auto mauth = sdk_->kchatGetMAuth();
  ASSERT_TRUE(mauth);
  EXPECT_EQ(mauth->rfind("MAuth ", 0), 0u);

  // A message the stalled gateway does not answer is a running task until its reply.
  gateway_->control(R"({"command": "stall"})");
  ASSERT_TRUE(sdk_->kchatSendMsg("bob", "hello", "", 9, 1, 1, 30, &error));
  EXPECT_EQ(sdk_->kchatGetRunningTaskInfo(), 1);
  gateway_->control(R"({"command": "stall", "on": false})");
  ASSERT_TRUE(delegate_->waitForPrefix("sendMsg:9:ok", 1)) << dump();
  EXPECT_EQ(sdk_->kchatGetRunningTaskInfo(), 0);

  // Close: the state record is reset on this thread before the hand-over, quietly.
  auto state = sdk_->stateManager();
  ASSERT_TRUE(state);
  ASSERT_NE(state->state(), 1) << "signed in";
  const size_t notified = delegate_->countPrefix("state:");
  // Stalling before the close holds back the gateway's reply, so the state read next is the one
  // left by the local reset. Without the stall, the closing state 6 could arrive first and the
  // check for 1 would depend on timing.
  gateway_->control(R"({"command": "stall"})");
  sdk_->kchatClose(10);
  EXPECT_EQ(state->state(), 1);
  EXPECT_FALSE(state->isReceived());
  EXPECT_EQ(delegate_->countPrefix("state:"), notified) << "the reset notifies nobody";
  gateway_->control(R"({"command": "stall", "on": false})");
  ASSERT_TRUE(delegate_->waitFor("close:ok")) << dump();
  ASSERT_TRUE(delegate_->waitFor("state:6")) << "closed, no retry\n" << dump();
  // The error code tells the two refusals apart: 31 while the session exists but is closed, 13
  // further down once unInitkchat() has ended it.
  EXPECT_FALSE(sdk_->kchatSendMsg("bob", "late", "", 10, 1, 1, 30, &error));
  EXPECT_EQ(error->code, 31);
  sdk_->kchatKeepAlive(10);  // while disconnected: nothing

  // The two rows are run one at a time, because the credential check and a message sent over the
  // new connection have to come between reconnecting and logging out.
  const std::vector<Step> again = {
      {"reconnect", [](KChatSDK& s) { s.kchatReconnect(); }, {"connected"}, "", "", ""},
      {"logout", [](KChatSDK& s) { s.kchatLogout(10); }, {"logout:ok", "state:1"}, "packet", "callbackId", "22"},
  };
  // Used as an index after the reconnect: the entry at this position is the first handshake made
  // since. Reading it is valid because run() has waited for "connected" by then.
  const size_t handshakes = gateway_->journal("handshake").size();
  run({again[0]});
  EXPECT_EQ(gateway_->journal("handshake")[handshakes]["authorization"].textOr("").rfind("MAuth ", 0), 0u)
      << "signed in again with the gateway's credential";
  ASSERT_TRUE(sdk_->kchatSendMsg("bob", "back", "", 11, 1, 1, 30, &error)) << error->description;
  run({again[1]});
  EXPECT_EQ(delegate_->countPrefix("keepAlive:"), 1u) << "none while disconnected";
  EXPECT_TRUE(sdk_->unInitkchat());
  EXPECT_FALSE(sdk_->stateManager()) << "the record goes with the session";
  EXPECT_FALSE(sdk_->kchatSendMsg("bob", "gone", "", 12, 1, 1, 30, &error));
  EXPECT_EQ(error->code, 13);
}

TEST_F(FacadeCallsTest, GroupSyncsAndTheOpenedBlockedGroups) {
  EXPECT_FALSE(sdk_->getEnterGroups()) << "nothing before the first blocked group";
  registered();
  gateway_->control(R"({"command": "add_group", "group": "7", "members": ["dave"]})");
  // The blocked-group rows show how a message id becomes a sync key. "x-y-41" has two hyphens and
  // gives "0"; "a-b-c-41" has three, so its last part, 41, is joined to the group's folder as
  // "10086-grou-G$9$1.+41". These rows also leave "8" and "9" in the list of opened groups that is
  // checked further down. Create and manage name no delegate line here; their replies are awaited
  // by prefix after the run.
  const std::vector<Step> steps = {
      {"sync a group from key 0", [](KChatSDK& s) { s.syncGroup("7"); }, {}, "sync", "key", "0"},
      {"a message id without three hyphens gives key 0",
       [](KChatSDK& s) { s.syncBlockGroup("8", "x-y-41"); }, {}, "sync", "key", "0"},
      {"a message id with three hyphens names the key",
       [](KChatSDK& s) { s.syncBlockGroup("9", "a-b-c-41"); }, {}, "sync", "key", "10086-grou-G$9$1.+41"},
      {"create a group", [](KChatSDK& s) { s.kchatCreateGroup({"bob", "carol"}, 21, 10, nullptr); },
       {}, "create_group", "members", R"(["bob","carol"])"},
      {"manage a group", [](KChatSDK& s) { s.kchatManageGroup("7", {"dave"}, 2, 22, 10, nullptr); }, {}, "", "", ""},
      {"the members of a group",
       [](KChatSDK& s) { s.kchatGetGroupMembers("7", 23, 10, nullptr); }, {"preBack:23"}, "sync", "folder",
       "G$7$1-prop-GMembers"},
  };
  run(steps);
  ASSERT_TRUE(delegate_->waitForPrefix("createGroup:21:", 1)) << dump();
  ASSERT_TRUE(delegate_->waitForPrefix("manageGroup:22:", 1)) << dump();
  // The manage packet's callback id names the request; the journal shows it was sent.
  EXPECT_EQ(gateway_->journal("manage_group").back()["callbackId"].textOr("").rfind("GM-", 0), 0u);
  EXPECT_EQ(syncKeys("10086-grou-G$7$1").front(), "0");
  EXPECT_EQ(syncKeys("10086-grou-G$9$1").front(), "10086-grou-G$9$1.+41");

  // Calls without a group id add nothing to the list, while one with a group but no message id
  // still does. That third call is where the second "8" comes from.
  sdk_->syncGroup(std::nullopt);
  sdk_->syncBlockGroup(std::nullopt, "x");
  sdk_->syncBlockGroup("8", std::nullopt);
  EXPECT_EQ(sdk_->getEnterGroups(), (std::vector<std::string>{"8", "9", "8"})) << "appended again, not merged";
  sdk_->exitBlockGroup("8");
  EXPECT_EQ(sdk_->getEnterGroups(), std::vector<std::string>{"9"}) << "every entry of the id goes";
  sdk_->exitBlockGroup(std::nullopt);
  sdk_->exitBlockGroup("absent");
  EXPECT_EQ(sdk_->getEnterGroups(), std::vector<std::string>{"9"});
}

// What a group operation sends, as the gateway decodes it: the group in
// group form, the one-byte operation code and one record per member. The
// gateway refuses an unknown group or code and applies nothing; the caller
// hears its reply once either way, with a record per operation applied.
TEST_F(FacadeCallsTest, ManagingAGroupSendsTheGroupTheOperationAndTheMembers) {
  registered();
  gateway_->control(R"({"command": "add_group", "group": "7", "members": ["bob"]})");
  struct Case {
    const char* name;
    std::string group;
    uint8_t code;
    Users members;
    const char* refused;  // none: applied
  };
  // The rows share group 7 and run in order, so each starts from the membership the last one left.
  // Code 200 also checks that the byte travels unsigned: read as a signed byte it would arrive as
  // -56 and the comparison with the journal would fail.
  const Case cases[] = {
      {"two members join", "7", 1, {"carol", "dave"}, nullptr},
      {"one member leaves", "7", 2, {"carol"}, nullptr},
      {"a group the gateway does not know", "99", 1, {"erin"}, "unknown group"},
      {"an operation code the gateway does not know", "7", 200, {"erin"}, "unknown operation"},
  };
  int64_t tag = 70;
  for (const auto& c : cases) {
    // Raised before use, so the rows get tags 71 to 74. The checks after the loop name 71
    // directly, and 79 stays clear of them; adding or moving rows means looking at those numbers
    // again.
    ++tag;
    const size_t sent = gateway_->journal("manage_group").size();
    Error error;
    ASSERT_TRUE(sdk_->kchatManageGroup(c.group, c.members, c.code, tag, 10, &error)) << c.name;
    const std::string heard = "manageGroup:" + std::to_string(tag) + ":";
    // An applied operation is answered with one line per member, so two for the first row and one
    // for the second. A refused one gives a single line with "-" in the member's place, and that
    // line still ends in "ok": the reason for the refusal shows only in the gateway's journal.
    const size_t replies = c.refused ? 1 : c.members.size();
    ASSERT_TRUE(delegate_->waitForPrefix(heard, replies)) << c.name << "\n" << dump();
    const auto arrived = gateway_->journal("manage_group");
    ASSERT_EQ(arrived.size(), sent + 1) << c.name;
    const kit::Value& got = arrived.back();
    EXPECT_EQ(got["group"].textOr(""), "G$" + c.group + "$1") << c.name;
    EXPECT_EQ(got["operation"].intOr(-1), c.code) << c.name;
    Users members;
    for (const auto& m : got["members"].items()) members.push_back(m.textOr(""));
    EXPECT_EQ(members, c.members) << c.name;
    EXPECT_EQ(got["refused"].textOr("applied"), c.refused ? c.refused : "applied") << c.name;
    if (c.refused) EXPECT_EQ(delegate_->count(heard + "-:ok"), 1u) << c.name << ": nothing applied\n" << dump();
  }
  // The waits in the loop only show that the expected replies came. Settling first lets the exact
  // counts below catch a surplus one.
  settle();
  EXPECT_EQ(delegate_->countPrefix("manageGroup:71:"), 2u) << dump();
  EXPECT_EQ(delegate_->count("manageGroup:71:-:ok"), 0u) << "one record per member who joined";
  // The members who joined are in the group's member list.
  ASSERT_TRUE(sdk_->kchatGetGroupMembers("7", 79, 10, nullptr));
  for (const char* member : {"bob", "carol", "dave"})
    ASSERT_TRUE(delegate_->waitFor(std::string("members:G$7$1:") + member + ":ok")) << member << "\n" << dump();
  EXPECT_EQ(delegate_->countPrefix("members:G$7$1:erin"), 0u) << dump();
}

TEST_F(FacadeCallsTest, VoiceThumbnailsAndForwards) {
  registered();
  // The id carries the signed-in user, the name passed in, 13 digits and a four-digit number from
  // 1000 to 1999. Both voice rows reuse this one id, and the first looks for it in the record the
  // gateway received.
  const std::string span = sdk_->getVoiceSpanId("u2");
  EXPECT_TRUE(std::regex_match(span, std::regex(R"(10086-u2-\d{13}-1\d{3})"))) << span;
  const std::string thumbnail = writeFile("nail.jpg", 300);
  // One byte over the limit, the smallest size that must be refused.
  const std::string big = writeFile("big.jpg", KChatSDK::kMaxThumbnailBytes + 1);
  const std::string file = writeFile("photo.bin", 120'000);
  // The number ending each line counts messages within a conversation. Bob's voice message is 1
  // and his file 2, while the group and carol each start at 1, so reordering or adding rows for
  // bob changes the expected lines.
  const std::vector<Step> steps = {
      {"voice to a person",
       [span](KChatSDK& s) { EXPECT_TRUE(s.kchatSendVoice("bob", span, 1, "amr-1", "", 31, 1, 30, nullptr)); },
       {"sendMsg:31:ok:10086-conv-bob-1"}, "client_change", "spanId", span},
      {"voice to a group in group form",
       [span](KChatSDK& s) { EXPECT_TRUE(s.kchatSendVoice("42", span, 2, "amr-2", "", 32, 2, 30, nullptr)); },
       {"sendMsg:32:ok:10086-grou-G$42$1-1"}, "client_change", "to", "G$42$1"},
      {"file with a thumbnail and the caller's id",
       [&](KChatSDK& s) {
         EXPECT_EQ(s.kchatSendFileWithThumbnail("bob", "photo-id", file, thumbnail, "ext", 1, 33, 4, 1, 60, nullptr),
                   std::optional<std::string>("photo-id"));
       },
       {"sendFile:33:ok:10086-conv-bob-2"}, "client_change", "index", "photo-id"},
      {"forward with a thumbnail",
       [&](KChatSDK& s) {
         EXPECT_EQ(s.kchatForwardFileWithThumbnail("carol", "held", "", thumbnail, "x", 34, 4, 1, 1000, 51'200, 60,
                                                   nullptr),
                   "held");
       },
       {"forward:34:ok:10086-conv-carol-1"}, "client_change", "index", "held"},
  };
  run(steps);
  const auto published = gateway_->journal("client_change");
  // Spells the thumbnail's bytes as lower-case hex, the form in which the record's ext carries
  // them: 300 times "66", 600 characters in all.
  const std::string nailHex = [&] {
    std::string hex;
    for (unsigned char c : std::string(300, 'f')) hex += "0123456789abcdef"[c >> 4], hex += "0123456789abcdef"[c & 15];
    return hex;
  }();
  bool carried = false;
  for (const auto& p : published)
    if (p["index"].textOr("") == "photo-id") carried = p["ext"].textOr("").find(nailHex) != std::string::npos;
  EXPECT_TRUE(carried) << "the thumbnail rides in the file's record";

  struct Refusal {
    const char* name;
    std::function<std::optional<std::string>(KChatSDK&, Error*)> call;
    int code;  // 0: no error written
  };
  // Each refusal must return no id. The codes separate the causes: 22 for a thumbnail over the
  // limit, 21 for a thumbnail or file that is not there, and no error at all for a forward without
  // a file id, so callers must test the result and not just the error.
  const Refusal refusals[] = {
      {"thumbnail too large",
       [&](KChatSDK& s, Error* e) { return s.kchatSendFileWithThumbnail("bob", std::nullopt, file, big, "", 1, 41, 4, 1, 60, e); },
       22},
      {"thumbnail missing",
       [&](KChatSDK& s, Error* e) {
         return s.kchatForwardFileWithThumbnail("bob", "held", "", (dir_ / "none.jpg").string(), "", 42, 4, 1, 1, 1, 60, e);
       },
       21},
      {"forward without a file id",
       [&](KChatSDK& s, Error* e) {
         return s.kchatForwardFileWithThumbnail("bob", std::nullopt, "", thumbnail, "", 43, 4, 1, 1, 1, 60, e);
       },
       0},
      {"file missing",
       [&](KChatSDK& s, Error* e) {
         return s.kchatSendFile("bob", std::nullopt, (dir_ / "none.bin").string(), "", 1, 44, 3, 1, 60, e);
       },
       21},
  };
  // Adds up both kinds of entry, because a file that slipped through would show as uploaded
  // slices, as a published record, or both.
  const size_t before = gateway_->journal("slice_in").size() + gateway_->journal("client_change").size();
  for (const auto& r : refusals) {
    Error error;
    EXPECT_FALSE(r.call(*sdk_, &error)) << r.name;
    EXPECT_EQ(error ? error->code : 0, r.code) << r.name;
  }
  settle();
  EXPECT_EQ(gateway_->journal("slice_in").size() + gateway_->journal("client_change").size(), before)
      << "nothing refused went out";

  // An empty inside and a refusal are different results: "{}" gives an empty string, while text
  // lacking either brace gives no value. A lone "{" cannot serve as both braces.
  const std::pair<std::string, std::optional<std::string>> braces[] = {
      {"{a:1}", "a:1"}, {"{}", ""}, {"a", std::nullopt}, {"{a", std::nullopt}, {"", std::nullopt}, {"{", std::nullopt}};
  for (const auto& [text, inner] : braces) EXPECT_EQ(KChatSDK::removeJsonBrace(text), inner) << text;
}

TEST_F(FacadeCallsTest, ConferenceCalls) {
  Error error;
  EXPECT_FALSE(sdk_->kchatConferenceRequestRoomWithGroupID("g1", "10086", &error));
  EXPECT_EQ(error->code, 13) << "not running";
  registered();
  // The number after "conference:" is the command, the same one the kick row finds as command.cmd
  // 4. The first row passes "ignored" as the user yet the gateway sees 10086, so the sender comes
  // from the session and not from the argument. Lists of users travel as one comma-joined text.
  // Mind the argument order: inviting takes the group before the room, fetching the users the room
  // before the group.
  const std::vector<Step> steps = {
      {"request a room",
       [](KChatSDK& s) { EXPECT_TRUE(s.kchatConferenceRequestRoomWithGroupID("g1", "ignored", nullptr)); },
       {"conference:1::g1:r1:k1:-:1700000000:1700003600:ok"}, "conference", "command.from", "10086"},
      {"invite", [](KChatSDK& s) { EXPECT_TRUE(s.kchatConferenceInviteUsers(Users{"bob", "carol"}, "g1", "r1", "k1", nullptr)); },
       {"conference:2:::::-:::ok"}, "conference", "command.to", "bob,carol"},
      {"fetch the users", [](KChatSDK& s) { EXPECT_TRUE(s.kchatConferenceFetchUsersinRoom("r1", "g1", nullptr)); },
       {"conference:7::::::::ok"}, "conference", "command.uid", "10086"},
      {"kick", [](KChatSDK& s) { EXPECT_TRUE(s.kchatConferenceKickUsers(Users{"bob"}, "r1", nullptr)); },
       {"conference:4:::::-:::ok"}, "conference", "command.cmd", "4"},
      {"mute", [](KChatSDK& s) { EXPECT_TRUE(s.kchatConferenceMuteUsers(Users{"bob", "carol"}, "r1", nullptr)); },
       {"conference:5:::::-:::ok"}, "conference", "command.uid", "bob,carol"},
      {"unmute", [](KChatSDK& s) { EXPECT_TRUE(s.kchatConferenceUnmuteUsers(Users{"carol"}, "r1", nullptr)); },
       {"conference:6:::::-:::ok"}, "conference", "command.room", "r1"},
  };
  run(steps);
  // An absent or empty list is refused without an error and sends nothing.
  const size_t sent = gateway_->journal("conference").size();
  const std::optional<Users> lists[] = {std::nullopt, Users{}};
  for (const auto& users : lists) {
    Error untouched;
    EXPECT_FALSE(sdk_->kchatConferenceInviteUsers(users, "g1", "r1", "k1", &untouched));
    EXPECT_FALSE(sdk_->kchatConferenceKickUsers(users, "r1", &untouched));
    EXPECT_FALSE(sdk_->kchatConferenceMuteUsers(users, "r1", &untouched));
    EXPECT_FALSE(sdk_->kchatConferenceUnmuteUsers(users, "r1", &untouched));
    EXPECT_FALSE(untouched);
  }
  settle();
  EXPECT_EQ(gateway_->journal("conference").size(), sent);
}

TEST_F(FacadeCallsTest, TheRemainingServiceCalls) {
  registered();
  // The expected values show the encoding: the attachment "att" travels as hex, 61 74 74; quotes
  // in the install source are escaped inside the JSON; and the unread number becomes the text "5"
  // while the tag stays a number.
  const std::vector<Step> steps = {
      {"common JSON service with an attachment",
       [](KChatSDK& s) { EXPECT_TRUE(s.dormaCommonWithJson(R"({"op":"x"})", "att", 51, 10, nullptr)); },
       {R"(appService:51:ok:ack:{"op":"x"})"}, "service", "attach", "617474"},
      {"install notice", [](KChatSDK& s) { EXPECT_TRUE(s.kchatInstallNotice("store \"x\"", 52, 10, nullptr)); },
       {}, "service", "content", R"({"source":"store \"x\""})"},
      {"unread number lowered", [](KChatSDK& s) { EXPECT_TRUE(s.kchatMinusUnreadNumber(5, 7, nullptr)); },
       {"unreadNotice:5"}, "notice_in", "text", R"({"num":"5","tag":7,"type":300})"},
  };
  run(steps);
  ASSERT_TRUE(delegate_->waitForPrefix("appService:52:ok", 1)) << dump();
  // The last "service" entry belongs to the install notice, because the unread row after it is
  // journalled under "notice_in". A new service row placed later would change which entry this
  // reads.
  EXPECT_EQ(gateway_->journal("service").back()["sort"].intOr(0), 353);
}

// Both forms of the download, through the facade into the cache folder: the
// sliced one in batches from the slice asked for, the whole-file one in one
// request, whatever length its caller names; the bytes are the gateway's.
TEST_F(FacadeCallsTest, FilesComeThroughBothFormsOfGetFile) {
  Error refused;
  EXPECT_FALSE(sdk_->kchatGetFile("early", 1'000, 60, 60, &refused)) << "not running yet";
  EXPECT_EQ(refused ? refused->code : 0, 13);
  registered();
  struct Case {
    const char* name;
    std::function<bool(KChatSDK&, Error*)> call;
    std::string fid;
    size_t size;
    std::vector<std::string> asked;  // the slices each request named, as "1,2"
  };
  // With pieces of 51200 bytes, 400000 bytes make 8 slices, the last holding 41600, and they are
  // asked for two at a time in four requests. The whole-file form makes one request that names no
  // slice, hence the single empty text, and still brings all 160000 bytes although its caller says
  // 1.
  const Case cases[] = {
      {"sliced, from slice 1",
       [](KChatSDK& s, Error* e) { return s.kchatGetFile("sliced", 400'000, 0, 61, 1, 60, e); }, "sliced", 400'000,
       {"1,2", "3,4", "5,6", "7,8"}},
      {"whole, the length understated",
       [](KChatSDK& s, Error* e) { return s.kchatGetFile("whole", 1, 62, 60, e); }, "whole", 160'000, {""}},
  };
  for (const auto& c : cases) {
    const auto added = kit::Value::parseJson(gateway_->control(R"({"command": "add_file", "fid": ")" + c.fid +
                                                               R"(", "size": )" + std::to_string(c.size) +
                                                               R"(, "piecesize": 51200})"));
    ASSERT_TRUE(added.ok());
    const size_t before = gateway_->journal("get_file").size();
    Error error;
    ASSERT_TRUE(c.call(*sdk_, &error)) << c.name;
    const std::string tag = c.fid == "sliced" ? "61" : "62";
    // Waits for either outcome and checks for "ok" afterwards, so a failed download is reported at
    // once instead of running into the wait's limit.
    ASSERT_TRUE(delegate_->waitForPrefix("getFile:" + tag + ":", 1)) << c.name << dump();
    EXPECT_EQ(delegate_->count("getFile:" + tag + ":ok:" + c.fid), 1u) << c.name << dump();
    const std::string bytes = session::testing::readFile(kit::Paths::documents() / c.fid);
    EXPECT_EQ(bytes.size(), c.size) << c.name;
    EXPECT_EQ(session::testing::sha256Hex(bytes), added.value()["sha256"].textOr("")) << c.name;
    std::vector<std::string> asked;
    const auto requests = gateway_->journal("get_file");
    for (size_t i = before; i < requests.size(); ++i) {
      std::string named;
      for (const auto& n : requests[i]["asked"].items()) named += (named.empty() ? "" : ",") + n.textOr(n.toJson());
      asked.push_back(named);
    }
    EXPECT_EQ(asked, c.asked) << c.name;
  }
  EXPECT_EQ(delegate_->count("progress:61:8/8"), 1u) << dump();
  EXPECT_EQ(delegate_->countPrefix("progress:62"), 0u) << "the whole file reports no progress";
}

// The short form of the general request judges its reply as an API reply:
// success is "apistatus" 1; a plain "code" reply is a failure.
TEST_F(FacadeCallsTest, TheShortGeneralRequestIsAnApiRequest) {
  registered();
  const std::string base = transport::CoreHelper::rvboxApiUrl();
  struct Case {
    const char* name;
    std::string path;
    kit::net::Fields params;
    std::string outcome;
  };
  // The second row does get an answer from the gateway, but one without "apistatus", so it is
  // reported as error 21 with the missing parts printed as (null).
  const Case cases[] = {
      {"api reply", "/group/show", {{"gid", "g7"}},
       R"(ok:{"apistatus":1,"result":{"gid":"g7","name":"group g7"}})"},
      {"plain reply", "/push/ios/subscribe/show", {{"user_id", "10086"}},
       "error:21:请求服务器失败, 错误(null): (null) (null)"},
  };
  for (const auto& c : cases) {
    const size_t before = gateway_->journal("room_call").size();
    const std::string line = testing::runCall<KChatRoomCalls>(
        sdk_->chatRoomCalls(), [&](KChatRoomCalls& calls, testing::Outcome& o) {
          calls.kchatAsyncRequest("POST", base + c.path, c.params, 77, 10, o.result());
        });
    EXPECT_EQ(line, c.outcome) << c.name;
    const auto calls = gateway_->journal("room_call");
    ASSERT_EQ(calls.size(), before + 1) << c.name;
    EXPECT_EQ(calls.back()["path"].textOr(""), c.path) << c.name;
    for (const auto& [key, value] : c.params) EXPECT_EQ(calls.back()["fields"][key].textOr("-"), value) << c.name;
  }
}

// A host that holds its tokens signs in with them alone: init, then the
// token login, no registration; the gateway sees the token, never in clear.
TEST_F(FacadeCallsTest, ALoginWithTokenAloneSignsIn) {
  std::string accessToken, refreshToken;
  // Takes the tokens straight from the transport layer, so the facade itself has not registered.
  // Nothing waits for the callbacks: they must have run by the time this call returns, and they
  // write to locals by reference.
  transport::KWCoreManager::sharedInstance()->requestTokenWithUDID(
      "udid-3", "client-3", "secret",
      [&](const std::string& access, const std::string& refresh, const std::string&) {
        accessToken = access;
        refreshToken = refresh;
      },
      [](const transport::KChatError& e) { ADD_FAILURE() << e.description; });
  ASSERT_FALSE(accessToken.empty());
  std::filesystem::create_directories(kit::Paths::documents());
  Error error;
  ASSERT_TRUE(sdk_->init(kit::Paths::documents().string(), KChatSDK::kProductionPlatform, "c", "client-3", "1.0", "CN",
                         delegate_, &error));
  // Counted before the refused login as well, so the exact total further down shows that the two
  // attempts together made one handshake.
  const size_t handshakes = gateway_->journal("handshake").size();
  EXPECT_FALSE(sdk_->kchatLoginWithToken(std::nullopt, refreshToken, false, 30, &error));
  EXPECT_EQ(error ? error->code : 0, 11);
  EXPECT_EQ(error ? error->description : "", "token is null");
  ASSERT_TRUE(sdk_->kchatLoginWithToken(accessToken, refreshToken, false, 30, &error));
  ASSERT_TRUE(delegate_->waitFor("auth:ok")) << dump();
  EXPECT_TRUE(sdk_->isRunning(nullptr));
  const auto seen = gateway_->journal("handshake");
  ASSERT_EQ(seen.size(), handshakes + 1) << "the refused login sent nothing";
  EXPECT_EQ(seen.back()["authorization"].textOr("").rfind("KOAuth ", 0), 0u) << seen.back().toJson();
  EXPECT_EQ(gateway_->journalText().find(accessToken), std::string::npos) << "the token is never journalled in clear";
  EXPECT_TRUE(sdk_->kchatSendMsg("bob", "after token", "", 63, 1, 1, 30, nullptr));
  ASSERT_TRUE(delegate_->waitFor("sendMsg:63:ok:10086-conv-bob-1")) << dump();
}

TEST_F(FacadeCallsTest, TestRegistrationUsesTheTestEndpoints) {
  // The test endpoints lead to the stand-in, the production ones nowhere.
  auto settings = kit::Value::parseJson(gateway_->settingsJson());
  ASSERT_TRUE(settings.ok());
  kit::Value s = settings.value();
  // Copied before the production address is replaced. The other way round, both platforms would
  // point at the dead address and the registration could not succeed. The settings must also be
  // loaded before testRegisterApp() is called.
  kit::Value test = s["messaging"]["production"];
  s["messaging"].set("test", test);
  s["messaging"]["production"].set("api_url", "http://127.0.0.1:1");
  kit::Settings::shared().loadText(s.toJson());
  std::filesystem::create_directories(kit::Paths::documents());
  sdk_->testRegisterApp("udid-2", "client-2", "secret", delegate_);
  ASSERT_TRUE(delegate_->waitFor("auth:ok")) << dump();
  EXPECT_TRUE(transport::KWCoreManager::sharedInstance()->fields().isTestPlatform());
  EXPECT_EQ(gateway_->journal("token").back()["client_id"].textOr(""), "client-2");
}

}  // namespace
}  // namespace messaging::api
