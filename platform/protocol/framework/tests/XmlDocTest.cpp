// The XML document cursor: its printed form, its cursor moves and the
// failures it returns.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <tinyxml.h>

#include "platform/protocol/framework/XmlDoc.h"

using namespace cfl;

TEST(XmlDoc, PrintsTheFixedForm) {
  XmlDoc doc;
  doc.openNew("1.0", "UTF-8", "");
  doc.addNode("Params");
  doc.addNode("DoorProgram");
  doc.set_int("UserId", 5);
  doc.set_int("Type", 2);
  doc.setAttrValue("kind", "a\"b");
  doc.leaveNode();
  doc.leaveNode();
  std::string out;
  doc.saveString(out);
  EXPECT_EQ(out,
            "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<Params>\n  <DoorProgram kind=\"a&quot;b\">\n"
            "    <UserId>5</UserId>\n    <Type>2</Type>\n  </DoorProgram>\n</Params>\n");

  XmlDoc empty;
  empty.openNew("1.0", "UTF-8", "");
  empty.addNode("Params");
  empty.saveString(out);
  EXPECT_EQ(out, "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<Params />\n");
}

TEST(XmlDoc, EscapesAndReadsBack) {
  XmlDoc doc;
  doc.openNew("1.0", "", "");
  doc.addNode("A");
  doc.set_string("t", "a&b <\x01> &#x41; '");
  std::string out;
  doc.saveString(out);
  EXPECT_NE(out.find("<t>a&amp;b &lt;&#x01;&gt; &#x41; &apos;</t>"), std::string::npos) << out;
  XmlDoc back;
  back.loadString(out);
  back.enterNode("A");
  EXPECT_EQ(back.get_string("t"), "a&b <\x01> A '");
}

// A counted list hands on every element that came: a count of 0 or less
// (the writer's -1 printed unsigned) is an empty list, any other does not
// bound the list either way, but needs a first element.
TEST(XmlDoc, CountedListsReadEveryElementThatCame) {
  struct Case {
    uint32_t count;
    int elements;
    bool reads;
    int handed;
  };
  const Case cases[] = {{0, 3, true, 0}, {1, 3, true, 3}, {3, 3, true, 3}, {4, 3, true, 3}, {1, 0, false, 0}, {0xFFFFFFFFu, 3, true, 0}, {0x80000000u, 3, true, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.count) + " of " + std::to_string(c.elements));
    std::string text = "<List>";
    for (int i = 0; i < c.elements; ++i) text += "<Item n=\"" + std::to_string(i) + "\"/>";
    text += "</List>";
    XmlDoc doc;
    ASSERT_TRUE(doc.loadString(text));
    ASSERT_TRUE(doc.enterNode("List"));
    std::vector<uint32_t> read;
    EXPECT_EQ(c.reads, doc.readCounted("Item", c.count, [&] { read.push_back(doc.getAttrUInt("n")); }));
    EXPECT_EQ(c.reads, doc.ok()) << doc.error();
    EXPECT_EQ(static_cast<size_t>(c.handed), read.size());
    for (size_t i = 0; i < read.size(); ++i) EXPECT_EQ(i, read[i]);
    if (c.reads && c.elements > 0) EXPECT_TRUE(doc.hasNode("Item")) << "back at the list's node";
  }
}

