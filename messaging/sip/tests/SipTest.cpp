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

#include "kit/crypto/Crypto.h"
#include "kit/foundation/Clock.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Value.h"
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
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  }
  ~Taken() { close(fd); }
};

class SipTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kit::RunLoop::main().bindToCurrentThread();
    transport::KWCoreManager::purgeSharedInstance();
    transport::KWCoreManager::sharedInstance()->update([](transport::KWCoreFields& f) {
      f.userId = "10086";
      f.serverTime = 1'000'000;
      f.missTimeout = 25;
    });
    settings_.firstPort = freeBase();
    settings_.sipDomain = kDomain;
    settings_.conferenceHost = kConference;
    missed_ = kit::NotificationCenter::defaultCenter().addObserver(
        this, SIPManager::kMissCallNotification, [this](const kit::Notification& n) {
          notices_.push_back(n.userInfo["fromUid"].textOr("") + "@" + n.userInfo["time"].textOr(""));
        });
  }
  void TearDown() override {
    kit::NotificationCenter::defaultCenter().removeObserver(missed_);
    kit::RunLoop::main().discardPending();
    transport::KWCoreManager::purgeSharedInstance();
  }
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
    ASSERT_TRUE(s) << c.name;
    EXPECT_EQ(s->fromNumber, c.from) << c.name;
    EXPECT_EQ(s->toNumber, c.to) << c.name;
    EXPECT_EQ(s->invite, c.invite) << c.name;
    EXPECT_EQ(s->conference, c.conference) << c.name;
  }
  EXPECT_FALSE(summarize("", kDomain, kConference));
  EXPECT_FALSE(summarize("not sip at all", kDomain, kConference));
  // One 60 KB datagram is refused whole, not walked by a pattern.
  EXPECT_FALSE(summarize("INVITE sip:1@" + std::string(60'000, 'a') + " SIP/2.0\r\n\r\n", kDomain, kConference));
}

TEST_F(SipTest, ThePeerIsTheOtherNumberOrThePreviousPeer) {
  const auto peer = [](const std::string& text, std::optional<std::string> previous) {
    const auto s = summarize(text, kDomain, kConference);
    return s ? peerOf(*s, "10086", previous) : previous;
  };
  EXPECT_EQ(peer(sipText("INVITE", "20002", "10086", "20002"), std::nullopt), "20002") << "From is our own";
  EXPECT_EQ(peer(sipText("200", "", "20002", "10086"), std::nullopt), "20002");
  EXPECT_EQ(peer(sipText("BYE", "bob", "alice", "bob"), "30003"), "30003") << "no numbers keeps the peer";
  EXPECT_EQ(peer("garbage", "30003"), "30003");
}

TEST_F(SipTest, BindingWalksThreePortsAsARunningSum) {
  const int base = settings_.firstPort;
  ASSERT_GT(base, 0);
  {
    Taken a(base), b(base + 1);
    UDPServer server(base);
    ASSERT_TRUE(server.startListen());
    EXPECT_EQ(server.listenPort(), base + 3);
    EXPECT_FALSE(server.startListen()) << "already running";
  }
  {
    Taken a(base), b(base + 1), c(base + 3);
    SIPManager manager(settings_);
    EXPECT_FALSE(manager.isBindPort());
    EXPECT_EQ(manager.kchatPort(), 0);
  }
}

TEST_F(SipTest, TheEngineTextBecomesThePacketForThePeer) {
  SIPManager manager(settings_);
  const auto json = kit::Value::parseJson(manager.packetContent(sipText("INVITE", "20002", "10086", "20002")));
  ASSERT_TRUE(json.ok());
  const kit::Value& p = json.value();
  EXPECT_EQ(p["from"].textOr(""), "10086");
  EXPECT_EQ(p["to"].textOr(""), "20002");
  EXPECT_EQ(p["isInvite"].textOr(""), "1");
  EXPECT_EQ(p["isconference"].intOr(-1), 0);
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
  EXPECT_EQ(conference.value()["to"]["id"].textOr(""), "30003");
  EXPECT_EQ(conference.value()["isconference"].intOr(-1), 1);
}

TEST_F(SipTest, GatewayTextReachesTheEngineUnlessItIsALateInvitation) {
  SIPManager manager(settings_);
  Engine engine;
  const std::string invite = sipText("INVITE", "10086", "20002", "10086");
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
  const Case cases[] = {
      {"fresh invitation", "1", 999'990, std::nullopt, true, ""},
      {"invitation at the miss time-out", "1", 999'975, std::nullopt, false, "20002@999975"},
      {"the gateway's sender wins", "1", 900'000, "20009", false, "20009@900000"},
      {"an old answer is still forwarded", "0", 900'000, std::nullopt, true, ""},
  };
  for (const auto& c : cases) {
    notices_.clear();
    manager.recvSIPMessage(packet("20002", c.invite, invite), c.time, c.stamped);
    const auto heard = engine.receive(c.forwarded ? 2000 : 200);
    EXPECT_EQ(heard.has_value(), c.forwarded) << c.name;
    if (heard) {
      EXPECT_EQ(*heard, invite) << c.name;
    }
    EXPECT_EQ(notices_, c.notice.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.notice}) << c.name;
  }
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
  manager.setMediaPort(engine.port);
  stranger.sendTo(static_cast<int>(manager.kchatPort()), sipText("BYE", "40004", "10086", "40004"));
  engine.sendTo(static_cast<int>(manager.kchatPort()), sipText("BYE", "20002", "10086", "20002"));
  kit::RunLoop::main().runUntil([&] { return manager.sendSipToUid().has_value(); }, std::chrono::seconds(5));
  kit::RunLoop::main().runUntil([] { return false; }, std::chrono::milliseconds(100));
  EXPECT_EQ(manager.sendSipToUid(), "20002");
}

}  // namespace
}  // namespace messaging::sip
