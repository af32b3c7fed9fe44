#include "app/foundation/AppContext.h"

#include <cstdio>
#include <cstdlib>

#include "app/foundation/AFServer.h"

namespace app {

std::shared_ptr<kit::Settings> AppContext::settingsFromEnvironment() {
  auto settings = std::make_shared<kit::Settings>();
  if (std::string err = settings->load(kit::Settings::defaultPath()); !err.empty())
    std::fprintf(stderr, "settings: %s\n", err.c_str());
  const char* overlay = std::getenv("VT_SETTINGS");
  if (overlay && *overlay) {
    if (std::string err = settings->overlay(overlay); !err.empty()) std::fprintf(stderr, "settings: %s\n", err.c_str());
  }
  return settings;
}

AppContext::AppContext() : AppContext(settingsFromEnvironment()) {}

AppContext::AppContext(std::shared_ptr<kit::Settings> settings)
    : settings_(std::move(settings)),
      userDefaults_(kit::UserDefaults::standardFile()),
      keychain_(kit::Keychain::sharedFile()) {}

AppContext::~AppContext() = default;

AppContext& AppContext::current() {
  if (auto* installed = kit::Installed<AppContext>::get()) return *installed;
  // Made once, under the language's once-only guard, and never destroyed: code
  // without a launch of its own may reach it until the process ends.
  static AppContext* process = new AppContext();
  return *process;
}

const kit::net::HttpSession& AppContext::apiClient() {
  std::lock_guard lock(clientMutex_);
  if (!apiClient_) {
    kit::net::SessionConfig config;
    config.baseUrl = singleton_.requestHttpURL + "api_v6/";
    config.timeout = AFServer::timeout();
    apiClient_ = std::make_unique<kit::net::HttpSession>(std::move(config));
  }
  return *apiClient_;
}

}  // namespace app
