#pragma once
// AsyncSocket: one non-blocking TCP connection driven by poll() on a thread of
// its own, reporting connect, read, write-done, write time-out and close to a
// delegate on the delegate's serial queue.
//
// Reads hand over whatever arrived, at most kReadChunk bytes per event; the
// owner cuts frames. Writes are queued in order, each with a tag and a
// time-out on the installed kit::Clock (0: none); a write the peer has not
// taken by its time-out (it is always tried first) is reported, then the
// socket closes with a time-out error. The owner must keep
// the delegate alive while the socket lives; destroying the socket (or
// detach()) guarantees no further event reaches the delegate, also when done
// from inside one of its events. All members are safe from any thread.
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "messaging/transport/SerialQueue.h"

namespace messaging::transport {

class AsyncSocketDelegate {
 public:
  virtual ~AsyncSocketDelegate() = default;
  virtual void socketDidConnect(const std::string& host, uint16_t port) = 0;
  virtual void socketDidRead(std::string_view data) = 0;
  virtual void socketDidWrite(int64_t tag) = 0;
  // A write has run past its time-out; the socket closes after this call.
  virtual void socketWriteDidTimeOut(int64_t tag) = 0;
  // The connection is gone (also a failed connect); the error text is empty
  // after a local disconnect().
  virtual void socketDidDisconnect(const std::string& error) = 0;
};

class AsyncSocket {
 public:
  static constexpr size_t kReadChunk = 32'768;

  AsyncSocket(SerialQueue& delegateQueue, AsyncSocketDelegate* delegate);
  ~AsyncSocket();

  // Starts a connect; false (with the reason) when it cannot start at all:
  // already connected or connecting, or a name that does not resolve.
  bool connectToHost(const std::string& host, uint16_t port, std::chrono::milliseconds timeout, std::string* error);
  void write(std::string data, std::chrono::milliseconds timeout, int64_t tag);
  // Closes; the delegate hears socketDidDisconnect("") unless detached first.
  void disconnect();
  // No further events reach the delegate.
  void detach();
  bool isConnected() const;

 private:
  struct Pending {
    std::string data;
    size_t sent = 0;
    int64_t tag = 0;
    std::optional<std::chrono::steady_clock::time_point> deadline;  // installed clock
  };
  void run();
  void wake();
  void closeLocked(const std::string& error);
  void post(std::function<void(AsyncSocketDelegate&)> event);
  bool flushWrites(std::string* error);

  SerialQueue& queue_;  // the delegate's queue; its owner outlives this socket
  struct Link {
    // Held while an event runs; recursive, so that the delegate may detach or
    // destroy this socket from inside one of its events (a refused handshake
    // drops its socket).
    std::recursive_mutex mutex;
    AsyncSocketDelegate* delegate;  // owned by the socket's owner; cleared by detach()
  };
  std::shared_ptr<Link> link_;

  mutable std::mutex mutex_;
  int fd_ = -1;
  int wakeFd_ = -1;
  bool connecting_ = false;
  bool connected_ = false;
  bool stopping_ = false;
  std::string host_;
  uint16_t port_ = 0;
  std::optional<std::chrono::steady_clock::time_point> connectDeadline_;
  std::deque<Pending> writes_;
  std::thread thread_;
};

}  // namespace messaging::transport
