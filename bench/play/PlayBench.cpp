// Benchmarks of the play pipeline (figures, not pass/fail), at 720p and 1080p:
//  - CPU time per H.264 picture decoded and drawn through a play port into a
//    960 x 540 view, beside the decode stage alone, each with its ratio to
//    ffmpeg decoding the same stream on one thread into the null output
//    (measured in the same run);
//  - the CPU time per second of a playing port that gets no input, and what
//    one timed wake of a pipeline thread costs on this machine (the pacing of
//    every picture needs one);
//  - PLAY_InputData-to-view latency and the jitter of the picture intervals of
//    a 25 fps live stream on 1 and on 16 ports, for the first and the last
//    minute of a long run (the second argument, in seconds).
// The streams are made by ffmpeg/x264 when the program starts.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <numeric>
#include <thread>

#include "kit/media/VideoView.h"
#include "platform/play/PlayClock.h"
#include "platform/play/PlayMethod/RefFramePool.h"
#include "platform/play/StreamAnalyzer/SFStreamParser.h"
#include "platform/play/VideoDecode/VideoDecode.h"
#include "platform/play/playgraph.h"
#include "platform/play/stream/testing/VsavWriter.h"
#include "platform/play/tests/PlayTestSupport.h"
#include "platform/play/vurodi.h"

namespace {

using playtest::Bytes;
using Clock = std::chrono::steady_clock;

struct Stream {
  int width = 0, height = 0, frames = 0;
  std::string file;
  std::string looped;  // the clip several times over
  std::vector<Bytes> vsav;  // one VSAV frame per picture
};

// Passes of the clip in ffmpeg's reference run.
constexpr int kFfmpegLoops = 5;

playtest::TempDir& Dir() {
  static playtest::TempDir dir;
  return dir;
}

// exactRate: the frames also carry the exact 25/1 rate, which lets the play
// graph hold less of the stream.
const Stream* MakeStream(int width, int height, int frames, const std::string& params, bool exactRate = false) {
  auto s = std::make_unique<Stream>();
  s->width = width;
  s->height = height;
  s->frames = frames;
  const auto h264 = playtest::MakeH264(Dir(), width, height, frames, 25, params);
  if (!h264) return nullptr;
  s->file = Dir().file("bench_" + std::to_string(width) + "x" + std::to_string(height) + ".h264");
  std::ofstream(s->file, std::ios::binary).write(reinterpret_cast<const char*>(h264->data()), h264->size());
  // The clip kFfmpegLoops times over (each pass starts on its key frame), for
  // a reference run long enough to outweigh ffmpeg's start-up.
  s->looped = s->file + ".looped";
  std::ofstream looped(s->looped, std::ios::binary);
  for (int k = 0; k < kFfmpegLoops; ++k) looped.write(reinterpret_cast<const char*>(h264->data()), h264->size());
  const auto units = playtest::SplitAccessUnits(*h264, false);
  if (exactRate) {
    Daver::StreamParser::VsavVideoFormat format;
    format.width = width;
    format.height = height;
    format.rateNumerator = 25;
    format.rateDenominator = 1;
    Daver::StreamParser::VsavWriter writer(format);
    for (const auto& unit : units) s->vsav.push_back(writer.VideoFrame(unit.key ? 0xFD : 0xFC, unit.bytes));
  } else {
    s->vsav = playtest::WrapVideoFrames(units, width, height, 2, 25);
  }
  return s.release();
}

const Stream* Hd() {
  static const Stream* s = MakeStream(1280, 720, 100, "bframes=0:keyint=50");
  return s;
}

const Stream* FullHd() {
  static const Stream* s = MakeStream(1920, 1080, 100, "bframes=0:keyint=50");
  return s;
}

const Stream* BySize(int64_t lines) { return lines == 1080 ? FullHd() : Hd(); }

const Stream* Cif() {
  static const Stream* s = MakeStream(352, 288, 100, "bframes=0:keyint=50");
  return s;
}

const Stream* CifExactRate() {
  static const Stream* s = MakeStream(352, 288, 100, "bframes=0:keyint=50", true);
  return s;
}

double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// CPU seconds and times scheduled in (wake-ups) of the process's live threads,
// summed by thread name (the pipeline names its threads): where a port's time
// goes. A wake-up is dear on a virtual machine.
struct ThreadUse {
  double seconds = 0;
  double wakes = 0;
};

std::map<std::string, ThreadUse> UseByThreadName() {
  std::map<std::string, ThreadUse> byName;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::string name;
    std::getline(std::ifstream(task.path() / "comm"), name);
    uint64_t ns = 0, waited = 0, slices = 0;
    std::ifstream(task.path() / "schedstat") >> ns >> waited >> slices;
    byName[name].seconds += ns / 1e9;
    byName[name].wakes += static_cast<double>(slices);
  }
  return byName;
}

