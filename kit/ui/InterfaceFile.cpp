/*
 * Keeps builders by name in a process-wide map, and loads a name by running its builder and waking
 * the views it returned, subviews before their parent.
 */
#include "kit/ui/InterfaceFile.h"

#include <functional>
#include <map>

#include "kit/ui/View.h"

namespace kit::ui {

namespace {
std::map<std::string, InterfaceFile::Builder>& builders() {
  static std::map<std::string, InterfaceFile::Builder> map;
  return map;
}

void awake(View* v) {
  // A copy, so an awakeFromNib that adds or removes subviews does not disturb the loop.
  auto children = v->subviews();
  for (auto& s : children) awake(s.get());
  v->awakeFromNib();
}
}  // namespace

void InterfaceFile::registerBuilder(const std::string& name, Builder builder) { builders()[name] = std::move(builder); }

bool InterfaceFile::exists(const std::string& name) { return builders().count(name) > 0; }

std::vector<std::shared_ptr<Responder>> InterfaceFile::loadNibNamed(const std::string& name) {
  auto it = builders().find(name);
  if (it == builders().end()) return {};
  auto objects = it->second();
  for (auto& o : objects)
    if (auto* v = dynamic_cast<View*>(o.get())) awake(v);
  return objects;
}

}  // namespace kit::ui
