#pragma once
// Crypto: the digests, ciphers and codecs that the application, the wallet, the
// video platform and the messaging client use, in one small stateless interface.
//
// Everything here is a thin layer over OpenSSL 3 (DES through its legacy provider,
// loaded into a library context of our own so the process-wide default stays
// untouched) and zlib; no cipher is written by hand. Every function is safe to
// call from any thread. Nothing throws: a call that can fail returns a
// `Result` (or an optional) that says why.
#include <array>
#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace kit::crypto {

using Bytes = std::vector<uint8_t>;
using ByteView = std::span<const uint8_t>;

// The bytes of a text, for calls that take bytes (no copy).
inline ByteView bytesOf(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}
// A text holding the given bytes (a copy).
inline std::string textOf(ByteView bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

enum class Error {
  InvalidKey,         // wrong key length or unusable key material
  InvalidInput,       // input of a length or form the operation cannot take
  BadPadding,         // deciphered data whose padding is not well formed
  BadCertificate,     // bytes that are not an X.509 certificate (DER or PEM)
  CertificateNotValidNow,  // outside the certificate's validity period
  NotRsaKey,          // a certificate or identity whose key is not RSA
  BadPkcs12,          // unreadable PKCS#12 data or wrong pass phrase
  Backend,            // OpenSSL refused for another reason
};

// A short English description of the error, for logs and test output.
const char* describe(Error error);

// A value or the reason there is none.
template <typename T>
class Result {
 public:
  Result(T value) : v_(std::move(value)) {}  // NOLINT(runtime/explicit)
  Result(Error error) : v_(error) {}          // NOLINT(runtime/explicit)

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  // Only when ok().
  const T& value() const& { return std::get<0>(v_); }
  T& value() & { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  const T& operator*() const& { return value(); }
  const T* operator->() const { return &value(); }
  // Only when !ok().
  Error error() const { return std::get<1>(v_); }

 private:
  std::variant<T, Error> v_;
};

// ---- Digests and checksums

constexpr size_t kMd5Size = 16;

// MD5 (RFC 1321) of the bytes.
std::array<uint8_t, kMd5Size> md5Raw(ByteView data);
inline std::array<uint8_t, kMd5Size> md5Raw(std::string_view text) { return md5Raw(bytesOf(text)); }
// The same digest as 32 lowercase hexadecimal digits.
std::string md5Hex(ByteView data);
inline std::string md5Hex(std::string_view text) { return md5Hex(bytesOf(text)); }

// CRC-32 of IEEE 802.3 (reflected, initial value all ones, final complement).
// Pass the previous result as `crc` to continue over more data.
uint32_t crc32(ByteView data, uint32_t crc = 0);

// ---- Hexadecimal and Base64

// Two lowercase hexadecimal digits per byte, no separators.
std::string toHex(ByteView data);
// Pairs of hexadecimal digits (either case) to bytes; none for an odd length or
// a character that is not a hexadecimal digit.
std::optional<Bytes> fromHex(std::string_view text);

// Standard Base64 (RFC 4648 alphabet, "=" padding, no line breaks).
std::string base64Encode(ByteView data);
inline std::string base64Encode(std::string_view text) { return base64Encode(bytesOf(text)); }
// Decodes standard Base64; the padding may be left out. None for any character
// outside the alphabet (line breaks included), a misplaced "=", or a length that
// cannot be Base64.
std::optional<Bytes> base64Decode(std::string_view text);

// ---- Symmetric ciphers

constexpr size_t kDesKeySize = 8;
constexpr size_t kDesBlockSize = 8;
constexpr size_t kAesBlockSize = 16;

// Single DES in ECB mode with PKCS#7 padding. The key must be exactly 8 bytes.
// Encryption always adds padding (a whole block when the input fills its last
// block); decryption checks and removes it.
Result<Bytes> desEcbEncrypt(ByteView key, ByteView plain);
Result<Bytes> desEcbDecrypt(ByteView key, ByteView cipher);

// AES in CFB mode with 128-bit feedback, no padding: the output has the
// input's length. The key is 16, 24 or 32 bytes (AES-128, -192, -256); the
// initialisation vector is 16 bytes.
Result<Bytes> aesCfbEncrypt(ByteView key, ByteView iv, ByteView plain);
Result<Bytes> aesCfbDecrypt(ByteView key, ByteView iv, ByteView cipher);

// AES on independent 16-byte blocks (ECB, no padding); the input length must be
// a multiple of 16. Key of 16, 24 or 32 bytes.
Result<Bytes> aesEcbEncryptBlocks(ByteView key, ByteView plain);
Result<Bytes> aesEcbDecryptBlocks(ByteView key, ByteView cipher);

// ---- RSA

// An RSA public key taken from an X.509 certificate. Cheap to copy (the key is
// shared and immutable).
class RsaPublicKey {
 public:
  // Reads a certificate in DER or PEM form and takes its public key. The
  // certificate stands as its own anchor, so its signature is not checked, but
  // `now` (seconds since the epoch) must lie within its validity period.
  static Result<RsaPublicKey> fromCertificate(ByteView certificate, std::time_t now);

  // The modulus length in bytes: the size of every enciphered block.
  size_t blockSize() const;
  // The longest plain block that PKCS#1 v1.5 padding allows (blockSize() - 11).
  size_t maxPlainSize() const;

  struct Key;  // OpenSSL's key, behind a pointer
 private:
  explicit RsaPublicKey(std::shared_ptr<const Key> key) : key_(std::move(key)) {}
  std::shared_ptr<const Key> key_;
  friend Result<Bytes> rsaPublicEncrypt(const RsaPublicKey&, ByteView);
};

// An RSA private key taken from a PKCS#12 identity.
class RsaPrivateKey {
 public:
  // The key alone; a certificate in the file is not examined.
  static Result<RsaPrivateKey> fromPkcs12(ByteView pkcs12, std::string_view passphrase);
  // The key of a whole identity: the file must also hold the key's own
  // certificate (BadCertificate when it holds none or another key's), which
  // stands as its own anchor and must be valid at `now` (seconds since the
  // epoch).
  static Result<RsaPrivateKey> fromPkcs12Identity(ByteView pkcs12, std::string_view passphrase, std::time_t now);
  size_t blockSize() const;

 private:
  explicit RsaPrivateKey(std::shared_ptr<const RsaPublicKey::Key> key) : key_(std::move(key)) {}
  std::shared_ptr<const RsaPublicKey::Key> key_;
  friend Result<Bytes> rsaPrivateDecrypt(const RsaPrivateKey&, ByteView);
};

// Enciphers one block of at most maxPlainSize() bytes with PKCS#1 v1.5 padding;
// the result is blockSize() bytes. Callers that send longer data cut it.
Result<Bytes> rsaPublicEncrypt(const RsaPublicKey& key, ByteView plain);
// Deciphers one blockSize() block with PKCS#1 v1.5 padding.
Result<Bytes> rsaPrivateDecrypt(const RsaPrivateKey& key, ByteView cipher);

// ---- Random

// Cryptographically strong random bytes; none if the system source fails.
std::optional<Bytes> randomBytes(size_t count);

}  // namespace kit::crypto
