/*
 * Drives the socket engine over real TCP connections to a loopback peer that sends back what it
 * receives. The order of use is Start, CreateTcpClient with a handler, Connect, Send and Close;
 * calls out of order return error codes that the tests pin down. Incoming data and closes reach a
 * Recorder, which the tests poll until the expected state appears. The last test puts the connect
 * time-out on virtual time.
 */
#include "platform/dsl/DNetEngine.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "platform/dsl/tests/LoopbackPeer.h"
#include "platform/dsl/tests/TestWait.h"

namespace {

using dsl::DNetEngine;
using dsl::test::Eventually;

// Collects what the engine reports. Callbacks can run while the test thread reads, so both sides
// take the mutex and Received returns a copy. Incoming pieces are joined, because TCP keeps the
// order of bytes but not the boundaries of sends.
class Recorder : public dsl::DSocketHandler {
 public:
  int OnData(int id, const char* data, int len) override {
    std::lock_guard<std::mutex> lk(m);
    received.append(data, static_cast<size_t>(len));
    return 0;
  }
  int OnClose(int id, int error) override {
    std::lock_guard<std::mutex> lk(m);
    closes.push_back(error);
    return 0;
  }
  std::string Received() {
    std::lock_guard<std::mutex> lk(m);
    return received;
  }
  size_t Closes() {
    std::lock_guard<std::mutex> lk(m);
    return closes.size();
  }

 private:
  std::mutex m;
  std::string received;
  std::vector<int> closes;
};

class DNetEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    port = peer.Start(DSL_LOOPBACK_PEER);
    ASSERT_GT(port, 0) << "loopback peer did not start";
    ASSERT_EQ(engine.Start(), 0);
  }
  dsl::test::LoopbackPeer peer;
  int port = 0;
  // Declared after peer, so it is destroyed first, while the peer still exists.
  DNetEngine engine;
};

TEST_F(DNetEngineTest, ExchangesBytesWithALoopbackPeer) {
  dsl::DRef<Recorder> handler(new Recorder);
  const int id = engine.CreateTcpClient(handler.get());
  ASSERT_GT(id, 0);
  EXPECT_EQ(handler->RefCount(), 2) << "the engine keeps its own reference";
  // Room for both sends below even if nothing has been written yet: 6 + 1048576 bytes against
  // 2097152.
  ASSERT_EQ(engine.SetSendQueueSize(id, 2 * 1024 * 1024), 0);
  ASSERT_EQ(engine.Connect(id, "127.0.0.1", port, 5000), 0);
  EXPECT_EQ(engine.Connect(id, "127.0.0.1", port, 5000), DNetEngine::kErrState);

  char local[DNetEngine::kAddressTextMax];
  ASSERT_EQ(engine.GetLocalAddress(id, local, sizeof local), 0);
  EXPECT_STREQ(local, "127.0.0.1");

  // Large enough to need the engine's queue and several writes.
  std::string big(1 << 20, '\0');
  // The pattern repeats after 26 bytes, which does not divide a power of two: a lost or swapped
  // 4096-byte block would shift the letters by 14 and show up in the comparison.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>('a' + i % 26);
  ASSERT_EQ(engine.Send(id, "hello ", 6), 0);
  ASSERT_EQ(engine.Send(id, big.data(), static_cast<int>(big.size())), 0);
  ASSERT_TRUE(Eventually([&] { return handler->Received().size() == 6 + big.size(); }));
  // Compared inside EXPECT_TRUE, since EXPECT_EQ would print both megabyte strings on a failure.
  EXPECT_TRUE(handler->Received() == "hello " + big) << "bytes arrive whole and in order";

  EXPECT_EQ(engine.Close(id), 0);
  EXPECT_EQ(engine.Close(id), DNetEngine::kErrBadSocket);
  EXPECT_EQ(engine.Send(id, "x", 1), DNetEngine::kErrBadSocket);
  // Polled, because the engine may still hold its reference for a moment after Close has returned.
  EXPECT_TRUE(Eventually([&] { return handler->RefCount() == 1; })) << "the engine drops its reference";
  EXPECT_EQ(handler->Closes(), 0u) << "a close by the owner is not reported";
}

