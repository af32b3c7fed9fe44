/*
 * Makes the hex MD5 digest of a text, and turns fields into DES cipher text in hex and back. Both
 * DES directions take their key through desKey(), and a failed step yields nothing instead of
 * partial output.
 */
#include "wallet/core/QVCrypto.h"

namespace wallet {

namespace crypto = kit::crypto;

std::string QVMD5::md5HexDigest(std::string_view text) {
  // The digest covers the text as a C string: it stops at a zero byte.
  const size_t end = text.find('\0');
  // With no zero byte find() gives npos, and substr(0, npos) is the whole text.
  return crypto::md5Hex(text.substr(0, end));
}

namespace {

std::optional<crypto::ByteView> desKey(std::string_view key) {
  if (key.size() < crypto::kDesKeySize) return std::nullopt;
  return crypto::bytesOf(key.substr(0, crypto::kDesKeySize));
}

}  // namespace

std::optional<std::string> QVDES::encryptUseDES(std::string_view plainText, std::string_view key) {
  const auto k = desKey(key);
  // PKCS#7 always adds 1 to 8 bytes here: 1,023 bytes fill exactly 1,024, while 1,024 would grow
  // to 1,032.
  if (!k || plainText.size() >= kOutputSpace) return std::nullopt;
  auto cipher = crypto::desEcbEncrypt(*k, crypto::bytesOf(plainText));
  if (!cipher) return std::nullopt;
  return parseByteToHexString(cipher.value());
}

std::optional<std::string> QVDES::decryptUseDES(std::string_view cipherText, std::string_view key) {
  const auto k = desKey(key);
  auto bytes = parseByteToBinaryString(cipherText);
  if (!k || !bytes || bytes->size() > kOutputSpace) return std::nullopt;
  auto plain = crypto::desEcbDecrypt(*k, *bytes);
  if (!plain) return std::nullopt;
  return crypto::textOf(plain.value());
}

std::string QVDES::parseByteToHexString(crypto::ByteView bytes) { return crypto::toHex(bytes); }

std::optional<crypto::Bytes> QVDES::parseByteToBinaryString(std::string_view hex) {
  // "abc" has size 3, so 3 - 1 = 2 digits are read: "ab".
  return crypto::fromHex(hex.substr(0, hex.size() - hex.size() % 2));
}

}  // namespace wallet
