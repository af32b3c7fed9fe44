/*
 * Answers from sysconf, falling back to one processor, and reports no adapters.
 */
#include "platform/dsl/DSystem.h"

#include <unistd.h>

namespace dsl {

int GetProcessorCount() {
  const long n = sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? static_cast<int>(n) : 1;
}

std::vector<DNetAdapter> GetNetAdapters() { return {}; }

}  // namespace dsl
