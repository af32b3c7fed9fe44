/*
 * Holds one process-wide state and announces its changes around the store: observers of a leaving
 * notification still read the old state, those of an entering one the new. Background to Active,
 * for example, posts kWillEnterForeground, stores, then posts kDidBecomeActive.
 */
#include "kit/foundation/AppState.h"

#include <atomic>
#include <mutex>

#include "kit/foundation/NotificationCenter.h"

namespace kit {

namespace {
// Atomic, so state() needs no lock even while a change is being announced.
std::atomic<ApplicationState> gState{ApplicationState::Active};
std::recursive_mutex gChangeMutex;  // one change (and its notifications) at a time; observers may change it again
}  // namespace

ApplicationState AppState::state() { return gState.load(); }

void AppState::setState(ApplicationState s) {
  std::lock_guard lock(gChangeMutex);
  const ApplicationState old = gState.load();
  if (old == s) return;
  auto& center = NotificationCenter::defaultCenter();
  if (old == ApplicationState::Active) center.post(kWillResignActive);
  if (old == ApplicationState::Background) center.post(kWillEnterForeground);
  gState.store(s);
  if (s == ApplicationState::Background) center.post(kDidEnterBackground);
  if (s == ApplicationState::Active) center.post(kDidBecomeActive);
}

}  // namespace kit
