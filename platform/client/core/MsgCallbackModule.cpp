/*
 * Gives registration and delivery one shared index, the category, so that both meet at the same
 * callback list and lock. AddCallbackInfo and DelCallbackInfo reach it from an interface number
 * through kInterfaceCategories; DealWithOneMsg reaches it from a body through CategoryOfBody. A
 * negative category ends either path before it indexes an array. The device tree is updated on
 * both sides of the callbacks: a status is written before they run, and the devices of a removal
 * notice are taken out by ApplyOrgRemoval after them.
 */
#include "platform/client/core/MsgCallbackModule.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/client/core/bodies/GeneralBodies.h"
#include "platform/client/core/bodies/PtzBodies.h"
#include "platform/client/core/bodies/TalkBodies.h"
#include "platform/client/core/VPSDKCmd.h"
#include "platform/client/core/VPSDKEntity.h"
#include "platform/client/core/VPSDKMedia.h"
#include "platform/client/core/VPSDKTypeBands.h"
#include "platform/dsl/DLog.h"

namespace VPSdk {

namespace {

constexpr const char* kUndefinedCallback = "[PSDK] UnDefine CallBack";
constexpr int kOrgPartMax = 255;  // each part of an organisation-change item
constexpr int32_t kDeviceChild = 1;

struct InterfaceRow {
  int32_t number;
  int32_t category;
};
// Interface numbers and their categories (not the identity: 2 -> 1, 5 -> 2, 7 -> 5).
constexpr InterfaceRow kInterfaceCategories[] = {
    {VPSDK_INTERFACE_GENERAL, VPSDK_CALLBACK_GENERAL},
    {VPSDK_INTERFACE_REAL, VPSDK_CALLBACK_REAL},
    {VPSDK_INTERFACE_PTZ, VPSDK_CALLBACK_PTZ},
    {VPSDK_INTERFACE_PLAYBACK, VPSDK_CALLBACK_PLAYBACK},
    {VPSDK_INTERFACE_TALK, VPSDK_CALLBACK_TALK},
    {VPSDK_INTERFACE_INTELLIGENT, VPSDK_CALLBACK_INTELLIGENT},
    {VPSDK_INTERFACE_ALARM, VPSDK_CALLBACK_ALARM},
    {VPSDK_INTERFACE_BAY, VPSDK_CALLBACK_BAY},
    {VPSDK_INTERFACE_TVWALL, VPSDK_CALLBACK_TVWALL},
    {VPSDK_INTERFACE_EXTRA_M, VPSDK_CALLBACK_EXTRA_M},
    {VPSDK_INTERFACE_PEC, VPSDK_CALLBACK_PEC},
    {VPSDK_INTERFACE_GBT28181, VPSDK_CALLBACK_GBT28181},
    {VPSDK_INTERFACE_SERVER_INFO, VPSDK_CALLBACK_SERVER_INFO},
    {VPSDK_INTERFACE_SNVD, VPSDK_CALLBACK_SNVD},
    {VPSDK_INTERFACE_PRISON, VPSDK_CALLBACK_PRISON},
    {VPSDK_INTERFACE_EXTRA_A, VPSDK_CALLBACK_EXTRA_A},
    {VPSDK_INTERFACE_ALARM_BUSINESS, VPSDK_CALLBACK_ALARM_BUSINESS},
    {VPSDK_INTERFACE_IVSPC_STAT, VPSDK_CALLBACK_IVSPC_STAT},
    {VPSDK_INTERFACE_RANGE_900, VPSDK_CALLBACK_RANGE_900},
    {VPSDK_INTERFACE_RANGE_750, VPSDK_CALLBACK_RANGE_750},
    {VPSDK_INTERFACE_RANGE_760, VPSDK_CALLBACK_RANGE_760},
    {VPSDK_INTERFACE_CALL, VPSDK_CALLBACK_CALL},
};

// CategoryOfBody takes the first row whose band holds the type, so if two bands overlap the
// earlier row decides.
struct TypeRange {
  VPSDKTypeBand band;
  int32_t category;
};
// Body types and their categories (82 and 83 go by media type). Face bodies
// share the alarm category.
constexpr TypeRange kTypeCategories[] = {
    {bands::kGeneral, VPSDK_CALLBACK_GENERAL},
    {bands::kReal, VPSDK_CALLBACK_REAL},
    {bands::kPtz, VPSDK_CALLBACK_PTZ},
    {bands::kPlayback, VPSDK_CALLBACK_PLAYBACK},
    {bands::kTalk, VPSDK_CALLBACK_TALK},
    {bands::kAlarm, VPSDK_CALLBACK_ALARM},
    {bands::kIntelligent, VPSDK_CALLBACK_INTELLIGENT},
    {bands::kPec, VPSDK_CALLBACK_PEC},
    {bands::kTvWall, VPSDK_CALLBACK_TVWALL},
    {bands::kBay, VPSDK_CALLBACK_BAY},
    {bands::kTraffic750, VPSDK_CALLBACK_RANGE_750},
    {bands::kTraffic760, VPSDK_CALLBACK_RANGE_760},
    {bands::kRange900, VPSDK_CALLBACK_RANGE_900},
    {bands::kExtraM, VPSDK_CALLBACK_EXTRA_M},
    {bands::kGbt28181, VPSDK_CALLBACK_GBT28181},
    {bands::kServerInfo, VPSDK_CALLBACK_SERVER_INFO},
    {bands::kSnvd, VPSDK_CALLBACK_SNVD},
    {bands::kPrison, VPSDK_CALLBACK_PRISON},
    {bands::kExtraA, VPSDK_CALLBACK_EXTRA_A},
    {bands::kAlarmBusiness, VPSDK_CALLBACK_ALARM_BUSINESS},
    {bands::kFace, VPSDK_CALLBACK_ALARM},
    {bands::kIvspcStat, VPSDK_CALLBACK_IVSPC_STAT},
    {bands::kCall, VPSDK_CALLBACK_CALL},
};

// Talk and broadcast share a category. A media type not listed here gives no category, and
// DealWithOneMsg then refuses the notice instead of falling back to some list.
int32_t CategoryOfMediaType(int32_t mediaType) {
  switch (mediaType) {
    case VPSDK_MEDIA_TYPE_REAL:
      return VPSDK_CALLBACK_REAL;
    case VPSDK_MEDIA_TYPE_PLAYBACK:
      return VPSDK_CALLBACK_PLAYBACK;
    case VPSDK_MEDIA_TYPE_TALK:
    case VPSDK_MEDIA_TYPE_BROADCAST:
      return VPSDK_CALLBACK_TALK;
    case VPSDK_MEDIA_TYPE_BAY_PIC:
      return VPSDK_CALLBACK_BAY;
    default:
      return VPSDK_CALLBACK_NONE;
  }
}

}  // namespace

MsgCallbackModule::MsgCallbackModule(VPSDKEntityImpl* entity) : VPSDKModule(VPSDK_MODULE_KIND_MSG_CALLBACK, entity, 0) {
  SetName("msgCallBack");
}

// The worker is stopped while m_callbacks and m_locks still exist: members are destroyed after
// this body, and a delivery still running would use them.
MsgCallbackModule::~MsgCallbackModule() { Stop(); }

int32_t MsgCallbackModule::CategoryOfInterface(int32_t number) {
  for (const InterfaceRow& row : kInterfaceCategories) {
    if (row.number == number) return row.category;
  }
  return VPSDK_CALLBACK_NONE;
}

int32_t MsgCallbackModule::CategoryOfBody(const VPSDKCBMessage* body) {
  if (body == nullptr) return VPSDK_CALLBACK_NONE;
  const int32_t type = body->m_cmd;
  // The type alone does not tell whose session these two notices concern, so the media type in the
  // body decides. A body of another class has none to read and gets no category.
  if (type == VPSDK_CMD_VIDEO_RECEIVE_FIRST_DATA || type == VPSDK_CMD_VIDEO_RTSP_DISCONNECT) {
    auto* notice = dynamic_cast<const SessionNotfiyMsg*>(body);
    return notice ? CategoryOfMediaType(notice->m_mediaType) : VPSDK_CALLBACK_NONE;
  }
  for (const TypeRange& r : kTypeCategories) {
    if (r.band.Holds(type)) return r.category;
  }
  return VPSDK_CALLBACK_NONE;
}

int32_t MsgCallbackModule::AddCallbackInfo(int32_t number, VPSDKCallback callback, void* user) {
  const int32_t category = CategoryOfInterface(number);
  if (category < 0) {
    DSL_LOG_ERR("%s", kUndefinedCallback);
    return -1;
  }
  dsl::DAutoLock<dsl::DMutex> lock(m_locks[category]);
  auto& list = m_callbacks[category];
  const CallbackInfo info{callback, user};
  // A pair is a duplicate only when function and user pointer both match: one function registered
  // with two user pointers is called twice for a message.
  if (std::find(list.begin(), list.end(), info) != list.end()) return -1;
  list.push_back(info);
  return 0;
}

int32_t MsgCallbackModule::DelCallbackInfo(int32_t number, VPSDKCallback callback, void* user) {
  const int32_t category = CategoryOfInterface(number);
  if (category < 0) {
    DSL_LOG_ERR("%s", kUndefinedCallback);
    return -1;
  }
  // DealWithOneMsg holds this lock while callbacks run, so a removal from another thread waits for
  // the delivery in progress. Once it returns, the pair is no longer called for this category.
  dsl::DAutoLock<dsl::DMutex> lock(m_locks[category]);
  auto& list = m_callbacks[category];
  auto it = std::find(list.begin(), list.end(), CallbackInfo{callback, user});
  if (it == list.end()) return -1;
  list.erase(it);
  return 0;
}

int32_t MsgCallbackModule::DealWithOneMsg(VPSDKMessage* msg) {
  // A null message becomes a null body, which has no category, so the uses of `body` below the
  // check can rely on it.
  VPSDKCBMessage* body = msg ? msg->GetInnerMsg() : nullptr;
  const int32_t category = CategoryOfBody(body);
  if (category < 0) {
    DSL_LOG_ERR("%s", kUndefinedCallback);
    return -1;
  }
  if (body->m_cmd == VPSDK_CMD_DEV_STATUS_NOTIFY && m_entity) {
    if (auto* status = dynamic_cast<DevStatusNotifyMsg*>(body)) {
      m_entity->GetMainTree().SetDeviceStatus(status->m_deviceId, status->m_status);
    }
  }
  {
    dsl::DAutoLock<dsl::DMutex> lock(m_locks[category]);
    // A callback may change the live list, which would break iteration over it, so a copy is
    // walked and the live list is asked before each call. With A, B and C registered, if A removes
    // B, B is skipped and C is still called; a pair that A adds first hears the next message.
    const std::vector<CallbackInfo> snapshot = m_callbacks[category];
    for (const CallbackInfo& info : snapshot) {
      const auto& live = m_callbacks[category];
      if (std::find(live.begin(), live.end(), info) == live.end()) continue;
      info.callback(0, body, info.user);
    }
  }
  // Comes after delivery so that a callback can still look up in the tree the devices the notice
  // is about to remove.
  if (body->m_cmd == VPSDK_CMD_ORG_CHANGE) {
    if (auto* change = dynamic_cast<OrgChangeMsg*>(body); change && change->m_changeType == 3) {
      ApplyOrgRemoval(change->m_notice);
    }
  }
  return 0;
}

// "devA$001001,devB$001002": remove each device from its department and
// from the tree, after clearing the change set.
void MsgCallbackModule::ApplyOrgRemoval(const char* changeText) {
  if (m_entity == nullptr || changeText == nullptr) return;
  m_entity->GetAuxTree().Clear();
  IDeviceTree& tree = m_entity->GetMainTree();
  const std::string text(changeText);
  size_t start = 0;
  // For "devA$001001,devB$001002" (23 characters) the first pass ends at the comma, 11, and the
  // next starts at 12 and ends at 23; start becomes 24 and the loop ends. An empty item, as after
  // a trailing comma, has no '$' and is skipped.
  while (start <= text.size()) {
    size_t end = text.find(',', start);
    if (end == std::string::npos) end = text.size();
    const std::string item = text.substr(start, end - start);
    const size_t dollar = item.find('$');
    if (dollar != std::string::npos) {
      const std::string device = item.substr(0, std::min<size_t>(dollar, kOrgPartMax));
      const std::string coding = item.substr(dollar + 1, kOrgPartMax);
      tree.RemoveDepChild(coding.c_str(), kDeviceChild, device.c_str());
      tree.RemoveDevice(device.c_str());
    }
    start = end + 1;
  }
}

}  // namespace VPSdk
