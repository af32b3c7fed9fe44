#include "messaging/transport/ReachabilityManager.h"

#include "messaging/transport/CoreHelper.h"
#include "messaging/transport/KWCoreManager.h"

namespace messaging::transport {

using kit::net::ReachabilityStatus;

ReachabilityManager::ReachabilityManager(Report report, std::shared_ptr<kit::net::ReachabilityMonitor> monitor,
                                         std::string host, int /*port*/)
    : shared_(std::make_shared<Shared>(Shared{std::move(report)})),
      hostReach_(std::move(monitor)),
      host_(std::move(host)) {
  if (!hostReach_) return;
  std::weak_ptr<Shared> weak = shared_;
  hostReach_->setStatusChangeHandler([this, weak](ReachabilityStatus status) {
    if (auto alive = weak.lock(); alive && alive->report) updateInterfaceWithReachability(status);
  });
  hostReach_->startMonitoring();
  updateInterfaceWithReachability(hostReach_->status());
}

ReachabilityManager::~ReachabilityManager() { stop(); }

std::string ReachabilityManager::netStateFor(ReachabilityStatus status) {
  switch (status) {
    case ReachabilityStatus::ReachableViaWiFi:
      return kNetStateWiFi;
    case ReachabilityStatus::ReachableViaWWAN:
      return "WWAN";
    default:
      return "";  // unknown counts as not reachable
  }
}

void ReachabilityManager::updateInterfaceWithReachability(ReachabilityStatus status) {
  const std::string text = netStateFor(status);
  bool changed = false;
  KWCoreManager::sharedInstance()->update([&](KWCoreFields& f) {
    if (f.netState == text) return;  // none differs from every text
    f.netState = text;
    changed = true;
  });
  if (changed && shared_->report) shared_->report(!text.empty());
}

void ReachabilityManager::stop() {
  if (!shared_->report) return;
  shared_->report = nullptr;
  if (hostReach_) {
    hostReach_->setStatusChangeHandler({});
    hostReach_->stopMonitoring();
  }
}

}  // namespace messaging::transport
