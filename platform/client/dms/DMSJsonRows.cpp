/*
 * Turns waiting feature messages into JSON requests and reads the replies of the device-management
 * JSON channel back into them. SendJsonRequest looks up the message's m_cmd in one static table,
 * whose row builds a JsonRequest from the typed body without sending anything. The request's
 * channel then picks the transport: a general JSON document, a device-management command or a raw
 * option body. OnDmsJsonReply later switches on the same m_cmd of the waiting message, so a new
 * command whose answer carries values needs both a row and a case there.
 */
#include "platform/client/dms/DMSJsonRows.h"

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <utility>

#include <json/json.h>

#include "platform/client/cms/CMSHelpers.h"
#include "platform/client/cms/CMSText.h"
#include "platform/client/core/VPSDKCmd.h"
#include "platform/client/core/ReplyRead.h"
#include "platform/client/core/VPSDKModule.h"
#include "platform/client/core/bodies/ExtraBodies.h"
#include "platform/client/core/bodies/GeneralBodies.h"
#include "platform/client/core/bodies/InterrogationBodies.h"
#include "platform/client/core/bodies/PlainBodies.h"
#include "platform/client/core/bodies/PtzBodies.h"
#include "platform/client/dms/DMSClientSession.h"
#include "platform/protocol/live/TreeMessages.h"
#include "platform/protocol/sessions/JsonTransportMessages.h"

