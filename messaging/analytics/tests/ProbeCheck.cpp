// Runs one probe series of real ICMP echoes to 127.0.0.1 inside a network
// namespace of its own, so the machine's own settings stay untouched: it
// unshares the network, brings the loopback up ("up") or leaves it down
// ("down"), lets every group open ICMP datagram sockets there, and prints
// "result <status> <loss> <average> <other bytes counted>", or "skip <reason>"
// when it may not make a namespace (not root). Started by the probe test.
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "kit/foundation/RunLoop.h"
#include "messaging/analytics/NetworkQualityHelper.h"
#include "messaging/transport/TrafficCounter.h"

namespace {

constexpr const char* kPingGroupRange = "/proc/sys/net/ipv4/ping_group_range";
constexpr const char* kEveryGroup = "0 2147483647";
constexpr auto kSeriesLimit = std::chrono::seconds(20);
constexpr int32_t kDownPings = 3;

bool loopbackUp() {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  ifreq request{};
  std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
  bool ok = ioctl(fd, SIOCGIFFLAGS, &request) == 0;
  request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
  ok = ok && ioctl(fd, SIOCSIFFLAGS, &request) == 0;
  close(fd);
  return ok;
}

// Counts what the probe reports as other traffic.
struct OtherBytes final : messaging::transport::TrafficCounter {
  std::atomic<uint64_t> others{0};
  void recordAPIRequestBytes(uint64_t) override {}
  void recordAPIResponseBytes(uint64_t) override {}
  void recordChatRequestBytes(uint64_t) override {}
  void recordChatResponseBytes(uint64_t) override {}
  void recordAnalysisDataBytes(uint64_t) override {}
  void recordImageBytes(uint64_t) override {}
  void recordThirdBytes(uint64_t) override {}
  void recordOtherBytes(uint64_t bytes) override { others += bytes; }
};

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "up";
  if (unshare(CLONE_NEWNET) != 0) {
    std::printf("skip unshare(CLONE_NEWNET): %s\n", std::strerror(errno));
    return 0;
  }
  if (mode == "up" && !loopbackUp()) {
    std::printf("skip the loopback of the new namespace does not come up: %s\n", std::strerror(errno));
    return 0;
  }
  std::ofstream(kPingGroupRange) << kEveryGroup;
  if (const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP); fd >= 0) {
    close(fd);
  } else {
    std::printf("skip no ICMP datagram socket in the namespace: %s\n", std::strerror(errno));
    return 0;
  }

  kit::RunLoop::main().bindToCurrentThread();
  auto counted = std::make_shared<OtherBytes>();
  messaging::transport::setTrafficCounter(counted);
  messaging::analytics::NetworkQualityHelper helper("127.0.0.1");
  helper.pauseBetweenPings = 10;
  helper.timeout = 1;
  // Every echo of a dead loopback waits out its time-out: a short series says enough.
  if (mode == "down") helper.numberOfPingsToSend = kDownPings;
  bool done = false;
  helper.completionBlock = [&](const std::optional<std::string>& error) {
    if (error) std::fprintf(stderr, "probe failed: %s\n", error->c_str());
    done = true;
  };
  helper.start();
  kit::RunLoop::main().runUntil([&] { return done; }, kSeriesLimit);
  std::printf("result %d %.3f %d %llu\n", helper.status(), helper.packetLoss(), helper.averagePing(),
              static_cast<unsigned long long>(counted->others.load()));
  std::fflush(stdout);
  return done ? 0 : 1;
}
