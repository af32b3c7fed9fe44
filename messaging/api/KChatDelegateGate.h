#pragma once
// KChatDelegateGate: the one way into the host's delegate. Every callback of
// a facade's run passes its gate, so that once the run is released nothing
// more of it begins: close() shuts the gate, and a callback that has not
// passed it by then is never told.
//
// The gate holds nothing while the host's callback runs, and close() waits
// for nothing: the facade's queues hand callbacks over with waiting, and a
// callback may release the facade, or wait for a host thread that is
// releasing it, so a lock held across a callback, or a close that waited for
// one, would stop the queues and the host together. So a callback that had
// passed the gate on another thread when it closed may still run after
// close() returns; none that reaches the gate afterwards does. underWay()
// tells whether any such callback is left.
// Callbacks of the session's callback queue come one at a time; those of the
// main run loop (HTTP answers) may come while one of them runs.
//
// The facade makes a gate for each of its runs and closes it at release; the
// session, the short requests and the service calls hold it through their
// answers. Any thread may call it.
//
// gatedDelegate() gives a copy of the host's delegate whose every slot, and
// onkchatAuth, passes the gate; the session is handed that copy, so no call
// site of the session reaches the host around it. The copy implements the
// slots the host had filled when it was made (at init), each calling the
// host's slot as it is at the time of the call, and keeps the host's
// delegate alive while it lives.
#include <atomic>
#include <functional>
#include <memory>

#include "messaging/api/KChatSDKDelegate.h"

namespace messaging::api {

class KChatDelegateGate {
 public:
  // Runs `tell` unless the gate is closed.
  void pass(const std::function<void()>& tell);
  // No callback passes from now on; returns at once.
  void close();
  bool isOpen() const;
  // How many callbacks, of any gate, are under way on any thread, the
  // caller's included. A callback is counted before it reads its gate, and
  // close() shuts the gate before anyone reads the count: so once a gate is
  // shut and the count read as 0, no callback of that gate runs now or
  // later. What waits for the facade's queues waits only then: they may be
  // waiting to hand over the next callback, and a callback under way may
  // itself be waiting for the waiting thread (a facade released from inside
  // it, or a host that hops to its main thread while that thread releases).
  static int underWay();

 private:
  std::atomic<bool> open_{true};
};

// The host's delegate seen through the gate; none for none.
std::shared_ptr<KChatSDKDelegate> gatedDelegate(std::shared_ptr<KChatSDKDelegate> host,
                                                std::shared_ptr<KChatDelegateGate> gate);

}  // namespace messaging::api
