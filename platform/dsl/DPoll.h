#pragma once
// poll(2) on the dsl clock, and the descriptor set that the TP transports and
// their owners share (poll, not select: descriptors may exceed 1024).
// A DPollSet belongs to one thread at a time.
#include <poll.h>

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace dsl {

// poll(2) that measures its time-out on the installed dsl clock (-1: no
// limit, 0: look once). On a virtual clock it looks in short real slices until
// a descriptor is ready or the virtual time-out passed. Returns poll's result
// (interrupted calls are repeated).
int DPollWait(pollfd* fds, nfds_t count, int64_t timeoutMs);

class DPollSet {
 public:
  void Clear();
  // Adds events for fd (merged when fd is already in the set).
  void Add(int fd, short events);
  // Waits as DPollWait; returns the number of ready descriptors, or -1.
  int Wait(int64_t timeoutMs);
  // The events poll reported for fd (0 when fd is not in the set).
  short Ready(int fd) const;
  bool Empty() const { return fds_.empty(); }
  size_t Size() const { return fds_.size(); }

 private:
  std::vector<pollfd> fds_;
  std::unordered_map<int, size_t> index_;
};

// Puts a descriptor into non-blocking mode; false on failure.
bool SetNonBlocking(int fd);

}  // namespace dsl
