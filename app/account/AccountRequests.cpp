/*
 * Supplies the account screens with their outside-service checks, Weibo requests and repeated
 * controls. Keys, the Weibo redirect and the Weibo address are read from the shared settings at
 * each call, so nothing is cached between calls. A screen first asks whether a service is
 * configured, then starts the authorisation; the profile request follows with the token and user
 * id from the login notice. The controls come back unattached, and the calling screen adds them to
 * its view.
 */
#include "app/account/AccountRequests.h"

#include "app/foundation/Singleton.h"
#include "app/foundation/VTFont.h"
#include "kit/foundation/Settings.h"
#include "kit/services/WeiboSDK.h"
#include "kit/ui/Screen.h"

namespace app::account {

namespace {
const std::string kWeiboApiBaseSetting = "services.weibo.api_base";
const std::string kWeiboKeySetting = "services.weibo.app_key";
const std::string kWeiboRedirectSetting = "services.weibo.redirect_url";
}  // namespace

std::string outsideServiceNotConfigured(OutsideService service) {
  const auto& settings = kit::Settings::shared();
  // An absent key reads as the empty text, so absent and empty both count as not configured.
  auto has = [&](const char* key) { return !settings.string(key, "").empty(); };
  switch (service) {
    case OutsideService::QQ:
      return has("services.qq.app_id") ? std::string() : "QQ登录未配置";
    case OutsideService::Weibo:
      // Both the key and the redirect address are needed: with the key alone the tip is still
      // returned.
      return has(kWeiboKeySetting.c_str()) && has(kWeiboRedirectSetting.c_str()) ? std::string() : "微博登录未配置";
    case OutsideService::WeChat:
      return has("services.wechat.app_id") && has("services.wechat.app_secret") ? std::string() : "微信登录未配置";
  }
  return {};
}

void sendWeiboAuthorizeRequest() {
  Singleton::shareSingleton().purpose = "gotoUnionLogin";
  // The Weibo kit returns the user information unread; the value is the one
  // the login has always sent.
  const kit::Value userInfo = kit::Value::object(
      {{"SSO_From", "SendMessageToWeiboViewController"},
       {"Other_Info_1", 123},
       {"Other_Info_2", kit::Value::array({"obj1", "obj2"})},
       {"Other_Info_3", kit::Value::object({{"key1", "obj1"}, {"key2", "obj2"}})}});
  kit::services::WeiboSDK::shared().sendAuthorizeRequest(kit::Settings::shared().string(kWeiboRedirectSetting, ""), "",
                                                         userInfo);
}

void fetchWeiboProfile(const kit::Value& loginNotice, std::function<void(const std::optional<kit::Value>&)> done) {
  const auto& settings = kit::Settings::shared();
  std::string base = settings.string(kWeiboApiBaseSetting, "");
  if (base.empty()) return done(std::nullopt);  // not configured: as a failed request
  // The path below is joined as plain text, so a base without its closing slash gets one here.
  if (base.back() != '/') base += "/";
  // A reply without a value is passed on as a default kit value inside the optional, which keeps
  // it apart from the empty optional of a failed request.
  AFServer::GET(base + "2/users/show.json",
                {{"uid", loginNotice["userID"].textOr("")},
                 {"access_token", loginNotice["accessToken"].textOr("")},
                 {"source", settings.string(kWeiboKeySetting, "")}},
                [done](const std::optional<kit::Value>& profile) { done(profile ? profile : kit::Value()); },
                [done](const auto&) { done(std::nullopt); });
}

double layoutHeight() {
  const double h = kit::ui::Screen::main().height();
  return h == 480 ? 568 : h;
}

std::shared_ptr<kit::ui::TableView> makeListTable(kit::ui::TableViewDataSource* dataSource,
                                                  kit::ui::TableViewDelegate* delegate) {
  constexpr double kBarBottom = 64;
  const auto& screen = kit::ui::Screen::main();
  // On a screen 320 by 568 the table starts at y 64 and is 504 high, so it ends at the screen's
  // foot.
  auto table = kit::ui::make<kit::ui::TableView>(
      kit::ui::Rect(0, kBarBottom, screen.width(), screen.height() - kBarBottom), kit::ui::TableViewStyle::Plain);
  table->separatorStyle = kit::ui::TableViewCellSeparatorStyle::None;
  table->backgroundColor = kListGrey;
  table->setTableFooterView(kit::ui::make<kit::ui::View>(kit::ui::Rect()));
  table->dataSource = dataSource;
  table->delegate = delegate;
  return table;
}

std::shared_ptr<kit::ui::AnimatedLoginButton> makeSubmitButton(const kit::ui::Rect& frame, const std::string& title) {
  auto button = kit::ui::make<kit::ui::AnimatedLoginButton>(frame);
  button->backgroundColor = kBrandGreen;
  button->setTitle(title);
  button->cornerRadius = kSubmitCorner;
  // Goes through setSubmitEnabled so that touches and title dimming start out in step.
  setSubmitEnabled(*button, false);
  return button;
}

void setSubmitEnabled(kit::ui::Button& button, bool enabled) {
  button.userInteractionEnabled = enabled;
  button.setTitleColor(kit::ui::Color::white(1, enabled ? 1.0 : kDimTitleAlpha));
}

}  // namespace app::account
