#pragma once
// Vehicle alarms and surveillance lists the platform's servers send to the
// client: the checkpoint alarm of a passing vehicle, the alarm for a vehicle
// on a surveillance list, the mf, traffic-violation and tyre alarms, whole
// lists (raw bodies), single list entries and the police surveillance notice
// whose "data" carries the list as XML (read with parseBody).
//
// A received picture path keeps at most 255 characters although the field
// holds 1,024. Fields are public; a message is used by one thread at a time.
#include <cstdint>
#include <memory>

#include "platform/protocol/traffic/TrafficForms.h"

namespace cfl {

// The head of the two checkpoint alarms, in wire order.
#define CFL_VEHICLE_ALARM_HEAD_FIELDS(F, C)          \
  F(C, uint32_t, type, 0, "type", 0)                 \
  F(C, uint8_t, status, 0, "status", 0)              \
  F(C, uint32_t, channelno, 0, "channelno", 0)       \
  F(C, uint32_t, alarmLevel, 0, "alarmLevel", 0)     \
  F(C, uint32_t, alarmTime, 0, "alarmTime", 0)       \
  F(C, uint32_t, devtype, 0, "devtype", 0)           \
  F(C, CFLText<64>, id, {}, "id", 0)                 \
  F(C, CFLText<64>, ptsIp, {}, "ptsIp", 0)           \
  F(C, CFLText<64>, ptsIpy, {}, "ptsIpy", 0)
// Bit of a field's flags, left to the families by the framework: a received
// value keeps at most 255 characters.
constexpr uint32_t kReads255 = 1u << 31;
#define CFL_VEHICLE_ALARM_PICTURE_FIELDS(F, C)           \
  F(C, CFLText<1024>, img0Path, {}, "img0Path", kReads255) \
  F(C, CFLText<1024>, img1Path, {}, "img1Path", kReads255) \
  F(C, CFLText<1024>, img2Path, {}, "img2Path", kReads255) \
  F(C, CFLText<1024>, img3Path, {}, "img3Path", kReads255) \
  F(C, CFLText<1024>, img4Path, {}, "img4Path", kReads255) \
  F(C, CFLText<1024>, img5Path, {}, "img5Path", kReads255)
#define CFL_VEHICLE_ALARM_STORE_FIELDS(F, C)                 \
  F(C, uint32_t, picGroupStoreID, 0, "picGroupStoreID", 0)   \
  F(C, uint32_t, isNeedStore, 1, "isNeedStore", 0)           \
  F(C, uint32_t, isStored, 0, "isStored", 0)

#define CFL_DP_ALARM_FIELDS(F, B, C)                           \
  CFL_VEHICLE_ALARM_HEAD_FIELDS(F, C)                          \
  F(C, uint32_t, carNumColor, 0, "carNumColor", 0)             \
  F(C, uint32_t, carColor, 0, "carColor", 0)                   \
  F(C, uint32_t, logo, 0, "logo", 0)                           \
  F(C, uint32_t, wayNo, 0, "wayNo", 0)                         \
  CFL_VEHICLE_ALARM_STORE_FIELDS(F, C)                         \
  CFL_VEHICLE_ALARM_PICTURE_FIELDS(F, C)                       \
  F(C, uint32_t, picPort, 0, "picPort", 0)                     \
  F(C, uint32_t, picPorty, 0, "picPorty", 0)                   \
  F(C, CFLText<4096>, message, {}, "message", 0)               \
  F(C, CFLText<64>, _szCameraId, {}, "_szCameraId", 0)         \
  F(C, CFLText<256>, _szDeviceName, {}, "_szDeviceName", 0)    \
  F(C, CFLText<256>, _szDeviceChnName, {}, "_szDeviceChnName", 0) \
  F(C, CFLText<32>, _szCarNum, {}, "_szCarNum", 0)             \
  F(C, uint32_t, _nCarType, 0, "_nCarType", 0)                 \
  F(C, uint32_t, _nCarSpeed, 0, "_nCarSpeed", 0)               \
  F(C, uint32_t, _nCarLen, 0, "_nCarLen", 0)                   \
  F(C, uint32_t, _nCardirect, 0, "_nCardirect", 0)             \
  F(C, uint32_t, _nMaxSpeed, 0, "_nMaxSpeed", 0)               \
  F(C, uint32_t, _nMinSpeed, 0, "_nMinSpeed", 0)               \
  F(C, uint32_t, _nRtPlate0, 0, "_nRtPlate0", 0)               \
  F(C, uint32_t, _nRtPlate1, 0, "_nRtPlate1", 0)               \
  F(C, uint32_t, _nRtPlate2, 0, "_nRtPlate2", 0)               \
  F(C, uint32_t, _nRtPlate3, 0, "_nRtPlate3", 0)
CFL_TABLE_CLASS(CFLCUDpAlarmRequest, CFLTableRequest, CFL_DP_ALARM_FIELDS)
CFL_TABLE_CLASS(CFLCUDpAlarmResponse, CFLTableResponse, CFL_NO_FIELDS)

// The fields of a surveillance-list entry; `SurveyId` and `OptOrg` are the
// two types that differ between the classes that carry them.
#define CFL_SURVEY_ENTRY_FIELDS(F, C, SurveyId, OptOrg)            \
  F(C, SurveyId, surveyId, {}, "surveyId", 0)                      \
  F(C, OptOrg, optOrg, {}, "optOrg", 0)                            \
  F(C, CFLText<128>, captureOrg, {}, "captureOrg", 0)              \
  F(C, CFLText<128>, opteUser, {}, "opteUser", 0)                  \
  F(C, uint32_t, optAlart, 0, "optAlart", 0)                       \
  F(C, uint32_t, optLevel, 0, "optLevel", 0)                       \
  F(C, uint32_t, optState, 0, "optState", 0)                       \
  F(C, uint32_t, carType, 0, "carType", 0)                         \
  F(C, CFLText<128>, carTypeName, {}, "carTypeName", 0)            \
  F(C, CFLText<128>, carNum, {}, "carNum", 0)                      \
  F(C, uint32_t, carNumColor, 0, "carNumColor", 0)                 \
  F(C, CFLText<128>, carLicenName, {}, "carLicenName", 0)          \
  F(C, uint32_t, carNumType, 0, "carNumType", 0)                   \
  F(C, CFLText<128>, carnoTypeName, {}, "carnoTypeName", 0)        \
  F(C, uint32_t, carColor, 0, "carColor", 0)                       \
  F(C, CFLText<128>, carPower, {}, "carPower", 0)                  \
  F(C, uint32_t, carLen, 0, "carLen", 0)                           \
  F(C, CFLText<128>, frameNo, {}, "frameNo", 0)                    \
  F(C, uint32_t, bckColor, 0, "bckColor", 0)                       \
  F(C, uint32_t, optType, 0, "optType", 0)                         \
  F(C, uint64_t, beginDate, 0, "beginDate", CFL_ATOLL)             \
  F(C, uint64_t, endDate, 0, "endDate", CFL_ATOLL)                 \
  F(C, CFLText<128>, identify, {}, "identify", 0)                  \
  F(C, CFLText<128>, ownName, {}, "ownName", 0)                    \
  F(C, CFLText<128>, ownAddr, {}, "ownAddr", 0)                    \
  F(C, CFLText<128>, ownPhone, {}, "ownPhone", 0)                  \
  F(C, CFLText<128>, optNote, {}, "optNote", 0)                    \
  F(C, CFLText<32>, orderlyPhone, {}, "orderlyPhone", 0)           \
  F(C, CFLText<16>, linkMan, {}, "linkMan", 0)                     \
  F(C, CFLText<32>, linkmanPhone, {}, "linkmanPhone", 0)           \
  F(C, CFLText<1024>, oriUrl, {}, "oriUrl", 0)

#define CFL_WANTED_ALARM_FIELDS(F, B, C)                                   \
  CFL_VEHICLE_ALARM_HEAD_FIELDS(F, C)                                      \
  CFL_SURVEY_ENTRY_FIELDS(F, C, CFLText<64>, CFLText<256>)                 \
  CFL_VEHICLE_ALARM_STORE_FIELDS(F, C)                                     \
  F(C, uint32_t, logo, 0, "logo", 0)                                       \
  CFL_VEHICLE_ALARM_PICTURE_FIELDS(F, C)                                   \
  F(C, uint32_t, picPort, 0, "picPort", 0)                                 \
  F(C, uint32_t, picPorty, 0, "picPorty", 0)                               \
  F(C, CFLText<4096>, message, {}, "message", 0)
CFL_TABLE_CLASS(CFLCUWantedAlarmRequest, CFLTableRequest, CFL_WANTED_ALARM_FIELDS)
CFL_TABLE_CLASS(CFLCUWantedAlarmResponse, CFLTableResponse, CFL_NO_FIELDS)

#define CFL_SURVEY_ADD_FIELDS(F, B, C)                \
  F(C, CFLText<30>, optSurvet, {}, "optSurvet", 0)    \
  CFL_SURVEY_ENTRY_FIELDS(F, C, uint32_t, CFLText<128>)
#define CFL_SURVEY_MOD_FIELDS(F, B, C)                \
  F(C, CFLText<30>, optSurvet, {}, "optSurvet", 0)    \
  CFL_SURVEY_ENTRY_FIELDS(F, C, uint32_t, CFLText<256>)
CFL_TABLE_CLASS(CFLFUNSingleSurAddRequest, CFLTableRequest, CFL_SURVEY_ADD_FIELDS)
CFL_TABLE_CLASS(CFLFUNSingleSurAddResponse, CFLTableResponse, CFL_NO_FIELDS)
CFL_TABLE_CLASS(CFLFUNSingleSurModRequest, CFLTableRequest, CFL_SURVEY_MOD_FIELDS)
CFL_TABLE_CLASS(CFLFUNSingleSurModResponse, CFLTableResponse, CFL_NO_FIELDS)

#define CFL_MF_ALARM_FIELDS(F, B, C)                   \
  F(C, uint8_t, type, 0, "type", 0)                    \
  F(C, uint8_t, status, 0, "status", 0)                \
  F(C, uint8_t, channelno, 0, "channelno", 0)          \
  F(C, uint32_t, alarmLevel, 0, "alarmLevel", 0)       \
  F(C, uint32_t, alarmTime, 0, "alarmTime", 0)         \
  F(C, uint32_t, devtype, 0, "devtype", 0)             \
  F(C, CFLText<64>, id, {}, "id", 0)                   \
  F(C, uint32_t, mfAlarmMsg1, 0, "mfAlarmMsg1", 0)     \
  F(C, uint32_t, mfAlarmMsg2, 0, "mfAlarmMsg2", 0)     \
  F(C, uint8_t, omtype, 0, "omtype", 0)                \
  F(C, CFLText<4096>, message, {}, "message", 0)
CFL_TABLE_CLASS(CFLCUMfAlarmRequest, CFLTableRequest, CFL_MF_ALARM_FIELDS)
CFL_TABLE_CLASS(CFLCUMfAlarmResponse, CFLTableResponse, CFL_NO_FIELDS)

// "latidude" is the peer's spelling.
#define CFL_PECCANCY_ALARM_FIELDS(F, B, C)                 \
  F(C, uint32_t, type, 0, "type", 0)                       \
  F(C, uint32_t, alarmTime, 0, "alarmTime", 0)             \
  F(C, CFLText<64>, id, {}, "id", 0)                       \
  F(C, uint32_t, areaId, 0, "areaId", 0)                   \
  F(C, uint32_t, areaType, 0, "areaType", 0)               \
  F(C, CFLText<64>, driverId, {}, "driverId", 0)           \
  F(C, uint32_t, currentSpeed, 0, "currentSpeed", 0)       \
  F(C, CFLText<4096>, message, {}, "message", 0)           \
  F(C, uint32_t, diffSpeed, 0, "diffSpeed", 0)             \
  F(C, uint32_t, diffAlarmTime, 0, "diffAlarmTime", 0)     \
  F(C, uint32_t, limitSpeed, 0, "limitSpeed", 0)           \
  F(C, CFLText<64>, code, {}, "code", 0)                   \
  F(C, CFLText<32>, longitude, {}, "longitude", 0)         \
  F(C, CFLText<32>, latidude, {}, "latidude", 0)           \
  F(C, uint32_t, State, 0, "State", 0)                     \
  F(C, uint32_t, chnId, 0, "chnId", 0)                     \
  F(C, CFLText<64>, devName, {}, "devName", 0)             \
  F(C, CFLText<64>, AlarmID, {}, "AlarmID", 0)
CFL_TABLE_CLASS(CFLPeccancyAlarmRequest, CFLTableRequest, CFL_PECCANCY_ALARM_FIELDS)
CFL_TABLE_CLASS(CFLPeccancyAlarmResponse, CFLTableResponse, CFL_NO_FIELDS)

#define CFL_SURVEY_COMPLETE_FIELDS(F, B, C) F(C, uint32_t, surComplete, 0, "surComplete", 0)
CFL_TABLE_CLASS(CFLFUNSurveyCompleteRequest, CFLTableRequest, CFL_SURVEY_COMPLETE_FIELDS)
CFL_TABLE_CLASS(CFLFUNSurveyCompleteResponse, CFLTableResponse, CFL_NO_FIELDS)

CFL_TABLE_CLASS(CFLFUNBatchSurveyRequest, CFLTableRequest, CFL_NO_FIELDS)
CFL_TABLE_CLASS(CFLFUNBatchSurveyResponse, CFLTableResponse, CFL_NO_FIELDS)
// Sent to "http://<host>:<port>/BatchSurveyBinary?".
class CFLFUNBatchSurveyBinaryRequest : public CFLTableRequest {
 public:
  CFLFUNBatchSurveyBinaryRequest();
  int32_t encode() override;
};
CFL_TABLE_CLASS(CFLFUNBatchSurveyBinaryResponse, CFLTableResponse, CFL_NO_FIELDS)

// The police surveillance notice: "_opreateType" and "data" (the list as an
// XML document with PoliceSurvey entries under a Survey root).
class CFL_NotifyPoliceSurveryRequest : public CFLTableRequest {
 public:
  CFL_NotifyPoliceSurveryRequest();
  // Sends an empty body: the list is the sender's to attach.
  int32_t encode() override;
  // Reads a received body of `length` bytes: 0, or -1 for a null text
  // (nothing changed). The "data" value runs to the end of the body, so a
  // document holding "&" (an entity) arrives whole.
  int32_t parseBody(const char* body, int32_t length);
  // The document (NUL-terminated), or null before the first parseBody.
  const char* getData() const { return data_.get(); }

  uint32_t _opreateType = 0;

 private:
  std::unique_ptr<char[]> data_;  // as long as the body given to parseBody
};
CFL_TABLE_CLASS(CFL_NotifyPoliceSurveryResponse, CFLTableResponse, CFL_NO_FIELDS)

CFL_TABLE_CLASS(CFLTyreAlarmRequest, CFLTableRequest, CFL_NO_FIELDS)
CFL_TRAFFIC_LARGE_REPLY(CFLTyreAlarmResponse, 2250)

}  // namespace cfl
