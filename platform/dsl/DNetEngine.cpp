/*
 * Runs TCP client sockets on a few poll threads and reports data and closure to their handlers.
 * CreateTcpClient ties a socket to one worker, Connect blocks its caller and then hands the
 * descriptor to that worker, and Send writes directly when nothing is queued, leaving the rest to
 * the worker. Since poll waits without limit, changes that the worker must see are followed by a
 * Wake through its eventfd. Locks nest in one order: mutex_, then a worker's m, then a socket's m;
 * handlers are called with none of them held.
 */
#include "platform/dsl/DNetEngine.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>

#include "platform/dsl/DPoll.h"
#include "platform/dsl/DText.h"
#include "platform/dsl/DThread.h"

namespace dsl {

struct DNetEngine::Sock {
  int id = 0;
  DRef<DSocketHandler> handler;  // the engine's counted reference
  Worker* worker = nullptr;      // owned by the engine; outlives the socket's use
  std::mutex m;                  // guards everything below
  int fd = -1;
  bool connecting = false;
  bool connected = false;  // fd is in the worker's poll set
  bool closing = false;
  std::vector<char> out;
  size_t outHead = 0;
  size_t limit = kDefaultSendQueue;
  size_t Pending() const { return out.size() - outHead; }
};

struct DNetEngine::Worker {
  int wakeFd = -1;
  std::mutex m;  // guards socks
  std::vector<std::shared_ptr<Sock>> socks;
  std::atomic<bool> quit{false};
  std::thread thread;
};

DNetEngine::DNetEngine() = default;
DNetEngine::~DNetEngine() {
  Stop();
  // The wake descriptors stay open until here because a Connect, Send or Close that overlapped
  // Stop may still write to one.
  for (auto& w : retired_) {
    if (w->wakeFd >= 0) close(w->wakeFd);
  }
}

int DNetEngine::Start(int backend, int maxSockets, int threads) {
  std::lock_guard<std::mutex> lk(mutex_);
  // A second Start succeeds without looking at its arguments; the first configuration stays.
  if (started_) return 0;
  if ((backend != kBackendSelect && backend != kBackendSelectAlt) || maxSockets < 1 || maxSockets > kMaxSockets ||
      threads < 1 || threads > kMaxThreads) {
    return kErrBadArgument;
  }
  maxSockets_ = maxSockets;
  for (int i = 0; i < threads; ++i) {
    auto w = std::make_unique<Worker>();
    w->wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (w->wakeFd < 0) break;
    try {
      w->thread = std::thread(&DNetEngine::Loop, this, w.get());
    } catch (...) {
      close(w->wakeFd);
      break;
    }
    workers_.push_back(std::move(w));
  }
  // All or nothing: if the third of four threads fails, the two already running are told to quit,
  // woken and joined.
  if (static_cast<int>(workers_.size()) != threads) {
    for (auto& w : workers_) {
      w->quit = true;
      Wake(w.get());
      w->thread.join();
      close(w->wakeFd);
    }
    workers_.clear();
    return kErrSystem;
  }
  started_ = true;
  return 0;
}

// Takes the tables out under the lock, then joins without it, since a worker may need mutex_ to
// finish. Sockets still open are closed without an OnClose, and a Connect in progress finds
// closing set and closes its own descriptor.
void DNetEngine::Stop() {
  std::vector<std::unique_ptr<Worker>> workers;
  std::unordered_map<int, std::shared_ptr<Sock>> socks;
  {
    std::lock_guard<std::mutex> lk(mutex_);
    if (!started_) return;
    started_ = false;
    workers.swap(workers_);
    socks.swap(socks_);
  }
  // Every worker is told to quit before the first join, so they wind down side by side.
  for (auto& w : workers) {
    w->quit = true;
    Wake(w.get());
  }
  for (auto& w : workers) {
    if (w->thread.get_id() == std::this_thread::get_id()) {
      w->thread.detach();  // stopped from a handler; that loop ends on return
    } else {
      w->thread.join();
    }
    std::lock_guard<std::mutex> lk(w->m);
    for (auto& s : w->socks) {
      std::lock_guard<std::mutex> sl(s->m);
      s->closing = true;
      if (s->fd >= 0) close(s->fd);
      s->fd = -1;
      s->connected = false;
    }
    w->socks.clear();
  }
  std::lock_guard<std::mutex> lk(mutex_);
  // Kept rather than freed: a detached loop still reads its Worker, and so may a call that found
  // its socket before the stop.
  for (auto& w : workers) retired_.push_back(std::move(w));
}

std::shared_ptr<DNetEngine::Sock> DNetEngine::Find(int id) {
  std::lock_guard<std::mutex> lk(mutex_);
  auto it = socks_.find(id);
  return it == socks_.end() ? nullptr : it->second;
}

int DNetEngine::CreateTcpClient(DSocketHandler* handler) {
  if (!handler) return -1;
  std::lock_guard<std::mutex> lk(mutex_);
  if (!started_ || workers_.empty() || static_cast<int>(socks_.size()) >= maxSockets_) return -1;
  while (socks_.count(nextId_)) nextId_ = nextId_ == INT_MAX ? 1 : nextId_ + 1;
  auto s = std::make_shared<Sock>();
  s->id = nextId_;
  nextId_ = nextId_ == INT_MAX ? 1 : nextId_ + 1;
  s->handler = handler;
  // The choice is fixed for the socket's life, so its handler is called on one thread only; with 4
  // workers, id 6 goes to index 2.
  s->worker = workers_[static_cast<size_t>(s->id) % workers_.size()].get();
  socks_[s->id] = s;
  std::lock_guard<std::mutex> wl(s->worker->m);
  s->worker->socks.push_back(s);
  return s->id;
}

int DNetEngine::SetSendQueueSize(int id, int bytes) {
  if (!started_) return kNotStarted;
  if (bytes < 1 || bytes > kMaxSendQueue) return kErrBadArgument;
  auto s = Find(id);
  if (!s) return kErrBadSocket;
  std::lock_guard<std::mutex> lk(s->m);
  // A limit below what is already queued drops nothing; further Sends are refused until enough has
  // drained.
  s->limit = static_cast<size_t>(bytes);
  return 0;
}

namespace {

// Connects one non-blocking socket to one address; 0, kErrTimeout or kErrConnect.
int ConnectOne(int fd, const addrinfo* ai, int timeoutMs) {
  if (connect(fd, ai->ai_addr, ai->ai_addrlen) == 0) return 0;
  if (errno != EINPROGRESS && errno != EINTR && errno != EAGAIN) return DNetEngine::kErrConnect;
  pollfd p{fd, POLLOUT, 0};
  // A time-out of zero or less is passed on as -1.
  const int r = DPollWait(&p, 1, timeoutMs > 0 ? timeoutMs : -1);
  if (r == 0) return DNetEngine::kErrTimeout;
  if (r < 0) return DNetEngine::kErrConnect;
  // A descriptor turns writable when the connect fails as well, so only SO_ERROR tells success
  // from refusal.
  int err = 0;
  socklen_t len = sizeof err;
  if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0) return DNetEngine::kErrConnect;
  return 0;
}

}  // namespace

