/*
 * Moves bytes between non-blocking sockets and a listener. For TCP, send only queues a pointer and
 * length; the driving thread builds a poll set, waits, and Process then writes the queue, reads
 * one chunk and reports the results. The queue lock is released around progress calls, so a
 * listener may queue more from inside one. The server does the same for a map of accepted
 * connections. The UDP classes just create, bind and configure a descriptor that their owner reads
 * and writes.
 */
#include "platform/dsl/TPTransport.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/tcp.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace dsl {

int TPSendQueue::TakeSendNo() {
  const int n = nextSendNo;
  // Wrapping to 1 keeps 0 and negative values out of the sequence, so a send number cannot be
  // confused with the -1 of a refused send. Both callers hold the queue lock here.
  nextSendNo = nextSendNo >= kTPMaxSendNo ? 1 : nextSendNo + 1;
  return n;
}

namespace {

// Whole milliseconds, rounded down: 2 s and 500000 us give 2500, while 0 s and 999 us give 0,
// which means no wait.
int TimeoutMs(int seconds, int microseconds) { return seconds * 1000 + microseconds / 1000; }

// Resolves a numeric or named IPv4/IPv6 address.
bool Resolve(const char* host, int port, int socktype, sockaddr_storage* out, socklen_t* len) {
  if (!host || port < 0 || port > 65535) return false;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = socktype;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* list = nullptr;
  const std::string portText = std::to_string(port);
  // An empty host is passed as a null node, which without AI_PASSIVE resolves to the loopback
  // address, not to all interfaces. The first result is the one used, and a host name may block
  // here while it is looked up.
  if (getaddrinfo(*host ? host : nullptr, portText.c_str(), &hints, &list) != 0 || !list) return false;
  memcpy(out, list->ai_addr, list->ai_addrlen);
  *len = list->ai_addrlen;
  freeaddrinfo(list);
  return true;
}

void AddressText(const sockaddr_storage& ss, char* host, size_t size, int* port) {
  // Any family other than IPv4 and IPv6 leaves an empty text and port 0.
  host[0] = '\0';
  *port = 0;
  if (ss.ss_family == AF_INET) {
    const auto* a = reinterpret_cast<const sockaddr_in*>(&ss);
    inet_ntop(AF_INET, &a->sin_addr, host, static_cast<socklen_t>(size));
    *port = ntohs(a->sin_port);
  } else if (ss.ss_family == AF_INET6) {
    const auto* a = reinterpret_cast<const sockaddr_in6*>(&ss);
    inet_ntop(AF_INET6, &a->sin6_addr, host, static_cast<socklen_t>(size));
    *port = ntohs(a->sin6_port);
  }
}

// Writes queued items until the socket would block; reports each item's
// progress. Returns kTPWrote when bytes went out, kTPClosed on a write error.
// The caller holds the queue's lock; it is released around listener calls.
template <class Lock>
int WriteItems(int id, int fd, TPSendQueue& q, ITPListener* listener, Lock& lock) {
  int did = 0;
  while (!q.items.empty()) {
    TPSendQueue::Item& it = q.items.front();
    const int left = it.len - it.written;
    // At most one chunk of a long item goes out per call. An item of 150000 bytes on a ready
    // socket takes three passes: the listener hears 65536, then 131072, then 0 once the last 18928
    // bytes are written.
    const int chunk = left < kTPChunk ? left : kTPChunk;
    // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of a SIGPIPE that
    // would end the process.
    const ssize_t n = ::send(fd, it.data + it.written, static_cast<size_t>(chunk), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) break;
      return did | kTPClosed;
    }
    did |= kTPWrote;
    it.written += static_cast<int>(n);
    const bool complete = it.written >= it.len;
    // A copy, because the entry is gone after pop_front and the queue may change while the lock is
    // released for the listener.
    const TPSendQueue::Item done = it;
    if (complete) q.items.pop_front();
    lock.unlock();
    const int answer = listener ? listener->onSendProgress(id, done.value, done.sendNo, complete ? 0 : done.written) : 0;
    lock.lock();
    // The rest of a partly written item is dropped along with the items behind it, and no further
    // progress is reported for them.
    if (answer == 1) {
      q.items.clear();
      break;
    }
    if (!complete) break;  // the socket took part of it: wait for the next ready
  }
  return did;
}

// A BasicLockable view of the optional counted lock.
struct QueueLock {
  CNewMutex* m;
  void lock() { m->lock(); }
  void unlock() { m->unlock(); }
};

}  // namespace

}  // namespace dsl

