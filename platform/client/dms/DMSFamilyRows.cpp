#include "platform/client/dms/DMSFamilyRows.h"

#include <algorithm>
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "platform/client/cms/CMSHelpers.h"
#include "platform/client/core/VPSDKCmd.h"
#include "platform/client/core/bodies/AlarmBodies.h"
#include "platform/client/core/bodies/InterrogationBodies.h"
#include "platform/client/core/bodies/PtzBodies.h"
#include "platform/client/dms/DMSClientSession.h"
#include "platform/protocol/alarm/AlarmHostMessages.h"
#include "platform/protocol/alarm/AlarmReportMessages.h"
#include "platform/protocol/alarm/IvsMessages.h"
#include "platform/protocol/case/BurnRecordMessages.h"
#include "platform/protocol/case/BurnerMessages.h"
#include "platform/protocol/live/AlarmMessages.h"
#include "platform/protocol/recording/PtzExtraMessages.h"
#include "platform/protocol/site/PeopleCountMessages.h"
#include "platform/protocol/traffic/FaceMessages.h"

namespace VPSdk {

namespace {

constexpr int32_t kOpControlOut = 115;
constexpr int32_t kOpTracker = 176;
constexpr int32_t kOpAlarm = 62;
constexpr int32_t kOpControlAlarmHost = 2158;
constexpr int32_t kOpIvsRule = 148;
constexpr int32_t kOpStartPersonCount = 329;
constexpr int32_t kOpStopPersonCount = 331;
constexpr int32_t kOpControlBurner = 2071;
constexpr int32_t kOpBurnRecordFormat = 2098;
constexpr int32_t kOpStartFindIvsf = 2182;
constexpr int32_t kOpDoFindIvsf = 2183;
constexpr int32_t kOpStopFindIvsf = 2184;
constexpr int32_t kOpIvsfPicture = 2185;
constexpr int32_t kOpStartFindFace = 2129;
constexpr int32_t kOpDoFindFace = 2130;
constexpr int32_t kOpStopFindFace = 2131;
constexpr int32_t kReplyUnreadable = 51;

using RowSender = std::function<int32_t(DMSClientSession&, VPSDKMessage*)>;

// The device id and channel number of a channel id: the tree's, or the
// id's own parts when the tree does not know it.
ResolvedChannel ChannelOf(DMSClientSession& session, const char* channelId) {
  ResolvedChannel ch;
  if (session.ResolveChannel(channelId, false, nullptr, &ch)) return ch;
  GetDeviceIdFromCameraId(channelId, &ch.deviceId);
  const int32_t channel = GetChannelNoFromCameraId(channelId);
  ch.channelNo = static_cast<uint32_t>(channel < 0 ? 0 : channel);
  return ch;
}

// The device of a face or intelligent-alarm request: the one the server
// manager wrote, else the channel's.
std::string FaceDevice(const FaceBaseMsg& b, const ResolvedChannel& ch) {
  return b.m_deviceId[0] != 0 ? std::string(b.m_deviceId) : ch.deviceId;
}

// The count-and-data reply of a search or picture: the data with a
// terminating zero; the stored length is the data's own. False when the
// reply does not split.
bool StoreCountData(cfl::CFLMessage* reply, const char* body, int32_t length, OwnedBuffer* data, int64_t* stored) {
  auto* answer = dynamic_cast<cfl::CFLCountDataResponse*>(reply);
  if (answer == nullptr) return false;
  const char* text = body ? body : reinterpret_cast<const char*>(reply->pdu().getBody());
  const int32_t size = body ? length : reply->pdu().getBodyLength();
  if (answer->parseBody(text, size) != 0) return false;
  const uint32_t n = answer->getDataLength();
  data->AssignText(answer->getData(), static_cast<int32_t>(n));
  *stored = n;
  return true;
}

template <class Body>
RowSender Row(std::function<int32_t(DMSClientSession&, Body&, VPSDKMessage*)> send) {
  return [send](DMSClientSession& session, VPSDKMessage* msg) -> int32_t {
    auto* body = msg->Body<Body>();
    return body ? send(session, *body, msg) : VPSDK_RET_NOT_IN_TREE;
  };
}

const std::map<int32_t, RowSender>& FamilyRoutes() {
  static const std::map<int32_t, RowSender> routes = {
      {VPSDK_CMD_PTZ_SAVE_CRUISE_EX, Row<PtzSaveCruiseMsg>([](DMSClientSession& s, PtzSaveCruiseMsg& b, VPSDKMessage* m) -> int32_t {
         ResolvedChannel ch;
         if (!s.ResolveChannel(b.m_channelId, false, nullptr, &ch)) return VPSDK_RET_NOT_IN_TREE;
         auto r = dsl::MakeRef<cfl::CFLCUSaveCruiseRequest>();
         r->clientid = static_cast<uint32_t>(s.ClientId());
         r->channelno = ch.channelNo;
         BoundedCopy(r->devid, ch.deviceId.c_str());
         const std::string route(b.m_cruiseText.data ? b.m_cruiseText.data.get() : "", b.m_cruiseText.data ? b.m_cruiseTextLength : 0);
         BoundedCopy(r->xml, route.c_str());
         BoundedCopy(r->cameraid, b.m_channelId);
         r->CruiseId = static_cast<uint32_t>(b.m_cruiseId);
         r->isCruiseEmpty = route.empty();
         // A route longer than the request holds is refused rather than cut.
         if (route.size() >= sizeof r->xml) return VPSDK_RET_NO_REQUEST;
         return s.SendAndWait(std::move(r), m);
       })},
      {VPSDK_CMD_PTZ_CTRL_OUT, Row<PtzCtrlOutMsg>([](DMSClientSession& s, PtzCtrlOutMsg& b, VPSDKMessage* m) -> int32_t {
         const ResolvedChannel ch = ChannelOf(s, b.m_channelId);
         auto r = dsl::MakeRef<cfl::CFLCUControlOutRequest>();
         BoundedCopy(r->id, b.m_deviceId[0] ? b.m_deviceId : ch.deviceId.c_str());
         r->channelno = static_cast<uint32_t>(b.m_channelNo);
         r->clientid = static_cast<uint32_t>(s.ClientId());
         r->command = static_cast<uint32_t>(b.m_command);
         r->type = static_cast<uint32_t>(b.m_type);
         return s.SendAndWait(std::move(r), m);
       })},
      {VPSDK_CMD_REQUEST_ALARM, Row<RequestAlarmMsg>([](DMSClientSession& s, RequestAlarmMsg& b, VPSDKMessage* m) -> int32_t {
         auto r = dsl::MakeRef<cfl::CFLCUAlarmRequest>();
         r->channelno = static_cast<uint32_t>(b.m_channelNo);
         BoundedCopy(r->id, b.m_requestChannelId);
         r->type = static_cast<uint32_t>(b.m_alarmType);
         r->status = b.m_alarmStatus;
         r->alarmLevel = static_cast<uint32_t>(b.m_alarmLevel);
         r->alarmTime = static_cast<uint32_t>(b.m_alarmTime);
         r->devtype = static_cast<uint32_t>(b.m_devType);
         BoundedCopy(r->message, b.m_message);
         r->gpsType = static_cast<uint32_t>(b.m_gpsType);
         BoundedCopy(r->picPath, b.m_picPath);
         return s.SendAndWait(std::move(r), m);
       })},
      {VPSDK_CMD_INTELLIGENT_MANUAL_TRACK,
       Row<IntelligentManualTrackMsg>([](DMSClientSession& s, IntelligentManualTrackMsg& b, VPSDKMessage* m) -> int32_t {
         const ResolvedChannel ch = ChannelOf(s, b.m_channelId);
         auto r = dsl::MakeRef<cfl::CFLCUConIntelliTraclerRequest>();
         BoundedCopy(r->id, ch.deviceId.c_str());
         r->channelno = ch.channelNo;
         r->object = static_cast<uint32_t>(b.m_value);
         r->left = static_cast<uint32_t>(b.m_points[0]);
         r->top = static_cast<uint32_t>(b.m_points[1]);
         r->right = static_cast<uint32_t>(b.m_points[2]);
         r->bottom = static_cast<uint32_t>(b.m_points[3]);
         return s.SendAndWait(std::move(r), m);
       })},
      {VPSDK_CMD_GET_IVS_RULE, Row<GetIvsRuleMsg>([](DMSClientSession& s, GetIvsRuleMsg& b, VPSDKMessage* m) -> int32_t {
         const ResolvedChannel ch = ChannelOf(s, b.m_channelId);
         auto r = dsl::MakeRef<cfl::CFLCUGetIVSRuleRequest>();
         BoundedCopy(r->id, ch.deviceId.c_str());
         r->channelnum = ch.channelNo;
         r->clientid = static_cast<uint32_t>(s.ClientId());
         return s.SendAndWait(std::move(r), m);
       })},
      // The caller's three numbers: start time, end time, granularity.
      {VPSDK_CMD_QUERY_PERSON_COUNT,
       Row<QueryPersonCountMsg>([](DMSClientSession& s, QueryPersonCountMsg& b, VPSDKMessage* m) -> int32_t {
         const ResolvedChannel ch = ChannelOf(s, b.m_channelId);
         auto r = dsl::MakeRef<cfl::CFLCUStartQueryPersonCountRequest>();
         BoundedCopy(r->id, ch.deviceId.c_str());
         r->channelno = ch.channelNo;
         r->startTime = static_cast<uint32_t>(b.m_values[0]);
         r->endtime = static_cast<uint32_t>(b.m_values[1]);
         r->granularity = static_cast<uint32_t>(b.m_values[2]);
         return s.SendAndWait(std::move(r), m);
       })},
      {VPSDK_CMD_STOP_QUERY_PERSON_COUNT,
       Row<StopQueryPersonCountMsg>([](DMSClientSession& s, StopQueryPersonCountMsg& b, VPSDKMessage* m) -> int32_t {
         const ResolvedChannel ch = ChannelOf(s, b.m_channelId);
         auto r = dsl::MakeRef<cfl::CFLCUStopQueryPersonCountRequest>();
         BoundedCopy(r->id, ch.deviceId.c_str());
         r->querySession = static_cast<uint32_t>(b.m_value);
         return s.SendAndWait(std::move(r), m);
       })},
      {VPSDK_CMD_CONTROL_DEV_BURNER,
       Row<ControlDevBurnerMsg>([](DMSClientSession& s, ControlDevBurnerMsg& b, VPSDKMessage* m) -> int32_t {
         auto r = dsl::MakeRef<cfl::CFLCUControlDevBurnerRequest>();
         BoundedCopy(r->_deviceId, ChannelOf(s, b.m_cameraId).deviceId.c_str());
         r->_controlType = static_cast<uint32_t>(b.m_controlType);
         r->_channelMask = static_cast<uint32_t>(b.m_channelMask);
         r->_emMode = static_cast<uint32_t>(b.m_mode);
         r->_emPack = static_cast<uint32_t>(b.m_pack);
         r->_burnerMask = static_cast<uint32_t>(b.m_burnerMask);
         return s.SendAndWait(std::move(r), m);
       })},
      {VPSDK_CMD_SET_BURN_RECORD_FORMAT,
       Row<SetBurnRecordFormatMsg>([](DMSClientSession& s, SetBurnRecordFormatMsg& b, VPSDKMessage* m) -> int32_t {
         auto r = dsl::MakeRef<cfl::CFLCUSetBurnRecordFormatRequest>();
         BoundedCopy(r->id, ChannelOf(s, b.m_cameraId).deviceId.c_str());
         BoundedCopy(r->format, b.m_recordFormat);
         return s.SendAndWait(std::move(r), m);
       })},
      {VPSDK_CMD_QUERY_IVSF_ALARM_COUNT,
       Row<QueryIvsfAlarmCountMsg>([](DMSClientSession& s, QueryIvsfAlarmCountMsg& b, VPSDKMessage* m) -> int32_t {
         const ResolvedChannel ch = ChannelOf(s, b.m_channelId);
         auto r = dsl::MakeRef<cfl::CFLCUStartFindIvsfAlarmRequest>();
         BoundedCopy(r->_devId, FaceDevice(b, ch).c_str());
         BoundedCopy(r->_address, b.m_address);
         r->_startTime = b.m_startTime;
         r->_endTime = b.m_endTime;
         r->_alarmType = static_cast<uint32_t>(b.m_alarmType);
         r->_chnId = ch.channelNo;
         return s.SendAndWait(std::move(r), m);
       })},
      {VPSDK_CMD_QUERY_IVSF_ALARM_DATA,
       Row<QueryIvsfAlarmDataMsg>([](DMSClientSession& s, QueryIvsfAlarmDataMsg& b, VPSDKMessage* m) -> int32_t {
         auto r = dsl::MakeRef<cfl::CFLCUDoFindIvsfAlarmRequest>();
         BoundedCopy(r->_devId, FaceDevice(b, ChannelOf(s, b.m_channelId)).c_str());
         r->_querySequence = static_cast<uint32_t>(b.m_querySequence);
         r->_beginNum = static_cast<uint32_t>(b.m_beginNum);
         r->_needCount = static_cast<uint32_t>(b.m_needCount);
         return s.SendAndWait(std::move(r), m);
       })},
      {VPSDK_CMD_STOP_IVSF_ALARM_QUERY,
       Row<StopIvsfAlarmQueryMsg>([](DMSClientSession& s, StopIvsfAlarmQueryMsg& b, VPSDKMessage* m) -> int32_t {
         auto r = dsl::MakeRef<cfl::CFLCUStopFindIvsfAlarmRequest>();
         BoundedCopy(r->_devId, FaceDevice(b, ChannelOf(s, b.m_channelId)).c_str());
         r->_querySequence = static_cast<uint32_t>(b.m_querySequence);
         return s.SendAndWait(std::move(r), m);
       })},
      {VPSDK_CMD_GET_IVSF_ALARM_PIC,
       Row<GetIvsfAlarmPicMsg>([](DMSClientSession& s, GetIvsfAlarmPicMsg& b, VPSDKMessage* m) -> int32_t {
         auto r = dsl::MakeRef<cfl::CFLCUGetIvsfAlarmPicRequest>();
         BoundedCopy(r->_devId, FaceDevice(b, ChannelOf(s, b.m_channelId)).c_str());
         const int32_t held = b.m_picData.data ? b.m_picData.length : 0;
         r->setData(b.m_picData.data.get(), static_cast<int32_t>(std::min<int64_t>(b.m_picDataLength, held)));
         // A payload whose pairs would not read back is refused, not sent.
         if (r->buildBody() != 0) return VPSDK_RET_NO_REQUEST;
         const std::string body(r->getBody(), static_cast<size_t>(r->getBodyLength()));
         return s.SendBodyAndWait(std::move(r), body, m);
       })},
      // A face search: its condition goes as the payload.
      {VPSDK_CMD_QUERY_FACE_COUNT,
       Row<QueryFaceCountMsg>([](DMSClientSession& s, QueryFaceCountMsg& b, VPSDKMessage* m) -> int32_t {
         const ResolvedChannel ch = ChannelOf(s, b.m_channelId);
         auto r = dsl::MakeRef<cfl::CFLCUStartFindFaceRequest>();
         BoundedCopy(r->_devId, FaceDevice(b, ch).c_str());
         r->chnId = ch.channelNo;
         const int32_t held = b.m_faceData.data ? b.m_faceData.length : 0;
         r->setData(b.m_faceData.data.get(), static_cast<int32_t>(std::min<int64_t>(b.m_faceDataLength, held)));
         if (r->buildBody() != 0) return VPSDK_RET_NO_REQUEST;
         const std::string body(r->getBody(), static_cast<size_t>(r->getBodyLength()));
         return s.SendBodyAndWait(std::move(r), body, m);
       })},
      {VPSDK_CMD_QUERY_FACE_DATA,
       Row<QueryFaceDataMsg>([](DMSClientSession& s, QueryFaceDataMsg& b, VPSDKMessage* m) -> int32_t {
         auto r = dsl::MakeRef<cfl::CFLCUDoFindFaceRequest>();
         BoundedCopy(r->_devId, FaceDevice(b, ChannelOf(s, b.m_channelId)).c_str());
         r->_querySequence = static_cast<uint32_t>(b.m_querySequence);
         r->_beginNum = static_cast<uint32_t>(b.m_beginNum);
         r->_needCount = static_cast<uint32_t>(b.m_needCount);
         return s.SendAndWait(std::move(r), m);
       })},
      {VPSDK_CMD_STOP_FACE_QUERY,
       Row<StopFaceQueryMsg>([](DMSClientSession& s, StopFaceQueryMsg& b, VPSDKMessage* m) -> int32_t {
         auto r = dsl::MakeRef<cfl::CFLCUStopFindFaceRequest>();
         BoundedCopy(r->_devId, FaceDevice(b, ChannelOf(s, b.m_channelId)).c_str());
         r->_querySequence = static_cast<uint32_t>(b.m_querySequence);
         return s.SendAndWait(std::move(r), m);
       })},
      {VPSDK_CMD_CONTROL_ALARM_HOST,
       Row<ControlAlarmHostMsg>([](DMSClientSession& s, ControlAlarmHostMsg& b, VPSDKMessage* m) -> int32_t {
         auto r = dsl::MakeRef<cfl::CFLCUControlAlarmHostRequest>();
         BoundedCopy(r->deviceId, b.m_deviceId);
         r->channel = b.m_channel;
         r->controlType = b.m_controlType;
         return s.SendAndWait(std::move(r), m);
       })},
  };
  return routes;
}

}  // namespace

bool ServesFamilyRequest(int32_t type) { return FamilyRoutes().count(type) != 0; }

int32_t SendFamilyRequest(DMSClientSession& session, VPSDKMessage* msg) {
  auto row = FamilyRoutes().find(msg->GetInnerMsg()->m_cmd);
  return row == FamilyRoutes().end() ? VPSDK_RET_NOT_IN_TREE : row->second(session, msg);
}

bool OnFamilyReply(cfl::CFLMessage* reply, const char* body, int32_t length, VPSDKMessage* waiting,
                   const std::function<void(VPSDKMessage*)>& post) {
  switch (reply->operation) {
    case kOpAlarm:
    case kOpTracker:
    case kOpStopPersonCount:
    case kOpControlBurner:
    case kOpBurnRecordFormat:
    case kOpStopFindIvsf:
    case kOpStopFindFace:
      waiting->Reply(0);
      return true;
    case kOpIvsRule: {
      // The rule document is the reply's body (the collected one when large).
      const char* text = body ? body : reinterpret_cast<const char*>(reply->pdu().getBody());
      const int32_t size = body ? length : reply->pdu().getBodyLength();
      if (auto* b = waiting->Body<GetIvsRuleMsg>(); b != nullptr && text != nullptr && size > 0) {
        b->m_ruleData.AssignText(text, size);
        b->m_ruleDataLength = size;
      }
      waiting->Reply(0);
      return true;
    }
    case kOpStartFindIvsf: {
      auto* answer = dynamic_cast<cfl::CFLCUStartFindIvsfAlarmResponse*>(reply);
      if (auto* b = waiting->Body<QueryIvsfAlarmCountMsg>(); b != nullptr && answer != nullptr) {
        b->m_querySequence = static_cast<int32_t>(answer->_querySequence);
        b->m_totalCount = static_cast<int32_t>(answer->_totalCount);
      }
      waiting->Reply(0);
      return true;
    }
    case kOpDoFindIvsf: {
      auto* b = waiting->Body<QueryIvsfAlarmDataMsg>();
      const bool ok = b != nullptr && StoreCountData(reply, body, length, &b->m_resultData, &b->m_resultDataLength);
      waiting->Reply(ok ? 0 : kReplyUnreadable);
      return true;
    }
    case kOpIvsfPicture: {
      auto* b = waiting->Body<GetIvsfAlarmPicMsg>();
      const bool ok = b != nullptr && StoreCountData(reply, body, length, &b->m_resultData, &b->m_resultDataLength);
      waiting->Reply(ok ? 0 : kReplyUnreadable);
      return true;
    }
    case kOpStartFindFace: {
      auto* answer = dynamic_cast<cfl::CFLCUStartFindFaceReponese*>(reply);
      if (auto* b = waiting->Body<QueryFaceCountMsg>(); b != nullptr && answer != nullptr) {
        b->m_querySequence = static_cast<int32_t>(answer->_querySequence);
        b->m_totalCount = static_cast<int32_t>(answer->_totalCount);
      }
      waiting->Reply(0);
      return true;
    }
    case kOpDoFindFace: {
      // The face page keeps its terminator in the stored length.
      auto* answer = dynamic_cast<cfl::CFLCUDoFindFaceResponse*>(reply);
      auto* b = waiting->Body<QueryFaceDataMsg>();
      const char* text = body ? body : reinterpret_cast<const char*>(reply->pdu().getBody());
      const int32_t size = body ? length : reply->pdu().getBodyLength();
      if (answer == nullptr || b == nullptr || answer->parseBody(text, size) != 0) {
        waiting->Reply(kReplyUnreadable);
        return true;
      }
      const std::string_view data = answer->payload();
      b->m_resultData.AssignText(data.data(), static_cast<int32_t>(data.size()));
      b->m_resultDataLength = static_cast<int64_t>(data.size()) + 1;
      waiting->Reply(0);
      return true;
    }
    case kOpStartPersonCount: {
      auto* answer = dynamic_cast<cfl::CFLCUStartQueryPersonCountResponse*>(reply);
      if (auto* b = waiting->Body<QueryPersonCountMsg>(); b != nullptr && answer != nullptr) {
        b->m_count = static_cast<int32_t>(answer->count);
        b->m_querySession = static_cast<int32_t>(answer->querySession);
      }
      waiting->Reply(0);
      return true;
    }
    case kOpControlOut: {
      waiting->Reply(0);
      VPSDKMessagePtr notice = NewMessage(VPSDK_CMD_PTZ_CTRL_OUT_RESULT);
      auto* b = notice->Body<PtzCtrlOutResultMsg>();
      auto* request = waiting->Body<PtzCtrlOutMsg>();
      if (b == nullptr || request == nullptr) return true;
      BoundedCopy(b->m_channelId, request->m_channelId);
      b->m_retVal = 0;
      post(notice.get());
      return true;
    }
    case kOpControlAlarmHost: {
      // The caller hears of it as a notice carrying its request, result 0.
      auto* request = waiting->Body<ControlAlarmHostMsg>();
      VPSDKMessagePtr notice = NewMessage(VPSDK_CMD_CONTROL_ALARM_HOST);
      auto* b = notice->Body<ControlAlarmHostMsg>();
      if (b == nullptr || request == nullptr) return true;
      BoundedCopy(b->m_serverId, request->m_serverId);
      BoundedCopy(b->m_cameraId, request->m_cameraId);
      BoundedCopy(b->m_deviceId, request->m_deviceId);
      b->m_channel = request->m_channel;
      b->m_controlType = request->m_controlType;
      b->m_value = 0;
      b->m_sequence = request->m_sequence;
      post(notice.get());
      return true;
    }
    default:
      return false;
  }
}

}  // namespace VPSdk
