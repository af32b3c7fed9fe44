#pragma once
// Drawing wallet screens for review: the real fonts and the wallet's pictures
// for the life of a test (RenderStage), and shoot(), which draws the window
// with the phone's keyboard over its foot while it is up (as the desktop
// window shows it), leaves it as <build>/screenshots/wallet-<name>.png and
// answers the ink under the bar of the screen itself (pixels that differ from
// the screen's background), so that a test can tell a drawn screen from an
// empty one. Needs kit/render (Qt 6).
#include <QColor>
#include <QImage>
#include <QPainter>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "kit/render/Fonts.h"
#include "kit/render/Gui.h"
#include "kit/render/Pictures.h"
#include "kit/render/Renderer.h"
#include "kit/render/ScreenKeyboard.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Keyboard.h"
#include "kit/ui/TextView.h"
#include "kit/ui/TextMeasurer.h"
#include "kit/ui/Window.h"

namespace wallet::testing {

constexpr double kScreenshotScale = 2;
// Ink (at kScreenshotScale) that a screen with content shows under its bar.
constexpr int kMinimumInk = 3000;

struct RenderStage {
  RenderStage() {
    kit::render::ensureGui();
    kit::render::installTextMeasurer();
    kit::render::Pictures::shared().setAssetsFolder(std::filesystem::path(VT_SOURCE_DIR) / "assets");
    kit::render::Pictures::shared().installCatalog();
  }
  ~RenderStage() {
    kit::ui::TextMeasurer::install(nullptr);
    kit::ui::ImageCatalog::shared().reset();
  }
};

// The keyboard the window's focused field asks for.
inline kit::ui::KeyboardType focusedKeyboardType(kit::ui::Window& window) {
  kit::ui::Responder* focused = window.firstResponder();
  if (auto* field = dynamic_cast<kit::ui::TextField*>(focused)) return field->keyboardType;
  if (auto* text = dynamic_cast<kit::ui::TextView*>(focused)) return text->keyboardType;
  return kit::ui::KeyboardType::Default;
}

inline int shootWindow(kit::ui::Window& window, const std::string& name) {
  window.layoutIfNeeded();
  const QImage image = kit::render::Renderer::render(window, kScreenshotScale, Qt::white);
  QImage shown = image;
  if (kit::ui::Keyboard::isVisible()) {
    QPainter p(&shown);
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    p.scale(kScreenshotScale, kScreenshotScale);
    kit::render::ScreenKeyboard::draw(p, kit::ui::Keyboard::frame(), focusedKeyboardType(window));
  }
  auto dir = std::filesystem::path(VT_BINARY_DIR) / "screenshots";
  std::filesystem::create_directories(dir);
  shown.save(QString::fromStdString((dir / ("wallet-" + name + ".png")).string()));
  const QColor background = image.pixelColor(2, static_cast<int>(image.height() - 2));
  int ink = 0;
  for (int y = static_cast<int>(70 * kScreenshotScale); y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (std::abs(c.red() - background.red()) + std::abs(c.green() - background.green()) +
              std::abs(c.blue() - background.blue()) > 24)
        ++ink;
    }
  return ink;
}

}  // namespace wallet::testing
