/*
 * Receives multicast datagrams for a fixed number of sessions with one polling loop. A session
 * gets its socket in Open and then a slot through AddSession; Rebuild collects the sockets of the
 * filled slots into the poll set. MulticastThread::Run calls Poll again and again, and Poll reads
 * the ready sockets and hands accepted datagrams to the session's listener. Open has to come
 * before AddSession, because the poll set is renewed only when a slot changes.
 */
#include "platform/client/transit/Multicast.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <cstring>

namespace VPSdk {

namespace {
constexpr size_t kGroupAddressMax = 45;
}

MulticastSession::MulticastSession(int sessionId) : sessionId_(sessionId) {}

MulticastSession::~MulticastSession() {
  dsl::DAutoLock<dsl::DMutex> lock(mutex_);
  socket_.reset();
  listener_ = nullptr;
}

int MulticastSession::Open(const char* address, int port) {
  if (!address || !*address || port < 1) return -1;
  dsl::DAutoLock<dsl::DMutex> lock(mutex_);
  // Text beyond 45 characters is cut off.
  group_.assign(address, strnlen(address, kGroupAddressMax));
  port_ = port;
  socket_ = std::make_unique<TPUDPServer>(0, this);
  // Stored sizes and timeouts are applied before the socket opens. A later SetBufferSize therefore
  // waits for the next Open, while SetSocketTimeout also reaches the current socket.
  socket_->setBufferSize(2, recvBuffer_);
  socket_->setBufferSize(1, sendBuffer_);
  socket_->setTimeout(static_cast<int>(timeoutSec_), static_cast<int>(timeoutUsec_));
  const int fd = socket_->open(group_.c_str(), port, true);
  return fd < 0 ? -1 : fd;
}

int MulticastSession::SetListener(IMulticastSessionListener* listener) {
  dsl::DAutoLock<dsl::DMutex> lock(mutex_);
  listener_ = listener;
  return 0;
}

int MulticastSession::SetSocketTimeout(int64_t seconds, int64_t microseconds) {
  dsl::DAutoLock<dsl::DMutex> lock(mutex_);
  timeoutSec_ = seconds;
  timeoutUsec_ = microseconds;
  if (socket_) socket_->setTimeout(static_cast<int>(seconds), static_cast<int>(microseconds));
  return 0;
}

int MulticastSession::SetBufferSize(int32_t size, int32_t which) {
  dsl::DAutoLock<dsl::DMutex> lock(mutex_);
  (which == 0 ? recvBuffer_ : sendBuffer_) = size;
  return 0;
}

int MulticastSession::SetAllowedSource(const char* host) {
  if (!host || !*host) return -1;
  addrinfo hints{};
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* res = nullptr;
  // Resolved before the mutex is taken, since a name lookup can block. Only the first address
  // found is kept.
  if (getaddrinfo(host, nullptr, &hints, &res) != 0 || !res) return -1;
  dsl::DAutoLock<dsl::DMutex> lock(mutex_);
  std::memcpy(&allowed_, res->ai_addr, res->ai_addrlen);
  freeaddrinfo(res);
  return 0;
}

bool MulticastSession::AcceptsSource(const sockaddr_storage& from) const {
  // No family means no source was set, and every sender passes. Otherwise family and address must
  // match; the port is not compared.
  if (allowed_.ss_family == AF_UNSPEC) return true;
  if (allowed_.ss_family != from.ss_family) return false;
  if (from.ss_family == AF_INET)
    return reinterpret_cast<const sockaddr_in*>(&allowed_)->sin_addr.s_addr ==
           reinterpret_cast<const sockaddr_in*>(&from)->sin_addr.s_addr;
  return std::memcmp(&reinterpret_cast<const sockaddr_in6*>(&allowed_)->sin6_addr,
                     &reinterpret_cast<const sockaddr_in6*>(&from)->sin6_addr, sizeof(in6_addr)) == 0;
}

int MulticastSession::OnData(const char* data, int length) {
  return listener_ ? listener_->onMulticastData(sessionId_, data, length) : -1;
}

// ---- server

MulticastServerbase::MulticastServerbase() : buffer_(new char[kMulticastReceiveBuffer]) {}

int MulticastServerbase::AddSession(MulticastSession* session) {
  if (!session) return -1;
  dsl::DAutoLock<dsl::DMutex> lock(mutex_);
  for (int i = 0; i < kMulticastSlots; ++i) {
    if (!slots_[i]) {
      // The slot holds a plain pointer, so a session must be removed before it is destroyed.
      slots_[i] = session;
      ++count_;
      // highest_ does not go down on removal: after slot 1 of 0 to 2 is freed it stays 2, the
      // loops skip the gap, and the next session takes slot 1.
      if (i > highest_) highest_ = i;
      Rebuild();
      return i;
    }
  }
  return -1;
}

int MulticastServerbase::RemoveSession(int index) {
  if (index < 0 || index >= kMulticastSlots) return -1;
  dsl::DAutoLock<dsl::DMutex> lock(mutex_);
  if (!slots_[index]) return -1;
  slots_[index] = nullptr;
  --count_;
  Rebuild();
  return 0;
}

int MulticastServerbase::SetTimeout(int32_t seconds, int32_t microseconds) {
  dsl::DAutoLock<dsl::DMutex> lock(mutex_);
  timeoutSec_ = seconds;
  timeoutUsec_ = microseconds;
  return 0;
}

void MulticastServerbase::Rebuild() {
  highestSocket_ = 0;
  set_.Clear();
  for (int i = 0; i <= highest_; ++i) {
    const int fd = slots_[i] ? slots_[i]->GetSocket() : -1;
    if (fd < 0) continue;
    set_.Add(fd, POLLIN);
    if (fd > highestSocket_) highestSocket_ = fd;
  }
}

int MulticastServerbase::Poll() {
  dsl::DAutoLock<dsl::DMutex> lock(mutex_);
  if (highestSocket_ == 0) return 1;
  // In milliseconds: 1 s and 500000 us give 1500, and a remainder under 1000 us is lost. mutex_ is
  // held while waiting, so adding or removing a session can take that long.
  int ready = set_.Wait(timeoutSec_ * 1000 + timeoutUsec_ / 1000);
  if (ready <= 0) return 1;
  bool read = false;
  for (int i = 0; i <= highest_ && ready > 0; ++i) {
    MulticastSession* s = slots_[i];
    const int fd = s ? s->GetSocket() : -1;
    if (fd < 0 || !(set_.Ready(fd) & POLLIN)) continue;
    --ready;
    // Drains the socket without blocking until recvfrom fails or an empty datagram arrives; that
    // one is still passed on. Datagrams from other sources are read and discarded, and count as
    // read.
    for (;;) {
      std::memset(buffer_.get(), 0, kMulticastReceiveBuffer);
      sockaddr_storage from{};
      socklen_t fromLen = sizeof from;
      const ssize_t n = ::recvfrom(fd, buffer_.get(), kMulticastReceiveBuffer, MSG_DONTWAIT,
                                   reinterpret_cast<sockaddr*>(&from), &fromLen);
      if (n < 0) break;
      read = true;
      if (s->AcceptsSource(from) && s->GetSocket() >= 0) s->OnData(buffer_.get(), static_cast<int>(n));
      if (n < 1) break;
    }
  }
  return read ? 0 : 1;
}

int MulticastThread::Run() {
  // The pause also keeps the thread from spinning when there are no sockets, as Poll then returns
  // without waiting.
  if (server_->Poll() != 0) PauseMs(kMulticastIdlePauseMs);
  return 1;
}

}  // namespace VPSdk
