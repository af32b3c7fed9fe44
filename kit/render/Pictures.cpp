#include "kit/render/Pictures.h"

#include <QBuffer>
#include <QPainter>
#include <QSvgRenderer>
#include <algorithm>
#include <cmath>

#include "kit/foundation/Settings.h"
#include "kit/render/Fonts.h"
#include "kit/render/Gui.h"

namespace kit::render {

namespace {
// Renderings of assets kept at once; beyond it the cache starts again.
constexpr size_t kMaxRenderings = 512;

size_t bytesOf(const QImage& image) { return static_cast<size_t>(image.sizeInBytes()); }
}  // namespace

Pictures& Pictures::shared() {
  static Pictures* p = new Pictures();  // lives as long as the process
  return *p;
}

Pictures::Pictures() {
#ifdef VT_ASSETS_DIR
  std::string fallback = VT_ASSETS_DIR;
#else
  std::string fallback = "assets";
#endif
  folder_ = kit::Settings::shared().string("render.assets_dir", fallback);
}

void Pictures::setAssetsFolder(const std::filesystem::path& folder) {
  folder_ = folder;
  assets_.clear();
  renderings_.clear();
}

const Pictures::Asset* Pictures::findAsset(const std::string& name) {
  auto it = assets_.find(name);
  if (it != assets_.end()) return it->second ? &*it->second : nullptr;
  std::optional<Asset> found;
  // A name is a file name, never a path: nothing outside the folder is read.
  bool plain = !name.empty() && name.find('/') == std::string::npos && name.find('\\') == std::string::npos &&
               name != "." && name != "..";
  if (plain) {
    ensureGui();
    std::error_code ec;
    auto svg = folder_ / (name + ".svg");
    auto png2 = folder_ / (name + "@2x.png");
    auto png = folder_ / (name + ".png");
    if (std::filesystem::is_regular_file(svg, ec)) {
      QSvgRenderer r(QString::fromStdString(svg.string()));
      if (r.isValid()) {
        QSizeF s = r.defaultSize();
        found = Asset{svg, true, 1, {s.width(), s.height()}, {}};
      }
    } else {
      for (auto [file, scale] : {std::pair{png2, 2.0}, std::pair{png, 1.0}}) {
        if (!std::filesystem::is_regular_file(file, ec)) continue;
        QImage img(QString::fromStdString(file.string()));
        if (img.isNull()) continue;
        img = img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        found = Asset{file, false, scale, {img.width() / scale, img.height() / scale}, img};
        break;
      }
    }
  }
  auto& slot = assets_[name] = std::move(found);
  return slot ? &*slot : nullptr;
}

std::optional<kit::ui::Size> Pictures::assetSize(const std::string& name) {
  const Asset* a = findAsset(name);
  if (!a) return std::nullopt;
  return a->size;
}

void Pictures::installCatalog() {
  auto& catalog = kit::ui::ImageCatalog::shared();
  catalog.setLookup([](const std::string& name) { return Pictures::shared().assetSize(name); });
  catalog.setLenient(false);
  kit::ui::ImageEncoder::install([](const kit::ui::Image& image, kit::ui::ImageEncoding encoding, double quality) {
    return Pictures::shared().encode(image, encoding, quality);
  });
}

void Pictures::remember(const std::string& url, QImage pixels) {
  forget(url);
  ages_.push_back(url);
  bytes_ += bytesOf(pixels);
  loaded_.emplace(url, Loaded{std::move(pixels), std::prev(ages_.end())});
  trim();
}

const QImage* Pictures::loaded(const std::string& url) {
  auto it = loaded_.find(url);
  if (it == loaded_.end()) return nullptr;
  ages_.splice(ages_.end(), ages_, it->second.age);  // most recently used now
  return &it->second.pixels;
}

void Pictures::forget(const std::string& url) {
  auto it = loaded_.find(url);
  if (it == loaded_.end()) return;
  bytes_ -= bytesOf(it->second.pixels);
  ages_.erase(it->second.age);
  loaded_.erase(it);
}

void Pictures::forgetAll() {
  loaded_.clear();
  ages_.clear();
  bytes_ = 0;
}

void Pictures::setMemoryLimit(size_t bytes) {
  limit_ = bytes;
  trim();
}

void Pictures::trim() {
  // The newest picture stays even when it alone is over the limit.
  while (bytes_ > limit_ && ages_.size() > 1) forget(ages_.front());
}

const QImage* Pictures::pixelsFor(const kit::ui::Image& image, int width, int height) {
  if (!image.sourceURL.empty()) {
    if (const QImage* p = loaded(image.sourceURL)) return p;
  }
  if (image.name().empty() || width <= 0 || height <= 0) return nullptr;
  const Asset* a = findAsset(image.name());
  if (!a) return nullptr;
  if (!a->svg) return &a->bitmap;
  std::string key = image.name() + "|" + std::to_string(width) + "|" + std::to_string(height);
  auto it = renderings_.find(key);
  if (it != renderings_.end()) return &it->second;
  if (renderings_.size() >= kMaxRenderings) renderings_.clear();
  QImage out = FontBook::makeImage(width, height);
  QSvgRenderer r(QString::fromStdString(a->file.string()));
  QPainter p(&out);
  p.setRenderHint(QPainter::Antialiasing);
  r.render(&p, QRectF(0, 0, width, height));
  p.end();
  return &renderings_.emplace(key, std::move(out)).first->second;
}

std::optional<std::string> Pictures::encode(const kit::ui::Image& image, kit::ui::ImageEncoding encoding,
                                            double quality) {
  const int width = static_cast<int>(std::lround(image.size().width * image.scale()));
  const int height = static_cast<int>(std::lround(image.size().height * image.scale()));
  const QImage* pixels = pixelsFor(image, width, height);
  return pixels ? encodePixels(*pixels, encoding, quality) : std::nullopt;
}

std::optional<std::string> Pictures::encodePixels(QImage pixels, kit::ui::ImageEncoding encoding, double quality) {
  if (pixels.isNull()) return std::nullopt;
  const bool jpeg = encoding == kit::ui::ImageEncoding::Jpeg;
  if (jpeg && pixels.hasAlphaChannel()) {
    QImage flat(pixels.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    QPainter painter(&flat);
    painter.drawImage(0, 0, pixels);
    painter.end();
    pixels = flat;
  }
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  const int q = jpeg ? static_cast<int>(std::lround(std::clamp(quality, 0.0, 1.0) * 100)) : -1;
  if (!pixels.save(&buffer, jpeg ? "JPG" : "PNG", q)) return std::nullopt;
  return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

}  // namespace kit::render
