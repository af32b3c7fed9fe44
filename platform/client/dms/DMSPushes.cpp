/*
 * Carries option commands and pushed reports between the device-management session and the
 * client's modules. Outgoing, SendRequest finds the row of the message's type, lets it fill a
 * command name and parameters, and hands them to the session. Incoming, OnPushedRequest turns
 * pushes into notices, while OnFeatureReply checks an option reply against the request waiting for
 * it, fills that request's body and answers it. Pushes and some replies share the OptionNotices
 * table, so a change to a row there can affect both. The device tree of m_entity supplies port
 * counts and channel ids.
 */
#include "platform/client/dms/DMSPushes.h"

#include <functional>
#include <initializer_list>
#include <map>
#include <utility>
#include <vector>

#include "platform/client/cms/CMSDeviceTree.h"
#include "platform/client/cms/CMSHelpers.h"
#include "platform/client/core/MsgCallbackModule.h"
#include "platform/client/core/VPSDKCmd.h"
#include "platform/client/core/VPSDKEntity.h"
#include "platform/client/core/bodies/AlarmBodies.h"
#include "platform/client/core/bodies/ExtraBodies.h"
#include "platform/client/core/bodies/GeneralBodies.h"
#include "platform/client/core/bodies/InterrogationBodies.h"
#include "platform/client/core/bodies/PtzBodies.h"
#include "platform/client/core/bodies/TalkBodies.h"
#include "platform/client/dms/DMSClientSession.h"
#include "platform/client/dms/DMSOptions.h"
#include "platform/client/tree/DGroupParser.h"
#include "platform/dsl/DLog.h"
#include "platform/protocol/alarm/AlarmHostMessages.h"
#include "platform/protocol/case/BurnRecordMessages.h"
#include "platform/protocol/devices/StatusMessages.h"
#include "platform/protocol/live/TreeMessages.h"
#include "platform/protocol/recording/PtzExtraMessages.h"

