/*
 * Lets four kinds of source (option command, XML node, form text, JSON object) share one rule for
 * a needed text: each NeededText finds a character pointer or null, and TakeText alone sets the
 * failure flag or writes the field.
 */
#include "platform/client/core/ReplyRead.h"

namespace VPSdk {

// The name must match up to the '=', so "id" finds neither "uid=5" nor "idx=5". The first match
// wins, its value is returned as written, without percent-decoding, and "id=" gives an empty text
// rather than nullopt.
std::optional<std::string> FormPair(std::string_view form, std::string_view key) {
  size_t start = 0;
  while (start <= form.size()) {
    size_t amp = form.find('&', start);
    if (amp == std::string_view::npos) amp = form.size();
    const std::string_view piece = form.substr(start, amp - start);
    if (piece.size() > key.size() && piece.compare(0, key.size(), key) == 0 && piece[key.size()] == '=') {
      return std::string(piece.substr(key.size() + 1));
    }
    if (amp == form.size()) break;
    start = amp + 1;
  }
  return std::nullopt;
}

ReplyRead& ReplyRead::TakeText(const char* found, std::string* out) {
  if (found == nullptr) m_ok = false;
  if (m_ok) *out = found;
  return *this;
}

ReplyRead& ReplyRead::NeededText(const cfl::OptionCommand& command, const char* name, std::string* out) {
  return TakeText(command.has(name) ? command.getParam(name) : nullptr, out);
}

ReplyRead& ReplyRead::NeededText(pugi::xml_node parent, const char* name, std::string* out) {
  const pugi::xml_node child = parent ? parent.child(name) : pugi::xml_node();
  return TakeText(child ? child.text().get() : nullptr, out);
}

ReplyRead& ReplyRead::NeededText(std::string_view form, const char* key, std::string* out) {
  const std::optional<std::string> value = FormPair(form, key);
  return TakeText(value ? value->c_str() : nullptr, out);
}

ReplyRead& ReplyRead::NeededText(const Json::Value& object, const char* key, std::string* out) {
  const Json::Value& v = cfl::peerMember(object, key);
  // A text member, or a number written as one; anything else is no text.
  if (v.isString() || (v.isNumeric() && !v.isBool())) return TakeText(v.asString().c_str(), out);
  return TakeText(nullptr, out);
}

}  // namespace VPSdk
