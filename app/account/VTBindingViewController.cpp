/*
 * Shows one row per outside service and links the chosen account to the logged-in user. A tap
 * checks the service's settings and starts its authorisation; the result returns through the QQ
 * delegate call or one of two login notices, and all three paths end in AFServerRegister. Its
 * reply marks the row as linked and leaves the screen, or shows why linking failed. Rows are
 * numbered 1 QQ, 2 Weibo, 3 WeChat, while the server's source codes are 1 QQ, 2 WeChat, 3 Weibo,
 * so the two must not be mixed.
 */
#include "app/account/VTBindingViewController.h"

#include "app/account/AccountRequests.h"
#include "app/foundation/AppContext.h"
#include "app/foundation/Common.h"
#include "app/foundation/VTFont.h"
#include "app/foundation/VTTools.h"
#include "kit/foundation/Settings.h"
#include "kit/services/WXApi.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/ProgressOverlay.h"
#include "kit/ui/Screen.h"

namespace app {

using kit::ui::Color;
using kit::ui::Rect;

namespace {
constexpr double kRowTop = 84, kRowHeight = 60;
// Indexed by row number, which starts at 1; entry 0 is a filler.
const char* const kLinkedImages[] = {"", "selected_qq_icon", "selected_sina_icon", "selected_wechat_icon"};

void alert(const std::string& message) { std::make_shared<kit::ui::AlertView>("提示", message, nullptr, "确定")->show(); }

// An empty optional gives true before the text is looked at, so the dereference is never reached
// without a value.
bool linked(const std::optional<std::string>& value) { return !value || !value->empty(); }
}  // namespace

void VTBindingViewController::viewDidLoad() {
  // The bar settings are assigned before the base viewDidLoad so that they are in place when it
  // runs.
  leftButtonStatus = 2;
  leftCustomButtonImage = "arrow_back";
  rightButtonStatus = 1;
  setTitleStr("第三方账号绑定");
  VTBaseViewController::viewDidLoad();
  view()->backgroundColor = account::kListGrey;
  buildRow(1, "default_qq_icon", "QQ", &VTBindingViewController::QQbindingClick);
  // Despite the handler names, weiXinbindingClick serves the Weibo row and weoBobindingClick the
  // WeChat row.
  buildRow(2, "default_sina_icon", "新浪微博", &VTBindingViewController::weiXinbindingClick);
  buildRow(3, "default_wechat_icon", "微信", &VTBindingViewController::weoBobindingClick);
  // Without the WeChat app its row is not there at all: band, icon, name,
  // state and button alike, so nothing is drawn that a tap could not follow.
  const bool wechat = kit::services::WXApi::shared().isWXAppInstalled();
  for (const auto& part : rowParts_[3]) part->hidden = !wechat;
  // The rows must exist by now: setLinked writes straight into the image, label and button that
  // buildRow stored.
  if (linked(third_qqStr)) successOfQQ();
  if (linked(third_weiboStr)) successOfsina();
  if (linked(third_wechatStr)) successOfWechat();

  std::weak_ptr<VTBindingViewController> weak = sharedAs<VTBindingViewController>();  // expired: screen gone
  auto& center = kit::NotificationCenter::defaultCenter();
  // The handlers hold the screen weakly, so the notification centre does not keep it alive and a
  // late notice does nothing.
  observers_.push_back(center.observe("SinaLoginSuccess", [weak](const kit::Notification& n) {
    if (auto self = weak.lock()) self->sinaLoginSuccess(n);
  }));
  observers_.push_back(center.observe("WechatLoginSuccess", [weak](const kit::Notification& n) {
    if (auto self = weak.lock()) self->wechatLoginSuccess(n);
  }));
}

void VTBindingViewController::buildRow(int row, const char* image, const char* title,
                                       void (VTBindingViewController::*action)(kit::ui::Button*)) {
  const double W = kit::ui::Screen::main().width();
  // The extra point leaves a line of the grey background between rows: the tops are 84, 145 and
  // 206.
  const double y = kRowTop + (row - 1) * (kRowHeight + 1);
  auto band = kit::ui::make<kit::ui::View>(Rect(0, y, W, kRowHeight));
  band->backgroundColor = Color::whiteColor();
  view()->addSubview(band);
  auto icon = kit::ui::make<kit::ui::ImageView>(kit::ui::Image::imageNamed(image));
  icon->setFrame(Rect(12, y + 12.5, 35, 35));
  icon->cornerRadius = 17.5;
  icon->clipsToBounds = true;
  auto name = kit::ui::make<kit::ui::Label>(Rect(60, y, 120, kRowHeight));
  name->setText(title);
  auto state = kit::ui::make<kit::ui::Label>(Rect(W - 112, y, 80, kRowHeight));
  state->setText("未绑定");
  state->textAlignment = kit::ui::TextAlignment::Right;
  state->font = VTFont::systemFontOfSize(14);
  auto button = kit::ui::make<kit::ui::Button>(Rect(0, y, W, kRowHeight));
  button->addTarget(this, action, kit::ui::ControlEvent::TouchUpInside);
  // The order matters: the views are added in this sequence, so the clear button ends up on top
  // and takes taps across the whole row. The full list also lets viewDidLoad hide a row at once.
  rowParts_[row] = {band, icon, name, state, button};
  for (const auto& part : rowParts_[row])
    if (part != band) view()->addSubview(part);
  // RowViews holds references, so these assignments set the members of the row, such as
  // imageView1, and not copies.
  auto views = rowViews(row);
  views.image = icon;
  views.label = state;
  views.button = button;
}

VTBindingViewController::RowViews VTBindingViewController::rowViews(int row) {
  if (row == 1) return {imageView1, label1, Button1};
  if (row == 2) return {imageView2, label2, Button2};
  // Any row other than 1 or 2 gets the third set, so callers must pass 1 to 3.
  return {imageView3, label3, Button3};
}

void VTBindingViewController::viewWillAppear(bool animated) {
  VTBaseViewController::viewWillAppear(animated);
  Common::recordPagepathWithTitle(kPagePath);
}

void VTBindingViewController::setLinked(int row) {
  auto views = rowViews(row);
  views.image->image = kit::ui::Image::imageNamed(kLinkedImages[row]);
  views.label->setText(kLinkedText);
  views.label->textColor = Color::white(0.6);
  // A linked row stops taking taps here, so its authorisation cannot be started again from this
  // screen.
  views.button->userInteractionEnabled = false;
}

void VTBindingViewController::successOfQQ() { setLinked(1); }
void VTBindingViewController::successOfsina() { setLinked(2); }
void VTBindingViewController::successOfWechat() { setLinked(3); }

void VTBindingViewController::tip(const std::string& text) {
  Common::initAlterView(text, view().get(), kit::ui::Screen::main().height() / 2);
}

// ---- QQ

void VTBindingViewController::QQbindingClick(kit::ui::Button*) {
  if (auto missing = account::outsideServiceNotConfigured(account::OutsideService::QQ); !missing.empty())
    return Common::ShowHUD(view(), missing);
  // Kept as a member because the login answers later, through tencentDidLogin, which reads the
  // token and id from this object.
  tencentOAuth = std::make_unique<kit::services::TencentOAuth>(
      kit::Settings::shared().string("services.qq.app_id", ""), static_cast<kit::services::TencentSessionDelegate*>(this));
  tencentOAuth->authorize({"get_user_info", "get_simple_userinfo"}, true);
}

void VTBindingViewController::tencentDidLogin() {
  // Without a token nothing is sent to the server.
  if (tencentOAuth->accessToken.empty()) return alert("登录失败,获取token失败");
  openID = tencentOAuth->openId;
  if (!tencentOAuth->getUserInfo()) alert("获取用户信息失败");
  // Linking needs the open id alone; the answer to getUserInfo is ignored by this screen.
  AFServerRegister("1", openID);
}

// ---- Weibo

void VTBindingViewController::weiXinbindingClick(kit::ui::Button*) {
  if (auto missing = account::outsideServiceNotConfigured(account::OutsideService::Weibo); !missing.empty())
    return Common::ShowHUD(view(), missing);
  account::sendWeiboAuthorizeRequest();
}

void VTBindingViewController::sinaLoginSuccess(const kit::Notification& notification) {
  openID = notification.object["accessToken"].textOr("");
  std::weak_ptr<VTBindingViewController> weak = sharedAs<VTBindingViewController>();  // expired: screen gone
  // The notice gives the token and user id for the profile request; the id that gets linked is the
  // one in the profile's reply.
  account::fetchWeiboProfile(notification.object, [weak](const std::optional<kit::Value>& profile) {
    auto self = weak.lock();
    if (!self || !profile) return;  // a failed profile request shows nothing
    kit::ui::ProgressOverlay::hideAllOn(self->view().get(), true);
    // A reply that is not JSON arrives as a value that is no object and ends in this alert,
    // without a link request.
    if (!profile->isObject()) return alert("绑定失败");
    self->AFServerRegister("3", (*profile)["id"].textOr(""));
  });
}

// ---- WeChat

void VTBindingViewController::weoBobindingClick(kit::ui::Button*) {
  auto& wechat = kit::services::WXApi::shared();
  // The row is hidden or shown once, in viewDidLoad, so the app is looked for again at the tap in
  // case it has been removed since.
  if (!wechat.isWXAppInstalled()) return Common::ShowHUD(view(), "您尚未安装微信客户端");
  if (auto missing = account::outsideServiceNotConfigured(account::OutsideService::WeChat); !missing.empty())
    return Common::ShowHUD(view(), missing);
  kit::services::SendAuthReq request;
  request.scope = "snsapi_userinfo";
  // A fresh random state that the application delegate checks on return.
  request.state = AppContext::current().newWechatLoginState();
  // An empty state could not be matched on return, so no request is sent.
  if (request.state.empty()) return Common::ShowHUD(view(), "绑定失败");
  wechat.sendReq(request);
}

void VTBindingViewController::wechatLoginSuccess(const kit::Notification& notification) {
  openID = notification.object["openid"].textOr("");
  AFServerRegister("2", openID);
}

// ---- Linking

void VTBindingViewController::AFServerRegister(const std::string& source, const std::string& thirdID) {
  std::weak_ptr<VTBindingViewController> weak = sharedAs<VTBindingViewController>();  // expired: screen gone
  // The source travels with the reply handler because the reply alone does not tell bindReply
  // which row to mark.
  AFServer::registerUserWithUrl(
      account::kUserApi,
      {{"action", "user_bind_third"}, {"uid", VTTools::uid()}, {"third_source", source}, {"third_id", thirdID}},
      [weak, source](const std::optional<kit::Value>& reply) {
        if (auto self = weak.lock()) self->bindReply(reply ? *reply : kit::Value::null(), source);
      },
      nullptr);
}

void VTBindingViewController::bindReply(const kit::Value& reply, const std::string& source) {
  const std::string code = account::codeOf(reply);
  if (code == "1") {
    tip("绑定成功");
    // Turns the server's source code into a row: "1" gives row 1, "3" gives row 2 and "2" gives
    // row 3.
    setLinked(source == "1" ? 1 : source == "3" ? 2 : 3);
    // The tip stays readable for kLeaveDelay, three seconds, before the screen is popped; if the
    // user has left and the screen is gone by then, the step is dropped.
    return account::later(*this, kLeaveDelay, &VTBindingViewController::goBackVC);
  }
  // The two known refusals get their own text; any other code, including the empty one of a reply
  // without an envelope, gets the general failure. The row stays open for another try.
  tip(code == "11112" ? "该账号已绑定" : code == "11113" ? "该第三方账号已被绑定过" : "绑定失败");
}

void VTBindingViewController::goBackVC() {
  if (auto* nav = navigationController()) nav->popViewControllerAnimated(true);
}

}  // namespace app