using dsl::kTPChunk;

// ---- TPTCPClient

TPTCPClient::TPTCPClient(int id, ITPListener* listener, CNewMutex* lock)
    : id_(id), listener_(listener), lock_(lock ? lock : new CNullMutex), readBuf_(kTPChunk) {}

TPTCPClient::~TPTCPClient() { close(); }

int TPTCPClient::setTimeout(int seconds, int microseconds) {
  if (seconds < 0 || microseconds < 0) return -1;
  timeoutMs_ = dsl::TimeoutMs(seconds, microseconds);
  return 0;
}

// Nothing is checked here: an unusable address shows up later, when connect returns kErrLocalBind.
// A null or empty host turns local binding off, whatever the port.
int TPTCPClient::setLocalAddress(const char* host, int port) {
  localHost_ = host ? host : "";
  localPort_ = port;
  return 0;
}

int TPTCPClient::connect(const char* host, int port) {
  close();
  sockaddr_storage ss{};
  socklen_t len = 0;
  // Resolve accepts port 0 because it also serves binds, where 0 means any port. As a destination
  // it is refused here.
  if (!dsl::Resolve(host, port, SOCK_STREAM, &ss, &len) || port == 0) return kErrSetup;
  const int fd = socket(ss.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return kErrSetup;
  if (!localHost_.empty()) {
    sockaddr_storage local{};
    socklen_t localLen = 0;
    if (!dsl::Resolve(localHost_.c_str(), localPort_, SOCK_STREAM, &local, &localLen) ||
        bind(fd, reinterpret_cast<sockaddr*>(&local), localLen) != 0) {
      ::close(fd);
      return kErrLocalBind;
    }
  }
  // The socket is non-blocking, so a connect normally reports EINPROGRESS and finishes in the
  // background. Any other error except EINTR is final.
  if (::connect(fd, reinterpret_cast<sockaddr*>(&ss), len) != 0) {
    if (errno != EINPROGRESS && errno != EINTR) {
      ::close(fd);
      return kErrConnect;
    }
    pollfd p{fd, POLLOUT, 0};
    int err = 0;
    socklen_t errLen = sizeof err;
    // Becoming writable marks the end of the attempt, not its success; SO_ERROR holds the actual
    // outcome. A wait that runs out counts as a failed connect.
    if (dsl::DPollWait(&p, 1, timeoutMs_) <= 0 || getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &errLen) != 0 ||
        err != 0) {
      ::close(fd);
      return kErrConnect;
    }
  }
  const int one = 1;
  // Turns off Nagle's algorithm, so small messages are not held back to be merged with later ones.
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  fd_ = fd;
  // fd_ is already set, so the listener can queue sends from inside onConnect. It is read again
  // for the result: if the listener closes the transport, connect returns -1.
  if (listener_) listener_->onConnect(id_, fd_, host, port);
  return fd_;
}

int TPTCPClient::send(int value, const char* data, int len) {
  if (!data || len < 1) return -1;
  dsl::QueueLock lk{lock_.get()};
  std::lock_guard<dsl::QueueLock> guard(lk);
  // The limit counts items, not bytes. It is tested before a number is taken, so a refused send
  // leaves no gap in the numbering.
  if (fd_ < 0 || static_cast<int>(queue_.items.size()) >= queueLimit_) return -1;
  const int sendNo = queue_.TakeSendNo();
  queue_.items.push_back({value, sendNo, data, len, 0});
  return sendNo;
}

bool TPTCPClient::hasQueuedSends() {
  dsl::QueueLock lk{lock_.get()};
  std::lock_guard<dsl::QueueLock> guard(lk);
  return !queue_.items.empty();
}

void TPTCPClient::addToPollSet(dsl::DPollSet& set) {
  if (fd_ < 0) return;
  // POLLOUT is asked for only while something is queued. An idle socket is nearly always writable,
  // and the wait would otherwise return at once every time.
  set.Add(fd_, static_cast<short>(POLLIN | (hasQueuedSends() ? POLLOUT : 0)));
}

int TPTCPClient::processPollSet(const dsl::DPollSet& set) {
  if (fd_ < 0) return 0;
  return Process(set.Ready(fd_));
}

