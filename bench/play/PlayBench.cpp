// Benchmarks of the play pipeline (figures, not pass/fail):
//  - CPU time per H.264 picture decoded and drawn through a play port, against
//    ffmpeg decoding the same stream on one thread into the null output;
//  - the same without the port (decode stage and view only);
//  - PLAY_InputData-to-view latency and the jitter of the picture intervals of
//    a 25 fps live stream on 1 and on 16 ports.
// The streams are made by ffmpeg/x264 when the program starts.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <memory>
#include <mutex>
#include <numeric>
#include <thread>

#include "kit/media/VideoView.h"
#include "platform/play/PlayMethod/RefFramePool.h"
#include "platform/play/StreamAnalyzer/SFStreamParser.h"
#include "platform/play/VideoDecode/VideoDecode.h"
#include "platform/play/playgraph.h"
#include "platform/play/tests/PlayTestSupport.h"
#include "platform/play/vurodi.h"

namespace {

using playtest::Bytes;
using Clock = std::chrono::steady_clock;

struct Stream {
  int width = 0, height = 0, frames = 0;
  std::string file;
  std::vector<Bytes> vsav;  // one VSAV frame per picture
};

playtest::TempDir& Dir() {
  static playtest::TempDir dir;
  return dir;
}

const Stream* MakeStream(int width, int height, int frames, const std::string& params) {
  auto s = std::make_unique<Stream>();
  s->width = width;
  s->height = height;
  s->frames = frames;
  const auto h264 = playtest::MakeH264(Dir(), width, height, frames, 25, params);
  if (!h264) return nullptr;
  s->file = Dir().file("bench_" + std::to_string(width) + "x" + std::to_string(height) + ".h264");
  std::ofstream(s->file, std::ios::binary).write(reinterpret_cast<const char*>(h264->data()), h264->size());
  s->vsav = playtest::WrapVideoFrames(playtest::SplitAccessUnits(*h264, false), width, height, 2, 25);
  return s.release();
}

const Stream* Hd() {
  static const Stream* s = MakeStream(1280, 720, 100, "bframes=0:keyint=50");
  return s;
}

const Stream* Cif() {
  static const Stream* s = MakeStream(352, 288, 100, "bframes=0:keyint=50");
  return s;
}

double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void BM_FfmpegNullDecodeOneThread(benchmark::State& state) {
  const Stream* s = Hd();
  if (!s) return state.SkipWithError("ffmpeg could not make the stream");
  for (auto _ : state) {
    rusage before{}, after{};
    getrusage(RUSAGE_CHILDREN, &before);
    const auto start = Clock::now();
    if (!playtest::Run("ffmpeg -hide_banner -threads 1 -i " + s->file + " -f null -")) {
      return state.SkipWithError("ffmpeg failed");
    }
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    getrusage(RUSAGE_CHILDREN, &after);
    const double cpu = (after.ru_utime.tv_sec - before.ru_utime.tv_sec) + (after.ru_utime.tv_usec - before.ru_utime.tv_usec) / 1e6;
    state.counters["cpu_ms_per_picture"] = cpu * 1000 / s->frames;
    state.counters["wall_ms_per_picture"] = wall * 1000 / s->frames;
  }
}
BENCHMARK(BM_FfmpegNullDecodeOneThread)->Iterations(3)->Unit(benchmark::kMillisecond);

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
    const auto start = Clock::now();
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
    seconds += std::chrono::duration<double>(Clock::now() - start).count();
  }
  state.counters["ms_per_picture"] = seconds * 1000 / (static_cast<double>(bodies.size()) * state.iterations());
}

// The decode stage and the view on one thread, no pacing.
void BM_StageDecodeAndDraw(benchmark::State& state) {
  const Stream* s = Hd();
  if (!s) return state.SkipWithError("ffmpeg could not make the stream");
  const std::vector<Bytes> bodies = FrameBodies(*s);
  kit::media::VideoView view(s->width, s->height);
  DecodeEachIteration(state, *s, bodies, [&view](const playsdk::DecodeOutParam& out) {
    view.drawI420({out.pY, out.pU, out.pV, out.nStride[0], out.nStride[1], out.nStride[2], out.nWidth[0], out.nHeight[0]});
  });
}
BENCHMARK(BM_StageDecodeAndDraw)->Iterations(3)->Unit(benchmark::kMillisecond);

// The decode stage alone, for the share of the drawing above.
void BM_StageDecodeOnly(benchmark::State& state) {
  const Stream* s = Hd();
  if (!s) return state.SkipWithError("ffmpeg could not make the stream");
  DecodeEachIteration(state, *s, FrameBodies(*s), [](const playsdk::DecodeOutParam&) {});
}
BENCHMARK(BM_StageDecodeOnly)->Iterations(3)->Unit(benchmark::kMillisecond);

