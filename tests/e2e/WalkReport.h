#pragma once
// A seeded walk's verdict: empty where it met no fault, else the seed, every
// step it took and each fault, so that a failing seed can be read and kept as
// a fixed row. With the environment variable `storiesVariable` set, every
// seed's steps are also printed as they are judged.
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace e2e {

inline std::string WalkReport(const char* storiesVariable, const char* walk, unsigned long long seed,
                              const std::vector<std::string>& story, const std::vector<std::string>& faults) {
  if (std::getenv(storiesVariable))
    for (const auto& line : story) std::fprintf(stderr, "%s %llu: %s\n", walk, seed, line.c_str());
  if (faults.empty()) return "";
  std::ostringstream out;
  out << "seed " << seed << ":\n";
  for (const auto& line : story) out << "  " << line << "\n";
  for (const auto& f : faults) out << "  FAULT: " << f << "\n";
  return out.str();
}

}  // namespace e2e
