#pragma once
// `ReplyRead`: how a module reads the numbers a reply hands its caller when it
// reads the body itself (an option command's parameters, the elements of an
// XML document, the members of a JSON document), by the one rule the body
// codecs keep (CFL_Body.h, PeerNumber.h):
//
//   - a value the caller is handed (a result, a state, a count, a sequence,
//     an id) that the platform always sends is needed: absent, the reply is
//     unreadable;
//   - a value the platform may leave out is optional: absent, the field keeps
//     what it held;
//   - a number that is there must read as its field's type; empty, not a
//     number or out of the field's range, the reply is unreadable. A value
//     (a count, a state, a port, a time) is taken as it is written: one a
//     signed field cannot hold (2^31 and above for a 32-bit one) is out of
//     its range, never handed on as a negative number. Only where the
//     caller keeps a number as the 32 bits that came does the platform's
//     way of printing a signed field unsigned (-1 as 4294967295, PeerNumber.h)
//     apply: an id the platform handed out that goes back unchanged, or a
//     signed field it writes either way (NeededBits, OptionalBits), each
//     said so beside its reader.
//
// A reader runs its values through one ReplyRead and, at the end, answers
// the request by ok(): 0 when every value read, VPSDK_RET_BAD_REPLY
// (AnswerReadReply) when one did not. A value that did not read leaves its
// field as it was; so does every value after the first failure. Values read
// before it are written: readers fill locals of their own and hand them on
// only when ok(), so that a caller answered "reply unreadable" is never handed
// half a reply as if it were whole. A local object of the module's worker.
#include <pugixml.hpp>

#include <string_view>
#include <type_traits>
#include <utility>

#include "platform/protocol/framework/MessageHelper.h"
#include "platform/protocol/framework/PeerJson.h"
#include "platform/protocol/framework/PeerNumber.h"

namespace VPSdk {

class ReplyRead {
 public:
  bool ok() const { return m_ok; }
  // Marks the reply unreadable (a document that does not parse, a list that
  // breaks its own count).
  ReplyRead& Fail() {
    m_ok = false;
    return *this;
  }
  // The reply is unreadable unless `holds`.
  ReplyRead& Require(bool holds) {
    if (!holds) m_ok = false;
    return *this;
  }

  // A number of a reply, by its name in `source`: an option command's
  // parameter, a pair of a parsed form (UrlHelper), the first child element
  // of an XML node (its text), or a member of a JSON object (a number, or a
  // string holding one).
  template <class Source, class T>
  ReplyRead& Needed(const Source& source, const char* name, T* out) {
    T value{};
    return Take(AsWritten([&](auto* v) { return Find(source, name, v); }, &value), value, out, true);
  }
  template <class Source, class T>
  ReplyRead& Optional(const Source& source, const char* name, T* out) {
    T value{};
    return Take(AsWritten([&](auto* v) { return Find(source, name, v); }, &value), value, out, false);
  }
  // A number the caller keeps as the 32 bits that came (an id handed back
  // unchanged, a signed field the platform writes either way).
  template <class Source, class T>
  ReplyRead& NeededBits(const Source& source, const char* name, T* out) {
    T value{};
    return Take(Find(source, name, &value), value, out, true);
  }
  template <class Source, class T>
  ReplyRead& OptionalBits(const Source& source, const char* name, T* out) {
    T value{};
    return Take(Find(source, name, &value), value, out, false);
  }
  // A JSON value that is itself a number (an element of a list): needed.
  template <class T>
  ReplyRead& Element(const Json::Value& value, T* out) {
    T v{};
    return Take(AsWritten([&](auto* w) { return cfl::peerValueNumber(value, w); }, &v), v, out, true);
  }
  // A text that is itself a number (a count of minutes, a channel number).
  template <class T>
  ReplyRead& Number(std::string_view text, T* out) {
    T value{};
    const auto read = [&](auto* v) {
      return cfl::readPeerNumber(text, v) ? cfl::PeerField::kRead : cfl::PeerField::kUnreadable;
    };
    return Take(AsWritten(read, &value), value, out, true);
  }

 private:
  // A value is read into a local first and lands in its field only while
  // the reply still reads.
  template <class T>
  ReplyRead& Take(cfl::PeerField found, const T& value, T* out, bool needed) {
    if (found == cfl::PeerField::kUnreadable || (needed && found == cfl::PeerField::kAbsent)) m_ok = false;
    if (m_ok && found == cfl::PeerField::kRead) *out = value;
    return *this;
  }
  // A value is read as it is written: into a signed field narrower than 64
  // bits it is read wide and must be a number that field holds (an unsigned
  // field keeps the platform's signed spelling of its values, -1 for its
  // every bit set, PeerNumber.h).
  template <class Read, class T>
  static cfl::PeerField AsWritten(Read read, T* value) {
    if constexpr (std::is_integral_v<T> && std::is_signed_v<T> && sizeof(T) < sizeof(int64_t)) {
      int64_t wide = 0;
      const cfl::PeerField found = read(&wide);
      if (found != cfl::PeerField::kRead) return found;
      // Read wide, 2^63 to 2^64-1 come back negative: read at the field's
      // own width too, which they are past (2^64-1 is no -1).
      T narrow{};
      if (read(&narrow) != cfl::PeerField::kRead || !std::in_range<T>(wide)) return cfl::PeerField::kUnreadable;
      *value = static_cast<T>(wide);
      return found;
    } else {
      return read(value);
    }
  }

  // Where each kind of source keeps a named number: the codecs that parse a
  // body into named values (an option command, a form) tell it themselves.
  template <class Source, class T>
    requires requires(const Source& source, const char* name, T* out) { source.readNumber(name, out); }
  static cfl::PeerField Find(const Source& source, const char* name, T* out) {
    return source.readNumber(name, out);
  }
  template <class T>
  static cfl::PeerField Find(pugi::xml_node parent, const char* name, T* out) {
    const pugi::xml_node child = parent ? parent.child(name) : pugi::xml_node();
    if (!child) return cfl::PeerField::kAbsent;
    return cfl::readPeerNumber(child.text().get(), out) ? cfl::PeerField::kRead : cfl::PeerField::kUnreadable;
  }
  template <class T>
  static cfl::PeerField Find(const Json::Value& object, const char* name, T* out) {
    return cfl::peerNumber(object, name, out);
  }

  bool m_ok = true;
};

}  // namespace VPSdk
