#pragma once
// Every object of kit::ui belongs to the main thread. KIT_UI_ASSERT_MAIN() marks
// the entry points; while the check is on, a call from another thread stops the
// program (a programming error: work done elsewhere comes back through the main
// queue). The check is on in debug builds; any other build may switch it on (the
// test stages do), for the price of one flag read per entry point.
#include "kit/foundation/RunLoop.h"

namespace kit::ui {

// Turns the check on or off for the whole process; any thread.
void setMainThreadCheck(bool on);
bool mainThreadCheckOn();
// Names the entry point on standard error and aborts.
[[noreturn]] void stopOffMainThread(const char* entryPoint);

}  // namespace kit::ui

#define KIT_UI_ASSERT_MAIN()                                                          \
  do {                                                                                \
    if (::kit::ui::mainThreadCheckOn() && !::kit::RunLoop::main().isMainThread())     \
      ::kit::ui::stopOffMainThread(__func__);                                         \
  } while (0)
