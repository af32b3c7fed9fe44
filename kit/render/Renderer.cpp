/*
 * Paints a tree of views through QPainter, either onto a painter the caller supplies or into a new
 * image that can be saved as PNG. Renderer::draw lays the tree out and hands the root to drawView,
 * which settles opacity and passes on to drawBody; drawBody paints one view and calls drawView for
 * its children, so the two recurse down the tree. Within a view the order is shadow, background,
 * clip, the control's own content, subviews, overlay, border, and later steps cover earlier ones.
 * The control painters are reached through a table matched on the view's class and work in the
 * view's own coordinates, in points. The rectangle called visible travels down beside them in
 * device pixels and is used to skip what cannot show. Pixels and font faces come from the shared
 * Pictures and FontBook objects, and a map from class to table row is kept between calls without a
 * lock.
 */
#include "kit/render/Renderer.h"

#include <QPainterPath>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <typeindex>
#include <unordered_map>

#include "kit/foundation/Clock.h"
#include "kit/render/Fonts.h"
#include "kit/render/HtmlPage.h"
#include "kit/render/Pictures.h"
#include "kit/ui/ActivityIndicatorView.h"
#include "kit/ui/Button.h"
#include "kit/ui/CircularProgressView.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/PageControl.h"
#include "kit/ui/ProgressOverlay.h"
#include "kit/ui/Slider.h"
#include "kit/ui/Switch.h"
#include "kit/ui/TableView.h"
#include "kit/ui/TextField.h"
#include "kit/ui/TextMeasurer.h"
#include "kit/ui/TextView.h"
#include "kit/ui/WebView.h"

