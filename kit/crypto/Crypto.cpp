/*
 * Wraps OpenSSL and zlib to give digests, checksums, hexadecimal and Base64 text, DES and AES
 * ciphers, RSA with PKCS#1 v1.5 padding, and random bytes. A cipher call passes through a helper
 * that checks key, IV and input sizes, then through runCipher, which relies on those checks. RSA
 * keys come from a certificate or a PKCS#12 identity, are held through shared pointers, and are
 * used by rsaRun for both directions. Failures are returned as an Error or an empty optional, not
 * thrown. The DES cipher belongs to one process-wide context that is set up on first use.
 */
#include "kit/crypto/Crypto.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/provider.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <zlib.h>

#include <algorithm>
#include <climits>

namespace kit::crypto {

// Owns one reference to the EVP_PKEY and serves public and private keys alike. It is held by
// shared_ptr, because a copy of the struct itself would free the same pointer twice.
struct RsaPublicKey::Key {
  EVP_PKEY* pkey = nullptr;
  ~Key() { EVP_PKEY_free(pkey); }
};

namespace {

// PKCS#1 v1.5 encryption spends at least 11 bytes of each block: two leading bytes, eight or more
// random non-zero bytes and a zero separator.
constexpr size_t kPkcs1Overhead = 11;

// Leaves OpenSSL's per-thread error queue empty, so one failed call does not
// colour the next one's diagnostics.
void clearErrors() { ERR_clear_error(); }

// Lets unique_ptr free the context on every return path of runCipher.
struct CipherCtxDeleter {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxDeleter>;

// DES lives in OpenSSL's legacy provider. It is loaded, with the default
// provider beside it, into a library context of our own, once per process, so
// the rest of the process keeps OpenSSL's ordinary defaults.
class LegacyContext {
 public:
  static const LegacyContext& shared() {
    // The language runs this initialisation once, even when threads race to it. A failed load is
    // therefore kept too: desEcb() stays null for the rest of the process and DES calls return
    // Error::Backend.
    static const LegacyContext instance;
    return instance;
  }
  const EVP_CIPHER* desEcb() const { return desEcb_; }