TEST(XmlDoc, Misuse) {
  struct Case {
    const char* text;
    std::function<void(XmlDoc&)> act;
  };
  const Case cases[] = {
      {"xml doc is already opened", [](XmlDoc& d) { d.openNew("1.0", "", ""); d.openNew("1.0", "", ""); }},
      {"xml doc is already opened", [](XmlDoc& d) { d.openNew("1.0", "", ""); d.loadString("<a/>"); }},
      {"xml doc is not opened", [](XmlDoc& d) { d.get_int("x"); }},
      {"loadString parse failed", [](XmlDoc& d) { d.loadString("not xml <"); }},
      {"Params not found", [](XmlDoc& d) { d.loadString("<a/>"); d.enterNode("Params"); }},
      {"node stack is empty", [](XmlDoc& d) { d.loadString("<a/>"); d.leaveNode(); }},
      {"NONE firstChild found for item=n", [](XmlDoc& d) { d.loadString("<a><n/></a>"); d.enterNode("a"); d.get_int("n"); }},
      {"not found item =m", [](XmlDoc& d) { d.loadString("<a><n/></a>"); d.enterNode("a"); d.get_string("m"); }},
      {"current node is NULL when get int value,item=n", [](XmlDoc& d) { d.loadString("<a/>"); d.get_uint("n"); }},
      {"current node is NULL when set_string,item=n", [](XmlDoc& d) { d.openNew("1.0", "", ""); d.set_int("n", 1); }},
      {"could not found attr,item=k", [](XmlDoc& d) { d.loadString("<a/>"); d.enterNode("a"); d.getAttr("k"); }},
      {"current node is NULL when found next which name=a", [](XmlDoc& d) { d.loadString("<a/>"); d.nextNode("a"); }},
      {"nodeName is NULL", [](XmlDoc& d) { d.loadString("<a/>"); d.hasNode(nullptr); }},
      {"item value is NULL", [](XmlDoc& d) { d.loadString("<a/>"); d.enterNode("a"); d.set_string("x", nullptr); }},
  };
  for (const Case& c : cases) {
    XmlDoc d;
    c.act(d);
    EXPECT_FALSE(d.ok()) << c.text;
    EXPECT_EQ(d.error(), c.text);
  }
  XmlDoc notOpened;
  EXPECT_FALSE(notOpened.loadString("not xml <"));
  EXPECT_EQ(notOpened.error(), "loadString parse failed");
  EXPECT_FALSE(notOpened.opened()) << "a failed load leaves the document unopened";
}

TEST(XmlDoc, AFailedDocumentRefusesLaterOperations) {
  XmlDoc d;
  ASSERT_TRUE(d.loadString("<a><n>4</n><m>5</m></a>"));
  ASSERT_TRUE(d.enterNode("a"));
  EXPECT_EQ(d.get_int("missing"), 0);
  EXPECT_EQ(d.error(), "not found item =missing");
  // Nothing is read or written after the first failure, and its text stays.
  EXPECT_EQ(d.get_int("n"), 0);
  EXPECT_FALSE(d.set_int("m", 9));
  EXPECT_FALSE(d.enterNode("n"));
  EXPECT_FALSE(d.nextNode("a"));
  EXPECT_EQ(d.getAttr("k"), "");
  EXPECT_EQ(d.error(), "not found item =missing");
  std::string out = "untouched";
  EXPECT_FALSE(d.saveString(out));
  EXPECT_EQ(out, "untouched");
}

TEST(XmlDoc, CursorAndItems) {
  XmlDoc d;
  d.loadString("<A><B><n/></B><i>1</i><i>2</i><i>3</i></A>");
  d.enterNode("A");
  d.enterNode("B");
  EXPECT_EQ(d.get_string("n"), "");
  d.leaveNode();
  EXPECT_TRUE(d.hasNode("B"));
  d.enterNode("i");
  EXPECT_TRUE(d.nextNode("i"));
  EXPECT_TRUE(d.nextNode("i"));
  EXPECT_FALSE(d.nextNode("i"));
  d.leaveNode();
  EXPECT_EQ(d.get_int("i"), 1);
  d.leaveNode();
  EXPECT_TRUE(d.ok());
  EXPECT_FALSE(d.leaveNode());
  EXPECT_EQ(d.error(), "node stack is empty");

  XmlDoc w;
  w.openNew("1.0", "", "");
  w.addNode("R");
  w.set_int("n", -5);
  EXPECT_EQ(w.get_uint("n"), 4294967291u);
  w.set_uint64("big", UINT64_MAX);
  EXPECT_EQ(w.get_uint64("big"), UINT64_MAX);
  w.set_string("n", "7");  // replaces the text, keeps the place
  EXPECT_EQ(w.get_int("n"), 7);
  w.setAttrUInt("u", 9);
  EXPECT_EQ(w.getAttrInt("u"), 9);
  char buf[3];
  w.get_string("big", buf, sizeof buf);
  EXPECT_STREQ(buf, "18");
}

