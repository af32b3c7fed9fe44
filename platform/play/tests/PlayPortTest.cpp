// A 25 fps stream played through a port on virtual time: pictures reach the
// view about every 40 ms, sound reaches the audio output, and pause, the 1.2
// catch-up and the refresh rules behave as the play method says.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <atomic>
#include <fstream>
#include <mutex>

#include "kit/media/AudioOutput.h"
#include "kit/media/VideoView.h"
#include "platform/play/PlayMethod/PlayTimer.h"
#include "platform/play/playgraph.h"
#include "platform/play/stream/testing/VsavWriter.h"
#include "platform/play/tests/PlayTestSupport.h"
#include "platform/play/vurodi.h"

namespace playsdk {
namespace {

using playtest::Bytes;
namespace sp = Daver::StreamParser;

constexpr int kWidth = 352;
constexpr int kHeight = 288;
constexpr int kPoolSize = 2048000;
constexpr uint64_t kFrameUs = 40000;
// Threads that wait on the play clock while a port plays: one timer thread and
// the port's delivery thread.
constexpr int kSleepers = 2;

struct Fixture {
  std::vector<Bytes> video;     // VSAV frames, one per picture
  std::vector<playtest::AccessUnit> units;  // the H.264 access units
  std::vector<Bytes> audio;     // VSAV G.711 frames, 40 ms each
  Bytes referenceYuv;           // ffmpeg's decode of the pictures
  Bytes referencePcm;           // ffmpeg's decode of the sound
};

const Fixture* MakeFixture() {
  static std::once_flag once;
  static Fixture* fixture = nullptr;
  std::call_once(once, [] {
    if (!playtest::HaveFfmpeg()) return;
    static playtest::TempDir dir;
    auto f = std::make_unique<Fixture>();
    const auto h264 = playtest::MakeH264(dir, kWidth, kHeight, 50, 25, "bframes=0:keyint=25");
    if (!h264) return;
    std::ofstream(dir.file("in.h264"), std::ios::binary).write(reinterpret_cast<const char*>(h264->data()), h264->size());
    auto yuv = playtest::ReferenceYuv(dir, dir.file("in.h264"), "h264");
    if (!yuv) return;
    f->referenceYuv = *yuv;
    f->units = playtest::SplitAccessUnits(*h264, false);
    f->video = playtest::WrapVideoFrames(f->units, kWidth, kHeight, 2, 25);
    if (!playtest::Run("ffmpeg -hide_banner -y -f lavfi -i sine=frequency=440:sample_rate=8000:duration=2 -ac 1 "
                       "-c:a pcm_alaw -f alaw " + dir.file("a.alaw")) ||
        !playtest::Run("ffmpeg -hide_banner -y -f alaw -ar 8000 -ac 1 -i " + dir.file("a.alaw") + " -f s16le " +
                       dir.file("a.pcm"))) {
      return;
    }
    const Bytes alaw = playtest::ReadFile(dir.file("a.alaw"));
    f->referencePcm = playtest::ReadFile(dir.file("a.pcm"));
    sp::VsavWriter writer(sp::VsavVideoFormat{kWidth, kHeight, 2, 25, 1}, sp::VsavAudioFormat{1, 14, 0});
    for (size_t at = 0; at + 320 <= alaw.size(); at += 320) {
      f->audio.push_back(writer.AudioFrame(std::span<const uint8_t>(alaw.data() + at, 320)));
    }
    fixture = f.release();
  });
  return fixture;
}

// Records when pictures reach the view, on virtual time.
struct ViewProbe {
  kit::media::VideoView view{kWidth, kHeight};
  std::mutex mutex;
  std::vector<uint64_t> times;
  explicit ViewProbe(PlayClock& clock) {
    view.onFrame = [this, &clock](uint64_t) {
      std::lock_guard<std::mutex> lock(mutex);
      times.push_back(clock.NowUs());
    };
  }
  std::vector<uint64_t> Times() {
    std::lock_guard<std::mutex> lock(mutex);
    return times;
  }
};

std::vector<uint64_t> Intervals(const std::vector<uint64_t>& times) {
  std::vector<uint64_t> out;
  for (size_t i = 1; i < times.size(); ++i) out.push_back(times[i] - times[i - 1]);
  return out;
}

size_t CountWithin(const std::vector<uint64_t>& values, uint64_t low, uint64_t high) {
  return static_cast<size_t>(std::count_if(values.begin(), values.end(), [&](uint64_t v) { return v >= low && v <= high; }));
}

class PlayPortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fixture_ = MakeFixture();
    if (!fixture_) GTEST_SKIP() << "ffmpeg program or its encoders missing";
  }
  long OpenPlaying(void* window) {
    long port = -1;
    EXPECT_EQ(PLAY_GetFreePort(&port), 1);
    EXPECT_EQ(PLAY_OpenStream(port, nullptr, 0, kPoolSize), 1);
    EXPECT_EQ(PLAY_Play(port, window), 1);
    return port;
  }
  void Feed(long port, size_t i) {
    ASSERT_EQ(PLAY_InputData(port, const_cast<uint8_t*>(fixture_->video[i].data()), static_cast<int>(fixture_->video[i].size())), 1);
    if (i < fixture_->audio.size()) {
      ASSERT_EQ(PLAY_InputData(port, const_cast<uint8_t*>(fixture_->audio[i].data()), static_cast<int>(fixture_->audio[i].size())), 1);
    }
  }
  static void Close(long port) {
    PLAY_Stop(port);
    PLAY_StopSound();
    PLAY_CloseStream(port);
    PLAY_ReleasePort(port);
    EXPECT_EQ(CPlayTimer::Instance().RegisteredCount(), 0);
  }
  const Fixture* fixture_ = nullptr;
};

