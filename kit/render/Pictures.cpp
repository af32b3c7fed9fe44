/*
 * Finds the pixels for an image and makes new images by cropping, scaling, layering and encoding.
 * Loaded pictures sit in loaded_ by address, with ages_ ordering them from least to most recently
 * used and bytes_ holding their total; assets are read from folder_ and kept by name. pixelsFor is
 * the common way in: it takes pixels from sourcePixels and turns them upright when needed. Edited
 * and composed results go back into loaded_ under a made-up address, so they are drawn and encoded
 * like any other picture.
 */
#include "kit/render/Pictures.h"

#include <QBuffer>
#include <QPainter>
#include <QSvgRenderer>
#include <QTransform>
#include <QUrl>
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
  // The folder fixed at build time, or "assets", is used only when the setting gives none.
  folder_ = kit::Settings::shared().string("render.assets_dir", fallback);
}

void Pictures::setAssetsFolder(const std::filesystem::path& folder) {
  folder_ = folder;
  // Both caches are keyed by name without the folder, so entries from the old folder would
  // otherwise still be found. Loaded pictures are keyed by address and stay.
  assets_.clear();
  renderings_.clear();
}

// Misses are cached as well: an unknown name costs one look at the disk, then answers nullptr
// until the folder changes.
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
    // An SVG takes precedence; the PNG files are tried only when no SVG file of that name exists.
    if (std::filesystem::is_regular_file(svg, ec)) {
      QSvgRenderer r(QString::fromStdString(svg.string()));
      if (r.isValid()) {
        QSizeF s = r.defaultSize();
        found = Asset{svg, true, 1, {s.width(), s.height()}, {}};
      }
    } else {
      // The sharper file comes first. Sizes are in points, so an @2x file 120 pixels wide reports
      // a width of 60.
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

// Connects the view tree's image hooks to the shared instance. The callbacks look up shared() when
// called and do not capture this object.
void Pictures::installCatalog() {
  auto& catalog = kit::ui::ImageCatalog::shared();
  catalog.setLookup([](const std::string& name) { return Pictures::shared().assetSize(name); });
  catalog.setLenient(false);
  kit::ui::ImageEncoder::install([](const kit::ui::Image& image, kit::ui::ImageEncoding encoding, double quality) {
    return Pictures::shared().encode(image, encoding, quality);
  });
  kit::ui::ImageEditor::install(
      [](const kit::ui::Image& source, const kit::ui::ImageEdit& edit) { return Pictures::shared().edit(source, edit); },
      [](kit::ui::Size size, double scale, const std::vector<kit::ui::ImageLayer>& layers) {
        return Pictures::shared().compose(size, scale, layers);
      });
}

void Pictures::remember(const std::string& url, QImage pixels) {
  // Replacing an address must first take its old bytes and age entry out, or both would be counted
  // twice.
  forget(url);
  ages_.push_back(url);
  // Counted before the pixels are moved into the map, since a moved-from image no longer has its
  // size.
  bytes_ += bytesOf(pixels);
  loaded_.emplace(url, Loaded{std::move(pixels), std::prev(ages_.end())});
  trim();
}

const QImage* Pictures::loaded(const std::string& url) {
  auto it = loaded_.find(url);
  if (it == loaded_.end()) return nullptr;
  // splice relinks the node without copying it, so the iterator kept in the map entry stays valid.
  ages_.splice(ages_.end(), ages_, it->second.age);  // most recently used now
  return &it->second.pixels;
}

// An unknown address is ignored. trim passes ages_.front() by reference, so url may be the very
// string that ages_.erase destroys; nothing after that may read it, which is why the map entry is
// erased by iterator.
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
  // A lower limit takes effect at once and does not wait for the next picture.
  trim();
}

void Pictures::trim() {
  // The newest picture stays even when it alone is over the limit.
  while (bytes_ > limit_ && ages_.size() > 1) forget(ages_.front());
}