namespace kit::render {

using namespace kit::ui;

// Components are clamped first because setRgbF takes values from 0 to 1, so a red of 1.2 becomes
// 1.0 here.
QColor toQColor(const Color& c) {
  QColor q;
  q.setRgbF(std::clamp(c.red, 0.0, 1.0), std::clamp(c.green, 0.0, 1.0), std::clamp(c.blue, 0.0, 1.0),
            std::clamp(c.alpha, 0.0, 1.0));
  return q;
}

namespace {

// Looks of the small controls, in points.
constexpr double kInvisibleAlpha = 0.01;  // below it a view takes no part in drawing
// The progress overlay reserves a square of this size for its spinner and its rings; the
// standalone activity indicator takes its size from its bounds instead.
constexpr double kSpinnerSize = 37;
constexpr std::chrono::milliseconds kSpinnerStep{83};  // a full turn a second
constexpr double kBarIndicatorWidth = 120;
constexpr double kBarIndicatorHeight = 10;
constexpr double kLabelGap = 4;
constexpr double kPlaceholderGrey = 0.7;
constexpr double kDisabledTextAlpha = 0.44;
constexpr double kRoundedFieldRadius = 5;
constexpr double kCaretWidth = 2;
// Taken off both sides of a text view on top of its container inset, so the wrapping width loses
// 10 points.
constexpr double kTextViewLinePadding = 5;
constexpr double kPageDotSize = 7;
constexpr double kSectionIndexWidth = 15;
constexpr double kSectionIndexRowHeight = 14;
constexpr double kSectionIndexFontSize = 11;
constexpr double kSliderThumb = 28;
constexpr double kSliderTrack = 2;
const char* const kEllipsis = "\xE2\x80\xA6";  // "…"
const char* const kSecureBullet = "\xE2\x80\xA2";  // "•"

QRectF q(const Rect& r) { return QRectF(r.x(), r.y(), r.width(), r.height()); }

// The radius is limited to half the shorter side so that opposite corners cannot overlap: radius
// 10 on a 40 x 12 rectangle becomes 6, a capsule. A zero or negative result gives a plain
// rectangle.
QPainterPath shapeOf(const QRectF& r, double radius) {
  QPainterPath path;
  double k = std::min({radius, r.width() / 2, r.height() / 2});
  if (k > 0)
    path.addRoundedRect(r, k, k);
  else
    path.addRect(r);
  return path;
}

// The size of one device pixel in points at the painter's current scale.
double hairline(const QPainter& p) {
  // The length of the transformed x unit vector, which stays right when the painter is rotated. At
  // scale 2 it is 2 and the hairline is 0.5 points; a collapsed transform falls back to 1 to avoid
  // dividing by zero.
  double s = std::hypot(p.transform().m11(), p.transform().m12());
  return s > 0 ? 1.0 / s : 1.0;
}

const TextMeasurer& measurer() { return TextMeasurer::current(); }

// One line of text in one font with its top-left corner at (x, top).
void drawLine(QPainter& p, const std::string& line, const Font& font, const QColor& color, double x, double top) {
  // An empty line returns before the painter's font and pen are touched.
  if (line.empty()) return;
  const auto& face = FontBook::shared().face(font);
  p.setFont(face.font);
  p.setPen(color);
  // drawText places text by its baseline, so the face's baseline offset turns the top edge into
  // the y that Qt expects.
  p.drawText(QPointF(x, top + face.baseline), QString::fromStdString(line));
}

// The line shortened with an ellipsis to fit width, by the break mode;
// widthOf measures a text as the line is drawn.
std::string elide(const std::string& line, const std::function<double(const std::string&)>& widthOf, double width,
                  LineBreakMode mode) {
  // The 0.01 slack keeps rounding in the measured widths from shortening a line that was laid out
  // to fit exactly.
  if (widthOf(line) <= width + 0.01) return line;
  // These modes do not use an ellipsis, so the line comes back whole even though it is too wide;
  // drawLabel relies on its clip rectangle to cut it.
  if (mode == LineBreakMode::Clipping || mode == LineBreakMode::WordWrapping || mode == LineBreakMode::CharWrapping)
    return line;
  // Cutting is done on code points, because cutting the UTF-8 bytes could split a character in
  // two.
  std::u32string u = toUtf32(line);
  std::u32string dots = toUtf32(kEllipsis);
  // What is left for the text once the ellipsis has its share. It can be negative in a very narrow
  // space; the loops below then run out of characters and the result is the ellipsis alone.
  double room = width - widthOf(kEllipsis);
  auto widthOf32 = [&](const std::u32string& s) { return widthOf(fromUtf32(s)); };
  if (mode == LineBreakMode::TruncatingHead) {
    // Drops characters from the front until the remaining end fits, so the end of the text stays
    // readable.
    size_t start = 0;
    while (start < u.size() && widthOf32(u.substr(start)) > room) ++start;
    return fromUtf32(dots + u.substr(start));
  }
  if (mode == LineBreakMode::TruncatingMiddle) {
    // Number of characters kept in total, lowered one at a time until both halves fit together.
    size_t keep = u.size();
    while (keep > 0) {
      // The head gets the extra character when keep is odd: keep 5 gives 3 in front and 2 behind.
      std::u32string head = u.substr(0, (keep + 1) / 2), tail = u.substr(u.size() - keep / 2);
      if (widthOf32(head) + widthOf32(tail) <= room) return fromUtf32(head + dots + tail);
      --keep;
    }
    return kEllipsis;
  }
  // Drops characters from the end, then appends the ellipsis to the longest start that fits.
  size_t n = u.size();
  while (n > 0 && widthOf32(u.substr(0, n)) > room) --n;
  return fromUtf32(u.substr(0, n) + dots);
}

// A line of an attributed text: runs of equal attributes, each in its own font
// and colour, on the base font's baseline. Returns the width drawn.
// The line's runs sit on the baseline of lineFont (the largest font of its
// lines; the base font when none is given).
double drawAttributedLine(QPainter& p, const std::string& line, size_t start16, const AttributedString& text,
                          const Font& base, const QColor& baseColor, const Color& fallback, double x, double top,
                          bool measureOnly, const Font* lineFont = nullptr) {
  // Walks the line in stretches that share font, colour and decoration, measuring each stretch and
  // drawing it in one call. With measureOnly nothing is painted and just the width is returned,
  // which lets a caller align the line before drawing it.
  const auto& m = measurer();
  const Font& high = lineFont ? *lineFont : base;
  double baseline = top + FontBook::shared().face(high).baseline;
  double cx = x;
  std::u32string u = toUtf32(line);
  // Two positions advance together: i counts code points in this line, index16 counts UTF-16 units
  // in the whole attributed text, which is how its ranges are looked up. start16 is therefore the
  // line's offset in that text.
  size_t i = 0, index16 = start16;
  while (i < u.size()) {
    Font f = text.fontAt(index16, base);
    Color c = text.colorAt(index16, fallback);
    // When several decorated runs cover the same position the last one in the list wins, since the
    // loop overwrites the pointer. Runs with neither background, underline nor strikethrough are
    // passed over.
    const AttributedString::Run* decor = nullptr;
    for (const auto& r : text.runs)
      if (r.range.contains(index16) && (r.backgroundColor || r.underline || r.strikethrough)) decor = &r;
    size_t j = i, j16 = index16;
    double w = 0;
    while (j < u.size()) {
      if (!(text.fontAt(j16, base) == f) || !(text.colorAt(j16, fallback) == c)) break;
      const AttributedString::Run* d = nullptr;
      for (const auto& r : text.runs)
        if (r.range.contains(j16) && (r.backgroundColor || r.underline || r.strikethrough)) d = &r;
      // Compared by pointer, so two neighbouring runs with identical decoration are still drawn as
      // separate stretches.
      if (d != decor) break;
      w += m.advanceOf(u[j], f);
      // Characters from 0x10000 up take two UTF-16 units. Counting them as one would shift the
      // attributes of the text after them.
      j16 += u[j] >= 0x10000 ? 2 : 1;
      ++j;
    }
    if (!measureOnly) {
      // Text without a colour of its own reports the fallback and is drawn in baseColor, which
      // carries the caller's changes such as highlighting, dimming or placeholder grey. A run with
      // a different colour keeps that colour as it is.
      QColor color = c == fallback ? baseColor : toQColor(c);
      const auto& face = FontBook::shared().face(f);
      if (decor && decor->backgroundColor)
        p.fillRect(QRectF(cx, top, w, m.lineHeight(high)), toQColor(*decor->backgroundColor));
      p.setFont(face.font);
      p.setPen(color);
      p.drawText(QPointF(cx, baseline), QString::fromStdString(fromUtf32(u.substr(i, j - i))));
      // Decoration thickness follows the font size but is at least 1 point: size 30 gives 2, size
      // 12 gives 1. Underline and strikethrough take the text's colour.
      double t = std::max(1.0, f.size / 15);
      if (decor && decor->underline) p.fillRect(QRectF(cx, baseline + t, w, t), color);
      if (decor && decor->strikethrough) p.fillRect(QRectF(cx, baseline - f.size * 0.3, w, t), color);
    }
    // The pen position moves on by the summed advances, in the measuring pass as well, so both
    // passes agree on where the next stretch starts.
    cx += w;
    i = j;
    index16 = j16;
  }
  return cx - x;
}

// Draws the lines the label has already wrapped, shortening a line where the label is limited to
// one line or the text is cut off, and aligning each line by the width of what is finally shown.
void drawLabel(QPainter& p, const Label& l) {
  auto lines = l.shownLines();
  if (lines.empty()) return;
  const auto& m = measurer();
  // The font at the size the label settled on for display, which can differ from the size in its
  // font property.
  Font f = l.font.withSize(l.displayFontSize());
  const Font high = l.lineFont();
  const auto fontAt = l.fontAt(f);
  Rect tr = l.textRect();
  Rect b = l.bounds();
  double lh = l.lineHeight();
  QColor color = toQColor(l.highlighted ? l.highlightedTextColor : l.textColor);
  // Multiplies the colour's own alpha, so half-transparent text at 0.5 drops to 0.22 when the
  // label is disabled.
  if (!l.enabled) color.setAlphaF(color.alphaF() * kDisabledTextAlpha);
  // The last line shown gets the ellipsis when the text goes on beyond it.
  const bool cut = l.numberOfLines != 1 && l.wrappedLines().size() > lines.size();
  const auto& attributed = l.attributedText();
  p.save();
  // Text never runs past the label's width (glyphs may reach a little above
  // or below a tight frame, as on the phone).
  p.setClipRect(QRectF(b.x(), b.y() - lh, b.width(), b.height() + 2 * lh), Qt::IntersectClip);
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i].text;
    const size_t start16 = lines[i].start16;
    // Measures with the font in force at each position from start16 on, so mixed fonts in an
    // attributed text are counted as they will be drawn.
    auto widthOf = [&](const std::string& t) { return m.widthOfText(t, start16, fontAt); };
    bool last = i + 1 == lines.size();
    LineBreakMode mode = l.lineBreakMode;
    if (last && cut && (mode == LineBreakMode::WordWrapping || mode == LineBreakMode::CharWrapping))
      mode = LineBreakMode::Clipping;
    std::string shown = line;
    if (l.numberOfLines == 1 || (last && cut)) {
      // The wrapped line may fit by itself yet have no room for the ellipsis. Appending it first
      // makes the text too wide, so elide drops the appended one together with as many characters
      // as needed and puts a single ellipsis back.
      if (last && cut && mode == LineBreakMode::TruncatingTail && widthOf(line + kEllipsis) > b.width() + 0.01) {
        shown = elide(line + kEllipsis, widthOf, b.width(), mode);
      } else if (last && cut && mode == LineBreakMode::TruncatingTail) {
        // Here the line and the ellipsis fit together. Calling elide on the bare line would return
        // it unchanged, with no sign that more text follows.
        shown = line + kEllipsis;
      } else {
        shown = elide(line, widthOf, b.width(), mode);
      }
    }
    double top = tr.y() + lh * static_cast<double>(i);
    double lw = widthOf(shown);
    double x = 0;
    if (l.textAlignment == TextAlignment::Center) x = (b.width() - lw) / 2;
    if (l.textAlignment == TextAlignment::Right) x = b.width() - lw;
    // A line wider than the label starts at the left edge whatever its alignment; centring it
    // would give a negative x and clip its beginning.
    if (lw > b.width()) x = 0;
    if (attributed)
      drawAttributedLine(p, shown, start16, *attributed, f, color, l.textColor, x, top, false, &high);
    else
      drawLine(p, shown, f, color, x, top);
  }
  p.restore();
}

