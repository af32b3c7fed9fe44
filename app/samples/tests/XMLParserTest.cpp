// The XML-to-dictionary parser: the shape of the result (one dictionary per
// element, repeated names gathered under name + "sArray", attributes and
// children in one dictionary, "null" dropped, CDATA ignored, the text trimmed
// under "content"), failures through the failure callback only, both
// reported on the main queue after the call returned; and its Stack.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "app/samples/XMLParser.h"
#include "kit/foundation/RunLoop.h"

namespace app::samples {
namespace {

struct Outcome {
  std::optional<kit::Value> result;
  std::optional<kit::XmlError> error;
};

Outcome Parse(const std::string& xml) {
  auto outcome = std::make_shared<Outcome>();
  auto parser = XMLParser::make();
  parser->parseData(
      xml, [outcome](kit::Value v) { outcome->result = std::move(v); },
      [outcome](kit::XmlError e) { outcome->error = std::move(e); });
  EXPECT_TRUE(kit::RunLoop::main().runUntil([&] { return outcome->result || outcome->error; },
                                            std::chrono::seconds(10)));
  return *outcome;
}

kit::Value Object(std::initializer_list<kit::Value::Member> members) { return kit::Value::object(members); }

TEST(XMLParserTest, ResultShapes) {
  struct Case {
    const char* name;
    const char* xml;
    kit::Value expected;
  };
  const kit::Value one = Object({{"Devices", Object({{"Device", Object({{"id", "1"}})}})}});
  const Case cases[] = {
      {"one empty device", "<Devices><Device id=\"1\"/></Devices>", one},
      {"three devices become an array",
       "<Devices><Device id=\"1\"/><Device id=\"2\"/><Device id=\"3\"/></Devices>",
       Object({{"Devices", Object({{"DevicesArray", kit::Value::array({Object({{"id", "1"}}), Object({{"id", "2"}}),
                                                                        Object({{"id", "3"}})})}})}})},
      {"repeated names keep their own spelling plus sArray",
       "<D><UnitNodes/><UnitNodes/></D>",
       Object({{"D", Object({{"UnitNodessArray", kit::Value::array({Object({}), Object({})})}})}})},
      {"null texts and attributes are dropped",
       "<r><a k=\"null\" m=\"nullx\">null</a><b>x</b></r>",
       Object({{"r", Object({{"a", Object({{"m", "nullx"}})}, {"b", Object({{"content", "x"}})}})}})},
      {"CDATA is ignored", "<r><a><![CDATA[hidden]]></a></r>", Object({{"r", Object({{"a", Object({})}})}})},
      {"text is trimmed; white space after the last child leaves an empty content",
       "<r>\n  <a>  word \n</a>\n</r>",
       Object({{"r", Object({{"a", Object({{"content", "word"}})}, {"content", ""}})}})},
      {"an attribute and a child of one name share the array",
       "<r><a id=\"7\"><id>8</id></a></r>",
       Object({{"r", Object({{"a", Object({{"idsArray", kit::Value::array({"7", Object({{"content", "8"}})})}})}})}})},
      {"prefixes stay in the names", "<x:r x:a=\"1\" xmlns:x=\"u\"/>",
       Object({{"x:r", Object({{"x:a", "1"}, {"xmlns:x", "u"}})}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome outcome = Parse(c.xml);
    ASSERT_TRUE(outcome.result.has_value());
    EXPECT_EQ(c.expected, *outcome.result) << outcome.result->description();
  }
}

TEST(XMLParserTest, TheThirdAndLaterChildrenJoinTheArrayInOrder) {
  const Outcome outcome = Parse(
      "<Organization><Devices><Device id=\"a\"><UnitNodes><Channel id=\"1\"/></UnitNodes></Device>"
      "<Device id=\"b\"><UnitNodes><Channel id=\"2\"/><Channel id=\"3\"/><Channel id=\"4\"/></UnitNodes>"
      "<UnitNodes><Channel id=\"5\"/></UnitNodes></Device></Devices></Organization>");
  ASSERT_TRUE(outcome.result);
  const kit::Value& devices = (*outcome.result)["Organization"]["Devices"]["DevicesArray"];
  ASSERT_EQ(2u, devices.size());
  EXPECT_EQ("1", devices[0]["UnitNodes"]["Channel"]["id"].textOr(""));
  const kit::Value& units = devices[1]["UnitNodessArray"];
  ASSERT_EQ(2u, units.size());
  const kit::Value& channels = units[0]["ChannelsArray"];
  ASSERT_EQ(3u, channels.size());
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(std::to_string(i + 2), channels[i]["id"].textOr(""));
  EXPECT_EQ("5", units[1]["Channel"]["id"].textOr(""));
  EXPECT_FALSE(devices[1].contains("UnitNodes"));
}

TEST(XMLParserTest, FailuresReachOnlyTheFailureCallbackOnTheMainQueue) {
  for (const char* xml : {"<a><b></a>", "", "<!DOCTYPE a [<!ENTITY x \"y\">]><a>&x;</a>"}) {
    SCOPED_TRACE(xml);
    const Outcome outcome = Parse(xml);
    EXPECT_FALSE(outcome.result.has_value());
    ASSERT_TRUE(outcome.error.has_value());
  }

  // The callbacks come after the call has returned, even for a parse on the
  // calling thread; a missing file is a failure too.
  bool called = false;
  auto parser = XMLParser::make();
  parser->parseContentsOfURL(
      std::filesystem::temp_directory_path() / "vt-samples-no-such.xml", [&](kit::Value) { called = true; },
      [&](kit::XmlError e) {
        called = true;
        EXPECT_EQ(kit::XmlError::kUnreadable, e.code);
      });
  EXPECT_FALSE(called);
  EXPECT_TRUE(kit::RunLoop::main().runUntil([&] { return called; }, std::chrono::seconds(10)));

  // Without callbacks nothing is called and nothing breaks.
  auto silent = XMLParser::make();
  silent->parseContentsOfURL(std::filesystem::temp_directory_path() / "vt-samples-no-such.xml", nullptr, nullptr);
  kit::RunLoop::main().runOnce();
}

// A parse whose own event hands the instance a new parser, as a caller that
// starts over with another document does: setParser, new callbacks, then
// startParser once the old parse has given up.
class ReplacingParser : public XMLParser {
 public:
  static std::shared_ptr<ReplacingParser> make() { return std::shared_ptr<ReplacingParser>(new ReplacingParser()); }
  void didStartElement(kit::XmlEventParser& from, const std::string& name,
                       const kit::XmlAttributes& attributes) override {
    XMLParser::didStartElement(from, name, attributes);
    if (name != replaceAt || !next) return;
    setParser(std::move(next));
    success = std::move(nextSuccess);
    failure = std::move(nextFailure);
  }
  std::string replaceAt;
  std::shared_ptr<kit::XmlEventParser> next;
  Success nextSuccess;
  Failure nextFailure;
};

TEST(XMLParserTest, AParserReplacedMidParseReportsNothingMore) {
  auto parser = ReplacingParser::make();
  int firstReports = 0;
  std::optional<kit::Value> result;
  std::optional<kit::XmlError> error;
  parser->replaceAt = "b";
  parser->next = std::make_shared<kit::XmlEventParser>("<second><c>new</c></second>");
  parser->nextSuccess = [&](kit::Value v) { result = std::move(v); };
  parser->nextFailure = [&](kit::XmlError e) { error = std::move(e); };
  // Text before the replacement ("old") must not open the new document's text.
  parser->setParser(std::make_shared<kit::XmlEventParser>("<first>old<a>1</a><b>2</b><d>3</d></first>"));
  parser->success = [&](kit::Value) { ++firstReports; };
  parser->failure = [&](kit::XmlError) { ++firstReports; };
  parser->startParser();  // the first document, until its element b replaces it
  ASSERT_NE(nullptr, parser->parser);
  parser->startParser();  // the second document
  // Both parses ran on this thread: whatever they report is posted already.
  kit::RunLoop::main().runOnce();
  EXPECT_EQ(0, firstReports);
  EXPECT_FALSE(error.has_value()) << "the first parse's abort reached the new failure callback: "
                                  << (error ? error->message : "");
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(kit::Value::object({{"second", kit::Value::object({{"c", kit::Value::object({{"content", "new"}})}})}}),
            *result)
      << result->description();
}

TEST(XMLParserTest, StackPopsTopFirstAndIgnoresNothing) {
  Stack stack = Stack::stack();
  EXPECT_FALSE(stack.pop().has_value());
  stack.push(std::shared_ptr<XmlDictionary>());
  EXPECT_TRUE(stack.items().empty());
  auto a = std::make_shared<XmlDictionary>();
  auto b = std::make_shared<XmlArray>();
  stack.push(a);
  stack.push(b);
  auto top = stack.pop();
  ASSERT_TRUE(top.has_value());
  EXPECT_EQ(b, std::get<std::shared_ptr<XmlArray>>(*top));
  auto next = stack.pop();
  ASSERT_TRUE(next.has_value());
  EXPECT_EQ(a, std::get<std::shared_ptr<XmlDictionary>>(*next));
  EXPECT_FALSE(stack.pop().has_value());
}

}  // namespace
}  // namespace app::samples
