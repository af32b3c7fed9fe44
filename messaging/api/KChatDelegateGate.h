#pragma once
// KChatDelegateGate: the one way into the host's delegate. Every callback of
// a facade's run passes its gate, so that once the facade is released nothing
// more is told: close() shuts the gate, waiting for a callback under way on
// another thread (a callback under way on the closing thread, which released
// the facade from inside it, runs on). Callbacks never overlap one another.
//
// The facade makes a gate for each of its runs and closes it at release; the
// session, the short requests and the service calls hold it through their
// answers. close() must not be called while the caller holds anything a
// callback may wait for (the facade's queues): it waits for the callback.
//
// gatedDelegate() gives a copy of the host's delegate whose every slot, and
// onkchatAuth, passes the gate; the session is handed that copy, so no call
// site of the session reaches the host around it. The copy implements the
// slots the host had filled when it was made (at init), each calling the
// host's slot as it is at the time of the call.
#include <functional>
#include <memory>
#include <mutex>

#include "messaging/api/KChatSDKDelegate.h"

namespace messaging::api {

class KChatDelegateGate {
 public:
  // Runs `tell` unless the gate is closed.
  void pass(const std::function<void()>& tell);
  void close();
  bool isOpen() const;

 private:
  // Held while a callback runs; recursive, so that a callback may tell
  // another, or release the facade, from inside itself.
  mutable std::recursive_mutex mutex_;
  bool open_ = true;
};

// The host's delegate seen through the gate; none for none.
std::shared_ptr<KChatSDKDelegate> gatedDelegate(std::shared_ptr<KChatSDKDelegate> host,
                                                std::shared_ptr<KChatDelegateGate> gate);

}  // namespace messaging::api