// Puts the CPU time and the wake-ups of each kind of thread since `before`, per
// picture, into the benchmark's counters.
void CountUseByThread(benchmark::State& state, const std::map<std::string, ThreadUse>& before, double pictures) {
  for (const auto& [name, use] : UseByThreadName()) {
    const auto it = before.find(name);
    const ThreadUse base = it == before.end() ? ThreadUse{} : it->second;
    const double ms = (use.seconds - base.seconds) * 1000 / std::max(pictures, 1.0);
    if (ms < 0.005) continue;
    state.counters[name + "_ms"] = ms;
    state.counters[name + "_wakes"] = (use.wakes - base.wakes) / std::max(pictures, 1.0);
  }
}

double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

// ffmpeg's CPU time per picture decoding the stream on one thread into the
// null output, without its start-up: the clip is decoded kFfmpegLoops times in one
// run and a run on one picture is taken off; the best of `runs` runs of each.
double MeasureFfmpegCpuMsPerPicture(const Stream& s, int runs = 3) {
  auto run = [&](const std::string& args) {
    rusage before{}, after{};
    getrusage(RUSAGE_CHILDREN, &before);
    if (!playtest::Run("ffmpeg -hide_banner -loglevel error -threads 1 " + args + " -f null -")) return -1.0;
    getrusage(RUSAGE_CHILDREN, &after);
    return (after.ru_utime.tv_sec - before.ru_utime.tv_sec) + (after.ru_utime.tv_usec - before.ru_utime.tv_usec) / 1e6 +
           (after.ru_stime.tv_sec - before.ru_stime.tv_sec) + (after.ru_stime.tv_usec - before.ru_stime.tv_usec) / 1e6;
  };
  double best = 1e9, startup = 1e9;
  for (int i = 0; i < runs; ++i) {
    best = std::min(best, run("-i " + s.looped));
    startup = std::min(startup, run("-i " + s.file + " -frames:v 1"));
  }
  return (best - startup) * 1000 / (s.frames * kFfmpegLoops - 1);
}

// Measured once per stream, so that every ratio of a run shares it.
double FfmpegCpuMsPerPicture(const Stream& s) {
  static std::mutex mutex;
  static std::map<const Stream*, double> measured;
  std::lock_guard<std::mutex> lock(mutex);
  auto it = measured.find(&s);
  if (it == measured.end()) it = measured.emplace(&s, MeasureFfmpegCpuMsPerPicture(s)).first;
  return it->second;
}

void BM_FfmpegNullDecodeOneThread(benchmark::State& state) {
  const Stream* s = BySize(state.range(0));
  if (!s) return state.SkipWithError("ffmpeg could not make the stream");
  for (auto _ : state) state.counters["cpu_ms_per_picture"] = FfmpegCpuMsPerPicture(*s);
}
BENCHMARK(BM_FfmpegNullDecodeOneThread)->Arg(720)->Arg(1080)->Iterations(1)->Unit(benchmark::kMillisecond);

// The view the pictures are drawn into.
constexpr int kViewWidth = 960, kViewHeight = 540;

// The frame bodies of a stream as the stream parser hands them out.
std::vector<Bytes> FrameBodies(const Stream& s) {
  struct Collector : playsdk::ISFParserCallback {
    std::vector<Bytes> bodies;
    int OnFrame(playsdk::PlayFrameInfo* f) override {
      const uint8_t* body = f->pBody;  // packed fields are read by value
      bodies.emplace_back(body, body + f->nBodyLength);
      return 0;
    }
    int OnRawData(const uint8_t*, int, int) override { return 0; }
  } collector;
  playsdk::CSFStreamParser parser;
  parser.Open(&collector);
  for (const Bytes& f : s.vsav) parser.InputData(f.data(), static_cast<uint32_t>(f.size()));
  parser.Close();
  return std::move(collector.bodies);
}

