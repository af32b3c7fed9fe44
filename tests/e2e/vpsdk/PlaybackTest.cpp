// Record query and playback end to end, as a playback screen walks it: query
// a camera's files at the central stand-in, play one of them (or a time
// range) from the media stand-in's playback mount, hand every block to a play
// port whose pictures land in a video view, pause, resume, stop. The
// recording is the clip as the platform's frames; the view ends on the clip's
// last picture as ffmpeg decodes it. The network runs in real time on
// loopback; the play port runs on a virtual play clock the test steps, so that
// a loaded machine never makes its timer late (a late timer passes pictures
// over undrawn, and the last one would never be shown). Every wait has a
// time-out.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kit/media/VideoView.h"
#include "platform/client/cms/tests/CmsTrees.h"
#include "platform/client/transit/tests/StandIn.h"
#include "platform/play/tests/PlayTestSupport.h"
#include "platform/play/vurodi.h"
#include "tests/e2e/vpsdk/PeripheryStage.h"

namespace periphery {
namespace {

constexpr int kPlaybackMediaToken = 78;
constexpr int kWidth = 352;
constexpr int kHeight = 288;
constexpr int kPoolSize = 2 * 1024 * 1024;
// The play port's recorded-stream mode: nothing is held back for latency.
constexpr int kRecordedMode = 1;
// RTP payloads (of 1,400 bytes) a second the media stand-in plays the
// recording (some 21 KB, 16 payloads) at: slow enough that a pause lands while
// it plays even when a loaded machine holds the client up for a while.
constexpr const char* kPace = "5";
// Bytes of the recording delivered before the test pauses: three payloads,
// leaving some 2.6 s of the recording for the pause to land in.
constexpr size_t kBeforePause = 4 * 1024;
constexpr int64_t kPlaybackBegin = 1797206400;
// The tree the central stand-in serves: one camera the user may watch live,
// play back and fetch recordings of (rights, in binary, 1, 2 and 4).
const std::string kPlaybackTree = cms_test::TreeDocument({"1000001"}, cms_test::kHallDevice);
// The play clock's step: one play-timer cycle, well under the clip's 40 ms
// frame interval, so that each picture is handed over on time and drawn.
constexpr uint64_t kPlayStepUs = 4000;
// Play time given to the port between two looks at the view.
constexpr uint64_t kPlaySliceUs = 40000;
// Threads that wait on the play clock while the port plays: one timer thread
// and the port's delivery thread.
constexpr int kPlaySleepers = 2;

// What a playback's data callback saw; every block goes on to a play port.
struct Sink {
  std::mutex mutex;
  std::vector<int> sequences;
  size_t bytes = 0;
  long port = -1;
  size_t total() {
    std::lock_guard<std::mutex> lock(mutex);
    return bytes;
  }
  std::vector<int> seen() {
    std::lock_guard<std::mutex> lock(mutex);
    return sequences;
  }
};

int OnBlock(int, int sequence, int, const char*, int, char* data, int length, void* user) {
  auto* sink = static_cast<Sink*>(user);
  std::lock_guard<std::mutex> lock(sink->mutex);
  sink->sequences.push_back(sequence);
  sink->bytes += static_cast<size_t>(length);
  if (sink->port >= 0) PLAY_InputData(sink->port, reinterpret_cast<unsigned char*>(data), length);
  return 0;
}

// A play port drawing into a view of the clip's size, for one test; its play
// time moves only when the test plays it on.
struct Screen {
  playtest::VirtualTime time;  // declared first: installed before the port opens, removed after it closes
  kit::media::VideoView view{kWidth, kHeight};
  Sink sink;
  bool open = false;

