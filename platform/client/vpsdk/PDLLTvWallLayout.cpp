/*
 * Turns the XML bytes of one wall into a plain record. The reader checks the root and its id
 * first, then walks the root's children once, and the same pane builder serves screens and split
 * windows. Nothing is kept between calls.
 */
#include "platform/client/vpsdk/PDLLTvWallLayout.h"

#include <pugixml.hpp>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string_view>
#include <utility>

#include "platform/client/core/VPSDKDefs.h"
#include "platform/client/vpsdk/VPSDKInterface.h"

namespace VPSdk::pdll {

namespace {

// The wall's id: a whole decimal int, or false.
bool WallId(const pugi::xml_attribute& attribute, int32_t* id) {
  const char* text = attribute.value();
  // An empty text must be refused here: strtol would stop at its terminator and pass it as 0.
  if (!attribute || *text == '\0') return false;
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(text, &end, 10);
  // "7a" stops at the 'a' and is refused. 3000000000 fits a 64-bit long without ERANGE, so the
  // int32 bounds refuse it.
  if (*end != '\0' || errno == ERANGE || value < INT32_MIN || value > INT32_MAX) return false;
  *id = static_cast<int32_t>(value);
  return true;
}

bool Named(const pugi::xml_node& node, std::string_view name) {
  return node.type() == pugi::node_element && name == node.name();
}

PDLLTvWallPane Pane(const pugi::xml_node& node) {
  PDLLTvWallPane pane;
  pane.id = node.attribute("id").as_int();
  BoundedCopy(pane.name, node.attribute("name").value());
  BoundedCopy(pane.code, node.attribute("code").value());
  pane.x = node.attribute("x").as_int();
  pane.y = node.attribute("y").as_int();
  // Any value but 1 reads as 0, so "2" gives 0.
  pane.kind = node.attribute("kind").as_int() == 1 ? 1 : 0;
  for (const pugi::xml_node& child : node.children()) {
    if (!Named(child, "Entry")) continue;
    PDLLTvWallPaneEntry entry;
    BoundedCopy(entry.code, child.attribute("code").value());
    entry.value = child.attribute("value").as_int();
    pane.entries.push_back(entry);
  }
  return pane;
}

}  // namespace

int32_t ReadTvWallLayout(const char* bytes, size_t length, PDLLTvWallLayout* out) {
  if (out == nullptr) return VPSDK_RET_INVALID_PARAM;
  *out = PDLLTvWallLayout{};
  if (bytes == nullptr || length == 0) return kTvWallLayoutUnreadable;
  pugi::xml_document doc;
  // Default options: a document type is skipped, no entity of the peer's expanded.
  if (!doc.load_buffer(bytes, length)) return kTvWallLayoutUnreadable;
  const pugi::xml_node wall = doc.document_element();
  // Filled locally and moved out at the end, so a refused document leaves *out empty.
  PDLLTvWallLayout layout;
  if (!Named(wall, "TVWall") || !WallId(wall.attribute("id"), &layout.wallId)) return kTvWallLayoutUnreadable;
  for (const pugi::xml_node& child : wall.children()) {
    if (Named(child, "Screen")) {
      layout.screens.push_back(Pane(child));
    } else if (Named(child, "Split")) {
      // Splits are flattened: two splits of four windows and one append five records, and no
      // record tells which split it came from.
      for (const pugi::xml_node& window : child.children()) {
        if (Named(window, "Window")) layout.windows.push_back(Pane(window));
      }
    }
  }
  *out = std::move(layout);
  return 0;
}

}  // namespace VPSdk::pdll
