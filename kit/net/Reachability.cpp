/*
 * Decides whether this Linux machine has a usable default route and over what kind of link, and
 * tells a listener on the main run loop when the answer changes. The decision is a plain function
 * over the text of the two routing tables and a link lookup; the system monitor feeds it from
 * /proc and /sys on its own thread, which wakes on a netlink event, a five-second time-out or the
 * stop eventfd. Each look ends in report(), which keeps the last status under a mutex and drops
 * repeats.
 */
#include "kit/net/Reachability.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <vector>

#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Settings.h"

namespace kit::net {

namespace {

// Route flags of the kernel's tables.
constexpr unsigned long kRouteUp = 0x0001;
constexpr unsigned long kRouteReject = 0x0200;
// How often the system monitor looks again when no netlink event comes (also
// the only way when netlink is not available).
constexpr int kRecheckMs = 5000;

std::string readFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool fileExists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// Splits the text into lines and each line at runs of blanks or tabs. Blank lines leave no row, so
// row[0] exists in each one.
std::vector<std::vector<std::string>> rows(std::string_view text) {
  std::vector<std::vector<std::string>> out;
  std::istringstream in{std::string(text)};
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::vector<std::string> row;
    for (std::string w; words >> w;) row.push_back(w);
    if (!row.empty()) out.push_back(std::move(row));
  }
  return out;
}

// Text that is not hex, or that overflows, gives 0; with the up bit missing, such a route is
// skipped rather than trusted.
unsigned long hexNumber(const std::string& s) {
  try {
    return std::stoul(s, nullptr, 16);
  } catch (...) {
    return 0;
  }
}

bool allZero(const std::string& s) { return s.find_first_not_of('0') == std::string::npos; }

bool startsWith(const std::string& s, std::string_view prefix) { return s.rfind(prefix, 0) == 0; }

LinkInfo systemLink(const std::string& name) {
  LinkInfo info;
  // The name becomes one path component below, so a slash or a dot name would lead out of the
  // directory. The answer is then a default LinkInfo, which counts as down.
  if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") return info;
  const std::string dir = "/sys/class/net/" + name;
  std::string state = readFile(dir + "/operstate");
  // Turns "up\n" into "up". A file that cannot be read gives an empty state, hence a link that is
  // down.
  state = state.substr(0, state.find('\n'));
  info.up = state == "up" || state == "unknown";
  info.wireless = fileExists(dir + "/wireless") || fileExists(dir + "/phy80211");
  info.cellular = readFile(dir + "/uevent").find("DEVTYPE=wwan") != std::string::npos ||
                  startsWith(name, "wwan") || startsWith(name, "wwp") ||
                  startsWith(name, "rmnet") || startsWith(name, "ppp");
  return info;
}

}  // namespace

const char* describe(ReachabilityStatus status) {
  switch (status) {
    case ReachabilityStatus::Unknown: return "Unknown";
    case ReachabilityStatus::NotReachable: return "NotReachable";
    case ReachabilityStatus::ReachableViaWWAN: return "ReachableViaWWAN";
    case ReachabilityStatus::ReachableViaWiFi: return "ReachableViaWiFi";
  }
  return "Unknown";
}

ReachabilityStatus statusFromRoutes(std::string_view ipv4Routes, std::string_view ipv6Routes,
                                    const std::function<LinkInfo(const std::string&)>& link) {
  std::vector<std::string> interfaces;
  // IPv4: Iface Destination Gateway Flags RefCnt Use Metric Mask ...
  for (const auto& row : rows(ipv4Routes)) {
    if (row.size() < 8 || row[0] == "Iface") continue;
    const unsigned long flags = hexNumber(row[3]);
    // A default route has destination and mask both zero. Flags 0003 pass (up, not reject); 0201
    // are refused because the reject bit is set.
    if (allZero(row[1]) && allZero(row[7]) && (flags & kRouteUp) && !(flags & kRouteReject))
      interfaces.push_back(row[0]);
  }
  // IPv6: dest prefix src prefix nexthop metric refcnt use flags iface
  for (const auto& row : rows(ipv6Routes)) {
    if (row.size() < 10) continue;
    const unsigned long flags = hexNumber(row[8]);
    if (allZero(row[0]) && allZero(row[1]) && (flags & kRouteUp) && !(flags & kRouteReject) &&
        row[9] != "lo")
      interfaces.push_back(row[9]);
  }
  bool cellular = false;
  for (const auto& name : interfaces) {
    const LinkInfo info = link(name);
    if (!info.up) continue;
    // One non-cellular link that is up settles it, whatever the order: rmnet0 followed by wlan0,
    // both up, gives ReachableViaWiFi. A cellular link is only remembered until the list ends.
    if (!info.cellular) return ReachabilityStatus::ReachableViaWiFi;
    cellular = true;
  }
  return cellular ? ReachabilityStatus::ReachableViaWWAN : ReachabilityStatus::NotReachable;
}

// ---- ReachabilityMonitor

ReachabilityStatus ReachabilityMonitor::status() const {
  std::lock_guard lock(mutex_);
  return status_;
}

