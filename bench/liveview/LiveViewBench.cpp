// The live venue view as a user meets it, measured end to end on loopback
// (figures, not pass/fail): the online-watch entry against the API stand-in,
// the central management and media stand-ins streaming a 352 x 288 clip at
// 25 fps (VSAV around H.264 over RTSP), the live view drawing it into its
// VSVideoWnd.
//  - BM_TapToFirstPicture: from the tap on "确  定" to the first picture drawn
//    into the video window, with the road split at the first block handed to
//    the play port, beside the media stand-in's own SETUP-to-first-RTP time
//    from its journal. The screen's fixed one-second wait before its check runs
//    on the virtual clock, so it is not in the figure (a phone adds it).
//  - BM_PacketToRender: for each picture, from the block that completed its
//    frame (handed to the play port) to its drawing into the video window, over
//    a long live view; mean, p95, and p95 of the first and of the last window
//    (a minute, or half the run when it is shorter) against the goal of two
//    frame intervals; apart for the frames that came in one block and those
//    that came in several (RTP packets of at most 1,400 bytes: key frames and
//    larger pictures); beside it the whole road from the stand-in's sending of
//    the frame (its pacing clock) to the picture. For two streams of the same
//    clip: exact_rate:1 as a device that knows its rate sends it (each video
//    frame also gives 25/1 exactly, and the player hands each picture on as
//    it comes), exact_rate:0 with the whole rate only (the player paces by
//    whole frame intervals).
//  - BM_LiveViewCpu: CPU seconds of this process per wall second while the view
//    plays, beside ffmpeg decoding the same clip on one thread, per second of
//    video; with the window drawn through kit/render after each picture (as the
//    desktop host does) and without.
//
// Run length: --live_seconds=N (default 20) for the latency and CPU runs; the
// report uses --live_seconds=600. The stand-ins are Python programs: run with
// the distribution's python3 first on PATH.
//
// Each picture is told apart by a band along the bottom of the clip whose
// luma steps through 25 levels, one a frame; the blocks handed to the play
// port and the pictures drawn are seen by wrapping the play interface's
// PLAY_InputData and PLAY_Play at link time (bench/liveview/CMakeLists.txt).
#include <benchmark/benchmark.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <mutex>
#include <numeric>
#include <string>
#include <vector>

#include "app/liveview/VTCompanyDetailViewController.h"
#include "app/liveview/VTCompanyViewController.h"
#include "kit/media/VideoView.h"
#include "kit/render/Renderer.h"
#include "platform/client/transit/tests/StandIn.h"
#include "tests/e2e/liveview/LiveVenueStage.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// ---------------------------------------------------------------- the clip

constexpr int kClipSeconds = 10;
constexpr int kBandHeight = 32;
// The band's luma of picture n is kBandBase + kBandStep * (n mod kBandLevels).
constexpr int kBandLevels = 25, kBandBase = 16, kBandStep = 8;
constexpr double kFrameIntervalMs = 1000.0 / liveview_test::kClipRate;
constexpr double kGoalMs = 2 * kFrameIntervalMs;

int gLiveSeconds = 20;
std::string gClipFile;  // removed when the program ends

struct Clip {
  std::string h264;
  bool exactRate = true;            // video frames carry the exact frame rate
  std::vector<uint64_t> frameEnds;  // end of each VSAV frame within one pass of the clip
  uint64_t passBytes = 0;
};

// The VSAV frame lengths of the clip as the media stand-in wraps it (its
// --write-vsav output): each frame's head holds its whole length at byte 12.
bool ReadFrameEnds(const std::string& vsav, Clip& clip) {
  const std::string bytes = transit_test::ReadFile(vsav);
  uint64_t at = 0;
  while (at + 16 <= bytes.size() && bytes.compare(at, 4, "VSAV") == 0) {
    uint32_t length = 0;
    std::memcpy(&length, bytes.data() + at + 12, sizeof length);  // little-endian, as the host
    if (length == 0) return false;
    at += length;
    clip.frameEnds.push_back(at);
  }
  clip.passBytes = at;
  return at == bytes.size() && !clip.frameEnds.empty();
}

