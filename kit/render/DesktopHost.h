#pragma once
// DesktopHost: shows a kit::ui window in a desktop window (Qt) at phone size.
//
// The host draws the window's tree with Renderer about kFramesPerSecond times
// a second, covers the keyboard's area while the kit's keyboard is up, turns
// mouse clicks and drags into taps and scrolls and keys (with input methods,
// for Chinese) into the focused text field through InputRouter, and runs the
// application's main run loop inside Qt's event loop. Closing the desktop
// window, SIGINT, SIGTERM or SIGHUP (the terminal it was started from hung
// up) end run() cleanly, and run() says on standard error which of them
// ended it (a close that came before any input of the user's with how soon
// and the modifier keys held down then, so that a window closed by a key
// left held on the display is told apart). When the host goes, the openers of UrlHandOver are
// left to the desktop, and any other child still running is ended. With a
// screenshot file set it writes a PNG of the window after a delay and ends.
// The window is drawn each frame at its device pixel ratio and repainted when
// the picture changed. The application's life follows the window, from the
// toolkit's own window-state and focus changes: minimised or hidden is the
// background, shown again the foreground, the focus won and lost the active
// and inactive steps (kit::ui::Application); launching, it is inactive until
// the window is shown with the focus. Where there is no display the offscreen platform is
// used: nothing shows but the same pixels are drawn.
// The host keeps the kit::ui window alive while it runs (shared ownership).
// Main thread only.
#include <memory>
#include <string>

#include "kit/ui/Geometry.h"

namespace kit::ui {
class Window;
}

namespace kit::render {

struct HostOptions {
  // The phone screen in points.
  kit::ui::Size screen{375, 667};
  // Desktop pixels per point.
  double zoom = 1;
  // When not empty: write a screenshot here after screenshotDelayMs and end.
  std::string screenshotFile;
  int screenshotDelayMs = 2000;
  // When not empty: on SIGUSR1 the picture the window shows is written here
  // (PNG, device pixels), for tests that compare the window with its render.
  std::string frameFile;
  std::string title = "vt";

  // Options from the settings ("render.screen_width", "render.screen_height",
  // "render.zoom") and the command line ("--screen WxH", "--zoom Z",
  // "--screenshot FILE", "--screenshot-delay MS", "--frame-file FILE"). Unknown arguments are left
  // alone; malformed values keep the default.
  static HostOptions fromSettingsAndArgs(int argc, char** argv);
};

// Makes the GUI, sets the phone screen size, and installs the real text
// measurer, the asset catalog and the caching image loader: what the
// application needs before it builds any screen.
void prepareApplicationDrawing(const HostOptions& options);

class DesktopHost {
 public:
  // How often the window is drawn and the run loop is looked at.
  static constexpr int kFramesPerSecond = 30;
  static constexpr int kRunLoopPollMs = 4;

  DesktopHost(std::shared_ptr<kit::ui::Window> window, HostOptions options);
  ~DesktopHost();
  DesktopHost(const DesktopHost&) = delete;
  DesktopHost& operator=(const DesktopHost&) = delete;

  // Shows the window and runs until it is closed (or the screenshot is
  // written, or a signal of the three comes). Returns the process exit code:
  // 0 after a close or a screenshot written; 1 when no window could be made
  // or the screenshot could not be written; 128 + the signal's number after
  // a signal (as a shell tells a program a signal ended).
  int run();
  // Ends run() at its next turn (any thread, signal handlers included).
  static void requestQuit();

  // The desktop window (a QWindow), for tests that send it events.
  void* nativeWindow() const;

 private:
  class Surface;
  void writeFrame();
  std::shared_ptr<kit::ui::Window> window_;
  HostOptions options_;
  std::unique_ptr<Surface> surface_;
};

}  // namespace kit::render
