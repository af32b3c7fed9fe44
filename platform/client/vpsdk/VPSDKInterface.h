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

// ---- Device tree records --------------------------------------------------------

struct VPSDKDepInfo {
  char coding[128];
  char name[256];
};
static_assert(sizeof(VPSDKDepInfo) == 384, "VPSDKDepInfo is a fixed record");

struct VPSDKDepChildCount {
  char coding[128];  // in
  int32_t depCount;  // out
  int32_t devCount;  // out
};
static_assert(sizeof(VPSDKDepChildCount) == 136, "VPSDKDepChildCount is a fixed record");

// Device login texts (user, password) are never filled: a caller that needs
// the device's login asks the platform for it.
struct VPSDKDeviceInfo {
  char id[64];
  char name[256];
  int32_t manufacturer;
  int32_t reserved0;
  char user[64];
  char password[64];
  char ip[48];
  int32_t type;
  int32_t port;
  int32_t reserved1;
  char reserved2[64];
  int32_t reserved3;
  int32_t reserved4;
  int32_t status;
  char deviceCN[64];
  char deviceSN[64];
  int64_t rights;
  char deviceIp[46];
  int32_t devicePort;
  char devMaintainer[64];
  char devMaintainerPh[64];
  char deviceLocation[256];
  char desc[256];
  int32_t encoderChannelCount;
  int32_t alarmInCount;
};
static_assert(sizeof(VPSDKDeviceInfo) == 1432, "VPSDKDeviceInfo is a fixed record");
static_assert(offsetof(VPSDKDeviceInfo, type) == 504 && offsetof(VPSDKDeviceInfo, rights) == 720 &&
                  offsetof(VPSDKDeviceInfo, devicePort) == 776 && offsetof(VPSDKDeviceInfo, alarmInCount) == 1424,
              "VPSDKDeviceInfo field places are fixed");

struct VPSDKDepChildren {
  char coding[128];          // in
  int32_t depCount;          // in: entries of deps; the current sub-department count
  VPSDKDepInfo* deps;        // the caller's array
  int32_t devCount;          // in: entries of devices; the current device count
  VPSDKDeviceInfo* devices;  // the caller's array
};
static_assert(sizeof(VPSDKDepChildren) == 160, "VPSDKDepChildren is a fixed record");

struct VPSDKChannelInfo {
  int32_t cameraType;  // 2, 3 or 4 for the channel's cameraType "2", "3", "4"; otherwise 1
  char id[64];
  char name[256];
  int64_t rights;
  int32_t channelType;
  int32_t status;
  char channelSN[64];
  char latitude[64];
  char longitude[64];
  char multicastIp[46];
  int32_t multicastPort;
};
static_assert(sizeof(VPSDKChannelInfo) == 592, "VPSDKChannelInfo is a fixed record");
static_assert(offsetof(VPSDKChannelInfo, rights) == 328 && offsetof(VPSDKChannelInfo, multicastPort) == 584,
              "VPSDKChannelInfo field places are fixed");

struct VPSDKDevChannels {
  char deviceId[64];          // in
  int32_t count;              // in: capacity of channels; out: entries filled
  VPSDKChannelInfo* channels;  // the caller's array
};
static_assert(sizeof(VPSDKDevChannels) == 80, "VPSDKDevChannels is a fixed record");

// ---- Record query and playback records -----------------------------------------
// Times are seconds since 1970-01-01 UTC.

struct VPSDKRecordQuery {
  char channelId[64];
  int32_t rightFlag;
  int32_t recordSource;
  int32_t recordType;
  int64_t beginTime;
  int64_t endTime;
};
static_assert(sizeof(VPSDKRecordQuery) == 96 && offsetof(VPSDKRecordQuery, beginTime) == 80,
              "VPSDKRecordQuery is a fixed record");

struct VPSDKPlaybackFileInfo {
  char channelId[64];
  int32_t rightFlag;
  int32_t recordSource;
  int32_t fileIndex;  // position in the list kept for the camera
  int64_t beginTime;  // 0: the file's own
  int64_t endTime;    // 0: the file's own
};
static_assert(sizeof(VPSDKPlaybackFileInfo) == 96 && offsetof(VPSDKPlaybackFileInfo, beginTime) == 80,
              "VPSDKPlaybackFileInfo is a fixed record");

struct VPSDKPlaybackTimeInfo {
  char channelId[64];
  int32_t rightFlag;
  int32_t recordSource;
  int32_t recordType;
  int64_t beginTime;
  int64_t endTime;
};
static_assert(sizeof(VPSDKPlaybackTimeInfo) == 96, "VPSDKPlaybackTimeInfo is a fixed record");

struct tagSingleRecordInfo {
  uint32_t nFileIndex;
  uint32_t nFileFlag;
  uint32_t nFileValue;
  uint64_t uBeginTime;
  uint64_t uEndTime;
  uint64_t uFileLength;
};
static_assert(sizeof(tagSingleRecordInfo) == 40 && offsetof(tagSingleRecordInfo, uBeginTime) == 16,
              "tagSingleRecordInfo is a fixed record");

// A slice of the kept list: entries nBegin on, written from the start of
// pSingleRecord (at most nCount of them); nRetCount says how many.
struct tagRecordInfo {
  char szCameraId[64];
  uint32_t nBegin;
  uint32_t nCount;
  uint32_t nRetCount;
  tagSingleRecordInfo* pSingleRecord;
};
static_assert(sizeof(tagRecordInfo) == 88 && offsetof(tagRecordInfo, pSingleRecord) == 80,
              "tagRecordInfo is a fixed record");

