#pragma once
// Fonts: the faces the application's texts are drawn and measured in, and the
// text measurer of the view tree that asks the same font engine.
//
// Every font request of the view tree ("STHeitiSC-Light", the system font, any
// other name) is served by one CJK-capable face (Noto Sans CJK SC by default,
// the setting "render.font_family"), bold when asked. FontBook turns a
// kit::ui::Font into a QFont and keeps its metrics; QtTextMeasurer answers the
// view tree's measuring from them, so the width a screen measures is the width
// the renderer draws. Sizes are in points; drawing happens on 72-dpi images so
// one point is one pixel at scale 1. Lines are kLineHeightFactor x the size
// apart, as on the phone, with the glyphs' em box centred in the line.
// Main thread only (Qt's font engine is not shared between threads here).
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <memory>
#include <string>
#include <unordered_map>

#include "kit/ui/Font.h"
#include "kit/ui/TextMeasurer.h"

namespace kit::render {

// Distance between baselines as a multiple of the font size.
constexpr double kLineHeightFactor = 1.2;
// Images are drawn at 72 dpi so that one point is one pixel at scale 1.
constexpr int kDotsPerMeter72Dpi = 2835;

class FontBook {
 public:
  struct Face {
    QFont font;
    QFontMetricsF metrics;
    double size;
    double lineHeight;
    double baseline;  // from the top of a line box
    std::unordered_map<char32_t, double> advances;
  };

  static FontBook& shared();

  // The family standing for every requested face.
  const std::string& family() const { return family_; }
  const Face& face(const kit::ui::Font& font);
  double advanceOf(char32_t c, const kit::ui::Font& font);
  // A blank 72-dpi image of a size, the surface everything is drawn on.
  static QImage makeImage(int width, int height);

 private:
  FontBook();
  std::string family_;
  QImage reference_;  // the device the metrics are taken on
  std::unordered_map<std::string, std::unique_ptr<Face>> faces_;
};

class QtTextMeasurer : public kit::ui::TextMeasurer {
 public:
  double advanceOf(char32_t c, const kit::ui::Font& font) const override;
  double lineHeight(const kit::ui::Font& font) const override;
};

// Installs QtTextMeasurer as the view tree's measurer (making the GUI first).
void installTextMeasurer();

}  // namespace kit::render
