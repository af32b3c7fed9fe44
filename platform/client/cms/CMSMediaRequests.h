#pragma once
// `CMSMediaRequests`: the requests of the central-management client that
// allocate and release media streams. The transit module asks for a live
// stream (`cuRequestVideo`) before it opens its RTSP session, learns the
// media server's RTSP address, the token the RTSP requests must carry and
// the platform session by which it later stops the stream (`cuStopVideo`).
// The real-time facade's video lock (`CU_VideoLock`) and video-wall
// recording (`cuVideoWallRecord`) and the PTZ lock (`cuPtzArrange`) pass here too, the talks with a device or
// a camera's channel (`cuStartTalk`, `cuStopTalk`) and their recordings
// (`cuSaveTalkeRecord`, `cuQueryTalkRecord`), the broadcasts (the caller's
// JSON documents through `generalJsonTransport`), and the platform's pushed
// lock notice (`CU_VideoLockNotify`) becomes a notice for the callbacks.
//
// The platform names a camera "device id$channel number"; the part makes
// that name from the caller's channel id by the device tree, by the text of
// the id (when the caller vouches for the channel), or from a device id and
// a channel number given apart.
//
// The address and token of every live stream the platform handed out stay
// known under the stream's platform session until it is stopped, so that
// the client can share an open video with another client.
//
// Ownership: a part of the module (`CMSClientMdl`), which owns it with the
// context. Threads: the module's worker only.
#include <cstdint>
#include <map>
#include <string>

#include "platform/client/cms/CMSContext.h"

namespace VPSdk {

class OpenVideoMsg;

class CMSMediaRequests : private CMSPart {
 public:
  // The answer of a request whose camera the platform cannot be told.
  static constexpr int32_t kCameraUnknown = 9;
  // The answer of a broadcast whose JSON text is no JSON object.
  static constexpr int32_t kJsonTextRefused = 73;
  // The widths the platform's camera names and URLs travel in.
  static constexpr size_t kCameraIdMax = 63;
  static constexpr size_t kStreamUrlMax = 1023;

  using CMSPart::CMSPart;

  // ---- Requests (worker) ----
  int32_t HandleRequestVideo(VPSDKMessage* msg);      // VPSDK_CMD_OPEN_VIDEO
  int32_t HandleRequestVideoEx(VPSDKMessage* msg);    // VPSDK_CMD_OPEN_VIDEO_EX
  int32_t HandleRequestStreamUrl(VPSDKMessage* msg);  // VPSDK_CMD_GET_STREAM_URL
  int32_t HandleStopStreamUrl(VPSDKMessage* msg);     // VPSDK_CMD_CLOSE_STREAM_URL
  int32_t HandleLockVideo(VPSDKMessage* msg);         // VPSDK_CMD_LOCK_VIDEO
  int32_t HandleVideoWallRecord(VPSDKMessage* msg);   // VPSDK_CMD_VIDEO_RECORD
  int32_t HandlePtzLockCamera(VPSDKMessage* msg);     // VPSDK_CMD_PTZ_LOCK_CAMERA
  int32_t HandleRequestTalk(VPSDKMessage* msg);       // VPSDK_CMD_START_TALK
  int32_t HandleSaveTalkRecord(VPSDKMessage* msg);    // VPSDK_CMD_SAVE_TALK_FILE_INFO
  int32_t HandleQueryTalkRecord(VPSDKMessage* msg);   // VPSDK_CMD_QUERY_TALK_FILE_INFO
  // VPSDK_CMD_START_BROADCAST, VPSDK_CMD_STOP_BROADCAST: the caller's JSON
  // request numbered and signed with the session's user and login session.
  int32_t HandleBroadcast(VPSDKMessage* msg);
  // ---- Notices (worker) ----
  int32_t HandleStopVideo(VPSDKMessage* msg);  // VPSDK_CMD_CLOSE_VIDEO
  int32_t HandleCloseTalk(VPSDKMessage* msg);  // VPSDK_CMD_STOP_TALK

  // ---- Replies and pushes (worker) ----
  // The reply of cuRequestVideo, by the waiting message's type.
  void OnRequestVideoReply(cfl::CFLMessage* reply, VPSDKMessage* waiting);
  // The reply of cuStartTalk: address, session, token and audio format.
  void OnRequestTalkReply(cfl::CFLMessage* reply, VPSDKMessage* waiting);
  // The reply of cuQueryTalkRecord: the recordings it lists (an empty reply
  // leaves the body as it was); always answered 0.
  void OnQueryTalkRecordReply(cfl::CFLMessage* reply, VPSDKMessage* waiting, const char* body);
  // The platform's lock notice: 0 posted, -1 dropped (channel unknown).
  int32_t OnVideoLockNotify(cfl::CFLMessage* request, const char* body);

  // The address and token of the open live stream of that platform session:
  // false when no stream of this client runs under it.
  bool OpenedStream(int32_t session, std::string* url, uint32_t* token) const;

  // The platform's camera name of a channel id by the device tree, or "".
  std::string CameraIdByTree(const char* channelId, std::string* deviceId = nullptr) const;

 private:
  // The camera name of an open: given, by text or by tree; "" when none.
  std::string CameraIdOfOpen(OpenVideoMsg& body) const;
  int32_t SendRequestVideo(VPSDKMessage* msg, const std::string& cameraId, int32_t mediaType, int32_t streamType);
  int32_t SendStopVideo(VPSDKMessage* msg, int32_t sessionForCMS);
  // The talk's "cameraid" and "channelno": by tree for talk type 2 (false
  // when the channel is unknown), else the id as given and channel 0.
  bool TalkTarget(const char* cameraId, int32_t talkType, std::string* device, uint32_t* channelNo) const;

  struct OpenStream {
    std::string url;
    uint32_t token = 0;
  };
  std::map<int32_t, OpenStream> m_openStreams;  // platform session -> its stream; worker only
};

}  // namespace VPSdk
