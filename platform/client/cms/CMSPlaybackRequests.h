#pragma once
// `CMSPlaybackRequests`: the record and playback requests of the
// central-management client. Record-file queries ("cuQueryRecord") come from
// the playback facade; the starts of a playback by file ("cuStartPlayBack")
// or by time ("cuStartTimePlayback") come from the transit module, which
// continues with RTSP once the platform has answered with the stream's
// address, session and token; the stop ("cuStopPlayBack") ends the
// platform's side of a playback, and a playback URL for an outside player is
// asked and released the same way.
//
// The platform names a camera "device id$channel number": by the device
// tree, or by the text of the channel id when the caller vouches for it.
//
// Ownership: a part of the module (`CMSClientMdl`), which owns it with the
// context. Threads: the module's worker only; it keeps no state.
#include <cstdint>
#include <string>

#include "platform/client/cms/CMSContext.h"

namespace cfl {
class CFLMessage;
}

namespace VPSdk {

class CMSMediaRequests;

class CMSPlaybackRequests : private CMSPart {
 public:
  static constexpr int32_t kCameraUnknown = 9;
  static constexpr size_t kFileNameMax = 63;
  static constexpr size_t kDiskIdMax = 31;
  static constexpr size_t kUrlMax = 1023;

  // media: the module's media part (camera names by the tree); outlives this part.
  CMSPlaybackRequests(const CMSContext& context, const CMSMediaRequests& media)
      : CMSPart(context), m_media(media) {}

  // ---- Requests (worker) ----
  int32_t HandleQueryRecord(VPSDKMessage* msg);      // VPSDK_CMD_QUERY_RECORD
  int32_t HandleStartPlayBack(VPSDKMessage* msg);    // VPSDK_CMD_START_PB_BY_FILE(_EX)
  int32_t HandleStartTimePlay(VPSDKMessage* msg);    // VPSDK_CMD_START_PB_BY_TIME(_EX), GET_PB_BY_TIME_URL
  int32_t HandleStopPlayBack(VPSDKMessage* msg);     // VPSDK_CMD_STOP_PLAYBACK (notice), CLOSE_PB_BY_TIME_URL

  // ---- Replies (worker) ----
  // cuQueryRecord: the record list of the reply body (long records for flag
  // 1); body: the reply's body when it came apart from the PDU, else null.
  void OnQueryRecordReply(cfl::CFLMessage* reply, VPSDKMessage* waiting, const char* body);
  // cuStartPlayBack and cuStartTimePlayback: address, session and token.
  void OnStartPlayBackReply(cfl::CFLMessage* reply, VPSDKMessage* waiting);

 private:
  // The platform's camera name: by text when vouched for, else by the tree.
  std::string CameraIdOf(const char* channelId, bool vouched) const;

  const CMSMediaRequests& m_media;
};

}  // namespace VPSdk
