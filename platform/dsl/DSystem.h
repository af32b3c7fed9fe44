#pragma once
// Facts about the machine that the runtime reports: the number of processors
// online and the network adapter list (empty on this platform). Any thread.
#include <string>
#include <vector>

namespace dsl {

// Processors online; at least 1.
int GetProcessorCount();

struct DNetAdapter {
  std::string name;
  std::string address;
};
// The adapter list the kit reports: always empty here.
std::vector<DNetAdapter> GetNetAdapters();

}  // namespace dsl
