#pragma once
// `dsl::DNetEngine`: the socket engine the server sessions share. It owns TCP
// client sockets, spreads them over its threads (4 by default), each running
// one poll loop, and reports each socket's events to the socket's handler on
// the thread that serves it: received bytes (OnData) in order, and the end of
// the connection (OnClose) once, when the peer closes or the socket fails.
// A Close by the owner reports nothing.
//
// The engine keeps a counted reference to each handler until the socket is
// gone. Every call may come from any thread, including from inside a handler.
// Connect waits on the calling thread, measured on the dsl clock. Without a
// back end (before Start, after Stop) creating a socket gives -1 and every
// other call kNotStarted.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/dsl/DRefObj.h"

namespace dsl {

class DSocketHandler : public virtual DRefObj {
 public:
  // A listening socket accepted a connection (sessions never listen).
  virtual int OnAccept(int listenId, int newId) { return 0; }
  // Bytes received on socketId; the bytes are valid during the call only.
  virtual int OnData(int socketId, const char* data, int len) = 0;
  // The connection ended: error 0 for an orderly close by the peer, else errno.
  virtual int OnClose(int socketId, int error) = 0;
};

class DNetEngine {
 public:
  enum Backend { kBackendSelect = 1, kBackendSelectAlt = 2 };
  static constexpr int kDefaultMaxSockets = 2048;
  static constexpr int kMaxSockets = 63000;
  static constexpr int kDefaultThreads = 4;
  static constexpr int kMaxThreads = 1024;
  static constexpr int kDefaultSendQueue = 2 * 1024 * 1024;
  static constexpr int kMaxSendQueue = 2097152000;
  static constexpr int kReadChunk = 65536;
  static constexpr int kAddressTextMax = 46;

  // Results (all negative).
  static constexpr int kNotStarted = -10000000;
  static constexpr int kErrBadSocket = -1;     // unknown, closed or unusable socket
  static constexpr int kErrBadArgument = -2;   // a value outside its range
  static constexpr int kErrResolve = -3;       // host text cannot be resolved
  static constexpr int kErrConnect = -4;       // refused or failed
  static constexpr int kErrTimeout = -5;       // no connection within the time-out
  static constexpr int kErrQueueFull = -6;     // send queue would exceed its size
  static constexpr int kErrState = -7;         // already connected / not connected
  static constexpr int kErrSystem = -8;        // the system refused a resource

  DNetEngine();
  ~DNetEngine();
  DNetEngine(const DNetEngine&) = delete;
  DNetEngine& operator=(const DNetEngine&) = delete;

  // Starts the back end: kinds 1 and 2 both give the poll back end; sockets
  // 1..63,000, threads 1..1,024. 0 (also when already started) or negative.
  int Start(int backend = kBackendSelect, int maxSockets = kDefaultMaxSockets, int threads = kDefaultThreads);
  // Closes every socket (nothing is reported) and ends the threads.
  void Stop();
  bool IsStarted() const { return started_.load(); }

  // A new, unconnected TCP client socket for handler; its id or -1.
  int CreateTcpClient(DSocketHandler* handler);
  // Size of the socket's send queue in bytes (1..2,097,152,000).
  int SetSendQueueSize(int id, int bytes);
  // Connects to host:port within timeoutMs (0 or less: no limit of ours).
  int Connect(int id, const char* host, int port, int timeoutMs);
  // Queues len bytes for sending (copied); 0 or negative.
  int Send(int id, const void* data, int len);
  // Closes the socket; nothing is reported to its handler.
  int Close(int id);
  // Numeric text of the socket's local address (at most 46 bytes with NUL).
  int GetLocalAddress(int id, char* out, int size);
  int SocketCount();

 private:
  struct Sock;
  struct Worker;
  std::shared_ptr<Sock> Find(int id);
  void Loop(Worker* w);
  void Wake(Worker* w);
  void Flush(Sock& s);  // writes what the socket can take; sock mutex held
  void EndFromEngine(Worker* w, const std::shared_ptr<Sock>& s, int error);

  std::atomic<bool> started_{false};
  std::mutex mutex_;  // guards socks_, nextId_, maxSockets_, workers_ lifetime
  std::unordered_map<int, std::shared_ptr<Sock>> socks_;
  std::vector<std::unique_ptr<Worker>> workers_;
  // Workers of earlier runs; kept until destruction because a Connect that was
  // waiting while Stop ran may still wake its worker.
  std::vector<std::unique_ptr<Worker>> retired_;
  int nextId_ = 1;
  int maxSockets_ = kDefaultMaxSockets;
};

}  // namespace dsl
