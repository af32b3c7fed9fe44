/*
 * Writes a finished text into a message's PDU body and reads the arrived body back as "key=value"
 * pieces. A sender calls putBodyText last; a parser passes the view from receivedBody to
 * walkPieces, whose callback picks fields and converts numbers with readUInt32. That view points
 * into the PDU's buffer, so the message must outlive it.
 */
#include "platform/protocol/alarm/AlarmBodies.h"

#include <cstdlib>
#include <cstring>

#include "platform/protocol/framework/HTTP/String.h"

namespace cfl {

int32_t putBodyText(CFLMessage& message, std::string_view text, int32_t contentType) {
  HTTPCommon& pdu = message.pdu();
  if (text.size() >= static_cast<size_t>(CFL_MAX_BODY_LEN)) return -1;
  std::memcpy(pdu.getBody(), text.data(), text.size());
  pdu.commitBody(static_cast<int32_t>(text.size()));
  pdu.ContentLength = static_cast<int32_t>(text.size());
  pdu.contentTypeCode = contentType;
  // toStream comes last because it writes out the lengths and type set above; its failure also
  // gives -1.
  return pdu.toStream() < 0 ? -1 : 0;
}

std::string_view receivedBody(const CFLMessage& message) {
  const HTTPCommon& pdu = message.pdu();
  return std::string_view(reinterpret_cast<const char*>(pdu.getBody()), static_cast<size_t>(pdu.getBodyLength()));
}

void walkPieces(std::string_view text, const PieceReader& piece) {
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t amp = text.find('&', pos);
    const bool last = amp == std::string_view::npos || amp == pos;
    const size_t end = last ? text.size() : amp;
    const std::string_view whole = text.substr(pos, end - pos);
    size_t next = last ? text.size() : end + 1;
    const size_t eq = whole.find('=');
    if (eq != std::string_view::npos) {
      std::string key(whole.substr(0, eq));
      const std::string_view trimmed = trim(key.data());
      // For "a=1&b=2" the first call gets key "a", value "1" and end 3; the reader returns 4 to
      // step over the "&".
      next = piece(trimmed, whole.substr(eq + 1), end);
      if (next <= pos) break;  // a reader must move on
    }
    // A last piece goes on only when its reader stopped short of the end.
    if (last && next >= end) break;
    pos = next;
  }
}

uint32_t readUInt32(std::string_view text) {
  char number[32];
  const size_t n = text.size() < sizeof number - 1 ? text.size() : sizeof number - 1;
  // Copied because a view has no terminating zero; at most 31 characters are read, and an empty
  // text gives 0.
  std::memcpy(number, text.data(), n);
  number[n] = '\0';
  return static_cast<uint32_t>(std::strtoul(number, nullptr, 10));
}

}  // namespace cfl
