#include "kit/render/UrlHandOver.h"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <mutex>
#include <string_view>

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
    {"maps", "https://maps.apple.com/"},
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

std::mutex childrenMutex;
std::vector<std::shared_future<void>>& children() {
  static std::vector<std::shared_future<void>> list;
  return list;
}

UrlHandOver::Launcher& launcher() {
  static UrlHandOver::Launcher l = &UrlHandOver::launchChild;
  return l;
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

UrlHandOver::Notice UrlHandOver::noticeFor(const std::string& url, bool opened, bool launched) {
  if (!opened) return {"没有可以打开此地址的应用", url};
  std::string scheme = schemeOf(url);
  if (scheme == "mailto") {
    const std::string to = kit::percentDecode(addressPart(url)).value_or(addressPart(url));
    return {launched ? "邮件已交给电脑的邮件程序" : "无法打开电脑的邮件程序，邮件未发出", to};
  }
  if (const std::string web = browserAddress(url); !web.empty())
    return {launched ? "已在浏览器中打开" : "无法打开浏览器", web};
  // A desktop has no telephone, no SMS and no phone settings: say so.
  if (scheme == "tel" || scheme == "telprompt") return {"电脑不能拨打电话，请用手机拨打", addressPart(url)};
  if (scheme == "sms") return {"电脑不能发送短信，请用手机发送至", addressPart(url)};
  if (scheme == "prefs") return {"电脑上没有手机的系统设置，未能打开", url};
  // An application of the phone (a map, a wallet...) that the desktop does not have.
  return {"电脑上没有“" + scheme + "”应用，未能打开", url};
}

void UrlHandOver::handOver(const std::string& url, bool opened) {
  bool launched = false;
  if (opened) {
    std::string address = desktopAddress(url);
    // Only a web or mail address reaches the desktop's opener, as its one argument.
    if (!address.empty()) launched = launcher()({kBrowserOpener, address});
  }
  showNotice(noticeFor(url, opened, launched));
}

void UrlHandOver::install() { Application::shared().setHandOver(&UrlHandOver::handOver); }

void UrlHandOver::setLauncher(Launcher l) { launcher() = l ? std::move(l) : Launcher(&UrlHandOver::launchChild); }

bool UrlHandOver::launchChild(const std::vector<std::string>& argv) {
  if (argv.empty()) return false;
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return false;
  // Reaped on a thread of its own, so that no child is left a zombie.
  std::shared_future<void> done = std::async(std::launch::async, [pid] {
                                    int status = 0;
                                    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
                                    }
                                  }).share();
  std::lock_guard lock(childrenMutex);
  auto& list = children();
  list.erase(std::remove_if(list.begin(), list.end(),
                            [](const std::shared_future<void>& f) {
                              return f.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
                            }),
             list.end());
  list.push_back(std::move(done));
  return true;
}

bool UrlHandOver::waitForChildren(std::chrono::milliseconds timeout) {
  std::vector<std::shared_future<void>> pending;
  {
    std::lock_guard lock(childrenMutex);
    pending = children();
  }
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (auto& f : pending)
    if (f.wait_until(deadline) != std::future_status::ready) return false;
  return true;
}

}  // namespace kit::render
