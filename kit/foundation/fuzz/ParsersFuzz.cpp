// Feeds outside bytes to every parser of the foundation kit: JSON values, XML
// property lists, URLs and their queries, date patterns and texts, UTF-16
// helpers, the event-driven XML parser. The first byte picks the parser; none may crash, hang or read out of
// bounds, whatever the input.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "kit/foundation/Dates.h"
#include "kit/foundation/PropertyList.h"
#include "kit/foundation/Url.h"
#include "kit/foundation/Utf16.h"
#include "kit/foundation/Value.h"
#include "kit/foundation/XmlEventParser.h"

namespace {

// Counts the events and stops the parse at the hundredth element.
class CountingDelegate : public kit::XmlParserDelegate {
 public:
  void didStartElement(kit::XmlEventParser& parser, const std::string&, const kit::XmlAttributes& a) override {
    events += 1 + a.size();
    if (++elements == 100) parser.abortParsing();
  }
  void didEndElement(kit::XmlEventParser&, const std::string&) override { ++events; }
  void parserFoundCharacters(kit::XmlEventParser&, std::string_view c) override { events += c.size(); }
  size_t events = 0, elements = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 6) {
    case 0: {
      auto v = kit::Value::parseJson(text);
      if (v.ok()) {
        (void)v->description();
        (void)kit::Value::parseJson(v->toJson());
      }
      break;
    }
    case 1: {
      auto v = kit::PropertyList::parse(text);
      if (v.ok()) {
        auto xml = kit::PropertyList::toXml(*v);
        if (xml.ok()) (void)kit::PropertyList::parse(*xml);
      }
      break;
    }
    case 2: {
      (void)kit::dictionaryFromQuery(text);
      auto u = kit::Url::parse(text);
      if (u.ok()) {
        (void)u->toString();
        (void)u->queryItems();
        (void)u->fragmentItems();
        (void)u->decodedPath();
      }
      (void)kit::encodeWholeUrl(text);
      break;
    }
    case 3: {
      // pattern '\n' text
      const size_t nl = text.find('\n');
      const std::string_view pattern = text.substr(0, nl);
      const std::string_view value = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
      auto f = kit::DateFormatter::make(pattern, kit::TimeZone::shanghai());
      if (f.ok()) {
        if (auto t = f->parse(value)) (void)f->format(*t);
        (void)f->format(kit::WallTime());
      }
      break;
    }
    case 4: {
      const size_t n = kit::utf16::length(text);
      for (size_t i = 0; i <= n + 1; i += 1 + n / 16) {
        (void)kit::utf16::utf8Offset(text, i);
        (void)kit::utf16::prefix(text, i);
        (void)kit::utf16::substring(text, {i / 2, i});
        (void)kit::utf16::toUtf8Range(text, {i / 2, i});
      }
      (void)kit::utf16::toUtf8(kit::utf16::toUtf16(text));
      break;
    }
    case 5: {
      kit::XmlEventParser parser{std::string(text)};
      CountingDelegate delegate;
      parser.setDelegate(&delegate);
      (void)parser.parse();
      break;
    }
  }
  return 0;
}
