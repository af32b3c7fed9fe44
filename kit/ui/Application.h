#pragma once
// Application: the process's one application object.
//
// It knows the windows and the key window, opens URLs (a URL opens when its
// scheme belongs to the configurable set of installed applications; every
// attempt is recorded, and handed to the hand-over the desktop shell installs,
// which gives it an effect the user sees and later answers whether a program
// took it, and which the caller may cancel while it waits), keeps the icon
// badge and the status bar, and
// reports the foreground/background state kept in kit::AppState (whose changes
// post the life-cycle notifications). Windows are held weakly: their creator
// owns them. Main thread only.
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "kit/foundation/AppState.h"
#include "kit/ui/Responder.h"
#include "kit/ui/ViewController.h"

namespace kit::ui {

class Window;

class Application : public Responder {
 public:
  static Application& shared();

  // Windows -------------------------------------------------------------------------
  Window* keyWindow() const;
  // Visible windows in the order they were first shown (dead ones dropped).
  std::vector<Window*> windows() const;
  void registerWindow(Window* w);
  void setKeyWindow(Window* w);

  // URLs ----------------------------------------------------------------------------
  // Whether an installed application handles the URL's scheme.
  bool canOpenURL(const std::string& url) const;
  // How an address is handed over, beyond the address itself.
  struct OpenURLOptions {
    // What the address is, in the user's words ("到人民广场琴房的路线"): the
    // system's notice names it instead of the address.
    std::string title;
    // Files of this machine that go with a mail address (its attachments);
    // only a hand-over that takes mail files (handOverTakesMailFiles) sends them.
    std::vector<std::string> mailFiles;
  };
  // Whether a program took the address: it did; it did not; nobody can tell
  // (the program it was handed to did not answer, or the caller stopped
  // waiting, and it may hold it).
  enum class OpenURLAnswer { Taken, NotTaken, Unknown };
  // Told once, on the main thread, how the hand-over ended.
  using OpenURLCompletion = std::function<void(OpenURLAnswer answer)>;
  // Stops waiting for a hand-over's program, which runs on with what it was
  // given (the system's, never ended by the application): true, and its
  // completion is told Unknown at once. False when there was nothing to
  // stop: the completion has been told, or the program has answered already
  // and that answer is told next, as it was.
  using OpenURLCancel = std::function<bool()>;
  // Opens the URL when it can; records it either way. Answers whether an
  // installed application handles it; whether one then took it is what the
  // completion is told: before this returns when no hand-over is installed
  // (Taken where an application handles it, else NotTaken), once the
  // hand-over knows otherwise. cancel, when given, is set to what stops the
  // wait for the hand-over (empty when nothing waits).
  bool openURL(const std::string& url);
  bool openURL(const std::string& url, const OpenURLOptions& options, OpenURLCompletion completion,
               OpenURLCancel* cancel = nullptr);
  // Schemes that open ("http", "weixin", ...); replaces the set.
  void setInstalledSchemes(std::set<std::string> schemes) { schemes_ = std::move(schemes); }
  void addInstalledScheme(const std::string& scheme) { schemes_.insert(scheme); }
  void removeInstalledScheme(const std::string& scheme) { schemes_.erase(scheme); }
  const std::vector<std::string>& openedURLs() const { return opened_; }
  const std::vector<std::string>& attemptedURLs() const { return attempted_; }
  // What the system does with an address: told every attempt, with whether an
  // installed application takes it, and the completion to call once (on the
  // main thread) with whether a program took it; answers what cancels it while
  // it waits (empty when nothing waits). Unset (headless), attempts are only
  // recorded. takesMailFiles: whether it sends OpenURLOptions::mailFiles.
  using HandOver = std::function<OpenURLCancel(const std::string& url, bool opened, const OpenURLOptions& options,
                                               OpenURLCompletion done)>;
  void setHandOver(HandOver handOver, bool takesMailFiles = false) {
    handOver_ = std::move(handOver);
    handOverTakesMailFiles_ = handOver_ && takesMailFiles;
  }
  // Whether files handed with a mail address reach the mail (a desktop's mail
  // hand-over that attaches them).
  bool handOverTakesMailFiles() const { return handOverTakesMailFiles_; }

  // Badge and status bar ------------------------------------------------------------------
  long applicationIconBadgeNumber = 0;
  bool networkActivityIndicatorVisible = false;
  bool statusBarHidden() const { return statusBarHidden_; }
  void setStatusBarHidden(bool hidden, bool animated = false) { statusBarHidden_ = hidden; }
  StatusBarStyle statusBarStyle = StatusBarStyle::Default;
  static constexpr double kStatusBarHeight = 20;

  // Life cycle ------------------------------------------------------------------------
  // The window host tells each step as its window changes: minimised or
  // hidden is the background, shown again the foreground, and while shown the
  // focus makes the application active and its loss inactive. Each step posts
  // the life-cycle notifications of the moves it makes (kit::AppState), and
  // none when the application is already where the step leads.
  ApplicationState applicationState() const { return AppState::state(); }
  // To the background, through inactive.
  void enterBackground();
  // From the background (or inactive) to active, through inactive.
  void enterForeground();
  // Shown with the focus: active (from the background as enterForeground()).
  void becomeActive();
  // Shown without the focus: inactive (from active, or from the background).
  void becomeInactive();
  bool registeredForRemoteNotifications = false;
  void registerForRemoteNotifications() { registeredForRemoteNotifications = true; }
  void beginIgnoringInteractionEvents() { ++ignoring_; }
  void endIgnoringInteractionEvents() { if (ignoring_ > 0) --ignoring_; }
  bool isIgnoringInteractionEvents() const { return ignoring_ > 0; }

  // Back to the state of a fresh process (tests, between cases).
  void reset();

 private:
  Application();
  std::vector<std::weak_ptr<View>> windowRefs_;  // expired: the window is gone
  std::vector<Window*> windows_;                 // parallel to windowRefs_; valid while the ref lives
  Window* key_ = nullptr;  // valid while keyRef_ lives (its creator owns the window)
  std::weak_ptr<View> keyRef_;
  std::set<std::string> schemes_;
  std::vector<std::string> opened_;
  std::vector<std::string> attempted_;
  HandOver handOver_;
  bool handOverTakesMailFiles_ = false;
  bool statusBarHidden_ = false;
  int ignoring_ = 0;
};

}  // namespace kit::ui
