#include "kit/render/DesktopHost.h"

#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QInputMethodQueryEvent>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRasterWindow>
#include <QStyleHints>
#include <QTimer>
#include <QWheelEvent>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "kit/foundation/ChildProcess.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Settings.h"
#include "kit/render/CachingImageLoader.h"
#include "kit/render/Fonts.h"
#include "kit/render/Gui.h"
#include "kit/render/HtmlPageLoader.h"
#include "kit/render/InputRouter.h"
#include "kit/render/Pictures.h"
#include "kit/render/Renderer.h"
#include "kit/render/ScreenKeyboard.h"
#include "kit/render/UrlHandOver.h"
#include "kit/ui/Application.h"
#include "kit/ui/Keyboard.h"
#include "kit/ui/Screen.h"
#include "kit/ui/TextField.h"
#include "kit/ui/TextView.h"
#include "kit/ui/Window.h"

namespace kit::render {

using namespace kit::ui;

namespace {
std::atomic<bool> gQuitRequested{false};
std::atomic<bool> gFrameRequested{false};
// The first of kQuitSignals that came during the run (0: none).
std::atomic<int> gQuitSignal{0};

// What ends a run in order as closing the window does: an interrupt, a
// request to end, and the hang-up of the terminal the application was started
// from. Each is said as what it is, since none of them is the user closing
// the window.
constexpr struct {
  int signal;
  const char* said;
} kQuitSignals[] = {{SIGINT, "an interrupt (SIGINT)"},
                    {SIGTERM, "a request to end (SIGTERM)"},
                    {SIGHUP, "the hang-up of its terminal (SIGHUP)"}};

void onSignal(int signal) {
  int none = 0;
  gQuitSignal.compare_exchange_strong(none, signal);
  gQuitRequested = true;
}
void onFrameSignal(int) { gFrameRequested = true; }

// One line on standard error, "<program>: <text>", also where nobody reads it
// any more (a pipe whose reader is gone must not kill the end in order).
void sayWhy(const std::string& text) {
  struct sigaction ignore {}, before {};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &ignore, &before);
  std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, text.c_str());
  std::fflush(stderr);
  ::sigaction(SIGPIPE, &before, nullptr);
}

// "Alt+Ctrl": the modifier keys held down on the display, as Qt reads them.
std::string heldModifiers(Qt::KeyboardModifiers held) {
  constexpr struct {
    Qt::KeyboardModifier key;
    const char* name;
  } kNames[] = {{Qt::AltModifier, "Alt"}, {Qt::ControlModifier, "Ctrl"}, {Qt::ShiftModifier, "Shift"},
                {Qt::MetaModifier, "Super"}};
  std::string said;
  for (const auto& m : kNames)
    if (held & m.key) said += (said.empty() ? "" : "+") + std::string(m.name);
  return said;
}

bool parseSize(const char* text, Size* out) {
  double w = 0, h = 0;
  if (std::sscanf(text, "%lfx%lf", &w, &h) != 2 || w < 1 || h < 1 || w > 4096 || h > 4096) return false;
  *out = {w, h};
  return true;
}
}  // namespace

HostOptions HostOptions::fromSettingsAndArgs(int argc, char** argv) {
  HostOptions o;
  auto& s = kit::Settings::shared();
  double w = s.number("render.screen_width", o.screen.width);
  double h = s.number("render.screen_height", o.screen.height);
  if (w >= 1 && h >= 1) o.screen = {w, h};
  double zoom = s.number("render.zoom", o.zoom);
  if (zoom > 0 && zoom <= 8) o.zoom = zoom;
  for (int i = 1; i + 1 < argc; ++i) {
    std::string a = argv[i];
    const char* v = argv[i + 1];
    if (a == "--screen") {
      parseSize(v, &o.screen);
      ++i;
    } else if (a == "--zoom") {
      double z = std::atof(v);
      if (z > 0 && z <= 8) o.zoom = z;
      ++i;
    } else if (a == "--screenshot") {
      o.screenshotFile = v;
      ++i;
    } else if (a == "--frame-file") {
      o.frameFile = v;
      ++i;
    } else if (a == "--screenshot-delay") {
      int ms = std::atoi(v);
      if (ms >= 0) o.screenshotDelayMs = ms;
      ++i;
    }
  }
  return o;
}

