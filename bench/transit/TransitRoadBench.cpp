// Costs of the transit's playback start and talk send, on the road the tests
// drive (the SDK entity with its CMS client and transit module against the
// CMS and media stand-ins on loopback):
//  - playback start to first block: from StartPlaybackByFileInfo to the first
//    media block at the caller's callback, beside the stand-in's own time from
//    the SETUP it answered to the first RTP packet it sent (counter, ms);
//  - the audio send function per 20 ms block (320 bytes) for a broadcast of 1
//    and of 8 devices, beside plain send() calls of the same framed bytes to
//    as many loopback TCP sockets (goal: at most 3x).
// The stage is the road tests' fixture, used outside a test run: a failed
// step of it is printed by GoogleTest and skips the benchmark.
#include <benchmark/benchmark.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/client/core/VPSDKPlayback.h"
#include "platform/client/core/VPSDKTalk.h"
#include "platform/client/core/bodies/RecordingBodies.h"
#include "platform/client/transit/tests/RoadFixture.h"

namespace VPSdk::transit_support {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kWait = std::chrono::seconds(10);
constexpr size_t kAudioBlock = 320;  // 20 ms of 8 kHz 16-bit audio
constexpr size_t kRtpHead = 12;
constexpr size_t kFramePrefix = 4;  // "$", channel, length

// The first block's arrival time.
struct FirstBlock {
  std::mutex mutex;
  std::condition_variable cv;
  bool seen = false;
  Clock::time_point at;
  bool Wait() {
    std::unique_lock<std::mutex> lock(mutex);
    return cv.wait_for(lock, kWait, [&] { return seen; });
  }
};

int OnFirstBlock(int32_t, int32_t, const char*, int32_t, const uint8_t*, int32_t, void* user) {
  auto* first = static_cast<FirstBlock*>(user);
  std::lock_guard<std::mutex> lock(first->mutex);
  if (!first->seen) {
    first->seen = true;
    first->at = Clock::now();
    first->cv.notify_all();
  }
  return 0;
}

int OnNothing(int32_t, int32_t, const char*, int32_t, const uint8_t*, int32_t, void*) { return 0; }

// The road of the tests, as a stage a benchmark sets up and takes down.
class Stage : public RoadTest {
 public:
  Stage() { SetUpTestSuite(); }
  ~Stage() override {
    TearDown();
    TearDownTestSuite();
  }
  void TestBody() override {}

  // The CMS handing out the media stand-in's playback mount of a recording.
  bool UpForPlayback() {
    SetUp();
    record_ = transit_test::TempPath("bench_record");
    transit_test::RunCommand({"python3", transit_test::SourcePath("tools/media_server/media_server.py"), "--h264",
                              clip_, "--write-vsav", record_});
    StartMediaWith(kMediaToken, {"--record", record_, "--pace", "400"});
    if (!media_ || media_->port() <= 0) return false;
    StartCms(kMediaToken, {});
    if (!server_ || !server_->command("playback " + MediaUrl("/playback/1"))) return false;
    playback_ = dynamic_cast<IVPSDKPlayback*>(entity_->GetInterface(VPSDK_INTERFACE_PLAYBACK));
    StartTicker();
    return playback_ != nullptr && !::testing::Test::HasFailure();
  }
  int32_t StartByFile(FirstBlock* first) {
    PlaybackFileInfo info;
    InitPlaybackParam(&info);
    BoundedCopy(info.fileName, "rec0001.vsav");
    return playback_->StartPlaybackByFileInfo("dev01$1$0$3", &info, OnFirstBlock, first, 1, 1, 0, 0);
  }
  bool Stop(int32_t session) { return AnswerCode(playback_->StopPlayback(session), VPSDK_CMD_STOP_PLAYBACK) == 0; }
  // The stand-in's times from each SETUP it answered to its first packet after.
  std::vector<double> StandInSetupToFirstRtpMs() { return transit_test::SetupToFirstRtpMs(media_->journal()); }