TEST_F(PlayPortTest, LiveStreamShowsPicturesEvery40MsAndPlaysItsSound) {
  playtest::VirtualTime time;
  ViewProbe probe(time.clock());
  playtest::SoundProbe sound;
  const long port = OpenPlaying(&probe.view);
  ASSERT_EQ(PLAY_PlaySound(port), 1);
  for (size_t i = 0; i < fixture_->video.size(); ++i) {
    Feed(port, i);
    ASSERT_TRUE(time.Run(kFrameUs, kSleepers)) << "pipeline did not settle at frame " << i;
  }
  ASSERT_TRUE(time.Run(400000, kSleepers));

  const auto times = probe.Times();
  ASSERT_GE(times.size(), fixture_->video.size() - 1);
  // The first pictures line up while the start-up buffer fills; after that
  // pictures come every 40 ms, give or take one 4 ms timer cycle.
  const auto steady = Intervals(std::vector<uint64_t>(times.begin() + 5, times.begin() + 45));
  EXPECT_GE(CountWithin(steady, 36000, 44000), steady.size() * 9 / 10)
      << "intervals: " << ::testing::PrintToString(steady);

  // The last picture on screen is the last picture of the stream, converted
  // from ffmpeg's decode.
  const size_t frameSize = kWidth * kHeight * 3 / 2;
  const uint8_t* last = fixture_->referenceYuv.data() + (fixture_->video.size() - 1) * frameSize;
  kit::media::VideoView expected(kWidth, kHeight);
  expected.drawI420({last, last + kWidth * kHeight, last + kWidth * kHeight * 5 / 4, kWidth, kWidth / 2, kWidth / 2,
                     kWidth, kHeight});
  EXPECT_TRUE(probe.view.frameBuffer() == expected.frameBuffer()) << "last picture differs from the reference";

  // Every sound block reached the output, sample for sample as ffmpeg decodes it.
  const Bytes heard = sound.Heard();
  const size_t expectedBytes = std::min(fixture_->audio.size(), fixture_->video.size()) * 640;
  ASSERT_EQ(heard.size(), expectedBytes);
  EXPECT_TRUE(std::equal(heard.begin(), heard.end(), fixture_->referencePcm.begin()));
  Close(port);
}

