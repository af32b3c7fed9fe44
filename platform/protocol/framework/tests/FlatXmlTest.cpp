// The quick reader of flat reply documents: which documents it takes, and that
// it reads every one it takes to the texts TinyXML gives, so the element and
// empty replies decode exactly as they did through TinyXML alone.
#include <gtest/gtest.h>

#include <string>

#include "platform/protocol/framework/tests/FlatXmlCheck.h"

namespace {

// Checks FlatXmlBody in two ways. The table test hands each document to flatXmlAgreesWithTinyXml,
// which reads it with FlatXmlBody and, if that takes it, parses it again with TinyXML and compares
// names, first texts and the number of children. The other tests call read, find and size
// directly, to fix the exact texts, the reuse of one reader and the refusal of long lists. Every
// lookup follows a read on the same object, since find and size answer for the document read last.
struct Case {
  const char* what;
  const char* document;
  bool taken;  // false: left to TinyXML
};

constexpr const char* kDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n";

// A row with false shows that the quick reader declines the document and nothing about TinyXML,
// because the helper returns true before TinyXML runs.
const Case kCases[] = {
    {"printed reply", "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<body>\n  <port>0</port>\n  <url></url>\n</body>\n",
     true},
    {"no declaration", "<body><a>1</a></body>", true},
    {"single-quoted declaration", "<?xml version='1.0'?><body><a>1</a></body>", true},
    {"empty root", "<body/>", true},
    {"empty root with blank", "<body />", true},
    {"self-closed child", "<body><a/><b >x</b ></body>", true},
    {"blanks condensed and trimmed", "<body><a>  one \t two\r\n three  </a></body>", true},
    {"blank-only text is none", "<body><a> \n </a></body>", true},
    {"named entities", "<body><a>x &amp; y &lt;z&gt; &quot;q&quot; &apos;</a></body>", true},
    {"UTF-8 text", "<body><name>\xe4\xb8\xad\xe6\x96\x87 \xc3\xa9</name></body>", true},
    {"repeated names: first one counts", "<body><a>1</a><a>2</a></body>", true},
    {"names with dots, dashes, colons", "<body><a.b-c:d_e>v</a.b-c:d_e></body>", true},
    {"trailing blanks after root", "<body><a>1</a></body>\n\n", true},
    {"text after root", "<body><a>1</a></body>tail", false},
    {"second root", "<body></body><body></body>", false},
    {"other root", "<reply><a>1</a></reply>", false},
    {"root name longer than body", "<bodyx><a>1</a></bodyx>", false},
    {"attribute on root", "<body k=\"v\"><a>1</a></body>", false},
    {"attribute on child", "<body><a k=\"v\">1</a></body>", false},
    {"nested element", "<body><a><b>1</b></a></body>", false},
    {"comment", "<body><!-- c --><a>1</a></body>", false},
    {"CDATA", "<body><a><![CDATA[x]]></a></body>", false},
    {"character reference", "<body><a>&#65;</a></body>", false},
    {"unknown entity", "<body><a>a &b c</a></body>", false},
    {"text beside elements", "<body>loose<a>1</a></body>", false},
    {"mismatched end tag", "<body><a>1</b></body>", false},
    {"end tag with a longer name", "<body><a>1</ab></body>", false},
    {"unclosed child", "<body><a>1</body>", false},
    {"unclosed root", "<body><a>1</a>", false},
    {"upper-case declaration", "<?XML version=\"1.0\"?><body/>", false},
    {"declaration with markup in a value", "<?xml version=\"1>0\"?><body/>", false},
    {"byte-order mark", "\xef\xbb\xbf<body/>", false},
    {"text starting with a byte-order mark", "<body><a>\xef\xbb\xbfx</a></body>", false},
    {"cut UTF-8 sequence", "<body><a>\xe4\xb8</a></body>", false},
    {"stray continuation byte", "<body><a>\x80</a></body>", false},
    {"blank after the opening bracket", "<body>< a>1</a></body>", false},
    {"empty document", "", false},
};

TEST(FlatXml, TakesFlatDocumentsAndReadsThemAsTinyXml) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    bool read = false;
    std::string why;
    EXPECT_TRUE(cfl::testing::flatXmlAgreesWithTinyXml(c.document, &read, &why)) << why;
    // Declining counts as agreement in the check above, so without this line a reader that took no
    // document at all would pass the whole table.
    EXPECT_EQ(read, c.taken);
  }
}

TEST(FlatXml, ReadsTheTextsTheDecodersUse) {
  cfl::FlatXmlBody flat;
  ASSERT_TRUE(flat.read((std::string(kDecl) + "<body><a>  x  y </a><b></b><a>second</a></body>").c_str()));
  ASSERT_NE(flat.find("a"), nullptr);
  // Blanks at both ends go and the inner run shrinks to one, so "  x  y " becomes "x y". The later
  // element of the same name, "second", must not replace the first.
  EXPECT_EQ(flat.find("a")->text, "x y");
  ASSERT_NE(flat.find("b"), nullptr);
  // An element that is present but empty is found with an empty text, while a missing one such as
  // "c" gives a null pointer; callers can tell the two apart.
  EXPECT_TRUE(flat.find("b")->text.empty());
  EXPECT_EQ(flat.find("c"), nullptr);
  // Repeated names count separately: a, b and a make 3, though find reaches just the first a.
  EXPECT_EQ(flat.size(), 3u);
}

TEST(FlatXml, AReaderUsedAgainKnowsOnlyTheNewDocument) {
  cfl::FlatXmlBody flat;
  ASSERT_TRUE(flat.read("<body><a>1</a><b>2</b><c>3</c></body>"));
  // The second document is shorter and lacks a and c, so entries left over from the first read
  // would show up in size or find.
  ASSERT_TRUE(flat.read("<body><b>4</b></body>"));
  EXPECT_EQ(flat.size(), 1u);
  EXPECT_EQ(flat.find("a"), nullptr);
  EXPECT_EQ(flat.find("c"), nullptr);
  ASSERT_NE(flat.find("b"), nullptr);
  EXPECT_EQ(flat.find("b")->text, "4");
  ASSERT_TRUE(flat.read("<body/>"));
  EXPECT_EQ(flat.size(), 0u);
  EXPECT_EQ(flat.find("b"), nullptr);
}

TEST(FlatXml, LeavesLongListsToTinyXml) {
  std::string doc = "<body>";
  // The <= writes kMaxElements + 1 elements, one above the constant. They all share the name e, so
  // the limit has to count elements and not distinct names.
  for (size_t i = 0; i <= cfl::FlatXmlBody::kMaxElements; ++i) doc += "<e>" + std::to_string(i) + "</e>";
  doc += "</body>";
  cfl::FlatXmlBody flat;
  EXPECT_FALSE(flat.read(doc.c_str()));
}

}  // namespace
