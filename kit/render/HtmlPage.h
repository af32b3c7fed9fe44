#pragma once
// HtmlPage: one web page laid out by litehtml and drawn with QPainter.
//
// It is the web view's page (kit::ui::WebPage) and litehtml's container: text
// is measured and drawn in the faces of FontBook (the engine that measures the
// view tree), pictures come through the view tree's image loader and are
// drawn from Pictures, backgrounds, borders and list markers are painted here.
// Only http and https addresses are ever loaded or handed out: pictures,
// <base> and links with another scheme (file:, data:, javascript:, ...) are
// ignored, so a page cannot make us read local files. Scripts are not run.
// Stylesheets the page links to are given by whoever fetched the page (the
// loader asks linkedStylesheets() first); a sheet not given is left out.
// Owned by the web view that shows it (shared); a picture that arrives after
// the page is gone is dropped. Main thread only.
#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/ui/WebView.h"

namespace litehtml {
class document;
}

namespace kit::render {

class HtmlContainer;

class HtmlPage : public kit::ui::WebPage {
 public:
  // The viewport height pages are laid out against (vh units, fixed boxes).
  static constexpr double kViewportHeight = 667;

  // Stylesheet texts by absolute address.
  using Stylesheets = std::map<std::string, std::string>;

  // html: the document's text; url: the address relative references resolve
  // against; stylesheets: the texts of the sheets it links to.
  HtmlPage(const std::string& html, const std::string& url, Stylesheets stylesheets = {});
  ~HtmlPage() override;
  HtmlPage(const HtmlPage&) = delete;
  HtmlPage& operator=(const HtmlPage&) = delete;

  // Web page
  std::string title() const override;
  std::string address() const override { return url_; }
  kit::ui::Size layout(double width) override;
  std::optional<std::string> linkAt(kit::ui::Point p) override;
  std::optional<double> anchorTop(const std::string& fragment) override;

  // Draws the part of the page inside clip (page coordinates, points) with the
  // page's origin at the painter's origin.
  void draw(QPainter& painter, const QRectF& clip);
  // The absolute addresses of the pictures the page asked for, in order.
  const std::vector<std::string>& pictureAddresses() const;

  // The absolute http(s) address of a reference on a page at base; nullopt
  // for any other scheme or a reference that does not parse.
  static std::optional<std::string> resolve(const std::string& base, const std::string& reference);
  // The absolute addresses of the stylesheets a page links to that are not
  // among known, in order (http and https only; the known sheets' own imports
  // count; no picture is asked for while finding them).
  static std::vector<std::string> linkedStylesheets(const std::string& html, const std::string& url,
                                                    const Stylesheets& known = {});

 private:
  struct Probe {};
  HtmlPage(const std::string& html, const std::string& url, Stylesheets stylesheets, Probe);

  friend class HtmlContainer;
  std::string url_;
  Stylesheets stylesheets_;
  std::unique_ptr<HtmlContainer> container_;
  std::shared_ptr<litehtml::document> document_;
  double laidOutWidth_ = -1;
};

}  // namespace kit::render
