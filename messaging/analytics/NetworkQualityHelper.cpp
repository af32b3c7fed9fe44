/*
 * Runs a series of pings as a chain of callbacks on the main run loop. start makes a pinger, its
 * start report leads to sendPacket, and each packet then waits out a pause, goes out and ends in a
 * reply or a time-out, both of which call sendPacket again. When the planned number is used up,
 * that same method finishes the series and calls the completion block. The timer callbacks hold a
 * bare this, so stop and the destructor cancel them.
 */
#include "messaging/analytics/NetworkQualityHelper.h"

#include <chrono>
#include <cmath>

#include "messaging/wire/WireLog.h"

namespace messaging::analytics {

namespace {
constexpr const char* kClassName = "NetworkQualityHelper";
}  // namespace

NetworkQualityHelper::NetworkQualityHelper(std::string address_, PingerFactory factory)
    : address(std::move(address_)), factory_(std::move(factory)) {
  if (!factory_)
    factory_ = [](const std::string& host) -> std::unique_ptr<IcmpPinger> { return std::make_unique<SocketPinger>(host); };
}

NetworkQualityHelper::~NetworkQualityHelper() {
  cancelTimers();
  if (pinger_) {
    // Detached before stop, so that a report made while stopping cannot reach an object being
    // destroyed.
    pinger_->setDelegate(nullptr);
    pinger_->stop();
  }
}

void NetworkQualityHelper::log(const std::string& line) const {
  if (logEnabled) wire::log(wire::LogLevel::Info, "[" + std::string(kClassName) + "] " + line);
}

void NetworkQualityHelper::cancelTimers() {
  kit::RunLoop::main().cancel(pauseTimer_);
  kit::RunLoop::main().cancel(timeoutTimer_);
  pauseTimer_ = timeoutTimer_ = 0;
}

// ---- Start and stop

void NetworkQualityHelper::start() {
  // Ends a series still running. It leaves the status at kStopped, so kReset has to be set after
  // it, or didStartWithAddress would ignore the new pinger.
  stop();
  status_ = kReset;
  averagePing_ = 0;
  packetLoss_ = 0;
  packetsSent_ = packetsLost_ = totalTime_ = 0;
  awaitingReply_ = currentCountedLost_ = false;
  pinger_ = factory_(address);
  pinger_->setDelegate(this);
  pinger_->start();
}

void NetworkQualityHelper::stop() {
  status_ = kStopped;
  // A stopped series has no pending pause or time-out: nothing fires after it.
  cancelTimers();
  awaitingReply_ = false;
  if (!pinger_) return;
  pinger_->setDelegate(nullptr);
  pinger_->stop();
  pinger_.reset();
}

void NetworkQualityHelper::didStartWithAddress(IcmpPinger&, const std::string&) {
  // Only a fresh series begins here: a pinger restarted after a time-out
  // reports again, and the time-out has already sent on (or ended the series).
  if (status_ != kReset) return;
  status_ = kRunning;
  sendPacket();
}

void NetworkQualityHelper::didFailWithError(IcmpPinger&, const std::string& error) {
  status_ = kFailed;
  cancelTimers();
  if (completionBlock) completionBlock(error);
}

// ---- The series

void NetworkQualityHelper::sendPacket() {
  kit::RunLoop::main().cancel(timeoutTimer_);
  timeoutTimer_ = 0;
  if (status_ != kFinished && packetsSent_ < numberOfPingsToSend) {
    // Counted before the pause, not at the send. With ten pings planned, the eleventh call finds
    // 10 < 10 false and finishes.
    ++packetsSent_;
    const float pauseSeconds = static_cast<float>(pauseBetweenPings) / 1000.0f;
    pauseTimer_ = kit::RunLoop::main().postAfter(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::duration<float>(pauseSeconds)), [this] {
          pauseTimer_ = 0;
          timeoutTimer_ = kit::RunLoop::main().postAfter(std::chrono::seconds(timeout), [this] {
            timeoutTimer_ = 0;
            timeoutReached();
          });
          lastPacketSentDate_ = kit::Clock::steadyNow();
          // Both flags are set before the ping goes out, so that a send failure reported from
          // inside the call marks this packet and is not overwritten.
          awaitingReply_ = true;
          currentCountedLost_ = false;
          if (pinger_) pinger_->sendPingWithData();
        });
    return;
  }
  status_ = kFinished;
  if (completionBlock) completionBlock(std::nullopt);
}

void NetworkQualityHelper::didReceivePingResponsePacket(IcmpPinger&, uint16_t) {
  // A reply after its time-out belongs to a packet already counted lost.
  if (!awaitingReply_ || currentCountedLost_) return;
  awaitingReply_ = false;
  const auto roundTrip = static_cast<int32_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(kit::Clock::steadyNow() - lastPacketSentDate_).count());
  totalTime_ += roundTrip;
  // The mean covers answered packets. With 3 sent, 1 lost and replies of 20 and 31 ms it is 51 /
  // 2, rounded to 26. The divisor is at least 1, as the packet just answered is not counted lost.
  averagePing_ = static_cast<int32_t>(
      std::lround(static_cast<double>(totalTime_) / static_cast<double>(packetsSent_ - packetsLost_)));
  log("Did succeed ping " + std::to_string(packetsSent_) + " (" + std::to_string(roundTrip) + " ms - " +
      std::to_string(averagePing_) + ")");
  sendPacket();
}

void NetworkQualityHelper::timeoutReached() {
  log("Timeout for packet " + std::to_string(packetsSent_));
  awaitingReply_ = false;
  if (pinger_) {
    pinger_->stop();
    pinger_->start();
  }
  // A packet that failed to send is already counted.
  if (!currentCountedLost_) didLosePacket();
  sendPacket();
}

void NetworkQualityHelper::didFailToSendPacket(IcmpPinger&, uint16_t, const std::string&) {
  log("Did fail to send packet " + std::to_string(packetsSent_));
  // Does not move on itself: the time-out already running sends the next packet, and the flag
  // keeps it from counting this one twice.
  didLosePacket();
  currentCountedLost_ = true;
}

void NetworkQualityHelper::didLosePacket() {
  ++packetsLost_;
  // A share of the planned pings, not of those sent so far: one loss out of ten gives 0.1 even
  // after the first packet.
  packetLoss_ = static_cast<float>(packetsLost_) / static_cast<float>(numberOfPingsToSend);
}

}  // namespace messaging::analytics
