#include "kit/render/UrlHandOver.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "kit/foundation/ChildProcess.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Url.h"
#include "kit/ui/Application.h"
#include "kit/ui/ProgressOverlay.h"
#include "kit/ui/Window.h"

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

// One line of the opener log: the local time, the opener and its number,
// what happened. A log that cannot be written loses the line.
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

std::string endOf(const kit::ChildProcess::End& end) {
  const int status = end.status;
  if (WIFEXITED(status)) return "exited with status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "ended by signal " + std::to_string(WTERMSIG(status));
  return "ended";
}

// "after 15 s": the limit as the log says it.
std::string limitSaid() {
  return "after " + std::to_string(std::chrono::duration_cast<std::chrono::seconds>(UrlHandOver::kOpenerLimit).count()) +
         " s";
}

// An opener from its start until its child has been reaped (the desktop's:
// never ended by us). Main thread only.
struct Opener {
  std::string name;                  // argv[0], for the log
  std::filesystem::path log;         // the log of the data root it started under
  kit::ChildProcess::Id child = 0;
  // Until it has answered: who is told, and the limit's timer.
  std::function<void(UrlHandOver::OpenerAnswer)> answer;
  kit::TimerId limit = 0;
};
std::map<uint64_t, Opener>& openers() {
  static std::map<uint64_t, Opener> all;
  return all;
}
uint64_t nextOpener = 1;  // main thread only

bool waitingForAnswer(const Opener& o) { return static_cast<bool>(o.answer); }

// Stops waiting for the opener's answer; nobody is told. Its child may still run.
std::function<void(UrlHandOver::OpenerAnswer)> stopWaiting(Opener& opener) {
  if (opener.limit) kit::RunLoop::main().cancel(opener.limit);
  opener.limit = 0;
  return std::exchange(opener.answer, nullptr);
}

// Tells the opener's answer, once; its child may still run.
void answerOpener(uint64_t id, UrlHandOver::OpenerAnswer answer) {
  auto it = openers().find(id);
  if (it == openers().end() || !waitingForAnswer(it->second)) return;  // answered already (a late end is only logged)
  stopWaiting(it->second)(answer);
}

// What the opener's own end says: its status as reaped (nothing of ours ends
// one, so whatever it is, it is the opener's).
UrlHandOver::OpenerAnswer answerOfEnd(const kit::ChildProcess::End& end) {
  using Answer = UrlHandOver::OpenerAnswer;
  if (!WIFEXITED(end.status)) return Answer::Killed;
  switch (WEXITSTATUS(end.status)) {
    case 0: return Answer::Taken;
    case UrlHandOver::kActionFailed: return Answer::ProgramFailed;
    default: return Answer::Failed;
  }
}

// The opener's child has been reaped: logged, and its answer when it had none yet.
void openerEnded(uint64_t id, const kit::ChildProcess::End& end) {
  auto it = openers().find(id);
  if (it == openers().end()) return;  // left at exit
  logLine(it->second.log, it->second.name, id, endOf(end));
  answerOpener(id, answerOfEnd(end));
  openers().erase(id);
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
      // The mail program it ran may have had the mail before it failed.
      case OpenerAnswer::ProgramFailed: return {"无法确定邮件程序是否已收到这封邮件", to};
      // Unanswered: a mail program it runs in its foreground may have it.
      case OpenerAnswer::NoAnswer:
      case OpenerAnswer::Killed: return {"邮件程序没有应答，无法确定是否已收到", to};
    }
  }
  if (const std::string web = browserAddress(url); !web.empty())
    return {answerFor(url, answer) == Application::OpenURLAnswer::Taken ? "已在浏览器中打开" : "无法打开浏览器",
            named(web)};
  // A desktop has no telephone, no SMS and no phone settings: say so.
  if (scheme == "tel" || scheme == "telprompt") return {"电脑不能拨打电话，请用手机拨打", addressPart(url)};
  if (scheme == "sms") return {"电脑不能发送短信，请用手机发送至", addressPart(url)};
  if (scheme == "prefs") return {"电脑上没有手机的系统设置，未能打开", url};
  // An application of the phone (a map, a wallet...) that the desktop does not have.
  return {"电脑上没有“" + scheme + "”应用，未能打开", named(url)};
}

kit::ui::Application::OpenURLAnswer UrlHandOver::answerFor(const std::string& url, OpenerAnswer answer) {
  using Answer = Application::OpenURLAnswer;
  switch (answer) {
    case OpenerAnswer::Taken: return Answer::Taken;
    case OpenerAnswer::Failed: return Answer::NotTaken;
    // A mail whose program failed or did not say may be with it; a page is not lost
    // (one still opening shows in the browser, one killed may be opened again).
    case OpenerAnswer::NoAnswer: return mayHoldIt(url) ? Answer::Unknown : Answer::Taken;
    case OpenerAnswer::ProgramFailed:
    case OpenerAnswer::Killed: return mayHoldIt(url) ? Answer::Unknown : Answer::NotTaken;
  }
  return Answer::NotTaken;
}

bool UrlHandOver::mayHoldIt(const std::string& url) { return schemeOf(url) == "mailto"; }

