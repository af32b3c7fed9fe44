/*
 * Starts a Python server as a child process and talks to it through two channels: commands go down
 * a pipe to its standard input, and what it did is read back from a journal file. The constructor
 * waits for the port number on the child's standard output. command sends a line and polls until
 * the journal shows it, while the query methods share one cache under a mutex, which Refresh
 * extends with lines added since the last read.
 */
#include "platform/client/cms/tests/CmsStandIn.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <thread>

#include <json/json.h>

// POSIX leaves it to the program to declare environ; it is passed on so the child gets the test's
// environment.
extern char** environ;

namespace cms_test {

namespace {
// A Python start on a loaded machine can take several seconds; the guard only
// keeps a stand-in that never comes up from hanging the test.
constexpr auto kStartTimeout = std::chrono::seconds(30);
constexpr auto kPollStep = std::chrono::milliseconds(5);

std::string ServerScript(const std::string& script) {
  // The environment variable takes precedence over the directory compiled in.
  const char* root = std::getenv("VT_SOURCE_DIR");
  return std::string(root != nullptr ? root : VT_SOURCE_DIR) + "/" + script;
}
}  // namespace

CmsStandIn::CmsStandIn(const std::vector<std::string>& args, const std::string& script) {
  // mkstemp replaces the X characters in place, so this must be a writable array. The file is only
  // created here; the server opens it by name.
  char path[] = "/tmp/cms_client_journalXXXXXX";
  const int fd = mkstemp(path);
  if (fd >= 0) close(fd);
  journal_ = path;
  int out[2];
  int in[2];
  if (pipe(out) != 0) return;
  if (pipe(in) != 0) {
    close(out[0]);
    close(out[1]);
    return;
  }
  // No lifetime: the stand-in serves until its control pipe closes, as the
  // destructor (or the end of a test process that dies) closes it, so a
  // test may run as long as it needs.
  std::vector<std::string> argv = {VT_PYTHON, ServerScript(script), "--port", "0", "--journal", journal_,
                                   "--control"};
  argv.insert(argv.end(), args.begin(), args.end());
  // These pointers refer to the strings in argv, which must stay unchanged until the spawn; the
  // null ends the list.
  std::vector<char*> cargv;
  for (auto& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The actions run in order, so the pipe ends are duplicated before the originals are closed. The
  // child must not keep in[1]: holding the write end of its own control pipe, it would never see
  // that pipe close.
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addclose(&actions, out[1]);
  posix_spawn_file_actions_addclose(&actions, in[0]);
  posix_spawn_file_actions_addclose(&actions, in[1]);
  const int rc = posix_spawnp(&pid_, VT_PYTHON, &actions, nullptr, cargv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // With the parent's copy of the write end closed, the read below sees end of file if the child
  // dies early, instead of waiting out the time-out.
  close(out[1]);
  close(in[0]);
  control_ = in[1];
  if (rc != 0) {
    pid_ = -1;
    close(out[0]);
    return;
  }
  std::string line;
  const auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
  while (line.find('\n') == std::string::npos && line.size() < 16) {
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
  // The newline proves the number is complete: 543 cut off from 54321 would otherwise pass as a
  // port.
  if (line.find('\n') != std::string::npos && port > 0 && port < 65536) port_ = static_cast<uint16_t>(port);
}

CmsStandIn::~CmsStandIn() {
  if (control_ >= 0) close(control_);
  if (pid_ > 0) {
    // Waiting after the kill reaps the child, and the journal is removed only once its writer is
    // gone.
    kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  unlink(journal_.c_str());
}

bool CmsStandIn::command(const std::string& line) {
  const std::string word = line.substr(0, line.find(' '));
  const auto carriedOut = [&] {
    std::lock_guard<std::mutex> lock(journalMutex_);
    Refresh();
    return static_cast<size_t>(std::count(commands_.begin(), commands_.end(), word));
  };
  // Counted before the write, because the same word may already be in the journal: after two
  // earlier runs, success means seeing a third.
  const size_t before = carriedOut();
  const std::string text = line + "\n";
  if (control_ < 0 || write(control_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) return false;
  return waitFor([&] { return carriedOut() > before; });
}

bool CmsStandIn::layTree(const std::string& document) {
  char path[] = "/tmp/vt-cms-tree-XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return false;
  const bool written = write(fd, document.data(), document.size()) == static_cast<ssize_t>(document.size());
  close(fd);
  // The stand-in reads the file while it carries the command out.
  const bool laid = written && command(std::string("tree ") + path);
  unlink(path);
  return laid;
}

// The caller must hold journalMutex_, since the offset and the three lists change together.
void CmsStandIn::Refresh() const {
  std::ifstream in(journal_, std::ios::binary);
  if (!in) return;
  in.seekg(journalRead_);
  std::string line;
  // A line the server is still writing has no newline yet: it is read again
  // once it is whole.
  while (std::getline(in, line) && !in.eof()) {
    // The extra 1 is the newline getline dropped. The offset also moves past lines skipped below,
    // so they are not read again.
    journalRead_ += static_cast<std::streamoff>(line.size()) + 1;
    if (line.empty() || line.back() != '}') continue;
    operations_.push_back(JournalField(line, "operation"));
    // An entry goes into all three lists for each line, so one index fits them all; a command is
    // kept only for lines without an operation.
    commands_.push_back(operations_.back().empty() ? JournalField(line, "command") : std::string());
    lines_.push_back(std::move(line));
  }
}

std::vector<std::string> CmsStandIn::journalLines() const {
  std::lock_guard<std::mutex> lock(journalMutex_);
  Refresh();
  return lines_;
}

std::vector<std::string> CmsStandIn::linesOf(const std::string& operation) const {
  std::lock_guard<std::mutex> lock(journalMutex_);
  Refresh();
  std::vector<std::string> out;
  for (size_t i = 0; i < lines_.size(); ++i) {
    if (operations_[i] == operation) out.push_back(lines_[i]);
  }
  return out;
}

std::string CmsStandIn::lastLineOfCommand(const std::string& word) const {
  std::lock_guard<std::mutex> lock(journalMutex_);
  Refresh();
  // Counting down this way ends cleanly at index 0 and skips the loop when there are no lines.
  for (size_t i = lines_.size(); i-- > 0;) {
    if (commands_[i] == word) return lines_[i];
  }
  return "";
}

int CmsStandIn::sessionsUp() {
  // -1 means the count could not be had, as distinct from 0 sessions.
  if (!command("logins")) return -1;
  const auto up = JournalFieldOf(lastLineOfCommand("logins"), "logins");
  return up ? std::atoi(up->c_str()) : -1;
}

bool CmsStandIn::waitFor(const std::function<bool()>& pred, std::chrono::milliseconds guard) const {
  const auto deadline = std::chrono::steady_clock::now() + guard;
  // No lock is held here, so pred may call the journal methods. It is tried at least once, even
  // with a guard of zero.
  while (!pred()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(kPollStep);  // polling a file the server writes, bounded by the guard
  }
  return true;
}

std::optional<std::string> JournalFieldOf(const std::string& line, const std::string& field) {
  Json::Value value;
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  if (!reader->parse(line.data(), line.data() + line.size(), &value, &errors)) return std::nullopt;
  const Json::Value* v = &value[field];
  // A field at the top level wins over one of the same name inside fields.
  if (v->isNull() && value["fields"].isObject()) v = &value["fields"][field];
  if (v->isNull()) return std::nullopt;
  // Strings come back without quotes; a number such as 3 is printed with a trailing newline, which
  // is cut off.
  return v->isString() ? v->asString() : v->toStyledString().substr(0, v->toStyledString().find('\n'));
}

std::string JournalField(const std::string& line, const std::string& field) {
  // A missing field and an empty one look the same here; callers that must tell them apart use
  // JournalFieldOf.
  return JournalFieldOf(line, field).value_or("");
}

}  // namespace cms_test
