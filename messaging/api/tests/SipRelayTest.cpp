// The SIP relay through the facade and the stand-in gateway: the engine's
// text reaches the gateway as a packet for the peer (with the sender the
// gateway knows), the peer's text comes back to the engine's port, the text
// the gateway keeps for a peer who is away never comes back to the engine,
// and a synced invitation older than the miss time-out becomes a missed call.
#include <fstream>

#include "kit/crypto/Crypto.h"
#include "messaging/api/tests/FacadeFixture.h"
#include "messaging/sip/SIPManager.h"
#include "messaging/sip/tests/SipTestSupport.h"

namespace messaging::api {
namespace {

using sip::testing::Engine;
using sip::testing::sipText;

class SipRelayTest : public testing::FacadeFixture {
 protected:
  void SetUp() override {
    FacadeFixture::SetUp();
    const auto file = dir_ / "sip-settings.json";
    std::ofstream(file) << R"({"messaging": {"sip": {"first_port": )" << sip::testing::freeBase()
                        << R"(, "domain": ")" << sip::testing::kDomain << R"(", "conference_host": ")"
                        << sip::testing::kConference << R"("}}})";
    kit::Settings::shared().overlay(file.string());
    sip::SIPManager::purgeSharedInstance();
  }
  void TearDown() override {
    FacadeFixture::TearDown();
    sip::SIPManager::purgeSharedInstance();
  }
  std::vector<kit::Value> sipPackets() const { return gateway_->journal("sip"); }
};

TEST_F(SipRelayTest, EngineTextGoesToThePeerAndThePeersTextComesBack) {
  registered();
  ASSERT_GT(KChatSDK::getkchatPort(), 0);
  Engine engine;
  KChatSDK::setSipMediaPort(engine.port);
  const std::string invite = sipText("INVITE", "20002", "10086", "20002");
  engine.sendTo(static_cast<int>(KChatSDK::getkchatPort()), invite);
  ASSERT_TRUE(waitFor([&] {
    kit::RunLoop::main().runOnce();
    return !sipPackets().empty();
  })) << dump();
  const kit::Value sent = sipPackets()[0];
  EXPECT_EQ(sent["sender"].textOr(""), "10086");
  EXPECT_EQ(sent["to"].textOr(""), "20002");
  EXPECT_EQ(sent["isInvite"].textOr(""), "1");
  EXPECT_EQ(sent["text"].textOr(""), invite);

  const std::string answer = sipText("200", "", "20002", "10086");
  const std::string content = kit::Value::object({{"from", "20002"}, {"isInvite", "0"},
                                                  {"content", kit::crypto::base64Encode(answer)}})
                                  .toJson();
  gateway_->control(kit::Value::object({{"command", "push"}, {"sort", 769}, {"content", content}}).toJson());
  const auto heard = engine.receive(10'000);
  ASSERT_TRUE(heard) << dump();
  EXPECT_EQ(*heard, answer);
}

// The peer is away: the gateway keeps the invitation in the peer's SIP folder.
// The client's next look at everything unread (a reconnection's, or a sign-in's
// that reaches the gateway after the text) names only the user's own folders,
// so the engine's first datagram is the peer's answer, not its own invitation.
TEST_F(SipRelayTest, TheTextKeptForAPeerWhoIsAwayNeverComesBackToTheEngine) {
  registered();
  // The sign-in's own look at what is unread is answered before the text is kept.
  ASSERT_TRUE(waitFor([&] { return gateway_->journalCount("unread_query") >= 1; })) << dump();
  Engine engine;
  KChatSDK::setSipMediaPort(engine.port);
  engine.sendTo(static_cast<int>(KChatSDK::getkchatPort()), sipText("INVITE", "20002", "10086", "20002"));
  ASSERT_TRUE(waitFor([&] {
    kit::RunLoop::main().runOnce();
    return gateway_->journalCount("sip_filed") >= 1;
  })) << dump();
  // A folder of the user's own after the kept text: the reconnection syncs
  // both in that order, so its message is reported only once whatever the
  // kept text's sync handed the engine has been sent.
  gateway_->control(R"({"command": "add_records", "folder": "10086-conv-bob", "count": 1})");
  sdk_->kchatReconnect();
  ASSERT_TRUE(delegate_->waitForPrefix("msg:", 1)) << dump();

  const std::string answer = sipText("200", "", "20002", "10086");
  const std::string content = kit::Value::object({{"from", "20002"}, {"isInvite", "0"},
                                                  {"content", kit::crypto::base64Encode(answer)}})
                                  .toJson();
  gateway_->control(kit::Value::object({{"command", "push"}, {"sort", 769}, {"content", content}}).toJson());
  const auto heard = engine.receive(10'000);
  ASSERT_TRUE(heard) << dump();
  EXPECT_EQ(*heard, answer) << dump();
}

TEST_F(SipRelayTest, ALateSyncedInvitationIsAMissedCallFromTheStampedSender) {
  registered();
  Engine engine;
  KChatSDK::setSipMediaPort(engine.port);
  const std::string invite = sipText("INVITE", "10086", "20002", "10086");
  // The text claims another sender; the gateway's record names the real one.
  const std::string content = kit::Value::object({{"from", "30003"}, {"isInvite", "1"},
                                                  {"content", kit::crypto::base64Encode(invite)}})
                                  .toJson();
  const std::string folder = "10086-sip-stack";
  // The gateway's clock at sign-in is 1,700,000,000; the miss time-out 25 s.
  gateway_->control(kit::Value::object({{"command", "add_record"}, {"folder", folder}, {"type", 19},
                                        {"from", "20002"}, {"time", 1'699'999'900}, {"content", content}})
                        .toJson());
  gateway_->control(kit::Value::object({{"command", "notice"}, {"folders", kit::Value::array({folder})}}).toJson());
  ASSERT_TRUE(delegate_->waitForPrefix("missCall:", 1)) << dump();
  EXPECT_EQ(delegate_->count("missCall:20002:1699999900"), 1u) << dump();
  EXPECT_FALSE(engine.receive(300)) << "a missed call is not forwarded";
}

}  // namespace
}  // namespace messaging::api
