#pragma once
// VSPubfun: class operations the live view's screens share: the folders of
// the platform account and of snapshots, checks of typed text, and writing a
// picture to a file. No state; any thread (writing a picture: the main thread,
// like the picture's encoder).
#include <filesystem>
#include <memory>
#include <string>

#include "kit/ui/Image.h"

namespace app::liveview {

class VSPubfun {
 public:
  // True when the text holds any of ! $ & * ( ) + = \ / ' " < > , ~ [ ] # @ % ^ : ?
  static bool illegalCharacterInString(const std::string& text);
  // False for the empty text; otherwise whether every character is a digit.
  static bool AllNumerics(const std::string& text);
  static std::filesystem::path documentFolder();
  // The folder of the saved platform account.
  static std::filesystem::path supportFolder();
  // A size.width x size.height picture on a clear ground: the picture drawn at
  // the whole width and height, moved down by half of what its own shape
  // leaves when it is narrower than the size, and the mark (when given) in
  // the top-left 70 x 70. Nothing without a picture; only the size without
  // pixels (a headless run).
  static std::shared_ptr<kit::ui::Image> thumbnailWithImageWithoutScale(const std::shared_ptr<kit::ui::Image>& image,
                                                                        const std::shared_ptr<kit::ui::Image>& mark,
                                                                        kit::ui::Size size);
  // Writes the picture's PNG bytes (a ".png" path) or JPEG bytes at quality 0
  // (any other path), replacing the file whole; false without a picture, with
  // an empty path, without bytes or when the write fails.
  static bool writeImage(const std::shared_ptr<kit::ui::Image>& image, const std::filesystem::path& path);
};

}  // namespace app::liveview
