/*
 * Checks property lists in both directions: a value written to a file under a temporary root must
 * read back equal, XML in the looser layout of other writers must parse, and input that cannot be
 * read or written must give a failed result. Parsing and writing report through result objects, so
 * the tests look at ok() before they use a value.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "kit/foundation/Paths.h"
#include "kit/foundation/PropertyList.h"
#include "kit/foundation/tests/TempRoot.h"

namespace {

TEST(PropertyList, ConfigSurvivesAWriteAndARead) {
  kit::testing::TempRoot root;
  // Covers what a writer easily loses: markup characters that need escaping, empty containers, a
  // non-ASCII key and the difference between whole numbers, fractions and booleans.
  kit::Value config = kit::Value::object({
      {"server", "127.0.0.1"},
      {"port", 9000},
      {"ratio", 12.5},
      {"remember", true},
      {"channels", kit::Value::array({"cam <1> & 2", kit::Value::object()})},
      {"empty", kit::Value::array()},
      {"名称", "中文"},
  });
  const auto file = kit::Paths::library() / "config.plist";
  ASSERT_TRUE(kit::PropertyList::write(file, config).ok());
  auto back = kit::PropertyList::read(file);
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(*back, config);
  EXPECT_EQ(back->members()[1].first, "port");  // key order kept
  EXPECT_TRUE((*back)["port"].isIntegral());
  // Looks at the raw text as well, since a matching read-back alone would not show which element
  // the port was stored in.
  EXPECT_NE(kit::readFile(file).value().find("<key>port</key>\n\t<integer>9000</integer>"), std::string::npos);
}

TEST(PropertyList, ReadsWhatOtherWritersProduce) {
  const char* xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
  <!-- written by hand -->
  <key>when</key> <date>2026-03-09T02:05:07Z</date>
  <key>blob</key> <data>
    AAEC
    Aw==
  </data>
  <key>neg</key><integer> -42 </integer>
  <key>real</key><real>1e2</real>
  <key>no</key><false/>
</dict>
</plist>)";
  auto v = kit::PropertyList::parse(xml);
  ASSERT_TRUE(v.ok()) << v.error();
  EXPECT_EQ((*v)["when"].string(), "2026-03-09T02:05:07Z");
  // Data stays in its base64 form with the line breaks and indentation taken out: "AAEC" and
  // "Aw==" join to "AAECAw==".
  EXPECT_EQ((*v)["blob"].string(), "AAECAw==");
  EXPECT_EQ((*v)["neg"].intOr(0), -42);
  EXPECT_EQ((*v)["real"].description(), "100");
  // The fallback is true, so a false answer can only come from the parsed element.
  EXPECT_FALSE((*v)["no"].boolOr(true));
}

TEST(PropertyList, BrokenInputIsAnErrorNotACrash) {
  const std::string good = R"(<plist version="1.0"><dict><key>a</key><string>x</string></dict></plist>)";
  // Cutting 12 characters removes "</plist>" and "ict>", so the first case ends in the middle of a
  // closing tag, at "</d".
  const std::string cases[] = {
      good.substr(0, good.size() - 12),                                     // truncated
      "",                                                                   // empty
      "<dict><key>a</key><string>x</string></dict>",                        // no <plist>
      "<plist><dict><key>a</key></dict></plist>",                           // key without value
      "<plist><dict><string>x</string></dict></plist>",                     // value without key
      "<plist><integer>12x</integer></plist>",                              // bad number
      "<plist><real></real></plist>",                                       //
      "<plist><thing/></plist>",                                            // unknown element
      "<plist><true/><false/></plist>",                                     // two roots
      "<plist>" + std::string(5000, 'x') + "</plist>",                      // text only
  };
  for (const auto& xml : cases) {
    auto v = kit::PropertyList::parse(xml);
    EXPECT_FALSE(v.ok()) << xml;
    EXPECT_FALSE(v.error().empty());
  }
  std::string deep = "<plist>";
  // Two thousand open arrays, none closed: the parser must come back with an error however deep
  // the nesting goes.
  for (int i = 0; i < 2000; ++i) deep += "<array>";
  EXPECT_FALSE(kit::PropertyList::parse(deep).ok());
  EXPECT_FALSE(kit::PropertyList::read("/nonexistent/config.plist").ok());
  // A null member has no form in a property list, so writing reports an error instead of dropping
  // the key.
  EXPECT_FALSE(kit::PropertyList::toXml(kit::Value::object({{"a", kit::Value()}})).ok());
}

}  // namespace
