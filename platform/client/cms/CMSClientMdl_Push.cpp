// What the CMS pushes: coded function messages, channel rights and JSON
// documents, turned into notices for the callback module.
#include <json/json.h>
#include <pugixml.hpp>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/client/cms/CMSClientMdl.h"
#include "platform/client/cms/CMSDeviceTree.h"
#include "platform/client/cms/CMSHelpers.h"
#include "platform/client/core/MsgCallbackModule.h"
#include "platform/client/core/bodies/AlarmBodies.h"
#include "platform/client/core/bodies/ExtraBodies.h"
#include "platform/client/core/bodies/GeneralBodies.h"
#include "platform/client/core/bodies/InterrogationBodies.h"
#include "platform/client/core/bodies/TalkBodies.h"
#include "platform/client/core/bodies/VideoBodies.h"
#include "platform/client/core/VPSDKCmd.h"
#include "platform/client/core/VPSDKEntity.h"
#include "platform/dsl/DLog.h"
#include "platform/protocol/framework/CFL_Registry.h"
#include "platform/protocol/live/ServerListMessages.h"

namespace VPSdk {

namespace {
// Sorts requests pushed by the CMS and turns them into typed notices. OnPushedRequest chooses a
// handler by operation number; function messages go on to OnMessageRequest, which chooses again by
// the request's code. The handlers read message fields, XML, form text or JSON into a message
// body, and most end in PostNotice, which stamps the command and posts to the callback module.
// Some messages are instead posted to this module with the callback module as the return target,
// and stream exceptions go to the transit module. Time synchronisation also replies to the
// platform and keeps a pair of times from one step to the next.
constexpr int32_t kOpFunMessage = 47;
constexpr int32_t kOpNotify = 2012;
constexpr int32_t kOpJsonTransport = 2215;
constexpr int32_t kOpSyncTime = 137;
constexpr int32_t kOpMCaliInfoNotify = 2044;
constexpr int32_t kOpOption = 2023;
constexpr int32_t kOpFunShareVideo = 2049;
constexpr int32_t kExceptionTextMax = 1023;  // the first 1024 bytes of msg1, terminated
// The step number sent back when m_syncAllowed is off.
constexpr int32_t kSyncRefusedStep = 4;
constexpr int32_t kTextMax = 4095;

// msg1 followed by msg2, together at most kTextMax characters.
std::string JoinedText(const char* first, const char* second) {
  std::string text = std::string(first) + second;
  if (text.size() > static_cast<size_t>(kTextMax)) text.resize(kTextMax);
  return text;
}

// The organisation-change kind of a code (msg1 not empty).
int32_t ChangeKindOf(int32_t code, int64_t param1, bool* flag, bool* textIsMsg2) {
  *flag = false;
  *textIsMsg2 = false;
  // Codes 5 to 10 give kinds 1 to 6. Code 3 depends on param1: with 4 it gives kind 15 and the
  // text is msg2 alone, otherwise kind 7 with the flag set. Codes without a case here, such as 1,
  // 2 or 4, give kind 0.
  switch (code) {
    case 3:
      if (param1 == 4) {
        *textIsMsg2 = true;
        return 15;
      }
      *flag = true;
      return 7;
    case 5:
      return 1;
    case 6:
      return 2;
    case 7:
      return 3;
    case 8:
      return 4;
    case 9:
      return 5;
    case 10:
      return 6;
    case 168:
      return 11;
    case 538:
      return 14;
    default:
      return 0;
  }
}

constexpr size_t kAutoCheckTextMax = 7167;

// A member of a JSON object as an integer (numbers or decimal texts), 0 when
// it is missing or of another kind.
int32_t JsonInt(const Json::Value& object, const char* key) {
  // The type is tested first because jsoncpp raises an error when a member is looked up in a value
  // such as an array or a string.
  if (!object.isObject() || !object.isMember(key)) return 0;
  const Json::Value& v = object[key];
  if (v.isIntegral()) return v.asInt();
  // The fraction is dropped: 2.7 gives 2.
  if (v.isDouble()) return static_cast<int32_t>(v.asDouble());
  if (v.isString()) return static_cast<int32_t>(std::strtol(v.asCString(), nullptr, 10));
  return 0;
}

// A member as text: strings as they stand, other values in their compact
// JSON form, "" when missing.
std::string JsonText(const Json::Value& object, const char* key) {
  if (!object.isObject() || !object.isMember(key)) return std::string();
  const Json::Value& v = object[key];
  if (v.isString()) return v.asString();
  if (v.isNull()) return std::string();
  Json::StreamWriterBuilder writer;
  // An empty indentation makes the writer put the value on one line.
  writer["indentation"] = "";
  return Json::writeString(writer, v);
}

// A separate buffer is measured by the header's ContentLength, so it must hold at least that many
// bytes; without one the inline body of the PDU is used, and an absent body gives an empty string.
std::string BodyText(cfl::CFLMessage* message, const char* largeBody) {
  const cfl::HTTPCommon& pdu = message->pdu();
  if (largeBody) return std::string(largeBody, static_cast<size_t>(pdu.ContentLength));
  const int32_t length = pdu.getBodyLength();
  if (length <= 0) return std::string();
  return std::string(reinterpret_cast<const char*>(pdu.getBody()), static_cast<size_t>(length));
}
}  // namespace

// Common exit for notices: the body's command is taken from the message id, so callers need not
// set it. With withSequence false the sequence field is left untouched. Returns -1 if there is no
// body or entity, or if posting fails.
int32_t CMSClientMdl::PostNotice(VPSDKMessage* msg, bool withSequence) {
  if (msg == nullptr || msg->GetInnerMsg() == nullptr || m_entity == nullptr) return -1;
  msg->GetInnerMsg()->m_cmd = static_cast<int32_t>(msg->GetId());
  if (withSequence) msg->GetInnerMsg()->m_sequence = static_cast<int32_t>(NextSequence());
  // No return target is given, as nobody waits for an answer to a notice.
  return msg->Post(m_entity->GetMsgCallbackModule(), nullptr, 0) == 0 ? 0 : -1;
}

void CMSClientMdl::OnPushedRequest(cfl::CFLMessage* request, const char* body) {
  switch (request->operation) {
    case kOpFunMessage:
      // A request of another class casts to null, which OnMessageRequest answers with -1.
      OnMessageRequest(dynamic_cast<cfl::CFLCUMessageRequest*>(request));
      return;
    case kOpNotify: {
      const std::string xml = BodyText(request, body);
      OnChannelRightNotify(xml.data(), static_cast<int32_t>(xml.size()));
      return;
    }
    case kOpJsonTransport:
      OnJsonTransportMessage(request, body);
      return;
    case kOpSyncTime:
      OnSyncTimeRequest(request, body);
      return;
    case kOpOption:
      OnOptionRequest(request, body);
      return;
    case kOpFunShareVideo:
      OnFunShareVideo(request, body);
      return;
    case kOpMCaliInfoNotify: {
      // A new calibration file: its name ("_filename") goes to the callback module.
      const std::string form = BodyText(request, body);
      std::string name;
      const size_t at = form.find("_filename=");
      // 10 is the length of "_filename=". In "a=1&_filename=x.dat&b=2" the key is at 4 and the
      // next '&' at 19, so 5 characters from 14 are taken: "x.dat". With no further '&' the count
      // becomes huge and substr takes the rest. If the key is missing the name stays empty and the
      // notice still goes out.
      if (at != std::string::npos) name = form.substr(at + 10, form.find('&', at) - at - 10);
      VPSDKMessagePtr notice = NewMessage(VPSDK_CMD_M_CALI_INFO_CHANGE);
      if (auto* b = notice->Body<MCaliInfoChangeMsg>()) {
        BoundedCopy(b->m_fileName, name.c_str());
        PostNotice(notice.get(), true);
      }
      return;
    }
    default:
      return;  // pushed requests of families this client does not serve
  }
}

// Maps a message code to its notice. Codes with no case are ignored and return 0; -1 stands for a
// null request, a missing body or a failed post. Some cases rewrite request->code, so a caller
// must not rely on it afterwards.
int32_t CMSClientMdl::OnMessageRequest(cfl::CFLCUMessageRequest* request) {
  if (request == nullptr) return -1;
  // Going through uint16_t keeps a code above 32767 positive instead of letting it turn negative.
  const int32_t code = static_cast<uint16_t>(request->code);
  switch (code) {
    case 1: case 2: case 3: case 4: case 5: case 6: case 7: case 8: case 9: case 10:
    case 17: case 29: case 142: case 168: case 538: {
      // The organisation change is reported first and its result is not used: the extra notices
      // for codes 1 and 9 follow even if it was suppressed or failed.
      OnOrgChangeNotice(request, code);
      if (code == 1) {
        VPSDKMessagePtr leader = NewMessage(VPSDK_CMD_NOIFY_MODIFY_LEADER);
        PostNotice(leader.get(), true);
        // The leader notice above goes out for any user, this one just when param2 is the id this
        // client got at login.
        if (static_cast<int64_t>(request->param2) == m_userId) {
          DSL_LOG_INFO("IM_Notify: pRequest->_code = %d", code);
          VPSDKMessagePtr im = NewMessage(VPSDK_CMD_IM_REF_CHANGE_NOTIFY);
          if (auto* b = im->Body<IMRefChangeNotifyMsg>()) {
            b->m_kind = static_cast<int32_t>(request->param2);
            b->m_text1 = request->msg1;
            b->m_text2 = request->msg2;
            PostNotice(im.get(), false);
          }
        }
      }
      if (code == 9) {
        DSL_LOG_INFO("MODIFY_ORG: coding=%s, name=%s", request->msg1, request->msg2);
        VPSDKMessagePtr changed = NewMessage(VPSDK_CMD_USER_ORG_CHANGED_NOTIFY);
        if (auto* b = changed->Body<UserOrgChangedNotifyMsg>()) {
          b->m_text1 = request->msg1;
          b->m_text2 = request->msg2;
          PostNotice(changed.get(), true);
        }
      }
      return 0;
    }
    case 232: case 233: case 234:
      // These three are handled as codes 5 to 7: 233 becomes 6, for which ChangeKindOf gives kind
      // 2. The request is changed too, so that it agrees with the code passed on.
      request->code = static_cast<int16_t>(code - 227);
      return OnOrgChangeNotice(request, code - 227);
    case 76: {
      VPSDKMessagePtr status = NewMessage(VPSDK_CMD_DEV_STATUS_NOTIFY);
      auto* b = status->Body<DevStatusNotifyMsg>();
      if (b == nullptr) return -1;
      BoundedCopy(b->m_deviceId, request->msg1);
      // The status is the low byte of param2, so 257 would be reported as 1.
      b->m_status = static_cast<int32_t>(request->param2 & 0xff);
      DSL_LOG_INFO("cms report decoder(%s) status: %d", b->m_deviceId, b->m_status);
      return PostNotice(status.get(), true);
    }
    case 79: {
      VPSDKMessagePtr change = NewMessage(VPSDK_CMD_USER_DATE_CHANGE);
      auto* b = change->Body<UserDateChangeMsg>();
      if (b == nullptr) return -1;
      b->m_param1 = static_cast<int64_t>(request->param1);
      b->m_param2 = static_cast<int64_t>(request->param2);
      BoundedCopy(b->m_msg1, request->msg1);
      BoundedCopy(b->m_msg2, request->msg2);
      return PostNotice(change.get(), true);
    }
    case 84: case 85: {
      // Area and relation changes carry no details; the command alone tells the receiver what has
      // changed.
      VPSDKMessagePtr area = NewMessage(VPSDK_CMD_NOTIFY_AREA_CHANGE);
      return PostNotice(area.get(), true);
    }
    case 86: {
      VPSDKMessagePtr relation = NewMessage(VPSDK_CMD_NOTIFY_RELATION_CHANGE);
      return PostNotice(relation.get(), true);
    }
    case 90: case 167:
      OnServRegisterNotify(request);
      return 0;
    case 400: case 401: {
      VPSDKMessagePtr state = NewMessage(VPSDK_CMD_USER_STATE_NOTIFY);
      auto* b = state->Body<UserStateNotifyMsg>();
      if (b == nullptr) return -1;
      // Keeps the low 32 bits of param1 as the user id.
      b->m_userId = static_cast<int32_t>(request->param1 & 0xffffffffu);
      b->m_state = code == 400 ? 1 : 2;
      DSL_LOG_INFO(code == 400 ? "[PSDK] OnMessageRequest CU_USER_LOGIN nUserId[%d] nState[%d] cmd[%d]"
                               : "[PSDK] OnMessageRequest CU_USER_LOGOUT nUserId[%d] nState[%d] cmd[%d]",
                   b->m_userId, b->m_state, code);
      return PostNotice(state.get(), true);
    }
    case 158: case 161: case 164: {
      VPSDKMessagePtr group = NewMessage(VPSDK_CMD_VSST_GROUP_CHANGED);
      auto* b = group->Body<VSSTGroupChangedMsg>();
      if (b == nullptr) return -1;
      // Code 158 gives change type 3, 161 gives 5 and 164 gives 9.
      b->m_changeType = code == 158 ? 3 : (code == 161 ? 5 : 9);
      BoundedCopy(b->m_text, request->msg1);
      return PostNotice(group.get(), true);
    }
    case 533: {
      request->code = 605;
      VPSDKMessagePtr sleep = NewMessage(VPSDK_CMD_UPDATA_SLEEP);
      return PostNotice(sleep.get(), false);
    }
    case 539: {
      VPSDKMessagePtr wnd = NewMessage(VPSDK_CMD_SET_MAX_PLAY_WND_NUM);
      auto* b = wnd->Body<SetMaxPlayWndNumMsg>();
      if (b == nullptr) return -1;
      b->m_maxPlayWnd = static_cast<int32_t>(request->param1);
      return PostNotice(wnd.get(), true);
    }
    case 540: case 541: case 542: {
      VPSDKMessagePtr lot = NewMessage(VPSDK_CMD_PARKING_LOT_CHANGE);
      auto* b = lot->Body<ParkingLotChangeMsg>();
      if (b == nullptr || m_entity == nullptr) return -1;
      // Command and sequence are set by hand here because this message does not pass through
      // PostNotice.
      b->m_cmd = VPSDK_CMD_PARKING_LOT_CHANGE;
      b->m_sequence = static_cast<int32_t>(NextSequence());
      // Codes 540, 541 and 542 become change types 1, 2 and 3.
      b->m_changeType = code - 539;
      BoundedCopy(b->m_text, JoinedText(request->msg1, request->msg2).c_str());
      // Answered 0 at once by this module's routing, so the notice reaches the
      // callback module as that answer.
      return lot->Post(this, m_entity->GetMsgCallbackModule(), 1) == 0 ? 0 : -1;
    }
    case 558: {
      VPSDKMessagePtr custom = NewMessage(VPSDK_CMD_CUSTOM_CASE_NOTIFY);
      auto* b = custom->Body<CustomCaseNotifyMsg>();
      if (b == nullptr) return -1;
      BoundedCopy(b->m_notice, request->msg1);
      DSL_LOG_INFO("CustomCaseNotifyMsg notifymsg[%s]", b->m_notice);
      return PostNotice(custom.get(), true);
    }
    case 613: case 11310: case 11311: case 11312: case 11313: case 11314: {
      VPSDKMessagePtr message = NewMessage(VPSDK_CMD_MESSAGE_REQUEST);
      auto* b = message->Body<MessageRequestMsg>();
      if (b == nullptr) return -1;
      // The code itself is passed on, since this one command serves six different codes and the
      // receiver has to tell them apart.
      b->m_code = static_cast<uint32_t>(code);
      b->m_param1 = static_cast<int64_t>(request->param1);
      b->m_param2 = static_cast<int64_t>(request->param2);
      BoundedCopy(b->m_msg1, 3071, request->msg1);
      BoundedCopy(b->m_msg2, 3071, request->msg2);
      return PostNotice(message.get(), true);
    }
    case 72: case 171: case 73: case 173:
      return OnStreamException(request, code);
    // The next four groups differ in the kind they pass, 1 to 4, and share one notice type.
    case 223: case 226: case 229: case 706: case 709: case 11300:
      return NotifyLinkResource(request, 1);
    case 224: case 227: case 230: case 707: case 710: case 11301:
      return NotifyLinkResource(request, 2);
    case 225: case 228: case 231: case 708: case 711: case 11302:
      return NotifyLinkResource(request, 3);
    case 235:
      return NotifyLinkResource(request, 4);
    case 87: case 88: case 89: case 184: case 185: case 186:
      return NotifyCmsAlarm(request, code);
    case 524: {
      // Without an id there would be nothing to report, so the message is logged and dropped,
      // which does not count as a failure.
      if (request->msg1[0] == '\0') {
        DSL_LOG_ERR("OnMessageRequest DEL_CUSTOMER_INFO pRequest->_strMsg1 is empty");
        return 0;
      }
      VPSDKMessagePtr notice = NewMessage(VPSDK_CMD_CUSTOMER_INFO_NOTIFY);
      auto* b = notice->Body<CustomerInfoNotifyMsg>();
      if (b == nullptr) return -1;
      BoundedCopy(b->m_customerId, request->msg1);
      return PostNotice(notice.get(), true);
    }
    case 531: {
      VPSDKMessagePtr notice = NewMessage(VPSDK_CMD_SERVICE_TIME_OUT_NOTIFY);
      auto* b = notice->Body<ServiceTimeOutNotifyMsg>();
      if (b == nullptr) return -1;
      b->m_values[0] = static_cast<int32_t>(request->param1);
      b->m_values[1] = static_cast<int32_t>(request->param2);
      BoundedCopy(b->m_msg1, request->msg1);
      BoundedCopy(b->m_msg2, request->msg2);
      return PostNotice(notice.get(), true);
    }
    case 537: {
      VPSDKMessagePtr notice = NewMessage(VPSDK_CMD_GET_ALARM_RE_DEAL_TIME);
      auto* b = notice->Body<GetAlarmReDealTimeMsg>();
      if (b == nullptr) return -1;
      // The time arrives as decimal text in msg1; text without a leading number gives 0.
      b->m_reDealTime = static_cast<int32_t>(std::strtol(request->msg1, nullptr, 10));
      return PostNotice(notice.get(), true);
    }
    case 901: {
      // Not a notice but a request to this module to fetch the group again. The callback module is
      // the return target, so the answer goes there as if it had been asked for.
      VPSDKMessagePtr reload = NewMessage(VPSDK_CMD_GET_GROUP);
      auto* b = reload->Body<GetGroupMsg>();
      if (b == nullptr || m_entity == nullptr) return -1;
      b->m_cmd = VPSDK_CMD_GET_GROUP;
      b->m_sequence = static_cast<int32_t>(NextSequence());
      b->m_firstNumber = 0;
      b->m_subType = -1;
      BoundedCopy(b->m_coding, "001");
      return reload->Post(this, m_entity->GetMsgCallbackModule(), 0) == 0 ? 0 : -1;
    }
    default:
      return 0;
  }
}

// Reports an organisation change in one of two forms. If msg1 lists entries that belong to the
// second tree, one NOTIFY_ORG_TREE message carries them; otherwise an ORG_CHANGE message carries a
// kind and a text. Nothing is sent while the entity is told to ignore tree changes, and that
// returns 0 like a success.
int32_t CMSClientMdl::OnOrgChangeNotice(cfl::CFLCUMessageRequest* request, int32_t code) {
  if (m_entity == nullptr || m_entity->GetIgnoreTreeChange()) return 0;
  std::vector<std::string> second;
  const std::string msg1(request->msg1);
  size_t start = 0;
  // Splits msg1 at its commas; an empty msg1 skips the loop, and the break ends it after the last
  // entry.
  while (!msg1.empty() && start <= msg1.size()) {
    const size_t comma = msg1.find(',', start);
    const std::string entry = msg1.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    const size_t dollar = entry.find('$');
    // The head is the three characters after '$', or the first three when there is no '$'.
    const std::string head = dollar == std::string::npos ? entry.substr(0, 3) : entry.substr(dollar + 1, 3);
    // An entry is kept if it starts with "061" and its head is not "001". From
    // "061002,061003$001,001" just "061002" is kept: the second has the head "001" and the third
    // does not start with "061".
    if (head != "001" && entry.compare(0, 3, "061") == 0) second.push_back(entry);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  // Shared by the paths below. The message is posted to this module with the callback module as
  // return target, as for the parking lot change, so command and sequence are filled in here.
  auto postChange = [this](int32_t kind, const std::string& text, bool flag) {
    VPSDKMessagePtr change = NewMessage(VPSDK_CMD_ORG_CHANGE);
    auto* b = change->Body<OrgChangeMsg>();
    if (b == nullptr) return -1;
    b->m_cmd = VPSDK_CMD_ORG_CHANGE;
    b->m_sequence = static_cast<int32_t>(NextSequence());
    b->m_changeType = kind;
    b->m_changeFlag = flag ? 1 : 0;
    BoundedCopy(b->m_notice, text.c_str());
    return change->Post(this, m_entity->GetMsgCallbackModule(), 1) == 0 ? 0 : -1;
  };
  // One kept entry is enough to choose the tree notice, and the remaining entries of msg1 are then
  // not reported.
  if (second.empty()) {
    bool flag = false;
    bool msg2Only = false;
    const int32_t kind = ChangeKindOf(code, static_cast<int64_t>(request->param1), &flag, &msg2Only);
    // When msg2 stands alone it is cut at 3071 characters; the joined text has its own limit in
    // JoinedText.
    const std::string text = msg2Only ? std::string(request->msg2).substr(0, 3071)
                                      : JoinedText(request->msg1, request->msg2);
    if (postChange(kind, text, flag) != 0) return -1;
  } else {
    VPSDKMessagePtr tree = NewMessage(VPSDK_CMD_NOTIFY_ORG_TREE);
    auto* b = tree->Body<NotifyOrgTreeMsg>();
    if (b == nullptr) return -1;
    // Code 8 gives 1, 10 gives 2 and 9 gives 3; the other codes give 0.
    b->m_changeType = code == 8 ? 1 : (code == 10 ? 2 : (code == 9 ? 3 : 0));
    b->SetEntries(second);
    PostNotice(tree.get(), true);
  }
  // With text in msg1 the report is complete. With msg1 empty a further change may follow, chosen
  // by code: 17 gives kind 12, 29 gives kind 9, 4 gives kind 8 with the flag set, and 142 adds
  // nothing.
  if (!msg1.empty()) return 0;
  const bool msg2Empty = request->msg2[0] == '\0';
  switch (code) {
    case 1:
      // Needs an empty msg2 and a param1 other than 0; otherwise code 1 adds nothing here.
      if (msg2Empty && request->param1 != 0) return postChange(9, request->msg2, false);
      return 0;
    case 2:
      return msg2Empty ? postChange(10, request->msg2, false) : 0;
    case 4:
      return postChange(8, request->msg2, true);
    case 17:
      return postChange(12, request->msg2, false);
    case 29:
      return postChange(9, request->msg2, false);
    case 142:
      return 0;
    default:
      return postChange(0, request->msg2, false);
  }
}

// Stream exceptions go to the transit module, which owns the sessions: 72 and
// 73 name the stream in msg1, 171 and 173 the session in param1.
int32_t CMSClientMdl::OnStreamException(cfl::CFLCUMessageRequest* request, int32_t code) {
  VPSDKModule* transit = m_entity ? m_entity->GetTransitModule() : nullptr;
  // Codes 72 and 171 share the video type, so the notice kind set below has to tell them apart.
  const uint32_t type = code == 73 ? VPSDK_CMD_SS_EXPECTION
                                   : (code == 173 ? VPSDK_CMD_TALK_EXPECTION : VPSDK_CMD_VIDEO_EXPECTION);
  VPSDKMessagePtr notice = NewMessage(type);
  if (notice->GetInnerMsg() == nullptr || transit == nullptr) return -1;
  // The message type fixed the body class above, so one of the three branches fits. For a video
  // exception, 171 gives kind 1 with a session id, and 72 gives kind 0 with the text of msg1.
  if (auto* b = notice->Body<VideoExpctionMsg>()) {
    b->m_noticeKind = code == 171 ? 1 : 0;
    if (code == 171) {
      b->m_sessionId = static_cast<int32_t>(request->param1);
    } else {
      BoundedCopy(b->m_urlList, kExceptionTextMax + 1, request->msg1);
    }
  } else if (auto* b = notice->Body<SSExpctionMsg>()) {
    BoundedCopy(b->m_urlList, kExceptionTextMax + 1, request->msg1);
  } else if (auto* b = notice->Body<TalkExpctionMsg>()) {
    b->m_noticeKind = 1;
    b->m_sessionId = static_cast<int32_t>(request->param1);
  }
  // Posted to the transit module directly, so the command that PostNotice would have filled in is
  // set here. No sequence is given.
  notice->GetInnerMsg()->m_cmd = static_cast<int32_t>(type);
  return notice->Post(transit, nullptr, 0) == 0 ? 0 : -1;
}

int32_t CMSClientMdl::NotifyLinkResource(cfl::CFLCUMessageRequest* request, int32_t kind) {
  VPSDKMessagePtr notice = NewMessage(VPSDK_CMD_LINK_RES_NOTIFY);
  auto* b = notice->Body<LinkResNotifyMsg>();
  if (b == nullptr) return -1;
  b->m_kind = kind;
  // Kind 4 is reported without a text; its field stays as the new message had it.
  if (kind != 4) BoundedCopy(b->m_text, request->msg1);
  return PostNotice(notice.get(), true);
}

// Codes 184-186 carry a text (kinds 1-3); 87 param1 (kind 4); 88 param1,
// param2, a number in msg1 and the text msg2 (kind 5); 89 param1 and msg2 (6).
int32_t CMSClientMdl::NotifyCmsAlarm(cfl::CFLCUMessageRequest* request, int32_t code) {
  VPSDKMessagePtr notice = NewMessage(VPSDK_CMD_CMS_ALARM_NOTIFY);
  auto* b = notice->Body<CMSAlarmNotifyMsg>();
  if (b == nullptr) return -1;
  switch (code) {
    case 184: case 185: case 186:
      // 184 gives 1, 185 gives 2 and 186 gives 3.
      b->m_notifyKind = code - 183;
      BoundedCopy(b->m_notifyText, request->msg1);
      break;
    case 87:
      b->m_notifyKind = 4;
      b->m_param1 = static_cast<int64_t>(request->param1);
      break;
    case 88:
      b->m_notifyKind = 5;
      b->m_param1 = static_cast<int64_t>(request->param1);
      b->m_param2 = static_cast<int64_t>(request->param2);
      // msg1 holds a number as text for this code, which is why the notice's text comes from msg2
      // instead.
      b->m_number = static_cast<int32_t>(std::strtol(request->msg1, nullptr, 10));
      BoundedCopy(b->m_notifyText, request->msg2);
      break;
    default:  // 89
      b->m_notifyKind = 6;
      b->m_param1 = static_cast<int64_t>(request->param1);
      BoundedCopy(b->m_notifyText, request->msg2);
      break;
  }
  return PostNotice(notice.get(), true);
}

// A video another user shares: the "Video" document's message, sender name
// and video list; the sender id is the CFL header's id.
int32_t CMSClientMdl::OnFunShareVideo(cfl::CFLMessage* request, const char* body) {
  // An empty body, malformed XML or another root element returns -1 before any message is created.
  const std::string xml = BodyText(request, body);
  pugi::xml_document doc;
  if (xml.empty() || !doc.load_buffer(xml.data(), xml.size())) return -1;
  const pugi::xml_node video = doc.child("Video");
  if (!video) return -1;
  VPSDKMessagePtr notice = NewMessage(VPSDK_CMD_SHARE_VIDEO_NOTIFY);
  auto* b = notice->Body<ShareVideoNotifyMsg>();
  if (b == nullptr) return -1;
  // Each "VideoList" element describes one video, despite its name, so the siblings of that name
  // make up the list.
  for (pugi::xml_node item = video.child("VideoList"); item; item = item.next_sibling("VideoList")) {
    ShareVideoRecord record;
    BoundedCopy(record.id, item.attribute("id").value());
    // A missing attribute or child reads as 0 in pugixml, so an incomplete entry is still added.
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
  return PostNotice(notice.get(), true);
}

// Serves two purposes by the type in param1: for four server types the list of that type is
// requested anew, and type 6 is treated as a device's status. Other types are ignored.
void CMSClientMdl::OnServRegisterNotify(cfl::CFLCUMessageRequest* request) {
  const int64_t type = static_cast<int64_t>(request->param1);
  if (type == VPSDK_SERVER_TYPE_DMS || type == VPSDK_SERVER_TYPE_PES || type == VPSDK_SERVER_TYPE_ADS ||
      type == VPSDK_SERVER_TYPE_SCS) {
    RequestServerLists({static_cast<int32_t>(type)});
    return;
  }
  if (type != 6) return;
  const int32_t status = static_cast<int32_t>(request->param2);
  DSL_LOG_INFO("[PSDK] code[%s],status[%d]\n", request->msg1, status);
  DGP::DGroupParser* main = ParserOf(m_entity->GetMainTree());
  DGP::DeviceInfo info;
  // Just devices known to the main tree are reported; an unknown id in msg1, or a missing tree,
  // ends here silently.
  if (main == nullptr || main->GetDeviceInfo(request->msg1, &info) != 0) return;
  VPSDKMessagePtr notice = NewMessage(VPSDK_CMD_DEV_STATUS_NOTIFY);
  auto* b = notice->Body<DevStatusNotifyMsg>();
  if (b == nullptr) return;
  BoundedCopy(b->m_deviceId, request->msg1);
  // As for code 76, the status is the low byte.
  b->m_status = status & 0xff;
  DSL_LOG_INFO("cms report snvd(%s) status: %d", b->m_deviceId, b->m_status);
  PostNotice(notice.get(), true);
}

// Applies changed channel rights to the main tree and then tells the callback module. The order
// matters: a receiver that reads the tree on getting the notice finds the new rights in it.
int32_t CMSClientMdl::OnChannelRightNotify(const char* xml, int32_t length) {
  if (xml == nullptr || length <= 0 || m_entity == nullptr) return 0;
  std::list<std::pair<std::string, std::string>> rights;
  pugi::xml_document doc;
  if (doc.load_buffer(xml, static_cast<size_t>(length))) {
    pugi::xml_node channel = doc.child("Organization").child("ChannelRight").child("Channel");
    // Goes through every sibling from the first "Channel" on, without checking their names; a
    // missing attribute gives an empty text.
    for (pugi::xml_node node = channel; node; node = node.next_sibling()) {
      rights.emplace_back(node.attribute("id").value(), node.attribute("right").value());
    }
  }
  DGP::DGroupParser* main = ParserOf(m_entity->GetMainTree());
  // The same document goes to the tree's own parser. If there is no tree or it rejects the
  // document, the collected rights are dropped and 0 is returned without a notice.
  if (main == nullptr || main->LoadXml(xml, static_cast<size_t>(length), 0) != 0) return 0;
  VPSDKMessagePtr notice = NewMessage(VPSDK_CMD_ORG_CHANGE);
  auto* b = notice->Body<OrgChangeMsg>();
  if (b == nullptr) return -1;
  // Kind 7 with the flag set is also what ChangeKindOf gives for code 3, so receivers see one sort
  // of change; here m_rights holds the pairs of channel id and right as well.
  b->m_changeType = 7;
  b->m_changeFlag = 1;
  b->m_rights = std::move(rights);
  return PostNotice(notice.get(), true);
}

// The platform drives a two-way time synchronisation. The offset it yields
// moves this client's idea of the time (SetClockOffset, bounded), never the
// host's clock.
int32_t CMSClientMdl::OnSyncTimeRequest(cfl::CFLMessage* request, const char* body) {
  int64_t step = 0;
  int64_t time = 0;
  std::string devId;
  const std::string form = BodyText(request, body);
  size_t start = 0;
  // Reads "key=value" pieces separated by '&'. The last piece ends at the end of the text, pieces
  // without '=' are skipped, and a key that occurs twice keeps its last value. Values are taken as
  // they stand, with no percent decoding.
  while (start < form.size()) {
    size_t amp = form.find('&', start);
    if (amp == std::string::npos) amp = form.size();
    const std::string piece = form.substr(start, amp - start);
    const size_t eq = piece.find('=');
    if (eq != std::string::npos) {
      const std::string key = piece.substr(0, eq);
      const std::string value = piece.substr(eq + 1);
      if (key == "step") step = std::atoll(value.c_str());
      if (key == "time") time = static_cast<int64_t>(std::strtoul(value.c_str(), nullptr, 10));
      if (key == "_devId") devId = value.substr(0, 63);
    }
    start = amp + 1;
  }
  // Step 1 is answered with 2 and step 3 with 4. When synchronisation is not allowed the answer is
  // 4 whatever the step was.
  const int64_t replyStep = m_syncAllowed ? step + 1 : kSyncRefusedStep;
  // The id is echoed inside XML, so the characters that would break the markup are replaced by
  // '_'.
  for (char& c : devId) {
    if (c == '<' || c == '>' || c == '&') c = '_';
  }
  const std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<body>\n\t<step>" + std::to_string(replyStep) +
                          "</step>\n\t<_devId>" + devId + "</_devId>\n</body>\n";
  // The reply goes out in both cases, before the permission is checked, so the platform learns of
  // a refusal too.
  SendPduWithBody(cfl::createResponseFor(request, 200, "OK"), xml.data(), static_cast<int32_t>(xml.size()));
  if (!m_syncAllowed) return -1;
  const int64_t local = PlatformNowSeconds();
  if (step == 1) {
    // Both clocks are noted at step 1 and kept in members, because step 3 comes as a separate
    // request and needs them.
    m_syncT1s = time;
    m_syncT1l = local;
  } else if (step == 3) {
    // The first term averages the two clock differences; these are too small by a message's travel
    // time. The second adds half of the mean time elapsed since step 1, which spans a reply and
    // the next request. With 1000 and 990 stored, and 1004 and 994 now, that is 20 / 2 + 8 / 4 =
    // 12.
    const int64_t offset = (m_syncT1s + time - local - m_syncT1l) / 2 + (time - m_syncT1s + local - m_syncT1l) / 4;
    // The clamp keeps the narrowing to 32 bits from wrapping when the two times are far apart.
    SetClockOffset(static_cast<int32_t>(std::clamp<int64_t>(offset, INT32_MIN, INT32_MAX)));
  }
  return 0;
}

// Chooses by the document's "method". Three methods become notices, one answers a message that is
// waiting in this module, and any other is left to OnGeneralJsonPdu. A body that is no JSON object
// returns -1.
int32_t CMSClientMdl::OnJsonTransportMessage(cfl::CFLMessage* message, const char* body) {
  const std::string text = BodyText(message, body);
  Json::Value doc;
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  if (text.empty() || !reader->parse(text.data(), text.data() + text.size(), &doc, &errors) || !doc.isObject()) {
    return -1;
  }
  const std::string method = doc.get("method", "").asString();
  if (method == "userCMS.notifyIssueInfo") {
    VPSDKMessagePtr notice = NewMessage(VPSDK_CMD_ISSUE_INFO);
    auto* b = notice->Body<IssueInfoMsg>();
    if (b == nullptr || !b->m_issues) return -1;
    const Json::Value& params = doc["params"];
    // Parameters that are not an array count as zero issues, and the notice then goes out with an
    // empty list.
    const int32_t n = params.isArray() ? static_cast<int32_t>(params.size()) : 0;
    int32_t filled = 0;
    static const char* const kKeys[] = {"StatName",  "UseClass",    "Content", "IssueName",
                                        "DeviceID",  "BeginTime",   "EndTime", "WorkCompany",
                                        "LinkMan",   "LinkMethod",  "AllowJob"};
    for (int32_t i = 0; i < n && i < IssueInfoMsg::kMaxIssues; ++i, ++filled) {
      const Json::Value& item = params[i];
      IssueRecord& r = b->m_issues[i];
      // Runs parallel to kKeys: entry k of one belongs to entry k of the other, so a key and its
      // field must be added at the same place in both.
      char* fields[] = {r.statName,   r.useClass,  r.content,     r.issueName, r.deviceId,  r.beginTime,
                        r.endTime,    r.workCompany, r.linkMan,   r.linkMethod, r.allowJob};
      for (size_t k = 0; k < sizeof kKeys / sizeof kKeys[0]; ++k) {
        // The reference keeps the temporary value alive until the end of the pass, so the pointer
        // from asCString stays good for the copy. A missing member or one that is no string gives
        // an empty field.
        const Json::Value& v = item.isObject() ? item[kKeys[k]] : Json::Value();
        BoundedCopy(fields[k], 256, v.isString() ? v.asCString() : "");
      }
    }
    b->m_count = filled;
    if (n >= IssueInfoMsg::kMaxIssues) DSL_LOG_ERR("userCMS.notifyIssueInfo's data size = %d", n);
    return PostNotice(notice.get(), true);
  }
  if (method == "matrix.NotifyLockTvwall") {
    VPSDKMessagePtr notice = NewMessage(VPSDK_CMD_NOTIFY_LOCK_TVWALL);
    auto* b = notice->Body<NotifyLockTvwallMsg>();
    if (b == nullptr) return -1;
    const Json::Value& params = doc["params"];
    b->m_tvWallId = JsonInt(params, "tvwallid");
    b->m_lockStatus = JsonInt(params, "lockstatus");
    b->m_clientId = JsonInt(params, "clientid");
    // JsonText also accepts a name sent as a number or another type, which is then passed on in
    // its JSON form.
    BoundedCopy(b->m_clientName, JsonText(params, "clientname").c_str());
    return PostNotice(notice.get(), true);
  }
  if (method == "matrix.SearchAutoCheckResponse") {
    VPSDKMessagePtr notice = NewMessage(VPSDK_CMD_DEV_AUTO_CHECK_INFO);
    auto* b = notice->Body<DevAutoCheckInfoMsg>();
    if (b == nullptr) return -1;
    // The device id is a member of the document itself, next to "params", not inside it.
    BoundedCopy(b->m_deviceId, JsonText(doc, "DevId").c_str());
    // If "params" is an object it is passed on as compact JSON text, and the cut may then leave it
    // incomplete for a parser.
    b->m_checkInfo = JsonText(doc, "params").substr(0, kAutoCheckTextMax);
    return PostNotice(notice.get(), false);
  }
  if (method == "cu.talk.broadcast.stop") {
    VPSDKMessagePtr waiting;
    // Here the push is the answer to an earlier request: its sequence finds the waiting message,
    // which is taken out of the list and answered with 0. If none waits under that sequence, -1 is
    // returned.
    if (TakeWaitingMsg(static_cast<int32_t>(message->sequence), &waiting) != 0 || !waiting) return -1;
    waiting->Reply(0);
    return 0;
  }
  return OnGeneralJsonPdu(message, body);
}

}  // namespace VPSdk
