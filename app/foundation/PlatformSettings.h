#pragma once
// The video-platform client's configuration, read from the application's
// settings. The platform reads no settings of its own: the application fills
// a `VPSdk::PlatformConfig` here when it creates the platform handle. Each
// value keeps its setting name and default; a missing or non-positive limit
// falls back to the platform's default.
#include "kit/foundation/Settings.h"
#include "platform/client/core/PlatformConfig.h"

namespace app {

struct PlatformSettings {
  static inline const char* const kMaxLargeBodySetting = "platform.protocol.maxLargeBodyBytes";
  static inline const char* const kWaitingTimeoutSetting = "platform.client.waitingTimeoutMs";
  static inline const char* const kPlainLoginSetting = "platform.cms.allowPlainLogin";

  static VPSdk::PlatformConfig read(const kit::Settings& settings);
};

}  // namespace app