// Each iteration decodes all bodies through a fresh decode stage and frame
// pool, handing every useful picture to onPicture; reports the time per picture.
template <class OnPicture>
void DecodeEachIteration(benchmark::State& state, const Stream& s, const std::vector<Bytes>& bodies,
                         OnPicture onPicture) {
  double seconds = 0;
  for (auto _ : state) {
    const double start = ThreadCpuSeconds();
    playsdk::CRefFramePool pool;
    pool.Init(6);
    pool.SetPictureSize(s.width, s.height);
    playsdk::CVideoDecode stage;
    stage.SetPictureSize(s.width, s.height);
    auto extra = std::make_unique<playsdk::DecodeExtraInfo>();
    for (const Bytes& body : bodies) {
      playsdk::RefFrame* ref = pool.GetFreeFrame(nullptr);
      if (!ref) ref = pool.GetFreeFrame(nullptr);
      playsdk::DecodeInParam in{ref, body.data(), static_cast<int32_t>(body.size()), 1, 1, playsdk::kDecodeSpeedNormal, 0};
      playsdk::DecodeOutParam out{};
      if (stage.DecodeEx(2, &in, &out, extra.get()) > 0 && out.nIsUseful) onPicture(out);
    }
    seconds += ThreadCpuSeconds() - start;
  }
  const double ms = seconds * 1000 / (static_cast<double>(bodies.size()) * state.iterations());
  state.counters["ms_per_picture"] = ms;
  state.counters["ratio_to_ffmpeg"] = ms / FfmpegCpuMsPerPicture(s);
}

// The decode stage and the view on one thread, no pacing.
void BM_StageDecodeAndDraw(benchmark::State& state) {
  const Stream* s = BySize(state.range(0));
  if (!s) return state.SkipWithError("ffmpeg could not make the stream");
  const std::vector<Bytes> bodies = FrameBodies(*s);
  kit::media::VideoView view(kViewWidth, kViewHeight);
  DecodeEachIteration(state, *s, bodies, [&view](const playsdk::DecodeOutParam& out) {
    view.drawI420({out.pY, out.pU, out.pV, out.nStride[0], out.nStride[1], out.nStride[2], out.nWidth[0], out.nHeight[0]});
  });
}
BENCHMARK(BM_StageDecodeAndDraw)->Arg(720)->Arg(1080)->Iterations(3)->Unit(benchmark::kMillisecond);

// Drawing alone: the stream's first picture drawn into the view again and
// again (scaling and conversion), per picture.
void BM_ViewDraw(benchmark::State& state) {
  const Stream* s = BySize(state.range(0));
  if (!s) return state.SkipWithError("ffmpeg could not make the stream");
  const auto yuv = playtest::ReferenceYuv(Dir(), s->file, "h264");
  if (!yuv) return state.SkipWithError("ffmpeg could not decode the stream");
  const int w = s->width, h = s->height;
  const uint8_t* y = yuv->data();
  const kit::media::I420Picture picture{y, y + w * h, y + w * h * 5 / 4, w, w / 2, w / 2, w, h};
  kit::media::VideoView view(static_cast<int>(state.range(1)), static_cast<int>(state.range(2)));
  for (auto _ : state) view.drawI420(picture);
}
BENCHMARK(BM_ViewDraw)->Args({720, kViewWidth, kViewHeight})->Args({1080, kViewWidth, kViewHeight})
    ->Args({720, 1280, 720})->Args({1080, 1920, 1080})->Unit(benchmark::kMicrosecond);

// The decode stage alone, for the share of the drawing above.
void BM_StageDecodeOnly(benchmark::State& state) {
  const Stream* s = BySize(state.range(0));
  if (!s) return state.SkipWithError("ffmpeg could not make the stream");
  DecodeEachIteration(state, *s, FrameBodies(*s), [](const playsdk::DecodeOutParam&) {});
}
BENCHMARK(BM_StageDecodeOnly)->Arg(720)->Arg(1080)->Iterations(3)->Unit(benchmark::kMillisecond);