TEST_F(PlayPortTest, QueuedDelayAbove240MsPlaysAtSpeed12ThenAt1) {
  playtest::VirtualTime time;
  ViewProbe probe(time.clock());
  playtest::SoundProbe sound;
  const long port = OpenPlaying(&probe.view);
  ASSERT_EQ(PLAY_PlaySound(port), 1);
  CPlayGraph* graph = PlayPortGraph(port);
  // 16 frames (640 ms) arrive at once.
  for (size_t i = 0; i < 16; ++i) Feed(port, i);
  bool sawCatchUp = false;
  for (int step = 0; step < 100; ++step) {
    ASSERT_TRUE(time.Run(4000, kSleepers));
    if (graph->PlaySpeed() > 1.1f) sawCatchUp = true;
  }
  EXPECT_TRUE(sawCatchUp);
  const auto intervals = Intervals(probe.Times());
  ASSERT_GE(intervals.size(), 10u);
  // 40 ms / 1.2 = 33.3 ms while more than 240 ms wait, then back to 40 ms.
  EXPECT_GE(CountWithin(intervals, 32000, 35000), 3u) << ::testing::PrintToString(intervals);
  EXPECT_FLOAT_EQ(graph->PlaySpeed(), 1.0f);
  // A live stream keeps its sound while it catches up (shortened by the lag).
  EXPECT_GT(sound.Heard().size(), 16u * 640 / 2);
  Close(port);
}

TEST_F(PlayPortTest, RecordedPlaybackSharesSoundAndIsSilentAtOtherSpeeds) {
  playtest::VirtualTime time;
  ViewProbe probe(time.clock());
  playtest::SoundProbe sound;
  long port = -1;
  ASSERT_EQ(PLAY_GetFreePort(&port), 1);
  ASSERT_EQ(PLAY_SetStreamOpenMode(port, 1), 1);
  ASSERT_EQ(PLAY_OpenStream(port, nullptr, 0, kPoolSize), 1);
  ASSERT_EQ(PLAY_Play(port, &probe.view), 1);
  ASSERT_EQ(PLAY_PlaySoundShare(port), 1);
  CPlayGraph* graph = PlayPortGraph(port);
  for (size_t i = 0; i < 10; ++i) {
    Feed(port, i);
    EXPECT_EQ(graph->NetSource().ReleaseFlag(), 1) << "recorded streams are never held back";
  }
  ASSERT_TRUE(time.Run(600000, kSleepers));
  EXPECT_GE(probe.Times().size(), 9u);
  const size_t heardAtSpeed1 = sound.Heard().size();
  EXPECT_EQ(heardAtSpeed1, 10u * 640);
  ASSERT_EQ(graph->SetPlaySpeed(2.0f), 1);
  for (size_t i = 10; i < 20; ++i) Feed(port, i);
  ASSERT_TRUE(time.Run(600000, kSleepers));
  EXPECT_GE(probe.Times().size(), 19u) << "pictures go on at speed 2";
  EXPECT_EQ(sound.Heard().size(), heardAtSpeed1) << "no sound in fast recorded play";
  // After a stop, input is refused until play starts again.
  ASSERT_EQ(PLAY_Stop(port), 1);
  EXPECT_EQ(graph->StopFlag(), 1);
  EXPECT_EQ(graph->InputData(fixture_->video[0].data(), static_cast<int>(fixture_->video[0].size())), 0);
  ASSERT_EQ(PLAY_Play(port, &probe.view), 1);
  EXPECT_EQ(graph->InputData(fixture_->video[0].data(), static_cast<int>(fixture_->video[0].size())), 1);
  EXPECT_EQ(PLAY_StopSoundShare(port), 1);
  Close(port);
}