// A number item or attribute reads only as its type: empty, not a number
// or beyond the type's width, the document fails (never a 0 read on).
TEST(XmlDoc, NumbersReadOnlyAsTheirType) {
  struct Row {
    const char* document;
    bool ok;
    int64_t value;
  };
  const Row rows[] = {
      {"<A n=\"7\"><i>7</i></A>", true, 7},
      {"<A n=\"-1\"><i>4294967295</i></A>", true, -1},
      {"<A n=\" 8 \"><i> 8 </i></A>", true, 8},
      {"<A n=\"1\"><i/></A>", false, 0},
      {"<A n=\"1\"><i>x</i></A>", false, 0},
      {"<A n=\"1\"><i>12x</i></A>", false, 0},
      {"<A n=\"1\"><i>4294967296</i></A>", false, 0},
      {"<A n=\"\"><i>1</i></A>", false, 0},
      {"<A n=\"abc\"><i>1</i></A>", false, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.document);
    XmlDoc d;
    ASSERT_TRUE(d.loadString(row.document));
    d.enterNode("A");
    const int32_t item = d.get_int("i");
    const int32_t attr = d.getAttrInt("n");
    EXPECT_EQ(row.ok, d.ok()) << d.error();
    if (row.ok) {
      EXPECT_EQ(row.value, item);
      EXPECT_EQ(row.value, attr);
    }
  }
  XmlDoc wide;
  ASSERT_TRUE(wide.loadString("<A><u>18446744073709551615</u><s>-9223372036854775808</s><b>18446744073709551616</b></A>"));
  wide.enterNode("A");
  EXPECT_EQ(UINT64_MAX, wide.get_uint64("u"));
  EXPECT_EQ(INT64_MIN, wide.get_int64("s"));
  EXPECT_TRUE(wide.ok());
  wide.get_uint64("b");
  EXPECT_FALSE(wide.ok());
  EXPECT_EQ("not a number, item=b", wide.error());
}

TEST(XmlDoc, SaveSizes) {
  XmlDoc d;
  d.openNew("1.0", "UTF-8", "");
  d.addNode("R");
  d.set_string("t", std::string(6000, 'x').c_str());
  std::string out;
  d.saveString(out, 5120, 0xa00000);
  EXPECT_GT(out.size(), 6000u);
  EXPECT_FALSE(d.saveString(out, 100, 200));
  EXPECT_EQ(d.error(), "saveString failed");
}

TEST(XmlDoc, CheckOpenedAnswersForBothStates) {
  XmlDoc doc;
  EXPECT_TRUE(doc.checkOpened(false));
  EXPECT_FALSE(doc.checkOpened(true));
  EXPECT_EQ(doc.error(), "xml doc is not opened");
  XmlDoc open;
  ASSERT_TRUE(open.loadString("<A/>"));
  EXPECT_TRUE(open.checkOpened(true));
  EXPECT_FALSE(open.checkOpened(false));
  EXPECT_EQ(open.error(), "xml doc is already opened");
  EXPECT_FALSE(open.checkOpened(true));  // a failed document refuses everything after
}

namespace {
std::string nestedElements(int depth, const std::string& open = "<a>", const std::string& close = "</a>") {
  std::string text;
  for (int i = 0; i < depth; ++i) text += open;
  for (int i = 0; i < depth; ++i) text += close;
  return text;
}
}  // namespace

