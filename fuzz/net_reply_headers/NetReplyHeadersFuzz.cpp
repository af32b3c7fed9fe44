// Fuzzes what the HTTP session makes of a peer's reply: a server on loopback
// answers one GET with the input's bytes and closes, and the session's reader
// keeps the status, the header lines of the final reply (after interim and
// redirect heads) and the body; then the header lookups and the media type
// are read as the callers read them.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>

#include "kit/net/HttpSession.h"

namespace {

constexpr int kAcceptWaitMs = 50;
constexpr int kReadWaitMs = 2000;
constexpr std::chrono::milliseconds kRequestTimeout{2000};

// A listening socket on 127.0.0.1 that lives as long as the process.
struct Listener {
  int fd = -1;
  int port = 0;
  Listener() {
    fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
    listen(fd, 4);
  }
};

// Accepts one connection (if one comes), reads the request head, answers
// the reply bytes and closes.
void AnswerOnce(int listenFd, const std::string& reply) {
  pollfd p{listenFd, POLLIN, 0};
  if (poll(&p, 1, kAcceptWaitMs) <= 0) return;
  const int c = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
  if (c < 0) return;
  std::string head;
  char buf[4096];
  while (head.find("\r\n\r\n") == std::string::npos) {
    pollfd q{c, POLLIN, 0};
    if (poll(&q, 1, kReadWaitMs) <= 0) break;
    const ssize_t n = read(c, buf, sizeof buf);
    if (n <= 0) break;
    head.append(buf, static_cast<size_t>(n));
  }
  size_t sent = 0;
  while (sent < reply.size()) {
    const ssize_t n = send(c, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<size_t>(n);
  }
  shutdown(c, SHUT_WR);
  close(c);
}

// Ends the peer's wait for a connection at once: a connection that sends
// nothing and closes.
void WakePeer(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  close(fd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const Listener server;
  const std::string reply(reinterpret_cast<const char*>(data), size);
  // Every connection gets the same answer: a redirect to this server comes
  // back here until the session's redirect limit.
  std::atomic<bool> done{false};
  std::thread peer([&] {
    while (!done) AnswerOnce(server.fd, reply);
  });
  kit::net::HttpSession session;
  const kit::net::HttpResult result =
      session.getSync("http://127.0.0.1:" + std::to_string(server.port) + "/reply", {}, kRequestTimeout);
  done = true;
  WakePeer(server.port);
  peer.join();
  const kit::net::HttpResponse& r = result.response;
  for (const char* name : {"Content-Type", "Location", "Content-Length", "Set-Cookie"}) (void)r.header(name);
  (void)r.mediaType();
  size_t total = r.body.size();
  for (const auto& [name, value] : r.headers) total += name.size() + value.size();
  return static_cast<int>(total & 0);
}
