#pragma once
// `ReplyRead`: how a module reads the values a reply hands its caller when it
// reads the body itself (an option command's parameters, the elements of an
// XML document, the pairs of a form, the members of a JSON document), by the
// one rule the body codecs keep (CFL_Body.h, PeerNumber.h):
//
//   - a value the caller is handed (a result, a state, a count, a sequence,
//     an id) that the platform always sends is needed: absent, the reply is
//     unreadable;
//   - a value the platform may leave out is optional: absent, the field keeps
//     what it held;
//   - a number that is there must read as its field's type; empty, not a
//     number or out of the field's range, the reply is unreadable. A text
//     that is there is taken as it is.
//
// A reader runs its values through one ReplyRead and, at the end, answers
// the request by ok(): 0 when every value read, VPSDK_RET_BAD_REPLY
// (AnswerReadReply) when one did not. A value that did not read leaves its
// field as it was; so does every value after the first failure, so that a
// caller answered "reply unreadable" is never handed half a reply as if it
// were whole. A local object of the module's worker.
#include <pugixml.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/protocol/framework/MessageHelper.h"
#include "platform/protocol/framework/PeerJson.h"
#include "platform/protocol/framework/PeerNumber.h"

namespace VPSdk {

// The value of the first pair with that key in a form body ("a=1&b=2"):
// nothing when no pair has the key (an empty value is a value).
std::optional<std::string> FormPair(std::string_view form, std::string_view key);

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

  // ---- Numbers ----
  // Option-command parameters.
  template <class T>
  ReplyRead& Needed(const cfl::OptionCommand& command, const char* name, T* out) {
    T value{};
    return Take(command.readNumber(name, &value), value, out, true);
  }
  template <class T>
  ReplyRead& Optional(const cfl::OptionCommand& command, const char* name, T* out) {
    T value{};
    return Take(command.readNumber(name, &value), value, out, false);
  }
  // The first child element of that name under an XML node (its text).
  template <class T>
  ReplyRead& Needed(pugi::xml_node parent, const char* name, T* out) {
    T value{};
    return Take(ReadChild(parent, name, &value), value, out, true);
  }
  template <class T>
  ReplyRead& Optional(pugi::xml_node parent, const char* name, T* out) {
    T value{};
    return Take(ReadChild(parent, name, &value), value, out, false);
  }
  // A pair of a form body.
  template <class T>
  ReplyRead& Needed(std::string_view form, const char* key, T* out) {
    T value{};
    return Take(ReadPair(form, key, &value), value, out, true);
  }
  template <class T>
  ReplyRead& Optional(std::string_view form, const char* key, T* out) {
    T value{};
    return Take(ReadPair(form, key, &value), value, out, false);
  }
  // A member of a JSON object (a number, or a string holding one).
  template <class T>
  ReplyRead& Needed(const Json::Value& object, const char* key, T* out) {
    T value{};
    return Take(cfl::peerNumber(object, key, &value), value, out, true);
  }
  template <class T>
  ReplyRead& Optional(const Json::Value& object, const char* key, T* out) {
    T value{};
    return Take(cfl::peerNumber(object, key, &value), value, out, false);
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

  // ---- Texts ----
  ReplyRead& NeededText(const cfl::OptionCommand& command, const char* name, std::string* out);
  ReplyRead& NeededText(pugi::xml_node parent, const char* name, std::string* out);
  ReplyRead& NeededText(std::string_view form, const char* key, std::string* out);
  ReplyRead& NeededText(const Json::Value& object, const char* key, std::string* out);

 private:
  // A value is read into a local first and lands in its field only while
  // the reply still reads.
  template <class T>
  ReplyRead& Take(cfl::PeerField found, const T& value, T* out, bool needed) {
    if (found == cfl::PeerField::kUnreadable || (needed && found == cfl::PeerField::kAbsent)) m_ok = false;
    if (m_ok && found == cfl::PeerField::kRead) *out = value;
    return *this;
  }
  template <class T>
  static cfl::PeerField ReadChild(pugi::xml_node parent, const char* name, T* out) {
    const pugi::xml_node child = parent ? parent.child(name) : pugi::xml_node();
    if (!child) return cfl::PeerField::kAbsent;
    return cfl::readPeerNumber(child.text().get(), out) ? cfl::PeerField::kRead : cfl::PeerField::kUnreadable;
  }
  template <class T>
  static cfl::PeerField ReadPair(std::string_view form, const char* key, T* out) {
    const std::optional<std::string> value = FormPair(form, key);
    if (!value) return cfl::PeerField::kAbsent;
    return cfl::readPeerNumber(*value, out) ? cfl::PeerField::kRead : cfl::PeerField::kUnreadable;
  }
  ReplyRead& TakeText(const char* found, std::string* out);

  bool m_ok = true;
};

}  // namespace VPSdk
