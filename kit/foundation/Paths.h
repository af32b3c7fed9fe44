#pragma once
// Paths: the application's folders and safe file writing.
//
// Every file the application keeps lives under one data root, taken from the
// setting "data_root" (a leading "~" is the home folder); tests point it at a
// temporary folder with setDataRoot(). Below it the folders are laid out as on
// the phone: Documents, Library, Library/Application Support, Library/Caches,
// Library/Preferences and tmp. writeFileAtomically() replaces a file so that a
// crash leaves either the old or the new contents, never a mix. All functions are
// safe from any thread; folders are created on first request.
#include <filesystem>
#include <string>
#include <string_view>

#include "kit/foundation/Result.h"

namespace kit {

class Paths {
 public:
  using path = std::filesystem::path;

  // The data root: the override if one is set, else the setting "data_root",
  // else "~/.local/share/vt".
  static path dataRoot();
  // Overrides the data root (tests); an empty path goes back to the setting.
  static void setDataRoot(const path& root);

  static path documents();
  static path library();
  static path applicationSupport();
  static path caches();
  static path preferences();
  static path temporary();

  // Creates the folder and its parents (mode 0700 for new ones when private).
  static Status ensureFolder(const path& dir, bool privateFolder = false);
  // Expands a leading "~" or "~/" to $HOME.
  static path expandHome(std::string_view p);
};

// Replaces file with data: writes a temporary file beside it, flushes it to disk
// and renames it over the old one. The new file gets mode perms.
Status writeFileAtomically(const std::filesystem::path& file, std::string_view data,
                           std::filesystem::perms perms = std::filesystem::perms::owner_read |
                                                          std::filesystem::perms::owner_write |
                                                          std::filesystem::perms::group_read |
                                                          std::filesystem::perms::others_read);
// The whole file; an error when it cannot be read.
Result<std::string> readFile(const std::filesystem::path& file);
// Moves a damaged file aside as "<name>.corrupt-<yyyyMMddHHmmss>" (a counter is
// added if that exists) and returns the new path.
Result<std::filesystem::path> moveAside(const std::filesystem::path& file);

}  // namespace kit
