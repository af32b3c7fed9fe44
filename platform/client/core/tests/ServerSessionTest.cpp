// The server session against a real TCP peer on loopback: connect and
// reconnect without leaking sockets, what goes on the wire for PDUs, large
// bodies and the heartbeat, the receive and close paths, a send torn in the
// middle, and the address helpers.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <thread>

#include "platform/client/core/ServerSession.h"
#include "platform/client/core/VPSDKCmd.h"
#include "platform/client/core/VPSDKTime.h"
#include "platform/client/core/bodies/BodyBases.h"
#include "platform/client/core/tests/CoreTestSupport.h"
#include "platform/dsl/DClock.h"
#include "platform/protocol/framework/CFL_Registry.h"
#include "platform/protocol/live/LiveMessages.h"
#include "platform/protocol/live/SessionMessages.h"

using namespace VPSdk;
using coretest::Eventually;

namespace {

// A TCP peer on 127.0.0.1, port 0: accepts connections, keeps what it reads
// (unless told to stall), can send and can close.
class LoopbackPeer {
 public:
  LoopbackPeer() {
    m_listen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len);
    m_port = ntohs(a.sin_port);
    listen(m_listen, 8);
    m_thread = std::thread([this] { Run(); });
  }
  ~LoopbackPeer() {
    m_quit = true;
    m_thread.join();
    CloseClient();
    close(m_listen);
  }
  int port() const { return m_port; }
  std::string received() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_received;
  }
  int accepted() const { return m_accepted.load(); }
  void stall(bool s) { m_stall = s; }
  void Send(const std::string& bytes) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_client >= 0) (void)!write(m_client, bytes.data(), bytes.size());
  }
  void CloseClient() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_client >= 0) close(m_client);
    m_client = -1;
  }

 private:
  void Run() {
    char buf[65536];
    while (!m_quit) {
      pollfd fds[2] = {{m_listen, POLLIN, 0}, {-1, POLLIN, 0}};
      {
        std::lock_guard<std::mutex> lock(m_mutex);
        fds[1].fd = m_stall ? -1 : m_client;
      }
      if (poll(fds, 2, 5) <= 0) continue;
      if (fds[0].revents & POLLIN) {
        const int c = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_client >= 0) close(m_client);
        m_client = c;
        ++m_accepted;
      }
      if (fds[1].fd >= 0 && (fds[1].revents & (POLLIN | POLLHUP))) {
        const ssize_t n = read(fds[1].fd, buf, sizeof buf);
        std::lock_guard<std::mutex> lock(m_mutex);
        if (n > 0) m_received.append(buf, static_cast<size_t>(n));
      }
    }
  }
  int m_listen = -1;
  int m_port = 0;
  int m_client = -1;
  std::atomic<bool> m_quit{false};
  std::atomic<bool> m_stall{false};
  std::atomic<int> m_accepted{0};
  std::mutex m_mutex;
  std::string m_received;
  std::thread m_thread;
};

// A concrete session that records what the engine and the reassembler hand it.
class TestSession : public ServerSession {
 public:
  explicit TestSession(int64_t maxLargeBody = PlatformConfig::kDefaultMaxLargeBodyBytes)
      : ServerSession(kUnitClient, maxLargeBody) {}
  int32_t OnRecvData(const char* data, int32_t length) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bytes.append(data, static_cast<size_t>(length));
    return 0;
  }
  int32_t DealWithNetClose(int64_t, int32_t) override {
    ++m_closes;
    return 0;
  }
  int onMessage(int32_t, int32_t, cfl::CFLMessage* message) override {
    m_operations.push_back(message->operation);
    return 0;
  }
  std::string bytes() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_bytes;
  }
  std::atomic<int> m_closes{0};
  std::vector<int32_t> m_operations;

 private:
  std::mutex m_mutex;
  std::string m_bytes;
};

// The message the sessions send JSON in (body given apart).
dsl::DRef<cfl::CFLMessage> JsonRequest() {
  const int32_t row = cfl::findOperationRowByName("generalJsonTransport");
  dsl::DRef<cfl::CFLMessageRequest> req = cfl::requestFactoryOfRow(row)();
  req->operation = cfl::CFLOperationTable[row].opcode;
  return req;
}

class ServerSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cfl::registerLiveOperations();
    ASSERT_EQ(0, engine.Start());
    session = dsl::MakeRef<TestSession>();
    session->SetNetEngine(&engine);
    session->SetServerAddress("127.0.0.1", peer.port());
  }
  void TearDown() override {
    session->DisconnectServer();
    engine.Stop();
  }
  LoopbackPeer peer;
  dsl::DNetEngine engine;
  dsl::DRef<TestSession> session;
};