void prepareApplicationDrawing(const HostOptions& options) {
  ensureGui();
  Screen::main().setSize(options.screen);
  installTextMeasurer();
  Pictures::shared().installCatalog();
  CachingImageLoader::install();
  HtmlPageLoader::install();
}

// The desktop window: draws the tree and hands input to the router.
class DesktopHost::Surface : public QRasterWindow {
 public:
  Surface(kit::ui::Window* window, const HostOptions& options) : window_(window), options_(options), router_(window) {
    setTitle(QString::fromStdString(options.title));
    int w = static_cast<int>(std::lround(options.screen.width * options.zoom));
    int h = static_cast<int>(std::lround(options.screen.height * options.zoom));
    resize(w, h);
    setMinimumSize(QSize(w, h));
    setMaximumSize(QSize(w, h));
    // Two clicks make a double click as the desktop counts them.
    router_.setMultiTapWindow(std::chrono::milliseconds(QGuiApplication::styleHints()->mouseDoubleClickInterval()));
    // The application's life follows the window, as the toolkit tells it.
    QObject::connect(this, &QWindow::visibilityChanged, [this] { followWindow(); });
    QObject::connect(this, &QWindow::windowStateChanged, [this] { followWindow(); });
    QObject::connect(this, &QWindow::activeChanged, [this] { followWindow(); });
  }

  // Minimised or hidden, the application is in the background; shown, in the
  // foreground, active while the window has the focus and inactive without it.
  // A window not shown yet is a launch, still inactive.
  void followWindow() {
    auto& application = Application::shared();
    const Visibility visible = visibility();
    const bool away = visible == QWindow::Hidden || visible == QWindow::Minimized;
    if (!away) everShown_ = true;
    if (away && !everShown_) return;
    if (away)
      application.enterBackground();
    else if (isActive())
      application.becomeActive();
    else
      application.becomeInactive();
  }

  // Called every frame: keeps the input method told whether a field is focused,
  // draws the tree and repaints the window when the picture changed.
  void frame() {
    bool focused = router_.textInputFocused();
    if (focused != imeFocused_) {
      imeFocused_ = focused;
      QGuiApplication::inputMethod()->update(Qt::ImEnabled | Qt::ImCursorRectangle);
      if (focused)
        QGuiApplication::inputMethod()->show();
      else
        QGuiApplication::inputMethod()->hide();
    }
    if (!isExposed()) return;
    QImage next = draw();
    if (next == shown_) return;
    shown_ = std::move(next);
    update();  // a raster window repaints on update(), not on requestUpdate()
  }

  // The picture the window shows now, in device pixels.
  const QImage& shownFrame() {
    if (shown_.isNull()) shown_ = draw();
    return shown_;
  }

  // How the window was closed through the window manager, when it was: what
  // a user needs to tell a close of theirs from one that came by itself (a
  // key left held down on the display closes each window that opens there).
  struct Closed {
    double afterSeconds = 0;  // since the window was shown
    bool beforeAnyInput = false;  // no key, click or wheel of the user had reached it
    std::string keysHeld;  // the modifier keys held down at the close
  };
  const std::optional<Closed>& closed() const { return closed_; }
  void shown() { shownAt_ = std::chrono::steady_clock::now(); }
  // The host ends the run itself (a signal, the screenshot written): Qt's
  // quit closes every window, a close that is no one's but ours.
  void quitting() { quitting_ = true; }

 protected:
  void closeEvent(QCloseEvent* e) override {
    if (!quitting_) {
      const std::chrono::duration<double> after = std::chrono::steady_clock::now() - shownAt_;
      closed_ = Closed{after.count(), !inputSeen_, heldModifiers(QGuiApplication::queryKeyboardModifiers())};
    }
    QRasterWindow::closeEvent(e);
  }