// Width and height matter for SVG assets, which are rendered to that size; other pixels come back
// at their own size and the caller scales them. The pointer leads into a cache that later calls
// may trim or clear, so use it before asking for more pictures.
const QImage* Pictures::pixelsFor(const kit::ui::Image& image, int width, int height) {
  const QImage* stored = sourcePixels(image, width, height);
  if (!stored || image.orientation == kit::ui::ImageOrientation::Up || image.sourceURL.empty()) return stored;
  // Turned once per picture and kept beside the assets' renderings.
  const std::string key = "upright|" + std::to_string(static_cast<int>(image.orientation)) + "|" + image.sourceURL;
  auto it = renderings_.find(key);
  if (it != renderings_.end()) return &it->second;
  if (renderings_.size() >= kMaxRenderings) renderings_.clear();
  return &renderings_.emplace(key, upright(*stored, image.orientation)).first->second;
}

// Tries the loaded picture first, then a local file, then the named asset. An image whose address
// has not been loaded can thus still show its asset.
const QImage* Pictures::sourcePixels(const kit::ui::Image& image, int width, int height) {
  if (!image.sourceURL.empty()) {
    if (const QImage* p = loaded(image.sourceURL)) return p;
    // A picture the application holds as a file (a picked photo): read once.
    const QString address = QString::fromStdString(image.sourceURL);
    const QUrl url(address);
    QString file = url.isLocalFile() ? url.toLocalFile() : QString();
    // Besides file URLs, a bare absolute path counts as a file. Addresses with another scheme are
    // not fetched here.
    if (file.isEmpty() && url.scheme().isEmpty() && address.startsWith('/')) file = address;
    if (!file.isEmpty()) {
      QImage pixels(file);
      if (!pixels.isNull()) {
        remember(image.sourceURL, std::move(pixels));
        // Asked for again because the pixels were moved into the cache. It is found there, as trim
        // keeps the newest picture whatever its size.
        return loaded(image.sourceURL);
      }
    }
  }
  if (image.name().empty() || width <= 0 || height <= 0) return nullptr;
  const Asset* a = findAsset(image.name());
  if (!a) return nullptr;
  if (!a->svg) return &a->bitmap;
  // One rendering per size: an icon drawn at 24 by 24 and at 48 by 48 is rendered twice, so each
  // is sharp.
  std::string key = image.name() + "|" + std::to_string(width) + "|" + std::to_string(height);
  auto it = renderings_.find(key);
  if (it != renderings_.end()) return &it->second;
  if (renderings_.size() >= kMaxRenderings) renderings_.clear();
  QImage out = FontBook::makeImage(width, height);
  QSvgRenderer r(QString::fromStdString(a->file.string()));
  QPainter p(&out);
  p.setRenderHint(QPainter::Antialiasing);
  r.render(&p, QRectF(0, 0, width, height));
  // The painter must let go of the image before it is moved into the cache.
  p.end();
  return &renderings_.emplace(key, std::move(out)).first->second;
}

// Returns a new image and leaves the stored one as it is. A quarter turn swaps the sides: 4000 by
// 3000 stored as Right comes out 3000 by 4000.
QImage Pictures::upright(const QImage& stored, kit::ui::ImageOrientation orientation) {
  using O = kit::ui::ImageOrientation;
  const bool mirrored = orientation == O::UpMirrored || orientation == O::DownMirrored ||
                        orientation == O::LeftMirrored || orientation == O::RightMirrored;
  // Mirrored left to right first, then turned clockwise.
  int turn = 0;
  switch (orientation) {
    case O::Down: case O::DownMirrored: turn = 180; break;
    case O::Right: case O::RightMirrored: turn = 90; break;
    case O::Left: case O::LeftMirrored: turn = 270; break;
    default: break;
  }
  QImage out = mirrored ? stored.mirrored(true, false) : stored;
  if (turn != 0) out = out.transformed(QTransform().rotate(turn));
  return out;
}

