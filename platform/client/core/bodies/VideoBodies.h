#pragma once
// Real-time video: opening and closing live streams, stream URLs, video locks
// and the video exception notice.
//
// Plain data, filled by one party at a time; the conventions of BodyBases.h hold.
#include <cstdint>
#include <string>

#include "platform/client/core/bodies/BodyBases.h"

namespace VPSdk {

// ---- Real-time video ------------------------------------------------------

class OpenVideoMsg : public VPSDKCBMessage {
 public:
  int32_t m_sessionId = 0;  // written by the transit module
  char m_channelId[kChannelIdLen] = {};
  int32_t m_skipRight = 0;
  int32_t m_streamType = 0;
  int32_t m_mediaType = 0;
  int32_t m_transportType = 1;
  void* m_dataCallback = nullptr;  // not owned
  void* m_userData = nullptr;      // not owned
  int32_t m_trackId = 701;
  uint8_t m_explicitChannel = 0;
  int32_t m_channelNo = 0;
  uint8_t m_reserved[64] = {};
  int32_t m_value = 0;
  uint8_t m_rtspFlag = 0;  // chooses the RTSP module of the session
};

class OpenVideoExMsg : public OpenVideoMsg {
 public:
  std::string m_urlList;  // "|"-separated RTSP addresses of the reply
  int32_t m_videoSession = 0;
  int32_t m_token = 0;
  std::string m_extraParam;
};

class OpenVideoExMsgEx : public OpenVideoMsg {
 public:
  std::string m_text1;
  int32_t m_int1 = 0;
  int32_t m_int2 = 0;
  uint8_t m_flag = 0;
  std::string m_text2;
  int32_t m_int3 = 0;
  std::string m_text3;
  int32_t m_int4 = 1;
  std::string m_text4;
};

class OpenVideoExMgw : public OpenVideoExMsg {
 public:
  int32_t m_mgwValue = 0;
  int32_t m_pair1[2] = {};
  int32_t m_pair2[2] = {1, 256};
};

class CloseVideoMsg : public VPSDKCBMessage {
 public:
  int32_t m_sessionId = 0;
};

class CloseVideoExMsg : public CloseVideoMsg {
 public:
  int32_t m_videoSession = 0;  // filled by the transit module from the session
};

class PauseVideoMsg : public VPSDKCBMessage {
 public:
  int32_t m_sessionSeq = 0;
};

class ResumeVideoMsg : public PauseVideoMsg {};

// A stream exception, handed to the transit module. Notice kind 1: one
// platform session failed (m_sessionId names it on the way in; the transit
// module writes its own session id and the camera before passing the notice
// on); 0: the media servers of m_urlList failed.
class VideoExpctionMsg : public VPSDKCBMessage {
 public:
  int32_t m_noticeKind = -1;
  char m_cameraId[kChannelIdLen] = {};
  int32_t m_sessionId = 0;
  char m_urlList[1024] = {};
};

class LockVideoMsg : public VPSDKCBMessage {
 public:
  char m_channelId[kChannelIdLen] = {};
  int32_t m_lockState = 1;
};

class LockVideoNotifyMsg : public LockVideoMsg {};

class VideoRecordMsg : public VPSDKCBMessage {
 public:
  int32_t m_value = 1;
  char m_channelId[kChannelIdLen] = {};
  int32_t m_value2 = 0;
};

class GetStreamUrlMsg : public VPSDKCBMessage {
 public:
  char m_channelId[kChannelIdLen] = {};
  int32_t m_int1 = 0;
  int32_t m_int2 = 0;
  int32_t m_int3 = 1;
  std::string m_url;  // result
};

class CloseStreamUrlMsg : public VPSDKCBMessage {
 public:
  int32_t m_urlSession = 0;
};

class GetExternalStreamUrlMsg : public VPSDKCBMessage {
 public:
  char m_channelId[kChannelIdLen] = {};
  int32_t m_ints1[4] = {0, 0, 1, 701};
  uint8_t m_flag = 0;
  int32_t m_ints2[4] = {1, 1, 0, 0};
  std::string m_url;  // result
};

}  // namespace VPSdk
