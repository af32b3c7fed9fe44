#include "app/liveview/VSPubfun.h"

#include <string_view>

#include "kit/foundation/Paths.h"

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

}  // namespace app::liveview
