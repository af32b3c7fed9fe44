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
//     number or out of the field's range, the reply is unreadable.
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
    return Take(Find(source, name, &value), value, out, true);
  }
  template <class Source, class T>
  ReplyRead& Optional(const Source& source, const char* name, T* out) {
    T value{};
    return Take(Find(source, name, &value), value, out, false);
  }
  // A JSON value that is itself a number (an element of a list): needed.
  template <class T>
  ReplyRead& Element(const Json::Value& value, T* out) {
    T v{};
    return Take(cfl::peerValueNumber(value, &v), v, out, true);
  }
  // A text that is itself a number (a leader's id, a channel number).
  template <class T>
  ReplyRead& Number(std::string_view text, T* out) {
    T value{};
    if (m_ok && cfl::readPeerNumber(text, &value)) {
      *out = value;
    } else {
      m_ok = false;
    }
    return *this;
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
