/*
 * Keeps the process-wide record of windows, openable URL schemes and attempted URLs, and passes
 * life-cycle steps on to AppState. Windows are stored as raw pointers beside weak references, and
 * a pointer is used only while its reference lives. An opening request is recorded first, then
 * checked against the scheme set, then given to the hand-over or, without one, answered on the
 * spot.
 */
#include "kit/ui/Application.h"

#include <algorithm>
#include <cctype>

#include "kit/ui/MainThread.h"
#include "kit/ui/Window.h"

namespace kit::ui {

namespace {
// Schemes a phone opens without any extra application.
const std::set<std::string>& defaultSchemes() {
  static const std::set<std::string> s{"http",   "https",     "tel",   "telprompt", "sms",
                                       "mailto", "itms-apps", "prefs", "maps"};
  return s;
}

std::string schemeOf(const std::string& url) {
  auto colon = url.find(':');
  if (colon == std::string::npos || colon == 0) return {};
  std::string s = url.substr(0, colon);
  for (char c : s)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return {};
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}
}  // namespace

Application::Application() : schemes_(defaultSchemes()) {}

Application& Application::shared() {
  // Owned by a shared_ptr so that it can be a Weak target like any responder.
  static std::shared_ptr<Application> app(new Application());
  return *app;
}

void Application::registerWindow(Window* w) {
  // A match counts only while its reference lives, since a new window may be created at a dead
  // one's address and needs its own entry.
  for (size_t i = 0; i < windows_.size(); ++i)
    if (windows_[i] == w && !windowRefs_[i].expired()) return;
  // A window not owned by a shared_ptr gets an empty reference, which counts as expired, so
  // windows() leaves it out. Both vectors must grow together to keep their indexes matched.
  windowRefs_.push_back(w->weak_from_this().lock() ? std::static_pointer_cast<View>(w->sharedView()) : nullptr);
  windows_.push_back(w);
}

std::vector<Window*> Application::windows() const {
  std::vector<Window*> out;
  for (size_t i = 0; i < windows_.size(); ++i)
    if (!windowRefs_[i].expired() && !windows_[i]->hidden) out.push_back(windows_[i]);
  return out;
}

void Application::setKeyWindow(Window* w) {
  key_ = w;
  keyRef_ = w ? w->weak_from_this().lock() ? std::static_pointer_cast<View>(w->sharedView()) : nullptr : nullptr;
}

Window* Application::keyWindow() const {
  if (!key_ || keyRef_.expired()) return nullptr;
  return key_;
}

bool Application::canOpenURL(const std::string& url) const {
  std::string scheme = schemeOf(url);
  return !scheme.empty() && schemes_.count(scheme) > 0;
}

bool Application::openURL(const std::string& url) { return openURL(url, {}, nullptr); }

bool Application::openURL(const std::string& url, const OpenURLOptions& options, OpenURLCompletion completion,
                          OpenURLCancel* cancel) {
  KIT_UI_ASSERT_MAIN();
  attempted_.push_back(url);
  bool opens = canOpenURL(url);
  if (opens) opened_.push_back(url);
  // Gives the hand-over something it can call without checking for an empty function.
  if (!completion) completion = [](OpenURLAnswer) {};
  // Cleared first, so the caller's variable holds no stale canceller if the completion runs before
  // the hand-over returns.
  if (cancel) *cancel = nullptr;
  if (handOver_) {
    HandOver handOver = handOver_;  // the hand-over may replace itself
    OpenURLCancel ends = handOver(url, opens, options, std::move(completion));
    if (cancel) *cancel = std::move(ends);
  } else {
    completion(opens ? OpenURLAnswer::Taken : OpenURLAnswer::NotTaken);
  }
  return opens;
}

void Application::enterBackground() {
  if (AppState::isBackground()) return;  // not through the foreground again
  AppState::setState(ApplicationState::Inactive);
  AppState::setState(ApplicationState::Background);
}

void Application::enterForeground() {
  if (AppState::isActive()) return;  // not through inactive again
  // A start from the background passes through inactive, so observers see both moves in order.
  AppState::setState(ApplicationState::Inactive);
  AppState::setState(ApplicationState::Active);
}

void Application::becomeActive() { enterForeground(); }

void Application::becomeInactive() { AppState::setState(ApplicationState::Inactive); }

void Application::reset() {
  // Only forgets the windows; their owners still hold them.
  windowRefs_.clear();
  windows_.clear();
  key_ = nullptr;
  keyRef_.reset();
  schemes_ = defaultSchemes();
  opened_.clear();
  attempted_.clear();
  handOver_ = nullptr;
  handOverTakesMailFiles_ = false;
  statusBarHidden_ = false;
  ignoring_ = 0;
  applicationIconBadgeNumber = 0;
  networkActivityIndicatorVisible = false;
  registeredForRemoteNotifications = false;
  statusBarStyle = StatusBarStyle::Default;
}

}  // namespace kit::ui
