#pragma once
// XmlEventParser: the event-driven XML parser (over expat). It reads one
// document and tells its delegate, in document order, where each element
// starts (with its attributes) and ends, the character data between (white
// space included, possibly in several pieces), CDATA blocks apart from the
// text, the end of the document, or the error that stopped it. A delegate
// may stop the parse at any event with abortParsing().
//
// No document type is processed: a document with a DOCTYPE declaration is
// refused before anything of it is read, so no entity is ever declared,
// expanded or fetched from outside, and no DTD default enters an element.
// Namespaces are not processed (names come as written, prefixes included).
//
// One instance serves one document on one thread at a time; the delegate is
// not owned and must outlive parse().
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kit/foundation/Result.h"

namespace kit {

class XmlEventParser;

struct XmlError {
  enum Code : int32_t {
    kMalformed = 1,     // not well-formed XML (expat's own code is in `detail`)
    kDocumentType = 2,  // a DOCTYPE declaration: refused
    kAborted = 3,       // the delegate called abortParsing()
    kUnreadable = 4,    // the file could not be read
  };
  int32_t code = kMalformed;
  int32_t detail = 0;  // expat's error code for kMalformed
  int64_t line = 0;
  int64_t column = 0;
  std::string message;
};

using XmlAttributes = std::vector<std::pair<std::string, std::string>>;

// Receives the events of one parse, on the thread that runs parse().
class XmlParserDelegate {
 public:
  virtual ~XmlParserDelegate() = default;
  virtual void parserDidStartDocument(XmlEventParser& parser) {}
  // The name and the attributes are the parser's own, valid for the call only.
  virtual void didStartElement(XmlEventParser& parser, const std::string& elementName,
                               const XmlAttributes& attributes) = 0;
  virtual void didEndElement(XmlEventParser& parser, const std::string& elementName) = 0;
  // Character data as it arrives, white space included.
  virtual void parserFoundCharacters(XmlEventParser& parser, std::string_view characters) = 0;
  // One whole CDATA block.
  virtual void parserFoundCDATA(XmlEventParser& parser, std::string_view block) {}
  virtual void parserDidEndDocument(XmlEventParser& parser) {}
  virtual void parseErrorOccurred(XmlEventParser& parser, const XmlError& error) {}
};

class XmlEventParser {
 public:
  explicit XmlEventParser(std::string data);
  // A parser over a file's bytes; a file that cannot be read gives a parser
  // whose parse() reports kUnreadable.
  static std::unique_ptr<XmlEventParser> contentsOfFile(const std::filesystem::path& file);
  ~XmlEventParser();
  XmlEventParser(const XmlEventParser&) = delete;
  XmlEventParser& operator=(const XmlEventParser&) = delete;

  void setDelegate(XmlParserDelegate* delegate) { delegate_ = delegate; }
  XmlParserDelegate* delegate() const { return delegate_; }
  // Runs the parse to its end: true when the whole document was read (the
  // delegate then got parserDidEndDocument), false after an error or an
  // abort (it got parseErrorOccurred). A parser parses once.
  bool parse();
  // Stops the parse after the current event; safe only from the delegate.
  void abortParsing();
  const std::optional<XmlError>& parserError() const { return error_; }

  struct Impl;  // expat's handlers reach the parser through it

 private:
  void fail(XmlError error);

  std::string data_;
  std::optional<XmlError> unreadable_;
  XmlParserDelegate* delegate_ = nullptr;  // not owned; the caller keeps it for the parse
  std::unique_ptr<Impl> impl_;
  std::optional<XmlError> error_;
  bool parsed_ = false;
};

}  // namespace kit
