// The event-driven XML parser: the events of a document in order (text with
// its white space, CDATA apart, attributes as written), errors with their
// place, an abort from the delegate that ends the events, and documents with
// a document type refused before any of their content is seen, so no entity
// is expanded or read from a file.
#include <gtest/gtest.h>

#include "kit/foundation/tests/ScratchDir.h"
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kit/foundation/XmlEventParser.h"

namespace kit {
namespace {

// Writes every event as one line; consecutive character pieces are joined.
class Trace : public XmlParserDelegate {
 public:
  void parserDidStartDocument(XmlEventParser&) override { lines.push_back("begin"); }
  void didStartElement(XmlEventParser& parser, const std::string& name, const XmlAttributes& attributes) override {
    std::string line = "<" + name;
    for (const auto& [key, value] : attributes) line += " " + key + "=" + value;
    lines.push_back(line + ">");
    // The line is written before the abort, so the trace still shows the element that caused it.
    if (name == abortAt) parser.abortParsing();
  }
  void didEndElement(XmlEventParser&, const std::string& name) override { lines.push_back("</" + name + ">"); }
  void parserFoundCharacters(XmlEventParser&, std::string_view text) override {
    // A parser may hand over one run of text in several pieces, for example around an entity.
    // Joining them keeps the expected lines independent of where the cuts fall; any other event in
    // between starts a new line.
    if (!lines.empty() && lines.back().rfind("text:", 0) == 0) {
      lines.back() += text;
    } else {
      lines.push_back("text:" + std::string(text));
    }
  }
  void parserFoundCDATA(XmlEventParser&, std::string_view block) override { lines.push_back("cdata:" + std::string(block)); }
  void parserDidEndDocument(XmlEventParser&) override { lines.push_back("end"); }
  void parseErrorOccurred(XmlEventParser&, const XmlError& e) override { lines.push_back("error:" + std::to_string(e.code)); }