// A resizable picture: the corners keep their size, the edges stretch along
// one axis and the middle along both.
void drawStretched(QPainter& p, const Image& image, const QRectF& r) {
  // Divides the picture and the target with the same cap sizes into a 3 x 3 grid and draws tile by
  // tile. A 20 point wide picture with left and right caps of 5, drawn 100 points wide, keeps both
  // ends at 5 and stretches its middle 10 points to 90.
  const EdgeInsets& c = image.capInsets;
  Size s = image.size();
  double k = std::hypot(p.transform().m11(), p.transform().m12());
  // The picture is requested at its natural size times the painter's scale, not at the target
  // size, so the caps are not stretched in the source.
  const QImage* px = Pictures::shared().pixelsFor(image, std::max(1, static_cast<int>(std::lround(s.width * k))),
                                                  std::max(1, static_cast<int>(std::lround(s.height * k))));
  if (!px || s.width <= 0 || s.height <= 0) return;
  // Pixels per point of the picture actually returned, which turns the cut positions from points
  // into source pixels.
  double fx = px->width() / s.width, fy = px->height() / s.height;
  double xs[4] = {0, c.left, s.width - c.right, s.width}, ys[4] = {0, c.top, s.height - c.bottom, s.height};
  double xd[4] = {r.left(), r.left() + c.left, r.right() - c.right, r.right()};
  double yd[4] = {r.top(), r.top() + c.top, r.bottom() - c.bottom, r.bottom()};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      QRectF source(xs[i] * fx, ys[j] * fy, (xs[i + 1] - xs[i]) * fx, (ys[j + 1] - ys[j]) * fy);
      QRectF target(xd[i], yd[j], xd[i + 1] - xd[i], yd[j + 1] - yd[j]);
      // Tiles without area are skipped: caps of zero, or caps that together fill or exceed the
      // target, leave nothing to stretch between them.
      if (source.width() > 0 && source.height() > 0 && target.width() > 0 && target.height() > 0)
        p.drawImage(target, *px, source);
    }
}

void drawPicture(QPainter& p, const Image& image, const QRectF& r) {
  if (r.isEmpty()) return;
  const EdgeInsets& caps = image.capInsets;
  if (caps.top > 0 || caps.left > 0 || caps.bottom > 0 || caps.right > 0) {
    drawStretched(p, image, r);
    return;
  }
  // Pixels are requested at the size covered on the device, so a 50 x 50 point picture at scale 2
  // is fetched as 100 x 100. The lower limit of 1 keeps a tiny picture from asking for a
  // zero-sized image.
  QRectF device = p.transform().mapRect(r);
  int w = std::max(1, static_cast<int>(std::lround(device.width())));
  int h = std::max(1, static_cast<int>(std::lround(device.height())));
  // A picture without pixels comes back as nullptr and leaves its place unpainted.
  if (const QImage* px = Pictures::shared().pixelsFor(image, w, h)) p.drawImage(r, *px);
}

void drawImageView(QPainter& p, const ImageView& v) {
  // The highlighted picture replaces the normal one just when the view has one; while the view
  // animates, the first animation picture takes precedence over both.
  std::shared_ptr<Image> img = v.highlighted && v.highlightedImage ? v.highlightedImage : v.image;
  if (v.isAnimating() && !v.animationImages.empty()) img = v.animationImages.front();
  if (img) drawPicture(p, *img, q(v.imageRect()));
}

