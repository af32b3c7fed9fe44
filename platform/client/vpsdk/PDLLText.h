#pragma once
// Text helpers of the client interface for fixed-size text fields, whose
// content may come from a peer without a terminator.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>

namespace VPSdk::pdll {

// A fixed text into a fixed text: cut to the target's width minus one and
// terminated; the source ends at its width even without a terminator.
template <size_t N, size_t M>
void CopyText(char (&to)[N], const char (&from)[M]) {
  const size_t n = std::min(strnlen(from, M), N - 1);
  std::memcpy(to, from, n);
  to[n] = '\0';
}

// The text of a fixed field, ended at its width.
template <size_t N>
std::string TextOf(const char (&field)[N]) {
  return std::string(field, strnlen(field, N));
}

}  // namespace VPSdk::pdll
