#pragma once
// ReachabilityManager: watches whether the gateway can be reached and over
// what, keeps the network kind text ("WiFi", "WWAN" or empty) in
// KWCoreManager's netState, and tells its owner (the session manager) when
// that text changes: true for a reachable kind, false for none. It reports
// once at creation, then only on a change of the text.
//
// Owned by the session manager; the monitor is shared with whoever made it.
// The monitor reports on the main run loop, so the owner's callback runs
// there, while stop() comes from the owner's teardown on another thread. The
// monitor's handler therefore holds only the shared block, never the manager:
// a report and stop() take the block's lock in turn, so once stop() (or
// destruction) has returned, no report is running and none follows.
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "kit/net/Reachability.h"

namespace messaging::transport {

class ReachabilityManager {
 public:
  using Report = std::function<void(bool reachable)>;
  // `host` is the gateway host the monitor watches (the system monitor looks
  // at the routes, so the name only documents intent); the port is unused.
  ReachabilityManager(Report report, std::shared_ptr<kit::net::ReachabilityMonitor> monitor, std::string host,
                      int port);
  ~ReachabilityManager();

  // The network kind text of a monitor status ("" when not reachable).
  static std::string netStateFor(kit::net::ReachabilityStatus status);

  void updateInterfaceWithReachability(kit::net::ReachabilityStatus status);
  void stop();

 private:
  struct Shared {
    std::mutex mutex;  // held by a report and by stop()
    Report report;     // emptied by stop()
    void update(kit::net::ReachabilityStatus status);  // with the lock held
  };
  std::shared_ptr<Shared> shared_;  // the monitor's handler holds it weakly
  std::shared_ptr<kit::net::ReachabilityMonitor> hostReach_;
  std::string host_;
};

}  // namespace messaging::transport
