#include "app/foundation/ApiBaseSwitch.h"

#include <algorithm>
#include <cctype>

#include "app/foundation/Singleton.h"
#include "kit/foundation/Settings.h"
#include "kit/foundation/Url.h"
#include "kit/foundation/Value.h"
#include "kit/net/HttpSession.h"

namespace app {

namespace {

bool endsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

std::string hostOf(const std::string& url) {
  auto parsed = kit::Url::parse(url);
  return parsed.ok() ? parsed.value().host : std::string();
}

}  // namespace

std::string ApiBaseSwitch::builtInBase() {
  std::string base = kit::Settings::shared().string(kBaseSetting, "");
  if (base.empty()) return kFallbackBase;
  if (!endsWith(base, "/")) base += "/";
  return base;
}

std::vector<std::string> ApiBaseSwitch::allowedHosts() {
  std::vector<std::string> hosts;
  const auto list = kit::Settings::shared().value(kAllowedHostsSetting);
  if (list.isArray())
    for (const auto& h : list)
      if (h.isString() && !h.asString().empty()) hosts.push_back(lower(h.asString()));
  return hosts;
}

bool ApiBaseSwitch::isAllowedUrl(const std::string& url) {
  auto parsed = kit::Url::parse(url);
  if (!parsed.ok()) return false;
  const auto& u = parsed.value();
  // A user part could dress another host up as ours ("http://ours@theirs/").
  if ((u.scheme != "http" && u.scheme != "https") || u.host.empty() || !u.user.empty()) return false;
  // The base in use is the built-in one or one the switch took from the list.
  if (u.host == hostOf(builtInBase()) || u.host == hostOf(Singleton::shareSingleton().requestHttpURL)) return true;
  const auto hosts = allowedHosts();
  return std::find(hosts.begin(), hosts.end(), u.host) != hosts.end();
}

std::string ApiBaseSwitch::decide(const kit::net::HttpResult& result) {
  const std::string builtIn = builtInBase();
  if (!result.ok() || result.response.body.empty()) return builtIn;
  auto reply = kit::Value::parseJson(result.response.body);
  if (!reply.ok() || !reply.value().isObject()) return builtIn;
  const auto& r = reply.value();
  if (r["code"].textOr("") != "1" || !r["data"].isString()) return builtIn;
  const std::string data = r["data"].string();
  if (endsWith(data, ".com")) return builtIn;
  // The page is plain HTTP: only a base on our own hosts may replace ours.
  if (!isAllowedUrl(data)) return builtIn;
  return data;
}

void ApiBaseSwitch::start(Completion completion) {
  completion_ = std::move(completion);
  std::weak_ptr<ApiBaseSwitch> weak = weak_from_this();  // expired: the launch was abandoned
  const std::string page = kit::Settings::shared().string(kSwitchUrlSetting, "");
  if (page.empty()) {
    kit::RunLoop::main().post([weak] {
      if (auto self = weak.lock()) self->finish(builtInBase());
    });
    return;
  }
  // The deadline runs on the kit clock so that the launch never waits longer
  // than the switch's time-out, whatever the transfer does.
  deadline_ = kit::RunLoop::main().postAfter(kSwitchTimeout, [weak] {
    if (auto self = weak.lock()) {
      self->deadline_ = 0;
      if (self->request_) kit::net::HttpSession::cancel(self->request_);
      self->finish(builtInBase());
    }
  });
  kit::net::SessionConfig config;
  config.timeout = kSwitchTimeout;
  kit::net::HttpSession session(config);
  request_ = session.get(page, {}, [weak](const kit::net::HttpResult& result) {
    if (auto self = weak.lock()) {
      self->request_ = 0;
      self->finish(decide(result));
    }
  });
}

void ApiBaseSwitch::finish(const std::string& base) {
  if (done_) return;
  done_ = true;
  if (deadline_) kit::RunLoop::main().cancel(deadline_);
  deadline_ = 0;
  auto completion = std::move(completion_);
  if (completion) completion(base);
}

}  // namespace app
