// The stream reassembler on 10,000 PDUs of every family declared as data,
// mixed and cut at random, first with only the live family registered (the
// others decode through the fallback classes) and then with every family
// registered: the second should keep at least 0.8 of the first's MB/s. The
// same two runs are also measured in pairs (BM_MixedPaired), which gives the
// ratio as a counter that the machine's changing load disturbs less. The
// program prints the sizes of the largest message classes before it runs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include "platform/protocol/alarm/AlarmFamilyMessages.h"
#include "platform/protocol/case/CaseMessages.h"
#include "platform/protocol/devices/DevicesMessages.h"
#include "platform/protocol/framework/CFL_Operations.def"
#include "platform/protocol/framework/CFL_Registry.h"
#include "platform/protocol/framework/CFL_StreamBuffer.h"
#include "platform/protocol/live/LiveMessages.h"
#include "platform/protocol/recording/RecordingMessages.h"
#include "platform/protocol/sessions/SessionsMessages.h"
#include "platform/protocol/site/SiteMessages.h"
#include "platform/protocol/traffic/TrafficMessages.h"

using namespace cfl;

namespace {

constexpr int kPdus = 10000;
constexpr size_t kLargestRead = 8192;

template <class T>
void addDefault(std::vector<std::string>& out) {
  dsl::DRef<T> m = dsl::MakeRef<T>();
  if (m->encode() != 0) return;
  out.emplace_back(m->pdu().getStream(), static_cast<size_t>(m->pdu().getStreamLength()));
}

struct MixedStream {
  std::string bytes;
  int64_t messages = 0;  // the PDUs drawn that put bytes on the wire
};

// 10,000 PDUs drawn at random from the default PDU of every classed row. A
// class whose encode writes nothing (a reply the client never sends) is drawn
// like the others but adds no bytes and so no message.
const MixedStream& mixedStream() {
  static const MixedStream stream = [] {
    std::vector<std::string> kinds;
#define CFL_BENCH_ROW(opcode, name, Request, Response) \
  addDefault<Request>(kinds);                          \
  addDefault<Response>(kinds);
    CFL_CLASSED_OPERATIONS(CFL_BENCH_ROW)
#undef CFL_BENCH_ROW
    std::mt19937 rng(2026);
    MixedStream s;
    for (int i = 0; i < kPdus; ++i) {
      const std::string& pdu = kinds[rng() % kinds.size()];
      s.bytes += pdu;
      if (!pdu.empty()) ++s.messages;
    }
    return s;
  }();
  return stream;
}

class CountingListener : public ICmdListener {
 public:
  int onMessage(int32_t, int32_t, CFLMessage*) override {
    ++messages;
    return 0;
  }
  int onLargeMessage(int32_t, int32_t, CFLMessage*, const char*) override {
    ++messages;
    return 0;
  }
  int64_t messages = 0;
};

// The cuts of the mixed stream: reads of 1 to 8,192 bytes.
std::vector<size_t> randomCuts(size_t total) {
  std::mt19937 rng(7);
  std::vector<size_t> cuts;
  for (size_t at = 0; at < total;) {
    const size_t n = 1 + rng() % kLargestRead;
    cuts.push_back(n);
    at += n;
  }
  return cuts;
}

// Feeds the whole stream to the reassembler in the given cuts.
void feed(CFLStreamBuffer& buffer, const std::string& stream, const std::vector<size_t>& cuts) {
  size_t at = 0;
  for (size_t n : cuts) {
    const size_t take = std::min(n, stream.size() - at);
    buffer.inputData(stream.data() + at, static_cast<int32_t>(take));
    at += take;
  }
}

void reassemble(benchmark::State& state) {
  const std::string& stream = mixedStream().bytes;
  const std::vector<size_t> cuts = randomCuts(stream.size());
  CountingListener listener;
  CFLStreamBuffer buffer(0, 0, &listener);
  for (auto _ : state) feed(buffer, stream, cuts);
  if (listener.messages != static_cast<int64_t>(state.iterations()) * mixedStream().messages) {
    state.SkipWithError("lost messages");
  }
  state.SetItemsProcessed(state.iterations() * kPdus);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(stream.size()));
}

void registerLiveOnly() {
  clearOperationFactories();
  registerLiveOperations();
}

void registerAllFamilies() {
  registerLiveOperations();
  registerSessionsOperations();
  registerDevicesOperations();
  registerRecordingOperations();
  registerTrafficOperations();
  registerAlarmOperations();
  registerCaseOperations();
  registerSiteOperations();
}

// Only the live family: the factories the other run installed are dropped
// first, so the two runs may come in any order.
void BM_MixedLiveOnly(benchmark::State& state) {
  registerLiveOnly();
  reassemble(state);
}

void BM_MixedAllFamilies(benchmark::State& state) {
  registerAllFamilies();
  reassemble(state);
}

// The two runs in pairs: each iteration passes the stream once with only the
// live family registered and once with every family, in turn first, and the
// counter all_over_live is the second's MB/s over the first's. Measured apart,
// the two runs see different loads when the machine's neighbours come and
// go; in pairs a change of load falls on both.
void BM_MixedPaired(benchmark::State& state) {
  const std::string& stream = mixedStream().bytes;
  const std::vector<size_t> cuts = randomCuts(stream.size());
  CountingListener listener;
  CFLStreamBuffer buffer(0, 0, &listener);
  double liveSeconds = 0;
  double allSeconds = 0;
  bool liveFirst = true;
  for (auto _ : state) {
    for (int half = 0; half < 2; ++half) {
      const bool live = (half == 0) == liveFirst;
      if (live) {
        registerLiveOnly();
      } else {
        registerAllFamilies();
      }
      const auto start = std::chrono::steady_clock::now();
      feed(buffer, stream, cuts);
      (live ? liveSeconds : allSeconds) +=
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    liveFirst = !liveFirst;
  }
  if (listener.messages != 2 * static_cast<int64_t>(state.iterations()) * mixedStream().messages) {
    state.SkipWithError("lost messages");
  }
  state.counters["all_over_live"] = allSeconds > 0 ? liveSeconds / allSeconds : 0;
  state.SetItemsProcessed(2 * state.iterations() * kPdus);
}

BENCHMARK(BM_MixedLiveOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MixedAllFamilies)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MixedPaired)->Unit(benchmark::kMillisecond);

void printLargestClasses() {
  std::vector<std::pair<size_t, const char*>> sizes;
#define CFL_SIZE_ROW(opcode, name, Request, Response) \
  sizes.emplace_back(sizeof(Request), #Request);      \
  sizes.emplace_back(sizeof(Response), #Response);
  CFL_CASE_OPERATIONS(CFL_SIZE_ROW)
  CFL_SITE_OPERATIONS(CFL_SIZE_ROW)
#undef CFL_SIZE_ROW
  std::sort(sizes.rbegin(), sizes.rend());
  std::printf("largest classes of the interrogation and site families (bytes):\n");
  for (size_t i = 0; i < 6 && i < sizes.size(); ++i) std::printf("  %8zu  %s\n", sizes[i].first, sizes[i].second);
  std::printf("mixed stream: %zu bytes in %d PDUs (%lld messages)\n", mixedStream().bytes.size(), kPdus,
              static_cast<long long>(mixedStream().messages));
}

}  // namespace

int main(int argc, char** argv) {
  printLargestClasses();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
