#pragma once
// The sample flow's bundle resources (option lists, the device file): our
// own files in assets/samples, or the folder the setting
// "samples.resources_dir" names. Any thread.
#include <filesystem>
#include <string>
#include <vector>

namespace app::samples {

class SampleResources {
 public:
  // The resource's path ("recordType", "plist" -> .../recordType.plist).
  static std::filesystem::path pathForResource(const std::string& name, const std::string& type);
  // The texts of an option list; empty when it is missing or not a list of texts.
  static std::vector<std::string> optionList(const std::string& name);
};

}  // namespace app::samples
