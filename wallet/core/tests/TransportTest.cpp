// The gateway transport against the stand-in: what is signed is what is sent,
// the order creation goes out untouched, and every request ends in exactly one
// callback whatever the gateway does.
#include <gtest/gtest.h>

#include "wallet/core/GatewayServices.h"
#include "wallet/core/QVCrypto.h"
#include "wallet/core/QvoPayBaseRequest.h"
#include "wallet/core/tests/WalletTestSupport.h"

namespace wallet {
namespace {

using testing::DemoMember;

// Fills the wallet's shared state with the demo member's credentials and the address of the
// gateway started for the test. Requests take their keys and address from that state, so a test
// that wants other values changes them before it builds or sends the request.
class TransportTest : public testing::WalletTest {
 protected:
  TransportTest() {
    state().memberId = DemoMember::kMemberId;
    state().partnerToken = DemoMember::kPartner;
    state().secretKey = DemoMember::kSignKey;
    state().secretKeyForDES = DemoMember::kCipherKey;
    state().requestURL = gateway.url();
  }

  // One request's outcome: how many callbacks, and what they carried.
  struct Outcome {
    // The two counters are kept apart so that a second callback, or one of the wrong kind, shows
    // up. `reply` stays empty until a success brings one, and `error` means something only after a
    // failure.
    int successes = 0, failures = 0;
    GatewayReply reply;
    kit::net::ErrorCode error = kit::net::ErrorCode::Other;
    int calls() const { return successes + failures; }
  };
  // The callback holds a reference to `o`, so the Outcome must live until the request has ended;
  // the tests wait for the callback before it leaves its scope. The same goes for onFailure.
  SuccessCallBack onSuccess(Outcome& o) {
    return [&o](const GatewayReply& r) {
      ++o.successes;
      o.reply = r;
    };
  }
  FailureCallBack onFailure(Outcome& o) {
    return [&o](const kit::net::HttpError& e) {
      ++o.failures;
      o.error = e.code;
    };
  }
};

// The request is built once and that same object is sent, so the journal can be compared with its
// very bytes. The signature is the MD5 of the body with the key appended directly. Three members,
// one a line, make four line breaks: one after the opening brace and one after each member.
TEST_F(TransportTest, TheSignatureCoversExactlyTheBytesSent) {
  const kit::Value body = gateway::memberBody(service::kQueryAccount);
  const GatewayRequest request = QvoPayBaseRequest::signedRequest(body);
  Outcome o;
  QueryAccount_DAL::QueryAccount(request, onSuccess(o), onFailure(o));
  ASSERT_TRUE(waitFor([&] { return o.calls() > 0; }));
  EXPECT_EQ(gateway::responseCode(o.reply), "000");
  auto sent = gateway.requests(service::kQueryAccount);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["body"].textOr(""), request.body);
  EXPECT_EQ(sent[0]["sign"].textOr(""), QVMD5::md5HexDigest(request.body + DemoMember::kSignKey));
  // Signed requests name the member as partner, whereas the order creation below carries the
  // partner's own token.
  EXPECT_EQ(sent[0]["partner"].textOr(""), DemoMember::kMemberId);
  EXPECT_EQ(sent[0]["version"].textOr(""), "v1.1");
  // Pretty-printed, one member a line, exactly the three members.
  EXPECT_EQ(std::count(request.body.begin(), request.body.end(), '\n'), 4);
  EXPECT_EQ(gateway.lastBody(service::kQueryAccount).size(), 3u);
  EXPECT_TRUE(gateway.lastBody(service::kQueryAccount)["requestTime"].isString());
}

// A refusal is still an answer: it comes through the success callback with its code in the reply,
// and the failure callback is left for requests that got no answer.
TEST_F(TransportTest, AnotherKeyIsRefusedWithGateway00) {
  state().secretKey = DemoMember::kSignKey + "x";
  Outcome o;
  QvoPayBaseRequest::send(gateway::memberBody(service::kQueryAccount), onSuccess(o), onFailure(o));
  ASSERT_TRUE(waitFor([&] { return o.calls() > 0; }));
  EXPECT_EQ(gateway::responseCode(o.reply), code::kCredentialsRefused);
}

TEST_F(TransportTest, OrderCreationSendsTheHostsBodyAndSignUntouched) {
  // The two blanks after the first comma are there on purpose: parsing the body and writing it
  // again would lose them, and the signature would no longer fit the bytes.
  state().body = R"({"memberId":"880001",  "orderAmount":"12.50","orderDescribe":"教室租赁"})";
  // The order is signed with the partner's host key, not with the sign key that the other requests
  // use.
  state().sign = QVMD5::md5HexDigest(state().body + DemoMember::hostKey());
  const GatewayRequest request = QvoPayBaseRequest::createOrderRequest();
  EXPECT_EQ(request.timeout, QvoPayBaseRequest::kCreateOrderTimeout);
  Outcome o;
  CreateOrder_DAL::CreateOrder(onSuccess(o), onFailure(o));
  ASSERT_TRUE(waitFor([&] { return o.calls() > 0; }));
  EXPECT_EQ(gateway::responseCode(o.reply), "000");
  auto sent = gateway.requests("createOrder");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["body"].textOr(""), state().body);
  EXPECT_EQ(sent[0]["sign"].textOr(""), state().sign);
  EXPECT_EQ(sent[0]["partner"].textOr(""), DemoMember::kPartner);
}

