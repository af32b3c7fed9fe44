#pragma once
// The facade against the stand-in gateway on loopback, on the virtual clock:
// a fresh shared instance per test, the gateway's settings, and registered()
// for tests that need a signed-in facade.
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "kit/foundation/Clock.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/tests/TempRoot.h"
#include "messaging/api/KChatSDK.h"
#include "messaging/session/tests/RecordingDelegate.h"
#include "messaging/transport/CoreHelper.h"
#include "messaging/transport/KWCoreManager.h"
#include "messaging/transport/tests/GatewayStandIn.h"

namespace messaging::api::testing {

using session::testing::RecordingDelegate;
using transport::testing::GatewayKeys;
using transport::testing::GatewayStandIn;

class FacadeFixture : public ::testing::Test {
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
    gateway_ = std::make_unique<GatewayStandIn>(dir_, *keys_);
    gateway_->applySettings(*keys_);
    kit::Paths::setDataRoot(dir_ / "data");
    transport::KWCoreManager::purgeSharedInstance();
    transport::HostsManager::purgeSharedInstance();
    KChatSDK::purgeSharedInstance();
    sdk_ = KChatSDK::sharedInstance();
    sdk_->setAnalytics(analytics_, analytics_);
  }
  void TearDown() override {
    sdk_.reset();
    KChatSDK::purgeSharedInstance();
    gateway_.reset();
    kit::RunLoop::main().discardPending();
    kit::Paths::setDataRoot({});
    clock_.reset();
  }
  void registered() {
    std::filesystem::create_directories(kit::Paths::documents());
    sdk_->registerApp("udid-1", "client-1", "secret", delegate_);
    ASSERT_TRUE(delegate_->waitFor("auth:ok")) << dump();
  }
  bool waitFor(const std::function<bool()>& done) {
    for (int i = 0; i < 3000; ++i) {
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  std::string dump() const { return delegate_->dump() + gateway_->journalText(); }

  static inline kit::testing::TempRoot* root_ = nullptr;
  static inline GatewayKeys* keys_ = nullptr;
  std::unique_ptr<kit::VirtualClockScope> clock_;
  std::filesystem::path dir_;
  std::unique_ptr<GatewayStandIn> gateway_;
  std::shared_ptr<RecordingDelegate> delegate_ = std::make_shared<RecordingDelegate>();
  std::shared_ptr<RecordingAnalytics> analytics_ = std::make_shared<RecordingAnalytics>();
  std::shared_ptr<KChatSDK> sdk_;
};

}  // namespace messaging::api::testing
