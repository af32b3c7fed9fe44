#include "app/liveview/VSPubfun.h"

#include <string_view>
#include <vector>

#include "kit/foundation/Paths.h"
#include "kit/ui/ImageEditor.h"
#include "kit/ui/ImageEncoder.h"

namespace app::liveview {

namespace {
constexpr std::string_view kIllegalCharacters = "!$&*()+=\\/'\"<>,~[]#@%^:?";
}  // namespace

bool VSPubfun::illegalCharacterInString(const std::string& text) {
  return text.find_first_of(kIllegalCharacters) != std::string::npos;
}

bool VSPubfun::AllNumerics(const std::string& text) {
  return !text.empty() && text.find_first_not_of("1234567890") == std::string::npos;
}

std::filesystem::path VSPubfun::documentFolder() { return kit::Paths::documents(); }

std::filesystem::path VSPubfun::supportFolder() { return kit::Paths::applicationSupport(); }

std::shared_ptr<kit::ui::Image> VSPubfun::thumbnailWithImageWithoutScale(const std::shared_ptr<kit::ui::Image>& image,
                                                                          const std::shared_ptr<kit::ui::Image>& mark,
                                                                          kit::ui::Size size) {
  if (!image) return nullptr;
  const double W = size.width, H = size.height, w = image->size().width, h = image->size().height;
  const double y = (h <= 0 || w <= 0 || W / H > w / h) ? 0 : (H - W * h / w) / 2;
  std::vector<kit::ui::ImageLayer> layers{{image, kit::ui::Rect(0, y, W, H)}};
  if (mark) layers.push_back({mark, kit::ui::Rect(0, 0, 70, 70)});
  if (auto composed = kit::ui::ImageEditor::compose(size, 1.0, layers)) return composed;
  return kit::ui::Image::withSize(size);
}

bool VSPubfun::writeImage(const std::shared_ptr<kit::ui::Image>& image, const std::filesystem::path& path) {
  if (!image || path.empty()) return false;
  const bool png = path.extension() == ".png";
  const auto bytes = png ? kit::ui::ImageEncoder::encode(*image, kit::ui::ImageEncoding::Png)
                         : kit::ui::ImageEncoder::encode(*image, kit::ui::ImageEncoding::Jpeg, 0.0);
  if (!bytes || bytes->empty()) return false;
  return kit::writeFileAtomically(path, *bytes).ok();
}

}  // namespace app::liveview
