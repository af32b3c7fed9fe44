#pragma once
// The CFL operations the central-management client routes by opcode: the
// replies it waits for and the requests the server pushes. Their rows (opcode
// and wire name) live in platform/protocol/framework/CFL_Operations.def; this
// enum only gives the module's routing tables names instead of numbers.
#include <cstdint>

namespace VPSdk {

enum CmsOperation : int32_t {
  kOpLogin = 41,                // cuLogin
  kOpLogout = 42,               // cuLogout
  kOpHeartbeat = 43,            // cuHeartbeat
  kOpGetFile = 44,              // cuGetFile
  kOpRequestVideo = 45,         // cuRequestVideo
  kOpChangePassword = 46,       // cuChangePassword
  kOpStopVideo = 50,            // cuStopVideo
  kOpFunMessage = 47,           // cuFunMessage
  kOpQueryRecord = 51,          // cuQueryRecord
  kOpStartPlayBack = 52,        // cuStartPlayBack
  kOpStopPlayBack = 53,         // cuStopPlayBack
  kOpQueryPoint = 74,           // cuQueryPoint
  kOpLoadCruise = 76,           // cuLoadCruise
  kOpTimePlay = 84,             // cuStartTimePlayback
  kOpLoadData = 87,             // cuLoadData
  kOpStartTalk = 98,            // cuStartTalk
  kOpSyncTime = 137,            // syncTime
  kOpServerList = 156,          // cuGetServerList
  kOpGetRecordStatus = 157,     // cuGetRecordStatus
  kOpGetDevDms = 174,           // cuGetDevDms
  kOpGetEmapInfo = 355,         // getEmapInfo
  kOpTvWallList = 358,          // getTVWallConfigList
  kOpQueryRecordByAlarmInfo = 359,  // queryRecordByAlarmInfo
  kOpQueryRecordTag = 369,      // queryRecordTag
  kOpOperateRecordTag = 370,    // operateRecordTag
  kOpQueryFtpConfig = 371,      // queryFTPConfig
  kOpTvWallTaskList = 372,      // querytvwalltasklist
  kOpTvWallTaskInfo = 373,      // gettvwalltaskinfo
  kOpDevTree = 2002,            // cuGetDevTree
  kOpOrgTree = 2003,            // cuGetOrgTree
  kOpNotify = 2012,             // notify
  kOpDevTreeEx = 2022,          // cuGetDevTreeEx
  kOpReportServerStatus = 2026, // ReportServerStatus
  kOpNotifyNews = 2058,         // CU_NotifyNewsRequest
  kOpNotifyRelation = 2051,     // CU_NotifyRelation
  kOpCUToCU = 2053,             // CU_CUToCU
  kOpNotifyDomainStatus = 2067, // CU_NotifyDomainStatus
  kOpOption = 2023,             // cuOption
  kOpMCaliInfoNotify = 2044,    // MCaliInfoNotify
  kOpFunShareVideo = 2049,      // funShareVideo
  kOpVideoLock = 2095,          // CU_VideoLock
  kOpShareRtspUrl = 2060,       // ShareRtspUrl
  kOpVideoLockNotify = 2096,    // CU_VideoLockNotify
  kOpQueryPlatformFlow = 2209,  // queryPlatformFlow
  kOpJsonTransport = 2215,      // generalJsonTransport
  kOpSaveTalkRecord = 2217,     // cuSaveTalkeRecord
  kOpQueryTalkRecord = 2218,    // cuQueryTalkRecord
  kOpQueryInformation = 2135,   // VSSTCUQueryInformation
  kOpTrafficMsg = 2119,         // TrafficMsg
  kOpCuTrafficMessage = 2193,   // CFL_CU_TRAFFICMSG
  kOpCuSyncTime = 2090,         // CU_SyncTime
  kOpNotifyInformation = 2141,  // CUNotifyInformation
  kOpVideoWallRecord = 2226,    // cuVideoWallRecord
  kOpQueryPointEx = 2262,       // cuQueryPointEx
};

// cuRequestVideo, cuStartPlayBack and cuStartTalk: their 5521..5999 refusals
// reach the caller with the status.
constexpr bool IsMediaOperation(int32_t operation) {
  return operation == kOpRequestVideo || operation == kOpStartPlayBack || operation == kOpStartTalk;
}

}  // namespace VPSdk