  bool Open() {
    open = PLAY_GetFreePort(&sink.port) == 1 && PLAY_SetStreamOpenMode(sink.port, kRecordedMode) == 1 &&
           PLAY_OpenStream(sink.port, nullptr, 0, kPoolSize) == 1 && PLAY_Play(sink.port, &view) == 1;
    return open;
  }
  // Plays the port on until pred holds, giving it a slice of play time before
  // each look (the blocks come in real time meanwhile); false when pred does
  // not hold within the stage's guard or the pipeline did not settle.
  bool PlaysUntil(const std::function<bool()>& pred) {
    bool settled = true;
    const bool held = Eventually([&] {
      settled = time.Run(kPlaySliceUs, kPlaySleepers, kPlayStepUs);
      return !settled || pred();
    });
    return held && settled;
  }
  ~Screen() {
    if (sink.port < 0) return;
    PLAY_Stop(sink.port);
    PLAY_CloseStream(sink.port);
    PLAY_ReleasePort(sink.port);
  }
};

class Playback : public Stage {
 protected:
  static void SetUpTestSuite() {
    clip_ = transit_test::MakeClip(2);
    if (clip_.empty()) return;
    record_ = transit_test::TempPath("vpsdk_playback_record");
    transit_test::RunCommand({"python3", transit_test::SourcePath("tools/media_server/media_server.py"), "--h264",
                              clip_, "--write-vsav", record_});
    // The clip's last picture as ffmpeg decodes it, drawn as the view draws.
    const std::string yuv = transit_test::TempPath("vpsdk_playback_yuv");
    transit_test::RunCommand({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-i", clip_, "-f", "rawvideo",
                              "-pix_fmt", "yuv420p", yuv});
    const std::string frames = transit_test::ReadFile(yuv);
    unlink(yuv.c_str());
    const size_t frameSize = kWidth * kHeight * 3 / 2;
    if (frames.size() < frameSize || frames.size() % frameSize != 0) return;
    const auto* last = reinterpret_cast<const uint8_t*>(frames.data()) + frames.size() - frameSize;
    kit::media::VideoView expected(kWidth, kHeight);
    expected.drawI420({last, last + kWidth * kHeight, last + kWidth * kHeight * 5 / 4, kWidth, kWidth / 2,
                       kWidth / 2, kWidth, kHeight});
    lastPicture_ = expected.frameBuffer();
  }
  static void TearDownTestSuite() {
    unlink(clip_.c_str());
    unlink(record_.c_str());
  }

  void SetUp() override {
    ASSERT_FALSE(lastPicture_.empty()) << "ffmpeg could not make the clip or its reference picture";
    ASSERT_FALSE(transit_test::ReadFile(record_).empty()) << "no recording was made";
    media_ = std::make_unique<transit_test::StandIn>(
        "tools/media_server/media_server.py",
        std::vector<std::string>{"--h264", clip_, "--token", std::to_string(kPlaybackMediaToken), "--record", record_,
                                 "--pace", kPace, "--lifetime", "120"});
    ASSERT_GT(media_->port(), 0);
    const std::string live = "rtsp://127.0.0.1:" + std::to_string(media_->port()) + "/live/1";
    ASSERT_NO_FATAL_FAILURE(StartCms({"--media-url", live, "--media-token", std::to_string(kPlaybackMediaToken)}));
    ASSERT_TRUE(cms_->layTree(kPlaybackTree));
    ASSERT_TRUE(cms_->command("playback rtsp://127.0.0.1:" + std::to_string(media_->port()) + "/playback/1"));
    ASSERT_NO_FATAL_FAILURE(LogIn());
  }

  // The media stand-in's journal lines of a method.
  size_t Requests(const char* method) const { return transit_test::Requests(media_->journal(), method).size(); }
  // Whether the view shows the clip's last picture: the whole recording played.
  bool ShowsTheLastPicture(const Screen& screen) const { return screen.view.frameBuffer() == lastPicture_; }

