// Configuration defaults, the credential forms (deciphered with the test's own
// private key), the payload cipher and the digests.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>

#include "kit/crypto/Crypto.h"
#include "kit/foundation/Clock.h"
#include "kit/foundation/Settings.h"
#include "kit/foundation/tests/TempRoot.h"
#include "messaging/transport/Credentials.h"
#include "messaging/transport/KWCoreManager.h"
#include "messaging/transport/tests/GatewayKeys.h"

namespace messaging::transport {
namespace {

namespace crypto = kit::crypto;
using testing::GatewayKeys;

class CredentialsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    root_ = new kit::testing::TempRoot();
    keys_ = new GatewayKeys(GatewayKeys::make(root_->path / "keys"));
  }
  static void TearDownTestSuite() {
    delete keys_;
    delete root_;
  }
  void SetUp() override { Security::sharedSecurity().setCertificatePath(keys_->certificate.string()); }

  // Deciphers a hex credential block by block with the test's private key.
  static std::string decipher(const std::string& hex) {
    auto key = crypto::RsaPrivateKey::fromPkcs12(crypto::bytesOf(GatewayKeys::read(keys_->pkcs12)),
                                                 GatewayKeys::kPkcs12Pass);
    EXPECT_TRUE(key.ok());
    const auto bytes = crypto::fromHex(hex).value_or(crypto::Bytes{});
    std::string out;
    for (size_t at = 0; at < bytes.size(); at += key->blockSize()) {
      auto block = crypto::rsaPrivateDecrypt(*key, crypto::ByteView(bytes).subspan(at, key->blockSize()));
      EXPECT_TRUE(block.ok());
      if (block.ok()) out += crypto::textOf(block.value());
    }
    return out;
  }
  static std::string after(const std::string& text, const std::string& scheme) {
    EXPECT_EQ(text.rfind(scheme + " ", 0), 0u) << text;
    return text.substr(scheme.size() + 1);
  }

  static kit::testing::TempRoot* root_;
  static GatewayKeys* keys_;
};
kit::testing::TempRoot* CredentialsTest::root_ = nullptr;
GatewayKeys* CredentialsTest::keys_ = nullptr;

TEST_F(CredentialsTest, CredentialFormsDecipherToTheirTexts) {
  auto basic = Auth::authWithUsername("user", "pass", "00ff");
  ASSERT_TRUE(basic);
  EXPECT_EQ(decipher(after(*basic, "KBasic")), "user:pass:00ff");
  auto oauth = Auth::authWithToken("access-token", "ignored-key");
  ASSERT_TRUE(oauth);
  EXPECT_EQ(decipher(after(*oauth, "KOAuth")), "access-token");
  auto mauth = Auth::authWithMAuth("abcde", "k1");
  ASSERT_TRUE(mauth);
  EXPECT_EQ(decipher(after(*mauth, "MAuth")), "<61626364 65>:k1");
  EXPECT_EQ(decipher(after(*Auth::authWithMAuth("abcdefgh", "k"), "MAuth")), "<61626364 65666768>:k");
  EXPECT_EQ(decipher(*Auth::authWithString("bare")), "bare");
}

TEST_F(CredentialsTest, PlainTextIsCutIntoBlocksOfBMinus12) {
  auto& s = Security::sharedSecurity();
  ASSERT_EQ(s.extractPublicKeyFromCertificateFile(s.certificatePath()), 0);
  EXPECT_EQ(s.encryptWithPublicKey(std::string(116, 'a'))->size(), 128u);
  EXPECT_EQ(s.encryptWithPublicKey(std::string(117, 'a'))->size(), 256u);
  EXPECT_EQ(s.encryptWithPublicKey("")->size(), 0u);
  EXPECT_EQ(decipher(Auth::hexStringWIthData(*s.encryptWithPublicKey(std::string(300, 'z')))), std::string(300, 'z'));
  EXPECT_EQ(Auth::hexStringWIthData(std::string("\x00\x0f\xa0", 3)), "000fa0");
}

