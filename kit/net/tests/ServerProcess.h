#pragma once
// A peer server started by a test: a child process whose port is read from
// the first line of its standard output (or learnt another way), stopped when
// the object goes. Every wait has a time-out.
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kit::net::testing {

// The interpreter that "python3" names, asked once per test program: a version
// manager's shim on PATH can take seconds per start under load, and a test
// program starts a stand-in per test. "python3" itself when the question fails.
inline const std::string& resolvedPython() {
  static const std::string path = [] {
    std::string found;
    if (FILE* p = popen("python3 -c 'import sys; print(sys.executable)' 2>/dev/null", "r")) {
      char line[4096];
      if (fgets(line, sizeof line, p)) found = line;
      pclose(p);
    }
    while (!found.empty() && (found.back() == '\n' || found.back() == '\r')) found.pop_back();
    return found.empty() || access(found.c_str(), X_OK) != 0 ? std::string("python3") : found;
  }();
  return path;
}

class ServerProcess {
 public:
  // Starts argv[0] with the arguments; its stdout and stderr are piped.
  explicit ServerProcess(const std::vector<std::string>& argv) {
    int out[2], err[2];
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return;
    // Built before fork: the child of a threaded process may not allocate.
    std::vector<char*> args;
    const std::string& python = resolvedPython();
    for (const auto& a : argv) args.push_back(const_cast<char*>(&a == &argv.front() && a == "python3" ? python.c_str() : a.c_str()));
    args.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], 1);
      dup2(err[1], 2);
      execvp(args[0], args.data());
      _exit(127);
    }
    close(out[1]);
    close(err[1]);
    out_ = out[0];
    err_ = err[0];
  }

  ~ServerProcess() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      // Give it two seconds, then kill it outright.
      for (int i = 0; i < 200; ++i) {
        if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
          pid_ = -1;
          break;
        }
        poll(nullptr, 0, 10);
      }
      if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
      }
    }
    if (out_ >= 0) close(out_);
    if (err_ >= 0) close(err_);
  }

  bool started() const { return pid_ > 0; }
  // The child's process id (for signals a test sends it); -1 when it did not start.
  pid_t pid() const { return pid_; }

  // The first line of stdout (or stderr), read with a time-out; none when the
  // process wrote no whole line in time.
  std::optional<std::string> readLine(bool fromStderr, std::chrono::milliseconds timeout) {
    const int fd = fromStderr ? err_ : out_;
    std::string& buffer = fromStderr ? errBuffer_ : outBuffer_;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      if (const auto nl = buffer.find('\n'); nl != std::string::npos) {
        std::string line = buffer.substr(0, nl);
        buffer.erase(0, nl + 1);
        return line;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return std::nullopt;
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
      char chunk[512];
      const ssize_t n = read(fd, chunk, sizeof chunk);
      if (n <= 0) return std::nullopt;
      buffer.append(chunk, static_cast<size_t>(n));
    }
  }

  // The port printed as the first line of stdout.
  int readPort(std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    auto line = readLine(false, timeout);
    if (!line) return 0;
    try {
      return std::stoi(*line);
    } catch (...) {
      return 0;
    }
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  int err_ = -1;
  std::string outBuffer_, errBuffer_;
};

// A loopback port that was free a moment ago (for peers that need a port on
// their command line), and a port on which nothing listens while the returned
// socket is open (bound, not listening: connections are refused).
inline int boundPort(int* keepOpen) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return 0;
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  if (keepOpen) *keepOpen = fd;
  else close(fd);
  return ntohs(addr.sin_port);
}

// PHP's built-in web server on a free loopback port, serving what follows the
// address on its command line (a router script, or "-t" and a folder). Port 0
// when it did not start.
class PhpProcess {
 public:
  explicit PhpProcess(std::vector<std::string> serve) {
    port_ = boundPort(nullptr);
    std::vector<std::string> args{"php", "-S", "127.0.0.1:" + std::to_string(port_)};
    args.insert(args.end(), serve.begin(), serve.end());
    process_ = std::make_unique<ServerProcess>(args);
    for (;;) {  // it announces itself on stderr once it listens
      auto line = process_->readLine(true, std::chrono::seconds(10));
      if (!line) {
        port_ = 0;
        break;
      }
      if (line->find("started") != std::string::npos) break;
    }
  }
  int port() const { return port_; }
  std::string root() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

 private:
  std::unique_ptr<ServerProcess> process_;
  int port_ = 0;
};

}  // namespace kit::net::testing
