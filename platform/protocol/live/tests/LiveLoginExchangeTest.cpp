// The login exchange against the stand-in central management server on
// loopback: our encoded requests go out through a plain socket, the server's
// replies come back through the framework's stream reassembler and are read by
// our reply classes.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "kit/crypto/Crypto.h"
#include "platform/protocol/framework/CFL_Registry.h"
#include "platform/protocol/framework/CFL_StreamBuffer.h"
#include "platform/protocol/live/LiveMessages.h"
#include "platform/protocol/live/tests/StandInServer.h"

using namespace cfl;
using live_test::LoopbackSocket;
using live_test::StandInServer;

namespace {

// Plays the client's side of a login over a real socket, one request and one reply at a time. A
// Connection encodes and sends a request, then feeds received bytes to the reassembler until the
// Collector has been handed a whole message. The first login step brings back a realm and a nonce,
// from which digest computes the response of the second; heartbeat and logout then use the id that
// the login returned. Each test starts its own server process with the faults it needs and reads
// that server's journal where secrets matter.
constexpr auto kReplyTimeout = std::chrono::seconds(5);
const char* const kUser = "alice";
const char* const kPassword = "pw-on-loopback-only";

// Collects what the reassembler cuts from the stream.
class Collector : public ICmdListener {
 public:
  int onMessage(int32_t, int32_t, CFLMessage* message) override {
    // The list needs a reference of its own to keep the message beyond this callback. The
    // destructor gives it back.
    message->addRef();
    messages.push_back(message);
    return 0;
  }
  // Such messages are not collected, so reply() would go on waiting as if nothing had come.
  int onLargeMessage(int32_t, int32_t, CFLMessage*, const char*) override { return 0; }
  int onStreamError(int32_t, int32_t, int32_t code) override {
    errors.push_back(code);
    return 0;
  }
  ~Collector() override {
    for (CFLMessage* m : messages) m->release();
  }
  std::vector<CFLMessage*> messages;
  std::vector<int32_t> errors;
};

// Pointers from reply() are borrowed: the collector holds the references, so they are valid only
// as long as this object lives.
class Connection {
 public:
  explicit Connection(uint16_t port) : socket_(port), stream_(0, 0, &collector_) {}
  bool connected() const { return socket_.connected(); }

  // Encodes and sends a request; false when it could not be sent.
  bool send(CFLMessageRequest& request, uint32_t sequence) {
    std::strcpy(request.host, "127.0.0.1");
    // Goes only into the text of the request line. The socket is already connected to the real
    // port, so this number need not match it.
    request.port = 1;
    request.sequence = sequence;
    request.unit = OP_CLIENT;
    // Must come after the fields above are set, since encode builds the bytes from them. A refused
    // value gives the same false as a socket that fails.
    if (request.encode() != 0) return false;
    return socket_.sendAll(request.getStream(), static_cast<size_t>(request.getStreamLength()));
  }

  // The next reply, read with a time-out; null when none came whole.
  CFLMessage* reply() {
    // Fixed once for the whole reply. A reply that arrives in many pieces shares these five
    // seconds instead of getting them anew for each piece.
    auto deadline = std::chrono::steady_clock::now() + kReplyTimeout;
    // One read can complete several messages, so a reply may already be waiting and then nothing
    // is read.
    while (collector_.messages.size() <= taken_) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return nullptr;
      std::string bytes;
      long n = socket_.receiveSome(bytes, left);
      // Covers a time-out as well as a closed or failed socket; the caller sees null for each of
      // them.
      if (n <= 0) return nullptr;
      // Takes the bytes in whatever pieces they come. Once a message is whole, onMessage lengthens
      // the list and the loop ends.
      stream_.inputData(bytes.data(), static_cast<int32_t>(bytes.size()));
    }
    return collector_.messages[taken_++];
  }

  // Whether the peer closed (or sent nothing) within a short wait.
  std::string drain(std::chrono::milliseconds wait) {
    std::string bytes;
    // The bytes go straight to the caller and not into stream_, so garbage read here cannot
    // disturb the parsing of later replies.
    socket_.receiveSome(bytes, wait);
    return bytes;
  }

