#pragma once
// The TV-wall layout reader: turns the layout document the platform hands
// out for one wall into the wall's id, its screens and the windows of its
// splits, the records a client handle keeps of the wall (PDLLKeptResults).
// A plain function over the caller's bytes; any thread.
//
// The layout document (UTF-8 XML):
//
//   <TVWall id="7" name="lobby wall">
//     <Screen id="1" name="left" code="2000001$1" x="0" y="0" kind="0">
//       <Entry code="1000001$1$0$1" value="10"/>
//     </Screen>
//     <Split id="1" name="quad">
//       <Window id="1" name="top left" code="1000001$1$0$1" x="0" y="0" kind="1">
//         <Entry code="1000002$1$0$1" value="15"/>
//       </Window>
//     </Split>
//   </TVWall>
//
// - The wall is the root element "TVWall"; its "id" is a decimal integer.
//   A document with another root, or a wall without a decimal id, holds no
//   wall.
// - Screens are the wall's "Screen" children, windows the "Window" children
//   of the wall's "Split" children, each in document order; other elements
//   are skipped.
// - A screen or window record: "id" (int), "name" (cut to 255 characters),
//   "code" (the decoder output a screen is, or the camera channel a window
//   shows; cut to 63), "x" and "y" (a screen's column and row in the wall, a
//   window's in its split), "kind" (1 when the peer marks the pane so: a
//   screen joined from several monitors, a window touring its entries; else
//   0) and its "Entry" children, each a "code" (cut to 63) and a "value" (the
//   seconds a tour stays on it). Missing or non-numeric numbers read as 0.
//
// Parsed with pugixml's default options: a document type is skipped, so no
// entity the peer declares is expanded and nothing is fetched.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace VPSdk::pdll {

// One sub-entry of a screen or window.
struct PDLLTvWallPaneEntry {
  char code[64] = {};
  int32_t value = 0;
};

// One screen of a wall, or one window of one of its splits.
struct PDLLTvWallPane {
  int32_t id = 0;
  char name[256] = {};
  char code[64] = {};
  int32_t x = 0;
  int32_t y = 0;
  uint8_t kind = 0;
  std::vector<PDLLTvWallPaneEntry> entries;
};

// A wall as the reader yields it.
struct PDLLTvWallLayout {
  int32_t wallId = 0;
  std::vector<PDLLTvWallPane> screens;
  std::vector<PDLLTvWallPane> windows;  // the windows of every split, in document order
};

// The answer for a document that does not parse or holds no wall.
inline constexpr int32_t kTvWallLayoutUnreadable = 6;

// 0 and the wall in *out, or kTvWallLayoutUnreadable (*out left empty) for
// null or empty bytes, a document that is not well-formed XML, or one that
// holds no wall. Null out: 1009.
int32_t ReadTvWallLayout(const char* bytes, size_t length, PDLLTvWallLayout* out);

}  // namespace VPSdk::pdll