namespace VPSdk {

namespace {

using Params = OptionParams;

// Null when there is no entity, so callers test the tree before using it.
DGP::DGroupParser* TreeOf(VPSDKEntityImpl* entity) { return entity ? ParserOf(entity->GetMainTree()) : nullptr; }

// The channel id of an NVR's encoder channel as the reports name it.
std::string EncoderChannelId(const std::string& deviceId, const std::string& channel) {
  // Device "1001" and channel "3" give "1001$1$0$3".
  return deviceId + "$1$0$" + channel;
}

// The device id and channel number of a routed body: the body's device id,
// else the device part of its channel id.
struct BodyIds {
  std::string deviceId;
  std::string channel;
};

// Gives the option rows their "DevId" and "Channel" texts, so rows do not take channel ids apart
// themselves.
BodyIds IdsOf(const ServerBaseMsg& body) {
  BodyIds ids;
  ids.deviceId = body.m_deviceId;
  if (ids.deviceId.empty()) GetDeviceIdFromCameraId(body.m_channelId, &ids.deviceId);
  const int32_t channel = GetChannelNoFromCameraId(body.m_channelId);
  // A negative channel number is sent as "0"; 5 is sent as "5".
  ids.channel = std::to_string(channel < 0 ? 0 : channel);
  return ids;
}

// ---- Feature requests sent as option commands -----------------------------------

template <class Body>
OptionBuilder Option(const char* command, std::function<Params(Body&, const BodyIds&, DGP::DGroupParser*)> fill) {
  // The builder keeps the command as a bare pointer, so it must outlive the table; the string
  // literals passed below do.
  return [command, fill](VPSDKCBMessage* raw, DGP::DGroupParser* tree, std::string* name, Params* params) {
    auto* body = dynamic_cast<Body*>(raw);
    // Name and parameters are left untouched for a body of another class, and SendRequest reports
    // VPSDK_RET_NOT_IN_TREE.
    if (body == nullptr) return false;
    const BodyIds ids = IdsOf(*body);
    *name = command;
    *params = fill(*body, ids, tree);
    return true;
  };
}

// Counts the device's units of type 3, the type AlarmPortReport treats as alarm inputs. Without a
// tree the count is 0.
int32_t AlarmInputCount(DGP::DGroupParser* tree, const std::string& deviceId) {
  return tree ? tree->GetUnitChannelCount(deviceId.c_str(), 3, 0) : 0;
}

// Message type to builder, made on first use and constant afterwards. OptionRowOf searches this
// table before the device rows.
const std::map<int32_t, OptionBuilder>& OptionRoutes() {
  static const std::map<int32_t, OptionBuilder> routes = {
      {VPSDK_CMD_QUERY_ALARM_OUT,
       Option<QueryAlarmOutMsg>("QueryAlarmOutEnableStatus", [](QueryAlarmOutMsg& b, const BodyIds& ids, auto*) {
         return Params{{"DevId", ids.deviceId}, {"Channel", ids.channel}, {"BroadCast", std::to_string(b.m_broadCast)}};
       })},
      {VPSDK_CMD_QUERY_ALARM_IN,
       [](VPSDKCBMessage* raw, DGP::DGroupParser* tree, std::string* name, Params* params) {
         // Written out instead of using Option because the command name depends on the body: a
         // whole-device query sends the input count, a single one its channel number.
         auto* b = dynamic_cast<QueryAlarmInMsg*>(raw);
         if (b == nullptr) return false;
         const BodyIds ids = IdsOf(*b);
         *name = b->m_wholeDevice ? "QueryDevAlarmInStatus" : "QueryAlarmInEnableStatus";
         *params = b->m_wholeDevice
                       ? Params{{"DevId", ids.deviceId}, {"ChnNum", std::to_string(AlarmInputCount(tree, ids.deviceId))}}
                       : Params{{"DevId", ids.deviceId}, {"Channel", ids.channel}};
         return true;
       }},
      {VPSDK_CMD_ALARM_IN_ENABLE,
       Option<AlarmInEnableMsg>("SetDevAlarmInStatus", [](AlarmInEnableMsg& b, const BodyIds& ids, auto* tree) {
         // Besides going out as "ChnNum", the count is stored in the waiting body:
         // OnOptionResponse uses it to know how many "ChannelN" states the reply must carry.
         b.m_alarmInCount = AlarmInputCount(tree, ids.deviceId);
         return Params{{"DevId", ids.deviceId},
                       {"ChnNum", std::to_string(b.m_alarmInCount)},
                       {"Status", b.m_enable ? "AlarmInEnable" : "AlarmInDisable"},
                       {"Channel", ids.channel}};
       })},
      {VPSDK_CMD_QUERY_PTZ_SIT_INFO,
       Option<QueryPtzSitInfoMsg>("PTZLocationInfo", [](QueryPtzSitInfoMsg&, const BodyIds& ids, auto*) {
         return Params{{"DevId", ids.deviceId}, {"Channel", ids.channel}};
       })},
      {VPSDK_CMD_PTZ_STATUS_QUERY,
       Option<PtzStatusQueryMsg>("QueryDevPTZStatusInfo", [](PtzStatusQueryMsg&, const BodyIds& ids, auto*) {
         // Asks about the device as a whole, so no channel is sent.
         return Params{{"DevId", ids.deviceId}};
       })},
      {VPSDK_CMD_SUB_PTZ_SIT_INFO,
       Option<SubPtzSitInfoMsg>("SubPtzAlarmInfo", [](SubPtzSitInfoMsg& b, const BodyIds& ids, auto*) {
         return Params{{"DevId", ids.deviceId}, {"Channel", ids.channel}, {"SubFlag", std::to_string(b.m_subFlag)}};
       })},
      {VPSDK_CMD_QUERY_DEVICE_CLUSTER_STATUS,
       Option<QueryDeviceClusterStatusMsg>("QueryClusterState",
                                           [](QueryDeviceClusterStatusMsg&, const BodyIds& ids, auto*) {
                                             return Params{{"DevId", ids.deviceId}};
                                           })},
      // Both the query and the setting of a channel's view send one command.
      // The query names only the channel: its view fields are what the answer
      // fills, and sent they would set the device's view to the caller's blanks.
      {VPSDK_CMD_QUERY_CHANNEL_VIEW_INFO,
       Option<QueryChannelViewInfoMsg>("ChnViewInfoSet", [](QueryChannelViewInfoMsg&, const BodyIds& ids, auto*) {
         return Params{{"DevId", ids.deviceId}, {"ChannelNO", ids.channel}};
       })},
      {VPSDK_CMD_SET_CHANNEL_VIEW_INFO,
       Option<SetChannelViewInfoMsg>("ChnViewInfoSet", [](SetChannelViewInfoMsg& b, const BodyIds& ids, auto*) {
         // Unlike the query above, the setting carries the azimuth; it is the one view value sent.
         return Params{{"DevId", ids.deviceId},
                       {"ChannelNO", ids.channel},
                       {"ViewAzimuth", std::to_string(b.m_viewAzimuth)}};
       })},
  };
  return routes;
}

}  // namespace

void DMSPushes::PostToCallback(VPSDKMessage* msg) {
  // Without an entity or its callback module the notice is dropped quietly; nothing is reported to
  // the caller.
  if (m_entity && m_entity->GetMsgCallbackModule()) msg->Post(m_entity->GetMsgCallbackModule(), nullptr, 0);
}

// ---- Pushed requests ------------------------------------------------------------------

void DMSPushes::OnPushedRequest(cfl::CFLMessage* request, const char* body, int32_t bodyLength,
                                DMSClientSession* session) {
  // Cases that need fields of the request check its class first: a known operation carried by
  // another class ends without a notice, as does an operation with no case.
  switch (request->operation) {
    case kOpDeviceStatus: {
      auto* status = dynamic_cast<cfl::CFLCUDeviceStatusRequest*>(request);
      if (status == nullptr) return;
      VPSDKMessagePtr notice = NewMessage(VPSDK_CMD_DEV_STATUS_NOTIFY);
      auto* b = notice->Body<DevStatusNotifyMsg>();
      if (b == nullptr) return;
      BoundedCopy(b->m_deviceId, status->id);
      // The notice knows two states: 1 stays 1, and anything else, such as 0, becomes 2.
      b->m_status = status->status == 1 ? 1 : 2;
      // A fresh number from the entity, or 0 when there is none.
      b->m_sequence = m_entity ? static_cast<int32_t>(m_entity->NextSequence()) : 0;
      DSL_LOG_DEBUG("dms report device(%s) status: %d", b->m_deviceId, b->m_status);
      PostToCallback(notice.get());
      DGP::DeviceInfo device;
      DGP::DGroupParser* tree = TreeOf(m_entity);
      // Only for a device that reports status 1, that the tree knows and whose type is one of the
      // four listed. The order matters: device.type means something only after GetDeviceInfo has
      // returned 0.
      if (status->status == 1 && session && tree && tree->GetDeviceInfo(status->id, &device) == 0 &&
          (device.type == 6 || device.type == 10 || device.type == 14 || device.type == 302)) {
        // The push tells the state of the device alone, so the states of its channels are asked
        // for separately.
        session->QueryNvrChannelStatus(status->id);
      }
      return;
    }
    case kOpPtzNotify: {
      auto* ptz = dynamic_cast<cfl::CFLCUPtzNotifyRequest*>(request);
      if (ptz == nullptr) return;
      VPSDKMessagePtr notice = NewMessage(VPSDK_CMD_PTZ_NOTIFY);
      auto* b = notice->Body<PtzNotifyMsg>();
      if (b == nullptr) return;
      b->m_msgType = static_cast<int32_t>(ptz->msgtype);
      BoundedCopy(b->m_notifyId, ptz->id);
      b->m_channelNo = static_cast<uint8_t>(ptz->channelno);
      BoundedCopy(b->m_clientName, ptz->clientname);
      b->m_level = ptz->level;
      PostToCallback(notice.get());
      return;
    }
    case kOpSnapBak: {
      VPSDKMessagePtr notice = NewMessage(VPSDK_CMD_DEVICE_SNAP_NOTIFY);
      auto* b = notice->Body<DeviceSnapNotifyMsg>();
      if (b == nullptr) return;
      // As with replies, the separately collected body comes first, and data and length are taken
      // from the same source.
      const char* data = body ? body : reinterpret_cast<const char*>(request->pdu().getBody());
      const int32_t length = body ? bodyLength : request->pdu().getBodyLength();
      b->m_picture.Assign(data, length);
      b->m_picture.length = length + 1;  // the stored length counts the terminating zero
      // The picture goes to the extra module, not to the callback module that gets the other
      // notices here.
      if (m_entity && m_entity->GetExtraModule()) notice->Post(m_entity->GetExtraModule(), nullptr, 0);
      return;
    }
    case kOpBurnStatus: {
      auto* burn = dynamic_cast<cfl::CFLCUSetBurnRecordStatusRequest*>(request);
      if (burn == nullptr) return;
      VPSDKMessagePtr notice = NewMessage(VPSDK_CMD_GET_BURN_STATUS_NOTIFY);
      auto* b = notice->Body<GetBurnStatusNotifyMsg>();
      if (b == nullptr) return;
      // The body's fields are generic, so their meaning lies in this order: m_status1 to m_status3
      // hold device id, burner name and status, and m_values holds total space, remaining space
      // and remaining time.
      BoundedCopy(b->m_status1, burn->deviceId);
      BoundedCopy(b->m_status2, burn->burnerName);
      BoundedCopy(b->m_status3, burn->status);
      b->m_values[0] = static_cast<int32_t>(burn->totalSpace);
      b->m_values[1] = static_cast<int32_t>(burn->remainSpace);
      b->m_values[2] = static_cast<int32_t>(burn->remainTime);
      PostToCallback(notice.get());
      return;
    }
    case kOpAlarmHostStatus: {
      auto* host = dynamic_cast<cfl::CFLCUReportAlarmHostStatusRequest*>(request);
      if (host == nullptr) return;
      VPSDKMessagePtr notice = NewMessage(VPSDK_CMD_REPORT_ALARM_HOST_STATUS);
      auto* b = notice->Body<ReportAlarmHostStatusMsg>();
      if (b == nullptr) return;
      b->m_sequence = m_entity ? static_cast<int32_t>(m_entity->NextSequence()) : 0;
      BoundedCopy(b->m_hostId, host->deviceId);
      // Generic fields again: m_value is the host's channel, m_value2 its trigger mode and
      // m_value64 the reported time.
      b->m_value = host->channel;
      b->m_status = host->status;
      b->m_value64 = host->time;
      b->m_value2 = host->triggerMode;
      PostToCallback(notice.get());
      return;
    }
    case kOpOption:
      // Option pushes are told apart by their command name, which the OptionNotices table
      // resolves.
      OnOptionRequest(request);
      return;
    default:
      return;
  }
}

namespace {

// The whole numbers an option reply or push hands on, all needed, each read
// from the parameter's first `max` characters: each field takes its value
// only when every one of them reads (false otherwise, the fields as they were).
bool ReadNeeded(const OptionView& o, std::initializer_list<std::pair<const char*, int32_t*>> fields,
                size_t max = 63) {
  // Values are parked here until the whole list has been read. If "Distance" reads but "ViewAngle"
  // does not, the distance field keeps its old value too.
  std::vector<int32_t> values(fields.size());
  size_t i = 0;
  for (const auto& [name, field] : fields) {
    // The index moves on with each field, so values[i] belongs to the i-th entry of the list; the
    // second loop relies on the same order.
    if (!o.Read(name, &values[i++], max)) return false;
  }
  i = 0;
  for (const auto& [name, field] : fields) *field = values[i++];
  return true;
}

// The notices of the pushed option commands: each row fills one notice from
// the command's parameters, or returns null (no notice): a value it
// tells that is absent or does not read makes none (never a value of 0).
using NoticeMaker = std::function<VPSDKMessagePtr(const OptionView&, DGP::DGroupParser*)>;

// Turns a device and port number into the channel id the tree knows, and wraps that in a notice.
// Returns null without a tree, a readable port or a matching channel. Type 3 selects an alarm
// input; the table below passes 4 for outputs.
VPSDKMessagePtr AlarmPortReport(const OptionView& o, DGP::DGroupParser* tree, int32_t unitType, uint8_t enabled) {
  if (tree == nullptr) return nullptr;
  const std::string device = o.Text("DevId", 63);
  // A port that is no number names no port (never port 0): no notice.
  int32_t channel = 0;
  // Only the first three characters are read, so "12" gives port 12.
  if (!o.Read("Channel", &channel, 3)) return nullptr;
  DGP::AlarmInChannelInfo in;
  DGP::AlarmOutChannelInfo out;
  // Picks the info object that fits the unit type; afterwards only the id, which both kinds share
  // through ChannelInfo, is used.
  DGP::ChannelInfo* info = unitType == 3 ? static_cast<DGP::ChannelInfo*>(&in) : &out;
  if (tree->GetChannelInfoByIndex2(device.c_str(), unitType, 0, channel, info) != 0) return nullptr;
  VPSDKMessagePtr notice = NewMessage(unitType == 3 ? VPSDK_CMD_ALARM_IN_REPORT : VPSDK_CMD_ALARM_OUT_REPORT);
  // Input and output reports share this body class; only the message type tells them apart.
  auto* b = notice->Body<AlarmInReportMsg>();
  if (b == nullptr) return nullptr;
  BoundedCopy(b->m_channelId, info->id.c_str());
  b->m_enabled = enabled;
  return notice;
}

// Command name to notice maker, built on first use. OnOptionRequest uses the rows for pushes, and
// OnOptionResponse uses those whose name starts with "Alarm" and contains "Report".
const std::map<std::string, NoticeMaker>& OptionNotices() {
  static const std::map<std::string, NoticeMaker> rows = {
      {"AlarmInEnableReport", [](const OptionView& o, auto* t) { return AlarmPortReport(o, t, 3, 1); }},
      {"AlarmInDisableReport", [](const OptionView& o, auto* t) { return AlarmPortReport(o, t, 3, 0); }},
      {"AlarmOutEnableReport", [](const OptionView& o, auto* t) { return AlarmPortReport(o, t, 4, 1); }},
      {"AlarmOutDisableReport", [](const OptionView& o, auto* t) { return AlarmPortReport(o, t, 4, 0); }},
      {"NVRChannelStatusReport",
       [](const OptionView& o, DGP::DGroupParser* tree) {
         const std::string channelId = EncoderChannelId(o.Text("DevId", 63), o.Text("Channel", 9));
         int32_t status = 0;
         // Read before the tree is touched, so a status that does not read changes neither the
         // tree nor the client's view.
         if (!ReadNeeded(o, {{"Status", &status}}, 9)) return VPSDKMessagePtr();
         // The tree gets 1 or 2, while the notice below carries the number as reported: status 0
         // is stored as 2 but handed on as 0.
         if (tree) tree->SetChannelStatus(channelId.c_str(), 1, status == 1 ? 1 : 2);
         DSL_LOG_DEBUG("dms report NvrChnl(%s) status: %d", channelId.c_str(), status);
         VPSDKMessagePtr notice = NewMessage(VPSDK_CMD_CHNL_STATUS_NOTIFY);
         auto* b = notice->Body<ChnlStatusNotifyMsg>();
         if (b == nullptr) return VPSDKMessagePtr();
         BoundedCopy(b->m_channelId, channelId.c_str());
         b->m_status = status;
         return notice;
       }},
      {"ChnViewInfoReport",
       [](const OptionView& o, auto*) {
         VPSDKMessagePtr notice = NewMessage(VPSDK_CMD_CHANNEL_VIEW_INFO_REPORT);
         auto* b = notice->Body<ChannelViewInfoReport>();
         if (b == nullptr) return VPSDKMessagePtr();
         BoundedCopy(b->m_channelId, EncoderChannelId(o.Text("DevId", 63), o.Text("ChannelNO", 3)).c_str());
         // The notice is already partly filled here; when one of the three numbers does not read
         // it is dropped as a whole. Three characters are enough for an angle such as "360".
         if (!ReadNeeded(o, {{"Distance", &b->m_distance}, {"ViewAngle", &b->m_viewAngle},
                             {"ViewAzimuth", &b->m_viewAzimuth}}, 3)) {
           return VPSDKMessagePtr();
         }
         return notice;
       }},
      {"ChnPTZStatusInfo",
       [](const OptionView& o, auto*) {
         VPSDKMessagePtr notice = NewMessage(VPSDK_CMD_PTZ_SIT_ALARM_INFO);
         auto* b = notice->Body<PtzSitAlarmInfoMsg>();
         if (b == nullptr) return VPSDKMessagePtr();
         BoundedCopy(b->m_deviceId, o.Text("DevId", 63).c_str());
         // The whole numbers are read together, then fFocusPosition on its own, since ReadNeeded
         // takes int32_t fields only. The && lets one failure on either side drop the notice.
         const bool read = ReadNeeded(o, {{"ChannelNO", &b->m_channelNo},
                                          {"nPTZPan", &b->m_nPTZPan},
                                          {"nPTZTilt", &b->m_nPTZTilt},
                                          {"nPTZZoom", &b->m_nPTZZoom},
                                          {"bState", &b->m_bState},
                                          {"bAction", &b->m_bAction},
                                          {"bFocusState", &b->m_bFocusState},
                                          {"bEffectiveInTimeSection", &b->m_bEffectiveInTimeSection},
                                          {"nPtzActionID", &b->m_nPtzActionID},
                                          {"dwPresetID", &b->m_dwPresetID},
                                          {"bZoomState", &b->m_bZoomState}}) &&
                           o.Read("fFocusPosition", &b->m_fFocusPosition);
         return read ? notice : VPSDKMessagePtr();
       }},
      {"AlarmOutTriggerMode",
       [](const OptionView& o, auto*) {
         DSL_LOG_INFO("OnOptionRequest!-AlarmOutTriggerMode");
         VPSDKMessagePtr notice = NewMessage(VPSDK_CMD_QUERY_ALARM_OUT_MODLE);
         auto* b = notice->Body<QueryAlarmOutModleMsg>();
         if (b == nullptr) return VPSDKMessagePtr();
         BoundedCopy(b->m_deviceId, o.Text("DevId", 63).c_str());
         // The output's channel number travels in m_outputValue.
         if (!ReadNeeded(o, {{"Channel", &b->m_outputValue}, {"Mode", &b->m_mode}, {"BroadCast", &b->m_broadCast}})) {
           return VPSDKMessagePtr();
         }
         return notice;
       }},
      {"DeviceAlarm",
       [](const OptionView& o, auto*) {
         VPSDKMessagePtr notice = NewMessage(VPSDK_CMD_GBT_DEVICE_ALARM_NOTIFY);
         auto* b = notice->Body<GbtDeviceAlarmNotifyMsg>();
         if (b == nullptr) return VPSDKMessagePtr();
         // The alarm record: seven texts of fixed width, one after another.
         static const std::pair<const char*, int> kFields[] = {
             {"DevId", 32}, {"AlarmPriority", 32}, {"AlarmTime", 64}, {"AlarmMethod", 32},
             {"AlarmDescription", 128}, {"Longitude", 32}, {"Latitude", 32}};
         // The table below is the layout of the record: AlarmTime starts at byte 64,
         // AlarmDescription at 160, Longitude at 288, and the record ends at 352. Reordering an
         // entry or changing a width moves the fields after it, so readers of m_alarm must change
         // with it.
         char* at = reinterpret_cast<char*>(b->m_alarm);
         for (const auto& [name, width] : kFields) {
           // One character less than the width leaves room for the terminating zero. An absent
           // parameter gives an empty text here and does not suppress the notice.
           BoundedCopy(at, width, o.Text(name, static_cast<size_t>(width - 1)).c_str());
           at += width;
         }
         return notice;
       }},
  };
  return rows;
}

}  // namespace

// Looks up the pushed command and posts the notice its row makes. The result is 0 on every path,
// so it does not tell whether a notice went out.
int32_t DMSPushes::OnOptionRequest(cfl::CFLMessage* request) {
  auto* option = dynamic_cast<cfl::CFLOptionRequest*>(request);
  if (option == nullptr) return 0;
  // The view's readers refer to the option itself, so the view must not outlive the request.
  const OptionView view = ViewOf(*option);
  auto row = OptionNotices().find(view.command);
  if (row == OptionNotices().end()) return 0;
  VPSDKMessagePtr notice = row->second(view, TreeOf(m_entity));
  if (notice) PostToCallback(notice.get());
  return 0;
}

// ---- Feature requests -------------------------------------------------------------------

namespace {
// Searches this module's table, then the device rows; should both hold a type, the first one wins.
// The result points into the table, or is null when no row serves the type.
const OptionBuilder* OptionRowOf(int32_t type) {
  for (const auto* table : {&OptionRoutes(), &DeviceOptionRoutes()}) {
    auto row = table->find(type);
    if (row != table->end()) return &row->second;
  }
  return nullptr;
}
}  // namespace

bool DMSPushes::ServesRequest(int32_t type) const { return OptionRowOf(type) != nullptr; }

// The types of this module's table come first, then those of the device rows, each group
// ascending.
std::vector<int32_t> DMSPushes::RequestTypes() {
  std::vector<int32_t> types;
  for (const auto* table : {&OptionRoutes(), &DeviceOptionRoutes()}) {
    for (const auto& route : *table) types.push_back(route.first);
  }
  return types;
}

int32_t DMSPushes::SendRequest(DMSClientSession& session, VPSDKMessage* msg) {
  // The message must carry a body, as its m_cmd selects the row.
  const OptionBuilder* row = OptionRowOf(msg->GetInnerMsg()->m_cmd);
  std::string command;
  Params params;
  // The builder may also write into the waiting body, as the alarm input row does with its count,
  // so it has to run before the message is sent.
  if (row == nullptr || !(*row)(msg->GetInnerMsg(), TreeOf(m_entity), &command, &params)) {
    return VPSDK_RET_NOT_IN_TREE;
  }
  return session.SendOption(command, params, msg);
}

// Returns false only when the reply is no option response, leaving it to the caller. True means
// the reply was dealt with, even if the request was answered as unreadable. The waiting message
// must not be null.
bool DMSPushes::OnFeatureReply(cfl::CFLMessage* reply, VPSDKMessage* waiting, const char* body, int32_t length) {
  if (reply->operation != kOpOption) return false;
  auto* option = dynamic_cast<cfl::CFLOptionResponse*>(reply);
  if (option == nullptr) return false;
  const char* text = body ? body : reinterpret_cast<const char*>(reply->pdu().getBody());
  const int32_t size = body ? length : reply->pdu().getBodyLength();
  // Built with an explicit length, so the body needs no terminating zero; a null text or a size of
  // 0 or less gives an empty string.
  OnOptionResponse(option, std::string(text ? text : "", text && size > 0 ? static_cast<size_t>(size) : 0), waiting);
  return true;
}

namespace {
// The command a request that reads its option reply's values waits for
// (null: one that only hears the status). A reply of another command (or
// none: a body that is no command) is no answer to it.
const char* ExpectedCommand(VPSDKCBMessage* body) {
  // The body's class, not its message type, decides which command is expected.
  if (dynamic_cast<GetDeviceStatusInfoMsg*>(body)) return "DeviceStatusInfo";
  if (dynamic_cast<GetDeviceInfoMsg*>(body)) return "DeviceInfo";
  if (dynamic_cast<HDDevInfoMsg*>(body)) return "HDIPCDeviceInfo";
  if (dynamic_cast<HDDevStatusMsg*>(body)) return "HDIPCDeviceStatus";
  if (dynamic_cast<AlarmInEnableMsg*>(body)) return "SetDevAlarmInStatus";
  if (dynamic_cast<QueryPtzSitInfoMsg*>(body)) return "PTZLocationInfo";
  // This name differs from the one sent: the query goes out as "ChnViewInfoSet" and its values
  // come back as "ChnViewInfoResponse".
  if (dynamic_cast<QueryChannelViewInfoMsg*>(body)) return "ChnViewInfoResponse";
  if (dynamic_cast<QueryDeviceClusterStatusMsg*>(body)) return "QueryClusterState";
  if (dynamic_cast<SubPtzSitInfoMsg*>(body)) return "SubPtzAlarmInfo";
  // Other requests, the setting of a channel's view among them, accept a reply of whatever
  // command.
  return nullptr;
}
}  // namespace

// Works in stages: the command must fit the waiting request, then the device rows get their turn,
// then the commands handled here. A path that finds the reply unreadable answers and returns at
// once, so it does not also reach the Reply(0) at the end.
void DMSPushes::OnOptionResponse(cfl::CFLOptionResponse* reply, const std::string& bodyText, VPSDKMessage* waiting) {
  const OptionView o = ViewOf(*reply);
  VPSDKCBMessage* body = waiting->GetInnerMsg();
  // This check comes before any field is read, so a reply meant for another command cannot fill
  // the body.
  if (const char* expected = ExpectedCommand(body); expected != nullptr && o.command != expected) {
    AnswerUnreadReply(waiting);
    return;
  }
  // An alarm port's query is answered with the port's report or the query's
  // own command, a configuration query with the configuration's notice: a
  // body that is no command cannot be told from a report cut off.
  if (o.command.empty() && (dynamic_cast<QueryAlarmInMsg*>(body) || dynamic_cast<QueryAlarmOutMsg*>(body) ||
                            dynamic_cast<DevConfigInfoMsg*>(body))) {
    AnswerUnreadReply(waiting);
    return;
  }
  // The device rows see the reply first; a command they have dealt with skips the branches below.
  // Their notices go out through the same callback as this module's.
  const DeviceOptionUse use =
      OnDeviceOptionReply(o, bodyText, body, [this](VPSDKMessage* notice) { PostToCallback(notice); });
  if (use == DeviceOptionUse::kUnreadable) {
    AnswerUnreadReply(waiting);
    return;
  }
  if (use == DeviceOptionUse::kRead) {
    // filled or noticed above
  } else if (o.command == "SetDevAlarmInStatus") {
    // A waiting request of another class gets nothing filled in and is simply answered 0.
    if (auto* b = dynamic_cast<AlarmInEnableMsg*>(body)) {
      // Each input's state is handed on: a reply without one of them is no
      // answer (never an empty state).
      std::string status;
      // The count is the one stored when the request was built. For 3 inputs the reply must carry
      // "Channel0" to "Channel2", and states 1, 0 and 1 become "1,0,1". With a count of 0 nothing
      // is needed and the list is empty.
      for (int32_t i = 0; i < b->m_alarmInCount; ++i) {
        const std::string key = "Channel" + std::to_string(i);
        // Tested by presence, because Text reads an absent parameter as an empty text and could
        // not show the gap.
        if (!o.has(key.c_str())) {
          AnswerUnreadReply(waiting);
          return;
        }
        if (i > 0) status += ",";
        status += o.Text(key.c_str(), 3);
      }
      // Stored only once the loop is through, so an unreadable reply leaves no partial list in the
      // body.
      b->m_alarmInStatus = status.c_str();
      // The callback hears of the states as a notice of its own, the caller by the answer.
      VPSDKMessagePtr notice = NewMessage(VPSDK_CMD_ALARM_IN_ENABLE);
      // A separate message with copied fields, not the waiting one, which is still to be answered
      // below. It keeps the request's sequence, so both can be matched.
      if (auto* n = notice->Body<AlarmInEnableMsg>()) {
        BoundedCopy(n->m_channelId, b->m_channelId);
        BoundedCopy(n->m_deviceId, b->m_deviceId);
        n->m_enable = b->m_enable;
        n->m_wholeDevice = b->m_wholeDevice;
        n->m_alarmInCount = b->m_alarmInCount;
        n->m_alarmInStatus = status.c_str();
        n->m_sequence = b->m_sequence;
        PostToCallback(notice.get());
      }
    }
  } else if (o.command == "PTZLocationInfo") {
    // The position, the view and the cluster state are the answer: each of
    // their numbers needed.
    auto* b = dynamic_cast<QueryPtzSitInfoMsg*>(body);
    // When one number does not read, ReadNeeded has changed none of the three, so the body goes
    // back as it was. A waiting request of another class skips the check.
    if (b && !ReadNeeded(o, {{"X", &b->m_locationX}, {"Y", &b->m_locationY}, {"PTZZoom", &b->m_locationZoom}})) {
      AnswerUnreadReply(waiting);
      return;
    }
  } else if (o.command == "ChnViewInfoResponse") {
    auto* b = dynamic_cast<QueryChannelViewInfoMsg*>(body);
    // Here the numbers are read at up to 63 characters, where the pushed view report reads only 3.
    if (b && !ReadNeeded(o, {{"Distance", &b->m_distance},
                             {"ViewAngle", &b->m_viewAngle},
                             {"ViewAzimuth", &b->m_viewAzimuth}})) {
      AnswerUnreadReply(waiting);
      return;
    }
  } else if (o.command == "QueryClusterState") {
    auto* b = dynamic_cast<QueryDeviceClusterStatusMsg*>(body);
    // A single field, but read the same way: the old state stays in place when the new one does
    // not read.
    if (b && !ReadNeeded(o, {{"State", &b->m_clusterState}})) {
      AnswerUnreadReply(waiting);
      return;
    }
  } else if (o.command == "SubPtzAlarmInfo") {
    // The subscription's result is what its notice tells: a reply without
    // one that reads is no result (never result 0), and no notice goes.
    int32_t result = 0;
    // Read before the notice is created, so a failure leaves nothing to take back.
    if (!o.Read("result", &result)) {
      AnswerUnreadReply(waiting);
      return;
    }
    VPSDKMessagePtr notice = NewMessage(VPSDK_CMD_SUB_PTZ_SIT_INFO);
    if (auto* b = notice->Body<SubPtzSitInfoMsg>()) {
      // The result travels only in this notice; the waiting body does not receive it.
      b->m_retVal = result;
      PostToCallback(notice.get());
    }
  } else if (auto row = OptionNotices().find(o.command);
             row != OptionNotices().end() && o.command.find("Report") != std::string::npos &&
             o.command.rfind("Alarm", 0) == 0) {
    // The port a report names is what its notice tells: a report without its
    // device, or whose port is no number, is no answer (never port 0).
    int32_t port = 0;
    // Checked before the row runs, because a null notice alone could not tell an unreadable report
    // from a port the tree does not know.
    if (!o.has("DevId") || !o.Read("Channel", &port, 3)) {
      AnswerUnreadReply(waiting);
      return;
    }
    VPSDKMessagePtr notice = row->second(o, TreeOf(m_entity));
    // The row may still return null, for example when the tree has no such channel; the request is
    // then answered 0 without a notice.
    if (notice) {
      // Only the input-enabled report takes over the reply's sequence; the other port reports keep
      // the one their notice was made with.
      if (o.command == "AlarmInEnableReport") notice->GetInnerMsg()->m_sequence = static_cast<int32_t>(reply->sequence);
      PostToCallback(notice.get());
    }
  }
  // The common end of the readable replies, including commands that no branch above knows: the
  // request is answered with 0. Notices have been posted by then, so they go out ahead of the
  // answer.
  waiting->Reply(0);
}

}  // namespace VPSdk
