/*
 * Builds resource paths from a name and type and reads property lists into rows of text, asking
 * the settings for the folder on each call.
 */
#include "app/samples/SampleResources.h"

#include "kit/foundation/PropertyList.h"
#include "kit/foundation/Settings.h"

namespace app::samples {

std::filesystem::path SampleResources::pathForResource(const std::string& name, const std::string& type) {
  const std::filesystem::path folder = kit::Settings::shared().string("samples.resources_dir", VT_SAMPLES_RESOURCES);
  return folder / (name + "." + type);
}

std::vector<std::string> SampleResources::optionList(const std::string& name) {
  std::vector<std::string> rows;
  auto list = kit::PropertyList::read(pathForResource(name, "plist"));
  if (!list.ok() || !list->isArray()) return rows;
  // Items that aren't strings are dropped, so later rows move up.
  for (const auto& item : list->items())
    if (item.isString()) rows.push_back(item.string());
  return rows;
}

}  // namespace app::samples
