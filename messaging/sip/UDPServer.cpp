#include "messaging/sip/UDPServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/RunLoop.h"
#include "messaging/sip/SipText.h"

namespace messaging::sip {

namespace {
// A datagram can be no longer; texts above the SIP cap are dropped on arrival.
constexpr size_t kDatagramBytes = 65'536;

sockaddr_in loopback(int32_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  return a;
}
}  // namespace

UDPServer::UDPServer(int32_t firstPort) : listenPort_(firstPort) {}

UDPServer::~UDPServer() {
  *delegate_ = nullptr;
  stopListen();
  if (reader_.joinable()) reader_.join();  // a reader that ended on a close it could not recover from
}

bool UDPServer::bindLocked() {
  int32_t port = listenPort_;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    port += attempt;
    if (port > kMaxPort) return false;
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const sockaddr_in address = loopback(port);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
      close(fd);
      continue;
    }
    fd_ = fd;
    listenPort_ = port;
    isRetry_ = true;
    // Each listen that succeeds is announced, a listen after a close included.
    kit::NotificationCenter::defaultCenter().post(kBindPortOK);
    return true;
  }
  return false;
}

bool UDPServer::startListen() {
  std::lock_guard lock(mutex_);
  if (isRunning_ || !bindLocked()) return false;
  isRunning_ = true;
  if (reader_.joinable()) reader_.join();  // the reader of an earlier listen has ended
  reader_ = std::thread([this] { readLoop(); });
  return true;
}

bool UDPServer::stopListen() {
  {
    std::lock_guard lock(mutex_);
    if (!isRunning_) return false;
    isRetry_ = false;  // a close we asked for is not listened again after
    isRunning_ = false;
  }
  if (reader_.joinable()) reader_.join();
  std::lock_guard lock(mutex_);
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  return true;
}

bool UDPServer::socketDidClose() {
  std::lock_guard lock(mutex_);
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (!isRunning_) return false;  // stopListen is under way
  if (isRetry_) {
    isRetry_ = false;
    // Listens again from the port bound last; the reader goes on with the new socket.
    if (bindLocked()) return true;
  }
  isRunning_ = false;
  return false;
}

bool UDPServer::send(const std::string& text, int32_t port, int64_t tag) {
  if (port < 1 || port > kMaxPort || text.empty()) return false;
  {
    std::lock_guard lock(mutex_);
    if (fd_ < 0) return false;
    const sockaddr_in to = loopback(port);
    const ssize_t sent = sendto(fd_, text.data(), text.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    const std::string error = sent < 0 ? std::strerror(errno) : "";
    kit::RunLoop::main().post([delegate = delegate_, tag, error] {
      if (auto* d = delegate->load()) {
        if (error.empty())
          d->didSendDataWithTag(tag);
        else
          d->didNotSendDataWithTag(tag, error);
      }
    });
  }
  return true;
}

void UDPServer::readLoop() {
  std::vector<char> buffer(kDatagramBytes);
  while (isRunning_) {
    int fd = -1;
    {
      std::lock_guard lock(mutex_);
      fd = fd_;
    }
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, kPollMs) <= 0) continue;
    if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) {
      // The socket was closed under us (not by stopListen).
      if (!socketDidClose()) return;
      continue;
    }
    sockaddr_in from{};
    socklen_t size = sizeof from;
    const ssize_t got = recvfrom(fd, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &size);
    if (got <= 0 || static_cast<size_t>(got) > kMaxSipBytes) continue;
    // Only the engine on this device speaks to us.
    if (from.sin_family != AF_INET || from.sin_addr.s_addr != htonl(INADDR_LOOPBACK)) continue;
    const int32_t peer = peerPort_;
    if (peer && ntohs(from.sin_port) != peer) continue;
    char address[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &from.sin_addr, address, sizeof address);
    std::string text(buffer.data(), static_cast<size_t>(got));
    kit::RunLoop::main().post([delegate = delegate_, text = std::move(text), address = std::string(address)] {
      if (auto* d = delegate->load()) d->receiveData(text, address);
    });
  }
}

}  // namespace messaging::sip
