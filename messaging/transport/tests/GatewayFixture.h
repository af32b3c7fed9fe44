#pragma once
// The base of the messaging tests that run against the stand-in gateway: one
// key pair per test suite, and per test a folder of its own, the main run
// loop bound, the virtual clock and a gateway whose settings are applied.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "kit/foundation/Clock.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/tests/TempRoot.h"
#include "messaging/transport/tests/GatewayStandIn.h"

namespace messaging::transport::testing {

class GatewayFixture : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    root_ = new kit::testing::TempRoot();
    keys_ = new GatewayKeys(GatewayKeys::make(root_->path / "keys", 1024));
  }
  static void TearDownTestSuite() {
    delete keys_;
    delete root_;
  }
  void SetUp() override {
    kit::RunLoop::main().bindToCurrentThread();
    clock_ = std::make_unique<kit::VirtualClockScope>();
    dir_ = root_->path / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    gateway_ = std::make_unique<GatewayStandIn>(dir_, *keys_, gatewayArguments());
    gateway_->applySettings(*keys_);
  }
  void TearDown() override {
    gateway_.reset();
    kit::RunLoop::main().discardPending();
    clock_.reset();
  }
  // What the test's gateway is started with beyond its one user (more users, devices, a longer life).
  virtual std::vector<std::string> gatewayArguments() const { return {}; }
  // Polls `done` in real time (the client's queues are real threads), 30 s at most.
  static bool waitFor(const std::function<bool()>& done) {
    for (int i = 0; i < 3000; ++i) {
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  static inline kit::testing::TempRoot* root_ = nullptr;
  static inline GatewayKeys* keys_ = nullptr;
  std::unique_ptr<kit::VirtualClockScope> clock_;
  std::filesystem::path dir_;
  std::unique_ptr<GatewayStandIn> gateway_;
};

}  // namespace messaging::transport::testing
