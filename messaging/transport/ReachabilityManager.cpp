/*
 * Turns the monitor's network status into a text kept in the shared core fields, and reports
 * reachable or not when that text changes. The monitor's handler and the constructor's first
 * reading both go through Shared::update under one mutex, so reports come one at a time. Once
 * stopping clears the report, later updates do nothing.
 */
#include "messaging/transport/ReachabilityManager.h"

#include "messaging/transport/CoreHelper.h"
#include "messaging/transport/KWCoreManager.h"

namespace messaging::transport {

using kit::net::ReachabilityStatus;

ReachabilityManager::ReachabilityManager(Report report, std::shared_ptr<kit::net::ReachabilityMonitor> monitor,
                                         std::string host, int /*port*/)
    : shared_(std::make_shared<Shared>()),
      hostReach_(std::move(monitor)),
      host_(std::move(host)) {
  shared_->report = std::move(report);
  if (!hostReach_) return;
  // Held weakly, so a handler the monitor still has does not keep the shared state alive.
  std::weak_ptr<Shared> weak = shared_;
  hostReach_->setStatusChangeHandler([weak](ReachabilityStatus status) {
    auto alive = weak.lock();
    if (!alive) return;
    std::lock_guard lock(alive->mutex);
    alive->update(status);
  });
  hostReach_->startMonitoring();
  // The first state is reported now, from what the monitor sees at once.
  updateInterfaceWithReachability(hostReach_->statusNow());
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
  std::lock_guard lock(shared_->mutex);
  shared_->update(status);
}

void ReachabilityManager::Shared::update(ReachabilityStatus status) {
  if (!report) return;  // stopped
  const std::string text = netStateFor(status);
  bool changed = false;
  // Compared with the shared field, not a value of this manager's own: WiFi to WWAN reports true
  // again, a repeated WiFi nothing.
  KWCoreManager::sharedInstance()->update([&](KWCoreFields& f) {
    if (f.netState == text) return;  // none differs from every text
    f.netState = text;
    changed = true;
  });
  // Under the lock: stop() waits for a report under way.
  if (changed) report(!text.empty());
}

void ReachabilityManager::stop() {
  {
    std::lock_guard lock(shared_->mutex);
    // A second call, such as the destructor's after an explicit stop, ends here.
    if (!shared_->report) return;
    shared_->report = nullptr;
  }
  // The mutex is free by now, so a handler waiting for it can finish while the monitor stops.
  if (hostReach_) {
    hostReach_->setStatusChangeHandler({});
    hostReach_->stopMonitoring();
  }
}

}  // namespace messaging::transport
