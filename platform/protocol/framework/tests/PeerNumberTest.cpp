// The shared reader of a peer's numbers over its whole domain: every width a
// field has (8, 16, 32 and 64 bits, signed and unsigned), at and one past
// each edge of both of its readings, empty and blank texts, signs, leading
// zeros, trailing and embedded garbage, digit strings of any length; the
// fractions "%f" writes and the truth words. Each whole-number row is also
// held against an independent reading through std::from_chars.
#include <gtest/gtest.h>

#include <charconv>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "platform/protocol/framework/PeerJson.h"
#include "platform/protocol/framework/PeerNumber.h"

using namespace cfl;

namespace {

// The independent judge: the text (blanks, a "+" aside) as a signed or an
// unsigned 64-bit number, within [-2^(bits-1), 2^bits - 1].
bool judgeWhole(const std::string& text, unsigned bits, uint64_t* out) {
  size_t b = text.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return false;
  size_t e = text.find_last_not_of(" \t\r\n") + 1;
  std::string t = text.substr(b, e - b);
  if (!t.empty() && t[0] == '+') {
    t.erase(0, 1);
    if (!t.empty() && (t[0] == '+' || t[0] == '-')) return false;
  }
  if (t.empty()) return false;
  const char* first = t.data();
  const char* last = t.data() + t.size();
  if (t[0] == '-') {
    // from_chars takes "-" itself; "--1" and "-+1" are no numbers either.
    if (t.size() < 2 || t[1] < '0' || t[1] > '9') return false;
    int64_t v = 0;
    auto [p, ec] = std::from_chars(first, last, v);
    if (ec != std::errc() || p != last) return false;
    if (bits < 64 && v < -(int64_t{1} << (bits - 1))) return false;
    *out = static_cast<uint64_t>(v);
    return true;
  }
  uint64_t v = 0;
  auto [p, ec] = std::from_chars(first, last, v);
  if (ec != std::errc() || p != last) return false;
  // A narrow field's negative value printed as a 32-bit unsigned number.
  const bool printedNegative = bits < 32 && v <= 0xffffffffull && v >= 0x100000000ull - (uint64_t{1} << (bits - 1));
  if (bits < 64 && v > (uint64_t{1} << bits) - 1 && !printedNegative) return false;
  *out = v;
  return true;
}

}  // namespace

TEST(PeerNumber, WholeNumbersReadOnlyWithinTheirFieldsWidth) {
  struct Row {
    const char* text;
    unsigned bits;
    bool reads;
    uint64_t bitsRead;  // when it reads: the low `bits` bits of the value
  };
  const Row rows[] = {
      // Not numbers at all, for every width.
      {"", 32, false, 0},
      {" ", 32, false, 0},
      {"\t\r\n", 8, false, 0},
      {"-", 32, false, 0},
      {"+", 32, false, 0},
      {"abc", 32, false, 0},
      {"12abc", 32, false, 0},
      {"1 2", 32, false, 0},
      {"0x10", 32, false, 0},
      {"1.5", 32, false, 0},
      {"--1", 32, false, 0},
      {"+-1", 32, false, 0},
      {"-+1", 64, false, 0},
      {"１２", 32, false, 0},  // full-width digits are no decimal digits here
      // Plain values, blanks around them, signs, leading zeros.
      {"0", 8, true, 0},
      {"-0", 8, true, 0},
      {"+7", 16, true, 7},
      {" 42 ", 32, true, 42},
      {"\t42\r\n", 32, true, 42},
      {"0000000000000000000000042", 32, true, 42},
      // 8 bits: -128 .. 255, and its negative values printed as 32-bit
      // unsigned numbers (4294967168 .. 4294967295).
      {"255", 8, true, 255},
      {"256", 8, false, 0},
      {"-128", 8, true, 0x80},
      {"-129", 8, false, 0},
      {"-1", 8, true, 0xff},
      {"4294967295", 8, true, 0xff},
      {"4294967168", 8, true, 0x80},
      {"4294967167", 8, false, 0},
      {"4294967296", 8, false, 0},
      // 16 bits: -32768 .. 65535, and 4294934528 .. 4294967295.
      {"65535", 16, true, 0xffff},
      {"65536", 16, false, 0},
      {"-32768", 16, true, 0x8000},
      {"-32769", 16, false, 0},
      {"4294967295", 16, true, 0xffff},
      {"4294934528", 16, true, 0x8000},
      {"4294934527", 16, false, 0},
      // 32 bits: -2147483648 .. 4294967295; -1 and 4294967295 the same bits.
      {"2147483647", 32, true, 0x7fffffff},
      {"2147483648", 32, true, 0x80000000},
      {"4294967295", 32, true, 0xffffffff},
      {"-1", 32, true, 0xffffffff},
      {"4294967296", 32, false, 0},
      {"4294967297", 32, false, 0},
      {"-2147483648", 32, true, 0x80000000},
      {"-2147483649", 32, false, 0},
      {"99999999999999999999999", 32, false, 0},
      // 64 bits.
      {"18446744073709551615", 64, true, UINT64_MAX},
      {"18446744073709551616", 64, false, 0},
      {"-9223372036854775808", 64, true, 0x8000000000000000ull},
      {"-9223372036854775809", 64, false, 0},
      {"9223372036854775807", 64, true, 0x7fffffffffffffffull},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string("\"") + row.text + "\" in " + std::to_string(row.bits) + " bits");
    uint64_t got = 12345;
    const bool reads = readPeerWhole(row.text, row.bits, &got);
    EXPECT_EQ(row.reads, reads);
    const uint64_t mask = row.bits == 64 ? UINT64_MAX : (uint64_t{1} << row.bits) - 1;
    if (row.reads && reads) EXPECT_EQ(row.bitsRead, got & mask);
    if (!reads) EXPECT_EQ(12345u, got) << "a refused text leaves the value";
    uint64_t judged = 0;
    const bool judgeReads = judgeWhole(row.text, row.bits, &judged);
    EXPECT_EQ(judgeReads, reads) << "the independent reading disagrees";
    if (judgeReads && reads) EXPECT_EQ(judged & mask, got & mask);
  }
}

