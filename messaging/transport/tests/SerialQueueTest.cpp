// A caller of sync() waits for its block however long the block runs: the
// block may refer to the caller's frame (a session callback's arguments, which
// a host reads for as long as its callback takes). The wait once gave up after
// thirty seconds and left a slow callback reading a frame that was gone.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "messaging/transport/SerialQueue.h"

namespace messaging::transport {
namespace {

using namespace std::chrono_literals;

// Longer than the thirty seconds after which the wait once gave up.
constexpr auto kSlowBlock = 31s;

TEST(SerialQueueTest, SyncWaitsForASlowBlockToEnd) {
  SerialQueue queue("slow");
  std::atomic<bool> ended{false};
  const auto start = std::chrono::steady_clock::now();
  const bool ran = queue.sync([&] {
    std::this_thread::sleep_for(kSlowBlock);
    ended = true;
  });
  EXPECT_TRUE(ran);
  EXPECT_TRUE(ended) << "sync returned after "
                     << std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count()
                     << " s while its block still ran";
}

}  // namespace
}  // namespace messaging::transport
