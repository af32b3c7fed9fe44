// The SIP relay without a gateway: what the parser finds in the engine's
// text, the port walk and the loopback-only endpoint, the packet built for
// the gateway, and the gateway's text handed to the engine or turned into a
// missed-call notice.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <thread>

#include "kit/crypto/Crypto.h"
#include "kit/foundation/Clock.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Value.h"
#include "messaging/sip/ConferenceResponse.h"
#include "messaging/sip/SIPManager.h"
#include "messaging/sip/SipText.h"
#include "messaging/sip/tests/SipTestSupport.h"
#include "messaging/transport/KWCoreManager.h"

namespace messaging::sip {
namespace {

using testing::Engine;
using testing::freeBase;
using testing::kConference;
using testing::kDomain;
using testing::sipText;

// Holds a loopback UDP port.
struct Taken {
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  explicit Taken(int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    // The result is not checked: a port another program already holds is just as taken for the
    // walk.
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  }
  ~Taken() { close(fd); }
};

// Gives each test the same small world: own user id 10086, server time 1,000,000 and a miss
// time-out of 25, so an invitation stamped 999,975 or earlier is late. The missed-call notices a
// test causes are gathered in notices_.
class SipTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The server posts its delegate calls to the main run loop, so they run only while a test on
    // this thread pumps it.
    kit::RunLoop::main().bindToCurrentThread();
    transport::KWCoreManager::purgeSharedInstance();
    transport::KWCoreManager::sharedInstance()->update([](transport::KWCoreFields& f) {
      f.userId = "10086";
      f.serverTime = 1'000'000;
      f.missTimeout = 25;
    });
    // A base found at run time replaces the default 9090, so a program that holds 9090 does not
    // decide the result.
    settings_.firstPort = freeBase();
    settings_.sipDomain = kDomain;
    settings_.conferenceHost = kConference;
    // A notice is kept as one string, sender and time joined by "@", such as "20002@999975", so a
    // single comparison covers both fields.
    missed_ = kit::NotificationCenter::defaultCenter().addObserver(
        this, SIPManager::kMissCallNotification, [this](const kit::Notification& n) {
          notices_.push_back(n.userInfo["fromUid"].textOr("") + "@" + n.userInfo["time"].textOr(""));
        });
  }
  // The observer goes first because its callback captures this fixture. Work still queued is
  // dropped and the shared core manager purged, so neither reaches the next test.
  void TearDown() override {
    kit::NotificationCenter::defaultCenter().removeObserver(missed_);
    kit::RunLoop::main().discardPending();
    transport::KWCoreManager::purgeSharedInstance();
  }
  // Builds the gateway's text in the shape the manager expects: isInvite is the string "0" or "1",
  // isconference a number, and the SIP text is base64 in "content".
  static std::string packet(const std::string& from, const std::string& invite, const std::string& text) {
    return kit::Value::object({{"from", from}, {"to", "10086"}, {"isInvite", invite}, {"isconference", 0},
                               {"content", kit::crypto::base64Encode(text)}})
        .toJson();
  }

  SipSettings settings_;
  kit::NotificationCenter::ObserverId missed_ = 0;
  std::vector<std::string> notices_;
};

