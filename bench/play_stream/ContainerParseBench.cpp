// Transport-stream and program-stream parse speed through the stream parser
// library (the analyzer handle a play port feeds, 64 KiB pieces, detection
// included), next to FFmpeg's own demuxing of the same file with
// `ffmpeg -f <format> -i FILE -c copy -f null -` (the goal: at least 0.8 of its
// MB/s). The streams are made at start by ffmpeg's x264 from a test source
// (1280 x 720, 25 fps, about 4 Mbit/s, with AAC or MP2 sound) and repeated to
// about 64 MiB, so that the ffmpeg program's start-up weighs little.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/play/stream/StreamParser.h"

using namespace Daver::StreamParser;

namespace {

constexpr size_t kPiece = 64 * 1024;
constexpr size_t kTargetBytes = 64u * 1024 * 1024;

struct Made {
  std::string path;
  std::vector<uint8_t> bytes;
};

// The folder the streams are made in, removed when the program ends.
struct Folder {
  std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("vt_bench_containers_" + std::to_string(getpid()));
  Folder() { std::filesystem::create_directories(path); }
  ~Folder() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

const Made& Make(const std::string& name, const std::string& options) {
  static Folder folder;
  static std::vector<std::pair<std::string, Made>> made;
  for (auto& [n, m] : made) {
    if (n == name) return m;
  }
  const std::filesystem::path& dir = folder.path;
  const std::string clip = (dir / (name + ".clip")).string();
  const std::string command = "ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc2=size=1280x720:rate=25 "
                              "-f lavfi -i sine=frequency=440:sample_rate=48000 -t 8 -pix_fmt yuv420p -c:v libx264 "
                              "-preset ultrafast -b:v 4M -g 25 " + options + " " + clip;
  Made m;
  m.path = (dir / name).string();
  if (std::system(command.c_str()) == 0) {
    std::ifstream in(clip, std::ios::binary);
    const std::vector<uint8_t> one((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    while (!one.empty() && m.bytes.size() < kTargetBytes) m.bytes.insert(m.bytes.end(), one.begin(), one.end());
    std::ofstream(m.path, std::ios::binary).write(reinterpret_cast<const char*>(m.bytes.data()),
                                                   static_cast<std::streamsize>(m.bytes.size()));
  }
  made.emplace_back(name, std::move(m));
  return made.back().second;
}

void ParseThroughAnalyzer(benchmark::State& state, const std::string& name, const std::string& options) {
  const Made& m = Make(name, options);
  if (m.bytes.empty()) {
    state.SkipWithError("ffmpeg cannot make the stream");
    return;
  }
  int64_t frames = 0;
  for (auto _ : state) {
    const int32_t handle = StreamParser_Create(1048576);
    for (size_t at = 0; at < m.bytes.size(); at += kPiece) {
      const size_t n = std::min(kPiece, m.bytes.size() - at);
      StreamParser_InputData(handle, m.bytes.data() + at, static_cast<int32_t>(n));
      ParsedFrameInfo record{};
      while (StreamParser_GetFrame(handle, &record) == SP_OK) {
        frames += record.nType == FRAME_TYPE_VIDEO || record.nType == FRAME_TYPE_AUDIO;
        benchmark::DoNotOptimize(record.pBody);
      }
    }
    StreamParser_Destroy(handle);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * m.bytes.size()));
  state.counters["frames/s"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}

void FfmpegCopy(benchmark::State& state, const std::string& name, const std::string& options,
                const std::string& format) {
  const Made& m = Make(name, options);
  if (m.bytes.empty()) {
    state.SkipWithError("ffmpeg cannot make the stream");
    return;
  }
  const std::string command = "ffmpeg -hide_banner -loglevel error -threads 1 -f " + format + " -i " + m.path +
                              " -c copy -f null - >/dev/null 2>&1";
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("ffmpeg failed");
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * m.bytes.size()));
}

const std::string kTs = "-c:a aac -f mpegts";
const std::string kPs = "-c:a mp2 -f vob";

}  // namespace

// The demuxer works on a thread of its own: wall-clock time is the measure.
BENCHMARK_CAPTURE(ParseThroughAnalyzer, transport_stream, std::string("ts"), kTs)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(FfmpegCopy, transport_stream, std::string("ts"), kTs, std::string("mpegts"))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ParseThroughAnalyzer, program_stream, std::string("ps"), kPs)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(FfmpegCopy, program_stream, std::string("ps"), kPs, std::string("mpeg"))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
