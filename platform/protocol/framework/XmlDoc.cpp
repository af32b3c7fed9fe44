#include "platform/protocol/framework/XmlDoc.h"

#include "platform/protocol/framework/PeerNumber.h"

#include <strings.h>

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <tinyxml.h>

#include "platform/protocol/framework/HTTP/String.h"

namespace cfl {

namespace {

// TinyXML's escaping: a "&#x" character reference passes unchanged.
void appendEscaped(std::string& out, const std::string& text) {
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '&' && i + 2 < text.size() && text[i + 1] == '#' && text[i + 2] == 'x') {
      size_t end = text.find(';', i);
      size_t stop = end == std::string::npos ? text.size() : end + 1;
      out.append(text, i, stop - i);
      i = stop - 1;
    } else if (c == '&') {
      out += "&amp;";
    } else if (c == '<') {
      out += "&lt;";
    } else if (c == '>') {
      out += "&gt;";
    } else if (c == '"') {
      out += "&quot;";
    } else if (c == '\'') {
      out += "&apos;";
    } else if (c < 32 || c == 127) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "&#x%02X;", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
}

void printNode(std::string& out, const TiXmlNode& node, int depth) {
  std::string indent(static_cast<size_t>(depth) * 2, ' ');
  switch (node.Type()) {
    case TiXmlNode::TINYXML_DECLARATION: {
      const TiXmlDeclaration& d = *node.ToDeclaration();
      out += "<?xml ";
      if (*d.Version()) out.append("version=\"").append(d.Version()).append("\" ");
      if (*d.Encoding()) out.append("encoding=\"").append(d.Encoding()).append("\" ");
      if (*d.Standalone()) out.append("standalone=\"").append(d.Standalone()).append("\" ");
      out += "?>";
      return;
    }
    case TiXmlNode::TINYXML_TEXT: {
      const TiXmlText& t = *node.ToText();
      if (t.CDATA()) {
        out.append("<![CDATA[").append(t.Value()).append("]]>");
      } else {
        appendEscaped(out, t.ValueStr());
      }
      return;
    }
    case TiXmlNode::TINYXML_COMMENT:
      out.append(indent).append("<!--").append(node.Value()).append("-->");
      return;
    case TiXmlNode::TINYXML_ELEMENT: {
      const TiXmlElement& e = *node.ToElement();
      out.append(indent).append("<").append(e.Value());
      for (const TiXmlAttribute* a = e.FirstAttribute(); a; a = a->Next()) {
        out += ' ';
        appendEscaped(out, a->NameTStr());
        out += "=\"";
        appendEscaped(out, a->ValueStr());
        out += '"';
      }
      const TiXmlNode* first = e.FirstChild();
      if (first == nullptr) {
        out += " />";
      } else if (first == e.LastChild() && first->Type() == TiXmlNode::TINYXML_TEXT) {
        out += '>';
        printNode(out, *first, depth + 1);
        out.append("</").append(e.Value()).append(">");
      } else {
        out += '>';
        for (const TiXmlNode* c = first; c; c = c->NextSibling()) {
          if (c->Type() != TiXmlNode::TINYXML_TEXT) out += '\n';
          printNode(out, *c, depth + 1);
        }
        out.append("\n").append(indent).append("</").append(e.Value()).append(">");
      }
      return;
    }
    default:
      return;
  }
}

}  // namespace

std::string printXml(const TiXmlNode& document) {
  std::string out;
  for (const TiXmlNode* n = document.FirstChild(); n; n = n->NextSibling()) {
    printNode(out, *n, 0);
    out += '\n';
  }
  return out;
}

// ---- Nesting ---------------------------------------------------------------------

