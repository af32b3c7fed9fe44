#pragma once
// A temporary data root for one test: created empty, installed as the data root,
// removed afterwards with the shared defaults and keychain forgotten.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "kit/foundation/Keychain.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/UserDefaults.h"

namespace kit::testing {

class TempRoot {
 public:
  TempRoot() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "vt-foundation-XXXXXX").string();
    if (::mkdtemp(tmpl.data())) path = tmpl;
    kit::Paths::setDataRoot(path);
    kit::UserDefaults::resetStandard();
    kit::Keychain::resetShared();
  }
  ~TempRoot() {
    kit::UserDefaults::resetStandard();
    kit::Keychain::resetShared();
    kit::Paths::setDataRoot({});
    std::error_code ec;
    if (!path.empty()) std::filesystem::remove_all(path, ec);
  }
  std::filesystem::path path;
};

}  // namespace kit::testing
