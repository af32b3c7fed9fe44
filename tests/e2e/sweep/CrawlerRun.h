#pragma once
// How the sweep's crawler lets the application run between its acts, shared
// by its parts: the posted work of the main run loop run out (bounded), and
// the action sheet on top. Main thread only.
#include <memory>

#include "kit/foundation/RunLoop.h"
#include "kit/ui/ActionSheet.h"

namespace e2e::sweep {

// A generous bound on the posted work one step runs.
inline constexpr int kMaxPendingRounds = 2000;

inline void runPending() {
  auto& loop = kit::RunLoop::main();
  for (int i = 0; i < kMaxPendingRounds; ++i) {
    loop.runOnce();
    if (!loop.hasPendingWork()) return;
  }
}

inline std::shared_ptr<kit::ui::ActionSheet> sheetOnTop() {
  auto sheets = kit::ui::ActionSheet::visibleSheets();
  return sheets.empty() ? nullptr : sheets.back();
}

}  // namespace e2e::sweep
