#include "app/foundation/AppContext.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "app/foundation/AFServer.h"
#include "kit/crypto/Crypto.h"
#include "kit/foundation/Dispatch.h"
#include "reporter/TRReporter.h"

namespace app {

namespace {
constexpr std::chrono::milliseconds kGlobalWorkGrace{5000};
}  // namespace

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
      keychain_(kit::Keychain::sharedFile()),
      reporter_(reporter::TRReporter::create()) {}

AppContext::~AppContext() {
  // Work handed to the global queue during this launch (page records, share
  // texts) reaches the launch's defaults, settings and reporter: let it finish
  // before they go. Bounded: a request in flight ends by its own time-out.
  if (!kit::waitForGlobalWork(kGlobalWorkGrace))
    std::fprintf(stderr, "a launch ended with work still running off the main thread\n");
}

// The installations of kit::Installed keep the nesting of contexts; the
// reporter's own shared slot follows the top of that stack.
AppContext::ReporterInstall::ReporterInstall(std::shared_ptr<reporter::TRReporter> reporter)
    : reporter_(std::move(reporter)) {
  kit::Installed<reporter::TRReporter>::install(reporter_.get());
  reporter::TRReporter::setSharedInstance(reporter_);
}

AppContext::ReporterInstall::~ReporterInstall() {
  kit::Installed<reporter::TRReporter>::remove(reporter_.get());
  auto* latest = kit::Installed<reporter::TRReporter>::get();
  reporter::TRReporter::setSharedInstance(latest ? latest->shared_from_this() : nullptr);
}

AppContext& AppContext::current() {
  if (auto* installed = kit::Installed<AppContext>::get()) return *installed;
  // Made once, under the language's once-only guard, and never destroyed: code
  // without a launch of its own may reach it until the process ends.
  static AppContext* process = new AppContext();
  return *process;
}

namespace {
constexpr size_t kWechatStateBytes = 16;
}

std::string AppContext::newWechatLoginState() {
  auto bytes = kit::crypto::randomBytes(kWechatStateBytes);
  wechatLoginState_ = bytes ? kit::crypto::toHex(*bytes) : std::string();
  return wechatLoginState_;
}

bool AppContext::takeWechatLoginState(const std::string& state) {
  const bool ok = !wechatLoginState_.empty() && state == wechatLoginState_;
  if (ok) wechatLoginState_.clear();
  return ok;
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
