#pragma once
// NetWorkWatcher and NetTypeHelper: the network type that usage events carry.
//
// The watcher follows the reachability of the internet connection and the radio
// access technology of the cellular connection, keeps the resulting status
// (none, Wi-Fi, cellular and its generation) and posts "kNetWorkDidChangeKey"
// when it changes. The process has one shared watcher, made on first use with
// its own reachability monitor and the shared telephony information; tests
// install one built on a manual monitor and scripted telephony. The status is
// read as one integer from any thread; re-evaluation may run on any thread (the
// monitor's reports come on the main run loop, the telephony's on the thread
// that changed it) and compares-and-stores under the watcher's lock.
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "kit/device/Telephony.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/net/Reachability.h"

namespace reporter {

// The network status and its text. Unknown is never produced by the rule.
enum NetWorkStatus : int {
  kNetWorkStatusNone = 0,
  kNetWorkStatusWifi = 1,
  kNetWorkStatusWWAN = 2,
  kNetWorkStatus2G = 3,
  kNetWorkStatus3G = 4,
  kNetWorkStatus4G = 5,
  kNetWorkStatusUnknown = 6,
};

class NetWorkWatcher : public std::enable_shared_from_this<NetWorkWatcher> {
 public:
  // Builds a watcher over the given sources, evaluates the status without
  // posting, and starts the monitor.
  static std::shared_ptr<NetWorkWatcher> create(std::shared_ptr<kit::net::ReachabilityMonitor> reachability,
                                                std::shared_ptr<kit::device::TelephonyNetworkInfo> telephony);
  ~NetWorkWatcher();

  // The shared watcher: made on first use with a monitor of its own
  // (ReachabilityMonitor::makeMonitor()) and the shared telephony information.
  static std::shared_ptr<NetWorkWatcher> sharedInstance();
  // Replaces the shared watcher (tests); nullptr makes the next use build one.
  static void setSharedInstance(std::shared_ptr<NetWorkWatcher> watcher);
  static void purgeSharedInstance() { setSharedInstance(nullptr); }

  // ---- Class operations on the shared watcher
  static int currentNetWorkStatus();
  static std::string currentNetWorkStatusString();
  static bool isWifiEnable();
  static bool isNetworkEnable();
  static bool isHighSpeedNetwork();
  static const std::string& kNetworkDidChangeKey();

  // Evaluates the status again and posts the change notification when it
  // differs from the stored one.
  void phoneNetChange();
  int insideNetWorkStatus() const { return insideNetWorkStatus_.load(); }

  // The status text of the table ("none", "wifi", "wwan", "2g", "3g", "4g",
  // "unknown"); "unknown" for a value outside it.
  static std::string statusString(int status);
  // The status rule: the reachability status, refined by the radio technology
  // when the connection is cellular.
  int statusFor(kit::net::ReachabilityStatus reachability, const std::optional<std::string>& technology) const;

  // Name of the change notification; its user information holds
  // "currentStatusEnum" (unsigned) and "currentStatusString".
  static inline const std::string kInsideNetWorkDidChangeKey = "kNetWorkDidChangeKey";

  const std::vector<std::string> technology2GArray;
  const std::vector<std::string> technology3GArray;
  const std::vector<std::string> technology4GArray;

 private:
  NetWorkWatcher(std::shared_ptr<kit::net::ReachabilityMonitor> reachability,
                 std::shared_ptr<kit::device::TelephonyNetworkInfo> telephony);
  int evaluate() const;

  std::shared_ptr<kit::device::TelephonyNetworkInfo> telephoneNetworkInfo_;
  std::shared_ptr<kit::net::ReachabilityMonitor> reachability_;
  std::atomic<int> insideNetWorkStatus_{kNetWorkStatusNone};
  std::mutex changeMutex_;  // the compare-and-store of phoneNetChange()
  kit::ObserverToken radioObserver_;
};

class NetTypeHelper {
 public:
  // The network type text of the current moment.
  static std::string netType();
};

}  // namespace reporter
