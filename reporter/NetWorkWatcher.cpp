/*
 * Combines reachability and the radio access technology into one network status, keeps the last
 * value and posts a notification when it changes. create() connects both sources to
 * phoneNetChange(), which works the status out again and compares it with the kept one. The static
 * queries go through one shared watcher, made at first use, and derive their answers from its
 * status.
 */
#include "reporter/NetWorkWatcher.h"

#include <algorithm>

namespace reporter {

using kit::device::TelephonyNetworkInfo;
using kit::net::ReachabilityMonitor;
using kit::net::ReachabilityStatus;

namespace {

std::mutex gSharedWatcherMutex;
std::shared_ptr<NetWorkWatcher> gSharedWatcher;  // guarded by gSharedWatcherMutex

bool contains(const std::vector<std::string>& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

}  // namespace

NetWorkWatcher::NetWorkWatcher(std::shared_ptr<ReachabilityMonitor> reachability,
                               std::shared_ptr<TelephonyNetworkInfo> telephony)
    : technology2GArray{kit::device::CTRadioAccessTechnologyGPRS, kit::device::CTRadioAccessTechnologyEdge},
      technology3GArray{kit::device::CTRadioAccessTechnologyHSDPA,        kit::device::CTRadioAccessTechnologyWCDMA,
                        kit::device::CTRadioAccessTechnologyHSUPA,        kit::device::CTRadioAccessTechnologyCDMA1x,
                        kit::device::CTRadioAccessTechnologyCDMAEVDORev0, kit::device::CTRadioAccessTechnologyCDMAEVDORevA,
                        kit::device::CTRadioAccessTechnologyCDMAEVDORevB, kit::device::CTRadioAccessTechnologyeHRPD},
      technology4GArray{kit::device::CTRadioAccessTechnologyLTE},
      telephoneNetworkInfo_(std::move(telephony)),
      reachability_(std::move(reachability)) {}

std::shared_ptr<NetWorkWatcher> NetWorkWatcher::create(std::shared_ptr<ReachabilityMonitor> reachability,
                                                       std::shared_ptr<TelephonyNetworkInfo> telephony) {
  std::shared_ptr<NetWorkWatcher> watcher(new NetWorkWatcher(std::move(reachability), std::move(telephony)));
  // The handlers hold the watcher weakly: the watcher owns the monitor, so a strong reference in
  // the monitor's handler would form a cycle and the destructor would not run.
  std::weak_ptr<NetWorkWatcher> weak = watcher;
  // A notification that arrives after the watcher has gone finds nothing to do.
  watcher->radioObserver_ = kit::NotificationCenter::defaultCenter().observe(
      kit::device::kRadioAccessTechnologyDidChange, [weak](const kit::Notification&) {
        if (auto self = weak.lock()) self->phoneNetChange();
      });
  watcher->reachability_->setStatusChangeHandler([weak](ReachabilityStatus) {
    if (auto self = weak.lock()) self->phoneNetChange();
  });
  // Started only once both handlers are in place, so that a change reported straight away has
  // somewhere to go.
  watcher->reachability_->startMonitoring();
  // The starting status is stored without a notification from this line.
  watcher->insideNetWorkStatus_.store(watcher->evaluate());
  return watcher;
}

NetWorkWatcher::~NetWorkWatcher() {
  // The monitor is shared and may outlive the watcher, so it is left without a handler.
  reachability_->setStatusChangeHandler(nullptr);
  reachability_->stopMonitoring();
}

std::shared_ptr<NetWorkWatcher> NetWorkWatcher::sharedInstance() {
  // Held across create(), so that two threads asking first get the same watcher.
  std::lock_guard lock(gSharedWatcherMutex);
  if (!gSharedWatcher) gSharedWatcher = create(ReachabilityMonitor::makeMonitor(), TelephonyNetworkInfo::shared());
  return gSharedWatcher;
}

void NetWorkWatcher::setSharedInstance(std::shared_ptr<NetWorkWatcher> watcher) {
  // Declared before the lock and so destroyed after it: if this was the last reference, the
  // replaced watcher's destructor runs with the mutex released. Setting null makes the next
  // sharedInstance() create a new one.
  std::shared_ptr<NetWorkWatcher> old;
  std::lock_guard lock(gSharedWatcherMutex);
  old = std::exchange(gSharedWatcher, std::move(watcher));
}

int NetWorkWatcher::currentNetWorkStatus() { return sharedInstance()->insideNetWorkStatus(); }
std::string NetWorkWatcher::currentNetWorkStatusString() { return statusString(currentNetWorkStatus()); }
bool NetWorkWatcher::isWifiEnable() { return currentNetWorkStatus() == kNetWorkStatusWifi; }

bool NetWorkWatcher::isNetworkEnable() {
  const int s = currentNetWorkStatus();
  return s != kNetWorkStatusNone && s != kNetWorkStatusUnknown;
}

// 2G and mobile data of an undetermined generation do not count as high speed, though
// isNetworkEnable() is true for both.
bool NetWorkWatcher::isHighSpeedNetwork() {
  const int s = currentNetWorkStatus();
  return s == kNetWorkStatusWifi || s == kNetWorkStatus3G || s == kNetWorkStatus4G;
}

const std::string& NetWorkWatcher::kNetworkDidChangeKey() { return kInsideNetWorkDidChangeKey; }

std::string NetWorkWatcher::statusString(int status) {
  switch (status) {
    case kNetWorkStatusNone: return "none";
    case kNetWorkStatusWifi: return "wifi";
    case kNetWorkStatusWWAN: return "wwan";
    case kNetWorkStatus2G: return "2g";
    case kNetWorkStatus3G: return "3g";
    case kNetWorkStatus4G: return "4g";
    default: return "unknown";
  }
}

// The technology matters only on mobile data: Wi-Fi with LTE present gives Wifi, mobile data with
// LTE gives 4G. A technology that is absent or in none of the lists gives the general WWAN.
int NetWorkWatcher::statusFor(ReachabilityStatus reachability, const std::optional<std::string>& technology) const {
  switch (reachability) {
    case ReachabilityStatus::ReachableViaWiFi: return kNetWorkStatusWifi;
    case ReachabilityStatus::ReachableViaWWAN: break;
    default: return kNetWorkStatusNone;
  }
  if (!technology) return kNetWorkStatusWWAN;
  if (contains(technology2GArray, *technology)) return kNetWorkStatus2G;
  if (contains(technology3GArray, *technology)) return kNetWorkStatus3G;
  if (contains(technology4GArray, *technology)) return kNetWorkStatus4G;
  return kNetWorkStatusWWAN;
}

int NetWorkWatcher::evaluate() const {
  // Right after it started the monitor may not have looked yet: its status
  // now, not "none" for a connected machine.
  return statusFor(reachability_->statusNow(), telephoneNetworkInfo_->currentRadioAccessTechnology());
}

void NetWorkWatcher::phoneNetChange() {
  int status;
  {
    // Evaluating, comparing and storing are one step, since both sources may call at once; when
    // two calls find the same new status, only the first goes on to post.
    std::lock_guard lock(changeMutex_);
    status = evaluate();
    if (status == insideNetWorkStatus_.load()) return;
    insideNetWorkStatus_.store(status);
  }
  // Built from the local status, so the notification describes the change this call stored even if
  // another thread has stored a newer one. Posting happens outside changeMutex_, so an observer
  // that leads back here does not deadlock.
  kit::Value info = kit::Value::object({{"currentStatusEnum", kit::Value(static_cast<unsigned long long>(status))},
                                        {"currentStatusString", statusString(status)}});
  kit::NotificationCenter::defaultCenter().post(kInsideNetWorkDidChangeKey, {}, std::move(info));
}

// Every supported system has the watcher's sources, so the type always comes
// from it.
std::string NetTypeHelper::netType() { return NetWorkWatcher::currentNetWorkStatusString(); }

}  // namespace reporter
