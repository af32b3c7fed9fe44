/*
 * Starts helper processes for the transit tests and talks to them through pipes and a journal
 * file. The StandIn constructor spawns the script, reads its port from the child's standard output
 * and keeps the write end of its standard input for command(). Afterwards journal() rereads the
 * file on each call, waitFor() polls a condition, usually one on those lines, and Field() and
 * Requests() pick out what a test needs. DatagramSocket works apart from this and counts datagrams
 * on a loopback port.
 */
#include "platform/client/transit/tests/StandIn.h"

#include <json/json.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace transit_test {

namespace {
// A GStreamer peer's first start on a fresh machine builds the plugin registry,
// which on two busy cores has taken longer than 15 s: the bound only stops a
// peer that never starts, so it is generous.
constexpr auto kStartTimeout = std::chrono::seconds(60);
constexpr auto kPollStep = std::chrono::milliseconds(5);

// A descriptor of -1 leaves that stream as inherited from the test. The arguments are copied
// because posix_spawnp takes non-const char pointers, and the array must end with a null.
pid_t Spawn(const std::vector<std::string>& argv, int in, int out) {
  std::vector<std::string> copy = argv;
  std::vector<char*> cargv;
  for (auto& a : copy) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (in >= 0) posix_spawn_file_actions_adddup2(&actions, in, STDIN_FILENO);
  if (out >= 0) posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, cargv[0], &actions, nullptr, cargv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}
}  // namespace

// The address asks for port 0, so the kernel picks a free one and getsockname reads it back. On
// failure port_ stays 0, which the tests can check.
DatagramSocket::DatagramSocket() {
  fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    port_ = ntohs(a.sin_port);
}

DatagramSocket::~DatagramSocket() {
  if (fd_ >= 0) close(fd_);
}

// The socket is non-blocking, so recv fails once the queue is empty and the loop ends. A datagram
// longer than the buffer is cut but still counts as one.
size_t DatagramSocket::Drain() {
  char buf[2048];
  size_t n = 0;
  while (fd_ >= 0 && recv(fd_, buf, sizeof buf, 0) > 0) ++n;
  return n;
}

bool DatagramSocket::Arrive(size_t wanted, std::chrono::milliseconds guard) {
  size_t got = 0;
  const auto deadline = std::chrono::steady_clock::now() + guard;
  while (got < wanted) {
    // The remaining time is worked out anew in each pass, so a slow trickle of datagrams cannot
    // extend the guard.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || fd_ < 0) return false;
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) > 0) got += Drain();
  }
  return true;
}

// The environment variable wins over the compiled-in macro of the same name.
std::string SourcePath(const std::string& relative) {
  const char* root = std::getenv("VT_SOURCE_DIR");
  return std::string(root != nullptr ? root : VT_SOURCE_DIR) + "/" + relative;
}

