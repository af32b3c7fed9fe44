/*
 * Computes key frames for an on-screen keyboard and uses the same frames for hit testing and for
 * painting. layout() picks a digit pad or the letter keyboard from the field's type and divides
 * the given area evenly into rows and columns. keyAt() and draw() each call it afresh, so what is
 * drawn and what can be hit agree as long as both get the same size and type. Frames start at the
 * area's own origin; draw() alone moves them to where the area lies.
 */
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
// layout() makes one key of each byte, so these rows must stay ASCII, and a row longer than
// kColumns would start left of the area.
const char* const kRows[] = {"1234567890", "qwertyuiop", "asdfghjkl", "zxcvbnm"};
constexpr int kRowCount = 5;        // four rows of characters and one of space and return
constexpr double kColumns = 10;     // keys across the widest row
constexpr double kWideKeys = 1.5;   // backspace and return, in key widths
}  // namespace

namespace {

// The digit pad: three columns of four rows, the bottom row's left key the
// decimal point, the phone's "+", or nothing.
constexpr int kPadRows = 4, kPadColumns = 3;
const char* const kPadKeys[] = {"1", "2", "3", "4", "5", "6", "7", "8", "9"};

std::vector<ScreenKey> digitPad(Size area, const std::string& extraKey) {
  std::vector<ScreenKey> keys;
  const double rowHeight = area.height / kPadRows, keyWidth = area.width / kPadColumns;
  auto add = [&](ScreenKey::Kind kind, std::string label, int column, int row) {
    // Half the gap is taken off each side of the cell, so neighbouring keys stand kGap apart and
    // outer keys half of that from the edge.
    Rect f(column * keyWidth + ScreenKeyboard::kGap / 2, row * rowHeight + ScreenKeyboard::kGap / 2,
           keyWidth - ScreenKeyboard::kGap, rowHeight - ScreenKeyboard::kGap);
    keys.push_back({kind, std::move(label), f});
  };
  for (int i = 0; i < 9; ++i) add(ScreenKey::Kind::Text, kPadKeys[i], i % kPadColumns, i / kPadColumns);
  // Without an extra key the bottom-left cell stays blank, and a point there hits nothing.
  if (!extraKey.empty()) add(ScreenKey::Kind::Text, extraKey, 0, 3);
  add(ScreenKey::Kind::Text, "0", 1, 3);
  add(ScreenKey::Kind::Backspace, "\xE2\x8C\xAB", 2, 3);  // "⌫"
  return keys;
}

}  // namespace

std::vector<ScreenKey> ScreenKeyboard::layout(Size area, kit::ui::KeyboardType type) {
  using kit::ui::KeyboardType;
  if (type == KeyboardType::NumberPad) return digitPad(area, "");
  if (type == KeyboardType::DecimalPad) return digitPad(area, ".");
  if (type == KeyboardType::PhonePad) return digitPad(area, "+");
  std::vector<ScreenKey> keys;
  const double rowHeight = area.height / kRowCount;
  const double keyWidth = area.width / kColumns;
  auto add = [&](ScreenKey::Kind kind, std::string label, double x, double row, double widthInKeys) {
    Rect f(x + kGap / 2, row * rowHeight + kGap / 2, keyWidth * widthInKeys - kGap, rowHeight - kGap);
    keys.push_back({kind, std::move(label), f});
  };
  for (int row = 0; row < 4; ++row) {
    std::string chars = kRows[row];
    // Centres the row: in an area 400 wide a key cell is 40, so the nine letters of the third row
    // start at 20.
    double x = (area.width - keyWidth * static_cast<double>(chars.size())) / 2;
    // At width 400 the start moves from 60 to 30; the letters end at 310 and backspace at 370,
    // leaving 30 on both sides.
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

// The point is relative to the area's origin, and one in the gap between keys gives nullopt.
std::optional<ScreenKey> ScreenKeyboard::keyAt(Size area, Point p, kit::ui::KeyboardType type) {
  for (const auto& key : layout(area, type))
    if (key.frame.contains(p)) return key;
  return std::nullopt;
}

void ScreenKeyboard::draw(QPainter& p, const Rect& area, kit::ui::KeyboardType type) {
  p.save();
  p.translate(area.x(), area.y());
  p.fillRect(QRectF(0, 0, area.width(), area.height()), kBackground);
  const auto& face = FontBook::shared().face(kit::ui::Font::systemFontOfSize(kKeyFontSize));
  p.setFont(face.font);
  for (const auto& key : layout(area.size, type)) {
    QRectF r(key.frame.x(), key.frame.y(), key.frame.width(), key.frame.height());
    QPainterPath path;
    path.addRoundedRect(r, kKeyRadius, kKeyRadius);
    // Painted before the key itself, which then covers all but a strip one point high.
    p.fillPath(path.translated(0, 1), QColor(0, 0, 0, 60));  // the key's lower edge
    p.fillPath(path, key.kind == ScreenKey::Kind::Text || key.kind == ScreenKey::Kind::Space ? kKey : kFunctionKey);
    p.setPen(kLabel);
    p.drawText(r, Qt::AlignCenter, QString::fromStdString(key.kind == ScreenKey::Kind::Space ? "" : key.label));
  }
  p.restore();
}

}  // namespace kit::render
