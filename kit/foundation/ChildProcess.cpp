#include "kit/foundation/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "kit/foundation/RunLoop.h"

extern char** environ;

namespace kit {

namespace {

using SteadyClock = std::chrono::steady_clock;
// How often a waiter looks at its child where the kernel gives no handle on
// its end (pidfd_open before Linux 5.3).
constexpr int kPollWithoutHandleMs = 20;

// One child, from its start until its waiter has reaped it.
struct Child {
  pid_t pid = 0;
  int wake = -1;                 // eventfd: end() wakes the waiter (owned by the waiter)
  bool exited = false;           // the waiter saw it exit: never signalled after that
  bool desktops = false;         // handed over to the desktop: never signalled by us
  bool endRequested = false;
  SteadyClock::time_point killAt{};
};

// Every child not reaped yet, by id. Never destroyed: a waiter may outlive
// the statics at exit.
struct Registry {
  std::mutex mutex;
  std::condition_variable reaped;
  std::map<ChildProcess::Id, Child> children;
  ChildProcess::Id next = 1;
};
Registry& registry() {
  static auto* const r = new Registry;
  return *r;
}

bool leaderExited(pid_t pid);

// Tells the waiter of child to stop it: SIGTERM to its group now, SIGKILL
// later (by the waiter). registry().mutex held; the leader is not reaped, so
// its number still names its group. One that has exited on its own, though
// its waiter has not seen it yet, has answered: it is left to tell its end.
// The desktop's is never ended.
bool requestEnd(Child& child) {
  if (child.desktops || child.exited || child.endRequested || leaderExited(child.pid)) return false;
  child.endRequested = true;
  child.killAt = SteadyClock::now() + ChildProcess::kEndGrace;
  ::kill(-child.pid, SIGTERM);
  const uint64_t one = 1;
  [[maybe_unused]] const ssize_t n = ::write(child.wake, &one, sizeof one);
  return true;
}

// What a capturing waiter has read so far.
struct Capture {
  int fd = -1;
  size_t limit = 0;
  std::string text;
  bool cut = false;
  // Reads what is there; false once nothing more will come (end of output,
  // an error, or past the limit).
  bool readSome() {
    char buffer[4096];
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) return errno == EINTR;
    if (got <= 0) return stop();
    if (text.size() + static_cast<size_t>(got) > limit) {
      text.append(buffer, limit - text.size());
      cut = true;
      return stop();
    }
    text.append(buffer, static_cast<size_t>(got));
    return true;
  }
  bool stop() {
    if (fd >= 0) ::close(fd);
    fd = -1;
    return false;
  }
};

bool leaderExited(pid_t pid) {
  siginfo_t info{};
  return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
}

// The waiter of one child: watches it (reading its captured output), ends it
// when asked, reaps it and tells its owner.
void watch(ChildProcess::Id id, pid_t pid, int wake, Capture capture, ChildProcess::Ended ended) {
  const int handle = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  bool endRequested = false;
  SteadyClock::time_point killAt{};
  for (;;) {
    if (leaderExited(pid)) break;
    int timeout = handle >= 0 ? -1 : kPollWithoutHandleMs;
    if (endRequested) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(killAt - SteadyClock::now()).count();
      if (left <= 0) break;
      timeout = timeout < 0 ? static_cast<int>(left) : std::min<int>(timeout, static_cast<int>(left));
    }
    pollfd fds[3] = {{handle, POLLIN, 0}, {wake, POLLIN, 0}, {capture.fd, POLLIN, 0}};
    const int n = ::poll(fds, 3, timeout);
    if (n < 0 && errno != EINTR) break;
    if (n > 0 && fds[1].revents) {
      uint64_t count = 0;
      [[maybe_unused]] const ssize_t r = ::read(wake, &count, sizeof count);
      std::lock_guard lock(registry().mutex);
      const auto& child = registry().children.at(id);
      endRequested = child.endRequested;
      killAt = child.killAt;
    }
    if (n > 0 && fds[2].revents) capture.readSome();
  }
  bool endedByOwner = false;
  {
    std::lock_guard lock(registry().mutex);
    auto& child = registry().children.at(id);
    child.exited = true;
    endedByOwner = child.endRequested;
    // Whatever of the group has outlived the grace or the leader goes now;
    // the leader, not reaped yet, still holds the group's number.
    if (endedByOwner) ::kill(-pid, SIGKILL);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // What it printed before it ended (what it started may hold the output
  // open: only what is there now is read).
  if (capture.fd >= 0 && ::fcntl(capture.fd, F_SETFL, O_NONBLOCK) == 0)
    while (capture.readSome()) {
    }
  capture.stop();
  if (handle >= 0) ::close(handle);
  ::close(wake);
  ChildProcess::End end{status, endedByOwner, std::move(capture.text), capture.cut};
  if (ended) RunLoop::main().post([ended = std::move(ended), end = std::move(end)] { ended(end); });
  std::lock_guard lock(registry().mutex);
  registry().children.erase(id);
  registry().reaped.notify_all();
}

// Closes the descriptors it holds when it goes.
struct Fds {
  std::vector<int> fds;
  ~Fds() {
    for (int fd : fds)
      if (fd >= 0) ::close(fd);
  }
};

}  // namespace