 private:
  LegacyContext() {
    ctx_ = OSSL_LIB_CTX_new();
    if (!ctx_) return;
    legacy_ = OSSL_PROVIDER_load(ctx_, "legacy");
    default_ = OSSL_PROVIDER_load(ctx_, "default");
    // The cipher is fetched from this context explicitly, since the legacy provider is not loaded
    // into the process's default one.
    if (legacy_ && default_) desEcb_ = EVP_CIPHER_fetch(ctx_, "DES-ECB", nullptr);
    clearErrors();
  }
  ~LegacyContext() {
    // Teardown runs against the order of set-up: the cipher goes before the providers, and the
    // context that holds them goes last.
    EVP_CIPHER_free(desEcb_);
    if (legacy_) OSSL_PROVIDER_unload(legacy_);
    if (default_) OSSL_PROVIDER_unload(default_);
    OSSL_LIB_CTX_free(ctx_);
  }
  OSSL_LIB_CTX* ctx_ = nullptr;
  OSSL_PROVIDER* legacy_ = nullptr;
  OSSL_PROVIDER* default_ = nullptr;
  EVP_CIPHER* desEcb_ = nullptr;
};

// One pass of a block or stream cipher over the whole input.
Result<Bytes> runCipher(const EVP_CIPHER* cipher, ByteView key, ByteView iv, ByteView input,
                        bool encrypt, bool padding) {
  // Null reaches this point when the legacy provider or its DES cipher could not be loaded.
  if (!cipher) return Error::Backend;
  // OpenSSL takes and reports lengths as int; the margin of two blocks leaves room for the padding
  // added to the output.
  if (input.size() > static_cast<size_t>(INT_MAX) - 2 * kAesBlockSize) return Error::InvalidInput;
  CipherCtx ctx(EVP_CIPHER_CTX_new());
  if (!ctx) return Error::Backend;
  // No key length is passed, so OpenSSL reads as many key bytes as the cipher needs. The callers
  // must have checked the key's size, and the IV's where there is one.
  if (EVP_CipherInit_ex2(ctx.get(), cipher, key.data(), iv.empty() ? nullptr : iv.data(),
                         encrypt ? 1 : 0, nullptr) != 1) {
    clearErrors();
    return Error::Backend;
  }
  EVP_CIPHER_CTX_set_padding(ctx.get(), padding ? 1 : 0);
  // Padding can add up to one whole block. Eight bytes under DES become 16, and the buffer then
  // holds 8 + 8 + 1 = 17.
  Bytes out(input.size() + static_cast<size_t>(EVP_CIPHER_CTX_get_block_size(ctx.get())) + 1);
  int written = 0;
  if (EVP_CipherUpdate(ctx.get(), out.data(), &written, input.data(),
                       static_cast<int>(input.size())) != 1) {
    clearErrors();
    return Error::Backend;
  }
  int tail = 0;
  // The final step writes the padded last block, or checks and removes the padding, directly
  // behind what the update wrote.
  if (EVP_CipherFinal_ex(ctx.get(), out.data() + written, &tail) != 1) {
    clearErrors();
    // With padding on, a failed final step on decryption is a padding fault;
    // without it, the only cause is a partial block.
    return (!encrypt && padding) ? Error::BadPadding : Error::InvalidInput;
  }
  // Cuts the buffer to the bytes really produced, which after a padded decryption are fewer than
  // the input.
  out.resize(static_cast<size_t>(written + tail));
  return out;
}

// Picks the AES variant by key length in bytes. Null for any other length is what the callers turn
// into Error::InvalidKey.
const EVP_CIPHER* aesCipher(size_t keySize, bool cfb) {
  switch (keySize) {
    case 16: return cfb ? EVP_aes_128_cfb128() : EVP_aes_128_ecb();
    case 24: return cfb ? EVP_aes_192_cfb128() : EVP_aes_192_ecb();
    case 32: return cfb ? EVP_aes_256_cfb128() : EVP_aes_256_ecb();
    default: return nullptr;
  }
}

// CFB works as a stream cipher: the output is as long as the input, so no padding is used and any
// input length is accepted. The IV must be exactly one block.
Result<Bytes> aesCfb(ByteView key, ByteView iv, ByteView input, bool encrypt) {
  const EVP_CIPHER* cipher = aesCipher(key.size(), true);
  if (!cipher) return Error::InvalidKey;
  if (iv.size() != kAesBlockSize) return Error::InvalidInput;
  return runCipher(cipher, key, iv, input, encrypt, false);
}

// No padding is added or removed, so the input must already be whole blocks: 32 bytes pass, 33 are
// refused.
Result<Bytes> aesEcb(ByteView key, ByteView input, bool encrypt) {
  const EVP_CIPHER* cipher = aesCipher(key.size(), false);
  if (!cipher) return Error::InvalidKey;
  if (input.size() % kAesBlockSize != 0) return Error::InvalidInput;
  return runCipher(cipher, key, {}, input, encrypt, false);
}

// Padding is on, so plain text may have any length, even none, and always grows by 1 to 8 bytes.
// Cipher text is therefore at least one block and a whole number of them, which is checked before
// decrypting.
Result<Bytes> desEcb(ByteView key, ByteView input, bool encrypt) {
  if (key.size() != kDesKeySize) return Error::InvalidKey;
  if (!encrypt && (input.empty() || input.size() % kDesBlockSize != 0)) return Error::InvalidInput;
  return runCipher(LegacyContext::shared().desEcb(), key, {}, input, encrypt, true);
}

// Gives the 6-bit value of a character, or -1. '=' also gives -1, so padding has to be stripped
// before the text is checked with this.
int base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// Gives the 4-bit value of a digit in either case, or -1.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads a certificate in DER form, or in PEM form when the bytes start so.
X509* readCertificate(ByteView bytes) {
  if (bytes.empty() || bytes.size() > static_cast<size_t>(INT_MAX)) return nullptr;
  const unsigned char* p = bytes.data();
  // DER is tried first and PEM only when that fails. d2i_X509 may move p, which is why the PEM
  // attempt starts again from bytes.data().
  X509* cert = d2i_X509(nullptr, &p, static_cast<long>(bytes.size()));
  if (!cert) {
    BIO* bio = BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size()));
    if (bio) {
      cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
      BIO_free(bio);
    }
  }
  // A successful PEM read still follows a failed DER attempt, whose errors would otherwise stay
  // queued. The caller owns the returned certificate.
  clearErrors();
  return cert;
}

// Accepts a null key and answers false, so callers need no separate test after a failed
// extraction.
bool isRsa(EVP_PKEY* pkey) { return pkey && EVP_PKEY_is_a(pkey, "RSA"); }

// Whether `now` lies within the certificate's validity period.
bool validAt(X509* cert, std::time_t now) {
  std::time_t at = now;
  // X509_cmp_time is negative when the certificate's time is not later than `at` and positive when
  // it is later. The start must therefore not lie ahead, and the end must not lie behind.
  return X509_cmp_time(X509_get0_notBefore(cert), &at) <= 0 && X509_cmp_time(X509_get0_notAfter(cert), &at) >= 0;
}

// The modulus length in bytes, 256 for a 2048-bit key, or 0 when there is no key.
size_t rsaBlockSize(const RsaPublicKey::Key* key) {
  return key && key->pkey ? static_cast<size_t>(EVP_PKEY_get_size(key->pkey)) : 0;
}

// One PKCS#1 v1.5 operation (encrypt or decrypt, by the two OpenSSL steps
// given) into a buffer of one key block; `failure` when OpenSSL refuses it.
using RsaInit = int (*)(EVP_PKEY_CTX*);
using RsaStep = int (*)(EVP_PKEY_CTX*, unsigned char*, size_t*, const unsigned char*, size_t);
Result<Bytes> rsaRun(EVP_PKEY* pkey, size_t blockSize, ByteView input, RsaInit init, RsaStep step, Error failure) {
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(pkey, nullptr);
  if (!ctx) return Error::Backend;
  Bytes out(blockSize);
  // Goes in as the buffer's capacity and comes back as the bytes written, which for a decryption
  // are fewer than a block.
  size_t outSize = out.size();
  // The order matters: the padding can be set only after init has chosen the operation, and &&
  // stops at the first refusal.
  const bool ok = init(ctx) == 1 && EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING) == 1 &&
                  step(ctx, out.data(), &outSize, input.data(), input.size()) == 1;
  EVP_PKEY_CTX_free(ctx);
  clearErrors();
  if (!ok) return failure;
  out.resize(outSize);
  return out;
}

}  // namespace

