// The talk request handed between a caller's start and the platform's event
// thread, which tells the audio parameters the platform takes: what a start
// reads after a telling, its wait for one (ended by the telling, or by its
// time-out on the platform's clock), and tellings racing with reads, which
// ThreadSanitizer watches in the sanitizer pass.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <future>
#include <thread>

#include "platform/client/vpsdk/TalkRequestSlot.h"
#include "platform/dsl/DClock.h"

namespace VPSdk {
namespace {

constexpr auto kGuard = std::chrono::seconds(10);
constexpr int64_t kTimeoutMs = 5000;

tagGetTalkStreamInfo Request(const char* camera) {
  tagGetTalkStreamInfo r{};
  std::strncpy(r.szCameraId, camera, sizeof r.szCameraId - 1);
  r.nAudioType = 1;
  r.nTalkType = 2;
  r.nBitsType = 16;
  r.nSampleType = 48000;
  r.nTransType = 1;
  return r;
}

// The audio values of a request, in the callback's order.
struct Told {
  int talkType, audioType, audioBit, sampleRate, transMode;
  bool operator==(const Told&) const = default;
};
Told AudioOf(const tagGetTalkStreamInfo& r) {
  return {r.nTalkType, r.nAudioType, r.nBitsType, r.nSampleType, r.nTransType};
}

TEST(TalkRequestSlot, ATellingReplacesTheAudioValuesAndKeepsTheCamera) {
  TalkRequestSlot slot;
  EXPECT_EQ(0u, slot.Set(Request("1000001$1$0$1")));
  slot.Tell(3, 14, 8, 8000, 0);
  const tagGetTalkStreamInfo now = slot.Get();
  EXPECT_STREQ("1000001$1$0$1", now.szCameraId);
  EXPECT_EQ((Told{3, 14, 8, 8000, 0}), AudioOf(now));
  // A new request is the caller's own again; the telling is counted.
  EXPECT_EQ(1u, slot.Set(Request("1000002$1$0$1")));
  EXPECT_EQ(AudioOf(Request("")), AudioOf(slot.Get()));
}

TEST(TalkRequestSlot, AWaitEndsWhenTheEventThreadTells) {
  TalkRequestSlot slot;
  const uint64_t told = slot.Set(Request("1000001$1$0$1"));
  std::thread eventThread([&] { slot.Tell(2, 14, 16, 8000, 1); });
  EXPECT_TRUE(slot.WaitUntilTold(told, kTimeoutMs));
  eventThread.join();
  EXPECT_EQ((Told{2, 14, 16, 8000, 1}), AudioOf(slot.Get()));
  // Told already before the wait: it does not wait at all.
  EXPECT_TRUE(slot.WaitUntilTold(told, 0));
}

TEST(TalkRequestSlot, AWaitWithoutATellingEndsAtItsTimeOutOnThePlatformClock) {
  dsl::VirtualClock clock;
  dsl::ScopedClock scoped(&clock);
  TalkRequestSlot slot;
  const uint64_t told = slot.Set(Request("1000001$1$0$1"));
  auto waited = std::async(std::launch::async, [&] { return slot.WaitUntilTold(told, kTimeoutMs); });
  EXPECT_EQ(std::future_status::timeout, waited.wait_for(std::chrono::milliseconds(50))) << "waits for the clock";
  clock.advance(kTimeoutMs);
  ASSERT_EQ(std::future_status::ready, waited.wait_for(kGuard));
  EXPECT_FALSE(waited.get());
}

// The event thread tells two parameter sets in turn while the start sets
// and reads: every read is one whole request, never a mix.
TEST(TalkRequestSlot, TellingsRacingWithReadsHandOverWholeRequests) {
  constexpr int kRounds = 2000;
  const Told a{2, 14, 16, 8000, 1};
  const Told b{3, 7, 8, 16000, 0};
  TalkRequestSlot slot;
  const tagGetTalkStreamInfo own = Request("1000001$1$0$1");
  slot.Set(own);
  std::atomic<bool> go{false};
  std::thread eventThread([&] {
    while (!go.load()) std::this_thread::yield();
    for (int i = 0; i < kRounds; ++i) {
      const Told& t = i % 2 ? b : a;
      slot.Tell(t.talkType, t.audioType, t.audioBit, t.sampleRate, t.transMode);
    }
  });
  go = true;
  int mixed = 0;
  for (int i = 0; i < kRounds; ++i) {
    if (i % 100 == 0) slot.Set(own);
    const Told read = AudioOf(slot.Get());
    mixed += read == a || read == b || read == AudioOf(own) ? 0 : 1;
  }
  eventThread.join();
  EXPECT_EQ(0, mixed);
}

}  // namespace
}  // namespace VPSdk
