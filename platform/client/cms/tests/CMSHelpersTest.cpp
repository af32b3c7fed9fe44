/*
 * Checks the helpers that take apart stream URLs, transport headers, addresses and camera ids, and
 * the clock offset kept for the whole process. The parsers answer with a return code and fill
 * output arguments, so the cases look at both and often at what a failed call leaves behind.
 * Outputs are preset to marker values for that purpose. The clock test alone changes state that
 * outlives it, so it ends by putting the offset back.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/client/cms/CMSHelpers.h"

namespace VPSdk {
namespace {

TEST(UrlHostPort, ParsesHostAndPortOfEachForm) {
  struct Case {
    const char* url;
    int32_t result;
    const char* host;
    int32_t port;
  };
  // A boundary pair: a host of 46 characters parses, one of 47 answers -2, although the 64-byte
  // buffer below could hold either.
  const std::string host47(47, 'h');
  const std::string host46(46, 'h');
  const std::string url47 = "rtsp://" + host47 + ":554/x";
  const std::string url46 = "rtsp://" + host46 + ":554/x";
  const Case cases[] = {
      {"rtsp://10.0.0.5:554/live?token=1", 0, "10.0.0.5", 554},
      {"rtsp://user:pw@10.0.0.5:554/live", 0, "10.0.0.5", 554},
      {"rtsp://10.0.0.5:554", -3, "", 0},
      {"10.0.0.5:554/x", -1, "", 0},
      {"rtsp://10.0.0.5/x", -2, "", 0},
      {url47.c_str(), -2, "", 0},
      {url46.c_str(), 0, host46.c_str(), 554},
      {"rtsp://10.0.0.5:12345678901/x", -3, "", 0},
      {"rtsp://[fe80::1]:8554/stream", 1, "[fe80::1]", 8554},
      {"rtsp://fe80:0:0:0:0:0:0:1:8554/s", 1, "fe80:0:0:0:0:0:0:1", 8554},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    // Neither marker is an expected result, so a failed parse that wrote either output would show
    // up below.
    char host[64] = "unchanged";
    int32_t port = -7;
    EXPECT_EQ(c.result, ParseUrlHostPort(c.url, host, &port));
    // Both 0 and 1 are successes. A host with colons of its own answers 1, and the port is what
    // follows its last colon: "fe80:0:0:0:0:0:0:1:8554" gives port 8554.
    if (c.result >= 0) {
      EXPECT_STREQ(c.host, host);
      EXPECT_EQ(c.port, port);
    } else {
      EXPECT_STREQ("unchanged", host);
      EXPECT_EQ(-7, port);
    }
  }
}

TEST(UrlList, TakesAtMostFourPiecesAndLeavesTheRest) {
  char a[1024], b[1024], c[1024], d[1024];
  char* urls[4] = {a, b, c, d};
  for (char* u : urls) std::strcpy(u, "keep");
  // The fifth piece is dropped, not joined to the fourth: d must read "u4", not "u4|u5".
  SplitUrlList("u1|u2|u3|u4|u5", urls, 1024);
  EXPECT_STREQ("u1", a);
  EXPECT_STREQ("u4", d);
  for (char* u : urls) std::strcpy(u, "keep");
  SplitUrlList("only", urls, 1024);
  EXPECT_STREQ("only", a);
  EXPECT_STREQ("keep", b);
}

TEST(TransportHeader, ServerPortsSsrcAndDestination) {
  int32_t rtp = -1, rtcp = -1;
  EXPECT_EQ(0, ParseServerPort("RTP/AVP/UDP;unicast;client_port=4588-4589;server_port=6000-6001", &rtp, &rtcp));
  EXPECT_EQ(6000, rtp);
  EXPECT_EQ(6001, rtcp);
  // Spaces around the number are tolerated. A single port sets rtcp to 0, so the 6001 of the call
  // before does not linger.
  EXPECT_EQ(0, ParseServerPort("RTP/AVP;server_port= 6000 ;ssrc=1", &rtp, &rtcp));
  EXPECT_EQ(6000, rtp);
  EXPECT_EQ(0, rtcp);
  // An absent key or a null header answers -1; a key without a value answers -2.
  EXPECT_EQ(-1, ParseServerPort("RTP/AVP;client_port=1-2", &rtp, &rtcp));
  EXPECT_EQ(-2, ParseServerPort("RTP/AVP;server_port", &rtp, &rtcp));
  EXPECT_EQ(-1, ParseServerPort(nullptr, &rtp, &rtcp));

  std::string ssrc = "x", source = "y";
  EXPECT_EQ(0, ParseServerPortSsrcSource("RTP/AVP;server_port=7000-7001;ssrc=ABCD;source=10.1.1.1", &rtp, &rtcp, &ssrc,
                                         &source));
  EXPECT_EQ("ABCD", ssrc);
  EXPECT_EQ("10.1.1.1", source);
  ssrc = "x";
  source = "y";
  // Without an ssrc field the call still returns 0, but neither string is written, even though a
  // source is present.
  EXPECT_EQ(0, ParseServerPortSsrcSource("RTP/AVP;server_port=7000;source=1.2.3.4", &rtp, &rtcp, &ssrc, &source));
  EXPECT_EQ("x", ssrc);
  EXPECT_EQ("y", source);

  std::string dest;
  int32_t p1 = 0, p2 = 0;
  EXPECT_EQ(0, ParseDestinationPort("RTP/AVP;multicast;destination=239.1.1.1;port=5000-5001", &dest, &p1, &p2));
  EXPECT_EQ("239.1.1.1", dest);
  EXPECT_EQ(5000, p1);
  EXPECT_EQ(5001, p2);
  EXPECT_EQ(-1, ParseDestinationPort("RTP/AVP;port=1", &dest, &p1, &p2));
  EXPECT_EQ(-2, ParseDestinationPort("RTP/AVP;destination", &dest, &p1, &p2));
}

TEST(IpSegments, MaskNamesTheDifferingSegments) {
  // The last segment is bit 0 and the first is bit 3. A differing third segment gives 2; differing
  // first and last give 8 + 1 = 9. A missing segment counts as different.
  EXPECT_EQ(2, CompareIpSegments("10.1.2.3", "10.1.9.3"));
  EXPECT_EQ(9, CompareIpSegments("10.1.2.3", "11.1.2.4"));
  EXPECT_EQ(0, CompareIpSegments("10.1.2.3", "10.1.2.3"));
  EXPECT_EQ(1, CompareIpSegments("10.1.2", "10.1.2.7"));
  EXPECT_EQ(-1, CompareIpSegments(nullptr, "1.2.3.4"));
}

TEST(CameraId, DeviceIdAndChannelNumber) {
  std::string device;
  EXPECT_EQ(0, GetDeviceIdFromCameraId("dev$1$0$3", &device));
  EXPECT_EQ("dev", device);
  EXPECT_EQ(0, GetDeviceIdFromCameraId("dev$1$0", &device));
  EXPECT_EQ("dev", device);
  // On failure the output receives the whole camera id, not an empty string or the earlier device.
  EXPECT_EQ(-1, GetDeviceIdFromCameraId("dev$5", &device));
  EXPECT_EQ("dev$5", device);
  const std::string longId = std::string(48, 'd') + "$1$0$3";
  EXPECT_EQ(-1, GetDeviceIdFromCameraId(longId, &device));
  EXPECT_EQ(longId, device);
  EXPECT_EQ(12, GetChannelNoFromCameraId("dev$1$0$12"));
  EXPECT_EQ(-1, GetChannelNoFromCameraId("dev"));

  // The capacity goes in as the buffer size and comes back as 6, the length of "device" without a
  // terminator.
  char small[4];
  int32_t capacity = sizeof small;
  EXPECT_FALSE(StripCameraIdSegments("device$1$0$3", 3, small, &capacity));
  EXPECT_EQ(6, capacity);
}

TEST(ClockOffset, KeptInProcessAndBounded) {
  const int32_t before = GetClockOffset();
  // Taking the current offset off gives the bare platform time, which the later reading is
  // compared with.
  const int64_t now = PlatformNowSeconds() - before;
  EXPECT_EQ(0, SetClockOffset(14));
  EXPECT_EQ(before + 14, GetClockOffset());
  EXPECT_NEAR(static_cast<double>(now + before + 14), static_cast<double>(PlatformNowSeconds()), 2.0);
  SetClockOffset(INT32_MAX);
  EXPECT_EQ(kMaxClockOffsetSeconds, GetClockOffset());
  SetClockOffset(INT32_MIN);
  // Stepping down again from the low side must stop at the bound and not wrap round to a positive
  // offset.
  SetClockOffset(INT32_MIN);
  EXPECT_EQ(-kMaxClockOffsetSeconds, GetClockOffset());
  // SetClockOffset adds to the offset, so from the lower bound this step lands exactly on the
  // starting value and restores it for other tests.
  SetClockOffset(before + kMaxClockOffsetSeconds);
  EXPECT_EQ(before, GetClockOffset());
}

}  // namespace
}  // namespace VPSdk