// There is no default case, so compilers that check enum switches can point out a new Error
// without a text. The final return covers values outside the enum.
const char* describe(Error error) {
  switch (error) {
    case Error::InvalidKey: return "invalid key";
    case Error::InvalidInput: return "invalid input";
    case Error::BadPadding: return "bad padding";
    case Error::BadCertificate: return "not a certificate";
    case Error::CertificateNotValidNow: return "certificate outside its validity period";
    case Error::NotRsaKey: return "key is not RSA";
    case Error::BadPkcs12: return "unreadable PKCS#12 data or wrong pass phrase";
    case Error::Backend: return "cipher library failure";
  }
  return "unknown error";
}

// ---- Digests and checksums

std::array<uint8_t, kMd5Size> md5Raw(ByteView data) {
  std::array<uint8_t, kMd5Size> digest{};
  unsigned int size = 0;
  EVP_Digest(data.data(), data.size(), digest.data(), &size, EVP_md5(), nullptr);
  return digest;
}

std::string md5Hex(ByteView data) { return toHex(md5Raw(data)); }

// `crc` is the running value, so data can be summed in parts: passing the result for "a" with "b"
// gives the sum of "ab". Empty data returns `crc` unchanged.
uint32_t crc32(ByteView data, uint32_t crc) {
  uLong value = crc;
  const uint8_t* p = data.data();
  size_t left = data.size();
  // zlib takes the length as uInt; feed very large inputs in pieces.
  while (left > 0) {
    const uInt piece = left > UINT_MAX ? UINT_MAX : static_cast<uInt>(left);
    value = ::crc32(value, p, piece);
    p += piece;
    left -= piece;
  }
  return static_cast<uint32_t>(value);
}

