/*
 * Tests the TCP client, TCP server and UDP classes over real loopback sockets. A recording
 * listener keeps each callback as a Notice in order of arrival, and the tests check that list. TCP
 * objects make progress only when driven, so Drive() repeats a polling step until the expected
 * notice or data has come or the guard time is over. The client tests talk to a separate echo
 * process; the server test connects both ends within this process.
 */
#include "platform/dsl/TPTransport.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "platform/dsl/tests/LoopbackPeer.h"
#include "platform/dsl/tests/TestWait.h"

namespace {

// One listener callback in a common form; the meaning of a and b depends on kind, and text holds
// the data, the host or the caller's send value.
struct Notice {
  int kind;  // 2 data, 3 close, 4 connect, 5 send progress
  int a;     // connection, or send number for progress
  int b;     // partial count for progress, port for connect
  std::string text;
};

class RecordingListener : public ITPListener {
 public:
  int onData(int id, int connection, const char* data, int len) override {
    // TCP keeps no message limits, so one message may arrive in several calls. Tests compare this
    // running total instead of single notices.
    data_.append(data, static_cast<size_t>(len));
    notices.push_back({2, connection, len, std::string(data, static_cast<size_t>(len))});
    return 0;
  }
  int onClose(int id, int connection) override {
    notices.push_back({3, connection, 0, {}});
    return 0;
  }
  int onConnect(int id, int connection, const char* host, int port) override {
    notices.push_back({4, connection, port, host});
    return 0;
  }
  int onSendProgress(int id, int value, int sendNo, int partial) override {
    notices.push_back({5, sendNo, partial, std::to_string(value)});
    // An answer of 1 tells the client to drop the sends still in its queue; 0 lets them go on.
    return dropOnProgress ? 1 : 0;
  }
  int Count(int kind) const {
    int n = 0;
    // The comparison yields 0 or 1, so the sum is the number of matching notices.
    for (const auto& x : notices) n += x.kind == kind;
    return n;
  }
  std::vector<Notice> notices;
  std::string data_;
  bool dropOnProgress = false;
};

// Drives step until done holds, with a real-time guard.
bool Drive(const std::function<void()>& step, const std::function<bool()>& done) {
  // The step runs before each check, so even a condition that already holds is tested after at
  // least one step.
  return dsl::test::Eventually([&] {
    step();
    return done();
  });
}

class TPTCPClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    port = peer.Start(DSL_LOOPBACK_PEER);
    // Start() returns 0 when the peer did not come up; a fatal failure in SetUp keeps the test
    // body from running without a port.
    ASSERT_GT(port, 0);
  }
  dsl::test::LoopbackPeer peer;
  int port = 0;
};

TEST_F(TPTCPClientTest, ConnectsSendsWithNumbersAndReadsTheEcho) {
  RecordingListener l;
  TPTCPClient c(7, &l, new CThreadMutex);
  EXPECT_EQ(c.send(0, "x", 1), -1) << "not connected";
  // The timeout is non-zero only around connect and goes back to zero before the polling loop
  // begins.
  ASSERT_EQ(c.setTimeout(5, 0), 0);
  const int fd = c.connect("127.0.0.1", port);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(l.Count(4), 1);
  EXPECT_EQ(l.notices[0].text, "127.0.0.1");
  EXPECT_EQ(l.notices[0].b, port);
  ASSERT_EQ(c.setTimeout(0, 0), 0);

  const std::string first = "DESCRIBE";
  const std::string second = "SETUP";
  // The first argument is the caller's own value, while the result is the send number, counted
  // from 1. Progress notices carry both, which is how a caller matches them: value 11 belongs to
  // send 1.
  EXPECT_EQ(c.send(11, first.data(), static_cast<int>(first.size())), 1);
  EXPECT_EQ(c.send(12, second.data(), static_cast<int>(second.size())), 2);
  // The echo may come back in any number of pieces, so only the joined "DESCRIBESETUP" is
  // compared.
  ASSERT_TRUE(Drive([&] { c.poll(); }, [&] { return l.data_ == first + second; }));

  std::vector<Notice> progress;
  for (const auto& n : l.notices)
    if (n.kind == 5) progress.push_back(n);
  ASSERT_EQ(progress.size(), 2u);
  EXPECT_EQ(progress[0].a, 1);
  EXPECT_EQ(progress[0].b, 0) << "complete";
  EXPECT_EQ(progress[0].text, "11") << "the caller's value comes back";
  EXPECT_EQ(progress[1].a, 2);
  EXPECT_FALSE(c.hasQueuedSends());
}

