/*
 * Pins down the behaviour of dsl::DStr: construction, growth, formatting, editing, comparison,
 * number conversion and splitting. Most checks build a small string, apply one operation and
 * compare the resulting text. Tables of cases cover the range limits of Erase and the wrap-around
 * of the integer conversions. The tests share no state, so their order does not matter.
 */
#include "platform/dsl/DStr.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using dsl::DStr;

std::vector<std::string> Texts(const std::vector<DStr>& v) {
  std::vector<std::string> out;
  for (const auto& s : v) out.push_back(s.ToStdString());
  return out;
}

TEST(DStrTest, StartsEmptyAndCopiesGivenLength) {
  DStr empty;
  EXPECT_STREQ(empty.c_str(), "");
  EXPECT_EQ(empty.Length(), 0);
  EXPECT_EQ(empty.Capacity(), 0);

  EXPECT_EQ(DStr("abcdef", 3), "abc");
  EXPECT_EQ(DStr("abcdef", -1), "abcdef");
  EXPECT_EQ(DStr(nullptr), "");

  DStr a("one");
  DStr b = a;
  b.Append("two");
  EXPECT_EQ(a, "one") << "copies are deep";
  EXPECT_EQ(b, "onetwo");
}

TEST(DStrTest, GrowsCapacityToAtLeastTwiceTheOld) {
  DStr s("0123456789");
  int cap = s.Capacity();
  ASSERT_GT(cap, 10);
  for (int i = 0; i < 200; ++i) {
    s.Append("x");
    // The capacity is compared only when it changes, so each reallocation is measured against the
    // one before it.
    if (s.Capacity() != cap) {
      EXPECT_GE(s.Capacity(), 2 * cap);
      cap = s.Capacity();
    }
  }
  EXPECT_EQ(s.Length(), 210);
}

TEST(DStrTest, FormatsPrintfStyleGrowingAsNeeded) {
  DStr s;
  s.AppendFormat("%s=%d&", "id", 7);
  s.AppendFormat("%s=%s", "name", std::string(500, 'n').c_str());
  // "id=7&" and "name=" are 5 characters each, followed by the 500 letters, so the second call has
  // to outgrow any small buffer.
  EXPECT_EQ(s.Length(), 5 + 5 + 500);
  EXPECT_EQ(s.Substr(0, 10), "id=7&name=");
  s.Format("%s|%s", s.Substr(0, 2).c_str(), "z");
  EXPECT_EQ(s, "id|z");
  EXPECT_EQ(DStr().SetInt(-42), "-42");
  EXPECT_EQ(DStr().SetInt64(-9000000000LL), "-9000000000");
}

TEST(DStrTest, AppendingItsOwnTextIsSafe) {
  DStr s("abc");
  // The argument points into the string's own buffer, which may move while it grows. The text goes
  // from "abc" to "abcabc", then gains "bc" from offset 1, and Assign keeps what starts at offset
  // 3, "abcbc".
  s.Append(s.c_str());
  s.Append(s.c_str() + 1, 2);
  EXPECT_EQ(s, "abcabcbc");
  s.Assign(s.c_str() + 3);
  EXPECT_EQ(s, "abcbc");
}

TEST(DStrTest, ErasesARange) {
  // A count of -1 erases to the end and a count that is too large is cut there: {4, 10} leaves
  // "abcd". A position of -1, or one equal to the length, changes nothing.
  struct Case {
    int pos, count;
    const char* text;
  } cases[] = {{1, 2, "adef"}, {0, -1, ""}, {4, 10, "abcd"}, {6, 1, "abcdef"}, {-1, 1, "abcdef"}, {2, 0, "abcdef"}};
  for (const auto& c : cases) {
    DStr s("abcdef");
    s.Erase(c.pos, c.count);
    EXPECT_EQ(s, c.text) << c.pos << "," << c.count;
  }
}

TEST(DStrTest, ComparesInStrcmpOrder) {
  EXPECT_LT(DStr("abc").Compare("abd"), 0);
  EXPECT_GT(DStr("b").Compare("abc"), 0);
  EXPECT_EQ(DStr("").Compare(nullptr), 0);
  // Order follows character codes, not the alphabet: 'B' is 66 and 'a' is 97.
  EXPECT_TRUE(DStr("B") < DStr("a"));
  EXPECT_TRUE(DStr("ab") < DStr("abc"));
}

TEST(DStrTest, ConvertsToNumbersWithoutUndefinedWrap) {
  // Parsing skips leading blanks and stops at the first character that is not a digit. ToInt keeps
  // the low 32 bits: 2147483648 is 0x80000000 and becomes INT32_MIN, while -2147483649 ends in
  // 0x7FFFFFFF and becomes INT32_MAX. In 64 bits, 2^64 - 1 becomes -1 in the same way.
  struct Case {
    const char* text;
    int32_t i32;
    int64_t i64;
  } cases[] = {
      {"", 0, 0},
      {"42", 42, 42},
      {"  -17xyz", -17, -17},
      {"+8", 8, 8},
      {"-1", -1, -1},
      {"abc", 0, 0},
      {"2147483648", INT32_MIN, 2147483648LL},
      {"-2147483649", INT32_MAX, -2147483649LL},
      {"18446744073709551615", -1, -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DStr(c.text).ToInt(), c.i32) << c.text;
    EXPECT_EQ(DStr(c.text).ToInt64(), c.i64) << c.text;
  }
  EXPECT_DOUBLE_EQ(DStr("2.5").ToDouble(), 2.5);
  EXPECT_DOUBLE_EQ(DStr().ToDouble(), 0.0);
}

TEST(DStrTest, SplitsFindsAndTrims) {
  EXPECT_EQ(Texts(DStr("a,,b,").Split(',')), (std::vector<std::string>{"a", "", "b", ""}));
  // Passing true drops empty pieces, both between separators and after the last one.
  EXPECT_EQ(Texts(DStr("a,,b,").Split(',', true)), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(Texts(DStr("").Split(',', true)), std::vector<std::string>{});
  EXPECT_EQ(Texts(DStr("dev$1$2").Split('$')), (std::vector<std::string>{"dev", "1", "2"}));

  DStr s("a b a b");
  EXPECT_EQ(s.Find("b"), 2);
  // The search starts at index 3, past the first "b" at 2, yet the result still counts from the
  // start of the string.
  EXPECT_EQ(s.Find("b", 3), 6);
  EXPECT_EQ(s.Find("c"), -1);
  EXPECT_EQ(s.Find('a', 1), 4);
  EXPECT_EQ(s.Find("a", 99), -1);

  EXPECT_EQ(DStr(" \t x y \r\n").Trimmed(), "x y");
  EXPECT_EQ(DStr("   ").Trimmed(), "");
}

}  // namespace