namespace {

// Bytes TinyXML's UTF-8 reader takes as one character from a lead byte.
int tinyXmlCharLength(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 1;
}

// TinyXML's character classes: every byte from 127 up counts as a letter.
bool xmlWhite(unsigned char c) { return std::isspace(c) != 0; }
bool xmlNameStart(unsigned char c) { return c >= 127 || std::isalpha(c) != 0 || c == '_'; }
bool xmlNameChar(unsigned char c) {
  return c >= 127 || std::isalnum(c) != 0 || c == '_' || c == '-' || c == '.' || c == ':';
}

bool xmlStarts(const char* p, const char* prefix) { return std::strncmp(p, prefix, std::strlen(prefix)) == 0; }
bool xmlStartsNoCase(const char* p, const char* prefix) {
  return strncasecmp(p, prefix, std::strlen(prefix)) == 0;
}

// Past the first `until` at or after p; null when the text ends first.
const char* pastText(const char* p, const char* until) {
  const char* hit = std::strstr(p, until);
  return hit ? hit + std::strlen(until) : nullptr;
}

// The named entities TinyXML's reader knows, with the character each stands for.
struct XmlEntity {
  const char* text;
  char value;
};
constexpr XmlEntity kXmlEntities[] = {{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};

// One reading of a text the way TinyXML's parser reads it, step for step
// where the place it reaches depends on it: its encoding (UTF-8 after a
// leading byte-order mark or a declaration naming UTF-8, else single bytes),
// which decides whether byte-order marks count as white space and how many
// bytes make a character, and its reading of entities and character
// references in text and quoted values. Each step answers where TinyXML
// goes on, or null where it stops with an error.
class TinyXmlReading {
 public:
  explicit TinyXmlReading(const char* text) {
    const auto* u = reinterpret_cast<const unsigned char*>(text);
    utf8_ = u[0] == 0xEF && u[1] == 0xBB && u[2] == 0xBF;
    encodingKnown_ = utf8_;
  }

  // White space, and under UTF-8 the byte-order marks skipped with it.
  const char* skipWhite(const char* p) const {
    for (;;) {
      const auto* u = reinterpret_cast<const unsigned char*>(p);
      if (utf8_ && u[0] == 0xEF && ((u[1] == 0xBB && u[2] == 0xBF) || (u[1] == 0xBF && (u[2] == 0xBE || u[2] == 0xBF)))) {
        p += 3;
      } else if (*p != 0 && xmlWhite(u[0])) {
        ++p;
      } else {
        return p;
      }
    }
  }

  // An entity or character reference at p ("&"): past what TinyXML takes
  // as one character. A numeric reference runs to the next ";" however far
  // (back from it to the last "x" or "#" every character must be a digit),
  // so it can step over a quote or a "<". `value` (when given) gets the
  // character as the single-byte reader keeps it (nothing for an "&" that
  // begins no entity).
  static const char* pastEntity(const char* p, std::string* value) {
    if (p[1] == '#' && p[2] != 0) {
      const bool hex = p[2] == 'x';
      if (hex && p[3] == 0) return nullptr;
      const char* semicolon = std::strchr(hex ? p + 3 : p + 2, ';');
      if (semicolon == nullptr) return nullptr;
      // TinyXML sums the digits in an unsigned long with an unsigned factor.
      uint64_t code = 0;
      uint32_t factor = 1;
      for (const char* q = semicolon - 1; *q != (hex ? 'x' : '#'); --q) {
        uint32_t digit = 0;
        if (*q >= '0' && *q <= '9') {
          digit = static_cast<uint32_t>(*q - '0');
        } else if (hex && *q >= 'a' && *q <= 'f') {
          digit = static_cast<uint32_t>(*q - 'a' + 10);
        } else if (hex && *q >= 'A' && *q <= 'F') {
          digit = static_cast<uint32_t>(*q - 'A' + 10);
        } else {
          return nullptr;
        }
        code += factor * digit;
        factor *= hex ? 16U : 10U;
      }
      if (value != nullptr) *value += static_cast<char>(code);
      return semicolon + 1;
    }
    for (const XmlEntity& e : kXmlEntities) {
      if (xmlStarts(p, e.text)) {
        if (value != nullptr) *value += e.value;
        return p + std::strlen(e.text);
      }
    }
    return p + 1;  // an unknown entity's "&": TinyXML steps over it and keeps nothing
  }

  // Text up to `end` (a "<" or a quote), character by character: past
  // `end`, or null when the text ends before it or right after it.
  const char* readText(const char* p, char end, std::string* value) const {
    while (*p != 0 && *p != end) {
      const int n = utf8_ ? tinyXmlCharLength(static_cast<unsigned char>(*p)) : 1;
      if (n > 1) {
        for (int i = 1; i < n; ++i) {
          if (p[i] == 0) return nullptr;  // TinyXML would read past the end
        }
        if (value != nullptr) value->append(p, static_cast<size_t>(n));
        p += n;
      } else if (*p == '&') {
        p = pastEntity(p, value);
        if (p == nullptr) return nullptr;
      } else {
        if (value != nullptr) *value += *p;
        ++p;
      }
    }
    if (*p == 0 || p[1] == 0) return nullptr;
    return p + 1;
  }

  // An attribute "name = value" at p: past its value, or null. `value`
  // (when given) gets the value as read.
  const char* pastAttribute(const char* p, std::string* value) const {
    p = skipWhite(p);
    if (!xmlNameStart(static_cast<unsigned char>(*p))) return nullptr;
    while (*p != 0 && xmlNameChar(static_cast<unsigned char>(*p))) ++p;
    if (*p == 0) return nullptr;
    p = skipWhite(p);
    if (*p != '=') return nullptr;
    p = skipWhite(p + 1);
    if (*p == 0) return nullptr;
    if (*p == '"' || *p == '\'') return readText(p + 1, *p, value);
    while (*p != 0 && !xmlWhite(static_cast<unsigned char>(*p)) && *p != '/' && *p != '>') {
      if (*p == '"' || *p == '\'') return nullptr;
      if (value != nullptr) *value += *p;
      ++p;
    }
    return p;
  }

  // A start tag after its "<": past it, with `opens` telling whether it
  // opened an element (false for "/>"), or null.
  const char* pastStartTag(const char* p, bool* opens) const {
    p = skipWhite(p);
    if (!xmlNameStart(static_cast<unsigned char>(*p))) return nullptr;
    while (*p != 0 && xmlNameChar(static_cast<unsigned char>(*p))) ++p;
    if (*p == 0) return nullptr;
    for (;;) {
      p = skipWhite(p);
      if (*p == 0) return nullptr;
      if (*p == '/') {
        if (p[1] != '>') return nullptr;
        *opens = false;
        return p + 2;
      }
      if (*p == '>') {
        *opens = true;
        return p + 1;
      }
      p = pastAttribute(p, nullptr);
      if (p == nullptr || *p == 0) return nullptr;
    }
  }

  // A declaration's inside, after "<?xml": past its ">", or null. At the
  // document's level the first declaration fixes the encoding of what
  // follows, as TinyXML's document reader does.
  const char* pastDeclaration(const char* p, bool documentLevel) {
    std::string encoding;
    const char* past = nullptr;
    while (*p != 0) {
      if (*p == '>') {
        past = p + 1;
        break;
      }
      p = skipWhite(p);
      if (xmlStartsNoCase(p, "version") || xmlStartsNoCase(p, "standalone")) {
        p = pastAttribute(p, nullptr);
      } else if (xmlStartsNoCase(p, "encoding")) {
        encoding.clear();
        p = pastAttribute(p, &encoding);
      } else {
        while (*p != 0 && *p != '>' && !xmlWhite(static_cast<unsigned char>(*p))) ++p;
      }
      if (p == nullptr) break;
    }
    if (documentLevel && !encodingKnown_) {
      // TinyXML keeps the value as C text: it ends at a NUL character.
      const char* name = encoding.c_str();
      encodingKnown_ = true;
      utf8_ = *name == 0 || xmlStartsNoCase(name, "UTF-8") || xmlStartsNoCase(name, "UTF8");
    }
    return past;
  }

 private:
  bool utf8_ = false;
  bool encodingKnown_ = false;  // the encoding is fixed by a mark or a declaration
};

}  // namespace

namespace {

// True when a multi-byte lead (as TinyXML's UTF-8 reader counts bytes)
// swallows the text's end, a "<" or a quote: TinyXML would read past the
// end, and such text is no UTF-8 either.
bool leadSwallowsMarkup(const char* text) {
  for (const char* p = text; *p != 0; ++p) {
    const int n = tinyXmlCharLength(static_cast<unsigned char>(*p));
    for (int i = 1; i < n; ++i) {
      if (p[i] == 0 || p[i] == '<' || p[i] == '"' || p[i] == '\'') return true;
    }
  }
  return false;
}

}  // namespace

int32_t xmlNestingDepth(const char* text, int32_t stopAbove) {
  if (text == nullptr || *text == 0) return 0;
  // Refused before any walk: no depth TinyXML reaches is promised for it.
  if (leadSwallowsMarkup(text)) return stopAbove < INT32_MAX ? stopAbove + 1 : INT32_MAX;
  TinyXmlReading reading(text);
  int32_t depth = 0;
  int32_t deepest = 0;
  const char* p = reading.skipWhite(text);
  while (p != nullptr && *p != 0) {
    if (*p != '<') {
      if (depth == 0) break;  // TinyXML reads no text at the document's level
      p = reading.readText(p, '<', nullptr);
      if (p != nullptr) --p;  // the "<" starts the next node
    } else if (depth > 0 && p[1] == '/') {  // an end tag: it closes, or TinyXML stops
      --depth;
      p = pastText(p, ">");
    } else if (xmlStartsNoCase(p, "<?xml")) {
      p = reading.pastDeclaration(p + 5, depth == 0);
    } else if (xmlStarts(p, "<!--")) {
      p = pastText(p + 4, "-->");
    } else if (xmlStarts(p, "<![CDATA[")) {
      p = pastText(p + 9, "]]>");
    } else if (xmlNameStart(static_cast<unsigned char>(p[1]))) {
      // TinyXML makes the element before reading its tag: it counts even
      // when the tag then fails.
      if (++depth > deepest) deepest = depth;
      if (deepest > stopAbove) return deepest;
      bool opens = false;
      p = reading.pastStartTag(p + 1, &opens);
      if (!opens) --depth;
    } else {  // any other "<!" or "<?" node, or "</" at the document level
      p = pastText(p + 1, ">");
    }
    if (p != nullptr) p = reading.skipWhite(p);
  }
  return deepest;
}

bool xmlNestingWithin(const char* text, int32_t maxDepth) {
  return text == nullptr || xmlNestingDepth(text, maxDepth) <= maxDepth;
}

XmlDoc::XmlDoc() : document_(new TiXmlDocument()) {}

XmlDoc::~XmlDoc() { delete document_; }

bool XmlDoc::fail(const char* text, const char* name) {
  if (error_.empty()) {
    error_ = text;
    if (name != nullptr) error_ += name;
  }
  return false;
}

bool XmlDoc::checkOpened(bool expected) {
  if (!ok()) return false;
  if (expected && !opened_) return fail("xml doc is not opened");
  if (!expected && opened_) return fail("xml doc is already opened");
  return true;
}

TiXmlNode* XmlDoc::level() const {
  return current_ ? static_cast<TiXmlNode*>(current_) : static_cast<TiXmlNode*>(document_);
}

bool XmlDoc::openNew(const std::string& version, const std::string& encoding, const std::string& standalone) {
  if (!checkOpened(false)) return false;
  document_->LinkEndChild(new TiXmlDeclaration(version, encoding, standalone));
  opened_ = true;
  return true;
}

bool XmlDoc::loadString(const std::string& text) {
  if (!checkOpened(false)) return false;
  if (!xmlNestingWithin(text.c_str(), kMaxDepth)) return fail("loadString parse failed");
  document_->Parse(text.c_str());
  if (document_->Error()) {
    document_->Clear();
    document_->ClearError();
    return fail("loadString parse failed");
  }
  opened_ = true;
  return true;
}

bool XmlDoc::saveString(std::string& out, int32_t firstSize, int32_t largestSize) {
  if (!checkOpened(true)) return false;
  int64_t first = firstSize > 0 ? firstSize : kFirstSaveSize;
  int64_t largest = largestSize > 0 ? largestSize : kLargestSaveSize;
  int64_t step = (largest - first) / 4;
  std::string text = printXml(*document_);
  // The printed text must stay below size - 1 of one of five growing buffers.
  for (int attempt = 0; attempt < 5; ++attempt) {
    int64_t size = first + attempt * step;
    if (static_cast<int64_t>(text.size()) < size - 1) {
      out = std::move(text);
      return true;
    }
  }
  return fail("saveString failed");
}

bool XmlDoc::addNode(const char* name) {
  if (!checkOpened(true)) return false;
  if (name == nullptr) return fail("item name is NULL");
  TiXmlNode* added = level()->LinkEndChild(new TiXmlElement(name));
  if (added == nullptr) return fail("create new node failed=", name);
  if (current_) stack_.push_back(current_);
  current_ = added->ToElement();
  return true;
}

bool XmlDoc::enterNode(const char* name) {
  if (!checkOpened(true)) return false;
  if (name == nullptr) return fail("nodeName is NULL");
  TiXmlElement* child = level()->FirstChildElement(name);
  if (child == nullptr) return fail(name, " not found");
  if (current_) stack_.push_back(current_);
  current_ = child;
  return true;
}

bool XmlDoc::nextNode(const char* name) {
  if (!checkOpened(true)) return false;
  if (name == nullptr) return fail("nodeName is NULL");
  if (current_ == nullptr) return fail("current node is NULL when found next which name=", name);
  TiXmlElement* next = current_->NextSiblingElement(name);
  if (next == nullptr) return false;
  current_ = next;
  return true;
}

bool XmlDoc::leaveNode() {
  if (!checkOpened(true)) return false;
  if (!stack_.empty()) {
    current_ = stack_.back();
    stack_.pop_back();
  } else if (current_ != nullptr) {
    current_ = nullptr;
  } else {
    return fail("node stack is empty");
  }
  return true;
}

bool XmlDoc::hasNode(const char* name) {
  if (!checkOpened(true)) return false;
  if (name == nullptr) return fail("nodeName is NULL");
  return level()->FirstChildElement(name) != nullptr;
}

bool XmlDoc::enterItems(const char* list, const char* item) {
  if (!enterNode(list)) return false;
  if (!hasNode(item)) {
    leaveNode();
    return false;
  }
  return enterNode(item);
}

TiXmlElement* XmlDoc::item(const char* name, const char* nullContext) {
  if (!checkOpened(true)) return nullptr;
  if (name == nullptr) {
    fail("item name is NULL");
    return nullptr;
  }
  if (current_ == nullptr) {
    fail(nullContext, name);
    return nullptr;
  }
  TiXmlElement* e = current_->FirstChildElement(name);
  if (e == nullptr) fail("not found item =", name);
  return e;
}

std::string XmlDoc::get_string(const char* name) {
  TiXmlElement* e = item(name, "current node is NULL when get string value,item=");
  const TiXmlNode* child = e ? e->FirstChild() : nullptr;
  return child ? child->ValueStr() : std::string();
}

bool XmlDoc::get_string(const char* name, char* buffer, int size) {
  if (!checkOpened(true)) return false;
  if (buffer == nullptr) return fail("item value is NULL");
  std::string text = get_string(name);
  if (!ok()) return false;
  if (size > 0) boundedCopy(buffer, static_cast<size_t>(size), text.c_str(), text.size());
  return true;
}

namespace {
// The text of an item's first child, for the numeric getters; null when the
// item has none.
const char* firstChildText(TiXmlElement* e) {
  const TiXmlNode* child = e ? e->FirstChild() : nullptr;
  return child ? child->Value() : nullptr;
}
}  // namespace

// A number item's or attribute's value by the reading rule of every peer
// number (PeerNumber.h): text that is no number of the type fails the
// document with `context` and the name, never reads as 0.
template <class T>
T XmlDoc::numberOf(std::string_view text, const char* context, const char* name, bool asWritten) {
  T value = 0;
  if (!(asWritten ? readPeerValue(text, &value) : readPeerNumber(text, &value))) {
    fail(context, name);
    return 0;
  }
  return value;
}

template <class T>
T XmlDoc::number(const char* name, bool asWritten) {
  TiXmlElement* e = item(name, "current node is NULL when get int value,item=");
  if (e == nullptr) return 0;
  const char* text = firstChildText(e);
  if (text == nullptr) {
    fail("NONE firstChild found for item=", name);
    return 0;
  }
  return numberOf<T>(text, "not a number, item=", name, asWritten);
}

int32_t XmlDoc::get_int(const char* name) { return number<int32_t>(name); }
int32_t XmlDoc::get_int_as_written(const char* name) { return number<int32_t>(name, true); }
uint32_t XmlDoc::get_uint(const char* name) { return number<uint32_t>(name); }
int64_t XmlDoc::get_int64(const char* name) { return number<int64_t>(name); }
uint64_t XmlDoc::get_uint64(const char* name) { return number<uint64_t>(name); }

bool XmlDoc::set_string(const char* name, const char* value) {
  if (!checkOpened(true)) return false;
  if (name == nullptr) return fail("item name is NULL");
  if (value == nullptr) return fail("item value is NULL");
  if (current_ == nullptr) return fail("current node is NULL when set_string,item=", name);
  TiXmlElement* e = current_->FirstChildElement(name);
  if (e == nullptr) {
    TiXmlNode* added = current_->LinkEndChild(new TiXmlElement(name));
    if (added == nullptr) return fail("create new node failed=", name);
    e = added->ToElement();
  }
  if (TiXmlNode* child = e->FirstChild()) {
    child->SetValue(value);
  } else {
    e->LinkEndChild(new TiXmlText(value));
  }
  return true;
}

bool XmlDoc::set_int(const char* name, int32_t value) {
  TextStream s;
  s << value;
  return set_string(name, s.c_str());
}

bool XmlDoc::set_uint(const char* name, uint32_t value) {
  TextStream s;
  s << static_cast<unsigned>(value);
  return set_string(name, s.c_str());
}

bool XmlDoc::set_int64(const char* name, int64_t value) {
  TextStream s;
  s << static_cast<long long>(value);
  return set_string(name, s.c_str());
}

bool XmlDoc::set_uint64(const char* name, uint64_t value) {
  TextStream s;
  s << static_cast<unsigned long long>(value);
  return set_string(name, s.c_str());
}

bool XmlDoc::hasAttr(const char* name) {
  if (!checkOpened(true)) return false;
  if (name == nullptr) return fail("item name is NULL");
  if (current_ == nullptr) return fail("current node is NULL when hasAttr,attr=", name);
  return current_->Attribute(name) != nullptr;
}

std::string XmlDoc::getAttrValue(const char* name) {
  const char* v = nullptr;
  if (!checkOpened(true)) {
  } else if (name == nullptr) {
    fail("item name is NULL");
  } else if (current_ == nullptr) {
    fail("current node is NULL when getAttrValue,attr=", name);
  } else if ((v = current_->Attribute(name)) == nullptr) {
    fail("could not found attr,item=", name);
  }
  return v ? std::string(v) : std::string();
}

template <class T>
T XmlDoc::attrNumber(const char* name) {
  const std::string text = getAttrValue(name);
  return ok() ? numberOf<T>(text, "not a number, attr=", name) : 0;
}

int32_t XmlDoc::getAttrInt(const char* name) { return attrNumber<int32_t>(name); }
uint32_t XmlDoc::getAttrUInt(const char* name) { return attrNumber<uint32_t>(name); }

bool XmlDoc::setAttrValue(const char* name, const char* value) {
  if (!checkOpened(true)) return false;
  if (name == nullptr) return fail("item name is NULL");
  if (current_ == nullptr) return fail("current node is NULL when setAttrValue,attr=", name);
  if (value == nullptr) return fail("item value is NULL");
  current_->SetAttribute(name, value);
  return true;
}

bool XmlDoc::setAttrInt(const char* name, int32_t value) {
  TextStream s;
  s << value;
  return setAttrValue(name, s.c_str());
}

bool XmlDoc::setAttrUInt(const char* name, uint32_t value) {
  TextStream s;
  s << static_cast<unsigned>(value);
  return setAttrValue(name, s.c_str());
}

}  // namespace cfl
