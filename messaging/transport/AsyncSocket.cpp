#include "messaging/transport/AsyncSocket.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "kit/foundation/Clock.h"

namespace messaging::transport {

namespace {
using Steady = std::chrono::steady_clock;

std::optional<Steady::time_point> deadlineAfter(std::chrono::milliseconds timeout) {
  if (timeout.count() <= 0) return std::nullopt;
  return kit::Clock::steadyNow() + timeout;
}
}  // namespace

AsyncSocket::AsyncSocket(SerialQueue& delegateQueue, AsyncSocketDelegate* delegate)
    : queue_(delegateQueue), link_(std::make_shared<Link>()) {
  link_->delegate = delegate;
  wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  thread_ = std::thread([this] { run(); });
}

AsyncSocket::~AsyncSocket() {
  detach();
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake();
  thread_.join();
  if (fd_ >= 0) ::close(fd_);
  if (wakeFd_ >= 0) ::close(wakeFd_);
}

void AsyncSocket::wake() {
  const uint64_t one = 1;
  [[maybe_unused]] auto n = ::write(wakeFd_, &one, sizeof one);
}

void AsyncSocket::post(std::function<void(AsyncSocketDelegate&)> event) {
  auto link = link_;
  queue_.async([link, event = std::move(event)] {
    std::lock_guard lock(link->mutex);
    if (link->delegate) event(*link->delegate);
  });
}

void AsyncSocket::detach() {
  std::lock_guard lock(link_->mutex);
  link_->delegate = nullptr;
}

bool AsyncSocket::isConnected() const {
  std::lock_guard lock(mutex_);
  return connected_;
}

bool AsyncSocket::connectToHost(const std::string& host, uint16_t port, std::chrono::milliseconds timeout,
                                std::string* error) {
  std::lock_guard lock(mutex_);
  auto fail = [&](std::string why) {
    if (error) *error = std::move(why);
    return false;
  };
  if (fd_ >= 0) return fail("already connected or connecting");
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0 || !found)
    return fail("host not found: " + host);
  // Prefer IPv6 when the name has both.
  addrinfo* pick = found;
  for (addrinfo* a = found; a; a = a->ai_next)
    if (a->ai_family == AF_INET6) {
      pick = a;
      break;
    }
  const int fd = ::socket(pick->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    freeaddrinfo(found);
    return fail(std::strerror(errno));
  }
  const int rc = ::connect(fd, pick->ai_addr, pick->ai_addrlen);
  const int err = errno;
  freeaddrinfo(found);
  if (rc != 0 && err != EINPROGRESS) {
    ::close(fd);
    return fail(std::strerror(err));
  }
  fd_ = fd;
  host_ = host;
  port_ = port;
  connecting_ = true;
  connectDeadline_ = deadlineAfter(timeout);
  wake();
  return true;
}

void AsyncSocket::write(std::string data, std::chrono::milliseconds timeout, int64_t tag) {
  std::lock_guard lock(mutex_);
  if (fd_ < 0 || data.empty()) return;
  writes_.push_back({std::move(data), 0, tag, deadlineAfter(timeout)});
  wake();
}

void AsyncSocket::disconnect() {
  std::lock_guard lock(mutex_);
  if (fd_ < 0) return;
  closeLocked("");
  // The poll in flight holds the socket open until it returns: wake it, or the
  // peer would see the close only at the next write, connect or clock jump.
  wake();
}

void AsyncSocket::closeLocked(const std::string& error) {
  ::close(fd_);
  fd_ = -1;
  connected_ = connecting_ = false;
  connectDeadline_.reset();
  writes_.clear();
  post([error](AsyncSocketDelegate& d) { d.socketDidDisconnect(error); });
}

