// The device identifier in the keychain: made once, checked by its tag,
// replaced when changed or damaged.
#include <algorithm>
#include <regex>

#include "kit/crypto/Crypto.h"
#include "kit/foundation/Keychain.h"
#include "reporter/XJKeyChain.h"
#include "reporter/tests/ReporterFixture.h"

namespace reporter::testing {
namespace {

class DeviceIdTest : public ReporterTest {
 protected:
  // The placeholder contains no separator, so it can't equal a tagged value, and a missing item
  // fails the comparison with a readable message.
  static std::string stored() { return XJKeyChain::readDeviceid().value_or("<nothing>"); }
  // Builds the stored form from a literal separator and a direct MD5 call, so that a change to the
  // format in XJKeyChain shows up here instead of being followed.
  static std::string tagged(const std::string& identifier) {
    return identifier + "xjxjxj" + kit::crypto::md5Hex(identifier + XJKeyChain::tagKey());
  }
};

TEST_F(DeviceIdTest, FirstCallMakesStoresAndThenKeepsATaggedIdentifier) {
  const auto id = TRReporter::getDeviceid();
  ASSERT_TRUE(id);
  // The first part is the lowercase digest or random text of the machine; the second is an
  // uppercase UUID with its version digit 4 and variant digit 8 to B.
  const std::regex form("[0-9a-f]{32}\\|[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
  EXPECT_TRUE(std::regex_match(*id, form)) << *id;
  EXPECT_EQ(stored(), tagged(*id));
  // The item is the keychain's, under the reporter's service and account.
  EXPECT_TRUE(kit::Keychain::shared().get("com.tarsel.app.allinfo", "com.tarsel.app.allinfo").has_value());

  EXPECT_EQ(TRReporter::getDeviceid(), id);
  kit::Keychain::resetShared();  // a new launch reads the file again
  EXPECT_EQ(TRReporter::getDeviceid(), id);
}

TEST_F(DeviceIdTest, ChangedOrDamagedValuesAreReplacedOnce) {
  const std::string good = "abc|0F1E2D3C-0000-4000-8000-000000000001";
  std::string flipped = tagged(good);
  // The last character stays a hex digit and the length is unchanged, so only the digest
  // comparison can notice the change.
  flipped.back() = flipped.back() == '0' ? '1' : '0';
  struct Case {
    std::string name, value;
  };
  const Case cases[] = {
      {"changed tag digit", flipped},
      {"empty identifier", "xjxjxj" + kit::crypto::md5Hex(XJKeyChain::tagKey())},
      {"empty tag", good + "xjxjxj"},
      {"no separator", good},
      {"separator twice", tagged(good) + "xjxjxj" + "more"},
  };
  for (const auto& c : cases) {
    XJKeyChain::saveDeviceid(c.value);
    const auto id = XJKeyChain::deivceID();
    ASSERT_TRUE(id) << c.name;
    // Seven is the length of "|hacked". A shorter text would make the subtraction below wrap
    // round, and an equal one would leave no identifier before the suffix.
    ASSERT_GT(id->size(), 7u);
    EXPECT_EQ(id->substr(id->size() - 7), "|hacked") << c.name;
    const std::string fresh = id->substr(0, id->size() - 7);
    EXPECT_NE(fresh, good) << c.name;
    EXPECT_EQ(stored(), tagged(fresh)) << c.name;                 // the suffix is never stored
    EXPECT_EQ(XJKeyChain::deivceID(), fresh) << c.name;           // the next call: no suffix
  }
}

TEST_F(DeviceIdTest, AnItemThatCannotBeReadCountsAsNothingStored) {
  // Written straight to the keychain, since saveDeviceid() would wrap the text in valid JSON. The
  // leading control byte makes parsing fail, so load() returns nothing.
  ASSERT_TRUE(kit::Keychain::shared().set(XJKeyChain::kService, XJKeyChain::kService, "\x04garbage").ok());
  const auto id = XJKeyChain::deivceID();
  ASSERT_TRUE(id);
  EXPECT_EQ(id->find("|hacked"), std::string::npos);
  EXPECT_EQ(stored(), tagged(*id));
}

TEST_F(DeviceIdTest, IdentifierMadeWithoutASystemUuidIsRenewedWithoutSuffix) {
  // The tag put on this value is correct, which leaves the "UUID_" prefix as the only reason for
  // renewal.
  const std::string fallback = "abc|UUID_" + std::string(31, 'Q');
  XJKeyChain::saveDeviceid(tagged(fallback));
  const auto id = XJKeyChain::deivceID();
  ASSERT_TRUE(id);
  EXPECT_NE(*id, fallback);
  EXPECT_EQ(id->find("|hacked"), std::string::npos);
  EXPECT_EQ(stored(), tagged(*id));

  // The counterpart with an ordinary UUID is kept. Its "abc" isn't this machine's text either,
  // which shows that the first part isn't compared with deviceText().
  const std::string plain = "abc|0F1E2D3C-0000-4000-8000-000000000001";
  XJKeyChain::saveDeviceid(tagged(plain));
  EXPECT_EQ(XJKeyChain::deivceID(), plain);
}

TEST_F(DeviceIdTest, TheTagKeyIsASetting) {
  const std::string id = "abc|0F1E2D3C-0000-4000-8000-000000000001";
  // The key must be loaded before tagged() runs, because tagKey() reads the setting at each call.
  kit::Settings::shared().loadText(R"({"reporter": {"tag_key": "first-installation-key-0123456789ABCDE"}})");
  XJKeyChain::saveDeviceid(tagged(id));  // tagged with the first key
  EXPECT_EQ(XJKeyChain::deivceID(), id);
  // The stored item stays as it was; only the key changes, so its tag no longer matches.
  kit::Settings::shared().loadText(R"({"reporter": {"tag_key": "another-installation-key-0123456789AB"}})");
  const auto seen = XJKeyChain::deivceID();
  ASSERT_TRUE(seen);
  EXPECT_NE(seen->find("|hacked"), std::string::npos);
  // The key follows the text in the digest input; the other order would give a different digest.
  EXPECT_EQ(XJKeyChain::getMd5_32Bit(id, "k"), kit::crypto::md5Hex(id + "k"));
}

// The shipped settings key the tag: a plain MD5 of the identifier, which
// anyone could recompute, would not notice an edited identifier.
TEST_F(DeviceIdTest, TheShippedSettingsKeyTheTag) {
  ASSERT_EQ(kit::Settings::shared().load(std::string(VT_SOURCE_DIR) + "/config/settings.json"), "");
  const std::string key = XJKeyChain::tagKey();
  EXPECT_EQ(key.size(), 38u) << key;
  // Printable ASCII runs from 0x20 to 0x7e. Bytes above that fail one of the two bounds whether
  // char is signed or not.
  EXPECT_TRUE(std::all_of(key.begin(), key.end(), [](char c) { return c >= 0x20 && c < 0x7f; })) << key;
  const std::string id = "abc|0F1E2D3C-0000-4000-8000-000000000001";
  EXPECT_NE(XJKeyChain::getMd5_32Bit(id, key), kit::crypto::md5Hex(id));
  // The separator and both parts are in order here, so the value passes every check before the
  // digest comparison.
  XJKeyChain::saveDeviceid(id + "xjxjxj" + kit::crypto::md5Hex(id));  // tagged without the key
  const auto seen = XJKeyChain::deivceID();
  ASSERT_TRUE(seen);
  EXPECT_NE(seen->find("|hacked"), std::string::npos) << *seen;
}

TEST_F(DeviceIdTest, RandomTextsHaveTheirForms) {
  const std::string letters = XJKeyChain::generate31RandomStr();
  EXPECT_TRUE(std::regex_match(letters, std::regex("[A-Z]{31}"))) << letters;
  // Two draws of 31 letters agree with a chance of one in 26 to the power 31, so equality means
  // the source repeats itself.
  EXPECT_NE(letters, XJKeyChain::generate31RandomStr());
  const auto idfa = TRReporter::getIDFA();
  ASSERT_TRUE(idfa);
  // 32 hex digits and four dashes.
  EXPECT_EQ(idfa->size(), 36u);
  EXPECT_NE(idfa, TRReporter::getIDFA());
  // The machine's text is a digest, not the machine id itself.
  EXPECT_TRUE(std::regex_match(XJKeyChain::deviceText(), std::regex("[0-9a-f]{32}")));
}

}  // namespace
}  // namespace reporter::testing
