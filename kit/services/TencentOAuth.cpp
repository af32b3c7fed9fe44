#include "kit/services/TencentOAuth.h"

#include "kit/foundation/Installed.h"

namespace kit::services {

TencentOAuth& TencentOAuth::shared() {
  if (auto* installed = Installed<TencentOAuth>::get()) return *installed;
  static TencentOAuth oauth;
  return oauth;
}

bool TencentOAuth::HandleOpenURL(const std::string& url) {
  log.record("HandleOpenURL", {url});
  return handleResult;
}

bool TencentOAuth::authorize(const std::string& appId, const std::string& permissions) {
  log.record("authorize", {appId, permissions});
  return true;
}

void TencentOAuth::reset() {
  handleResult = true;
  log.clear();
}

}  // namespace kit::services
