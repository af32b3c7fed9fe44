#pragma once
// The kit's socket transports (TP layer) under the RTSP connection, the RTP
// sessions and the multicast receiver: a TCP client, a TCP server, a UDP
// client and a UDP server, each reporting to an `ITPListener`.
//
// A transport does nothing by itself: its owner drives it, either with
// poll() (one wait on its own descriptors with the transport's time-out) or
// by adding its descriptors to a shared dsl::DPollSet and letting it process
// what that set reported. Listener calls run on the driving thread. TCP sends
// are queued without copying: the caller keeps the bytes until the send is
// reported complete. The optional lock (a counted CNewMutex, one reference
// held) guards the send queue so that another thread may send while the
// owner drives; everything else belongs to the driving thread.
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "platform/dsl/DMutex.h"
#include "platform/dsl/DPoll.h"
#include "platform/dsl/DRefObj.h"

// Notices of a transport to its owner. Results are 0 unless stated.
class ITPListener {
 public:
  virtual ~ITPListener() = default;
  // Bytes received on connection (valid during the call only).
  virtual int onData(int id, int connection, const char* data, int len) = 0;
  // The connection ended (the transport has closed it).
  virtual int onClose(int id, int connection) = 0;
  // A connection was established (client) or accepted (server) with the peer.
  virtual int onConnect(int id, int connection, const char* host, int port) = 0;
  // Progress of send number sendNo queued with value: partial 0 when it is
  // complete, else the bytes written so far. Returning 1 drops every queued send.
  virtual int onSendProgress(int id, int value, int sendNo, int partial) = 0;
  // The number of queued sends changed.
  virtual int onQueueSize(int id, int connection, int size) { return 0; }
  // A wait of the transport ran out.
  virtual int onTimeout(int id, int connection) { return 0; }
};

namespace dsl {

// What processing a ready set did (bits).
enum TPActivity { kTPRead = 1, kTPWrote = 2, kTPClosed = 4, kTPAccepted = 8 };

constexpr int kTPChunk = 65536;              // largest read or write
constexpr int kTPMaxSendNo = 2147418111;     // send numbers run 1..this, then 1 again
constexpr int kTPDefaultQueueLimit = 4096;   // queued sends per connection

// One TCP connection's queued sends (bytes not owned).
struct TPSendQueue {
  struct Item {
    int value;
    int sendNo;
    const char* data;
    int len;
    int written;
  };
  std::deque<Item> items;
  int nextSendNo = 1;
  int TakeSendNo();
};

}  // namespace dsl

class TPTCPClient {
 public:
  // Results of connect.
  static constexpr int kErrConnect = -1;     // time-out or refused
  static constexpr int kErrLocalBind = -10;  // the local address could not be bound
  static constexpr int kErrSetup = -103;     // the socket could not be set up

  TPTCPClient(int id, ITPListener* listener, CNewMutex* lock = nullptr);
  ~TPTCPClient();
  TPTCPClient(const TPTCPClient&) = delete;
  TPTCPClient& operator=(const TPTCPClient&) = delete;

  // The wait of connect and poll (both non-negative; 0 0 means do not wait).
  int setTimeout(int seconds, int microseconds);
  // Bound before connecting (port 0: any).
  int setLocalAddress(const char* host, int port);
  void setQueueLimit(int sends) { queueLimit_ = sends > 0 ? sends : 1; }

  // Connects (waiting up to the time-out); the socket (0 or more) or a
  // negative kErr*. Reports onConnect with the socket as connection.
  int connect(const char* host, int port);
  // Queues len bytes (not copied); the send number, or -1 when not connected
  // or the queue is full.
  int send(int value, const char* data, int len);
  // One wait on the socket with the time-out, then reading and writing as
  // ready; TPActivity bits, or -1 without a socket.
  int poll();
  void addToPollSet(dsl::DPollSet& set);
  int processPollSet(const dsl::DPollSet& set);
  // Closes the socket and drops queued sends (nothing is reported).
  void close();
  int getSocket() const { return fd_; }
  bool hasQueuedSends();

 private:
  int Process(short revents);
  int WriteQueued();
  void CloseFromPeer();