TEST_F(PlayPortTest, PauseHoldsPictureAndRefreshesIt) {
  playtest::VirtualTime time;
  ViewProbe probe(time.clock());
  const long port = OpenPlaying(&probe.view);
  for (size_t i = 0; i < 10; ++i) {
    Feed(port, i);
    ASSERT_TRUE(time.Run(kFrameUs, kSleepers));
  }
  ASSERT_EQ(PLAY_Pause(port, 1), 1);
  ASSERT_TRUE(time.Run(8000, kSleepers));
  const auto screen = probe.view.frameBuffer();
  const size_t before = probe.Times().size();
  ASSERT_TRUE(time.Run(1000000, kSleepers));
  const auto paused = probe.Times();
  // While paused the picture on screen is drawn again every 100 ms.
  const auto redraws = std::vector<uint64_t>(paused.begin() + static_cast<ptrdiff_t>(before), paused.end());
  EXPECT_GE(redraws.size(), 9u);
  EXPECT_LE(redraws.size(), 11u);
  EXPECT_TRUE(probe.view.frameBuffer() == screen) << "the paused picture changed";
  ASSERT_EQ(PLAY_Pause(port, 0), 1);
  ASSERT_TRUE(time.Run(200000, kSleepers));
  EXPECT_FALSE(probe.view.frameBuffer() == screen) << "play did not resume";
  Close(port);
}

TEST_F(PlayPortTest, StarvedPortRefreshesEvery500Ms) {
  playtest::VirtualTime time;
  ViewProbe probe(time.clock());
  const long port = OpenPlaying(&probe.view);
  for (size_t i = 0; i < 5; ++i) Feed(port, i);
  ASSERT_TRUE(time.Run(600000, kSleepers));
  const size_t shown = probe.Times().size();
  ASSERT_GE(shown, 4u);
  ASSERT_TRUE(time.Run(2000000, kSleepers));
  const size_t refreshes = probe.Times().size() - shown;
  EXPECT_GE(refreshes, 3u);
  EXPECT_LE(refreshes, 5u);
  Close(port);
}

TEST_F(PlayPortTest, StreamWithoutFrameRateIsRefusedWhenPoolFillsWithoutFreezingPort) {
  playtest::VirtualTime time;
  ViewProbe probe(time.clock());
  long port = -1;
  ASSERT_EQ(PLAY_GetFreePort(&port), 1);
  constexpr int kSmallPool = 64 * 1024;
  ASSERT_EQ(PLAY_OpenStream(port, nullptr, 0, kSmallPool), 1);
  ASSERT_EQ(PLAY_Play(port, &probe.view), 1);
  // The same pictures in frames that carry no frame rate.
  std::vector<Bytes> frames;
  {
    playtest::TempDir dir;
    const auto h264 = playtest::MakeH264(dir, kWidth, kHeight, 50, 25, "bframes=0:keyint=25");
    ASSERT_TRUE(h264.has_value());
    frames = playtest::WrapVideoFrames(playtest::SplitAccessUnits(*h264, false), kWidth, kHeight, 2, 0);
  }
  int accepted = 0;
  bool refused = false;
  for (int round = 0; round < 20 && !refused; ++round) {
    for (auto& frame : frames) {
      if (PLAY_InputData(port, frame.data(), static_cast<int>(frame.size())) == 0) {
        refused = true;
        break;
      }
      ++accepted;
      ASSERT_TRUE(time.Run(kFrameUs, kSleepers));
    }
  }
  EXPECT_TRUE(refused) << "input never refused after " << accepted << " frames";
  // The port still answers: it stops, closes and is released.
  EXPECT_EQ(PLAY_Stop(port), 1);
  EXPECT_EQ(PLAY_CloseStream(port), 1);
  EXPECT_EQ(PLAY_ReleasePort(port), 1);
  EXPECT_EQ(CPlayTimer::Instance().RegisteredCount(), 0);
}

