/*
 * Exercises notification delivery and the application state changes that post through it. The
 * notification tests each build a center of their own, register lambdas that record into locals,
 * post, and compare the record with what was expected, so no registration leaks from one into
 * another. The application state test works on the process-wide default center and state instead:
 * it needs the state to be active at the start and walks it through a fixed sequence that ends
 * active again.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <thread>

#include "kit/foundation/AppState.h"
#include "kit/foundation/NotificationCenter.h"

namespace {

using namespace std::chrono_literals;
constexpr auto kObserverWait = 5s;

TEST(NotificationCenter, DeliversToMatchingObserversInRegistrationOrderOnThePostingThread) {
  kit::NotificationCenter center;
  std::vector<std::string> calls;
  // Just the addresses of these two matter; they stand for two different posting objects.
  int poster = 0, other = 0;
  center.addObserver(nullptr, "SinaLoginSuccess", [&](const kit::Notification& n) {
    calls.push_back("first:" + n.object["accessToken"].string());
  });
  center.addObserver(nullptr, "SinaLoginSuccess", [&](const kit::Notification&) { calls.push_back("second"); });
  center.addObserver(nullptr, "WechatLoginSuccess", [&](const kit::Notification&) { calls.push_back("wrong name"); });
  // An empty name matches whatever name is posted, so this one records "any:SinaLoginSuccess" in
  // its turn, third in registration order.
  center.addObserver(nullptr, "", [&](const kit::Notification& n) { calls.push_back("any:" + n.name); });
  // The trailing &poster restricts this registration to posts from that object: the first post,
  // from &other, skips it and the second, from &poster, reaches it.
  center.addObserver(nullptr, "SinaLoginSuccess", [&](const kit::Notification&) { calls.push_back("from poster"); },
                     &poster);
  center.post("SinaLoginSuccess", kit::Value::object({{"accessToken", "tok"}, {"userID", "42"}}), {}, &other);
  EXPECT_EQ(calls, (std::vector<std::string>{"first:tok", "second", "any:SinaLoginSuccess"}));
  calls.clear();
  center.post("SinaLoginSuccess", kit::Value::object({{"accessToken", "t2"}}), {}, &poster);
  EXPECT_EQ(calls, (std::vector<std::string>{"first:t2", "second", "any:SinaLoginSuccess", "from poster"}));

  std::thread::id deliveredOn;
  center.addObserver(nullptr, "ReloadUserCenterVC", [&](const kit::Notification&) {
    deliveredOn = std::this_thread::get_id();
  });
  std::thread t([&] { center.post("ReloadUserCenterVC"); });
  // The id has to be taken before join(), since a joined std::thread reports the id of no thread.
  // The join also makes reading deliveredOn below free of a race.
  const auto posterThread = t.get_id();
  t.join();
  EXPECT_EQ(deliveredOn, posterThread);
}

TEST(NotificationCenter, ChangesDuringAPostTakeEffectAsExpected) {
  kit::NotificationCenter center;
  std::vector<std::string> calls;
  int screen = 0;
  // The first observer removes the second (a screen closed by the first) and adds a third.
  center.addObserver(nullptr, "n", [&](const kit::Notification&) {
    calls.push_back("first");
    // The second observer was due in this very post, yet must not be called once it is removed.
    // The registration added next misses the post under way too, which is why "first" stands alone
    // in the record.
    center.removeObserver(&screen);
    center.addObserver(nullptr, "n", [&](const kit::Notification&) { calls.push_back("added"); });
  });
  center.addObserver(&screen, "n", [&](const kit::Notification&) { calls.push_back("removed"); });
  center.post("n");
  EXPECT_EQ(calls, (std::vector<std::string>{"first"}));

  // An observer may remove itself while it is being called.
  kit::NotificationCenter::ObserverId self = 0;
  // The callback reads self by reference when it runs, because the id is assigned only after
  // addObserver() has returned.
  self = center.addObserver(nullptr, "once", [&](const kit::Notification&) {
    calls.push_back("once");
    center.removeObserver(self);
  });
  center.post("once");
  center.post("once");
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "once"), 1);
}

TEST(NotificationCenter, TokensAndObserverKeysRemoveRegistrations) {
  kit::NotificationCenter center;
  int hits = 0;
  {
    auto token = center.observe("n", [&](const kit::Notification&) { ++hits; });
    center.post("n");
    // Moving the token carries the registration along: the next post still counts, making two
    // hits. The registration ends with moved at the closing brace, so the third post changes
    // nothing.
    auto moved = std::move(token);
    center.post("n");
  }
  center.post("n");
  EXPECT_EQ(hits, 2);
  int screen = 0;
  center.addObserver(&screen, "a", [&](const kit::Notification&) { ++hits; });
  center.addObserver(&screen, "b", [&](const kit::Notification&) { ++hits; });
  // Given a name, removal drops just that pairing of key and name: "a" no longer counts, while "b"
  // raises hits from 2 to 3.
  center.removeObserver(&screen, "a");
  center.post("a");
  center.post("b");
  EXPECT_EQ(hits, 3);
  center.removeObserver(&screen);
  EXPECT_EQ(center.observerCount(), 0u);
}

TEST(NotificationCenter, RemovalWaitsForACallRunningOnAnotherThread) {
  kit::NotificationCenter center;
  std::mutex m;
  std::condition_variable cv;
  // Both flags are guarded by m; cv announces changes to either.
  bool inside = false, release = false;
  std::atomic<bool> finished{false};
  auto id = center.addObserver(nullptr, "n", [&](const kit::Notification&) {
    std::unique_lock lock(m);
    inside = true;
    cv.notify_all();
    // Waiting gives up m, so the test can see inside and set release. The limit lets a lost signal
    // end in a failure instead of a hang.
    cv.wait_for(lock, kObserverWait, [&] { return release; });
    finished = true;
  });
  std::thread poster([&] { center.post("n"); });
  {
    // Removal must not start before the observer has been entered, or there would be no running
    // call to wait for.
    std::unique_lock lock(m);
    ASSERT_TRUE(cv.wait_for(lock, kObserverWait, [&] { return inside; }));
  }
  std::atomic<bool> finishedWhenRemoved{false};
  std::thread remover([&] {
    center.removeObserver(id);
    // Sampled straight after removeObserver() returns: it is true only if the call had run to its
    // end by then.
    finishedWhenRemoved = finished.load();
  });
  {
    std::lock_guard lock(m);
    release = true;
  }
  cv.notify_all();
  poster.join();
  remover.join();
  EXPECT_TRUE(finishedWhenRemoved);
}

TEST(AppState, ChangesPostTheirNotificationsInOrder) {
  // Each case starts from the state the one before it left, so their order matters. Going from
  // background to active posts two names, while setting background twice posts nothing the second
  // time.
  struct Case {
    kit::ApplicationState to;
    std::vector<std::string> posted;
  } cases[] = {
      {kit::ApplicationState::Inactive, {kit::AppState::kWillResignActive}},
      {kit::ApplicationState::Background, {kit::AppState::kDidEnterBackground}},
      {kit::ApplicationState::Background, {}},
      {kit::ApplicationState::Active, {kit::AppState::kWillEnterForeground, kit::AppState::kDidBecomeActive}},
      {kit::ApplicationState::Background, {kit::AppState::kWillResignActive, kit::AppState::kDidEnterBackground}},
      {kit::ApplicationState::Inactive, {kit::AppState::kWillEnterForeground}},
      {kit::ApplicationState::Active, {kit::AppState::kDidBecomeActive}},
  };
  std::vector<std::string> posted;
  bool backgroundWhenToldSo = false;
  auto token = kit::NotificationCenter::defaultCenter().observe("", [&](const kit::Notification& n) {
    posted.push_back(n.name);
    // Observers must find the new state already in place when they are told of it, not the one
    // being left.
    if (n.name == kit::AppState::kDidEnterBackground) backgroundWhenToldSo = kit::AppState::isBackground();
  });
  ASSERT_TRUE(kit::AppState::isActive());
  for (const auto& c : cases) {
    posted.clear();
    kit::AppState::setState(c.to);
    EXPECT_EQ(kit::AppState::state(), c.to);
    EXPECT_EQ(posted, c.posted);
  }
  EXPECT_TRUE(backgroundWhenToldSo);
}

}  // namespace
