#pragma once
// QVMD5 and QVDES: the gateway's request digest and its field cipher, over
// kit/crypto.
//
// md5HexDigest signs a request: MD5 of the text's UTF-8 bytes up to the first
// zero byte, as 32 lowercase hex digits. encryptUseDES protects the sensitive
// fields (pay passwords, identity and card numbers): single DES, ECB, PKCS#7,
// keyed with the first 8 bytes of the key text, printed as lowercase hex. A key
// shorter than 8 bytes is refused, and so is plain text longer than 1,023 bytes
// (the cipher's output space is 1,024 bytes): the result is then nothing and no
// request is built with the field. Stateless; any thread.
#include <optional>
#include <string>
#include <string_view>

#include "kit/crypto/Crypto.h"

namespace wallet {

class QVMD5 {
 public:
  static std::string md5HexDigest(std::string_view text);
};

class QVDES {
 public:
  // Room for the cipher's output: plain text up to one byte less enciphers.
  static constexpr size_t kOutputSpace = 1024;

  static std::optional<std::string> encryptUseDES(std::string_view plainText, std::string_view key);
  // The plain text of hex cipher text; nothing when the key, the digits, the
  // length or the padding is wrong.
  static std::optional<std::string> decryptUseDES(std::string_view cipherText, std::string_view key);
  // Two lowercase hex digits a byte; empty for no bytes.
  static std::string parseByteToHexString(kit::crypto::ByteView bytes);
  // The bytes that pairs of hex digits spell (a final unpaired digit is
  // ignored); nothing when a pair is not hex.
  static std::optional<kit::crypto::Bytes> parseByteToBinaryString(std::string_view hex);
};

}  // namespace wallet