ChildProcess::Started ChildProcess::start(const std::vector<std::string>& argv, const Output& output, Ended ended,
                                          Owner owner) {
  Started started;
  if (argv.empty()) {
    started.error = EINVAL;
    return started;
  }
  Fds held;
  int pipeFds[2] = {-1, -1};
  if (output.to == Output::To::Capture) {
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
      started.error = errno;
      return started;
    }
    held.fds = {pipeFds[1]};
  }
  const int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake < 0) {
    started.error = errno;
    if (pipeFds[0] >= 0) ::close(pipeFds[0]);
    return started;
  }

  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  for (int out : {STDOUT_FILENO, STDERR_FILENO}) {
    if (output.to == Output::To::File && output.fd >= 0) posix_spawn_file_actions_adddup2(&files, output.fd, out);
    else if (output.to == Output::To::Capture && out == STDOUT_FILENO)
      posix_spawn_file_actions_adddup2(&files, pipeFds[1], out);
    else posix_spawn_file_actions_addopen(&files, out, "/dev/null", O_WRONLY, 0);
  }
  // Nothing else of ours goes with it: a descriptor this process left
  // inheritable (a connection, a pipe a peer reads to its end) would stay
  // open as long as the child runs, which for the desktop's is past our exit.
  posix_spawn_file_actions_addclosefrom_np(&files, STDERR_FILENO + 1);
  // Ours: a group of its own, so that what it starts can be ended with it.
  // The desktop's: a session of its own, out of reach of our terminal's
  // hang-up and of whatever ends this process's group. Either way the
  // signals it meets are the defaults, whatever this process blocks or ignores.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  for (int s : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGUSR1}) sigaddset(&defaults, s);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  if (owner == Owner::Desktop) {
    flags |= POSIX_SPAWN_SETSID;
  } else {
    posix_spawnattr_setpgroup(&attributes, 0);
    flags |= POSIX_SPAWN_SETPGROUP;
  }
  posix_spawnattr_setflags(&attributes, flags);

  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  Id id = 0;
  {
    // Registered before the waiter can look for it.
    std::lock_guard lock(registry().mutex);
    started.error = posix_spawnp(&pid, args[0], &files, &attributes, args.data(), environ);
    if (started.error == 0) {
      id = registry().next++;
      Child child{pid, wake};
      child.desktops = owner == Owner::Desktop;
      registry().children[id] = child;
    }
  }
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&files);
  if (started.error != 0) {
    ::close(wake);
    if (pipeFds[0] >= 0) ::close(pipeFds[0]);
    return started;
  }
  Capture capture;
  capture.fd = pipeFds[0];
  capture.limit = output.captureLimit;
  std::thread(watch, id, pid, wake, std::move(capture), std::move(ended)).detach();
  started.id = id;
  started.pid = pid;
  return started;
}

bool ChildProcess::end(Id id) {
  std::lock_guard lock(registry().mutex);
  auto it = registry().children.find(id);
  return it != registry().children.end() && requestEnd(it->second);
}

bool ChildProcess::running(Id id) {
  std::lock_guard lock(registry().mutex);
  return registry().children.count(id) > 0;
}

bool ChildProcess::exited(Id id) {
  std::lock_guard lock(registry().mutex);
  auto it = registry().children.find(id);
  return it == registry().children.end() || it->second.exited || leaderExited(it->second.pid);
}

size_t ChildProcess::runningCount() {
  std::lock_guard lock(registry().mutex);
  return registry().children.size();
}

bool ChildProcess::endAll(std::chrono::milliseconds timeout) {
  std::unique_lock lock(registry().mutex);
  for (auto& [id, child] : registry().children) requestEnd(child);
  return registry().reaped.wait_for(lock, timeout, [] {
    for (const auto& [id, child] : registry().children)
      if (!child.desktops) return false;
    return true;
  });
}

bool ChildProcess::waitForAll(std::chrono::milliseconds timeout) {
  std::unique_lock lock(registry().mutex);
  return registry().reaped.wait_for(lock, timeout, [] { return registry().children.empty(); });
}

bool ChildProcess::waitFor(const std::vector<Id>& ids, std::chrono::milliseconds timeout) {
  std::unique_lock lock(registry().mutex);
  return registry().reaped.wait_for(lock, timeout, [&ids] {
    for (Id id : ids)
      if (registry().children.count(id)) return false;
    return true;
  });
}

}  // namespace kit
