/*
 * Turns credentials into the enciphered texts the gateway takes, and supplies the AES and MD5
 * helpers that go with them. Security keeps one public and one private key, each read from a file
 * once and then reused; a key must be extracted before the matching encrypt or decrypt gives
 * anything. The Auth functions do that on demand: they load the certificate's key, encipher the
 * joined fields block by block, and write the result as hex, mostly behind a scheme name. Key
 * slots and the certificate path share one mutex, which is not held during file reading or RSA
 * work.
 */
#include "messaging/transport/Credentials.h"

#include <chrono>
#include <fstream>

#include "kit/foundation/Clock.h"
#include "kit/foundation/Settings.h"
#include "messaging/wire/Message.h"

namespace messaging::transport {

namespace crypto = kit::crypto;

Security& Security::sharedSecurity() {
  static Security instance;
  return instance;
}

void Security::setCertificatePath(std::string path) {
  std::lock_guard lock(mutex_);
  certificatePath_ = std::move(path);
  // extractPublicKeyFromCertificateFile returns early while a key is held, so without this reset
  // the new path would never be read.
  publicKey_.reset();
}

std::string Security::certificatePath() const {
  {
    // The lock covers only the member and is released before the settings are asked. A path set by
    // hand wins over the setting.
    std::lock_guard lock(mutex_);
    if (certificatePath_) return *certificatePath_;
  }
  return kit::Settings::shared().string("messaging.certificate", "");
}

namespace {
// Certificates and identities take a few kilobytes: a file larger than this
// is none of them, and is not read on (a key path may name anything, a
// device that never ends among them).
constexpr size_t kMaxKeyFileBytes = 1 << 20;

// A key file's bytes, or the status its reader answers: unreadable (no such
// file, a directory), or refused when it is larger than any key file.
struct KeyFile {
  int32_t status = Security::kStatusOk;
  // Filled only when status is kStatusOk.
  std::string bytes;
};

KeyFile readKeyFile(const std::string& path) {
  KeyFile file;
  std::ifstream in(path, std::ios::binary);
  if (path.empty() || !in) {
    file.status = Security::kStatusUnreadable;
    return file;
  }
  // read() turns a failing read (a directory) into badbit, where the
  // stream's iterators let it out as an exception.
  file.bytes.resize(kMaxKeyFileBytes + 1);
  // The buffer is one byte larger than the limit, which tells a full file from an oversized one:
  // 1,048,576 bytes pass, while a larger file fills all 1,048,577 and is refused.
  in.read(file.bytes.data(), static_cast<std::streamsize>(file.bytes.size()));
  const auto got = static_cast<size_t>(in.gcount());
  // Only bad() means failure: a file shorter than the buffer sets eofbit and failbit on every
  // normal read.
  if (in.bad()) file.status = Security::kStatusUnreadable;
  else if (got > kMaxKeyFileBytes) file.status = Security::kStatusRefused;
  file.bytes.resize(file.status == Security::kStatusOk ? got : 0);
  return file;
}

std::time_t clockNow() { return std::chrono::system_clock::to_time_t(kit::Clock::wallClockNow()); }

// Takes a failed read as well and turns it into an error, so a caller may pass readKeyFile's
// result straight in.
crypto::Result<crypto::RsaPublicKey> certificateKey(const KeyFile& der) {
  if (der.status != Security::kStatusOk) return crypto::Error::InvalidInput;
  return crypto::RsaPublicKey::fromCertificate(crypto::bytesOf(der.bytes), clockNow());
}

// `step` applied to `input` cut in pieces of `piece` bytes (the last may be
// shorter), the results joined; none when a piece fails.
template <class Step>
std::optional<std::string> piecewise(std::string_view input, size_t piece, const Step& step) {
  // Empty input never enters the loop and gives an empty text, not none.
  std::string out;
  for (size_t at = 0; at < input.size(); at += piece) {
    auto block = step(crypto::bytesOf(input.substr(at, piece)));
    if (!block.ok()) return std::nullopt;
    out += crypto::textOf(block.value());
  }
  return out;
}

// PKCS#1 v1.5 blocks of B - 12 plain bytes each under `key`.
std::optional<std::string> encipher(const crypto::RsaPublicKey& key, std::string_view plain) {
  // Both sizes are unsigned: a smaller key would wrap the subtraction round to a huge piece, and
  // an equal one would give a piece of 0, on which piecewise never advances. A 2048-bit key has
  // 256-byte blocks, so 300 plain bytes go as 244 and 56 and come out as 512.
  if (key.blockSize() <= kRsaChunkMargin) return std::nullopt;
  return piecewise(plain, key.blockSize() - kRsaChunkMargin,
                   [&](crypto::ByteView block) { return crypto::rsaPublicEncrypt(key, block); });
}
}  // namespace

// Hands out a copy, so the caller can work without the lock while setCertificatePath clears the
// slot.
template <class Key>
std::optional<Key> Security::held(const std::optional<Key>& slot) const {
  std::lock_guard lock(mutex_);
  return slot;
}

template <class Key>
int32_t Security::keep(std::optional<Key>& slot, const crypto::Result<Key>& key) {
  if (!key.ok()) return kStatusRefused;
  std::lock_guard lock(mutex_);
  // Two threads may both find the slot empty and read the file; the first key stored stays, and
  // the second caller still gets kStatusOk.
  if (!slot) slot = key.value();
  return kStatusOk;
}

bool Security::hasPublicKey() const { return held(publicKey_).has_value(); }

bool Security::hasPrivateKey() const { return held(privateKey_).has_value(); }

// While a key is held the path is not looked at; only setCertificatePath makes another certificate
// count.
int32_t Security::extractPublicKeyFromCertificateFile(const std::string& path) {
  if (hasPublicKey()) return kStatusOk;
  const KeyFile der = readKeyFile(path);
  if (der.status != kStatusOk) return der.status;
  return keep(publicKey_, certificateKey(der));
}

std::optional<std::string> Security::encryptWithPublicKey(std::string_view plain) {
  const auto key = held(publicKey_);
  if (!key) return std::nullopt;
  return encipher(*key, plain);
}

// As with the public key, a held key wins and neither path nor passphrase is checked.
// setCertificatePath does not clear this one.
int32_t Security::extractEveryThingFromPKCS12File(const std::string& path, const std::string& passphrase) {
  if (hasPrivateKey()) return kStatusOk;
  const KeyFile identity = readKeyFile(path);
  if (identity.status != kStatusOk) return identity.status;
  return keep(privateKey_,
              crypto::RsaPrivateKey::fromPkcs12Identity(crypto::bytesOf(identity.bytes), passphrase, clockNow()));
}

std::optional<std::string> Security::decryptWithPrivateKey(std::string_view cipher) {
  const auto key = held(privateKey_);
  // A block size of 0 would keep piecewise from advancing. Otherwise the pieces match encipher's
  // output for the same key size: 512 bytes split into two blocks of 256.
  if (!key || key->blockSize() == 0) return std::nullopt;
  return piecewise(cipher, key->blockSize(),
                   [&](crypto::ByteView block) { return crypto::rsaPrivateDecrypt(*key, block); });
}

// Runs a round trip over the files named in the settings; a matching pair gives back
// kSelfTestText. The certificate's key is used directly and publicKey_ stays untouched, but the
// private key is kept afterwards, and one already held is used instead of the identity file.
std::optional<std::string> Security::testEncryptAndDecrypt() {
  const auto& settings = kit::Settings::shared();
  const auto pkcs12 = settings.string(kSelfTestPkcs12Key);
  const auto passphrase = settings.string(kSelfTestPassphraseKey);
  const auto certificate = settings.string(kSelfTestCertificateKey);
  if (!pkcs12 || pkcs12->empty() || !passphrase || !certificate || certificate->empty()) return std::nullopt;
  if (extractEveryThingFromPKCS12File(*pkcs12, *passphrase) != kStatusOk) return std::nullopt;
  auto key = certificateKey(readKeyFile(*certificate));
  if (!key.ok()) return std::nullopt;
  const auto cipher = encipher(key.value(), kSelfTestText);
  if (!cipher) return std::nullopt;
  return decryptWithPrivateKey(*cipher);
}

namespace Auth {
namespace {
std::optional<std::string> enciphered(std::string_view text) {
  auto& security = Security::sharedSecurity();
  // The first call reads the certificate; later ones return at once on the held key.
  if (security.extractPublicKeyFromCertificateFile(security.certificatePath()) != 0) return std::nullopt;
  auto cipher = security.encryptWithPublicKey(text);
  if (!cipher) return std::nullopt;
  return hexStringWIthData(*cipher);
}
// Each cipher byte becomes two hex digits, so one 256-byte block under "KOAuth" makes 7 + 512 =
// 519 characters.
std::optional<std::string> wrapped(const char* scheme, std::string_view text) {
  auto hex = enciphered(text);
  if (!hex) return std::nullopt;
  return std::string(scheme) + " " + *hex;
}
}  // namespace

std::string hexStringWIthData(std::string_view bytes) { return crypto::toHex(crypto::bytesOf(bytes)); }

std::optional<std::string> authWithUsername(std::string_view username, std::string_view password,
                                            std::string_view encryptKey) {
  return wrapped("KBasic", std::string(username) + ":" + std::string(password) + ":" + std::string(encryptKey));
}

std::optional<std::string> authWithToken(std::string_view token, std::string_view) { return wrapped("KOAuth", token); }

std::optional<std::string> authWithMAuth(std::string_view mauth, std::string_view encryptKey) {
  // The gateway expects the token's byte-buffer rendering, not the token text.
  return wrapped("MAuth", wire::describeBytes(mauth) + ":" + std::string(encryptKey));
}

std::optional<std::string> authWithString(std::string_view text) { return enciphered(text); }
}  // namespace Auth

namespace AESCrypto {

std::string generateEncryptKey() {
  static const char kDigits[] = "0123456789abcdef";
  constexpr size_t kKeyDigits = 32;
  std::string key;
  auto random = crypto::randomBytes(kKeyDigits);
  // Each digit uses the low four bits of its own random byte: 0xa7 & 15 is 7, giving '7'. The 32
  // digits decode to 16 bytes in keyBytes, an AES-128 key.
  for (size_t i = 0; i < kKeyDigits; ++i) key += kDigits[random ? (*random)[i] & 15 : 0];
  return key;
}

namespace {
crypto::Bytes keyBytes(std::string_view keyText) {
  crypto::Bytes key = crypto::fromHex(keyText).value_or(crypto::Bytes{});
  // AES takes keys of 16, 24 or 32 bytes only. A 20-byte key is filled with zeros to 24, and a
  // 40-byte one is cut to 32.
  const size_t size = key.size() <= 16 ? 16 : key.size() <= 24 ? 24 : 32;
  key.resize(size, 0);
  return key;
}
}  // namespace

// CFB needs no padding, so the cipher is as long as the data: 5 bytes in, 5 out.
std::optional<std::string> encrypt(std::string_view keyText, std::string_view iv, std::string_view data) {
  if (iv.size() != kIvSize) return std::nullopt;
  auto r = crypto::aesCfbEncrypt(keyBytes(keyText), crypto::bytesOf(iv), crypto::bytesOf(data));
  if (!r.ok()) return std::nullopt;
  return crypto::textOf(r.value());
}

// Needs the key and iv used to encrypt. CFB carries no check value, so a wrong key yields
// different bytes, not none.
std::optional<std::string> decrypt(std::string_view keyText, std::string_view iv, std::string_view data) {
  if (iv.size() != kIvSize) return std::nullopt;
  auto r = crypto::aesCfbDecrypt(keyBytes(keyText), crypto::bytesOf(iv), crypto::bytesOf(data));
  if (!r.ok()) return std::nullopt;
  return crypto::textOf(r.value());
}

}  // namespace AESCrypto

namespace KWMD5 {
std::optional<std::string> MD5String(std::string_view text) {
  // Hashes up to the first NUL, as a C string would be: "ab", NUL, "cd" gives the digest of "ab".
  // Without a NUL, find returns npos and the whole text stays. MD5Data hashes every byte, NULs
  // included.
  text = text.substr(0, text.find('\0'));
  if (text.empty()) return std::nullopt;
  return crypto::md5Hex(text);
}
std::optional<std::string> MD5Data(std::string_view bytes) {
  if (bytes.empty()) return std::nullopt;
  return crypto::md5Hex(crypto::bytesOf(bytes));
}
}  // namespace KWMD5

}  // namespace messaging::transport