TEST_F(CredentialsTest, MissingOrExpiredCertificateGivesNoCredential) {
  Security::sharedSecurity().setCertificatePath((root_->path / "absent.der").string());
  EXPECT_FALSE(Auth::authWithUsername("u", "p", "k"));
  EXPECT_EQ(Security::sharedSecurity().extractPublicKeyFromCertificateFile((root_->path / "absent.der").string()), -1);

  // Valid for two days from now: three days on, the gateway's certificate is refused.
  kit::VirtualClockScope clock;
  clock.clock().setWallNow(std::chrono::system_clock::now() + std::chrono::hours(72));
  Security::sharedSecurity().setCertificatePath(keys_->certificate.string());
  EXPECT_FALSE(Auth::authWithToken("t", "k"));
}

// The gateway's side of a credential, in the client's own class: the private
// key of a PKCS#12 identity (made by openssl) deciphers what the
// certificate's key enciphered.
TEST_F(CredentialsTest, IdentityFromPkcs12DeciphersTheCredentials) {
  Security gateway;
  EXPECT_FALSE(gateway.decryptWithPrivateKey("x")) << "no key yet";
  ASSERT_EQ(gateway.extractEveryThingFromPKCS12File(keys_->pkcs12.string(), GatewayKeys::kPkcs12Pass),
            Security::kStatusOk);
  ASSERT_TRUE(gateway.hasPrivateKey());
  const auto text = [&](const std::optional<std::string>& credential, const std::string& scheme) {
    const auto bytes = crypto::fromHex(scheme.empty() ? *credential : after(*credential, scheme));
    return gateway.decryptWithPrivateKey(crypto::textOf(bytes.value_or(crypto::Bytes{}))).value_or("<none>");
  };
  // A token credential deciphers to the token alone, whatever key came with it.
  EXPECT_EQ(text(Auth::authWithToken("access-token", "any-key"), "KOAuth"), "access-token");
  EXPECT_EQ(text(Auth::authWithUsername("user", "密码", "00ff"), "KBasic"), "user:密码:00ff");
  EXPECT_EQ(text(Auth::authWithString(std::string(300, 'z')), ""), std::string(300, 'z')) << "three blocks";
  EXPECT_EQ(gateway.decryptWithPrivateKey(""), "");
  // A piece that is no whole block, or no PKCS#1 v1.5 padding, gives none.
  const std::string block = *Security::sharedSecurity().encryptWithPublicKey("abc");
  EXPECT_EQ(gateway.decryptWithPrivateKey(block), "abc");
  EXPECT_FALSE(gateway.decryptWithPrivateKey(block + block.substr(0, 5)));
  EXPECT_FALSE(gateway.decryptWithPrivateKey(std::string(block.size(), '\0')));
  // Once held, the key stays: a later import returns at once.
  EXPECT_EQ(gateway.extractEveryThingFromPKCS12File("/nonexistent.p12", "wrong"), Security::kStatusOk);
}

TEST_F(CredentialsTest, Pkcs12ImportRefusesWhatIsNoValidIdentity) {
  struct Case {
    const char* name;
    std::string path, passphrase;
    std::chrono::hours later;  // how far the installed clock is moved on
    int32_t status;
  };
  const Case cases[] = {
      {"no such file", (root_->path / "absent.p12").string(), GatewayKeys::kPkcs12Pass, {}, Security::kStatusUnreadable},
      {"wrong pass phrase", keys_->pkcs12.string(), "wrong", {}, Security::kStatusRefused},
      {"a certificate, not PKCS#12", keys_->certificate.string(), GatewayKeys::kPkcs12Pass, {}, Security::kStatusRefused},
      // Valid for two days from now: three days on, the identity is refused.
      {"certificate expired", keys_->pkcs12.string(), GatewayKeys::kPkcs12Pass, std::chrono::hours(72),
       Security::kStatusRefused},
      {"valid a day on", keys_->pkcs12.string(), GatewayKeys::kPkcs12Pass, std::chrono::hours(24), Security::kStatusOk},
  };
  for (const Case& c : cases) {
    kit::VirtualClockScope clock;
    clock.clock().setWallNow(std::chrono::system_clock::now() + c.later);
    Security s;
    EXPECT_EQ(s.extractEveryThingFromPKCS12File(c.path, c.passphrase), c.status) << c.name;
    EXPECT_EQ(s.hasPrivateKey(), c.status == Security::kStatusOk) << c.name;
  }
}

