#include "platform/client/core/MsgCallbackModule.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/client/core/bodies/GeneralBodies.h"
#include "platform/client/core/bodies/PtzBodies.h"
#include "platform/client/core/bodies/TalkBodies.h"
#include "platform/client/core/VPSDKCmd.h"
#include "platform/client/core/VPSDKEntity.h"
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
    {1, 0},   {2, 1},   {3, 3},   {4, 4},   {5, 2},   {6, 6},   {7, 5},   {8, 8},   {9, 7},    {10, 12}, {11, 13},
    {12, 14}, {13, 15}, {14, 16}, {15, 17}, {16, 18}, {17, 19}, {19, 21}, {31, 9}, {32, 10}, {33, 11}, {50, 23},
};

struct TypeRange {
  int32_t first;
  int32_t last;
  int32_t category;
};
// Body types and their categories (82 and 83 go by media type).
constexpr TypeRange kTypeCategories[] = {
    {2, 79, 0},        {102, 199, 1},     {202, 299, 3},     {302, 399, 4},     {402, 449, 2},
    {452, 499, 5},     {502, 549, 6},     {552, 599, 13},    {602, 649, 7},     {701, 749, 8},
    {752, 759, 10},    {762, 769, 11},    {901, 999, 9},     {1002, 1099, 12},  {1102, 1199, 14},
    {1202, 1299, 15},  {1302, 1399, 16},  {1402, 1499, 17},  {1502, 1599, 18},  {1602, 1699, 19},
    {1702, 1799, 5},   {1902, 1903, 21},  {3002, 3099, 23},
};

int32_t CategoryOfMediaType(int32_t mediaType) {
  switch (mediaType) {
    case 1:
      return VPSDK_CALLBACK_REAL;
    case 2:
      return VPSDK_CALLBACK_PLAYBACK;
    case 3:
    case 6:
      return VPSDK_CALLBACK_TALK;
    case 4:
      return VPSDK_CALLBACK_BAY;
    default:
      return VPSDK_CALLBACK_NONE;
  }
}

}  // namespace

MsgCallbackModule::MsgCallbackModule(VPSDKEntityImpl* entity) : VPSDKModule(VPSDK_MODULE_KIND_MSG_CALLBACK, entity, 0) {
  SetName("msgCallBack");
}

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
  if (type == VPSDK_CMD_VIDEO_RECEIVE_FIRST_DATA || type == VPSDK_CMD_VIDEO_RTSP_DISCONNECT) {
    auto* notice = dynamic_cast<const SessionNotfiyMsg*>(body);
    return notice ? CategoryOfMediaType(notice->m_mediaType) : VPSDK_CALLBACK_NONE;
  }
  for (const TypeRange& r : kTypeCategories) {
    if (type >= r.first && type <= r.last) return r.category;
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
  dsl::DAutoLock<dsl::DMutex> lock(m_locks[category]);
  auto& list = m_callbacks[category];
  auto it = std::find(list.begin(), list.end(), CallbackInfo{callback, user});
  if (it == list.end()) return -1;
  list.erase(it);
  return 0;
}

int32_t MsgCallbackModule::DealWithOneMsg(VPSDKMessage* msg) {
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
    const std::vector<CallbackInfo> snapshot = m_callbacks[category];
    for (const CallbackInfo& info : snapshot) {
      const auto& live = m_callbacks[category];
      if (std::find(live.begin(), live.end(), info) == live.end()) continue;
      info.callback(0, body, info.user);
    }
  }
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