// The poll set is fixed before the wait. A send queued by another thread during the wait does not
// end it and is written on a later pass.
int TPTCPClient::poll() {
  if (fd_ < 0) return -1;
  dsl::DPollSet set;
  addToPollSet(set);
  if (set.Wait(timeoutMs_) <= 0) return 0;
  return Process(set.Ready(fd_));
}

int TPTCPClient::WriteQueued() {
  dsl::QueueLock lk{lock_.get()};
  std::unique_lock<dsl::QueueLock> guard(lk);
  return dsl::WriteItems(id_, fd_, queue_, listener_, guard);
}

int TPTCPClient::Process(short revents) {
  int did = 0;
  if (revents & POLLOUT) {
    did |= WriteQueued();
    if (did & dsl::kTPClosed) {
      CloseFromPeer();
      return did;
    }
  }
  // Hang-up and error states also go through recv, so bytes that arrived before the peer left are
  // still delivered. One chunk is read per pass; what remains makes the next poll report the
  // socket ready again.
  if (revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) {
    const ssize_t n = recv(fd_, readBuf_.data(), readBuf_.size(), MSG_DONTWAIT);
    if (n > 0) {
      did |= dsl::kTPRead;
      if (listener_) listener_->onData(id_, fd_, readBuf_.data(), static_cast<int>(n));
    } else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) ||
               (revents & (POLLERR | POLLHUP | POLLNVAL))) {
      CloseFromPeer();
      did |= dsl::kTPClosed;
    }
  }
  return did;
}

void TPTCPClient::CloseFromPeer() {
  // Saved first because close resets fd_ to -1, and onClose must still name the connection that
  // ended.
  const int conn = fd_;
  close();
  if (listener_) listener_->onClose(id_, conn);
}