// Sizes are in points and multiplied by the source's scale: 100 by 50 at scale 2 gives 200 by 100
// pixels. Returns nullptr when the result would be empty or the source has no pixels.
std::shared_ptr<kit::ui::Image> Pictures::edit(const kit::ui::Image& source, const kit::ui::ImageEdit& edit) {
  const double scale = source.scale() > 0 ? source.scale() : 1;
  const int width = static_cast<int>(std::lround(edit.size.width * scale));
  const int height = static_cast<int>(std::lround(edit.size.height * scale));
  if (width <= 0 || height <= 0) return nullptr;
  const int sourceWidth = static_cast<int>(std::lround(source.size().width * scale));
  const int sourceHeight = static_cast<int>(std::lround(source.size().height * scale));
  const QImage* pixels = pixelsFor(source, sourceWidth, sourceHeight);
  if (!pixels || pixels->isNull()) return nullptr;
  QRect part = pixels->rect();
  if (edit.crop) {
    const auto& c = *edit.crop;
    // The crop is not multiplied by scale: it counts pixels of the upright picture. Parts outside
    // are cut off, so x 350 with width 100 on a picture 400 wide leaves 50 columns.
    part = QRect(static_cast<int>(std::lround(c.minX())), static_cast<int>(std::lround(c.minY())),
                 static_cast<int>(std::lround(c.width())), static_cast<int>(std::lround(c.height())))
               .intersected(pixels->rect());
    if (part.isEmpty()) return nullptr;
  }
  // A copy of its own, since the source's pixels belong to a cache that keepEdited may trim.
  QImage out = pixels->copy(part);
  if (out.width() != width || out.height() != height)
    out = out.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  return keepEdited(source.name(), edit.size, scale, std::move(out));
}

std::shared_ptr<kit::ui::Image> Pictures::compose(kit::ui::Size size, double scale,
                                                  const std::vector<kit::ui::ImageLayer>& layers) {
  if (scale <= 0) scale = 1;
  const int width = static_cast<int>(std::lround(size.width * scale));
  const int height = static_cast<int>(std::lround(size.height * scale));
  if (width <= 0 || height <= 0) return nullptr;
  QImage out = FontBook::makeImage(width, height);
  // Areas no layer covers stay transparent.
  out.fill(Qt::transparent);
  QPainter p(&out);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  // Lets the layers' rects be drawn in points while the image is in pixels.
  p.scale(scale, scale);
  // Layers are painted in order, later ones on top; a layer without an image or pixels is skipped.
  for (const auto& layer : layers) {
    if (!layer.image) continue;
    const auto& r = layer.rect;
    const int w = static_cast<int>(std::lround(r.width() * scale)), h = static_cast<int>(std::lround(r.height() * scale));
    if (const QImage* px = pixelsFor(*layer.image, w, h)) p.drawImage(QRectF(r.minX(), r.minY(), r.width(), r.height()), *px);
  }
  p.end();
  return keepEdited({}, size, scale, std::move(out));
}

// The counter gives each result its own address, so no edit replaces another. The image returned
// carries only that address; the pixels themselves are in loaded_.
std::shared_ptr<kit::ui::Image> Pictures::keepEdited(const std::string& name, kit::ui::Size size, double scale,
                                                     QImage pixels) {
  const std::string key = "edited:" + std::to_string(++edits_);
  remember(key, std::move(pixels));
  auto image = std::make_shared<kit::ui::Image>(name, size, scale);
  image->sourceURL = key;
  return image;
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
  // JPEG has no transparency, so the picture is first painted onto white to settle what
  // see-through parts look like.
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
  // A quality of 0.85 becomes 85, and 1.7 is held to 100. PNG ignores the caller's quality and
  // passes -1, Qt's default.
  const int q = jpeg ? static_cast<int>(std::lround(std::clamp(quality, 0.0, 1.0) * 100)) : -1;
  if (!pixels.save(&buffer, jpeg ? "JPG" : "PNG", q)) return std::nullopt;
  // Built with an explicit length because the encoded bytes may contain zeros.
  return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

}  // namespace kit::render