TEST(XmlDoc, NestingAroundTheLimitIsReadOrRefused) {
  struct Case {
    int depth;
    bool loads;
  } const cases[] = {{1, true},           {XmlDoc::kMaxDepth - 1, true}, {XmlDoc::kMaxDepth, true},
                     {XmlDoc::kMaxDepth + 1, false}, {50000, false},          {300000, false}};
  for (const Case& c : cases) {
    XmlDoc doc;
    EXPECT_EQ(doc.loadString(nestedElements(c.depth)), c.loads) << c.depth;
    EXPECT_EQ(doc.opened(), c.loads) << c.depth;
    if (!c.loads) EXPECT_EQ(doc.error(), "loadString parse failed") << c.depth;
  }
}

TEST(XmlDoc, NestingCountsWhatTinyXmlNestsWhateverHidesTheEndTags) {
  // Each level carries an end tag where TinyXML does not read one (quoted
  // values, comments, CDATA, declarations, a swallowed "<"); the walk is not
  // fooled, so every deep form is refused. The shallow forms still load.
  const int deep = XmlDoc::kMaxDepth + 1;
  struct Case {
    const char* what;
    std::string open;
  } const cases[] = {
      {"double-quoted value", "<a x=\"</a>\">"},
      {"single-quoted value", "<a x='</a></a>'>"},
      {"value with a gap", "<a x = \"</a>\" y='/>'>"},
      {"comment", "<a><!-- </a> -->"},
      {"CDATA", "<a><![CDATA[</a>]]>"},
      {"declaration", "<a><?xml version='</a>' ?>"},
      {"other nodes", "<a><!DOCTYPE x><?pi ?>"},
      {"self-closed siblings", "<a><b/><c x='1'/>"},
      {"byte-order mark", "<a \xEF\xBB\xBFx='</a>'>"},
  };
  for (const Case& c : cases) {
    const std::string shallow = nestedElements(3, c.open);
    EXPECT_TRUE(xmlNestingWithin(shallow.c_str(), XmlDoc::kMaxDepth)) << c.what;
    const std::string text = nestedElements(deep, c.open);
    EXPECT_FALSE(xmlNestingWithin(text.c_str(), XmlDoc::kMaxDepth)) << c.what;
    XmlDoc doc;
    EXPECT_FALSE(doc.loadString(text)) << c.what;
  }
  // A multi-byte lead that would swallow a "<" or the text's end is refused.
  EXPECT_FALSE(xmlNestingWithin("<?xml version=\"1.0\"?><a>\xE4</a>", XmlDoc::kMaxDepth));
  EXPECT_FALSE(xmlNestingWithin("<a>x\xF0", XmlDoc::kMaxDepth));
  EXPECT_TRUE(xmlNestingWithin("<a>\xE4\xB8\xAD</a>", XmlDoc::kMaxDepth));
}

TEST(XmlDoc, TheWalkItselfRefusesALeadThatSwallowsTheEnd) {
  // Every byte as the last of a text, and every multi-byte lead followed by
  // each count of continuation bytes short of its length: where TinyXML's
  // UTF-8 reader (its own byte table) would take the terminating NUL into a
  // character, the walk alone answers above any bound, as the guard does;
  // everywhere else it walks the one element.
  constexpr int32_t kBound = 1 << 20;
  for (int b = 1; b < 256; ++b) {
    const int length = TiXmlBase::utf8ByteTable[b];
    for (int continuation = 0; continuation < std::max(length, 1); ++continuation) {
      std::string text = "<a>x";
      text += static_cast<char>(b);
      text += std::string(static_cast<size_t>(continuation), '\x80');
      const bool swallowsEnd = length > 1 && continuation < length - 1;
      const int32_t walked = xmlNestingDepth(text.c_str(), kBound);
      if (swallowsEnd) {
        EXPECT_GT(walked, kBound) << b << " with " << continuation;
        EXPECT_FALSE(xmlNestingWithin(text.c_str(), XmlDoc::kMaxDepth)) << b << " with " << continuation;
      } else if (b != '<' && b != '&') {
        EXPECT_EQ(1, walked) << b << " with " << continuation;
      }
    }
  }
  // The same where the lead swallows markup instead, and the bound at its
  // largest; a whole character passes.
  struct Case {
    const char* what;
    const char* text;
    int32_t bound;
    bool refused;
  } const cases[] = {
      {"a lead before a \"<\"", "<a>\xE4</a>", kBound, true},
      {"a lead before a quote", "<a x=\"\xC3\"/>", kBound, true},
      {"a lead before an apostrophe", "<a x='\xF0\x90'/>", kBound, true},
      {"a lead at the end, the largest bound", "<a>x\xF0", INT32_MAX, true},
      {"a whole character", "<a>\xE4\xB8\xAD</a>", kBound, false},
  };
  for (const Case& c : cases) {
    const int32_t walked = xmlNestingDepth(c.text, c.bound);
    if (c.refused) {
      EXPECT_TRUE(walked > c.bound || walked == INT32_MAX) << c.what << ": " << walked;
    } else {
      EXPECT_EQ(1, walked) << c.what;
    }
  }
}

