// The sample flow end to end: log in through the form, walk the device list
// to a camera, choose "实时预览", open the test play screen and play the
// camera live from the media stand-in (four solid quadrants made by ffmpeg):
// the drawn window shows each quadrant's colour as ffmpeg decodes it; a
// snapshot writes a JPEG that ImageMagick's identify reads, named by the
// clock only; pause holds the picture still and resume moves it again, the
// title flipping with them. And the talk with the same
// camera: its outgoing audio, and the device's audio reaching the speaker.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QImage>
#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/liveview/LivePlatformQueue.h"
#include "app/liveview/LivePlay.h"
#include "app/liveview/VSPubfun.h"
#include "app/liveview/ZUDezuVivozu.h"
#include "app/samples/PreviewScreen.h"
#include "app/samples/SampleScreens.h"
#include "app/samples/SampleStoryboard.h"
#include "app/samples/TalkManager.h"
#include "app/samples/tests/SampleOverlays.h"
#include "app/samples/tests/SamplePlatform.h"
#include "kit/foundation/Dates.h"
#include "kit/foundation/Keychain.h"
#include "kit/foundation/Paths.h"
#include "kit/media/AudioCapture.h"
#include "kit/media/AudioOutput.h"
#include "kit/render/tests/RenderTestSupport.h"
#include "platform/client/transit/tests/StandIn.h"
#include "tests/e2e/samples/SampleProgramStage.h"

namespace app::samples {
namespace {

using namespace std::chrono_literals;
using Rgb = std::array<int, 3>;

constexpr int kMediaToken = 91;
constexpr int kWidth = 352, kHeight = 288;
// Each channel of a sampled quadrant within this of what ffmpeg decodes.
constexpr int kTolerance = 16;

// The moving test pattern in the top-left corner, away from the quadrants' middles.
constexpr int kCornerSide = 64;

// Four solid quadrants with ffmpeg's moving test pattern in the top-left
// corner (so that the picture changes with every frame), a key frame every
// five pictures.
std::string MakeQuadrantClip() {
  const std::string stem = transit_test::TempPath("samples_quadrants");
  unlink(stem.c_str());  // only its unique name is wanted
  const std::string path = stem + ".h264";
  const std::string half = "s=" + std::to_string(kWidth / 2) + "x" + std::to_string(kHeight / 2) + ":r=25";
  std::vector<std::string> argv = {"ffmpeg", "-hide_banner", "-loglevel", "error"};
  for (const char* colour : {"red", "green", "blue", "yellow"})
    argv.insert(argv.end(), {"-f", "lavfi", "-i", std::string("color=c=") + colour + ":" + half});
  const std::string corner = std::to_string(kCornerSide);
  argv.insert(argv.end(), {"-f", "lavfi", "-i", "testsrc=s=" + corner + "x" + corner + ":r=25"});
  argv.insert(argv.end(), {"-filter_complex", "[0][1][2][3]xstack=inputs=4:layout=0_0|w0_0|0_h0|w0_h0[q];[q][4]overlay=0:0",
                           "-t", "4", "-c:v", "libx264", "-bf", "0", "-g", "5", "-pix_fmt", "yuv420p", "-f", "h264",
                           "-y", path});
  return transit_test::RunCommand(argv) == 0 ? path : "";
}

// The colour at the centre of each quadrant (left to right, top to bottom)
// of a picture of the given size.
std::vector<Rgb> Quadrants(const std::function<Rgb(double, double)>& at, double width, double height) {
  std::vector<Rgb> out;
  for (double qy : {0.25, 0.75})
    for (double qx : {0.25, 0.75}) out.push_back(at(width * qx, height * qy));
  return out;
}

class SamplePreviewTest : public test::SampleProgramStage {
 protected:
  static void SetUpTestSuite() { clip_ = MakeQuadrantClip(); }

