#pragma once
// The shared bases of the client core's message bodies, and the owned buffer
// several bodies keep.
//
// Each message type has one body class (VPSDKCatalogue.def maps types to
// classes; the factory builds them). The bodies are split by family, one
// header each in this folder; a unit includes the families it reads or
// fills, and headers that only pass bodies around forward-declare them. A
// family's plain-data bodies are rows of the .def table beside its header
// (the forms of BodyFields.h); the header writes out only the bodies with
// behaviour. The bodies without fields of their own are one line each in
// VPSDKPlainBodies.def (PlainBodies.h declares them).
//
// Conventions: text[N] fields are char arrays filled with BoundedCopy (at
// most N - 1 characters, always terminated); owned buffers are released by
// the body's destructor; fields not given a default start zero or empty.
// Bodies are plain data with public fields, filled by one party at a time.
#include <cstddef>
#include <cstdint>
#include <memory>

#include <json/json.h>

#include "platform/client/core/VPSDKDefs.h"
#include "platform/client/core/VPSDKMessage.h"
#include "platform/client/core/bodies/BodyFields.h"

namespace VPSdk {

// The record of a traffic notice that carries long texts (traffic alarms,
// wanted-vehicle alarms, area speed reports): room for each one's fields,
// seven texts of 1,024 characters the largest part.
constexpr size_t kTrafficTextRecordLen = 12 * 1024;

// An owned byte buffer: one byte longer than its data and NUL-terminated.
struct OwnedBuffer {
  std::unique_ptr<char[]> data;
  int32_t length = 0;
  // Copies length bytes and a terminating zero; nothing for null or length < 0.
  void Assign(const void* bytes, int32_t length);
  // Copies at most length characters of a text up to its first NUL into a
  // buffer of length + 1 bytes.
  void AssignText(const char* text, int32_t length);
  const char* c_str() const { return data ? data.get() : ""; }
  // The bytes of a caller's stated length that a request may carry: never
  // past what the buffer holds (a length of its own the caller may set
  // apart), none for a negative one.
  int32_t Held(int64_t stated) const {
    const int64_t held = data ? length : 0;
    return static_cast<int32_t>(stated < 0 ? 0 : (stated < held ? stated : held));
  }
};

// ---- Shared bases -------------------------------------------------------

// The general JSON transport (type 3) and the base of every JSON-carrying
// body. Module kind: the module the JSON goes to; transfer kind: 0 request,
// 1 response, 2 notice.
class GeneralJsonTransportMsg : public VPSDKCBMessage {
 public:
  int32_t m_mdlType = -1;
  int32_t m_transferType = -1;
  Json::Value m_jsonReq;
  Json::Value m_jsonResp;
  char m_serverId[kServerIdLen] = {};  // written by the server manager
};

// Device-management requests addressed by channel (or device) id.
class ServerBaseMsg : public GeneralJsonTransportMsg {
 public:
  char m_channelId[kChannelIdLen] = {};
  char m_deviceId[kDeviceIdLen] = {};
};

// The PTZ requests that report who holds the PTZ lock: the device-management
// module fills these from a refusal (status 524) and from every lock reply.
class PtzLockUserInfoMsg : public ServerBaseMsg {
 public:
  char m_lockUserName[64] = {};
  int32_t m_lockUserLevel = 0;
  uint8_t m_locked = 0;
};

// Session notices (82, 83); the callback category follows the media type.
class SessionNotfiyMsg : public VPSDKCBMessage {
 public:
  int32_t m_session = 0;
  int32_t m_mediaType = 0;  // 1 real-time, 2 playback, 3/6 talk, 4 bay pictures
};

class HDServerBaseMsg : public VPSDKCBMessage {
 public:
  char m_area[32] = {};
  char m_deviceId[256] = {};
  char m_serverId[kServerIdLen] = {};
};

class IntelligentBaseMsg : public VPSDKCBMessage {
 public:
  char m_channelId[kChannelIdLen] = {};
  char m_serverId[kServerIdLen] = {};
};

class PesBaseMsg : public VPSDKCBMessage {
 public:
  char m_channelId[kChannelIdLen] = {};
};

class MServerBaseMsg : public VPSDKCBMessage {
 public:
  char m_serverId[kServerIdLen] = {};
  char m_cameraId[kChannelIdLen] = {};
};

class GBTBaseMsg : public VPSDKCBMessage {
 public:
  char m_reserved[64] = {};
  char m_serverId[kServerIdLen] = {};
  char m_deviceId[kDeviceIdLen] = {};
};

class PrisonBaseMsg : public GeneralJsonTransportMsg {
 public:
  char m_cameraId[kChannelIdLen] = {};
};

class AlarmBusinessBaseMsg : public VPSDKCBMessage {
 public:
  char m_serverId[kServerIdLen] = {};
  char m_cameraId[kChannelIdLen] = {};
};

// Face and intelligent-alarm requests: the server manager writes the server
// id and the device id of the channel's device.
class FaceBaseMsg : public VPSDKCBMessage {
 public:
  char m_serverId[kServerIdLen] = {};
  char m_channelId[kChannelIdLen] = {};
  char m_deviceId[kDeviceIdLen] = {};
};

}  // namespace VPSdk
