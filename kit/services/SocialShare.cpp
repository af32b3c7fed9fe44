/*
 * Holds the settings of each share channel and decides from them whether a share is posted or
 * refused. The setters only store and record; postShare reads their values through isConfigured at
 * the moment of the share, so they must run before it. Both outcomes reach the completion as a
 * later task on the main run loop. Titles set per channel fill in for shares that bring none.
 */
#include "kit/services/SocialShare.h"

#include "kit/foundation/Installed.h"
#include "kit/foundation/RunLoop.h"

namespace kit::services {

const char* describe(ShareChannel channel) {
  switch (channel) {
    case ShareChannel::WechatSession: return "wxsession";
    case ShareChannel::WechatTimeline: return "wxtimeline";
    case ShareChannel::QQ: return "qq";
    case ShareChannel::Sina: return "sina";
  }
  // Reached only by a value outside the enumeration, since each channel returns above.
  return "";
}

SocialShare& SocialShare::shared() {
  if (auto* installed = Installed<SocialShare>::get()) return *installed;
  static SocialShare share;
  return share;
}

void SocialShare::setAppKey(const std::string& key) {
  log.record("setAppKey", {key});
  appKey = key;
}

void SocialShare::hideNotInstalledPlatforms(bool hide) {
  log.record("hideNotInstalledPlatforms", {hide ? "YES" : "NO"});
  hidesNotInstalled = hide;
}

void SocialShare::setWXAppId(const std::string& appId, const std::string& appSecret, const std::string& url) {
  // The secret is recorded by its presence only.
  log.record("setWXAppId", {appId, appSecret.empty() ? "" : "<secret>", url});
  wechatAppId = appId;
  wechatSecret = appSecret;
  wechatUrl = url;
}

void SocialShare::openNewSinaSSO(const std::string& key, const std::string& secret, const std::string& redirectURL) {
  log.record("openNewSinaSSO", {key, secret.empty() ? "" : "<secret>", redirectURL});
  sinaAppKey = key;
  sinaSecret = secret;
  sinaRedirect = redirectURL;
}

void SocialShare::setQQWithAppId(const std::string& appId, const std::string& key, const std::string& url) {
  log.record("setQQWithAppId", {appId, key.empty() ? "" : "<secret>", url});
  qqAppId = appId;
  qqAppKey = key;
  qqUrl = url;
}

void SocialShare::setShareTitle(ShareChannel channel, const std::string& title) {
  log.record("setShareTitle", {describe(channel), title});
  // The channel's enumeration value is the index, WechatSession 0 to Sina 3, which fills the four
  // slots of titles_. A new channel needs a larger array as well as a case in describe and
  // isConfigured.
  titles_[static_cast<int>(channel)] = title;
}

bool SocialShare::handleOpenURL(const std::string& url) {
  log.record("handleOpenURL", {url});
  return handleResult;
}

bool SocialShare::isConfigured(ShareChannel channel) const {
  // The kit's own key comes first: without it no channel counts as configured, whatever ids are
  // set.
  if (appKey.empty()) return false;
  switch (channel) {
    case ShareChannel::WechatSession:
    case ShareChannel::WechatTimeline: return !wechatAppId.empty() && !wechatSecret.empty();
    case ShareChannel::QQ: return !qqAppId.empty() && !qqAppKey.empty();
    case ShareChannel::Sina: return !sinaAppKey.empty();
  }
  return false;
}

void SocialShare::postShare(ShareChannel channel, const ShareContent& content, Completion completion) {
  ShareContent c = content;
  // The share's own title wins over the stored one. The stored title is not used up, so it also
  // serves later shares until it is set again or reset.
  if (c.title.empty()) c.title = titles_[static_cast<int>(channel)];
  log.record("postShare", {describe(channel), c.title, c.text, c.url});
  ShareResponse resp;
  // The call is already in the log here, but a refused share enters neither posted nor takes a
  // scripted code. With 5052 queued, a share to an unconfigured channel is answered -1, and the
  // next share to a configured one gets the 5052.
  if (!isConfigured(channel)) {
    resp.responseCode = ShareResponse::kNotConfigured;
    // The response is captured by value, as this local is gone when the task runs.
    if (completion) kit::RunLoop::main().post([completion, resp] { completion(resp); });
    return;
  }
  posted.push_back({channel, c});
  if (!codes_.empty()) {
    resp.responseCode = codes_.front();
    codes_.pop_front();
  }
  if (completion) kit::RunLoop::main().post([completion, resp] { completion(resp); });
}

void SocialShare::reset() {
  codes_.clear();
  handleResult = true;
  appKey.clear();
  hidesNotInstalled = true;
  wechatAppId.clear(), wechatSecret.clear(), wechatUrl.clear();
  qqAppId.clear(), qqAppKey.clear(), qqUrl.clear();
  sinaAppKey.clear(), sinaSecret.clear(), sinaRedirect.clear();
  for (auto& t : titles_) t.clear();
  posted.clear();
  log.clear();
}

}  // namespace kit::services
