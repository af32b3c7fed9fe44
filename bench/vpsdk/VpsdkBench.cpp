// Latencies of the client interface: a waiting call woken by its reply (one
// queue hop: the handle's event queue), beside a bare kit queue's post to
// handle and a call that the SDK entity answers at once (two hops: the
// callback module, then the event queue); and a live open to its first block
// against the stand-in servers on loopback.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "platform/client/cms/tests/CmsStandIn.h"
#include "platform/client/core/VPSDKGeneral.h"
#include "platform/client/transit/tests/StandIn.h"
#include "platform/client/vpsdk/PDLLMessageQueue.h"
#include "platform/client/vpsdk/PDLLVpsdk_fun.h"
#include "platform/client/vpsdk/VPSDKInterface.h"

namespace {

constexpr int kTimeoutMs = 5000;

class FlagQueue : public dsl::DMessageQueue {
 public:
  FlagQueue() : DMessageQueue(1024, 1) {}
  ~FlagQueue() override { Stop(); }
  std::atomic<int64_t> handled{0};

 protected:
  void OnMessage(dsl::DMessage*) override { handled.fetch_add(1, std::memory_order_release); }
};

// One message posted and handled by the worker, the poster waiting for it.
void BM_KitQueuePostToHandled(benchmark::State& state) {
  dsl::DRef<FlagQueue> q(new FlagQueue);
  q->Start();
  int64_t n = 0;
  for (auto _ : state) {
    dsl::DRef<dsl::DMessage> m(new dsl::DMessage(1));
    q->PostMessage(m.get());
    ++n;
    while (q->handled.load(std::memory_order_acquire) < n) {
    }
  }
}
BENCHMARK(BM_KitQueuePostToHandled)->UseRealTime();

// A registered waiter woken by a reply posted to the handle's queue.
void BM_ReplyWakesWaiter(benchmark::State& state) {
  auto queue = dsl::MakeRef<VPSdk::pdll::CPDLLMessageQueue>(1);
  queue->Start();
  int32_t seq = 0;
  for (auto _ : state) {
    ++seq;
    queue->AcquireWaiter(seq);
    auto reply = dsl::MakeRef<VPSdk::pdll::PDLLCallbackInfo>();
    reply->m_nSeq = seq;
    queue->PostMessage(reply.get());
    benchmark::DoNotOptimize(queue->WaitTimeOut(kTimeoutMs, seq));
  }
  queue->Stop();
}
BENCHMARK(BM_ReplyWakesWaiter)->UseRealTime();

// VPSDK_Logout before login: the entity answers at once and the answer
// travels the callback module and the event queue back to the caller.
void BM_EntityAnswersAtOnce(benchmark::State& state) {
  int handle = 0;
  if (VPSDK_Create(kVPSDKClientType, &handle) != 0) {
    state.SkipWithError("no client");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(VPSDK_Logout(handle, kTimeoutMs));
  VPSDK_Destroy(handle);
}
BENCHMARK(BM_EntityAnswersAtOnce)->UseRealTime();

struct FirstBlock {
  std::atomic<bool> seen{false};
};
int OnBlock(int, int, int, const char*, int, char*, int, void* user) {
  static_cast<FirstBlock*>(user)->seen.store(true, std::memory_order_release);
  return 0;
}

// VPSDK_StartRealStream to the first block, on loopback against the stand-in
// central management and media servers (the open includes the platform's
// request, SETUP and PLAY).
void BM_StartRealStreamToFirstBlock(benchmark::State& state) {
  const std::string clip = transit_test::MakeClip(1);
  auto media = std::make_unique<transit_test::StandIn>(
      "tools/media_server/media_server.py",
      std::vector<std::string>{"--h264", clip, "--token", "77", "--pace", "0", "--loop", "--lifetime", "300"});
  const std::string url = "rtsp://127.0.0.1:" + std::to_string(media->port()) + "/live/1";
  cms_test::CmsStandIn cms({"--user", "alice", "--password", "pw", "--media-url", url, "--media-token", "77"});
  int handle = 0;
  tagLoginInfo login{};
  snprintf(login.szIp, sizeof login.szIp, "127.0.0.1");
  login.nPort = cms.port();
  snprintf(login.szUsername, sizeof login.szUsername, "alice");
  snprintf(login.szPassword, sizeof login.szPassword, "pw");
  login.nProtocol = 2;
  login.iType = 2;
  if (VPSDK_Create(kVPSDKClientType, &handle) != 0 || VPSDK_Login(handle, &login, kTimeoutMs) != 0) {
    state.SkipWithError("no login");
    unlink(clip.c_str());
    return;
  }
  auto client = VPSdk::LookupHandle(handle);
  const int32_t tree = client->General()->GetGroup("001", 0, -1);
  client->Queue()->WaitForReply(kTimeoutMs, tree);
  VPSDKRealInfo camera{};
  snprintf(camera.channelId, sizeof camera.channelId, "1000001$1$0$1");
  camera.rightFlag = 1;
  camera.streamType = 1;
  camera.mediaType = 3;
  camera.transType = 1;
  for (auto _ : state) {
    FirstBlock first;
    int seq = 0;
    if (VPSDK_StartRealStream(handle, &seq, &camera, &OnBlock, &first, kTimeoutMs) != 0) {
      state.SkipWithError("open failed");
      break;
    }
    while (!first.seen.load(std::memory_order_acquire)) std::this_thread::yield();
    state.PauseTiming();
    VPSDK_CloseRealStream(handle, seq, kTimeoutMs);
    state.ResumeTiming();
  }
  // Beside it: the stand-in's own view of each open, from its SETUP answer to
  // its PLAY answer (journal times, milliseconds).
  const auto journal = media->journal();
  const auto setups = transit_test::Requests(journal, "SETUP");
  const auto plays = transit_test::Requests(journal, "PLAY");
  double total = 0;
  const size_t n = std::min(setups.size(), plays.size());
  for (size_t i = 0; i < n; ++i) {
    total += std::stod(transit_test::Field(plays[i], "time")) - std::stod(transit_test::Field(setups[i], "time"));
  }
  if (n > 0) state.counters["setup_to_play_ms"] = 1000.0 * total / static_cast<double>(n);
  VPSDK_Destroy(handle);
  unlink(clip.c_str());
}
BENCHMARK(BM_StartRealStreamToFirstBlock)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
