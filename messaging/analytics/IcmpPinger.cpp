/*
 * Resolves a host, sends it ICMP echo requests from the caller's thread and reads the answers on a
 * thread of its own. Both sides meet in the Shared block, which holds the sequence last sent and
 * the delegate. Outcomes are posted to the main run loop, so start must have opened the socket
 * before a ping goes out, and stop ends the reader before the socket closes.
 */
#include "messaging/analytics/IcmpPinger.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <vector>

#include "kit/foundation/RunLoop.h"
#include "messaging/transport/TrafficCounter.h"

namespace messaging::analytics {

namespace {

constexpr uint8_t kEchoRequest = ICMP_ECHO;
constexpr uint8_t kEchoReply = ICMP_ECHOREPLY;
constexpr size_t kHeaderBytes = 8;
constexpr size_t kReadBuffer = 2048;

// Internet checksum: adds big-endian 16-bit words, folds the carries back in and inverts. The
// bytes ff ff 00 02 sum to 0x10001, fold to 0x0002 and give 0xfffd. An odd last byte counts as the
// high half of a word.
uint16_t checksum(const uint8_t* data, size_t size) {
  uint32_t sum = 0;
  for (size_t i = 0; i + 1 < size; i += 2) sum += static_cast<uint32_t>(data[i] << 8 | data[i + 1]);
  if (size % 2) sum += static_cast<uint32_t>(data[size - 1] << 8);
  while (sum >> 16) sum = (sum & 0xffff) + (sum >> 16);
  return static_cast<uint16_t>(~sum);
}

}  // namespace

SocketPinger::SocketPinger(std::string hostName) : hostName_(std::move(hostName)) {}

SocketPinger::~SocketPinger() {
  // The reader is joined first, so it posts nothing more; clearing the pointers then makes reports
  // still queued do nothing.
  stop();
  std::lock_guard lock(shared_->mutex);
  shared_->pinger = nullptr;
  shared_->delegate = nullptr;
}

void SocketPinger::setDelegate(IcmpPingerDelegate* delegate) {
  std::lock_guard lock(shared_->mutex);
  shared_->delegate = delegate;
  shared_->pinger = this;
}

void SocketPinger::report(std::function<void(IcmpPingerDelegate&, IcmpPinger&)> call) {
  // The task holds the shared block instead of this object, which may be gone when it runs. The
  // lock is released before the call because a delegate that sends the next ping from its report
  // takes the same mutex.
  kit::RunLoop::main().post([shared = shared_, call = std::move(call)] {
    IcmpPingerDelegate* delegate = nullptr;
    IcmpPinger* pinger = nullptr;
    {
      std::lock_guard lock(shared->mutex);
      delegate = shared->delegate;
      pinger = shared->pinger;
    }
    // Reports run on the main loop, where the delegate changes: it is still there.
    if (delegate && pinger) call(*delegate, *pinger);
  });
}

void SocketPinger::start() {
  // A restart must end the previous reader first, since assigning to a joinable std::thread
  // terminates the program.
  stop();
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* found = nullptr;
  if (const int rc = getaddrinfo(hostName_.c_str(), nullptr, &hints, &found); rc != 0 || !found) {
    const std::string error = gai_strerror(rc);
    return report([error](IcmpPingerDelegate& d, IcmpPinger& p) { d.didFailWithError(p, error); });
  }
  address_ = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
  freeaddrinfo(found);
  fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
  if (fd_ < 0) {
    const std::string error = std::strerror(errno);
    return report([error](IcmpPingerDelegate& d, IcmpPinger& p) { d.didFailWithError(p, error); });
  }
  // Set before the thread starts, or the loop could see false and end at once.
  reading_ = true;
  reader_ = std::thread([this] { readLoop(); });
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &address_, text, sizeof text);
  const std::string address = text;
  report([address](IcmpPingerDelegate& d, IcmpPinger& p) { d.didStartWithAddress(p, address); });
}

void SocketPinger::sendPingWithData() {
  if (fd_ < 0) return;
  // Sequences run on across restarts and wrap from 65535 to 0.
  const uint16_t sequence = nextSequence_++;
  {
    std::lock_guard lock(shared_->mutex);
    // Stored before sending, so that even a very quick reply finds its number expected.
    shared_->expected = sequence;
  }
  // Starts zeroed, which the checksum needs: its own field must be zero while the sum is taken.
  // Sequence 258 goes into bytes 6 and 7 as 1 and 2.
  std::vector<uint8_t> packet(kEchoBytes);
  packet[0] = kEchoRequest;
  packet[6] = static_cast<uint8_t>(sequence >> 8);
  packet[7] = static_cast<uint8_t>(sequence & 0xff);
  for (size_t i = 0; i < kPayloadBytes; ++i) packet[kHeaderBytes + i] = static_cast<uint8_t>(i);
  const uint16_t sum = checksum(packet.data(), packet.size());
  packet[2] = static_cast<uint8_t>(sum >> 8);
  packet[3] = static_cast<uint8_t>(sum & 0xff);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = address_;
  const ssize_t sent =
      sendto(fd_, packet.data(), packet.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
  if (sent != static_cast<ssize_t>(packet.size())) {
    const std::string error = std::strerror(errno);
    return report(
        [sequence, error](IcmpPingerDelegate& d, IcmpPinger& p) { d.didFailToSendPacket(p, sequence, error); });
  }
  if (auto counter = transport::trafficCounter()) counter->recordOtherBytes(packet.size());
  report([sequence](IcmpPingerDelegate& d, IcmpPinger& p) { d.didSendPacket(p, sequence); });
}

void SocketPinger::readLoop() {
  std::vector<uint8_t> buffer(kReadBuffer);
  while (reading_) {
    pollfd p{fd_, POLLIN, 0};
    // The time-out lets the loop look at reading_ again even when nothing arrives.
    if (poll(&p, 1, kPollMs) <= 0) continue;
    const ssize_t got = recv(fd_, buffer.data(), buffer.size(), 0);
    if (got < static_cast<ssize_t>(kHeaderBytes)) continue;
    if (auto counter = transport::trafficCounter()) counter->recordOtherBytes(static_cast<uint64_t>(got));
    // A datagram ICMP socket hands over the ICMP message without the IP header.
    const uint16_t sequence = static_cast<uint16_t>(buffer[6] << 8 | buffer[7]);
    bool expected = false;
    {
      std::lock_guard lock(shared_->mutex);
      // Only the latest request counts. If 5 was sent last, a late reply to 4 is reported as
      // unexpected.
      expected = buffer[0] == kEchoReply && sequence == shared_->expected;
    }
    if (expected)
      report([sequence](IcmpPingerDelegate& d, IcmpPinger& pinger) { d.didReceivePingResponsePacket(pinger, sequence); });
    else
      report([](IcmpPingerDelegate& d, IcmpPinger& pinger) { d.didReceiveUnexpectedPacket(pinger); });
  }
}

void SocketPinger::stop() {
  // Flag, join, close, in this order: closing first would leave the reader polling a descriptor
  // that is closed or already reused. A repeated call finds no thread and no descriptor and
  // changes nothing.
  reading_ = false;
  if (reader_.joinable()) reader_.join();
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

}  // namespace messaging::analytics
