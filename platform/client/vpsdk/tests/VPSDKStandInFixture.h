#pragma once
// A test fixture for the interface against the stand-in central management
// server on loopback: the server (with its control pipe), a fresh handle, a
// login as the application fills it, and the virtual clock every wait of
// the client runs on. The handle is destroyed and the server stopped after
// each test.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/client/cms/tests/CmsStandIn.h"
#include "platform/client/vpsdk/VPSDKInterface.h"
#include "platform/dsl/DClock.h"

namespace VPSdk::test {

// A login record as the application fills it for a server on loopback.
inline tagLoginInfo LoginInfoOf(uint16_t port, const char* user, const char* password, int32_t protocol) {
  tagLoginInfo info{};
  snprintf(info.szIp, sizeof info.szIp, "127.0.0.1");
  info.nPort = port;
  snprintf(info.szUsername, sizeof info.szUsername, "%s", user);
  snprintf(info.szPassword, sizeof info.szPassword, "%s", password);
  info.nProtocol = protocol;
  info.iType = 2;
  return info;
}

class VPSDKStandIn : public ::testing::Test {
 protected:
  static constexpr int kTimeoutMs = 5000;
  static constexpr const char* kUser = "alice";
  static constexpr const char* kPassword = "s3cret-pw";

  void SetUp() override {
    std::vector<std::string> args = {"--user", kUser, "--password", kPassword};
    args.insert(args.end(), ServerArgs().begin(), ServerArgs().end());
    server_ = std::make_unique<::cms_test::CmsStandIn>(args);
    ASSERT_TRUE(server_->started());
    ASSERT_EQ(VPSDK_RET_SUCCESS, VPSDK_Create(kVPSDKClientType, &handle_));
  }
  void TearDown() override {
    if (handle_ > 0) VPSDK_Destroy(handle_);
  }
  // Further arguments of the stand-in.
  virtual const std::vector<std::string>& ServerArgs() const {
    static const std::vector<std::string> none;
    return none;
  }

  void Login() {
    const tagLoginInfo info = LoginInfoOf(server_->port(), kUser, kPassword, 1);
    ASSERT_EQ(VPSDK_RET_SUCCESS, VPSDK_Login(handle_, &info, kTimeoutMs));
  }

  dsl::VirtualClock clock_;
  dsl::ScopedClock scope_{&clock_};
  std::unique_ptr<::cms_test::CmsStandIn> server_;
  int handle_ = 0;
};

}  // namespace VPSdk::test
