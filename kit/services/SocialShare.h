#pragma once
// SocialShare: stand-in for the social-sharing aggregation kit (sharing to
// WeChat friends and Moments, QQ and Weibo through one interface).
//
// The application configures it once at launch (its key, and the WeChat, QQ
// and Weibo channels with their ids, secrets and links), again before each
// share, and hands it the URLs it owns on return. A share is posted to one
// channel and answered through a completion with a response code: 200 shared,
// 5052 cancelled by the user, anything else failed. This stand-in records every
// call, answers a share with the next scripted code (200 when none is
// scripted) on the next turn of the main run loop, as the kit answers after the
// other application returns. A share whose channel the kit has no key for (the
// kit's own key, or the channel's id and secret) is not posted: it is answered
// kNotConfigured, so that no screen reports a share that never left. The launch
// installs its own; main thread only.
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "kit/services/CallLog.h"
#include "kit/ui/Image.h"

namespace kit::services {

enum class ShareChannel { WechatSession, WechatTimeline, QQ, Sina };
const char* describe(ShareChannel channel);

struct ShareResponse {
  static constexpr int kSuccess = 200;
  static constexpr int kCancel = 5052;
  // Our answer when the kit or the channel has no key: nothing was posted.
  static constexpr int kNotConfigured = -1;
  int responseCode = kSuccess;
};

struct ShareContent {
  std::string title;     // the channel's share title
  std::string text;
  std::shared_ptr<kit::ui::Image> image;  // may be empty
  std::string url;       // the link configured for the channel
};

class SocialShare {
 public:
  using Completion = std::function<void(const ShareResponse&)>;

  static SocialShare& shared();

  // Configuration --------------------------------------------------------------------
  void setAppKey(const std::string& key);
  void hideNotInstalledPlatforms(bool hide);
  void setWXAppId(const std::string& appId, const std::string& appSecret, const std::string& url);
  void openNewSinaSSO(const std::string& appKey, const std::string& secret, const std::string& redirectURL);
  void setQQWithAppId(const std::string& appId, const std::string& appKey, const std::string& url);
  // The title the next share to the channel carries.
  void setShareTitle(ShareChannel channel, const std::string& title);

  // Calls ----------------------------------------------------------------------------
  bool handleOpenURL(const std::string& url);
  // Whether the kit's key and the channel's id and secret (Weibo: its key) are set.
  bool isConfigured(ShareChannel channel) const;
  // Posts to one channel; the completion runs on the main run loop.
  void postShare(ShareChannel channel, const ShareContent& content, Completion completion);

  // Script and record ---------------------------------------------------------------
  void queueResponseCode(int code) { codes_.push_back(code); }
  bool handleResult = true;
  std::string appKey;
  bool hidesNotInstalled = true;
  std::string wechatAppId, wechatSecret, wechatUrl;
  std::string qqAppId, qqAppKey, qqUrl;
  std::string sinaAppKey, sinaSecret, sinaRedirect;
  // The shares posted, in order.
  struct Posted {
    ShareChannel channel;
    ShareContent content;
  };
  std::vector<Posted> posted;
  CallLog log;
  void reset();

 private:
  std::deque<int> codes_;
  std::string titles_[4];
};

}  // namespace kit::services
