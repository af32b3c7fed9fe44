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
#include "platform/client/core/bodies/ExtraBodies.h"
#include "platform/client/core/bodies/GeneralBodies.h"
#include "platform/client/core/bodies/InterrogationBodies.h"
#include "platform/client/core/bodies/TalkBodies.h"
#include "platform/client/core/bodies/VideoBodies.h"
#include "platform/client/core/MsgCallbackModule.h"
#include "platform/client/core/VPSDKEntity.h"
#include "platform/dsl/DLog.h"
#include "platform/protocol/live/ServerListMessages.h"

namespace VPSdk {

namespace {

constexpr size_t kTextMax = 4095;           // msg1 and msg2 joined
constexpr size_t kMsgTextMax = 3071;        // one of msg1, msg2
constexpr int32_t kExceptionTextMax = 1023;  // the first 1024 bytes of msg1, terminated
constexpr int32_t kRequestTextMax = 3071;
constexpr const char* kRootCoding = "001";
constexpr const char* kSecondGroupPrefix = "061";
constexpr size_t kCodingHead = 3;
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
    if (head != kRootCoding && entry.compare(0, kCodingHead, kSecondGroupPrefix) == 0) second.push_back(entry);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return second;
}

}  // namespace

CMSPushTranslator::CMSPushTranslator(const CMSContext& context, CMSServerLists& lists)
    : CMSPart(context), m_lists(lists) {}

const CMSPushTranslator::PushedCodeRow* CMSPushTranslator::RowOf(int32_t code) {
#define CMS_PUSHED_CODE_ROW(name, code, notice, fill, arg) \
  PushedCodeRow{PushedCode::name, static_cast<uint32_t>(notice), &CMSPushTranslator::fill, arg},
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
  return 0;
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
  return 0;
}

int32_t CMSPushTranslator::ModifyOrg(cfl::CFLCUMessageRequest& request, const PushedCodeRow& row) {
  OnOrgChangeNotice(&request, static_cast<int32_t>(row.code));
  DSL_LOG_INFO("MODIFY_ORG: coding=%s, name=%s", request.msg1, request.msg2);
  m_context.PostNoticeOf<UserOrgChangedNotifyMsg>(row.notice, true, [&](UserOrgChangedNotifyMsg& b) {
    b.m_text1 = request.msg1;
    b.m_text2 = request.msg2;
  });
  return 0;
}

void CMSPushTranslator::NotifyModifyLeader() {
  VPSDKMessagePtr leader = NewMessage(VPSDK_CMD_NOIFY_MODIFY_LEADER);
  m_context.PostNotice(leader.get(), true);
}

