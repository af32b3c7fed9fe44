#include "platform/client/vpsdk/PDLLTranslate.h"

#include <algorithm>
#include <string>

#include "platform/client/core/VPSDKCmd.h"
#include "platform/client/core/bodies/AlarmBodies.h"
#include "platform/client/core/bodies/ExtraBodies.h"
#include "platform/client/core/bodies/GeneralBodies.h"
#include "platform/client/core/bodies/InterrogationBodies.h"
#include "platform/client/core/bodies/PtzBodies.h"
#include "platform/client/core/bodies/TalkBodies.h"
#include "platform/client/core/bodies/VideoBodies.h"
#include "platform/dsl/DLog.h"
#include "platform/protocol/framework/XmlDoc.h"

namespace VPSdk::pdll {

namespace {

using Translate = void (*)(const VPSDKCBMessage& body, IPDLLEventSink& sink);

// The talk-start result after which the platform's audio parameters follow.
constexpr int32_t kTalkParamResult = 17;

template <class Event>
dsl::DRef<Event> Make() {
  return dsl::MakeRef<Event>();
}

template <class Event>
void FillBase(Event& e, const VPSDKCBMessage& body) {
  e.m_nSeq = body.m_sequence;
  e.m_nResult = body.m_retVal;
  e.m_nCmd = body.m_cmd;
}

dsl::DRef<PDLLCallbackInfo> PlainEvent(const VPSDKCBMessage& body) {
  auto e = Make<PDLLCallbackInfo>();
  FillBase(*e, body);
  return e;
}

// ---- Rows -------------------------------------------------------------------

void Plain(const VPSDKCBMessage& body, IPDLLEventSink& sink) { sink.Post(PlainEvent(body).get()); }

void Nothing(const VPSDKCBMessage&, IPDLLEventSink&) {}

// Every login reply, failed ones too, is kept before the caller can wake.
void Login(const VPSDKCBMessage& body, IPDLLEventSink& sink) {
  auto event = PlainEvent(body);
  if (const auto* login = dynamic_cast<const LoginMsg*>(&body)) {
    PDLLLoginInfo info;
    info.userId = login->m_userId;
    info.level = login->m_level;
    info.customer = login->m_customer ? 1 : 0;
    BoundedCopy(info.coding, login->m_coding);
    BoundedCopy(info.orgName, login->m_codeName);
    sink.SetLoginUserId(login->m_userId);
    sink.SetLoginValue(login->m_level);
    sink.SetLoginInfo(info);
  }
  sink.Post(event.get());
}

// The waiting caller wakes with the user id still set.
void Logout(const VPSDKCBMessage& body, IPDLLEventSink& sink) {
  Plain(body, sink);
  sink.SetLoginUserId(0);
}

// The finished tree also comes as a notice: only the reply wakes the caller.
void TreeReply(const VPSDKCBMessage& body, IPDLLEventSink& sink) {
  if (body.m_msgKind != VPSDK_MSG_NOTIFY) Plain(body, sink);
}

// The media session dropped: a caller still waiting on it ends with 70.
void RtspDisconnect(const VPSDKCBMessage& body, IPDLLEventSink& sink) {
  const auto* notice = dynamic_cast<const SessionNotfiyMsg*>(&body);
  auto e = Make<PDLLCallbackInfo>();
  e->m_nSeq = notice ? notice->m_session : 0;
  e->m_nResult = kRtspDisconnectResult;
  e->m_nCmd = body.m_cmd;
  sink.Post(e.get());
}

void LogStreamException(const VPSDKCBMessage&, IPDLLEventSink&) { DSL_LOG_INFO("VPSDK_CMD_SS_EXPECTION"); }

void StartTalk(const VPSDKCBMessage& body, IPDLLEventSink& sink) {
  Plain(body, sink);
  const auto* talk = dynamic_cast<const StartTalkMsg*>(&body);
  if (talk == nullptr || body.m_retVal != kTalkParamResult) return;
  auto e = Make<PDLLTalkParam>();
  e->m_nTalkType = talk->m_talkType;
  e->m_nAudioType = talk->m_audioType;
  e->m_nAudioBits = talk->m_audioBits;
  e->m_nSampleRate = talk->m_sampleRate;
  e->m_nTransMode = talk->m_transportType;
  sink.Post(e.get());
}

void Issue(const VPSDKCBMessage& body, IPDLLEventSink& sink) {
  const auto* list = dynamic_cast<const IssueInfoMsg*>(&body);
  if (list == nullptr) return;
  auto e = Make<PDLLIssueInfo>();
  const int32_t count = std::clamp<int32_t>(list->m_count, 0, VPSDKIssueInfo::kMaxEntries);
  static_assert(sizeof(IssueRecord) == sizeof(VPSDKIssueEntry), "issue entries are copied in place");
  if (count > 0 && list->m_issues) {
    std::copy_n(reinterpret_cast<const VPSDKIssueEntry*>(list->m_issues.get()), count, e->m_info.entries);
  }
  e->m_info.count = count;
  sink.Post(e.get());
}

void OwnedCopy(std::vector<char>& to, const OwnedBuffer& from) {
  if (from.length > 0 && from.data) to.assign(from.data.get(), from.data.get() + from.length);
}

void ReportAlarm(const VPSDKCBMessage& body, IPDLLEventSink& sink) {
  const auto* alarm = dynamic_cast<const ADSReportAlarmMsg*>(&body);
  if (alarm == nullptr) return;
  auto e = Make<PDLLReportAlarmInfo>();
  BoundedCopy(e->m_szSourceId, alarm->m_deviceId);
  BoundedCopy(e->m_szFirstName, alarm->m_deviceName);
  BoundedCopy(e->m_szSecondName, alarm->m_channelName);
  e->m_nFirst = alarm->m_alarmType;
  e->m_nSecond = alarm->m_alarmStatus;
  e->m_llTime = alarm->m_alarmTime;
  e->m_nAfterTime = alarm->m_deviceType;
  BoundedCopy(e->m_szShortText, alarm->m_coding);
  e->m_nAfterShortText = alarm->m_alarmLevel;
  BoundedCopy(e->m_szDescription, alarm->m_message);
  BoundedCopy(e->m_szFurther, alarm->m_alarmId);
  OwnedCopy(e->m_buffer1, alarm->m_data);
  sink.Post(e.get());
}

template <class Event>
void PostStatus(int32_t status, const char* id, IPDLLEventSink& sink) {
  auto e = Make<Event>();
  e->m_nStatus = status;
  BoundedCopy(e->m_szId, id);
  sink.Post(e.get());
}

// Device status 1 or 2 only; anything else posts nothing.
void DeviceStatus(const VPSDKCBMessage& body, IPDLLEventSink& sink) {
  int32_t status = 0;
  const char* id = "";
  if (const auto* d = dynamic_cast<const DevStatusNotifyMsg*>(&body)) {
    status = d->m_status;
    id = d->m_deviceId;
  } else if (const auto* p = dynamic_cast<const PecDevStatusNotifyMsg*>(&body)) {
    status = p->m_status;
    id = p->m_deviceId;
  }
  if (status == 1 || status == 2) PostStatus<PDLLDeviceStatusInfo>(status, id, sink);
}

void ChannelStatus(const VPSDKCBMessage& body, IPDLLEventSink& sink) {
  const auto* c = dynamic_cast<const ChnlStatusNotifyMsg*>(&body);
  if (c) PostStatus<PDLLNVRChnStatusInfo>(c->m_status == 0 ? 2 : 1, c->m_channelId, sink);
}

template <class Event>
void Bare(const VPSDKCBMessage&, IPDLLEventSink& sink) {
  sink.Post(Make<Event>().get());
}

// Reads the flow document into the map. The document comes from a peer: a
// text that is not well-formed, or a "Device" without one of its attributes,
// gives no entry (never an exception on the callback thread).
void ReadFlows(const std::string& text, PDLLDev3GFlowMap& flows) {
  cfl::XmlDoc doc;
  if (!doc.loadString(text) || !doc.hasNode("DeviceFlow") || !doc.enterNode("DeviceFlow")) return;
  if (!doc.hasNode("Device") || !doc.enterNode("Device")) return;
  do {
    if (!doc.hasAttr("deviceId") || !doc.hasAttr("upLimit") || !doc.hasAttr("used")) continue;
    const std::string id = doc.getAttr("deviceId");
    PDLLDev3GFlowRecord record{};
    BoundedCopy(record.deviceId, id.c_str());
    record.upLimit = doc.getAttrInt("upLimit");
    record.used = doc.getAttrInt("used");
    if (doc.ok()) flows.emplace(id, record);
  } while (doc.ok() && doc.nextNode("Device"));
}

void Dev3GFlow(const VPSDKCBMessage& body, IPDLLEventSink& sink) {
  if (body.m_retVal != 0) return;
  auto e = Make<PDLLDev3GFlowInfo>();
  if (const auto* flow = dynamic_cast<const AskForAreaInfoMsg*>(&body); flow && flow->m_reply.block.data) {
    const OwnedBuffer& block = flow->m_reply.block;
    try {
      ReadFlows(std::string(block.c_str(), strnlen(block.c_str(), static_cast<size_t>(block.length))), e->m_flows);
    } catch (...) {
      e->m_flows.clear();
    }
  }
  sink.Post(e.get());
}

// The reply document, styled; a request that named a group in its
// "params" gets it carried into the reply's. A reply of another shape is
// rendered as it came.
void JsonTransport(const VPSDKCBMessage& body, IPDLLEventSink& sink) {
  auto e = Make<PDLLGeneralJsonResult>();
  FillBase(*e, body);
  if (const auto* json = dynamic_cast<const GeneralJsonTransportMsg*>(&body)) {
    Json::Value reply = json->m_jsonResp;
    const Json::Value& request = json->m_jsonReq;
    const bool named = request.isObject() && request.isMember("params") && request["params"].isObject() &&
                       !request["params"]["GroupID"].isNull();
    const bool fits = reply.isNull() || (reply.isObject() && (!reply.isMember("params") || reply["params"].isObject()));
    if (named && fits) reply["params"]["GroupID"] = request["params"]["GroupID"];
    e->m_strJson = reply.toStyledString();
  }
  sink.Post(e.get());
}

void ScsNotice(const VPSDKCBMessage& body, IPDLLEventSink& sink) {
  auto e = Make<PDLLGeneralJsonResult>();
  FillBase(*e, body);
  if (const auto* notice = dynamic_cast<const SCSMessageNotifyMsg*>(&body)) e->m_strJson = notice->m_message.toStyledString();
  sink.Post(e.get());
}

// A preset list wakes its caller whatever the result; the list itself is
// kept for later reading elsewhere.
void PresetList(const VPSDKCBMessage& body, IPDLLEventSink& sink) {
  auto e = Make<PDLLCallbackPlaybackInfo>();
  FillBase(*e, body);
  if (const auto* presets = dynamic_cast<const PtzPointQueryMsg*>(&body)) e->m_strChannelId = presets->m_channelId;
  sink.Post(e.get());
}

// ---- The table ----------------------------------------------------------------

struct Row {
  int32_t first;
  int32_t last;
  Translate translate;
};

// Types not listed post nothing (among them 82, 302 and 407 to 409). Rows
// that keep data for later reading keep it elsewhere; here they wake the
// caller. The organisation, person and traffic rows are not served yet.
constexpr Row kRows[] = {
    {VPSDK_CMD_GENERAL_JSON_TRANSPORT, VPSDK_CMD_GENERAL_JSON_TRANSPORT, JsonTransport},
    {VPSDK_CMD_LOGIN, VPSDK_CMD_LOGIN_ENCRYPTED, Login},
    {VPSDK_CMD_LOGOUT, VPSDK_CMD_LOGOUT, Logout},
    {VPSDK_CMD_GET_GROUP, VPSDK_CMD_GET_GROUP, TreeReply},
    {11, 14, Plain},
    {22, 24, Plain},
    {33, 33, Plain},
    {45, 46, Plain},
    {48, 48, Issue},
    {51, 52, Plain},
    {60, 60, Plain},
    {69, 70, Plain},
    {VPSDK_CMD_VIDEO_RTSP_DISCONNECT, VPSDK_CMD_VIDEO_RTSP_DISCONNECT, RtspDisconnect},
    {VPSDK_CMD_OPEN_VIDEO, VPSDK_CMD_CLOSE_VIDEO, Plain},
    {152, 152, Plain},
    {203, 203, Plain},
    {204, 205, PresetList},
    {206, 207, Plain},
    {209, 209, Plain},
    {211, 218, Plain},
    {223, 223, Plain},
    {228, 229, Plain},
    {240, 240, DeviceStatus},
    {242, 242, ChannelStatus},
    {304, 310, Plain},
    {316, 316, LogStreamException},
    {VPSDK_CMD_START_TALK, VPSDK_CMD_START_TALK, StartTalk},
    {403, 406, Plain},
    {410, 411, Plain},
    {452, 456, Plain},
    {459, 459, ReportAlarm},
    {460, 463, Plain},
    {466, 466, Plain},
    {554, 554, Plain},
    {556, 556, Plain},
    {563, 563, DeviceStatus},
    {602, 604, Plain},
    {612, 615, Plain},
    {618, 618, Plain},
    {712, 712, Plain},
    {715, 717, Plain},
    {1002, 1003, Plain},
    {1006, 1006, Plain},
    {1009, 1012, Plain},
    {1015, 1015, Bare<PDLLAreaChangeInfo>},
    {1016, 1016, Bare<PDLLRelationChangeInfo>},
    {1018, 1020, Plain},
    {1037, 1037, Dev3GFlow},
    {1054, 1056, Plain},
    {1105, 1106, Plain},
    {1603, 1603, Plain},
    {1623, 1623, Plain},
    {3012, 3012, ScsNotice},
    {3013, 3013, Plain},
    {3014, 3014, ScsNotice},
};

Translate Find(int32_t type) {
  for (const Row& row : kRows) {
    if (type >= row.first && type <= row.last) return row.translate;
  }
  return Nothing;
}

}  // namespace

int32_t TranslateMessage(const VPSDKCBMessage& body, IPDLLEventSink& sink) {
  DSL_LOG_DEBUG("CPDLLVpsdk::VPSDKCallback(...) m_cmd[%d] m_retVal[%d] m_sequence[%d]", body.m_cmd, body.m_retVal,
                body.m_sequence);
  Find(body.m_cmd)(body, sink);
  return 0;
}

}  // namespace VPSdk::pdll
