/*
 * Lays out and draws an HTML page with litehtml, and answers which link lies at a point and where
 * a fragment's anchor sits. The HtmlPage constructor parses the markup, and litehtml calls back
 * into HtmlContainer for fonts, pictures, stylesheets and the title. layout() places the boxes for
 * a width, and draw() hands the caller's QPainter through litehtml to the container's drawing
 * methods. An arriving picture sets laidOutWidth_ to -1, so the next layout() renders again with
 * the picture's size. Addresses from the markup go through resolve(), which lets only http and
 * https pass.
 */
#include "kit/render/HtmlPage.h"

#include <litehtml.h>

#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>

#include "kit/foundation/Url.h"
#include "kit/render/Fonts.h"
#include "kit/render/Pictures.h"
#include "kit/ui/ImageLoader.h"

namespace kit::render {

using kit::ui::Point;
using kit::ui::Size;

namespace {

constexpr int kDefaultFontSize = 16;
// The faces come in regular and bold only, so CSS weights are split here: 500 is drawn regular,
// 600 and 700 bold.
constexpr int kBoldWeight = 600;
constexpr int kDotsPerInch = 72;  // one CSS pixel is one point

// The style every page starts from: which elements are blocks, list items and
// table parts, and the usual margins, sizes and faces of headings, paragraphs,
// lists, links and emphasis.
const char* const kDefaultStyle = R"css(
html, address, blockquote, body, dd, div, dl, dt, fieldset, form, frame, frameset,
h1, h2, h3, h4, h5, h6, noframes, ol, p, ul, center, dir, hr, menu, pre,
header, footer, section, article, nav, aside, main, figure, figcaption { display: block; }
head, script, style, title, meta, link, noscript, template { display: none; }
html { background-color: white; }
body { margin: 8px; color: black; font-size: 16px; line-height: 1.4; }
p { margin: 1em 0; }
h1 { font-size: 2em; margin: .67em 0; font-weight: bold; }
h2 { font-size: 1.5em; margin: .75em 0; font-weight: bold; }
h3 { font-size: 1.17em; margin: .83em 0; font-weight: bold; }
h4 { margin: 1.12em 0; font-weight: bold; }
h5 { font-size: .83em; margin: 1.5em 0; font-weight: bold; }
h6 { font-size: .75em; margin: 1.67em 0; font-weight: bold; }
b, strong, th { font-weight: bold; }
i, em, cite, var, address { font-style: italic; }
small { font-size: .83em; }
big { font-size: 1.17em; }
sub { vertical-align: sub; font-size: .83em; }
sup { vertical-align: super; font-size: .83em; }
u, ins { text-decoration: underline; }
s, strike, del { text-decoration: line-through; }
a { color: #1a0dab; text-decoration: underline; cursor: pointer; }
ul, ol, menu, dir { margin: 1em 0; padding-left: 40px; }
ul { list-style-type: disc; }
ol { list-style-type: decimal; }
ul ul, ol ul { list-style-type: circle; margin: 0; }
li { display: list-item; }
dd { margin-left: 40px; }
blockquote { margin: 1em 40px; }
pre { white-space: pre; margin: 1em 0; }
center { text-align: center; }
hr { border: 1px inset #999; margin: .5em 0; }
br { display: block; }
img { display: inline-block; }
table { display: table; border-spacing: 2px; }
thead { display: table-header-group; }
tbody { display: table-row-group; }
tfoot { display: table-footer-group; }
tr { display: table-row; }
td, th { display: table-cell; padding: 1px; }
caption { display: table-caption; text-align: center; }
input, button, select, textarea { display: inline-block; }
)css";

// The default style is parsed once, on first use, and the same context then serves each page and
// each probe.
litehtml::context& sharedContext() {
  static litehtml::context* context = [] {
    auto* c = new litehtml::context();  // lives as long as the process
    c->load_master_stylesheet(kDefaultStyle);
    return c;
  }();
  return *context;
}

QColor colourOf(const litehtml::web_color& c) { return QColor(c.red, c.green, c.blue, c.alpha); }

QRectF rectOf(const litehtml::position& p) { return QRectF(p.x, p.y, p.width, p.height); }

// Builds the outline clockwise from the top left corner. Only the horizontal radii are read, so
// corners are circular. A box without any radius becomes a plain rectangle.
QPainterPath roundedPath(const QRectF& r, const litehtml::border_radiuses& k) {
  QPainterPath path;
  double tl = k.top_left_x, tr = k.top_right_x, br = k.bottom_right_x, bl = k.bottom_left_x;
  if (tl <= 0 && tr <= 0 && br <= 0 && bl <= 0) {
    path.addRect(r);
    return path;
  }
  // No radius may pass half the shorter side, or neighbouring arcs would overlap: in a 100 x 40
  // box a radius of 30 becomes 20.
  double limit = std::min(r.width(), r.height()) / 2;
  tl = std::min(tl, limit), tr = std::min(tr, limit), br = std::min(br, limit), bl = std::min(bl, limit);
  path.moveTo(r.left() + tl, r.top());
  path.lineTo(r.right() - tr, r.top());
  // Qt counts angles anticlockwise from three o'clock, so a sweep of -90 from 90 runs clockwise
  // from the top of the corner's circle to its right.
  path.arcTo(QRectF(r.right() - 2 * tr, r.top(), 2 * tr, 2 * tr), 90, -90);
  path.lineTo(r.right(), r.bottom() - br);
  path.arcTo(QRectF(r.right() - 2 * br, r.bottom() - 2 * br, 2 * br, 2 * br), 0, -90);
  path.lineTo(r.left() + bl, r.bottom());
  path.arcTo(QRectF(r.left(), r.bottom() - 2 * bl, 2 * bl, 2 * bl), 270, -90);
  path.lineTo(r.left(), r.top() + tl);
  path.arcTo(QRectF(r.left(), r.top(), 2 * tl, 2 * tl), 180, -90);
  path.closeSubpath();
  return path;
}

// Removes "." and ".." segments from an absolute path.
std::string withoutDotSegments(const std::string& path) {
  std::vector<std::string> out;
  // Starts after the leading slash, which the path must have.
  size_t i = 1;
  bool trailing = false;
  // The end itself is included so that a closing slash yields a last empty segment: "/a/" gives
  // "a" and "", which join to "/a/" again.
  while (i <= path.size()) {
    size_t slash = path.find('/', i);
    std::string seg = path.substr(i, slash == std::string::npos ? std::string::npos : slash - i);
    trailing = seg == "." || seg == "..";
    if (seg == "..") {
      // A ".." above the root is dropped, so "/../a" becomes "/a".
      if (!out.empty()) out.pop_back();
    } else if (seg != ".") {
      out.push_back(seg);
    }
    if (slash == std::string::npos) break;
    i = slash + 1;
  }
  std::string joined;
  for (const auto& s : out) joined += "/" + s;
  // A path ending in a dot segment names a folder and keeps its slash: "/a/b/.." becomes "/a/". An
  // empty result becomes "/".
  if (trailing || joined.empty()) joined += "/";
  return joined;
}

// A reference as a browser sends it: non-ASCII bytes, blanks and the
// characters a URL may not hold are percent-escaped; escapes already there stay.
std::string escapeUnsafe(const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    // The percent sign is not in the list, which is what leaves existing escapes alone. A blank
    // becomes "%20", and the two UTF-8 bytes C3 A9 become "%C3%A9".
    bool unsafe = c <= 0x20 || c >= 0x7f || std::string_view("\"<>\\^`{|}").find(static_cast<char>(c)) != std::string_view::npos;
    if (unsafe) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

}  // namespace

// litehtml's view of us: fonts, pictures and drawing. The painter being
// drawn on is passed as litehtml's device handle.
class HtmlContainer final : public litehtml::document_container {
 public:
  explicit HtmlContainer(HtmlPage& page) : page_(page), alive_(std::make_shared<bool>(true)) {}

  // Filled by on_anchor_click() while linkAt() plays a tap, and cleared by linkAt() before each
  // one.
  std::optional<std::string> tappedLink;
  // Set by layout() before it renders, since litehtml asks for the viewport during rendering. It
  // is 0 until then.
  double clientWidth = 0;
  // Each address once, in the order litehtml first asked for it.
  std::vector<std::string> pictureOrder;
  bool titleSet = false;
  // Only finding the linked stylesheets: no picture is asked for.
  bool probing = false;
  // Sheets asked for that the page was not given. One address may appear several times;
  // linkedStylesheets() drops the repeats.
  std::vector<std::string> linkedSheets;
  std::string title;

  // Fonts ---------------------------------------------------------------------
  litehtml::uint_ptr create_font(const char*, int size, int weight, litehtml::font_style italic,
                                 unsigned int decoration, litehtml::font_metrics* fm) override {
    kit::ui::Font f = weight >= kBoldWeight ? kit::ui::Font::boldSystemFontOfSize(size)
                                            : kit::ui::Font::systemFontOfSize(size);
    const auto& face = FontBook::shared().face(f);
    // q is a copy, so slant and decoration lines do not reach the face FontBook shares. The
    // metrics stay those of the upright face.
    QFont q = face.font;
    q.setItalic(italic == litehtml::fontStyleItalic);
    q.setUnderline(decoration & litehtml::font_decoration_underline);
    q.setStrikeOut(decoration & litehtml::font_decoration_linethrough);
    q.setOverline(decoration & litehtml::font_decoration_overline);
    fonts_.push_back({q, face.metrics});
    if (fm) {
      // Rounded up because litehtml lays out in whole units; rounding down could cut glyphs at the
      // line's edge.
      fm->ascent = static_cast<int>(std::ceil(face.metrics.ascent()));
      fm->descent = static_cast<int>(std::ceil(face.metrics.descent()));
      fm->height = fm->ascent + fm->descent;
      fm->x_height = static_cast<int>(std::round(face.metrics.xHeight()));
      // Underlines and the like must run on through the gaps between words, so spaces have to be
      // drawn too.
      fm->draw_spaces = q.underline() || q.strikeOut() || q.overline();
    }
    // The handle is the font's position plus one, which leaves 0 free to mean no font. fontOf()
    // takes the one off again.
    return fonts_.size();
  }
  void delete_font(litehtml::uint_ptr) override {}  // kept with the page
  int text_width(const char* text, litehtml::uint_ptr font) override {
    // Rounded up so that a run of text never gets less room than it needs: 30.2 becomes 31.
    return static_cast<int>(std::ceil(fontOf(font).metrics.horizontalAdvance(QString::fromUtf8(text))));
  }
  void draw_text(litehtml::uint_ptr hdc, const char* text, litehtml::uint_ptr font, litehtml::web_color color,
                 const litehtml::position& pos) override {
    auto& p = painter(hdc);
    const auto& f = fontOf(font);
    p.save();
    clip(p);
    p.setFont(f.font);
    p.setPen(colourOf(color));
    // drawText() wants the baseline. It lies above the box's bottom by the same rounded descent
    // that create_font() reported; a different rounding here would shift the text against its
    // line.
    p.drawText(QPointF(pos.x, pos.bottom() - std::ceil(f.metrics.descent())), QString::fromUtf8(text));
    p.restore();
  }
  // At 72 dots per inch a point and a pixel are the same length.
  int pt_to_px(int pt) const override { return pt; }
  int get_default_font_size() const override { return kDefaultFontSize; }
  // The pointer outlives the call because the shared FontBook is never destroyed and its family is
  // set only in its constructor.
  const char* get_default_font_name() const override { return FontBook::shared().family().c_str(); }

  // Pictures --------------------------------------------------------------------
  void load_image(const char* src, const char* baseurl, bool) override {
    auto url = pictureAddress(src, baseurl);
    // The order of the tests matters: a probe must ask for nothing, and insert() both records the
    // address and tells whether it is new, so a picture used ten times is requested once.
    if (probing || !url || !requested_.insert(*url).second) return;
    pictureOrder.push_back(*url);
    // The completion may run after the page is gone. It holds only a weak reference, which expires
    // together with the container, and must test it before using this.
    std::weak_ptr<bool> alive = alive_;
    kit::ui::ImageLoader::shared().loadImage(
        *url, kit::ui::ImageLoadOptions::None,
        [this, alive](std::shared_ptr<kit::ui::Image> image, const std::string& address) {
          if (alive.expired() || !image) return;  // the page is gone, or no picture
          sizes_[address] = image->size();
          // No width equals -1, so the next layout() cannot reuse boxes that were placed without
          // this picture's size.
          page_.laidOutWidth_ = -1;
          if (page_.changed) page_.changed();
        });
  }
  void get_image_size(const char* src, const char* baseurl, litehtml::size& sz) override {
    // A picture that has not arrived, or whose address does not resolve, reports 0 x 0. Its
    // arrival makes the layout stale, and litehtml then asks again.
    sz.width = sz.height = 0;
    auto url = pictureAddress(src, baseurl);
    if (!url) return;
    auto it = sizes_.find(*url);
    if (it == sizes_.end()) return;
    sz.width = static_cast<int>(std::lround(it->second.width));
    sz.height = static_cast<int>(std::lround(it->second.height));
  }
  void draw_background(litehtml::uint_ptr hdc, const litehtml::background_paint& bg) override {
    auto& p = painter(hdc);
    p.save();
    clip(p);
    QPainterPath box = roundedPath(rectOf(bg.border_box), bg.border_radius);
    // The clips add up: the active clip stack, the rounded border box and the background's own
    // clip box. The colour and the tiles below are thus both cut at the rounded corners.
    p.setClipPath(box, Qt::IntersectClip);
    p.setClipRect(rectOf(bg.clip_box), Qt::IntersectClip);
    if (bg.color.alpha > 0) p.fillRect(rectOf(bg.clip_box), colourOf(bg.color));
    if (auto url = pictureAddress(bg.image.c_str(), bg.baseurl.c_str())) {
      // Until the picture is loaded only the colour shows.
      if (const QImage* px = Pictures::shared().loaded(*url); px && bg.image_size.width > 0) {
        QRectF tile(bg.position_x, bg.position_y, bg.image_size.width, bg.image_size.height);
        drawTiles(p, *px, tile, rectOf(bg.clip_box), bg.repeat);
      }
    }
    p.restore();
  }
  void draw_list_marker(litehtml::uint_ptr hdc, const litehtml::list_marker& marker) override {
    auto& p = painter(hdc);
    p.save();
    clip(p);
    QRectF r = rectOf(marker.pos);
    QColor c = colourOf(marker.color);
    p.setRenderHint(QPainter::Antialiasing);
    switch (marker.marker_type) {
      case litehtml::list_style_type_circle:
        p.setPen(QPen(c, 1));
        // Half a unit inwards on each side, because the 1-wide pen is centred on the ellipse and
        // would otherwise spill over the marker's box.
        p.drawEllipse(r.adjusted(0.5, 0.5, -0.5, -0.5));
        break;
      case litehtml::list_style_type_square: p.fillRect(r, c); break;
      case litehtml::list_style_type_none: break;
      // Any other marker type is drawn as a filled disc.
      default:
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawEllipse(r);
        break;
    }
    p.restore();
  }

  // Borders -------------------------------------------------------------------
  void draw_borders(litehtml::uint_ptr hdc, const litehtml::borders& b, const litehtml::position& pos,
                    bool) override {
    auto& p = painter(hdc);
    p.save();
    clip(p);
    QRectF r = rectOf(pos);
    // One strip per side, each as long as the whole side. The corners overlap, and as the strips
    // are painted in this order, left and right cover the ends of top and bottom.
    const struct {
      const litehtml::border& side;
      QRectF strip;
    } sides[] = {
        {b.top, QRectF(r.left(), r.top(), r.width(), b.top.width)},
        {b.bottom, QRectF(r.left(), r.bottom() - b.bottom.width, r.width(), b.bottom.width)},
        {b.left, QRectF(r.left(), r.top(), b.left.width, r.height())},
        {b.right, QRectF(r.right() - b.right.width, r.top(), b.right.width, r.height())},
    };
    bool rounded = b.radius.top_left_x > 0 || b.radius.top_right_x > 0 || b.radius.bottom_left_x > 0 ||
                   b.radius.bottom_right_x > 0;
    if (rounded && b.top.width > 0 && b.top.style != litehtml::border_style_none) {
      // One rounded outline in the top side's colour and width.
      double w = b.top.width;
      p.setRenderHint(QPainter::Antialiasing);
      p.setPen(QPen(colourOf(b.top.color), w));
      p.setBrush(Qt::NoBrush);
      // The pen is centred on the path, so the box shrinks by half the width: with a border of 4
      // the path lies 2 inside, and the stroke's outer edge meets the border box.
      p.drawPath(roundedPath(r.adjusted(w / 2, w / 2, -w / 2, -w / 2), b.radius));
    } else {
      for (const auto& s : sides)
        if (s.side.width > 0 && s.side.style != litehtml::border_style_none &&
            s.side.style != litehtml::border_style_hidden)
          p.fillRect(s.strip, colourOf(s.side.color));
    }
    p.restore();
  }

  // Document ----------------------------------------------------------------------
  void set_caption(const char* caption) override {
    // The first title wins; later ones are ignored, even if the first was empty.
    if (titleSet) return;
    titleSet = true;
    title = caption ? caption : "";
  }
  void set_base_url(const char* base) override {
    // The base may itself be relative, so it is resolved against the page's address. One that does
    // not resolve leaves the former base in place.
    if (auto url = base ? HtmlPage::resolve(page_.url_, base) : std::nullopt) base_ = *url;
  }
  void link(const std::shared_ptr<litehtml::document>&, const litehtml::element::ptr&) override {}
  void on_anchor_click(const char* url, const litehtml::element::ptr&) override {
    // A link that does not resolve to http or https leaves tappedLink empty, so linkAt() reports
    // no link there.
    if (url && *url) tappedLink = HtmlPage::resolve(baseAddress(), url);
  }
  void set_cursor(const char*) override {}
  void transform_text(std::string& text, litehtml::text_transform tt) override {
    // The change of case goes through QString because the text is UTF-8, where one letter may take
    // several bytes.
    QString q = QString::fromStdString(text);
    if (tt == litehtml::text_transform_uppercase) text = q.toUpper().toStdString();
    if (tt == litehtml::text_transform_lowercase) text = q.toLower().toStdString();
  }
  // Stylesheets linked from a page are not fetched.
  // A linked sheet (or an @import of one): its text when the fetcher gave it;
  // relative references inside it resolve against its own address.
  void import_css(std::string& text, const std::string& url, std::string& baseurl) override {
    auto address = HtmlPage::resolve(baseurl.empty() ? page_.url_ : baseurl, url);
    if (!address) return;
    auto it = page_.stylesheets_.find(*address);
    if (it == page_.stylesheets_.end()) {
      // A sheet that is already known is handed over instead of noted, so a probe also finds what
      // that sheet imports.
      if (probing) linkedSheets.push_back(*address);
      return;
    }
    text = it->second;
    // Tells litehtml where the sheet lives, so that its relative references start from the sheet
    // and not from the page.
    baseurl = *address;
  }
  void set_clip(const litehtml::position& pos, const litehtml::border_radiuses&, bool, bool) override {
    // Clips nest. They are kept as a stack and applied afresh by clip() within each drawing call,
    // whose restore() takes them off the painter again.
    clips_.push_back(rectOf(pos));
  }
  void del_clip() override {
    if (!clips_.empty()) clips_.pop_back();
  }
  void get_client_rect(litehtml::position& client) const override {
    client = litehtml::position(0, 0, static_cast<int>(clientWidth), static_cast<int>(HtmlPage::kViewportHeight));
  }
  std::shared_ptr<litehtml::element> create_element(const char*, const litehtml::string_map&,
                                                    const std::shared_ptr<litehtml::document>&) override {
    return nullptr;  // litehtml's own elements
  }
  // What the page's media queries are tested against: a colour screen as wide as the current
  // layout.
  void get_media_features(litehtml::media_features& media) const override {
    media.type = litehtml::media_type_screen;
    media.width = media.device_width = static_cast<int>(clientWidth);
    media.height = media.device_height = static_cast<int>(HtmlPage::kViewportHeight);
    media.color = 8;
    media.monochrome = 0;
    media.color_index = 256;
    media.resolution = kDotsPerInch;
  }
  void get_language(std::string& language, std::string& culture) const override {
    language = "zh";
    culture = "CN";
  }

 private:
  struct LoadedFont {
    QFont font;
    QFontMetricsF metrics;
  };

  // The handle must be the painter address that draw() passed to litehtml; it is good only during
  // that call.
  static QPainter& painter(litehtml::uint_ptr hdc) { return *reinterpret_cast<QPainter*>(hdc); }
  // Handles start at 1. An unknown one makes at() throw.
  const LoadedFont& fontOf(litehtml::uint_ptr id) const { return fonts_.at(id - 1); }
  void clip(QPainter& p) const {
    // Intersecting keeps the clip the caller had set on the painter and narrows it with each
    // rectangle of the stack.
    for (const auto& r : clips_) p.setClipRect(r, Qt::IntersectClip);
  }
  std::string baseAddress() const { return base_.empty() ? page_.url_ : base_; }
  std::optional<std::string> pictureAddress(const char* src, const char* baseurl) const {
    if (!src || !*src) return std::nullopt;
    std::string base = baseAddress();
    // A base given with the picture, such as a stylesheet's address, goes before the page's own;
    // if it does not resolve, the page's base stands.
    if (baseurl && *baseurl)
      if (auto b = HtmlPage::resolve(base, baseurl)) base = *b;
    return HtmlPage::resolve(base, src);
  }
  static void drawTiles(QPainter& p, const QImage& px, QRectF tile, const QRectF& area,
                        litehtml::background_repeat repeat) {
    bool rx = repeat == litehtml::background_repeat_repeat || repeat == litehtml::background_repeat_repeat_x;
    bool ry = repeat == litehtml::background_repeat_repeat || repeat == litehtml::background_repeat_repeat_y;
    double x0 = tile.x(), y0 = tile.y();
    // Moves the first tile back or forward by whole tiles until it starts at or just before the
    // area's edge. With the area at 0 and tiles 10 wide, a start of 25 moves back by 3 tiles to
    // -5, and -25 moves forward by 2 to -5 as well.
    if (rx) x0 -= std::ceil((x0 - area.left()) / tile.width()) * tile.width();
    if (ry) y0 -= std::ceil((y0 - area.top()) / tile.height()) * tile.height();
    // On an axis that does not repeat, the limit of one unit past the start ends the loop after
    // one tile: with a width of 10, the second x is already beyond x0 + 1.
    for (double y = y0; y < (ry ? area.bottom() : y0 + 1); y += tile.height())
      for (double x = x0; x < (rx ? area.right() : x0 + 1); x += tile.width())
        p.drawImage(QRectF(x, y, tile.width(), tile.height()), px);
  }

  HtmlPage& page_;  // owns us
  std::shared_ptr<bool> alive_;  // picture completions check it before touching us
  std::string base_;
  std::vector<LoadedFont> fonts_;
  std::vector<QRectF> clips_;
  // Addresses already asked for, including those whose picture never came.
  std::set<std::string> requested_;
  // Natural sizes of the pictures that have arrived, by resolved address.
  std::map<std::string, Size> sizes_;
};

HtmlPage::HtmlPage(const std::string& html, const std::string& url, Stylesheets stylesheets)
    : url_(url), stylesheets_(std::move(stylesheets)), container_(std::make_unique<HtmlContainer>(*this)) {
  // Done in the body, once the members are set: parsing already calls the container, which reads
  // the page's address and stylesheets.
  document_ = litehtml::document::createFromUTF8(html.c_str(), container_.get(), &sharedContext());
}

HtmlPage::HtmlPage(const std::string& html, const std::string& url, Stylesheets stylesheets, Probe)
    : url_(url), stylesheets_(std::move(stylesheets)), container_(std::make_unique<HtmlContainer>(*this)) {
  // Must come before the document is made, because the parse itself asks for pictures and
  // stylesheets.
  container_->probing = true;
  document_ = litehtml::document::createFromUTF8(html.c_str(), container_.get(), &sharedContext());
}

// Parses the page once just to hear which sheets it asks for, then throws it away. Sheets in known
// are not listed, but their imports are, so a caller can add the fetched texts and ask again until
// the list is empty.
std::vector<std::string> HtmlPage::linkedStylesheets(const std::string& html, const std::string& url,
                                                     const Stylesheets& known) {
  HtmlPage probe(html, url, known, Probe{});
  std::vector<std::string> unique;
  // Repeats are dropped while the order of first mention is kept.
  for (const auto& address : probe.container_->linkedSheets)
    if (std::find(unique.begin(), unique.end(), address) == unique.end()) unique.push_back(address);
  return unique;
}

HtmlPage::~HtmlPage() {
  document_.reset();  // before the container it calls back
}

std::string HtmlPage::title() const { return container_->title; }

const std::vector<std::string>& HtmlPage::pictureAddresses() const { return container_->pictureOrder; }

Size HtmlPage::layout(double width) {
  if (!document_) return {width, 0};
  // Rendering is costly, so it is repeated only for a new width or after a picture has reset
  // laidOutWidth_.
  if (width != laidOutWidth_) {
    laidOutWidth_ = width;
    container_->clientWidth = width;
    document_->render(static_cast<int>(width));
  }
  // Content that cannot shrink may be wider than asked: a 500-wide table in a layout of 320 gives
  // a width of 500. The result is never narrower than the width passed in.
  return {std::max<double>(width, document_->width()), static_cast<double>(document_->height())};
}

// Finds the link by playing a tap: press and release at the same point make litehtml call
// on_anchor_click(), which leaves the address in tappedLink. The page must be laid out first, as
// the point is matched against placed boxes.
std::optional<std::string> HtmlPage::linkAt(Point at) {
  if (!document_) return std::nullopt;
  litehtml::position::vector boxes;
  int x = static_cast<int>(at.x), y = static_cast<int>(at.y);
  container_->tappedLink.reset();
  document_->on_lbutton_down(x, y, x, y, boxes);
  document_->on_lbutton_up(x, y, x, y, boxes);
  // Ends the pretended tap, so that no element stays in its hovered state. The boxes to redraw are
  // not used.
  document_->on_mouse_leave(boxes);
  return container_->tappedLink;
}

std::optional<double> HtmlPage::anchorTop(const std::string& fragment) {
  // Positions exist only after a layout, so there is no answer before the first one or while a
  // newly arrived picture has made it stale.
  if (!document_ || laidOutWidth_ < 0) return std::nullopt;
  // The address carries the fragment escaped; an id is matched as written,
  // then decoded (as a browser tries both).
  std::vector<std::string> names{fragment};
  // For "a%20b" the names tried are "a%20b" and then "a b". The second is skipped if decoding
  // fails or changes nothing.
  if (auto decoded = kit::percentDecode(fragment); decoded && *decoded != fragment) names.push_back(*decoded);
  for (const auto& name : names) {
    // The first element with that id in document order, else the first <a> with that name.
    litehtml::element::ptr byId, byName;
    std::vector<litehtml::element::ptr> stack{document_->root()};
    // A match by name does not end the walk, since an id further down goes before it.
    while (!stack.empty() && !byId) {
      auto el = stack.back();
      stack.pop_back();
      if (!el) continue;
      if (const char* id = el->get_attr("id"); id && name == id) byId = el;
      const char* tag = el->get_tagName();
      if (!byName && tag && std::strcmp(tag, "a") == 0)
        if (const char* n = el->get_attr("name"); n && name == n) byName = el;
      // Pushed last to first, so that the first child is popped first and the walk follows
      // document order.
      for (size_t i = el->get_children_count(); i-- > 0;) stack.push_back(el->get_child(static_cast<int>(i)));
    }
    if (auto found = byId ? byId : byName) return static_cast<double>(found->get_placement().y);
  }
  return std::nullopt;
}

void HtmlPage::draw(QPainter& painter, const QRectF& clip) {
  if (!document_) return;
  // Without a valid layout the clip's width is taken as the page width. A caller that wants
  // another width must call layout() first.
  if (laidOutWidth_ < 0) layout(clip.width());
  // The extra unit makes up for rounding the origin down: a clip from 10.9 with width 20 ends at
  // 30.9, but 10 + 20 would stop at 30; with one more it reaches 31.
  litehtml::position area(static_cast<int>(std::floor(clip.x())), static_cast<int>(std::floor(clip.y())),
                          static_cast<int>(std::ceil(clip.width())) + 1, static_cast<int>(std::ceil(clip.height())) + 1);
  painter.save();
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  document_->draw(reinterpret_cast<litehtml::uint_ptr>(&painter), 0, 0, &area);
  painter.restore();
}

// Turns a reference into a full address, or nothing if it cannot be parsed or is not http or https
// with a host. Blanks around it are trimmed before escaping, or they would become "%20" and part
// of the address.
std::optional<std::string> HtmlPage::resolve(const std::string& base, const std::string& reference) {
  std::string ref = escapeUnsafe(QString::fromStdString(reference).trimmed().toStdString());
  auto parsedRef = kit::Url::parse(ref);
  if (!parsedRef.ok()) return std::nullopt;
  auto httpOnly = [](kit::Url u) -> std::optional<std::string> {
    if ((u.scheme != "http" && u.scheme != "https") || u.host.empty()) return std::nullopt;
    return u.toString();
  };
  // A reference with its own scheme stands alone; the base is not even parsed.
  if (!parsedRef->scheme.empty()) return httpOnly(parsedRef.value());
  auto parsedBase = kit::Url::parse(base);
  if (!parsedBase.ok()) return std::nullopt;
  kit::Url out = parsedBase.value();
  // "//host/x" takes only the scheme from the base.
  if (ref.rfind("//", 0) == 0) {
    auto full = kit::Url::parse(out.scheme + ":" + ref);
    return full.ok() ? httpOnly(full.value()) : std::nullopt;
  }
  const kit::Url& r = parsedRef.value();
  out.fragment = r.fragment;
  // Without a path the base's path stays. "#top" keeps the base's query as well, while "?q=2"
  // replaces it; the fragment is the reference's in either case.
  if (r.path.empty()) {
    if (r.query) out.query = r.query;
    return httpOnly(out);
  }
  out.query = r.query;
  if (r.path.front() == '/') {
    out.path = withoutDotSegments(r.path);
  } else {
    // Cuts the base after its last slash: with "/a/b/c.html" the folder is "/a/b/", and "../d.png"
    // gives "/a/b/../d.png" and finally "/a/d.png". Without any slash, rfind() + 1 wraps to 0 and
    // the folder becomes "/".
    std::string dir = out.path.substr(0, out.path.rfind('/') + 1);
    if (dir.empty()) dir = "/";
    out.path = withoutDotSegments(dir + r.path);
  }
  return httpOnly(out);
}

}  // namespace kit::render