namespace VPSdk {

namespace {

// Longest device id taken from a reply; a longer text is cut to its first 63 characters.
constexpr size_t kDeviceIdMax = 63;
// Longest record plan text handed to the caller, counted on the compact form of the JSON.
constexpr size_t kPlanTextMax = 7167;
constexpr int32_t kRecordPlanKind = 1053;  // the configuration kind sent as a record plan

// What a row sends: a general-JSON method with its parameters, or a
// device-management JSON command with its device, "common" and "request".
struct JsonRequest {
  // kNone is what a row yields for a body of another class; SendJsonRequest answers it with
  // VPSDK_RET_NOT_IN_TREE.
  enum Channel { kNone, kMethod, kCommand, kOption } channel = kNone;
  std::string name;       // method or command; for kOption the option body
  // With an empty name this is the whole document to send, not just its "params".
  Json::Value params;     // the method's "params" (kMethod)
  std::string deviceId;   // kCommand
  // Starts as an empty object, so a row that sets nothing here still sends "common" as {}.
  Json::Value common{Json::objectValue};
  // Also {} by default. A row that sets it to null has "request" left out of the command
  // altogether.
  Json::Value request{Json::objectValue};
  // Tested before the channel is looked at, so a refused request takes no sequence number and
  // sends nothing.
  int32_t refusal = 0;    // non-zero: not sent, this is the answer
};

// Readers of a peer's document that never throw: a member of a non-object
// is null, a number that is not an integer reads 0, a non-text reads "".
const Json::Value& Member(const Json::Value& v, const char* name) {
  // Static because a reference to it is returned; a local value would be gone by the time the
  // caller reads it.
  static const Json::Value kNull;
  // The object test must come first: jsoncpp does not accept a member lookup on a text, number or
  // array. Calls can therefore be nested, as in Member(Member(doc, "_head"), "devId"), with a gap
  // at either level giving null.
  return v.isObject() && v.isMember(name) ? v[name] : kNull;
}
std::string TextOf(const Json::Value& v) { return v.isString() ? v.asString() : std::string(); }

// The device part of a channel id.
std::string DeviceOf(const char* channelId) {
  std::string device;
  GetDeviceIdFromCameraId(channelId, &device);
  return device;
}

JsonRequest Method(std::string name, Json::Value params) {
  JsonRequest r;
  r.channel = JsonRequest::kMethod;
  r.name = std::move(name);
  r.params = std::move(params);
  return r;
}

JsonRequest Command(std::string name, std::string deviceId) {
  JsonRequest r;
  r.channel = JsonRequest::kCommand;
  r.name = std::move(name);
  r.deviceId = std::move(deviceId);
  return r;
}

Json::Value FishEyeParams(ServerBaseMsg& b, int32_t fishEyeChannel) {
  Json::Value p(Json::objectValue);
  // The body's own device id wins; only when it is empty is the id taken from the channel id.
  p["DevID"] = b.m_deviceId[0] ? std::string(b.m_deviceId) : DeviceOf(b.m_channelId);
  p["ChannelNo"] = GetChannelNoFromCameraId(b.m_channelId);
  p["FishEyeChannel"] = fishEyeChannel;
  return p;
}

using RowBuilder = std::function<JsonRequest(VPSDKCBMessage*)>;

// Adapts a builder for one body class to the table's common signature. The cast is the type check:
// a body of another class gives a default JsonRequest (kNone) and the builder is not called.
template <class Body>
RowBuilder Row(std::function<JsonRequest(Body&)> build) {
  return [build](VPSDKCBMessage* raw) {
    auto* body = dynamic_cast<Body*>(raw);
    return body ? build(*body) : JsonRequest();
  };
}

// Built once, on the first call, and constant afterwards. The key is the message's m_cmd, and the
// map keeps the keys ascending, which is the order JsonRequestTypes reports.
const std::map<int32_t, RowBuilder>& JsonRoutes() {
  static const std::map<int32_t, RowBuilder> routes = {
      // The caller's own document goes out as it is, with a fresh "id".
      {VPSDK_CMD_GENERAL_JSON_SEND_TO_DMS, Row<GeneralJsonSendToDMSMsg>([](GeneralJsonSendToDMSMsg& b) {
         // The name stays empty on purpose of the send step: SendJsonRequest wraps "method" and
         // "params" around named requests only, so this document keeps its own top level.
         JsonRequest r;
         r.channel = JsonRequest::kMethod;
         if (!ParseJsonObject(b.m_json, &r.params)) r.refusal = kJsonTextRefused;
         return r;
       })},
      {VPSDK_CMD_FISH_EYE_SET_INFO, Row<FishEyeSetInfoMsg>([](FishEyeSetInfoMsg& b) {
         Json::Value p = FishEyeParams(b, b.m_fishEyeChannel);
         p["MountMode"] = b.m_mountMode;
         p["CalibrateMode"] = b.m_calibrateMode;
         return Method("dmsFishEye.SetInfo", p);
       })},
      {VPSDK_CMD_FISH_EYE_CONTROL, Row<FishEyeControlMsg>([](FishEyeControlMsg& b) {
         Json::Value p = FishEyeParams(b, b.m_fishEyeChannel);
         p["Command"] = b.m_fishEyeCommand;
         p["WindowId"] = b.m_windowId;
         p["Param1"] = b.m_param1;
         return Method("dmsFishEye.Control", p);
       })},
      {VPSDK_CMD_COURT_SNAP, Row<CourtSnapMsg>([](CourtSnapMsg& b) {
         Json::Value params;
         if (!ParseJsonObject(b.m_request, &params)) {
           JsonRequest r;
           r.refusal = kJsonTextRefused;
           return r;
         }
         return Method("clientSnap.courtSnapPicture", params);
       })},
      // A record plan is a JSON command; any other configuration the
      // caller's own option document.
      {VPSDK_CMD_SAVE_DEV_ALL_CONFIG_INFO, Row<SaveDevAllConfigInfoMsg>([](SaveDevAllConfigInfoMsg& b) {
         // Two transports behind one message type: kind 1053 goes on as a command, and other kinds
         // leave here with m_recordPlan as the unparsed option body.
         if (b.m_value != kRecordPlanKind) {
           JsonRequest r;
           r.channel = JsonRequest::kOption;
           r.name = b.m_recordPlan;
           return r;
         }
         JsonRequest r = Command("M_SetRecordPlan", b.m_deviceId.c_str());
         r.common["chId"] = b.m_channel;
         if (!ParseJsonObject(b.m_recordPlan, &r.request)) r.refusal = kJsonTextRefused;
         return r;
       })},
      {VPSDK_CMD_DEV_RECORD_TIME_RANGE, Row<DevRecordTimeRangeMsg>([](DevRecordTimeRangeMsg& b) {
         JsonRequest r = Command("M_GetRecordPlan", b.m_deviceId);
         r.common["chId"] = b.m_channel;
         // A null "request" is omitted from the message, unlike the {} that an untouched one would
         // send.
         r.request = Json::Value();
         return r;
       })},
      {VPSDK_CMD_VOICE_IMPEL, Row<VoiceImpelMsg>([](VoiceImpelMsg& b) {
         JsonRequest r = Command("P_SetVoiceImpel", DeviceOf(b.m_cameraId));
         r.common["chId"] = GetChannelNoFromCameraId(b.m_cameraId);
         r.request["operation"] = b.m_operation;
         return r;
       })},
      {VPSDK_CMD_DVD_CONTROL, Row<DVDControlMsg>([](DVDControlMsg& b) {
         JsonRequest r = Command("P_DvdControl", DeviceOf(b.m_cameraId));
         r.common["chId"] = b.m_operChannelId;
         r.request["operation"] = b.m_operation;
         return r;
       })},
      {VPSDK_CMD_SET_COMBINED_SCREEN, Row<SetCombinedScreenMsg>([](SetCombinedScreenMsg& b) {
         JsonRequest r = Command("P_SetCombinedChnl", DeviceOf(b.m_cameraId));
         r.common["chId"] = b.m_chId;
         r.request["compmode"] = b.m_compMode;
         // The array is created before the loop so that an empty screen list goes out as [] and
         // not as a missing member.
         r.request["compdetail"] = Json::Value(Json::arrayValue);
         for (int32_t screen : b.m_screens) r.request["compdetail"].append(screen);
         return r;
       })},
      {VPSDK_CMD_GET_COMBINED_SCREEN, Row<GetCombinedScreenMsg>([](GetCombinedScreenMsg& b) {
         JsonRequest r = Command("P_GetCombinedChnl", DeviceOf(b.m_cameraId));
         r.common["chId"] = b.m_chId;
         return r;
       })},
      {VPSDK_CMD_SET_MATRIX_SWITCH, Row<SetMatrixSwitchMsg>([](SetMatrixSwitchMsg& b) {
         JsonRequest r = Command("P_MatrixSwitch", DeviceOf(b.m_cameraId));
         r.common["chId"] = b.m_channelId;
         r.request["outputs"] = Json::Value(Json::arrayValue);
         // Clamps the caller's count to 0..kMaxOutputs, so the loop stays inside m_outputs. A
         // count of -1 becomes 0 and sends an empty list.
         const int32_t count = std::min(std::max(b.m_outputCount, 0), SetMatrixSwitchMsg::kMaxOutputs);
         for (int32_t i = 0; i < count; ++i) r.request["outputs"].append(b.m_outputs[i]);
         return r;
       })},
      {VPSDK_CMD_RESET_MATRIX_SWITCH, Row<ResetMatrixSwitchMsg>([](ResetMatrixSwitchMsg& b) {
         JsonRequest r = Command("P_MatrixRestoreSwitch", DeviceOf(b.m_cameraId));
         r.request["relationName"] = "";
         return r;
       })},
      {VPSDK_CMD_VOICE_BROAD_CAST, Row<VoiceBroadCastMsg>([](VoiceBroadCastMsg& b) {
         // Only m_start 1 starts the broadcast; other values send the stop command.
         JsonRequest r = Command(b.m_start == 1 ? "P_VoiceBroadCast_Start" : "P_VoiceBroadCast_Stop", b.m_deviceId);
         // Parameters that are no JSON object are not sent; "request" then stays {}.
         if (b.m_params.isObject()) r.request = b.m_params;
         return r;
       })},
  };
  return routes;
}

}  // namespace

bool ServesJsonRequest(int32_t type) { return JsonRoutes().count(type) != 0; }

std::vector<int32_t> JsonRequestTypes() {
  std::vector<int32_t> types;
  for (const auto& route : JsonRoutes()) types.push_back(route.first);
  return types;
}

// Finds the row, lets it build the request, then sends by channel. The message must carry a body,
// since its m_cmd selects the row. Returns the row's refusal, VPSDK_RET_NOT_IN_TREE without a
// usable row, VPSDK_RET_NO_REQUEST when the body cannot be built, else the session's code.
int32_t SendJsonRequest(DMSClientSession& session, VPSDKMessage* msg) {
  auto row = JsonRoutes().find(msg->GetInnerMsg()->m_cmd);
  if (row == JsonRoutes().end()) return VPSDK_RET_NOT_IN_TREE;
  JsonRequest r = row->second(msg->GetInnerMsg());
  if (r.refusal != 0) return r.refusal;
  switch (r.channel) {
    case JsonRequest::kMethod: {
      // Taken before the body is built because the number goes out twice: inside the document as
      // "id" and as the sequence the session waits on.
      const uint32_t seq = session.NextSequence();
      // A named method is wrapped here: parameters {"WindowId": 2} of "dmsFishEye.Control" become
      // {"method": "dmsFishEye.Control", "params": {"WindowId": 2}}, and "id" is added next to
      // them.
      if (!r.name.empty()) {
        Json::Value doc(Json::objectValue);
        doc["method"] = r.name;
        doc["params"] = r.params;
        r.params = doc;
      }
      // Replaces an "id" the caller's own document may bring, so the document and the waiting
      // entry carry the same number.
      r.params["id"] = seq;
      auto request = dsl::MakeRef<cfl::CFLGeneralJsonTransportRequest>();
      request->json = r.params;
      if (request->buildBody() != 0) return VPSDK_RET_NO_REQUEST;
      // A copy of the built bytes, taken while the request is still held here; the next line gives
      // the request away. It needs buildBody to have succeeded first.
      const std::string body(request->getBody(), static_cast<size_t>(request->getBodyLength()));
      return session.SendBodyAndWait(std::move(request), body, msg, seq);
    }
    case JsonRequest::kCommand: {
      auto request = dsl::MakeRef<cfl::CFLDMSGeneralJsonRequest>();
      request->json["_head"]["cmd"] = r.name;
      request->json["_head"]["devId"] = r.deviceId;
      request->json["common"] = r.common;
      // Left out when null, as the record plan query wants it; an empty object is still sent.
      if (!r.request.isNull()) request->json["request"] = r.request;
      if (request->buildBody() != 0) return VPSDK_RET_NO_REQUEST;
      const std::string body(request->getBody(), static_cast<size_t>(request->getBodyLength()));
      return session.SendBodyAndWait(std::move(request), body, msg);
    }
    case JsonRequest::kOption:
      // For this channel the name field holds the option body itself, not a command name.
      return session.SendRawAndWait("cuOption", r.name, msg);
    default:
      return VPSDK_RET_NOT_IN_TREE;
  }
}

void OnDmsJsonReply(cfl::CFLMessage* reply, const char* body, int32_t length, VPSDKMessage* waiting) {
  // With no request waiting there is nobody to answer, so the reply is dropped unread.
  if (waiting == nullptr) return;
  // Every reply on this channel is a document its class reads: one that
  // does not read is answered at once, whatever the request's type.
  auto* answer = dynamic_cast<cfl::CFLDMSGeneralJsonResponse*>(reply);
  // A separately collected body takes precedence over the one in the reply's own PDU; text and
  // size must come from the same source.
  const char* text = body ? body : reinterpret_cast<const char*>(reply->pdu().getBody());
  const int32_t size = body ? length : reply->pdu().getBodyLength();
  // The class test comes first, because parseBody is called through the cast pointer.
  if (answer == nullptr || answer->parseBody(text, size) != 0) {
    AnswerUnreadReply(waiting);
    return;
  }
  const Json::Value& doc = answer->json;
  VPSDKCBMessage* request = waiting->GetInnerMsg();
  // A waiting message without a body counts as type 0 and falls to the default case.
  switch (request ? request->m_cmd : 0) {
    case VPSDK_CMD_DEV_RECORD_TIME_RANGE: {
      // The channel names what the plan is of: needed, and a number.
      auto* b = dynamic_cast<DevRecordTimeRangeMsg*>(request);
      int32_t channel = 0;
      // Read into a local first: when "chId" is missing or no number, the waiting body is still as
      // the caller left it.
      if (b == nullptr || !ReplyRead().Needed(Member(doc, "common"), "chId", &channel).ok()) {
        AnswerUnreadReply(waiting);
        return;
      }
      // The device id is not required: TextOf turns an absent or non-text one into an empty text,
      // and the reply is still answered 0.
      BoundedCopy(b->m_deviceId, TextOf(Member(Member(doc, "_head"), "devId")).substr(0, kDeviceIdMax).c_str());
      b->m_channel = channel;
      b->m_reply = CompactJson(Member(Member(doc, "response"), "sdkcfg")).substr(0, kPlanTextMax);
      waiting->Reply(0);
      return;
    }
    // These commands hand no values back, so a document that parsed is answer enough.
    case VPSDK_CMD_VOICE_IMPEL:
    case VPSDK_CMD_DVD_CONTROL:
    case VPSDK_CMD_SET_COMBINED_SCREEN:
      waiting->Reply(0);
      return;
    case VPSDK_CMD_GET_COMBINED_SCREEN: {
      // The channel and the screen mode are the answer: needed; each
      // screen of the detail list must be a number.
      auto* b = dynamic_cast<GetCombinedScreenMsg*>(request);
      const Json::Value& response = Member(doc, "response");
      int32_t channel = 0;
      int32_t mode = 0;
      // Collects the outcome of the reads below, so one ok() after the loop decides for the whole
      // reply.
      ReplyRead read;
      read.Require(b != nullptr).Needed(Member(doc, "common"), "chId", &channel).Needed(response, "compmode", &mode);
      std::vector<int32_t> screens;
      const Json::Value& detail = Member(response, "compdetail");
      // A missing "compdetail" is accepted as no screens; one that is present but no array makes
      // the reply unreadable.
      read.Require(detail.isNull() || detail.isArray());
      if (detail.isArray()) {
        for (const Json::Value& screen : detail) {
          int32_t number = 0;
          read.Element(screen, &number);
          screens.push_back(number);
        }
      }
      if (!read.ok()) {
        AnswerUnreadReply(waiting);
        return;
      }
      // The body is written only from here on, after ok() has covered both its class and the
      // numbers.
      b->m_chId = channel;
      b->m_value = mode;
      b->m_screens.insert(b->m_screens.end(), screens.begin(), screens.end());
      waiting->Reply(0);
      return;
    }
    // The record plan, matrix and broadcast commands come here, as does a waiting message without
    // a body.
    default:
      // An accepted command whose reply nothing reads: answered as taken.
      waiting->Reply(0);
      return;
  }
}

}  // namespace VPSdk
