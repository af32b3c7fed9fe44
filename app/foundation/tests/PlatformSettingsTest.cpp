// The platform client's configuration as the application reads it from its
// settings: the setting names, their defaults, and limits that fall back.
#include <gtest/gtest.h>

#include <string>

#include "app/foundation/PlatformSettings.h"

namespace app {
namespace {

VPSdk::PlatformConfig readFrom(const std::string& json) {
  kit::Settings settings;
  EXPECT_EQ(settings.loadText(json), "");
  return PlatformSettings::read(settings);
}

TEST(PlatformSettings, ReadsEachValueByItsSettingName) {
  const auto config = readFrom(
      R"({"platform":{"protocol":{"maxLargeBodyBytes":1024},"client":{"waitingTimeoutMs":2500},)"
      R"("cms":{"allowPlainLogin":true}}})");
  EXPECT_EQ(config.maxLargeBodyBytes, 1024);
  EXPECT_EQ(config.waitingTimeoutMs, 2500);
  EXPECT_TRUE(config.allowPlainLogin);
}

TEST(PlatformSettings, MissingOrNonPositiveValuesKeepTheDefaults) {
  for (const char* json : {"{}", R"({"platform":{"protocol":{"maxLargeBodyBytes":0},"client":{"waitingTimeoutMs":-5}}})"}) {
    SCOPED_TRACE(json);
    const auto config = readFrom(json);
    EXPECT_EQ(config.maxLargeBodyBytes, 8 * 1024 * 1024);
    EXPECT_EQ(config.waitingTimeoutMs, 60000);
    EXPECT_FALSE(config.allowPlainLogin);
  }
}

}  // namespace
}  // namespace app