TEST_F(TPTCPClientTest, PeerCloseIsReportedAndClosesTheSocket) {
  RecordingListener l;
  TPTCPClient c(1, &l);
  c.setTimeout(5, 0);
  ASSERT_GE(c.connect("127.0.0.1", port), 0);
  c.setTimeout(0, 0);
  const char bye[] = "CLOSE";
  // Length 5 leaves out the terminator. The peer closes on this word without echoing it, so a
  // close notice is the expected answer.
  c.send(0, bye, 5);
  ASSERT_TRUE(Drive([&] { c.poll(); }, [&] { return l.Count(3) == 1; }));
  // The client closed its own socket when it noticed the peer's close, so a further poll reports
  // -1.
  EXPECT_EQ(c.getSocket(), -1);
  EXPECT_EQ(c.poll(), -1);
}

TEST_F(TPTCPClientTest, AListenerAnswerOfOneDropsQueuedSends) {
  RecordingListener l;
  l.dropOnProgress = true;
  TPTCPClient c(1, &l);
  c.setTimeout(5, 0);
  ASSERT_GE(c.connect("127.0.0.1", port), 0);
  c.setTimeout(0, 0);
  c.send(0, "a", 1);
  c.send(0, "b", 1);
  c.send(0, "c", 1);
  // Three sends are queued, but the answer to the first progress notice discards the other two.
  // The count therefore stops at 1 and the queue is empty.
  ASSERT_TRUE(Drive([&] { c.poll(); }, [&] { return l.Count(5) >= 1; }));
  EXPECT_EQ(l.Count(5), 1);
  EXPECT_FALSE(c.hasQueuedSends());
}

TEST_F(TPTCPClientTest, ConnectFailuresHaveTheirCodes) {
  RecordingListener l;
  TPTCPClient c(1, &l);
  c.setTimeout(1, 0);
  c.setLocalAddress("203.0.113.9", 0);  // not an address of this machine
  EXPECT_EQ(c.connect("127.0.0.1", port), TPTCPClient::kErrLocalBind);
  c.setLocalAddress("", 0);
  // Ports are 16 bits wide, so 70000 is above the limit of 65535.
  EXPECT_EQ(c.connect("127.0.0.1", 70000), TPTCPClient::kErrSetup) << "no such port";
  // A port nothing listens on.
  TPTCPServer s(2, &l);
  // Port 0 lets the system pick a free port. Once the server has closed, that number is known to
  // be valid but has no listener, so the connection is refused.
  ASSERT_EQ(s.listen("127.0.0.1", 0), 0);
  const int closedPort = s.localPort();
  s.close();
  EXPECT_EQ(c.connect("127.0.0.1", closedPort), TPTCPClient::kErrConnect);
  EXPECT_EQ(l.Count(4), 0);
}

