// The quick reader of flat reply documents against TinyXML: any document the
// quick reader takes must read the same through TinyXML, or the element and
// empty replies would decode differently from before.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/protocol/framework/HTTP/VS_HTTP.h"
#include "platform/protocol/framework/tests/FlatXmlCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > static_cast<size_t>(cfl::CFL_MAX_BODY_LEN)) return 0;  // a reply body is never longer
  const std::string document(reinterpret_cast<const char*>(data), size);
  bool read = false;
  std::string why;
  if (!cfl::testing::flatXmlAgreesWithTinyXml(document.c_str(), &read, &why)) {
    std::fprintf(stderr, "quick reader and TinyXML disagree: %s\n", why.c_str());
    std::abort();
  }
  return 0;
}
