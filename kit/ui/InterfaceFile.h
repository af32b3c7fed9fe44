#pragma once
// InterfaceFile: layouts that screens "load from an interface file" are built in
// code by a registered builder under the file's name. Loading runs the builder,
// then awakeFromNib on every view it made (top-level views and their subviews),
// and hands out the top-level objects in order. The application registers its
// builders at start-up; kit::ui holds them for the life of the process.
// Main thread only.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kit/ui/Responder.h"

namespace kit::ui {

class InterfaceFile {
 public:
  using Builder = std::function<std::vector<std::shared_ptr<Responder>>()>;

  static void registerBuilder(const std::string& name, Builder builder);
  static bool exists(const std::string& name);
  // The top-level objects of the file; empty when no builder has that name.
  static std::vector<std::shared_ptr<Responder>> loadNibNamed(const std::string& name);

  // The first (or last) top-level object of type T, or nullptr.
  template <class T>
  static std::shared_ptr<T> loadFirst(const std::string& name) {
    for (auto& o : loadNibNamed(name))
      if (auto t = std::dynamic_pointer_cast<T>(o)) return t;
    return nullptr;
  }
  template <class T>
  static std::shared_ptr<T> loadLast(const std::string& name) {
    auto all = loadNibNamed(name);
    for (auto it = all.rbegin(); it != all.rend(); ++it)
      if (auto t = std::dynamic_pointer_cast<T>(*it)) return t;
    return nullptr;
  }
};

}  // namespace kit::ui