TEST_F(DNetEngineTest, ManySocketsOverAllThreadsEachGetTheirOwnBytes) {
  constexpr int kSockets = 64;
  std::vector<dsl::DRef<Recorder>> handlers;
  std::vector<int> ids;
  for (int i = 0; i < kSockets; ++i) {
    handlers.emplace_back(new Recorder);
    // The vector may move its DRefs as it grows, but the Recorder objects stay where they are, so
    // the pointer given to the engine remains valid.
    ids.push_back(engine.CreateTcpClient(handlers.back().get()));
    ASSERT_EQ(engine.Connect(ids.back(), "127.0.0.1", port, 5000), 0);
  }
  for (int i = 0; i < kSockets; ++i) {
    const std::string text = "socket-" + std::to_string(i);
    ASSERT_EQ(engine.Send(ids[i], text.data(), static_cast<int>(text.size())), 0);
  }
  for (int i = 0; i < kSockets; ++i) {
    const std::string text = "socket-" + std::to_string(i);
    EXPECT_TRUE(Eventually([&] { return handlers[i]->Received() == text; })) << handlers[i]->Received();
  }
  EXPECT_EQ(engine.SocketCount(), kSockets);
  for (int id : ids) EXPECT_EQ(engine.Close(id), 0);
  EXPECT_EQ(engine.SocketCount(), 0);
}

TEST_F(DNetEngineTest, ReportsThePeersCloseOnce) {
  dsl::DRef<Recorder> handler(new Recorder);
  const int id = engine.CreateTcpClient(handler.get());
  ASSERT_EQ(engine.Connect(id, "127.0.0.1", port, 5000), 0);
  // The peer answers this text by closing the connection.
  ASSERT_EQ(engine.Send(id, "CLOSE", 5), 0);
  ASSERT_TRUE(Eventually([&] { return handler->Closes() == 1; }));
  // Neither this check nor the next one polls, so the engine must have dropped the socket by the
  // time OnClose is seen, without a Close from the owner.
  EXPECT_EQ(engine.Send(id, "x", 1), DNetEngine::kErrBadSocket) << "the socket is gone";
  EXPECT_EQ(engine.SocketCount(), 0);
}

TEST_F(DNetEngineTest, RefusesBadArgumentsAndAFullQueue) {
  dsl::DRef<Recorder> handler(new Recorder);
  EXPECT_EQ(engine.CreateTcpClient(nullptr), -1);
  const int id = engine.CreateTcpClient(handler.get());
  EXPECT_EQ(engine.SetSendQueueSize(id, 0), DNetEngine::kErrBadArgument);
  // One above 2000 * 1024 * 1024 = 2097152000.
  EXPECT_EQ(engine.SetSendQueueSize(id, 2097152001), DNetEngine::kErrBadArgument);
  EXPECT_EQ(engine.SetSendQueueSize(id + 100, 10), DNetEngine::kErrBadSocket);
  EXPECT_EQ(engine.Send(id, "x", 1), DNetEngine::kErrState) << "not connected";
  EXPECT_EQ(engine.Connect(id, "127.0.0.1", 0, 100), DNetEngine::kErrBadArgument);
  EXPECT_EQ(engine.Connect(id, nullptr, port, 100), DNetEngine::kErrBadArgument);

  // A send larger than the queue's size is refused whole.
  ASSERT_EQ(engine.SetSendQueueSize(id, 4), 0);
  ASSERT_EQ(engine.Connect(id, "127.0.0.1", port, 5000), 0);
  EXPECT_EQ(engine.Send(id, "12345", 5), DNetEngine::kErrQueueFull);
  EXPECT_EQ(engine.Send(id, "1234", 4), 0);
  // Exactly "1234" shows that no part of the refused five bytes went out, and that a send equal to
  // the queue size still fits.
  EXPECT_TRUE(Eventually([&] { return handler->Received() == "1234"; }));
}

