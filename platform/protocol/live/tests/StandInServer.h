#pragma once
// StandInServer: starts the stand-in central management server
// (tools/cms_server/cms_server.py) as a child process for one test, reads the
// port it prints as its first line (with a time-out) and kills it when the test
// ends. LoopbackSocket is a plain blocking TCP client on 127.0.0.1 whose every
// read waits at most a given time. Test helpers only; one thread each.
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include <sys/types.h>

namespace live_test {

class StandInServer {
 public:
  // Arguments after the script path, e.g. {"--user", "u", "--nonce", "n"}.
  explicit StandInServer(const std::vector<std::string>& args,
                         std::chrono::milliseconds startTimeout = std::chrono::seconds(10));
  ~StandInServer();
  StandInServer(const StandInServer&) = delete;
  StandInServer& operator=(const StandInServer&) = delete;

  bool started() const { return port_ > 0; }
  uint16_t port() const { return port_; }
  // The journal file the server writes (one line per request).
  const std::string& journalPath() const { return journal_; }
  std::string journalText() const;

 private:
  pid_t pid_ = -1;
  uint16_t port_ = 0;
  std::string journal_;
};

class LoopbackSocket {
 public:
  explicit LoopbackSocket(uint16_t port);
  ~LoopbackSocket();
  LoopbackSocket(const LoopbackSocket&) = delete;
  LoopbackSocket& operator=(const LoopbackSocket&) = delete;

  bool connected() const { return fd_ >= 0; }
  bool sendAll(const void* bytes, size_t count);
  // Appends what arrives within the time-out to `into`; the number of bytes
  // read, 0 when the peer closed, -1 on time-out or error.
  long receiveSome(std::string& into, std::chrono::milliseconds timeout);

 private:
  int fd_ = -1;
};

}  // namespace live_test