void drawTextField(QPainter& p, const TextField& t) {
  const auto& m = measurer();
  QRectF b = q(t.bounds());
  // left and right add up what the side views and the clear button occupy. They must be complete
  // before the text area is computed below, because that area is also the clip for text and caret.
  double left = t.borderInset(), right = t.borderInset();
  if (t.leftView && !t.leftView->hidden) left += t.leftView->frame().maxX();
  // The right view takes everything from its left edge to the field's right edge, including a
  // margin outside it.
  if (t.rightView && !t.rightView->hidden) right += b.width() - t.rightView->frame().x();
  switch (t.borderStyle) {
    case TextBorderStyle::RoundedRect: {
      double hl = hairline(p);
      // Moved inwards by half the line width so that the stroke lies wholly inside the field.
      QPainterPath path = shapeOf(b.adjusted(hl / 2, hl / 2, -hl / 2, -hl / 2), kRoundedFieldRadius);
      p.fillPath(path, Qt::white);
      p.setPen(QPen(QColor(204, 204, 204), hl));
      p.drawPath(path);
      break;
    }
    case TextBorderStyle::Line:
    case TextBorderStyle::Bezel:
      p.setPen(QPen(Qt::black, 1));
      p.drawRect(b.adjusted(0.5, 0.5, -0.5, -0.5));
      break;
    case TextBorderStyle::None: break;
  }
  if (Rect slot = t.clearButtonRect(); !slot.isEmpty()) {
    // A grey disc with a white cross in the middle of its slot (where a tap clears).
    constexpr double size = TextField::kClearButtonSize;
    QPointF c = q(slot).center();
    QRectF disc(c.x() - size / 2, c.y() - size / 2, size, size);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(178, 178, 178));
    p.drawEllipse(disc);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Qt::white, 1.5, Qt::SolidLine, Qt::RoundCap));
    double a = size * 0.22;
    p.drawLine(disc.center() + QPointF(-a, -a), disc.center() + QPointF(a, a));
    p.drawLine(disc.center() + QPointF(-a, a), disc.center() + QPointF(a, -a));
    right += slot.width();
  }
  QRectF area(b.x() + left, b.y(), std::max(0.0, b.width() - left - right), b.height());
  std::string text = t.text();
  if (t.secureTextEntry) {
    std::string bullets;
    // One bullet per UTF-16 unit rather than per character. The bullet is itself a single unit, so
    // the marked range and the caret location, which count those units, still point to the right
    // place: a character of two units shows as two bullets.
    for (size_t i = 0, n = utf16Length(text); i < n; ++i) bullets += kSecureBullet;
    text = bullets;
  }
  double lh = m.lineHeight(t.font);
  double top = area.y() + (area.height() - lh) / 2;
  p.save();
  p.setClipRect(area, Qt::IntersectClip);
  // Left edge for content of width w by the field's alignment. Text, placeholder and caret share
  // it so that they line up.
  auto xFor = [&](double w) {
    if (t.textAlignment == TextAlignment::Center) return area.x() + (area.width() - w) / 2;
    if (t.textAlignment == TextAlignment::Right) return area.right() - w;
    return area.x();
  };
  QColor color = toQColor(t.textColor);
  if (!t.enabled()) color.setAlphaF(color.alphaF() * kDisabledTextAlpha);
  double textX = xFor(m.widthOfText(text, t.font));
  if (!text.empty()) {
    drawLine(p, text, t.font, color, textX, top);
    if (auto marked = t.markedTextRange()) {
      // Underlines text still being composed: the width before the marked range gives the start,
      // the width of the range its length.
      double x0 = textX + m.widthOfText(substringUtf16(text, {0, marked->location}), t.font);
      double w = m.widthOfText(substringUtf16(text, *marked), t.font);
      p.fillRect(QRectF(x0, top + lh - 1, w, 1), color);
    }
  } else if (t.attributedPlaceholder) {
    // A measuring pass, needed because centred and right-aligned placeholders must know their
    // width before they can be placed.
    double w = drawAttributedLine(p, t.attributedPlaceholder->string, 0, *t.attributedPlaceholder, t.font, color,
                                  t.textColor, 0, top, true);
    drawAttributedLine(p, t.attributedPlaceholder->string, 0, *t.attributedPlaceholder, t.font,
                       QColor::fromRgbF(kPlaceholderGrey, kPlaceholderGrey, kPlaceholderGrey), t.textColor, xFor(w),
                       top, false);
  } else if (!t.placeholder.empty()) {
    drawLine(p, t.placeholder, t.font, QColor::fromRgbF(kPlaceholderGrey, kPlaceholderGrey, kPlaceholderGrey),
             xFor(m.widthOfText(t.placeholder, t.font)), top);
  }
  if (t.isEditing()) {
    // The caret stands after the text before the selection's start. In an empty field textX is the
    // alignment position for width zero, so a centred field shows its caret in the middle.
    double caret = textX + m.widthOfText(substringUtf16(text, {0, t.selectedRange().location}), t.font);
    p.fillRect(QRectF(caret, top, kCaretWidth, lh), toQColor(t.tintColor));
  }
  p.restore();
}

// Wraps the whole text to the width left inside insets and padding and draws it line by line from
// the top. Positions are in the view's content coordinates; the shift by the bounds origin has
// already been applied by drawBody or Renderer::draw.
void drawTextView(QPainter& p, const TextView& t) {
  const auto& m = measurer();
  double width = t.bounds().width() - t.textContainerInset.left - t.textContainerInset.right - 2 * kTextViewLinePadding;
  if (width <= 0) return;
  double lh = m.lineHeight(t.font);
  double top = t.textContainerInset.top;
  QColor color = toQColor(t.textColor);
  std::string text = t.text();
  for (const auto& line : m.wrapText(text, t.font, width, LineBreakMode::WordWrapping)) {
    double w = m.widthOfText(line, t.font);
    double x = t.textContainerInset.left + kTextViewLinePadding;
    if (t.textAlignment == TextAlignment::Center) x += (width - w) / 2;
    if (t.textAlignment == TextAlignment::Right) x += width - w;
    drawLine(p, line, t.font, color, x, top);
    top += lh;
  }
}

// Twelve spokes fading round the circle, as the phone's spinner; it turns one
// spoke every kSpinnerStep of the kit clock, so a live window shows it running.
void drawSpinner(QPainter& p, QPointF centre, double size, const QColor& color) {
  auto since = kit::Clock::steadyNow().time_since_epoch();
  // The whole number of steps since the clock's epoch. The angle depends on the clock alone, so
  // spinners drawn at the same moment are in the same position and no state is kept between
  // frames.
  auto step = std::chrono::duration_cast<std::chrono::milliseconds>(since).count() / kSpinnerStep.count();
  p.save();
  p.translate(centre);
  p.rotate(30.0 * static_cast<double>(step % 12));
  double r0 = size * 0.25, r1 = size * 0.48, w = size * 0.09;
  for (int i = 0; i < 12; ++i) {
    QColor c = color;
    // The first spoke has full strength and the last, with i = 11, has 0.25 + 0.75 / 12 = 0.3125
    // of it. Stepping backwards by 30 degrees makes the fading tail trail the direction of
    // rotation.
    c.setAlphaF(color.alphaF() * (0.25 + 0.75 * (12 - i) / 12.0));
    p.setPen(QPen(c, w, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(0, -r0), QPointF(0, -r1));
    p.rotate(-30);
  }
  p.restore();
}

void drawRing(QPainter& p, const QRectF& r, double progress, const QColor& track, const QColor& bar, double width,
              bool pie) {
  // Half the pen width is taken off each side so the stroke's outer edge touches r instead of
  // crossing it.
  QRectF in = r.adjusted(width / 2, width / 2, -width / 2, -width / 2);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(track, width));
  p.drawEllipse(in);
  // Qt counts angles in sixteenths of a degree, anticlockwise when positive. Starting at 90 * 16,
  // the top, a negative span fills clockwise: progress 0.25 gives -1440, a quarter turn.
  int span = -static_cast<int>(std::lround(std::clamp(progress, 0.0, 1.0) * 360 * 16));
  if (pie) {
    p.setPen(Qt::NoPen);
    p.setBrush(bar);
    // The pie is inset by two further pen widths, which leaves a gap between it and the outline.
    p.drawPie(in.adjusted(width * 2, width * 2, -width * 2, -width * 2), 90 * 16, span);
    p.setBrush(Qt::NoBrush);
  } else {
    p.setPen(QPen(bar, width, Qt::SolidLine, Qt::FlatCap));
    p.drawArc(in, 90 * 16, span);
  }
}