// The whole port: a recorded stream (the clip twice) handed in at once plays
// out at 25 fps into the view. The CPU time of the process per picture shown is
// taken over one clip's worth of pictures after the first kWarmUpPictures, so
// that the port's start-up (decoder, first touch of its picture memory) counts
// no more than ffmpeg's, which is taken off too; beside it the share of each
// kind of pipeline thread.
constexpr int kWarmUpPictures = 20;

void BM_PortDecodeAndRender(benchmark::State& state) {
  const Stream* s = BySize(state.range(0));
  if (!s) return state.SkipWithError("ffmpeg could not make the stream");
  const uint64_t first = kWarmUpPictures, last = kWarmUpPictures + s->frames;
  for (auto _ : state) {
    struct Window {
      std::mutex mutex;
      std::condition_variable done;
      double cpu0 = 0, cpu1 = 0;
      std::map<std::string, ThreadUse> threads0;
      bool finished = false;
    } window;
    kit::media::VideoView view(kViewWidth, kViewHeight);
    view.onFrame = [&](uint64_t count) {
      if (count != first && count != last) return;
      std::lock_guard<std::mutex> lock(window.mutex);
      if (count == first) {
        window.threads0 = UseByThreadName();
        window.cpu0 = CpuSeconds();
        return;
      }
      window.cpu1 = CpuSeconds();
      CountUseByThread(state, window.threads0, static_cast<double>(last - first));
      window.finished = true;
      window.done.notify_all();
    };
    long port = -1;
    PLAY_GetFreePort(&port);
    PLAY_SetStreamOpenMode(port, 1);
    PLAY_OpenStream(port, nullptr, 0, 64 * 1024 * 1024);
    PLAY_Play(port, &view);
    for (int pass = 0; pass < 2; ++pass) {
      for (const Bytes& f : s->vsav) PLAY_InputData(port, const_cast<uint8_t*>(f.data()), static_cast<int>(f.size()));
    }
    bool finished = false;
    {
      std::unique_lock<std::mutex> lock(window.mutex);
      finished = window.done.wait_for(lock, std::chrono::seconds(30), [&] { return window.finished; });
    }
    PLAY_Stop(port);
    PLAY_CloseStream(port);
    PLAY_ReleasePort(port);
    if (!finished) return state.SkipWithError("the port did not show the pictures in time");
    const double ms = (window.cpu1 - window.cpu0) * 1000 / static_cast<double>(last - first);
    state.counters["cpu_ms_per_picture"] = ms;
    state.counters["ratio_to_ffmpeg"] = ms / FfmpegCpuMsPerPicture(*s);
    // The same ratio against one ffmpeg run made right after this one, on the
    // same footing (one run each, at the same moment's load): on a busy machine
    // the shared reference can come from a quieter or busier moment than the
    // port's own run.
    state.counters["ratio_to_ffmpeg_paired"] = ms / MeasureFfmpegCpuMsPerPicture(*s, 1);
  }
}
BENCHMARK(BM_PortDecodeAndRender)->Arg(720)->Arg(1080)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// What one picture's pacing costs a playing port whatever it decodes and
// draws: a pipeline thread asleep on the play clock until a deadline a frame
// interval (the argument, in milliseconds) ahead, then woken by it. CPU time of
// the sleeping thread per wake, beside ffmpeg's time per picture of the two
// clips; on a virtual machine shared with other work this is far dearer than
// the few microseconds the wait itself executes.
void BM_PlayClockWake(benchmark::State& state) {
  const Stream* hd = Hd();
  const Stream* fullHd = FullHd();
  if (!hd || !fullHd) return state.SkipWithError("ffmpeg could not make the stream");
  const uint64_t intervalUs = static_cast<uint64_t>(state.range(0)) * 1000;
  constexpr int kWakes = 50;
  playsdk::PlayClock& clock = playsdk::PlayClock::Current();
  playsdk::PlayWakeup wakeup;
  for (auto _ : state) {
    const double start = ThreadCpuSeconds();
    uint64_t due = clock.NowUs();
    for (int k = 0; k < kWakes; ++k) {
      due += intervalUs;
      clock.WaitUntil(due, [] { return false; }, &wakeup);
    }
    const double ms = (ThreadCpuSeconds() - start) * 1000 / kWakes;
    state.counters["cpu_ms_per_wake"] = ms;
    state.counters["ratio_to_ffmpeg_720"] = ms / FfmpegCpuMsPerPicture(*hd);
    state.counters["ratio_to_ffmpeg_1080"] = ms / FfmpegCpuMsPerPicture(*fullHd);
  }
}
BENCHMARK(BM_PlayClockWake)->Arg(40)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// A port that plays (a picture on screen) but gets no input: CPU time of the
// process per second, in milliseconds (5 ms is half a percent of a core).
void BM_IdlePlayingPort(benchmark::State& state) {
  const Stream* s = FullHd();
  if (!s) return state.SkipWithError("ffmpeg could not make the stream");
  for (auto _ : state) {
    kit::media::VideoView view(kViewWidth, kViewHeight);
    long port = -1;
    PLAY_GetFreePort(&port);
    PLAY_OpenStream(port, nullptr, 0, 2048000);
    PLAY_Play(port, &view);
    for (int k = 0; k < 3; ++k) {
      PLAY_InputData(port, const_cast<uint8_t*>(s->vsav[k].data()), static_cast<int>(s->vsav[k].size()));
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const auto threads0 = UseByThreadName();
    const double cpu0 = CpuSeconds();
    constexpr int kSeconds = 10;
    std::this_thread::sleep_for(std::chrono::seconds(kSeconds));
    state.counters["idle_cpu_ms_per_s"] = (CpuSeconds() - cpu0) * 1000 / kSeconds;
    CountUseByThread(state, threads0, kSeconds);  // per second here
    state.counters["pictures_shown"] = static_cast<double>(view.frameCount());
    PLAY_Stop(port);
    PLAY_CloseStream(port);
    PLAY_ReleasePort(port);
  }
}
BENCHMARK(BM_IdlePlayingPort)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// A fingerprint of a view's picture: FNV-1a over a sparse sample of its bytes.
uint64_t Fingerprint(const std::vector<uint8_t>& rgb) {
  constexpr size_t kStep = 61;
  uint64_t h = 1469598103934665603ull;
  for (size_t i = 0; i < rgb.size(); i += kStep) h = (h ^ rgb[i]) * 1099511628211ull;
  return h;
}

// The view's picture of each picture of the clip, drawn from ffmpeg's own
// decode (the port's decode is bit-exact with it): fingerprint to clip index.
const std::map<uint64_t, int>& ClipFingerprints(const Stream& s) {
  static std::map<const Stream*, std::map<uint64_t, int>> made;
  if (auto it = made.find(&s); it != made.end()) return it->second;
  std::map<uint64_t, int>& byPrint = made[&s];
  const auto yuv = playtest::ReferenceYuv(Dir(), s.file, "h264");
  if (!yuv) return byPrint;
  const size_t w = s.width, h = s.height, size = w * h * 3 / 2;
  kit::media::VideoView view(s.width, s.height);
  for (int k = 0; k < s.frames && (k + 1) * size <= yuv->size(); ++k) {
    const uint8_t* y = yuv->data() + k * size;
    view.drawI420({y, y + w * h, y + w * h * 5 / 4, s.width, s.width / 2, s.width / 2, s.width, s.height});
    byPrint[Fingerprint(view.frameBuffer())] = k;
  }
  return byPrint;
}

// Live streams at 25 fps on N ports: each picture's time from PLAY_InputData
// to the view, and the spread of the intervals between pictures. Each picture
// shown is told apart by its fingerprint, so a picture the port drops costs
// nothing to the pictures after it (they are not paired with the wrong input).
void BM_LiveLatency(benchmark::State& state) {
  const Stream* s = state.range(2) != 0 ? CifExactRate() : Cif();
  if (!s) return state.SkipWithError("ffmpeg could not make the stream");
  const std::map<uint64_t, int>& prints = ClipFingerprints(*s);
  if (prints.size() != static_cast<size_t>(s->frames)) return state.SkipWithError("the clip's pictures are not distinct");
  const int ports = static_cast<int>(state.range(0));
  const int pictures = static_cast<int>(state.range(1)) * 25;
  for (auto _ : state) {
    struct Shown {
      Clock::time_point at;
      uint64_t print;
    };
    struct Probe {
      kit::media::VideoView view;
      std::mutex mutex;
      std::vector<Shown> shown;
      std::vector<Clock::time_point> fed;
    };
    std::vector<std::unique_ptr<Probe>> probes;
    std::vector<long> portIds;
    for (int p = 0; p < ports; ++p) {
      auto probe = std::make_unique<Probe>();
      probe->view.setSize(s->width, s->height);
      Probe* raw = probe.get();
      probe->view.onFrame = [raw](uint64_t) {
        const Shown shown{Clock::now(), Fingerprint(raw->view.frameBuffer())};
        std::lock_guard<std::mutex> lock(raw->mutex);
        raw->shown.push_back(shown);
      };
      long port = -1;
      PLAY_GetFreePort(&port);
      PLAY_OpenStream(port, nullptr, 0, 2048000);
      PLAY_Play(port, &probe->view);
      portIds.push_back(port);
      probes.push_back(std::move(probe));
    }
    auto next = Clock::now();
    for (int k = 0; k < pictures; ++k) {
      std::this_thread::sleep_until(next);
      // The clip again and again: its frames keep their own sequence numbers,
      // and each pass starts on its key frame.
      const Bytes& frame = s->vsav[k % s->frames];
      for (int p = 0; p < ports; ++p) {
        {
          std::lock_guard<std::mutex> lock(probes[p]->mutex);
          probes[p]->fed.push_back(Clock::now());
        }
        PLAY_InputData(portIds[p], const_cast<uint8_t*>(frame.data()), static_cast<int>(frame.size()));
      }
      next += std::chrono::milliseconds(40);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    std::vector<double> latency, intervals, firstMinute, lastMinute;
    size_t lost = 0;
    constexpr size_t kMinute = 60 * 25;
    for (int p = 0; p < ports; ++p) {
      PLAY_Stop(portIds[p]);
      PLAY_CloseStream(portIds[p]);
      PLAY_ReleasePort(portIds[p]);
      Probe& pr = *probes[p];
      const size_t fed = pr.fed.size();
      size_t cursor = 0, matched = 0;
      for (size_t k = 0; k < pr.shown.size(); ++k) {
        const auto it = prints.find(pr.shown[k].print);
        if (it == prints.end()) continue;
        // The first input at or after the cursor that carried this picture.
        const size_t frames = static_cast<size_t>(s->frames);
        const size_t input = cursor + (it->second + frames - cursor % frames) % frames;
        if (input >= fed || pr.fed[input] > pr.shown[k].at) continue;
        cursor = input + 1;
        ++matched;
        const double ms = std::chrono::duration<double, std::milli>(pr.shown[k].at - pr.fed[input]).count();
        latency.push_back(ms);
        if (input < kMinute) firstMinute.push_back(ms);
        if (input + kMinute >= fed) lastMinute.push_back(ms);
        if (k >= 11) {
          intervals.push_back(std::chrono::duration<double, std::milli>(pr.shown[k].at - pr.shown[k - 1].at).count());
        }
      }
      lost += fed - matched;
    }
    auto p95 = [](std::vector<double>& v) {
      std::sort(v.begin(), v.end());
      return v.empty() ? 0 : v[v.size() * 95 / 100];
    };
    state.counters["p95_first_minute_ms"] = p95(firstMinute);
    state.counters["p95_last_minute_ms"] = p95(lastMinute);
    const double mean = std::accumulate(latency.begin(), latency.end(), 0.0) / std::max<size_t>(latency.size(), 1);
    const double imean = std::accumulate(intervals.begin(), intervals.end(), 0.0) / std::max<size_t>(intervals.size(), 1);
    double var = 0;
    for (double v : intervals) var += (v - imean) * (v - imean);
    state.counters["latency_mean_ms"] = mean;
    state.counters["latency_p95_ms"] = p95(latency);
    state.counters["interval_mean_ms"] = imean;
    state.counters["jitter_ms"] = intervals.empty() ? 0 : std::sqrt(var / intervals.size());
    state.counters["pictures"] = static_cast<double>(latency.size());
    state.counters["pictures_lost"] = static_cast<double>(lost);
  }
}
// ports, seconds, exact rate: short runs for 1 and 16 ports, and ten minutes
// for one port (--benchmark_filter=BM_LiveLatency/1/600), each for a stream
// with and without its exact rate.
BENCHMARK(BM_LiveLatency)
    ->Args({1, 20, 0})
    ->Args({16, 20, 0})
    ->Args({1, 20, 1})
    ->Args({16, 20, 1})
    ->Args({1, 600, 0})
    ->Args({1, 600, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
