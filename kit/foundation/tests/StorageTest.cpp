/*
 * Checks what is kept on disk: the folder layout, whole-file writes, the user defaults and the
 * keychain. The fixture gives each test a data root of its own, and a restart is played by
 * resetting the shared instance or opening a second object on the same file, so values seen
 * afterwards must have come from disk. Permissions and folder contents are read directly from the
 * file system instead of relying on what the classes report.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "kit/foundation/Keychain.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/Settings.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/foundation/tests/TempRoot.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> filesIn(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  // Directory iteration has no set order, so the names are sorted to allow comparison with a fixed
  // list.
  std::sort(names.begin(), names.end());
  return names;
}

unsigned modeOf(const fs::path& p) {
  struct stat st{};
  ::stat(p.c_str(), &st);
  // The mask drops the file type and keeps the nine permission bits.
  return st.st_mode & 0777;
}

class StorageTest : public ::testing::Test {
 protected:
  kit::testing::TempRoot root;
};

TEST_F(StorageTest, FoldersLieUnderTheDataRoot) {
  EXPECT_EQ(kit::Paths::documents(), root.path / "Documents");
  EXPECT_EQ(kit::Paths::applicationSupport(), root.path / "Library" / "Application Support");
  EXPECT_EQ(kit::Paths::caches(), root.path / "Library" / "Caches");
  EXPECT_TRUE(fs::is_directory(root.path / "Library" / "Caches"));
  const char* home = std::getenv("HOME");
  ASSERT_NE(home, nullptr);
  EXPECT_EQ(kit::Paths::expandHome("~/x/y"), fs::path(home) / "x/y");
  // Only a leading "~" stands for the home folder; one further along the path is left alone.
  EXPECT_EQ(kit::Paths::expandHome("/abs/~x"), fs::path("/abs/~x"));
}

TEST_F(StorageTest, DataRootComesFromTheSetting) {
  auto& settings = kit::Settings::shared();
  // The settings are shared across the process, so their source is noted here to be loaded again
  // at the end.
  const std::string source = settings.sourcePath();
  // An explicit root would win over the setting, so it is cleared first and put back afterwards.
  kit::Paths::setDataRoot({});
  ASSERT_EQ(settings.loadText(R"({"data_root":")" + root.path.string() + R"(/fromsetting"})"), "");
  EXPECT_EQ(kit::Paths::caches(), root.path / "fromsetting" / "Library" / "Caches");
  if (!source.empty()) settings.load(source);
  kit::Paths::setDataRoot(root.path);
}

TEST_F(StorageTest, AtomicWriteReplacesWholeFilesAndLeavesNoTemporaries) {
  const auto file = root.path / "sub" / "f.txt";
  ASSERT_TRUE(kit::writeFileAtomically(file, "first version, longer").ok());
  // Shorter than the first text on purpose: writing over the old bytes in place would leave a tail
  // behind.
  ASSERT_TRUE(kit::writeFileAtomically(file, "second").ok());
  EXPECT_EQ(kit::readFile(file).value(), "second");
  EXPECT_EQ(filesIn(root.path / "sub"), (std::vector<std::string>{"f.txt"}));
  // A folder where the file should be: an error, and the folder is untouched.
  fs::create_directories(root.path / "taken");
  auto st = kit::writeFileAtomically(root.path / "taken", "x");
  EXPECT_FALSE(st.ok());
  EXPECT_FALSE(st.error().empty());
  EXPECT_TRUE(fs::is_directory(root.path / "taken"));
  EXPECT_FALSE(kit::readFile(root.path / "missing").ok());
}

TEST_F(StorageTest, DefaultsTypedValuesSurviveARestart) {
  auto& d = kit::UserDefaults::standard();
  EXPECT_FALSE(d.object("VTUID").has_value());
  EXPECT_FALSE(d.boolean("locationEnabled"));
  EXPECT_EQ(d.integer("passwordTime"), 0);
  d.setString("VTUID", "1024");
  d.setBool("locationEnabled", true);
  d.setInteger("passwordTime", 3);
  // Stored as text and read back as a number after the restart, so the conversion is tested too.
  d.setString("latitude", "31.230416");
  d.set("search", kit::Value::array({"瑜伽", "钢琴"}));
  // A stored null counts as present, unlike setting nothing at all, which removes the key.
  d.set("nullValue", kit::Value());
  d.setObject("gone", kit::Value("x"));
  d.setObject("gone", std::nullopt);  // the key-value setter with nothing removes
  d.setString("removed", "x");
  d.remove("removed");
  ASSERT_TRUE(d.synchronize().ok());
  // Group and others may read but neither write nor execute, as with mode 0644; the owner's bits
  // are masked out.
  EXPECT_EQ(modeOf(d.file()) & 0077, 0044u);  // an ordinary file, not a secret

  kit::UserDefaults::resetStandard();  // a restart
  auto& again = kit::UserDefaults::standard();
  EXPECT_NE(&again, &d);
  EXPECT_EQ(again.string("VTUID"), "1024");
  EXPECT_TRUE(again.boolean("locationEnabled"));
  EXPECT_EQ(again.integer("passwordTime"), 3);
  EXPECT_DOUBLE_EQ(again.number("latitude"), 31.230416);
  EXPECT_EQ(again.stringArray("search"), (std::vector<std::string>{"瑜伽", "钢琴"}));
  EXPECT_TRUE(again.contains("nullValue"));
  EXPECT_FALSE(again.contains("gone"));
  EXPECT_FALSE(again.contains("removed"));
  EXPECT_EQ(again.loadProblem(), "");
}

TEST_F(StorageTest, UnsynchronisedChangesAreNotOnDisk) {
  kit::UserDefaults d(root.path / "d.json");
  d.setString("a", "1");
  ASSERT_TRUE(d.synchronize().ok());
  // Left unsynchronised: the second object still reads "1" from the file, and reload() discards
  // the "2" held in memory.
  d.setString("a", "2");
  kit::UserDefaults other(root.path / "d.json");
  EXPECT_EQ(other.string("a"), "1");
  d.reload();
  EXPECT_EQ(d.string("a"), "1");
}

TEST_F(StorageTest, DamagedDefaultsFileIsMovedAsideAndReported) {
  const std::string good = R"({"VTUID": "1024", "search": ["a", "b"]})";
  // In turn: JSON cut in half, an empty file, bytes that are not JSON, and valid JSON that is not
  // an object.
  const std::string cases[] = {good.substr(0, good.size() / 2), "", "\x01\x02garbage", "[1,2,3]"};
  for (const auto& content : cases) {
    const auto file = root.path / "case" / "defaults.json";
    // Starting each case with an empty folder means the one file found later must be the one moved
    // aside.
    fs::remove_all(root.path / "case");
    fs::create_directories(root.path / "case");
    std::ofstream(file, std::ios::binary) << content;
    kit::UserDefaults d(file);
    EXPECT_FALSE(d.object("VTUID").has_value()) << content;
    EXPECT_NE(d.loadProblem().find("moved to"), std::string::npos) << content;
    auto names = filesIn(root.path / "case");
    ASSERT_EQ(names.size(), 1u);
    // Searching backwards from position 0 can match at the start only, which makes this a prefix
    // test.
    EXPECT_EQ(names[0].rfind("defaults.json.corrupt-", 0), 0u) << names[0];
    EXPECT_EQ(kit::readFile(root.path / "case" / names[0]).value(), content);  // nothing lost
    // The defaults go on working and write a fresh file.
    d.setString("VTUID", "7");
    ASSERT_TRUE(d.synchronize().ok());
    EXPECT_EQ(kit::UserDefaults(file).string("VTUID"), "7");
  }
}

TEST_F(StorageTest, KeychainItemsAreOwnerOnlyAndSurviveARestart) {
  auto& k = kit::Keychain::shared();
  // The length is given because the value starts with a zero byte, at which a plain C string would
  // end.
  const std::string binary("\x00\xff\x10key", 6);
  ASSERT_TRUE(k.set("wallet", "SecretKey", "s3cr3t").ok());
  ASSERT_TRUE(k.set("wallet", "SecretKeyForDES", binary).ok());
  ASSERT_TRUE(k.set("reporter", "deviceId", "abc").ok());
  EXPECT_EQ(modeOf(k.file()), 0600u);
  EXPECT_EQ(modeOf(k.file().parent_path()), 0700u);
  // The secret must not be readable as plain text in the file.
  EXPECT_EQ(kit::readFile(k.file()).value().find("s3cr3t"), std::string::npos);

  kit::Keychain::resetShared();
  auto& again = kit::Keychain::shared();
  EXPECT_EQ(again.get("wallet", "SecretKey"), "s3cr3t");
  EXPECT_EQ(again.get("wallet", "SecretKeyForDES"), binary);
  EXPECT_EQ(again.accounts("wallet"), (std::vector<std::string>{"SecretKey", "SecretKeyForDES"}));
  EXPECT_FALSE(again.get("wallet", "Partner").has_value());
  EXPECT_FALSE(again.get("other", "SecretKey").has_value());
  ASSERT_TRUE(again.set("wallet", "SecretKey", "new").ok());
  ASSERT_TRUE(again.delete_("wallet", "SecretKeyForDES").ok());
  // Deleting an account that was never stored counts as success.
  EXPECT_TRUE(again.delete_("wallet", "never there").ok());
  // A fresh object on the same file sees the change although nothing was synchronised: set() and
  // delete_() write straight away.
  EXPECT_EQ(kit::Keychain(again.file()).get("wallet", "SecretKey"), "new");
  EXPECT_FALSE(kit::Keychain(again.file()).get("wallet", "SecretKeyForDES").has_value());
}

TEST_F(StorageTest, KeychainNarrowsAWideFileAndMovesADamagedOneAside) {
  const auto file = root.path / "k" / "keychain.json";
  {
    kit::Keychain k(file);
    ASSERT_TRUE(k.set("s", "a", "v").ok());
  }
  // Opens the file to group and others; the next keychain to read it must still find the value and
  // bring the mode back to 0600.
  fs::permissions(file, fs::perms(0644), fs::perm_options::replace);
  EXPECT_EQ(kit::Keychain(file).get("s", "a"), "v");
  EXPECT_EQ(modeOf(file), 0600u);

  // The temporary stream closes at the end of the statement, so the damaged text is on disk before
  // the keychain below reads it.
  std::ofstream(file, std::ios::trunc) << R"({"s":{"a":"zz"}})";  // not hex
  kit::Keychain damaged(file);
  EXPECT_FALSE(damaged.get("s", "a").has_value());
  EXPECT_NE(damaged.loadProblem().find("moved to"), std::string::npos);
  // The report must not repeat the stored content, since that could be a secret.
  EXPECT_EQ(damaged.loadProblem().find("zz"), std::string::npos);
}

}  // namespace
