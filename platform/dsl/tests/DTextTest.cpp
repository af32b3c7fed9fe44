/*
 * Tests the bounded text helpers that work on plain char buffers, and the integer parser str2int.
 * For copy, append and print, the size is that of the whole buffer, terminator included, and the
 * result is the length of the text now held. Cases sit at the edges: an exact fit, one byte too
 * few, size 1, and null or non-positive arguments.
 */
#include "platform/dsl/DText.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

struct CopyCase {
  const char* src;
  int size;
  int result;
  const char* text;  // buffer contents afterwards
};

TEST(DTextTest, BoundedCopyCutsAtSizeMinusOneAndTerminates) {
  const CopyCase cases[] = {
      {"hello", 10, 5, "hello"}, {"hello", 6, 5, "hello"}, {"hello", 5, 4, "hell"},
      {"hello", 2, 1, "h"},      {"hello", 1, 0, ""},      {"", 8, 0, ""},
  };
  for (const auto& c : cases) {
    char buf[16];
    memset(buf, 'x', sizeof buf);
    EXPECT_EQ(dsl::DStrCopy(buf, c.src, c.size), c.result) << c.src << " size " << c.size;
    EXPECT_STREQ(buf, c.text);
    // The terminator is at index result, so the byte after it must still hold the fill value. For
    // "hello" with size 5 the result is 4, the terminator is at 4 and index 5 stays 'x'.
    EXPECT_EQ(buf[c.result + 1], 'x') << "wrote beyond the terminator";
  }
}

TEST(DTextTest, BoundedCopyWritesNothingForMissingInput) {
  char buf[4] = {'a', 'b', 'c', '\0'};
  EXPECT_EQ(dsl::DStrCopy(buf, nullptr, 4), 0);
  EXPECT_STREQ(buf, "abc");
  EXPECT_EQ(dsl::DStrCopy(buf, "zz", 0), 0);
  EXPECT_EQ(dsl::DStrCopy(buf, "zz", -5), 0);
  EXPECT_STREQ(buf, "abc");
  EXPECT_EQ(dsl::DStrCopy(nullptr, "zz", 4), 0);
}

TEST(DTextTest, BoundedAppendStopsOnceFull) {
  // The result is the total length after the append, not the number of characters added. With size
  // 5, "ab" has room for only "cd" of "cdef", and a full "abcd" stays as it is.
  struct Case {
    const char* start;
    const char* add;
    int size;
    int result;
    const char* text;
  } cases[] = {
      {"ab", "cd", 8, 4, "abcd"}, {"ab", "cdef", 5, 4, "abcd"}, {"abcd", "ef", 5, 4, "abcd"},
      {"", "xyz", 3, 2, "xy"},    {"ab", nullptr, 8, 2, "ab"},  {"ab", "", 8, 2, "ab"},
  };
  for (const auto& c : cases) {
    char buf[16] = {};
    strcpy(buf, c.start);
    EXPECT_EQ(dsl::DStrAppend(buf, c.add, c.size), c.result) << c.start << "+" << (c.add ? c.add : "null");
    EXPECT_STREQ(buf, c.text);
  }
}

TEST(DTextTest, BoundedAppendTerminatesAnUnterminatedBuffer) {
  // No terminator lies within the 4 bytes, so the append has no end to start from. It gives up the
  // last byte for the terminator, which leaves "abc".
  char buf[4] = {'a', 'b', 'c', 'd'};
  EXPECT_EQ(dsl::DStrAppend(buf, "e", 4), 3);
  EXPECT_STREQ(buf, "abc");
}

TEST(DTextTest, BoundedPrintReturnsWrittenLengthNotWantedLength) {
  char buf[8];
  EXPECT_EQ(dsl::DSnprintf(buf, sizeof buf, "%s=%d", "key", 42), 6);
  EXPECT_STREQ(buf, "key=42");
  // The full text would take 14 characters; 7 fit beside the terminator. Standard snprintf would
  // return 14 here.
  EXPECT_EQ(dsl::DSnprintf(buf, sizeof buf, "%s=%d&", "longkey", 12345), 7);
  EXPECT_STREQ(buf, "longkey");
  EXPECT_EQ(dsl::DSnprintf(buf, 1, "abc"), 0);
  EXPECT_STREQ(buf, "");
  EXPECT_EQ(dsl::DSnprintf(nullptr, 8, "abc"), 0);
}

TEST(DTextTest, Str2IntUsesPlaceValuesAndWraps) {
  // Each character adds its code minus 48 times its place value, with no check for digits or a
  // sign. In "-1" the '-' is 45, which gives -3 * 10 + 1 = -29. In "12a" the 'a' adds 49, so the
  // sum is 169. Sums wrap at 32 bits, so 4294967296 gives 0.
  struct Case {
    const char* text;
    int32_t value;
  } cases[] = {
      {"42", 42},
      {"007", 7},
      {"-1", -29},
      {"", 0},
      {"2147483647", 2147483647},
      {"2147483648", INT32_MIN},
      {"4294967296", 0},
      {"12a", 1 * 100 + 2 * 10 + ('a' - 48)},
  };
  for (const auto& c : cases) EXPECT_EQ(dsl::str2int(c.text), c.value) << c.text;
  EXPECT_EQ(dsl::str2int(nullptr), 0);
  // A long text wraps many times without undefined behaviour.
  EXPECT_EQ(dsl::str2int(std::string(100, '9').c_str()), static_cast<int32_t>(-1));
}

}  // namespace