// Works in two passes: it measures indicator, label and details to size and place the bezel, then
// draws them from the top down with the same sizes. A part that is absent has height 0 and brings
// no gap with it.
void drawOverlay(QPainter& p, ProgressOverlay& o) {
  const auto& m = measurer();
  QRectF b = q(o.bounds());
  if (o.dimBackground) p.fillRect(b, QColor(0, 0, 0, 80));
  Size indicator{0, 0};
  switch (o.mode) {
    case ProgressOverlayMode::Indeterminate:
    case ProgressOverlayMode::Determinate:
    case ProgressOverlayMode::AnnularDeterminate: indicator = {kSpinnerSize, kSpinnerSize}; break;
    case ProgressOverlayMode::DeterminateHorizontalBar: indicator = {kBarIndicatorWidth, kBarIndicatorHeight}; break;
    case ProgressOverlayMode::CustomView:
      if (o.customView) indicator = o.customView->bounds().size;
      break;
    case ProgressOverlayMode::Text: break;
  }
  // Four margins are reserved: two inside the bezel beside the text and two outside it.
  double maxWidth = b.width() - 4 * o.margin;
  Size label = o.labelText.empty() ? Size{0, 0} : m.sizeOfText(o.labelText, o.labelFont);
  label.width = std::min(label.width, maxWidth);
  Size details = o.detailsLabelText.empty()
                     ? Size{0, 0}
                     : m.sizeOfText(o.detailsLabelText, o.detailsLabelFont, maxWidth, LineBreakMode::WordWrapping);
  // Indicator, label and details stacked with a gap between those present.
  double gapAfterIndicator = indicator.height > 0 && label.height > 0 ? kLabelGap : 0;
  // With a 37 point spinner, a 20 point high label, no details and a margin of 20, content is 37 +
  // 4 + 20 = 61 and the bezel is 101 high.
  double gapBeforeDetails = details.height > 0 && (indicator.height > 0 || label.height > 0) ? kLabelGap : 0;
  double content = indicator.height + gapAfterIndicator + label.height + gapBeforeDetails + details.height;
  double w = std::max({indicator.width, label.width, details.width}) + 2 * o.margin;
  double h = content + 2 * o.margin;
  if (o.square) w = h = std::max(w, h);
  QRectF bezel(b.center().x() - w / 2 + o.xOffset, b.center().y() - h / 2 + o.yOffset, w, h);
  p.fillPath(shapeOf(bezel, o.cornerRadiusOfBezel), toQColor(o.bezelColor));
  QColor fg = toQColor(o.labelColor);
  // Centres the stack instead of starting at the margin, because a square bezel may be taller than
  // its content needs.
  double y = bezel.y() + (h - content) / 2;
  QRectF ind(bezel.center().x() - indicator.width / 2, y, indicator.width, indicator.height);
  switch (o.mode) {
    case ProgressOverlayMode::Indeterminate: drawSpinner(p, ind.center(), kSpinnerSize, fg); break;
    case ProgressOverlayMode::Determinate: {
      QColor track = fg;
      drawRing(p, ind, o.progress, track, fg, 2, true);
      break;
    }
    case ProgressOverlayMode::AnnularDeterminate: {
      QColor track = fg;
      track.setAlphaF(0.1);
      drawRing(p, ind, o.progress, track, fg, 3, false);
      break;
    }
    case ProgressOverlayMode::DeterminateHorizontalBar: {
      p.setPen(QPen(fg, 2));
      p.setBrush(Qt::NoBrush);
      p.drawRoundedRect(ind, ind.height() / 2, ind.height() / 2);
      QRectF fill = ind.adjusted(2, 2, -2, -2);
      // The fill area lies 2 points inside the outline, 116 x 6 for the 120 x 10 bar, and is
      // narrowed by progress: 0.5 gives 58 points.
      fill.setWidth(fill.width() * std::clamp(o.progress, 0.0, 1.0));
      p.setPen(Qt::NoPen);
      p.setBrush(fg);
      p.drawRoundedRect(fill, fill.height() / 2, fill.height() / 2);
      p.setBrush(Qt::NoBrush);
      break;
    }
    case ProgressOverlayMode::CustomView:
      if (o.customView) {
        p.save();
        // Renderer::draw puts the view's bounds origin at the painter's origin, so moving to the
        // indicator's corner is enough to place the custom view. That call also lays the view out
        // first.
        p.translate(ind.topLeft());
        Renderer::draw(*o.customView, p);
        p.restore();
      }
      break;
    case ProgressOverlayMode::Text: break;
  }
  y += indicator.height + gapAfterIndicator;
  if (label.height > 0) {
    // The label was measured without a width limit, so a long one is shortened here to the same
    // maxWidth its measured width was capped to.
    std::string text = elide(
        o.labelText, [&](const std::string& t) { return m.widthOfText(t, o.labelFont); }, maxWidth,
        LineBreakMode::TruncatingTail);
    drawLine(p, text, o.labelFont, fg, bezel.center().x() - label.width / 2, y);
    y += label.height;
  }
  y += gapBeforeDetails;
  if (details.height > 0) {
    double lh = m.lineHeight(o.detailsLabelFont);
    for (const auto& line : m.wrapText(o.detailsLabelText, o.detailsLabelFont, maxWidth, LineBreakMode::WordWrapping)) {
      double lw = m.widthOfText(line, o.detailsLabelFont);
      drawLine(p, line, o.detailsLabelFont, fg, bezel.center().x() - lw / 2, y);
      y += lh;
    }
  }
}

