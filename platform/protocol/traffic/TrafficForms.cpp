/*
 * Helpers that work directly on a message's body buffer and URL. Those that prepare a request set
 * its length before the message is written, so callers run them ahead of the base encode.
 */
#include "platform/protocol/traffic/TrafficForms.h"

#include <cstdlib>
#include <vector>

namespace cfl {

std::string_view bodyTextOf(CFLMessage& message) {
  const HTTPCommon& pdu = message.pdu();
  const char* body = reinterpret_cast<const char*>(pdu.getBody());
  const size_t held = pdu.getBodyLength() > 0 ? static_cast<size_t>(pdu.getBodyLength()) : 0;
  return std::string_view(body, strnlen(body, held));
}

uint64_t readUnsigned(std::string_view value) {
  char number[32];
  // Keeps at most 31 characters, because strtoull needs a closing NUL that a view does not
  // promise.
  const size_t n = std::min(value.size(), sizeof number - 1);
  std::memcpy(number, value.data(), n);
  number[n] = '\0';
  return std::strtoull(number, nullptr, 10);
}

int32_t encodeHeldText(CFLMessageRequest& request) {
  request.formatUrl();
  request.contentTypeCode = HTTP_CONTENT_OCTET_STREAM;
  request.ContentLength =
      static_cast<int32_t>(strnlen(reinterpret_cast<const char*>(request.getBody()), CFL_MAX_BODY_LEN));
  return request.toStream() < 0 ? -1 : 0;
}

bool formatQueryUrl(CFLMessageRequest& request) {
  request.formatUrl();
  const size_t n = std::strlen(request.URL);
  // Two places are needed, for the "?" and the NUL: in a buffer of 10, a URL of 8 characters fits
  // and one of 9 does not.
  if (n + 1 >= sizeof request.URL) return false;
  request.URL[n] = '?';
  request.URL[n + 1] = '\0';
  return true;
}

int32_t placeOptionCommand(CFLMessage& message, const OptionCommand& command) {
  HTTPCommon& pdu = message.pdu();
  int length = 0;
  if (!command.command.empty()) {
    // Printed one byte past the body first, so a document too long shows.
    std::vector<char> text(static_cast<size_t>(CFL_MAX_BODY_LEN) + 1);
    command.toXml(text.data(), static_cast<int>(text.size()), &length);
    if (length >= CFL_MAX_BODY_LEN || pdu.setBody(text.data(), length) != 0) return -1;
  } else {
    // Drops a body left from an earlier use, so that it matches the zero Content-Length.
    pdu.commitBody(0);
  }
  pdu.ContentLength = length;
  return 0;
}

}  // namespace cfl
