#pragma once
// kit::Intent: one act of the user (a tap on a control) and what it set going
// with a peer. The control that acts makes one and keeps it current while its
// actions run. A request sent to a peer meanwhile (kit/net's POSTs) marks it
// as sending and holds it until its completion has run, and runs that
// completion with it current again, so that the requests a reply sends on (a
// commit's order body, the wallet's account query) belong to the same act.
// A step the act (or a reply) schedules to complete what the user asked for
// (a screen that goes back a second after its save succeeded, a button that
// springs back after its tip) is carried into the act with carry(): it holds
// the act until it has run, and runs within it. While any of them is
// outstanding the intent lives, and the control that made it takes no second
// act: a control sends once per intent however fast it is tapped or the world
// answers, until the user has seen the outcome. Other calls posted to the run
// loop are not the act's (a tip's fade or a settlement asked again later does
// not keep the control).
//
// An act that opened a screen (pushed or presented one, at once or on its
// reply) has taken the user where the tap asked: its control holds nothing
// back any more, so a tap that opens a screen always opens it, and only the
// requests it sent beside are the act's.
//
// Shared by the requests and steps that hold it; the control only watches it
// (weak) and keeps its marks. The current intent is per thread; the
// application acts on the main thread only.
#include <functional>
#include <memory>
#include <utility>

namespace kit {

class Intent {
 public:
  // What became of an act, kept by the control after the act itself has
  // ended (its marks outlive it).
  struct Marks {
    bool sent = false;    // it sent something to a peer
    bool opened = false;  // it opened a screen
  };

  // The intent whose act (or reply) runs now on this thread; empty outside one.
  static std::shared_ptr<Intent> current() { return slot().lock(); }

  // Whether the act sent something to a peer (set by the request that did).
  bool sent() const { return marks_->sent; }
  void markSent() { marks_->sent = true; }
  // Whether the act opened a screen (set by the navigation that did).
  bool opened() const { return marks_->opened; }
  void markOpened() { marks_->opened = true; }
  std::shared_ptr<const Marks> marks() const { return marks_; }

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

  // The step, carried into the act under way (if any): until it has run (or
  // been dropped unrun) it holds the act, and it runs within it. Outside an
  // act, the step as it is.
  static std::function<void()> carry(std::function<void()> step) {
    auto intent = current();
    if (!intent) return step;
    // Let go as soon as the step has run, whoever keeps the call after.
    auto held = std::make_shared<std::shared_ptr<Intent>>(std::move(intent));
    return [held, step = std::move(step)] {
      Scope within(std::exchange(*held, nullptr));
      step();
    };
  }

 private:
  std::shared_ptr<Marks> marks_ = std::make_shared<Marks>();
  static std::weak_ptr<Intent>& slot() {
    thread_local std::weak_ptr<Intent> current;
    return current;
  }
};

}  // namespace kit
