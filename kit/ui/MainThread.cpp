/*
 * Keeps one process-wide atomic flag, preset by the build kind, and the reporting exit the
 * entry-point macro takes when a call comes from the wrong thread.
 */
#include "kit/ui/MainThread.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace kit::ui {
namespace {

#ifdef NDEBUG
constexpr bool kOnByDefault = false;
#else
constexpr bool kOnByDefault = true;
#endif

std::atomic<bool> gCheckOn{kOnByDefault};

}  // namespace

// Relaxed order is enough, since no other data is published through the flag.
void setMainThreadCheck(bool on) { gCheckOn.store(on, std::memory_order_relaxed); }

bool mainThreadCheckOn() { return gCheckOn.load(std::memory_order_relaxed); }

void stopOffMainThread(const char* entryPoint) {
  std::fprintf(stderr, "kit::ui used off the main thread (in %s)\n", entryPoint);
  std::fflush(stderr);
  std::abort();
}

}  // namespace kit::ui
