/*
 * Turns queued requests of the module into wire requests for one device-management server. A
 * channel builder first has the body's camera id resolved to a device id, channel number and
 * serial number, then fills its request and hands it, together with the message, to the send that
 * keeps the message waiting for the reply. Resolution reads either the camera id itself or the
 * entity's main tree, so the tree-based builders work only once that tree has a parser. A builder
 * that fails before sending returns a code and leaves nothing waiting. The option commands take
 * the same road with name and value pairs in place of a typed request.
 */
#include "platform/client/dms/DMSClientSession.h"

#include <type_traits>
#include <utility>

#include "platform/client/cms/CMSDeviceTree.h"
#include "platform/client/cms/CMSHelpers.h"
#include "platform/client/core/VPSDKCmd.h"
#include "platform/client/core/VPSDKEntity.h"
#include "platform/client/core/bodies/PtzBodies.h"
#include "platform/client/core/bodies/TalkBodies.h"
#include "platform/client/core/FieldFit.h"
#include "platform/client/tree/DGroupParser.h"
#include "platform/dsl/DLog.h"
#include "platform/protocol/live/PtzMessages.h"
#include "platform/protocol/live/TreeMessages.h"
#include "platform/protocol/recording/PtzConfigMessages.h"
#include "platform/protocol/recording/PtzExtraMessages.h"
#include "platform/protocol/sessions/GrantMessages.h"

