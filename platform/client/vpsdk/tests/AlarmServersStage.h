#pragma once
// The stage of the tests and the walk of several alarm servers through the
// function interface: the central stand-in (which lists the servers a test
// names), a device-management stand-in and three alarm stand-ins, each with
// its control pipe, a fresh handle and the virtual clock every wait of the
// client runs on. What an alarm server holds is read from its own record
// ("subscriptions"); what the client sent it from its journal.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/client/ads/ADSClientMdl.h"
#include "platform/client/cms/CMSClientMdl.h"
#include "platform/client/core/ServerMgrMdl.h"
#include "platform/client/core/VPSDKEntity.h"
#include "platform/client/dms/ListedServerMdl.h"
#include "platform/client/vpsdk/PDLLAlarmOutcome.h"
#include "platform/client/vpsdk/tests/AlarmWalkParts.h"
#include "platform/client/vpsdk/tests/VPSDKSessionFixture.h"

namespace VPSdk::alarm_test {

using namespace session_test;

inline constexpr const char* kCamera = "1000001$1$0$1";
inline constexpr int kAlarmServerType = 16;
inline constexpr int kDeviceServerType = 4;
inline constexpr size_t kMostAlarmServers = 3;
inline constexpr auto kStepGuard = std::chrono::seconds(10);

class AlarmServersStage : public VPSDKSession {
 protected:
  void SetUp() override {
    dms_ = std::make_unique<::cms_test::CmsStandIn>(std::vector<std::string>{"--control"},
                                                    "tools/dms_server/dms_server.py");
    ASSERT_TRUE(dms_->started());
    for (size_t i = 0; i < kMostAlarmServers; ++i) {
      auto ads = std::make_unique<::cms_test::CmsStandIn>(std::vector<std::string>{"--control"},
                                                          "tools/ads_server/ads_server.py");
      ASSERT_TRUE(ads->started());
      ads_.push_back(std::move(ads));
    }
    ASSERT_NO_FATAL_FAILURE(Start({"--control"}));
    VPSDK_Destroy(handle_);  // each test or seed makes its own
    handle_ = 0;
    ASSERT_TRUE(server_->command("server " + std::to_string(kDeviceServerType) + " dms1 127.0.0.1:" +
                                 std::to_string(dms_->port())));
  }

  static std::string AlarmId(size_t i) { return "ads" + std::to_string(i + 1); }
  ::cms_test::CmsStandIn& Ads(size_t i) { return *ads_.at(i); }

  // The central server lists the first n alarm servers (the next login's).
  void ListAlarmServers(size_t n) {
    listed_ = n;
    for (size_t i = 0; i < kMostAlarmServers; ++i) {
      std::string line = "server " + std::to_string(kAlarmServerType) + " " + AlarmId(i);
      if (i < n) line += " 127.0.0.1:" + std::to_string(ads_[i]->port());
      ASSERT_TRUE(server_->command(line));
    }
  }

  // The form's 登录 with the tree loaded, then the alarm servers that serve
  // have logged the client in (each holding its login's empty scheme).
  void LoginWithTheTree() {
    const tagLoginInfo info = Account();
    ASSERT_EQ(VPSDK_RET_SUCCESS, VPSDK_Login(handle_, &info, kTimeoutMs));
    int length = 0;
    ASSERT_EQ(VPSDK_RET_SUCCESS, VPSDK_LoadGroupInfo(handle_, &length, kTimeoutMs));
    ASSERT_TRUE(Eventually([&] { return AdsModules().size() == listed_; })) << "the alarm modules were made";
  }
  // Waits until the alarm server i's session is up (its login answered and
  // told to the client: the module serves).
  bool AlarmSessionUp(size_t i) {
    return Eventually([&] { return AlarmModuleServes(i) && ads_[i]->sessionsUp() == 1; }, kStepGuard);
  }
  bool AlarmModuleServes(size_t i) {
    for (const VPSDKModulePtr& m : AdsModules()) {
      auto* ads = dynamic_cast<ADSClientMdl*>(m.get());
      if (ads != nullptr && ads->IsLoggedIn(AlarmId(i))) return true;
    }
    return false;
  }
  // The alarm module of server i (null when none serves it).
  VPSDKModulePtr ModuleOf(size_t i) {
    for (const VPSDKModulePtr& m : AdsModules()) {
      auto* ads = dynamic_cast<ADSClientMdl*>(m.get());
      if (ads != nullptr && ads->IsLoggedIn(AlarmId(i))) return m;
    }
    return VPSDKModulePtr();
  }
  std::vector<VPSDKModulePtr> AdsModules() {
    auto client = LookupHandle(handle_);
    if (!client || !client->Entity()) return {};
    return client->Entity()->GetServerMgrMdl()->AdsModules();
  }

