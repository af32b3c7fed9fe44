#include "platform/client/cms/CMSPushTranslator.h"

#include <pugixml.hpp>

#include <cstdlib>
#include <list>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/client/cms/CMSClientMdl.h"
#include "platform/client/cms/CMSContext.h"
#include "platform/client/cms/CMSDeviceTree.h"
#include "platform/client/cms/CMSServerList.h"
#include "platform/client/cms/CMSSession.h"
#include "platform/client/cms/CMSText.h"
#include "platform/client/cms/CMSTreeLoader.h"
#include "platform/client/core/bodies/BodyCopy.h"
#include "platform/client/core/bodies/ExtraBodies.h"
#include "platform/client/core/bodies/GeneralBodies.h"
#include "platform/client/core/bodies/InternalBodies.h"
#include "platform/client/core/bodies/InterrogationBodies.h"
#include "platform/client/core/bodies/TalkBodies.h"
#include "platform/client/core/bodies/VideoBodies.h"
#include "platform/client/cms/CMSInformationQuery.h"
#include "platform/protocol/site/CalibrationMessages.h"
#include "platform/protocol/traffic/InformationMessages.h"
#include "platform/protocol/traffic/TrafficFlowMessages.h"
#include "platform/client/core/MsgCallbackModule.h"
#include "platform/client/core/VPSDKEntity.h"
#include "platform/dsl/DLog.h"
#include "platform/protocol/live/ServerListMessages.h"
#include "platform/protocol/recording/ShareVideoMessages.h"

