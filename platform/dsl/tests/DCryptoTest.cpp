/*
 * Checks the MD5 and Base64 helpers against fixed vectors, including the raw digest form and the
 * refusal of malformed Base64 text.
 */
#include "platform/dsl/DCrypto.h"

#include <gtest/gtest.h>

namespace {

TEST(DCryptoTest, Md5MatchesTheRfcSuite) {
  const struct {
    const char* text;
    const char* hex;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& c : cases) EXPECT_EQ(dsl::DMd5Hex(c.text), c.hex) << c.text;
  uint8_t raw[dsl::kMd5Bytes];
  dsl::DMd5("abc", 3, raw);
  // The raw digest has the byte order of the hex text: "9001...7f72" starts with 0x90 and ends
  // with 0x72.
  EXPECT_EQ(raw[0], 0x90);
  EXPECT_EQ(raw[15], 0x72);
}

TEST(DCryptoTest, Base64RoundTripsAndRefusesNonBase64) {
  EXPECT_EQ(dsl::DBase64Encode("foobar", 6), "Zm9vYmFy");
  EXPECT_EQ(dsl::DBase64Encode("fo", 2), "Zm8=");
  std::vector<uint8_t> out;
  ASSERT_EQ(dsl::DBase64Decode("Zm9vYg==", &out), 0);
  EXPECT_EQ(std::string(out.begin(), out.end()), "foob");
  EXPECT_EQ(dsl::DBase64Decode("Zm9v!mFy", &out), -1);
  // The vector held "foob" from the decode before, so a failed decode must clear old output too.
  EXPECT_TRUE(out.empty());
}

}  // namespace