  // A broadcast to `devices` mounts, playing.
  bool UpForBroadcast(int devices) {
    SetUp();
    StartMediaWith(kMediaToken, {});
    if (!media_ || media_->port() <= 0) return false;
    StartCms(kMediaToken, {});
    if (!server_ || !server_->command("broadcast " + BroadcastDevices(devices))) return false;
    auto* talk = dynamic_cast<IVPSDKTalk*>(entity_->GetInterface(VPSDK_INTERFACE_TALK));
    if (talk == nullptr || talk->GetAudioSendFunc(&send_, &param_) != 0 || send_ == nullptr) return false;
    StartTicker();
    const int32_t seq = talk->StartBroadcast(R"({"method":"cu.talk.broadcast.start","params":{}})", OnNothing, nullptr);
    return AnswerCode(seq, VPSDK_CMD_START_BROADCAST) == 0;
  }
  int32_t Send(const uint8_t* block, int32_t length) { return send_(block, length, &param_); }

 private:
  std::string record_;
  IVPSDKPlayback* playback_ = nullptr;
  VPSDKAudioSendFunc send_ = nullptr;
  tagAudioUserParam param_;
};

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void BM_PlaybackStartToFirstBlock(benchmark::State& state) {
  Stage stage;
  if (!stage.UpForPlayback()) {
    state.SkipWithError("the playback road did not come up");
    return;
  }
  std::vector<double> client;
  for (auto _ : state) {
    FirstBlock first;
    const Clock::time_point start = Clock::now();
    const int32_t session = stage.StartByFile(&first);
    if (session <= 0 || !first.Wait()) {
      state.SkipWithError("no first block");
      break;
    }
    const double seconds = std::chrono::duration<double>(first.at - start).count();
    state.SetIterationTime(seconds);
    client.push_back(seconds * 1000.0);
    if (!stage.Stop(session)) {
      state.SkipWithError("the playback did not stop");
      break;
    }
  }
  state.counters["client_median_ms"] = Median(client);
  state.counters["standin_setup_to_rtp_ms"] = Median(stage.StandInSetupToFirstRtpMs());
}
BENCHMARK(BM_PlaybackStartToFirstBlock)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

void BM_SendAudioDataBroadcast(benchmark::State& state) {
  const int devices = static_cast<int>(state.range(0));
  Stage stage;
  if (!stage.UpForBroadcast(devices)) {
    state.SkipWithError("the broadcast did not start");
    return;
  }
  std::vector<uint8_t> block(kAudioBlock);
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i);
  for (auto _ : state) {
    if (stage.Send(block.data(), static_cast<int32_t>(block.size())) != 0) {
      state.SkipWithError("the send failed");
      break;
    }
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kAudioBlock) * devices);
}
BENCHMARK(BM_SendAudioDataBroadcast)->Arg(1)->Arg(8)->Unit(benchmark::kMicrosecond);

// The same framed bytes ("$" prefix, RTP header, block) written with plain
// send() to as many connected loopback sockets, whose far ends a thread drains.
void BM_PlainSendOfTheSameBytes(benchmark::State& state) {
  const int devices = static_cast<int>(state.range(0));
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (bind(listener, reinterpret_cast<sockaddr*>(&a), len) != 0 || listen(listener, devices) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    close(listener);
    state.SkipWithError("no loopback listener");
    return;
  }
  std::vector<int> senders, receivers;
  for (int i = 0; i < devices; ++i) {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      close(s);
      break;
    }
    senders.push_back(s);
    receivers.push_back(accept(listener, nullptr, nullptr));
  }
  close(listener);
  std::atomic<bool> draining{true};
  std::thread drain([&] {
    std::vector<char> sink(1 << 16);
    while (draining) {
      for (int r : receivers) {
        while (recv(r, sink.data(), sink.size(), MSG_DONTWAIT) > 0) {
        }
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  const std::string frame(kFramePrefix + kRtpHead + kAudioBlock, 'a');
  for (auto _ : state) {
    for (int s : senders) benchmark::DoNotOptimize(send(s, frame.data(), frame.size(), MSG_NOSIGNAL));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kAudioBlock) * devices);
  draining = false;
  drain.join();
  for (int s : senders) close(s);
  for (int r : receivers) close(r);
}
BENCHMARK(BM_PlainSendOfTheSameBytes)->Arg(1)->Arg(8)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace VPSdk::transit_support

BENCHMARK_MAIN();
