// The shared reader of peer lengths over its whole domain: empty and blank
// texts, signs, leading zeros, the 32- and 64-bit edges and beyond, digit
// strings of any length, non-digits, and the limit of each reader that uses
// it (a PDU's Content-Length, the RTSP body and window, the 16- and 32-bit
// frame headers, the reassembler's largest body). The decimal reader is also
// checked against std::from_chars on every digit string of the table.
#include <gtest/gtest.h>

#include <charconv>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/protocol/framework/PeerLength.h"

using namespace cfl;

namespace {

constexpr uint64_t kNoLimit = UINT64_MAX;
constexpr uint64_t kPduLimit = INT32_MAX;        // a PDU's Content-Length field
constexpr uint64_t kRtspBodyLimit = 512000;      // the RTSP window
constexpr uint64_t kFrame16Limit = 512000 - 1 - 4;
constexpr uint64_t kLargeBodyLimit = 8 * 1024 * 1024;  // the reassembler's default

const char* faultName(PeerLengthFault f) { return peerLengthFaultText(f); }

struct Row {
  const char* text;
  uint64_t limit;
  PeerLengthFault fault;
  uint64_t value;  // when no fault
};

}  // namespace

TEST(PeerLength, DecimalTextOverTheWholeDomain) {
  using F = PeerLengthFault;
  const Row rows[] = {
      // Empty and blanks.
      {"", kNoLimit, F::kNotANumber, 0},
      {" ", kNoLimit, F::kNotANumber, 0},
      {" \t ", kNoLimit, F::kNotANumber, 0},
      {"  42\t", kNoLimit, F::kNone, 42},
      {"4 2", kNoLimit, F::kNotANumber, 0},
      {"\r42", kNoLimit, F::kNotANumber, 0},  // only spaces and tabs are blanks
      // Signs.
      {"-1", kNoLimit, F::kNegative, 0},
      {"-0", kNoLimit, F::kNegative, 0},
      {" -18446744073709551617", kNoLimit, F::kNegative, 0},
      {"+5", kNoLimit, F::kNotANumber, 0},
      {"-", kNoLimit, F::kNotANumber, 0},
      {"-x", kNoLimit, F::kNotANumber, 0},
      {"--1", kNoLimit, F::kNotANumber, 0},
      {"5-", kNoLimit, F::kNotANumber, 0},
      // Leading zeros.
      {"0", kNoLimit, F::kNone, 0},
      {"007", kNoLimit, F::kNone, 7},
      {"0000000000000000000000000000000000000012", kNoLimit, F::kNone, 12},
      {"000000000000000000000000000000000000018446744073709551615", kNoLimit, F::kNone, UINT64_MAX},
      // 2^31 and 2^32.
      {"2147483647", kPduLimit, F::kNone, 2147483647u},
      {"2147483648", kPduLimit, F::kTooLarge, 0},
      {"2147483648", kNoLimit, F::kNone, 2147483648u},
      {"4294967295", kNoLimit, F::kNone, 4294967295u},
      {"4294967296", kNoLimit, F::kNone, 4294967296u},
      {"4294967297", kPduLimit, F::kTooLarge, 0},  // would read as 1 in 32 bits
      // 2^63 and 2^64.
      {"9223372036854775807", kNoLimit, F::kNone, 9223372036854775807u},
      {"9223372036854775808", kNoLimit, F::kNone, 9223372036854775808u},
      {"18446744073709551615", kNoLimit, F::kNone, UINT64_MAX},
      {"18446744073709551616", kNoLimit, F::kTooLarge, 0},
      {"18446744073709551617", kNoLimit, F::kTooLarge, 0},  // 2^64 + 1
      {"18446744073709551617", kPduLimit, F::kTooLarge, 0},
      {"99999999999999999999", kNoLimit, F::kTooLarge, 0},
      {"99999999999999999999", kRtspBodyLimit, F::kTooLarge, 0},
      // Non-digits.
      {"12a", kNoLimit, F::kNotANumber, 0},
      {"a12", kNoLimit, F::kNotANumber, 0},
      {"0x10", kNoLimit, F::kNotANumber, 0},
      {"1e3", kNoLimit, F::kNotANumber, 0},
      {"12.0", kNoLimit, F::kNotANumber, 0},
      {"\xef\xbc\x91", kNoLimit, F::kNotANumber, 0},  // a full-width one
      {"99999999999999999999x", kNoLimit, F::kNotANumber, 0},
      // Each reader's own limit, at it and one above.
      {"512000", kRtspBodyLimit, F::kNone, 512000},
      {"512001", kRtspBodyLimit, F::kTooLarge, 0},
      {"511995", kFrame16Limit, F::kNone, 511995},
      {"511996", kFrame16Limit, F::kTooLarge, 0},
      {"8388608", kLargeBodyLimit, F::kNone, 8388608},
      {"8388609", kLargeBodyLimit, F::kTooLarge, 0},
      {"0", 0, F::kNone, 0},
      {"1", 0, F::kTooLarge, 0},
      {"9", 8, F::kTooLarge, 0},
      {"8", 8, F::kNone, 8},
  };
  for (const Row& r : rows) {
    const PeerLength got = readPeerLength(r.text, r.limit);
    EXPECT_EQ(faultName(got.fault), faultName(r.fault)) << "'" << r.text << "' limit " << r.limit;
    if (r.fault == F::kNone) EXPECT_EQ(got.value, r.value) << "'" << r.text << "'";
  }
}

