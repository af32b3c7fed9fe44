#include "platform/protocol/framework/FlatXml.h"

#include <cstring>
#include <new>

namespace cfl {

namespace {

// The blanks TinyXML condenses: isspace in the C locale.
bool isSpace(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

const char* skipSpace(const char* p) {
  while (isSpace(static_cast<unsigned char>(*p))) ++p;
  return p;
}

// Element names as TinyXML reads them, restricted to ASCII.
bool isNameStart(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool isNameChar(unsigned char c) {
  return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == ':';
}

// Bytes of the whole UTF-8 sequence that starts at p, or 0 for a byte that
// does not start one (TinyXML would step over such bytes its own way).
size_t utf8SequenceLength(const unsigned char* p) {
  const unsigned char lead = p[0];
  size_t n = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    n = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    n = 3;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    n = 4;
  }
  for (size_t i = 1; i < n; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
  }
  return n;
}

struct NamedEntity {
  std::string_view text;
  char value;
};
constexpr NamedEntity kNamedEntities[] = {
    {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''},
};

// A start tag's end after its name: ">" (true, content follows) or "/>"
// (false, empty); p moves past it. Anything else (an attribute) declines.
enum class TagEnd { Open, Empty, Declined };
TagEnd readTagEnd(const char*& p) {
  const char* q = skipSpace(p);
  if (*q == '>') {
    p = q + 1;
    return TagEnd::Open;
  }
  if (q[0] == '/' && q[1] == '>') {
    p = q + 2;
    return TagEnd::Empty;
  }
  return TagEnd::Declined;
}

// An end tag "</name" then blanks and ">" at p; p moves past it.
bool readEndTag(const char*& p, std::string_view name) {
  if (p[0] != '<' || p[1] != '/' || std::strncmp(p + 2, name.data(), name.size()) != 0) return false;
  const char* q = skipSpace(p + 2 + name.size());
  if (*q != '>') return false;
  p = q + 1;
  return true;
}

// "<?xml" with quoted pairs, then "?>": p moves past it. Values hold no
// markup, entity or non-ASCII byte.
bool readDeclaration(const char*& p) {
  const char* q = p + 5;
  for (;;) {
    const char* at = skipSpace(q);
    if (at[0] == '?' && at[1] == '>') {
      p = at + 2;
      return true;
    }
    if (at == q || !isNameStart(static_cast<unsigned char>(*at))) return false;
    while (isNameChar(static_cast<unsigned char>(*at))) ++at;
    at = skipSpace(at);
    if (*at != '=') return false;
    at = skipSpace(at + 1);
    const char quote = *at;
    if (quote != '"' && quote != '\'') return false;
    for (++at; *at != quote; ++at) {
      const auto c = static_cast<unsigned char>(*at);
      if (c == '\0' || c == '<' || c == '>' || c == '&' || c >= 0x80) return false;
    }
    q = at + 1;
  }
}

}  // namespace

bool FlatXmlBody::readText(const char* from, const char* to, std::string_view& text) {
  // The text is rewritten as TinyXML keeps it: leading and trailing blanks
  // dropped, every run of blanks one space, the named entities replaced.
  if (textsUsed_ + static_cast<size_t>(to - from) + 1 > sizeof texts_) return false;
  char* out = texts_ + textsUsed_;
  size_t n = 0;
  const char* p = skipSpace(from);
  // TinyXML's blank skipping also steps over byte-order marks.
  if (p < to && static_cast<unsigned char>(*p) == 0xEF) return false;
  bool blank = false;
  while (p < to) {
    const auto c = static_cast<unsigned char>(*p);
    if (isSpace(c)) {
      blank = true;
      ++p;
      continue;
    }
    if (blank && n > 0) out[n++] = ' ';
    blank = false;
    if (c == '&') {
      const std::string_view rest(p, static_cast<size_t>(to - p));
      const NamedEntity* found = nullptr;
      for (const NamedEntity& e : kNamedEntities) {
        if (rest.substr(0, e.text.size()) == e.text) found = &e;
      }
      if (found == nullptr) return false;  // character references and stray "&": TinyXML's own rules
      out[n++] = found->value;
      p += found->text.size();
    } else if (c >= 0x80) {
      const size_t len = utf8SequenceLength(reinterpret_cast<const unsigned char*>(p));
      if (len == 0 || len > static_cast<size_t>(to - p)) return false;
      std::memcpy(out + n, p, len);
      n += len;
      p += len;
    } else {
      out[n++] = static_cast<char>(c);
      ++p;
    }
  }
  out[n] = '\0';
  text = std::string_view(out, n);
  textsUsed_ += n + 1;
  return true;
}

bool FlatXmlBody::readElement(const char*& p) {
  const char* q = p + 1;
  if (!isNameStart(static_cast<unsigned char>(*q))) return false;
  const char* nameBegin = q;
  while (isNameChar(static_cast<unsigned char>(*q))) ++q;
  const std::string_view name(nameBegin, static_cast<size_t>(q - nameBegin));
  std::string_view text;
  switch (readTagEnd(q)) {
    case TagEnd::Declined:
      return false;
    case TagEnd::Empty:
      break;
    case TagEnd::Open: {
      const char* lt = std::strchr(q, '<');
      // Only text may stand inside: no child element, comment or CDATA.
      if (lt == nullptr || lt[1] != '/' || !readText(q, lt, text)) return false;
      q = lt;
      if (!readEndTag(q, name)) return false;
      break;
    }
  }
  if (count_ == kMaxElements) return false;
  new (&elements_.items[count_++]) Element{name, text};
  p = q;
  return true;
}

bool FlatXmlBody::read(const char* document) {
  count_ = 0;
  textsUsed_ = 0;
  if (document == nullptr) return false;
  const char* p = skipSpace(document);
  if (std::strncmp(p, "<?xml", 5) == 0) {
    if (!readDeclaration(p)) return false;
    p = skipSpace(p);
  }
  if (std::strncmp(p, "<body", 5) != 0) return false;
  p += 5;
  switch (readTagEnd(p)) {
    case TagEnd::Declined:
      return false;
    case TagEnd::Empty:
      break;
    case TagEnd::Open:
      for (;;) {
        p = skipSpace(p);
        if (p[0] != '<') return false;  // text beside the elements
        if (p[1] == '/') break;
        if (!readElement(p)) return false;
      }
      if (!readEndTag(p, "body")) return false;
      break;
  }
  return *skipSpace(p) == '\0';
}

const FlatXmlBody::Element* FlatXmlBody::find(std::string_view name) const {
  for (size_t i = 0; i < count_; ++i) {
    if (elements_.items[i].name == name) return &elements_.items[i];
  }
  return nullptr;
}

}  // namespace cfl