TEST_F(TransportTest, EveryRequestEndsInExactlyOneCallback) {
  struct Case {
    const char* mode;
    kit::Value extra;
    bool succeeds;       // else the failure callback
    bool withReply;      // success with a dictionary (else with nothing)
    double advanceSeconds;  // virtual time to move (the time-out)
  };
  // An empty or unreadable answer counts as a success without a reply, and an error code as a
  // success with one. Only a dropped connection and a time-out reach the failure callback.
  const Case cases[] = {
      {"empty", kit::Value::object(), true, false, 0},
      {"nonjson", kit::Value::object(), true, false, 0},
      {"code", kit::Value::object({{"responseCode", "sys01"}}), true, true, 0},
      {"drop", kit::Value::object(), false, false, 0},
      {"delay", kit::Value::object({{"delay_ms", 1500}}), false, false, 30},
  };
  for (bool createOrder : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.mode) + (createOrder ? " createOrder" : " queryAccount"));
      state().body = R"({"memberId":"880001","orderAmount":"1"})";
      state().sign = QVMD5::md5HexDigest(state().body + DemoMember::hostKey());
      gateway.rule(createOrder ? "createOrder" : service::kQueryAccount, c.mode, c.extra);
      Outcome o;
      if (createOrder) CreateOrder_DAL::CreateOrder(onSuccess(o), onFailure(o));
      else QvoPayBaseRequest::send(gateway::memberBody(service::kQueryAccount), onSuccess(o), onFailure(o));
      if (c.advanceSeconds > 0) {
        // By now the request is under way and the gateway, which waits 1500 ms, has not answered.
        // Moving the virtual clock by 30 seconds then runs into the time-out without a real wait
        // of that length.
        settle(std::chrono::milliseconds(200));
        EXPECT_EQ(o.calls(), 0);
        driver.advance(c.advanceSeconds);
      }
      ASSERT_TRUE(waitFor([&] { return o.calls() > 0; }));
      // 200 ms before and 1800 ms now make 2000 ms, more than the gateway's delay of 1500 ms. The
      // late reply thus has time to arrive while `o` is still alive and would be counted as a
      // second call.
      settle(std::chrono::milliseconds(c.advanceSeconds > 0 ? 1800 : 300));  // a late reply is dropped
      EXPECT_EQ(o.calls(), 1);
      EXPECT_EQ(o.successes, c.succeeds ? 1 : 0);
      EXPECT_EQ(o.reply.has_value(), c.withReply);
      if (c.advanceSeconds > 0) {
        EXPECT_EQ(o.error, kit::net::ErrorCode::TimedOut);
      }
      // Sends an empty list of rules, so that the misbehaviour of this case does not carry over
      // into the next one.
      gateway.control(kit::Value::object({{"rules", kit::Value::array()}}));
    }
  }
}

TEST_F(TransportTest, TheCreateOrderTimeOutIsFifteenSeconds) {
  state().body = R"({"memberId":"880001","orderAmount":"1"})";
  state().sign = QVMD5::md5HexDigest(state().body + DemoMember::hostKey());
  gateway.rule("createOrder", "delay", kit::Value::object({{"delay_ms", 1500}}));
  Outcome o;
  CreateOrder_DAL::CreateOrder(onSuccess(o), onFailure(o));
  // The two steps close in on the limit from both sides: nothing may have come at 14.9 s, and the
  // failure must come by 15.1 s. The short settle gives a callback that fires too early the chance
  // to show itself, yet stays well below the 1500 ms after which the gateway would answer.
  driver.advance(14.9);
  settle(std::chrono::milliseconds(100));
  EXPECT_EQ(o.calls(), 0);
  driver.advance(0.2);
  EXPECT_TRUE(waitFor([&] { return o.calls() > 0; }));
  EXPECT_EQ(o.failures, 1);
}

TEST_F(TransportTest, WithoutAGatewayTheCallerStillHearsBack) {
  state().requestURL.clear();
  Outcome o;
  QvoPayBaseRequest::send(gateway::memberBody(service::kQueryAccount), onSuccess(o), onFailure(o));
  // The failure must not be called from inside send: the caller gets control back first and hears
  // of it later, as with a request that really went out.
  EXPECT_EQ(o.calls(), 0);
  ASSERT_TRUE(waitFor([&] { return o.calls() > 0; }));
  EXPECT_EQ(o.failures, 1);
}

// A base without a scheme gets https, and plain http is kept only where it is written out. Another
// scheme or an empty base gives an empty address, which send answers with a failure as in the test
// above. No gateway is needed here, hence no fixture.
TEST(GatewayAddressTest, HttpsUnlessPlainHttpIsSpelledOut) {
  struct Case {
    const char* base;
    const char* url;
  };
  const Case cases[] = {
      {"gw.example.com:8443", "https://gw.example.com:8443/gateway-outrpc/acquirer/interact"},
      {"https://gw.example.com", "https://gw.example.com/gateway-outrpc/acquirer/interact"},
      {"http://127.0.0.1:18090", "http://127.0.0.1:18090/gateway-outrpc/acquirer/interact"},
      {"ftp://gw.example.com", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(QvoPayBaseRequest::gatewayURL(c.base), c.url) << c.base;
}

}  // namespace
}  // namespace wallet
