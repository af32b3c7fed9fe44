#pragma once
// AlarmManager: the sample alarm screen's side of the platform's alarms: the
// subscription of one device's channel to one alarm type, the callback that
// turns each pushed report into a row, and the rows received so far (oldest
// first, kept for the process).
//
// One instance for the process. The platform calls AlarmInfoCallback on its
// callback thread; the row is made there and appended on the main queue,
// which then posts "PresentAlarmInfoNotification"; alarmArray is read and
// written on the main thread only. Subscribing blocks in the platform call
// and belongs on a worker.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/samples/DeviceTreeNode.h"
#include "platform/client/core/VPSDKDefs.h"

struct tagAlarmEnableInfo;
struct tagAlarmSingleEnableInfo;

namespace app::samples {

class AlarmManager {
 public:
  // device, channel, alarm type, event ("产生" or "消失"), time
  using Row = std::array<std::string, 5>;
  static inline const std::string kPresentAlarmInfoNotification = "PresentAlarmInfoNotification";
  // The type the screen's label starts with ("视频丢失", the list's first row).
  static constexpr int32_t kFirstAlarmType = 1;
  // Whether a subscription's or a cancellation's result says that it reached
  // no alarm session: none logged in (20, 21; its session connects and logs
  // in on its own schedule after the platform login, and again after an
  // outage), its connection took nothing (2), or the client is not logged
  // in to the platform at all (1011).
  static bool alarmServerNotConnected(int32_t result);

  static AlarmManager& sharedInstance();

  int32_t alarmTypeValue = kFirstAlarmType;
  // Main thread only.
  const std::vector<Row>& alarmArray() const { return alarmArray_; }

  using Callback = void (*)(int, const char*, int, const char*, const char*, const char*, const char*, const char*,
                            int, int, int, int64_t, const void*, int, const void*, int, void*);
  int32_t setAlarmCallback(Callback callback);
  int32_t enableAlarm(const tagAlarmEnableInfo* info);
  int32_t disableAlarm();

  // The subscription entry of the chosen channel: the device's id, the
  // channel's number (the last field of its camera id) and the type. False
  // when the device id does not fit the record.
  static bool fillSubscription(const DeviceTreeNode* group, const DeviceTreeNode* node, int32_t alarmType,
                               tagAlarmSingleEnableInfo* out);
  // The platform's alarm callback (its callback thread).
  static void AlarmInfoCallback(int handle, const char* further, int afterTime, const char* sourceId,
                                const char* deviceName, const char* channelName, const char* shortText,
                                const char* description, int alarmType, int alarmStatus, int afterShortText,
                                int64_t time, const void* buffer1, int length1, const void* buffer2, int length2,
                                void* user);
  static Row alarmRow(const char* deviceName, const char* channelName, int alarmType, int alarmStatus, int64_t time);

  // Tests: a fresh process.
  void reset();

 private:
  AlarmManager() = default;
  std::vector<Row> alarmArray_;
};

}  // namespace app::samples