// testsrc on top, the counting band below; a key frame every second. Empty
// when ffmpeg could not make it.
const std::string& MakeH264() {
  static const std::string made = [] {
    const std::string stem = transit_test::TempPath("liveview_bench");
    std::remove(stem.c_str());
    const std::string h264 = stem + ".h264";
    gClipFile = h264;
    const std::string top = "testsrc=size=" + std::to_string(liveview_test::kClipWidth) + "x" +
                            std::to_string(liveview_test::kClipHeight - kBandHeight) +
                            ":rate=" + std::to_string(liveview_test::kClipRate);
    const std::string band = "color=c=black:s=" + std::to_string(liveview_test::kClipWidth) + "x" +
                             std::to_string(kBandHeight) + ":r=" + std::to_string(liveview_test::kClipRate);
    const std::string graph = "[0]format=yuv420p[a];[1]format=yuv420p,geq=lum='" + std::to_string(kBandBase) + "+" +
                              std::to_string(kBandStep) + "*mod(N\\," + std::to_string(kBandLevels) +
                              ")':cb=128:cr=128[b];[a][b]vstack=inputs=2";
    if (transit_test::RunCommand({"ffmpeg", "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i", top, "-f",
                                  "lavfi", "-i", band, "-filter_complex", graph, "-t", std::to_string(kClipSeconds),
                                  "-c:v", "libx264", "-bf", "0", "-g", std::to_string(liveview_test::kClipRate),
                                  "-pix_fmt", "yuv420p", "-f", "h264", "-y", h264}) != 0) {
      return std::string();
    }
    return h264;
  }();
  return made;
}

// The media stand-in's option for a stream without the exact frame rate.
const char* const kWholeRateOnly = "--no-exact-rate";

// The clip as the media stand-in streams it, with or without the exact rate.
const Clip* WrapClip(bool exactRate) {
  auto clip = std::make_unique<Clip>();
  clip->h264 = MakeH264();
  clip->exactRate = exactRate;
  if (clip->h264.empty()) return nullptr;
  const std::string vsav = transit_test::TempPath("liveview_bench_vsav");
  std::vector<std::string> command{"python3", transit_test::SourcePath("tools/media_server/media_server.py"), "--h264",
                                   clip->h264, "--write-vsav", vsav};
  if (!exactRate) command.push_back(kWholeRateOnly);
  const bool wrapped = transit_test::RunCommand(command) == 0 && ReadFrameEnds(vsav, *clip);
  std::remove(vsav.c_str());
  return wrapped ? clip.release() : nullptr;
}

// Each stream is wrapped once, on first use; nullptr when it could not be made.
const Clip* MakeClip(bool exactRate = true) {
  if (exactRate) {
    static const Clip* withRate = WrapClip(true);
    return withRate;
  }
  static const Clip* wholeRateOnly = WrapClip(false);
  return wholeRateOnly;
}

// The band level of the picture in a view's frame buffer: the mean grey of a
// row through the band's middle, back to luma (limited range), to a level.
int BandLevel(const std::vector<uint8_t>& rgb, int width, int height) {
  const int y = height - height * kBandHeight / 2 / liveview_test::kClipHeight;
  if (width <= 0 || y <= 0 || y >= height || rgb.size() < static_cast<size_t>(width) * height * 3) return -1;
  long sum = 0;
  for (int x = 0; x < width; ++x) sum += rgb[(static_cast<size_t>(y) * width + x) * 3 + 1];
  const double luma = kBandBase + (static_cast<double>(sum) / width) * 219.0 / 255.0;
  const int level = static_cast<int>(std::lround((luma - kBandBase) / kBandStep));
  return level >= 0 && level < kBandLevels ? level : -1;
}

// ---------------------------------------------------------------- the probe

// What the wrapped play interface saw of the live port. Written by the
// platform's media thread (blocks) and the play port's drawing thread
// (pictures), read by the benchmark between runs.
struct Probe {
  std::mutex mutex;
  const Clip* clip = nullptr;
  bool readPictures = false;  // pictures are read back for their band (latency runs)
  std::chrono::system_clock::time_point firstBlockWall;
  Clock::time_point firstBlock, firstPicture;
  bool sawBlock = false, sawPicture = false;
  uint64_t bytes = 0;
  uint64_t blocks = 0;                       // blocks with data handed to the port
  uint64_t nextFrameFirstBlock = 0;          // the block holding the next frame's first byte
  std::vector<Clock::time_point> completed;  // the time each frame's last block came in
  std::vector<uint32_t> blocksOf;            // how many blocks each frame came in
  struct Shown {
    Clock::time_point at;
    int level;
  };
  std::vector<Shown> shown;