namespace {
// The deepest element of the tree TinyXML builds from `text` (after an error
// too: the elements it made stay linked), found without recursion.
int tinyXmlDepth(const std::string& text, bool* readWhole) {
  TiXmlDocument doc;
  doc.Parse(text.c_str());
  *readWhole = !doc.Error();
  int deepest = 0;
  std::vector<std::pair<const TiXmlNode*, int>> todo{{&doc, 0}};
  while (!todo.empty()) {
    auto [node, depth] = todo.back();
    todo.pop_back();
    if (depth > deepest) deepest = depth;
    for (const TiXmlNode* c = node->FirstChild(); c; c = c->NextSibling()) {
      if (c->Type() == TiXmlNode::TINYXML_ELEMENT) todo.emplace_back(c, depth + 1);
    }
  }
  return deepest;
}
}  // namespace

TEST(XmlDoc, NestingDepthIsTheDepthTinyXmlReaches) {
  // Every row read by TinyXML itself: for the text it reads whole the walk
  // finds its depth exactly; where it stops with an error, never less. The
  // rows hide levels inside what TinyXML reads as one character or one
  // value (character references in every form, byte-order marks by
  // encoding) and show levels that look hidden but are not.
  const std::string deep = "<d><d><d><d><d>";
  struct Case {
    const char* what;
    std::string text;
  } const cases[] = {
      {"plain", "<a><b/><c x='1'>t</c></a>"},
      {"named entities", "<a x='&amp;&lt;&gt;&quot;&apos;'>&amp;<b/></a>"},
      {"hex reference", "<a x='&#x41;'>&#x42;<b/></a>"},
      {"decimal reference", "<a x='&#65;'>&#66;<b/></a>"},
      {"empty references", "<a x='&#x;&#;'>&#x;<b/></a>"},
      {"hex reference over a quote", "<a b=\"&#x\" c='x41;\">" + deep + "</a>"},
      {"decimal reference over a quote", "<a b=\"&#\" c='#65;\">" + deep + "</a>"},
      {"hex reference over tags in text", "<a>&#x" + deep + "x41;</a>"},
      {"decimal reference over tags in text", "<a>&#" + deep + "#65;</a>"},
      {"reference with no digits before its ;", "<a>&#x" + deep + "xg;</a>"},
      {"reference never closed", "<a>&#x" + deep},
      {"upper-case X is no hex mark", "<a>&#X" + deep + "X41;</a>"},
      {"hex reference over a declaration's quote",
       "<?xml version=\"&#x\" encoding='x41;\"?><a>" + deep + "</a>"},
      {"hex reference over a declaration's quote, after", "<a></a><?xml version=\"&#x\" encoding='x41;\"?>"},
      {"lone ampersands", "<a x='&'>& &# &#<b/></a>"},
      {"reference over a quote in a CDATA", "<a><![CDATA[&#x\"]]><b x='x41;'/></a>"},
      {"reference in a comment", "<a><!-- &#x --><b x='x41;'/></a>"},
      {"unquoted value", "<a x=&#x41;><b/></a>"},
      {"mark before a name, single bytes", "<a \xEF\xBB\xBFx='1'><b/></a>"},
      {"mark before a name, UTF-8", "\xEF\xBB\xBF<a \xEF\xBB\xBFx='1'><b/></a>"},
      {"mark before a declaration's value, single bytes",
       "<?xml \xEF\xBB\xBFversion=\"&#x\" ?><a>" + deep + "<b x='x41;'/></a>"},
      {"mark before a declaration's value, UTF-8",
       "\xEF\xBB\xBF<?xml \xEF\xBB\xBFversion=\"&#x\" ?><a>" + deep + "<b x='x41;'/></a>"},
      {"declaration naming UTF-8, mark then space before the name",
       "<?xml version='1.0' encoding='UTF-8'?><\xEF\xBB\xBF a>" + deep + "</a>"},
      {"declaration naming UTF-8 by references",
       "<?xml encoding='&#85;TF&#x2d;8'?><\xEF\xBB\xBF a>" + deep + "</a>"},
      {"declaration naming UTF-8 around a stray ampersand",
       "<?xml encoding='&#85;T&F&#x2d;8'?><\xEF\xBB\xBF a><b/></a>"},
      {"declaration naming another encoding", "<?xml encoding='GB2312'?><\xEF\xBB\xBF a>" + deep + "</a>"},
      {"multi-byte characters in UTF-8", "\xEF\xBB\xBF<a x='\xE4\xB8\xAD'>\xE4\xB8\xAD<b/></a>"},
      {"text at the document's level", "<a/> text <b><c/></b>"},
      {"end tag at the document's level", "</x><a><b/></a>"},
      {"element counted before its tag fails", "<a><b><c x></c></b></a>"},
      {"other nodes", "<a><!DOCTYPE x><?pi ?><b/></a>"},
  };
  for (const Case& c : cases) {
    bool readWhole = false;
    const int tiny = tinyXmlDepth(c.text, &readWhole);
    const int walked = xmlNestingDepth(c.text.c_str(), 1 << 20);
    if (readWhole) {
      EXPECT_EQ(walked, tiny) << c.what;
    } else {
      EXPECT_GE(walked, tiny) << c.what;
    }
  }
}