void TPTCPClient::close() {
  {
    dsl::QueueLock lk{lock_.get()};
    std::lock_guard<dsl::QueueLock> guard(lk);
    // Dropped sends get no progress call, so the owner must release their bytes by itself.
    // nextSendNo is left alone, so numbering goes on after a reconnect.
    queue_.items.clear();
  }
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

// ---- TPTCPServer

TPTCPServer::TPTCPServer(int id, ITPListener* listener, CNewMutex* lock)
    : id_(id), listener_(listener), lock_(lock ? lock : new CNullMutex), readBuf_(kTPChunk) {}

TPTCPServer::~TPTCPServer() { close(); }

int TPTCPServer::setTimeout(int seconds, int microseconds) {
  if (seconds < 0 || microseconds < 0) return -1;
  timeoutMs_ = dsl::TimeoutMs(seconds, microseconds);
  return 0;
}

int TPTCPServer::listen(const char* host, int port, int backlog) {
  close();
  sockaddr_storage ss{};
  socklen_t len = 0;
  if (!dsl::Resolve(host ? host : "", port, SOCK_STREAM, &ss, &len)) return -1;
  const int fd = socket(ss.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  const int one = 1;
  // Lets the port be bound again while old connections on it are still in TIME_WAIT, as after a
  // restart.
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (bind(fd, reinterpret_cast<sockaddr*>(&ss), len) != 0 || ::listen(fd, backlog > 0 ? backlog : 1) != 0) {
    ::close(fd);
    return -1;
  }
  sockaddr_storage bound{};
  socklen_t boundLen = sizeof bound;
  // Asks the kernel for the bound address, so that localPort gives the port really chosen when 0
  // was requested.
  getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &boundLen);
  char text[INET6_ADDRSTRLEN];
  dsl::AddressText(bound, text, sizeof text, &port_);
  fd_ = fd;
  return 0;
}

int TPTCPServer::send(int connection, const char* data, int len) {
  if (!data || len < 1) return -1;
  dsl::QueueLock lk{lock_.get()};
  std::lock_guard<dsl::QueueLock> guard(lk);
  auto it = conns_.find(connection);
  if (it == conns_.end() || static_cast<int>(it->second.queue.items.size()) >= dsl::kTPDefaultQueueLimit) return -1;
  const int sendNo = it->second.queue.TakeSendNo();
  // The connection number takes the place of the client's value, so onSendProgress tells the
  // listener which connection the send belongs to. Send numbers run separately for each
  // connection.
  it->second.queue.items.push_back({connection, sendNo, data, len, 0});
  return sendNo;
}

void TPTCPServer::addToPollSet(dsl::DPollSet& set) {
  if (fd_ >= 0) set.Add(fd_, POLLIN);
  dsl::QueueLock lk{lock_.get()};
  std::lock_guard<dsl::QueueLock> guard(lk);
  for (auto& [conn, c] : conns_) set.Add(c.fd, static_cast<short>(POLLIN | (c.queue.items.empty() ? 0 : POLLOUT)));
}

int TPTCPServer::processPollSet(const dsl::DPollSet& set) { return Process(set); }

int TPTCPServer::poll() {
  if (fd_ < 0) return -1;
  dsl::DPollSet set;
  addToPollSet(set);
  if (set.Wait(timeoutMs_) <= 0) return 0;
  return Process(set);
}

int TPTCPServer::WriteQueued(int connection, Conn& c) {
  dsl::QueueLock lk{lock_.get()};
  std::unique_lock<dsl::QueueLock> guard(lk);
  return dsl::WriteItems(id_, c.fd, c.queue, listener_, guard);
}

int TPTCPServer::Process(const dsl::DPollSet& set) {
  int did = 0;
  if (fd_ >= 0 && (set.Ready(fd_) & POLLIN)) {
    sockaddr_storage peer{};
    socklen_t len = sizeof peer;
    // One connection is accepted per pass; others waiting in the backlog keep the listening socket
    // readable for the next one.
    const int cfd = accept4(fd_, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (cfd >= 0) {
      // Connections get numbers of their own because the kernel soon reuses descriptors. A late
      // send to a closed connection then fails the lookup instead of reaching a newer peer.
      const int conn = nextConn_;
      nextConn_ = nextConn_ >= dsl::kTPMaxSendNo ? 1 : nextConn_ + 1;
      {
        // The map itself is changed here, and send may be searching it from another thread.
        dsl::QueueLock lk{lock_.get()};
        std::lock_guard<dsl::QueueLock> guard(lk);
        conns_[conn].fd = cfd;
      }
      char host[INET6_ADDRSTRLEN];
      int port = 0;
      dsl::AddressText(peer, host, sizeof host, &port);
      did |= dsl::kTPAccepted;
      if (listener_) listener_->onConnect(id_, conn, host, port);
    }
  }
  // The numbers are copied first because listener calls may close connections, and erasing an
  // entry would break an iterator held over the map.
  std::vector<int> ids;
  for (auto& [conn, c] : conns_) ids.push_back(conn);
  for (int conn : ids) {
    auto it = conns_.find(conn);
    if (it == conns_.end()) continue;  // closed by a listener call
    const short ev = set.Ready(it->second.fd);
    if (!ev) continue;
    bool closed = false;
    if (ev & POLLOUT) {
      const int w = WriteQueued(conn, it->second);
      did |= w;
      closed = (w & dsl::kTPClosed) != 0;
    }
    it = conns_.find(conn);
    if (!closed && it != conns_.end() && (ev & (POLLIN | POLLHUP | POLLERR | POLLNVAL))) {
      const ssize_t n = recv(it->second.fd, readBuf_.data(), readBuf_.size(), MSG_DONTWAIT);
      if (n > 0) {
        did |= dsl::kTPRead;
        if (listener_) listener_->onData(id_, conn, readBuf_.data(), static_cast<int>(n));
      } else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) ||
                 (ev & (POLLERR | POLLHUP | POLLNVAL))) {
        closed = true;
      }
    }
    if (closed) {
      // Write errors and ended reads both arrive here. The entry is removed before onClose, so a
      // send for this number from inside that call returns -1.
      closeConnection(conn);
      did |= dsl::kTPClosed;
      if (listener_) listener_->onClose(id_, conn);
    }
  }
  return did;
}

void TPTCPServer::closeConnection(int connection) {
  dsl::QueueLock lk{lock_.get()};
  std::lock_guard<dsl::QueueLock> guard(lk);
  auto it = conns_.find(connection);
  // An unknown or already closed number is ignored.
  if (it == conns_.end()) return;
  ::close(it->second.fd);
  conns_.erase(it);
}

// nextConn_ is not reset, so connections accepted after a new listen carry on the numbering.
void TPTCPServer::close() {
  {
    dsl::QueueLock lk{lock_.get()};
    std::lock_guard<dsl::QueueLock> guard(lk);
    for (auto& [conn, c] : conns_) ::close(c.fd);
    conns_.clear();
  }
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  port_ = 0;
}

// ---- TPUDPClient

TPUDPClient::TPUDPClient(int, ITPListener*) : buf_(kTPChunk) {}

TPUDPClient::~TPUDPClient() { close(); }

