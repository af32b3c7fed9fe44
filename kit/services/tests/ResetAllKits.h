#pragma once
// For tests that start the whole application: puts every outside kit (WeChat,
// Weibo, QQ, social sharing, push, Alipay) back to its first state, registrations
// and recorded calls dropped. Main thread, between tests.
#include "kit/services/AlipaySDK.h"
#include "kit/services/PushService.h"
#include "kit/services/SocialShare.h"
#include "kit/services/TencentOAuth.h"
#include "kit/services/WXApi.h"
#include "kit/services/WeiboSDK.h"

namespace kit::services::testing {

inline void resetAllKits() {
  WXApi::shared().reset();
  WeiboSDK::shared().reset();
  TencentOAuth::shared().reset();
  SocialShare::shared().reset();
  PushService::shared().reset();
  AlipaySDK::defaultService().reset();
}

}  // namespace kit::services::testing
