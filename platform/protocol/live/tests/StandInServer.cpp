/*
 * Runs a Python server script as a child process, learns its port from a pipe on the child's
 * standard output, and gives tests a TCP client for 127.0.0.1. The constructor makes the journal
 * file first because its path is one of the child's arguments, and the destructor ends the child
 * before it removes that file. Failures are not thrown: the port stays 0 or the descriptor stays
 * -1, so a test asks started() or connected() before it goes on.
 */
#include "platform/protocol/live/tests/StandInServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

extern char** environ;

namespace live_test {

namespace {
// Ends the read when no newline comes; "65535\n" takes six bytes, so 16 is ample.
constexpr long kPortLineMax = 16;

std::string serverScript() {
  const char* root = std::getenv("VT_SOURCE_DIR");
  std::string base = root != nullptr ? root : VT_SOURCE_DIR;
  return base + "/tools/cms_server/cms_server.py";
}

// mkstemp replaces the X's in place and creates the file, which reserves the name. The descriptor
// is closed at once because the journal is later opened by its path.
std::string makeJournalPath() {
  char path[] = "/tmp/live_cms_journalXXXXXX";
  int fd = mkstemp(path);
  if (fd >= 0) close(fd);
  return path;
}
}  // namespace

StandInServer::StandInServer(const std::vector<std::string>& args,
                             std::chrono::milliseconds startTimeout)
    : journal_(makeJournalPath()) {
  int out[2];
  if (pipe(out) != 0) return;
  std::vector<std::string> argv = {"python3", serverScript(), "--port", "0",
                                   "--journal", journal_, "--lifetime", "120"};
  argv.insert(argv.end(), args.begin(), args.end());
  // The pointers lead into argv's strings, so argv must not change between this loop and the
  // spawn; the null pointer marks the end of the list.
  std::vector<char*> cargv;
  for (auto& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addclose(&actions, out[1]);
  int rc = posix_spawnp(&pid_, "python3", &actions, nullptr, cargv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent gives up its write end so that a child that exits early yields end of file below
  // instead of a wait for the full time-out.
  close(out[1]);
  if (rc != 0) {
    pid_ = -1;
    close(out[0]);
    return;
  }

  // The first line of the server's output is its port.
  std::string line;
  auto deadline = std::chrono::steady_clock::now() + startTimeout;
  // Each round polls for what is left of one deadline, so output that trickles in cannot stretch
  // the wait.
  while (line.find('\n') == std::string::npos && static_cast<long>(line.size()) < kPortLineMax) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{out[0], POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    char c;
    if (read(out[0], &c, 1) != 1) break;
    line.push_back(c);
  }
  close(out[0]);
  int port = std::atoi(line.c_str());
  // Without its newline the number may be cut, as "80" from "8080", so it is not accepted.
  if (line.find('\n') != std::string::npos && port > 0 && port < 65536) {
    port_ = static_cast<uint16_t>(port);
  }
}

StandInServer::~StandInServer() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    int status = 0;
    // Reaps the killed child, which would otherwise stay a zombie until the test process ends.
    waitpid(pid_, &status, 0);
  }
  unlink(journal_.c_str());
}

std::string StandInServer::journalText() const {
  std::ifstream in(journal_);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

LoopbackSocket::LoopbackSocket(uint16_t port) {
  fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) return;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd_);
    fd_ = -1;
  }
}

LoopbackSocket::~LoopbackSocket() {
  if (fd_ >= 0) close(fd_);
}

bool LoopbackSocket::sendAll(const void* bytes, size_t count) {
  const char* p = static_cast<const char*>(bytes);
  while (count > 0) {
    // send may take only part of the bytes, hence the loop; MSG_NOSIGNAL turns a closed peer into
    // an error return instead of a SIGPIPE that would end the test process.
    ssize_t n = send(fd_, p, count, MSG_NOSIGNAL);
    if (n <= 0) return false;
    p += n;
    count -= static_cast<size_t>(n);
  }
  return true;
}

long LoopbackSocket::receiveSome(std::string& into, std::chrono::milliseconds timeout) {
  pollfd p{fd_, POLLIN, 0};
  if (poll(&p, 1, static_cast<int>(timeout.count())) <= 0) return -1;
  char buf[4096];
  ssize_t n = recv(fd_, buf, sizeof buf, 0);
  if (n < 0) return -1;
  into.append(buf, static_cast<size_t>(n));
  return n;
}

}  // namespace live_test