bool AsyncSocket::flushWrites(std::string* error) {
  while (!writes_.empty()) {
    Pending& w = writes_.front();
    const ssize_t n = ::send(fd_, w.data.data() + w.sent, w.data.size() - w.sent, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK) return true;
      *error = std::strerror(errno);
      return false;
    }
    w.sent += static_cast<size_t>(n);
    if (w.sent < w.data.size()) return true;
    const int64_t tag = w.tag;
    writes_.pop_front();
    post([tag](AsyncSocketDelegate& d) { d.socketDidWrite(tag); });
  }
  return true;
}

void AsyncSocket::run() {
  // A virtual clock's advance wakes the poll so deadlines are looked at.
  const auto listener = kit::Clock::addAdvanceListener([this] { wake(); });
  std::string buffer(kReadChunk, '\0');
  for (;;) {
    pollfd fds[2] = {{wakeFd_, POLLIN, 0}, {-1, 0, 0}};
    int waitMs = -1;
    {
      std::lock_guard lock(mutex_);
      if (stopping_) break;
      if (fd_ >= 0) {
        fds[1].fd = fd_;
        fds[1].events = static_cast<short>(connecting_ ? POLLOUT : (POLLIN | (writes_.empty() ? 0 : POLLOUT)));
        std::optional<Steady::time_point> next = connecting_ ? connectDeadline_ : std::nullopt;
        for (const auto& w : writes_)
          if (w.deadline && (!next || *w.deadline < *next)) next = w.deadline;
        if (next) {
          const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*next - kit::Clock::steadyNow());
          waitMs = static_cast<int>(std::max<int64_t>(0, std::min<int64_t>(left.count() + 1, 60'000)));
        }
      }
    }
    ::poll(fds, fds[1].fd >= 0 ? 2 : 1, waitMs);
    if (fds[0].revents & POLLIN) {
      uint64_t drained;
      [[maybe_unused]] auto n = ::read(wakeFd_, &drained, sizeof drained);
    }
    std::lock_guard lock(mutex_);
    if (stopping_) break;
    if (fd_ < 0 || fds[1].fd != fd_) continue;
    const auto now = kit::Clock::steadyNow();
    if (connecting_) {
      if (fds[1].revents & (POLLOUT | POLLERR | POLLHUP)) {
        int soError = 0;
        socklen_t len = sizeof soError;
        getsockopt(fd_, SOL_SOCKET, SO_ERROR, &soError, &len);
        if (soError != 0) {
          closeLocked(std::strerror(soError));
          continue;
        }
        connecting_ = false;
        connected_ = true;
        connectDeadline_.reset();
        post([host = host_, port = port_](AsyncSocketDelegate& d) { d.socketDidConnect(host, port); });
      } else if (connectDeadline_ && now >= *connectDeadline_) {
        closeLocked("connect timed out");
      }
      continue;
    }
    if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
      const ssize_t n = ::recv(fd_, buffer.data(), buffer.size(), 0);
      if (n > 0) {
        post([data = buffer.substr(0, static_cast<size_t>(n))](AsyncSocketDelegate& d) { d.socketDidRead(data); });
      } else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
        closeLocked(n == 0 ? "closed by peer" : std::strerror(errno));
        continue;
      }
    }
    // Waiting writes are tried before their time-outs are looked at, also
    // when the poll did not wait for the socket to take bytes: one made while
    // the poll slept has not been tried yet, and a clock that moved meanwhile
    // says nothing of a peer that does not read. A full socket only says so.
    std::string error;
    if (!writes_.empty() && !flushWrites(&error)) {
      closeLocked(error);
      continue;
    }
    // Any waiting write, not only the first: one behind a write with no
    // time-out that the peer does not take is not taken either, and its
    // deadline (which the poll's wait counts on) would pass unseen for ever.
    const auto late = std::find_if(writes_.begin(), writes_.end(),
                                   [&](const Pending& w) { return w.deadline && now >= *w.deadline; });
    if (late != writes_.end()) {
      const int64_t tag = late->tag;
      post([tag](AsyncSocketDelegate& d) { d.socketWriteDidTimeOut(tag); });
      closeLocked("write timed out");
    }
  }
  kit::Clock::removeAdvanceListener(listener);
}

}  // namespace messaging::transport