  const std::vector<int32_t>& streamErrors() const { return collector_.errors; }

 private:
  LoopbackSocket socket_;
  // Declared before stream_, which holds its address, so it is built earlier and destroyed later
  // than the stream that calls it.
  Collector collector_;
  CFLStreamBuffer stream_;
  // Messages below this index have been handed out; the next call to reply() returns the one at
  // it.
  size_t taken_ = 0;
};

// Computes md5(md5(user:realm:password):nonce). The password enters only through the inner hash,
// and a new nonce changes the result even for the same account.
std::string digest(const std::string& user, const std::string& realm, const std::string& password,
                   const std::string& nonce) {
  std::string ha1 = kit::crypto::md5Hex(user + ":" + realm + ":" + password);
  return kit::crypto::md5Hex(ha1 + ":" + nonce);
}

// A dynamic_cast of null is null, so a missing reply and a reply of another class both fail the
// caller's one null check.
CFLCULoginResponse* asLoginReply(CFLMessage* m) { return dynamic_cast<CFLCULoginResponse*>(m); }

class LiveLoginExchange : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(kLiveOperationCount, registerLiveOperations()); }

  std::unique_ptr<StandInServer> start(std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"--user", kUser, "--password", kPassword, "--expires", "30"};
    args.insert(args.end(), extra.begin(), extra.end());
    auto server = std::make_unique<StandInServer>(args);
    // Only an EXPECT, because an ASSERT cannot return from a function that has a result. Each test
    // therefore asserts started() again before it uses the port.
    EXPECT_TRUE(server->started()) << "the stand-in server printed no port";
    return server;
  }

  static std::unique_ptr<CFLCULoginRequest> firstStep() {
    auto login = std::make_unique<CFLCULoginRequest>();
    std::strcpy(login->username, kUser);
    // Set for the challenge request and kept for the digest answer; only the plain login puts it
    // back to 0.
    login->auth = 1;
    return login;
  }
};

TEST_F(LiveLoginExchange, DigestLoginHeartbeatAndLogout) {
  auto server = start({"--nonce", "n0nce"});
  ASSERT_TRUE(server->started());
  Connection conn(server->port());
  ASSERT_TRUE(conn.connected());

  auto first = firstStep();
  ASSERT_TRUE(conn.send(*first, 1));
  CFLCULoginResponse* challenge = asLoginReply(conn.reply());
  ASSERT_NE(nullptr, challenge);
  // Here 443 is the status of the challenge and not a port: the login goes on with a second step.
  EXPECT_EQ(443, challenge->statusCode);
  EXPECT_EQ(1u, challenge->sequence);
  EXPECT_EQ("duv", challenge->realm);
  EXPECT_EQ("n0nce", challenge->nonce);

  auto second = firstStep();
  second->realm = challenge->realm.empty() ? "duv" : challenge->realm;
  second->nonce = challenge->nonce;
  // Hashes with the realm that is sent in this same request, so the two cannot differ when the
  // fallback is used.
  second->response = digest(kUser, second->realm, kPassword, challenge->nonce);
  ASSERT_TRUE(conn.send(*second, 2));
  CFLCULoginResponse* login = asLoginReply(conn.reply());
  ASSERT_NE(nullptr, login);
  ASSERT_EQ(200, login->statusCode);
  EXPECT_EQ(2u, login->sequence);
  EXPECT_NE(0u, login->id);
  EXPECT_NE(0u, login->CFLMessage::session);
  EXPECT_EQ(30u, login->expires);
  EXPECT_EQ(7500u, heartbeatPeriodMs(login->expires));

  CFLCUHeartBeatRequest beat;
  beat.id = login->id;
  // Asks for 1 but expects 30 back: the server answers with its own --expires value and not with
  // the requested one.
  beat.expires = 1;
  ASSERT_TRUE(conn.send(beat, 3));
  auto* beatReply = dynamic_cast<CFLCUHeartBeatResponse*>(conn.reply());
  ASSERT_NE(nullptr, beatReply);
  EXPECT_EQ(200, beatReply->statusCode);
  EXPECT_EQ(30u, beatReply->expires);

  CFLCULogoutRequest logout;
  logout.id = login->id;
  ASSERT_TRUE(conn.send(logout, 4));
  auto* bye = dynamic_cast<CFLCULogoutResponse*>(conn.reply());
  ASSERT_NE(nullptr, bye);
  EXPECT_EQ(200, bye->statusCode);

  // The server journals the requests without the secrets of the login.
  std::string journal = server->journalText();
  // Shows that the journal has content, without which the two searches for secrets below would
  // succeed on an empty text.
  EXPECT_NE(std::string::npos, journal.find("cuHeartbeat"));
  EXPECT_EQ(std::string::npos, journal.find(kPassword));
  EXPECT_EQ(std::string::npos, journal.find(second->response));
}

