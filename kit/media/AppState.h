#pragma once
// AppState: whether the application is in the foreground.
//
// The video view stops drawing while the application is in the background, as a
// phone's GL surface may not be touched then. The flag is process-wide and may be
// read and written from any thread. It lives here until the foundation kit offers
// its own application-state flag; the application sets it from its life-cycle
// notifications.
#include <atomic>

namespace kit::media {

class AppState {
 public:
  static bool isBackground() { return background().load(std::memory_order_relaxed); }
  static void setBackground(bool value) { background().store(value, std::memory_order_relaxed); }

 private:
  static std::atomic<bool>& background() {
    static std::atomic<bool> flag{false};
    return flag;
  }
};

}  // namespace kit::media
