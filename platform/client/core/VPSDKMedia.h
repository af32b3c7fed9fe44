#pragma once
// What the facades, the bodies and the media transit share about a media
// stream: the caller's media callback, the media types, the status a media
// session can be put in, and the transit's direct interface for that status.
//
// `IRealSessionControl` is what the real-time facade reaches directly on the
// transit module (besides posting messages to it): the transit module
// derives from `VPSDKModule` and from this interface; the facade finds it on
// the entity's transit module with a dynamic_cast. Calls come from the
// facade's caller threads; the transit keeps its table and each session's
// status under their own mutexes.
#include <cstdint>

namespace VPSdk {

// The caller's media callback: (session id, media type, camera id, param,
// data, length, user data); param is the stream type for real-time video and
// 0 otherwise. It runs on a receiver thread with the session's mutex held;
// its result is not used.
using VPSDKMediaCallback = int (*)(int32_t sessionId, int32_t mediaType, const char* cameraId, int32_t param,
                                   const uint8_t* data, int32_t length, void* userData);

enum MediaType : int32_t {
  VPSDK_MEDIA_TYPE_REAL = 1,
  VPSDK_MEDIA_TYPE_PLAYBACK = 2,
  VPSDK_MEDIA_TYPE_TALK = 3,
  VPSDK_MEDIA_TYPE_BAY_PIC = 4,
  VPSDK_MEDIA_TYPE_CALL = 5,
  VPSDK_MEDIA_TYPE_BROADCAST = 6,
};

// A session that is closing delivers nothing more; a paused one keeps its
// stream but does not start PLAY.
enum MediaSessionStatus : int32_t {
  MEDIA_SESS_STATUS_ACTIVE = 0,
  MEDIA_SESS_STATUS_PAUSED = 1,
  MEDIA_SESS_STATUS_CLOSING = 2,
};

class VPSDKModule;

// The audio user parameter: a one-word record the caller of the talk
// facade's GetAudioSendFunc owns; the facade writes the transit module's
// address into it, and the caller passes it back with every send.
struct tagAudioUserParam {
  VPSDKModule* transit = nullptr;  // not owned; null makes every send a no-op
};

// Sends captured talk audio: (data, length, the caller's audio user
// parameter). 0 sent or nothing to send; -1 a talk's connection is missing
// or down. Called from the application's capture thread.
using VPSDKAudioSendFunc = int32_t (*)(const uint8_t* data, int32_t length, tagAudioUserParam* param);

// What the talk and playback facades reach directly on the transit module:
// the status of a talk, broadcast or playback session, set under the
// session's mutex before the matching message is posted, and the transit's
// audio send function. Calls come from the facades' caller threads.
class IMediaSessionControl {
 public:
  virtual ~IMediaSessionControl() = default;
  // false (nothing changed) when the table of the media type has no such session.
  virtual bool SetMediaSessionStatus(int32_t mediaType, int32_t sessionId, int32_t status) = 0;
  virtual VPSDKAudioSendFunc AudioSendFunc() const = 0;
};

class IRealSessionControl {
 public:
  virtual ~IRealSessionControl() = default;
  // Sets the status of the real-time session with that id under the
  // session's mutex, so that no media block is being delivered once it
  // returns; false (nothing changed) when the table has no such session.
  virtual bool SetRealSessionStatus(int32_t sessionId, int32_t status) = 0;
};

}  // namespace VPSdk
