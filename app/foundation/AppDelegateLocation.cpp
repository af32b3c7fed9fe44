// The application delegate's location side: one location manager for the
// whole process, the last position kept in the user defaults as two texts,
// and the home tab told when permission is lost or the position moved.
#include <cstdio>

#include "app/foundation/AppDelegate.h"
#include "app/foundation/Common.h"
#include "app/foundation/DefaultsKeys.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/UserDefaults.h"

namespace app {

namespace {
constexpr double kDistanceFilterMetres = 500;
const std::string kReloadLocationInMainVC = "ReloadLocationInMainVC";

std::string degrees(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%f", v);
  return buf;
}
}  // namespace

void AppDelegate::locationIsOn() {
  auto& defaults = kit::UserDefaults::standard();
  if (!kit::device::LocationManager::locationServicesEnabled()) {
    defaults.remove(keys::latitude);
    defaults.remove(keys::longitude);
    defaults.setBool(keys::locationEnabled, false);
    (void)defaults.synchronize();
    return;
  }
  if (locationManager) return;  // one manager per launch
  locationManager = std::make_shared<kit::device::LocationManager>();
  locationManager->setDelegate(this);
  locationManager->desiredAccuracy = kit::device::kLocationAccuracyBest;
  locationManager->distanceFilter = kDistanceFilterMetres;
  locationManager->requestWhenInUseAuthorization();
  locationManager->startUpdatingLocation();
}

void AppDelegate::didChangeAuthorizationStatus(kit::device::LocationManager*, kit::device::AuthorizationStatus status) {
  auto& defaults = kit::UserDefaults::standard();
  if (kit::device::isAuthorized(status)) {
    const bool gained = !defaults.boolean(keys::locationEnabled);
    defaults.setBool(keys::locationEnabled, true);
    (void)defaults.synchronize();
    // A position stored before the consent can sort the home tab's stores now.
    if (gained && !Common::isEmptyOrNull(defaults.string(keys::latitude)))
      kit::NotificationCenter::defaultCenter().post(kReloadLocationInMainVC);
    return;
  }
  if (!Common::isEmptyOrNull(defaults.string(keys::latitude)) ||
      !Common::isEmptyOrNull(defaults.string(keys::longitude))) {
    defaults.remove(keys::latitude);
    defaults.remove(keys::longitude);
  }
  defaults.setBool(keys::locationEnabled, false);
  (void)defaults.synchronize();
  kit::NotificationCenter::defaultCenter().post(kReloadLocationInMainVC);
}

void AppDelegate::didUpdateLocations(kit::device::LocationManager*, const std::vector<kit::device::Location>& locations) {
  if (locations.empty()) return;
  const auto& last = locations.back().coordinate;
  auto& defaults = kit::UserDefaults::standard();
  const std::string latitude = degrees(last.latitude), longitude = degrees(last.longitude);
  const bool moved = defaults.string(keys::latitude) != latitude || defaults.string(keys::longitude) != longitude;
  defaults.setString(keys::latitude, latitude);
  defaults.setString(keys::longitude, longitude);
  (void)defaults.synchronize();
  // The home tab sorts its stores again with the new position: a list that
  // came before the first position otherwise shows "0m" for every store.
  if (moved) kit::NotificationCenter::defaultCenter().post(kReloadLocationInMainVC);
}

}  // namespace app
