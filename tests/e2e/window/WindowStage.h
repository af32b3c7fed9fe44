#pragma once
// The application's executable on a real X display, for the tests that meet
// it as a desktop user does: Xvfb with openbox, the executable started on it
// against the API stand-in, its window found, the frame it draws (asked for by
// SIGUSR1) compared with what the X screen shows, clicks and keys sent by
// xdotool. Every wait on a process is bounded. Main thread only.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>

#include <QImage>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "kit/net/tests/ServerProcess.h"

namespace e2e {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using kit::net::testing::ServerProcess;

// config/demo.json's device location: the demo stores lie around it.
constexpr double kDemoLatitude = 31.2304, kDemoLongitude = 121.4737;
// A channel may differ this much (the X server's 24-bit visual, no alpha).
constexpr int kChannelTolerance = 2;
constexpr auto kStartWait = std::chrono::seconds(60);
constexpr auto kSettleWait = std::chrono::seconds(30);

// Runs a shell command line (arguments are ours, no outside text), bounded by
// `timeout`; its standard output, or none when it failed.
inline std::optional<std::string> run(const std::string& commandLine) {
  std::string out;
  FILE* p = popen(("timeout 20 " + commandLine + " 2>/dev/null").c_str(), "r");
  if (!p) return std::nullopt;
  char chunk[512];
  while (size_t n = fread(chunk, 1, sizeof chunk, p)) out.append(chunk, n);
  return pclose(p) == 0 ? std::optional<std::string>(out) : std::nullopt;
}

inline void pause(int ms) { poll(nullptr, 0, ms); }

inline bool waitUntil(const std::function<bool()>& done, std::chrono::seconds limit) {
  for (const auto deadline = Clock::now() + limit; Clock::now() < deadline; pause(100))
    if (done()) return true;
  return done();
}

struct WindowArea {
  int x = 0, y = 0, width = 0, height = 0;
};

// Pixels of `a` (a region of the screen grab) and `b` (the drawn frame) whose
// channels differ by more than the tolerance; every pixel when the sizes differ.
inline long differingPixels(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return static_cast<long>(b.width()) * b.height();
  long count = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      if (std::abs(qRed(p) - qRed(q)) > kChannelTolerance || std::abs(qGreen(p) - qGreen(q)) > kChannelTolerance ||
          std::abs(qBlue(p) - qBlue(q)) > kChannelTolerance)
        ++count;
    }
  return count;
}

// Share of pixels that are neither white nor black: a window left unpainted
// (white) or a blank frame shows almost none.
inline double paintedShare(const QImage& image) {
  long painted = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      QRgb p = image.pixel(x, y);
      int sum = qRed(p) + qGreen(p) + qBlue(p);
      if (sum > 30 && sum < 3 * 245) ++painted;
    }
  return image.isNull() ? 0 : static_cast<double>(painted) / (image.width() * image.height());
}

class WindowStage : public ::testing::Test {
 protected:
  void SetUp() override {
#ifndef VT_APP_PATH
    GTEST_SKIP() << "the application's executable is not built here (no drawing kit)";
#endif
    for (const char* tool : {"Xvfb", "openbox", "xdotool", "xwininfo", "xprop", "import"})
      ASSERT_TRUE(run(std::string("sh -c 'command -v ") + tool + "'")) << tool << " is missing: run scripts/install-packages.sh";
    work_ = fs::temp_directory_path() / ("vt-window-" + std::to_string(getpid()));
    fs::create_directories(work_ / "data" / "Library" / "Preferences");
    shots_ = fs::path(VT_BINARY_DIR) / "screenshots";
    fs::create_directories(shots_);
  }
  void TearDown() override {
    app_.reset();
    windowManager_.reset();
    display_.reset();
    std::error_code ec;
    fs::remove_all(work_, ec);
  }