  void SetUp() override { ASSERT_NO_FATAL_FAILURE(startStage(kMediaToken, {"--pace", "50", "--lifetime", "120"}, {})); }
};

TEST_F(SamplePreviewTest, ACameraChosenInTheListPlaysItsQuadrantsLive) {
  ASSERT_NO_FATAL_FAILURE(loginThroughTheForm());
  ASSERT_NO_FATAL_FAILURE(openFirstCamerasFunctions());
  EXPECT_EQ("1000001$1$0$1", liveview::ZUDezuVivozu::sharedInstance().channelID.value_or(""));
  PreviewViewController* preview = nullptr;
  testPlayViewController* play = nullptr;
  ASSERT_NO_FATAL_FAILURE(openTestPlay(preview, play));
  ASSERT_TRUE(driver.tap(play->btnPlay));
  const auto& sink = play->videoWnd_->sink();
  ASSERT_TRUE(until([&] { return sink->frameCount() >= 10; })) << "pictures: " << sink->frameCount();

  // The decoded colours, as ffmpeg decodes the clip's first picture.
  int status = -1;
  const std::string rgb = transit_test::RunCapture(
      "ffmpeg -hide_banner -loglevel error -i " + clip_ + " -frames:v 1 -f rawvideo -pix_fmt rgb24 -", &status);
  ASSERT_EQ(0, status);
  ASSERT_GE(rgb.size(), static_cast<size_t>(kWidth * kHeight * 3));
  const auto expected = Quadrants(
      [&](double x, double y) {
        const size_t at = (static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)) * 3;
        return Rgb{static_cast<uint8_t>(rgb[at]), static_cast<uint8_t>(rgb[at + 1]), static_cast<uint8_t>(rgb[at + 2])};
      },
      kWidth, kHeight);
  // Sample the middle of each quadrant of the picture's area inside the
  // window (stretched or letterboxed, the middles stay inside), a few times
  // while pictures arrive.
  const kit::ui::Rect video = play->videoWnd_->frame();
  std::vector<Rgb> seen;
  for (int attempt = 0; attempt < 20; ++attempt) {
    const QImage picture = kit::render::Renderer::render(*window);
    const double scale = std::min(video.width() / kWidth, video.height() / kHeight);
    const double w = kWidth * scale, h = kHeight * scale;
    const double x0 = video.x() + (video.width() - w) / 2, y0 = video.y() + (video.height() - h) / 2;
    seen = Quadrants(
        [&](double x, double y) {
          const QColor c = picture.pixelColor(static_cast<int>(x0 + x), static_cast<int>(y0 + y));
          return Rgb{c.red(), c.green(), c.blue()};
        },
        w, h);
    bool near = true;
    for (size_t i = 0; i < 4; ++i)
      for (size_t c = 0; c < 3; ++c) near = near && std::abs(seen[i][c] - expected[i][c]) <= kTolerance;
    if (near) break;
    const uint64_t drawn = sink->frameCount();
    ASSERT_TRUE(until([&] { return sink->frameCount() >= drawn + 3; }));
  }
  for (size_t i = 0; i < 4; ++i)
    for (size_t c = 0; c < 3; ++c) EXPECT_NEAR(seen[i][c], expected[i][c], kTolerance) << "quadrant " << i;
  const auto shot = std::filesystem::path(VT_BINARY_DIR) / "screenshots" / "samples_live.png";
  std::filesystem::create_directories(shot.parent_path());
  EXPECT_TRUE(kit::render::Renderer::saveScreenshot(*window, shot.string()));

  // A snapshot: Documents/Media/<yyyyMMdd>/<yyyyMMddHHmmssSSS>.jpg, a JPEG.
  preview->onBtnSnap();
  const auto day = liveview::VSPubfun::documentFolder() / "Media" /
                   kit::formatDate(kit::Dates::now(), "yyyyMMdd").valueOr("?");
  std::vector<std::filesystem::path> snaps;
  for (const auto& e : std::filesystem::directory_iterator(day)) snaps.push_back(e.path());
  ASSERT_EQ(1u, snaps.size());
  EXPECT_EQ(21u, snaps[0].filename().string().size()) << snaps[0];  // 17 digits + ".jpg"
  int identified = -1;
  const std::string format = transit_test::RunCapture("identify -format %m '" + snaps[0].string() + "'", &identified);
  EXPECT_EQ(0, identified);
  EXPECT_EQ("JPEG", format);