namespace VPSdk {

namespace {

constexpr size_t kTextMax = 4095;           // msg1 and msg2 joined
constexpr size_t kMsgTextMax = 3071;        // one of msg1, msg2
// A message request keeps at most 3,070 bytes of msg1 and of msg2.
constexpr uint32_t kRequestTextMax = 3071;
constexpr const char* kPushRootCoding = "001";
constexpr const char* kSecondGroupPrefix = "061";
constexpr size_t kCodingHead = 3;
// The kind of a pushed TrafficMsg that carries a device's 3G data flow.
constexpr uint32_t kTrafficDataFlow = 2;
// The code a sleep notice's request carries on.
constexpr int16_t kSleepNoticeCode = 605;

// When an organisation-change code with an empty msg1 posts a second change.
enum class Second { kAlways, kNever, kMsg2Empty, kMsg2EmptyAndParam1 };

// How an organisation-change code becomes VPSDK_CMD_ORG_CHANGE work: the
// kind of the change it posts (with msg1 and msg2), the kind of the second
// change it posts when msg1 is empty (with msg2), and the kind of the tree
// notice for entries of the second department group.
struct OrgChangeRow {
  PushedCode code;
  int32_t kind;
  bool flag;
  int32_t secondKind;
  bool secondFlag;
  Second second;
  int32_t treeNoticeKind;
};

constexpr OrgChangeRow kOrgChangeRows[] = {
    {PushedCode::kModifyLeader, kOrgChangeNone, false, kOrgReload, false, Second::kMsg2EmptyAndParam1, 0},
    {PushedCode::kModifyUser, kOrgChangeNone, false, kOrgUserChanged, false, Second::kMsg2Empty, 0},
    // With param1 4 the change is kOrgRightsText, of msg2 alone (see OnOrgChangeNotice).
    {PushedCode::kModifyRights, kOrgRightsChanged, true, kOrgChangeNone, false, Second::kAlways, 0},
    {PushedCode::kModifyDevices, kOrgChangeNone, false, kOrgDevicesChanged, true, Second::kAlways, 0},
    {PushedCode::kAddDevices, kOrgDevicesAdded, false, kOrgChangeNone, false, Second::kAlways, 0},
    {PushedCode::kMoveDevices, kOrgDevicesMoved, false, kOrgChangeNone, false, Second::kAlways, 0},
    {PushedCode::kAddDevicesForServers, kOrgDevicesAddedForServers, false, kOrgChangeNone, false, Second::kAlways, 0},
    {PushedCode::kAddDepartments, kOrgDepartmentsAdded, false, kOrgChangeNone, false, Second::kAlways, 1},
    {PushedCode::kModifyOrg, kOrgDepartmentsRefiled, false, kOrgChangeNone, false, Second::kAlways, 3},
    {PushedCode::kRemoveDepartments, kOrgDepartmentsRemoved, false, kOrgChangeNone, false, Second::kAlways, 2},
    {PushedCode::kModifyOther, kOrgChangeNone, false, kOrgOtherChanged, false, Second::kAlways, 0},
    {PushedCode::kReloadOrg, kOrgChangeNone, false, kOrgReload, false, Second::kAlways, 0},
    {PushedCode::kModifyUserOrg, kOrgChangeNone, false, kOrgChangeNone, false, Second::kNever, 0},
    {PushedCode::kMoveChannels, kOrgChannelsMoved, false, kOrgChangeNone, false, Second::kAlways, 0},
    {PushedCode::kReloadAllOrg, kOrgReloadAll, false, kOrgChangeNone, false, Second::kAlways, 0},
};
constexpr OrgChangeRow kOtherOrgChange = {PushedCode::kModifyLeader, kOrgChangeNone, false, kOrgChangeNone, false,
                                          Second::kAlways, 0};
// A code-3 change whose param1 is this names the rights in msg2 alone.
constexpr uint64_t kRightsTextParam = 4;

const OrgChangeRow& OrgChangeRowOf(int32_t code) {
  for (const OrgChangeRow& row : kOrgChangeRows) {
    if (static_cast<int32_t>(row.code) == code) return row;
  }
  return kOtherOrgChange;
}

// The entries of msg1 that belong to the second department group: not under
// "001" (after the first "$", or at the start without one) and starting
// with "061".
std::vector<std::string> SecondGroupEntries(const std::string& msg1) {
  std::vector<std::string> second;
  size_t start = 0;
  while (!msg1.empty() && start <= msg1.size()) {
    const size_t comma = msg1.find(',', start);
    const std::string entry = msg1.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    const size_t dollar = entry.find('$');
    const std::string head = dollar == std::string::npos ? entry.substr(0, kCodingHead)
                                                         : entry.substr(dollar + 1, kCodingHead);
    if (head != kPushRootCoding && entry.compare(0, kCodingHead, kSecondGroupPrefix) == 0) second.push_back(entry);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return second;
}

}  // namespace

// ---- What each notice takes from the pushed message -------------------------------

// One table per notice body: the row's arg goes to `arg` (when there is one),
// the message's fields to the body as listed.
struct NoticeCopy {
  const BodyCopy* arg;
  std::span<const BodyCopy> fields;
};

namespace {

constexpr BodyCopy kOrgTextsFields[] = {
    VPSDK_COPY(UserOrgChangedNotifyMsg, m_text1, "msg1"),
    VPSDK_COPY(UserOrgChangedNotifyMsg, m_text2, "msg2"),
};
constexpr BodyCopy kIMRefChangeFields[] = {
    VPSDK_COPY(IMRefChangeNotifyMsg, m_kind, "param2"),
    VPSDK_COPY(IMRefChangeNotifyMsg, m_text1, "msg1"),
    VPSDK_COPY(IMRefChangeNotifyMsg, m_text2, "msg2"),
};
// Stream exceptions: the kind-0 notices name the stream in msg1, the kind-1
// notices the session in param1.
constexpr BodyCopy kVideoExceptionKind = VPSDK_COPY(VideoExpctionMsg, m_noticeKind, "");
constexpr BodyCopy kVideoExceptionFields[] = {VPSDK_COPY(VideoExpctionMsg, m_urlList, "msg1")};
constexpr BodyCopy kSessionExceptionFields[] = {VPSDK_COPY(VideoExpctionMsg, m_sessionId, "param1")};
constexpr BodyCopy kStorageExceptionFields[] = {VPSDK_COPY(SSExpctionMsg, m_urlList, "msg1")};
constexpr BodyCopy kTalkExceptionKind = VPSDK_COPY(TalkExpctionMsg, m_noticeKind, "");
constexpr BodyCopy kTalkExceptionFields[] = {VPSDK_COPY(TalkExpctionMsg, m_sessionId, "param1")};
constexpr BodyCopy kDecoderStatusFields[] = {
    VPSDK_COPY(DevStatusNotifyMsg, m_deviceId, "msg1"),
    VPSDK_COPY(DevStatusNotifyMsg, m_status, "param2", BodyCopyRule::kLowByte),
};
constexpr BodyCopy kUserDateFields[] = {
    VPSDK_COPY(UserDateChangeMsg, m_param1, "param1"),
    VPSDK_COPY(UserDateChangeMsg, m_param2, "param2"),
    VPSDK_COPY(UserDateChangeMsg, m_msg1, "msg1"),
    VPSDK_COPY(UserDateChangeMsg, m_msg2, "msg2"),
};
constexpr BodyCopy kUserStateKind = VPSDK_COPY(UserStateNotifyMsg, m_state, "");
constexpr BodyCopy kUserStateFields[] = {VPSDK_COPY(UserStateNotifyMsg, m_userId, "param1")};
constexpr BodyCopy kCustomerInfoFields[] = {VPSDK_COPY(CustomerInfoNotifyMsg, m_customerId, "msg1")};
constexpr BodyCopy kServiceTimeOutFields[] = {
    VPSDK_COPY_AT(ServiceTimeOutNotifyMsg, m_values, 0, "param1"),
    VPSDK_COPY_AT(ServiceTimeOutNotifyMsg, m_values, 1, "param2"),
    VPSDK_COPY(ServiceTimeOutNotifyMsg, m_msg1, "msg1"),
    VPSDK_COPY(ServiceTimeOutNotifyMsg, m_msg2, "msg2"),
};
constexpr BodyCopy kAlarmReDealTimeFields[] = {VPSDK_COPY(GetAlarmReDealTimeMsg, m_reDealTime, "msg1")};
constexpr BodyCopy kMaxPlayWndNumFields[] = {VPSDK_COPY(SetMaxPlayWndNumMsg, m_maxPlayWnd, "param1")};
constexpr BodyCopy kCustomCaseFields[] = {VPSDK_COPY(CustomCaseNotifyMsg, m_notice, "msg1")};
// A begun or ended case: its text is msg1 (the ended case's body is a begun one's).
constexpr BodyCopy kCaseTextFields[] = {VPSDK_COPY(CMSBeginCaseNotifyMsg, m_caseText, "msg1")};
constexpr BodyCopy kGroupChangedKind = VPSDK_COPY(VSSTGroupChangedMsg, m_changeType, "");
constexpr BodyCopy kGroupChangedFields[] = {VPSDK_COPY(VSSTGroupChangedMsg, m_text, "msg1")};
constexpr BodyCopy kLinkResourceKind = VPSDK_COPY(LinkResNotifyMsg, m_kind, "");
constexpr BodyCopy kLinkResourceFields[] = {VPSDK_COPY(LinkResNotifyMsg, m_text, "msg1")};
// Platform alarms: kinds 1-3 carry msg1 as text; 4 param1; 5 param1, param2,
// the number in msg1 and the text msg2; 6 param1 and msg2.
constexpr BodyCopy kCmsAlarmKind = VPSDK_COPY(CMSAlarmNotifyMsg, m_notifyKind, "");
constexpr BodyCopy kCmsAlarmTextFields[] = {VPSDK_COPY(CMSAlarmNotifyMsg, m_notifyText, "msg1")};
constexpr BodyCopy kCmsAlarmParamFields[] = {VPSDK_COPY(CMSAlarmNotifyMsg, m_param1, "param1")};
constexpr BodyCopy kCmsAlarmCountFields[] = {
    VPSDK_COPY(CMSAlarmNotifyMsg, m_param1, "param1"),
    VPSDK_COPY(CMSAlarmNotifyMsg, m_param2, "param2"),
    VPSDK_COPY(CMSAlarmNotifyMsg, m_number, "msg1"),
    VPSDK_COPY(CMSAlarmNotifyMsg, m_notifyText, "msg2"),
};
constexpr BodyCopy kCmsAlarmParamTextFields[] = {
    VPSDK_COPY(CMSAlarmNotifyMsg, m_param1, "param1"),
    VPSDK_COPY(CMSAlarmNotifyMsg, m_notifyText, "msg2"),
};
constexpr BodyCopy kMessageRequestFields[] = {
    VPSDK_COPY(MessageRequestMsg, m_code, "code"),
    VPSDK_COPY(MessageRequestMsg, m_param1, "param1"),
    VPSDK_COPY(MessageRequestMsg, m_param2, "param2"),
    VPSDK_COPY(MessageRequestMsg, m_msg1, "msg1", BodyCopyRule::kAsIs, kRequestTextMax),
    VPSDK_COPY(MessageRequestMsg, m_msg2, "msg2", BodyCopyRule::kAsIs, kRequestTextMax),
};

constexpr NoticeCopy kOrgTextsCopy{nullptr, kOrgTextsFields};
constexpr NoticeCopy kIMRefChangeCopy{nullptr, kIMRefChangeFields};
constexpr NoticeCopy kVideoExceptionCopy{&kVideoExceptionKind, kVideoExceptionFields};
constexpr NoticeCopy kSessionExceptionCopy{&kVideoExceptionKind, kSessionExceptionFields};
constexpr NoticeCopy kStorageExceptionCopy{nullptr, kStorageExceptionFields};
constexpr NoticeCopy kTalkExceptionCopy{&kTalkExceptionKind, kTalkExceptionFields};
constexpr NoticeCopy kDecoderStatusCopy{nullptr, kDecoderStatusFields};
constexpr NoticeCopy kUserDateCopy{nullptr, kUserDateFields};
constexpr NoticeCopy kUserStateCopy{&kUserStateKind, kUserStateFields};
constexpr NoticeCopy kCustomerInfoCopy{nullptr, kCustomerInfoFields};
constexpr NoticeCopy kServiceTimeOutCopy{nullptr, kServiceTimeOutFields};
constexpr NoticeCopy kAlarmReDealTimeCopy{nullptr, kAlarmReDealTimeFields};
constexpr NoticeCopy kMaxPlayWndNumCopy{nullptr, kMaxPlayWndNumFields};
constexpr NoticeCopy kCustomCaseCopy{nullptr, kCustomCaseFields};
constexpr NoticeCopy kCaseTextCopy{nullptr, kCaseTextFields};
constexpr NoticeCopy kGroupChangedCopy{&kGroupChangedKind, kGroupChangedFields};
constexpr NoticeCopy kLinkResourceCopy{&kLinkResourceKind, kLinkResourceFields};
constexpr NoticeCopy kArgOnlyLinkResourceCopy{&kLinkResourceKind, {}};
constexpr NoticeCopy kCmsAlarmTextCopy{&kCmsAlarmKind, kCmsAlarmTextFields};
constexpr NoticeCopy kCmsAlarmParamCopy{&kCmsAlarmKind, kCmsAlarmParamFields};
constexpr NoticeCopy kCmsAlarmCountCopy{&kCmsAlarmKind, kCmsAlarmCountFields};
constexpr NoticeCopy kCmsAlarmParamTextCopy{&kCmsAlarmKind, kCmsAlarmParamTextFields};
constexpr NoticeCopy kMessageRequestCopy{nullptr, kMessageRequestFields};

// Fills body with the copy of request, arg going to the copy's arg member: 0,
// or -1 without a copy or when the body is not the copy's.
int32_t FillCopy(VPSDKCBMessage& body, const NoticeCopy* copy, cfl::CFLCUMessageRequest& request, int32_t arg) {
  if (copy == nullptr) return -1;
  if (copy->arg != nullptr && SetBodyNumber(*copy->arg, body, arg) != 0) return -1;
  return CopyBodyFields(request, body, copy->fields);
}

}  // namespace

CMSPushTranslator::CMSPushTranslator(const CMSContext& context, CMSServerLists& lists)
    : CMSPart(context), m_lists(lists) {}

const CMSPushTranslator::PushedCodeRow* CMSPushTranslator::RowOf(int32_t code) {
#define CMS_PUSHED_CODE_ROW(name, code, notice, fill, arg, copy) \
  PushedCodeRow{PushedCode::name, static_cast<uint32_t>(notice), &CMSPushTranslator::fill, arg, copy},
  static constexpr PushedCodeRow kRows[] = {CMS_PUSHED_CODES(CMS_PUSHED_CODE_ROW)};
#undef CMS_PUSHED_CODE_ROW
  for (const PushedCodeRow& row : kRows) {
    if (static_cast<int32_t>(row.code) == code) return &row;
  }
  return nullptr;
}

int32_t CMSPushTranslator::OnMessageRequest(cfl::CFLCUMessageRequest* request) {
  if (request == nullptr) return -1;
  const PushedCodeRow* row = RowOf(static_cast<uint16_t>(request->code));
  if (row == nullptr) return 0;  // a code this client does not serve
  return (this->*row->fill)(*request, *row);
}

int32_t CMSPushTranslator::PostToSelf(VPSDKMessage* msg, int32_t clearStack) {
  if (msg->GetInnerMsg() == nullptr || m_context.entity == nullptr) return -1;
  return msg->Post(&m_context.module, m_context.Callback(), clearStack) == 0 ? 0 : -1;
}

// ---- Organisation changes -------------------------------------------------------

int32_t CMSPushTranslator::OrgChange(cfl::CFLCUMessageRequest& request, const PushedCodeRow& row) {
  OnOrgChangeNotice(&request, static_cast<int32_t>(row.code));
  return RequestUserOrgInfo(request);
}

// A code that stands for another: handled as that code.
int32_t CMSPushTranslator::OrgChangeAs(cfl::CFLCUMessageRequest& request, const PushedCodeRow& row) {
  request.code = static_cast<int16_t>(row.arg);
  return OnOrgChangeNotice(&request, row.arg);
}

int32_t CMSPushTranslator::ModifyLeader(cfl::CFLCUMessageRequest& request, const PushedCodeRow& row) {
  OnOrgChangeNotice(&request, static_cast<int32_t>(row.code));
  NotifyModifyLeader();
  OnNotifyModifyIMUser(request);
  return RequestUserOrgInfo(request);
}

int32_t CMSPushTranslator::ModifyOrg(cfl::CFLCUMessageRequest& request, const PushedCodeRow& row) {
  OnOrgChangeNotice(&request, static_cast<int32_t>(row.code));
  DSL_LOG_INFO("MODIFY_ORG: coding=%s, name=%s", request.msg1, request.msg2);
  CopiedNotice(request, row);
  return RequestUserOrgInfo(request);
}

// The codes that change the user's own organisation (a user changed only
// when msg2 names something) have the module fetch the user's organisation
// file again; its text is answered to the callback module, which keeps it.
// Posted whether or not tree changes are ignored: the file is the user's,
// not the tree's.
int32_t CMSPushTranslator::RequestUserOrgInfo(cfl::CFLCUMessageRequest& request) {
  switch (static_cast<PushedCode>(static_cast<uint16_t>(request.code))) {
    case PushedCode::kModifyLeader:
    case PushedCode::kAddDepartments:
    case PushedCode::kModifyOrg:
    case PushedCode::kRemoveDepartments:
    case PushedCode::kModifyUserOrg:
      break;
    case PushedCode::kModifyUser:
      if (request.msg2[0] == '\0') return 0;
      break;
    default:
      return 0;
  }
  VPSDKMessagePtr fetch = NewMessage(VPSDK_CMD_USER_ORG_INFO);
  auto* b = fetch->Body<UserOrgInfoMsg>();
  if (b == nullptr) return -1;
  b->m_cmd = VPSDK_CMD_USER_ORG_INFO;
  b->m_sequence = static_cast<int32_t>(m_context.NextSequence());
  return PostToSelf(fetch.get(), 0);
}

void CMSPushTranslator::NotifyModifyLeader() {
  VPSDKMessagePtr leader = NewMessage(VPSDK_CMD_NOIFY_MODIFY_LEADER);
  m_context.PostNotice(leader.get(), true);
}

int32_t CMSPushTranslator::OnNotifyModifyIMUser(cfl::CFLCUMessageRequest& request) {
  if (static_cast<int64_t>(request.param2) != m_context.session.m_userId) return -1;
  DSL_LOG_INFO("IM_Notify: pRequest->_code = %d", static_cast<int>(static_cast<uint16_t>(request.code)));
  return PostCopied(VPSDK_CMD_IM_REF_CHANGE_NOTIFY, &kIMRefChangeCopy, request, 0, false);
}

int32_t CMSPushTranslator::PostOrgChange(int32_t kind, const std::string& text, bool flag) {
  VPSDKMessagePtr change = NewMessage(VPSDK_CMD_ORG_CHANGE);
  auto* b = change->Body<OrgChangeMsg>();
  if (b == nullptr) return -1;
  b->m_cmd = VPSDK_CMD_ORG_CHANGE;
  b->m_sequence = static_cast<int32_t>(m_context.NextSequence());
  b->m_changeType = kind;
  b->m_changeFlag = flag ? 1 : 0;
  BoundedCopy(b->m_notice, text.c_str());
  return PostToSelf(change.get(), 1);
}

int32_t CMSPushTranslator::OnOrgChangeNotice(cfl::CFLCUMessageRequest* request, int32_t code) {
  if (m_context.entity == nullptr || m_context.entity->GetIgnoreTreeChange()) return 0;
  const OrgChangeRow& row = OrgChangeRowOf(code);
  const std::string msg1(request->msg1);
  const std::vector<std::string> second = SecondGroupEntries(msg1);
  if (second.empty()) {
    const bool rightsText =
        code == static_cast<int32_t>(PushedCode::kModifyRights) && request->param1 == kRightsTextParam;
    const int32_t kind = rightsText ? kOrgRightsText : row.kind;
    const std::string text = rightsText ? std::string(request->msg2).substr(0, kMsgTextMax)
                                        : JoinedText(request->msg1, request->msg2, kTextMax);
    if (PostOrgChange(kind, text, !rightsText && row.flag) != 0) return -1;
  } else {
    VPSDKMessagePtr tree = NewMessage(VPSDK_CMD_NOTIFY_ORG_TREE);
    auto* b = tree->Body<NotifyOrgTreeMsg>();
    if (b == nullptr) return -1;
    b->m_changeType = row.treeNoticeKind;
    b->SetEntries(second);
    m_context.PostNotice(tree.get(), true);
  }
  if (!msg1.empty()) return 0;
  const bool msg2Empty = request->msg2[0] == '\0';
  switch (row.second) {
    case Second::kNever:
      return 0;
    case Second::kMsg2Empty:
      if (!msg2Empty) return 0;
      break;
    case Second::kMsg2EmptyAndParam1:
      if (!msg2Empty || request->param1 == 0) return 0;
      break;
    case Second::kAlways:
      break;
  }
  return PostOrgChange(row.secondKind, request->msg2, row.secondFlag);
}

// ---- Notices of one code ------------------------------------------------------------

// Stream exceptions go to the transit module, which owns the sessions.
int32_t CMSPushTranslator::StreamException(cfl::CFLCUMessageRequest& request, const PushedCodeRow& row) {
  VPSDKModule* transit = m_context.entity ? m_context.entity->GetTransitModule() : nullptr;
  VPSDKMessagePtr notice = NewMessage(row.notice);
  VPSDKCBMessage* body = notice->GetInnerMsg();
  if (body == nullptr || transit == nullptr || FillCopy(*body, row.copy, request, row.arg) != 0) return -1;
  body->m_cmd = static_cast<int32_t>(row.notice);
  return notice->Post(transit, nullptr, 0) == 0 ? 0 : -1;
}

// Only a device's 3G data flow (kind 2) is handed on: the payload's bytes,
// as many as the body held, never Content-Length's word alone.
int32_t CMSPushTranslator::OnTrafficMsg(cfl::CFLMessage* request, const char* body) {
  // The payload is read from the body whatever class the registry made.
  const BodyView view = BodyOf(request, body);
  cfl::CFLTrafficMsgRequest traffic;
  if (traffic.parseBody(view.data, static_cast<int32_t>(view.length)) < 0) return -1;
  if (traffic.type != kTrafficDataFlow) return 0;
  return m_context.PostNoticeOf<Dev3GFlowInfoMsg>(VPSDK_CMD_DEV3_G_FLOW_INFO, false, [&](Dev3GFlowInfoMsg& n) {
    n.m_reply.Assign(traffic.getData(), static_cast<int32_t>(traffic.getDataLength()));
  });
}

int32_t CMSPushTranslator::OnRecordUploadResult(cfl::CFLMessage* request) {
  auto* upload = dynamic_cast<cfl::CFLCUTrafficMessageRequest*>(request);
  if (upload == nullptr) return -1;
  return m_context.PostNoticeOf<DeviceRecordUploadResultMsg>(
      VPSDK_CMD_DEVICE_RECORD_UPLOAD_RESULT, true, [&](DeviceRecordUploadResultMsg& n) {
        n.m_channelId = upload->msg1;
        n.m_value = static_cast<int32_t>(std::strtol(upload->msg2, nullptr, 10));
        n.m_startTime = static_cast<int64_t>(upload->param1);
        n.m_endTime = static_cast<int64_t>(upload->param2);
        n.m_result1 = static_cast<int32_t>(upload->param3);
        n.m_result2 = upload->code;
      });
}

int32_t CMSPushTranslator::BareNotice(cfl::CFLCUMessageRequest&, const PushedCodeRow& row) {
  VPSDKMessagePtr notice = NewMessage(row.notice);
  return m_context.PostNotice(notice.get(), true);
}

int32_t CMSPushTranslator::ServerRegistered(cfl::CFLCUMessageRequest& request, const PushedCodeRow&) {
  m_lists.OnServRegisterNotify(&request);
  return 0;
}

// The module asks for the picture type's FTP configuration again: a
// notification to itself, answered by no one.
int32_t CMSPushTranslator::FtpConfigChanged(cfl::CFLCUMessageRequest&, const PushedCodeRow& row) {
  VPSDKMessagePtr query = NewMessage(row.notice);
  auto* body = query->Body<FtpServerInfoMsg>();
  if (body == nullptr) return -1;
  body->m_cmd = static_cast<int32_t>(row.notice);
  body->m_picType = row.arg;
  return query->Post(&m_context.module, nullptr, 0) == 0 ? 0 : -1;
}

int32_t CMSPushTranslator::CustomerInfo(cfl::CFLCUMessageRequest& request, const PushedCodeRow& row) {
  if (request.msg1[0] == '\0') {
    DSL_LOG_ERR("OnMessageRequest DEL_CUSTOMER_INFO pRequest->_strMsg1 is empty");
    return 0;
  }
  return CopiedNotice(request, row);
}

// The record of the customer msg1 names is asked for as a request of the
// module to itself, answered to the callback module.
int32_t CMSPushTranslator::CustomerInfoQuery(cfl::CFLCUMessageRequest& request, const PushedCodeRow& row) {
  if (request.msg1[0] == '\0') {
    DSL_LOG_ERR("OnMessageRequest code[%d] pRequest->_strMsg1 is empty", static_cast<int>(row.code));
    return 0;
  }
  VPSDKMessagePtr query = NewMessage(row.notice);
  auto* b = query->Body<CustomerInfoMsgEx>();
  if (b == nullptr) return -1;
  b->m_sequence = static_cast<int32_t>(m_context.NextSequence());
  BoundedCopy(b->m_customerId, request.msg1);
  return PostToSelf(query.get(), 0);
}

int32_t CMSPushTranslator::CopiedNotice(cfl::CFLCUMessageRequest& request, const PushedCodeRow& row) {
  DSL_LOG_INFO("[PSDK] pushed code %d: notice %u", static_cast<int>(row.code), static_cast<unsigned>(row.notice));
  return PostCopied(row.notice, row.copy, request, row.arg, true);
}

int32_t CMSPushTranslator::PostCopied(uint32_t type, const NoticeCopy* copy, cfl::CFLCUMessageRequest& request,
                                      int32_t arg, bool withSequence) {
  VPSDKMessagePtr notice = NewMessage(type);
  VPSDKCBMessage* body = notice->GetInnerMsg();
  if (body == nullptr || FillCopy(*body, copy, request, arg) != 0) return -1;
  return m_context.PostNotice(notice.get(), withSequence);
}

int32_t CMSPushTranslator::UpdateSleep(cfl::CFLCUMessageRequest& request, const PushedCodeRow& row) {
  request.code = kSleepNoticeCode;
  VPSDKMessagePtr sleep = NewMessage(row.notice);
  return m_context.PostNotice(sleep.get(), false);
}

// The whole tree again from "001", answered to the callback module.
int32_t CMSPushTranslator::ReloadTree(cfl::CFLCUMessageRequest&, const PushedCodeRow& row) {
  VPSDKMessagePtr reload = NewMessage(row.notice);
  auto* b = reload->Body<GetGroupMsg>();
  if (b == nullptr) return -1;
  b->m_cmd = VPSDK_CMD_GET_GROUP;
  b->m_sequence = static_cast<int32_t>(m_context.NextSequence());
  b->m_firstNumber = 0;
  b->m_subType = -1;
  BoundedCopy(b->m_coding, kPushRootCoding);
  return PostToSelf(reload.get(), 0);
}

// Posted to the module as a request it answers 0 at once, so the notice
// reaches the callback module as that answer.
int32_t CMSPushTranslator::DomainChange(cfl::CFLCUMessageRequest& request, const PushedCodeRow& row) {
  // msg1 is NUL-terminated within its array: the list never reads past it.
  request.msg1[sizeof(request.msg1) - 1] = '\0';
  return m_context.PostNoticeOf<NotifyAllDomainInfoMsg>(row.notice, true, [&](NotifyAllDomainInfoMsg& b) {
    b.m_changeType = row.arg;
    b.SetDomainList(request.msg1);
  });
}

int32_t CMSPushTranslator::ParkingLotChange(cfl::CFLCUMessageRequest& request, const PushedCodeRow& row) {
  VPSDKMessagePtr lot = NewMessage(row.notice);
  auto* b = lot->Body<ParkingLotChangeMsg>();
  if (b == nullptr) return -1;
  b->m_cmd = VPSDK_CMD_PARKING_LOT_CHANGE;
  b->m_sequence = static_cast<int32_t>(m_context.NextSequence());
  b->m_changeType = row.arg;
  BoundedCopy(b->m_text, JoinedText(request.msg1, request.msg2, kTextMax).c_str());
  return PostToSelf(lot.get(), 1);
}

// ---- Other pushed requests ------------------------------------------------------------

int32_t CMSPushTranslator::OnChannelRightNotify(cfl::CFLMessage* request, const char* body) {
  const std::string xml = BodyText(request, body);
  if (xml.empty() || m_context.entity == nullptr) return 0;
  std::list<std::pair<std::string, std::string>> rights;
  pugi::xml_document doc;
  if (doc.load_buffer(xml.data(), xml.size())) {
    pugi::xml_node channel = doc.child("Organization").child("ChannelRight").child("Channel");
    for (pugi::xml_node node = channel; node; node = node.next_sibling()) {
      rights.emplace_back(node.attribute("id").value(), node.attribute("right").value());
    }
  }
  DGP::DGroupParser* main = ParserOf(m_context.entity->GetMainTree());
  if (main == nullptr || main->LoadXml(xml.data(), xml.size(), 0) != 0) return 0;
  VPSDKMessagePtr notice = NewMessage(VPSDK_CMD_ORG_CHANGE);
  auto* b = notice->Body<OrgChangeMsg>();
  if (b == nullptr) return -1;
  b->m_changeType = kOrgRightsChanged;
  b->m_changeFlag = 1;
  b->m_rights = std::move(rights);
  return m_context.PostNotice(notice.get(), true);
}

int32_t CMSPushTranslator::OnMCaliInfoNotify(cfl::CFLMessage* request, const char* body) {
  // The new calibration file's name ("_filename", as the notice's class read
  // it) goes to the callback module.
  auto* notice = dynamic_cast<cfl::CFLMCaliInfoNotifyRequest*>(request);
  if (notice == nullptr) return -1;
  return m_context.PostNoticeOf<MCaliInfoChangeMsg>(
      VPSDK_CMD_M_CALI_INFO_CHANGE, true, [&](MCaliInfoChangeMsg& b) { BoundedCopy(b.m_fileName, notice->_filename); });
}

// Changed information groups: the pushed records, read with the notice's own
// class from the body as it arrived (Base64 checked, whole records only).
int32_t CMSPushTranslator::OnNotifyInformation(cfl::CFLMessage* request, const char* body) {
  const BodyView text = BodyOf(request, body);
  auto notice = dsl::MakeRef<cfl::CFLCUNotifyInformationRequest>();
  if (text.data == nullptr || notice->parseBody(text.data, static_cast<int32_t>(text.length)) != 0 ||
      notice->count == 0) {
    return -1;
  }
  // 156 and 157 carry organisation records, 159 and 160 person records.
  static constexpr struct {
    uint16_t type;
    int32_t kind;
  } kKinds[] = {{156, 1}, {157, 2}, {159, 4}, {160, 5}};
  int32_t kind = 0;
  for (const auto& k : kKinds) {
    if (k.type == notice->type) kind = k.kind;
  }
  const cfl::InformationRecords records = notice->records();
  if (kind != 0 && records.size() == 0) return -1;  // a count the bytes cannot hold
  return m_context.PostNoticeOf<VSSTGroupChangedMsg>(VPSDK_CMD_VSST_GROUP_CHANGED, true, [&](VSSTGroupChangedMsg& b) {
    if (kind == 0) return;  // another type: no kind, no records
    b.m_changeType = kind;
    b.m_records1 = InformationRecordTexts(records.a);
    b.m_records3 = InformationRecordTexts(records.b);
    b.m_recordCount = static_cast<int32_t>(records.size());
  });
}

// A video another user shares: the "Video" document's message, sender name
// and videos, read through the share class (a document that does not read
// whole is dropped); the sender id is the CFL header's id.
int32_t CMSPushTranslator::OnFunShareVideo(cfl::CFLMessage* request, const char* body) {
  const BodyView text = BodyOf(request, body);
  if (text.data == nullptr) return -1;
  cfl::CFLFunShareVideoRequest local;
  auto* typed = dynamic_cast<cfl::CFLFunShareVideoRequest*>(request);
  cfl::CFLFunShareVideoRequest& share = typed != nullptr ? *typed : local;
  share.VideoList.clear();
  if (share.parseBody(text.data, static_cast<int32_t>(text.length)) < 0) return -1;
  VPSDKMessagePtr notice = NewMessage(VPSDK_CMD_SHARE_VIDEO_NOTIFY);
  auto* b = notice->Body<ShareVideoNotifyMsg>();
  if (b == nullptr) return -1;
  for (const cfl::ShareVideoEntry& v : share.VideoList) {
    ShareVideoRecord record;
    BoundedCopy(record.id, v.id);
    record.type = static_cast<int32_t>(v.type);
    record.subStream = static_cast<int32_t>(v.subStream);
    record.mobile = static_cast<int32_t>(v.mobile);
    record.planId = static_cast<int64_t>(v.planID);
    record.playbackTime = static_cast<int64_t>(v.playbackTime);
    b->m_videos.push_back(record);
  }
  b->m_videoCount = static_cast<int32_t>(b->m_videos.size());
  BoundedCopy(b->m_message, share.Message);
  b->m_senderId = static_cast<int32_t>(request->id);
  BoundedCopy(b->m_senderName, share.Name);
  return m_context.PostNotice(notice.get(), true);
}

}  // namespace VPSdk
