#pragma once
// `VPSDKAlarm`: the facade of interface 7, alarms. Alarm schemes, time
// templates and alarm-type texts go to the CMS module; alarm subscription,
// queries, confirmation, forwarding and the client's own alarms go through
// the server manager to the alarm module(s); the face and intelligent-alarm
// requests through the server manager to the device's management module.
// Each operation posts one numbered message (a row of VPSDKAlarm.def) and
// returns its sequence at once, -1 when nothing was posted, or for
// TransferAlarm 52 (no record) or 54 (alarm data announced but missing).
// Answers and the alarm servers' reports reach the callbacks registered for
// interface 7.
//
// Owned by the entity (made through RegisterAlarmFacade's maker); any thread
// may call it, it keeps no state of its own. Records passed by pointer are
// caller memory of their stated size; a null record posts nothing (-1).
#include <cstdint>

#include "platform/client/core/FacadeTable.h"

namespace VPSdk {

struct AlarmQueryCondition;
struct AlarmConfirmRecord;
struct RequestAlarmRecord;
struct TransferAlarmRecord;

class IVPSDKAlarm : public virtual IVPSDKFuncBase {
 public:
  virtual int32_t GetSchemeList(int32_t flag) = 0;
  virtual int32_t GetSchemeFile(int32_t schemeId) = 0;
  virtual int32_t DelSchemeFile(int32_t schemeId, int32_t param) = 0;
  virtual int32_t SaveSchemeFile(int32_t schemeId, const char* name, int32_t status, int32_t templateId,
                                 const char* desc, const void* data, uint32_t length, bool flag) = 0;
  virtual int32_t GetTimeTemplate(int32_t templateId) = 0;
  virtual int32_t GetShowLevelAlarmType() = 0;
  virtual int32_t GetCustomAlarmType() = 0;
  virtual int32_t GetSystemAlarmType() = 0;
  virtual int32_t SetAlarmEnable(const char* xml, uint32_t length) = 0;
  virtual int32_t SetAlarmAcceptCapacity(int32_t needAlarmType) = 0;
  virtual int32_t QueryAlarmCount(const AlarmQueryCondition* condition, int32_t countAlarmType,
                                  const char* planName) = 0;
  virtual int32_t QueryAlarm(const AlarmQueryCondition* condition, int32_t firstNo, int32_t count,
                             const char* planName) = 0;
  virtual int32_t QueryZhAlarm(const AlarmQueryCondition* condition, int32_t alarmType, int32_t dbsn,
                               int32_t firstNum, int32_t queryCount) = 0;
  virtual int32_t QueryDoorInAndOut(const char* depId, int64_t timeBegin, int64_t timeEnd) = 0;
  virtual int32_t NotifySchemeInvalidate(int64_t schemeId, int32_t notifyType) = 0;
  virtual int32_t ConfirmAlarm(const AlarmConfirmRecord* record) = 0;
  virtual int32_t Reserved21() = 0;
  virtual int32_t ExtractFacePic(const char* channelId, int64_t userValue, const void* picture, uint32_t length,
                                 int32_t width, int32_t height) = 0;
  virtual int32_t QueryFaceCount(const char* channelId, int64_t userValue, const void* data, uint32_t length) = 0;
  virtual int32_t QueryFaceData(const char* channelId, int32_t querySequence, int32_t beginNum,
                                int32_t needCount) = 0;
  virtual int32_t OperateFaceLib(const char* channelId, int64_t userValue, int32_t operateType, const void* data,
                                 uint32_t length) = 0;
  virtual int32_t StopFaceQuery(const char* channelId, int32_t querySequence) = 0;
  virtual int32_t QueryIvsfAlarmCount(const char* channelId, int64_t userValue, int64_t startTime, int64_t endTime,
                                      const char* address, int32_t alarmType) = 0;
  virtual int32_t QueryIvsfAlarmData(const char* channelId, int32_t querySequence, int32_t beginNum,
                                     int32_t needCount) = 0;
  virtual int32_t StopIvsfAlarmQuery(const char* channelId, int32_t querySequence) = 0;
  virtual int32_t GetIvsfAlarmPic(const char* channelId, int64_t userValue, const void* data, uint32_t length) = 0;
  virtual int32_t ClientAlarmToServer(const char* channelId, int32_t alarmType, int32_t alarmStatus,
                                      int64_t alarmTime, const char* message) = 0;
  virtual int32_t RequestAlarm(const RequestAlarmRecord* record) = 0;
  virtual int32_t TransferAlarm(const TransferAlarmRecord* record) = 0;
  virtual int32_t SetAlarmPicPath(const char* alarmId, const char* picPath) = 0;
  virtual int32_t QueryAllUserExtInfo() = 0;
  virtual int32_t SendAppAlarm(const char* text) = 0;
};

class VPSDKAlarm : public VPSDKTableFacade, public IVPSDKAlarm {
 public:
  // TransferAlarm's own answers.
  static constexpr int32_t kNoRecord = 52;
  static constexpr int32_t kAlarmDataMissing = 54;