// Key files are read from outside the client: one that is no identity (noise,
// a key with another key's certificate) is refused, and one larger than any
// certificate or identity is refused without being read whole, whatever it
// begins with (the readers take the first structure and ignore the rest, so
// an identity trailed by megabytes of anything was once read whole and taken).
TEST_F(CredentialsTest, KeyFilesThatAreNoKeysOrTooLargeAreRefused) {
  const auto dir = root_->path / "odd-keys";
  std::filesystem::create_directories(dir);
  const auto write = [&](const char* name, const std::string& bytes) {
    std::ofstream(dir / name, std::ios::binary) << bytes;
    return (dir / name).string();
  };
  const std::string trail(3 << 20, 'x');
  const GatewayKeys other = GatewayKeys::make(root_->path / "other");
  // The gateway's key with the other pair's certificate, which is not its own.
  const std::string mismatched = (dir / "mismatched.p12").string();
  const std::string make = "openssl pkcs12 -export -inkey '" + keys_->privateKey.string() + "' -nocerts -certfile '" +
                           (other.dir / "gateway.pem").string() + "' -passout pass:" + GatewayKeys::kPkcs12Pass +
                           " -out '" + mismatched + "' 2>/dev/null";
  ASSERT_EQ(std::system(make.c_str()), 0) << make;
  struct Case {
    const char* name;
    std::string path;
    int32_t status;
  };
  const Case identities[] = {
      {"noise", write("noise.p12", std::string(4096, '\x5a')), Security::kStatusRefused},
      {"empty", write("empty.p12", ""), Security::kStatusRefused},
      {"a key with another key's certificate", mismatched, Security::kStatusRefused},
      {"an identity trailed by megabytes", write("trailed.p12", GatewayKeys::read(keys_->pkcs12) + trail),
       Security::kStatusRefused},
      {"a file that never ends", "/dev/zero", Security::kStatusRefused},
      {"a directory", dir.string(), Security::kStatusUnreadable},
  };
  for (const Case& c : identities) {
    Security s;
    EXPECT_EQ(s.extractEveryThingFromPKCS12File(c.path, GatewayKeys::kPkcs12Pass), c.status) << c.name;
    EXPECT_FALSE(s.hasPrivateKey()) << c.name;
  }
  const Case certificates[] = {
      {"noise", write("noise.der", std::string(4096, '\x5a')), Security::kStatusRefused},
      {"a certificate trailed by megabytes", write("trailed.der", GatewayKeys::read(keys_->certificate) + trail),
       Security::kStatusRefused},
      {"a file that never ends", "/dev/zero", Security::kStatusRefused},
  };
  for (const Case& c : certificates) {
    Security s;
    EXPECT_EQ(s.extractPublicKeyFromCertificateFile(c.path), c.status) << c.name;
    EXPECT_FALSE(s.hasPublicKey()) << c.name;
  }
  // The same identity and certificate without the trail are taken.
  Security s;
  EXPECT_EQ(s.extractEveryThingFromPKCS12File(keys_->pkcs12.string(), GatewayKeys::kPkcs12Pass), Security::kStatusOk);
  EXPECT_EQ(s.extractPublicKeyFromCertificateFile(keys_->certificate.string()), Security::kStatusOk);
}

