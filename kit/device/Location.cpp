/*
 * Measures distances between positions and carries position and permission changes from the one
 * LocationSource to each LocationManager's delegate. A manager registers on construction and is
 * known to the source by a serial number. Reports are posted to the main run loop with that serial
 * and looked up when they run, so a manager destroyed in between is skipped. Whether a position
 * may be delivered is decided at that later moment, not when it was posted.
 */
#include "kit/device/Location.h"

#include <algorithm>
#include <cmath>

#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Settings.h"

namespace kit::device {

namespace {
constexpr double kEarthRadiusMetres = 6'371'000.0;
constexpr double kPi = 3.14159265358979323846;

double radians(double degrees) { return degrees * kPi / 180.0; }

}  // namespace

bool isAuthorized(AuthorizationStatus s) {
  return s == AuthorizationStatus::AuthorizedAlways || s == AuthorizationStatus::AuthorizedWhenInUse;
}

// Haversine formula on a sphere: one degree of latitude comes to about 111,195 m. The squared
// sines make the order of the points irrelevant and handle the 180° meridian, so 179 to -179
// counts as 2 degrees.
double Location::distanceFromLocation(const Location& other) const {
  const double lat1 = radians(coordinate.latitude), lat2 = radians(other.coordinate.latitude);
  const double dLat = lat2 - lat1;
  const double dLon = radians(other.coordinate.longitude - coordinate.longitude);
  const double a = std::sin(dLat / 2) * std::sin(dLat / 2) +
                   std::cos(lat1) * std::cos(lat2) * std::sin(dLon / 2) * std::sin(dLon / 2);
  // Rounding can push the root just above 1 for opposite points, where asin would give NaN; min
  // prevents that.
  return 2 * kEarthRadiusMetres * std::asin(std::min(1.0, std::sqrt(a)));
}

// ---- LocationManager

LocationManager::LocationManager() : serial_(LocationSource::shared().add(this)) {}
// Must run before the object is gone, as the source keeps only a raw pointer to it.
LocationManager::~LocationManager() { LocationSource::shared().remove(serial_); }

bool LocationManager::locationServicesEnabled() { return LocationSource::shared().servicesEnabled(); }
AuthorizationStatus LocationManager::authorizationStatus() { return LocationSource::shared().authorization(); }

void LocationManager::setDelegate(LocationManagerDelegate* delegate) {
  delegate_ = delegate;
  if (!delegate) return;
  // The delegate is checked again when this runs, because it may have been cleared since, and the
  // status reported is the one valid then.
  LocationSource::shared().later(serial_, [](LocationManager* m) {
    if (m->delegate_) m->delegate_->didChangeAuthorizationStatus(m, LocationSource::shared().authorization());
  });
}

void LocationManager::requestWhenInUseAuthorization() { LocationSource::shared().requestAuthorization(); }

void LocationManager::startUpdatingLocation() {
  updating_ = true;
  // Stopping before this runs cancels the first report, since updating_ is read here again.
  LocationSource::shared().later(serial_, [](LocationManager* m) {
    auto& source = LocationSource::shared();
    if (m->updating_ && source.servicesEnabled() && isAuthorized(source.authorization()) && source.current())
      m->deliverPosition(*source.current());
  });
}

void LocationManager::stopUpdatingLocation() { updating_ = false; }

void LocationManager::permissionChanged(AuthorizationStatus status) {
  // The delegate is told first, so if it starts or stops updating in the callback, the test below
  // sees the new state.
  if (delegate_) delegate_->didChangeAuthorizationStatus(this, status);
  auto& source = LocationSource::shared();
  if (updating_ && isAuthorized(status) && source.current()) deliverPosition(*source.current());
}

void LocationManager::positionChanged(const Location& location) {
  auto& source = LocationSource::shared();
  if (updating_ && source.servicesEnabled() && isAuthorized(source.authorization())) deliverPosition(location);
}

void LocationManager::deliverPosition(const Location& location) {
  // Distance is measured from the last delivered position, so small moves add up: with a filter of
  // 100, a point 60 m away is dropped and one 120 m away is delivered. The first position passes,
  // as does everything under the default filter of -1.
  if (last_ && distanceFilter > 0 && last_->distanceFromLocation(location) < distanceFilter) return;
  // Stored before the callback so that location() already returns the new position inside it.
  last_ = location;
  if (delegate_) delegate_->didUpdateLocations(this, {location});
}

// ---- LocationSource

LocationSource& LocationSource::shared() {
  static LocationSource source;
  return source;
}

LocationSource::LocationSource() { reset(); }

// The permission setting only chooses the coming answer; the status itself starts undecided.
// Values other than "denied" and "ask" count as granted. Registered managers stay registered and
// are not notified.
void LocationSource::reset() {
  auto& s = kit::Settings::shared();
  servicesEnabled_ = s.boolean("device.location.enabled", true);
  const std::string permission = s.string("device.location.permission", "granted");
  authorization_ = AuthorizationStatus::NotDetermined;
  answerToRequest = permission == "denied" ? std::optional(AuthorizationStatus::Denied)
                    : permission == "ask"  ? std::nullopt
                                           : std::optional(AuthorizationStatus::AuthorizedWhenInUse);
  current_.reset();
  asking_ = false;
  // Both coordinates must be set; one alone leaves no position.
  if (s.has("device.location.latitude") && s.has("device.location.longitude")) {
    Location l;
    l.coordinate = {s.number("device.location.latitude", 0), s.number("device.location.longitude", 0)};
    l.timestamp = kit::Clock::wallClockNow();
    current_ = l;
  }
}

uint64_t LocationSource::add(LocationManager* m) {
  // Serials are not reused, so a report queued for a destroyed manager can't reach a newer one at
  // the same address.
  const uint64_t serial = nextSerial_++;
  managers_[serial] = m;
  return serial;
}

void LocationSource::remove(uint64_t serial) { managers_.erase(serial); }

void LocationSource::later(uint64_t serial, std::function<void(LocationManager*)> fn) {
  kit::RunLoop::main().post([this, serial, fn] {
    auto it = managers_.find(serial);
    if (it != managers_.end()) fn(it->second);
  });
}

void LocationSource::setAuthorization(AuthorizationStatus status) {
  if (status == authorization_) return;
  authorization_ = status;
  // Posting instead of calling keeps delegates from creating or destroying managers while this map
  // is being walked.
  for (const auto& [serial, m] : managers_) later(serial, [status](LocationManager* lm) { lm->permissionChanged(status); });
}

void LocationSource::requestAuthorization() {
  // The user answers after the question is shown, so the answer comes on a
  // later turn of the main loop than the manager's first report.
  if (authorization_ != AuthorizationStatus::NotDetermined || !answerToRequest || asking_) return;
  asking_ = true;
  // The answer is copied now, so changing answerToRequest afterwards doesn't affect a question
  // already asked.
  kit::RunLoop::main().post([this, answer = *answerToRequest] {
    asking_ = false;
    // A status set while the question was open stands, and the answer is dropped.
    if (authorization_ == AuthorizationStatus::NotDetermined) setAuthorization(answer);
  });
}

void LocationSource::moveTo(double latitude, double longitude) {
  Location l;
  l.coordinate = {latitude, longitude};
  l.timestamp = kit::Clock::wallClockNow();
  // Kept even when no manager is updating, so that one started later gets this position at once
  // from current().
  current_ = l;
  for (const auto& [serial, m] : managers_) later(serial, [l](LocationManager* lm) { lm->positionChanged(l); });
}

}  // namespace kit::device