namespace VPSdk {

namespace {
constexpr uint32_t kExtendAll = 4294967295u;  // "extend" of a timed preset: every bit set
constexpr int32_t kSwitchOperation = 21;      // the auxiliary switch with its own on/off codes
constexpr uint8_t kSwitchOffDirect = 22;
constexpr uint8_t kSwitchStepY = 27;
constexpr uint8_t kPresetTimeType = 4;

// Gate of QueryNvrChannelStatus: a device of type 7, for example, gets kNotAnNvr and nothing is
// sent.
bool IsNvrType(int32_t type) { return type == 6 || type == 10 || type == 14; }

constexpr const char* kDeviceViewCommand = "DevViewInfoRequest";

}  // namespace

// The name is cut to kClientNameMax bytes once and is const from then on, so a session made before
// the module learns a new login name keeps introducing itself with the old one.
DMSClientSession::DMSClientSession(VPSDKEntityImpl* entity, VPSDKModule* module, const ServerAddressList& addresses,
                                   const std::string& serverId, int32_t clientId, dsl::DNetEngine* engine,
                                   const std::string& clientName)
    : ListedServerSession(entity, module, addresses, serverId, clientId, engine, "Dms"),
      m_clientName(clientName.substr(0, kClientNameMax)) {}

DMSClientSession::~DMSClientSession() {
  // Must run here and not be left to the base destructor: once this body ends, virtual calls such
  // as CloseNotice no longer reach this class.
  DetachFromEngine();
  DSL_LOG_INFO("[PSDK] DMSClientSession::~DMSClientSession serveId[%s]", ServerId().c_str());
}

// Names the server by id and by address, since the address list may hold several addresses for one
// id. Returns null when the made message has no body of the expected kind, so the result needs a
// check before use.
VPSDKMessagePtr DMSClientSession::CloseNotice() {
  VPSDKMessagePtr msg = NewMessage(VPSDK_CMD_DIS_CONNECT_TO_DMS);
  auto* body = msg->Body<DisConnectToDmsMsg>();
  if (body == nullptr) return nullptr;
  BoundedCopy(body->m_serverId, ServerId().c_str());
  BoundedCopy(body->m_serverAddr, GetServerAddress());
  return msg;
}

// The waiting message is made before the request, so when its body is missing the function returns
// -1 with nothing sent. The local reference ends on return; the table entry made by SendAndWait is
// what keeps the message for the reply.
int32_t DMSClientSession::SendConnectToDms(const std::string& serverId) {
  VPSDKMessagePtr waiting = NewMessage(VPSDK_CMD_CONNECT_TO_DMS);
  auto* body = waiting->Body<ConnectToDmsMsg>();
  if (body == nullptr) return -1;
  BoundedCopy(body->m_serverId, serverId.c_str());
  BoundedCopy(body->m_serverAddr, GetServerAddress());
  auto request = dsl::MakeRef<cfl::CFLCUConnectToDMSRequest>();
  request->clientid = static_cast<uint32_t>(m_userId);
  request->extend = 1;
  BoundedCopy(request->clientname, m_clientName.c_str());
  request->token = 0;
  return SendAndWait(std::move(request), waiting.get());
}

// ---- Channel resolution ---------------------------------------------------------

bool DMSClientSession::ResolveChannel(const char* cameraId, bool byCameraId, const char* sn, ResolvedChannel* out) {
  VPSDKEntityImpl* entity = Entity();
  if (cameraId == nullptr || entity == nullptr) return false;
  // Both conditions are needed: a builder passing byCameraId false goes to the tree even while the
  // server list is enabled, and one passing true goes there too while the list is off.
  if (byCameraId && entity->GetDmsListSwitch() != 0) {
    // The channel number is checked before anything is written, so a refused id leaves out
    // untouched.
    const int32_t channel = GetChannelNoFromCameraId(cameraId);
    if (channel < 0) return false;
    GetDeviceIdFromCameraId(cameraId, &out->deviceId);
    out->channelNo = static_cast<uint32_t>(channel);
    // A std::string must not be built from a null pointer, and sn is null for bodies that have no
    // serial number member.
    out->sn = sn ? sn : "";
    return true;
  }
  // In tree mode the serial number comes from the tree as well, and the sn argument is ignored.
  // GetChannelInfo reports success with 0.
  DGP::DGroupParser* parser = ParserOf(entity->GetMainTree());
  DGP::EncChannelInfo info;
  if (parser == nullptr || parser->GetChannelInfo(cameraId, &info) != 0) return false;
  out->deviceId = info.deviceId.c_str();
  out->channelNo = static_cast<uint32_t>(info.channelIndex);
  out->sn = info.channelSN.c_str();
  return true;
}

// ---- Request builders -------------------------------------------------------------

template <class Body>
Body* DMSClientSession::ResolvedBody(VPSDKMessage* msg, bool byCameraId, ResolvedChannel* ch) {
  auto* body = msg ? msg->Body<Body>() : nullptr;
  if (body == nullptr) return nullptr;
  const char* sn = nullptr;
  // Decided at compile time for each body kind, so a body without m_sn still compiles and passes
  // null on.
  if constexpr (requires { body->m_sn; }) sn = body->m_sn;
  // A wrong body kind and an unresolved camera id both end as null, which the callers report with
  // the same code, VPSDK_RET_NOT_IN_TREE.
  return ResolveChannel(body->m_channelId, byCameraId, sn, ch) ? body : nullptr;
}

template <class Body, class Request, class Fill>
int32_t DMSClientSession::SendForChannel(VPSDKMessage* msg, bool byCameraId, Fill fill) {
  ResolvedChannel ch;
  Body* body = ResolvedBody<Body>(msg, byCameraId, &ch);
  if (body == nullptr) return VPSDK_RET_NOT_IN_TREE;
  auto request = dsl::MakeRef<Request>();
  request->clientid = static_cast<uint32_t>(m_userId);
  request->channelno = ch.channelNo;
  // The request classes name their device id field either devid or id; the compiler picks the one
  // that exists, so a class with neither does not build.
  if constexpr (requires { request->devid; }) {
    BoundedCopy(request->devid, ch.deviceId.c_str());
  } else {
    BoundedCopy(request->id, ch.deviceId.c_str());
  }
  // Set before fill runs, so a fill may replace it: PtzSit writes the body's value,
  // PtzTimePrePointOper kExtendAll and SetPrePointTime 0.
  request->extend = 1;
  // A fill that copies caller values through a FieldFit says whether they fit.
  if constexpr (std::is_same_v<decltype(fill(*body, *request, ch)), bool>) {
    // Returning here drops the request unsent, so a value too large for its field is never cut
    // down and passed to a camera. A fill returning void skips this check.
    if (!fill(*body, *request, ch)) return kValueDoesNotFit;
  } else {
    fill(*body, *request, ch);
  }
  return SendAndWait(std::move(request), msg);
}

int32_t DMSClientSession::PtzDirection(VPSDKMessage* msg) {
  return SendForChannel<PtzDirectionMsg, cfl::CFLCUPtzRequest>(
      msg, true, [](PtzDirectionMsg& b, cfl::CFLCUPtzRequest& r, const ResolvedChannel& ch) {
        r.direct = b.m_direct;
        // One step serves both axes: m_step 3 gives stepX 3 and stepY 3.
        r.stepX = b.m_step;
        r.stepY = b.m_step;
        r.stop = b.m_stop;
        BoundedCopy(r.sn, ch.sn.c_str());
      });
}

int32_t DMSClientSession::PtzCameraOperation(VPSDKMessage* msg) {
  return SendForChannel<PtzCameraOperationMsg, cfl::CFLCUCameraOperationRequest>(
      msg, true, [](PtzCameraOperationMsg& b, cfl::CFLCUCameraOperationRequest& r, const ResolvedChannel& ch) {
        r.operation = b.m_operation;
        r.type = b.m_operationType;
        r.step = b.m_step;
        r.stop = b.m_stop;
        BoundedCopy(r.sn, ch.sn.c_str());
      });
}

int32_t DMSClientSession::PtzSit(VPSDKMessage* msg) {
  return SendForChannel<PtzSitMsg, cfl::CFLCUSitRequest>(
      msg, true, [](PtzSitMsg& b, cfl::CFLCUSitRequest& r, const ResolvedChannel& ch) {
        BoundedCopy(r.sn, ch.sn.c_str());
        FieldFit fit;
        // Each call checks and copies one value, and the result is true only if all four fitted.
        // The last one replaces the shared "extend" of 1.
        fit(r.pointX, b.m_pointX)(r.pointY, b.m_pointY)(r.pointZ, b.m_pointZ)(r.extend, b.m_extend);
        return static_cast<bool>(fit);
      });
}

int32_t DMSClientSession::PtzLockCamera(VPSDKMessage* msg) {
  return SendForChannel<PtzLockCameraMsg, cfl::CFLCUPtzArrangeRequest>(
      msg, false, [](PtzLockCameraMsg& b, cfl::CFLCUPtzArrangeRequest& r, const ResolvedChannel& ch) {
        BoundedCopy(r.sn, ch.sn.c_str());
        return static_cast<bool>(FieldFit()(r.command, b.m_command));
      });
}

int32_t DMSClientSession::PtzOpenOper(VPSDKMessage* msg) {
  return SendForChannel<PtzOpenOperMsg, cfl::CFLCUPtzRequest>(
      msg, false, [](PtzOpenOperMsg& b, cfl::CFLCUPtzRequest& r, const ResolvedChannel&) {
        // Worked values: code 21 with m_open 1 sends direct 21, stepY 27, stop 0; with m_open 0 it
        // sends direct 22, stepY 27, stop 1. Another code, say 30, goes out unchanged with stepY
        // 0, and only stop tells on from off. This relies on m_open being 0 or 1.
        const bool isSwitch = b.m_operCode == kSwitchOperation;
        r.stepY = isSwitch ? kSwitchStepY : 0;
        r.stop = static_cast<uint32_t>(b.m_open ^ 1u);
        // The code is one byte on the wire.
        FieldFit fit;
        return static_cast<bool>(fit(r.direct, isSwitch ? (b.m_open ? kSwitchOperation : kSwitchOffDirect) : b.m_operCode));
      });
}

int32_t DMSClientSession::PtzPrePointOper(VPSDKMessage* msg) {
  return SendForChannel<PtzPrePointOperMsg, cfl::CFLCUPointRequest>(
      msg, false, [](PtzPrePointOperMsg& b, cfl::CFLCUPointRequest& r, const ResolvedChannel& ch) {
        r.point = b.m_point;
        BoundedCopy(r.filename, b.m_filename);
        BoundedCopy(r.sn, ch.sn.c_str());
        FieldFit fit;  // the operation code is one byte on the wire
        return static_cast<bool>(fit(r.type, b.m_pointType));
      });
}

int32_t DMSClientSession::PtzTimePrePointOper(VPSDKMessage* msg) {
  return SendForChannel<PtzTimePrePointOperMsg, cfl::CFLCUPointRequest>(
      msg, false, [](PtzTimePrePointOperMsg& b, cfl::CFLCUPointRequest& r, const ResolvedChannel&) {
        r.point = b.m_point;
        r.extend = kExtendAll;
        BoundedCopy(r.filename, b.m_filename);
        BoundedCopy(r.begintime, b.m_begintime);
        BoundedCopy(r.endtime, b.m_endtime);
        FieldFit fit;  // the operation code is one byte on the wire
        return static_cast<bool>(fit(r.type, b.m_pointType));
      });
}

int32_t DMSClientSession::SetPrePointTime(VPSDKMessage* msg) {
  return SendForChannel<SetPrePointTimeMsg, cfl::CFLCUPointRequest>(
      msg, false, [](SetPrePointTimeMsg& b, cfl::CFLCUPointRequest& r, const ResolvedChannel&) {
        // The operation is fixed here, not taken from the body, so no fit check is needed and the
        // fill returns nothing.
        r.type = kPresetTimeType;
        r.point = b.m_point;
        r.extend = 0;
        BoundedCopy(r.filename, b.m_filename);
        BoundedCopy(r.begintime, b.m_begintime);
        BoundedCopy(r.endtime, b.m_endtime);
      });
}

// The PTZ time-task configuration travels as the request's own document
// (PtzCfgInfo: the camera's device, its channel number and the text, escaped
// by the writer) in text/xml; a body of 8,192 bytes or more goes behind the
// head.
int32_t DMSClientSession::PtzTimeTaskSet(VPSDKMessage* msg) {
  ResolvedChannel ch;
  auto* body = ResolvedBody<PtzTimeTaskSetMsg>(msg, false, &ch);
  if (body == nullptr) return VPSDK_RET_NOT_IN_TREE;
  auto request = dsl::MakeRef<cfl::CFLCUSetPtzCfgRequest>();
  request->devCode = ch.deviceId;
  request->channelNo = ch.channelNo;
  request->cfg = body->m_document;
  // Has to follow the three assignments above, because the document is built from those fields.
  request->buildBody();
  // Copied out first: the next call moves the request away, and the order in which a call's
  // arguments are evaluated is not fixed, so builtBody must not be read inside it.
  const std::string document = request->builtBody;
  return SendBodyAndWait(std::move(request), document, msg);
}

int32_t DMSClientSession::PtzTimeTaskQuery(VPSDKMessage* msg) {
  ResolvedChannel ch;
  // Only the camera id of the body matters here, so the returned pointer is tested and not kept.
  if (ResolvedBody<PtzTimeTaskQueryMsg>(msg, false, &ch) == nullptr) return VPSDK_RET_NOT_IN_TREE;
  auto request = dsl::MakeRef<cfl::CFLCUGetPtzCfgRequset>();
  request->devCode = ch.deviceId;
  request->channelNo = ch.channelNo;
  return SendAndWait(std::move(request), msg);
}

// ---- Option commands ------------------------------------------------------------------

int32_t DMSClientSession::SendOption(const std::string& command,
                                     const std::vector<std::pair<std::string, std::string>>& params,
                                     VPSDKMessage* msg) {
  auto request = dsl::MakeRef<cfl::CFLOptionRequest>();
  request->setCommand(command.c_str());
  // Parameters are set in the order of the list. A null msg sends the command with no request
  // waiting for its reply.
  for (const auto& [name, value] : params) request->setParam(name.c_str(), value.c_str());
  return SendAndWait(std::move(request), msg);
}

int32_t DMSClientSession::QueryNvrChannelStatus(const std::string& deviceId, VPSDKMessage* msg) {
  DGP::DGroupParser* parser = Entity() ? ParserOf(Entity()->GetMainTree()) : nullptr;
  DGP::DeviceInfo device;
  // The order of the tests matters: device.type has a meaning only after GetDeviceInfo has
  // returned 0.
  if (parser == nullptr || parser->GetDeviceInfo(deviceId.c_str(), &device) != 0 || !IsNvrType(device.type)) {
    return kNotAnNvr;
  }
  // The count is read from the tree at each query, so a device listed with 16 such channels sends
  // nChannelNum "16".
  const int32_t channels = parser->GetUnitChannelCount(deviceId.c_str(), 1, 0);
  return SendOption("QueryAlarmIPCStatus", {{"DevId", deviceId}, {"nChannelNum", std::to_string(channels)}}, msg);
}

// Unlike the channel-status query, this one looks up neither the tree nor the device type; an
// unknown id is left for the server to answer.
int32_t DMSClientSession::QueryDeviceViewInfo(const std::string& deviceId, VPSDKMessage* msg) {
  return SendOption(kDeviceViewCommand, {{"DevId", deviceId}}, msg);
}

}  // namespace VPSdk
