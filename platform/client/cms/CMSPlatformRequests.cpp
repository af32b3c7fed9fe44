#include "platform/client/cms/CMSPlatformRequests.h"

#include <json/json.h>
#include <pugixml.hpp>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "platform/client/cms/CMSContext.h"
#include "platform/client/cms/CMSHelpers.h"
#include "platform/client/cms/CMSSession.h"
#include "platform/client/cms/CMSText.h"
#include "platform/client/core/FieldFit.h"
#include "platform/client/core/VPSDKModule.h"
#include "platform/protocol/framework/PeerNumber.h"
#include "platform/client/core/bodies/GeneralBodies.h"
#include "platform/client/core/bodies/InternalBodies.h"
#include "platform/protocol/framework/CFL_Registry.h"
#include "platform/client/core/bodies/ExtraBodies.h"
#include "platform/client/core/bodies/EquipmentBodies.h"
#include "platform/protocol/live/ServerListMessages.h"
#include "platform/protocol/live/TreeMessages.h"
#include "platform/protocol/recording/MatrixMessages.h"
#include "platform/protocol/recording/TvWallTaskMessages.h"
#include "platform/protocol/sessions/JsonTransportMessages.h"
#include "platform/protocol/site/PlatformFlowMessages.h"

namespace VPSdk {

namespace {

// The steps of a time synchronisation: the client (or the platform) sends
// step 1 with its clock, the other side answers 2, the first sends 3, the
// other side closes with 4, which also refuses a synchronisation.
enum SyncStep : int32_t { kSyncFirstStep = 1, kSyncAnswerStep = 2, kSyncThirdStep = 3, kSyncDoneStep = 4 };

// A pushed synchronisation's device id, as far as it is read.
constexpr size_t kPlatformDeviceIdMax = 63;

// The "step", "time" and "_devId" values of a pushed syncTime form.
struct SyncForm {
  int64_t step = 0;
  int64_t time = 0;
  std::string devId;
};

SyncForm ReadSyncForm(const std::string& form) {
  SyncForm out;
  size_t start = 0;
  while (start < form.size()) {
    size_t amp = form.find('&', start);
    if (amp == std::string::npos) amp = form.size();
    const std::string piece = form.substr(start, amp - start);
    const size_t eq = piece.find('=');
    if (eq != std::string::npos) {
      const std::string key = piece.substr(0, eq);
      const std::string value = piece.substr(eq + 1);
      if (key == "step") out.step = std::atoll(value.c_str());
      if (key == "time") out.time = static_cast<int64_t>(std::strtoul(value.c_str(), nullptr, 10));
      if (key == "_devId") out.devId = value.substr(0, kPlatformDeviceIdMax);
    }
    start = amp + 1;
  }
  return out;
}
}  // namespace

// ---- Platform status and JSON -------------------------------------------------------

int32_t CMSPlatformRequests::HandleQueryPlatformFlow(VPSDKMessage* msg) {
  auto* body = msg->Body<HDPlatformFlowMsg>();
  if (body == nullptr) return VPSDK_RET_NULL_MESSAGE;
  auto request = dsl::MakeRef<cfl::CFLQueryPlatformFlowRequest>();
  BoundedCopy(request->_orgCode, FormValue(body->m_coding).c_str());
  return m_context.session.SendAndWait(std::move(request), msg, m_context.NextSequence(), true);
}

void CMSPlatformRequests::OnQueryPlatformFlowResponse(cfl::CFLMessage* reply, VPSDKMessage* waiting,
                                                      const char* large) {
  // The figures come as the reply's form fields, all of which its class
  // needs; a reply of another class carries none of them and is no answer.
  auto* body = waiting->Body<HDPlatformFlowMsg>();
  auto* flow = dynamic_cast<cfl::CFLQueryPlatformFlowResponse*>(reply);
  if (flow != nullptr && body != nullptr) {
    BoundedCopy(body->m_platformName, flow->_platformName);
    BoundedCopy(body->m_totalBandwidth, flow->_totalWB);
    BoundedCopy(body->m_usedBandwidth, flow->_usedWB);
    BoundedCopy(body->m_totalWays, flow->_totalWay);
    BoundedCopy(body->m_resultFlag, flow->_resultFlag);
  }
  AnswerReadReply(waiting, flow != nullptr);
}

int32_t CMSPlatformRequests::HandleSetPoliceStatus(VPSDKMessage* msg) {
  auto* body = msg->Body<SetPoliceStatusMsg>();
  if (body == nullptr) return VPSDK_RET_NULL_MESSAGE;
  auto request = dsl::MakeRef<cfl::CFLOptionRequest>();
  request->setCommand("SocietyAlarmStatusUpdate");
  request->setParam("ReceiptAlarmID", body->m_receiptAlarmId.c_str());
  request->setParam("AlarmStatus", std::to_string(body->m_status).c_str());
  return m_context.session.SendAndWait(std::move(request), msg, m_context.NextSequence(), false);
}

int32_t CMSPlatformRequests::HandleGeneralJsonSendToCms(VPSDKMessage* msg) {
  // The answer to a caller's JSON text that is no JSON object.
  static constexpr int32_t kJsonTextRefused = 73;
  auto* body = msg->Body<GeneralJsonSendToCMSMsg>();
  if (body == nullptr) return VPSDK_RET_NULL_MESSAGE;
  Json::Value doc;
  if (!ParseJsonObject(body->m_json, &doc)) return kJsonTextRefused;
  const uint32_t seq = m_context.NextSequence();
  doc["id"] = seq;
  return m_context.session.SendJsonAndWait(CompactJson(doc), msg, seq, false);
}

int32_t CMSPlatformRequests::HandleDevConfigInfo(VPSDKMessage* msg) {
  auto* body = msg->Body<DevConfigInfoMsg>();
  if (body == nullptr) return VPSDK_RET_NULL_MESSAGE;
  // The caller's document goes out unchanged (no "id" is added), compact; a
  // long one travels behind the head.
  auto request = dsl::MakeRef<cfl::CFLGeneralJsonTransportRequest>();
  return m_context.session.SendBodyAndWait(std::move(request), CompactJson(body->m_json), msg,
                                           m_context.NextSequence());
}

int32_t CMSPlatformRequests::HandleSleep(VPSDKMessage* msg, int32_t subType) {
  // The texts travel cut to the platform's fields.
  static constexpr size_t kSleepNameMax = 63;
  static constexpr size_t kSleepTextMax = 127;
  const char* name = nullptr;
  const char* text = nullptr;
  int32_t first = 0;
  int32_t second = 0;
  if (auto* sleep = msg->Body<UpdataSleepMsg>()) {
    first = sleep->m_first;
    second = sleep->m_second;
    name = sleep->m_name;
    text = sleep->m_text;
  } else if (auto* save = msg->Body<SaveSleepMsg>()) {
    first = save->m_first;
    second = save->m_second;
    name = save->m_name;
    text = save->m_text;
  } else {
    return VPSDK_RET_NULL_MESSAGE;
  }
  // The two numbers are written unsigned: a negative one is refused.
  uint32_t firstParam = 0;
  uint32_t secondParam = 0;
  if (!FieldFit()(firstParam, first)(secondParam, second)) return kValueDoesNotFit;
  const std::string form = "_iParam1=" + std::to_string(firstParam) + "&_iParam2=" + std::to_string(secondParam) +
                           "&_strMsg1=" +
                           FormValue(name).substr(0, kSleepNameMax) + "&_strMsg2=" +
                           FormValue(text).substr(0, kSleepTextMax) + "&_subType=" + std::to_string(subType);
  return m_context.session.SendRawAndWait("CU_GeneralMessage", form, msg, m_context.NextSequence(), true);
}

// ---- Time synchronisation -------------------------------------------------------------

int32_t CMSPlatformRequests::HandleSetSyncTime(VPSDKMessage* msg) {
  if (auto* body = msg->Body<SetSyncTimeMsg>()) m_syncAllowed = body->m_enable;
  msg->Reply(0);
  return 0;
}

// The client starts a synchronisation: step 1 with its clock, step 3 when
// the platform answers step 2, done when it answers step 4.
int32_t CMSPlatformRequests::HandleSyncTimeToCms(VPSDKMessage* msg) { return SendSyncTimeStep(msg, kSyncFirstStep); }

int32_t CMSPlatformRequests::SendSyncTimeStep(VPSDKMessage* msg, int32_t step) {
  const std::string form = "ip=&level=0&step=" + std::to_string(step) +
                           "&time=" + std::to_string(static_cast<uint32_t>(PlatformNowSeconds())) + "&_devId=";
  return m_context.session.SendRawAndWait("syncTime", form, msg, m_context.NextSequence(), false);
}

// The platform's step decides: the answer to step 1 sends step 3, step 4
// ends it. A reply whose step is missing, no number or no step of the
// exchange is answered unreadable, and a step 3 that cannot be sent is
// answered with the send's code: the request never waits for an answer that
// is not coming.
void CMSPlatformRequests::OnSyncTimeResponse(cfl::CFLMessage* reply, VPSDKMessage* waiting, const char* large) {
  pugi::xml_document doc;
  LoadBodyXml(doc, reply, large);
  const pugi::xml_node node =
      doc.find_node([](pugi::xml_node n) { return std::string_view(n.name()) == "step"; });
  int32_t step = 0;
  const bool read = node && cfl::readPeerNumber(node.text().get(), &step);
  if (read && step == kSyncDoneStep) {
    waiting->Reply(0);
  } else if (read && step == kSyncAnswerStep) {
    if (const int32_t sent = SendSyncTimeStep(waiting, kSyncThirdStep); sent != 0) waiting->Reply(sent);
  } else {
    AnswerUnreadReply(waiting);
  }
}

int32_t CMSPlatformRequests::OnSyncTimeRequest(cfl::CFLMessage* request, const char* body) {
  SyncForm form = ReadSyncForm(BodyText(request, body));
  const int64_t replyStep = m_syncAllowed ? form.step + 1 : int64_t{kSyncDoneStep};
  for (char& c : form.devId) {
    if (c == '<' || c == '>' || c == '&') c = '_';
  }
  const std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<body>\n\t<step>" + std::to_string(replyStep) +
                          "</step>\n\t<_devId>" + form.devId + "</_devId>\n</body>\n";
  // The clock moves before the platform hears step 4: whatever it sends
  // after the closing answer already meets the synchronised clock.
  if (m_syncAllowed) {
    const int64_t local = PlatformNowSeconds();
    if (form.step == kSyncFirstStep) {
      m_syncT1s = form.time;
      m_syncT1l = local;
    } else if (form.step == kSyncThirdStep) {
      const int64_t offset = (m_syncT1s + form.time - local - m_syncT1l) / 2 +
                             (form.time - m_syncT1s + local - m_syncT1l) / 4;
      SetClockOffset(static_cast<int32_t>(std::clamp<int64_t>(offset, INT32_MIN, INT32_MAX)));
    }
  }
  m_context.session.SendWithBody(cfl::createResponseFor(request, 200, "OK"), xml);
  return m_syncAllowed ? 0 : -1;
}

// ---- TV walls -------------------------------------------------------------------------

int32_t CMSPlatformRequests::HandleGetTvWallList(VPSDKMessage* msg) {
  if (msg->Body<GetTvWallListMsg>() == nullptr) return VPSDK_RET_NULL_MESSAGE;
  return m_context.session.SendAndWait(dsl::MakeRef<cfl::CFLCuGetTVWallListRequest>(), msg,
                                       m_context.NextSequence(), true);
}

// A wall's layout is a platform file: the caller names the wall ("id") and
// the platform's file kind ("type"); the reply is stored by the file replies.
int32_t CMSPlatformRequests::HandleGetTvWallInfo(VPSDKMessage* msg) {
  auto* body = msg->Body<GetTvWallInfoMsg>();
  if (body == nullptr) return VPSDK_RET_NULL_MESSAGE;
  auto request = dsl::MakeRef<cfl::CFLCUGetFileRequest>();
  // The wall's id is the server's: back as it came.
  if (!FieldFit().Bits(request->id, body->m_values[0])(request->type, body->m_values[1])) return kValueDoesNotFit;
  return m_context.session.SendAndWait(std::move(request), msg, m_context.NextSequence(), true);
}

int32_t CMSPlatformRequests::HandleGetTvWallSchemeList(VPSDKMessage* msg) {
  auto* body = msg->Body<GetTvWallSchemeListMsg>();
  if (body == nullptr) return VPSDK_RET_NULL_MESSAGE;
  auto request = dsl::MakeRef<cfl::CFLCUQueryTVWallTaskListRequest>();
  if (!FieldFit().Bits(request->tvwallId, body->m_tvwallId)) return kValueDoesNotFit;  // the server's id
  return m_context.session.SendAndWait(std::move(request), msg, m_context.NextSequence(), true);
}

int32_t CMSPlatformRequests::HandleGetTvWallSchemeInfo(VPSDKMessage* msg) {
  auto* body = msg->Body<GetTvWallSchemeInfoMsg>();
  if (body == nullptr) return VPSDK_RET_NULL_MESSAGE;
  auto request = dsl::MakeRef<cfl::CFLCUGetTVWallTaskInfoRequest>();
  // The task's and wall's ids are the server's: back as they came.
  FieldFit fit;
  if (!fit.Bits(request->taskId, body->m_taskId).Bits(request->tvwallId, body->m_tvwallId)(request->type, body->m_type)) {
    return kValueDoesNotFit;
  }
  BoundedCopy(request->deviceCode, body->m_deviceCode);
  return m_context.session.SendAndWait(std::move(request), msg, m_context.NextSequence(), true);
}

namespace {

// A TV-wall reply read by its class's reader, then copied into the waiting
// body by fill (false: nothing to copy). The request is answered 0, or
// unreadable: a reply its reader refuses, or one of another class than the
// operation's, is never left unanswered.
template <class Body, class Reply, class Fill>
void AnswerTvWallReply(cfl::CFLMessage* reply, VPSDKMessage* waiting, const char* large, int32_t unreadable,
                     Fill fill) {
  auto* body = waiting->Body<Body>();
  auto* read = dynamic_cast<Reply*>(reply);
  const BodyView text = BodyOf(reply, large);
  const bool filled = body != nullptr && read != nullptr &&
                      read->parseBody(text.data, static_cast<int32_t>(text.length)) == 0 && fill(*read, *body);
  waiting->Reply(filled ? 0 : unreadable);
}

}  // namespace

void CMSPlatformRequests::OnTvWallListResponse(cfl::CFLMessage* reply, VPSDKMessage* waiting, const char* large) {
  AnswerTvWallReply<GetTvWallListMsg, cfl::CFLCuGetTVWallListResponse>(
      reply, waiting, large, kTvWallReplyUnreadable, [](const cfl::CFLCuGetTVWallListResponse& read, GetTvWallListMsg& body) {
        body.m_walls.clear();
        for (const cfl::CFLTVWallInfo& wall : read.list) {
          TvWallRecord record;
          record.dbid = wall.dbid;
          BoundedCopy(record.name, wall.name);
          BoundedCopy(record.orgCode, wall.orgCode);
          record.stat = wall.stat;
          record.right = wall.right;
          record.version = wall.version;
          body.m_walls.push_back(record);
        }
        body.m_count = static_cast<int32_t>(body.m_walls.size());
        return true;
      });
}

void CMSPlatformRequests::OnTvWallTaskListResponse(cfl::CFLMessage* reply, VPSDKMessage* waiting,
                                                   const char* large) {
  using Read = cfl::CFLCUQueryTVWallTaskListResponse;
  AnswerTvWallReply<GetTvWallSchemeListMsg, Read>(
      reply, waiting, large, kTvWallReplyUnreadable, [](const Read& read, GetTvWallSchemeListMsg& body) {
        body.m_tasks.clear();
        for (const cfl::TVWallTask& task : read.Task) {
          TvWallTaskRecord record;
          record.id = static_cast<int32_t>(task.id);
          BoundedCopy(record.name, task.name.c_str());
          BoundedCopy(record.des, task.des.c_str());
          record.sortPRI = task.sortPRI;
          body.m_tasks.push_back(record);
        }
        body.m_count = static_cast<int32_t>(body.m_tasks.size());
        return true;
      });
}

void CMSPlatformRequests::OnTvWallTaskInfoResponse(cfl::CFLMessage* reply, VPSDKMessage* waiting,
                                                   const char* large) {
  using Read = cfl::CFLCUGetTVWallTaskInfoResponse;
  AnswerTvWallReply<GetTvWallSchemeInfoMsg, Read>(
      reply, waiting, large, kTvWallReplyUnreadable, [](const Read& read, GetTvWallSchemeInfoMsg& body) {
        // The stated count names the document's length, never more than arrived.
        if (read.getDataLength() == 0) return false;
        body.m_scheme.Assign(read.getData(), static_cast<int32_t>(read.getDataLength()));
        body.m_schemeFlag = 1;
        return true;
      });
}

}  // namespace VPSdk