  static inline std::string clip_;
  static inline std::string record_;
  static inline std::vector<uint8_t> lastPicture_;
  std::unique_ptr<transit_test::StandIn> media_;
};

TEST_F(Playback, AFileOfTheQueriedListPlaysIntoTheViewWithPauseAndResume) {
  VPSDKRecordQuery query{};
  snprintf(query.channelId, sizeof query.channelId, "%s", kCameraA);
  query.rightFlag = 1;
  query.recordSource = 1;
  query.beginTime = kPlaybackBegin;
  query.endTime = kPlaybackBegin + 3600;
  int count = 0;
  ASSERT_EQ(VPSDK_RET_SUCCESS, VPSDK_QueryRecord(handle_, &query, &count, kTimeoutMs));
  ASSERT_GT(count, 2);

  Screen screen;
  ASSERT_TRUE(screen.Open());
  VPSDKPlaybackFileInfo file{};
  snprintf(file.channelId, sizeof file.channelId, "%s", kCameraA);
  file.rightFlag = 1;
  file.recordSource = 1;
  file.fileIndex = 2;
  int seq = 0;
  ASSERT_EQ(VPSDK_RET_SUCCESS, VPSDK_StartPlaybackByFile(handle_, &seq, &file, &OnBlock, &screen.sink, kTimeoutMs));
  EXPECT_GT(seq, 0);
  EXPECT_EQ("rec0002.vsav", FormField(cms_->linesOf("cuStartPlayBack").at(0), "filename"));
  ASSERT_TRUE(Eventually([&] { return screen.sink.total() >= kBeforePause; })) << "bytes: " << screen.sink.total();

  // Paused, the stand-in sends nothing more: what it had sent when the pause
  // came (its journal says how much) arrives, and no byte beyond it.
  ASSERT_EQ(VPSDK_RET_SUCCESS, VPSDK_PausePlayback(handle_, seq, kTimeoutMs));
  ASSERT_TRUE(Eventually([&] { return Requests("PAUSE") == 1; }));
  const std::string sent = transit_test::Field(transit_test::Requests(media_->journal(), "PAUSE").at(0), "sent");
  ASSERT_FALSE(sent.empty()) << "the stand-in did not say how much it had sent";
  const size_t paused = std::stoul(sent);
  EXPECT_LT(paused, transit_test::ReadFile(record_).size())
      << "the pause came after the end: raise the pace's slowness";
  EXPECT_TRUE(Eventually([&] { return screen.sink.total() >= paused; })) << "bytes: " << screen.sink.total();
  EXPECT_EQ(paused, screen.sink.total()) << "blocks arrived while paused";

  ASSERT_EQ(VPSDK_RET_SUCCESS, VPSDK_ResumePlayback(handle_, seq, kTimeoutMs));
  EXPECT_TRUE(Eventually([&] { return Requests("PLAY") == 2; }));
  EXPECT_TRUE(screen.PlaysUntil([&] { return ShowsTheLastPicture(screen); }))
      << "the view never showed the clip's last picture; " << screen.view.frameCount() << " pictures";
  EXPECT_EQ(transit_test::ReadFile(record_).size(), screen.sink.total()) << "the whole recording, once";
  for (int s : screen.sink.seen()) ASSERT_EQ(seq, s);

  ASSERT_EQ(VPSDK_RET_SUCCESS, VPSDK_StopPlayback(handle_, seq, kTimeoutMs));
  EXPECT_TRUE(cms_->waitFor([&] { return cms_->linesOf("cuStopPlayBack").size() == 1; }));
  EXPECT_EQ(VPSDK_RET_SEND_FAILED, VPSDK_StopPlayback(handle_, seq, kTimeoutMs)) << "stopped twice";
  EXPECT_EQ(VPSDK_RET_SEND_FAILED, VPSDK_PausePlayback(handle_, seq, kTimeoutMs)) << "a stopped playback";
  // A query answered after them: whatever the second stop had posted would
  // have reached the central stand-in before it.
  ASSERT_EQ(VPSDK_RET_SUCCESS, VPSDK_QueryRecord(handle_, &query, &count, kTimeoutMs));
  EXPECT_EQ(1u, cms_->linesOf("cuStopPlayBack").size()) << "the second stop posts nothing";
}

TEST_F(Playback, ATimeRangePlaysIntoTheViewUntilStopped) {
  Screen screen;
  ASSERT_TRUE(screen.Open());
  VPSDKPlaybackTimeInfo range{};
  snprintf(range.channelId, sizeof range.channelId, "%s", kCameraA);
  range.rightFlag = 1;
  range.recordSource = 1;
  range.beginTime = kPlaybackBegin;
  range.endTime = kPlaybackBegin + 60;
  int seq = 0;
  ASSERT_EQ(VPSDK_RET_SUCCESS, VPSDK_StartPlaybackByTime(handle_, &seq, &range, &OnBlock, &screen.sink, kTimeoutMs))
      << ::testing::PrintToString(media_->journal());
  EXPECT_EQ(1u, cms_->linesOf("cuStartTimePlayback").size());
  EXPECT_TRUE(screen.PlaysUntil([&] { return ShowsTheLastPicture(screen); }))
      << "the view never showed the clip's last picture; " << screen.view.frameCount() << " pictures";
  for (int s : screen.sink.seen()) ASSERT_EQ(seq, s);

  ASSERT_EQ(VPSDK_RET_SUCCESS, VPSDK_StopPlayback(handle_, seq, kTimeoutMs));
  EXPECT_TRUE(cms_->waitFor([&] { return cms_->linesOf("cuStopPlayBack").size() == 1; }));
  EXPECT_EQ(VPSDK_RET_SEND_FAILED, VPSDK_StopPlayback(handle_, seq, kTimeoutMs)) << "stopped twice";
  EXPECT_EQ(VPSDK_RET_SEND_FAILED, VPSDK_ResumePlayback(handle_, seq, kTimeoutMs)) << "a stopped playback";
}

}  // namespace
}  // namespace periphery
