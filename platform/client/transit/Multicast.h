#pragma once
// Multicast reception of a real-time stream. A stream's receive unit owns a
// `MulticastSession` (one UDP socket bound to the group's port and joined to
// the group); the transit module's `MulticastServerbase` watches the sockets
// of up to 1,024 sessions in one poll and hands each datagram, whole and
// unparsed, through the session to its listener (the unit), and so to the
// media session's onRawData. `MulticastThread` runs the server's passes,
// pausing 5 ms after a pass that read nothing.
//
// Locks: the server's mutex is held for a whole pass, including the calls
// into the sessions and the media callbacks behind them (server mutex before
// media-session mutex); AddSession and RemoveSession wait for a pass, so a
// removed session is never called again. A session's own mutex is taken only
// by its setters, Open and the destructor.
//
// Once the media server's address is known (SETUP answer), a session takes
// datagrams from that address only.
#include <netinet/in.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/dsl/DMutex.h"
#include "platform/dsl/DPoll.h"
#include "platform/dsl/DThread.h"
#include "platform/dsl/TPTransport.h"

namespace VPSdk {

constexpr int32_t kMulticastSlots = 1024;
constexpr int32_t kMulticastReceiveBuffer = 5120;
constexpr int32_t kMulticastIdlePauseMs = 5;
constexpr int32_t kMulticastSocketBuffer = 32768;

class IMulticastSessionListener {
 public:
  virtual ~IMulticastSessionListener() = default;
  virtual int onMulticastData(int sessionId, const char* data, int length) = 0;
};

class MulticastSession : public ITPListener {
 public:
  explicit MulticastSession(int sessionId);
  ~MulticastSession() override;

  // The socket (0 or more), or -1 (null/empty address, port below 1, or a
  // socket, option, bind or group failure).
  int Open(const char* address, int port);
  // listener: the receive unit that owns this session.
  int SetListener(IMulticastSessionListener* listener);
  int SetSocketTimeout(int64_t seconds, int64_t microseconds);
  // which 0 receive, other send; applied at the next Open.
  int SetBufferSize(int32_t size, int32_t which);
  // Takes datagrams only from this host from now on (numeric or name).
  int SetAllowedSource(const char* host);
  // The listener's result, or -1 without one.
  int OnData(const char* data, int length);
  // True when a datagram from `from` may feed the stream.
  bool AcceptsSource(const sockaddr_storage& from) const;
  int GetSocket() const { return socket_ ? socket_->getSocket() : -1; }
  const std::string& GroupAddress() const { return group_; }
  int Port() const { return port_; }

  // ITPListener: the socket object's notices are not used.
  int onData(int, int, const char*, int) override { return 0; }
  int onClose(int, int) override { return 0; }
  int onConnect(int, int, const char*, int) override { return 0; }
  int onSendProgress(int, int, int, int) override { return 0; }

 private:
  std::unique_ptr<TPUDPServer> socket_;
  dsl::DMutex mutex_;
  const int sessionId_;
  std::string group_;
  int port_ = 0;
  IMulticastSessionListener* listener_ = nullptr;  // the owning unit
  int64_t timeoutSec_ = 1;
  int64_t timeoutUsec_ = 0;
  int32_t recvBuffer_ = kMulticastSocketBuffer;
  int32_t sendBuffer_ = kMulticastSocketBuffer;
  sockaddr_storage allowed_{};  // family AF_UNSPEC while any source is taken
};

class MulticastServerbase {
 public:
  MulticastServerbase();
  virtual ~MulticastServerbase() = default;
  // The slot index, or -1 when all 1,024 are taken.
  virtual int AddSession(MulticastSession* session);
  virtual int RemoveSession(int index);
  // 1 nothing received, 0 at least one socket read.
  virtual int Poll();
  virtual int SetTimeout(int32_t seconds, int32_t microseconds);
  int HighestSlot() const { return highest_; }

 private:
  void Rebuild();

  dsl::DMutex mutex_;
  int64_t timeoutSec_ = 0;
  int32_t timeoutUsec_ = 0;
  std::array<MulticastSession*, kMulticastSlots> slots_{};  // not owned (their units own them)
  int count_ = 0;
  int highest_ = 0;
  dsl::DPollSet set_;
  int highestSocket_ = 0;
  std::unique_ptr<char[]> buffer_;
};

class MulticastThread : public ThreadBase {
 public:
  // server: owned by the transit module, outlives the thread.
  explicit MulticastThread(MulticastServerbase* server) : server_(server) {}
  ~MulticastThread() override { Stop(); }

 protected:
  int Run() override;

 private:
  MulticastServerbase* const server_;
};

}  // namespace VPSdk
