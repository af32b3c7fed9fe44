// Text: what the measurer says is where the renderer draws.
#include <gtest/gtest.h>

#include <cmath>

#include "kit/render/tests/RenderTestSupport.h"
#include "kit/ui/Label.h"
#include "kit/ui/TextField.h"

namespace kit::render {
namespace {

using namespace kit::ui;

class TextTest : public testing::RenderTest {
 protected:
  // The leftmost and rightmost columns (in points) with ink in a band of rows.
  static std::pair<double, double> inkColumns(const QImage& img, double top, double bottom, double scale) {
    int lo = -1, hi = -1;
    for (int x = 0; x < img.width(); ++x)
      for (int y = static_cast<int>(top * scale); y < static_cast<int>(bottom * scale) && y < img.height(); ++y)
        if (!same(img.pixelColor(x, y), 255, 255, 255, 40)) {
          if (lo < 0) lo = x;
          hi = x;
          break;
        }
    return {lo / scale, (hi + 1) / scale};
  }
  std::shared_ptr<View> stage(double w, double h) {
    auto v = make<View>(Rect(0, 0, w, h));
    v->backgroundColor = Color::whiteColor();
    return v;
  }
};

TEST_F(TextTest, MeasurerUsesTheDrawingFace) {
  const auto& m = TextMeasurer::current();
  Font f = Font::fontWithName("STHeitiSC-Light", 16);
  EXPECT_DOUBLE_EQ(m.advanceOf(U'中', f), 16) << "an ideograph is one em wide";
  EXPECT_LT(m.advanceOf(U'i', f), 8);
  EXPECT_GT(m.advanceOf(U'W', f), m.advanceOf(U'i', f));
  EXPECT_DOUBLE_EQ(m.widthOfText("中文", Font::systemFontOfSize(16)), 32) << "any name is the same face";
  EXPECT_DOUBLE_EQ(m.lineHeight(f), 16 * kLineHeightFactor);
  EXPECT_GT(m.widthOfText("AB", Font::boldSystemFontOfSize(16)), m.widthOfText("AB", f) - 0.01);
}

TEST_F(TextTest, DrawnTextEndsWhereItWasMeasured) {
  struct Case {
    const char* text;
    TextAlignment alignment;
  } cases[] = {
      {"Hello 世界 123", TextAlignment::Left},
      {"哎呦，当前网络无法连接", TextAlignment::Center},
      {"WWW mmm", TextAlignment::Right},
  };
  for (const auto& c : cases) {
    auto root = stage(300, 40);
    auto label = make<Label>(Rect(0, 0, 300, 40));
    label->font = Font::systemFontOfSize(20);
    label->textAlignment = c.alignment;
    label->setText(c.text);
    root->addSubview(label);
    double w = TextMeasurer::current().widthOfText(c.text, label->font);
    double x0 = c.alignment == TextAlignment::Left ? 0 : c.alignment == TextAlignment::Center ? (300 - w) / 2 : 300 - w;
    QImage img = Renderer::render(*root, 2);
    auto [lo, hi] = inkColumns(img, 0, 40, 2);
    EXPECT_GE(lo, x0 - 0.5) << c.text;
    EXPECT_LE(lo, x0 + 3) << c.text;
    EXPECT_LE(hi, x0 + w + 0.5) << c.text;
    EXPECT_GE(hi, x0 + w - 4) << c.text;
  }
}

TEST_F(TextTest, AttributedRangesKeepTheirColours) {
  auto root = stage(120, 40);
  auto label = make<Label>(Rect(0, 0, 120, 40));
  label->font = Font::systemFontOfSize(30);
  AttributedString s("红绿");
  s.addColor({0, 1}, Color::rgb(255, 0, 0)).addColor({1, 1}, Color::rgb(0, 160, 0));
  label->setAttributedText(s);
  root->addSubview(label);
  QImage img = Renderer::render(*root, 2);
  EXPECT_GT(count(img, QRectF(0, 0, 30, 40), 255, 0, 0, 2), 10);
  EXPECT_EQ(count(img, QRectF(30, 0, 90, 40), 255, 0, 0, 2), 0);
  EXPECT_GT(count(img, QRectF(30, 0, 30, 40), 0, 160, 0, 2), 10);
  EXPECT_EQ(count(img, QRectF(0, 0, 29, 40), 0, 160, 0, 2), 0);
}

TEST_F(TextTest, WrappedLinesFillTheirLineBoxesAndTailIsCut) {
  auto root = stage(100, 200);
  auto label = make<Label>(Rect(0, 0, 100, 200));
  label->font = Font::systemFontOfSize(16);
  label->numberOfLines = 0;
  label->setText("很抱歉，服务器故障，请刷新界面或稍后再试");  // 20 ideographs: 4 lines of 6 and one of 2
  root->addSubview(label);
  auto lines = label->displayedLines();
  ASSERT_EQ(lines.size(), 4u);
  Rect tr = label->textRect();
  double lh = TextMeasurer::current().lineHeight(label->font);
  QImage img = Renderer::render(*root, 2);
  for (size_t i = 0; i < lines.size(); ++i)
    EXPECT_GT(ink(img, QRectF(0, tr.y() + lh * i, 100, lh), Qt::white, 2), 20) << "line " << i;
  EXPECT_EQ(ink(img, QRectF(0, 0, 100, tr.y() - 1), Qt::white, 2), 0);
  EXPECT_EQ(ink(img, QRectF(0, tr.maxY() + 1, 100, 200 - tr.maxY() - 1), Qt::white, 2), 0);

  // One line too narrow for its text: cut with an ellipsis inside the bounds.
  auto narrow = stage(60, 30);
  auto one = make<Label>(Rect(0, 0, 60, 30));
  one->setText("一二三四五六七八");
  one->font = Font::systemFontOfSize(15);
  narrow->addSubview(one);
  QImage cut = Renderer::render(*narrow, 2);
  auto [lo, hi] = inkColumns(cut, 0, 30, 2);
  EXPECT_LE(hi, 60);
  EXPECT_GT(hi, 45);
}

// A label's attributed text is laid out in the text's own fonts: set over
// the whole text, a font smaller than the label's wraps, spaces and fits its
// lines exactly as a plain label in that font does, however large the label's
// own font; a frame measured for the text's lines shows them all, uncut.
TEST_F(TextTest, AttributedTextWrapsInItsOwnFonts) {
  const Font small = Font::systemFontOfSize(14);
  struct Case {
    const char* name;
    std::string text;
    double width;  // 0: as wide as the first line measures
    double height;
  } cases[] = {
      {"two paragraphs", "绑定银行卡使得充值、提现操作\n更加方便快捷", 0, 40},
      {"wrapped by width", "绑定银行卡使得充值、提现操作更加方便快捷", 100, 90},
      {"words and a break", "Bind a card\nto pay faster", 0, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string first = c.text.substr(0, c.text.find('\n'));
    const double width = c.width > 0 ? c.width : std::ceil(TextMeasurer::current().widthOfText(first, small)) + 1;
    auto drawn = [&](bool attributed) {
      auto root = stage(width, c.height);
      auto label = make<Label>(Rect(0, 0, width, c.height));
      label->numberOfLines = 0;
      label->textAlignment = TextAlignment::Center;
      if (attributed) {
        label->font = Font::systemFontOfSize(17);  // the label's own, larger font
        AttributedString s(c.text);
        s.addFont({0, s.length()}, small);
        label->setAttributedText(s);
      } else {
        label->font = small;
        label->setText(c.text);
      }
      root->addSubview(label);
      return std::make_pair(Renderer::render(*root, 2), label->displayedLines());
    };
    const auto [plainImage, plainLines] = drawn(false);
    const auto [attributedImage, attributedLines] = drawn(true);
    EXPECT_GE(plainLines.size(), 2u);
    EXPECT_EQ(attributedLines, plainLines);
    EXPECT_TRUE(attributedImage == plainImage) << "the attributed label is drawn as the plain one";
  }
}

TEST_F(TextTest, ShrunkLabelIsDrawnWholeInsideItsFrame) {
  // A label that shrinks its font to fit draws its whole text at the fitted
  // size: the same pixels as the text drawn at that size with room to spare,
  // and no ink beyond its width. The face is drawn at whole pixel sizes, so
  // a fitted size just below a whole one is drawn at the larger size.
  struct Case {
    const char* text;
    double width;
    double fontSize;
  } cases[] = {
      {"00:00:00", 25.4167, 17},  // the playback bar's clock at a 300-point bar
      {"23:59:59", 25.4167, 17},
      {"00:00:00", 61, 17},
      {"12:34:56", 18, 17},
      {"2026-12-14 00:00", 60, 17},
      {"播放失败 00:09", 40, 15},
      {"Camera 1000001", 33.3, 20},
      {"iiiiiiii", 9.7, 17},
  };
  constexpr double kScale = 2, kHeight = 15;
  for (const auto& c : cases) {
    const std::string name = std::string(c.text) + " at " + std::to_string(c.width);
    auto root = stage(c.width + 60, kHeight);
    auto label = make<Label>(Rect(0, 0, c.width, kHeight));
    label->font = Font::systemFontOfSize(c.fontSize);
    label->adjustsFontSizeToFitWidth = true;
    label->setText(c.text);
    root->addSubview(label);
    const double fitted = label->displayFontSize();
    ASSERT_LT(fitted, c.fontSize) << name << ": the case must shrink";
    EXPECT_LE(TextMeasurer::current().widthOfText(c.text, label->font.withSize(fitted)), c.width + 1e-9) << name;

    auto roomy = stage(c.width + 60, kHeight);
    auto whole = make<Label>(Rect(0, 0, c.width + 60, kHeight));
    whole->font = Font::systemFontOfSize(fitted);
    whole->setText(c.text);
    roomy->addSubview(whole);

    const QImage drawn = Renderer::render(*root, kScale), expected = Renderer::render(*roomy, kScale);
    auto [lo, hi] = inkColumns(drawn, 0, kHeight, kScale);
    EXPECT_GE(lo, 0) << name;
    EXPECT_LE(hi, c.width + 1 / kScale) << name << ": ink past the frame";
    EXPECT_TRUE(drawn == expected) << name << ": drawn text differs from the whole text at size " << fitted
                                   << "; ink " << lo << ".." << hi;
  }
}

TEST_F(TextTest, FieldShowsPlaceholderThenTextThenBullets) {
  auto root = stage(200, 40);
  auto field = make<TextField>(Rect(0, 0, 200, 40));
  field->placeholder = "请输入手机号";
  field->font = Font::systemFontOfSize(16);
  field->textColor = Color::rgb(51, 51, 51);
  root->addSubview(field);
  QImage empty = Renderer::render(*root, 2);
  EXPECT_GT(count(empty, QRectF(0, 0, 200, 40), 178, 178, 178, 2, 1), 10) << "placeholder grey";

  field->setText("138");
  QImage typed = Renderer::render(*root, 2);
  EXPECT_LT(count(typed, QRectF(0, 0, 200, 40), 178, 178, 178, 2, 1), 5) << "only antialiased edges";
  EXPECT_GT(count(typed, QRectF(0, 0, 40, 40), 51, 51, 51, 2), 5);

  field->secureTextEntry = true;
  QImage secure = Renderer::render(*root, 2);
  double bullets = TextMeasurer::current().widthOfText("\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2", field->font);
  auto [lo, hi] = inkColumns(secure, 0, 40, 2);
  EXPECT_LE(hi, bullets + 0.5);
}

}  // namespace
}  // namespace kit::render
