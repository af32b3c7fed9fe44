#pragma once
// The stage of the road tests that run inside one SDK entity: the real CMS
// client against the stand-in central management server, the transit
// module, and the media stand-in on loopback. The entity's timers and the
// RTSP modules' poll threads run on the virtual clock, which a ticker moves
// while the test waits for the peers. The clip is made once per suite.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/client/cms/tests/CmsClientFixture.h"
#include "platform/client/transit/TransitModule.h"
#include "platform/client/transit/tests/StandIn.h"
#include "platform/client/transit/tests/TransitTestSupport.h"

namespace VPSdk::transit_support {

constexpr int32_t kMediaToken = 77;
constexpr int64_t kTickMs = 10;

class RoadTest : public cms_test::CmsClientTest {
 protected:
  static void SetUpTestSuite() {
    RegisterCMSClientModule();
    RegisterTransitModule();
    clip_ = transit_test::MakeClip(2);
  }
  static void TearDownTestSuite() {
    unlink(clip_.c_str());
    RegisterModuleMaker(VPSDK_MODULE_KIND_TRANSIT, nullptr);
  }

  void SetUp() override { ASSERT_FALSE(clip_.empty()) << "ffmpeg could not make the clip"; }
  void TearDown() override {
    StopTicker();
    CmsClientTest::TearDown();
    media_.reset();
    if (!vsav_.empty()) unlink(vsav_.c_str());
  }

  // The media stand-in streaming the clip (taking the token), with `extra`
  // arguments after the common ones.
  void StartMediaWith(int32_t token, const std::vector<std::string>& extra) {
    vsav_ = transit_test::TempPath("road_vsav");
    std::vector<std::string> args{"--h264", clip_, "--token", std::to_string(token), "--vsav-out", vsav_,
                                  "--control", "--lifetime", "120"};
    args.insert(args.end(), extra.begin(), extra.end());
    media_ = std::make_unique<transit_test::StandIn>("tools/media_server/media_server.py", args);
    ASSERT_GT(media_->port(), 0);
  }
  // The CMS stand-in handing out the media stand-in's address and token, and
  // a logged-in entity.
  void StartCms(int32_t token, std::vector<std::string> cmsArgs) {
    cmsArgs.insert(cmsArgs.end(), {"--media-url", MediaUrl(), "--media-token", std::to_string(token)});
    ASSERT_NO_FATAL_FAILURE(Start(cmsArgs));
    ASSERT_EQ(0, LoginResult());
  }
  std::string MediaUrl(const std::string& path = "/live/1") const {
    return "rtsp://127.0.0.1:" + std::to_string(media_->port()) + path;
  }

  // Moves the virtual clock kTickMs at a time until StopTicker.
  void StartTicker() {
    ticking_ = true;
    ticker_ = std::thread([this] {
      while (ticking_) {
        clock_.advance(kTickMs);
        std::this_thread::sleep_for(std::chrono::microseconds(300));
      }
    });
  }
  void StopTicker() {
    ticking_ = false;
    if (ticker_.joinable()) ticker_.join();
  }

  // The platform's device list of a broadcast: one device per broadcast
  // mount of the media stand-in ("/broadcast/1" on).
  std::string BroadcastDevices(int count) const {
    std::string list = "[";
    for (int i = 1; i <= count; ++i) {
      if (i > 1) list += ",";
      list += R"({"DevId":"d)" + std::to_string(i) + R"(","ChannelId":)" + std::to_string(i) + R"(,"RtspUrl":")" +
              MediaUrl("/broadcast/" + std::to_string(i)) + R"(","SessionId":)" + std::to_string(900 + i) +
              R"(,"Token":)" + std::to_string(kMediaToken) + R"(,"AudioType":0,"AudioBit":16,"SampleRate":8000})";
    }
    return list + "]";
  }

  // The answer code of a request of that type and sequence, -99 when none came.
  int32_t AnswerCode(int32_t sequence, int32_t type) {
    const std::optional<cms_test::Event> answer = WaitEvent([sequence, type](const cms_test::Event& e) {
      return e.type == type && e.kind == VPSDK_MSG_RESPONSE && e.sequence == sequence;
    });
    return answer ? answer->retVal : -99;
  }

  static inline std::string clip_;
  std::string vsav_;
  std::unique_ptr<transit_test::StandIn> media_;
  MediaSink sink_;
  std::atomic<bool> ticking_{false};
  std::thread ticker_;
};

}  // namespace VPSdk::transit_support
