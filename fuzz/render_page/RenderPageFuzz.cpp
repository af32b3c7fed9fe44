// Fuzzes the web views' page loader on what a server sends: the page text and
// the stylesheet it links to. The input is the page, then (after a NUL byte)
// the sheet's text; the page's linked sheets are found as the loader finds
// them (each gets the sheet's text, as if fetched), then the page is laid out
// at two widths, asked for its title, links and anchors, and drawn.
#include <QImage>
#include <QPainter>

#include <cstddef>
#include <cstdint>
#include <string>

#include "kit/render/Gui.h"
#include "kit/render/HtmlPage.h"

namespace {
constexpr const char* kBase = "https://h5.example.test/h5_v6/page.html";
constexpr double kWidths[] = {375, 120};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string platform = kit::render::ensureGui();
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t split = input.find('\0');
  const std::string html = input.substr(0, split);
  const std::string sheet = split == std::string::npos ? std::string() : input.substr(split + 1);

  kit::render::HtmlPage::Stylesheets sheets;
  for (const std::string& address : kit::render::HtmlPage::linkedStylesheets(html, kBase)) sheets[address] = sheet;
  kit::render::HtmlPage page(html, kBase, sheets);
  (void)page.title();
  for (double width : kWidths) {
    const kit::ui::Size s = page.layout(width);
    (void)page.linkAt({width / 2, s.height / 2});
    for (const char* fragment : {"top", "a", "%E4%B8%80"}) (void)page.anchorTop(fragment);
  }
  QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&image);
  page.draw(painter, QRectF(0, 0, 64, 64));
  for (const std::string& address : page.pictureAddresses()) (void)kit::render::HtmlPage::resolve(kBase, address);
  return 0;
}
