/*
 * Runs a login across two kinds of object: login objects, and the shared one that receives return
 * URLs. authorize() on a login object puts it in the shared object's slot, and HandleOpenURL
 * empties that slot, fills in the login's results and tells its delegate. The slot is a bare
 * pointer, so the destructor has to clear it.
 */
#include "kit/services/TencentOAuth.h"

#include "kit/foundation/Installed.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Url.h"

#include <utility>

namespace kit::services {

TencentOAuth& TencentOAuth::shared() {
  if (auto* installed = Installed<TencentOAuth>::get()) return *installed;
  static TencentOAuth oauth;
  return oauth;
}

TencentOAuth::TencentOAuth(std::string appId, TencentSessionDelegate* delegate)
    : appId_(std::move(appId)), delegate_(delegate) {}

TencentOAuth::~TencentOAuth() {
  *alive_ = false;
  // Only the slot that points at this object is cleared; another login under way stays in place.
  if (this != &shared() && shared().authorizing_ == this) shared().authorizing_ = nullptr;
}

bool TencentOAuth::HandleOpenURL(const std::string& url) {
  log.record("HandleOpenURL", {url});
  // The slot is emptied before the delegate runs, so a login is answered once at most and the
  // delegate may start a new one from its callback.
  if (TencentOAuth* login = std::exchange(authorizing_, nullptr); login && login->delegate_) {
    const auto mark = url.find('?');
    const auto query = kit::dictionaryFromQuery(mark == std::string::npos ? "" : std::string_view(url).substr(mark + 1));
    login->accessToken = query.value("access_token");
    login->openId = query.value("openid");
    // The QQ application returns the open id of a login it let through (its
    // token may still be missing); a return without one is a cancelled login.
    if (query.contains("openid")) login->delegate_->tencentDidLogin();
    else login->delegate_->tencentDidNotLogin(true);
  }
  return handleResult;
}

bool TencentOAuth::authorize(const std::string& appId, const std::string& permissions) {
  log.record("authorize", {appId, permissions});
  return true;
}

bool TencentOAuth::authorize(const std::vector<std::string>& permissions, bool inSafari) {
  std::string joined;
  for (const auto& p : permissions) joined += (joined.empty() ? "" : ",") + p;
  shared().log.record("authorize", {appId_, joined, inSafari ? "safari" : "app"});
  // A later login replaces one still waiting, which then gets no answer from the return URL.
  shared().authorizing_ = this;
  return true;
}

bool TencentOAuth::getUserInfo() {
  auto& kit = shared();
  kit.log.record("getUserInfo", {openId});
  if (!kit.getUserInfoResult) return false;
  // The task holds its own share of the alive flag, so the flag can be read after this object is
  // gone; it must be tested before delegate_ is touched. The reply is copied now, so changing the
  // script later does not alter it.
  kit::RunLoop::main().post([alive = alive_, this, reply = kit.userInfoResponse] {
    if (*alive && delegate_) delegate_->getUserInfoResponse(reply);
  });
  return true;
}

void TencentOAuth::reset() {
  handleResult = true;
  getUserInfoResult = true;
  userInfoResponse = {};
  authorizing_ = nullptr;
  log.clear();
}

}  // namespace kit::services
