#pragma once
// Starts the loopback peer program (tests/LoopbackPeer.cpp) and reads its port
// from the first line of its output, with a time-out. Destroying the object
// closes the peer's input, which ends it; the peer is killed (by its process
// id) only if it does not end in time.
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

namespace dsl::test {

class LoopbackPeer {
 public:
  // The port, or 0 when the peer did not start in time.
  int Start(const char* path, int timeoutMs = 10000) {
    int out[2], in[2];
    if (pipe(out) != 0 || pipe(in) != 0) return 0;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&fa, in[0], STDIN_FILENO);
    posix_spawn_file_actions_addclose(&fa, out[0]);
    posix_spawn_file_actions_addclose(&fa, in[1]);
    char* argv[] = {const_cast<char*>(path), nullptr};
    const int rc = posix_spawn(&pid_, path, &fa, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&fa);
    close(out[1]);
    close(in[0]);
    outFd_ = out[0];
    inFd_ = in[1];
    if (rc != 0) {
      pid_ = -1;
      return 0;
    }
    std::string line;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (line.find('\n') == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (left.count() <= 0) return 0;
      pollfd p{outFd_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      char c[64];
      const ssize_t n = read(outFd_, c, sizeof c);
      if (n <= 0) return 0;
      line.append(c, static_cast<size_t>(n));
    }
    return std::stoi(line);
  }

  ~LoopbackPeer() {
    if (inFd_ >= 0) close(inFd_);
    if (outFd_ >= 0) close(outFd_);
    if (pid_ <= 0) return;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < end) {
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) return;
      std::this_thread::yield();
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }

 private:
  pid_t pid_ = -1;
  int outFd_ = -1;
  int inFd_ = -1;
};

}  // namespace dsl::test
