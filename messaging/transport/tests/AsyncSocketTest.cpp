// The gateway connection's socket against a plain TCP peer on loopback, on
// the virtual clock: a write's time-out is the peer not taking its bytes, never
// the clock having moved before the socket's thread got to the write; a write
// the peer does not take times out once, then the socket closes; a close is
// seen by the peer at once.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "kit/foundation/Clock.h"
#include "messaging/transport/AsyncSocket.h"
#include "messaging/transport/tests/RecordedLines.h"

namespace messaging::transport {
namespace {

using namespace std::chrono_literals;

// Every event the socket reports, one line each.
class Events final : public AsyncSocketDelegate, public testing::RecordedLines {
 public:
  void socketDidConnect(const std::string&, uint16_t) override { record("connect"); }
  void socketDidRead(std::string_view data) override { record("read:" + std::string(data)); }
  void socketDidWrite(int64_t tag) override { record("wrote:" + std::to_string(tag)); }
  void socketWriteDidTimeOut(int64_t tag) override { record("write timed out:" + std::to_string(tag)); }
  void socketDidDisconnect(const std::string& error) override { record("closed:" + error); }
};

class AsyncSocketTest : public ::testing::Test {
 protected:
  void SetUp() override {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener_, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener_, 4), 0);
    socklen_t length = sizeof address;
    ASSERT_EQ(::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length), 0);
    port_ = ntohs(address.sin_port);

    socket_ = std::make_unique<AsyncSocket>(queue_, &events_);
    std::string error;
    ASSERT_TRUE(socket_->connectToHost("127.0.0.1", port_, 5s, &error)) << error;
    peer_ = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    ASSERT_GE(peer_, 0);
    ASSERT_TRUE(events_.waitFor("connect")) << events_.text();
  }
  void TearDown() override {
    socket_.reset();
    if (peer_ >= 0) ::close(peer_);
    if (listener_ >= 0) ::close(listener_);
  }

  // What the peer reads within `limit` of real time; empty at its end of stream.
  std::optional<std::string> peerReads(std::chrono::milliseconds limit) {
    pollfd p{peer_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(limit.count())) <= 0) return std::nullopt;
    char buffer[4096];
    const ssize_t n = ::recv(peer_, buffer, sizeof buffer, 0);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
  }

  // A large write with no time-out, which the peer takes nothing of (or half
  // of, then nothing), and a timed one behind it.
  void timedWriteBehindAnUntimedOne(bool takesHalf) {
    const size_t size = 64 << 20;
    socket_->write(std::string(size, 'x'), 0ms, 1);
    socket_->write("timed", 2s, 2);
    for (size_t taken = 0; takesHalf && taken < size / 2;) {
      const auto read = peerReads(5s);
      ASSERT_TRUE(read && !read->empty()) << events_.text();
      taken += read->size();
    }
    timesOutOnceAfterTwoSeconds(2);
    EXPECT_EQ(events_.count("write timed out:1"), 0u) << events_.text();
  }

  // The write tagged `tag`, made with a time-out of 2 s, has not timed out
  // 1 s on; 2 s later it has, once, and the socket has closed.
  void timesOutOnceAfterTwoSeconds(int64_t tag) {
    const std::string timedOut = "write timed out:" + std::to_string(tag);
    clock_.advance(1s);
    EXPECT_FALSE(events_.waitFor(timedOut, 1, 200ms)) << events_.text();
    clock_.advance(2s);
    ASSERT_TRUE(events_.waitFor(timedOut)) << events_.text();
    ASSERT_TRUE(events_.waitFor("closed:write timed out")) << events_.text();
    EXPECT_EQ(events_.count(timedOut), 1u) << events_.text();
  }

  kit::VirtualClockScope clock_;
  SerialQueue queue_{"socket-test"};
  Events events_;
  int listener_ = -1, peer_ = -1;
  uint16_t port_ = 0;
  std::unique_ptr<AsyncSocket> socket_;
};

// The clock jumps past a write's time-out right after the write was made,
// mostly before the socket's thread has tried to send it: the peer, which
// reads, takes every one, and no write times out. (Each round is one chance
// for the jump to come first; the socket once declared such a write timed out
// unsent and closed a signed-in connection.)
TEST_F(AsyncSocketTest, AWritePastItsTimeBeforeItWasTriedStillGoesOut) {
  for (int round = 0; round < 300; ++round) {
    const std::string byte(1, static_cast<char>('a' + round % 26));
    socket_->write(byte, 1s, round);
    clock_.advance(5s);
    const auto read = peerReads(5s);
    ASSERT_TRUE(read && *read == byte) << "round " << round << "\n" << events_.text();
  }
  ASSERT_TRUE(events_.waitFor("wrote:299")) << events_.text();
  for (const auto& line : events_.lines()) {
    EXPECT_EQ(line.rfind("write timed out", 0), std::string::npos) << events_.text();
    EXPECT_EQ(line.rfind("closed", 0), std::string::npos) << events_.text();
  }
}

// A peer that takes nothing: a write larger than every buffer between the two
// times out once its time has passed (not before), and the socket closes.
TEST_F(AsyncSocketTest, AWriteThePeerDoesNotTakeTimesOutOnceThenTheSocketCloses) {
  socket_->write(std::string(64 << 20, 'x'), 2s, 7);
  timesOutOnceAfterTwoSeconds(7);
}

// A peer that takes nothing, or half and then nothing: a timed write queued
// behind one with no time-out (the connection's own frames have none) times
// out all the same once its time has passed, and the socket closes. (The
// socket once looked only at the first write's time-out: the timed one was
// never reported and the socket's thread polled without waiting from then on.)
TEST_F(AsyncSocketTest, ATimedWriteBehindAnUntimedOneThePeerTakesNothingOfTimesOut) {
  timedWriteBehindAnUntimedOne(false);
}
TEST_F(AsyncSocketTest, ATimedWriteBehindAnUntimedOneThePeerTakesHalfOfTimesOut) {
  timedWriteBehindAnUntimedOne(true);
}

// A close the client makes reaches the peer at once: not at the next write or
// clock jump, which is all that woke the socket's thread from its wait.
TEST_F(AsyncSocketTest, AClosedSocketIsSeenClosedByThePeerAtOnce) {
  socket_->write("hello", 0ms, 1);
  ASSERT_EQ(peerReads(5s).value_or("none"), "hello");
  ASSERT_TRUE(events_.waitFor("wrote:1")) << events_.text();
  socket_->disconnect();
  EXPECT_EQ(peerReads(5s).value_or("still open"), "") << events_.text();
  EXPECT_TRUE(events_.waitFor("closed:")) << events_.text();
}

}  // namespace
}  // namespace messaging::transport