void drawSwitch(QPainter& p, const Switch& s) {
  QRectF b = q(s.bounds());
  // The track keeps its standard height, centred in the bounds, and is narrowed when the view is
  // narrower than a standard switch.
  QRectF track(b.x(), b.y() + (b.height() - Switch::kSize.height) / 2, std::min(b.width(), Switch::kSize.width),
               Switch::kSize.height);
  double r = track.height() / 2;
  if (s.isOn()) {
    p.fillPath(shapeOf(track, r), toQColor(s.onTintColor));
  } else {
    p.fillPath(shapeOf(track, r), Qt::white);
    p.setPen(QPen(QColor(229, 229, 229), 1.5));
    p.drawPath(shapeOf(track.adjusted(0.75, 0.75, -0.75, -0.75), r));
  }
  // The thumb leaves 2 points free above, below and at the end it rests against.
  double d = track.height() - 4;
  QRectF thumb(s.isOn() ? track.right() - 2 - d : track.x() + 2, track.y() + 2, d, d);
  p.setPen(QPen(QColor(0, 0, 0, 40), 0.5));
  p.setBrush(toQColor(s.thumbTintColor));
  p.drawEllipse(thumb);
  p.setBrush(Qt::NoBrush);
}

void drawSlider(QPainter& p, const Slider& s) {
  QRectF b = q(s.bounds());
  double span = s.maximumValue - s.minimumValue;
  // Position of the value within its range. An empty or reversed range gives 0, which avoids
  // dividing by zero and puts the thumb at the left end.
  double k = span > 0 ? std::clamp((s.value() - s.minimumValue) / span, 0.0, 1.0) : 0;
  // The thumb's centre travels between points half a thumb in from each end, so the thumb stays
  // inside the bounds. A slider 128 points wide runs from 14 to 114, and its middle value lies at
  // 64.
  double x0 = b.x() + kSliderThumb / 2, x1 = b.right() - kSliderThumb / 2;
  double cx = x0 + (x1 - x0) * k, cy = b.center().y();
  p.fillRect(QRectF(x0, cy - kSliderTrack / 2, cx - x0, kSliderTrack), toQColor(s.minimumTrackTintColor));
  p.fillRect(QRectF(cx, cy - kSliderTrack / 2, x1 - cx, kSliderTrack), toQColor(s.maximumTrackTintColor));
  QRectF thumb(cx - kSliderThumb / 2, cy - kSliderThumb / 2, kSliderThumb, kSliderThumb);
  if (s.thumbImage) {
    drawPicture(p, *s.thumbImage, thumb);
    return;
  }
  p.setPen(QPen(QColor(0, 0, 0, 50), 0.5));
  p.setBrush(Qt::white);
  p.drawEllipse(thumb);
  p.setBrush(Qt::NoBrush);
}

void drawPageControl(QPainter& p, const PageControl& c) {
  if (!c.isShown()) return;
  QRectF b = q(c.bounds());
  long n = c.numberOfPages();
  double total = PageControl::kDotSpacing * static_cast<double>(n);
  // Each dot is centred in a cell of kDotSpacing and the row of cells is centred in the view, so
  // with three pages the middle dot sits exactly at the centre.
  double x = b.center().x() - total / 2 + (PageControl::kDotSpacing - kPageDotSize) / 2;
  p.setPen(Qt::NoPen);
  for (long i = 0; i < n; ++i) {
    p.setBrush(toQColor(i == c.currentPage() ? c.currentPageIndicatorTintColor : c.pageIndicatorTintColor));
    p.drawEllipse(QRectF(x + PageControl::kDotSpacing * static_cast<double>(i), b.center().y() - kPageDotSize / 2,
                         kPageDotSize, kPageDotSize));
  }
  p.setBrush(Qt::NoBrush);
}

// Runs as an overlay, after the cells have been painted, so a cell's background cannot cover its
// line. The line is one device pixel high and lies inside the cell's bottom edge; insets that
// leave no width suppress it.
void drawTableSeparators(QPainter& p, const TableView& t) {
  if (t.separatorStyle == TableViewCellSeparatorStyle::None) return;
  double hl = hairline(p);
  QColor color = toQColor(t.separatorColor);
  for (const auto& sub : t.subviews()) {
    auto* cell = dynamic_cast<const TableViewCell*>(sub.get());
    if (!cell || cell->hidden) continue;
    Rect f = cell->frame();
    double x0 = f.x() + cell->separatorInset.left, x1 = f.maxX() - cell->separatorInset.right;
    if (x1 > x0) p.fillRect(QRectF(x0, f.maxY() - hl, x1 - x0, hl), color);
  }
}

// The section index: the titles in a column at the right edge of the visible
// part, centred vertically, over the rows.
void drawSectionIndex(QPainter& p, TableView& t) {
  const auto& titles = t.sectionIndexTitles();
  long n = static_cast<long>(titles.size());
  if (n == 0) return;
  long rows = 0;
  // Rows are counted over all sections, since the index appears just when the whole table reaches
  // the minimum row count.
  for (long sct = 0, count = t.numberOfSections(); sct < count; ++sct) rows += t.numberOfRowsInSection(sct);
  if (rows < t.sectionIndexMinimumDisplayRowCount) return;
  Rect b = t.bounds();
  double h = kSectionIndexRowHeight * static_cast<double>(n);
  QRectF column(b.maxX() - kSectionIndexWidth, b.y(), kSectionIndexWidth, b.height());
  if (!t.sectionIndexBackgroundColor.isClear()) p.fillRect(column, toQColor(t.sectionIndexBackgroundColor));
  Font f = Font::boldSystemFontOfSize(kSectionIndexFontSize);
  const auto& m = measurer();
  // Twenty-six titles take 26 * 14 = 364 points, so in a table 480 points high the column starts
  // 58 below the top of the bounds. More titles than fit give a negative offset and spill evenly
  // at both ends.
  double top = b.y() + (b.height() - h) / 2;
  for (long i = 0; i < n; ++i) {
    const std::string& title = titles[static_cast<size_t>(i)];
    double w = m.widthOfText(title, f);
    drawLine(p, title, f, toQColor(t.sectionIndexColor), column.center().x() - w / 2,
             top + kSectionIndexRowHeight * static_cast<double>(i) + (kSectionIndexRowHeight - m.lineHeight(f)) / 2);
  }
}