// The self-test round-trips its text with the identity and certificate the
// settings name, and leaves the gateway's key as it was.
TEST_F(CredentialsTest, SelfTestRoundTripsItsTextWithTheConfiguredPair) {
  const GatewayKeys other = GatewayKeys::make(root_->path / "self-test");
  const auto configure = [](const std::string& pkcs12, const std::string& passphrase, const std::string& certificate) {
    kit::Settings::shared().loadText(R"({"messaging": {"self_test": {"pkcs12": ")" + pkcs12 + R"(", "passphrase": ")" +
                                     passphrase + R"(", "certificate": ")" + certificate + R"("}}})");
  };
  struct Case {
    const char* name;
    std::string pkcs12, passphrase, certificate;
    std::optional<std::string> text;
  };
  const Case cases[] = {
      {"not configured", "", "", "", std::nullopt},
      {"the pair", other.pkcs12.string(), GatewayKeys::kPkcs12Pass, other.certificate.string(),
       Security::kSelfTestText},
      {"wrong pass phrase", other.pkcs12.string(), "tabin", other.certificate.string(), std::nullopt},
      {"another key's certificate", other.pkcs12.string(), GatewayKeys::kPkcs12Pass, keys_->certificate.string(),
       std::nullopt},
      {"no certificate", other.pkcs12.string(), GatewayKeys::kPkcs12Pass, "", std::nullopt},
  };
  for (const Case& c : cases) {
    configure(c.pkcs12, c.passphrase, c.certificate);
    Security s;
    EXPECT_EQ(s.testEncryptAndDecrypt(), c.text) << c.name;
  }
  // On the shared holder: the gateway's credentials still go under the
  // gateway's key, not the self-test certificate's.
  configure(other.pkcs12.string(), GatewayKeys::kPkcs12Pass, other.certificate.string());
  EXPECT_EQ(Security::sharedSecurity().testEncryptAndDecrypt(), Security::kSelfTestText);
  EXPECT_EQ(decipher(after(*Auth::authWithToken("still-the-gateway", ""), "KOAuth")), "still-the-gateway");
  kit::Settings::shared().loadText("{}");
}

TEST(PayloadCipher, RoundTripsKeepLengthAndTakeTheIvAsArgument) {
  const std::string key = AESCrypto::generateEncryptKey();
  EXPECT_TRUE(std::regex_match(key, std::regex("[0-9a-f]{32}"))) << key;
  EXPECT_NE(key, AESCrypto::generateEncryptKey());
  const std::string iv(16, '\x01'), otherIv(16, '\x02');
  for (const std::string& plain : {std::string(""), std::string("a"), std::string(1000, 'q')}) {
    auto c = AESCrypto::encrypt(key, iv, plain);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->size(), plain.size());
    EXPECT_EQ(AESCrypto::decrypt(key, iv, *c), plain);
    if (!plain.empty()) EXPECT_NE(AESCrypto::decrypt(key, otherIv, *c), plain);
  }
  EXPECT_FALSE(AESCrypto::encrypt(key, "short", "x"));
}

TEST(Digests, EmptyInputGivesNone) {
  EXPECT_FALSE(KWMD5::MD5String(""));
  EXPECT_FALSE(KWMD5::MD5Data(""));
  EXPECT_EQ(KWMD5::MD5String("abc"), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(KWMD5::MD5String(std::string("abc\0def", 7)), "900150983cd24fb0d6963f7d28e17f72");
}

TEST(Configuration, NewInstanceHasTheDefaultsAndItsOwnKey) {
  KWCoreManager::purgeSharedInstance();
  const auto f = KWCoreManager::sharedInstance()->fields();
  EXPECT_EQ(f.clientLanguage, "CN");
  EXPECT_EQ(f.sdkVersion, "3.9.0");
  EXPECT_EQ(f.channel, "dorma");
  EXPECT_EQ(f.platform, 1);
  EXPECT_EQ(f.piecesize, 51200u);
  EXPECT_EQ(f.missTimeout, 25);
  EXPECT_EQ(f.serverTime, 0);
  EXPECT_FALSE(f.token || f.accessToken || f.clientId || f.secret);
  EXPECT_TRUE(std::regex_match(f.encryptKey, std::regex("[0-9a-f]{32}")));
  KWCoreManager::sharedInstance()->update([](KWCoreFields& c) {
    c.setPiecesize(0);
    c.setClientLanguage(std::nullopt);
  });
  EXPECT_EQ(KWCoreManager::sharedInstance()->fields().piecesize, 51200u);
  EXPECT_EQ(KWCoreManager::sharedInstance()->fields().clientLanguage, "CN");
  KWCoreManager::purgeSharedInstance();
  EXPECT_NE(KWCoreManager::sharedInstance()->fields().encryptKey, f.encryptKey);
}

}  // namespace
}  // namespace messaging::transport
