#pragma once
// The real-time video messages: "cuRequestVideo" (45) asks the central
// management server for a camera's live stream and learns its RTSP addresses,
// token and session; "cuStopVideo" (50) releases the stream by that session.
// The live view asks with type 3, stream type 1 and track 701.
//
// Fields are public; a message is used by one thread at a time.
#include <cstdint>

#include "platform/protocol/live/LiveBody.h"

namespace cfl {

class CFLCUVideoRequest : public CFLLiveRequest {
 public:
  static constexpr uint32_t kDefaultTrackID = 701;

  CFLCUVideoRequest();
  // Sends "msg1" only when it is not empty.
  int32_t encode() override;

  char cameraid[64] = {};  // device id, "$", channel number
  uint32_t type = 0;
  uint32_t streamtype = 0;
  char msg1[1024] = {};
  uint32_t mobile = 0;
  uint64_t planId = 0;
  uint32_t _trackID = kDefaultTrackID;
};

class CFLCUVideoResponse : public CFLLiveResponse {
 public:
  CFLCUVideoResponse();
  uint16_t rate = 0;
  uint32_t protocol = 0;
  char ip[64] = {};
  uint16_t port = 0;
  uint8_t stum = 0;
  uint16_t stumport = 0;
  char url[1024] = {};  // up to four RTSP addresses separated by "|"
  uint16_t type = 0;
  uint32_t session = 0;  // the stream's session; shadows the header's CFLMessage::session
  uint32_t token = 0;    // appended to the RTSP address; never logged
  uint32_t trackID = 0;
  uint16_t manufacturer = 0;
  uint16_t model = 0;
  char username[64] = {};
  char password[64] = {};  // never logged
  uint32_t isFromDeviceGetStream = 0;
};

class CFLCUStopVideoRequest : public CFLLiveRequest {
 public:
  CFLCUStopVideoRequest();
  uint32_t session = 0;  // of the reply to cuRequestVideo; shadows the header's
  uint64_t planId = 0;
};

class CFLCUStopVideoResponse : public CFLLiveResponse {
 public:
  CFLCUStopVideoResponse();
};

}  // namespace cfl
