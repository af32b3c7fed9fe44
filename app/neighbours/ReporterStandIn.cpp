/*
 * Keeps one process-wide list of page views behind one mutex: recording appends, reading copies
 * and clearing empties, each under that lock.
 */
#include "app/neighbours/ReporterStandIn.h"

#include <mutex>

namespace app::neighbours {
namespace {
std::mutex& lock() {
  static std::mutex m;
  return m;
}
std::vector<PageView>& views() {
  static std::vector<PageView> v;
  return v;
}
}  // namespace

void ReporterStandIn::recordPagepathWithuid(std::optional<std::string> uid, std::optional<std::string> appearvc) {
  std::lock_guard<std::mutex> g(lock());
  views().push_back({std::move(uid), std::move(appearvc)});
}

std::vector<PageView> ReporterStandIn::recorded() {
  // The copy is finished before the lock is released, so later records cannot disturb it.
  std::lock_guard<std::mutex> g(lock());
  return views();
}

void ReporterStandIn::clear() {
  std::lock_guard<std::mutex> g(lock());
  views().clear();
}

}  // namespace app::neighbours