int DNetEngine::Connect(int id, const char* host, int port, int timeoutMs) {
  if (!started_) return kNotStarted;
  if (!host || !*host || port < 1 || port > 65535) return kErrBadArgument;
  auto s = Find(id);
  if (!s) return kErrBadSocket;
  {
    std::lock_guard<std::mutex> lk(s->m);
    if (s->closing) return kErrBadSocket;
    if (s->connecting || s->fd >= 0) return kErrState;
    // Claims the socket, so a second Connect gets kErrState while the lookup and connect below run
    // without the lock.
    s->connecting = true;
  }
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* list = nullptr;
  const std::string portText = std::to_string(port);
  int result = kErrResolve;
  int fd = -1;
  if (getaddrinfo(host, portText.c_str(), &hints, &list) == 0) {
    // Addresses are tried in order, each with the full time-out, so three dead ones at 5000 ms can
    // take 15 seconds. The result is that of the last one tried.
    for (const addrinfo* ai = list; ai; ai = ai->ai_next) {
      fd = socket(ai->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
      if (fd < 0) {
        result = kErrSystem;
        continue;
      }
      result = ConnectOne(fd, ai, timeoutMs);
      if (result == 0) break;
      close(fd);
      fd = -1;
    }
    freeaddrinfo(list);
  }
  if (fd >= 0) {
    const int one = 1;
    // Turns off Nagle's algorithm, so small messages are not held back for earlier ones to be
    // acknowledged.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  }
  {
    std::lock_guard<std::mutex> lk(s->m);
    s->connecting = false;
    if (s->closing) {
      // Closed by its owner while connecting.
      if (fd >= 0) close(fd);
      return kErrBadSocket;
    }
    // The socket stays registered after a failure, with no descriptor and connecting cleared, so
    // the same id can try again.
    if (result != 0) return result;
    s->fd = fd;
    // From here the worker may poll the descriptor, so OnData can come before Connect has
    // returned.
    s->connected = true;
  }
  Wake(s->worker);
  return 0;
}

// Sends from outHead until the queue is empty or the kernel takes no more. The caller holds s.m,
// which keeps Send and the worker from interleaving bytes.
void DNetEngine::Flush(Sock& s) {
  while (s.fd >= 0 && s.Pending() > 0) {
    const size_t chunk = s.Pending() < static_cast<size_t>(kReadChunk) ? s.Pending() : kReadChunk;
    // MSG_NOSIGNAL turns a write to a broken connection into an error return instead of a SIGPIPE
    // for the process.
    const ssize_t n = send(s.fd, s.out.data() + s.outHead, chunk, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0) {
      if (errno == EINTR) continue;
      break;  // would block, or an error the poll loop will report
    }
    s.outHead += static_cast<size_t>(n);
  }
  if (s.outHead == s.out.size()) {
    s.out.clear();
    s.outHead = 0;
  } else if (s.outHead > (1u << 20)) {
    s.out.erase(s.out.begin(), s.out.begin() + static_cast<std::ptrdiff_t>(s.outHead));
    s.outHead = 0;
  }
}

// Takes all of the data or none; 0 means accepted, not delivered.
int DNetEngine::Send(int id, const void* data, int len) {
  if (!started_) return kNotStarted;
  if (!data || len < 1) return kErrBadArgument;
  auto s = Find(id);
  if (!s) return kErrBadSocket;
  bool wake = false;
  {
    std::lock_guard<std::mutex> lk(s->m);
    if (s->closing || !s->connected || s->fd < 0) return kErrState;
    // Tested before any sending, so with limit 1000 and 900 pending, 200 bytes are refused whole.
    if (s->Pending() + static_cast<size_t>(len) > s->limit) return kErrQueueFull;
    const bool wasEmpty = s->Pending() == 0;
    const char* bytes = static_cast<const char*>(data);
    s->out.insert(s->out.end(), bytes, bytes + len);
    // If bytes were already waiting, the worker is watching for POLLOUT and the new ones simply
    // follow them in order.
    if (wasEmpty) {
      Flush(*s);
      wake = s->Pending() > 0;  // the rest waits for the worker's POLLOUT
    }
  }
  if (wake) Wake(s->worker);
  return 0;
}

// The id is unknown to other calls at once. Unsent bytes are dropped and no OnClose follows, but a
// receive already under way on the worker can still deliver one OnData.
int DNetEngine::Close(int id) {
  if (!started_) return kNotStarted;
  std::shared_ptr<Sock> s;
  {
    std::lock_guard<std::mutex> lk(mutex_);
    auto it = socks_.find(id);
    if (it == socks_.end()) return kErrBadSocket;
    s = it->second;
    socks_.erase(it);
  }
  {
    std::lock_guard<std::mutex> lk(s->m);
    s->closing = true;
  }
  // The worker closes the descriptor, so a poll in progress never sees its
  // number reused.
  Wake(s->worker);
  return 0;
}

int DNetEngine::GetLocalAddress(int id, char* out, int size) {
  if (!started_) return kNotStarted;
  if (!out || size < 1) return kErrBadArgument;
  auto s = Find(id);
  if (!s) return kErrBadSocket;
  sockaddr_storage ss{};
  socklen_t len = sizeof ss;
  {
    std::lock_guard<std::mutex> lk(s->m);
    if (s->fd < 0 || getsockname(s->fd, reinterpret_cast<sockaddr*>(&ss), &len) != 0) return kErrState;
  }
  char text[INET6_ADDRSTRLEN] = {};
  const void* addr = ss.ss_family == AF_INET6 ? static_cast<const void*>(&reinterpret_cast<sockaddr_in6*>(&ss)->sin6_addr)
                                              : static_cast<const void*>(&reinterpret_cast<sockaddr_in*>(&ss)->sin_addr);
  if (!inet_ntop(ss.ss_family, addr, text, sizeof text)) return kErrSystem;
  DStrCopy(out, text, size < kAddressTextMax ? size : kAddressTextMax);
  return 0;
}

int DNetEngine::SocketCount() {
  std::lock_guard<std::mutex> lk(mutex_);
  return static_cast<int>(socks_.size());
}

// The eventfd adds up writes, so several wakes before the worker reads them merge into one. It is
// non-blocking, so a caller is never held here.
void DNetEngine::Wake(Worker* w) {
  const uint64_t one = 1;
  ssize_t r;
  do {
    r = write(w->wakeFd, &one, sizeof one);
  } while (r < 0 && errno == EINTR);
}

// Ends a socket from its worker thread. Setting closing under the lock decides the race with
// Close, so OnClose comes at most once.
void DNetEngine::EndFromEngine(Worker* w, const std::shared_ptr<Sock>& s, int error) {
  {
    std::lock_guard<std::mutex> lk(s->m);
    if (s->closing) return;  // the owner closed it first: nothing to report
    s->closing = true;
    if (s->fd >= 0) close(s->fd);
    s->fd = -1;
    s->connected = false;
  }
  {
    std::lock_guard<std::mutex> lk(mutex_);
    auto it = socks_.find(s->id);
    // A Close may have removed the id meanwhile and a new socket may hold it, hence the comparison
    // of the pointer too.
    if (it != socks_.end() && it->second == s) socks_.erase(it);
  }
  {
    std::lock_guard<std::mutex> lk(w->m);
    std::erase(w->socks, s);
  }
  // Moved out after the locks are released, so OnClose may call back into the engine.
  DRef<DSocketHandler> h = std::move(s->handler);  // handler calls happen only on this thread
  h->OnClose(s->id, error);
}

// Each pass copies the socket list, drops sockets marked closing, polls the rest and serves what
// came back. Working on a copy lets handlers create and close sockets meanwhile.
void DNetEngine::Loop(Worker* w) {
  SetCurrentThreadName("DNetEngine");
  std::vector<char> buf(kReadChunk);
  std::vector<pollfd> fds;
  std::vector<std::shared_ptr<Sock>> polled;
  while (!w->quit.load()) {
    std::vector<std::shared_ptr<Sock>> list;
    {
      std::lock_guard<std::mutex> lk(w->m);
      list = w->socks;
    }
    fds.clear();
    polled.clear();
    // The wake descriptor takes slot 0, so fds[i] belongs to polled[i - 1].
    fds.push_back(pollfd{w->wakeFd, POLLIN, 0});
    std::vector<std::shared_ptr<Sock>> closed;
    for (auto& s : list) {
      std::lock_guard<std::mutex> lk(s->m);
      if (s->closing) {
        if (s->fd >= 0) close(s->fd);
        s->fd = -1;
        s->connected = false;
        s->handler.reset();  // handler calls happen only on this thread
        closed.push_back(s);
        continue;
      }
      if (!s->connected || s->fd < 0) continue;
      // POLLOUT is asked for only with bytes pending; an idle connection is nearly always writable
      // and would make poll return endlessly.
      fds.push_back(pollfd{s->fd, static_cast<short>(POLLIN | (s->Pending() ? POLLOUT : 0)), 0});
      polled.push_back(s);
    }
    if (!closed.empty()) {
      std::lock_guard<std::mutex> lk(w->m);
      for (auto& s : closed) std::erase(w->socks, s);
    }
    int r = poll(fds.data(), fds.size(), -1);
    if (r < 0) continue;  // interrupted
    if (fds[0].revents) {
      uint64_t v;
      // The first read takes the whole count and resets it; the next finds nothing and ends the
      // loop.
      while (read(w->wakeFd, &v, sizeof v) > 0) {
      }
    }
    for (size_t i = 1; i < fds.size() && !w->quit.load(); ++i) {
      const short ev = fds[i].revents;
      if (!ev) continue;
      auto& s = polled[i - 1];
      int fd;
      {
        std::lock_guard<std::mutex> lk(s->m);
        if (s->closing || s->fd < 0) continue;
        if (ev & POLLOUT) Flush(*s);
        fd = s->fd;
      }
      if (ev & POLLNVAL) {
        EndFromEngine(w, s, EBADF);
        continue;
      }
      if (!(ev & (POLLIN | POLLHUP | POLLERR))) continue;
      // One read per pass keeps a busy socket from starving the others; poll reports what is left
      // again. Reading comes before the hang-up is judged, so data that arrived ahead of it is
      // delivered first.
      const ssize_t n = recv(fd, buf.data(), buf.size(), MSG_DONTWAIT);
      if (n > 0) {
        // A reference of its own keeps the handler alive through the call.
        DRef<DSocketHandler> h = s->handler;
        h->OnData(s->id, buf.data(), static_cast<int>(n));
      } else if (n == 0) {
        EndFromEngine(w, s, 0);
      } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
        EndFromEngine(w, s, errno);
      } else if (ev & (POLLERR | POLLHUP)) {
        // A failed socket with nothing to read: report its error rather than
        // being woken for it again and again.
        int err = 0;
        socklen_t len = sizeof err;
        getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
        EndFromEngine(w, s, err ? err : EPIPE);
      }
    }
    // Hold no socket while waiting: a closed one must go with its handler.
    polled.clear();
  }
}

}  // namespace dsl