TEST_F(LiveLoginExchange, OutcomesOfTheLoginSteps) {
  struct Outcome {
    const char* name;
    std::vector<std::string> serverArgs;
    bool plain;  // answer the first step's 424 with a plain login
    const char* password;
    int32_t firstStatus;
    // 0 means that the exchange ends after the first reply.
    int32_t secondStatus;
  };
  const Outcome outcomes[] = {
      {"wrong password is refused", {}, false, "wrong", 443, 423},
      {"plain login when the server asks for it", {"--plain"}, true, kPassword, 424, 200},
      {"plain login with a wrong password", {"--plain"}, true, "wrong", 424, 423},
      {"a split challenge is reassembled", {"--fault", "cuLogin#1:split=7"}, false, kPassword, 443, 200},
      {"a late challenge still arrives", {"--fault", "cuLogin#1:delay=0.2"}, false, kPassword, 443, 200},
      {"a refused first step", {"--fault", "cuLogin#1:status=426"}, false, kPassword, 426, 0},
  };
  for (const Outcome& o : outcomes) {
    SCOPED_TRACE(o.name);
    // A new server and connection for each row, so that "cuLogin#1" means this row's first login
    // and no earlier reply is left over.
    auto server = start(o.serverArgs);
    ASSERT_TRUE(server->started());
    Connection conn(server->port());
    ASSERT_TRUE(conn.connected());
    auto first = firstStep();
    ASSERT_TRUE(conn.send(*first, 1));
    CFLCULoginResponse* reply = asLoginReply(conn.reply());
    ASSERT_NE(nullptr, reply);
    EXPECT_EQ(o.firstStatus, reply->statusCode);
    if (o.secondStatus == 0) continue;

    auto second = firstStep();
    if (o.plain) {
      // The plain login carries the password itself and leaves nonce and response empty.
      second->auth = 0;
      std::strcpy(second->password, o.password);
    } else {
      second->realm = reply->realm;
      second->nonce = reply->nonce;
      second->response = digest(kUser, reply->realm, o.password, reply->nonce);
    }
    ASSERT_TRUE(conn.send(*second, 2));
    CFLCULoginResponse* result = asLoginReply(conn.reply());
    ASSERT_NE(nullptr, result);
    EXPECT_EQ(o.secondStatus, result->statusCode);
    // Counts most in the row where a plain login succeeds, since there this very password has gone
    // over the wire.
    EXPECT_EQ(std::string::npos, server->journalText().find(kPassword));
  }
}

TEST_F(LiveLoginExchange, GarbageAndAClosedConnectionGiveNoReply) {
  auto server = start({"--fault", "cuLogin#1:garbage", "--fault", "cuLogin#2:close"});
  ASSERT_TRUE(server->started());
  Connection conn(server->port());
  ASSERT_TRUE(conn.connected());
  auto first = firstStep();
  ASSERT_TRUE(conn.send(*first, 1));
  std::string garbage = conn.drain(kReplyTimeout);
  EXPECT_FALSE(garbage.starts_with("HTTP"));

  auto again = firstStep();
  ASSERT_TRUE(conn.send(*again, 2));
  // The first reply was drained outside the reassembler, so null here reflects the second request
  // alone, whose connection the server closes.
  EXPECT_EQ(nullptr, conn.reply());
}

}  // namespace
