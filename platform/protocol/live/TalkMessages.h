#pragma once
// The talk messages: "cuStartTalk" (98) asks the central management server for
// a voice talk with a device or a camera's channel and learns the talk's RTSP
// address, token, session and the audio format the platform settled on;
// "cuStopTalk" (99) ends it.
//
// Fields are public; a message is used by one thread at a time.
#include <cstdint>

#include "platform/protocol/live/LiveBody.h"

namespace cfl {

class CFLCUStartTalkRequest : public CFLLiveRequest {
 public:
  CFLCUStartTalkRequest();
  char cameraid[64] = {};
  uint32_t autiotype = 0;
  uint32_t talkMode = 0;
  uint32_t type = 0;       // 2: a camera's channel
  uint32_t channelno = 0;  // when type is 2
  uint32_t audiobit = 0;
  uint32_t auSampleRate = 0;
  char source[64] = {};
  char target[64] = {};
};

class CFLCUStartTalkResponse : public CFLLiveResponse {
 public:
  static constexpr uint32_t kDefaultAudioBits = 8;
  static constexpr uint32_t kDefaultSampleRate = 8000;

  CFLCUStartTalkResponse();
  char url[1024] = {};
  uint32_t token = 0;    // never logged
  uint32_t session = 0;  // shadows the header's CFLMessage::session
  uint32_t autiotype = 0;
  uint32_t audiobit = kDefaultAudioBits;
  uint32_t auSampleRate = kDefaultSampleRate;
};

class CFLCUStopTalkRequest : public CFLLiveRequest {
 public:
  CFLCUStopTalkRequest();
  char cameraid[64] = {};
  uint32_t session = 0;  // of the start reply; shadows the header's
  uint32_t type = 0;
  uint32_t channelno = 0;
  char source[64] = {};  // sent, never read back
  char target[64] = {};  // sent, never read back
};

class CFLCUStopTalkResponse : public CFLLiveResponse {
 public:
  CFLCUStopTalkResponse();
};

}  // namespace cfl