  void reset(const Clip* c, bool read) {
    std::lock_guard<std::mutex> lock(mutex);
    clip = c;
    readPictures = read;
    sawBlock = sawPicture = false;
    bytes = 0;
    blocks = nextFrameFirstBlock = 0;
    completed.clear();
    blocksOf.clear();
    shown.clear();
  }
  void onBlock(int length) {
    const Clock::time_point now = Clock::now();
    std::lock_guard<std::mutex> lock(mutex);
    if (!sawBlock) {
      sawBlock = true;
      firstBlock = now;
      firstBlockWall = std::chrono::system_clock::now();
    }
    if (!clip || length <= 0) return;
    bytes += static_cast<uint64_t>(length);
    const uint64_t block = blocks++;
    const size_t n = clip->frameEnds.size();
    for (;;) {
      const size_t f = completed.size();
      const uint64_t end = (f / n) * clip->passBytes + clip->frameEnds[f % n];
      if (end > bytes) break;
      completed.push_back(now);
      blocksOf.push_back(static_cast<uint32_t>(block - nextFrameFirstBlock + 1));
      nextFrameFirstBlock = end < bytes ? block : block + 1;
    }
  }
  void onPicture(kit::media::VideoView& view) {
    const Clock::time_point now = Clock::now();
    bool read = false;
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (!sawPicture) {
        sawPicture = true;
        firstPicture = now;
      }
      read = readPictures;
    }
    if (!read) return;
    const int level = BandLevel(view.frameBuffer(), view.width(), view.height());
    std::lock_guard<std::mutex> lock(mutex);
    shown.push_back({now, level});
  }
};

Probe& TheProbe() {
  static Probe probe;
  return probe;
}

}  // namespace

// The play interface as the live view calls it, seen on the way through.
// PLAY_Play is given the window before its port draws anything, so the
// window's picture hook can be chained there without racing the drawing.
extern "C" {
int __real__Z9PLAY_PlaylPv(long port, void* window);
int __real__Z14PLAY_InputDatalPhi(long port, unsigned char* data, int len);

int __wrap__Z9PLAY_PlaylPv(long port, void* window) {
  if (auto* view = static_cast<kit::media::VideoView*>(window)) {
    auto shown = view->onFrame;
    view->onFrame = [shown, view](uint64_t count) {
      TheProbe().onPicture(*view);
      if (shown) shown(count);
    };
  }
  return __real__Z9PLAY_PlaylPv(port, window);
}

int __wrap__Z14PLAY_InputDatalPhi(long port, unsigned char* data, int len) {
  TheProbe().onBlock(len);
  return __real__Z14PLAY_InputDatalPhi(port, data, len);
}
}