bool ReachabilityMonitor::isReachable() const {
  const auto s = status();
  return s == ReachabilityStatus::ReachableViaWiFi || s == ReachabilityStatus::ReachableViaWWAN;
}

void ReachabilityMonitor::setStatusChangeHandler(Handler handler) {
  std::lock_guard lock(mutex_);
  // Shared ownership lets a call already posted keep its handler when another replaces it. An
  // empty function is stored as null, which report() tests.
  handler_ = handler ? std::make_shared<Handler>(std::move(handler)) : nullptr;
}

void ReachabilityMonitor::report(ReachabilityStatus status) {
  std::shared_ptr<Handler> handler;
  {
    std::lock_guard lock(mutex_);
    if (status == status_) return;
    status_ = status;
    handler = handler_;
  }
  // Posted after the lock is released, and without capturing this: the handler may call status(),
  // and the monitor may be gone when it runs.
  if (handler) kit::RunLoop::main().post([handler, status] { (*handler)(status); });
}

namespace {
std::mutex gSharedMutex;
std::shared_ptr<ReachabilityMonitor> gShared;
}  // namespace

std::shared_ptr<ReachabilityMonitor> ReachabilityMonitor::sharedMonitor() {
  std::lock_guard lock(gSharedMutex);
  // Made under the lock, so that two first callers get the same monitor. It is not started here.
  if (!gShared) gShared = makeMonitor();
  return gShared;
}

std::shared_ptr<ReachabilityMonitor> ReachabilityMonitor::makeMonitor() {
  if (kit::Settings::shared().string("net.reachability", "system") == "reachable")
    return std::make_shared<ManualReachabilityMonitor>(ReachabilityStatus::ReachableViaWiFi);
  return std::make_shared<SystemReachabilityMonitor>();
}

void ReachabilityMonitor::setShared(std::shared_ptr<ReachabilityMonitor> monitor) {
  std::lock_guard lock(gSharedMutex);
  gShared = std::move(monitor);
}

void ManualReachabilityMonitor::startMonitoring() {
  if (onStart_ != ReachabilityStatus::Unknown) report(onStart_);
}

// ---- SystemReachabilityMonitor

SystemReachabilityMonitor::SystemReachabilityMonitor() = default;

// The thread uses this object, so it must be joined before the members go.
SystemReachabilityMonitor::~SystemReachabilityMonitor() { stopMonitoring(); }

ReachabilityStatus SystemReachabilityMonitor::currentStatus() {
  return statusFromRoutes(readFile("/proc/net/route"), readFile("/proc/net/ipv6_route"),
                          systemLink);
}

ReachabilityStatus SystemReachabilityMonitor::statusNow() const {
  // Fills the gap between the start and the thread's first report. The look is not recorded, so
  // that first report still reaches the handler.
  const ReachabilityStatus seen = status();
  return seen == ReachabilityStatus::Unknown ? currentStatus() : seen;
}

void SystemReachabilityMonitor::startMonitoring() {
  std::lock_guard lock(threadMutex_);
  if (thread_.joinable()) return;
  // Created before the thread, since watch() reads stopFd_ without taking the lock.
  stopFd_ = eventfd(0, EFD_CLOEXEC);
  thread_ = std::thread([this] { watch(); });
}

void SystemReachabilityMonitor::stopMonitoring() {
  std::lock_guard lock(threadMutex_);
  if (!thread_.joinable()) return;
  const uint64_t one = 1;
  if (stopFd_ >= 0) (void)!write(stopFd_, &one, sizeof one);
  // The descriptor is closed only after the join, because the thread polls it until then. watch()
  // never takes threadMutex_, so joining under it cannot deadlock.
  thread_.join();
  if (stopFd_ >= 0) close(stopFd_);
  stopFd_ = -1;
}

void SystemReachabilityMonitor::watch() {
  int nl = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
  if (nl >= 0) {
    sockaddr_nl addr{};
    addr.nl_family = AF_NETLINK;
    addr.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE;
    if (bind(nl, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      close(nl);
      nl = -1;
    }
  }
  // Looks after the socket is bound, so a change during the look is queued there and wakes the
  // poll.
  report(currentStatus());
  for (;;) {
    pollfd fds[2] = {{stopFd_, POLLIN, 0}, {nl, POLLIN, 0}};
    const int n = poll(fds, nl >= 0 ? 2 : 1, kRecheckMs);
    if (n > 0 && (fds[0].revents & POLLIN)) break;
    // Without an eventfd nothing could end the loop, so it stops after one wait and the join can
    // return.
    if (stopFd_ < 0) break;
    if (nl >= 0 && (fds[1].revents & POLLIN)) {
      char buffer[8192];
      // The messages are not parsed, only drained, so a burst leads to one look. The socket is
      // non-blocking, which is what ends this loop.
      while (recv(nl, buffer, sizeof buffer, 0) > 0) {
      }
    }
    report(currentStatus());
  }
  if (nl >= 0) close(nl);
}

}  // namespace kit::net