  int id_;
  ITPListener* listener_;  // not owned; outlives the transport (its owner)
  dsl::DRef<CNewMutex> lock_;
  int fd_ = -1;
  int timeoutMs_ = 0;
  std::string localHost_;
  int localPort_ = 0;
  int queueLimit_ = dsl::kTPDefaultQueueLimit;
  dsl::TPSendQueue queue_;
  std::vector<char> readBuf_;
};

class TPTCPServer {
 public:
  TPTCPServer(int id, ITPListener* listener, CNewMutex* lock = nullptr);
  ~TPTCPServer();
  TPTCPServer(const TPTCPServer&) = delete;
  TPTCPServer& operator=(const TPTCPServer&) = delete;

  // Listens on host:port (port 0: any); 0 or -1.
  int listen(const char* host, int port, int backlog = 1);
  // The port it listens on (after listen).
  int localPort() const { return port_; }
  int setTimeout(int seconds, int microseconds);
  // Queues len bytes for connection (not copied); the send number or -1.
  int send(int connection, const char* data, int len);
  int poll();
  void addToPollSet(dsl::DPollSet& set);
  int processPollSet(const dsl::DPollSet& set);
  // Closes one accepted connection (nothing is reported).
  void closeConnection(int connection);
  // Closes the listening socket and every connection.
  void close();
  int getSocket() const { return fd_; }
  int connectionCount() const { return static_cast<int>(conns_.size()); }

 private:
  struct Conn {
    int fd = -1;
    dsl::TPSendQueue queue;
  };
  int Process(const dsl::DPollSet& set);
  int WriteQueued(int connection, Conn& c);

  int id_;
  ITPListener* listener_;  // not owned; outlives the transport (its owner)
  dsl::DRef<CNewMutex> lock_;
  int fd_ = -1;
  int port_ = 0;
  int timeoutMs_ = 0;
  int nextConn_ = 1;
  std::map<int, Conn> conns_;
  std::vector<char> readBuf_;
};

// The datagram transports take a transport id and a listener as the stream
// ones do, but their owner sends and reads the descriptor itself: nothing is
// reported to the listener, so neither is kept.
class TPUDPClient {
 public:
  TPUDPClient(int id, ITPListener* listener);
  ~TPUDPClient();
  TPUDPClient(const TPUDPClient&) = delete;
  TPUDPClient& operator=(const TPUDPClient&) = delete;

  int setLocalAddress(const char* host, int port);
  // Creates the socket (bound first to the local address when one was set)
  // and records the destination; the socket or -1.
  int connect(const char* host, int port);
  void close();
  int getSocket() const { return fd_; }
  const sockaddr* destination() const { return reinterpret_cast<const sockaddr*>(&dest_); }
  socklen_t destinationLength() const { return destLen_; }
  // The transport's own receive buffer (kTPChunk bytes) for its owner's reads.
  char* buffer() { return buf_.data(); }

 private:
  int fd_ = -1;
  std::string localHost_;
  int localPort_ = 0;
  sockaddr_storage dest_{};
  socklen_t destLen_ = 0;
  std::vector<char> buf_;
};

class TPUDPServer {
 public:
  TPUDPServer(int id, ITPListener* listener);
  ~TPUDPServer();
  TPUDPServer(const TPUDPServer&) = delete;
  TPUDPServer& operator=(const TPUDPServer&) = delete;

  // A non-blocking datagram socket bound to address:port (to 0.0.0.0 and
  // joined to the group for a multicast IPv4 address, 224 to 239); the
  // socket or -1 (closed again on failure).
  int open(const char* address, int port, bool reuse);
  // kind 1 send, 2 receive; 0, -2 for a negative size, -1 for another kind.
  int setBufferSize(int kind, int bytes);
  // Both non-negative, else -1.
  int setTimeout(int seconds, int microseconds);
  int timeoutMs() const { return timeoutMs_; }
  void close();
  int getSocket() const { return fd_; }
  // The bound port (after open).
  int localPort() const;
  char* buffer() { return buf_.data(); }

 private:
  int fd_ = -1;
  int sendBuf_ = 0;
  int recvBuf_ = 0;
  int timeoutMs_ = 0;
  std::vector<char> buf_;
};
