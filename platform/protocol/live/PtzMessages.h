#pragma once
// The PTZ and camera messages that the device-management client sends:
// "cuPtz" (65) moves a pan/tilt head or stops it, "cuCameraOperation" (75)
// works the lens, "cuPrePoint" (78) operates on a preset point and "cuSnapPic"
// (1000) asks for a snapshot. All four are answered with the control reply
// (client name, level and the short reply text).
//
// Fields are public; a message is used by one thread at a time.
#include <cstdint>

#include "platform/protocol/live/LiveBody.h"

namespace cfl {

class CFLCUPtzRequest : public CFLLiveRequest {
 public:
  CFLCUPtzRequest();
  char id[64] = {};  // device id
  uint8_t direct = 0;
  uint8_t stepX = 0;
  uint8_t stepY = 0;
  uint32_t channelno = 0;
  uint32_t clientid = 0;
  uint32_t stop = 0;    // 1 stops the movement
  uint32_t extend = 0;  // the client sends 1
  char sn[64] = {};
};

class CFLCUCameraOperationRequest : public CFLLiveRequest {
 public:
  CFLCUCameraOperationRequest();
  uint32_t clientid = 0;
  char id[64] = {};
  uint8_t operation = 0;  // lens operation code; shadows the header's opcode (CFLMessage::operation)
  uint8_t type = 0;
  uint8_t step = 0;
  uint32_t channelno = 0;
  char cameraid[64] = {};
  uint32_t stop = 0;
  uint32_t extend = 0;
  char sn[64] = {};
};

class CFLCUPointRequest : public CFLLiveRequest {
 public:
  static constexpr size_t kFileNameReadLimit = 31;  // characters kept on reading

  CFLCUPointRequest();
  int32_t decode(const char* bytes, int32_t count) override;

  char devid[64] = {};
  uint32_t channelno = 0;
  uint32_t clientid = 0;
  uint8_t point = 0;
  char filename[256] = {};
  uint8_t type = 0;
  uint32_t extend = 0;
  char begintime[32] = {};
  char endtime[32] = {};
  char sn[64] = {};
};

class CFLCUSnapRequest : public CFLLiveRequest {
 public:
  CFLCUSnapRequest();
  char id[64] = {};
  uint8_t channelno = 0;
  char fileName[1024] = {};
};

// The control reply shared by the four operations.
class CFLCUControlResponse : public CFLLiveResponse {
 public:
  char clientname[64] = {};
  uint8_t level = 0;

 protected:
  explicit CFLCUControlResponse(int32_t opcode);
};

class CFLCUPtzResponse : public CFLCUControlResponse {
 public:
  CFLCUPtzResponse() : CFLCUControlResponse(65) {}
};

class CFLCUCameraOperationResponse : public CFLCUControlResponse {
 public:
  CFLCUCameraOperationResponse() : CFLCUControlResponse(75) {}
};

class CFLCUPointResponse : public CFLCUControlResponse {
 public:
  CFLCUPointResponse() : CFLCUControlResponse(78) {}
};

class CFLCUSnapResponse : public CFLCUControlResponse {
 public:
  CFLCUSnapResponse() : CFLCUControlResponse(1000) {}
};

}  // namespace cfl