// ---- Talk records ----------------------------------------------------------------

struct tagGetTalkStreamInfo {
  char szCameraId[64];
  int32_t nAudioType;
  int32_t nTalkType;
  int32_t nBitsType;
  int32_t nSampleType;
  int32_t nTransType;
};
static_assert(sizeof(tagGetTalkStreamInfo) == 84, "tagGetTalkStreamInfo is a fixed record");

// ---- PTZ records -----------------------------------------------------------------

struct VPSDKPtzInfo {
  char channelId[64];
  int32_t command;  // a direction code, or a lens operation 0 to 5
  int32_t step;     // one byte of it is sent
  uint8_t stop;     // non-zero stops the movement
};
static_assert(sizeof(VPSDKPtzInfo) == 76 && offsetof(VPSDKPtzInfo, stop) == 72, "VPSDKPtzInfo is a fixed record");

// ---- Alarm subscription records ------------------------------------------------------

struct tagAlarmSingleEnableInfo {
  char szSourceId[64];  // the alarm source (device)
  int32_t nChannel;     // negative: none
  int32_t nInput;       // negative: none
  int32_t nAlarmType;
};
static_assert(sizeof(tagAlarmSingleEnableInfo) == 76, "tagAlarmSingleEnableInfo is a fixed record");

struct tagAlarmEnableInfo {
  uint32_t count;
  tagAlarmSingleEnableInfo* items;
};
static_assert(sizeof(tagAlarmEnableInfo) == 16, "tagAlarmEnableInfo is a fixed record");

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
// A stream that was open dropped (its media session ended: result 70); the
// sequence is the one its start answered. On the handle's event thread.
using VPSDKStreamDropCallback = void (*)(int handle, int sequence, void* user);
// A running talk ended in the client core without a stop of the caller's:
// its media connection dropped, its media server failed, or the platform
// reported the talk failed. The sequence is the one its start answered; the
// talk's audio has stopped both ways. On the handle's event thread.
using VPSDKTalkEndCallback = void (*)(int handle, int sequence, void* user);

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
int VPSDK_SetStreamDropCallback(int handle, VPSDKStreamDropCallback callback, void* user);
int VPSDK_SetTalkParamCallback(int handle, VPSDKTalkParamCallback callback, void* user);
int VPSDK_SetTalkEndCallback(int handle, VPSDKTalkEndCallback callback, void* user);
int VPSDK_StartRealStream(int handle, int* outSeq, const VPSDKRealInfo* info, VPSDKMediaDataCallback callback,
                          void* user, int timeoutMs);
int VPSDK_CloseRealStream(int handle, int seq, int timeoutMs);

// Device tree: LoadGroupInfo asks the platform for the tree and waits; the
// others read the tree already loaded and never wait.
int VPSDK_LoadGroupInfo(int handle, int* outXmlLength, int timeoutMs);
// Copies exactly length bytes (no terminator); timeoutMs is not used.
int VPSDK_GetGroupXml(int handle, char* buffer, int length, int timeoutMs);
int VPSDK_GetRootDepInfo(int handle, VPSDKDepInfo* out);
int VPSDK_GetDepChildCount(int handle, VPSDKDepChildCount* io);
int VPSDK_GetDepChildren(int handle, VPSDKDepChildren* io);
int VPSDK_GetDeviceChannels(int handle, VPSDKDevChannels* io);

// Record query and playback. A query keeps the camera's file list (all of
// it, up to 5,000 files, however many replies the platform splits it into).
int VPSDK_QueryRecord(int handle, const VPSDKRecordQuery* query, int* outCount, int timeoutMs);
int VPSDK_GetRecordInfo(int handle, tagRecordInfo* io);
int VPSDK_StartPlaybackByFile(int handle, int* outSeq, const VPSDKPlaybackFileInfo* info,
                              VPSDKMediaDataCallback callback, void* user, int timeoutMs);
int VPSDK_StartPlaybackByTime(int handle, int* outSeq, const VPSDKPlaybackTimeInfo* info,
                              VPSDKMediaDataCallback callback, void* user, int timeoutMs);
int VPSDK_PausePlayback(int handle, int seq, int timeoutMs);
int VPSDK_ResumePlayback(int handle, int seq, int timeoutMs);
int VPSDK_StopPlayback(int handle, int seq, int timeoutMs);

// Talk. The send function handed out is called as
// int send(const uint8_t* data, int length, void* userParam) with the user
// parameter handed out beside it; both stay valid for the handle's life, and
// once no talk of the handle runs, a send does nothing.
int VPSDK_StartTalk(int handle, int* outSeq, const tagGetTalkStreamInfo* param, VPSDKMediaDataCallback callback,
                    void* user, int timeoutMs);
int VPSDK_StopTalk(int handle, int seq, int timeoutMs);
int VPSDK_GetTalkSendFunc(int handle, void** outSendFunc, void** outUserParam);

// PTZ: move a camera, or drive its lens (operations 0 to 5: zoom, focus and
// iris, each in and out).
int VPSDK_PtzDirection(int handle, const VPSDKPtzInfo* info, int timeoutMs);
int VPSDK_PtzCameraOperation(int handle, const VPSDKPtzInfo* info, int timeoutMs);

// Alarm subscription. Enabling adds the items and one all-day period to the
// handle's kept scheme and sends the whole scheme (items of earlier calls,
// failed ones too, go again); disabling forgets the scheme and tells the
// platform even when nothing was subscribed.
int VPSDK_EnableAlarm(int handle, const tagAlarmEnableInfo* info, int timeoutMs);
int VPSDK_DisableAlarm(int handle, int timeoutMs);
