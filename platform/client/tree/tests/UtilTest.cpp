// Id order, channel-id helpers, text codes and the tree's own Base64.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/client/tree/DGPUtil.h"

namespace DGP {
namespace {

// One pair of ids with the order expected of it. A pair is checked in both directions, so it needs
// listing only once.
struct OrderCase {
  const char* a;
  const char* b;
  int expect;  // -1: a < b, 0: same key, 1: b < a
};

TEST(IdLessTest, OrdersIdsByRunThenPrefixThenAtThenDollarFields) {
  const OrderCase cases[] = {
      {"D$1$0$2", "D$1$0$02", 0},     // "$" fields compare as numbers
      {"D$1$0$2", "D$1$0$10", -1},
      {"99", "100", -1},              // shorter run of id characters first
      {"abc", "abd", -1},
      {"B", "a", -1},                 // byte order of the prefix
      {"dev$1$0$3", "dev$1$1$0", -1}, // unit index before channel
      {"dev$4$0$1", "dev$1$0$9", 1},  // unit type first
      {"x@5", "x@7", -1},             // "@" fields
      {"x@5", "x@5@7", -1},           // a missing "@" field counts as 0
      {"x@5$9", "x@5$1", 1},
      {"x@-3", "x@0", -1},            // signed
      {"dev", "dev$1$0$1", 0},        // no "$" on one side: equal
      {"1.2.3.4$1$0$1", "1.2.3.5$1$0$1", 0},  // only the run before "." is compared as text
      {"", "", 0},
  };
  for (const OrderCase& c : cases) {
    // IdLess only says whether its first id comes before its second, so one false answer can't
    // tell equal from greater. Both directions are asked, and false both ways is read as 0, the
    // same key.
    const bool less = IdLess(c.a, c.b), greater = IdLess(c.b, c.a);
    const int got = less ? -1 : greater ? 1 : 0;
    EXPECT_EQ(got, c.expect) << c.a << " vs " << c.b;
    EXPECT_FALSE(less && greater) << c.a << " vs " << c.b;
  }
}

TEST(IdLessTest, ManyAtFieldsEndInBoundedTime) {
  // Field counts of 97 and 100 would repeat only after 9,898 rounds.
  std::string a = "x", b = "x";
  // With each "@" field equal to 1, the three extra ones in b meet missing fields in a, which
  // count as 0. The "$" fields, 1 against 2, point the same way, so a comes first by either.
  for (int i = 0; i < 96; ++i) a += "@1";
  for (int i = 0; i < 99; ++i) b += "@1";
  a += "$1";
  b += "$2";
  EXPECT_TRUE(IdLess(a.c_str(), b.c_str()));
  EXPECT_FALSE(IdLess(b.c_str(), a.c_str()));
}

TEST(ChannelIdTest, CutIdFieldsTakesFieldsFromTheEnd) {
  // The count n is of parts separated by "$", and the id must have at least n, its first part
  // included: "a$b$c" with 3 passes and leaves "a", "abc" with 1 stays whole, and "a$b" with 3
  // fails.
  struct Case {
    const char* id;
    int32_t n;
    bool ok;
    const char* rest;
  } cases[] = {
      {"dev1$1$0$3", 3, true, "dev1"}, {"a$b$c", 3, true, "a"},   {"a$b", 3, false, ""},
      {"abc", 1, true, "abc"},         {"x$y$1$0$3", 3, true, "x$y"}, {"", 1, true, ""},
  };
  for (const Case& c : cases) {
    char buf[kDeviceIdBufferSize] = {};
    int32_t len = kDeviceIdBufferSize;
    EXPECT_EQ(CutIdFields(c.id, c.n, buf, len), c.ok) << c.id;
    if (c.ok) { EXPECT_STREQ(buf, c.rest) << c.id; }
    // The string form must leave its output alone on failure, so a marker goes in first.
    std::string s = "untouched";
    EXPECT_EQ(CutIdFieldsStr(c.id, c.n, s), c.ok) << c.id;
    EXPECT_EQ(s, c.ok ? c.rest : "untouched");
  }
}

TEST(ChannelIdTest, CutIdFieldsRefusesADevicePartThatDoesNotFit) {
  // The longest device part that passes is 47 characters, 48 bytes with its terminating null. One
  // character more is refused.
  const std::string fits = std::string(47, 'd') + "$1$0$1";
  const std::string tooLong = std::string(48, 'd') + "$1$0$1";
  char buf[kDeviceIdBufferSize];
  // Filling the buffer first proves that the terminator after the 47 characters was written by the
  // call and was not there already.
  memset(buf, 'z', sizeof buf);
  int32_t len = kDeviceIdBufferSize;
  EXPECT_TRUE(CutIdFields(fits.c_str(), 3, buf, len));
  EXPECT_EQ(std::string(buf), std::string(47, 'd'));
  memset(buf, 'z', sizeof buf);
  len = kDeviceIdBufferSize;
  EXPECT_FALSE(CutIdFields(tooLong.c_str(), 3, buf, len));
  EXPECT_EQ(len, 48);
  EXPECT_EQ(buf[0], 'z');  // untouched
}

TEST(ChannelIdTest, GetIdFieldFromEndReadsNumbers) {
  // Fields count from 1 at the end. Field 4 is "dev1", which has no leading digits and reads as 0
  // with success; a fifth does not exist, so the call fails and v keeps its -7.
  const struct {
    int32_t n;
    bool ok;
    int32_t value;
  } cases[] = {{1, true, 3}, {2, true, 0}, {3, true, 1}, {4, true, 0}, {5, false, 0}};
  for (const auto& c : cases) {
    int32_t v = -7;
    EXPECT_EQ(GetIdFieldFromEnd("dev1$1$0$3", c.n, v), c.ok) << c.n;
    EXPECT_EQ(v, c.ok ? c.value : -7) << c.n;
  }
}

TEST(RadixTest, WritesDigitsAndReadsThemBack) {
  char buf[kRadixBufferSize];
  EXPECT_STREQ(IntToRadixStr(5, buf, 2), "101");
  EXPECT_STREQ(IntToRadixStr(0, buf, 2), "0");
  EXPECT_STREQ(IntToRadixStr(255, buf, 16), "ff");
  // The top bit alone needs 64 binary digits, the longest text a 64-bit value can give, so the
  // buffer must hold 65 bytes with the null.
  EXPECT_EQ(std::string(IntToRadixStr(1ull << 63, buf, 2)), "1" + std::string(63, '0'));
  for (uint64_t v : {0ull, 1ull, 5ull, 0x8000000000000001ull, ~0ull, 0x123456789abcdefull}) {
    pugi::xml_document doc;
    pugi::xml_node e = doc.append_child("Channel");
    e.append_attribute("rights").set_value(IntToRadixStr(v, buf, 2));
    DGPRights r;
    EXPECT_EQ(r.ParseXml(e), 0);
    EXPECT_EQ(r.mask, v);
  }
  pugi::xml_document doc;
  DGPRights r;
  // A preset mask shows that an element without the attribute gives -1 and leaves the old rights
  // in place.
  r.mask = 9;
  EXPECT_EQ(r.ParseXml(doc.append_child("Channel")), -1);
  EXPECT_EQ(r.mask, 9u);
}

TEST(Base64Test, UsesDashForSixtyThreeAndRoundTrips) {
  // These 24 bits split into the six-bit values 62, 63, 62, 63, so both of the last two alphabet
  // characters appear.
  const unsigned char high[] = {0xFB, 0xFF, 0xBF};
  const std::string enc = Base64Encode(high, 3);
  EXPECT_EQ(enc, "+-+-");  // standard Base64 would give "+/+/"
  EXPECT_EQ(Base64Decode(enc), std::string(reinterpret_cast<const char*>(high), 3));
  EXPECT_EQ(Base64Encode(std::string("abc")), "YWJj");
  EXPECT_EQ(Base64Encode(std::string("ab")), "YWI=");
  EXPECT_EQ(Base64Encode(std::string("a")), "YQ==");
  EXPECT_EQ(Base64Encode(std::string()), "");
  EXPECT_EQ(Base64Decode(std::string("YWI=")), "ab");
  EXPECT_EQ(Base64Decode(std::string("YQ==")), "a");
  EXPECT_EQ(Base64Decode(std::string("YWJ")), "");  // not a multiple of 4
  EXPECT_EQ(Base64Decode(std::string()), "");
  std::string all;
  // All byte values go in, zero included, so the length can't come from a terminator. 256 is one
  // more than a multiple of 3, which also exercises the "==" padding.
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  EXPECT_EQ(Base64Decode(Base64Encode(all)), all);
}

TEST(TextCodeTest, MapsCodesAsThePlatformWritesThem) {
  EXPECT_EQ(SubTypeFromStr("2"), 2);
  EXPECT_EQ(SubTypeFromStr("x"), 0);
  // The result is the number in the text plus one, and text that is no number counts as 0, hence 1
  // for "x".
  EXPECT_EQ(EncSubTypeFromStr("0"), 1);
  EXPECT_EQ(EncSubTypeFromStr("2"), 3);
  EXPECT_EQ(EncSubTypeFromStr("x"), 1);
  EXPECT_EQ(BoolFromStr("1"), 1);
  EXPECT_EQ(BoolFromStr("true"), 0);
  EXPECT_EQ(CameraTypeFromStr("3"), 2);
  EXPECT_EQ(CameraTypeFromStr("1"), 0);
  char buf[4] = {'x', 'x', 'x', 'x'};
  // Writing adds one to the type, as reading takes one off, so 3 becomes "4". 7 is out of range
  // and is written as "1", the text for type 0, still with a return of 0.
  EXPECT_EQ(CameraTypeToStr(7, buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "1");
  EXPECT_EQ(buf[3], '\0');
  CameraTypeToStr(3, buf, sizeof buf);
  EXPECT_STREQ(buf, "4");
  EXPECT_EQ(CompareNoCase("ABC", "abc"), 0);
  EXPECT_NE(CompareNoCase("ABC", "abd"), 0);
  EXPECT_EQ(CountNonDigits("001A01"), 1);
}

TEST(TextCodeTest, DeviceTypeNumbersFollowTheCategoryTable) {
  const struct {
    int32_t major, minor, expect;
  } cases[] = {{1, 5, 5},         {2, 1, 201},   {4, 3, 103},  {11, 9, 1},    {17, 2, 1602},
               {18, 2, 1502},     {23, 0, 2100}, {24, 5, 1},   {0, 5, 1}};
  for (const auto& c : cases) {
    // The major number sits above the low 16 bits, so 2/1 is sent as 131073 and must give 201. The
    // hundreds don't follow from the major number: 17 gives 1602 while 18 gives 1502. Majors 0, 11
    // and 24 give plain 1 here, their minor number dropped.
    const int32_t v = c.major * 65536 + c.minor;
    EXPECT_EQ(GetDevTypeNo(std::to_string(v).c_str()), c.expect) << c.major << "/" << c.minor;
  }
  EXPECT_EQ(GetDevTypeNo("-5"), 1);
  EXPECT_EQ(GetDevTypeNo(""), 1);
}

TEST(ReaderTest, IntegersReadLeadingDigitsOnly) {
  pugi::xml_document doc;
  pugi::xml_node e = doc.append_child("x");
  e.append_attribute("a").set_value("12ab");
  e.append_attribute("b").set_value("ab");
  e.append_attribute("s").set_value("0");
  int32_t v = 9;
  EXPECT_TRUE(ReadIntAttr(e, "a", v));
  EXPECT_EQ(v, 12);
  // An attribute that is present without leading digits still succeeds and overwrites v with 0;
  // only an absent one keeps the caller's value.
  EXPECT_TRUE(ReadIntAttr(e, "b", v));
  EXPECT_EQ(v, 0);
  v = 9;
  EXPECT_FALSE(ReadIntAttr(e, "missing", v));
  EXPECT_EQ(v, 9);
  // The status reader maps its text instead of returning the number: "0" becomes 2.
  EXPECT_TRUE(ReadStatusAttr(e, "s", v));
  EXPECT_EQ(v, 2);
}

}  // namespace
}  // namespace DGP
