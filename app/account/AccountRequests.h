#pragma once
// What the account screens share: the requests to the user and common services
// with the reply handed to a member of the screen while it lives, the green
// submit button of the login, registration and password screens, and the
// delays and colours the screens repeat. Header-only; main thread only.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/foundation/AFServer.h"
#include "kit/foundation/Intent.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Value.h"
#include "kit/net/HttpSession.h"
#include "kit/ui/AnimatedLoginButton.h"
#include "kit/ui/Color.h"
#include "kit/ui/TableView.h"

namespace app::account {

inline const std::string kUserApi = "user_api.php";
inline const std::string kCommonApi = "common_api.php";
inline const kit::ui::Color kBrandGreen = kit::ui::Color::rgb(30, 180, 130);
inline const kit::ui::Color kListGrey = kit::ui::Color::rgb(245, 245, 245);
inline const std::string kNetworkErrorTip = "网络错误,请检查网络连接";
constexpr double kDimTitleAlpha = 0.4;
constexpr double kSubmitCorner = 20;

// The reply envelope's code as text ("1" is success); empty for no envelope.
inline std::string codeOf(const kit::Value& envelope) { return envelope["code"].textOr(""); }
inline bool succeeded(const kit::Value& envelope) { return codeOf(envelope) == "1"; }
// The screen height the layouts scale by: a 480-point screen counts as 568.
double layoutHeight();
// A plain list under the 64-point bar down to the screen's foot: grey, no
// separators, an empty footer, the screen as its data source and delegate.
std::shared_ptr<kit::ui::TableView> makeListTable(kit::ui::TableViewDataSource* dataSource,
                                                  kit::ui::TableViewDelegate* delegate);
// The integer value of a profile text (absent or not a number: 0).
inline int64_t number(const std::string& text) { return kit::Value(text).intOr(0); }

// POSTs the fields to the service; the reply (kit null for a body that is not
// JSON) goes to onReply, a failure to onFail, each only while the screen lives.
template <class Screen>
void post(Screen& screen, const std::string& service, const kit::net::Fields& fields,
          void (Screen::*onReply)(const kit::Value&), void (Screen::*onFail)() = nullptr) {
  std::weak_ptr<Screen> weak = screen.template sharedAs<Screen>();  // expired: the screen has gone
  AFServer::registerUserWithUrl(
      service, fields,
      [weak, onReply](const std::optional<kit::Value>& reply) {
        if (auto self = weak.lock()) ((*self).*onReply)(reply ? *reply : kit::Value::null());
      },
      [weak, onFail](const auto&) {
        if (auto self = weak.lock(); self && onFail) ((*self).*onFail)();
      });
}

// Runs the member after the delay on the main loop, while the screen lives.
// The step completes what the act under way set out to do (the screen goes
// back after its save, a button springs back after its tip): it is carried
// into that act, so its control takes no second tap until it has run.
template <class Screen>
void later(Screen& screen, std::chrono::milliseconds delay, void (Screen::*step)()) {
  std::weak_ptr<Screen> weak = screen.template sharedAs<Screen>();  // expired: nothing to do
  kit::RunLoop::main().postAfter(delay, kit::Intent::carry([weak, step] {
    if (auto self = weak.lock()) ((*self).*step)();
  }));
}

// Outside accounts a user logs in with or links.
enum class OutsideService { QQ, Weibo, WeChat };
// What a tap on a service's login or linking control says when the application
// has no key for that service (as the shares say "分享未配置"); empty when the
// service is configured. Keys have no value in our repository, so a build
// without them answers the user instead of starting a login that cannot end.
std::string outsideServiceNotConfigured(OutsideService service);

// The Weibo authorisation that logging in and linking an account both start:
// the purpose "gotoUnionLogin" (so the Weibo return is taken as a login), the
// application's redirect address and the request's fixed user information.
void sendWeiboAuthorizeRequest();

// The Weibo profile of the account that SinaLoginSuccess announced (its object
// holds `accessToken` and `userID`): done gets nothing when the request failed
// or is not configured, else the reply (kit null when it is not JSON).
void fetchWeiboProfile(const kit::Value& loginNotice, std::function<void(const std::optional<kit::Value>&)> done);

// The green, rounded submit button, dim and untouchable until enabled.
std::shared_ptr<kit::ui::AnimatedLoginButton> makeSubmitButton(const kit::ui::Rect& frame, const std::string& title);
// Touches on with a white title, or off with the title at alpha 0.4.
void setSubmitEnabled(kit::ui::Button& button, bool enabled);

}  // namespace app::account
