// Costs of the platform runtime's hot paths: posting to a module queue and
// having the worker handle it, a log call while every output is off, counted
// pointer copies, and DStr formatting.
#include <benchmark/benchmark.h>

#include <atomic>

#include "platform/dsl/DLog.h"
#include "platform/dsl/DMessageQueue.h"
#include "platform/dsl/DStr.h"

namespace {

class CountingQueue : public dsl::DMessageQueue {
 public:
  CountingQueue() : DMessageQueue(65536, 1) {}
  ~CountingQueue() override { Stop(); }
  std::atomic<int64_t> handled{0};

 protected:
  void OnMessage(dsl::DMessage*) override { handled.fetch_add(1, std::memory_order_relaxed); }
};

void BM_QueuePostAndHandle(benchmark::State& state) {
  dsl::DRef<CountingQueue> q(new CountingQueue);
  q->Start();
  int64_t posted = 0;
  for (auto _ : state) {
    dsl::DRef<dsl::DMessage> m(new dsl::DMessage(1));
    while (q->PostMessage(m.get()) == dsl::DMessageQueue::kPostFull) {
    }
    ++posted;
  }
  while (q->handled.load() < posted) {
  }
  state.SetItemsProcessed(posted);
}
BENCHMARK(BM_QueuePostAndHandle);

void BM_LogWithOutputsOff(benchmark::State& state) {
  for (auto _ : state) DSL_LOG_DEBUG("socket %d received %d bytes", 7, 1400);
}
BENCHMARK(BM_LogWithOutputsOff);

void BM_CountedPointerCopy(benchmark::State& state) {
  dsl::DRef<dsl::DMessage> m(new dsl::DMessage(1));
  for (auto _ : state) {
    dsl::DRef<dsl::DMessage> copy = m;
    benchmark::DoNotOptimize(copy.get());
  }
}
BENCHMARK(BM_CountedPointerCopy);

void BM_DStrFormBody(benchmark::State& state) {
  for (auto _ : state) {
    dsl::DStr s;
    for (int i = 0; i < 16; ++i) s.AppendFormat("%s=%d&", "field", i);
    benchmark::DoNotOptimize(s.c_str());
  }
}
BENCHMARK(BM_DStrFormBody);

}  // namespace

BENCHMARK_MAIN();
