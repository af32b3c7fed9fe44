#pragma once
// Peripheral equipment (doors, alarm hosts, power grid, road gates), the TV
// wall, and the bay: parking and checkpoint pictures with their owned records.
//
// Plain data, filled by one party at a time; the conventions of BodyBases.h hold.
#include <cstdint>
#include <array>
#include <memory>
#include <string>

#include "platform/client/core/bodies/BodyBases.h"

namespace VPSdk {

// ---- Peripheral equipment: doors, alarm hosts, power grid, road gates ---

class SetDoorCmdMsg : public PesBaseMsg {
 public:
  int32_t m_command = 0;
  int64_t m_values[2] = {};
};

class SetRoadGateCmdMsg : public SetDoorCmdMsg {};

class SetAHostMsg : public PesBaseMsg {
 public:
  int32_t m_values[2] = {1, 0};
  int64_t m_params[2] = {};
};

class QueryAHostAbilityMsg : public PesBaseMsg {
 public:
  std::string m_result;  // reply
  int32_t m_value = 1;
  uint8_t m_flag = 1;
};

class QueryDefInfoMsg : public PesBaseMsg {
 public:
  int32_t m_value = 0;
};

class PowerGridControlMsg : public QueryDefInfoMsg {};

class AHostReportMsg : public VPSDKCBMessage {
 public:
  int32_t m_values[2] = {1, 1};
};

class DCtrlReportMsg : public VPSDKCBMessage {
 public:
  int32_t m_value = 2;
};

// Data reported by the storage server, owned by the body.
class SCSDataReportMsg : public VPSDKCBMessage {
 public:
  OwnedBuffer m_data;
};

// A card or vehicle looked up by its id.
class QueryCardInfoMsg : public VPSDKCBMessage {
 public:
  char m_id[64] = {};
  std::string m_result;  // reply
};

class QueryCarInfoMsg : public QueryCardInfoMsg {};

class SavePicUrlMsg : public VPSDKCBMessage {
 public:
  int32_t m_value = 2;
  char m_url[1024] = {};
};

class SaveAlarmPicUrlMsg : public SavePicUrlMsg {};

class GetLinkChangeResourceMsg : public VPSDKCBMessage {
 public:
  OwnedBuffer m_data;  // sent as the request's body
  int32_t m_length = 0;
};

// ---- TV wall ------------------------------------------------------------

class GetTvWallInfoMsg : public VPSDKCBMessage {
 public:
  int32_t m_values[2] = {};
};

class GetTvWallSchemeListMsg : public VPSDKCBMessage {
 public:
  int32_t m_tvwallId = 0;
};

class TvWallLayoutCfgMsg : public VPSDKCBMessage {
 public:
  int32_t m_value = 0;
};

class MapToTvWallMsg : public VPSDKCBMessage {
 public:
  int32_t m_value = 0;
  int32_t m_type = 0;  // the mapping kind: the facade entries store 3 to 7
  char m_matrixId[32] = {};
  int32_t m_values[4] = {};
  OwnedBuffer m_task;  // the task text, attached as the payload when not empty
  int32_t m_more[4] = {};
};

class DecoderConfigMsg : public VPSDKCBMessage {
 public:
  OwnedBuffer m_data;
  int32_t m_length = 0;
};

class TvWallGetRunTaskMsg : public VPSDKCBMessage {
 public:
  char m_id[32] = {};
};

class TvWallSignalAdjustMsg : public VPSDKCBMessage {
 public:
  char m_id[32] = {};
  int32_t m_values[4] = {};  // copied from the caller's record
  int32_t m_value = 0;
  int64_t m_param = 0;
};

class TvWallSNVDPlayPortMsg : public VPSDKCBMessage {
 public:
  char m_devid[32] = {};
  int32_t m_speed = -1;
  int32_t m_port = 0;
};

class GetTvWallSchemeInfoMsg : public VPSDKCBMessage {
 public:
  int32_t m_taskId = 0;
  int32_t m_tvwallId = 0;
  char m_deviceCode[64] = {};
  int32_t m_type = 0;
};

class DelTvWallTaskMsg : public VPSDKCBMessage {
 public:
  int32_t m_tvwallId = 0;
  int32_t m_taskId = 0;
};

class ModifySchemeBaseInfoMsg : public VPSDKCBMessage {
 public:
  int32_t m_taskId = 0;
  int32_t m_tvwallId = 0;
  char m_name[64] = {};
  char m_desc[256] = {};
  int32_t m_tasksortpri = -1;
};

class PIPMapToTvWallMsg : public VPSDKCBMessage {
 public:
  char m_matrixId[32] = {};
  int32_t m_values[32] = {};  // the caller's picture-in-picture record
};

class TvWallScreenAddFrameMsg : public VPSDKCBMessage {
 public:
  char m_matrixId[32] = {};
  int32_t m_screenId = 0;
  int32_t m_subTvIndex = 0;
  int32_t m_tvWallDBId = 0;
  int32_t m_tvIndex = 0;
  int32_t m_tvType = 0;
  uint8_t m_splitNum = 0;
};

class TvWallInfoBySNMsg : public GeneralJsonTransportMsg {
 public:
  char m_serialNumber[64] = {};
};

// ---- Bay: parking and checkpoint pictures --------------------------------

class StopPicMonitorExMsg : public VPSDKCBMessage {
 public:
  int32_t m_session = 0;  // of the monitor stream to close
};

class PicRtpCloseMsg : public VPSDKCBMessage {
 public:
  int32_t m_session = 0;
};

class ParkingStatusQueryMsg : public VPSDKCBMessage {
 public:
  char m_id[64] = {};
};

// Traffic-flow and area speed-detection subscriptions.
class SubscribeTrafficFlowMsg : public VPSDKCBMessage {
 public:
  int32_t m_flag1 = 0;
};

class SubscribeAreaSpeedDetectMsg : public SubscribeTrafficFlowMsg {};

class QueryTrafficViolationMsg : public VPSDKCBMessage {
 public:
  char m_condition[128] = {};
  OwnedBuffer m_result;  // reply record
};

class FaceDataOptMsg : public VPSDKCBMessage {
 public:
  int64_t m_value64 = 0;
  int32_t m_value = 0;
  Json::Value m_request;
  Json::Value m_response;
};

class BayGeneralJsonNotifyMsg : public VPSDKCBMessage {
 public:
  Json::Value m_json;
};

// ---- Bay notices with an owned record -------------------------------------

class StartPicMonitorExMsg : public VPSDKCBMessage {
 public:
  char m_channelId[kChannelIdLen] = {};
  void* m_picCallback = nullptr;  // not owned
  void* m_userData = nullptr;     // not owned
  int32_t m_value = 1;
  std::string m_text;
};

// A notice whose record the constructor creates and the body releases; the
// record's inner layout belongs to the module that fills it.
class OwnedRecordMsg : public VPSDKCBMessage {
 public:
  static constexpr size_t kRecordLen = 1024;
  std::unique_ptr<std::array<uint8_t, kRecordLen>> m_record{new std::array<uint8_t, kRecordLen>()};
};

}  // namespace VPSdk