TEST(PeerNumber, EveryDigitStringAgreesWithTheIndependentReading) {
  // Digit strings of every length up to 25, with and without a sign, in
  // every width: the reader and from_chars agree on each.
  for (unsigned bits : {8u, 16u, 32u, 64u}) {
    for (size_t length = 1; length <= 25; ++length) {
      for (const char* sign : {"", "-", "+"}) {
        for (char digit : {'1', '9'}) {
          const std::string text = sign + std::string(length, digit);
          uint64_t got = 0;
          uint64_t judged = 0;
          const bool reads = readPeerWhole(text, bits, &got);
          ASSERT_EQ(judgeWhole(text, bits, &judged), reads) << text << " in " << bits;
          if (reads) EXPECT_EQ(judged, got) << text;
        }
      }
    }
  }
}

TEST(PeerNumber, TypedReadsKeepTheBitsOfTheirField) {
  int32_t i32 = 5;
  EXPECT_TRUE(readPeerNumber("4294967295", &i32));
  EXPECT_EQ(-1, i32);
  uint32_t u32 = 5;
  EXPECT_TRUE(readPeerNumber("-1", &u32));
  EXPECT_EQ(0xffffffffu, u32);
  EXPECT_FALSE(readPeerNumber("4294967297", &u32));
  EXPECT_EQ(0xffffffffu, u32) << "unchanged";
  int8_t i8 = 0;
  EXPECT_TRUE(readPeerNumber("200", &i8));
  EXPECT_EQ(-56, i8);
  EXPECT_FALSE(readPeerNumber("", &i8));
  uint16_t u16 = 0;
  EXPECT_FALSE(readPeerNumber("70000", &u16));
  int64_t i64 = 0;
  EXPECT_TRUE(readPeerNumber("-9223372036854775808", &i64));
  EXPECT_EQ(std::numeric_limits<int64_t>::min(), i64);
  enum class Kind : uint8_t { A = 1 };
  Kind kind = Kind::A;
  EXPECT_FALSE(readPeerNumber("300", &kind));
  EXPECT_TRUE(readPeerNumber("1", &kind));
}