void drawShadow(QPainter& p, const View& v, const QPainterPath& shape) {
  QColor c = toQColor(v.shadowColor);
  double total = std::clamp(v.shadowOpacity, 0.0, 1.0) * c.alphaF();
  if (total <= 0) return;
  // One ring per point of radius, and at least one.
  int steps = std::max(1, static_cast<int>(std::ceil(v.shadowRadius)));
  p.save();
  p.translate(v.shadowOffset.width, v.shadowOffset.height);
  // Rings from wide and faint to narrow: a cheap blur of the shape's edge.
  for (int i = 0; i < steps; ++i) {
    // Radius 3 gives rings reaching 3, 2 and 1 points beyond the edge. The stroke is twice as wide
    // because half of it falls inside the shape.
    double grow = v.shadowRadius * static_cast<double>(steps - i) / steps;
    QColor layer = c;
    layer.setAlphaF(std::min(1.0, total / steps * 1.6));
    QPainterPathStroker stroker;
    stroker.setWidth(2 * grow);
    stroker.setJoinStyle(Qt::RoundJoin);
    // Each ring is united with the shape, so the layers overlap and the shadow grows denser
    // towards the edge.
    p.fillPath(stroker.createStroke(shape).united(shape), layer);
  }
  p.fillPath(shape, [&] {
    QColor core = c;
    core.setAlphaF(total);
    return core;
  }());
  p.restore();
}

// The web view's page (laid out by the page loader) across the view's width,
// scrolled with the page's scroll view. A page no loader made is not drawn.
void drawWebView(QPainter& p, const WebView& w) {
  // The cast succeeds for pages of the loader's kind; another page, or none, leaves the web view
  // with its background.
  auto* page = dynamic_cast<HtmlPage*>(w.page().get());
  if (!page) return;
  Rect b = w.bounds();
  Point offset = w.scrollView() ? w.scrollView()->contentOffset() : Point{};
  p.save();
  p.setClipRect(q(b), Qt::IntersectClip);
  // Moves the page's origin up and left by the scroll offset. The rectangle passed to draw is the
  // part now showing, in the page's own coordinates.
  p.translate(b.x() - offset.x, b.y() - offset.y);
  page->draw(p, QRectF(offset.x, offset.y, b.width(), b.height()));
  p.restore();
}

void drawButton(QPainter& p, Button& b) {
  if (auto bg = b.currentBackgroundImage()) drawPicture(p, *bg, q(b.bounds()));
}

void drawActivityIndicator(QPainter& p, ActivityIndicatorView& spinner) {
  // A stopped spinner disappears only when it is set to hide; otherwise it is still drawn.
  if (!spinner.isAnimating() && spinner.hidesWhenStopped()) return;
  QColor color =
      spinner.style == ActivityIndicatorViewStyle::Gray ? QColor(128, 128, 128) : toQColor(spinner.color);
  Rect b = spinner.bounds();
  double size = std::min(b.width(), b.height());
  // Bounds without area fall back to a 20 point spinner around their centre.
  drawSpinner(p, q(b).center(), size > 0 ? size : 20, color);
}

void drawCircularProgress(QPainter& p, CircularProgressView& ring) {
  Rect b = ring.bounds();
  double d = std::min(b.width(), b.height());
  QRectF r(b.midX() - d / 2, b.midY() - d / 2, d, d);
  drawRing(p, r, ring.progress(), toQColor(ring.trackTintColor), toQColor(ring.progressTintColor), ring.lineWidth,
           false);
}

// Gives the member call the shape of the other painters, so self-drawing views can have a row in
// the table.
void drawSelf(QPainter& p, SelfDrawing& v) { v.drawContent(p); }

void drawTableOverlay(QPainter& p, TableView& t) {
  drawTableSeparators(p, t);
  drawSectionIndex(p, t);
}

// The painters of the controls: what a kind of view draws over its background
// and under its subviews (content), and over its subviews (overlay). A view
// takes the first row whose kind it is, so a subclass is drawn as its nearest
// listed base; views of no listed kind draw only their background and border.
struct Painter {
  using Paint = void (*)(QPainter&, View&);
  bool (*matches)(View&);
  // Either function may be nullptr when a kind draws nothing at that stage; drawBody checks before
  // calling.
  Paint content;
  Paint overlay;
};

template <class T>
bool isA(View& v) {
  return dynamic_cast<T*>(&v) != nullptr;
}

// F takes the view as its own kind (const or not).
template <class T, auto F>
void paintAs(QPainter& p, View& v) {
  // The reference cast throws std::bad_cast on a mismatch, so this may be called just for a view
  // that the same row's matches accepted.
  F(p, dynamic_cast<T&>(v));
}

template <class T, auto F>
constexpr Painter contentPainter() {
  return {isA<T>, paintAs<T, F>, nullptr};
}

// Order matters where a view fits several rows. SelfDrawing stands first, so a self-drawing
// subclass of a listed control is painted by its own drawContent and not by the control's painter.
const Painter kPainters[] = {
    contentPainter<SelfDrawing, drawSelf>(),
    contentPainter<Label, drawLabel>(),
    contentPainter<ImageView, drawImageView>(),
    contentPainter<Button, drawButton>(),
    contentPainter<TextField, drawTextField>(),
    contentPainter<TextView, drawTextView>(),
    contentPainter<ProgressOverlay, drawOverlay>(),
    contentPainter<ActivityIndicatorView, drawActivityIndicator>(),
    contentPainter<CircularProgressView, drawCircularProgress>(),
    contentPainter<Switch, drawSwitch>(),
    contentPainter<Slider, drawSlider>(),
    contentPainter<PageControl, drawPageControl>(),
    contentPainter<WebView, drawWebView>(),
    {isA<TableView>, nullptr, paintAs<TableView, drawTableOverlay>},
};

// The painter of a view's class, found once per class (nullptr: none).
const Painter* painterFor(View& v) {
  static std::unordered_map<std::type_index, const Painter*> byClass;  // main thread only
  // Keyed by the object's actual class. A class without a painter is stored as nullptr, so its
  // failed search is not repeated either. This holds as long as matches depends on the class alone
  // and not on a view's state.
  auto [it, added] = byClass.try_emplace(std::type_index(typeid(v)), nullptr);
  if (added) {
    for (const auto& row : kPainters)
      if (row.matches(v)) {
        it->second = &row;
        break;
      }
  }
  return it->second;
}

// Declared ahead because drawBody calls it for the children while it calls drawBody itself.
// visible is in pixels of the painter's device, not in the view's coordinates.
void drawView(View& v, QPainter& p, const QRectF& visible, double shownAlpha);