// mkstemp fills in the X characters in place and creates the file, which reserves the name; only
// the name is needed, so the descriptor is closed.
std::string TempPath(const char* stem) {
  std::string pattern = std::string("/tmp/") + stem + "XXXXXX";
  const int fd = mkstemp(pattern.data());
  if (fd >= 0) close(fd);
  return pattern;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Returns -1 when the command cannot be started, overruns the guard or ends by a signal. After the
// kill, the blocking waitpid reaps the child so that no zombie stays.
int RunCommand(const std::vector<std::string>& argv, std::chrono::seconds guard) {
  const pid_t pid = Spawn(argv, -1, -1);
  if (pid < 0) return -1;
  const auto deadline = std::chrono::steady_clock::now() + guard;
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(kPollStep);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string RunCapture(const std::string& commandLine, int* status) {
  std::string out;
  FILE* p = popen(commandLine.c_str(), "r");
  if (!p) {
    *status = -1;
    return out;
  }
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  const int rc = pclose(p);
  *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  return out;
}

std::string MakeClip(int seconds) {
  const std::string path = TempPath("transit_clip") + ".h264";
  const int rc = RunCommand({"ffmpeg", "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
                             "testsrc=size=352x288:rate=25", "-t", std::to_string(seconds), "-c:v", "libx264", "-bf",
                             "0", "-g", "25", "-pix_fmt", "yuv420p", "-f", "h264", "-y", path});
  return rc == 0 ? path : "";
}

StandIn::StandIn(const std::string& script, const std::vector<std::string>& args, bool withJournal,
                 const std::string& interpreter) {
  int out[2], in[2];
  if (pipe(out) != 0) return;
  if (pipe(in) != 0) return;
  std::vector<std::string> argv = {interpreter, SourcePath(script)};
  if (withJournal) {
    journal_ = TempPath("transit_journal");
    argv.insert(argv.end(), {"--journal", journal_});
  }
  argv.insert(argv.end(), args.begin(), args.end());
  pid_ = Spawn(argv, in[0], out[1]);
  // The parent must drop its copy of the write end; otherwise a child that dies before printing
  // its port would give no end of file, and the loop below would wait out the whole time-out.
  close(out[1]);
  close(in[0]);
  control_ = in[1];
  std::string line;
  const auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
  while (pid_ > 0 && line.find('\n') == std::string::npos && line.size() < 16) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{out[0], POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    char c;
    if (read(out[0], &c, 1) != 1) break;
    line.push_back(c);
  }
  close(out[0]);
  const int port = std::atoi(line.c_str());
  // The newline proves the number is complete: "85" cut off from "8554" is not taken as a port.
  // Otherwise port_ stays 0.
  if (line.find('\n') != std::string::npos && port > 0 && port < 65536) port_ = port;
}

StandIn::~StandIn() {
  if (control_ >= 0) close(control_);
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    int status = 0;
    // Waiting until the child is gone lets a test start the next server on the same port, and
    // nothing writes to the journal when it is removed.
    waitpid(pid_, &status, 0);
  }
  if (!journal_.empty()) unlink(journal_.c_str());
}

bool StandIn::command(const std::string& line) {
  const std::string text = line + "\n";
  if (control_ < 0 || write(control_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) return false;
  // Success means the peer has journalled the command, not merely that the pipe took it.
  return waitFor([&] {
    for (const std::string& l : journal())
      if (Field(l, "command") == line) return true;
    return false;
  });
}

std::vector<std::string> StandIn::journal() const {
  std::vector<std::string> lines;
  std::ifstream in(journal_);
  std::string line;
  // A line the peer is still writing lacks its closing brace; it is skipped now and found whole by
  // a later call.
  while (std::getline(in, line))
    if (!line.empty() && line.back() == '}') lines.push_back(line);
  return lines;
}

bool StandIn::waitFor(const std::function<bool()>& pred, std::chrono::milliseconds guard) const {
  const auto deadline = std::chrono::steady_clock::now() + guard;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(kPollStep);
  }
  return true;
}

std::string Field(const std::string& line, const std::string& name) {
  Json::Value v;
  Json::CharReaderBuilder b;
  std::string errors;
  std::istringstream in(line);
  if (!Json::parseFromStream(b, in, &v, &errors) || !v.isObject() || !v.isMember(name)) return "";
  const Json::Value& f = v[name];
  // Strings come back without quotes, other values as JSON text up to the first line break, so the
  // number 3 gives "3".
  return f.isString() ? f.asString() : f.toStyledString().substr(0, f.toStyledString().find('\n'));
}

std::vector<std::string> Requests(const std::vector<std::string>& journal, const std::string& method) {
  std::vector<std::string> out;
  for (const auto& l : journal)
    if (Field(l, "method") == method) out.push_back(l);
  return out;
}

std::vector<double> SetupToFirstRtpMs(const std::vector<std::string>& journal) {
  std::vector<double> out;
  // -1 means no SETUP is pending. With SETUP at 10.0 and "first rtp" at 10.25 the result is 250
  // ms; a second SETUP before the packet replaces the first.
  double setup = -1;
  for (const std::string& line : journal) {
    const double t = std::atof(Field(line, "time").c_str());
    if (Field(line, "method") == "SETUP") setup = t;
    if (Field(line, "note") == "first rtp" && setup >= 0) {
      out.push_back((t - setup) * 1000.0);
      setup = -1;
    }
  }
  return out;
}

}  // namespace transit_test
