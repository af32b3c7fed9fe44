// Feeds peer bytes to the central-management client's parsers: the first
// byte picks the parser, the rest is the text the platform would send.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/client/cms/CMSHelpers.h"
#include "platform/client/cms/CMSLogin.h"
#include "platform/client/cms/CMSServerList.h"
#include "platform/client/cms/CMSTree.h"

// Runs one group of parsers per input and checks no results, so a run can fail only by a crash, a
// hang or a sanitizer report. The selector is taken modulo 6, so every first byte reaches a case:
// 0 to 4 have their own and 5 goes to the default. Output buffers and strings are local to the
// run, so one input leaves nothing in them for the next.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // The copy puts a NUL after the last byte, which the parsers given only a pointer need; an input
  // of one byte gives an empty text.
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 6) {
    case 0: {
      VPSdk::TreeUnpacker unpacker;
      std::string_view out;
      unpacker.Unpack(text.c_str(), text.size(), 4 * VPSdk::kMiB, &out);
      break;
    }
    case 1:
      for (uint32_t type : {4u, 12u, 16u, 28u, 103u}) {
        VPSdk::ParseServerListReply(text.c_str(), static_cast<int32_t>(text.size()), type);
      }
      break;
    case 2: {
      char host[64];
      int32_t port = 0;
      VPSdk::ParseUrlHostPort(text.c_str(), host, &port);
      // The size passed to SplitUrlList must stay equal to the length of each of these four
      // buffers.
      char a[1024], b[1024], c[1024], d[1024];
      char* urls[4] = {a, b, c, d};
      VPSdk::SplitUrlList(text.c_str(), urls, 1024);
      break;
    }
    case 3: {
      int32_t rtp = 0, rtcp = 0;
      std::string ssrc, source, destination;
      VPSdk::ParseServerPortSsrcSource(text.c_str(), &rtp, &rtcp, &ssrc, &source);
      VPSdk::ParseDestinationPort(text.c_str(), &destination, &rtp, &rtcp);
      VPSdk::CompareIpSegments(text.c_str(), "10.0.0.1");
      break;
    }
    case 4: {
      std::string device;
      VPSdk::GetDeviceIdFromCameraId(text, &device);
      VPSdk::GetChannelNoFromCameraId(text);
      break;
    }
    default:
      VPSdk::WebPortFor(text, "10.0.0.5", 80);
      break;
  }
  return 0;
}
