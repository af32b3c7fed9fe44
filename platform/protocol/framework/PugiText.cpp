/*
 * Prints pugixml trees to text and parses bytes back; the bounded print builds the whole string
 * first, so its size is known before the caller's buffer is filled.
 */
#include "platform/protocol/framework/PugiText.h"

#include <cstring>
#include <sstream>

namespace cfl {

std::string printPugiDocument(const pugi::xml_node& document) {
  std::ostringstream out;
  document.print(out, "\t", pugi::format_indent);
  return out.str();
}

int32_t printPugiDocument(const pugi::xml_node& document, char* out, int32_t capacity) {
  if (out == nullptr || capacity < 1) return -1;
  std::string text = printPugiDocument(document);
  // Equal size is refused too, as the NUL needs a byte: capacity 10 holds at most 9 characters.
  if (text.size() >= static_cast<size_t>(capacity)) {
    out[0] = '\0';
    return -1;
  }
  std::memcpy(out, text.data(), text.size() + 1);
  return static_cast<int32_t>(text.size());
}

void prependXmlDeclaration(pugi::xml_document& document) {
  // Prepended because XML allows a declaration only at the very start.
  pugi::xml_node decl = document.prepend_child(pugi::node_declaration);
  decl.append_attribute("version") = "1.0";
  decl.append_attribute("encoding") = "UTF-8";
}

bool parsePugiDocument(pugi::xml_document& document, const char* text, size_t length) {
  if (text == nullptr) return false;
  return static_cast<bool>(document.load_buffer(text, length));
}

}  // namespace cfl