TEST_F(ServerSessionTest, ConnectOnceAndCloseStaleSocketsOfFailedAttempts) {
  EXPECT_EQ(-1, session->ConnectServer(nullptr, 1));
  EXPECT_EQ(-1, session->ConnectServer("127.0.0.1\r\nHost: x", peer.port()));
  EXPECT_EQ(0, engine.SocketCount());
  ASSERT_EQ(0, session->ConnectServer("127.0.0.1", peer.port()));
  EXPECT_EQ(0, session->ConnectServer("127.0.0.1", peer.port()));  // already connected
  EXPECT_EQ(1, engine.SocketCount());
  session->DisconnectServer();
  EXPECT_EQ(0, engine.SocketCount());

  // A port nobody listens on: every failed attempt closes the one before.
  auto dead = dsl::MakeRef<TestSession>();
  dead->SetNetEngine(&engine);
  int closedPort = 0;
  {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    closedPort = ntohs(a.sin_port);
    close(s);  // bound, never listened: connects are refused
  }
  for (int i = 0; i < 5; ++i) {
    EXPECT_LT(dead->ConnectServer("127.0.0.1", closedPort), 0);
    EXPECT_FALSE(dead->IsConnected());
    EXPECT_LE(engine.SocketCount(), 1);
  }
  dead->DisconnectServer();
  EXPECT_EQ(0, engine.SocketCount());
}

TEST_F(ServerSessionTest, SendResultsAndWhatReachesThePeer) {
  ASSERT_EQ(0, session->ConnectServer("127.0.0.1", peer.port()));
  EXPECT_EQ(VPSDK_RET_NO_REQUEST, session->SendPdu(nullptr));
  EXPECT_EQ(VPSDK_RET_NOT_SENT, session->SendData("x", 0));
  session->m_userId = 42;
  session->m_loginSession = 9;

  // Small body: inside the message. 8,192 bytes: one write behind the head.
  for (int32_t size : {8191, 8192}) {
    const std::string body(static_cast<size_t>(size), 'b');
    const size_t before = peer.received().size();
    EXPECT_EQ(0, session->SendPduWithBody(JsonRequest(), body.data(), size));
    ASSERT_TRUE(Eventually([&] { return peer.received().size() > before + static_cast<size_t>(size); }));
    const std::string wire = peer.received().substr(before);
    EXPECT_NE(std::string::npos, wire.find("Content-Length: " + std::to_string(size))) << size;
    EXPECT_NE(std::string::npos, wire.find("id=42")) << wire.substr(0, 300);
    EXPECT_NE(std::string::npos, wire.find("session=9"));
    EXPECT_NE(std::string::npos, wire.find("unit=OP_CLIENT"));
    EXPECT_EQ(body, wire.substr(wire.size() - body.size()));
  }
  EXPECT_EQ(VPSDK_RET_NO_REQUEST, session->SendPduWithBody(JsonRequest(), "x", 0));

  // A JSON transport request: compact JSON under the body's sequence.
  VPSDKMessagePtr json = NewMessage(VPSDK_CMD_GENERAL_JSON_TRANSPORT);
  auto* body = json->Body<GeneralJsonTransportMsg>();
  body->m_jsonReq["method"] = "dev.query";
  body->m_jsonReq["params"]["DevID"] = "d1";
  body->m_sequence = 314;
  body->m_transferType = 5;
  EXPECT_EQ(-1, session->DealWithSendJson(json.get()));
  body->m_transferType = 0;
  const size_t before = peer.received().size();
  EXPECT_EQ(0, session->DealWithSendJson(json.get()));
  const std::string text = R"({"method":"dev.query","params":{"DevID":"d1"}})";
  ASSERT_TRUE(Eventually([&] { return peer.received().size() >= before + text.size(); }));
  const std::string wire = peer.received().substr(before);
  EXPECT_NE(std::string::npos, wire.find("POST http://127.0.0.1:" + std::to_string(peer.port()) + "/generalJsonTransport"));
  EXPECT_NE(std::string::npos, wire.find("sequence=314"));
  EXPECT_EQ(text, wire.substr(wire.size() - text.size()));
  EXPECT_EQ(-1, session->DealWithSendJson(nullptr));
}

TEST_F(ServerSessionTest, HeartbeatCarriesTheSecondsSinceLogin) {
  dsl::VirtualClock clock;
  dsl::ScopedClock scoped(&clock);
  ASSERT_EQ(0, session->ConnectServer("127.0.0.1", peer.port()));
  session->m_loginTime = static_cast<int32_t>(VPSDKTime::Now());
  clock.advance(90 * 1000);
  EXPECT_EQ(0, session->SendHeartBeat(5));
  ASSERT_TRUE(Eventually([&] { return peer.received().find("expires") != std::string::npos; }));
  const std::string wire = peer.received();
  EXPECT_NE(std::string::npos, wire.find("cuHeartbeat"));
  EXPECT_NE(std::string::npos, wire.find("sequence=5"));
  EXPECT_NE(std::string::npos, wire.find("expires=90")) << wire;
}