TEST_F(PlayPortTest, InterlacedPictureIsWovenFromItsHalves) {
  playtest::VirtualTime time;
  ViewProbe probe(time.clock());
  const long port = OpenPlaying(&probe.view);
  // Codec byte 8 (H.264, encode type 4) with scan code 2: field pictures.
  sp::VsavWriter writer(sp::VsavVideoFormat{kWidth, kHeight, 8, 25, 2});
  constexpr size_t kFrames = 5;
  for (size_t i = 0; i < kFrames; ++i) {
    Bytes frame = writer.VideoFrame(fixture_->units[i].key ? 0xFD : 0xFC, fixture_->units[i].bytes);
    ASSERT_EQ(PLAY_InputData(port, frame.data(), static_cast<int>(frame.size())), 1);
    ASSERT_TRUE(time.Run(kFrameUs, kSleepers));
  }
  ASSERT_TRUE(time.Run(400000, kSleepers));
  ASSERT_GE(probe.Times().size(), kFrames);
  // The last picture with its upper half as the top field and its lower half
  // as the bottom field, line by line.
  const size_t frameSize = kWidth * kHeight * 3 / 2;
  const uint8_t* src = fixture_->referenceYuv.data() + (kFrames - 1) * frameSize;
  Bytes woven(frameSize);
  auto weave = [&](const uint8_t* from, uint8_t* to, int width, int rows) {
    for (int r = 0; r < rows / 2; ++r) {
      std::memcpy(to + (2 * r) * width, from + r * width, width);
      std::memcpy(to + (2 * r + 1) * width, from + (r + rows / 2) * width, width);
    }
  };
  weave(src, woven.data(), kWidth, kHeight);
  weave(src + kWidth * kHeight, woven.data() + kWidth * kHeight, kWidth / 2, kHeight / 2);
  weave(src + kWidth * kHeight * 5 / 4, woven.data() + kWidth * kHeight * 5 / 4, kWidth / 2, kHeight / 2);
  kit::media::VideoView expected(kWidth, kHeight);
  expected.drawI420({woven.data(), woven.data() + kWidth * kHeight, woven.data() + kWidth * kHeight * 5 / 4, kWidth,
                     kWidth / 2, kWidth / 2, kWidth, kHeight});
  EXPECT_TRUE(probe.view.frameBuffer() == expected.frameBuffer()) << "the picture was not woven from its halves";
  Close(port);
}

// A live vendor stream joined between key pictures: its predicted pictures
// take their codec from a key picture not seen yet (encode type 0). They are
// held back until the next key picture, not refused as a codec without a
// decoder, and the stream plays without a refusal line. A key picture of a
// codec byte no decoder has (encode type 0 too) is refused with its line,
// which the joined stream has not used up.
TEST_F(PlayPortTest, AStreamJoinedBetweenKeyPicturesIsNotARefusedCodec) {
  constexpr size_t kJoinAt = 5;  // the key pictures are frames 0 and 25
  constexpr const char* kRefusal = "no video decoder for encode type 0";
  playtest::VirtualTime time;
  ViewProbe probe(time.clock());
  playtest::LogProbe log;
  const long port = OpenPlaying(&probe.view);
  for (size_t i = kJoinAt; i < fixture_->video.size(); ++i) {
    Feed(port, i);
    ASSERT_TRUE(time.Run(kFrameUs, kSleepers));
  }
  ASSERT_TRUE(time.Run(400000, kSleepers));
  EXPECT_GE(probe.Times().size(), fixture_->video.size() - 25) << "the pictures from the second key picture on";
  EXPECT_EQ(log.Count(kRefusal), 0u) << "a joined stream was refused as a codec without a decoder";
  // Key pictures whose codec byte names no codec known here.
  constexpr uint8_t kUnknownCodec = 99;
  sp::VsavWriter unknown(sp::VsavVideoFormat{kWidth, kHeight, kUnknownCodec, 25, 1});
  unknown.videoSequence = static_cast<int32_t>(fixture_->video.size());
  for (int i = 0; i < 3; ++i) {
    Bytes frame = unknown.VideoFrame(0xFD, fixture_->units[0].bytes);
    ASSERT_EQ(PLAY_InputData(port, frame.data(), static_cast<int>(frame.size())), 1);
    ASSERT_TRUE(time.Run(kFrameUs, kSleepers));
  }
  ASSERT_TRUE(time.Run(400000, kSleepers));
  Close(port);
  EXPECT_EQ(log.Count(kRefusal), 1u) << "the unknown codec is told once";
}

