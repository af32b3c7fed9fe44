// VSAV parse speed: a live stream fed to the stream analyzer in 1,400-byte
// pieces (one network packet each), at CIF and at 1080p picture sizes, next to
// zlib's CRC-32 over the same payload bytes. Every frame carries a CRC-32 check,
// so the parse rate cannot exceed the CRC rate; the goal is at least half of it.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <random>
#include <vector>

#include "platform/play/stream/StreamParser.h"
#include "platform/play/stream/VSAVStream.h"
#include "platform/play/stream/testing/VsavWriter.h"

using namespace Daver::StreamParser;

namespace {

constexpr size_t kPiece = 1400;
constexpr int kGop = 25;
constexpr int kGops = 8;

struct Profile {
  int width;
  int height;
  size_t iFrameBytes;
  size_t pFrameBytes;
};

// Typical sizes of the platform's main streams at these resolutions.
constexpr Profile kCif{352, 288, 18000, 2500};
constexpr Profile k1080p{1920, 1080, 160000, 20000};

struct Stream {
  std::vector<uint8_t> bytes;
  std::vector<std::pair<size_t, size_t>> payloads;  // offset and length in bytes
  int frames = 0;
};

const Stream& Build(const Profile& profile) {
  static std::vector<std::pair<const Profile*, Stream>> built;
  for (auto& [p, s] : built) {
    if (p == &profile) {
      return s;
    }
  }
  Stream s;
  VsavWriter writer(VsavVideoFormat{profile.width, profile.height, 2, 25, 1});
  std::mt19937 rng(42);
  std::vector<uint8_t> payload;
  for (int g = 0; g < kGops; ++g) {
    for (int f = 0; f < kGop; ++f) {
      payload.resize(f == 0 ? profile.iFrameBytes : profile.pFrameBytes);
      for (auto& b : payload) {
        b = static_cast<uint8_t>(rng());
      }
      const size_t start = s.bytes.size();
      writer.AppendVideo(f == 0 ? VSAV_FRAME_I : VSAV_FRAME_P, payload, s.bytes);
      s.payloads.emplace_back(start + 24 + 16, payload.size());
      ++s.frames;
    }
  }
  built.emplace_back(&profile, std::move(s));
  return built.back().second;
}

void ParseVsav(benchmark::State& state, const Profile& profile) {
  const Stream& s = Build(profile);
  const int32_t handle = StreamParser_Create(1048576);
  int64_t frames = 0;
  for (auto _ : state) {
    for (size_t at = 0; at < s.bytes.size(); at += kPiece) {
      const size_t n = std::min(kPiece, s.bytes.size() - at);
      StreamParser_InputData(handle, s.bytes.data() + at, static_cast<int32_t>(n));
      ParsedFrameInfo record{};
      while (StreamParser_GetFrame(handle, &record) == SP_OK) {
        if (record.nCheckResult == FRAME_CHECK_OK) {
          ++frames;
        }
        benchmark::DoNotOptimize(record.pBody);
      }
    }
  }
  StreamParser_Destroy(handle);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.bytes.size()));
  state.counters["frames/s"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}

void Crc32Payloads(benchmark::State& state, const Profile& profile) {
  const Stream& s = Build(profile);
  size_t payloadBytes = 0;
  for (const auto& [offset, length] : s.payloads) {
    payloadBytes += length;
  }
  for (auto _ : state) {
    for (const auto& [offset, length] : s.payloads) {
      benchmark::DoNotOptimize(crc32(0, s.bytes.data() + offset, static_cast<uInt>(length)));
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * payloadBytes));
  state.counters["frames/s"] =
      benchmark::Counter(static_cast<double>(state.iterations() * s.payloads.size()), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK_CAPTURE(ParseVsav, cif, kCif)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Crc32Payloads, cif, kCif)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ParseVsav, hd1080p, k1080p)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Crc32Payloads, hd1080p, k1080p)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
