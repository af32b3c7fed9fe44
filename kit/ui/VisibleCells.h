#pragma once
// VisibleCells: the cells a table view or a collection view shows, by index
// path, and what both do with them: find one, list them, find a cell's index
// path, and let go of the ones that left the visible rect. The owning view
// holds the map; these are function templates over it (main thread, like the
// views).
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "kit/ui/IndexPath.h"

namespace kit::ui::visible_cells {

template <class Cell>
using Map = std::map<IndexPath, std::shared_ptr<Cell>>;

template <class Cell>
std::shared_ptr<Cell> find(const Map<Cell>& visible, const IndexPath& ip) {
  auto it = visible.find(ip);
  return it == visible.end() ? nullptr : it->second;
}

// The cells in index-path order.
template <class Cell>
std::vector<std::shared_ptr<Cell>> cells(const Map<Cell>& visible) {
  std::vector<std::shared_ptr<Cell>> out;
  for (auto& [ip, c] : visible) out.push_back(c);
  return out;
}

template <class Cell>
std::vector<IndexPath> indexPaths(const Map<Cell>& visible) {
  std::vector<IndexPath> out;
  for (auto& [ip, c] : visible) out.push_back(ip);
  return out;
}

template <class Cell>
std::optional<IndexPath> indexPathOf(const Map<Cell>& visible, const Cell* cell) {
  for (auto& [ip, c] : visible)
    if (c.get() == cell) return ip;
  return std::nullopt;
}

// Takes every cell whose index path `leaves` out of the map, in index-path
// order, and hands it to retire(cell, indexPath) once it is out (the view puts
// it back in its reuse pool and tells its delegate).
template <class Cell, class Leaves, class Retire>
void retireIf(Map<Cell>& visible, Leaves leaves, Retire retire) {
  for (auto it = visible.begin(); it != visible.end();) {
    if (leaves(it->first)) {
      auto cell = it->second;
      auto ip = it->first;
      it = visible.erase(it);
      retire(cell, ip);
    } else {
      ++it;
    }
  }
}

}  // namespace kit::ui::visible_cells