// A stream states sizes larger than any decoder takes, two of them by turns:
// each size is refused with one line for the open, not one line per change.
TEST_F(PlayPortTest, EachRefusedPictureSizeIsToldOnce) {
  playtest::VirtualTime time;
  playtest::LogProbe log;
  ViewProbe probe(time.clock());
  const long port = OpenPlaying(&probe.view);
  const uint16_t sides[] = {9000, 9600};
  for (int32_t i = 0; i < 12; ++i) {
    const uint16_t side = sides[i % 2];
    sp::VsavFrameFields fields;
    fields.frameType = 0xFD;
    fields.sequence = i;
    sp::AddExtCodec(fields.extensions, 2, 25);
    // 0x82: scan code, then width and height as 16-bit values at 4 and 6.
    fields.extensions.insert(fields.extensions.end(), {0x82, 1, 0, 0, static_cast<uint8_t>(side & 0xFF),
                                                       static_cast<uint8_t>(side >> 8), static_cast<uint8_t>(side & 0xFF),
                                                       static_cast<uint8_t>(side >> 8)});
    fields.payload = fixture_->units[0].bytes;
    sp::VsavBytes frame;
    sp::AppendVsavFrame(fields, frame);
    ASSERT_EQ(PLAY_InputData(port, frame.data(), static_cast<int>(frame.size())), 1);
    ASSERT_TRUE(time.Run(kFrameUs, kSleepers));
  }
  Close(port);
  EXPECT_EQ(log.Count("picture of 9000x9000 larger than the largest decoded"), 1u);
  EXPECT_EQ(log.Count("picture of 9600x9600 larger than the largest decoded"), 1u);
  EXPECT_TRUE(probe.Times().empty()) << "a picture of a refused size was shown";
}

// The pictures a view was drawn with, each change once.
struct ScreenProbe {
  kit::media::VideoView view{kWidth, kHeight};
  std::mutex mutex;
  std::vector<Bytes> screens;
  ScreenProbe() {
    view.onFrame = [this](uint64_t) {
      Bytes screen = view.frameBuffer();
      std::lock_guard<std::mutex> lock(mutex);
      if (screens.empty() || screens.back() != screen) screens.push_back(std::move(screen));
    };
  }
  std::vector<Bytes> Screens() {
    std::lock_guard<std::mutex> lock(mutex);
    return screens;
  }
};

// A recorded-stream port playing into the probe's view, the stream's first
// `count` pictures put in: the port.
long PlayRecorded(const Fixture& fixture, size_t count, ScreenProbe& probe) {
  long port = -1;
  EXPECT_EQ(PLAY_GetFreePort(&port), 1);
  EXPECT_EQ(PLAY_SetStreamOpenMode(port, 1), 1);
  EXPECT_EQ(PLAY_OpenStream(port, nullptr, 0, kPoolSize), 1);
  EXPECT_EQ(PLAY_Play(port, &probe.view), 1);
  for (size_t i = 0; i < count; ++i) {
    Bytes frame = fixture.video[i];
    EXPECT_EQ(PLAY_InputData(port, frame.data(), static_cast<int>(frame.size())), 1);
  }
  return port;
}

// A recorded stream's first `count` pictures played into a view on time: the
// pictures it showed, in order.
std::vector<Bytes> ScreensOnTime(const Fixture& fixture, size_t count) {
  playtest::VirtualTime time;
  ScreenProbe probe;
  const long port = PlayRecorded(fixture, count, probe);
  EXPECT_TRUE(time.Run(1000000, kSleepers));
  PLAY_Stop(port);
  PLAY_CloseStream(port);
  PLAY_ReleasePort(port);
  return probe.Screens();
}

