/*
 * Checks the crypto interface against fixed known answers, round trips and malformed input, and
 * for failures compares the exact error where the call reports one. Text and hexadecimal literals
 * go in through bytesOf and hexBytes, and hexOf brings cipher results back to text for comparison.
 * The RSA tests need no stored keys: makeIdentity builds a key, a certificate and PKCS#12 data in
 * memory. They pass a fixed time as `now`, so validity checks do not depend on the machine's
 * clock.
 */
#include "kit/crypto/Crypto.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

#include <optional>
#include <string>

namespace kit::crypto {
namespace {

// A failed result becomes readable text, so a mismatch prints the reason instead of throwing from
// value().
std::string hexOf(const Result<Bytes>& r) { return r ? toHex(*r) : std::string("error: ") + describe(r.error()); }
// value() throws on an empty optional, so the literal must be well-formed hexadecimal.
Bytes hexBytes(std::string_view hex) { return fromHex(hex).value(); }

// ---- Digests and checksums

TEST(Md5, KnownAnswers) {
  struct Case { std::string in, hex; };
  // The last case is hashed as UTF-8: two characters of three bytes each and four ASCII bytes, ten
  // in all.
  const Case cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"中文 & =", "52623b14348504872088780e719170e1"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(md5Hex(c.in), c.hex) << c.in;
    const auto raw = md5Raw(c.in);
    EXPECT_EQ(toHex(raw), c.hex);
  }
}

TEST(Crc32, KnownAnswerAndContinuation) {
  EXPECT_EQ(crc32(bytesOf("123456789")), 0xcbf43926u);
  // With no data the all-ones start and the final complement cancel out, giving 0. That is also
  // the default `crc`, so a fresh sum and a continued one follow the same path.
  EXPECT_EQ(crc32(bytesOf("")), 0u);
  // The inner call returns a finished checksum, which the outer call takes up again; the split
  // must give the same value as the whole text.
  EXPECT_EQ(crc32(bytesOf("6789"), crc32(bytesOf("12345"))), 0xcbf43926u);
}

// ---- Hexadecimal and Base64

TEST(Hex, RoundTripAndRejectsBadText) {
  EXPECT_EQ(toHex(hexBytes("00ff10AB")), "00ff10ab");
  EXPECT_EQ(fromHex("")->size(), 0u);
  // "0" and "abc" have an odd length, "zz" and "0g" have an even length but a wrong digit, and "
  // 00" shows that blanks are not skipped.
  for (std::string_view bad : {"0", "abc", "zz", "0g", " 00"}) EXPECT_FALSE(fromHex(bad)) << bad;
}

TEST(Base64, Rfc4648Vectors) {
  struct Case { std::string plain, encoded; };
  // The lengths 0 to 6 cover each remainder modulo 3: one byte left over gives "==", two give "=",
  // none gives no padding.
  const Case cases[] = {{"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},
                        {"foo", "Zm9v"},  {"foob", "Zm9vYg=="},  {"fooba", "Zm9vYmE="},
                        {"foobar", "Zm9vYmFy"}};
  for (const auto& c : cases) {
    EXPECT_EQ(base64Encode(c.plain), c.encoded);
    auto decoded = base64Decode(c.encoded);
    ASSERT_TRUE(decoded) << c.encoded;
    EXPECT_EQ(textOf(*decoded), c.plain);
  }
}

TEST(Base64, AcceptsMissingPaddingAndAllByteValues) {
  EXPECT_EQ(textOf(*base64Decode("Zm8")), "fo");
  EXPECT_EQ(textOf(*base64Decode("Zg")), "f");
  // 256 bytes encode to 344 characters, well beyond the 64 or 76 at which many encoders break
  // lines, so the newline check below has something to catch.
  Bytes all(256);
  for (int i = 0; i < 256; ++i) all[i] = static_cast<uint8_t>(i);
  const std::string encoded = base64Encode(all);
  EXPECT_EQ(encoded.find('\n'), std::string::npos);
  // Comparing the optional itself also fails cleanly when decoding gave none.
  EXPECT_EQ(base64Decode(encoded), all);
}

TEST(Base64, RejectsMalformedText) {
  // "Z" carries only 6 bits, less than a byte. "Zh==" and "Zm9=" have the right shape but leave
  // set bits over: "h" is 33 (100001), whose low four bits must be zero as in "g" (100000), and
  // "9" is 61 (111101), whose low two bits must be zero as in "8". "-" and "_" belong to the URL
  // alphabet.
  for (std::string_view bad :
       {"Z", "Zm9v!", "Zg=", "Zg===", "Zm9v\n", "Zg==Zg==", "=Zg=", "Zh==", "Zm9=", "Zm 9v", "Zm9v-_"})
    EXPECT_FALSE(base64Decode(bad)) << bad;
}

// ---- DES

TEST(DesEcb, KnownAnswersWithPkcs7Padding) {
  struct Case { std::string plain, hex; };
  // "123456" is filled up with two bytes of value 2. "12345678" fills its block, so a block of
  // eight 8s follows; ECB enciphers equal blocks equally, so its second half is the cipher text of
  // the empty input.
  const Case cases[] = {
      {"", "feb959b7d4642fcb"},
      {"123456", "103e702e0737327c"},
      {"12345678", "96d0028878d58c89feb959b7d4642fcb"},
  };
  for (const auto& c : cases) {
    auto enc = desEcbEncrypt(bytesOf("12345678"), bytesOf(c.plain));
    EXPECT_EQ(hexOf(enc), c.hex) << c.plain;
    auto dec = desEcbDecrypt(bytesOf("12345678"), hexBytes(c.hex));
    ASSERT_TRUE(dec) << describe(dec.error());
    EXPECT_EQ(textOf(*dec), c.plain);
  }
}

TEST(DesEcb, RoundTripsUtf8Text) {
  const std::string plain = "支付密码 123456 & + = %";
  auto enc = desEcbEncrypt(bytesOf("abcdefgh"), bytesOf(plain));
  ASSERT_TRUE(enc);
  // The text is 27 bytes, so 27 / 8 + 1 = 4 blocks, or 32 bytes. Dividing before adding one also
  // gives the extra block for lengths that are multiples of 8.
  EXPECT_EQ(enc->size(), (plain.size() / 8 + 1) * 8);
  EXPECT_EQ(textOf(*desEcbDecrypt(bytesOf("abcdefgh"), *enc)), plain);
}

TEST(DesEcb, RejectsBadKeysAndBadCipherText) {
  for (std::string_view key : {"", "1234567", "123456789"}) {
    // error() throws when the call succeeded, so a wrongly accepted key still fails the test.
    EXPECT_EQ(desEcbEncrypt(bytesOf(key), bytesOf("x")).error(), Error::InvalidKey) << key;
    EXPECT_EQ(desEcbDecrypt(bytesOf(key), hexBytes("feb959b7d4642fcb")).error(), Error::InvalidKey);
  }
  const auto key = bytesOf("12345678");
  // Padding adds at least one byte, so even an empty plain text has one cipher block and empty
  // cipher text cannot be genuine.
  EXPECT_EQ(desEcbDecrypt(key, Bytes{}).error(), Error::InvalidInput);
  EXPECT_EQ(desEcbDecrypt(key, hexBytes("96d0028878d58c")).error(), Error::InvalidInput);
  // The first block of "12345678" alone deciphers to "12345678": its last byte
  // is no padding.
  EXPECT_EQ(desEcbDecrypt(key, hexBytes("96d0028878d58c89")).error(), Error::BadPadding);
}

// ---- AES

TEST(Aes, EcbBlocksKnownAnswer) {
  const Bytes key = hexBytes("000102030405060708090a0b0c0d0e0f");
  // The same 16-byte block twice: with independent blocks the cipher text must repeat as well,
  // which a chained mode would not give.
  const Bytes plain = hexBytes("00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff");
  auto enc = aesEcbEncryptBlocks(key, plain);
  EXPECT_EQ(hexOf(enc), "69c4e0d86a7b0430d8cdb78070b4c55a69c4e0d86a7b0430d8cdb78070b4c55a");
  EXPECT_EQ(aesEcbDecryptBlocks(key, *enc).value(), plain);
  EXPECT_EQ(aesEcbDecryptBlocks(key, Bytes(15)).error(), Error::InvalidInput);
  // The data is one valid block here, so only the 15-byte key can be at fault.
  EXPECT_EQ(aesEcbDecryptBlocks(Bytes(15), Bytes(16)).error(), Error::InvalidKey);
}

TEST(Aes, CfbFullBlockFeedbackKnownAnswerAndPartialLength) {
  const Bytes key = hexBytes("2b7e151628aed2a6abf7158809cf4f3c");
  const Bytes iv = hexBytes("000102030405060708090a0b0c0d0e0f");
  const Bytes plain = hexBytes("6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51");
  // Each cipher block feeds the next, so the second block also checks the feedback width; 8-bit
  // feedback would agree on the first byte only.
  EXPECT_EQ(hexOf(aesCfbEncrypt(key, iv, plain)),
            "3b3fd92eb72dad20333449f8e83cfb4ac8a64537a0b3a93fcde3cdad9f1ce58b");
  // No padding: any length enciphers to the same length and back.
  const Bytes five(plain.begin(), plain.begin() + 21);
  // 21 bytes are one whole block and five more, so the last block uses only part of its key
  // stream.
  auto enc = aesCfbEncrypt(key, iv, five);
  ASSERT_TRUE(enc);
  EXPECT_EQ(enc->size(), 21u);
  EXPECT_EQ(aesCfbDecrypt(key, iv, *enc).value(), five);
}

TEST(Aes, CfbRejectsBadKeyAndVector) {
  const Bytes iv(16);
  for (size_t n : {0u, 8u, 15u, 17u, 33u})
    EXPECT_EQ(aesCfbEncrypt(Bytes(n), iv, bytesOf("x")).error(), Error::InvalidKey) << n;
  for (size_t n : {24u, 32u}) EXPECT_TRUE(aesCfbEncrypt(Bytes(n), iv, bytesOf("x"))) << n;
  // A vector of the wrong length counts as bad input, not as a bad key.
  EXPECT_EQ(aesCfbEncrypt(Bytes(16), Bytes(8), bytesOf("x")).error(), Error::InvalidInput);
}

// ---- RSA

// A self-made identity: an RSA (or EC) key, a self-signed certificate valid
// between the given times, and the same pair as PKCS#12.
struct Identity {
  Bytes der;
  std::string pem;
  Bytes p12;
  Bytes p12KeyOnly;  // the key without its certificate
};

// Generates a fresh key on each call, signs a certificate with it and copies every encoding into
// the returned struct, which owns its bytes; the OpenSSL objects are freed before returning. With
// `rsa` false the key is a P-256 one, for the NotRsaKey cases.
Identity makeIdentity(std::time_t notBefore, std::time_t notAfter, bool rsa = true) {
  // 1024 bits make a 128-byte modulus, from which the block sizes expected in the tests follow.
  EVP_PKEY* key = rsa ? EVP_RSA_gen(1024) : EVP_EC_gen("P-256");
  X509* cert = X509_new();
  // The version field counts from zero, so 2 means X.509 v3.
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
  ASN1_TIME_set(X509_getm_notBefore(cert), notBefore);
  ASN1_TIME_set(X509_getm_notAfter(cert), notAfter);
  // This pointer belongs to the certificate: adding an entry edits the subject in place, and it
  // must not be freed here.
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("gateway"), -1, -1, 0);
  X509_set_issuer_name(cert, name);
  X509_set_pubkey(cert, key);
  // The signature covers the encoded fields, so signing has to come after they are all set.
  X509_sign(cert, key, EVP_sha256());

  Identity id;
  // A null pointer makes i2d_X509 allocate the buffer, which the caller releases with
  // OPENSSL_free.
  unsigned char* out = nullptr;
  int n = i2d_X509(cert, &out);
  id.der.assign(out, out + n);
  OPENSSL_free(out);
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(bio, cert);
  char* data = nullptr;
  // The data still belongs to the BIO, so it is copied before BIO_free.
  long len = BIO_get_mem_data(bio, &data);
  id.pem.assign(data, static_cast<size_t>(len));
  BIO_free(bio);
  // The zeros choose OpenSSL's default algorithms and iteration counts.
  PKCS12* p12 = PKCS12_create("tabin", "gateway", key, cert, nullptr, 0, 0, 0, 0, 0);
  // Must be null again: otherwise i2d_PKCS12 would write into the buffer just freed.
  out = nullptr;
  n = i2d_PKCS12(p12, &out);
  id.p12.assign(out, out + n);
  OPENSSL_free(out);
  PKCS12_free(p12);
  p12 = PKCS12_create("tabin", "gateway", key, nullptr, nullptr, 0, 0, 0, 0, 0);
  out = nullptr;
  n = i2d_PKCS12(p12, &out);
  id.p12KeyOnly.assign(out, out + n);
  OPENSSL_free(out);
  PKCS12_free(p12);
  X509_free(cert);
  EVP_PKEY_free(key);
  return id;
}

constexpr std::time_t kNow = 1'800'000'000;
constexpr std::time_t kDay = 86'400;

TEST(Rsa, CertificateKeyEnciphersForTheIdentitysPrivateKey) {
  const Identity id = makeIdentity(kNow - kDay, kNow + 365 * kDay);
  auto pub = RsaPublicKey::fromCertificate(id.der, kNow);
  ASSERT_TRUE(pub) << describe(pub.error());
  EXPECT_EQ(pub->blockSize(), 128u);
  EXPECT_EQ(pub->maxPlainSize(), 117u);
  auto priv = RsaPrivateKey::fromPkcs12(id.p12, "tabin");
  ASSERT_TRUE(priv) << describe(priv.error());

  // Empty, mixed UTF-8 and the longest allowed text. The padding is random, so the cipher text has
  // no known answer and only its size and the round trip are checked.
  for (const std::string& plain : {std::string(), std::string("user:密码:0123456789abcdef"),
                                  std::string(117, 'x')}) {
    auto enc = rsaPublicEncrypt(*pub, bytesOf(plain));
    ASSERT_TRUE(enc) << describe(enc.error());
    EXPECT_EQ(enc->size(), 128u);
    auto dec = rsaPrivateDecrypt(*priv, *enc);
    ASSERT_TRUE(dec) << describe(dec.error());
    EXPECT_EQ(textOf(*dec), plain);
  }
  EXPECT_EQ(rsaPublicEncrypt(*pub, Bytes(118)).error(), Error::InvalidInput);
  // An all-zero block deciphers to zeros, which is no PKCS#1 v1.5 padding.
  EXPECT_EQ(rsaPrivateDecrypt(*priv, Bytes(128)).error(), Error::BadPadding);
  EXPECT_EQ(rsaPrivateDecrypt(*priv, Bytes(127)).error(), Error::InvalidInput);

  // The PEM form of the same certificate gives the same key.
  auto fromPem = RsaPublicKey::fromCertificate(bytesOf(id.pem), kNow);
  ASSERT_TRUE(fromPem);
  // Deciphering with the PKCS#12 key proves that both forms carry the same public key.
  EXPECT_EQ(textOf(*rsaPrivateDecrypt(*priv, *rsaPublicEncrypt(*fromPem, bytesOf("pem")))), "pem");
}

TEST(Rsa, RejectsBadCertificatesAndIdentities) {
  const Identity id = makeIdentity(kNow - kDay, kNow + kDay);
  EXPECT_EQ(RsaPublicKey::fromCertificate(Bytes{}, kNow).error(), Error::BadCertificate);
  EXPECT_EQ(RsaPublicKey::fromCertificate(bytesOf("not a certificate"), kNow).error(),
            Error::BadCertificate);
  // Half of the DER data still starts like a certificate, but its outer length promises more bytes
  // than follow.
  Bytes truncated(id.der.begin(), id.der.begin() + id.der.size() / 2);
  EXPECT_EQ(RsaPublicKey::fromCertificate(truncated, kNow).error(), Error::BadCertificate);
  EXPECT_EQ(RsaPublicKey::fromCertificate(id.der, kNow + 2 * kDay).error(),
            Error::CertificateNotValidNow);
  EXPECT_EQ(RsaPublicKey::fromCertificate(id.der, kNow - 2 * kDay).error(),
            Error::CertificateNotValidNow);

  // This certificate is well formed and within its period, so the key type is the only reason to
  // refuse it.
  const Identity ec = makeIdentity(kNow - kDay, kNow + kDay, false);
  EXPECT_EQ(RsaPublicKey::fromCertificate(ec.der, kNow).error(), Error::NotRsaKey);
  EXPECT_EQ(RsaPrivateKey::fromPkcs12(ec.p12, "tabin").error(), Error::NotRsaKey);

  EXPECT_EQ(RsaPrivateKey::fromPkcs12(id.p12, "wrong").error(), Error::BadPkcs12);
  EXPECT_EQ(RsaPrivateKey::fromPkcs12(id.der, "tabin").error(), Error::BadPkcs12);
  EXPECT_EQ(RsaPrivateKey::fromPkcs12(Bytes{}, "tabin").error(), Error::BadPkcs12);
}

// A whole identity is its key with the key's own certificate, valid now; the
// key alone reads the same file without looking at the certificate.
TEST(Rsa, IdentityNeedsItsOwnCertificateValidNow) {
  const Identity id = makeIdentity(kNow - kDay, kNow + kDay);
  const Identity ec = makeIdentity(kNow - kDay, kNow + kDay, false);
  struct Case {
    const char* name;
    // A reference, so the identities must outlive the table.
    const Bytes& p12;
    const char* passphrase;
    std::time_t now;
    std::optional<Error> error;  // none: the key is read
  };
  // The start of the period counts as valid and the end does not: with the end at 1'800'086'400,
  // the time 1'800'086'399 passes and 1'800'086'400 is refused.
  const Case cases[] = {
      {"valid now", id.p12, "tabin", kNow, std::nullopt},
      {"first second of validity", id.p12, "tabin", kNow - kDay, std::nullopt},
      {"last second of validity", id.p12, "tabin", kNow + kDay - 1, std::nullopt},
      {"its end", id.p12, "tabin", kNow + kDay, Error::CertificateNotValidNow},
      {"not yet valid", id.p12, "tabin", kNow - 2 * kDay, Error::CertificateNotValidNow},
      {"expired", id.p12, "tabin", kNow + 2 * kDay, Error::CertificateNotValidNow},
      {"no certificate", id.p12KeyOnly, "tabin", kNow, Error::BadCertificate},
      {"wrong pass phrase", id.p12, "wrong", kNow, Error::BadPkcs12},
      {"certificate, not PKCS#12", id.der, "tabin", kNow, Error::BadPkcs12},
      {"not RSA", ec.p12, "tabin", kNow, Error::NotRsaKey},
  };
  auto pub = RsaPublicKey::fromCertificate(id.der, kNow);
  ASSERT_TRUE(pub);
  for (const Case& c : cases) {
    auto key = RsaPrivateKey::fromPkcs12Identity(c.p12, c.passphrase, c.now);
    if (c.error) {
      EXPECT_FALSE(key) << c.name;
      // The guard keeps error() from throwing when a key was read against expectation, so the
      // remaining cases still run.
      if (!key) EXPECT_EQ(key.error(), *c.error) << c.name << ": " << describe(key.error());
      continue;
    }
    ASSERT_TRUE(key) << c.name << ": " << describe(key.error());
    // Success alone could hide a wrong key; the round trip shows that it matches the certificate.
    EXPECT_EQ(textOf(*rsaPrivateDecrypt(*key, *rsaPublicEncrypt(*pub, bytesOf("identity")))), "identity") << c.name;
  }
  // The key alone is read from either file, whatever the date.
  EXPECT_TRUE(RsaPrivateKey::fromPkcs12(id.p12KeyOnly, "tabin"));
}

TEST(Random, GivesTheRequestedCountOfVaryingBytes) {
  auto a = randomBytes(32);
  auto b = randomBytes(32);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->size(), 32u);
  // Two equal draws of 32 bytes have a chance of 1 in 2^256, so equality means a broken source.
  EXPECT_NE(*a, *b);
  // A count of zero is a success with no bytes, distinct from the empty optional that reports
  // failure.
  EXPECT_EQ(randomBytes(0)->size(), 0u);
}

}  // namespace
}  // namespace kit::crypto