Application::OpenURLCancel UrlHandOver::handOver(const std::string& url, bool opened,
                                                 const Application::OpenURLOptions& options,
                                                 Application::OpenURLCompletion done) {
  // Only a web or mail address reaches the desktop's opener.
  const auto argv = opened ? openerCommand(url, options.mailFiles) : std::vector<std::string>{};
  if (argv.empty()) {
    showNotice(noticeFor(url, opened, OpenerAnswer::Failed, options.title));
    done(Application::OpenURLAnswer::NotTaken);
    return nullptr;
  }
  // Told once: by the opener's answer, or by a cancel.
  auto told = std::make_shared<Application::OpenURLCompletion>(std::move(done));
  auto stops = runOpener(argv, [url, title = options.title, told](OpenerAnswer answer) {
    showNotice(noticeFor(url, true, answer, title));
    if (auto done = std::exchange(*told, nullptr)) done(answerFor(url, answer));
  });
  if (!stops) return nullptr;
  return [stops, told] {
    // Answered already, or answering: the program's answer stands.
    if (!*told || !stops()) return false;
    // The opener runs on with what it was given: nobody can tell. The caller
    // decides what to say (no notice here).
    if (auto done = std::exchange(*told, nullptr)) done(Application::OpenURLAnswer::Unknown);
    return true;
  };
}

void UrlHandOver::install() {
  auto& app = Application::shared();
  app.setHandOver(&UrlHandOver::handOver, /*takesMailFiles=*/true);
  // The phone's own maps are not on a desktop: screens offer what it has.
  app.removeInstalledScheme("maps");
}

std::filesystem::path UrlHandOver::openerLog() { return kit::Paths::library() / "Logs" / "openers.log"; }

Application::OpenURLCancel UrlHandOver::runOpener(const std::vector<std::string>& argv,
                                                  std::function<void(OpenerAnswer)> answer) {
  const uint64_t id = nextOpener++;
  Opener opener{argv.empty() ? std::string() : argv[0], openerLog(), 0, std::move(answer), 0};
  kit::ChildProcess::Started started;
  {
    const int log = openOpenerLog(opener.log);
    logLine(opener.log, opener.name, id, "started");
    started = kit::ChildProcess::start(argv, log >= 0 ? kit::ChildProcess::Output::file(log)
                                                       : kit::ChildProcess::Output::nothing(),
                                       [id](const kit::ChildProcess::End& end) { openerEnded(id, end); },
                                       kit::ChildProcess::Owner::Desktop);
    if (log >= 0) ::close(log);
  }
  if (!started) {
    logLine(opener.log, opener.name, id, std::string("could not start: ") + std::strerror(started.error));
    openers()[id] = std::move(opener);
    kit::RunLoop::main().post([id] {
      answerOpener(id, OpenerAnswer::Failed);
      openers().erase(id);
    });
    return nullptr;
  }
  opener.child = started.id;
  // Still running at the limit: no answer; it runs on (its end is then only
  // logged). One that exited just now has its end, on its way, as its answer.
  opener.limit = kit::RunLoop::main().postAfter(kOpenerLimit, [id] {
    auto it = openers().find(id);
    if (it == openers().end()) return;
    it->second.limit = 0;
    if (kit::ChildProcess::exited(it->second.child)) return;
    logLine(it->second.log, it->second.name, id, "no answer " + limitSaid() + ": left running");
    answerOpener(id, OpenerAnswer::NoAnswer);
  });
  openers()[id] = std::move(opener);
  return [id] {
    auto it = openers().find(id);
    // One that has exited on its own has answered: its end says how.
    if (it == openers().end() || !waitingForAnswer(it->second) || kit::ChildProcess::exited(it->second.child))
      return false;
    logLine(it->second.log, it->second.name, id, "cancelled: left running");
    stopWaiting(it->second);
    return true;
  };
}

void UrlHandOver::leaveOpeners() {
  std::vector<uint64_t> ended;
  std::vector<kit::ChildProcess::Id> children;
  for (auto it = openers().begin(); it != openers().end();) {
    auto& [id, opener] = *it;
    stopWaiting(opener);  // nobody is told any more
    if (kit::ChildProcess::exited(opener.child)) {
      ended.push_back(id);
      children.push_back(opener.child);
      ++it;
      continue;
    }
    logLine(opener.log, opener.name, id, "left running at exit");
    it = openers().erase(it);
  }
  // One that exited just now has its end on its way to the main loop (its
  // reap is at hand): its end is logged as any other, not lost with the run.
  if (!ended.empty()) {
    kit::ChildProcess::waitFor(children, kit::ChildProcess::kEndGrace);
    kit::RunLoop::main().runUntil(
        [&ended] {
          return std::none_of(ended.begin(), ended.end(), [](uint64_t id) { return openers().count(id) != 0; });
        },
        kit::ChildProcess::kEndGrace);
  }
  // What is left now (started meanwhile) runs on.
  for (auto& [id, opener] : openers()) {
    stopWaiting(opener);
    if (!kit::ChildProcess::exited(opener.child)) logLine(opener.log, opener.name, id, "left running at exit");
  }
  openers().clear();
}

size_t UrlHandOver::runningOpeners() { return openers().size(); }

size_t UrlHandOver::awaitedOpeners() {
  return static_cast<size_t>(std::count_if(openers().begin(), openers().end(),
                                           [](const auto& entry) { return waitingForAnswer(entry.second); }));
}

bool UrlHandOver::waitForAnswers(std::chrono::milliseconds timeout) {
  return kit::RunLoop::main().runUntil([] { return awaitedOpeners() == 0; }, timeout);
}

bool UrlHandOver::waitForOpeners(std::chrono::milliseconds timeout) {
  return kit::RunLoop::main().runUntil([] { return openers().empty(); }, timeout);
}

}  // namespace kit::render