int32_t CMSPushTranslator::OnNotifyModifyIMUser(cfl::CFLCUMessageRequest& request) {
  if (static_cast<int64_t>(request.param2) != m_context.session.m_userId) return -1;
  DSL_LOG_INFO("IM_Notify: pRequest->_code = %d", static_cast<int>(static_cast<uint16_t>(request.code)));
  return m_context.PostNoticeOf<IMRefChangeNotifyMsg>(VPSDK_CMD_IM_REF_CHANGE_NOTIFY, false,
                                                      [&](IMRefChangeNotifyMsg& b) {
                                                        b.m_kind = static_cast<int32_t>(request.param2);
                                                        b.m_text1 = request.msg1;
                                                        b.m_text2 = request.msg2;
                                                      });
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

// Stream exceptions go to the transit module, which owns the sessions: the
// kind-0 notices name the stream in msg1, the kind-1 notices the session in
// param1.
int32_t CMSPushTranslator::StreamException(cfl::CFLCUMessageRequest& request, const PushedCodeRow& row) {
  VPSDKModule* transit = m_context.entity ? m_context.entity->GetTransitModule() : nullptr;
  VPSDKMessagePtr notice = NewMessage(row.notice);
  if (notice->GetInnerMsg() == nullptr || transit == nullptr) return -1;
  if (auto* b = notice->Body<VideoExpctionMsg>()) {
    b->m_noticeKind = row.arg;
    if (row.arg == 1) {
      b->m_sessionId = static_cast<int32_t>(request.param1);
    } else {
      BoundedCopy(b->m_urlList, kExceptionTextMax + 1, request.msg1);
    }
  } else if (auto* b = notice->Body<SSExpctionMsg>()) {
    BoundedCopy(b->m_urlList, kExceptionTextMax + 1, request.msg1);
  } else if (auto* b = notice->Body<TalkExpctionMsg>()) {
    b->m_noticeKind = row.arg;
    b->m_sessionId = static_cast<int32_t>(request.param1);
  }
  notice->GetInnerMsg()->m_cmd = static_cast<int32_t>(row.notice);
  return notice->Post(transit, nullptr, 0) == 0 ? 0 : -1;
}

int32_t CMSPushTranslator::DecoderStatus(cfl::CFLCUMessageRequest& request, const PushedCodeRow& row) {
  return m_context.PostNoticeOf<DevStatusNotifyMsg>(row.notice, true, [&](DevStatusNotifyMsg& b) {
    BoundedCopy(b.m_deviceId, request.msg1);
    b.m_status = static_cast<int32_t>(request.param2 & 0xff);
    DSL_LOG_INFO("cms report decoder(%s) status: %d", b.m_deviceId, b.m_status);
  });
}

int32_t CMSPushTranslator::UserDateChange(cfl::CFLCUMessageRequest& request, const PushedCodeRow& row) {
  return m_context.PostNoticeOf<UserDateChangeMsg>(row.notice, true, [&](UserDateChangeMsg& b) {
    b.m_param1 = static_cast<int64_t>(request.param1);
    b.m_param2 = static_cast<int64_t>(request.param2);
    BoundedCopy(b.m_msg1, request.msg1);
    BoundedCopy(b.m_msg2, request.msg2);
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

int32_t CMSPushTranslator::UserState(cfl::CFLCUMessageRequest& request, const PushedCodeRow& row) {
  return m_context.PostNoticeOf<UserStateNotifyMsg>(row.notice, true, [&](UserStateNotifyMsg& b) {
    b.m_userId = static_cast<int32_t>(request.param1 & 0xffffffffu);
    b.m_state = row.arg;
    DSL_LOG_INFO(row.code == PushedCode::kUserLogin
                     ? "[PSDK] OnMessageRequest CU_USER_LOGIN nUserId[%d] nState[%d] cmd[%d]"
                     : "[PSDK] OnMessageRequest CU_USER_LOGOUT nUserId[%d] nState[%d] cmd[%d]",
                 b.m_userId, b.m_state, static_cast<int>(row.code));
  });
}

int32_t CMSPushTranslator::CustomerInfo(cfl::CFLCUMessageRequest& request, const PushedCodeRow& row) {
  if (request.msg1[0] == '\0') {
    DSL_LOG_ERR("OnMessageRequest DEL_CUSTOMER_INFO pRequest->_strMsg1 is empty");
    return 0;
  }
  return m_context.PostNoticeOf<CustomerInfoNotifyMsg>(
      row.notice, true, [&](CustomerInfoNotifyMsg& b) { BoundedCopy(b.m_customerId, request.msg1); });
}

int32_t CMSPushTranslator::ServiceTimeOut(cfl::CFLCUMessageRequest& request, const PushedCodeRow& row) {
  return m_context.PostNoticeOf<ServiceTimeOutNotifyMsg>(row.notice, true, [&](ServiceTimeOutNotifyMsg& b) {
    b.m_values[0] = static_cast<int32_t>(request.param1);
    b.m_values[1] = static_cast<int32_t>(request.param2);
    BoundedCopy(b.m_msg1, request.msg1);
    BoundedCopy(b.m_msg2, request.msg2);
  });
}

int32_t CMSPushTranslator::UpdateSleep(cfl::CFLCUMessageRequest& request, const PushedCodeRow& row) {
  request.code = kSleepNoticeCode;
  VPSDKMessagePtr sleep = NewMessage(row.notice);
  return m_context.PostNotice(sleep.get(), false);
}

int32_t CMSPushTranslator::AlarmReDealTime(cfl::CFLCUMessageRequest& request, const PushedCodeRow& row) {
  return m_context.PostNoticeOf<GetAlarmReDealTimeMsg>(row.notice, true, [&](GetAlarmReDealTimeMsg& b) {
    b.m_reDealTime = static_cast<int32_t>(std::strtol(request.msg1, nullptr, 10));
  });
}

int32_t CMSPushTranslator::MaxPlayWndNum(cfl::CFLCUMessageRequest& request, const PushedCodeRow& row) {
  return m_context.PostNoticeOf<SetMaxPlayWndNumMsg>(
      row.notice, true, [&](SetMaxPlayWndNumMsg& b) { b.m_maxPlayWnd = static_cast<int32_t>(request.param1); });
}

int32_t CMSPushTranslator::CustomCase(cfl::CFLCUMessageRequest& request, const PushedCodeRow& row) {
  return m_context.PostNoticeOf<CustomCaseNotifyMsg>(row.notice, true, [&](CustomCaseNotifyMsg& b) {
    BoundedCopy(b.m_notice, request.msg1);
    DSL_LOG_INFO("CustomCaseNotifyMsg notifymsg[%s]", b.m_notice);
  });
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
  BoundedCopy(b->m_coding, kRootCoding);
  return PostToSelf(reload.get(), 0);
}

int32_t CMSPushTranslator::GroupChanged(cfl::CFLCUMessageRequest& request, const PushedCodeRow& row) {
  return m_context.PostNoticeOf<VSSTGroupChangedMsg>(row.notice, true, [&](VSSTGroupChangedMsg& b) {
    b.m_changeType = row.arg;
    BoundedCopy(b.m_text, request.msg1);
  });
}

// Posted to the module as a request it answers 0 at once, so the notice
// reaches the callback module as that answer.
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

int32_t CMSPushTranslator::LinkResource(cfl::CFLCUMessageRequest& request, const PushedCodeRow& row) {
  return m_context.PostNoticeOf<LinkResNotifyMsg>(row.notice, true, [&](LinkResNotifyMsg& b) {
    b.m_kind = row.arg;
    if (row.code != PushedCode::kLinkResource4) BoundedCopy(b.m_text, request.msg1);
  });
}

// Kinds 1-3 carry msg1 as text; 4 param1; 5 param1, param2, the number in
// msg1 and the text msg2; 6 param1 and msg2.
int32_t CMSPushTranslator::CmsAlarm(cfl::CFLCUMessageRequest& request, const PushedCodeRow& row) {
  return m_context.PostNoticeOf<CMSAlarmNotifyMsg>(row.notice, true, [&](CMSAlarmNotifyMsg& b) {
    b.m_notifyKind = row.arg;
    switch (row.code) {
      case PushedCode::kCmsAlarm1:
      case PushedCode::kCmsAlarm2:
      case PushedCode::kCmsAlarm3:
        BoundedCopy(b.m_notifyText, request.msg1);
        break;
      case PushedCode::kCmsAlarm4:
        b.m_param1 = static_cast<int64_t>(request.param1);
        break;
      case PushedCode::kCmsAlarm5:
        b.m_param1 = static_cast<int64_t>(request.param1);
        b.m_param2 = static_cast<int64_t>(request.param2);
        b.m_number = static_cast<int32_t>(std::strtol(request.msg1, nullptr, 10));
        BoundedCopy(b.m_notifyText, request.msg2);
        break;
      default:
        b.m_param1 = static_cast<int64_t>(request.param1);
        BoundedCopy(b.m_notifyText, request.msg2);
        break;
    }
  });
}

int32_t CMSPushTranslator::MessageRequest(cfl::CFLCUMessageRequest& request, const PushedCodeRow& row) {
  return m_context.PostNoticeOf<MessageRequestMsg>(row.notice, true, [&](MessageRequestMsg& b) {
    b.m_code = static_cast<uint32_t>(row.code);
    b.m_param1 = static_cast<int64_t>(request.param1);
    b.m_param2 = static_cast<int64_t>(request.param2);
    BoundedCopy(b.m_msg1, kRequestTextMax, request.msg1);
    BoundedCopy(b.m_msg2, kRequestTextMax, request.msg2);
  });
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
  // The new calibration file's name ("_filename") goes to the callback module.
  static constexpr std::string_view kKey = "_filename=";
  const std::string form = BodyText(request, body);
  std::string name;
  const size_t at = form.find(kKey);
  if (at != std::string::npos) name = form.substr(at + kKey.size(), form.find('&', at) - at - kKey.size());
  return m_context.PostNoticeOf<MCaliInfoChangeMsg>(
      VPSDK_CMD_M_CALI_INFO_CHANGE, true, [&](MCaliInfoChangeMsg& b) { BoundedCopy(b.m_fileName, name.c_str()); });
}

// A video another user shares: the "Video" document's message, sender name
// and video list; the sender id is the CFL header's id.
int32_t CMSPushTranslator::OnFunShareVideo(cfl::CFLMessage* request, const char* body) {
  const std::string xml = BodyText(request, body);
  pugi::xml_document doc;
  if (xml.empty() || !doc.load_buffer(xml.data(), xml.size())) return -1;
  const pugi::xml_node video = doc.child("Video");
  if (!video) return -1;
  VPSDKMessagePtr notice = NewMessage(VPSDK_CMD_SHARE_VIDEO_NOTIFY);
  auto* b = notice->Body<ShareVideoNotifyMsg>();
  if (b == nullptr) return -1;
  for (pugi::xml_node item = video.child("VideoList"); item; item = item.next_sibling("VideoList")) {
    ShareVideoRecord record;
    BoundedCopy(record.id, item.attribute("id").value());
    record.type = static_cast<int32_t>(item.attribute("type").as_uint());
    record.subStream = static_cast<int32_t>(item.attribute("subStream").as_uint());
    record.mobile = static_cast<int32_t>(item.attribute("mobile").as_uint());
    record.planId = static_cast<int64_t>(item.child("planID").text().as_ullong());
    record.playbackTime = static_cast<int64_t>(item.child("playbackTime").text().as_ullong());
    b->m_videos.push_back(record);
  }
  b->m_videoCount = static_cast<int32_t>(b->m_videos.size());
  BoundedCopy(b->m_message, video.child("Message").text().get());
  b->m_senderId = static_cast<int32_t>(request->id);
  BoundedCopy(b->m_senderName, video.child("Name").text().get());
  return m_context.PostNotice(notice.get(), true);
}

}  // namespace VPSdk
