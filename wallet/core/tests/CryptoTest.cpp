// The request digest and the field cipher: known answers, the lengths the
// gateway expects, refused keys and texts, and lowercase hex throughout.
#include <gtest/gtest.h>

#include <string>

#include "wallet/core/QVCrypto.h"

namespace wallet {
namespace {

TEST(CryptoTest, Md5KnownAnswersStopAtTheFirstZeroByte) {
  EXPECT_EQ(QVMD5::md5HexDigest(""), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(QVMD5::md5HexDigest("abc"), "900150983cd24fb0d6963f7d28e17f72");
  // The explicit length 7 puts the zero byte and "def" into the string; built from the bare
  // literal it would end at "abc" and test nothing.
  EXPECT_EQ(QVMD5::md5HexDigest(std::string("abc\0def", 7)), "900150983cd24fb0d6963f7d28e17f72");
}

TEST(CryptoTest, DesKnownAnswersUseTheFirstEightKeyBytes) {
  struct Case {
    const char* plain;
    const char* key;
    const char* hex;
  };
  // Padding always adds bytes: six bytes fill up to one block (16 hex digits), eight grow to two
  // (32 digits). The second row's last 16 digits equal the whole answer for the empty text,
  // because each block is enciphered on its own.
  const Case cases[] = {
      {"123456", "12345678", "103e702e0737327c"},
      {"12345678", "12345678abc", "96d0028878d58c89feb959b7d4642fcb"},  // a whole block of padding
      {"", "12345678", "feb959b7d4642fcb"},
      {"中文", "demo-des-key-not-a-secret", "1bc51f70914a0bc4"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(QVDES::encryptUseDES(c.plain, c.key), c.hex) << c.plain;
    EXPECT_EQ(QVDES::decryptUseDES(c.hex, c.key), c.plain) << c.hex;
  }
}

TEST(CryptoTest, DesRefusesShortKeysAndOverlongTexts) {
  EXPECT_FALSE(QVDES::encryptUseDES("123456", "1234567"));
  EXPECT_FALSE(QVDES::decryptUseDES("103e702e0737327c", "1234567"));
  // 1023 bytes pad to 1024, which is 2048 hex digits; one byte more would need a further block and
  // is refused.
  EXPECT_EQ(QVDES::encryptUseDES(std::string(1023, 'a'), "12345678")->size(), 2048u);
  EXPECT_FALSE(QVDES::encryptUseDES(std::string(1024, 'a'), "12345678"));
  // Wrong key: the padding does not check out.
  EXPECT_FALSE(QVDES::decryptUseDES("103e702e0737327c", "87654321"));
  EXPECT_FALSE(QVDES::decryptUseDES("zz3e702e0737327c", "12345678"));
}

TEST(CryptoTest, HexIsTwoLowercaseDigitsAByte) {
  const uint8_t bytes[] = {0x05, 0xab, 0x00, 0xff};
  EXPECT_EQ(QVDES::parseByteToHexString(bytes), "05ab00ff");
  EXPECT_EQ(QVDES::parseByteToHexString({}), "");
  // Uppercase digits are read too, and the odd last digit is dropped: "05AB0" gives two bytes.
  EXPECT_EQ(QVDES::parseByteToBinaryString("05AB0"), (kit::crypto::Bytes{0x05, 0xab}));
  const auto hex = QVDES::encryptUseDES("a pay password", "ABCDEFGHIJ");
  ASSERT_TRUE(hex);
  EXPECT_EQ(hex->find_first_not_of("0123456789abcdef"), std::string::npos);
}

}  // namespace
}  // namespace wallet
