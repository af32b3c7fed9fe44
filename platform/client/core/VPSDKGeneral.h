#pragma once
// `VPSDKGeneral`: the facade of interface 1. Each request operation turns
// its arguments into one numbered message with a fresh sequence number,
// posts it to the module that serves it (the CMS module unless stated) with
// the callback module as sender, and returns the sequence number at once;
// the answer reaches the callback registered for interface 1 with the same
// sequence. Operations marked "login" return -1 while the CMS module is not
// logged in. A post that its target refuses is not reported (the caller's
// own time-out ends its wait); only Logout with a sequence returns it.
//
// Owned by the entity; operations run on the caller's thread.
#include <cstdint>
#include <list>
#include <string>

#include <json/json.h>

#include "platform/client/core/VPSDKDefs.h"
#include "platform/client/core/VPSDKFuncBase.h"

namespace VPSdk {

// The client interface's login record.
struct VPSDKLoginRecord {
  char addr[kAddressLen] = {};
  int32_t port = 0;
  char userName[64] = {};
  char password[64] = {};  // never logged
  int32_t protocol = 0;
  int32_t loginType = 0;
  char phoneNumber[kAddressLen] = {};
  char imei[kAddressLen] = {};
  char phoneType[kAddressLen] = {};
  char phoneMac[kAddressLen] = {};
};

// The caller's picture record of SaveUploadPictureInfo.
struct VPSDKUploadPictureInfo {
  char text1[64] = {};
  int64_t value = 0;
  char text2[256] = {};
  char text3[64] = {};
  char text4[256] = {};
  char text5[256] = {};
};

class IDeviceTree;
struct ShareVideoRecord;
class VPSDKMessage;
class VPSDKModule;

class VPSDKGeneral : public VPSDKFuncBaseImp {
 public:
  static constexpr int kMaxFtpChannels = 32;
  static constexpr int kMaxFtpPaths = 256;

  explicit VPSDKGeneral(VPSDKEntityImpl* entity) : VPSDKFuncBaseImp(VPSDK_INTERFACE_GENERAL, entity) {}

  int32_t GeneralJsonTransport(const Json::Value& value, int32_t mdlType, int32_t transferType);
  int32_t LoginWithInfo(const VPSDKLoginRecord& info);
  int32_t Login(const char* host, int32_t port, const char* userName, const char* password, int32_t loginType);
  int32_t Logout();
  int32_t Logout(int32_t sequence);
  int32_t GetGroup(const char* coding, int32_t firstNumber, int32_t subType);
  IDeviceTree* GetGroupParser();
  IDeviceTree* GetOrgTreeParser();
  IDeviceTree* GetDevTreeParser();
  int32_t GetOwnerFile(const char* fileName, int32_t clientId);
  int32_t SaveOwnerFile(const char* fileName, const char* data, int32_t length, int32_t type, int32_t tvWallId,
                        int32_t taskId, const char* description, int32_t clientId, int32_t taskSortPriority);
  int32_t SaveRoutingFile(int32_t userId, int64_t startTime, int64_t endTime, int32_t total, int32_t finished,
                          int32_t offline, const char* data, int32_t length);
  int32_t GetConfigInfo(int32_t configKind);
  int32_t SetSyncTime(bool enable);
  int32_t SaveOptLog(const char* channelId, int64_t time, int32_t type, const char* message);
  int32_t Reserved1(int32_t value) { return value == 0 ? 0 : -1; }
  int32_t GetMenuRight();
  int32_t GetFunRight(const char* userName, const char* password, int32_t right);
  int32_t LoadMCaliInfo(const char* fileName);
  int32_t SaveMCaliInfo(const char* fileName, const char* data, int32_t length);
  int32_t Reserved2() { return 0; }
  int32_t GetUserOrgInfo();
  int32_t ShareVideo(const ShareVideoRecord* videos, int32_t videoCount, const int32_t* userIds, int32_t userCount,
                     const char* message);
  int32_t SaveUploadPictureInfo(const VPSDKUploadPictureInfo& info);
  int32_t AskForUserAuthority();
  int32_t AskForSystemTime();
  int32_t ChangeUserPsw(int32_t unitId, const char* oldPassword, const char* newPassword);
  uint32_t NewSequence();
  int32_t RequestSleepAlarm();
  int32_t SaveSleep(int32_t number, int32_t reserved, const char* name, const char* text);
  int32_t UserClientChangePsw(const char* first, const char* second);
  int32_t GetMemberBelogToLeader();
  int32_t DirSearch(const char* dirCode);
  void GetLocalAddress(char* buffer, int32_t size);
  int32_t GetGroupByType(const char* coding, int32_t type, int32_t subType);
  int32_t GetServerInfo(int32_t serverType);
  int32_t GetHDDevInfo(const char* deviceId);
  int32_t GetHDDevStatus(const char* deviceId);
  int32_t GetHDPlatformFlow(const char* coding);
  int32_t QueryFtpPic(const char (*channelIds)[64], int32_t count, int64_t beginTime, int64_t endTime);
  int32_t DeleteFtpPic(const char (*paths)[256], int32_t count);
  int32_t GetDeviceList(const char* coding, int32_t firstNumber, int32_t subType);
  int32_t GetDevicesInfo(const char (*deviceIds)[64], int32_t count);
  int32_t TakeServerAddresses(std::list<std::string>& list);
  int32_t SetPoliceStatus(const char* receiptAlarmId, int32_t status);
  int32_t GetServerSPMConfig();
  int32_t ChangeUserPwd(int32_t unitId, const char* oldPassword, const char* newPassword);
  int32_t SaveUploadFileInfo(const char* jsonText);
  int32_t Reserved3() { return 0; }
  int32_t SyncTimeToCms();
  int32_t Reserved4() { return 0; }
  int32_t ReportPeopleNum(const char* text, const char* firstNumber, const char* secondNumber, int64_t value);
  int32_t GetEmapCarIconType();
  int32_t GeneralJsonSendToCms(const std::string& json);
  void GetCallNumber(char* buffer, int32_t size);
  int32_t SendDataToMdl(const std::string& data, int32_t mdlType, int32_t value, const std::string& extra);

 private:
  int32_t SendToCms(VPSDKMessage* msg);
  // Tells the central-management module of a logout answered here.
  void EndLoginOfSessionDown();
};

}  // namespace VPSdk
