// The playback headers both ways. Out: a playback command (any command,
// play mode, direction, speed mode, speed bits and span) planned into its
// Range, Scale and Speed values, which must stay short enough for the
// request's fields. In: a media server's response whose header lines come
// from the input, read by the RTSP connection's reassembler; its Range,
// Scale, Speed and Transport stay inside their fields, and the Transport's
// ports, ssrc and source are parsed as a playback sent elsewhere does.
//
// Input: 22 bytes of command (command, flags, speed, begin, end), then the
// header lines of the response.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/client/cms/CMSHelpers.h"
#include "platform/client/core/bodies/InternalBodies.h"
#include "platform/client/transit/RTSPClient.h"
#include "platform/client/transit/RTSPClientCommMdl.h"

namespace {

constexpr size_t kCommandBytes = 22;
constexpr size_t kRateMax = 48;  // "-" and the digits of the largest float with three decimals

struct Listener : IRTSPListener {
  int onDisconnect(int, int) override { return 0; }
  int onResponse(int, int, CRTSPPdu* pdu) override {
    auto* r = dynamic_cast<cfl::HTTPResponse*>(pdu->getPdu());
    if (!r) return 0;
    if (strnlen(r->Range, sizeof r->Range) == sizeof r->Range) std::abort();
    if (strnlen(r->Scale, sizeof r->Scale) == sizeof r->Scale) std::abort();
    if (strnlen(r->Speed, sizeof r->Speed) == sizeof r->Speed) std::abort();
    int32_t rtp = 0, rtcp = 0;
    std::string ssrc, source;
    if (VPSdk::ParseServerPortSsrcSource(r->Transport, &rtp, &rtcp, &ssrc, &source) == 0 &&
        (ssrc.size() > sizeof r->Transport || source.size() > sizeof r->Transport)) {
      std::abort();
    }
    return 0;
  }
};

template <class T>
T Read(const uint8_t* data) {
  T value;
  std::memcpy(&value, data, sizeof value);
  return value;
}

void PlanOut(const uint8_t* data) {
  VPSdk::RtstMsg body;
  body.m_mediaType = 2;
  body.m_command = 1 + data[0] % 9;
  body.m_reverse = data[1] & 1;
  body.m_destFlag = (data[1] >> 1) & 1;
  body.m_playMode = (data[1] >> 2) & 3;
  body.m_eSpeedMode = (data[1] >> 4) & 3;
  body.m_speed = Read<float>(data + 2);
  body.m_beginTime = Read<int64_t>(data + 6);
  body.m_endTime = Read<int64_t>(data + 14);
  body.m_rtspSession = "12345678";
  const VPSdk::RtspRequestPlan plan = VPSdk::PlanRtspRequest(body, "rtsp://127.0.0.1:554/playback/1", 2, 0);
  if (plan.scale.size() > kRateMax || plan.speed.size() > kRateMax) std::abort();
  if (plan.range.size() > 64) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < kCommandBytes) return 0;
  PlanOut(data);
  std::string response = "RTSP/1.0 200 OK\r\nCSeq: 1\r\n";
  response.append(reinterpret_cast<const char*>(data + kCommandBytes), size - kCommandBytes);
  response += "\r\n\r\n";
  Listener listener;
  CRTSPDaverClient client(&listener, 0);
  client.feed(response.data(), static_cast<int>(response.size()));
  return 0;
}
