#include "kit/render/UrlHandOver.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>

#include "kit/foundation/Paths.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Url.h"
#include "kit/ui/Application.h"
#include "kit/ui/ProgressOverlay.h"
#include "kit/ui/Window.h"

extern char** environ;

namespace kit::render {

using kit::ui::Application;

namespace {

// The phone's addresses that have a web form, and that form's start.
struct WebForm {
  const char* scheme;
  const char* webStart;
};
constexpr WebForm kWebForms[] = {
    {"itms-apps", "https://"},
};

std::string schemeOf(const std::string& url) {
  auto colon = url.find(':');
  if (colon == std::string::npos) return {};
  std::string s = url.substr(0, colon);
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

// What follows "scheme:" and any "//".
std::string restOf(const std::string& url) {
  auto colon = url.find(':');
  if (colon == std::string::npos) return url;
  std::string rest = url.substr(colon + 1);
  if (rest.rfind("//", 0) == 0) rest = rest.substr(2);
  return rest;
}

// A phone number, mail address or the like: the part before any query.
std::string addressPart(const std::string& url) {
  std::string rest = restOf(url);
  return rest.substr(0, rest.find('?'));
}

// The fields of a mail address a mail program is given; any other (a mail
// program may take "attach" for a file of this machine) stays behind.
constexpr std::string_view kMailFields[] = {"to", "cc", "bcc", "subject", "body"};

// A mail address with only the mail's own fields, each as it came.
std::string mailAddress(const std::string& url) {
  const auto question = url.find('?');
  std::string out = url.substr(0, question);
  if (question == std::string::npos) return out;
  const std::string query = url.substr(question + 1, url.find('#', question) - question - 1);
  char separator = '?';
  size_t start = 0;
  while (start <= query.size()) {
    const size_t end = std::min(query.find('&', start), query.size());
    const std::string piece = query.substr(start, end - start);
    std::string key = piece.substr(0, piece.find('='));
    std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::tolower(c); });
    if (std::find(std::begin(kMailFields), std::end(kMailFields), key) != std::end(kMailFields)) {
      out += separator + piece;
      separator = '&';
    }
    start = end + 1;
  }
  return out;
}

// The children still running, each waited for by a detached thread: the
// process may end while a browser an opener started in the foreground is
// open, and nothing at exit may wait for it. Never destroyed, since a waiter
// may outlive the statics.
struct Children {
  std::mutex mutex;
  std::condition_variable ended;
  size_t running = 0;
  // The exit statuses by opener number, written by the waiters, read on the
  // main thread (the waiters pass nothing else across, so that whatever a
  // caller's answer holds lives and dies there).
  std::map<uint64_t, int> exits;
};
Children& children() {
  static auto* const c = new Children;
  return *c;
}

// A status for an opener that could not be started.
constexpr int kNotStarted = -1;

// The openers that have not answered yet, by number: main thread only.
struct Waiting {
  std::function<void(UrlHandOver::OpenerAnswer)> answer;
  kit::TimerId limit = 0;
};
std::map<uint64_t, Waiting>& waiting() {
  static std::map<uint64_t, Waiting> openers;
  return openers;
}
uint64_t nextOpener = 1;  // main thread only

void answerOpener(uint64_t id, UrlHandOver::OpenerAnswer answer) {
  auto& openers = waiting();
  auto it = openers.find(id);
  if (it == openers.end()) return;  // answered already (a late end is only logged)
  Waiting w = std::move(it->second);
  openers.erase(it);
  if (w.limit) kit::RunLoop::main().cancel(w.limit);
  w.answer(answer);
}

// Answers an opener whose child has ended; false while it runs.
bool settle(uint64_t id) {
  std::optional<int> status;
  {
    std::lock_guard lock(children().mutex);
    auto it = children().exits.find(id);
    if (it == children().exits.end()) return false;
    status = it->second;
    children().exits.erase(it);
  }
  const bool taken = *status != kNotStarted && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
  answerOpener(id, taken ? UrlHandOver::OpenerAnswer::Taken : UrlHandOver::OpenerAnswer::Failed);
  return true;
}

void recordExit(uint64_t id, int status) {
  {
    std::lock_guard lock(children().mutex);
    children().exits[id] = status;
  }
  kit::RunLoop::main().post([id] { settle(id); });
}

// One line of the opener log: the local time, the opener and its number,
// what happened. Any thread; a log that cannot be written loses the line.
void logLine(const std::filesystem::path& log, const std::string& opener, uint64_t id, const std::string& what) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char when[32];
  std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &local);
  const std::string line = std::string(when) + " " + opener + " (opener " + std::to_string(id) + ") " + what + "\n";
  const int fd = ::open(log.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return;
  [[maybe_unused]] const ssize_t written = ::write(fd, line.data(), line.size());
  ::close(fd);
}

