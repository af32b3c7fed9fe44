// Feeds TV-wall layout documents to the layout reader and to the kept
// results that keep them: no read may pass the bytes given, every text of a
// record read must end within its field, and what is kept must copy back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/client/vpsdk/PDLLKept.h"
#include "platform/client/vpsdk/PDLLTvWallLayout.h"

namespace {

template <size_t N>
void CheckEnded(const char (&field)[N]) {
  if (strnlen(field, N) == N) std::abort();
}

void CheckPanes(const std::vector<VPSdk::pdll::PDLLTvWallPane>& panes) {
  for (const auto& pane : panes) {
    CheckEnded(pane.name);
    CheckEnded(pane.code);
    for (const auto& entry : pane.entries) CheckEnded(entry.code);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<char> bytes(data, data + size);
  VPSdk::pdll::PDLLTvWallLayout layout;
  if (VPSdk::pdll::ReadTvWallLayout(bytes.data(), bytes.size(), &layout) == 0) {
    CheckPanes(layout.screens);
    CheckPanes(layout.windows);
  }
  const std::string text(data, data + size);
  VPSdk::pdll::PDLLKeptResults kept;
  if (kept.SetTvWallInfo(text.c_str()) == 0) {
    std::vector<VPSdk::pdll::PDLLTvWallPane> screens;
    std::vector<VPSdk::pdll::PDLLTvWallPane> windows;
    // Without a NUL inside, both reads saw the same document and the same wall.
    const bool whole = std::strlen(text.c_str()) == size;
    if (whole && kept.CopyTvWallInfo(layout.wallId, &screens, &windows) != 0) std::abort();
  }
  return 0;
}