  std::vector<std::string> lines;
  // While this is empty no element matches, so nothing is aborted.
  std::string abortAt;
};

// Runs one document through the trace and checks on the way that the result of parse() and the
// presence of an error agree. The caller owns the trace, which has to outlive the parse.
std::vector<std::string> ParseAll(const std::string& xml, Trace& trace) {
  XmlEventParser parser(xml);
  parser.setDelegate(&trace);
  const bool ok = parser.parse();
  EXPECT_EQ(ok, !parser.parserError().has_value());
  return trace.lines;
}

TEST(XmlEventParserTest, EventsComeInDocumentOrderWithTheirWhiteSpace) {
  Trace trace;
  const auto lines = ParseAll(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<a:Root z=\"1\" b=\"&lt;2&gt;\">\n  <Item id=\"x\"/> t\xC3\xA9xt &amp; more \n"
      "<![CDATA[<not> an element]]><Empty></Empty></a:Root>",
      trace);
  // The prefix stays in the name, z stays before b as written, and entities are already decoded in
  // attributes and text. A self-closing Item gives both a start and an end, just like the
  // written-out Empty.
  const std::vector<std::string> expected = {
      "begin",
      "<a:Root z=1 b=<2>>",
      "text:\n  ",
      "<Item id=x>",
      "</Item>",
      "text: t\xC3\xA9xt & more \n",
      "cdata:<not> an element",
      "<Empty>",
      "</Empty>",
      "</a:Root>",
      "end",
  };
  EXPECT_EQ(expected, lines);
}

TEST(XmlEventParserTest, MalformedDocumentsReportWhereTheyBroke) {
  struct Case {
    const char* xml;
    // The line, counted from 1, on which the parser must report the break; the repeated attribute
    // stands after two line breaks, hence 3.
    int64_t line;
  };
  const Case cases[] = {
      {"<a><b></a>", 1},
      {"<a>\n\n<b x='1' x='2'/></a>", 3},
      {"<a>", 1},
      {"", 1},
      {"<a>\xFF</a>", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xml);
    XmlEventParser parser(c.xml);
    Trace trace;
    parser.setDelegate(&trace);
    // The parser is used directly here, not through ParseAll, because the error's code, detail,
    // line and message are all examined afterwards.
    EXPECT_FALSE(parser.parse());
    ASSERT_TRUE(parser.parserError().has_value());
    EXPECT_EQ(XmlError::kMalformed, parser.parserError()->code);
    EXPECT_NE(0, parser.parserError()->detail);
    EXPECT_EQ(c.line, parser.parserError()->line);
    EXPECT_FALSE(parser.parserError()->message.empty());
    // The error must be the last event, and the end of the document must not be reported as well.
    EXPECT_EQ("error:1", trace.lines.back());
    EXPECT_EQ(trace.lines.end(), std::find(trace.lines.begin(), trace.lines.end(), "end"));
  }
}

TEST(XmlEventParserTest, AnAbortFromTheDelegateEndsTheEvents) {
  Trace trace;
  trace.abortAt = "Stop";
  const auto lines = ParseAll("<a><b>one</b><Stop/><c>two</c></a>", trace);
  // Nothing follows the aborted start, neither its own end tag nor c. The abort shows up as an
  // error with code 3, and there is no "end".
  const std::vector<std::string> expected = {"begin", "<a>", "<b>", "text:one", "</b>", "<Stop>", "error:3"};
  EXPECT_EQ(expected, lines);
}

TEST(XmlEventParserTest, DocumentTypesAreRefusedBeforeAnyContent) {
  const kit::testing::ScratchDir scratch;
  const std::filesystem::path secret = scratch / "secret.txt";
  ASSERT_FALSE(secret.empty());
  {
    // The temporary stream closes at the end of this statement, so the text is on disk before a
    // parser could try to read it.
    std::ofstream(secret) << "SECRET-LINE";
  }
  const std::string cases[] = {
      // an external entity naming a local file
      "<!DOCTYPE a [<!ENTITY x SYSTEM \"file://" + secret.string() + "\">]><a>&x;</a>",
      // an expansion bomb
      "<!DOCTYPE a [<!ENTITY l \"lol\"><!ENTITY l2 \"&l;&l;&l;&l;&l;&l;&l;&l;\">"
      "<!ENTITY l3 \"&l2;&l2;&l2;&l2;&l2;&l2;&l2;&l2;\">]><a>&l3;</a>",
      // an external DTD and an attribute default it would add
      "<!DOCTYPE a SYSTEM \"http://127.0.0.1:9/a.dtd\"><a/>",
      "<!DOCTYPE a [<!ATTLIST a role CDATA \"admin\">]><a/>",
  };
  for (const std::string& xml : cases) {
    SCOPED_TRACE(xml);
    Trace trace;
    const auto lines = ParseAll(xml, trace);
    // The trace stops before the start of a, so neither the secret, the expanded text nor the
    // default attribute can have reached the delegate. Code 2 sets this refusal apart from
    // malformed input, which is code 1.
    const std::vector<std::string> expected = {"begin", "error:2"};
    EXPECT_EQ(expected, lines);
  }

  // An entity never declared stays an error, not a lookup.
  Trace trace;
  // With no document type there is nothing to refuse, so the reference itself is the mistake and
  // counts as malformed.
  EXPECT_EQ("error:1", ParseAll("<a>&x;</a>", trace).back());
}

TEST(XmlEventParserTest, FilesAreReadWholeAndAMissingOneIsAnError) {
  const kit::testing::ScratchDir scratch;
  const std::filesystem::path file = scratch / "file.xml";
  ASSERT_FALSE(file.empty());
  {
    std::ofstream(file) << "<Devices><Device id=\"1\"/></Devices>";
  }
  auto parser = XmlEventParser::contentsOfFile(file);
  Trace trace;
  parser->setDelegate(&trace);
  EXPECT_TRUE(parser->parse());
  EXPECT_EQ("<Device id=1>", trace.lines[2]);
  // Removing the file turns the same path into the missing one for the second half.
  std::filesystem::remove(file);

  // A missing file still yields a parser; the failure comes out of parse(), with "begin" before
  // the error of code 4.
  auto missing = XmlEventParser::contentsOfFile(file);
  Trace none;
  missing->setDelegate(&none);
  EXPECT_FALSE(missing->parse());
  EXPECT_EQ(XmlError::kUnreadable, missing->parserError()->code);
  const std::vector<std::string> expected = {"begin", "error:4"};
  EXPECT_EQ(expected, none.lines);
}

}  // namespace
}  // namespace kit
