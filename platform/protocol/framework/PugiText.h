#pragma once
// The pugixml document layer of the bodies that carry their own XML lists:
// print a document (declaration and every top-level node, several roots
// allowed) indented with tabs into a bounded buffer, and read one back from
// the bytes of a body. A document that does not fit is refused, never cut:
// a cut document would go out as broken XML while the caller believed it
// sent.
//
// Plain functions over a caller's document; no state, any thread.
#include <cstddef>
#include <cstdint>
#include <string>

#include <pugixml.hpp>

namespace cfl {

// The document as text, tab-indented, a line feed after each node.
std::string printPugiDocument(const pugi::xml_node& document);
// Prints into `out`: the length (below capacity, NUL-terminated), or -1 when
// the text does not fit (out then holds an empty text).
int32_t printPugiDocument(const pugi::xml_node& document, char* out, int32_t capacity);
// Adds a declaration with version "1.0" and encoding "UTF-8" in front.
void prependXmlDeclaration(pugi::xml_document& document);
// Parses `length` bytes (default options); false for a parse error (the
// document then holds what was read before it).
bool parsePugiDocument(pugi::xml_document& document, const char* text, size_t length);

}  // namespace cfl