// The log the next opener writes to, opened for appending (a full one moved
// aside first); -1 when it cannot be, and the opener's output is then dropped.
int openOpenerLog(const std::filesystem::path& log) {
  namespace fs = std::filesystem;
  if (!kit::Paths::ensureFolder(log.parent_path(), true).ok()) return -1;
  std::error_code ec;
  if (fs::file_size(log, ec) > UrlHandOver::kOpenerLogLimit && !ec) fs::rename(log, fs::path(log) += ".1", ec);
  return ::open(log.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
}

std::string endOf(int status) {
  if (status == kNotStarted) return "could not start";
  if (WIFEXITED(status)) return "exited with status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "ended by signal " + std::to_string(WTERMSIG(status));
  return "ended";
}

// The opener's standard input is empty and its output goes to the log.
struct ChildFiles {
  posix_spawn_file_actions_t actions;
  int log = -1;
  explicit ChildFiles(const std::filesystem::path& logFile) {
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    log = openOpenerLog(logFile);
    for (int out : {STDOUT_FILENO, STDERR_FILENO}) {
      if (log >= 0) posix_spawn_file_actions_adddup2(&actions, log, out);
      else posix_spawn_file_actions_addopen(&actions, out, "/dev/null", O_WRONLY, 0);
    }
  }
  ~ChildFiles() {
    posix_spawn_file_actions_destroy(&actions);
    if (log >= 0) ::close(log);
  }
  ChildFiles(const ChildFiles&) = delete;
  ChildFiles& operator=(const ChildFiles&) = delete;
};

bool startChild(const std::vector<std::string>& argv, uint64_t id) {
  if (argv.empty()) return false;
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  const std::string opener = argv[0];
  // The log of the data root the opener started under, whatever it is later.
  const std::filesystem::path log = UrlHandOver::openerLog();
  {
    ChildFiles files(log);
    logLine(log, opener, id, "started");
    if (const int error = posix_spawnp(&pid, args[0], &files.actions, nullptr, args.data(), environ); error != 0) {
      logLine(log, opener, id, std::string("could not start: ") + std::strerror(error));
      return false;
    }
  }
  // Reaped on a thread of its own, so that no child is left a zombie.
  {
    std::lock_guard lock(children().mutex);
    ++children().running;
  }
  std::thread([pid, id, opener, log] {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    logLine(log, opener, id, endOf(status));
    recordExit(id, status);
    std::lock_guard lock(children().mutex);
    --children().running;
    children().ended.notify_all();
  }).detach();
  return true;
}

void showNotice(const UrlHandOver::Notice& said) {
  auto* window = Application::shared().keyWindow();
  if (!window) return;
  auto notice = kit::ui::ProgressOverlay::showOn(window, true);
  notice->mode = kit::ui::ProgressOverlayMode::Text;
  notice->labelText = said.text;
  notice->detailsLabelText = said.address;
  notice->removeFromSuperViewOnHide = true;
  notice->hide(true, UrlHandOver::kNoticeSeconds);
}

}  // namespace

std::string UrlHandOver::browserAddress(const std::string& url) {
  std::string scheme = schemeOf(url);
  if (scheme == "http" || scheme == "https") return url;
  for (const auto& form : kWebForms)
    if (scheme == form.scheme) return form.webStart + restOf(url);
  return {};
}

std::string UrlHandOver::desktopAddress(const std::string& url) {
  if (schemeOf(url) == "mailto") return mailAddress(url);
  return browserAddress(url);
}

std::vector<std::string> UrlHandOver::openerCommand(const std::string& url, const std::vector<std::string>& mailFiles) {
  const std::string address = desktopAddress(url);
  if (address.empty()) return {};
  if (schemeOf(url) != "mailto") return {kBrowserOpener, address};
  // The files are the application's own (a composer's attachments), each an
  // option's value; the address comes last, where xdg-email reads it whole.
  std::vector<std::string> argv{kMailOpener};
  for (const auto& file : mailFiles) {
    argv.push_back("--attach");
    argv.push_back(file);
  }
  argv.push_back(address);
  return argv;
}