  explicit VPSDKAlarm(VPSDKEntityImpl* entity);

  // IVPSDKAlarm
  int32_t GetSchemeList(int32_t flag) override;
  int32_t GetSchemeFile(int32_t schemeId) override;
  int32_t DelSchemeFile(int32_t schemeId, int32_t param) override;
  int32_t SaveSchemeFile(int32_t schemeId, const char* name, int32_t status, int32_t templateId, const char* desc,
                         const void* data, uint32_t length, bool flag) override;
  int32_t GetTimeTemplate(int32_t templateId) override;
  int32_t GetShowLevelAlarmType() override;
  int32_t GetCustomAlarmType() override;
  int32_t GetSystemAlarmType() override;
  int32_t SetAlarmEnable(const char* xml, uint32_t length) override;
  int32_t SetAlarmAcceptCapacity(int32_t needAlarmType) override;
  int32_t QueryAlarmCount(const AlarmQueryCondition* condition, int32_t countAlarmType,
                          const char* planName) override;
  int32_t QueryAlarm(const AlarmQueryCondition* condition, int32_t firstNo, int32_t count,
                     const char* planName) override;
  int32_t QueryZhAlarm(const AlarmQueryCondition* condition, int32_t alarmType, int32_t dbsn, int32_t firstNum,
                       int32_t queryCount) override;
  int32_t QueryDoorInAndOut(const char* depId, int64_t timeBegin, int64_t timeEnd) override;
  int32_t NotifySchemeInvalidate(int64_t schemeId, int32_t notifyType) override;
  int32_t ConfirmAlarm(const AlarmConfirmRecord* record) override;
  int32_t Reserved21() override { return 0; }
  int32_t ExtractFacePic(const char* channelId, int64_t userValue, const void* picture, uint32_t length,
                         int32_t width, int32_t height) override;
  int32_t QueryFaceCount(const char* channelId, int64_t userValue, const void* data, uint32_t length) override;
  int32_t QueryFaceData(const char* channelId, int32_t querySequence, int32_t beginNum, int32_t needCount) override;
  int32_t OperateFaceLib(const char* channelId, int64_t userValue, int32_t operateType, const void* data,
                         uint32_t length) override;
  int32_t StopFaceQuery(const char* channelId, int32_t querySequence) override;
  int32_t QueryIvsfAlarmCount(const char* channelId, int64_t userValue, int64_t startTime, int64_t endTime,
                              const char* address, int32_t alarmType) override;
  int32_t QueryIvsfAlarmData(const char* channelId, int32_t querySequence, int32_t beginNum,
                             int32_t needCount) override;
  int32_t StopIvsfAlarmQuery(const char* channelId, int32_t querySequence) override;
  int32_t GetIvsfAlarmPic(const char* channelId, int64_t userValue, const void* data, uint32_t length) override;
  int32_t ClientAlarmToServer(const char* channelId, int32_t alarmType, int32_t alarmStatus, int64_t alarmTime,
                              const char* message) override;
  int32_t RequestAlarm(const RequestAlarmRecord* record) override;
  int32_t TransferAlarm(const TransferAlarmRecord* record) override;
  int32_t SetAlarmPicPath(const char* alarmId, const char* picPath) override;
  int32_t QueryAllUserExtInfo() override;
  int32_t SendAppAlarm(const char* text) override;

  // A subscription or a cancellation for one alarm server only (an alarm
  // login's restore of what stands there): the server manager hands it to
  // that server's module alone. As SetAlarmEnable and NotifySchemeInvalidate.
  int32_t SetAlarmEnableOn(const char* serverId, const char* xml, uint32_t length);
  int32_t NotifySchemeInvalidateOn(const char* serverId, int64_t schemeId, int32_t notifyType);

  static const FacadeOp kOperations[];
  static const size_t kOperationCount;
};

void RegisterAlarmFacade();

}  // namespace VPSdk
