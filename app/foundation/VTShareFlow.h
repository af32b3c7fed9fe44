#pragma once
// VTShareFlow: what every sharing screen does with the share panel: it opens
// the panel, asks the server for the share texts of the chosen channel
// (common_api.php, action "getShare", the screen's `type`, the channel's `way`
// and the screen's own fields), and shares them to WeChat friends, Moments or
// QQ through the social-sharing kit, to Weibo through the Weibo editor, or by
// SMS through the message composer, showing the result texts.
//
// A sharing screen owns one flow (a shared_ptr member) and calls openPanel()
// from its share button; everything runs on the main thread except the
// share-text request, which runs on the global queue (the Weibo channel waits
// for it on the main thread, at most its 20 s time-out). The flow points back
// at its screen without owning it: the screen owns the flow, and work that
// finishes after the screen has gone finds the flow expired and does nothing.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/foundation/VTBaseViewController.h"
#include "app/foundation/VTShareView.h"
#include "kit/device/MessageComposer.h"
#include "kit/foundation/Value.h"
#include "kit/net/Http.h"
#include "kit/ui/ImageView.h"

namespace app {

class VTShareFlow : public VTShareViewDelegate,
                    public kit::device::MessageComposeViewControllerDelegate,
                    public std::enable_shared_from_this<VTShareFlow> {
 public:
  static constexpr std::chrono::seconds kShareTextTimeout{20};
  static constexpr std::chrono::milliseconds kSinaEditorDelay{1000};
  static inline const std::string kPlaceholderImage = "placeHolder_1v1";
  static inline const std::string kSharedText = "分享成功";
  static inline const std::string kCancelledText = "分享取消";
  static inline const std::string kFailedText = "分享失败";
  // A channel whose kit has no key: nothing was shared.
  static inline const std::string kNotConfiguredText = "分享未配置";
  // What a share kit's answer tells the user, for every screen that shares.
  static const std::string& resultText(int responseCode);
  // Settings of the channels' application ids (no value in the repository).
  static inline const std::string kWechatIdSetting = "services.wechat.app_id";
  static inline const std::string kWechatSecretSetting = "services.wechat.app_secret";
  static inline const std::string kQQIdSetting = "services.qq.app_id";
  static inline const std::string kQQKeySetting = "services.qq.app_key";

  // `type` names the shared thing ("1" venue, "2" a venue's live view, "3" a
  // booked classroom's live view, "4" teacher, "5" course, "-1" special topic);
  // extraFields gives the screen's own query fields at request time.
  VTShareFlow(VTBaseViewController* screen, std::string type, std::function<kit::net::Fields()> extraFields = {});

  // The share button's action: a new panel over the screen, the ordinary form
  // or (special) the form without Weibo, with the password row when videoPas is set.
  void openPanel(bool special = false, const std::string& videoPas = "");

  // Share panel delegate
  bool respondsToBtnClickAtIndex() const override { return true; }
  bool respondsToBtnClickAtIndexSwitch() const override { return true; }
  void btnClick(VTShareView* panel, long index) override;
  void btnClick_AtIndex_Switch(VTShareView* panel, long index, kit::ui::Switch* shareSwitch) override;

  // The channels.
  void wechatButtonClick();
  void circleButtonClick();
  void qqButtonClick();
  void sinaButtonClick();
  void smsButtonClick();

  // The share-text request, sent synchronously by the calling thread; the
  // parsed reply, or nothing without a reply or JSON.
  std::optional<kit::Value> requestShareContentWithType(const std::string& type, const std::string& way) const;
  void skipToSinaShareEditViewController();
  void showMessageViewWithContent(const std::string& content);
  // Message composer delegate
  void didFinishWithResult(kit::device::MessageComposeViewController* controller,
                           kit::device::MessageComposeResult result) override;

  // The texts of the last successful reply.
  std::string shareTitle, shareContent, shareURL, sharePicUrl;
  // Holds the share picture; never on screen.
  std::shared_ptr<kit::ui::ImageView> shareImageView;
  // The panel while it is shown.
  std::shared_ptr<VTShareView> shareView;
  // The state of the panel's password switch at the last choice (special form).
  bool shareVideoPass = true;

 private:
  enum class Channel { Wechat, Circle, QQ, Sina, Sms };
  void share(Channel channel);
  void handleReply(Channel channel, const std::optional<kit::Value>& reply);
  void postToKit(Channel channel);
  void showResult(const std::string& text);
  void hideOverlays();

  VTBaseViewController* screen_;  // owns this flow, so it outlives it
  std::string type_;
  std::function<kit::net::Fields()> extraFields_;
};

}  // namespace app
