#pragma once
// The video-platform client's flat function interface: result codes, the
// fixed records a caller fills, the callback types, and the `VPSDK_`
// functions of the live-view road. Every function returns an int32 result
// code and throws nothing; records belong to the caller, are zero-filled by
// it and hold NUL-terminated texts in fixed arrays.
//
// A handle names one client instance (`CPDLLVpsdk`). Create it once, set the
// callbacks, log in, open and close streams, log out, destroy it. Any thread
// may call any function; a function that waits for a reply must not be
// called from inside one of this interface's callbacks (it answers
// VPSDK_RET_SEND_FAILED at once there).
#include <cstddef>
#include <cstdint>

#include "platform/client/core/PlatformConfig.h"

// ---- Result codes -----------------------------------------------------------

enum VPSDKResult : int32_t {
  VPSDK_RET_SUCCESS = 0,
  VPSDK_RET_INVALID_CREATE_TYPE = 1001,
  VPSDK_RET_INIT_FAILED = 1005,
  VPSDK_RET_UNINIT_FAILED = 1006,
  VPSDK_RET_NOT_READY = 1007,
  VPSDK_RET_INVALID_HANDLE = 1008,
  VPSDK_RET_INVALID_PARAM = 1009,
  VPSDK_RET_TIMEOUT = 1010,
  VPSDK_RET_SEND_FAILED = 1011,
  VPSDK_RET_LENGTH_MISMATCH = 1012,
  VPSDK_RET_NO_DATA = 1013,
  VPSDK_RET_NOT_FOUND = 1014,
  VPSDK_RET_BUILD_XML_FAILED = 1015,
  VPSDK_RET_NO_GROUP_DATA = 1019,
  VPSDK_RET_COUNT_MISMATCH = 1020,
};

// The one client type VPSDK_Create accepts.
constexpr int32_t kVPSDKClientType = 1;
// Time-outs are milliseconds; this one waits without limit.
constexpr int32_t kVPSDKWaitForever = -1;

// ---- Records ----------------------------------------------------------------

struct tagLoginInfo {
  char szIp[46];
  uint32_t nPort;
  char szUsername[64];
  char szPassword[64];
  int32_t nProtocol;  // 1 keeps the tree merge option, anything else turns it off
  uint32_t iType;
  char szPhone[46];
  char szIMEINo[46];
  char szPhonetype[46];
  char szPhoneMac[46];
};
static_assert(sizeof(tagLoginInfo) == 372, "tagLoginInfo is a fixed record");
static_assert(offsetof(tagLoginInfo, nPort) == 48 && offsetof(tagLoginInfo, nProtocol) == 180 &&
                  offsetof(tagLoginInfo, szPhoneMac) == 326,
              "tagLoginInfo field places are fixed");

struct VPSDKRealInfo {
  char channelId[64];
  int32_t rightFlag;
  int32_t streamType;
  int32_t mediaType;
  int32_t transType;
};
static_assert(sizeof(VPSDKRealInfo) == 80, "VPSDKRealInfo is a fixed record");

// One published camera entry: eleven texts.
struct VPSDKIssueEntry {
  char statName[256];
  char useClass[256];
  char content[256];
  char issueName[256];
  char deviceId[256];
  char beginTime[256];
  char endTime[256];
  char workCompany[256];
  char linkMan[256];
  char linkMethod[256];
  char allowJob[256];
};
static_assert(sizeof(VPSDKIssueEntry) == 2816, "an issue entry is eleven texts of 256");

struct VPSDKIssueInfo {
  static constexpr int kMaxEntries = 1024;
  VPSDKIssueEntry entries[kMaxEntries];
  int32_t count;
};
static_assert(sizeof(VPSDKIssueInfo) == 1024 * 2816 + 4, "VPSDKIssueInfo is a fixed record");

// ---- Callbacks --------------------------------------------------------------

// One block of a stream: called on the client core's media thread with the
// stream's callback lock held. The return value is ignored.
using VPSDKMediaDataCallback = int (*)(int handle, int sequence, int mediaType, const char* nodeId, int paramVal,
                                       char* data, int dataLen, void* user);
// The published camera list; list is valid only during the call.
using VPSDKIssueCallback = void (*)(int handle, VPSDKIssueInfo* list, void* user);
using VPSDKTalkParamCallback = void (*)(int handle, int talkType, int audioType, int audioBit, int sampleRate,
                                        int transMode, void* user);
// An alarm report; texts and buffers are valid only during the call.
using VPSDKAlarmCallback = void (*)(int handle, const char* further, int afterTime, const char* sourceId,
                                    const char* firstName, const char* secondName, const char* shortText,
                                    const char* description, int first, int second, int afterShortText,
                                    int64_t time, const void* buffer1, int length1, const void* buffer2,
                                    int length2, void* user);
// 1 after a login nobody waited for, 2 after the central-management
// connection closed.
using VPSDKConnectStatusCallback = void (*)(int handle, int status, void* user);

// ---- Functions --------------------------------------------------------------

int VPSDK_Create(int type, int* outHandle);
// The same with the client's limits and switches (the application fills them
// from its settings).
int VPSDK_Create(int type, int* outHandle, const VPSdk::PlatformConfig& config);
int VPSDK_Destroy(int handle);
int VPSDK_Login(int handle, const tagLoginInfo* info, int timeoutMs);
int VPSDK_Logout(int handle, int timeoutMs);
int VPSDK_SetIssueCallback(int handle, VPSDKIssueCallback callback, void* user);
int VPSDK_SetAlarmCallback(int handle, VPSDKAlarmCallback callback, void* user);
int VPSDK_SetTalkParamCallback(int handle, VPSDKTalkParamCallback callback, void* user);
int VPSDK_StartRealStream(int handle, int* outSeq, const VPSDKRealInfo* info, VPSDKMediaDataCallback callback,
                          void* user, int timeoutMs);
int VPSDK_CloseRealStream(int handle, int seq, int timeoutMs);
