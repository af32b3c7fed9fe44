#pragma once
// Pieces the alarm family's hand-written bodies share: putting a printed
// document into the PDU (refused, not cut, when it does not fit), the body
// that arrived, and the walk over "key=value" pieces of a received body that
// the member parsers use. Plain functions on the caller's message; the
// thread that owns the message calls them.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/protocol/framework/CFL_Message.h"

namespace cfl {

// Copies `text` into the PDU's body, sets Content-Length and the content
// type code and writes the PDU: 0, or -1 when the text does not fit the body
// buffer (nothing is sent cut).
int32_t putBodyText(CFLMessage& message, std::string_view text, int32_t contentType);

// The body bytes that arrived with the PDU.
std::string_view receivedBody(const CFLMessage& message);

// Walks the pieces of a form text as the platform's readers do: a piece ends
// at each "&"; an empty piece (or a text that begins with "&") is the last,
// taken whole. `piece` gets the trimmed key, the untrimmed value and the
// offset just past the value; it returns how far the walk goes on (the
// offset of the next piece), which lets a reader take a value by its stated
// length, "&" included. A piece without "=" is skipped.
using PieceReader = std::function<size_t(std::string_view key, std::string_view value, size_t valueEnd)>;
void walkPieces(std::string_view text, const PieceReader& piece);

// A decimal read as strtoul does, kept in 32 bits.
uint32_t readUInt32(std::string_view text);

}  // namespace cfl
