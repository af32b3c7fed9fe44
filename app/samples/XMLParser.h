#pragma once
// XMLParser: turns an XML document into nested dictionaries, one per element
// (its attributes, its child elements, its trimmed text under "content"),
// built while the event parser of kit/foundation reads the document. A name
// seen a second time among one element's children becomes an array under the
// name + "sArray" ("Device" -> "DevicesArray"). The sample device tree reads
// the platform's organisation XML with it.
//
// One instance serves one document. parseData() builds on the global queue,
// parseContentsOfURL() on the caller's thread; both report through the main
// queue. The instance keeps itself alive until the parse has ended; it is
// touched by one thread at a time. A parser replaced while it runs (from one
// of its own events) is aborted, and nothing it reports afterwards, its
// abort included, reaches the instance. Stack is the last-in-first-out list that
// leads back from an element to its parent.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "kit/foundation/Value.h"
#include "kit/foundation/XmlEventParser.h"

namespace app::samples {

struct XmlDictionary;
struct XmlArray;
// What a dictionary holds under a name: an attribute's or the element's text,
// a child's dictionary, or the array of same-named children.
using XmlEntry = std::variant<std::string, std::shared_ptr<XmlDictionary>, std::shared_ptr<XmlArray>>;

struct XmlDictionary {
  std::vector<std::pair<std::string, XmlEntry>> members;  // in the order first set
  XmlEntry* find(std::string_view key);
  void set(std::string_view key, XmlEntry entry);
  void erase(std::string_view key);
};

struct XmlArray {
  std::vector<XmlEntry> items;
};

// The plain value of an entry (texts, objects, arrays), for the callers.
kit::Value toValue(const XmlEntry& entry);

class Stack {
 public:
  using Item = std::variant<std::shared_ptr<XmlDictionary>, std::shared_ptr<XmlArray>>;
  static Stack stack() { return Stack(); }
  // Puts the item on top; an empty pointer is ignored.
  void push(Item item);
  // The top item, removed; nothing when the stack is empty.
  std::optional<Item> pop();
  // Bottom first: the top is the last item.
  const std::vector<Item>& items() const { return items_; }
  void setItems(std::vector<Item> items) { items_ = std::move(items); }
  std::string description() const;

 private:
  std::vector<Item> items_;
};

class XMLParser : public kit::XmlParserDelegate, public std::enable_shared_from_this<XMLParser> {
 public:
  using Success = std::function<void(kit::Value)>;
  using Failure = std::function<void(kit::XmlError)>;

  static std::shared_ptr<XMLParser> make() { return std::shared_ptr<XMLParser>(new XMLParser()); }

  // Parses the bytes on the global queue; returns at once.
  void parseData(std::string data, Success success, Failure failure);
  // Parses the file on the calling thread; returns when the parse has ended
  // (the callbacks still come through the main queue).
  void parseContentsOfURL(const std::filesystem::path& file, Success success, Failure failure);
  // A new event parser: a different current one is aborted first and the
  // callbacks and the result so far are dropped; its remaining events,
  // the abort's error included, are ignored.
  void setParser(std::shared_ptr<kit::XmlEventParser> parser);
  void startParser();
  // A copy of the attributes without those whose text is exactly "null".
  static std::shared_ptr<XmlDictionary> cleanedAttributes(const kit::XmlAttributes& attributes);

  std::shared_ptr<kit::XmlEventParser> parser;
  std::shared_ptr<XmlDictionary> parsedData;
  std::shared_ptr<XmlDictionary> currentNode;  // the element being filled; inside parsedData
  Stack parentNodesStack;
  std::string foundCharacters;
  std::string foundCDATA;  // CDATA is not collected: stays empty
  Success success;
  Failure failure;

  // Event parser delegate
  void didStartElement(kit::XmlEventParser& parser, const std::string& elementName,
                       const kit::XmlAttributes& attributes) override;
  void didEndElement(kit::XmlEventParser& parser, const std::string& elementName) override;
  void parserFoundCharacters(kit::XmlEventParser& parser, std::string_view characters) override;
  // CDATA blocks contribute nothing.
  void parserFoundCDATA(kit::XmlEventParser&, std::string_view) override {}
  void parserDidEndDocument(kit::XmlEventParser& parser) override;
  void parseErrorOccurred(kit::XmlEventParser& parser, const kit::XmlError& error) override;

 protected:
  XMLParser() = default;

 private:
  // Events of a parser that is no longer the current one are ignored.
  bool isCurrent(const kit::XmlEventParser& from) const { return &from == parser.get(); }
};

}  // namespace app::samples
