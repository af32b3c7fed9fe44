#include "app/liveview/VSPubfun.h"

#include <string_view>

#include "kit/foundation/Paths.h"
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

bool VSPubfun::writeImage(const std::shared_ptr<kit::ui::Image>& image, const std::filesystem::path& path) {
  if (!image || path.empty()) return false;
  const bool png = path.extension() == ".png";
  const auto bytes = png ? kit::ui::ImageEncoder::encode(*image, kit::ui::ImageEncoding::Png)
                         : kit::ui::ImageEncoder::encode(*image, kit::ui::ImageEncoding::Jpeg, 0.0);
  if (!bytes || bytes->empty()) return false;
  return kit::writeFileAtomically(path, *bytes).ok();
}

}  // namespace app::liveview
