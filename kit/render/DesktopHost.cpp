#include "kit/render/DesktopHost.h"

#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QInputMethodQueryEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRasterWindow>
#include <QStyleHints>
#include <QTimer>
#include <QWheelEvent>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>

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

// What ends a run as closing the window does: an interrupt, a request to end,
// and the hang-up of the terminal the application was started from.
constexpr int kQuitSignals[] = {SIGINT, SIGTERM, SIGHUP};

void onSignal(int) { gQuitRequested = true; }
void onFrameSignal(int) { gFrameRequested = true; }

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

 protected:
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
    QPoint a = e->angleDelta();  // eighths of a degree; 120 is one notch
    router_.wheel(point(e->position()), -a.x() / 120.0, -a.y() / 120.0);
  }
  void keyPressEvent(QKeyEvent* e) override {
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
  QImage shown_;  // the last picture drawn, what the window shows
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
  for (int quit : kQuitSignals) std::signal(quit, onSignal);
  int status = 0;

  gFrameRequested = false;
  if (!options_.frameFile.empty()) std::signal(SIGUSR1, onFrameSignal);
  QTimer pump;
  QObject::connect(&pump, &QTimer::timeout, [this] {
    kit::RunLoop::main().runOnce();
    if (gFrameRequested.exchange(false)) writeFrame();
    if (gQuitRequested) QGuiApplication::quit();
  });
  pump.start(kRunLoopPollMs);

  QTimer frames;
  QObject::connect(&frames, &QTimer::timeout, [this] { surface_->frame(); });
  frames.start(1000 / kFramesPerSecond);

  QTimer shot;
  if (!options_.screenshotFile.empty()) {
    shot.setSingleShot(true);
    QObject::connect(&shot, &QTimer::timeout, [this, &status] {
      kit::RunLoop::main().runOnce();
      if (!Renderer::saveScreenshot(*window_, options_.screenshotFile, Screen::main().scale(), Qt::black)) {
        std::fprintf(stderr, "could not write the screenshot %s\n", options_.screenshotFile.c_str());
        status = 1;
      }
      QGuiApplication::quit();
    });
    shot.start(options_.screenshotDelayMs);
  }

  surface_->show();
  QGuiApplication::exec();
  surface_->hide();
  for (int quit : kQuitSignals) std::signal(quit, SIG_DFL);
  if (!options_.frameFile.empty()) std::signal(SIGUSR1, SIG_DFL);
  kit::RunLoop::main().runOnce();  // what the last turn posted
  return status;
}

void DesktopHost::writeFrame() {
  // Written beside and renamed, so a reader never sees half a file.
  std::string part = options_.frameFile + ".part";
  if (surface_->shownFrame().save(QString::fromStdString(part), "PNG"))
    std::rename(part.c_str(), options_.frameFile.c_str());
}

}  // namespace kit::render
