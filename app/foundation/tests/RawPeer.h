#pragma once
// A loopback peer that keeps the exact bytes of each request head it receives
// and answers every request with one canned reply; for tests that must see the
// request line as it went over the wire. Listens on port 0 on its own thread;
// stops when destroyed. Every wait has a time-out.
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace app::testing {

class RawPeer {
 public:
  explicit RawPeer(std::string body, std::string contentType = "text/html; charset=utf-8")
      : body_(std::move(body)), contentType_(std::move(contentType)) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd_, 8) != 0) return;
    socklen_t len = sizeof addr;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~RawPeer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) close(fd_);
  }

  int port() const { return port_; }
  std::string root() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
  // The request heads received so far (request line and headers, up to the blank line).
  std::vector<std::string> heads() const {
    std::lock_guard lock(mutex_);
    return heads_;
  }

 private:
  void serve() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      const int c = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) continue;
      std::string in;
      char buf[4096];
      for (int waited = 0; in.find("\r\n\r\n") == std::string::npos && waited < 100;) {
        pollfd q{c, POLLIN, 0};
        if (poll(&q, 1, 50) <= 0) {
          ++waited;
          continue;
        }
        const ssize_t n = read(c, buf, sizeof buf);
        if (n <= 0) break;
        in.append(buf, static_cast<size_t>(n));
      }
      {
        std::lock_guard lock(mutex_);
        heads_.push_back(in.substr(0, in.find("\r\n\r\n")));
      }
      const std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: " + contentType_ +
                                "\r\nContent-Length: " + std::to_string(body_.size()) +
                                "\r\nConnection: close\r\n\r\n" + body_;
      (void)!write(c, reply.data(), reply.size());
      close(c);
    }
  }

  std::string body_, contentType_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  std::vector<std::string> heads_;
  std::thread thread_;
};

}  // namespace app::testing