  void paintEvent(QPaintEvent*) override {
    const QImage& image = shownFrame();
    QPainter p(this);
    p.drawImage(QPointF(0, 0), image);
  }

  // The tree drawn at the window's device pixel ratio, so text is as sharp as
  // the screen allows; the phone's keyboard covers the bottom while a field has
  // the focus (screens lay themselves out around it).
  QImage draw() {
    double ratio = devicePixelRatio();
    double scale = options_.zoom * ratio;
    QImage image = Renderer::render(*window_, scale, Qt::black);
    if (Keyboard::isVisible()) {
      QPainter p(&image);
      p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
      p.scale(scale, scale);
      ScreenKeyboard::draw(p, Keyboard::frame(), router_.focusedKeyboardType());
    }
    image.setDevicePixelRatio(ratio);
    return image;
  }

  bool event(QEvent* e) override {
    switch (e->type()) {
      case QEvent::InputMethodQuery: {
        auto* q = static_cast<QInputMethodQueryEvent*>(e);
        bool focused = router_.textInputFocused();
        if (q->queries() & Qt::ImEnabled) q->setValue(Qt::ImEnabled, focused);
        if (q->queries() & Qt::ImCursorRectangle) {
          Rect r = router_.focusedRect();
          q->setValue(Qt::ImCursorRectangle, QRectF(r.x() * options_.zoom, r.y() * options_.zoom,
                                                    r.width() * options_.zoom, r.height() * options_.zoom));
        }
        q->accept();
        return true;
      }
      case QEvent::InputMethod: {
        auto* im = static_cast<QInputMethodEvent*>(e);
        if (!im->commitString().isEmpty())
          router_.commit(im->commitString().toStdString());
        else
          router_.compose(im->preeditString().toStdString());
        e->accept();
        return true;
      }
      default: break;
    }
    return QRasterWindow::event(e);
  }

  void mousePressEvent(QMouseEvent* e) override {
    inputSeen_ = true;
    // Presses on the keyboard's area type its keys (the router decides).
    if (e->button() == Qt::LeftButton) router_.pointerDown(point(e->position()));
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    if (e->buttons() & Qt::LeftButton) router_.pointerMoved(point(e->position()));
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton) router_.pointerUp(point(e->position()));
  }
  void wheelEvent(QWheelEvent* e) override {
    inputSeen_ = true;
    QPoint a = e->angleDelta();  // eighths of a degree; 120 is one notch
    router_.wheel(point(e->position()), -a.x() / 120.0, -a.y() / 120.0);
  }
  void keyPressEvent(QKeyEvent* e) override {
    inputSeen_ = true;
    switch (e->key()) {
      case Qt::Key_Backspace: router_.backspace(); return;
      case Qt::Key_Return:
      case Qt::Key_Enter: router_.returnKey(); return;
      case Qt::Key_Left: router_.moveCursor(-1); return;
      case Qt::Key_Right: router_.moveCursor(1); return;
      // One tap on the back a press, as a finger held on it taps once: the
      // desktop's repeats of a key held down go back no further.
      case Qt::Key_Escape:
        if (!e->isAutoRepeat()) router_.escape();
        return;
      default: break;
    }
    QString text = e->text();
    if (!text.isEmpty() && text.at(0).isPrint()) router_.typeText(text.toStdString());
  }

 private:
  Point point(QPointF p) const { return {p.x() / options_.zoom, p.y() / options_.zoom}; }

  kit::ui::Window* window_;  // owned by the host, which owns us
  HostOptions options_;
  InputRouter router_;
  bool imeFocused_ = false;
  bool everShown_ = false;  // the window has been shown: hidden from then on is the background
  QImage shown_;  // the last picture drawn, what the window shows
  std::chrono::steady_clock::time_point shownAt_ = std::chrono::steady_clock::now();
  bool inputSeen_ = false;
  bool quitting_ = false;
  std::optional<Closed> closed_;
};

DesktopHost::DesktopHost(std::shared_ptr<Window> window, HostOptions options)
    : window_(std::move(window)), options_(std::move(options)) {
  ensureGui();
  surface_ = std::make_unique<Surface>(window_.get(), options_);
  // Addresses the application hands to the system open or are told about here.
  UrlHandOver::install();
}

