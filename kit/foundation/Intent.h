#pragma once
// kit::Intent: one act of the user (a tap on a control) and what it set going
// with a peer. The control that acts makes one and keeps it current while its
// actions run. A request sent to a peer meanwhile (kit/net's POSTs) marks it
// as sending and holds it until its completion has run, and runs that
// completion with it current again, so that the requests a reply sends on (a
// commit's order body, the wallet's account query) belong to the same act.
// While any of them is outstanding the intent lives, and the control that
// made it takes no second act: a control sends once per intent however fast
// it is tapped, and again once the world answered (or the request failed or
// timed out). Calls posted to the run loop are not the act's (a tip's fade or
// a settlement asked again later does not keep the control).
//
// Shared by the requests that hold it; the control only watches it (weak).
// The current intent is per thread; the application acts on the main thread
// only.
#include <memory>

namespace kit {

class Intent {
 public:
  // The intent whose act (or reply) runs now on this thread; empty outside one.
  static std::shared_ptr<Intent> current() { return slot().lock(); }

  // Whether the act sent something to a peer (set by the request that did).
  bool sent() const { return sent_; }
  void markSent() { sent_ = true; }

  // Makes an intent current for the scope, and the one before it again after;
  // with none, what runs in the scope belongs to no act (a screen's loading).
  class Scope {
   public:
    explicit Scope(std::shared_ptr<Intent> intent) : held_(std::move(intent)), previous_(slot()) { slot() = held_; }
    ~Scope() { slot() = previous_; }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    std::shared_ptr<Intent> held_;  // alive at least while its act runs
    std::weak_ptr<Intent> previous_;
  };

 private:
  bool sent_ = false;
  static std::weak_ptr<Intent>& slot() {
    thread_local std::weak_ptr<Intent> current;
    return current;
  }
};

}  // namespace kit
