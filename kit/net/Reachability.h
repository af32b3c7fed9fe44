#pragma once
// Reachability: whether the network can be reached, and how.
//
// A monitor reports Unknown until its first look at the system, then one of
// NotReachable, ReachableViaWWAN (a cellular link) or ReachableViaWiFi (any
// other link: Wi-Fi, and on a desktop also a wired network). Changes reach the
// status handler on the main run loop, only when the status differs from the
// last one reported. The system monitor watches the Linux routing table (a
// default route over an interface that is up) through a netlink socket on a
// thread of its own; the manual monitor is set by hand, for tests and for
// machines whose only peers are on loopback. The process has one shared monitor
// (sharedMonitor()), which a test or the application's start-up may replace.
// All members may be called from any thread.
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace kit::net {

enum class ReachabilityStatus { Unknown, NotReachable, ReachableViaWWAN, ReachableViaWiFi };

const char* describe(ReachabilityStatus status);

class ReachabilityMonitor {
 public:
  using Handler = std::function<void(ReachabilityStatus)>;

  virtual ~ReachabilityMonitor() = default;

  virtual void startMonitoring() = 0;
  virtual void stopMonitoring() = 0;

  ReachabilityStatus status() const;
  // The status at this moment: status(), or, for a monitor that has not
  // looked at the system yet (a system monitor right after it started), its
  // look taken at once, so a listener made now starts from the truth.
  virtual ReachabilityStatus statusNow() const { return status(); }
  bool isReachable() const;
  // Called on the main run loop with every change of status (also the first
  // report after start). Replaces the previous handler.
  void setStatusChangeHandler(Handler handler);

  // The process-wide monitor: the one installed by setShared(), else one of
  // makeMonitor(): a SystemReachabilityMonitor (or, when the setting
  // "net.reachability" is "reachable", a manual one that reports
  // ReachableViaWiFi once started).
  static std::shared_ptr<ReachabilityMonitor> sharedMonitor();
  static void setShared(std::shared_ptr<ReachabilityMonitor> monitor);
  // A new monitor of the kind sharedMonitor() makes, for a listener that
  // needs one of its own (a monitor has one handler).
  static std::shared_ptr<ReachabilityMonitor> makeMonitor();

 protected:
  // Records a new status and, when it differs from the last, posts the handler.
  void report(ReachabilityStatus status);

 private:
  mutable std::mutex mutex_;
  ReachabilityStatus status_ = ReachabilityStatus::Unknown;
  std::shared_ptr<Handler> handler_;
};

// Set by hand.
class ManualReachabilityMonitor final : public ReachabilityMonitor {
 public:
  // `onStart`: the status reported when monitoring starts (Unknown: none).
  explicit ManualReachabilityMonitor(ReachabilityStatus onStart = ReachabilityStatus::Unknown)
      : onStart_(onStart) {}
  void startMonitoring() override;
  void stopMonitoring() override {}
  void setStatus(ReachabilityStatus status) { report(status); }

 private:
  ReachabilityStatus onStart_;
};

// Watches the routing table of this Linux machine.
class SystemReachabilityMonitor final : public ReachabilityMonitor {
 public:
  SystemReachabilityMonitor();
  ~SystemReachabilityMonitor() override;
  void startMonitoring() override;
  void stopMonitoring() override;
  ReachabilityStatus statusNow() const override;

  // What the system says now (reads /proc/net/route, /proc/net/ipv6_route and
  // /sys/class/net).
  static ReachabilityStatus currentStatus();

 private:
  void watch();

  std::mutex threadMutex_;
  std::thread thread_;
  int stopFd_ = -1;  // eventfd that ends the watch
};

// ---- The decision, apart from the system files (tests feed it text)

struct LinkInfo {
  bool up = false;        // operstate "up" (or "unknown", as for tunnels)
  bool wireless = false;  // an 802.11 interface
  bool cellular = false;  // a mobile broadband interface
};

// The status implied by the IPv4 and IPv6 routing tables (the text of
// /proc/net/route and /proc/net/ipv6_route) and the links they name.
ReachabilityStatus statusFromRoutes(std::string_view ipv4Routes, std::string_view ipv6Routes,
                                    const std::function<LinkInfo(const std::string&)>& link);

}  // namespace kit::net