DesktopHost::~DesktopHost() {
  // What the openers started is the desktop's (the user's mail program or
  // browser): left running, each said in the openers log. A question of ours
  // still under way (the mail-program query) is ended.
  UrlHandOver::leaveOpeners();
  kit::ChildProcess::endAll();
}

void* DesktopHost::nativeWindow() const { return static_cast<QWindow*>(surface_.get()); }

void DesktopHost::requestQuit() { gQuitRequested = true; }

int DesktopHost::run() {
  gQuitRequested = false;
  gQuitSignal = 0;
  for (const auto& quit : kQuitSignals) std::signal(quit.signal, onSignal);
  int status = 0;
  bool shot = false;  // the screenshot run came to its end

  gFrameRequested = false;
  if (!options_.frameFile.empty()) std::signal(SIGUSR1, onFrameSignal);
  QTimer pump;
  QObject::connect(&pump, &QTimer::timeout, [this] {
    kit::RunLoop::main().runOnce();
    if (gFrameRequested.exchange(false)) writeFrame();
    if (gQuitRequested) {
      surface_->quitting();
      QGuiApplication::quit();
    }
  });
  pump.start(kRunLoopPollMs);

  QTimer frames;
  QObject::connect(&frames, &QTimer::timeout, [this] { surface_->frame(); });
  frames.start(1000 / kFramesPerSecond);

  QTimer screenshot;
  if (!options_.screenshotFile.empty()) {
    screenshot.setSingleShot(true);
    QObject::connect(&screenshot, &QTimer::timeout, [this, &status, &shot] {
      kit::RunLoop::main().runOnce();
      if (!Renderer::saveScreenshot(*window_, options_.screenshotFile, Screen::main().scale(), Qt::black)) {
        sayWhy("could not write the screenshot " + options_.screenshotFile + "; ending");
        status = 1;
      } else {
        sayWhy("wrote the screenshot " + options_.screenshotFile + "; ending");
      }
      shot = true;
      surface_->quitting();
      QGuiApplication::quit();
    });
    screenshot.start(options_.screenshotDelayMs);
  }

  // Launching, the application is inactive until its window is shown with
  // the focus, which it asks for as a program the user has just started does.
  Application::shared().becomeInactive();
  surface_->show();
  surface_->shown();
  if (!surface_->handle()) {
    sayWhy("no window could be made on the display; ending");
    status = 1;
  } else {
    surface_->requestActivate();
    QGuiApplication::exec();
  }
  surface_->hide();
  for (const auto& quit : kQuitSignals) std::signal(quit.signal, SIG_DFL);
  if (!options_.frameFile.empty()) std::signal(SIGUSR1, SIG_DFL);
  kit::RunLoop::main().runOnce();  // what the last turn posted

  // Why the run ended, said once. A signal is no end of the user's: the
  // exit status says it as a shell does (128 + its number).
  if (const int signal = gQuitSignal.load()) {
    for (const auto& quit : kQuitSignals)
      if (quit.signal == signal) sayWhy("ended by " + std::string(quit.said));
    return 128 + signal;
  }
  if (const auto& closed = surface_->closed()) {
    char after[32];
    std::snprintf(after, sizeof after, "%.1f", closed->afterSeconds);
    std::string said = "the window was closed through the window manager";
    if (closed->beforeAnyInput) {
      said += std::string(", ") + after + " s after it opened, before any key or click reached it";
      if (!closed->keysHeld.empty()) said += " (" + closed->keysHeld + " held down on the display)";
    }
    sayWhy(said + "; ending");
  } else if (!shot && status == 0) {
    sayWhy("asked to end; ending");
  }
  return status;
}

void DesktopHost::writeFrame() {
  // Written beside and renamed, so a reader never sees half a file.
  std::string part = options_.frameFile + ".part";
  if (surface_->shownFrame().save(QString::fromStdString(part), "PNG"))
    std::rename(part.c_str(), options_.frameFile.c_str());
}

}  // namespace kit::render
