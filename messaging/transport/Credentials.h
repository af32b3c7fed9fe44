#pragma once
// Credentials: the RSA-enciphered Authorization values the gateway accepts
// (KBasic, KOAuth, MAuth and the bare form) and the AES payload cipher.
//
// Security holds the gateway's public key, read once from the DER certificate
// named by the settings; the certificate must be valid on the installed
// clock's date. It can also hold a private key read from a PKCS#12 identity,
// which only its self-test uses: nothing the client sends is deciphered by
// the client, and no key, certificate or pass phrase is built in (the
// self-test's come from the settings "messaging.self_test"). Credential texts
// are secrets: never log them. Safe from any thread.
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "kit/crypto/Crypto.h"

namespace messaging::transport {

class Security {
 public:
  // Statuses of the key readers.
  static constexpr int32_t kStatusOk = 0;
  static constexpr int32_t kStatusUnreadable = -1;  // the file cannot be read
  static constexpr int32_t kStatusRefused = 1;      // no usable key in it, not valid now, or too large to be one
  // The self-test's text, and the settings naming its PKCS#12 identity, that
  // identity's pass phrase and the certificate it enciphers with.
  static constexpr const char* kSelfTestText = "This is plain text~中华人民共和国~";
  static constexpr const char* kSelfTestPkcs12Key = "messaging.self_test.pkcs12";
  static constexpr const char* kSelfTestPassphraseKey = "messaging.self_test.passphrase";
  static constexpr const char* kSelfTestCertificateKey = "messaging.self_test.certificate";

  // The shared holder; its certificate path comes from the setting
  // "messaging.certificate" unless setCertificatePath() said otherwise.
  static Security& sharedSecurity();

  // 0 on success (also when a key is already held), -1 when the file cannot be
  // read, 1 when it is no certificate, has no RSA key or is not valid now
  // (a file larger than any certificate is not read whole: 1).
  int32_t extractPublicKeyFromCertificateFile(const std::string& path);
  // PKCS#1 v1.5 blocks of B - 12 plain bytes each; none when no key or a block fails.
  std::optional<std::string> encryptWithPublicKey(std::string_view plain);
  bool hasPublicKey() const;

  // 0 on success (also when a private key is already held), -1 when the file
  // cannot be read, 1 when it is no PKCS#12 identity under that pass phrase,
  // its key is not RSA, or its certificate is missing, not the key's own or
  // not valid on the installed clock's date, or the file is larger than any
  // identity (not read whole).
  int32_t extractEveryThingFromPKCS12File(const std::string& path, const std::string& passphrase);
  // The input cut in B-byte pieces (the last may be shorter), each deciphered
  // with PKCS#1 v1.5 padding, joined; none without a key or when a piece fails.
  std::optional<std::string> decryptWithPrivateKey(std::string_view cipher);
  bool hasPrivateKey() const;
  // The self-test: imports the configured PKCS#12 identity with its pass
  // phrase, enciphers kSelfTestText with the configured certificate's key and
  // deciphers it with the identity's. Answers the deciphered text; none when
  // the self-test is not configured or a step fails. The certificate's key
  // is the self-test's own: it never becomes the gateway's key held here.
  std::optional<std::string> testEncryptAndDecrypt();

  // Tests and the facade's configuration: where the certificate lives. Drops a held key.
  void setCertificatePath(std::string path);
  std::string certificatePath() const;

 private:
  // A key slot's copy, under the lock.
  template <class Key>
  std::optional<Key> held(const std::optional<Key>& slot) const;
  // Keeps a key read (unless one is held already): its status.
  template <class Key>
  int32_t keep(std::optional<Key>& slot, const kit::crypto::Result<Key>& key);

  mutable std::mutex mutex_;
  std::optional<kit::crypto::RsaPublicKey> publicKey_;
  std::optional<kit::crypto::RsaPrivateKey> privateKey_;
  std::optional<std::string> certificatePath_;
};

// The RSA plain chunk is one byte short of what PKCS#1 v1.5 allows.
inline constexpr size_t kRsaChunkMargin = 12;

namespace Auth {
// Two lower-case hex digits per byte, no separators.
std::string hexStringWIthData(std::string_view bytes);
// "KBasic <hex>" of "user:password:key"; none without a public key.
std::optional<std::string> authWithUsername(std::string_view username, std::string_view password,
                                            std::string_view encryptKey);
// "KOAuth <hex>" of the token alone (the key is not part of it).
std::optional<std::string> authWithToken(std::string_view token, std::string_view encryptKey);
// "MAuth <hex>" of "<token bytes as 0011aabb ccdd>:key".
std::optional<std::string> authWithMAuth(std::string_view mauth, std::string_view encryptKey);
// The bare hex form of the enciphered text.
std::optional<std::string> authWithString(std::string_view text);
}  // namespace Auth

namespace AESCrypto {
inline constexpr size_t kIvSize = 16;
// 32 lower-case hex digits from the system's strong random source.
std::string generateEncryptKey();
// AES in 128-bit CFB, no padding; the key text read as hex and zero-filled (or
// cut) to 16, 24 or 32 bytes. The IV is the caller's (16 bytes). None on failure.
std::optional<std::string> encrypt(std::string_view keyText, std::string_view iv, std::string_view data);
std::optional<std::string> decrypt(std::string_view keyText, std::string_view iv, std::string_view data);
}  // namespace AESCrypto

namespace KWMD5 {
// None for empty input; else 32 lower-case hex digits. The text form stops at a NUL.
std::optional<std::string> MD5String(std::string_view text);
std::optional<std::string> MD5Data(std::string_view bytes);
}  // namespace KWMD5

}  // namespace messaging::transport
