#pragma once
// What the SIP tests share: SIP texts between user numbers, a UDP socket
// standing for the media engine, and a free run of loopback ports.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <optional>
#include <string>

namespace messaging::sip::testing {

inline constexpr const char* kDomain = "sip.example.test";
inline constexpr const char* kConference = "conf.example.test";

inline std::string sipText(const std::string& method, const std::string& target, const std::string& from,
                    const std::string& to, const std::string& host = kDomain) {
  const bool request = method != "200";
  std::string first = request ? method + " sip:" + target + "@" + host + " SIP/2.0" : "SIP/2.0 200 OK";
  return first + "\r\nVia: SIP/2.0/UDP 127.0.0.1:5060;branch=z9hG4bK776\r\nFrom: <sip:" + from + "@" + host +
         ">;tag=1\r\nTo: <sip:" + to + "@" + host + ">\r\nCall-ID: c1@127.0.0.1\r\nCSeq: 1 " +
         (request ? method : "INVITE") + "\r\nContent-Length: 0\r\n\r\n";
}

// A UDP socket on a loopback port of its own: the media engine.
struct Engine {
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  int port = 0;
  Engine() {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    bind(fd, reinterpret_cast<sockaddr*>(&a), len);
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
  }
  ~Engine() { close(fd); }
  void sendTo(int to, const std::string& text) const {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(to));
    sendto(fd, text.data(), text.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
  }
  // The next datagram within `ms`, or none.
  std::optional<std::string> receive(int ms = 2000) const {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, ms) <= 0) return std::nullopt;
    char buffer[65536];
    const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
    return got < 0 ? std::nullopt : std::optional<std::string>(std::string(buffer, static_cast<size_t>(got)));
  }
};

// Three ports p, p+1, p+3 that are free now.
inline int freeBase() {
  for (int base = 20000 + (getpid() % 20000); base < 65000; base += 7) {
    bool free = true;
    for (int offset : {0, 1, 3}) {
      const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      a.sin_port = htons(static_cast<uint16_t>(base + offset));
      free = free && bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
      close(fd);
    }
    if (free) return base;
  }
  return 0;
}

}  // namespace messaging::sip::testing
