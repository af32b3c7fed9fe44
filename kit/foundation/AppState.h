#pragma once
// AppState: whether the application is active, inactive or in the background.
//
// The application's life cycle sets the state; kit/ui, kit/media and the screens
// read it (the video view stops drawing in the background). A change posts the
// matching notification on the default centre, on the thread that made the
// change (the main thread in the application). Reading is safe from any thread.
#include <string>

namespace kit {

enum class ApplicationState { Active, Inactive, Background };

class AppState {
 public:
  static ApplicationState state();
  static bool isBackground() { return state() == ApplicationState::Background; }
  static bool isActive() { return state() == ApplicationState::Active; }
  // Sets the state and posts, in order, what the move means: leaving Active posts
  // kWillResignActive, entering Background kDidEnterBackground, leaving Background
  // kWillEnterForeground, entering Active kDidBecomeActive. Nothing when unchanged.
  static void setState(ApplicationState s);

  static inline const std::string kWillResignActive = "UIApplicationWillResignActiveNotification";
  static inline const std::string kDidEnterBackground = "UIApplicationDidEnterBackgroundNotification";
  static inline const std::string kWillEnterForeground = "UIApplicationWillEnterForegroundNotification";
  static inline const std::string kDidBecomeActive = "UIApplicationDidBecomeActiveNotification";
  // Posted by the application once, as it ends in order (its window closed, or
  // a signal that asks it to end), before the process exits: what must outlive
  // the run is kept then.
  static inline const std::string kWillTerminate = "UIApplicationWillTerminateNotification";
};

}  // namespace kit
