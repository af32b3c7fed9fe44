#include "kit/render/ScreenKeyboard.h"

#include <QPainterPath>

#include "kit/render/Fonts.h"
#include "kit/ui/Font.h"

namespace kit::render {

using kit::ui::Point;
using kit::ui::Rect;
using kit::ui::Size;

namespace {
const QColor kBackground(209, 212, 217);
const QColor kKey(255, 255, 255);
const QColor kFunctionKey(172, 179, 188);
const QColor kLabel(20, 20, 20);
const char* const kRows[] = {"1234567890", "qwertyuiop", "asdfghjkl", "zxcvbnm"};
constexpr int kRowCount = 5;        // four rows of characters and one of space and return
constexpr double kColumns = 10;     // keys across the widest row
constexpr double kWideKeys = 1.5;   // backspace and return, in key widths
}  // namespace

std::vector<ScreenKey> ScreenKeyboard::layout(Size area) {
  std::vector<ScreenKey> keys;
  const double rowHeight = area.height / kRowCount;
  const double keyWidth = area.width / kColumns;
  auto add = [&](ScreenKey::Kind kind, std::string label, double x, double row, double widthInKeys) {
    Rect f(x + kGap / 2, row * rowHeight + kGap / 2, keyWidth * widthInKeys - kGap, rowHeight - kGap);
    keys.push_back({kind, std::move(label), f});
  };
  for (int row = 0; row < 4; ++row) {
    std::string chars = kRows[row];
    double x = (area.width - keyWidth * static_cast<double>(chars.size())) / 2;
    if (row == 3) x -= keyWidth * kWideKeys / 2;  // room for backspace at the end
    for (char c : chars) {
      add(ScreenKey::Kind::Text, std::string(1, c), x, row, 1);
      x += keyWidth;
    }
    if (row == 3) add(ScreenKey::Kind::Backspace, "\xE2\x8C\xAB", x, row, kWideKeys);  // "⌫"
  }
  double spaceWidth = kColumns - 2 * kWideKeys;
  add(ScreenKey::Kind::Space, "space", keyWidth * kWideKeys, 4, spaceWidth);
  add(ScreenKey::Kind::Return, "\xE6\x8D\xA2\xE8\xA1\x8C", keyWidth * (kWideKeys + spaceWidth), 4, kWideKeys);  // "换行"
  return keys;
}

std::optional<ScreenKey> ScreenKeyboard::keyAt(Size area, Point p) {
  for (const auto& key : layout(area))
    if (key.frame.contains(p)) return key;
  return std::nullopt;
}

void ScreenKeyboard::draw(QPainter& p, const Rect& area) {
  p.save();
  p.translate(area.x(), area.y());
  p.fillRect(QRectF(0, 0, area.width(), area.height()), kBackground);
  const auto& face = FontBook::shared().face(kit::ui::Font::systemFontOfSize(kKeyFontSize));
  p.setFont(face.font);
  for (const auto& key : layout(area.size)) {
    QRectF r(key.frame.x(), key.frame.y(), key.frame.width(), key.frame.height());
    QPainterPath path;
    path.addRoundedRect(r, kKeyRadius, kKeyRadius);
    p.fillPath(path.translated(0, 1), QColor(0, 0, 0, 60));  // the key's lower edge
    p.fillPath(path, key.kind == ScreenKey::Kind::Text || key.kind == ScreenKey::Kind::Space ? kKey : kFunctionKey);
    p.setPen(kLabel);
    p.drawText(r, Qt::AlignCenter, QString::fromStdString(key.kind == ScreenKey::Kind::Space ? "" : key.label));
  }
  p.restore();
}

}  // namespace kit::render
