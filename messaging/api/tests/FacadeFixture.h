#pragma once
// The facade against the stand-in gateway on loopback, on the virtual clock:
// a fresh shared instance per test, the gateway's settings, and registered()
// for tests that need a signed-in facade.
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "kit/foundation/Paths.h"
#include "messaging/api/KChatSDK.h"
#include "messaging/api/tests/FacadeProbe.h"
#include "messaging/session/tests/RecordingDelegate.h"
#include "messaging/transport/CoreHelper.h"
#include "messaging/transport/KWCoreManager.h"
#include "messaging/transport/tests/GatewayFixture.h"

namespace messaging::api::testing {

using session::testing::RecordingDelegate;
using transport::testing::GatewayKeys;
using transport::testing::GatewayStandIn;

class FacadeFixture : public transport::testing::GatewayFixture {
 protected:
  void SetUp() override {
    GatewayFixture::SetUp();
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
    kit::Paths::setDataRoot({});
    GatewayFixture::TearDown();
  }
  void registered() {
    std::filesystem::create_directories(kit::Paths::documents());
    sdk_->registerApp("udid-1", "client-1", "secret", delegate_);
    ASSERT_TRUE(delegate_->waitFor("auth:ok")) << dump();
  }
  std::string dump() const { return delegate_->dump() + gateway_->journalText(); }
  // Waits until the facade's queues have run what they hold.
  void drain() { FacadeProbe::drain(*sdk_); }

  std::shared_ptr<RecordingDelegate> delegate_ = std::make_shared<RecordingDelegate>();
  std::shared_ptr<RecordingAnalytics> analytics_ = std::make_shared<RecordingAnalytics>();
  std::shared_ptr<KChatSDK> sdk_;
};

}  // namespace messaging::api::testing
