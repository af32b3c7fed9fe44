#pragma once
// FlatXmlBody: a one-pass reader for the commonest reply document - an
// optional declaration and one "body" element whose children are elements of
// plain text:
//
//   <?xml version="1.0" encoding="UTF-8" ?>
//   <body>
//     <port>0</port>
//     <url></url>
//   </body>
//
// It exists so that the element and empty replies need not build a TinyXML
// tree for every message. It reads only documents that TinyXML reads without
// an error, and reads them to the texts TinyXML gives (the first text of each
// element, its blanks condensed to single spaces and trimmed, the five named
// entities replaced; an element without text has none). Any other document -
// attributes, comments, CDATA, nested elements, character references, an
// unknown "&", bytes that are not whole UTF-8 sequences, a root other than
// "body", anything after it - is declined, and the caller parses it with
// TinyXML as before, so every reply still reads as it did.
//
// A reader is a local object of the decode that uses it (it holds about 9 KB);
// the names and texts it hands out point into the parsed text or into the
// reader, and live as long as both.
#include <cstddef>
#include <string_view>

#include "platform/protocol/framework/HTTP/VS_HTTP.h"

namespace cfl {

class FlatXmlBody {
 public:
  struct Element {
    std::string_view name;
    std::string_view text;  // empty: the element has no text
  };

  // Reads a NUL-terminated document of at most CFL_MAX_BODY_LEN bytes: true
  // when it is one this reader covers (then find() answers), false when the
  // caller must parse it with TinyXML.
  bool read(const char* document);
  // The first child of "body" with that name, or nullptr.
  const Element* find(std::string_view name) const;
  // The children read, in document order.
  size_t size() const { return count_; }

  static constexpr size_t kMaxElements = 128;

 private:
  bool readElement(const char*& p);
  bool readText(const char* from, const char* to, std::string_view& text);

  // Only the first count_ slots hold elements: the slots are left unset when
  // a reader is made, which every element and empty reply decode does.
  union Slots {
    Slots() {}
    Element items[kMaxElements];
  } elements_;
  size_t count_ = 0;
  char texts_[CFL_MAX_BODY_LEN + 1];  // texts that had to be rewritten
  size_t textsUsed_ = 0;
};

}  // namespace cfl
