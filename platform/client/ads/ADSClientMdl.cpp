#include "platform/client/ads/ADSClientMdl.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/client/ads/ADSReports.h"
#include "platform/client/cms/CMSClientMdl.h"
#include "platform/client/core/MsgCallbackModule.h"
#include "platform/client/core/VPSDKCmd.h"
#include "platform/client/core/VPSDKEntity.h"
#include "platform/client/core/bodies/AlarmBodies.h"
#include "platform/client/core/bodies/GeneralBodies.h"
#include "platform/client/core/bodies/InterrogationBodies.h"
#include "platform/client/core/FieldFit.h"
#include "platform/dsl/DLog.h"
#include "platform/protocol/alarm/AlarmFamilyMessages.h"
#include "platform/protocol/alarm/AlarmQueryMessages.h"
#include "platform/protocol/alarm/TransferMessages.h"
#include "platform/protocol/site/DoorMessages.h"
#include "platform/protocol/framework/CFL_Registry.h"
#include "platform/protocol/framework/PeerNumber.h"
#include "platform/protocol/live/LiveMessages.h"
#include "platform/protocol/traffic/VehicleAlarmMessages.h"

namespace VPSdk {

namespace {

constexpr int32_t kOpFunMessage = 47;
constexpr int32_t kOpPeccancyAlarm = 1019;
constexpr int32_t kOpReportAlarm = 313;
constexpr int32_t kOpOption = 2023;
constexpr int32_t kOpTransferAlarm = 2221;
constexpr int32_t kOpDoorInAndOut = 2255;
constexpr int32_t kOpAlarmUpdate = 108;
constexpr int32_t kOpAlarmUpdateConfirm = 2196;
constexpr int32_t kOpAllUserExtInfo = 178;
constexpr int32_t kOpQueryAlarm = 109;
constexpr int32_t kOpQueryAlarmCount = 171;
constexpr int32_t kOpQueryAllAlarm = 2166;
constexpr int32_t kOpQueryAllAlarmCount = 2188;
constexpr int32_t kOpQueryAlarmEx = 2192;
constexpr int32_t kShortRecordTypeFirst = 201;  // alarm types answered with the short record
constexpr int32_t kShortRecordTypeLast = 299;

using Handler = int32_t (ADSClientSession::*)(VPSDKMessage*);

// The alarm requests this module sends: message type -> the session's handler.
const std::map<int32_t, Handler>& RequestRoutes() {
  static const std::map<int32_t, Handler> routes = {
      {VPSDK_CMD_SET_ALARM_ENABLE, &ADSClientSession::HandleSetAlarmEnable},
      {VPSDK_CMD_QUERY_ALARM_COUNT, &ADSClientSession::HandleQueryAlarmCount},
      {VPSDK_CMD_QUERY_ALARM, &ADSClientSession::HandleQueryAlarm},
      {VPSDK_CMD_TODAY_VIDEO_ALARM, &ADSClientSession::HandleTodayVideoAlarm},
      {VPSDK_CMD_VIDEO_ALARM_COUNT, &ADSClientSession::HandleVideoAlarmCount},
      {VPSDK_CMD_TODAY_VIDEO_ALARM_MSG_NEW, &ADSClientSession::HandleTodayVideoAlarmNew},
      {VPSDK_CMD_ADS_TRANSFER_ALARM, &ADSClientSession::HandleTransferAlarm},
      {VPSDK_CMD_QUERY_ZH_ALARM, &ADSClientSession::HandleQueryZhAlarm},
      {VPSDK_CMD_ALARM_PIC_PATH, &ADSClientSession::HandleUpdateAlarmPicPath},
      {VPSDK_CMD_SET_ALARM_ACCEPT_CAPACITY, &ADSClientSession::HandleAlarmCapacity},
      {VPSDK_CMD_NOTIFY_SCHEME_INVALIDATE, &ADSClientSession::HandleSchemeInvalidate},
      {VPSDK_CMD_CONFIRM_ALARM, &ADSClientSession::HandleConfirmAlarm},
      {VPSDK_CMD_REQUEST_ALARM, &ADSClientSession::HandleRequestAlarm},
      {VPSDK_CMD_QUERY_DOOR_IN_AND_OUT, &ADSClientSession::HandleQueryDoorInAndOut},
      {VPSDK_CMD_CLIENT_ALARM_TO_SERVER, &ADSClientSession::HandleClientAlarmToServer},
      {VPSDK_CMD_QUERY_ALL_USER_EXT_INFO, &ADSClientSession::HandleQueryAllUserExtInfo},
      {VPSDK_CMD_SEND_APP_ALARM, &ADSClientSession::HandleSendAppAlarm},
  };
  return routes;
}

// A refused transfer: the server's status to the answer.
int32_t TransferRefusal(int32_t status) {
  switch (status) {
    case 421: return 1004728;
    case 436: return 1004729;
    case 428: return 1004730;
    default: return ADSClientMdl::kTransferRefused;
  }
}

// The whole body of a reply: the copy collected apart for a large body, else
// the PDU's own.
struct ReplyBytes {
  const uint8_t* data;
  size_t size;
};
ReplyBytes BodyOf(cfl::CFLMessage* reply, const char* body, int32_t length) {
  if (body != nullptr) return {reinterpret_cast<const uint8_t*>(body), static_cast<size_t>(std::max(length, 0))};
  return {reply->pdu().getBody(), static_cast<size_t>(std::max(reply->pdu().getBodyLength(), 0))};
}

// A page of alarms: fixed-size records, the incomplete tail dropped.
void FillAlarmPage(QueryAlarmMsg* page, ReplyBytes bytes) {
  const int32_t type = page->m_condition.alarmType;
  if (type >= kShortRecordTypeFirst && type <= kShortRecordTypeLast) {
    page->m_shortRecords = SplitRecords<ShortAlarmRecord, PrepareShortAlarmRecord>(bytes.data, bytes.size);
    page->m_recordCount = static_cast<int32_t>(page->m_shortRecords.size());
  } else {
    page->m_records = SplitRecords<AlarmRecord, PrepareAlarmRecord>(bytes.data, bytes.size);
    page->m_recordCount = static_cast<int32_t>(page->m_records.size());
  }
}

// The extended page: a list of records, each with its own length, each put
// into a zeroed slot (a longer one cut, a shorter one leaving zeros). An
// empty body is a page without records; a list that breaks off (a record
// shorter than its length, a total that is no length) does not read: false,
// nothing written.
bool FillAlarmParts(QueryAlarmMsg* page, ReplyBytes bytes) {
  cfl::CFLCUQueryAlarmExResponse list;
  if (bytes.size > 0 &&
      list.parseRecordList(reinterpret_cast<const char*>(bytes.data), static_cast<int32_t>(bytes.size)) != 0) {
    return false;
  }
  page->m_partRecords.clear();
  for (const cfl::CFLAlarmRecordBytes& r : list.records) {
    PartAlarmRecord& slot = page->m_partRecords.emplace_back();
    std::memcpy(slot.bytes, r.bytes.data(), std::min(r.bytes.size(), PartAlarmRecord::kSize));
  }
  page->m_recordCount = static_cast<int32_t>(page->m_partRecords.size());
  return true;
}

// The count, and with the all-channels flag the per-plan counts (at most
// seven): false, nothing written, when a count is no number (never a count
// of 0) or does not fit the caller's count (never a negative one).
bool FillAlarmCount(QueryAlarmCountMsg* count, const cfl::CFLCUQueryAlarmCountResponse& reply) {
  int32_t levels[QueryAlarmCountMsg::kLevelCount] = {};
  int i = 0;
  if (reply.count < 0) return false;
  if (count->m_condition.countByLevel != 0) {
    for (const std::string& plan : reply.planNames) {
      if (i == QueryAlarmCountMsg::kLevelCount) break;
      uint32_t level = 0;
      if (!cfl::readPeerNumber(plan, &level) || !FieldFit()(levels[i++], level)) return false;
    }
  }
  count->m_totalCount = reply.count;
  for (int j = 0; j < i; ++j) count->m_levelCounts[j] = levels[j];
  return true;
}

void FillVideoAlarms(TodayVideoAlarmMsg* page, bool structured, ReplyBytes bytes) {
  if (structured) {
    page->m_structRecords =
        SplitRecords<StructVideoAlarmRecord, PrepareStructVideoAlarmRecord>(bytes.data, bytes.size);
    page->m_recordCount = static_cast<int32_t>(page->m_structRecords.size());
  } else {
    page->m_records = SplitRecords<ExtraWordAlarmRecord, PrepareExtraWordAlarmRecord>(bytes.data, bytes.size);
    page->m_recordCount = static_cast<int32_t>(page->m_records.size());
  }
}

}  // namespace

void RegisterADSClientModule() {
  RegisterCMSClientModule();  // the tree maker and the live classes
  cfl::registerAlarmOperations();
  // Of the traffic family only the violation alarm this module reads: the
  // family's other classes would change what the other modules receive.
  static const cfl::CFLFactoryRow kPeccancyRow[] = {
      CFL_FACTORY_ROW(kOpPeccancyAlarm, cfl::CFLPeccancyAlarmRequest, cfl::CFLPeccancyAlarmResponse)};
  cfl::registerOperationFactories(kPeccancyRow);
  RegisterModuleMaker(VPSDK_MODULE_KIND_ADS, [](VPSDKEntityImpl* entity, dsl::DNetEngine* engine, int32_t userId) {
    return VPSDKModulePtr(dsl::MakeRef<ADSClientMdl>(entity, engine, userId));
  });
}

ADSClientMdl::ADSClientMdl(VPSDKEntityImpl* entity, dsl::DNetEngine* engine, int32_t userId)
    : LoginServerMdl(VPSDK_MODULE_KIND_ADS, entity, engine, "ADS", userId) {
  SetName(kQueueName);
}

ADSClientMdl::~ADSClientMdl() { Stop(); }

void ADSClientMdl::SetUserName(const char* userName) {
  if (userName != nullptr) m_userName = userName;
}

std::vector<int32_t> ADSClientMdl::ServedRequestTypes() {
  std::vector<int32_t> types;
  for (const auto& route : RequestRoutes()) types.push_back(route.first);
  return types;
}

ListedServerMdl::SessionPtr ADSClientMdl::MakeSession(const std::string& serverId, const ServerAddressList& addresses) {
  auto session = dsl::MakeRef<ADSClientSession>(m_entity, this, addresses, serverId, m_userId, NetEngine());
  session->SetUserName(m_userName.c_str());
  return session;
}

std::string ADSClientMdl::ServingServer() {
  SessionPtr first = FirstActive();
  return first ? first->ServerId() : std::string();
}

// ---- Requests --------------------------------------------------------------------------------

int32_t ADSClientMdl::DealWithOneRequest(VPSDKMessage* msg) {
  VPSDKCBMessage* body = msg ? msg->GetInnerMsg() : nullptr;
  if (body == nullptr) return VPSDK_RET_NULL_MESSAGE;
  int32_t failure = 0;
  LoginSessionPtr session = ServingSession(&failure);
  if (!session) return failure;
  auto route = RequestRoutes().find(body->m_cmd);
  if (route == RequestRoutes().end()) return kNotServed;
  // Every session of this module is an ADSClientSession (MakeSession).
  return (static_cast<ADSClientSession&>(*session).*(route->second))(msg);
}

// ---- Notices ----------------------------------------------------------------------------------

int32_t ADSClientMdl::DealWithOneNotify(VPSDKMessage* msg) {
  VPSDKCBMessage* body = msg ? msg->GetInnerMsg() : nullptr;
  if (body == nullptr) return -1;
  if (DealWithSharedNotify(body)) return 0;
  switch (body->m_cmd) {
    case VPSDK_CMD_NET_SESSION_ON_PDU:
      HandlePduDataNotify(static_cast<NetSessionOnPduMsg*>(body));
      break;
    case VPSDK_CMD_SERVER_DIS_CONNECT: {
      auto* dis = static_cast<ServerDisConnectMsg*>(body);
      OnServerDisConnect(dis->m_serverId, dis->m_serverAddr);
      break;
    }
    default:
      break;
  }
  return 0;
}

// ---- Servers ------------------------------------------------------------------------------------

void ADSClientMdl::OnLoggedIn(LoginServerSession& session) {
  const uint32_t sequence = m_entity ? m_entity->NextSequence() : 0;
  static_cast<ADSClientSession&>(session).HandleSendEmptyXml();
  PostCommStatus(session.ServerId(), session.GetServerAddress(), kCommLoggedIn, sequence);
}

void ADSClientMdl::OnServerDisConnect(const std::string& serverId, const std::string& address) {
  Deactivate(serverId);
  PostCommStatus(serverId, address, kCommLost, m_entity ? m_entity->NextSequence() : 0);
}

void ADSClientMdl::PostCommStatus(const std::string& serverId, const std::string& address, int32_t status,
                                  uint32_t sequence) {
  if (m_entity == nullptr || m_entity->GetMsgCallbackModule() == nullptr) return;
  VPSDKMessagePtr msg = NewMessage(VPSDK_CMD_ADS_COMM_STATUS);
  auto* body = msg->Body<ADSCommStatusMsg>();
  if (body == nullptr) return;
  BoundedCopy(body->m_serverId, serverId.c_str());
  BoundedCopy(body->m_serverAddr, address.c_str());
  body->m_status = status;
  body->m_sequence = static_cast<int32_t>(sequence);
  msg->Post(m_entity->GetMsgCallbackModule(), nullptr, 0);
}

// ---- Received messages ------------------------------------------------------------------------------

void ADSClientMdl::HandlePduDataNotify(NetSessionOnPduMsg* notice) {
  cfl::CFLMessage* pdu = notice->GetPdu();
  if (pdu == nullptr) return;
  const char* body = notice->m_body.data ? notice->m_body.data.get() : nullptr;
  const int32_t length = body ? notice->m_body.length : 0;
  if (pdu->getMessageType() == cfl::CFL_MESSAGE_RESPONSE) {
    OnResponse(pdu, body, length);
    return;
  }
  switch (pdu->operation) {
    case kOpReportAlarm:
      OnAlarmReportRequest(m_entity, pdu, body, length);
      break;
    case kOpTransferAlarm:
      OnTransferAlarmRequest(m_entity, pdu, body, length);
      break;
    case kOpOption:
      OnAdsOptionRequest(m_entity, pdu);
      break;
    case kOpFunMessage:
      OnFunMessageNotify(m_entity, pdu);
      break;
    case kOpPeccancyAlarm:
      OnPeccancyAlarmRequest(m_entity, pdu);
      break;
    default:
      break;
  }
}

void ADSClientMdl::OnReply(cfl::CFLMessage* reply, VPSDKMessage* waiting, int32_t status, bool ok, const char* body,
                           int32_t length) {
  switch (reply->operation) {
    case kOpTransferAlarm:
      if (!ok) {
        waiting->Reply(TransferRefusal(status));
        return;
      }
      if (auto* answer = dynamic_cast<cfl::CFLTransferAlarmResponse*>(reply)) {
        if (auto* b = waiting->Body<ADSTransferAlarmMsg>()) BoundedCopy(b->m_replyText, answer->AlarmID);
        waiting->Reply(0);
      } else {
        AnswerUnreadReply(waiting);  // a reply of another class is no answer
      }
      return;
    case kOpAlarmUpdate:
    case kOpAlarmUpdateConfirm:
      waiting->Reply(ok ? 0 : kUpdateRefused);
      return;
    case kOpDoorInAndOut: {
      auto* answer = dynamic_cast<cfl::CFLCUQueryDoorInAndOutResponse*>(reply);
      // A count the caller's field cannot hold is no count (never a negative one).
      bool fits = true;
      if (ok && answer != nullptr) {
        if (auto* b = waiting->Body<QueryDoorInAndOutMsg>()) {
          int32_t in = 0;
          int32_t out = 0;
          fits = static_cast<bool>(FieldFit()(in, answer->inDoorCount)(out, answer->outDoorCount));
          if (fits) {
            b->m_inDoorCount = in;
            b->m_outDoorCount = out;
          }
        }
      }
      // A refusal is not a count of zero: the caller hears of it.
      if (ok && (answer == nullptr || !fits)) {
        AnswerUnreadReply(waiting);
      } else {
        waiting->Reply(ok ? 0 : kRefusedBase + status);
      }
      return;
    }
    case kOpAllUserExtInfo:
      if (auto* b = waiting->Body<QueryAllUserExtInfoMsg>(); ok && b != nullptr) {
        const ReplyBytes text = BodyOf(reply, body, length);
        b->m_resultText.Assign(reinterpret_cast<const char*>(text.data), static_cast<int32_t>(text.size));
        b->m_resultTextLength = static_cast<int32_t>(text.size);
      }
      waiting->Reply(ok ? 0 : kRefusedBase + status);
      return;
    case kOpOption:
      if (auto* zh = waiting->Body<QueryZhAlarmMsg>(); ok && zh != nullptr) {
        const ReplyBytes bytes = BodyOf(reply, body, length);
        zh->m_records = SplitRecords<DutyAlarmRecord, PrepareDutyAlarmRecord>(bytes.data, bytes.size);
        zh->m_recordCount = static_cast<int32_t>(zh->m_records.size());
      }
      // A refused option is no empty answer: the caller hears of it.
      waiting->Reply(ok ? 0 : kRefusedBase + status);
      return;
    case kOpQueryAlarm:
      if (auto* page = waiting->Body<QueryAlarmMsg>(); ok && page != nullptr) {
        FillAlarmPage(page, BodyOf(reply, body, length));
      }
      waiting->Reply(ok ? 0 : kQueryRefused);
      return;
    case kOpQueryAlarmEx:
      if (auto* page = waiting->Body<QueryAlarmMsg>(); ok && page != nullptr) {
        if (!FillAlarmParts(page, BodyOf(reply, body, length))) {
          AnswerUnreadReply(waiting);
          return;
        }
      }
      // A refused page is no empty page: the caller hears of it, as for the
      // plain page query (the same for today's alarms and their count).
      waiting->Reply(ok ? 0 : kQueryRefused);
      return;
    case kOpQueryAlarmCount: {
      auto* answer = dynamic_cast<cfl::CFLCUQueryAlarmCountResponse*>(reply);
      auto* count = waiting->Body<QueryAlarmCountMsg>();
      if (ok && (answer == nullptr || (count != nullptr && !FillAlarmCount(count, *answer)))) {
        AnswerUnreadReply(waiting);
        return;
      }
      waiting->Reply(ok ? 0 : kQueryRefused);
      return;
    }
    case kOpQueryAllAlarm:
      if (auto* page = waiting->Body<TodayVideoAlarmMsg>(); ok && page != nullptr) {
        FillVideoAlarms(page, waiting->GetInnerMsg()->m_cmd == VPSDK_CMD_TODAY_VIDEO_ALARM_MSG_NEW,
                        BodyOf(reply, body, length));
      }
      waiting->Reply(ok ? 0 : kQueryRefused);
      return;
    case kOpQueryAllAlarmCount: {
      // Its class needs the count; a reply of another class is no count.
      auto* answer = dynamic_cast<cfl::CFLCUQueryAllAlarmCountResponse*>(reply);
      if (ok && (answer == nullptr || answer->count < 0)) {
        AnswerUnreadReply(waiting);
        return;
      }
      if (auto* count = waiting->Body<TodayVideoAlarmMsg>(); ok && count != nullptr) {
        count->m_totalCount = answer->count;
      }
      waiting->Reply(ok ? 0 : kQueryRefused);
      return;
    }
    default:
      // Subscriptions, scheme changes, client and application alarms, a
      // refused JSON document (an accepted one is read as the general JSON
      // answer): nothing to read, but a refusal is told as one. A refused
      // subscription answered 0 would be kept as standing while the server
      // goes on reporting what it had.
      waiting->Reply(ok ? 0 : kRefusedBase + status);
      return;
  }
}

}  // namespace VPSdk
