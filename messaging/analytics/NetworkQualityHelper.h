#pragma once
// NetworkQualityHelper: measures the path to a host with a series of ICMP
// echo requests, one at a time with a pause between them and a time-out for
// each, and reports the average round trip and the share of lost packets.
// The client does not use it; hosts may.
//
// A state machine driven by its pinger's reports, its pause and its time-out
// timers. Made, started, stopped and destroyed on the main run loop, which
// runs every step (timers on the installed clock). It owns its pinger.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "kit/foundation/Clock.h"
#include "kit/foundation/RunLoop.h"
#include "messaging/analytics/IcmpPinger.h"

namespace messaging::analytics {

class NetworkQualityHelper final : public IcmpPingerDelegate {
 public:
  enum Status : int32_t { kReset = 0, kRunning = 1, kStopped = 2, kFinished = 3, kFailed = 4 };
  static constexpr int32_t kDefaultPings = 10;
  static constexpr int32_t kDefaultTimeoutSeconds = 2;
  static constexpr int32_t kDefaultPauseMs = 500;
  using PingerFactory = std::function<std::unique_ptr<IcmpPinger>(const std::string& address)>;
  using Completion = std::function<void(const std::optional<std::string>& error)>;

  // The default factory makes a SocketPinger.
  explicit NetworkQualityHelper(std::string address, PingerFactory factory = {});
  ~NetworkQualityHelper() override;
  NetworkQualityHelper(const NetworkQualityHelper&) = delete;
  NetworkQualityHelper& operator=(const NetworkQualityHelper&) = delete;

  // Settings
  std::string address;
  int32_t numberOfPingsToSend = kDefaultPings;
  int32_t timeout = kDefaultTimeoutSeconds;
  int32_t pauseBetweenPings = kDefaultPauseMs;
  bool logEnabled = false;
  Completion completionBlock;

  // Results
  int32_t status() const { return status_; }
  int32_t averagePing() const { return averagePing_; }
  float packetLoss() const { return packetLoss_; }

  void start();
  void stop();

  // The steps of a series.
  void sendPacket();
  void timeoutReached();
  void didLosePacket();

  // IcmpPingerDelegate
  void didStartWithAddress(IcmpPinger& pinger, const std::string& address) override;
  void didFailWithError(IcmpPinger& pinger, const std::string& error) override;
  void didFailToSendPacket(IcmpPinger& pinger, uint16_t sequence, const std::string& error) override;
  void didReceivePingResponsePacket(IcmpPinger& pinger, uint16_t sequence) override;

 private:
  void cancelTimers();
  void log(const std::string& line) const;

  PingerFactory factory_;
  std::unique_ptr<IcmpPinger> pinger_;
  int32_t status_ = kReset;
  int32_t averagePing_ = 0;
  float packetLoss_ = 0;
  kit::Clock::TimePoint lastPacketSentDate_{};
  kit::TimerId pauseTimer_ = 0;
  kit::TimerId timeoutTimer_ = 0;
  int32_t packetsSent_ = 0;
  int32_t packetsLost_ = 0;
  int32_t totalTime_ = 0;
  // The packet in flight: whether a reply or its time-out is still to come,
  // and whether it is already counted lost (a failed send).
  bool awaitingReply_ = false;
  bool currentCountedLost_ = false;
};

}  // namespace messaging::analytics
