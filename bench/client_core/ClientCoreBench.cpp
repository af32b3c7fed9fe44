// Client core message engine: how long a posted message takes to reach its
// module's handler, a request's round trip along the return stack, a burst
// through one queue, and the factory's cost per message.
#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>

#include "platform/client/core/bodies/BodyBases.h"
#include "platform/client/core/VPSDKCmd.h"
#include "platform/client/core/VPSDKModule.h"

using namespace VPSdk;

namespace {

// Counts the messages it handles; answers requests with 0 at once.
class CountingModule : public VPSDKModule {
 public:
  CountingModule() : VPSDKModule(VPSDK_MODULE_KIND_TRANSIT, nullptr) {}
  ~CountingModule() override { Stop(); }
  std::atomic<int64_t> handled{0};

 protected:
  int32_t DealWithOneRequest(VPSDKMessage*) override {
    handled.fetch_add(1, std::memory_order_release);
    return 1;  // answered at once
  }
  int32_t DealWithOneResponse(VPSDKMessage*) override {
    handled.fetch_add(1, std::memory_order_release);
    return 0;
  }
  int32_t DealWithOneNotify(VPSDKMessage*) override {
    handled.fetch_add(1, std::memory_order_release);
    return 0;
  }
};

void WaitFor(std::atomic<int64_t>& counter, int64_t target) {
  while (counter.load(std::memory_order_acquire) < target) std::this_thread::yield();
}

// One notification at a time: post, then wait until the worker handled it.
void BM_PostToHandleLatency(benchmark::State& state) {
  auto module = dsl::MakeRef<CountingModule>();
  module->Start();
  int64_t sent = 0;
  for (auto _ : state) {
    VPSDKMessagePtr msg = NewMessage(VPSDK_CMD_PTZ_NOTIFY);
    msg->Post(module.get(), nullptr, 0);
    WaitFor(module->handled, ++sent);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PostToHandleLatency)->UseRealTime();

// A request to a serving module and its answer back at the sender's worker.
void BM_RequestReplyRoundTrip(benchmark::State& state) {
  auto server = dsl::MakeRef<CountingModule>();
  auto sender = dsl::MakeRef<CountingModule>();
  server->Start();
  sender->Start();
  int64_t answered = 0;
  for (auto _ : state) {
    VPSDKMessagePtr msg = NewMessage(VPSDK_CMD_PTZ_DIRECTION);
    msg->Post(server.get(), sender.get(), 0);
    WaitFor(sender->handled, ++answered);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RequestReplyRoundTrip)->UseRealTime();

// A burst of messages through one queue (posting and handling overlap).
void BM_QueueBurst(benchmark::State& state) {
  auto module = dsl::MakeRef<CountingModule>();
  module->Start();
  const int64_t burst = state.range(0);
  int64_t sent = 0;
  for (auto _ : state) {
    for (int64_t i = 0; i < burst; ++i) NewMessage(VPSDK_CMD_PTZ_NOTIFY)->Post(module.get(), nullptr, 0);
    sent += burst;
    WaitFor(module->handled, sent);
  }
  state.SetItemsProcessed(state.iterations() * burst);
}
BENCHMARK(BM_QueueBurst)->Arg(1000)->UseRealTime();

// The factory: a message with its body, created and released.
void BM_FactoryCreate(benchmark::State& state) {
  const uint32_t type = static_cast<uint32_t>(state.range(0));
  for (auto _ : state) {
    VPSDKMessagePtr msg = NewMessage(type);
    benchmark::DoNotOptimize(msg->GetInnerMsg());
  }
}
BENCHMARK(BM_FactoryCreate)->Arg(VPSDK_CMD_PTZ_DIRECTION)->Arg(VPSDK_CMD_LOGIN)->Arg(VPSDK_CMD_ADS_REPORT_ALARM);

}  // namespace

BENCHMARK_MAIN();