// The same pictures fed to a recorded port that has shown the first of them
// and queued the others; then the play clock jumps by `jumpUs` at once, so
// that the play timer calls late. Answers the port, playing.
long PlayLate(const Fixture& fixture, size_t count, uint64_t jumpUs, playtest::VirtualTime& time, ScreenProbe& probe) {
  const long port = PlayRecorded(fixture, count, probe);
  for (int step = 0; step < 1000 && probe.Screens().empty(); ++step) EXPECT_TRUE(time.Run(1000, kSleepers));
  // The rest is decoded without the play clock moving.
  EXPECT_TRUE(time.clock().Settle(kSleepers));
  EXPECT_EQ(PlayPortGraph(port)->PlayMethod().QueuedVideoCount(), static_cast<int>(count) - 1)
      << "the pictures behind the first were not queued";
  EXPECT_TRUE(time.Run(jumpUs, kSleepers, jumpUs));
  return port;
}

// A play timer that calls late hands the pictures it catches up with over
// without drawing them; the last picture of a playback is drawn all the same,
// and a pause shows the picture the playback stands at, where both showed the
// picture before it.
TEST_F(PlayPortTest, ALateTimerStillShowsTheLastPictureAtTheEnd) {
  constexpr size_t kPictures = 3;
  const std::vector<Bytes> onTime = ScreensOnTime(*fixture_, kPictures);
  ASSERT_EQ(onTime.size(), kPictures);
  playtest::VirtualTime time;
  ScreenProbe probe;
  const long port = PlayLate(*fixture_, kPictures, 1000000, time, probe);
  ASSERT_TRUE(time.Run(1000000, kSleepers));
  EXPECT_TRUE(probe.view.frameBuffer() == onTime.back()) << "the playback ended on an earlier picture than its last";
  PLAY_Stop(port);
  PLAY_CloseStream(port);
  PLAY_ReleasePort(port);
}

TEST_F(PlayPortTest, ALateTimerStillShowsThePictureAPauseStandsAt) {
  constexpr size_t kPictures = 4;
  const std::vector<Bytes> onTime = ScreensOnTime(*fixture_, kPictures);
  ASSERT_EQ(onTime.size(), kPictures);
  playtest::VirtualTime time;
  ScreenProbe probe;
  // 100 ms late: the second picture is due 40 ms after the first, the third
  // 80 ms after it (handed over late), the fourth stays queued.
  const long port = PlayLate(*fixture_, kPictures, 100000, time, probe);
  ASSERT_EQ(PLAY_Pause(port, 1), 1);
  ASSERT_TRUE(time.Run(300000, kSleepers));
  EXPECT_TRUE(probe.view.frameBuffer() == onTime[2]) << "the pause shows another picture than the third";
  ASSERT_EQ(PLAY_Pause(port, 0), 1);
  ASSERT_TRUE(time.Run(1000000, kSleepers));
  EXPECT_TRUE(probe.view.frameBuffer() == onTime.back());
  PLAY_Stop(port);
  PLAY_CloseStream(port);
  PLAY_ReleasePort(port);
}

TEST_F(PlayPortTest, ReleasingPlayingPortStopsItsTimerFirst) {
  playtest::VirtualTime time;
  ViewProbe probe(time.clock());
  const long port = OpenPlaying(&probe.view);
  for (size_t i = 0; i < 8; ++i) Feed(port, i);
  ASSERT_TRUE(time.Run(100000, kSleepers));
  ASSERT_EQ(CPlayTimer::Instance().RegisteredCount(), 1);
  EXPECT_EQ(PLAY_ReleasePort(port), 1);
  EXPECT_EQ(CPlayTimer::Instance().RegisteredCount(), 0);
  EXPECT_EQ(PlayPortState(port), PORT_STATE_FREE);
  EXPECT_EQ(PlayPortGraph(port), nullptr);
}

}  // namespace
}  // namespace playsdk