// A value is taken as it is written: a signed field narrower than 64 bits
// holds only the numbers it can (no 2^31 and above as its negatives); an
// unsigned field keeps the platform's signed spelling of its every bit set.
TEST(PeerNumber, ValuesAreReadAsWritten) {
  int32_t i32 = 5;
  EXPECT_FALSE(readPeerValue("2147483648", &i32));
  EXPECT_FALSE(readPeerValue("4294967295", &i32));
  EXPECT_EQ(5, i32) << "unchanged";
  EXPECT_TRUE(readPeerValue("-1", &i32));
  EXPECT_EQ(-1, i32);
  EXPECT_TRUE(readPeerValue(" 2147483647 ", &i32));
  EXPECT_EQ(2147483647, i32);
  EXPECT_TRUE(readPeerValue("-2147483648", &i32));
  EXPECT_FALSE(readPeerValue("-2147483649", &i32));
  EXPECT_FALSE(readPeerValue("12abc", &i32));
  EXPECT_FALSE(readPeerValue("18446744073709551615", &i32)) << "2^64-1 is no -1";
  EXPECT_FALSE(readPeerValue(" 9223372036854775808", &i32));
  int8_t i8 = 0;
  EXPECT_FALSE(readPeerValue("200", &i8));
  EXPECT_TRUE(readPeerValue("-128", &i8));
  uint32_t u32 = 0;
  EXPECT_TRUE(readPeerValue("-1", &u32));
  EXPECT_EQ(0xffffffffu, u32);
  EXPECT_TRUE(readPeerValue("4294967295", &u32));
  EXPECT_FALSE(readPeerValue("4294967296", &u32));
  int64_t i64 = 0;
  EXPECT_TRUE(readPeerValue("4294967295", &i64));
  EXPECT_EQ(4294967295, i64);
  bool flag = false;
  EXPECT_TRUE(readPeerValue("yes", &flag));
  EXPECT_TRUE(flag);
}

// A JSON member keeps the rule of the text: a field N bits wide takes
// -2^(N-1) to 2^N-1, and a number from 2^63 to 2^64-1 (a JSON number or a
// string holding one) is past every field narrower than 64 bits, never the
// negative number its low 64 bits make.
TEST(PeerNumber, JsonMembersReadWithinTheirFieldsWidth) {
  struct Row {
    const char* json;
    bool reads32;  // into an int32 and a uint32
    int32_t asInt32;
  };
  const Row rows[] = {
      {R"({"v": -1})", true, -1},
      {R"({"v": "-1"})", true, -1},
      {R"({"v": 4294967295})", true, -1},
      {R"({"v": "4294967295"})", true, -1},
      {R"({"v": 4294967296})", false, 0},
      {R"({"v": 18446744073709551615})", false, 0},
      {R"({"v": "18446744073709551615"})", false, 0},
      {R"({"v": 18446744071562067968})", false, 0},
      {R"({"v": "18446744071562067968"})", false, 0},
      {R"({"v": 9223372036854775808})", false, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.json);
    Json::Value doc;
    ASSERT_TRUE(parsePeerJson(row.json, doc));
    int32_t i32 = 5;
    uint32_t u32 = 5;
    EXPECT_EQ(row.reads32 ? PeerField::kRead : PeerField::kUnreadable, peerNumber(doc, "v", &i32));
    EXPECT_EQ(row.reads32 ? PeerField::kRead : PeerField::kUnreadable, peerNumber(doc, "v", &u32));
    EXPECT_EQ(row.reads32 ? row.asInt32 : 5, i32);
    int64_t i64 = 0;
    EXPECT_EQ(PeerField::kRead, peerNumber(doc, "v", &i64)) << "every row is a 64-bit value";
  }
}

TEST(PeerNumber, FractionsAndTruthWords) {
  struct Fraction {
    const char* text;
    bool reads;
    double value;
  };
  const Fraction fractions[] = {
      {"0.500000", true, 0.5},     {"-0.500000", true, -0.5}, {"4096.250000", true, 4096.25},
      {" 3 ", true, 3},            {"+1.5", true, 1.5},        {"1e3", true, 1000},
      {"", false, 0},              {"abc", false, 0},          {"1.5x", false, 0},
      {"nan", false, 0},           {"inf", false, 0},          {"1e999", false, 0},
      {"--1", false, 0},           {"0x1p3", false, 0},
  };
  for (const Fraction& f : fractions) {
    double v = 7;
    EXPECT_EQ(f.reads, readPeerFraction(f.text, &v)) << f.text;
    if (f.reads) EXPECT_DOUBLE_EQ(f.value, v) << f.text;
  }
  float narrow = 0;
  EXPECT_TRUE(readPeerNumber("2.25", &narrow));
  EXPECT_FLOAT_EQ(2.25f, narrow);

  struct Truth {
    const char* text;
    bool reads;
    bool value;
  };
  const Truth truths[] = {{"1", true, true},          {"0", true, false},          {"true", true, true},
                          {"FALSE", true, false},      {" Yes ", true, true},       {"no", true, false},
                          {"2", true, true},           {"-1", true, true},          {"4294967296", false, false},
                          {"", false, false},          {"t", false, false},         {"truthy", false, false},
                          {"1x", false, false}};
  for (const Truth& t : truths) {
    bool v = false;
    EXPECT_EQ(t.reads, readPeerTruth(t.text, &v)) << t.text;
    if (t.reads) EXPECT_EQ(t.value, v) << t.text;
  }
}
