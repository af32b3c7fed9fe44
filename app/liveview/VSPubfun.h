#pragma once
// VSPubfun: class operations the live view's screens share: the folders of
// the platform account and of snapshots, and checks of typed text. No state;
// any thread.
#include <filesystem>
#include <string>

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
};

}  // namespace app::liveview
