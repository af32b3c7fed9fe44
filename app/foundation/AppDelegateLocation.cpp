// The application delegate's location side: one location manager for the
// whole process, the last position kept in the user defaults as two texts,
// and the home tab told when permission is lost.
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
    defaults.setBool(keys::locationEnabled, true);
    (void)defaults.synchronize();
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
  defaults.setString(keys::latitude, degrees(last.latitude));
  defaults.setString(keys::longitude, degrees(last.longitude));
  (void)defaults.synchronize();
}

}  // namespace app