TEST(PeerLength, HugeDigitStringsAreTooLargeAtEveryLength) {
  // From 1 to 400 nines, and "1" followed by zeros: too large exactly when
  // the value passes the limit, whatever the count of digits.
  for (size_t n = 1; n <= 400; ++n) {
    const std::string nines(n, '9');
    const std::string power = "1" + std::string(n - 1, '0');
    for (const std::string& text : {nines, power}) {
      uint64_t expected = 0;
      const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), expected);
      const bool fits = ec == std::errc() && ptr == text.data() + text.size();
      for (uint64_t limit : {kNoLimit, kPduLimit, kRtspBodyLimit}) {
        const PeerLength got = readPeerLength(text, limit);
        if (fits && expected <= limit) {
          ASSERT_TRUE(got.ok()) << text << " limit " << limit;
          ASSERT_EQ(got.value, expected) << text;
        } else {
          ASSERT_EQ(got.fault, PeerLengthFault::kTooLarge) << text << " limit " << limit;
        }
      }
    }
  }
}

TEST(PeerLength, ViewIsNotReadPastItsEnd) {
  // The digits go on behind the view: only the view's digits count.
  const std::string text = "12345";
  EXPECT_EQ(readPeerLength(std::string_view(text.data(), 2), kNoLimit).value, 12u);
  EXPECT_EQ(readPeerLength(std::string_view(text.data(), 0), kNoLimit).fault, PeerLengthFault::kNotANumber);
}

TEST(PeerLength, BinaryLengthsInBothOrders) {
  struct BinRow {
    std::vector<uint8_t> bytes;
    uint64_t limit;
    bool ok;
    uint64_t bigEndian;
    uint64_t littleEndian;
  } const rows[] = {
      {{0x00, 0x00}, kNoLimit, true, 0, 0},
      {{0x05, 0x78}, kNoLimit, true, 1400, 0x7805},
      {{0xff, 0xff}, kNoLimit, true, 65535, 65535},
      {{0xff, 0xff}, 65534, false, 0, 0},
      {{0x00, 0x07, 0xcf, 0xfb}, kFrame16Limit, true, 511995, 0xfbcf0700},  // LE is too large: checked below
      {{0x80, 0x00, 0x00, 0x00}, kNoLimit, true, 2147483648u, 128},
      {{0xff, 0xff, 0xff, 0xff}, kPduLimit, false, 0, 0},
      {{0xff, 0xff, 0xff, 0xff}, kNoLimit, true, 4294967295u, 4294967295u},
      {{0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}, kNoLimit, true, UINT64_MAX, UINT64_MAX},
  };
  for (const BinRow& r : rows) {
    const PeerLength be = readPeerLengthBigEndian(r.bytes.data(), r.bytes.size(), r.limit);
    EXPECT_EQ(be.ok(), r.ok) << r.bytes.size() << " bytes, limit " << r.limit;
    if (r.ok) EXPECT_EQ(be.value, r.bigEndian);
    const PeerLength le = readPeerLengthLittleEndian(r.bytes.data(), r.bytes.size(), kNoLimit);
    if (r.ok) EXPECT_EQ(le.value, r.littleEndian);
  }
  EXPECT_EQ(readPeerLengthLittleEndian(std::vector<uint8_t>{0x00, 0x07, 0xcf, 0xfb}.data(), 4, kFrame16Limit).fault,
            PeerLengthFault::kTooLarge);
  // Sizes outside 1..8 read nothing.
  const uint8_t nine[9] = {};
  EXPECT_FALSE(readPeerLengthBigEndian(nine, 0, kNoLimit).ok());
  EXPECT_FALSE(readPeerLengthBigEndian(nine, 9, kNoLimit).ok());
  EXPECT_FALSE(readPeerLengthLittleEndian(nullptr, 2, kNoLimit).ok());
}

TEST(PeerLength, SumsNeverWrap) {
  struct SumRow {
    uint64_t a, b, limit;
    bool ok;
  } const rows[] = {
      {0, 0, 0, true},
      {1, 0, 0, false},
      {100, 412, 512, true},
      {100, 413, 512, false},
      {UINT64_MAX, 0, kNoLimit, true},
      {UINT64_MAX, 1, kNoLimit, false},  // would wrap to 0
      {1, UINT64_MAX, kNoLimit, false},
      {9223372036854775808u, 9223372036854775808u, kNoLimit, false},
      {kPduLimit, kPduLimit, kNoLimit, true},
      {600, 1, 512, false},  // a already beyond the limit
  };
  for (const SumRow& r : rows) {
    uint64_t sum = 7;
    EXPECT_EQ(addPeerLengths(r.a, r.b, r.limit, &sum), r.ok) << r.a << " + " << r.b << " within " << r.limit;
    if (r.ok) EXPECT_EQ(sum, r.a + r.b);
    if (!r.ok) EXPECT_EQ(sum, 7u) << "untouched on refusal";
  }
}
