#pragma once
// Location: the device's position and the user's permission to use it (the
// phone's location manager).
//
// A LocationManager is created by its user (the application delegate keeps one
// for the whole process) and reports to its delegate on the main run loop: the
// permission once after the delegate is set and at every change, and new
// positions while it is updating. A position moves the delegate only when it is
// at least `distanceFilter` metres from the last one delivered. Positions and
// permission come from the process-wide LocationSource: on this Linux machine a
// fixed position from the settings ("device.location.latitude" and
// ".longitude"; none when unset) with permission granted when asked
// ("device.location.permission": "granted", "denied" or "ask" = undecided); tests
// script it (services on or off, the answer to the permission question, moves,
// permission withdrawn). Main thread only.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/foundation/Clock.h"

namespace kit::device {

enum class AuthorizationStatus { NotDetermined, Restricted, Denied, AuthorizedAlways, AuthorizedWhenInUse };
bool isAuthorized(AuthorizationStatus status);

struct LocationCoordinate2D {
  double latitude = 0;
  double longitude = 0;
};

struct Location {
  LocationCoordinate2D coordinate;
  double horizontalAccuracy = 5;  // metres
  kit::Clock::WallTime timestamp{};
  // Great-circle distance in metres.
  double distanceFromLocation(const Location& other) const;
};

constexpr double kLocationAccuracyBest = -1;
constexpr double kDistanceFilterNone = -1;

class LocationManager;

class LocationManagerDelegate {
 public:
  virtual ~LocationManagerDelegate() = default;
  virtual void didChangeAuthorizationStatus(LocationManager* manager, AuthorizationStatus status) {}
  virtual void didUpdateLocations(LocationManager* manager, const std::vector<Location>& locations) {}
  virtual void didFailWithError(LocationManager* manager, const std::string& error) {}
};

class LocationManager {
 public:
  LocationManager();
  ~LocationManager();
  LocationManager(const LocationManager&) = delete;
  LocationManager& operator=(const LocationManager&) = delete;

  static bool locationServicesEnabled();
  static AuthorizationStatus authorizationStatus();

  // Not owned: the delegate outlives the manager or clears itself first. Setting
  // one queues a report of the current permission.
  void setDelegate(LocationManagerDelegate* delegate);
  LocationManagerDelegate* delegate() const { return delegate_; }
  double desiredAccuracy = kLocationAccuracyBest;
  double distanceFilter = kDistanceFilterNone;

  // Asks the user (once, while undecided); the answer arrives as a permission change.
  void requestWhenInUseAuthorization();
  void startUpdatingLocation();
  void stopUpdatingLocation();
  bool isUpdating() const { return updating_; }
  // The last position delivered.
  std::optional<Location> location() const { return last_; }

 private:
  friend class LocationSource;
  void permissionChanged(AuthorizationStatus status);
  void positionChanged(const Location& location);
  void deliverPosition(const Location& location);

  LocationManagerDelegate* delegate_ = nullptr;  // see setDelegate
  bool updating_ = false;
  std::optional<Location> last_;
  uint64_t serial_ = 0;  // the source's name for this manager
};

// Where positions and permission come from; one per process.
class LocationSource {
 public:
  static LocationSource& shared();

  bool servicesEnabled() const { return servicesEnabled_; }
  AuthorizationStatus authorization() const { return authorization_; }
  std::optional<Location> current() const { return current_; }

  // Scripting (tests, and the Linux form's start from the settings) ------------------
  void setServicesEnabled(bool on) { servicesEnabled_ = on; }
  // Changes the permission and tells every manager (on the main run loop).
  void setAuthorization(AuthorizationStatus status);
  // What the user answers to the permission question; none: no answer yet.
  std::optional<AuthorizationStatus> answerToRequest = AuthorizationStatus::AuthorizedWhenInUse;
  // The device moves; updating managers hear of it on the main run loop.
  void moveTo(double latitude, double longitude);
  // Back to the settings' state.
  void reset();

 private:
  friend class LocationManager;
  LocationSource();
  uint64_t add(LocationManager* m);
  void remove(uint64_t serial);
  void requestAuthorization();
  // Runs fn on the main loop with the manager, if it still lives then.
  void later(uint64_t serial, std::function<void(LocationManager*)> fn);

  bool servicesEnabled_ = true;
  AuthorizationStatus authorization_ = AuthorizationStatus::NotDetermined;
  std::optional<Location> current_;
  std::map<uint64_t, LocationManager*> managers_;  // live managers; each removes itself when destroyed
  uint64_t nextSerial_ = 1;
  bool asking_ = false;
};

}  // namespace kit::device