  // Xvfb on a display number it picks itself, and openbox on it. The server
  // never resets: by default it resets whenever its last client leaves, and a
  // client that connects meanwhile (openbox, while a probe of ours is leaving)
  // is refused and gives up.
  void startDisplay() {
    display_ = std::make_unique<ServerProcess>(std::vector<std::string>{
        "Xvfb", "-displayfd", "1", "-noreset", "-screen", "0", "640x800x24", "-nolisten", "tcp"});
    auto number = display_->readLine(false, kStartWait);
    ASSERT_TRUE(number) << "Xvfb did not start";
    displayName_ = ":" + *number;
    windowManager_ = std::make_unique<ServerProcess>(std::vector<std::string>{"env", "DISPLAY=" + displayName_, "openbox"});
    ASSERT_TRUE(windowManager_->started());
    // A window mapped while the manager is still starting stays unmapped: wait
    // until it names itself on the root window.
    ASSERT_TRUE(waitUntil([&] {
      auto check = run(x("xprop -root _NET_SUPPORTING_WM_CHECK"));
      return check && check->find("window id") != std::string::npos;
    }, kStartWait)) << "openbox did not start on " << displayName_ << " (openbox " << state(*windowManager_)
                    << ", Xvfb " << state(*display_) << "); openbox said: " << said(*windowManager_, false)
                    << said(*windowManager_) << "Xvfb said: " << said(*display_);
  }

  // The demo's settings (stores around the demo location) with the extra
  // members given (JSON text, each "key":value), the user defaults given (by
  // default: the guide pages seen at an earlier launch), and the executable on
  // the display, with the environment entries given ("PATH=...").
  void startApplication(int apiPort, const std::string& extraSettings = {},
                        const std::string& defaults = "{\"SaveVersion\":\"leadIdentifier\"}",
                        const std::vector<std::string>& environment = {}) {
    const std::string host = "http://127.0.0.1:" + std::to_string(apiPort);
    std::ofstream(work_ / "settings.json")
        << "{\"data_root\":\"" << (work_ / "data").string() << "\",\"net\":{\"reachability\":\"reachable\"},"
        << "\"api\":{\"request_base\":\"" << host << "/\",\"switch_url\":\"" << host << "/weburl.html\","
        << "\"search_base\":\"" << host << "\",\"picture_base\":\"" << host << "/pic/\",\"upload_base\":\"" << host
        << "/\",\"allowed_hosts\":[\"127.0.0.1\"]},"
        << "\"device\":{\"location\":{\"latitude\":" << kDemoLatitude << ",\"longitude\":" << kDemoLongitude << "}}"
        << (extraSettings.empty() ? "" : "," + extraSettings) << "}";
    std::ofstream(work_ / "data" / "Library" / "Preferences" / "defaults.json") << defaults;
#ifdef VT_APP_PATH
    std::vector<std::string> argv{"env", "DISPLAY=" + displayName_, "QT_QPA_PLATFORM=xcb",
                                  "VT_SETTINGS=" + (work_ / "settings.json").string()};
    argv.insert(argv.end(), environment.begin(), environment.end());
    for (const std::string& a : {std::string(VT_APP_PATH), std::string("--frame-file"), frameFile().string()})
      argv.push_back(a);
    app_ = std::make_unique<ServerProcess>(argv);
#endif
    ASSERT_TRUE(app_ && app_->started());
  }

  // What a process wrote to its error output (or its standard output) so far,
  // for a failure's message.
  static std::string said(ServerProcess& process, bool errorOutput = true) {
    std::string lines;
    while (auto line = process.readLine(errorOutput, std::chrono::milliseconds(200))) lines += *line + "\n";
    return lines;
  }
  // A process's state as the kernel has it ("S (sleeping)", "Z (zombie)": exited).
  static std::string state(ServerProcess& process) {
    std::ifstream status("/proc/" + std::to_string(process.pid()) + "/status");
    for (std::string line; std::getline(status, line);)
      if (line.rfind("State:", 0) == 0) {
        const auto at = line.find_first_not_of(" \t", 6);
        return at == std::string::npos ? "unknown" : line.substr(at);
      }
    return "gone";
  }
  std::string x(const std::string& command) const { return "env DISPLAY=" + displayName_ + " " + command; }
  // A click at a point of the window (in points).
  bool click(const WindowArea& w, int x, int y) {
    return run(this->x("xdotool mousemove " + std::to_string(w.x + x) + " " + std::to_string(w.y + y) + " click 1"))
        .has_value();
  }
  fs::path frameFile() const { return work_ / "frame.png"; }

