// The form and XML body codecs and the option command.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/protocol/framework/MessageHelper.h"

using namespace cfl;

// Checks three codecs through their public calls: values set on a helper are serialized into a
// caller's buffer and compared byte for byte, and parsed text is read back through typed getters.
// The return conventions differ. The form writer returns the full length it needed even when the
// text was cut, the XML writer returns what fitted, and an option command without a name writes
// nothing.
TEST(UrlHelperTest, Serialize) {
  UrlHelper u;
  u.setUInt("id", 7);
  u.setString("name", "a b");
  u.setInt("x", -3);
  char buf[64];
  EXPECT_EQ(u.serialize(buf, sizeof buf), 18);
  EXPECT_STREQ(buf, "id=7&name=a b&x=-3");

  UrlHelper none;
  EXPECT_EQ(none.serialize(buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "");

  UrlHelper small;
  small.setInt("id", 123);
  char four[4];
  EXPECT_EQ(small.serialize(four, sizeof four), 6);
  EXPECT_STREQ(four, "id=");
}

// These four characters delimit form fields or lines, and values are written unescaped, so "a&b"
// would read back as an extra field. The refusal is reported by the call and remembered in
// refused().
TEST(UrlHelperTest, RefusesValuesThatWouldAddFields) {
  for (const char* v : {"a&b", "a=b", "a\rb", "a\nb"}) {
    UrlHelper u;
    EXPECT_EQ(u.setString("k", v), -1) << v;
    EXPECT_TRUE(u.refused()) << v;
  }
  UrlHelper ok;
  EXPECT_EQ(ok.setString("k", "plain"), 0);
  EXPECT_FALSE(ok.refused());
}

TEST(UrlHelperTest, Parse) {
  UrlHelper u;
  // A pair splits at its last '=', so "k=a=b" gives key "k=a" with value "b". The later a=3
  // replaces a=1.
  u.parse("a=1&b=2&&k=a=b&flag&=v&e=&a=3&");
  EXPECT_EQ(u.getInt("a"), 3);
  EXPECT_EQ(u.getInt("b"), 2);
  EXPECT_EQ(u.getStdString("k=a"), "b");
  EXPECT_EQ(u.getStdString("flag"), "");
  EXPECT_EQ(u.getStdString(""), "v");
  EXPECT_EQ(u.getStdString("e"), "");
  EXPECT_EQ(u.getInt("never"), 0);
  u.parse("big=18446744073709551615&f=1.5&name=abcdef");
  EXPECT_EQ(u.getUInt64("big"), 18446744073709551615ull);
  EXPECT_FLOAT_EQ(u.getFloat("f"), 1.5f);
  char three[3];
  u.getString("name", three, sizeof three);
  EXPECT_STREQ(three, "ab");
  EXPECT_EQ(u.getInt("a"), 3);  // earlier pairs stay
  EXPECT_STREQ(u.getKitString("name").c_str(), "abcdef");
}

TEST(XmlHelperTest, SerializeAndRead) {
  XmlHelper x;
  x.setInt("id", 5);
  x.setBool("on", true);
  char buf[256];
  int n = x.serialize(buf, sizeof buf);
  EXPECT_EQ(std::string(buf, static_cast<size_t>(n)),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<body>\n\t<id>5</id>\n\t<on>true</on>\n</body>\n");
  char tiny[10];
  // Nine is the buffer size less the terminator, not the length of the whole document.
  EXPECT_EQ(x.serialize(tiny, sizeof tiny), 9);

  XmlHelper r;
  ASSERT_EQ(r.parse("<body><n>1</n><n>2</n><y>yes</y><f>false</f><h>0x10</h></body>"), 0);
  // For repeated elements the scalar getter takes the first, unlike the form parser, where the
  // last wins.
  EXPECT_EQ(r.getInt("n"), 1);
  std::vector<int32_t> list;
  r.getIntList("n", list);
  EXPECT_EQ(list, (std::vector<int32_t>{1, 2}));
  EXPECT_TRUE(r.getBool("y"));
  EXPECT_FALSE(r.getBool("f"));
  EXPECT_EQ(r.getInt("h"), 0);
  XmlHelper bad;
  EXPECT_EQ(bad.parse("<body><open></body>"), -1);
  EXPECT_EQ(bad.getInt("open"), 0);
  EXPECT_EQ(bad.getStdString("open"), "");
}

TEST(OptionCommandTest, WritesAndReads) {
  OptionCommand ping;
  ping.setCommand("Ping");
  char buf[256];
  int len = -1;
  // The comparison takes len by reference, so it sees the value toXml stored, not the initial -1.
  EXPECT_EQ(ping.toXml(buf, sizeof buf, &len), len);
  EXPECT_STREQ(buf, "<?xml version=\"1.0\"?>\n<Ping />\n");

  OptionCommand empty;
  std::strcpy(buf, "keep");
  len = -1;
  EXPECT_EQ(empty.toXml(buf, sizeof buf, &len), 0);
  EXPECT_STREQ(buf, "keep");
  EXPECT_EQ(len, -1);

  OptionCommand cmd;
  cmd.setParam("z", "old");
  EXPECT_EQ(cmd.fromXml("<Cmd><b>2</b><a>1</a><c/></Cmd>"), 0);
  EXPECT_EQ(cmd.getCommand(), "Cmd");
  EXPECT_STREQ(cmd.getParam("a"), "1");
  EXPECT_STREQ(cmd.getParam("c"), "");
  EXPECT_STREQ(cmd.getParam("z"), "old");
  // fromXml merges into the existing parameters, so the older "z" must be erased before the exact
  // output can match.
  cmd.params.erase("z");
  cmd.toXml(buf, sizeof buf, &len);
  EXPECT_STREQ(buf, "<?xml version=\"1.0\"?>\n<Cmd>\n\t<a>1</a>\n\t<b>2</b>\n\t<c></c>\n</Cmd>\n");
}
