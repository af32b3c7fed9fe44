#pragma once
// The bands of the message catalogue: each family of message types (general,
// real-time video, PTZ, playback, talk, alarm, ...) owns a range of numbers,
// and the callback module files a body under the category of its band. The
// server manager routes by the narrower bands its families fill (the PTZ
// family ends at VPSDK_CMD_PTZ_POINT_QUERY_EX, the peripheral family runs
// from VPSDK_CMD_GET_SCS_CHN_STATUS to VPSDK_CMD_MCD_DEV_CONTROL). Every range
// the core decides on is named here, so no bound is written twice.
#include <cstdint>

#include "platform/client/core/VPSDKCmd.h"

namespace VPSdk {

struct VPSDKTypeBand {
  int32_t first;
  int32_t last;
  constexpr bool Holds(int32_t type) const { return type >= first && type <= last; }
};

namespace bands {

// Category bounds: the numbers each family may use.
inline constexpr VPSDKTypeBand kGeneral{VPSDK_CMD_SEND_DATA_TO_MDL, 79};
inline constexpr VPSDKTypeBand kReal{VPSDK_CMD_OPEN_VIDEO, 199};
inline constexpr VPSDKTypeBand kPtz{202, 299};
inline constexpr VPSDKTypeBand kPlayback{VPSDK_CMD_QUERY_RECORD, 399};
inline constexpr VPSDKTypeBand kTalk{VPSDK_CMD_START_TALK, 449};
inline constexpr VPSDKTypeBand kAlarm{VPSDK_CMD_GET_SCHEME_LIST, 499};
inline constexpr VPSDKTypeBand kIntelligent{VPSDK_CMD_GET_IVS_RULE, 549};
inline constexpr VPSDKTypeBand kPec{552, 599};
inline constexpr VPSDKTypeBand kTvWall{VPSDK_CMD_GET_TV_WALL_LIST, 649};
inline constexpr VPSDKTypeBand kBay{VPSDK_CMD_PCS_LOGIN, 749};
inline constexpr VPSDKTypeBand kTraffic750{752, 759};
inline constexpr VPSDKTypeBand kTraffic760{762, 769};
inline constexpr VPSDKTypeBand kRange900{901, 999};
inline constexpr VPSDKTypeBand kExtraM{VPSDK_CMD_ASK_FOR_AREA_INFO, 1099};
inline constexpr VPSDKTypeBand kGbt28181{VPSDK_CMD_ADJUST_TIME, 1199};
inline constexpr VPSDKTypeBand kServerInfo{VPSDK_CMD_QUERY_SERVER_LIST, 1299};
inline constexpr VPSDKTypeBand kSnvd{VPSDK_CMD_REGISTER_TO_CMS, 1399};
inline constexpr VPSDKTypeBand kPrison{VPSDK_CMD_SYNC_TIME, 1499};
inline constexpr VPSDKTypeBand kExtraA{VPSDK_CMD_GET_ORG_TREE, 1599};
inline constexpr VPSDKTypeBand kAlarmBusiness{VPSDK_CMD_CHN_ALARM_TYPE_QUERY, 1699};
inline constexpr VPSDKTypeBand kFace{VPSDK_CMD_EXTRACT_FACE_PIC, 1799};
inline constexpr VPSDKTypeBand kIvspcStat{VPSDK_CMD_REPORT_PEOPLE_COUNT, VPSDK_CMD_GET_PEOPLE_COUNT};
inline constexpr VPSDKTypeBand kCall{VPSDK_CMD_SCS_LOGIN, 3099};

// The bands the server manager routes, where the family is narrower than its
// category.
inline constexpr VPSDKTypeBand kPtzRouted{VPSDK_CMD_PTZ_DIRECTION, VPSDK_CMD_PTZ_POINT_QUERY_EX};
// The monitoring devices' control command (560) sits just past the catalogue's
// peripheral types, and the SCS channel-status query (552) just before them;
// both go to the device's power-environment server like them.
inline constexpr VPSDKTypeBand kPecRouted{VPSDK_CMD_GET_SCS_CHN_STATUS, VPSDK_CMD_MCD_DEV_CONTROL};

}  // namespace bands

// A video-alarm query of the alarm-business family that has no body of its
// own in the catalogue; it goes to the alarm server like its neighbours.
inline constexpr int32_t kVideoAlarmQueryWithoutBody = 1622;

}  // namespace VPSdk