// The view itself and its subtree at the given opacity.
void drawBody(View& v, QPainter& p, const QRectF& visible, double alpha) {
  QRectF b = q(v.bounds());
  QRectF onDevice = p.transform().mapRect(b);
  // A shadow reaches beyond the bounds, so a view that has one is drawn even when its bounds lie
  // outside the visible part. A clear background casts none.
  bool hasShadow = v.shadowOpacity > 0 && !v.backgroundColor.isClear();
  if (!hasShadow && !onDevice.intersects(visible)) {
    // Subviews may still stick out of a view that does not clip.
    if (v.clipsToBounds || v.subviews().empty()) return;
  }
  p.save();
  // Multiplied with the opacity already set, so it adds to that of the surrounding drawing instead
  // of replacing it.
  p.setOpacity(p.opacity() * alpha);
  QPainterPath shape = shapeOf(b, v.cornerRadius);
  // Shadow and background are painted before the clip is set; the clip would cut the shadow off at
  // the view's edge.
  if (hasShadow) drawShadow(p, v, shape);
  if (!v.backgroundColor.isClear()) p.fillPath(shape, toQColor(v.backgroundColor));
  QRectF childVisible = visible;
  if (v.clipsToBounds) {
    if (v.cornerRadius > 0)
      p.setClipPath(shape, Qt::IntersectClip);
    else
      p.setClipRect(b, Qt::IntersectClip);
    // Children of a clipping view cannot show outside it, so the smaller rectangle lets more of
    // them be skipped.
    childVisible = visible.intersected(onDevice);
  }
  const Painter* painter = painterFor(v);
  if (painter && painter->content) painter->content(p, v);
  for (const auto& child : v.subviews()) {
    p.save();
    // Where an animation is under way the child is drawn where it is in it;
    // its content keeps the model's size, centred there.
    PresentationValues shown = Animator::presentation(*child);
    Point c = shown.center;
    Rect cb = child->bounds();
    AffineTransform t = shown.transform;
    // Read the steps from last to first: the child's centre is moved to the origin, the transform
    // is applied around it, and the result goes to the shown centre. For centre (50, 50) and
    // bounds (0, 100, 40, 20) without a transform, the bounds' top left corner lands at (30, 40).
    // A changed bounds origin thus scrolls the content.
    p.translate(c.x, c.y);
    if (!t.isIdentity()) p.setTransform(QTransform(t.a, t.b, t.c, t.d, t.tx, t.ty), true);
    p.translate(-(shown.bounds.x() + cb.width() / 2), -(shown.bounds.y() + cb.height() / 2));
    drawView(*child, p, childVisible, shown.alpha);
    p.restore();
  }
  // Drawn after the subviews and still under the view's clip.
  if (painter && painter->overlay) painter->overlay(p, v);
  if (v.borderWidth > 0 && !v.borderColor.isClear()) {
    double w = v.borderWidth;
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(toQColor(v.borderColor), w));
    // The line is centred on its path, so the path moves inwards by half the width and its radius
    // shrinks equally. Corner radius 8 with a border of 2 gives a path radius of 7, whose outer
    // edge follows the 8 point corner of the background.
    p.drawPath(shapeOf(b.adjusted(w / 2, w / 2, -w / 2, -w / 2), std::max(0.0, v.cornerRadius - w / 2)));
  }
  p.restore();
}

void drawView(View& v, QPainter& p, const QRectF& visible, double shownAlpha) {
  // Returning here leaves out the whole subtree, since children are reached through drawBody.
  if (v.hidden || shownAlpha <= kInvisibleAlpha) return;
  double alpha = std::clamp(shownAlpha, 0.0, 1.0);
  // Without subviews nothing below can overlap, so the opacity goes straight to the painter and
  // the cost of a layer is saved.
  if (alpha >= 1 || v.subviews().empty()) {
    drawBody(v, p, visible, alpha);
    return;
  }
  // A translucent view with subviews is composited as a whole, as the phone
  // does: the subtree is drawn opaque into a layer that is blended once, so
  // overlapping subviews do not show through each other.
  QRectF area = visible;
  // The layer can be limited to the view's own box just when it clips; otherwise subviews may lie
  // anywhere in the visible part.
  if (v.clipsToBounds) area = area.intersected(p.transform().mapRect(q(v.bounds())));
  // Rounded outwards to whole pixels, so the layer's pixels fall exactly on device pixels and are
  // not resampled when it is blended.
  QRect r = area.toAlignedRect();
  if (r.isEmpty()) return;
  QImage layer = FontBook::makeImage(r.width(), r.height());
  {
    // The inner block ends this painter before the layer is read below.
    QPainter lp(&layer);
    lp.setRenderHints(p.renderHints());
    // The same transform, shifted so that the layer's corner is its origin: with r at (100, 60),
    // device point (120, 80) lands at (20, 20). The visible rectangle is shifted likewise.
    lp.setTransform(p.transform() * QTransform::fromTranslate(-r.x(), -r.y()));
    drawBody(v, lp, visible.translated(-r.x(), -r.y()), 1.0);
  }
  p.save();
  // The layer is already in device pixels, so the transform must not apply a second time. The clip
  // set on p by surrounding views remains and cuts the layer as it is blended.
  p.resetTransform();
  p.setOpacity(p.opacity() * alpha);
  p.drawImage(r.topLeft(), layer);
  p.restore();
}

}  // namespace

// Layout comes first because the bounds and the subviews' frames are read afterwards. The render
// hints are set before save, so they stay on the caller's painter after the call.
void Renderer::draw(View& root, QPainter& painter) {
  root.layoutIfNeeded();
  painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
  Rect b = root.bounds();
  painter.save();
  // Puts the bounds' corner at the painter's current origin; the root's own position and transform
  // are not used, though its opacity is.
  painter.translate(-b.x(), -b.y());
  // The whole device counts as visible, whatever transform or clip the caller has set.
  QRectF visible(0, 0, painter.device()->width(), painter.device()->height());
  drawView(root, painter, visible, Animator::presentation(root).alpha);
  painter.restore();
}

// The image measures the bounds times scale, rounded: 320 x 480 points at scale 2 give 640 x 960
// pixels. The background fills it first and shows wherever the tree paints nothing.
QImage Renderer::render(View& root, double scale, QColor background) {
  Rect b = root.bounds();
  int w = static_cast<int>(std::lround(b.width() * scale));
  int h = static_cast<int>(std::lround(b.height() * scale));
  QImage image = FontBook::makeImage(w, h);
  image.fill(background);
  QPainter p(&image);
  p.scale(scale, scale);
  draw(root, p);
  // Ends painting before the image is handed out, while no painter is active on it any more.
  p.end();
  return image;
}

// Returns false when the PNG could not be written, for instance because the folder does not exist
// or the image is empty.
bool Renderer::saveScreenshot(View& root, const std::string& file, double scale, QColor background) {
  QImage image = render(root, scale, background);
  return image.save(QString::fromStdString(file), "PNG");
}

}  // namespace kit::render
