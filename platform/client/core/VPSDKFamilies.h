#pragma once
// `VPSDKGbt28181`, the facade of interface 12 (GB28181 device control), and
// `VPSDKExtra_A`, the facade of interface 16 (the second extra family:
// organisation trees, domains, messages between clients, talk logs, shared
// RTSP addresses, menu tools and news). Each operation posts one numbered
// message (a row of VPSDKFamilies.def) and returns its sequence at once, or
// -1 when nothing was posted (a required id null, no body); the answer
// reaches the callbacks registered for the interface. The GB28181 device
// commands go through the server manager to the device's management server,
// everything else to the central module. Texts are cut to their fields.
//
// Owned by the entity (made through RegisterCentralFacades' makers); any
// thread may call them, they keep no state of their own.
#include <cstdint>

#include "platform/client/core/FacadeTable.h"

namespace VPSdk {

class IVPSDKGbt28181 : public virtual IVPSDKFuncBase {
 public:
  virtual int32_t AdjustTime(const char* deviceId, const char* time) = 0;
  virtual int32_t GetDeviceStatusInfo(const char* deviceId, const char* sn) = 0;
  virtual int32_t GetDeviceInfo(const char* deviceId, const char* sn) = 0;
  virtual int32_t StartManualRecord(const char* deviceId, const char* sn) = 0;
  virtual int32_t StopManualRecord(const char* deviceId, const char* sn) = 0;
  virtual int32_t DeviceRecovery(const char* deviceId, const char* sn, int32_t recoveryType, int32_t channel) = 0;
  virtual int32_t StopRecovery(const char* deviceId, const char* sn, int32_t recoveryType, int32_t channel) = 0;
  virtual int32_t DeviceAlarmReset(const char* deviceId, const char* sn, int32_t resetType, int32_t channel) = 0;
  virtual int32_t DeviceReboot(const char* deviceId, const char* sn) = 0;
  virtual int32_t GetDecoderDeviceStatusInfo(const char* deviceId) = 0;
  virtual int32_t GetDecoderDeviceInfo(const char* deviceId) = 0;
  virtual int32_t DecoderDeviceReboot(const char* deviceId) = 0;
};

class VPSDKGbt28181 : public VPSDKTableFacade, public IVPSDKGbt28181 {
 public:
  explicit VPSDKGbt28181(VPSDKEntityImpl* entity);

  int32_t AdjustTime(const char* deviceId, const char* time) override;
  int32_t GetDeviceStatusInfo(const char* deviceId, const char* sn) override;
  int32_t GetDeviceInfo(const char* deviceId, const char* sn) override;
  int32_t StartManualRecord(const char* deviceId, const char* sn) override;
  int32_t StopManualRecord(const char* deviceId, const char* sn) override;
  int32_t DeviceRecovery(const char* deviceId, const char* sn, int32_t recoveryType, int32_t channel) override;
  int32_t StopRecovery(const char* deviceId, const char* sn, int32_t recoveryType, int32_t channel) override;
  int32_t DeviceAlarmReset(const char* deviceId, const char* sn, int32_t resetType, int32_t channel) override;
  int32_t DeviceReboot(const char* deviceId, const char* sn) override;
  int32_t GetDecoderDeviceStatusInfo(const char* deviceId) override;
  int32_t GetDecoderDeviceInfo(const char* deviceId) override;
  int32_t DecoderDeviceReboot(const char* deviceId) override;

  static const FacadeOp kOperations[];
  static const size_t kOperationCount;
};

class IVPSDKExtra_A : public virtual IVPSDKFuncBase {
 public:
  // A department's organisation tree (subType as the platform takes it).
  virtual int32_t GetOrgTree(const char* orgCode, int32_t subType) = 0;
  virtual int32_t GetAllDomainInfo() = 0;
  // The cameras of a user.
  virtual int32_t GetUserCameraId(int32_t userId) = 0;
  // A message to another client (its user id), or the answer to one (its id).
  virtual int32_t SendToCU(int32_t targetId, const char* text1, const char* text2, const char* text3) = 0;
  virtual int32_t ReplyToCU(int32_t replyId, const char* text1, const char* text2, const char* text3) = 0;
  // A talk with a camera, logged between begin and end (seconds).
  virtual int32_t TalkLog(const char* cameraId, int64_t begin, int64_t end, const char* log) = 0;
  // A camera's stream shared with another client (operation 1) and the
  // share ended (operation 2): the two ids and the three cameras.
  virtual int32_t ShareRtspUrl(int32_t id1, int32_t id2, const char* camera1, const char* camera2,
                               const char* camera3) = 0;
  virtual int32_t StopShareRtspUrl(int32_t id1, int32_t id2, const char* camera1, const char* camera2,
                                   const char* camera3) = 0;
  virtual int32_t GetMenuTool(int32_t value) = 0;
  virtual int32_t GetNews(int32_t newsType) = 0;
};

class VPSDKExtra_A : public VPSDKTableFacade, public IVPSDKExtra_A {
 public:
  explicit VPSDKExtra_A(VPSDKEntityImpl* entity);

  int32_t GetOrgTree(const char* orgCode, int32_t subType) override;
  int32_t GetAllDomainInfo() override;
  int32_t GetUserCameraId(int32_t userId) override;
  int32_t SendToCU(int32_t targetId, const char* text1, const char* text2, const char* text3) override;
  int32_t ReplyToCU(int32_t replyId, const char* text1, const char* text2, const char* text3) override;
  int32_t TalkLog(const char* cameraId, int64_t begin, int64_t end, const char* log) override;
  int32_t ShareRtspUrl(int32_t id1, int32_t id2, const char* camera1, const char* camera2,
                       const char* camera3) override;
  int32_t StopShareRtspUrl(int32_t id1, int32_t id2, const char* camera1, const char* camera2,
                           const char* camera3) override;
  int32_t GetMenuTool(int32_t value) override;
  int32_t GetNews(int32_t newsType) override;

  static const FacadeOp kOperations[];
  static const size_t kOperationCount;
};

// Registers both facades' makers with the entity.
void RegisterFamilyFacades();

}  // namespace VPSdk