TEST_F(ServerSessionTest, ReceivedBytesAndThePeersCloseReachTheSession) {
  ASSERT_EQ(0, session->ConnectServer("127.0.0.1", peer.port()));
  ASSERT_TRUE(Eventually([&] { return peer.accepted() == 1; }));
  const std::string reply =
      "HTTP/1.1 200 OK\r\nCFL_Asynch:operation=generalJsonTransport&session=1&sequence=5&unit=CMS&id=1\r\n"
      "Content-Length: 7\r\n\r\n{\"a\":1}";
  peer.Send(reply);
  ASSERT_TRUE(Eventually([&] { return session->bytes().size() == reply.size(); }));
  session->InputData(session->bytes().data(), static_cast<int32_t>(reply.size()));
  ASSERT_EQ(1u, session->m_operations.size());
  EXPECT_EQ(2215, session->m_operations[0]);
  peer.CloseClient();
  EXPECT_TRUE(Eventually([&] { return session->m_closes.load() == 1; }));
  // A closed connection is connected again by the next connect.
  EXPECT_FALSE(session->IsConnected());
  ASSERT_EQ(0, session->ConnectServer("127.0.0.1", peer.port()));
  EXPECT_TRUE(Eventually([&] { return peer.accepted() == 2; }));
}

// What a session whose receive override is slow saw of its own destruction.
struct DestructionProbe {
  std::atomic<bool> inCall{false};
  std::atomic<bool> destroying{false};
  std::atomic<bool> destroyed{false};
  std::atomic<bool> overlapped{false};  // the destructor finished while the call ran
};

class SlowReceiveSession final : public ServerSession {
 public:
  explicit SlowReceiveSession(DestructionProbe* probe) : ServerSession(kUnitClient), m_probe(probe) {}
  ~SlowReceiveSession() override {
    m_probe->destroying = true;
    DetachFromEngine();
    m_probe->destroyed = true;
  }
  int32_t OnRecvData(const char*, int32_t) override {
    DestructionProbe* probe = m_probe;
    probe->inCall = true;
    if (!Eventually([&] { return probe->destroying.load(); })) return 0;
    // The destructor has begun; it must not get past the detach while this
    // call runs (a window, not a proof: a descheduled destructor passes).
    probe->overlapped = Eventually([&] { return probe->destroyed.load(); }, std::chrono::milliseconds(200));
    return 0;
  }

 private:
  DestructionProbe* m_probe;
};

// The last reference goes on another thread while the engine is inside the
// session's receive override: the destruction waits for the call, so no
// engine thread runs in a half-destroyed session.
TEST_F(ServerSessionTest, ReleaseDuringAReceiveWaitsForTheCall) {
  DestructionProbe probe;
  auto slow = dsl::MakeRef<SlowReceiveSession>(&probe);
  slow->SetNetEngine(&engine);
  ASSERT_EQ(0, slow->ConnectServer("127.0.0.1", peer.port()));
  ASSERT_TRUE(Eventually([&] { return peer.accepted() == 1; }));
  peer.Send("x");
  ASSERT_TRUE(Eventually([&] { return probe.inCall.load(); }));
  std::thread releaser([&] {
    slow->DisconnectServer();
    slow.reset();
  });
  releaser.join();
  EXPECT_TRUE(probe.destroyed.load());
  EXPECT_FALSE(probe.overlapped.load());
}

// A peer that stops reading makes a big send break off after its first
// chunks: the session reports failure and drops the connection rather than
// leave a torn message on the stream.
TEST_F(ServerSessionTest, SendTornInTheMiddleFailsAndDropsTheConnection) {
  ASSERT_EQ(0, session->ConnectServer("127.0.0.1", peer.port()));
  ASSERT_TRUE(Eventually([&] { return peer.accepted() == 1; }));
  peer.stall(true);
  const std::string big(20 * 1024 * 1024, 'z');
  EXPECT_EQ(VPSDK_RET_NOT_SENT, session->SendData(big.data(), static_cast<int32_t>(big.size())));
  EXPECT_FALSE(session->IsConnected());
  EXPECT_EQ(1, session->m_closes.load());
  EXPECT_EQ(0, engine.SocketCount());
}