  // Pause and resume by the title, with the stream open. Playing, the
  // corner's pattern moves; paused, the port keeps drawing its last picture
  // again (ten times here) and the picture no longer changes; resumed, it
  // moves again.
  std::shared_ptr<kit::ui::Button> pause;
  for (const auto& v : preview->view()->subviews())
    if (auto b = std::dynamic_pointer_cast<kit::ui::Button>(v); b && b->currentTitle() == "Pause") pause = b;
  ASSERT_TRUE(pause);
  const auto playing = sink->frameBuffer();
  ASSERT_TRUE(until([&] { return sink->frameBuffer() != playing; })) << "the picture moves while playing";
  preview->onBtnPause(pause.get());
  EXPECT_EQ("Resume", pause->currentTitle());
  const auto paused = sink->frameBuffer();
  const uint64_t drawnAtPause = sink->frameCount();
  ASSERT_TRUE(until([&] { return sink->frameCount() >= drawnAtPause + 10; })) << "a paused port redraws its picture";
  EXPECT_TRUE(sink->frameBuffer() == paused) << "the picture changed while paused";
  preview->onBtnPause(pause.get());
  EXPECT_EQ("Pause", pause->currentTitle());
  ASSERT_TRUE(until([&] { return sink->frameBuffer() != paused; })) << "resumed, the picture moves again";
}

}  // namespace
}  // namespace app::samples

