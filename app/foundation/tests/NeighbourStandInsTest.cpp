// The stand-in the start-up leans on until its subsystem lands: the saved
// platform account.
#include <gtest/gtest.h>

#include "app/foundation/tests/AppTestSupport.h"
#include "app/neighbours/VideoPlatformStandIns.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/PropertyList.h"

namespace app {
namespace {

using namespace neighbours;

// Checks how the saved platform account is loaded from its property list into a shared store. The
// store is one instance for the whole process, so it is reset before and after each test to keep
// values from leaking.
class SavedAccountTest : public testing::AppTest {
 protected:
  void SetUp() override { ZUDezuVivozu::sharedInstance().reset(); }
  void TearDown() override { ZUDezuVivozu::sharedInstance().reset(); }
};

TEST_F(SavedAccountTest, PresentFieldsAreCopiedAndAMissingFileMakesTheFolder) {
  auto& store = ZUDezuVivozu::sharedInstance();
  EXPECT_EQ(store.nTimeout, 5000);
  std::error_code ec;
  // Removing the folder makes the first load run without a file: it creates the folder and leaves
  // the fields alone.
  std::filesystem::remove_all(kit::Paths::applicationSupport(), ec);
  store.loadAccount();
  EXPECT_TRUE(std::filesystem::is_directory(ZUDezuVivozu::accountFile().parent_path()));
  EXPECT_EQ(store.username, "");

  // Set in memory only, to show that loading overwrites just the fields the file names.
  store.serverip = "10.0.0.1";
  ASSERT_TRUE(kit::PropertyList::write(ZUDezuVivozu::accountFile(),
                                       kit::Value::object({{"username", "admin"},
                                                           {"serverport", 9000},
                                                           {"AutoLogin", true}}))
                  .ok());
  store.loadAccount();
  EXPECT_EQ(store.username, "admin");
  EXPECT_EQ(store.serverport, 9000);
  EXPECT_TRUE(store.AutoLogin);
  EXPECT_FALSE(store.Login);
  EXPECT_EQ(store.serverip, "10.0.0.1");  // absent in the file: kept
}

}  // namespace
}  // namespace app
