#pragma once
// The position of a row (table) or item (collection) inside its section.
#include <compare>
#include <string>

namespace kit::ui {

struct IndexPath {
  int section = 0;
  int row = 0;
  constexpr IndexPath() = default;
  constexpr IndexPath(int s, int r) : section(s), row(r) {}

  static IndexPath indexPathForRow(int row, int section) { return {section, row}; }
  static IndexPath indexPathForItem(int item, int section) { return {section, item}; }
  int item() const { return row; }

  friend auto operator<=>(const IndexPath&, const IndexPath&) = default;
  friend bool operator==(const IndexPath&, const IndexPath&) = default;
};

inline std::string toString(const IndexPath& p) {
  return std::to_string(p.section) + "/" + std::to_string(p.row);
}

}  // namespace kit::ui
