#pragma once
// The stage of the client interface's periphery end to end: the stand-in
// central management server on loopback, optionally the device-management and
// alarm stand-ins listed in its server lists (as the platform lists its
// servers), a fresh handle, and a login followed by the device-tree load, as
// the application does. Real time on loopback; every wait has a time-out.
// The handle is destroyed and the stand-ins stopped after each test.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <json/json.h>

#include "platform/client/cms/tests/CmsStandIn.h"
#include "platform/client/core/VPSDKDefs.h"
#include "platform/client/core/VPSDKEntity.h"
#include "platform/client/core/VPSDKPtz.h"
#include "platform/client/vpsdk/PDLLVpsdk_fun.h"
#include "platform/client/vpsdk/tests/VPSDKStandInFixture.h"
#include "platform/client/vpsdk/VPSDKInterface.h"

namespace periphery {

constexpr int kTimeoutMs = 5000;
constexpr auto kGuard = std::chrono::seconds(20);
inline const char* const kUser = "alice";
inline const char* const kPassword = "s3cret-pw";
// Channels of the central stand-in's device tree (devices 1000001, 1000002, ...).
inline const char* const kCameraA = "1000001$1$0$1";
inline const char* const kCameraB = "1000002$1$0$1";
// A camera lock request (lock flag 3) answered by the camera's device server
// (any mode but 2, which the central server holds).
constexpr int32_t kLockFlag = 3;
constexpr int32_t kDeviceLock = 1;
// The server types of the platform's server lists.
constexpr int kDeviceServerType = 4;
constexpr int kAlarmServerType = 16;

// A field of the request's form in a journal line, or none when the request
// did not carry it (an empty value is a value): the line's own keys
// ("operation", "status") may share a form field's name.
inline std::optional<std::string> FormFieldOf(const std::string& line, const std::string& field) {
  Json::Value value;
  std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
  if (!reader->parse(line.data(), line.data() + line.size(), &value, nullptr)) return std::nullopt;
  const Json::Value& fields = value["fields"];
  if (!fields.isObject() || !fields.isMember(field) || !fields[field].isString()) return std::nullopt;
  return fields[field].asString();
}

// The field's value, "" when absent: for reading a value a test then uses.
// Comparisons go through FormFieldsAre, which tells absent from empty.
inline std::string FormField(const std::string& line, const std::string& field) {
  return FormFieldOf(line, field).value_or("");
}

// The value a row names for a field the request must not carry.
inline const std::string kNotCarried = "\x7f(not carried)";

// Whether the journal line's form carries each field as asked (a field asked
// as kNotCarried must be absent); each field that differs, or is missing,
// fails the test on its own.
inline bool FormFieldsAre(const std::string& line, const std::map<std::string, std::string>& fields) {
  bool all = true;
  for (const auto& [key, value] : fields) {
    const std::optional<std::string> got = FormFieldOf(line, key);
    if (value == kNotCarried) {
      EXPECT_FALSE(got) << "the platform got " << key << " = " << got.value_or("") << ", which it must not";
      all = all && !got;
      continue;
    }
    EXPECT_TRUE(got) << "the platform got no " << key;
    EXPECT_EQ(value, got.value_or("")) << "the platform got another " << key;
    all = all && got && value == *got;
  }
  return all;
}

// Polls pred every few milliseconds until it holds or kGuard has passed.
inline bool Eventually(const std::function<bool()>& pred) {
  const auto end = std::chrono::steady_clock::now() + kGuard;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

class Stage : public ::testing::Test {
 protected:
  void TearDown() override {
    if (handle_ > 0) {
      EXPECT_EQ(VPSDK_RET_SUCCESS, VPSDK_Destroy(handle_));
    }
  }

  // The central stand-in (with further arguments) and a fresh handle.
  void StartCms(const std::vector<std::string>& extra = {}) {
    std::vector<std::string> args = {"--user", kUser, "--password", kPassword};
    args.insert(args.end(), extra.begin(), extra.end());
    cms_ = std::make_unique<cms_test::CmsStandIn>(args);
    ASSERT_TRUE(cms_->started());
    ASSERT_EQ(VPSDK_RET_SUCCESS, VPSDK_Create(kVPSDKClientType, &handle_));
  }

  // The device-management and alarm stand-ins, listed by the central one as
  // "dms1" and "ads1". Call before LogIn: the lists are asked for after it.
  // adsArgs: further arguments of the alarm stand-in.
  void StartDeviceAndAlarmServers(const std::vector<std::string>& adsArgs = {}) {
    // It serves the devices the central stand-in's trees hold by default
    // (1000001 to 1000003, each with channel 1): a request for another
    // device or channel is refused as the real server refuses it.
    dms_ = std::make_unique<cms_test::CmsStandIn>(std::vector<std::string>{}, "tools/dms_server/dms_server.py");
    ASSERT_TRUE(dms_->started());
    ads_ = std::make_unique<cms_test::CmsStandIn>(adsArgs, "tools/ads_server/ads_server.py");
    ASSERT_TRUE(ads_->started());
    ASSERT_TRUE(cms_->command(ServerLine(kDeviceServerType, "dms1", dms_->port())));
    ASSERT_TRUE(cms_->command(ServerLine(kAlarmServerType, "ads1", ads_->port())));
  }

  // Logs in as the application does and loads the device tree.
  void LogIn() {
    const tagLoginInfo info = VPSdk::test::LoginInfoOf(cms_->port(), kUser, kPassword, 2);
    ASSERT_EQ(VPSDK_RET_SUCCESS, VPSDK_Login(handle_, &info, kTimeoutMs));
    int length = 0;
    ASSERT_EQ(VPSDK_RET_SUCCESS, VPSDK_LoadGroupInfo(handle_, &length, kTimeoutMs));
    ASSERT_GT(length, 0);
  }

  // Logs in and waits until the client has taken the device server's
  // confirmation and the alarm server's login answer: a request sent before
  // that is refused (no confirmed server), as the platform client does.
  void LogInEverywhere() {
    ASSERT_NO_FATAL_FAILURE(LogIn());
    // A lock request goes to the camera's device server, apart from the
    // movements the tests count.
    auto client = VPSdk::LookupHandle(handle_);
    ASSERT_TRUE(client);
    auto* ptz = dynamic_cast<VPSdk::IVPSDKPtz*>(client->Interface(VPSdk::VPSDK_INTERFACE_PTZ));
    ASSERT_NE(nullptr, ptz);
    int answer = -1;
    const bool confirmed = Eventually([&] {
      const int32_t seq = ptz->PtzLockCamera(kCameraA, kLockFlag, kDeviceLock);
      answer = seq < 0 ? VPSDK_RET_SEND_FAILED : client->Queue()->WaitForReply(kTimeoutMs, seq);
      return answer != VPSdk::VPSDK_RET_NO_DMS_MODULE;
    });
    ASSERT_TRUE(confirmed && answer == VPSDK_RET_SUCCESS) << "the device server's answer: " << answer;
    // Once logged in, the alarm client sends an empty scheme of its own.
    ASSERT_TRUE(ads_->waitFor([&] { return !ads_->linesOf("SetAlarmEnable").empty(); }, kGuard));
  }

  // The handle's client and its facade of the given interface number.
  template <class Facade>
  void OpenFacade(int32_t number, Facade** facade) {
    client_ = VPSdk::LookupHandle(handle_);
    ASSERT_TRUE(client_);
    *facade = dynamic_cast<Facade*>(client_->Entity()->GetInterface(number));
    ASSERT_TRUE(*facade);
  }

  static std::string ServerLine(int type, const std::string& id, uint16_t port) {
    return "server " + std::to_string(type) + " " + id + " 127.0.0.1:" + std::to_string(port);
  }

  std::unique_ptr<cms_test::CmsStandIn> cms_;
  std::unique_ptr<cms_test::CmsStandIn> dms_;
  std::unique_ptr<cms_test::CmsStandIn> ads_;
  int handle_ = 0;
  std::shared_ptr<VPSdk::CPDLLVpsdk> client_;
};

}  // namespace periphery
