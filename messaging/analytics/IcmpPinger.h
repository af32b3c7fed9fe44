#pragma once
// IcmpPinger: sends ICMP echo requests to one host, one at a time, and reports
// what happens to its delegate. SocketPinger does it on a Linux ICMP datagram
// socket (no raw socket, no privilege: the caller's group must lie inside
// net.ipv4.ping_group_range). Tests script their own pinger behind the same
// interface.
//
// Made, started, stopped and destroyed on the main run loop; every report
// arrives there too. The delegate is not owned: it clears itself (nullptr)
// before it goes, and reports for a cleared delegate are dropped.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace messaging::analytics {

class IcmpPinger;

class IcmpPingerDelegate {
 public:
  virtual ~IcmpPingerDelegate() = default;
  virtual void didStartWithAddress(IcmpPinger& pinger, const std::string& address) = 0;
  virtual void didFailWithError(IcmpPinger& pinger, const std::string& error) = 0;
  virtual void didSendPacket(IcmpPinger&, uint16_t) {}
  virtual void didFailToSendPacket(IcmpPinger& pinger, uint16_t sequence, const std::string& error) = 0;
  virtual void didReceivePingResponsePacket(IcmpPinger& pinger, uint16_t sequence) = 0;
  virtual void didReceiveUnexpectedPacket(IcmpPinger&) {}
};

class IcmpPinger {
 public:
  virtual ~IcmpPinger() = default;
  virtual void setDelegate(IcmpPingerDelegate* delegate) = 0;
  // Resolves the host and opens the socket; reports started or failed.
  virtual void start() = 0;
  // One echo request with the default payload; reports sent or failed to send.
  virtual void sendPingWithData() = 0;
  virtual void stop() = 0;
};

class SocketPinger final : public IcmpPinger {
 public:
  static constexpr size_t kPayloadBytes = 56;
  // An echo request's bytes: the ICMP header and the payload.
  static constexpr size_t kEchoBytes = 8 + kPayloadBytes;
  // How often the reader looks at its stop flag.
  static constexpr int kPollMs = 20;

  explicit SocketPinger(std::string hostName);
  ~SocketPinger() override;

  void setDelegate(IcmpPingerDelegate* delegate) override;
  void start() override;
  void sendPingWithData() override;
  void stop() override;

 private:
  // What the reader thread and posted reports share; outlives this object
  // while a report is still queued on the main run loop.
  struct Shared {
    std::mutex mutex;
    IcmpPingerDelegate* delegate = nullptr;  // see the class comment
    IcmpPinger* pinger = nullptr;            // cleared when the pinger goes
    uint16_t expected = 0;                   // the sequence last sent
  };
  void report(std::function<void(IcmpPingerDelegate&, IcmpPinger&)> call);
  void readLoop();

  std::string hostName_;
  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
  int fd_ = -1;
  uint32_t address_ = 0;  // network order
  uint16_t nextSequence_ = 0;
  std::atomic<bool> reading_{false};
  std::thread reader_;
};

}  // namespace messaging::analytics
