#pragma once
// The alarm-server messages: "Login" (318) opens the alarm client's session,
// "SetAlarmEnable" (312) subscribes with an alarm-subscription XML, and each
// alarm arrives as a pushed "ReportAlarm" request (313) whose form body
// parseBody takes apart into alarm fields, linked videos, a data block and a
// picture. "QueryAlarm" (314) and "NotifyReportAlarmClose" (315) are known as
// classes only; "cuAlarm" (62) is the alarm record the device-management
// client sends to its server.
//
// Fields are public; a message is used by one thread at a time.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/protocol/live/LiveBody.h"

namespace cfl {

class CFLLoginRequest : public CFLLiveRequest {
 public:
  CFLLoginRequest();
  uint32_t Expires = 0;
  uint32_t Param = 0;
  char userId[64] = {};
  char mac[32] = {};
};

class CFLLoginResponse : public CFLLiveResponse {
 public:
  CFLLoginResponse();
};

class CFLSetAlarmEnableRequest : public CFLLiveRequest {
 public:
  static constexpr size_t kBodyPrefixSize = 1024;

  CFLSetAlarmEnableRequest();
  // Keeps the caller's XML (not copied; it must outlive the send) and makes the
  // body prefix "size=<length>&xml=". -1 (nothing changes) for a null XML with
  // a length, else 0.
  int32_t setAlarmXml(const char* xml, uint32_t length);

  const char* m_alarmXml = nullptr;  // the caller's, not owned
  uint32_t m_alarmXmlLen = 0;
  std::unique_ptr<char[]> m_bodyPrefix;  // owned, kBodyPrefixSize bytes
  uint32_t m_bodyPrefixLen = 0;
};

class CFLSetAlarmEnableResponse : public CFLLiveResponse {
 public:
  CFLSetAlarmEnableResponse();
};

struct LinkVideoInfo {
  std::string cameraId;
  int64_t alarmTime = 0;
  int32_t lastTime = 0;
};

// A pushed alarm: a raw body that parseBody reads.
class CFLReportAlarmRequest : public CFLLiveRequest {
 public:
  CFLReportAlarmRequest();

  // Reads the alarm form of `length` bytes: 0, or -1 for a null text.
  int32_t parseBody(const char* text, int32_t length);
  const uint8_t* getData() const { return m_data.get(); }
  int32_t getDataLength() const { return m_dataLen; }  // -1 after invalid Base64
  const uint8_t* getPicData() const { return m_picData.get(); }
  int32_t getPicDataLength() const { return m_picDataLen; }

  std::string AlarmID;
  std::string DeviceID;
  std::string DeviceName;
  int32_t Channel = 0;  // -1 for an alarm of the device itself
  std::string ChannelName;
  std::string Coding;
  uint32_t AlarmSourceType = 0;
  uint32_t Type = 0;
  uint32_t channelAlarmType = 0;
  uint32_t Status = 0;
  int64_t Time = 0;
  uint32_t DeviceType = 0;
  uint32_t AlarmLevel = 0;
  std::string Message;
  std::string msgExtra;
  std::vector<LinkVideoInfo> m_linkVideos;
  uint32_t UrgentGrade = 0;
  uint32_t LinkInfoId = 0;
  std::string FtpUrl;
  std::string pointName;
  std::unique_ptr<uint8_t[]> m_data;  // owned
  int32_t m_dataLen = 0;
  std::unique_ptr<uint8_t[]> m_picData;  // owned
  int32_t m_picDataLen = 0;
  uint32_t Intervention = 0;
};

class CFLReportAlarmResponse : public CFLLiveResponse {
 public:
  CFLReportAlarmResponse();
};

class CFLQueryAlarmRequest : public CFLLiveRequest {
 public:
  CFLQueryAlarmRequest();
  uint32_t Action = 0;
  std::string DeviceID;
  int32_t Channel = 0;
  uint32_t Type = 0;
  int64_t StartTime = 0;
  int64_t EndTime = 0;
  uint32_t MaxCount = 100;
};

class CFLQueryAlarmResponse : public CFLLiveResponse {
 public:
  CFLQueryAlarmResponse();
};

class CFLNotifyReportAlarmCloseRequest : public CFLLiveRequest {
 public:
  CFLNotifyReportAlarmCloseRequest();
};

class CFLNotifyReportAlarmCloseResponse : public CFLLiveResponse {
 public:
  CFLNotifyReportAlarmCloseResponse();
};

class CFLCUAlarmRequest : public CFLLiveRequest {
 public:
  CFLCUAlarmRequest();
  uint32_t channelno = 0;
  char id[64] = {};  // device id
  uint32_t type = 0;
  uint8_t status = 0;
  uint32_t alarmLevel = 0;
  uint32_t alarmTime = 0;
  uint32_t devtype = 0;
  char message[4096] = {};
  uint32_t gpsType = 0;
  char picPath[256] = {};
  uint32_t lastTime = 0xFFFFFFFFu;
};

class CFLCUAlarmResponse : public CFLLiveResponse {
 public:
  CFLCUAlarmResponse();
};

}  // namespace cfl