// ---- Hexadecimal and Base64

std::string toHex(ByteView data) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(data.size() * 2);
  for (uint8_t b : data) {
    // The high half goes first: 0xaf becomes "af".
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 0x0f]);
  }
  return out;
}

// Reads two digits per byte in either case: "4F" gives 4 << 4 | 15 = 79. An odd length or a
// foreign character yields nullopt, while empty text yields an empty result.
std::optional<Bytes> fromHex(std::string_view text) {
  if (text.size() % 2 != 0) return std::nullopt;
  Bytes out;
  out.reserve(text.size() / 2);
  for (size_t i = 0; i < text.size(); i += 2) {
    const int hi = hexValue(text[i]);
    const int lo = hexValue(text[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out.push_back(static_cast<uint8_t>(hi << 4 | lo));
  }
  return out;
}

std::string base64Encode(ByteView data) {
  std::string out;
  // OpenSSL's block encoder takes an int length; encode in whole 3-byte groups.
  constexpr size_t kChunk = 3 * 1024 * 1024;
  size_t offset = 0;
  while (offset < data.size()) {
    const size_t piece = std::min(kChunk, data.size() - offset);
    // Four characters for each started group of three, plus the NUL that EVP_EncodeBlock writes: 5
    // bytes need 4 * 2 + 1 = 9. The append below leaves the NUL out.
    std::string buf(4 * ((piece + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(buf.data()),
                                  data.data() + offset, static_cast<int>(piece));
    out.append(buf.data(), static_cast<size_t>(n));
    // Every piece but the last is a multiple of 3 bytes, so '=' can appear only at the end of the
    // joined text.
    offset += piece;
  }
  return out;
}

std::optional<Bytes> base64Decode(std::string_view text) {
  // Validate strictly first: OpenSSL's block decoder skips blanks and does not
  // tell padding from data.
  size_t body = text.size();
  while (body > 0 && text[body - 1] == '=' && text.size() - body < 2) --body;
  // At most two '=' were stripped; a third stays in the body and fails the character check below.
  const size_t pads = text.size() - body;
  // Padding may be left out but not be half there: "QQ==" and "QQ" both decode, "QQ=" does not.
  if (pads > 0 && text.size() % 4 != 0) return std::nullopt;
  // A single character beyond whole quads carries 6 bits, too few for a byte.
  if (body % 4 == 1) return std::nullopt;
  for (size_t i = 0; i < body; ++i)
    if (base64Value(text[i]) < 0) return std::nullopt;
  // Leaving here for empty text keeps text[body - 1] below within range.
  if (body == 0) return Bytes{};
  // Re-pad to whole quads and decode; then drop the bytes the padding stood for.
  std::string padded(text.substr(0, body));
  // A body of 2 characters past a quad lacks 2, one of 3 lacks 1, and a whole quad lacks none.
  const size_t missing = (4 - body % 4) % 4;
  padded.append(missing, '=');
  // The bits beyond the last whole byte must be zero in canonical Base64.
  const int lastValue = base64Value(text[body - 1]);
  // With two missing, the last character has four spare bits; with one missing, two. "QQ" ends in
  // 16, whose low four bits are zero, and passes; "QR" ends in 17 and is refused, so one byte
  // string has one accepted body.
  if ((missing == 2 && (lastValue & 0x0f) != 0) || (missing == 1 && (lastValue & 0x03) != 0))
    return std::nullopt;
  Bytes out(padded.size() / 4 * 3);
  size_t produced = 0;
  constexpr size_t kChunk = 4 * 1024 * 1024;  // a multiple of 4
  for (size_t offset = 0; offset < padded.size(); offset += kChunk) {
    const size_t piece = std::min(kChunk, padded.size() - offset);
    const int n = EVP_DecodeBlock(out.data() + produced,
                                  reinterpret_cast<const unsigned char*>(padded.data() + offset),
                                  static_cast<int>(piece));
    if (n < 0) return std::nullopt;
    produced += static_cast<size_t>(n);
  }
  // EVP_DecodeBlock counts three bytes for each quad, padding included: "QQ==" produces 3, and
  // dropping 2 leaves the single byte 'A'.
  out.resize(produced - missing);
  return out;
}

// ---- Symmetric ciphers

Result<Bytes> desEcbEncrypt(ByteView key, ByteView plain) { return desEcb(key, plain, true); }
Result<Bytes> desEcbDecrypt(ByteView key, ByteView cipher) { return desEcb(key, cipher, false); }

Result<Bytes> aesCfbEncrypt(ByteView key, ByteView iv, ByteView plain) {
  return aesCfb(key, iv, plain, true);
}
// CFB has no padding to check, so a wrong key or IV gives wrong bytes and no error.
Result<Bytes> aesCfbDecrypt(ByteView key, ByteView iv, ByteView cipher) {
  return aesCfb(key, iv, cipher, false);
}

Result<Bytes> aesEcbEncryptBlocks(ByteView key, ByteView plain) { return aesEcb(key, plain, true); }
// Any padding the sender added is still at the end of the result; removing it is up to the caller.
Result<Bytes> aesEcbDecryptBlocks(ByteView key, ByteView cipher) {
  return aesEcb(key, cipher, false);
}

// ---- RSA

Result<RsaPublicKey> RsaPublicKey::fromCertificate(ByteView certificate, std::time_t now) {
  // The certificate is parsed, then its dates are checked against `now`, then its key type, and
  // the first failure decides the error returned.
  X509* cert = readCertificate(certificate);
  if (!cert) return Error::BadCertificate;
  if (!validAt(cert, now)) {
    X509_free(cert);
    clearErrors();
    return Error::CertificateNotValidNow;
  }
  // X509_get_pubkey returns a reference of its own, so the certificate can be freed at once. If it
  // fails, the null key ends as NotRsaKey.
  EVP_PKEY* pkey = X509_get_pubkey(cert);
  X509_free(cert);
  clearErrors();
  if (!isRsa(pkey)) {
    EVP_PKEY_free(pkey);
    return Error::NotRsaKey;
  }
  auto key = std::make_shared<Key>();
  // From here the shared Key frees the EVP_PKEY; the paths above had to do it by hand.
  key->pkey = pkey;
  return RsaPublicKey(std::move(key));
}

size_t RsaPublicKey::blockSize() const { return rsaBlockSize(key_.get()); }

// The longest input that rsaPublicEncrypt accepts: 256 - 11 = 245 bytes for a 2048-bit key. The
// comparison keeps the unsigned subtraction from wrapping when there is no key.
size_t RsaPublicKey::maxPlainSize() const {
  const size_t b = blockSize();
  return b > kPkcs1Overhead ? b - kPkcs1Overhead : 0;
}

namespace {
// The key of a PKCS#12 identity, with its certificate when `certificate` is
// given (the caller frees it); the chain is not kept.
Result<EVP_PKEY*> readPkcs12(ByteView pkcs12, std::string_view passphrase, X509** certificate) {
  if (pkcs12.empty() || pkcs12.size() > static_cast<size_t>(INT_MAX)) return Error::BadPkcs12;
  const unsigned char* p = pkcs12.data();
  PKCS12* p12 = d2i_PKCS12(nullptr, &p, static_cast<long>(pkcs12.size()));
  if (!p12) {
    clearErrors();
    return Error::BadPkcs12;
  }
  // PKCS12_parse needs a NUL-terminated pass phrase, which a string_view does not promise.
  const std::string pass(passphrase);
  EVP_PKEY* pkey = nullptr;
  X509* cert = nullptr;
  STACK_OF(X509)* chain = nullptr;
  const int parsed = PKCS12_parse(p12, pass.c_str(), &pkey, &cert, &chain);
  PKCS12_free(p12);
  sk_X509_pop_free(chain, X509_free);
  clearErrors();
  // Data that parses but holds no private key is refused too.
  if (parsed != 1 || !pkey) {
    EVP_PKEY_free(pkey);
    X509_free(cert);
    return Error::BadPkcs12;
  }
  if (!isRsa(pkey)) {
    EVP_PKEY_free(pkey);
    X509_free(cert);
    return Error::NotRsaKey;
  }
  // The certificate handed over may be null, since PKCS#12 data can hold a key without one. On the
  // error paths above, `*certificate` is left untouched.
  if (certificate)
    *certificate = cert;
  else
    X509_free(cert);
  return pkey;
}

}  // namespace

// Takes the key alone; a certificate in the data is neither required nor checked, unlike in
// fromPkcs12Identity.
Result<RsaPrivateKey> RsaPrivateKey::fromPkcs12(ByteView pkcs12, std::string_view passphrase) {
  auto pkey = readPkcs12(pkcs12, passphrase, nullptr);
  if (!pkey) return pkey.error();
  auto key = std::make_shared<RsaPublicKey::Key>();
  key->pkey = pkey.value();
  return RsaPrivateKey(std::move(key));
}

Result<RsaPrivateKey> RsaPrivateKey::fromPkcs12Identity(ByteView pkcs12, std::string_view passphrase,
                                                        std::time_t now) {
  X509* cert = nullptr;
  auto pkey = readPkcs12(pkcs12, passphrase, &cert);
  if (!pkey) return pkey.error();
  // The identity is the key with its certificate: the certificate stands as
  // its own anchor, so it must be there, be the key's, and be valid now.
  const bool matches = cert && X509_check_private_key(cert, pkey.value()) == 1;
  // The && keeps validAt from being called with a null certificate.
  const bool valid = matches && validAt(cert, now);
  // The two flags already hold the verdict, so the certificate can go before they are read.
  X509_free(cert);
  clearErrors();
  if (!valid) {
    // No Key owns the EVP_PKEY yet, so it must be freed here.
    EVP_PKEY_free(pkey.value());
    return matches ? Error::CertificateNotValidNow : Error::BadCertificate;
  }
  auto key = std::make_shared<RsaPublicKey::Key>();
  key->pkey = pkey.value();
  return RsaPrivateKey(std::move(key));
}

size_t RsaPrivateKey::blockSize() const { return rsaBlockSize(key_.get()); }

// Encrypts at most maxPlainSize() bytes into one key block. Longer input is refused, not split.
// The random padding makes the result differ between calls with the same plain text.
Result<Bytes> rsaPublicEncrypt(const RsaPublicKey& key, ByteView plain) {
  if (!key.key_ || !key.key_->pkey) return Error::InvalidKey;
  if (plain.size() > key.maxPlainSize()) return Error::InvalidInput;
  return rsaRun(key.key_->pkey, key.blockSize(), plain, EVP_PKEY_encrypt_init, EVP_PKEY_encrypt, Error::Backend);
}

Result<Bytes> rsaPrivateDecrypt(const RsaPrivateKey& key, ByteView cipher) {
  if (!key.key_ || !key.key_->pkey) return Error::InvalidKey;
  // PKCS#1 cipher text is exactly one block long, 256 bytes for a 2048-bit key, so any other size
  // is refused before OpenSSL sees it.
  if (cipher.size() != key.blockSize()) return Error::InvalidInput;
  return rsaRun(key.key_->pkey, key.blockSize(), cipher, EVP_PKEY_decrypt_init, EVP_PKEY_decrypt, Error::BadPadding);
}

// ---- Random

std::optional<Bytes> randomBytes(size_t count) {
  Bytes out(count);
  if (count > static_cast<size_t>(INT_MAX)) return std::nullopt;
  // A count of zero succeeds with an empty result without asking the generator. If the generator
  // fails, the caller gets nullopt and not a partly filled buffer.
  if (count > 0 && RAND_bytes(out.data(), static_cast<int>(count)) != 1) {
    clearErrors();
    return std::nullopt;
  }
  return out;
}

}  // namespace kit::crypto
