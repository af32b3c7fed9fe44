#pragma once
// A clean stage for drawing tests: kit::ui's stage (virtual clock, 375 x 667
// screen, key window) with the real text measurer, the application's assets
// and the offscreen Qt platform; helpers that read pixels and describe them.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "kit/render/DesktopHost.h"
#include "kit/render/Fonts.h"
#include "kit/render/Gui.h"
#include "kit/render/Pictures.h"
#include "kit/render/Renderer.h"
#include "kit/ui/tests/UiTestSupport.h"

namespace kit::render::testing {

class RenderTest : public kit::ui::testing::UiTest {
 protected:
  RenderTest() {
    ensureGui();
    installTextMeasurer();
    Pictures::shared().setAssetsFolder(std::filesystem::path(VT_SOURCE_DIR) / "assets");
    Pictures::shared().installCatalog();
  }
  ~RenderTest() override {
    kit::ui::TextMeasurer::install(nullptr);
    kit::ui::ImageCatalog::shared().reset();
    kit::ui::ImageEncoder::install(nullptr);
    kit::ui::ImageEditor::install(nullptr);
  }

  static QRectF q(const kit::ui::Rect& r) { return QRectF(r.x(), r.y(), r.width(), r.height()); }
  static std::string rgb(QColor c) {
    return "(" + std::to_string(c.red()) + "," + std::to_string(c.green()) + "," + std::to_string(c.blue()) + ")";
  }
  // The colour at a point given in points, on an image drawn at `scale`.
  static QColor at(const QImage& image, double x, double y, double scale = 1) {
    return image.pixelColor(static_cast<int>(x * scale), static_cast<int>(y * scale));
  }
  static bool same(QColor c, int r, int g, int b, int tolerance = 0) {
    return std::abs(c.red() - r) <= tolerance && std::abs(c.green() - g) <= tolerance &&
           std::abs(c.blue() - b) <= tolerance;
  }
  // Pixels for which the test holds inside a rectangle given in points.
  template <class Test>
  static int countWhere(const QImage& image, QRectF points, double scale, Test test) {
    int n = 0;
    QRect px = QRectF(points.x() * scale, points.y() * scale, points.width() * scale, points.height() * scale)
                   .toAlignedRect()
                   .intersected(image.rect());
    for (int y = px.top(); y <= px.bottom(); ++y)
      for (int x = px.left(); x <= px.right(); ++x)
        if (test(image.pixelColor(x, y))) ++n;
    return n;
  }
  // Pixels of exactly this colour inside a rectangle given in points.
  static int count(const QImage& image, QRectF points, int r, int g, int b, double scale = 1, int tolerance = 0) {
    return countWhere(image, points, scale, [&](QColor c) { return same(c, r, g, b, tolerance); });
  }
  // Pixels not of the background colour (ink) inside a rectangle in points.
  static int ink(const QImage& image, QRectF points, QColor background = Qt::white, double scale = 1) {
    return countWhere(image, points, scale, [&](QColor c) {
      return !same(c, background.red(), background.green(), background.blue(), 8);
    });
  }
  // Screenshots for review go to <build>/screenshots.
  static std::filesystem::path screenshotPath(const std::string& name) {
    auto dir = std::filesystem::path(VT_BINARY_DIR) / "screenshots";
    std::filesystem::create_directories(dir);
    return dir / (name + ".png");
  }
};

// Runs a desktop host over the window until `end` (called afterMs into the
// run: the window closed, a signal raised) ends it, and lets the host go; the
// run's status, or none when `end` did not end it within 10 s (a guard then
// does, so that no test hangs).
inline std::optional<int> runHostUntilEnded(const std::shared_ptr<kit::ui::Window>& window,
                                            const std::function<void(DesktopHost&)>& end, int afterMs = 10) {
  DesktopHost host(window, HostOptions{});
  bool guarded = false;
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, [&guarded] {
    guarded = true;
    DesktopHost::requestQuit();
  });
  guard.start(10'000);
  QTimer::singleShot(afterMs, [&] { end(host); });
  const int status = host.run();
  return guarded ? std::nullopt : std::optional<int>(status);
}

}  // namespace kit::render::testing
