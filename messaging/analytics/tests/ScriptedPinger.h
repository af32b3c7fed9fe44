#pragma once
// A pinger stand-in that answers by script, on the main run loop's timers (so
// on the virtual clock): each echo request takes the next step, a reply
// after some milliseconds, a loss (no answer) or a failed send. A start may
// be scripted to fail, as for a host that does not resolve.
#include <deque>
#include <memory>
#include <string>

#include "kit/foundation/RunLoop.h"
#include "messaging/analytics/IcmpPinger.h"

namespace messaging::analytics::testing {

struct PingStep {
  enum Kind { Reply, Lost, SendFails } kind = Reply;
  int replyAfterMs = 0;
};

struct PingScript {
  std::deque<PingStep> steps;  // shared by every pinger made for one series
  std::string startError;      // not empty: every start fails with it
  int starts = 0;
  int requests = 0;
};

class ScriptedPinger final : public IcmpPinger {
 public:
  explicit ScriptedPinger(std::shared_ptr<PingScript> script) : script_(std::move(script)) {}
  ~ScriptedPinger() override { *alive_ = false; }

  void setDelegate(IcmpPingerDelegate* delegate) override { delegate_ = delegate; }
  void start() override {
    ++script_->starts;
    later(0, [this] {
      if (!script_->startError.empty()) return delegate_->didFailWithError(*this, script_->startError);
      delegate_->didStartWithAddress(*this, "127.0.0.1");
    });
  }
  void sendPingWithData() override {
    ++script_->requests;
    const PingStep step = script_->steps.empty() ? PingStep{PingStep::Lost, 0} : script_->steps.front();
    if (!script_->steps.empty()) script_->steps.pop_front();
    const auto sequence = static_cast<uint16_t>(script_->requests);
    if (step.kind == PingStep::SendFails)
      return later(0, [this, sequence] { delegate_->didFailToSendPacket(*this, sequence, "Network is unreachable"); });
    if (step.kind == PingStep::Reply)
      later(step.replyAfterMs, [this, sequence] { delegate_->didReceivePingResponsePacket(*this, sequence); });
  }
  void stop() override {}

 private:
  // Runs `fn` after `ms` unless the pinger or its delegate is gone by then.
  void later(int ms, std::function<void()> fn) {
    kit::RunLoop::main().postAfter(std::chrono::milliseconds(ms), [this, alive = alive_, fn = std::move(fn)] {
      if (*alive && delegate_) fn();
    });
  }
  std::shared_ptr<PingScript> script_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  IcmpPingerDelegate* delegate_ = nullptr;  // the helper under test
};

}  // namespace messaging::analytics::testing
