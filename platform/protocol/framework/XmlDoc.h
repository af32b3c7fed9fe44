#pragma once
// XmlDoc: a cursor over a TinyXML document with which messages write and read
// XML bodies element by element (the Params document of the large messages,
// the XML bodies of several families). Its user sees no TinyXML type: it
// enters and leaves elements by name, reads and writes the text of child items
// and the attributes of the current element, and turns the document into text
// and back.
//
// Every misuse and every missing element or attribute throws a std::string
// with a message; callers catch it around a whole encode or decode and turn it
// into a negative result. A failing operation leaves document and cursor as
// they were. An XmlDoc is a local object of one thread.
#include <cstdint>
#include <string>
#include <vector>

class TiXmlDocument;
class TiXmlElement;
class TiXmlNode;

namespace cfl {

class XmlDoc {
 public:
  static constexpr int32_t kFirstSaveSize = 5120;
  static constexpr int32_t kLargestSaveSize = 0xa00000;

  XmlDoc();
  ~XmlDoc();
  XmlDoc(const XmlDoc&) = delete;
  XmlDoc& operator=(const XmlDoc&) = delete;

  void openNew(const std::string& version, const std::string& encoding, const std::string& standalone);
  void loadString(const std::string& text);
  // Prints the document into `out` in the fixed form (two-space indent).
  void saveString(std::string& out, int32_t firstSize = 0, int32_t largestSize = 0);
  void checkOpened(bool expected) const;

  void addNode(const char* name);
  void enterNode(const char* name);
  bool nextNode(const char* name);
  void leaveNode();
  bool hasNode(const char* name);

  std::string get_string(const char* name);
  void get_string(const char* name, char* buffer, int size);
  int32_t get_int(const char* name);
  uint32_t get_uint(const char* name);
  int64_t get_int64(const char* name);
  uint64_t get_uint64(const char* name);
  void set_string(const char* name, const char* value);
  void set_int(const char* name, int32_t value);
  void set_uint(const char* name, uint32_t value);
  void set_int64(const char* name, int64_t value);
  void set_uint64(const char* name, uint64_t value);

  bool hasAttr(const char* name);
  std::string getAttrValue(const char* name);
  std::string getAttr(const char* name) { return getAttrValue(name); }
  int32_t getAttrInt(const char* name);
  uint32_t getAttrUInt(const char* name);
  void setAttrValue(const char* name, const char* value);
  void setAttr(const char* name, const char* value) { setAttrValue(name, value); }
  void setAttrInt(const char* name, int32_t value);
  void setAttrUInt(const char* name, uint32_t value);

 private:
  TiXmlNode* level() const;  // the current node, or the document
  TiXmlElement* item(const char* name, const char* nullContext);
  [[noreturn]] void fail(const char* text, const char* name = nullptr) const;

  TiXmlElement* current_ = nullptr;    // not owned: a node of document_
  std::vector<TiXmlElement*> stack_;   // not owned: ancestors of current_
  TiXmlDocument* document_;            // owned
  bool opened_ = false;
};

// Prints a TinyXML document in the fixed form of XmlDoc::saveString: each
// document-level node on its own line, elements indented two blanks per
// level, TinyXML's escaping.
std::string printXml(const TiXmlNode& document);

}  // namespace cfl
