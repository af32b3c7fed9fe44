#pragma once
// UDPServer: the local UDP endpoint the host's media engine speaks SIP to.
// It binds the loopback address only (no broadcast), trying its first port,
// then that plus one, then plus two more (a running sum: 9090, 9091, 9093),
// accepts datagrams only from the loopback address (and, once the engine's
// port is known, only from that port) and sends only to the loopback address.
//
// Datagrams are read on a thread of its own and handed to the delegate on
// the main run loop; start, stop and send may be called from any thread. A
// socket closed under the server (not by stopListen) is listened again once,
// from the port bound last, and the listen is announced like the first.
// The delegate is not owned and must outlive the server (its owner stops
// the server before it goes).
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace messaging::sip {

class UDPServerDelegate {
 public:
  virtual ~UDPServerDelegate() = default;
  virtual void receiveData(const std::string& text, const std::string& fromAddress) = 0;
  virtual void didSendDataWithTag(int64_t) {}
  virtual void didNotSendDataWithTag(int64_t, const std::string&) {}
};

class UDPServer {
 public:
  static constexpr int kAttempts = 3;
  static constexpr int32_t kMaxPort = 65'535;
  static constexpr int kPollMs = 20;
  static constexpr const char* kBindPortOK = "kchatBindPortOK";

  explicit UDPServer(int32_t firstPort);
  ~UDPServer();
  UDPServer(const UDPServer&) = delete;
  UDPServer& operator=(const UDPServer&) = delete;

  void setDelegate(UDPServerDelegate* delegate) { *delegate_ = delegate; }
  // Binds (9090, 9091, 9093 from the first port; later from the port bound
  // last) and starts reading; false when running already or nothing binds.
  bool startListen();
  // Closes without listening again; false when not running.
  bool stopListen();
  // Sends to 127.0.0.1:port; false (nothing sent) for an empty text or a port outside 1..65535.
  bool send(const std::string& text, int32_t port, int64_t tag);
  // Datagrams from any other port are dropped once this is set (0: any loopback port).
  void setPeerPort(int32_t port) { peerPort_ = port; }

  int32_t listenPort() const { return listenPort_; }
  bool isRunning() const { return isRunning_; }
  bool isRetry() const { return isRetry_; }
  // The socket, for a test that closes it under the server (-1 when none).
  int nativeSocket() const {
    std::lock_guard lock(mutex_);
    return fd_;
  }

 private:
  // Binds the next free port of the walk (mutex_ held); sets isRetry.
  bool bindLocked();
  // The socket closed under the reader: listens again once when isRetry is
  // set (the next close then finds it set again only if that listen bound).
  // False when the reader is to end.
  bool socketDidClose();
  void readLoop();

  // Shared with reports still queued on the main run loop; cleared when the server goes.
  std::shared_ptr<std::atomic<UDPServerDelegate*>> delegate_ =
      std::make_shared<std::atomic<UDPServerDelegate*>>(nullptr);
  std::atomic<int32_t> listenPort_;
  std::atomic<int32_t> peerPort_{0};
  std::atomic<bool> isRunning_{false};
  std::atomic<bool> isRetry_{false};  // listen again when the socket closes under us
  mutable std::mutex mutex_;  // fd_, isRetry_ changes, and the reader's start and stop
  int fd_ = -1;
  std::thread reader_;
};

}  // namespace messaging::sip
