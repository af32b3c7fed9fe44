// What an RTSP command becomes on the wire: request URLs with the token,
// Transport values, playback PLAY headers, SDP track ids and redirect checks;
// and where the transit takes each answer.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/client/transit/RTSPClientCommMdl.h"
#include "platform/client/core/bodies/InternalBodies.h"
#include "platform/client/transit/TransitModule.h"

namespace VPSdk {
namespace {

using BodyFill = std::function<void(RtstMsg&)>;

// A command body: command, token and track, then the case's own fields.
std::unique_ptr<RtstMsg> Command(int32_t cmd, int32_t token = 7, const std::string& track = "701",
                                 const BodyFill& more = {}) {
  auto b = std::make_unique<RtstMsg>();
  b->m_command = cmd;
  b->m_token = token;
  b->m_trackID = track;
  // The fill runs last, so a case can overwrite the command, token and track set above. Calling an
  // empty std::function throws, so the default is tested first.
  if (more) more(*b);
  return b;
}

// The whole string is compared, so the order and separators of the query count too. A plain SETUP
// with token -1 keeps its URL as it is, while a redirect setup prints the same -1 as an unsigned
// 32-bit number, 2^32 - 1 = 4294967295.
TEST(RtspRules, TokenUrlForms) {
  struct Case {
    const char* name;
    std::unique_ptr<RtstMsg> body;
    std::string url;
    std::string expect;
  };
  const BodyFill vsOn = [](RtstMsg& b) { b.m_vsFlag = 1; };
  // With m_destFlag the track id is appended as it stands, so it has to bring its own "&trackID=".
  // With token -1 nothing supplies a "?", and the URL ends in "s&trackID=2".
  const BodyFill destOn = [](RtstMsg& b) { b.m_destFlag = 1; };
  // A plain array, because each Case owns its body through a unique_ptr; filling a std::vector
  // from a braced list would need to copy the cases.
  Case cases[] = {
      {"no query gets ?", Command(RTSP_CMD_TEARDOWN), "rtsp://h:554/s", "rtsp://h:554/s?token=7"},
      {"query gets &", Command(RTSP_CMD_TEARDOWN), "rtsp://h:554/s?a=1", "rtsp://h:554/s?a=1&token=7"},
      {"token -1 unchanged", Command(RTSP_CMD_SETUP, -1), "rtsp://h:554/s", "rtsp://h:554/s"},
      {"redirect setup carries track", Command(RTSP_CMD_SETUP_REDIRECT), "rtsp://h:554/s",
       "rtsp://h:554/s?token=7&trackID=701"},
      {"redirect setup prints -1 unsigned", Command(RTSP_CMD_SETUP_REDIRECT, -1, ""), "rtsp://h/s",
       "rtsp://h/s?token=4294967295&trackID="},
      {"vendor setup has no token", Command(RTSP_CMD_SETUP, 7, "3", vsOn), "rtsp://h:554/s",
       "rtsp://h:554/s?&trackID=3"},
      {"destination appends its track", Command(RTSP_CMD_SETUP, 7, "&trackID=2", destOn), "rtsp://h:554/s",
       "rtsp://h:554/s?token=7&trackID=2"},
      {"destination without token", Command(RTSP_CMD_SETUP, -1, "&trackID=2", destOn), "rtsp://h:554/s",
       "rtsp://h:554/s&trackID=2"},
  };
  for (const Case& c : cases) EXPECT_EQ(TokenUrl(*c.body, c.url), c.expect) << c.name;
}

// Command gives these bodies token 7, so an unchanged URL shows that the planner left out a token
// that was present.
TEST(RtspRules, OptionsAndDescribeGoWithoutToken) {
  for (int32_t cmd : {RTSP_CMD_OPTIONS, RTSP_CMD_DESCRIBE}) {
    const RtspRequestPlan plan = PlanRtspRequest(*Command(cmd), "rtsp://h:554/s", 2, 0);
    EXPECT_EQ(plan.url, "rtsp://h:554/s") << cmd;
    EXPECT_TRUE(plan.userAgent) << cmd;
  }
  EXPECT_TRUE(PlanRtspRequest(*Command(RTSP_CMD_DESCRIBE), "u", 2, 0).acceptSdp);
  EXPECT_EQ(PlanRtspRequest(*Command(10), "u", 2, 0).result, kRtspUnknownCommand);
}

// The value is compared character by character, blanks included. The destination rows pass
// transport type 2 like the interleaved row, yet expect no interleaved channels: with m_destFlag
// set, the destination kind decides the transport.
TEST(RtspRules, SetupTransportTable) {
  struct Case {
    const char* name;
    std::unique_ptr<RtstMsg> body;
    int32_t transportType;
    uint8_t multicast;
    std::string expect;
  };
  // One field gives the port pair: local port p becomes client_port=p-(p+1), here 4588-4589.
  const BodyFill udp = [](RtstMsg& b) { b.m_localRtpPort = 4588; };
  const BodyFill download = [](RtstMsg& b) {
    b.m_playMode = 2;
    b.m_domainId = "dom1";
  };
  const BodyFill vs = [](RtstMsg& b) { b.m_vsFlag = 1; };
  // The kind is captured by value because the returned fill runs after this call has ended.
  auto dest = [](int32_t kind) {
    return BodyFill([kind](RtstMsg& b) {
      b.m_destFlag = 1;
      b.m_destination = "10.1.1.1";
      b.m_destPort = 6000;
      b.m_destKind = kind;
    });
  };
  const int32_t S = RTSP_CMD_SETUP;
  // In the multicast rows the track id makes the difference: "701" gives RTP/AVP/UDP and "901"
  // gives NONE/AVP/UDP. Destination kind 9 yields an empty transport part, but the play mode is
  // still appended, hence the leading semicolon. The m_vsFlag row carries no play mode at all.
  Case cases[] = {
      {"interleaved keeps its blank", Command(S), 2, 0, "RTP/AVP/TCP; interleaved=0-1;playmode=playback"},
      {"udp client ports", Command(S, 7, "701", udp), 0, 0,
       "RTP/AVP/UDP;unicast;client_port=4588-4589;playmode=playback"},
      {"multicast 701", Command(S), 0, 1, "RTP/AVP/UDP;multicast;playmode=playback"},
      {"multicast 901", Command(S, 7, "901"), 0, 1, "NONE/AVP/UDP;multicast;playmode=playback"},
      {"platform tcp", Command(S), 1, 0, "RTP/AVP/VSTP;unicast;playmode=playback"},
      {"download with domain", Command(S, 7, "701", download), 2, 0,
       "RTP/AVP/TCP; interleaved=0-1;playmode=download;device_domain_id=dom1"},
      {"vendor dialect", Command(S, 7, "701", vs), 3, 0, "VS/AVP/TCP;unicast;interleaved=0-1"},
      {"destination kind 1", Command(S, 7, "701", dest(1)), 2, 0,
       "RTP/AVP/UDP;unicast;destination=10.1.1.1;client_port=6000-6001;playmode=playback"},
      {"destination kind 4", Command(S, 7, "701", dest(4)), 2, 0,
       "NONE/AVP/TCP;unicast;destination=10.1.1.1;playmode=playback"},
      {"destination kind 9 has no value", Command(S, 7, "701", dest(9)), 2, 0, ";playmode=playback"},
  };
  for (const Case& c : cases) EXPECT_EQ(SetupTransport(*c.body, c.transportType, c.multicast), c.expect) << c.name;
}

TEST(RtspRules, PlaybackPlayHeaders) {
  struct Case {
    uint8_t reverse;
    int32_t playMode;
    int32_t speedMode;
    uint8_t dest;
    // The expected header values; an empty string means the header is not planned. Each row fills
    // exactly one of the two.
    std::string scale, speed;
  };
  // Every row asks for speed 2.0. Forward in play mode 1, speed mode 0 puts it in Speed and 3 in
  // Scale; in play mode 2 it is sent only with m_destFlag, otherwise Speed is "full". Reverse
  // negates the value, in Scale for speed mode 2 and in Speed for 1, while reverse play mode 2
  // gives a fixed Scale of -16.000 instead of -2.000.
  const std::vector<Case> cases = {
      {0, 1, 0, 0, "", "2.000"}, {0, 1, 3, 0, "2.000", ""},    {0, 2, 0, 1, "", "2.000"},
      {0, 2, 0, 0, "", "full"},  {1, 1, 2, 0, "-2.000", ""},   {1, 1, 1, 0, "", "-2.000"},
      {1, 2, 0, 0, "-16.000", ""},
  };
  for (const Case& c : cases) {
    auto body = Command(RTSP_CMD_PLAY);
    RtstMsg& b = *body;
    b.m_mediaType = 2;
    b.m_rtspSession = "s1";
    b.m_speed = 2.0f;
    b.m_reverse = c.reverse;
    b.m_playMode = c.playMode;
    b.m_eSpeedMode = c.speedMode;
    b.m_destFlag = c.dest;
    const RtspRequestPlan plan = PlanRtspRequest(b, "rtsp://h/s", 2, 0);
    // The trace prints reverse, play mode and speed mode run together, so "013" is the second row.
    // Without the cast the uint8_t would print as a character.
    EXPECT_EQ(plan.scale, c.scale) << int(c.reverse) << c.playMode << c.speedMode;
    EXPECT_EQ(plan.speed, c.speed) << int(c.reverse) << c.playMode << c.speedMode;
    EXPECT_EQ(plan.range, "0");
  }
  // A playback PLAY needs a session: with m_rtspSession unset the planner reports the failure in
  // result.
  auto noSession = Command(RTSP_CMD_PLAY, 7, "701", [](RtstMsg& b) { b.m_mediaType = 2; });
  EXPECT_EQ(PlanRtspRequest(*noSession, "u", 2, 0).result, kRtspSendFailed);
  const RtspRequestPlan livePlan = PlanRtspRequest(*Command(RTSP_CMD_PLAY), "u", 2, 0);
  EXPECT_TRUE(livePlan.range.empty() && livePlan.scale.empty() && livePlan.speed.empty());
  // The begin value becomes an open-ended byte range: 1234 gives "byte=1234-", with no end after
  // the dash.
  auto bytes = Command(RTSP_CMD_PLAY_BYTES, 7, "701", [](RtstMsg& b) { b.m_beginTime = 1234; });
  EXPECT_EQ(PlanRtspRequest(*bytes, "u", 2, 0).range, "byte=1234-");
}

TEST(RtspRules, SdpTrackIds) {
  struct Case {
    std::string sdp;
    std::vector<std::string> ids;
  };
  // The 11-digit id in the second row ends the scan: "0" before it is kept, and the valid "2"
  // after it is not reported. In the third row the line has no CR LF, so its id does not count.
  const std::vector<Case> cases = {
      {"v=0\r\na=control:trackID=0\r\nm=audio\r\na=control:trackID=1\r\n", {"0", "1"}},
      {"a=control:trackID=0\r\na=control:trackID=12345678901\r\na=control:trackID=2\r\n", {"0"}},
      {"a=control:trackID=5", {}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseSdpTrackIds(c.sdp.data(), c.sdp.size()), c.ids) << c.sdp;
}

TEST(RtspRules, RedirectTargets) {
  struct Case {
    std::string location;
    bool follow;
  };
  // Only the rtsp scheme is followed, and a blank in the host or a user part before it rules the
  // location out. The long row is 20 + 1100 = 1120 characters and is refused for its length.
  const std::vector<Case> cases = {
      {"rtsp://10.0.0.9:554/real/1", true},
      {"rtsp://media.example:8554/x?token=1", true},
      {"http://10.0.0.9:80/x", false},
      {"rtsp://bad host:554/x", false},
      {"rtsp://user@evil:554/x", false},
      {"rtsp://10.0.0.9:554/" + std::string(1100, 'a'), false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsFollowableRedirect(c.location), c.follow) << c.location.substr(0, 60);
}

TEST(RtspRules, GatewayCameraForms) {
  struct Case {
    const char* cameraId;
    const char* gateway;
    const char* external;
  };
  // Both forms keep the part before the first "$" and the last number, joined by an encoded "$"
  // (%24): "dev$1$0$3" becomes dev, %24, 3, so "%243" is not one escape. Without any "$" the
  // gateway form adds number 0 and the external form adds nothing.
  const Case cases[] = {
      {"dev$1$0$3", "dev%243", "dev%243"},
      {"a@b$1$0$3", "a%40b%243", "a%40b%243"},
      {"@x$1$0$2", "@x%242", "%40x%242"},  // the gateway form keeps a leading "@"
      {"dev", "dev%240", "dev"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.gateway, MakeMgwCameraId(c.cameraId)) << c.cameraId;
    EXPECT_EQ(c.external, MakeExternalCameraId(c.cameraId)) << c.cameraId;
  }
}

// Every command, media type and flag combination of the answer dispatch:
// the destination (Ex) answers of live and playback, the gateway's redirect
// of any media type, and the rest dropped.
TEST(RtspRules, AnswerRoutes) {
  using R = RtspAnswerRoute;
  constexpr int32_t kReal = VPSDK_MEDIA_TYPE_REAL, kPb = VPSDK_MEDIA_TYPE_PLAYBACK, kTalk = VPSDK_MEDIA_TYPE_TALK,
                    kCast = VPSDK_MEDIA_TYPE_BROADCAST;
  struct Case {
    uint8_t ex;
    int32_t command, media;
    uint8_t url, vs;
    R route;
  };
  // With m_destFlag set, live SETUP and PLAY take their own Ex routes, while playback keeps the
  // routes it has without the flag. OPTIONS has the same route in both rows, whatever the flag and
  // media type.
  const Case cases[] = {
      {1, RTSP_CMD_OPTIONS, kPb, 0, 0, R::kOptions},
      {0, RTSP_CMD_OPTIONS, kReal, 0, 0, R::kOptions},
      {1, RTSP_CMD_SETUP, kReal, 0, 0, R::kRealSetupEx},
      {1, RTSP_CMD_SETUP, kPb, 0, 0, R::kPlaybackSetup},
      {1, RTSP_CMD_SETUP, kTalk, 0, 0, R::kDropped},
      {1, RTSP_CMD_PLAY, kReal, 0, 0, R::kRealPlayEx},
      {1, RTSP_CMD_PLAY, kPb, 0, 0, R::kPlaybackPlay},
      {1, RTSP_CMD_PAUSE, kPb, 0, 0, R::kDropped},
      {1, RTSP_CMD_SETUP_REDIRECT, kReal, 0, 0, R::kDropped},
      {0, RTSP_CMD_DESCRIBE, kReal, 0, 0, R::kRealDescribe},
      {0, RTSP_CMD_DESCRIBE, kPb, 0, 0, R::kDropped},
      {0, RTSP_CMD_SETUP, kReal, 1, 0, R::kRtspUrlSetup},
      {0, RTSP_CMD_SETUP, kReal, 0, 1, R::kRealVsSetup},
      {0, RTSP_CMD_SETUP, kReal, 0, 0, R::kRealSetup},
      {0, RTSP_CMD_SETUP, kPb, 0, 0, R::kPlaybackSetup},
      {0, RTSP_CMD_SETUP, kTalk, 0, 0, R::kTalkSetup},
      {0, RTSP_CMD_SETUP, kCast, 0, 0, R::kTalkSetup},
      {0, RTSP_CMD_PLAY, kReal, 1, 0, R::kRtspUrlPlay},
      {0, RTSP_CMD_PLAY, kReal, 0, 0, R::kRealPlay},
      {0, RTSP_CMD_PLAY, kPb, 0, 0, R::kPlaybackPlay},
      {0, RTSP_CMD_PLAY, kCast, 0, 0, R::kTalkPlay},
      {0, RTSP_CMD_PAUSE, kPb, 0, 0, R::kPlaybackPause},
      {0, RTSP_CMD_PAUSE, kTalk, 0, 0, R::kTalkPause},
      {0, RTSP_CMD_PAUSE, kCast, 0, 0, R::kDropped},
      {0, RTSP_CMD_PAUSE, kReal, 0, 0, R::kDropped},
      {0, RTSP_CMD_TEARDOWN, kReal, 0, 0, R::kDropped},
      {0, RTSP_CMD_SETUP_REDIRECT, kReal, 0, 0, R::kRedirect},
      {0, RTSP_CMD_SETUP_REDIRECT, kPb, 0, 0, R::kRedirect},
      {0, RTSP_CMD_SETUP_REDIRECT, kTalk, 0, 0, R::kRedirect},
      {0, RTSP_CMD_SETUP, 4, 0, 0, R::kDropped},
  };
  for (const Case& c : cases) {
    // Capturing the row by reference is enough here, since Command runs the fill before it
    // returns.
    auto b = Command(c.command, 7, "701", [&](RtstMsg& m) {
      m.m_destFlag = c.ex;
      m.m_mediaType = c.media;
      m.m_rtspUrlFlag = c.url;
      m.m_vsFlag = c.vs;
    });
    EXPECT_EQ(static_cast<int>(c.route), static_cast<int>(RouteRtspAnswer(*b)))
        << "ex " << int(c.ex) << " command " << c.command << " media " << c.media;
  }
}

}  // namespace
}  // namespace VPSdk