TEST_F(DNetEngineTest, ConnectToAClosedPortFails) {
  const int probe = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  // The port is 0 here, so the system picks a free one; getsockname then reads it back for the
  // connect below.
  ASSERT_EQ(bind(probe, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  getsockname(probe, reinterpret_cast<sockaddr*>(&a), &len);
  close(probe);  // nothing listens there now
  dsl::DRef<Recorder> handler(new Recorder);
  const int id = engine.CreateTcpClient(handler.get());
  EXPECT_EQ(engine.Connect(id, "127.0.0.1", ntohs(a.sin_port), 5000), DNetEngine::kErrConnect);
}

TEST_F(DNetEngineTest, ServesDescriptorsAbove1024) {
  rlimit rl{};
  getrlimit(RLIMIT_NOFILE, &rl);
  if (rl.rlim_cur < 1200) GTEST_SKIP() << "descriptor limit too low";
  // open returns the lowest free descriptor, so once 1030 is reached all lower numbers are taken
  // and the engine's socket lands above them. select with its usual 1024-descriptor sets could not
  // serve it.
  std::vector<int> fillers;
  while (fillers.empty() || fillers.back() < 1030) fillers.push_back(open("/dev/null", O_RDONLY));
  dsl::DRef<Recorder> handler(new Recorder);
  const int id = engine.CreateTcpClient(handler.get());
  ASSERT_EQ(engine.Connect(id, "127.0.0.1", port, 5000), 0);
  ASSERT_EQ(engine.Send(id, "high", 4), 0);
  EXPECT_TRUE(Eventually([&] { return handler->Received() == "high"; }));
  for (int fd : fillers) close(fd);
}

TEST(DNetEngineBareTest, WithoutABackEndEveryCallFails) {
  DNetEngine engine;
  dsl::DRef<Recorder> handler(new Recorder);
  EXPECT_EQ(engine.CreateTcpClient(handler.get()), -1);
  EXPECT_EQ(engine.Connect(1, "127.0.0.1", 80, 10), DNetEngine::kNotStarted);
  EXPECT_EQ(engine.Send(1, "x", 1), DNetEngine::kNotStarted);
  EXPECT_EQ(engine.SetSendQueueSize(1, 10), DNetEngine::kNotStarted);
  EXPECT_EQ(engine.Close(1), DNetEngine::kNotStarted);
  char text[46];
  EXPECT_EQ(engine.GetLocalAddress(1, text, sizeof text), DNetEngine::kNotStarted);

  // The rows probe both ends of the ranges: back ends 1 and 2 start and 3 does not, sockets go
  // from 1 to 63000, and threads from 1 to 1024.
  const struct {
    int backend, sockets, threads;
    bool ok;
  } cases[] = {{1, 2048, 4, true}, {2, 1, 1, true},      {3, 2048, 4, false}, {1, 0, 4, false},
               {1, 63001, 4, false}, {1, 63000, 1024, true}, {1, 2048, 0, false}, {1, 2048, 1025, false}};
  for (const auto& c : cases) {
    DNetEngine e;
    EXPECT_EQ(e.Start(c.backend, c.sockets, c.threads) == 0, c.ok) << c.backend << " " << c.sockets << " " << c.threads;
    // Also runs after a refused Start, so Stop has to cope with an engine that is not running.
    e.Stop();
  }

  DNetEngine small;
  ASSERT_EQ(small.Start(1, 2, 1), 0);
  EXPECT_GT(small.CreateTcpClient(handler.get()), 0);
  EXPECT_GT(small.CreateTcpClient(handler.get()), 0);
  EXPECT_EQ(small.CreateTcpClient(handler.get()), -1) << "socket limit reached";
  small.Stop();
  // The count was 3, from this DRef and the two open sockets. The refused creations must not have
  // kept a reference either, or it would not return to 1.
  EXPECT_EQ(handler->RefCount(), 1) << "stop drops the engine's references";
  EXPECT_EQ(small.Send(1, "x", 1), DNetEngine::kNotStarted);
}

TEST(DNetEngineTimeTest, ConnectTimesOutOnVirtualTime) {
  // A listener that never accepts: once its backlog is full, further
  // connection attempts stay unanswered.
  const int lfd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  ASSERT_EQ(bind(lfd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(listen(lfd, 0), 0);
  getsockname(lfd, reinterpret_cast<sockaddr*>(&a), &len);
  std::vector<int> fillers;
  for (int i = 0; i < 4; ++i) {
    const int f = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    // Non-blocking, so the call does not wait for an answer; its result is ignored because these
    // sockets serve just to fill the backlog.
    connect(f, reinterpret_cast<sockaddr*>(&a), sizeof a);
    fillers.push_back(f);
  }

  // Installed before the engine starts, so the engine runs on virtual time from its first wait.
  dsl::VirtualClock clock;
  dsl::ScopedClock scope(&clock);
  DNetEngine engine;
  ASSERT_EQ(engine.Start(), 0);
  dsl::DRef<Recorder> handler(new Recorder);
  const int id = engine.CreateTcpClient(handler.get());
  auto result = std::async(std::launch::async, [&] { return engine.Connect(id, "127.0.0.1", ntohs(a.sin_port), 5000); });
  // This wait is in real time. It gives the connect time to begin before the clock moves, and a
  // result this early means that the backlog did not hold the attempt back, so the time-out cannot
  // be tested here.
  if (result.wait_for(std::chrono::milliseconds(100)) == std::future_status::ready) {
    for (int f : fillers) close(f);
    close(lfd);
    GTEST_SKIP() << "this system answered the connection (" << result.get() << ")";
  }
  // One millisecond short of the 5000 ms limit, so the connect must still be pending.
  clock.advance(4999);
  EXPECT_EQ(result.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
  clock.advance(1);
  ASSERT_EQ(result.wait_for(dsl::test::kGuard), std::future_status::ready);
  EXPECT_EQ(result.get(), DNetEngine::kErrTimeout);
  engine.Stop();
  for (int f : fillers) close(f);
  close(lfd);
}

}  // namespace
