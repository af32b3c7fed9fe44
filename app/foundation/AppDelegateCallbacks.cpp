// The application delegate's URL callbacks: returns from the WeChat, QQ, Weibo
// and Alipay applications go to the kit (or the wallet) they belong to, and the
// kits' login responses become the notifications the login screens observe.
#include <cctype>
#include <cstdio>

#include "app/foundation/AFServer.h"
#include "app/foundation/AppContext.h"
#include "app/foundation/AppDelegate.h"
#include "app/foundation/Singleton.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/Settings.h"
#include "kit/services/SocialShare.h"
#include "kit/services/TencentOAuth.h"
#include "wallet/core/QvoPaySDK.h"
#include "wallet/core/QvoPaySingleton.h"

namespace app {

namespace {

const std::string kSinaLoginSuccess = "SinaLoginSuccess";
const std::string kWechatLoginSuccess = "WechatLoginSuccess";
const std::string kWechatSecretSetting = "services.wechat.app_secret";
const std::string kWechatApiBaseSetting = "services.wechat.api_base";

std::string settingText(const std::string& key) { return kit::Settings::shared().string(key, ""); }

bool sameIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// Scheme and host as they stand in the URL text (a host such as
// "platformId=wechat" is not a valid host name, so no URL parser is asked).
struct SchemeAndHost {
  std::string scheme, host;
};

SchemeAndHost split(const std::string& url) {
  SchemeAndHost out;
  const auto colon = url.find(':');
  if (colon == std::string::npos) return out;
  out.scheme = url.substr(0, colon);
  if (url.compare(colon, 3, "://") != 0) return out;
  const auto start = colon + 3;
  const auto end = url.find_first_of("/?#", start);
  out.host = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
  return out;
}

// "QQ" followed by the QQ id as 8 upper-case hexadecimal digits.
std::string qqHexScheme(const std::string& qqId) {
  try {
    size_t used = 0;
    const unsigned long long id = std::stoull(qqId, &used);
    if (used != qqId.size()) return {};
    char buf[32];
    std::snprintf(buf, sizeof buf, "QQ%08llX", id);
    return buf;
  } catch (...) {
    return {};
  }
}

// A WeChat open-API reply that carries an error (`errcode` other than 0).
bool isWechatError(const std::optional<kit::Value>& reply) {
  if (!reply || !reply->isObject()) return true;
  const auto* code = reply->find("errcode");
  return code && code->intOr(-1) != 0;
}

}  // namespace

std::string AppDelegate::ownScheme() {
  return kit::Settings::shared().string(kUrlSchemeSetting, kDefaultUrlScheme);
}

bool AppDelegate::openURL(kit::ui::Application*, const std::string& url, const std::string&, const kit::Value&) {
  using namespace kit::services;
  const auto [scheme, host] = split(url);
  const std::string qqId = settingText("services.qq.app_id");
  const std::string wechatId = settingText("services.wechat.app_id");
  const std::string weiboKey = settingText("services.weibo.app_key");
  auto is = [&scheme = scheme](const std::string& id, const std::string& expected) {
    return !id.empty() && sameIgnoringCase(scheme, expected);
  };

  if (is(qqId, "tencent" + qqId)) return TencentOAuth::shared().HandleOpenURL(url);
  if (is(qqId, qqHexScheme(qqId))) return SocialShare::shared().handleOpenURL(url);
  const bool fromWechat = is(wechatId, wechatId);
  if (fromWechat && host == "platformId=wechat") return SocialShare::shared().handleOpenURL(url);
  if (fromWechat && (host == "oauth" || host == "pay")) return WXApi::shared().handleOpenURL(url, this);
  if (is(weiboKey, "wb" + weiboKey)) {
    const std::string& purpose = Singleton::shareSingleton().purpose;
    if (purpose == "gotoUnionLogin") return WeiboSDK::shared().handleOpenURL(url, this);
    if (purpose == "gotoShare") return SocialShare::shared().handleOpenURL(url);
  }

  // Payment returns. Only our own scheme may carry an Alipay return, so that
  // another application cannot make the wallet act on a forged one; a WeChat Pay
  // return is taken only from the WeChat scheme (handled above).
  if (sameIgnoringCase(scheme, ownScheme()) && (host == "safepay" || host == "platformapi")) {
    wallet::QvoPaySDK::defaultService().handleOpenURL(url, wallet::QvoPaySingleton::sharedQvoPaySingleton().payMode);
  }
  return true;
}

void AppDelegate::didReceiveWeiboRequest(const kit::services::WBBaseRequest&) {}

void AppDelegate::didReceiveWeiboResponse(const kit::services::WBBaseResponse& response) {
  auto* auth = dynamic_cast<const kit::services::WBAuthorizeResponse*>(&response);
  if (!auth) return;  // shares are reported by the sharing kit itself
  if (!auth->accessToken || auth->accessToken->empty()) return;
  // Without the Weibo user id the server cannot log the account in.
  if (!auth->userID || auth->userID->empty()) return;
  kit::NotificationCenter::defaultCenter().post(
      kSinaLoginSuccess, kit::Value::object({{"accessToken", *auth->accessToken}, {"userID", *auth->userID}}));
}

void AppDelegate::onReq(const kit::services::BaseReq&) {}

void AppDelegate::onResp(const kit::services::BaseResp& resp) {
  if (auto* auth = dynamic_cast<const kit::services::SendAuthResp*>(&resp)) {
    // Only the return of the login this launch asked for, carrying its state.
    if (auth->errCode == kit::services::WXSuccess && AppContext::current().takeWechatLoginState(auth->state))
      exchangeWechatCode(auth->code);
    return;
  }
  if (auto* pay = dynamic_cast<const kit::services::PayResp*>(&resp)) {
    // Whatever the outcome, the wallet asks the server for the order's state;
    // WeChat's own word tells it whether a payment not yet reported there may
    // have been made.
    wallet::QvoPaySDK::defaultService().returnWXPayResult({}, pay->errCode);
  }
}

// The login code becomes an access token and then the user's information. The
// application secret is configuration, never part of the client: without it
// (or without the open API's address) the exchange does not start and the login
// screen keeps waiting, as for a failed request. Both requests run without
// blocking the main thread; a reply with an error posts nothing.
void AppDelegate::exchangeWechatCode(const std::string& code) {
  const std::string appId = settingText("services.wechat.app_id");
  const std::string secret = settingText(kWechatSecretSetting);
  std::string base = settingText(kWechatApiBaseSetting);
  if (appId.empty() || secret.empty() || base.empty() || code.empty()) return;
  if (base.back() != '/') base += "/";
  AFServer::GET(
      base + "sns/oauth2/access_token",
      {{"appid", appId}, {"secret", secret}, {"code", code}, {"grant_type", "authorization_code"}},
      [base](const std::optional<kit::Value>& token) {
        if (isWechatError(token)) return;
        const std::string accessToken = (*token)["access_token"].textOr("");
        const std::string openid = (*token)["openid"].textOr("");
        if (accessToken.empty() || openid.empty()) return;
        AFServer::GET(
            base + "sns/userinfo", {{"access_token", accessToken}, {"openid", openid}},
            [](const std::optional<kit::Value>& info) {
              if (isWechatError(info) || (*info)["openid"].textOr("").empty()) return;
              kit::NotificationCenter::defaultCenter().post(kWechatLoginSuccess, *info);
            },
            nullptr);
      },
      nullptr);
}

}  // namespace app
