/*
 * Copies two limits and one switch from the settings into a fresh platform configuration, with the
 * platform's own defaults behind the limits.
 */
#include "app/foundation/PlatformSettings.h"

namespace app {

namespace {
int64_t positiveOr(int64_t value, int64_t fallback) { return value > 0 ? value : fallback; }
}  // namespace

VPSdk::PlatformConfig PlatformSettings::read(const kit::Settings& settings) {
  using Config = VPSdk::PlatformConfig;
  Config config;
  // The default appears twice because it covers two cases: a setting that is absent, and a stored
  // zero or negative number.
  config.maxLargeBodyBytes = positiveOr(settings.integer(kMaxLargeBodySetting, Config::kDefaultMaxLargeBodyBytes),
                                        Config::kDefaultMaxLargeBodyBytes);
  config.waitingTimeoutMs = positiveOr(settings.integer(kWaitingTimeoutSetting, Config::kDefaultWaitingTimeoutMs),
                                       Config::kDefaultWaitingTimeoutMs);
  config.allowPlainLogin = settings.boolean(kPlainLoginSetting, false);
  return config;
}

}  // namespace app
