// The reading table's domain is the modules' own lists of what they send:
// every request type a module routes to an operation is asked of its server,
// and the reply is either a row of the reading table (read by the rule, its
// unreadable bodies answered 51) or on the short list of replies that hand
// the caller nothing but their answer, each with its reason. A type that is
// neither fails by name, so a new route cannot be left out of the table.
// An entry for a type no route sends fails as stale.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/client/ads/ADSClientMdl.h"
#include "platform/client/ads/tests/ReplyReadingTable.h"
#include "platform/client/cms/CMSClientMdl.h"
#include "platform/client/cms/CMSFamilyRequests.h"
#include "platform/client/core/VPSDKCatalogue.def"
#include "platform/client/dms/DMSClientMdl.h"
#include "platform/client/dms/PESClientMdl.h"

namespace VPSdk::server_test {
namespace {

// The constant's name of each message type.
const std::map<int32_t, std::string>& TypeNames() {
#define VT_TYPE_NAME(type, constant, ...) {type, #constant},
  static const std::map<int32_t, std::string> names = {VPSDK_MESSAGE_CATALOGUE(VT_TYPE_NAME)};
#undef VT_TYPE_NAME
  return names;
}
std::string NameOf(int32_t type) {
  auto name = TypeNames().find(type);
  return name == TypeNames().end() ? "type " + std::to_string(type) : name->second;
}

// A request whose reply hands the caller nothing but its answer (0, or the
// refusal the status names), and why.
struct Silent {
  int32_t type;
  std::string reason;
};

// One module: the types it sends on, from its own routes; the table's rows
// for its server; and the replies that hand nothing.
struct Sender {
  const char* module;
  std::vector<int32_t> types;
  std::vector<ReplyClass> rows;
  std::vector<Silent> silent;
};

constexpr const char* kAnswerOnly = "the reply's answer is the caller's result: 0, or the refusal its status names";

Sender Central() {
  Sender sender{"the central module", CMSClientMdl::ServedRequestTypes(), CentralRows()};
  // A family row without a reply step hands nothing: the table says so itself.
  for (const CMSFamilyRequests::Served& s : CMSFamilyRequests::ServedTypes()) {
    if (!s.readsReply) sender.silent.push_back({s.type, std::string(s.operation) + ": its row has no reply step"});
  }
  // Family rows whose reply step takes nothing from the reply.
  sender.silent.push_back({VPSDK_CMD_SAVE_BURN_PARAM, "CU_DiskRecordParam: a save's reply is not read, " +
                                                          std::string(kAnswerOnly)});
  sender.silent.push_back({VPSDK_CMD_ADD_TRIAL_TAG, "CU_P_OperateRecordTag: an add is only marked answered, " +
                                                        std::string(kAnswerOnly)});
  // The module's own requests and the data table's whose successful reply is
  // answered 0 by a step that takes nothing from it (the refusal its status
  // names otherwise), and the two that ask nothing of the server.
  for (int32_t type : {VPSDK_CMD_LOGOUT, VPSDK_CMD_SAVE_OWNER_FILE, VPSDK_CMD_SAVE_OPT_LOG, VPSDK_CMD_SAVE_M_CALI_INFO,
                       VPSDK_CMD_SHARE_VIDEO, VPSDK_CMD_CHANGE_USER_PSW, VPSDK_CMD_CHANGE_USER_PWD, VPSDK_CMD_SLEEP,
                       VPSDK_CMD_SAVE_SLEEP, VPSDK_CMD_DIR_SEARCH, VPSDK_CMD_SET_POLICE_STATUS,
                       VPSDK_CMD_SAVE_ROUTING_FILE, VPSDK_CMD_SAVE_UPLOAD_FILE_INFO, VPSDK_CMD_LOCK_VIDEO,
                       VPSDK_CMD_VIDEO_RECORD, VPSDK_CMD_CLOSE_STREAM_URL, VPSDK_CMD_PTZ_SAVE_CRUISE,
                       VPSDK_CMD_PTZ_LOCK_CAMERA, VPSDK_CMD_DELETE_RECORD, VPSDK_CMD_CLOSE_PB_BY_TIME_URL,
                       VPSDK_CMD_SAVE_TALK_FILE_INFO, VPSDK_CMD_STOP_BROADCAST, VPSDK_CMD_DECORDER_DEVICE_REBOOT}) {
    sender.silent.push_back({type, kAnswerOnly});
  }
  sender.silent.push_back({VPSDK_CMD_FTP_SERVER_INFO, "answered 0: the configuration comes as the platform's pushed "
                                                      "notices, the reply only acknowledges the query"});
  sender.silent.push_back({VPSDK_CMD_SET_SYNC_TIME, "asks nothing of the server: a setting of the client's own"});
  sender.silent.push_back({VPSDK_CMD_GET_SERVER_INFO, "asks nothing of the server: answered from the lists read"});
  return sender;
}

Sender DeviceManagement() {
  Sender sender{"the device-management module", DMSClientMdl::ServedRequestTypes(), DeviceManagementRows()};
  // Their operations' successful replies are answered 0: by a reader that
  // takes nothing from them, or by none in the module.
  for (int32_t type : {VPSDK_CMD_PTZ_SAVE_CRUISE_EX, VPSDK_CMD_REQUEST_ALARM, VPSDK_CMD_INTELLIGENT_MANUAL_TRACK,
                       VPSDK_CMD_STOP_QUERY_PERSON_COUNT, VPSDK_CMD_CONTROL_DEV_BURNER,
                       VPSDK_CMD_SET_BURN_RECORD_FORMAT, VPSDK_CMD_STOP_IVSF_ALARM_QUERY, VPSDK_CMD_STOP_FACE_QUERY,
                       VPSDK_CMD_FOCUSE_CONTROL, VPSDK_CMD_SET_DEVICE_CFG_INFO, VPSDK_CMD_REMOTE_DEVICE_SNAP,
                       VPSDK_CMD_SET_DEV_BURNER_HEADER, VPSDK_CMD_SET_ENCODE_PLAN, VPSDK_CMD_UPLOAD_FILE_BURNED,
                       VPSDK_CMD_OPERATE_FACE_LIB, VPSDK_CMD_SET_DEVICE_OSD_INFO, VPSDK_CMD_SET_DEVICE_OSD_INFO_EX}) {
    sender.silent.push_back({type, kAnswerOnly});
  }
  sender.silent.push_back({VPSDK_CMD_PTZ_CTRL_OUT, "answered 0; its result notice carries the request's channel"});
  sender.silent.push_back({VPSDK_CMD_CONTROL_ALARM_HOST, "answered 0; its notice carries the request, result 0"});
  // The PTZ steering requests: a success is the answer; only a refusal (524)
  // hands the lock holder, and refusals are not read as replies.
  for (int32_t type : {VPSDK_CMD_PTZ_DIRECTION, VPSDK_CMD_PTZ_CAMERA_OPERATION, VPSDK_CMD_PTZ_SIT,
                       VPSDK_CMD_PTZ_OPEN_OPER, VPSDK_CMD_PTZ_PRE_POINT_OPER}) {
    sender.silent.push_back({type, "answered 0 on success; only its refusal hands the lock holder"});
  }
  // Settings and device commands whose reply is the same command, nothing of
  // it kept: the answer is the status.
  for (int32_t type : {VPSDK_CMD_PTZ_TIME_PRE_POINT_OPER, VPSDK_CMD_SET_PRE_POINT_TIME, VPSDK_CMD_PTZ_TIME_TASK_SET,
                       VPSDK_CMD_SET_CHANNEL_VIEW_INFO, VPSDK_CMD_INTELLIGENT_MASTER_SLAVE_TRACK,
                       VPSDK_CMD_INTELLIGENT_FIXED_POINT_TRACK, VPSDK_CMD_CLEAR_DEV_ALARM, VPSDK_CMD_ADJUST_TIME,
                       VPSDK_CMD_START_MANUAL_RECORD, VPSDK_CMD_STOP_MANUAL_RECORD, VPSDK_CMD_DEVICE_RECOVERY,
                       VPSDK_CMD_STOP_RECOVERY, VPSDK_CMD_DEVICE_ALARM_RESET, VPSDK_CMD_DEVICE_REBOOT}) {
    sender.silent.push_back({type, kAnswerOnly});
  }
  // Asked for states that arrive as pushed reports, never in the reply.
  sender.silent.push_back({VPSDK_CMD_PTZ_STATUS_QUERY, "answered 0; the states come as pushed ChnPTZStatusInfo"});
  sender.silent.push_back({VPSDK_CMD_QUERY_NVR_CHNL_STATUS_INFO_EX,
                           "answered when sent on every session; the states come as pushed reports"});
  for (int32_t type : {VPSDK_CMD_QUERY_NVR_CHNL_STATUS_INFO, VPSDK_CMD_QUERY_DEVICE_VIEW_INFO}) {
    sender.silent.push_back({type, "the server manager's copy: answered 0; the states come as pushed reports"});
  }
  // The device-management JSON commands whose document nothing keeps: a
  // document that does not read is answered 51, one that reads 0.
  for (int32_t type : {VPSDK_CMD_VOICE_IMPEL, VPSDK_CMD_DVD_CONTROL, VPSDK_CMD_SET_COMBINED_SCREEN,
                       VPSDK_CMD_SET_MATRIX_SWITCH, VPSDK_CMD_RESET_MATRIX_SWITCH, VPSDK_CMD_VOICE_BROAD_CAST,
                       VPSDK_CMD_SAVE_DEV_ALL_CONFIG_INFO}) {
    sender.silent.push_back({type, "answered 0 when its document reads, 51 otherwise; nothing of it is handed"});
  }
  return sender;
}

Sender Alarm() {
  Sender sender{"the alarm module", ADSClientMdl::ServedRequestTypes(), AlarmRows()};
  for (int32_t type : {VPSDK_CMD_SET_ALARM_ENABLE, VPSDK_CMD_NOTIFY_SCHEME_INVALIDATE, VPSDK_CMD_CONFIRM_ALARM,
                       VPSDK_CMD_REQUEST_ALARM, VPSDK_CMD_ADS_TRANSFER_ALARM, VPSDK_CMD_CLIENT_ALARM_TO_SERVER,
                       VPSDK_CMD_ALARM_PIC_PATH, VPSDK_CMD_SET_ALARM_ACCEPT_CAPACITY, VPSDK_CMD_SEND_APP_ALARM}) {
    sender.silent.push_back({type, kAnswerOnly});
  }
  return sender;
}

Sender PowerEnvironment() {
  Sender sender{"the power-environment module", PESClientMdl::ServedRequestTypes(), PowerEnvironmentRows()};
  for (int32_t type : {VPSDK_CMD_SET_DOOR_CMD, VPSDK_CMD_SET_A_HOST, VPSDK_CMD_POWER_GRID_CONTROL,
                       VPSDK_CMD_MCD_DEV_CONTROL}) {
    sender.silent.push_back({type, kAnswerOnly});
  }
  return sender;
}

TEST(ReplyDomainTest, EveryReplyAModuleAsksForIsReadByTheTableOrHandsNothing) {
  for (const Sender& sender : {Central(), DeviceManagement(), Alarm(), PowerEnvironment()}) {
    SCOPED_TRACE(sender.module);
    EXPECT_FALSE(sender.types.empty()) << "the module's routes are listed";
    std::set<int32_t> rowTypes;
    for (const ReplyClass& row : sender.rows) rowTypes.insert(row.type);
    std::map<int32_t, std::string> silent;
    for (const Silent& s : sender.silent) silent[s.type] = s.reason;
    const std::set<int32_t> sent(sender.types.begin(), sender.types.end());
    for (int32_t type : sent) {
      const int kinds = static_cast<int>(rowTypes.count(type) + silent.count(type));
      EXPECT_EQ(1, kinds) << NameOf(type) << ": either a row of the reading table or a reply that hands nothing ("
                          << kinds << " of them)";
    }
    // An entry for a type no route sends is stale.
    for (int32_t type : rowTypes) EXPECT_TRUE(sent.count(type) != 0) << NameOf(type) << ": a row no route sends";
    for (const auto& [type, reason] : silent) {
      EXPECT_TRUE(sent.count(type) != 0) << NameOf(type) << ": listed as handing nothing, but no route sends it";
    }
  }
}

}  // namespace
}  // namespace VPSdk::server_test
