#pragma once
// XmlDoc: a cursor over a TinyXML document with which messages write and read
// XML bodies element by element (the Params document of the large messages,
// the XML bodies of several families). Its user sees no TinyXML type: it
// enters and leaves elements by name, reads and writes the text of child items
// and the attributes of the current element, and turns the document into text
// and back.
//
// Every misuse, every missing element or attribute and every number item or
// attribute whose text is no number of its type (PeerNumber.h) is a failure,
// returned as a value: the operation answers false (a getter 0 or empty text) and the
// document keeps the first failure's text in error(). A failed document
// refuses every later operation the same way, so a caller may run a whole
// encode or decode and look at ok() once at the end, and nothing is written
// or read past the first failure. A failing operation leaves document and
// cursor as they were. An XmlDoc is a local object of one thread.
//
// TinyXML parses, copies and frees elements recursively, one call per level,
// so loadString refuses text whose elements nest deeper than kMaxDepth before
// TinyXML sees it (xmlNestingWithin).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TiXmlDocument;
class TiXmlElement;
class TiXmlNode;

namespace cfl {

class XmlDoc {
 public:
  static constexpr int32_t kFirstSaveSize = 5120;
  static constexpr int32_t kLargestSaveSize = 0xa00000;
  // The deepest element nesting loadString reads; platform documents nest a
  // handful of levels.
  static constexpr int32_t kMaxDepth = 256;

  XmlDoc();
  ~XmlDoc();
  XmlDoc(const XmlDoc&) = delete;
  XmlDoc& operator=(const XmlDoc&) = delete;

  // True while no operation has failed; error() holds the first failure's text.
  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }
  bool opened() const { return opened_; }
  // True when the document is opened as expected; otherwise records "xml doc
  // is not opened" (expected true) or "xml doc is already opened" (expected
  // false) and answers false. Also false after an earlier failure. Every
  // operation but the constructor and destructor begins with it.
  bool checkOpened(bool expected);

  bool openNew(const std::string& version, const std::string& encoding, const std::string& standalone);
  bool loadString(const std::string& text);
  // Prints the document into `out` in the fixed form (two-space indent).
  bool saveString(std::string& out, int32_t firstSize = 0, int32_t largestSize = 0);

  bool addNode(const char* name);
  bool enterNode(const char* name);
  // Moves to the next sibling of that name: false at the last one (and on failure).
  bool nextNode(const char* name);
  bool leaveNode();
  bool hasNode(const char* name);
  // A list with a count: reads every child element `name` of the current
  // node, in order, calling `read` while each is entered. The count is the
  // writer's signed number (printed unsigned, -1 comes as 4294967295): 0 or
  // less is an empty list, whatever follows; a count of 1 or more does not
  // bound the list either way (every element that came is read, fewer than
  // it too), but it needs a first element: none fails (false, a failure
  // recorded). Returns at the node it started from.
  template <class Read>
  bool readCounted(const char* name, uint32_t count, Read read) {
    if (static_cast<int32_t>(count) <= 0 || !ok()) return ok();
    if (!enterNode(name)) return false;
    for (;;) {
      read();
      if (!ok()) return false;
      if (nextNode(name)) continue;
      if (!ok()) return false;
      break;
    }
    return leaveNode();
  }
  // Enters the first <item> of the child <list>: true there (leave both when
  // done). False for a list without items, left again with the document
  // still ok (an empty list), and false with a failure for a missing list.
  bool enterItems(const char* list, const char* item);

  std::string get_string(const char* name);
  bool get_string(const char* name, char* buffer, int size);
  int32_t get_int(const char* name);
  // A number the writer prints signed ("%d", as set_int does), read as it is
  // written: one no int32 holds (2^31 and above) fails the document rather
  // than read as a negative number (PeerNumber.h: readPeerValue).
  int32_t get_int_as_written(const char* name);
  uint32_t get_uint(const char* name);
  int64_t get_int64(const char* name);
  uint64_t get_uint64(const char* name);
  bool set_string(const char* name, const char* value);
  bool set_int(const char* name, int32_t value);
  bool set_uint(const char* name, uint32_t value);
  bool set_int64(const char* name, int64_t value);
  bool set_uint64(const char* name, uint64_t value);

  bool hasAttr(const char* name);
  std::string getAttrValue(const char* name);
  std::string getAttr(const char* name) { return getAttrValue(name); }
  int32_t getAttrInt(const char* name);
  uint32_t getAttrUInt(const char* name);
  bool setAttrValue(const char* name, const char* value);
  bool setAttr(const char* name, const char* value) { return setAttrValue(name, value); }
  bool setAttrInt(const char* name, int32_t value);
  bool setAttrUInt(const char* name, uint32_t value);

 private:
  TiXmlNode* level() const;  // the current node, or the document
  // The child item of the current element, or null with a failure recorded.
  TiXmlElement* item(const char* name, const char* nullContext);
  // Records the failure (the first one is kept); always false.
  bool fail(const char* text, const char* name = nullptr);
  // A number item's or attribute's value (PeerNumber.h); 0 with a failure
  // recorded for text that is no number of T.
  template <class T>
  T number(const char* name, bool asWritten = false);
  template <class T>
  T attrNumber(const char* name);
  template <class T>
  T numberOf(std::string_view text, const char* context, const char* name, bool asWritten = false);

  TiXmlElement* current_ = nullptr;    // not owned: a node of document_
  std::vector<TiXmlElement*> stack_;   // not owned: ancestors of current_
  TiXmlDocument* document_;            // owned
  bool opened_ = false;
  std::string error_;  // the first failure's text; empty while ok
};

// The deepest element nesting TinyXML's parser reaches reading the
// NUL-terminated text (an element counts from its "<", as TinyXML makes it
// before reading its tag), found in one pass without recursion; the walk
// stops once it passes stopAbove. The walk follows TinyXML's reader step for
// step where the place it reaches depends on it: the encoding a leading
// byte-order mark or the first declaration sets, entities and character
// references in text and quoted values (a numeric reference runs to the
// next ";" however far, over quotes and "<" alike), tags, comments, CDATA,
// declarations and other "<!" and "<?" nodes. For text TinyXML reads without
// error the answer is TinyXML's depth; where TinyXML stops with an error it
// may be deeper, never shallower. Text where a multi-byte lead (as TinyXML's
// UTF-8 reader counts bytes) would swallow a "<", a quote or the end of the
// text is refused unwalked: the answer is then above stopAbove, as TinyXML
// would read past the text's end.
int32_t xmlNestingDepth(const char* text, int32_t stopAbove);

// True when no element of the NUL-terminated text nests deeper than maxDepth
// as TinyXML would read it, and TinyXML would not read past its end
// (xmlNestingDepth).
bool xmlNestingWithin(const char* text, int32_t maxDepth);

// Prints a TinyXML document in the fixed form of XmlDoc::saveString: each
// document-level node on its own line, elements indented two blanks per
// level, TinyXML's escaping.
std::string printXml(const TiXmlNode& document);

}  // namespace cfl