// The whole port: a recorded stream handed in at once plays out at 25 fps;
// CPU time per picture shown.
void BM_PortDecodeAndRender(benchmark::State& state) {
  const Stream* s = Hd();
  if (!s) return state.SkipWithError("ffmpeg could not make the stream");
  for (auto _ : state) {
    kit::media::VideoView view(s->width, s->height);
    long port = -1;
    PLAY_GetFreePort(&port);
    PLAY_SetStreamOpenMode(port, 1);
    PLAY_OpenStream(port, nullptr, 0, 64 * 1024 * 1024);
    PLAY_Play(port, &view);
    const double cpu0 = CpuSeconds();
    const auto start = Clock::now();
    for (const Bytes& f : s->vsav) PLAY_InputData(port, const_cast<uint8_t*>(f.data()), static_cast<int>(f.size()));
    while (view.frameCount() < static_cast<uint64_t>(s->frames) && Clock::now() - start < std::chrono::seconds(20)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const double cpu = CpuSeconds() - cpu0;
    state.counters["pictures_shown"] = static_cast<double>(view.frameCount());
    state.counters["cpu_ms_per_picture"] = cpu * 1000 / std::max<uint64_t>(view.frameCount(), 1);
    PLAY_Stop(port);
    PLAY_CloseStream(port);
    PLAY_ReleasePort(port);
  }
}
BENCHMARK(BM_PortDecodeAndRender)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Live streams at 25 fps on N ports: each picture's time from PLAY_InputData
// to the view, and the spread of the intervals between pictures.
void BM_LiveLatency(benchmark::State& state) {
  const Stream* s = Cif();
  if (!s) return state.SkipWithError("ffmpeg could not make the stream");
  const int ports = static_cast<int>(state.range(0));
  for (auto _ : state) {
    struct Probe {
      kit::media::VideoView view;
      std::mutex mutex;
      std::vector<Clock::time_point> shown;
      std::vector<Clock::time_point> fed;
    };
    std::vector<std::unique_ptr<Probe>> probes;
    std::vector<long> portIds;
    for (int p = 0; p < ports; ++p) {
      auto probe = std::make_unique<Probe>();
      probe->view.setSize(s->width, s->height);
      Probe* raw = probe.get();
      probe->view.onFrame = [raw](uint64_t) {
        std::lock_guard<std::mutex> lock(raw->mutex);
        raw->shown.push_back(Clock::now());
      };
      long port = -1;
      PLAY_GetFreePort(&port);
      PLAY_OpenStream(port, nullptr, 0, 2048000);
      PLAY_Play(port, &probe->view);
      portIds.push_back(port);
      probes.push_back(std::move(probe));
    }
    auto next = Clock::now();
    for (int k = 0; k < s->frames; ++k) {
      std::this_thread::sleep_until(next);
      for (int p = 0; p < ports; ++p) {
        {
          std::lock_guard<std::mutex> lock(probes[p]->mutex);
          probes[p]->fed.push_back(Clock::now());
        }
        PLAY_InputData(portIds[p], const_cast<uint8_t*>(s->vsav[k].data()), static_cast<int>(s->vsav[k].size()));
      }
      next += std::chrono::milliseconds(40);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    std::vector<double> latency, intervals;
    for (int p = 0; p < ports; ++p) {
      PLAY_Stop(portIds[p]);
      PLAY_CloseStream(portIds[p]);
      PLAY_ReleasePort(portIds[p]);
      Probe& pr = *probes[p];
      const size_t n = std::min(pr.shown.size(), pr.fed.size());
      for (size_t k = 0; k < n; ++k) latency.push_back(std::chrono::duration<double, std::milli>(pr.shown[k] - pr.fed[k]).count());
      for (size_t k = 11; k < n; ++k) {
        intervals.push_back(std::chrono::duration<double, std::milli>(pr.shown[k] - pr.shown[k - 1]).count());
      }
    }
    std::sort(latency.begin(), latency.end());
    const double mean = std::accumulate(latency.begin(), latency.end(), 0.0) / std::max<size_t>(latency.size(), 1);
    const double imean = std::accumulate(intervals.begin(), intervals.end(), 0.0) / std::max<size_t>(intervals.size(), 1);
    double var = 0;
    for (double v : intervals) var += (v - imean) * (v - imean);
    state.counters["latency_mean_ms"] = mean;
    state.counters["latency_p95_ms"] = latency.empty() ? 0 : latency[latency.size() * 95 / 100];
    state.counters["interval_mean_ms"] = imean;
    state.counters["jitter_ms"] = intervals.empty() ? 0 : std::sqrt(var / intervals.size());
    state.counters["pictures"] = static_cast<double>(latency.size());
  }
}
BENCHMARK(BM_LiveLatency)->Arg(1)->Arg(16)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