int TPUDPClient::setLocalAddress(const char* host, int port) {
  localHost_ = host ? host : "";
  localPort_ = port;
  return 0;
}

// Despite its name this does not connect the socket. The owner passes destination() with its
// sends, and datagrams from other senders can be received too.
int TPUDPClient::connect(const char* host, int port) {
  close();
  if (!dsl::Resolve(host, port, SOCK_DGRAM, &dest_, &destLen_)) return -1;
  const int fd = socket(dest_.ss_family, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (!localHost_.empty()) {
    sockaddr_storage local{};
    socklen_t len = 0;
    if (!dsl::Resolve(localHost_.c_str(), localPort_, SOCK_DGRAM, &local, &len) ||
        bind(fd, reinterpret_cast<sockaddr*>(&local), len) != 0) {
      ::close(fd);
      return -1;
    }
  }
  fd_ = fd;
  return fd_;
}

void TPUDPClient::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

// ---- TPUDPServer

TPUDPServer::TPUDPServer(int, ITPListener*) : buf_(kTPChunk) {}

TPUDPServer::~TPUDPServer() { close(); }

int TPUDPServer::open(const char* address, int port, bool reuse) {
  close();
  // Chosen here because an empty host given to Resolve would yield loopback instead of all
  // interfaces.
  const char* addr = address && *address ? address : "0.0.0.0";
  in_addr v4{};
  const bool isV4 = inet_pton(AF_INET, addr, &v4) == 1;
  // The top byte in host order: a group address starting with 239 gives 0xEF shifted down, 239,
  // inside the multicast range. Text that is not IPv4 gives 0 and is left to Resolve.
  const uint32_t first = isV4 ? (ntohl(v4.s_addr) >> 24) : 0;
  const bool multicast = isV4 && first >= 224 && first <= 239;
  sockaddr_storage ss{};
  socklen_t len = 0;
  if (!dsl::Resolve(multicast ? "0.0.0.0" : addr, port, SOCK_DGRAM, &ss, &len)) return -1;
  const int fd = socket(ss.ss_family, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  const int on = reuse ? 1 : 0;
  // Address reuse has an effect on the bind only when set before it.
  bool ok = setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0 &&
            bind(fd, reinterpret_cast<sockaddr*>(&ss), len) == 0;
  if (ok && multicast) {
    ip_mreq mreq{};
    mreq.imr_multiaddr = v4;
    // INADDR_ANY leaves the choice of the interface for the group to the kernel.
    mreq.imr_interface.s_addr = htonl(INADDR_ANY);
    ok = setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &mreq, sizeof mreq) == 0;
  }
  // A size of 0 keeps the system default. A size the kernel rejects makes the whole open fail.
  if (ok && recvBuf_ > 0) ok = setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &recvBuf_, sizeof recvBuf_) == 0;
  if (ok && sendBuf_ > 0) ok = setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &sendBuf_, sizeof sendBuf_) == 0;
  if (!ok) {
    ::close(fd);
    return -1;
  }
  fd_ = fd;
  return fd_;
}

int TPUDPServer::setBufferSize(int kind, int bytes) {
  if (kind != 1 && kind != 2) return -1;
  if (bytes < 0) return -2;
  (kind == 1 ? sendBuf_ : recvBuf_) = bytes;
  // The size is stored for the next open and also applied to a socket already open, where the
  // kernel's answer is not reported.
  if (fd_ >= 0 && bytes > 0) setsockopt(fd_, SOL_SOCKET, kind == 1 ? SO_SNDBUF : SO_RCVBUF, &bytes, sizeof bytes);
  return 0;
}

int TPUDPServer::setTimeout(int seconds, int microseconds) {
  if (seconds < 0 || microseconds < 0) return -1;
  // Just stored: this class does no waiting, and the owner reads the value through timeoutMs.
  timeoutMs_ = dsl::TimeoutMs(seconds, microseconds);
  return 0;
}

int TPUDPServer::localPort() const {
  if (fd_ < 0) return 0;
  sockaddr_storage ss{};
  socklen_t len = sizeof ss;
  if (getsockname(fd_, reinterpret_cast<sockaddr*>(&ss), &len) != 0) return 0;
  char text[INET6_ADDRSTRLEN];
  int port = 0;
  dsl::AddressText(ss, text, sizeof text, &port);
  return port;
}

void TPUDPServer::close() {
  // Closing the descriptor also ends its multicast membership.
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}
