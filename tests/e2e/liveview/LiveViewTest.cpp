// The live view's road end to end, as the application walks it: create a
// client, log in to the stand-in central management server, load the device
// tree, open a camera's live stream (served by the media stand-in), hand every
// block to a play port whose pictures land in a video view, close, log out,
// destroy; a media server that goes is reported as the open stream dropped.
// Real time on loopback; every wait has a time-out.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kit/media/VideoView.h"
#include "platform/client/cms/tests/CmsStandIn.h"
#include "platform/client/core/VPSDKGeneral.h"
#include "platform/client/transit/tests/StandIn.h"
#include "platform/client/vpsdk/PDLLVpsdk_fun.h"
#include "platform/client/vpsdk/VPSDKInterface.h"
#include "platform/play/vurodi.h"

namespace {

constexpr int kTimeoutMs = 5000;
constexpr int kMediaToken = 77;
constexpr int kPoolSize = 2 * 1024 * 1024;
constexpr auto kGuard = std::chrono::seconds(20);
const char* const kUser = "alice";
const char* const kPassword = "s3cret-pw";
// Channels of the stand-in's device tree (devices 1000001, 1000002, ...).
const char* const kCameraA = "1000001$1$0$1";
const char* const kCameraB = "1000002$1$0$1";

template <class Pred>
bool Eventually(Pred pred) {
  const auto end = std::chrono::steady_clock::now() + kGuard;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// What one stream's data callback saw; optionally feeds a play port.
struct Sink {
  std::mutex mutex;
  std::vector<int> sequences;  // the sequence of every block, in order
  size_t bytes = 0;
  long port = -1;
  size_t blocks() {
    std::lock_guard<std::mutex> lock(mutex);
    return sequences.size();
  }
  std::vector<int> seen() {
    std::lock_guard<std::mutex> lock(mutex);
    return sequences;
  }
};

int OnBlock(int handle, int sequence, int, const char*, int, char* data, int length, void* user) {
  auto* sink = static_cast<Sink*>(user);
  std::lock_guard<std::mutex> lock(sink->mutex);
  sink->sequences.push_back(sequence);
  sink->bytes += static_cast<size_t>(length);
  if (sink->port >= 0) PLAY_InputData(sink->port, reinterpret_cast<unsigned char*>(data), length);
  return 0;
}

class LiveView : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { clip_ = transit_test::MakeClip(2); }
  static void TearDownTestSuite() { unlink(clip_.c_str()); }

  void SetUp() override {
    ASSERT_FALSE(clip_.empty()) << "ffmpeg could not make the clip";
    media_ = std::make_unique<transit_test::StandIn>(
        "tools/media_server/media_server.py",
        std::vector<std::string>{"--h264", clip_, "--token", std::to_string(kMediaToken), "--pace", "50", "--loop",
                                 "--lifetime", "120"});
    ASSERT_GT(media_->port(), 0);
    const std::string url = "rtsp://127.0.0.1:" + std::to_string(media_->port()) + "/live/1";
    cms_ = std::make_unique<cms_test::CmsStandIn>(std::vector<std::string>{
        "--user", kUser, "--password", kPassword, "--media-url", url, "--media-token", std::to_string(kMediaToken)});
    ASSERT_TRUE(cms_->started());
    ASSERT_EQ(VPSDK_RET_SUCCESS, VPSDK_Create(kVPSDKClientType, &handle_));
  }
  void TearDown() override {
    if (handle_ > 0) {
      EXPECT_EQ(VPSDK_RET_SUCCESS, VPSDK_Destroy(handle_));
    }
  }

  // Logs in as the application does and loads the device tree.
  void LogIn() {
    tagLoginInfo info{};
    snprintf(info.szIp, sizeof info.szIp, "127.0.0.1");
    info.nPort = cms_->port();
    snprintf(info.szUsername, sizeof info.szUsername, "%s", kUser);
    snprintf(info.szPassword, sizeof info.szPassword, "%s", kPassword);
    info.nProtocol = 2;
    info.iType = 2;
    ASSERT_EQ(VPSDK_RET_SUCCESS, VPSDK_Login(handle_, &info, kTimeoutMs));
    auto client = VPSdk::LookupHandle(handle_);
    const int32_t seq = client->General()->GetGroup("001", 0, -1);
    ASSERT_GT(seq, 0);
    ASSERT_EQ(0, client->Queue()->WaitForReply(kTimeoutMs, seq));
  }

  static VPSDKRealInfo Camera(const char* id) {
    VPSDKRealInfo info{};
    snprintf(info.channelId, sizeof info.channelId, "%s", id);
    info.rightFlag = 1;
    info.streamType = 1;
    info.mediaType = 3;
    info.transType = 1;
    return info;
  }

  static inline std::string clip_;
  std::unique_ptr<transit_test::StandIn> media_;
  std::unique_ptr<cms_test::CmsStandIn> cms_;
  int handle_ = 0;
};

TEST_F(LiveView, BlocksOfTheOpenStreamBecomePicturesUntilItIsClosed) {
  ASSERT_NO_FATAL_FAILURE(LogIn());
  kit::media::VideoView view(352, 288);
  Sink sink;
  ASSERT_EQ(1, PLAY_GetFreePort(&sink.port));
  ASSERT_EQ(1, PLAY_OpenStream(sink.port, nullptr, 0, kPoolSize));
  ASSERT_EQ(1, PLAY_Play(sink.port, &view));

  int seq = 0;
  const VPSDKRealInfo camera = Camera(kCameraA);
  ASSERT_EQ(VPSDK_RET_SUCCESS, VPSDK_StartRealStream(handle_, &seq, &camera, &OnBlock, &sink, kTimeoutMs));
  EXPECT_GT(seq, 0);
  ASSERT_TRUE(Eventually([&] { return view.frameCount() >= 5; })) << "blocks: " << sink.blocks();
  for (int s : sink.seen()) ASSERT_EQ(seq, s);

  ASSERT_EQ(VPSDK_RET_SUCCESS, VPSDK_CloseRealStream(handle_, seq, kTimeoutMs));
  const size_t after = sink.blocks();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(after, sink.blocks()) << "no block after the close returned";
  EXPECT_EQ(VPSDK_RET_SEND_FAILED, VPSDK_CloseRealStream(handle_, seq, kTimeoutMs)) << "closed twice";
  EXPECT_TRUE(cms_->waitFor([&] { return cms_->linesOf("cuStopVideo").size() == 1; }));

  PLAY_Stop(sink.port);
  PLAY_CloseStream(sink.port);
  PLAY_ReleasePort(sink.port);
  EXPECT_EQ(VPSDK_RET_SUCCESS, VPSDK_Logout(handle_, kTimeoutMs));
}

TEST_F(LiveView, TwoStreamsEachSeeTheirOwnBlocksAndDestroyClosesBoth) {
  ASSERT_NO_FATAL_FAILURE(LogIn());
  Sink a, b;
  int seqA = 0, seqB = 0;
  const VPSDKRealInfo cameraA = Camera(kCameraA), cameraB = Camera(kCameraB);
  ASSERT_EQ(VPSDK_RET_SUCCESS, VPSDK_StartRealStream(handle_, &seqA, &cameraA, &OnBlock, &a, kTimeoutMs));
  ASSERT_EQ(VPSDK_RET_SUCCESS, VPSDK_StartRealStream(handle_, &seqB, &cameraB, &OnBlock, &b, kTimeoutMs));
  ASSERT_NE(seqA, seqB);
  ASSERT_TRUE(Eventually([&] { return a.blocks() > 10 && b.blocks() > 10; }));
  for (int s : a.seen()) ASSERT_EQ(seqA, s);
  for (int s : b.seen()) ASSERT_EQ(seqB, s);

  ASSERT_EQ(VPSDK_RET_SUCCESS, VPSDK_Destroy(handle_));
  handle_ = 0;
  const size_t afterA = a.blocks(), afterB = b.blocks();
  EXPECT_TRUE(cms_->waitFor([&] { return cms_->linesOf("cuStopVideo").size() == 2; }));
  EXPECT_EQ(afterA, a.blocks());
  EXPECT_EQ(afterB, b.blocks());
}

TEST_F(LiveView, PlatformAnswersReachTheCaller) {
  int seq = 0;
  const VPSDKRealInfo camera = Camera(kCameraA);
  EXPECT_EQ(VPSDK_RET_SEND_FAILED, VPSDK_StartRealStream(handle_, &seq, &camera, &OnBlock, nullptr, kTimeoutMs))
      << "before login";
  ASSERT_NO_FATAL_FAILURE(LogIn());
  const VPSDKRealInfo stranger = Camera("9999999$1$0$1");
  EXPECT_EQ(9, VPSDK_StartRealStream(handle_, &seq, &stranger, &OnBlock, nullptr, kTimeoutMs))
      << "not in the tree, whatever the right flag";
  EXPECT_EQ(0u, VPSdk::LookupHandle(handle_)->RealStreamCount());
}

// What the drop callback heard: the sequence of each stream reported dropped.
struct Drops {
  std::mutex mutex;
  std::vector<int> sequences;
  std::vector<int> seen() {
    std::lock_guard<std::mutex> lock(mutex);
    return sequences;
  }
};

void OnDrop(int, int sequence, void* user) {
  auto* drops = static_cast<Drops*>(user);
  std::lock_guard<std::mutex> lock(drops->mutex);
  drops->sequences.push_back(sequence);
}

// The media server goes under two streams, one of them closed by its caller
// before: the open one is reported dropped with the sequence its start
// answered; the closed one is not.
TEST_F(LiveView, AMediaServerThatGoesReportsTheOpenStreamDropped) {
  ASSERT_NO_FATAL_FAILURE(LogIn());
  Drops drops;
  EXPECT_EQ(VPSDK_RET_INVALID_PARAM, VPSDK_SetStreamDropCallback(handle_, nullptr, &drops));
  ASSERT_EQ(VPSDK_RET_SUCCESS, VPSDK_SetStreamDropCallback(handle_, &OnDrop, &drops));
  Sink a, b;
  int seqA = 0, seqB = 0;
  const VPSDKRealInfo cameraA = Camera(kCameraA), cameraB = Camera(kCameraB);
  ASSERT_EQ(VPSDK_RET_SUCCESS, VPSDK_StartRealStream(handle_, &seqA, &cameraA, &OnBlock, &a, kTimeoutMs));
  ASSERT_EQ(VPSDK_RET_SUCCESS, VPSDK_StartRealStream(handle_, &seqB, &cameraB, &OnBlock, &b, kTimeoutMs));
  ASSERT_TRUE(Eventually([&] { return a.blocks() > 0 && b.blocks() > 0; }));
  ASSERT_EQ(VPSDK_RET_SUCCESS, VPSDK_CloseRealStream(handle_, seqA, kTimeoutMs));

  media_.reset();  // killed
  ASSERT_TRUE(Eventually([&] { return !drops.seen().empty(); }));
  EXPECT_EQ(std::vector<int>{seqB}, drops.seen());
}

}  // namespace
