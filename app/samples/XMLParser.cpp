/*
 * Builds a tree of shared dictionaries from the events of a streaming XML parser and hands it out
 * as a plain kit::Value. Each start event hangs a new dictionary into currentNode, pushes the
 * parent on parentNodesStack and steps down; each end event stores the gathered text and pops back
 * up. parsedData holds the whole tree and is itself no element: the document's root element is a
 * member of it. A parser has to be set before the callbacks are stored, because replacing an
 * earlier one clears them, and startParser comes last.
 */
#include "app/samples/XMLParser.h"

#include "kit/foundation/Dispatch.h"

namespace app::samples {

namespace {

const char* const kArraySuffix = "sArray";
const char* const kContentKey = "content";
const char* const kNullText = "null";

// White space and line breaks at either end: ASCII, no-break space (U+00A0)
// and the ideographic space (U+3000).
size_t SpaceAt(std::string_view s, size_t i) {
  const unsigned char c = static_cast<unsigned char>(s[i]);
  if (c == ' ' || (c >= '\t' && c <= '\r')) return 1;
  // The two-byte forms are U+00A0 and U+0085 (next line). compare() cuts its length at the end of
  // the text, so a lead byte standing last simply does not match.
  if (s.compare(i, 2, "\xC2\xA0") == 0 || s.compare(i, 2, "\xC2\x85") == 0) return 2;
  if (s.compare(i, 3, "\xE3\x80\x80") == 0) return 3;
  return 0;
}

// Each try looks for a sequence that ends exactly at end: SpaceAt must return the same length that
// was stepped back, or the bytes are part of another character.
size_t SpaceBefore(std::string_view s, size_t end) {
  if (end >= 1 && SpaceAt(s, end - 1) == 1) return 1;
  if (end >= 2 && SpaceAt(s, end - 2) == 2) return 2;
  if (end >= 3 && SpaceAt(s, end - 3) == 3) return 3;
  return 0;
}

std::string Trimmed(std::string_view s) {
  size_t begin = 0, end = s.size();
  while (begin < end) {
    const size_t n = SpaceAt(s, begin);
    if (n == 0) break;
    begin += n;
  }
  // Text of white space alone leaves begin == end after the first loop, so this one is skipped and
  // the result is "". White space between words stays: "  a b " gives "a b".
  while (end > begin) {
    const size_t n = SpaceBefore(s.substr(0, end), end);
    if (n == 0) break;
    end -= n;
  }
  return std::string(s.substr(begin, end - begin));
}

// The attributes into an empty dictionary, without those whose text is "null".
void FillCleaned(XmlDictionary& cleaned, const kit::XmlAttributes& attributes) {
  // Room for the text as well, which nearly every element of a tree gets (if
  // only the white space before it): one block for a leaf's members.
  cleaned.members.reserve(attributes.size() + 1);
  // The comparison is exact: "NULL" and " null" are kept.
  for (const auto& [name, value] : attributes)
    if (value != kNullText) cleaned.set(name, value);
}

}  // namespace

// ---- XmlDictionary

XmlEntry* XmlDictionary::find(std::string_view key) {
  // A linear search, so the pointer returned goes into members itself and is valid only until a
  // member is added or erased.
  for (auto& [name, entry] : members)
    if (name == key) return &entry;
  return nullptr;
}

// Keeps names unique. A known name gets the new entry in its old place; a new one goes to the end.
void XmlDictionary::set(std::string_view key, XmlEntry entry) {
  if (XmlEntry* existing = find(key)) {
    *existing = std::move(entry);
  } else {
    members.emplace_back(std::string(key), std::move(entry));
  }
}

void XmlDictionary::erase(std::string_view key) {
  for (auto it = members.begin(); it != members.end(); ++it) {
    if (it->first == key) {
      // Erasing invalidates the iterator, so the loop must not go on. One match is enough, as
      // set() keeps names unique.
      members.erase(it);
      return;
    }
  }
}

// Recurses through the tree, as deep as the elements are nested. A null dictionary pointer gives
// an empty object and a null array pointer an empty array.
kit::Value toValue(const XmlEntry& entry) {
  if (const auto* text = std::get_if<std::string>(&entry)) return kit::Value(*text);
  if (const auto* dict = std::get_if<std::shared_ptr<XmlDictionary>>(&entry)) {
    kit::Value::Object members;
    if (*dict) {
      members.reserve((*dict)->members.size());
      for (const auto& [name, child] : (*dict)->members) members.emplace_back(name, toValue(child));
    }
    return kit::Value(std::move(members));
  }
  kit::Value::Array items;
  if (const auto& array = std::get<std::shared_ptr<XmlArray>>(entry)) {
    items.reserve(array->items.size());
    for (const auto& item : array->items) items.push_back(toValue(item));
  }
  return kit::Value(std::move(items));
}

// ---- Stack

void Stack::push(Item item) {
  const bool empty = std::visit([](const auto& p) { return p == nullptr; }, item);
  if (!empty) items_.push_back(std::move(item));
}

std::optional<Stack::Item> Stack::pop() {
  if (items_.empty()) return std::nullopt;
  Item top = std::move(items_.back());
  items_.pop_back();
  return top;
}

std::string Stack::description() const {
  kit::Value::Array list;
  // Walks from the top down, the reverse of the order items() gives.
  for (auto it = items_.rbegin(); it != items_.rend(); ++it) {
    const Item& item = *it;
    list.push_back(std::visit([](const auto& p) { return toValue(XmlEntry(p)); }, item));
  }
  return kit::Value(std::move(list)).description();
}

// ---- XMLParser

void XMLParser::parseData(std::string data, Success onSuccess, Failure onFailure) {
  kit::globalQueue().async([self = shared_from_this(), data = std::move(data), onSuccess = std::move(onSuccess),
                            onFailure = std::move(onFailure)]() mutable {
    // setParser comes before the callbacks are stored: when it replaces an earlier parser it sets
    // both to null, and would wipe out the new ones.
    self->setParser(std::make_shared<kit::XmlEventParser>(std::move(data)));
    self->success = std::move(onSuccess);
    self->failure = std::move(onFailure);
    self->startParser();
  });
}

void XMLParser::parseContentsOfURL(const std::filesystem::path& file, Success onSuccess, Failure onFailure) {
  setParser(std::shared_ptr<kit::XmlEventParser>(kit::XmlEventParser::contentsOfFile(file)));
  success = std::move(onSuccess);
  failure = std::move(onFailure);
  startParser();
}

void XMLParser::setParser(std::shared_ptr<kit::XmlEventParser> next) {
  // Setting the current parser again changes nothing. parentNodesStack is not cleared here;
  // resetting parsedData is what makes the next start event begin with a new stack.
  if (next != parser && parser) {
    parser->abortParsing();
    success = nullptr;
    failure = nullptr;
    parsedData.reset();
    currentNode.reset();
    // Text gathered from the old document would open the new one's first content.
    foundCharacters.clear();
  }
  parser = std::move(next);
}

void XMLParser::startParser() {
  if (!parser) return;
  // The callbacks hold the instance; the parse itself runs within this call.
  // The running parser is held here too: an event that replaces it (setParser)
  // drops the member's reference while the parser is still on the stack.
  auto keep = shared_from_this();
  const auto running = parser;
  // The delegate is passed as a bare pointer. keep holds the instance alive while events arrive,
  // and the pointer is taken back after the parse because others may still hold the parser.
  running->setDelegate(this);
  (void)running->parse();
  running->setDelegate(nullptr);
}

std::shared_ptr<XmlDictionary> XMLParser::cleanedAttributes(const kit::XmlAttributes& attributes) {
  auto cleaned = std::make_shared<XmlDictionary>();
  FillCleaned(*cleaned, attributes);
  return cleaned;
}

// Event parser delegate

void XMLParser::didStartElement(kit::XmlEventParser& from, const std::string& name,
                                const kit::XmlAttributes& attributes) {
  if (!isCurrent(from)) return;
  // The first element of a document creates the container that holds it, so <a/> ends up as {"a":
  // {}}.
  if (!parsedData) {
    parsedData = std::make_shared<XmlDictionary>();
    currentNode = parsedData;
    parentNodesStack = Stack::stack();
  }
  if (!currentNode) return;
  XmlDictionary& current = *currentNode;
  const std::string arrayKey = name + kArraySuffix;
  auto element = std::make_shared<XmlDictionary>();
  FillCleaned(*element, attributes);
  std::shared_ptr<XmlArray> array;
  // With three <Device> children, the first is stored as "Device", the second moves both into
  // "DevicesArray" and removes "Device", and the third is appended to that array. An attribute
  // named like a child counts as the first one, so its text becomes the first item.
  if (XmlEntry* existing = current.find(name)) {
    array = std::make_shared<XmlArray>();
    array->items.reserve(2);
    // Moved out before set() below, which may reallocate members and leave existing dangling.
    array->items.push_back(std::move(*existing));
    array->items.emplace_back(element);
    current.set(arrayKey, array);
    current.erase(name);
  } else if (XmlEntry* kept = current.find(arrayKey);
             kept && std::holds_alternative<std::shared_ptr<XmlArray>>(*kept)) {
    array = std::get<std::shared_ptr<XmlArray>>(*kept);
    array->items.emplace_back(element);
  } else {
    current.set(name, element);
  }
  // The stack takes the parent's pointer over; the element becomes current.
  parentNodesStack.push(std::move(currentNode));
  // The array lies above the parent, so didEndElement has to pop twice for such an element.
  if (array) parentNodesStack.push(std::move(array));
  currentNode = std::move(element);
}

void XMLParser::parserFoundCharacters(kit::XmlEventParser& from, std::string_view characters) {
  // The text of one element may come in several pieces, so it is appended.
  if (isCurrent(from)) foundCharacters.append(characters);
}

void XMLParser::didEndElement(kit::XmlEventParser& from, const std::string&) {
  if (!isCurrent(from)) return;
  // One buffer serves all levels and is emptied only at an end tag. In <a>x<b>y</b>z</a>, b gets
  // "xy" and a gets "z". The "null" test sees the untrimmed text, so " null " is stored as "null".
  if (!foundCharacters.empty()) {
    if (foundCharacters != kNullText && currentNode) currentNode->set(kContentKey, Trimmed(foundCharacters));
    foundCharacters.clear();
  }
  auto top = parentNodesStack.pop();
  if (top && std::holds_alternative<std::shared_ptr<XmlArray>>(*top)) top = parentNodesStack.pop();
  // With an empty stack currentNode stays as it is. After the root element's end it is parsedData
  // again.
  if (top) currentNode = std::get<std::shared_ptr<XmlDictionary>>(std::move(*top));
}

void XMLParser::parserDidEndDocument(kit::XmlEventParser& from) {
  if (!isCurrent(from) || !success) return;
  // Converted on the parsing thread, so the main queue gets a value that no longer refers to the
  // tree. A document without elements gives an empty object.
  auto result = parsedData ? toValue(parsedData) : kit::Value(kit::Value::Object{});
  kit::mainQueue().async([callback = success, result = std::move(result)]() mutable {
    if (callback) callback(std::move(result));
  });
}

void XMLParser::parseErrorOccurred(kit::XmlEventParser& from, const kit::XmlError& error) {
  // A replaced parser's abort belongs to the parse the caller gave up.
  if (!isCurrent(from)) return;
  // The callback and the error are copied into the block, so a later setParser that clears failure
  // does not affect a report already queued.
  kit::mainQueue().async([callback = failure, error] {
    if (callback) callback(error);
  });
}

}  // namespace app::samples
