#pragma once
// VTBindingViewController: links a QQ, Weibo or WeChat account to the logged-in
// user, so that the user can later log in with it. One row per service; a
// linked row shows "已绑定" and takes no touches. A tap runs the service's
// authorisation through its client kit as the login screen does (WeChat with a
// fresh random state per request, checked on return), then sends the outside
// id with "user_bind_third". There is no unlinking.
//
// Pushed by the personal information page, whose stack owns it. It observes the
// two outside-login notices until it is released. Main thread only.
#include <array>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/foundation/Value.h"
#include "app/foundation/VTBaseViewController.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/services/TencentOAuth.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"

namespace app {

class VTBindingViewController : public VTBaseViewController, private kit::services::TencentSessionDelegate {
 public:
  static inline const std::string kPagePath = "个人中心-个人信息页-第三方账号绑定";
  static inline const std::string kLinkedText = "已绑定";
  static constexpr std::chrono::milliseconds kLeaveDelay{3000};

  // The profile's outside-account fields; anything but the empty text (an
  // absent value included) means linked.
  std::optional<std::string> third_qqStr, third_weiboStr, third_wechatStr, third_idStr;
  std::string openID;
  std::unique_ptr<kit::services::TencentOAuth> tencentOAuth;  // made anew per QQ tap

  // Rows 1 QQ, 2 Weibo, 3 WeChat; owned by the screen's view.
  std::shared_ptr<kit::ui::ImageView> imageView1, imageView2, imageView3;
  std::shared_ptr<kit::ui::Label> label1, label2, label3;
  std::shared_ptr<kit::ui::Button> Button1, Button2, Button3;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;

  // Actions (the row buttons: QQ, Weibo, WeChat)
  void QQbindingClick(kit::ui::Button* sender);
  void weiXinbindingClick(kit::ui::Button* sender);
  void weoBobindingClick(kit::ui::Button* sender);
  void sinaLoginSuccess(const kit::Notification& notification);
  void wechatLoginSuccess(const kit::Notification& notification);
  void AFServerRegister(const std::string& source, const std::string& thirdID);
  void successOfQQ();
  void successOfsina();
  void successOfWechat();
  void goBackVC();

 private:
  // QQ login object delegate
  void tencentDidLogin() override;
  void tencentDidNotLogin(bool) override {}
  void tencentDidNotNetWork() override {}
  void getUserInfoResponse(const kit::services::APIResponse&) override {}

  void buildRow(int row, const char* image, const char* title, void (VTBindingViewController::*action)(kit::ui::Button*));
  struct RowViews {
    std::shared_ptr<kit::ui::ImageView>& image;
    std::shared_ptr<kit::ui::Label>& label;
    std::shared_ptr<kit::ui::Button>& button;
  };
  RowViews rowViews(int row);
  void setLinked(int row);
  void bindReply(const kit::Value& reply, const std::string& source);
  void tip(const std::string& text);
  std::vector<kit::ObserverToken> observers_;  // the two login notices; removed with the screen
  // Every view of each row (1 to 3): band, icon, name, state, button; owned by the screen's view.
  std::array<std::vector<std::shared_ptr<kit::ui::View>>, 4> rowParts_;
};

}  // namespace app
