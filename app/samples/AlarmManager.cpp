/*
 * Wraps the platform's alarm calls and keeps the reports they bring. Subscribing goes out:
 * fillSubscription makes the record for one channel, and enableAlarm sends it with the handle and
 * timeout read from the shared store at that moment. Reports come in through AlarmInfoCallback,
 * which delivers nothing until setAlarmCallback has registered it; alarmRow turns each one into
 * text there, and the main queue appends it.
 */
#include "app/samples/AlarmManager.h"

#include <cstdlib>
#include <cstring>

#include "app/liveview/ZUDezuVivozu.h"
#include "kit/foundation/Dates.h"
#include "kit/foundation/Dispatch.h"
#include "kit/foundation/NotificationCenter.h"
#include "platform/client/vpsdk/PDLLAlarmOutcome.h"
#include "platform/client/vpsdk/VPSDKInterface.h"

namespace app::samples {

using app::liveview::ZUDezuVivozu;

namespace {
const char* const kAlarmBegan = "产生";
const char* const kAlarmEnded = "消失";
constexpr int kStatusBegan = 1;
}  // namespace

AlarmManager& AlarmManager::sharedInstance() {
  static AlarmManager manager;
  return manager;
}

int32_t AlarmManager::setAlarmCallback(Callback callback) {
  return VPSDK_SetAlarmCallback(ZUDezuVivozu::sharedInstance().nVPHandle_, callback, nullptr);
}

int32_t AlarmManager::enableAlarm(const tagAlarmEnableInfo* info) {
  const auto& store = ZUDezuVivozu::sharedInstance();
  return VPSDK_EnableAlarm(store.nVPHandle_, info, store.nTimeout);
}

int32_t AlarmManager::disableAlarm() {
  const auto& store = ZUDezuVivozu::sharedInstance();
  return VPSDK_DisableAlarm(store.nVPHandle_, store.nTimeout);
}

bool AlarmManager::alarmServerNotConnected(int32_t result) {
  return VPSdk::OutcomeOf(result) == VPSdk::AlarmOutcome::kNotSent;
}

bool AlarmManager::fillSubscription(const DeviceTreeNode* group, const DeviceTreeNode* node, int32_t alarmType,
                                    tagAlarmSingleEnableInfo* out) {
  std::memset(out, 0, sizeof *out);
  // The device: the group's device id, else the part of the camera id before
  // its first "$" (trees built from a camera list carry no device node).
  std::string device = group ? group->device : std::string();
  const std::string camera = node ? node->cameraID : std::string();
  // A camera id "1000012$1$0$3" gives the device "1000012". With no "$" the search returns npos,
  // and substr then takes the whole id.
  if (device.empty()) device = camera.substr(0, camera.find('$'));
  // The size must stay below the field's, so that the last byte keeps the zero written by memset:
  // a 64-byte field takes at most 63 characters.
  if (device.empty() || device.size() >= sizeof out->szSourceId) return false;
  std::memcpy(out->szSourceId, device.data(), device.size());
  const size_t last = camera.rfind('$');
  // "1000012$1$0$3" gives channel 3, an id without "$" gives 1, and one ending in "$" gives 0, as
  // atoi reads an empty text.
  out->nChannel = last == std::string::npos ? 1 : std::atoi(camera.c_str() + last + 1);
  out->nInput = 1;
  out->nAlarmType = alarmType;
  return true;
}

AlarmManager::Row AlarmManager::alarmRow(const char* deviceName, const char* channelName, int alarmType,
                                         int alarmStatus, int64_t time) {
  const auto when = kit::Dates::fromUnixSeconds(static_cast<double>(time));
  // Null names become empty strings, because a std::string must not be built from null. A status
  // other than 1 counts as ended.
  return Row{deviceName ? deviceName : "", channelName ? channelName : "", std::to_string(alarmType),
             alarmStatus == kStatusBegan ? kAlarmBegan : kAlarmEnded,
             kit::formatDate(when, "yyyy-MM-dd HH:mm").valueOr("")};
}

void AlarmManager::AlarmInfoCallback(int, const char*, int, const char*, const char* deviceName,
                                     const char* channelName, const char*, const char*, int alarmType,
                                     int alarmStatus, int, int64_t time, const void*, int, const void*, int, void*) {
  Row row = alarmRow(deviceName, channelName, alarmType, alarmStatus, time);
  // The rows belong to the main thread, which the screen reads them on.
  kit::mainQueue().async([row = std::move(row)] {
    // The row is appended before the post, so an observer that counts the rows already finds it.
    sharedInstance().alarmArray_.push_back(row);
    kit::NotificationCenter::defaultCenter().post(kPresentAlarmInfoNotification);
  });
}

void AlarmManager::reset() {
  alarmArray_.clear();
  alarmTypeValue = kFirstAlarmType;
}

}  // namespace app::samples
