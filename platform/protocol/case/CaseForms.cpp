#include "platform/protocol/case/CaseForms.h"

#include <cstring>

namespace cfl {

int32_t CFLQueryUrlRequest::encode() {
  formatUrl();
  const size_t n = std::strlen(URL);
  if (n + 1 >= sizeof URL) return -1;  // a host too long for the URL: nothing sent
  URL[n] = '?';
  URL[n + 1] = '\0';
  return CFLTableRequest::encode();
}

void wipeBytes(void* bytes, size_t count) {
  volatile auto* p = static_cast<volatile unsigned char*>(bytes);
  for (size_t i = 0; i < count; ++i) p[i] = 0;
}

}  // namespace cfl