namespace {

// ---------------------------------------------------------------- the stage

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double Mean(const std::vector<double>& v) {
  return v.empty() ? 0 : std::accumulate(v.begin(), v.end(), 0.0) / static_cast<double>(v.size());
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double P95(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() * 95 / 100];
}

double CpuSeconds(int who) {
  rusage u{};
  getrusage(who, &u);
  return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The live-view stage of the screen tests, run outside a test: its failures
// are caught and end the benchmark with their text.
class Venue final : public liveview_test::LiveVenueTest {
 public:
  using LiveVenueTest::frames;

  Venue(const Clip& clip, std::chrono::seconds lifetime) : clip_(clip) {
    mediaLifetime = lifetime;
    if (!clip.exactRate) mediaOptions.push_back(kWholeRateOnly);
  }
  ~Venue() override {
    if (up_) TearDown();
  }
  void TestBody() override {}

  // The whole walk: the stand-ins up, the probe cleared (counting frames of
  // `probed`, reading pictures back when asked), the tap, the live view with
  // its first picture. The tap's time goes to the optional outputs.
  app::liveview::VTCompanyDetailViewController* watch(benchmark::State& state, const Clip* probed, bool readPictures,
                                                      Clock::time_point* tapAt = nullptr,
                                                      std::chrono::system_clock::time_point* tapWall = nullptr) {
    if (!up(state)) return nullptr;
    TheProbe().reset(probed, readPictures);
    Clock::time_point at;
    std::chrono::system_clock::time_point wall;
    if (!tap(state, &at, &wall)) return nullptr;
    if (tapAt) *tapAt = at;
    if (tapWall) *tapWall = wall;
    return live(state);
  }

  // Keeps the screens running (and, with draw, draws the window after each
  // picture as the desktop host does) for the given real time.
  void play(app::liveview::VTCompanyDetailViewController& screen, Clock::duration length, bool draw) {
    const Clock::time_point end = Clock::now() + length;
    uint64_t drawn = frames(screen);
    while (Clock::now() < end) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
      kit::RunLoop::main().runUntil([&] { return frames(screen) != drawn; }, std::max(left, 1ms));
      drawn = frames(screen);
      if (draw) benchmark::DoNotOptimize(kit::render::Renderer::render(*window));
    }
  }

  std::vector<double> standInSetupToFirstRtpMs() const { return transit_test::SetupToFirstRtpMs(media_->journal()); }
  // The stand-in's wall time of its last SETUP, in seconds; 0 when none.
  double standInSetupTime() const {
    const auto setups = transit_test::Requests(media_->journal(), "SETUP");
    return setups.empty() ? 0 : std::atof(transit_test::Field(setups.back(), "time").c_str());
  }
  // The stand-in's wall time of the first packet of its last stream, in seconds; 0 when none.
  double standInFirstRtpTime() const {
    double at = 0;
    for (const std::string& line : media_->journal())
      if (transit_test::Field(line, "note") == "first rtp") at = std::atof(transit_test::Field(line, "time").c_str());
    return at;
  }

 private:
  std::string venueClip() const override { return clip_.h264; }

  bool up(benchmark::State& state) {
    SetUp();
    up_ = true;
    return ok(state, "the stand-ins did not come up");
  }

  // Types the video password and taps "确  定"; the time of the tap.
  bool tap(benchmark::State& state, Clock::time_point* at, std::chrono::system_clock::time_point* wall) {
    answerWithTheVenue();
    auto entry = show(std::make_shared<app::liveview::VTCompanyViewController>());
    if (!driver.type(entry->passFiled.get(), liveview_test::kVideoPassword)) return fail(state, "no password field");
    *wall = std::chrono::system_clock::now();
    *at = Clock::now();
    if (!driver.tap(entry->sureBtn)) return fail(state, "\"确  定\" did not take the tap");
    driver.advance(app::liveview::VTCompanyViewController::kCheckDelay);
    return ok(state, "the tap failed");
  }

  // Waits for the live view and its first picture.
  app::liveview::VTCompanyDetailViewController* live(benchmark::State& state) {
    app::liveview::VTCompanyDetailViewController* screen = waitForLiveView();
    if (!screen) {
      fail(state, "the live view did not open");
      return nullptr;
    }
    driver.finishAnimations();
    if (!until([&] { return frames(*screen) >= 1; })) {
      fail(state, "no picture");
      return nullptr;
    }
    return screen;
  }

  bool ok(benchmark::State& state, const char* what) {
    for (int i = 0; i < failures_.size(); ++i) {
      const ::testing::TestPartResult& r = failures_.GetTestPartResult(i);
      if (r.failed()) {
        std::cerr << (r.file_name() ? r.file_name() : "?") << ":" << r.line_number() << ": " << r.message() << "\n";
        return fail(state, what);
      }
    }
    return true;
  }
  bool fail(benchmark::State& state, const char* what) {
    state.SkipWithError(what);
    return false;
  }

  const Clip& clip_;
  bool up_ = false;
  ::testing::TestPartResultArray failures_;
  ::testing::ScopedFakeTestPartResultReporter catcher_{::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ALL_THREADS,
                                                       &failures_};
};

// Margin of the media stand-in's lifetime over the run.
constexpr std::chrono::seconds kLifetimeMargin{120};
// Pictures after the first before CPU time is counted: the decoder's start.
constexpr auto kWarmUp = 2s;

// ---------------------------------------------------------------- benchmarks

void BM_TapToFirstPicture(benchmark::State& state) {
  const Clip* clip = MakeClip();
  if (!clip) return state.SkipWithError("ffmpeg or the media stand-in could not make the clip");
  std::vector<double> total, toBlock, blockToPicture, toSetup, standIn;
  for (auto _ : state) {
    Venue venue(*clip, kLifetimeMargin);
    Clock::time_point tap;
    std::chrono::system_clock::time_point tapWall;
    if (!venue.watch(state, nullptr, false, &tap, &tapWall)) break;
    Probe& p = TheProbe();
    std::lock_guard<std::mutex> lock(p.mutex);
    if (!p.sawBlock || !p.sawPicture) {
      state.SkipWithError("the probe saw no block or no picture");
      break;
    }
    const double ms = Ms(p.firstPicture - tap);
    state.SetIterationTime(ms / 1000.0);
    total.push_back(ms);
    toBlock.push_back(Ms(p.firstBlock - tap));
    blockToPicture.push_back(Ms(p.firstPicture - p.firstBlock));
    const double tapSeconds = std::chrono::duration<double>(tapWall.time_since_epoch()).count();
    toSetup.push_back((venue.standInSetupTime() - tapSeconds) * 1000.0);
    const auto own = venue.standInSetupToFirstRtpMs();
    if (!own.empty()) standIn.push_back(own.back());
  }
  state.counters["tap_to_picture_ms"] = Median(total);
  state.counters["tap_to_setup_ms"] = Median(toSetup);
  state.counters["tap_to_first_block_ms"] = Median(toBlock);
  state.counters["block_to_picture_ms"] = Median(blockToPicture);
  state.counters["standin_setup_to_rtp_ms"] = Median(standIn);
}
BENCHMARK(BM_TapToFirstPicture)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_PacketToRender(benchmark::State& state) {
  const Clip* clip = MakeClip(state.range(0) != 0);
  if (!clip) return state.SkipWithError("ffmpeg or the media stand-in could not make the clip");
  const auto length = std::chrono::seconds(gLiveSeconds);
  for (auto _ : state) {
    Venue venue(*clip, length + kLifetimeMargin);
    auto* screen = venue.watch(state, clip, true);
    if (!screen) break;
    venue.play(*screen, length, false);

    // The stand-in sends frame n at its first packet's time + n frame
    // intervals (it paces by its own clock): the whole road from the sender
    // is set beside the one from the play port's input.
    const double firstRtp = venue.standInFirstRtpTime();
    const auto wallOffset = std::chrono::system_clock::now().time_since_epoch() - Clock::now().time_since_epoch();
    auto sentToShownMs = [&](size_t frame, Clock::time_point shown) {
      const double shownWall = std::chrono::duration<double>(shown.time_since_epoch() + wallOffset).count();
      return (shownWall - firstRtp) * 1000.0 - static_cast<double>(frame) * kFrameIntervalMs;
    };
    Probe& p = TheProbe();
    std::lock_guard<std::mutex> lock(p.mutex);
    // Each picture is paired with the first frame at or after the cursor
    // whose band level it shows and which had come in before it was drawn.
    std::vector<double> all, first, last, fromSender, oneBlock, manyBlocks;
    const Clock::time_point start = p.completed.empty() ? Clock::now() : p.completed.front();
    const Clock::duration window = std::min<Clock::duration>(60s, length / 2);
    const Clock::time_point lastFrom = p.completed.empty() ? start : p.completed.back() - window;
    size_t cursor = 0, unmatched = 0;
    for (const Probe::Shown& s : p.shown) {
      if (s.level < 0) {
        ++unmatched;
        continue;
      }
      size_t f = cursor + static_cast<size_t>((s.level - static_cast<int>(cursor % kBandLevels) + kBandLevels) % kBandLevels);
      if (f >= p.completed.size() || p.completed[f] > s.at) {
        ++unmatched;
        continue;
      }
      cursor = f + 1;
      const double ms = Ms(s.at - p.completed[f]);
      all.push_back(ms);
      (p.blocksOf[f] > 1 ? manyBlocks : oneBlock).push_back(ms);
      if (firstRtp > 0) fromSender.push_back(sentToShownMs(f, s.at));
      if (p.completed[f] < start + window) first.push_back(ms);
      if (p.completed[f] >= lastFrom) last.push_back(ms);
    }
    state.counters["latency_mean_ms"] = Mean(all);
    state.counters["latency_p95_ms"] = P95(all);
    state.counters["p95_first_window_ms"] = P95(first);
    state.counters["p95_last_window_ms"] = P95(last);
    state.counters["last_over_first"] = P95(first) > 0 ? P95(last) / P95(first) : 0;
    state.counters["window_s"] = std::chrono::duration<double>(window).count();
    state.counters["goal_ms"] = kGoalMs;
    state.counters["sent_to_shown_mean_ms"] = Mean(fromSender);
    state.counters["sent_to_shown_p95_ms"] = P95(fromSender);
    // Frames that came in several blocks (key frames, larger pictures) apart
    // from those that came in one: a real-time port whose first block of a
    // frame finds nothing buffered holds its video back until about 120 ms
    // have built up, so such a frame waits for the next two or three.
    state.counters["one_block_mean_ms"] = Mean(oneBlock);
    state.counters["one_block_p95_ms"] = P95(oneBlock);
    state.counters["multi_block_mean_ms"] = Mean(manyBlocks);
    state.counters["multi_block_share"] = all.empty() ? 0 : static_cast<double>(manyBlocks.size()) / all.size();
    state.counters["frames_in"] = static_cast<double>(p.completed.size());
    state.counters["pictures"] = static_cast<double>(all.size());
    state.counters["pictures_unmatched"] = static_cast<double>(unmatched);
  }
}
// exact_rate: 1 the stream of a device that sends its exact rate, 0 one that
// sends the whole rate only.
BENCHMARK(BM_PacketToRender)->ArgName("exact_rate")->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// ffmpeg's CPU seconds per second of the clip, decoding it on one thread into
// the null output, without its start-up (a run on one picture taken off); the
// best of three runs of the clip written kFfmpegPasses times over (each pass
// starts on its key frame; ffmpeg cannot loop a raw H.264 input itself).
constexpr int kFfmpegPasses = 5;

double FfmpegCpuPerVideoSecond(const Clip& clip) {
  static double measured = -1;
  if (measured >= 0) return measured;
  const std::string looped = transit_test::TempPath("liveview_bench_looped");
  {
    const std::string once = transit_test::ReadFile(clip.h264);
    std::ofstream out(looped, std::ios::binary);
    for (int k = 0; k < kFfmpegPasses; ++k) out.write(once.data(), static_cast<std::streamsize>(once.size()));
  }
  auto run = [&](const std::string& args) {
    const double before = CpuSeconds(RUSAGE_CHILDREN);
    int status = -1;
    transit_test::RunCapture("ffmpeg -hide_banner -loglevel error -threads 1 " + args + " -f null -", &status);
    return status == 0 ? CpuSeconds(RUSAGE_CHILDREN) - before : -1.0;
  };
  double best = 1e9, startup = 1e9;
  for (int i = 0; i < 3; ++i) {
    best = std::min(best, run("-f h264 -i " + looped));
    startup = std::min(startup, run("-i " + clip.h264 + " -frames:v 1"));
  }
  std::remove(looped.c_str());
  measured = best < 0 || startup < 0 ? 0 : (best - startup) / (kClipSeconds * kFfmpegPasses);
  return measured;
}

void BM_LiveViewCpu(benchmark::State& state) {
  const Clip* clip = MakeClip();
  if (!clip) return state.SkipWithError("ffmpeg or the media stand-in could not make the clip");
  const bool draw = state.range(0) != 0;
  const auto length = std::chrono::seconds(gLiveSeconds);
  const double ffmpeg = FfmpegCpuPerVideoSecond(*clip);
  for (auto _ : state) {
    Venue venue(*clip, length + kWarmUp + kLifetimeMargin);
    auto* screen = venue.watch(state, nullptr, false);
    if (!screen) break;
    venue.play(*screen, kWarmUp, draw);
    const uint64_t pictures0 = venue.frames(*screen);
    const double cpu0 = CpuSeconds(RUSAGE_SELF);
    const Clock::time_point wall0 = Clock::now();
    venue.play(*screen, length, draw);
    const double wall = std::chrono::duration<double>(Clock::now() - wall0).count();
    const double cpu = (CpuSeconds(RUSAGE_SELF) - cpu0) / wall;
    state.counters["cpu_s_per_s"] = cpu;
    state.counters["ffmpeg_cpu_s_per_s"] = ffmpeg;
    state.counters["ratio_to_ffmpeg"] = ffmpeg > 0 ? cpu / ffmpeg : 0;
    state.counters["pictures_per_s"] =
        static_cast<double>(venue.frames(*screen) - pictures0) / wall;
  }
}
// 0: the pipeline into the video window; 1: the window drawn after each picture too.
BENCHMARK(BM_LiveViewCpu)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // Our own flag first; the rest is Google Benchmark's.
  std::vector<char*> rest;
  const std::string flag = "--live_seconds=";
  for (int i = 0; i < argc; ++i) {
    if (std::strncmp(argv[i], flag.c_str(), flag.size()) == 0) {
      gLiveSeconds = std::max(1, std::atoi(argv[i] + flag.size()));
    } else {
      rest.push_back(argv[i]);
    }
  }
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  int count = static_cast<int>(rest.size());
  benchmark::Initialize(&count, rest.data());
  if (benchmark::ReportUnrecognizedArguments(count, rest.data())) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (!gClipFile.empty()) std::remove(gClipFile.c_str());
  return 0;
}