  // What the alarm server i's logged-in session holds, by its own record:
  // whether its scheme names the subscribed source.
  bool Holds(size_t i) {
    if (!ads_[i]->command("subscriptions")) return false;
    return ::cms_test::JournalField(ads_[i]->lastLineOfCommand("subscriptions"), "held").find(kAlarmSource) !=
           std::string::npos;
  }
  size_t Got(size_t i, const char* operation) { return ads_[i]->linesOf(operation).size(); }
  size_t Subscriptions(size_t i) { return Got(i, "SetAlarmEnable"); }
  size_t Cancellations(size_t i) { return Got(i, "NotifyAlarmSchemeChange"); }
  // Tells the alarm server i how it answers its next request of operation
  // (a fault action of the stand-ins: "status=403", "silent", "close" ...).
  bool AnswerNext(size_t i, const char* operation, const std::string& action) {
    return ads_[i]->command("fault " + std::string(operation) + "#" + std::to_string(Got(i, operation) + 1) + ":" +
                            action);
  }

  static tagAlarmSingleEnableInfo ScreenItem() { return AlarmScreenItem(); }
  // An hour of the camera's recordings, and a step of its PTZ.
  static VPSDKRecordQuery CameraHour() {
    VPSDKRecordQuery query{};
    snprintf(query.channelId, sizeof query.channelId, "%s", kCamera);
    query.rightFlag = 1;
    query.recordSource = 1;
    query.beginTime = 1700000000;
    query.endTime = 1700003600;
    return query;
  }
  static VPSDKPtzInfo CameraPtzStep() {
    VPSDKPtzInfo ptz{};
    snprintf(ptz.channelId, sizeof ptz.channelId, "%s", kCamera);
    ptz.command = 1;
    ptz.step = 4;
    return ptz;
  }
  int Subscribe() {
    tagAlarmSingleEnableInfo item = ScreenItem();
    const tagAlarmEnableInfo info{1, &item};
    return VPSDK_EnableAlarm(handle_, &info, kTimeoutMs);
  }
  int Cancel() { return VPSDK_DisableAlarm(handle_, kTimeoutMs); }

  // A call on a thread of its own: its result once returned, moving the
  // clock by the caller's time-out each time it has not (an answer that
  // never comes ends the wait); *moved: whether the clock had to move.
  int OnTheClock(const std::function<int()>& call, bool* moved = nullptr,
                 std::chrono::milliseconds patience = std::chrono::milliseconds(1500)) {
    std::atomic<int> got{-99};
    std::thread caller([&] { got = call(); });
    bool advanced = false;
    while (!Eventually([&] { return got.load() != -99; }, patience)) {
      clock_.advance(kTimeoutMs);
      advanced = true;
    }
    caller.join();
    if (moved != nullptr) *moved = advanced;
    return got.load();
  }
  // The alarm module of server i's reconnection tick (60 s).
  void PassTheAlarmTick() { clock_.advance(ListedServerMdl::kReconnectPeriodMs); }

  std::unique_ptr<::cms_test::CmsStandIn> dms_;
  std::vector<std::unique_ptr<::cms_test::CmsStandIn>> ads_;
  size_t listed_ = 0;
};

}  // namespace VPSdk::alarm_test
