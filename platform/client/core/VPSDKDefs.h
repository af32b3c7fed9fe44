#pragma once
// Numbers the whole client core shares: module kinds, interface numbers,
// callback categories, the answer codes the core itself produces, and the
// bounded text copy every body field is filled with.
//
// Two numberings of servers meet in the core and must not be mixed up: the
// platform's server types (server lists, device-server queries) and the
// module kinds below. 4 is DMS as a server type but ADS as a module kind.
#include <cstdint>

namespace VPSdk {

// Lengths of the id and address texts in bodies and records (with their NUL).
constexpr int kServerIdLen = 32;
constexpr int kChannelIdLen = 64;
constexpr int kDeviceIdLen = 64;
constexpr int kAddressLen = 46;

// Module kinds (the value each module's constructor passes).
enum VPSDKModuleKind : int32_t {
  VPSDK_MDL_UNKNOW = -1,
  VPSDK_MODULE_KIND_MSG_CALLBACK = 0,
  VPSDK_MODULE_KIND_CMS = 1,
  VPSDK_MODULE_KIND_PCS = 2,
  VPSDK_MODULE_KIND_DMS = 3,
  VPSDK_MODULE_KIND_ADS = 4,
  VPSDK_MODULE_KIND_TRANSIT = 5,
  VPSDK_MODULE_KIND_RTSP = 6,
  VPSDK_MODULE_KIND_PES = 8,
  VPSDK_MODULE_KIND_SERVER_MGR = 9,
  VPSDK_MODULE_KIND_EXTRA = 10,
  VPSDK_MODULE_KIND_CMS_SNVD = 11,
  VPSDK_MODULE_KIND_SCS = 12,
  VPSDK_MDL_COUNT = 13,
};

// Platform server types, as server lists and device-server queries name them.
enum VPSDKServerType : int32_t {
  VPSDK_SERVER_TYPE_DMS = 4,
  VPSDK_SERVER_TYPE_PES = 11,
  VPSDK_SERVER_TYPE_PCS = 12,
  VPSDK_SERVER_TYPE_PTS = 13,
  VPSDK_SERVER_TYPE_ADS = 16,
  VPSDK_SERVER_TYPE_SCS = 28,
  VPSDK_SERVER_TYPE_MGW = 103,
};

// Interface numbers of the facades.
enum VPSDKInterface : int32_t {
  VPSDK_INTERFACE_GENERAL = 1,
  VPSDK_INTERFACE_REAL = 2,
  VPSDK_INTERFACE_PTZ = 3,
  VPSDK_INTERFACE_PLAYBACK = 4,
  VPSDK_INTERFACE_TALK = 5,
  VPSDK_INTERFACE_INTELLIGENT = 6,
  VPSDK_INTERFACE_ALARM = 7,
  VPSDK_INTERFACE_BAY = 8,
  VPSDK_INTERFACE_TVWALL = 9,
  VPSDK_INTERFACE_EXTRA_M = 10,
  VPSDK_INTERFACE_PEC = 11,
  VPSDK_INTERFACE_GBT28181 = 12,
  VPSDK_INTERFACE_SERVER_INFO = 13,
  VPSDK_INTERFACE_SNVD = 14,
  VPSDK_INTERFACE_PRISON = 15,
  VPSDK_INTERFACE_EXTRA_A = 16,
  VPSDK_INTERFACE_ALARM_BUSINESS = 17,
  VPSDK_INTERFACE_IVSPC_STAT = 19,
  // Accepted by the callback module for the three bands of their names; no
  // facade returns them.
  VPSDK_INTERFACE_RANGE_900 = 31,
  VPSDK_INTERFACE_RANGE_750 = 32,
  VPSDK_INTERFACE_RANGE_760 = 33,
  VPSDK_INTERFACE_CALL = 50,
};

// Callback categories of the callback module.
enum VPSDKCallbackCategory : int32_t {
  VPSDK_CALLBACK_NONE = -1,
  VPSDK_CALLBACK_GENERAL = 0,
  VPSDK_CALLBACK_REAL = 1,
  VPSDK_CALLBACK_TALK = 2,
  VPSDK_CALLBACK_PTZ = 3,
  VPSDK_CALLBACK_PLAYBACK = 4,
  VPSDK_CALLBACK_ALARM = 5,
  VPSDK_CALLBACK_INTELLIGENT = 6,
  VPSDK_CALLBACK_TVWALL = 7,
  VPSDK_CALLBACK_BAY = 8,
  VPSDK_CALLBACK_RANGE_900 = 9,
  VPSDK_CALLBACK_RANGE_750 = 10,
  VPSDK_CALLBACK_RANGE_760 = 11,
  VPSDK_CALLBACK_EXTRA_M = 12,
  VPSDK_CALLBACK_PEC = 13,
  VPSDK_CALLBACK_GBT28181 = 14,
  VPSDK_CALLBACK_SERVER_INFO = 15,
  VPSDK_CALLBACK_SNVD = 16,
  VPSDK_CALLBACK_PRISON = 17,
  VPSDK_CALLBACK_EXTRA_A = 18,
  VPSDK_CALLBACK_ALARM_BUSINESS = 19,
  VPSDK_CALLBACK_IVSPC_STAT = 21,
  VPSDK_CALLBACK_CALL = 23,
  VPSDK_CALLBACK_COUNT = 24,
};

// Body kinds.
enum VPSDKMsgKind : int32_t { VPSDK_MSG_REQUEST = 0, VPSDK_MSG_RESPONSE = 1, VPSDK_MSG_NOTIFY = 2 };

// Answer codes (retVal) the core itself gives.
enum VPSDKRetCode : int32_t {
  VPSDK_RET_OK = 0,
  VPSDK_RET_ENCODE_FAILED = 1,
  VPSDK_RET_NOT_SENT = 2,
  VPSDK_RET_CONNECT_FAILED = 3,
  VPSDK_RET_ALREADY_LOGGED_IN = 4,
  VPSDK_RET_NOT_LOGGED_IN = 5,
  VPSDK_RET_NO_RIGHT = 7,
  VPSDK_RET_NOT_IN_TREE = 9,
  VPSDK_RET_NO_DMS_MODULE = 19,
  VPSDK_RET_NO_ADS_MODULE = 20,
  VPSDK_RET_EMPTY_CHANNEL = 48,
  VPSDK_RET_NULL_MESSAGE = 49,
  VPSDK_RET_UNKNOWN_TYPE = 50,
  VPSDK_RET_BAD_REPLY = 51,
  VPSDK_RET_NO_REQUEST = 52,
  VPSDK_RET_NO_MODULE = 53,
  VPSDK_RET_RESOLVE_FAILED = 59,
  // The request went out and its connection closed (or its module stopped)
  // before the answer came: the server may or may not have carried it out,
  // and no answer will come. A query's data did not arrive.
  VPSDK_RET_CONNECTION_CLOSED = 60,
  // The answer of the modules this client carries only as stand-ins (PCS,
  // PES, SCS, extra features, TV wall, SNVD): the type is not served here.
  VPSDK_RET_NOT_SUPPORTED = VPSDK_RET_UNKNOWN_TYPE,
};

// The kit's bounded text copy: at most size - 1 characters of a
// NUL-terminated source, always terminated; nothing for a null destination
// or source or a size below 1. Returns the number of characters copied.
int BoundedCopy(char* destination, int size, const char* source);

template <int N>
inline int BoundedCopy(char (&destination)[N], const char* source) {
  return BoundedCopy(destination, N, source);
}

}  // namespace VPSdk