TEST(XmlDoc, LevelsHiddenByCharacterReferencesAreRefused) {
  // Each level's "<" sits where a reference runs over a quote or over text:
  // TinyXML nests them all, so the walk must count them all.
  const int deep = XmlDoc::kMaxDepth + 1;
  const std::string forms[] = {"<a b=\"&#x\" c='x41;\">", "<a b=\"&#\" c='#65;\">", "<a>&#x<b>x41;"};
  for (const std::string& open : forms) {
    const std::string text = nestedElements(deep, open);
    EXPECT_FALSE(xmlNestingWithin(text.c_str(), XmlDoc::kMaxDepth)) << open;
    EXPECT_TRUE(xmlNestingWithin(nestedElements(3, open).c_str(), XmlDoc::kMaxDepth)) << open;
    XmlDoc doc;
    EXPECT_FALSE(doc.loadString(text)) << open;
  }
  // One reference at the top hides plain levels after it: a quote left open
  // to a reader that does not follow the reference.
  for (const std::string& top : {"<a b=\"&#x\" c='x41;\">", "<a b=\"&#\" c='#65;\">"}) {
    const std::string text = top + nestedElements(deep, "<d>", "</d>") + "</a>";
    EXPECT_EQ(xmlNestingDepth(text.c_str(), 1 << 20), deep + 1) << top;
    XmlDoc doc;
    EXPECT_FALSE(doc.loadString(text)) << top;
  }
}