TEST_F(SipTest, TheParserFindsNumbersAndFlags) {
  struct Case {
    const char* name;
    std::string text;
    std::string from, to;
    bool invite, conference;
  };
  // The rows for the same numbers differ in one thing at a time: BYE in place of INVITE, or
  // another host, is enough to clear invite. A conference invitation has invite false because its
  // target is not in the SIP domain, and user names such as "bob" give empty numbers rather than a
  // failure.
  const Case cases[] = {
      {"invite", sipText("INVITE", "20002", "10086", "20002"), "10086", "20002", true, false},
      {"ringing answer", sipText("200", "", "20002", "10086"), "20002", "10086", false, false},
      {"bye", sipText("BYE", "20002", "10086", "20002"), "10086", "20002", false, false},
      {"invite to another domain", sipText("INVITE", "20002", "10086", "20002", "other.test"), "10086", "20002",
       false, false},
      // The domain's dots are dots, not any character.
      {"look-alike domain", sipText("INVITE", "20002", "10086", "20002", "sipXexample.test"), "10086", "20002",
       false, false},
      {"conference", sipText("INVITE", "30003", "10086", "30003", kConference), "10086", "30003", false, true},
      {"names are no numbers", sipText("BYE", "bob", "alice", "bob"), "", "", false, false},
  };
  for (const auto& c : cases) {
    const auto s = summarize(c.text, kDomain, kConference);
    // Stops here on an empty result, because the checks after it dereference s.
    ASSERT_TRUE(s) << c.name;
    EXPECT_EQ(s->fromNumber, c.from) << c.name;
    EXPECT_EQ(s->toNumber, c.to) << c.name;
    EXPECT_EQ(s->invite, c.invite) << c.name;
    EXPECT_EQ(s->conference, c.conference) << c.name;
  }
  // The empty text is turned away before the parser is called; the next one reaches the parser and
  // fails there.
  EXPECT_FALSE(summarize("", kDomain, kConference));
  EXPECT_FALSE(summarize("not sip at all", kDomain, kConference));
  // One 60 KB datagram is refused whole, not walked by a pattern.
  EXPECT_FALSE(summarize("INVITE sip:1@" + std::string(60'000, 'a') + " SIP/2.0\r\n\r\n", kDomain, kConference));
}

TEST_F(SipTest, ThePeerIsTheOtherNumberOrThePreviousPeer) {
  // A text that does not parse has no summary to hand to peerOf, so the lambda returns the
  // previous peer itself. That is the path "garbage" takes below.
  const auto peer = [](const std::string& text, std::optional<std::string> previous) {
    const auto s = summarize(text, kDomain, kConference);
    return s ? peerOf(*s, "10086", previous) : previous;
  };
  EXPECT_EQ(peer(sipText("INVITE", "20002", "10086", "20002"), std::nullopt), "20002") << "From is our own";
  EXPECT_EQ(peer(sipText("200", "", "20002", "10086"), std::nullopt), "20002");
  EXPECT_EQ(peer(sipText("BYE", "bob", "alice", "bob"), "30003"), "30003") << "no numbers keeps the peer";
  EXPECT_EQ(peer("garbage", "30003"), "30003");
}

// The offsets 0, 1 and 2 are added to a port that already moved, so the tries are base, base + 1
// and base + 3; base + 2 is not tried.
TEST_F(SipTest, BindingWalksThreePortsAsARunningSum) {
  const int base = settings_.firstPort;
  // Binding port 0 would let the system choose a free port, and the sums below would then mean
  // nothing.
  ASSERT_GT(base, 0);
  {
    // The first two tries fail, so the server must land on the third. Both ports are released at
    // the end of this block, and the next block can take them again.
    Taken a(base), b(base + 1);
    UDPServer server(base);
    ASSERT_TRUE(server.startListen());
    EXPECT_EQ(server.listenPort(), base + 3);
    EXPECT_FALSE(server.startListen()) << "already running";
  }
  {
    // With the whole walk blocked the manager is still constructed; the failure shows only in
    // isBindPort and in a kchatPort of 0.
    Taken a(base), b(base + 1), c(base + 3);
    SIPManager manager(settings_);
    EXPECT_FALSE(manager.isBindPort());
    EXPECT_EQ(manager.kchatPort(), 0);
  }
}

// Runs the main loop until `done` (5 s at most), polling: the reader thread
// changes some of what is waited for without handing the loop any work.
bool pollUntil(const std::function<bool()>& done) {
  // 2500 rounds with a 2 ms sleep make the 5 seconds.
  for (int i = 0; i < 2500; ++i) {
    kit::RunLoop::main().runOnce();
    // Checked after the loop has run, so a call delivered in this round counts at once.
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

// A socket closed under the server is listened again on the same port, once
// per close, and announced; stopListen closes for good; a datagram that
// cannot go is reported as not sent.
TEST_F(SipTest, TheServerListensAgainAfterAnUnexpectedCloseButNotAfterStop) {
  // The callbacks are posted to the main run loop, which this test runs itself, so the plain
  // vector needs no lock.
  struct Heard : UDPServerDelegate {
    std::vector<std::string> lines;
    void receiveData(const std::string& text, const std::string&) override { lines.push_back("data:" + text); }
    void didSendDataWithTag(int64_t tag) override { lines.push_back("sent:" + std::to_string(tag)); }
    void didNotSendDataWithTag(int64_t tag, const std::string&) override {
      lines.push_back("notSent:" + std::to_string(tag));
    }
  };
  // Atomic because the first bind happens on this thread, inside startListen, but a bind after a
  // close happens on the reader thread.
  std::atomic<int> bound{0};
  // Removed however the test ends: a later bind must not reach this frame.
  struct Observing {
    kit::NotificationCenter::ObserverId id;
    ~Observing() { kit::NotificationCenter::defaultCenter().removeObserver(id); }
  } observing{kit::NotificationCenter::defaultCenter().addObserver(
      this, UDPServer::kBindPortOK, [&](const kit::Notification&) { ++bound; })};
  Heard heard;
  // Declared after heard and therefore destroyed before it: the destructor clears the delegate and
  // joins the reader while heard still exists.
  UDPServer server(settings_.firstPort);
  server.setDelegate(&heard);
  ASSERT_TRUE(server.startListen());
  int32_t port = server.listenPort();
  Engine engine;
  // Two rounds, because one would not show that a successful listen sets isRetry again: the first
  // close uses it up and the second depends on the new value.
  for (int close = 1; close <= 2; ++close) {
    // The shutdown makes poll report a hang-up, which takes the reader into socketDidClose. The
    // descriptor itself stays open for the server to close, so it is not closed twice.
    shutdown(server.nativeSocket(), SHUT_RDWR);  // the system closes it under the server
    // The first listen counted 1, so the first close must bring 2 and the second 3. bindLocked
    // posts the notice after it has stored the socket, the port and isRetry, so the checks that
    // follow see the new listen.
    ASSERT_TRUE(pollUntil([&] { return bound == close + 1; })) << close;
    EXPECT_TRUE(server.isRunning());
    EXPECT_TRUE(server.isRetry()) << "the new listen arms the next retry";
    // From the port bound last; another program on this machine may take
    // that port while it is free, and the walk then goes on as from a start.
    const int32_t again = server.listenPort();
    EXPECT_TRUE(again == port || again == port + 1 || again == port + 3) << port << " then " << again;
    port = again;
    engine.sendTo(port, "after close " + std::to_string(close));
    ASSERT_TRUE(pollUntil([&] { return heard.lines.size() == static_cast<size_t>(close); }));
    EXPECT_EQ(heard.lines.back(), "data:after close " + std::to_string(close));
  }
  // Leaves only the reports of the sends below in the list.
  heard.lines.clear();
  EXPECT_TRUE(server.send("fits", engine.port, 8));
  // 70,000 bytes are more than one UDP datagram can carry, so sendto fails. send still returns
  // true because it had a socket to try with, and the failure arrives later under tag 9.
  EXPECT_TRUE(server.send(std::string(70'000, 'x'), engine.port, 9)) << "tried, and reported as not sent";
  // An empty text and port 0 are refused before the socket is touched. Nothing is posted for them,
  // so tags 10 and 11 must be missing from the list below.
  EXPECT_FALSE(server.send("", engine.port, 10));
  EXPECT_FALSE(server.send("x", 0, 11));
  ASSERT_TRUE(pollUntil([&] { return heard.lines.size() == 2; }));
  // The order is fixed, since both reports are queued from this thread, one after the other.
  EXPECT_EQ(heard.lines, (std::vector<std::string>{"sent:8", "notSent:9"}));
  EXPECT_EQ(engine.receive(), "fits");

  EXPECT_TRUE(server.stopListen());
  EXPECT_FALSE(server.isRunning());
  // stopListen clears the flag before it joins the reader, so the reader cannot take this close
  // for an unexpected one and bind again.
  EXPECT_FALSE(server.isRetry());
  EXPECT_FALSE(server.stopListen()) << "not running";
  EXPECT_FALSE(server.send("late", engine.port, 12)) << "no socket to send from";
  engine.sendTo(port, "after stop");
  // One run is enough: the reader was joined in stopListen, so nothing can be queued after that.
  kit::RunLoop::main().runOnce();
  EXPECT_EQ(heard.lines.size(), 2u);
  // Still the first listen and the two after the closes; stopping and the late datagram added
  // none.
  EXPECT_EQ(bound, 3);
}

TEST_F(SipTest, TheEngineTextBecomesThePacketForThePeer) {
  SIPManager manager(settings_);
  // The From number is our own 10086, so the peer is 20002. The order of the three texts matters:
  // the second has no numbers and relies on the peer found here.
  const auto json = kit::Value::parseJson(manager.packetContent(sipText("INVITE", "20002", "10086", "20002")));
  ASSERT_TRUE(json.ok());
  const kit::Value& p = json.value();
  EXPECT_EQ(p["from"].textOr(""), "10086");
  EXPECT_EQ(p["to"].textOr(""), "20002");
  EXPECT_EQ(p["isInvite"].textOr(""), "1");
  EXPECT_EQ(p["isconference"].intOr(-1), 0);
  // The SIP text travels as base64 and must come back byte for byte.
  const auto bytes = kit::crypto::base64Decode(p["content"].textOr(""));
  ASSERT_TRUE(bytes);
  EXPECT_EQ(kit::crypto::textOf(*bytes), sipText("INVITE", "20002", "10086", "20002"));
  // Quotes and backslashes in the text cannot break the document.
  const auto odd = kit::Value::parseJson(manager.packetContent("\"},\\ {"));
  ASSERT_TRUE(odd.ok());
  EXPECT_EQ(odd.value()["to"].textOr(""), "20002") << "the previous peer";
  const auto conference =
      kit::Value::parseJson(manager.packetContent(sipText("INVITE", "30003", "10086", "30003", kConference)));
  ASSERT_TRUE(conference.ok());
  // For a conference "to" is an object that holds the number under "id", not the plain string of
  // an ordinary call.
  EXPECT_EQ(conference.value()["to"]["id"].textOr(""), "30003");
  EXPECT_EQ(conference.value()["isconference"].intOr(-1), 1);
}

TEST_F(SipTest, GatewayTextReachesTheEngineUnlessItIsALateInvitation) {
  SIPManager manager(settings_);
  Engine engine;
  const std::string invite = sipText("INVITE", "10086", "20002", "10086");
  // At 999,990 the invitation is only 10 seconds old, so lateness is not what keeps it from the
  // engine here.
  manager.recvSIPMessage(packet("20002", "1", invite), 999'990, std::nullopt);
  EXPECT_FALSE(engine.receive(200)) << "no media port yet: nobody hears it";
  manager.setMediaPort(engine.port);
  struct Case {
    const char* name;
    std::string invite;
    uint32_t time;
    std::optional<std::string> stamped;
    bool forwarded;
    std::string notice;
  };
  // The limit is 1,000,000 - 25 = 999,975, and a time equal to it is already late. In the third
  // row the text claims 20002 but the stamp says 20009, and the notice must name the stamp. The
  // last row is far older, yet only invitations can be late.
  const Case cases[] = {
      {"fresh invitation", "1", 999'990, std::nullopt, true, ""},
      {"invitation at the miss time-out", "1", 999'975, std::nullopt, false, "20002@999975"},
      {"the gateway's sender wins", "1", 900'000, "20009", false, "20009@900000"},
      {"an old answer is still forwarded", "0", 900'000, std::nullopt, true, ""},
  };
  for (const auto& c : cases) {
    // The list belongs to the fixture, so without this a notice from the row before would count
    // for this one.
    notices_.clear();
    manager.recvSIPMessage(packet("20002", c.invite, invite), c.time, c.stamped);
    // Waits long where a datagram is due and only briefly where none is expected, since the second
    // wait is spent in full on each run.
    const auto heard = engine.receive(c.forwarded ? 2000 : 200);
    EXPECT_EQ(heard.has_value(), c.forwarded) << c.name;
    if (heard) {
      EXPECT_EQ(*heard, invite) << c.name;
    }
    // Compares the whole list, so a second notice, or one for a forwarded text, fails too.
    EXPECT_EQ(notices_, c.notice.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.notice}) << c.name;
  }
  // Nothing at all, text that is not JSON, JSON that is no object, and an object without
  // "content": none may reach the engine.
  for (const std::string bad : {"", "not json", "[1]", R"({"to": "1"})"}) {
    manager.recvSIPMessage(bad, 999'990, std::nullopt);
    EXPECT_FALSE(engine.receive(100)) << bad;
  }
}

// The server time and the miss time-out come from the gateway: any values are
// compared exactly, none of them overflows.
TEST_F(SipTest, LatenessIsDecidedExactlyWhateverTheGatewaysNumbers) {
  SIPManager manager(settings_);
  struct Case {
    int64_t serverTime, missTimeout, time;
    bool expired;
  };
  // An invitation is late when serverTime - missTimeout >= time, taken as exact numbers. INT64_MIN
  // - 25 lies below the 64-bit range and is less than 5, so row three is not late, although a
  // wrapped result would be large and positive. INT64_MIN - INT64_MIN is 0, which makes time 0
  // late and time 5 not. In the last row 0 - INT64_MIN is one more than INT64_MAX, so even that
  // time is late.
  const Case cases[] = {
      {1'000'000, 25, 999'975, true},
      {1'000'000, 25, 999'976, false},
      {INT64_MIN, 25, 5, false},
      {INT64_MIN, INT64_MIN, 0, true},
      {INT64_MIN, INT64_MIN, 5, false},
      {INT64_MAX, INT64_MAX, 0, true},
      {INT64_MAX, INT64_MAX, 1, false},
      {0, INT64_MIN, INT64_MAX, true},
  };
  for (const auto& c : cases) {
    // Changed after the manager was built: isExpired has to read both numbers at each call, not
    // keep those of its construction.
    transport::KWCoreManager::sharedInstance()->update([&](transport::KWCoreFields& f) {
      f.serverTime = c.serverTime;
      f.missTimeout = c.missTimeout;
    });
    EXPECT_EQ(manager.isExpired("1", "20002", c.time), c.expired) << c.serverTime << " " << c.missTimeout << " " << c.time;
  }
}

TEST_F(SipTest, OnlyTheEnginesPortIsHeardOnceItIsKnown) {
  SIPManager manager(settings_);
  Engine engine, stranger;
  // This names the port the manager sends to and also the only one it listens to from here on.
  manager.setMediaPort(engine.port);
  // Both texts have our own number as From, so the peer would come from To: 40004 for the
  // stranger, 20002 for the engine.
  stranger.sendTo(static_cast<int>(manager.kchatPort()), sipText("BYE", "40004", "10086", "40004"));
  engine.sendTo(static_cast<int>(manager.kchatPort()), sipText("BYE", "20002", "10086", "20002"));
  kit::RunLoop::main().runUntil([&] { return manager.sendSipToUid().has_value(); }, std::chrono::seconds(5));
  // The condition is never true, so this simply runs the loop for another 100 ms and lets
  // datagrams still on their way be handled before the check.
  kit::RunLoop::main().runUntil([] { return false; }, std::chrono::milliseconds(100));
  EXPECT_EQ(manager.sendSipToUid(), "20002");
}

// The conference record a host may read from a callback's text: values as
// the JSON held them, room-state fields from "content", and no record where
// the text tells no room state or its end time makes no count of seconds.
TEST(ConferenceRecord, ReadsTheCallbackAsTheJsonHeldIt) {
  struct Case {
    const char* json;
    std::string summary;  // "-" for no record
  };
  // Flattens a record into one line, so one comparison covers its fields. Values are printed as
  // JSON, which keeps the number 7 apart from the string "7", and a field that was not there reads
  // "absent".
  const auto describe = [](const std::optional<ConferenceResponse>& r) -> std::string {
    if (!r) return "-";
    const auto v = [](const std::optional<kit::Value>& x) { return x ? x->toJson() : std::string("absent"); };
    return std::to_string(r->callbackType) + " from=" + v(r->fromUid) + " group=" + v(r->groupID) +
           " room=" + v(r->roomID) + " key=" + v(r->key) + " start=" + v(r->starttime) + " end=" + v(r->endtime) +
           " users=" + v(r->users) + " state=" + std::to_string(r->stateType) + " ends=" +
           std::to_string(r->willEndTime) + (r->cbError ? " error" : "");
  };
  // With type 6 the time is multiplied by 60, so 5 gives 300 whether it came as number or string;
  // type 2 or an empty time leaves 0. In the third row the "roomid" in "content" replaces the
  // room's own id "old". The long time is the smallest that no longer fits: times 60 it is
  // 9223372036854775860, 53 above the 64-bit maximum, so there is no record. A missing "cmd", or a
  // "cmd" of 8 without a type, gives none either.
  const Case cases[] = {
      {R"({"cmd": "1", "groupid": 7, "room": {"id": "r1", "key": "k1", "starttime": 1700000000, "endtime": "9"}})",
       R"(1 from=absent group=7 room="r1" key="k1" start=1700000000 end="9" users=absent state=0 ends=0)"},
      {R"({"cmd": 7, "userList": ["bob", "carol"]})",
       R"(7 from=absent group=absent room=absent key=absent start=absent end=absent users=["bob","carol"] state=0 ends=0)"},
      {R"({"cmd": "8", "from": "bob", "room": {"id": "old"}, "content": {"type": "6", "roomid": "r2", "groupid": "g2", "opuid": ["x"], "time": "5"}})",
       R"(8 from="bob" group="g2" room="r2" key=absent start=absent end=absent users=["x"] state=6 ends=300)"},
      {R"({"cmd": "8", "content": {"type": 6, "time": 5}})",
       "8 from=absent group=absent room=absent key=absent start=absent end=absent users=absent state=6 ends=300"},
      {R"({"cmd": "8", "content": {"type": "2", "time": "5"}})",
       "8 from=absent group=absent room=absent key=absent start=absent end=absent users=absent state=2 ends=0"},
      {R"({"cmd": "8", "content": {"type": "6", "time": ""}})",
       "8 from=absent group=absent room=absent key=absent start=absent end=absent users=absent state=6 ends=0"},
      {R"({"cmd": "8", "content": {"roomid": "r1"}})", "-"},
      {R"({"cmd": "8"})", "-"},
      {R"({"cmd": "8", "content": {"type": "6", "time": "153722867280912931"}})", "-"},
      {R"({"room": {"id": "r1"}})", "-"},
      {"[1, 2]", "-"},
      {"not json", "-"},
  };
  for (const auto& c : cases) EXPECT_EQ(describe(ConferenceResponse::initWithDate(c.json)), c.summary) << c.json;
}

}  // namespace
}  // namespace messaging::sip