  // Closes the window as a user closes it (alt+F4, through the window manager).
  // The keys go to the active window as typed ones: sent to the window by its
  // id, the release after the press has nothing to go to once the window is
  // gone, xdotool stops there, and alt and F4 stay held on the display, whose
  // key repeat then closes every window opened on it later.
  void closeWindow() {
    const auto id = run(x("xdotool search --onlyvisible --name '^Vantiro$'"));
    ASSERT_TRUE(id && !id->empty()) << "the window is gone";
    const std::string windowId = id->substr(0, id->find('\n'));
    ASSERT_TRUE(run(x("xdotool windowactivate --sync " + windowId))) << "the window did not become active";
    ASSERT_TRUE(run(x("xdotool key alt+F4"))) << "alt+F4 was not typed whole";
  }
  // How the application ended, once it has (looked at without reaping it:
  // the stage does that); none when it runs on past the limit.
  std::optional<siginfo_t> waitForEnd(std::chrono::seconds limit) {
    siginfo_t ended{};
    if (!waitUntil([&] {
          ended = {};
          return ::waitid(P_PID, static_cast<id_t>(app_->pid()), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 &&
                 ended.si_pid == app_->pid();
        }, limit))
      return std::nullopt;
    return ended;
  }

  // The application's window once it is mapped, in root coordinates (inside
  // the window manager's frame).
  std::optional<WindowArea> findWindow() {
    std::string id;
    waitUntil([&] {
      auto found = run(x("xdotool search --onlyvisible --name '^Vantiro$'"));
      if (found && !found->empty()) id = found->substr(0, found->find('\n'));
      return !id.empty();
    }, kStartWait);
    if (id.empty()) return std::nullopt;
    auto info = run(x("xwininfo -id " + id));
    if (!info) return std::nullopt;
    auto field = [&](const char* name) {
      std::smatch m;
      return std::regex_search(*info, m, std::regex(std::string(name) + ":\\s+(-?\\d+)")) ? std::stoi(m[1]) : -1;
    };
    WindowArea area{field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"), field("Height")};
    if (area.width <= 0 || area.height <= 0) return std::nullopt;
    return area;
  }

  // The frame the application shows now, asked for by SIGUSR1.
  QImage drawnFrame() {
    std::error_code ec;
    fs::remove(frameFile(), ec);
    kill(app_->pid(), SIGUSR1);
    if (!waitUntil([&] { return fs::exists(frameFile()); }, std::chrono::seconds(10))) return {};
    return QImage(QString::fromStdString(frameFile().string())).convertToFormat(QImage::Format_RGB32);
  }
  // The window's region of the whole X screen.
  QImage grabbedWindow(const WindowArea& w) {
    const fs::path grab = work_ / "root.png";
    if (!run(x("import -window root png:" + grab.string()))) return {};
    QImage root(QString::fromStdString(grab.string()));
    return root.copy(w.x, w.y, w.width, w.height).convertToFormat(QImage::Format_RGB32);
  }

  struct Match {
    QImage drawn, shown;
    long differing = -1;
  };
  // Waits until the screen shows what the application drew (pictures may still
  // be arriving) and `accept` takes the drawn frame; the last pair otherwise.
  Match settle(const WindowArea& w, const std::function<bool(const QImage&)>& accept) {
    Match m;
    waitUntil([&] {
      m.drawn = drawnFrame();
      m.shown = grabbedWindow(w);
      m.differing = m.drawn.isNull() || m.shown.isNull() ? -1 : differingPixels(m.shown, m.drawn);
      return m.differing == 0 && accept(m.drawn);
    }, kSettleWait);
    return m;
  }
  void keep(const Match& m, const std::string& name) {
    m.shown.save(QString::fromStdString((shots_ / ("window-" + name + ".png")).string()));
    m.drawn.save(QString::fromStdString((shots_ / ("window-" + name + "-drawn.png")).string()));
  }

  fs::path work_, shots_;
  std::string displayName_;
  std::unique_ptr<ServerProcess> display_, windowManager_, app_;
};

}  // namespace e2e
