#pragma once
// A folder of one test's own under the system's temporary folder, removed
// afterwards: two runs of the tests on one machine (two clones, two build
// folders) never write each other's files.
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace kit::testing {

class ScratchDir {
 public:
  ScratchDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "vt-test-XXXXXX").string();
    if (::mkdtemp(tmpl.data()) != nullptr) path = tmpl;
  }
  ~ScratchDir() {
    std::error_code ec;
    if (!path.empty()) std::filesystem::remove_all(path, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  // A file of the folder (empty when the folder could not be made).
  std::filesystem::path operator/(const std::string& name) const { return path.empty() ? path : path / name; }

  std::filesystem::path path;
};

}  // namespace kit::testing
