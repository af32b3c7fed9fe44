/*
 * Waits for descriptor events with poll while the dsl clock decides when the time is up. A caller
 * clears the set, adds its descriptors, waits, then asks Ready about each one. The index maps a
 * descriptor to its slot in the pollfd array, so both must change together.
 */
#include "platform/dsl/DPoll.h"

#include <fcntl.h>

#include <cerrno>

#include "platform/dsl/DClock.h"

namespace dsl {

namespace {
constexpr int kVirtualSliceMs = 5;
}

int DPollWait(pollfd* fds, nfds_t count, int64_t timeoutMs) {
  Clock& clock = GetClock();
  const int64_t start = clock.MonotonicMs();
  for (;;) {
    int slice;
    if (timeoutMs < 0) {
      slice = clock.IsVirtual() ? kVirtualSliceMs : -1;
    } else {
      const int64_t left = timeoutMs - (clock.MonotonicMs() - start);
      if (left <= 0) {
        slice = 0;
      } else if (clock.IsVirtual()) {
        // poll sleeps in real time and cannot see virtual time move, so the clock is read again
        // after each short slice.
        slice = kVirtualSliceMs;
      } else {
        slice = left > INT32_MAX ? INT32_MAX : static_cast<int>(left);
      }
    }
    const int r = poll(fds, count, slice);
    if (r < 0 && errno == EINTR) continue;
    if (r != 0 || slice == 0) return r;
    if (timeoutMs >= 0 && clock.MonotonicMs() - start >= timeoutMs) return 0;
  }
}

void DPollSet::Clear() {
  fds_.clear();
  index_.clear();
}

void DPollSet::Add(int fd, short events) {
  if (fd < 0) return;
  auto it = index_.find(fd);
  if (it != index_.end()) {
    fds_[it->second].events |= events;
    return;
  }
  index_[fd] = fds_.size();
  fds_.push_back(pollfd{fd, events, 0});
}

int DPollSet::Wait(int64_t timeoutMs) {
  // A failed poll would otherwise leave the previous wait's events for Ready to report.
  for (auto& p : fds_) p.revents = 0;
  if (fds_.empty()) return 0;
  return DPollWait(fds_.data(), fds_.size(), timeoutMs);
}

short DPollSet::Ready(int fd) const {
  auto it = index_.find(fd);
  return it == index_.end() ? 0 : fds_[it->second].revents;
}

bool SetNonBlocking(int fd) {
  const int flags = fcntl(fd, F_GETFL, 0);
  return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

}  // namespace dsl
