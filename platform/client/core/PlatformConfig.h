#pragma once
// `PlatformConfig`: the limits, time-outs and switches of one platform client
// instance, as a plain value. Whoever creates the client (the application,
// from its settings; a test, by hand) fills it and hands it to
// CreateSDKEntity; the entity keeps its copy, and each module and session
// takes the part it needs when it is made. Nothing in platform/ reads
// settings itself. A value below 1 in a limit or time-out means its default.
#include <cstdint>

namespace VPSdk {

struct PlatformConfig {
  static constexpr int64_t kDefaultMaxLargeBodyBytes = 8 * 1024 * 1024;
  static constexpr int64_t kDefaultWaitingTimeoutMs = 60000;

  // The largest message body a platform server may announce; a longer
  // Content-Length is a stream error.
  int64_t maxLargeBodyBytes = kDefaultMaxLargeBodyBytes;
  // How long a request waits for its reply before the module drops it.
  int64_t waitingTimeoutMs = kDefaultWaitingTimeoutMs;
  // Whether the central-management login may fall back to the plain
  // (unhashed) password when the server asks for it.
  bool allowPlainLogin = false;
};

}  // namespace VPSdk
