#pragma once
// ChildProcess: a program this process starts and owns until it has ended.
//
// start() runs argv (argv[0] looked up on PATH) as a child without a shell, in
// a process group of its own, its standard input empty and its output dropped,
// sent to a file of the caller's, or captured (at most a limit). A waiter
// thread of ours watches it; once it has exited, the owner is told, once and
// on the main run loop, its exit status and what it printed. end() stops a
// child still running together with everything it started that is still in
// its group: SIGTERM to the group, then SIGKILL to the group once the child
// has gone or kEndGrace has passed; its end is then told as any other. The
// group is signalled only while its leader has not been reaped, so that the
// signal never reaches a process that took the number since. A child that
// exited on its own is never signalled: what it left behind (a program it
// started in the background) was handed over, and is not ours to end.
// endAll() ends every child still running and waits for them (bounded): called
// before the process exits, so that nothing it still waits for outlives it.
//
// Every function may be called from any thread; the owner's callback runs on
// the main run loop. The registry of children lives as long as the process
// (waiters may outlive the statics).
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kit {

class ChildProcess {
 public:
  using Id = uint64_t;
  // How long a child told to stop may take before it and its group are killed.
  static constexpr std::chrono::milliseconds kEndGrace{1000};

  // Where the child's standard output and error go.
  struct Output {
    enum class To { Nothing, File, Capture };
    To to = To::Nothing;
    int fd = -1;               // To::File: an open file of the caller's (duplicated for the child)
    size_t captureLimit = 0;   // To::Capture: the most kept; more is cut
    static Output nothing() { return {}; }
    static Output file(int fd) { return {To::File, fd, 0}; }
    static Output capture(size_t limit) { return {To::Capture, -1, limit}; }
  };
  // How a child ended.
  struct End {
    int status = 0;            // as waitpid() gives it
    bool endedByOwner = false; // end() or endAll() stopped it
    std::string output;        // To::Capture: what it printed (at most the limit)
    bool outputCut = false;    // it printed more than the limit
  };
  using Ended = std::function<void(const End&)>;
  struct Started {
    Id id = 0;                 // 0: not started
    pid_t pid = 0;
    int error = 0;             // posix_spawn's error when not started
    explicit operator bool() const { return id != 0; }
  };

  // Starts argv; ended is told on the main run loop once it has exited (never
  // when it could not be started).
  static Started start(const std::vector<std::string>& argv, const Output& output, Ended ended);
  // Stops a child still running (see above); false when it was told to stop
  // already, or has exited on its own (its end is then told, or on its way,
  // as it was).
  static bool end(Id id);
  // Whether the child has not been reaped yet.
  static bool running(Id id);
  static size_t runningCount();
  // Ends every child still running and waits until they have been reaped, at
  // most timeout; false on the time-out.
  static bool endAll(std::chrono::milliseconds timeout = kEndGrace + std::chrono::milliseconds(1000));
  // Waits until every child started so far has been reaped, at most timeout.
  static bool waitForAll(std::chrono::milliseconds timeout);
  // Waits until the children named have been reaped (others may run on), at
  // most timeout; false on the time-out.
  static bool waitFor(const std::vector<Id>& ids, std::chrono::milliseconds timeout);
};

}  // namespace kit