TEST(TPTCPServerTest, AcceptsNumbersConnectionsAndExchangesData) {
  RecordingListener serverSide, clientSide;
  TPTCPServer server(3, &serverSide);
  ASSERT_EQ(server.listen("127.0.0.1", 0), 0);
  ASSERT_GT(server.localPort(), 0);
  TPTCPClient client(4, &clientSide);
  client.setTimeout(5, 0);
  ASSERT_GE(client.connect("127.0.0.1", server.localPort()), 0);
  client.setTimeout(0, 0);

  // The server's owner drives it through a shared poll set.
  auto pass = [&] {
    // The set is built afresh on each pass, because accepted and closed connections change which
    // sockets belong in it. Both ends add their sockets before the wait and read the outcome from
    // the same set afterwards.
    dsl::DPollSet set;
    server.addToPollSet(set);
    client.addToPollSet(set);
    set.Wait(0);
    server.processPollSet(set);
    client.processPollSet(set);
  };
  ASSERT_TRUE(Drive(pass, [&] { return serverSide.Count(4) == 1; }));
  const int conn = serverSide.notices[0].a;
  // The server hands out its own connection numbers, starting at 1; send() and the notices use
  // them, so 1 + 5 below is unknown.
  EXPECT_EQ(conn, 1);
  EXPECT_EQ(serverSide.notices[0].text, "127.0.0.1");

  client.send(0, "ping", 4);
  ASSERT_TRUE(Drive(pass, [&] { return serverSide.data_ == "ping"; }));
  EXPECT_EQ(serverSide.notices.back().a, conn);
  EXPECT_GT(server.send(conn, "pong", 4), 0);
  EXPECT_EQ(server.send(conn + 5, "x", 1), -1) << "unknown connection";
  ASSERT_TRUE(Drive(pass, [&] { return clientSide.data_ == "pong"; }));

  client.close();
  // The server learns of the client's close only by being driven; it then reports it and forgets
  // the connection.
  ASSERT_TRUE(Drive(pass, [&] { return serverSide.Count(3) == 1; }));
  EXPECT_EQ(server.connectionCount(), 0);
}

TEST(TPUDPTest, ClientSendsToItsDestinationAndServerReceives) {
  RecordingListener l;
  TPUDPServer server(102, &l);
  const int sfd = server.open("127.0.0.1", 0, true);
  ASSERT_GE(sfd, 0);
  const int port = server.localPort();
  ASSERT_GT(port, 0);

  TPUDPClient client(100, &l);
  const int cfd = client.connect("127.0.0.1", port);
  ASSERT_GE(cfd, 0);
  // The test sends on the raw descriptor, with the address that connect() stored in the client
  // object.
  ASSERT_EQ(sendto(cfd, "rtp", 3, 0, client.destination(), client.destinationLength()), 3);

  pollfd p{sfd, POLLIN, 0};
  // Waits up to 5000 ms for the datagram, so that the recvfrom below does not block when nothing
  // arrives.
  ASSERT_EQ(dsl::DPollWait(&p, 1, 5000), 1);
  const ssize_t n = recvfrom(sfd, server.buffer(), dsl::kTPChunk, 0, nullptr, nullptr);
  ASSERT_EQ(n, 3);
  EXPECT_EQ(std::string(server.buffer(), 3), "rtp");
}

TEST(TPUDPTest, ServerSettersCheckTheirArguments) {
  RecordingListener l;
  TPUDPServer s(103, &l);
  // The first argument selects one of two buffers, 1 or 2; another selector gives -1 and a
  // negative size gives -2. Size 0 is accepted.
  EXPECT_EQ(s.setBufferSize(1, 65536), 0);
  EXPECT_EQ(s.setBufferSize(2, 0), 0);
  EXPECT_EQ(s.setBufferSize(2, -1), -2);
  EXPECT_EQ(s.setBufferSize(3, 100), -1);
  EXPECT_EQ(s.setTimeout(0, 1), 0);
  EXPECT_EQ(s.setTimeout(-1, 0), -1);
  EXPECT_EQ(s.setTimeout(0, -1), -1);
  EXPECT_EQ(s.open("203.0.113.9", 0, true), -1) << "an address of another machine cannot be bound";
  // A failed open leaves no socket behind.
  EXPECT_EQ(s.getSocket(), -1);
}

}  // namespace