namespace app::samples {
namespace {

// Talk end to end: spoken audio (espeak-ng, then sox to 8 kHz 16-bit mono)
// captured from a WAV through the capture front leaves as 520-byte A-law
// frames that reach the media stand-in's talk mount and equal ffmpeg's
// pcm_alaw of the same WAV; a stopped talk frees its port.
class SampleTalkTest : public ::testing::Test {
 protected:
  SampleTalkTest() {
    dir_ = std::filesystem::temp_directory_path() / ("vt-samples-talk-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir_);
  }
  void SetUp() override {
    talkIn_ = (dir_ / "in").string();
    clip_ = transit_test::MakeClip(1);
    ASSERT_FALSE(clip_.empty());
    std::vector<std::string> args = {"--h264", clip_, "--token", std::to_string(kMediaToken), "--talk-in", talkIn_,
                                     "--lifetime", "120"};
    args.insert(args.end(), mediaArgs_.begin(), mediaArgs_.end());
    media_ = std::make_unique<transit_test::StandIn>("tools/media_server/media_server.py", args);
    ASSERT_GT(media_->port(), 0);
    test::SamplePlatform::Options options;
    options.cmsArgs = {"--media-url", "rtsp://127.0.0.1:" + std::to_string(media_->port()) + "/talk/1",
                       "--media-token", std::to_string(kMediaToken)};
    platform_ = std::make_unique<test::SamplePlatform>(options);
    ASSERT_TRUE(platform_->started());
    ASSERT_EQ(0, platform_->login());
    int length = 0;
    ASSERT_EQ(0, VPSDK_LoadGroupInfo(liveview::ZUDezuVivozu::sharedInstance().nVPHandle_, &length, 5000));
    liveview::ZUDezuVivozu::sharedInstance().channelID = "1000001$1$0$1";
  }
  void TearDown() override {
    kit::media::setMicrophoneFactory(nullptr);
    platform_.reset();
    media_.reset();
    unlink(clip_.c_str());
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  static bool Shell(const std::string& command) { return std::system(command.c_str()) == 0; }
  // Speaks the words (espeak-ng), makes them 8 kHz 16-bit mono (sox) into
  // dir_/STEM.wav and encodes that with ffmpeg's pcm_alaw into dir_/STEM.alaw.
  bool Speak(const std::string& words, const std::string& stem) {
    const auto spoken = dir_ / (stem + "-spoken.wav"), wav = dir_ / (stem + ".wav"), alaw = dir_ / (stem + ".alaw");
    return Shell("espeak-ng -w '" + spoken.string() + "' '" + words + "' >/dev/null 2>&1") &&
           Shell("sox '" + spoken.string() + "' -r 8000 -c 1 -b 16 -e signed-integer '" + wav.string() +
                 "' >/dev/null 2>&1") &&
           Shell("ffmpeg -hide_banner -loglevel error -y -i '" + wav.string() + "' -f alaw -c:a pcm_alaw '" +
                 alaw.string() + "'");
  }

  std::filesystem::path dir_;
  std::string talkIn_, clip_;
  std::vector<std::string> mediaArgs_;  // more of the media stand-in's options
  std::unique_ptr<transit_test::StandIn> media_;
  std::unique_ptr<test::SamplePlatform> platform_;
};

TEST_F(SampleTalkTest, SpokenAudioGoesOutAsALawFramesEqualToFfmpegs) {
  ASSERT_TRUE(Speak("talk to the classroom", "talk"));
  const auto wav = dir_ / "talk.wav", alaw = dir_ / "talk.alaw";
  const std::string expected = transit_test::ReadFile(alaw.string());
  kit::media::setMicrophoneFactory([wav] { return kit::media::makeWavFileCapture(wav.string()); });

  auto& talk = TalkManager::sharedInstance();
  ASSERT_EQ(0, talk.startTalk());
  const long port = talk.iTalkPort.load();
  EXPECT_GE(port, 0);
  const std::string mount = talkIn_ + "_talk_1";
  ASSERT_TRUE(media_->waitFor([&] { return transit_test::ReadFile(mount).size() + 520 > expected.size() / 512 * 520; },
                              std::chrono::seconds(30)));
  EXPECT_EQ(0, talk.stopTalk());
  EXPECT_EQ(-1, talk.iTalkPort.load());

  const std::string sent = transit_test::ReadFile(mount);
  ASSERT_EQ(0u, sent.size() % 520) << sent.size();
  std::string payload;
  for (size_t at = 0; at < sent.size(); at += 520) {
    ASSERT_EQ(std::string("\x00\x00\x01\xF0\x0E\x02\x00\x02", 8), sent.substr(at, 8)) << at;
    payload += sent.substr(at + 8, 512);
  }
  EXPECT_TRUE(payload == expected.substr(0, payload.size())) << "the A-law bytes differ from ffmpeg's";
}

// A microphone that starts and says nothing: a talk runs only with its
// microphone on.
class SilentMicrophone : public kit::media::AudioCapture {
 public:
  bool start(const kit::media::CaptureFormat&, kit::media::CaptureBlock) override { return true; }
  void stop() override {}
};

// The device's side of the talk: its audio (ffmpeg's pcm_alaw of a spoken
// WAV, in the vendor's audio frames, 160 A-law bytes each) comes through the
// talk's media callback into the talk port, which decodes it to the sound
// output; the output's WAV sink then holds ffmpeg's decode of the same A-law.
// The user's microphone stays silent meanwhile.
class SampleTalkHearingTest : public SampleTalkTest {
 protected:
  static constexpr size_t kBlock = 160;  // A-law bytes per device frame
  static constexpr size_t kWavHeaderBytes = 44;
  // The player keeps real time: on a loaded machine it shortens or leaves
  // out audio that comes too late. What it plays must be the device's audio,
  // in order and unaltered, and most of it.
  static constexpr double kHeardAtLeast = 0.75;
  static constexpr size_t kProbeBytes = 64;  // samples enough to place a stretch
  void SetUp() override {
    ASSERT_TRUE(Speak("the classroom answers", "device"));
    alaw_ = dir_ / "device.alaw";
    mediaArgs_ = {"--talk-audio", alaw_.string(), "--talk-framed", "--audio-block", std::to_string(kBlock)};
    SampleTalkTest::SetUp();
    kit::media::setMicrophoneFactory([] { return std::make_unique<SilentMicrophone>(); });
  }
  void TearDown() override {
    auto& out = kit::media::AudioOutput::shared();
    out.stopWav();
    out.setDrainAtOnce(false);
    SampleTalkTest::TearDown();
  }
  std::filesystem::path alaw_;

  // The heard samples as stretches of the device's decoded audio, in order:
  // (where in the device's audio, bytes) each. Heard samples that match
  // nowhere further on end the search.
  static std::vector<std::pair<size_t, size_t>> StretchesOf(const std::string& heard, const std::string& device) {
    std::vector<std::pair<size_t, size_t>> stretches;
    size_t h = 0, d = 0;
    while (h < heard.size()) {
      const size_t at = device.find(heard.substr(h, std::min(kProbeBytes, heard.size() - h)), d);
      if (at == std::string::npos) break;
      size_t n = 0;
      while (h + n < heard.size() && at + n < device.size() && heard[h + n] == device[at + n]) ++n;
      stretches.emplace_back(at, n);
      h += n;
      d = at + n;
    }
    return stretches;
  }
};

TEST_F(SampleTalkHearingTest, TheDevicesAudioReachesTheWavSinkAsFfmpegDecodesIt) {
  const auto decoded = dir_ / "device.pcm", sink = dir_ / "heard.wav";
  ASSERT_TRUE(Shell("ffmpeg -hide_banner -loglevel error -y -f alaw -ar 8000 -ac 1 -i '" + alaw_.string() +
                    "' -f s16le -c:a pcm_s16le '" + decoded.string() + "'"));
  const std::string expected = transit_test::ReadFile(decoded.string());
  const size_t alawBytes = std::filesystem::file_size(alaw_);
  ASSERT_EQ(2 * alawBytes, expected.size());
  ASSERT_GT(alawBytes, 20 * kBlock);
  // The port plays a frame once the start of the next one shows where it
  // ends: the device's last frame stays unheard until it speaks again.
  const size_t lastFrame = alawBytes % kBlock ? alawBytes % kBlock : kBlock;
  const std::string wanted = expected.substr(0, expected.size() - 2 * lastFrame);

  auto& out = kit::media::AudioOutput::shared();
  out.setDrainAtOnce(true);
  ASSERT_TRUE(out.startWav(sink.string()));
  auto& talk = TalkManager::sharedInstance();
  ASSERT_EQ(0, talk.startTalk());
  ASSERT_TRUE(media_->waitFor(
      [&] {
        for (const auto& line : media_->journal())
          if (transit_test::Field(line, "note") == "device audio sent") return true;
        return false;
      },
      std::chrono::seconds(60)));
  ASSERT_TRUE(media_->waitFor([&] { return out.playedBytes() >= wanted.size() * kHeardAtLeast; },
                              std::chrono::seconds(30)))
      << out.playedBytes() << " of " << wanted.size() << " bytes played";
  // What comes after it is still welcome, within a short while.
  (void)media_->waitFor([&] { return out.playedBytes() >= wanted.size(); }, std::chrono::seconds(2));
  EXPECT_EQ(0, talk.stopTalk());
  out.stopWav();

  const std::string wav = transit_test::ReadFile(sink.string());
  ASSERT_GT(wav.size(), kWavHeaderBytes);
  const std::string heard = wav.substr(kWavHeaderBytes);
  const auto stretches = StretchesOf(heard, wanted);
  size_t matched = 0;
  for (const auto& [at, length] : stretches) matched += length;
  EXPECT_EQ(heard.size(), matched) << "heard samples that are none of the device's; stretches: "
                                   << ::testing::PrintToString(stretches);
  EXPECT_GE(matched, wanted.size() * kHeardAtLeast) << ::testing::PrintToString(stretches);
  if (matched == wanted.size()) EXPECT_TRUE(heard == wanted);
}

}  // namespace
}  // namespace app::samples