// A peer announces a body one byte above the limit and hides a whole
// message in it: the session closes the connection, and neither the hidden
// message nor the real one after the body is delivered. A new connection
// reads afresh.
TEST_F(ServerSessionTest, BodyAboveTheLimitClosesTheConnectionAndNothingOfItIsDelivered) {
  constexpr int64_t kLimit = 50000;
  auto small = dsl::MakeRef<TestSession>(kLimit);
  small->SetNetEngine(&engine);
  small->SetServerAddress("127.0.0.1", peer.port());
  ASSERT_EQ(0, small->ConnectServer("127.0.0.1", peer.port()));
  ASSERT_TRUE(Eventually([&] { return peer.accepted() == 1; }));
  auto reply = [](int sequence, const std::string& body, int64_t contentLength) {
    return "HTTP/1.1 200 OK\r\nCFL_Asynch:operation=generalJsonTransport&session=1&sequence=" +
           std::to_string(sequence) + "&unit=CMS&id=1\r\nContent-Length: " + std::to_string(contentLength) +
           "\r\n\r\n" + body;
  };
  std::string body = reply(2, "{\"fake\":1}", 10);
  body += std::string(static_cast<size_t>(kLimit + 1) - body.size(), ' ');
  const std::string stream = reply(1, body, kLimit + 1) + reply(3, "{\"a\":1}", 7);
  peer.Send(stream);
  ASSERT_TRUE(Eventually([&] { return small->bytes().size() == stream.size(); }));
  // The worker feeds what arrived in socket-sized pieces.
  const std::string got = small->bytes();
  for (size_t at = 0; at < got.size(); at += 8192) {
    small->InputData(got.data() + at, static_cast<int32_t>(std::min<size_t>(8192, got.size() - at)));
  }
  EXPECT_TRUE(small->m_operations.empty());
  EXPECT_EQ(1, small->m_closes.load());
  EXPECT_FALSE(small->IsConnected());
  EXPECT_EQ(0, engine.SocketCount());

  ASSERT_EQ(0, small->ConnectServer("127.0.0.1", peer.port()));
  ASSERT_TRUE(Eventually([&] { return peer.accepted() == 2; }));
  const std::string next = reply(4, "{\"a\":1}", 7);
  small->InputData(next.data(), static_cast<int32_t>(next.size()));
  EXPECT_EQ((std::vector<int32_t>{2215}), small->m_operations);
  small->DisconnectServer();
}

TEST(ServerAddressHelpers, ResolveRefusesWhatIsNotAHost) {
  char out[kAddressLen];
  EXPECT_EQ(-1, ResolveHostAddress("", out));
  EXPECT_STREQ("", out);
  EXPECT_EQ(-1, ResolveHostAddress(nullptr, out));
  EXPECT_EQ(-1, ResolveHostAddress("127.0.0.1\r\nHost: x", out));
  EXPECT_EQ(0, ResolveHostAddress("127.0.0.1", out));
  EXPECT_STREQ("127.0.0.1", out);
  EXPECT_EQ(0, ResolveHostAddress("localhost", out));
  for (const char* bad : {"a b", "x/y", "user@host", "h?q", "x\n"}) EXPECT_FALSE(IsPlainHostText(bad)) << bad;
  for (const char* good : {"10.0.0.1", "::1", "cms.example-1.net"}) EXPECT_TRUE(IsPlainHostText(good)) << good;
}

TEST(ServerAddressHelpers, SessionKeepsOnlyPlainServerAddresses) {
  auto session = dsl::MakeRef<TestSession>();
  session->SetServerAddress("10.0.0.1\r\nInjected: 1", 80);
  EXPECT_STREQ("", session->GetServerAddress());
  session->SetServerAddress("10.0.0.1", 80);
  EXPECT_STREQ("10.0.0.1", session->GetServerAddress());
}

TEST(ServerAddressHelpers, ProbeMarksTheReachableEntries) {
  LoopbackPeer peer;
  ServerAddressEntry entries[3];
  BoundedCopy(entries[0].addr, "127.0.0.1");
  entries[0].port = peer.port();
  BoundedCopy(entries[1].addr, "bad\r\nhost");
  entries[1].port = peer.port();
  BoundedCopy(entries[2].addr, "127.0.0.1");
  entries[2].port = peer.port();
  EXPECT_EQ(-1, ProbeServerAddresses(nullptr, 1, 100, 1));
  EXPECT_EQ(-1, ProbeServerAddresses(entries, 0, 100, 1));
  EXPECT_EQ(0, ProbeServerAddresses(entries, 3, 3000, 1));
  EXPECT_TRUE(entries[0].reachable);
  EXPECT_FALSE(entries[1].reachable);
  EXPECT_TRUE(entries[2].reachable);
}

}  // namespace
