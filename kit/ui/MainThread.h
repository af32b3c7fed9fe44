#pragma once
// Every object of kit::ui belongs to the main thread. KIT_UI_ASSERT_MAIN() marks
// the entry points; in debug builds a call from another thread stops the program
// (a programming error: work done elsewhere comes back through the main queue).
#include <cassert>

#include "kit/foundation/RunLoop.h"

#define KIT_UI_ASSERT_MAIN() assert(::kit::RunLoop::main().isMainThread() && "kit::ui used off the main thread")
