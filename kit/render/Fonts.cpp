/*
 * Turns a font request into a Qt face and answers how far a character moves the pen, caching both.
 * face() builds a face on first use and keeps it by size and weight; advanceOf() then fills that
 * face's own table of advances. QtTextMeasurer passes the view tree's questions to the same shared
 * book. The font database needs the GUI application, so the constructor makes that first.
 */
#include "kit/render/Fonts.h"

#include <QFontDatabase>
#include <QStringList>
#include <cstdio>
#include <filesystem>

#include "kit/foundation/Settings.h"
#include "kit/render/Gui.h"

namespace kit::render {

namespace {
const char* const kDefaultFamily = "Noto Sans CJK SC";
// Where Debian's fonts-noto-cjk puts the face, for platforms whose font
// database does not ask fontconfig.
const char* const kFallbackFontFiles[] = {
    "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc",
    "/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc",
};

// Sizes that agree to three decimals share a face: 16 points gives "16.000b" in bold and "16.000r"
// otherwise.
std::string keyOf(const kit::ui::Font& f) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%.3f%c", f.size, f.bold ? 'b' : 'r');
  return buf;
}
}  // namespace

FontBook& FontBook::shared() {
  static FontBook* book = new FontBook();  // lives as long as the process
  return *book;
}

FontBook::FontBook() : reference_(makeImage(1, 1)) {
  ensureGui();
  family_ = kit::Settings::shared().string("render.font_family", kDefaultFamily);
  if (!QFontDatabase::families().contains(QString::fromStdString(family_))) {
    for (const char* file : kFallbackFontFiles)
      if (std::filesystem::exists(file)) QFontDatabase::addApplicationFont(QString::fromUtf8(file));
  }
}

QImage FontBook::makeImage(int width, int height) {
  QImage image(std::max(width, 1), std::max(height, 1), QImage::Format_ARGB32_Premultiplied);
  image.setDotsPerMeterX(kDotsPerMeter72Dpi);
  image.setDotsPerMeterY(kDotsPerMeter72Dpi);
  image.fill(Qt::transparent);
  return image;
}

const FontBook::Face& FontBook::face(const kit::ui::Font& font) {
  std::string key = keyOf(font);
  auto it = faces_.find(key);
  if (it != faces_.end()) return *it->second;
  QFont q(QString::fromStdString(family_));
  // Qt refuses a point size of zero or less, so such a request gets a 1-point face.
  q.setPointSizeF(font.size > 0 ? font.size : 1);
  q.setBold(font.bold);
  // Advances must add up: no kerning, no hinting that depends on the scale.
  q.setKerning(false);
  q.setHintingPreference(QFont::PreferNoHinting);
  q.setStyleStrategy(QFont::PreferAntialias);
  QFontMetricsF m(q, &reference_);
  double lh = font.size * kLineHeightFactor;
  double ascent = m.ascent(), descent = m.descent();
  // Scales the em box to the font size. With size 20, ascent 23.2 and descent 5.8, emAscent is 20
  // x 23.2 / 29 = 16; the line is 24 high, so the baseline lies at 2 + 16 = 18.
  double emAscent = ascent + descent > 0 ? font.size * ascent / (ascent + descent) : font.size * 0.8;
  auto face = std::unique_ptr<Face>(new Face{q, m, font.size, lh, (lh - font.size) / 2 + emAscent, {}});
  return *faces_.emplace(key, std::move(face)).first->second;
}

double FontBook::advanceOf(char32_t c, const kit::ui::Font& font) {
  // The face belongs to this book, so the cast only opens its table of advances for filling.
  auto& f = const_cast<Face&>(face(font));
  auto it = f.advances.find(c);
  if (it != f.advances.end()) return it->second;
  // A line break takes no width, whatever glyph the face may have for it.
  double a = c == U'\n' ? 0 : f.metrics.horizontalAdvance(QString::fromUcs4(&c, 1));
  f.advances.emplace(c, a);
  return a;
}

double QtTextMeasurer::advanceOf(char32_t c, const kit::ui::Font& font) const {
  return FontBook::shared().advanceOf(c, font);
}

double QtTextMeasurer::lineHeight(const kit::ui::Font& font) const { return font.size * kLineHeightFactor; }

void installTextMeasurer() {
  ensureGui();
  kit::ui::TextMeasurer::install(std::make_shared<QtTextMeasurer>());
}

}  // namespace kit::render
