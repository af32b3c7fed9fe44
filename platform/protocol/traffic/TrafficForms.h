#pragma once
// What the traffic family's hand-written bodies share beyond the table bases:
// a walk over the pairs of a form (for keys that come many times, and for
// bodies read by a member), the body-text finish of a request whose body a
// sender placed, the "?" URL, option-command bodies, and the large-message
// reply that carries only its body.
//
// Free functions and small templates without state; a message is used by one
// thread at a time.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/protocol/framework/CFL_LargeMessage.h"
#include "platform/protocol/framework/CFL_Table.h"
#include "platform/protocol/framework/HTTP/String.h"
#include "platform/protocol/framework/MessageHelper.h"

namespace cfl {

// A form's pairs the way the form decode cuts them: at each "&"; the rest of
// the text is the last pair when it holds no "&" or begins with one (so an
// empty pair ends the walk); a pair is cut to pieceSize - 1 characters and
// split at its first "=", name and value trimmed. Pairs without "=" are
// skipped. `each(name, value)` gets views into `text`. A pair named
// `toEnd` (when not empty) takes the whole rest of the text as its value,
// "&" and blanks included, and ends the walk: a value that may hold "&" or
// blank bytes arrives whole when its pair comes last.
template <class Each>
void walkFormPairs(std::string_view text, size_t pieceSize, Each each, std::string_view toEnd = {}) {
  auto trimmed = [](std::string_view v) {
    while (!v.empty() && isBlank(static_cast<unsigned char>(v.front()))) v.remove_prefix(1);
    while (!v.empty() && isBlank(static_cast<unsigned char>(v.back()))) v.remove_suffix(1);
    return v;
  };
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t amp = text.find('&', pos);
    const bool last = amp == std::string_view::npos || amp == pos;
    const size_t end = last ? text.size() : amp;
    const std::string_view pair = text.substr(pos, std::min(end - pos, pieceSize - 1));
    const size_t eq = pair.find('=');
    if (eq != std::string_view::npos) {
      const std::string_view key = trimmed(pair.substr(0, eq));
      if (!toEnd.empty() && key == toEnd) {
        each(key, text.substr(pos + eq + 1));
        return;
      }
      each(key, trimmed(pair.substr(eq + 1)));
    }
    if (last) break;
    pos = amp + 1;
  }
}

// The received body of a message as text (the bytes held, up to a NUL).
std::string_view bodyTextOf(CFLMessage& message);
// An unsigned decimal the way the forms read numbers (strtoul), from a view.
uint64_t readUnsigned(std::string_view value);

// Finishes a request whose body a sender placed in the body buffer: the URL,
// Content-Type 5 and Content-Length of the text held.
int32_t encodeHeldText(CFLMessageRequest& request);
// Writes the URL with a "?" after the operation name: false when the host
// leaves no room for it.
bool formatQueryUrl(CFLMessageRequest& request);

// Places an option command's document into the message's body (nothing for
// an empty command name). A document the body cannot hold whole is refused
// (-1): cut, it would reach the peer as broken XML.
int32_t placeOptionCommand(CFLMessage& message, const OptionCommand& command);

// A message on a table base whose body is its option command (Content-Type
// 1). Callers fill `command` before encode and read it after decode.
template <class Base>
class CFLOptionCommandMessage : public Base {
 public:
  int32_t encode() override {
    if (placeOptionCommand(*this, command) < 0) return -1;
    return Base::encode();
  }
  int32_t decode(const char* bytes, int32_t count) override {
    const int32_t r = Base::decode(bytes, count);
    if (r > 0) command.fromXml(std::string(bodyTextOf(*this)).c_str());
    return r;
  }

  OptionCommand command;  // owned for the message's life

 protected:
  CFLOptionCommandMessage(int32_t opcode, const CFLBodyLayout& layout) : Base(opcode, layout) {}
};

// The option-command layouts: the raw kind with its URL and Content-Type 1,
// read whole (requests) or waiting for a short body (replies).
inline constexpr CFLBodyLayout kOptionCommandRequest = [] {
  CFLBodyLayout layout = rawBody(CFL_BODY_URL_STEP);
  layout.contentType = HTTP_CONTENT_TEXT_XML;
  layout.completeness = CFLCompleteness::WholeBody;
  return layout;
}();
inline constexpr CFLBodyLayout kOptionCommandReply = [] {
  CFLBodyLayout layout = rawBody();
  layout.contentType = HTTP_CONTENT_TEXT_XML;
  return layout;
}();

// Layouts several classes of the family share.
inline constexpr CFLBodyLayout kRawReply = rawBody();
inline constexpr CFLBodyLayout kRawOctetRequest = rawBody(CFL_BODY_URL_STEP | CFL_BODY_OCTET_STREAM);

// A field descriptor of a text read with a smaller bound than it is written
// with (a received value keeps at most capacity - 1 characters).
constexpr CFLField readBound(CFLField field, uint32_t capacity) {
  field.capacity = capacity;
  return field;
}

}  // namespace cfl

// A large-message reply that only carries its body:
//   CFL_TRAFFIC_LARGE_REPLY(CFLTyreAlarmResponse, 2250)
#define CFL_TRAFFIC_LARGE_REPLY(Name, opcode)          \
  class Name : public ::cfl::CFLLargeMessageResponse { \
   public:                                            \
    Name() { CFLMessage::operation = opcode; }         \
  };
