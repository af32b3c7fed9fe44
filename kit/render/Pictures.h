#pragma once
// Pictures: the pixels behind the view tree's pictures.
//
// Named pictures are the application's assets: files "<name>.svg", "<name>.png"
// or "<name>@2x.png" in the assets folder (the setting "render.assets_dir", else
// the repository's assets/). Their size in points comes from the file (an SVG's
// width and height, a PNG's pixels divided by its scale). installCatalog() makes
// the view tree's ImageCatalog find them and give no picture for a name that has
// no file, as the screens expect. Pictures loaded from an address are kept here
// by address (the image loader's memory cache, bounded in bytes, oldest out
// first). Renderings of a picture at a pixel size are cached. installCatalog()
// also installs kit/ui's ImageEncoder: a picture's pixels as PNG or JPEG bytes.
// Main thread only.
#include <QImage>
#include <filesystem>
#include <list>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "kit/ui/Geometry.h"
#include "kit/ui/Image.h"
#include "kit/ui/ImageEditor.h"
#include "kit/ui/ImageEncoder.h"

namespace kit::render {

class Pictures {
 public:
  // Bytes of decoded pictures from addresses kept in memory.
  static constexpr size_t kDefaultMemoryLimit = 64u << 20;

  static Pictures& shared();

  const std::filesystem::path& assetsFolder() const { return folder_; }
  void setAssetsFolder(const std::filesystem::path& folder);

  // Size in points of the asset of that name; nullopt when there is no file.
  std::optional<kit::ui::Size> assetSize(const std::string& name);
  // Makes Image::imageNamed find the assets (and nothing else) and installs
  // encode() and edit() as the view tree's ImageEncoder and ImageEditor.
  void installCatalog();

  // Pictures from addresses ------------------------------------------------------------
  void remember(const std::string& url, QImage pixels);
  // The decoded picture of an address, or nullptr (the pointer lives until the
  // next remember() or forget()).
  const QImage* loaded(const std::string& url);
  void forget(const std::string& url);
  void forgetAll();
  void setMemoryLimit(size_t bytes);
  size_t memoryBytes() const { return bytes_; }

  // Pixels of a picture drawn at a pixel size (w x h), upright as its
  // orientation says it is seen; nullptr when the picture has no pixels (a
  // picture made in code, an unknown name). A picture whose address is a local
  // file (a picked photo) is read from it once.
  const QImage* pixelsFor(const kit::ui::Image& image, int width, int height);
  // A new picture from a picture's pixels (installed as kit/ui's ImageEditor);
  // its pixels are kept like a loaded picture's. nullptr without pixels.
  std::shared_ptr<kit::ui::Image> edit(const kit::ui::Image& source, const kit::ui::ImageEdit& edit);
  // A new picture with the layers drawn on a clear ground (installed as kit/ui's
  // composer); its pixels are kept like an edited picture's.
  std::shared_ptr<kit::ui::Image> compose(kit::ui::Size size, double scale,
                                          const std::vector<kit::ui::ImageLayer>& layers);
  // Stored pixels turned the way the orientation says they are seen.
  static QImage upright(const QImage& stored, kit::ui::ImageOrientation orientation);
  // The picture at its size times its scale, encoded; JPEG has no transparency,
  // so transparent parts come out white. nullopt without pixels.
  std::optional<std::string> encode(const kit::ui::Image& image, kit::ui::ImageEncoding encoding, double quality);
  // Pixels encoded the same way; nullopt for no pixels or a failed encoding.
  static std::optional<std::string> encodePixels(QImage pixels, kit::ui::ImageEncoding encoding, double quality);

 private:
  struct Asset {
    std::filesystem::path file;
    bool svg = false;
    double scale = 1;
    kit::ui::Size size;
    QImage bitmap;  // PNG assets, decoded once
  };
  struct Loaded {
    QImage pixels;
    std::list<std::string>::iterator age;
  };
  Pictures();
  const Asset* findAsset(const std::string& name);
  const QImage* sourcePixels(const kit::ui::Image& image, int width, int height);
  std::shared_ptr<kit::ui::Image> keepEdited(const std::string& name, kit::ui::Size size, double scale, QImage pixels);
  void trim();

  std::filesystem::path folder_;
  std::unordered_map<std::string, std::optional<Asset>> assets_;  // nullopt: no such file
  std::unordered_map<std::string, QImage> renderings_;             // "<name>|w|h"
  std::unordered_map<std::string, Loaded> loaded_;
  std::list<std::string> ages_;  // least recently used first
  size_t bytes_ = 0;
  size_t limit_ = kDefaultMemoryLimit;
  unsigned long edits_ = 0;  // names the edited pictures
};

}  // namespace kit::render