std::string UrlHandOver::readableAddress(const std::string& url) {
  std::string text = kit::percentDecode(url).value_or(url);
  // A decoded line break or control character would break the notice's line.
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
  return text;
}

UrlHandOver::Notice UrlHandOver::noticeFor(const std::string& url, bool opened, OpenerAnswer answer,
                                           const std::string& title) {
  auto named = [&](const std::string& address) { return title.empty() ? readableAddress(address) : title; };
  if (!opened) return {"没有可以打开此地址的应用", named(url)};
  std::string scheme = schemeOf(url);
  if (scheme == "mailto") {
    const std::string to = readableAddress(addressPart(url));
    switch (answer) {
      case OpenerAnswer::Taken: return {"邮件已交给电脑的邮件程序", to};
      case OpenerAnswer::Failed: return {"无法打开电脑的邮件程序，邮件未发出", to};
      case OpenerAnswer::NoAnswer: return {"电脑的邮件程序没有应答，邮件未发出", to};
    }
  }
  if (const std::string web = browserAddress(url); !web.empty())
    return {takenAfter(url, answer) ? "已在浏览器中打开" : "无法打开浏览器", named(web)};
  // A desktop has no telephone, no SMS and no phone settings: say so.
  if (scheme == "tel" || scheme == "telprompt") return {"电脑不能拨打电话，请用手机拨打", addressPart(url)};
  if (scheme == "sms") return {"电脑不能发送短信，请用手机发送至", addressPart(url)};
  if (scheme == "prefs") return {"电脑上没有手机的系统设置，未能打开", url};
  // An application of the phone (a map, a wallet...) that the desktop does not have.
  return {"电脑上没有“" + scheme + "”应用，未能打开", named(url)};
}

bool UrlHandOver::takenAfter(const std::string& url, OpenerAnswer answer) {
  if (answer != OpenerAnswer::NoAnswer) return answer == OpenerAnswer::Taken;
  // A mail nobody answered for stays with its writer; a page is not lost.
  return schemeOf(url) != "mailto";
}

void UrlHandOver::handOver(const std::string& url, bool opened, const Application::OpenURLOptions& options,
                           Application::OpenURLCompletion done) {
  // Only a web or mail address reaches the desktop's opener.
  const auto argv = opened ? openerCommand(url, options.mailFiles) : std::vector<std::string>{};
  if (argv.empty()) {
    showNotice(noticeFor(url, opened, OpenerAnswer::Failed, options.title));
    return done(false);
  }
  runOpener(argv, [url, title = options.title, done = std::move(done)](OpenerAnswer answer) {
    showNotice(noticeFor(url, true, answer, title));
    done(takenAfter(url, answer));
  });
}

void UrlHandOver::install() {
  auto& app = Application::shared();
  app.setHandOver(&UrlHandOver::handOver, /*takesMailFiles=*/true);
  // The phone's own maps are not on a desktop: screens offer what it has.
  app.removeInstalledScheme("maps");
}

std::filesystem::path UrlHandOver::openerLog() { return kit::Paths::library() / "Logs" / "openers.log"; }

void UrlHandOver::runOpener(const std::vector<std::string>& argv, std::function<void(OpenerAnswer)> answer) {
  const uint64_t id = nextOpener++;
  waiting()[id] = Waiting{std::move(answer), 0};
  if (!startChild(argv, id)) {
    std::lock_guard lock(children().mutex);
    children().exits[id] = kNotStarted;
    kit::RunLoop::main().post([id] { settle(id); });
    return;
  }
  // Still running at the limit: no answer (its end is then only logged).
  waiting()[id].limit = kit::RunLoop::main().postAfter(kOpenerLimit, [id] {
    if (auto it = waiting().find(id); it != waiting().end()) it->second.limit = 0;
    answerOpener(id, OpenerAnswer::NoAnswer);
  });
}

bool UrlHandOver::waitForAnswers(std::chrono::milliseconds timeout) {
  const bool answered = kit::RunLoop::main().runUntil(
      [] {
        std::vector<uint64_t> ids;
        for (const auto& [id, w] : waiting()) ids.push_back(id);
        for (uint64_t id : ids) settle(id);
        return waiting().empty();
      },
      timeout);
  return waitForChildren(timeout) && answered;
}

bool UrlHandOver::waitForChildren(std::chrono::milliseconds timeout) {
  std::unique_lock lock(children().mutex);
  return children().ended.wait_for(lock, timeout, [] { return children().running == 0; });
}

}  // namespace kit::render
