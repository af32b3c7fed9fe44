#pragma once
// ChildProcess: a program this process starts, watched until it has ended.
//
// start() runs argv (argv[0] looked up on PATH) as a child without a shell,
// its standard input empty and its output dropped, sent to a file of the
// caller's, or captured (at most a limit); no other descriptor of ours goes
// with it. A waiter thread of ours watches it;
// once it has exited, the owner is told, once and on the main run loop, its
// exit status and what it printed.
//
// A child is one of two kinds. Ours (Owner::Us: a question we ask, such as
// the desktop's mail-program query) runs in a process group of its own, and
// end() stops it together with everything it started that is still in its
// group: SIGTERM to the group, then SIGKILL to the group once the child has
// gone or kEndGrace has passed; its end is then told as any other. The group
// is signalled only while its leader has not been reaped, so that the signal
// never reaches a process that took the number since. A child of ours that
// exited on its own is never signalled: what it left behind was handed over.
// endAll() ends every child of ours still running and waits for them
// (bounded): called before the process exits.
// The desktop's (Owner::Desktop: an opener that starts the user's mail
// program or browser) is handed over: it runs in a session of its own, so
// that neither this process's end nor its terminal's hang-up reaches it, and
// nothing here ever signals it (end() and endAll() leave it alone). It is
// still reaped and its end told while this process runs; at exit it is
// simply left to run.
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
  // Who may end the child (see above).
  enum class Owner { Us, Desktop };
  struct Started {
    Id id = 0;                 // 0: not started
    pid_t pid = 0;
    int error = 0;             // posix_spawn's error when not started
    explicit operator bool() const { return id != 0; }
  };

  // Starts argv; ended is told on the main run loop once it has exited (never
  // when it could not be started).
  static Started start(const std::vector<std::string>& argv, const Output& output, Ended ended,
                       Owner owner = Owner::Us);
  // Stops a child of ours still running (see above); false when it was told
  // to stop already, has exited on its own (its end is then told, or on its
  // way, as it was), or is the desktop's.
  static bool end(Id id);
  // Whether the child has not been reaped yet.
  static bool running(Id id);
  // Whether the child has exited, reaped or not (its end is told, or on its
  // way); true for an id no longer known.
  static bool exited(Id id);
  static size_t runningCount();
  // Ends every child of ours still running and waits until they have been
  // reaped, at most timeout; false on the time-out. The desktop's run on.
  static bool endAll(std::chrono::milliseconds timeout = kEndGrace + std::chrono::milliseconds(1000));
  // Waits until every child started so far has been reaped, at most timeout.
  static bool waitForAll(std::chrono::milliseconds timeout);
  // Waits until the children named have been reaped (others may run on), at
  // most timeout; false on the time-out.
  static bool waitFor(const std::vector<Id>& ids, std::chrono::milliseconds timeout);
};

}  // namespace kit
