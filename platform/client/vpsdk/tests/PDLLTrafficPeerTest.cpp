// The violation-alarm row of the traffic translation fed by what the alarm
// stand-in pushes, through the real alarm module: every value of the pushed
// alarm reaches the translated event in its own field. (The other traffic
// notices come from no module this client runs; their rows are tested on
// their bodies.) The module's timers run on the virtual clock; every wait
// has a time-out.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

#include "platform/client/ads/ADSClientMdl.h"
#include "platform/client/core/MsgCallbackModule.h"
#include "platform/client/core/VPSDKCmd.h"
#include "platform/client/dms/tests/ServerModuleFixture.h"
#include "platform/client/vpsdk/tests/TranslateSink.h"

namespace VPSdk::pdll {
namespace {

constexpr auto kTrafficGuard = std::chrono::seconds(10);

// The alarm as the platform pushes it, every field set.
struct Pushed {
  uint32_t type = 3, alarmTime = 1700000000, areaId = 5, areaType = 1, currentSpeed = 92, diffSpeed = 32,
           diffAlarmTime = 7, limitSpeed = 60, state = 2, channel = 4;
  std::string id = "V1", driverId = "D9", message = "overspeed", code = "C42", longitude = "121.5",
              latitude = "31.2", devName = "truck", alarmId = "P7";

  std::string Form() const {
    return "type=" + std::to_string(type) + "&alarmTime=" + std::to_string(alarmTime) + "&id=" + id +
           "&areaId=" + std::to_string(areaId) + "&areaType=" + std::to_string(areaType) + "&driverId=" + driverId +
           "&currentSpeed=" + std::to_string(currentSpeed) + "&message=" + message +
           "&diffSpeed=" + std::to_string(diffSpeed) + "&diffAlarmTime=" + std::to_string(diffAlarmTime) +
           "&limitSpeed=" + std::to_string(limitSpeed) + "&code=" + code + "&longitude=" + longitude +
           "&latidude=" + latitude + "&State=" + std::to_string(state) + "&chnId=" + std::to_string(channel) +
           "&devName=" + devName + "&AlarmID=" + alarmId;
  }
};

class TrafficFromThePlatform : public server_test::ServerModuleTest {
 protected:
  static void SetUpTestSuite() { RegisterADSClientModule(); }

  void StartLoggedIn() {
    ASSERT_NO_FATAL_FAILURE(StartStage("tools/ads_server/ads_server.py", {"--control"}, {{"dev1"}}));
    VPSDKModulePtr module = MakeStartedModule(VPSDK_MODULE_KIND_ADS);
    auto* ads = dynamic_cast<ADSClientMdl*>(module.get());
    ASSERT_NE(nullptr, ads);
    // Every delivery of the notice is translated as the client interface does.
    for (int32_t number = VPSDK_INTERFACE_GENERAL; number <= VPSDK_INTERFACE_IVSPC_STAT; ++number) {
      entity_->GetMsgCallbackModule()->AddCallbackInfo(number, &TrafficFromThePlatform::Translate, this);
    }
    TellServer(ads, 1, "ads1", {{"127.0.0.1", server_->port()}});
    ASSERT_TRUE(server_->waitFor([&] { return ads->IsLoggedIn("ads1"); }));
  }

  static int32_t Translate(int32_t, VPSDKCBMessage* body, void* user) {
    auto* self = static_cast<TrafficFromThePlatform*>(user);
    if (body == nullptr || body->m_cmd != VPSDK_CMD_ADS_PECCANCY_ALARM) return 0;
    std::lock_guard<std::mutex> lock(self->mutex_);
    TranslateMessage(*body, self->sink_);
    self->translated_.notify_all();
    return 0;
  }
  // The first translated event of the kind, waiting for it (null: none came).
  template <class E>
  E* WaitEvent() {
    std::unique_lock<std::mutex> lock(mutex_);
    translated_.wait_for(lock, kTrafficGuard, [&] { return !sink_.events.empty(); });
    return sink_.At<E>(0);
  }

  std::mutex mutex_;  // guards sink_
  std::condition_variable translated_;
  Sink sink_;
};

int64_t Joined(uint32_t low, uint32_t high) { return static_cast<int64_t>(high) << 32 | low; }

TEST_F(TrafficFromThePlatform, APushedViolationAlarmIsTranslatedWithEveryValueItCarried) {
  ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
  const Pushed p;
  ASSERT_TRUE(server_->command("push peccancyAlarm " + p.Form()));
  const auto* e = WaitEvent<PDLLPeccancyAlarmInfo>();
  ASSERT_NE(nullptr, e);
  EXPECT_EQ(Joined(p.areaId, p.areaType), e->m_llValues[0]);
  EXPECT_EQ(Joined(p.currentSpeed, p.limitSpeed), e->m_llValues[1]);
  EXPECT_EQ(p.driverId, e->m_szDriverId);
  EXPECT_EQ(p.id, e->m_szId);
  EXPECT_EQ(static_cast<int32_t>(p.type), e->m_nType);
  EXPECT_EQ(static_cast<int32_t>(p.alarmTime), e->m_nTime);
  EXPECT_EQ(p.message, e->m_szMessage);
  EXPECT_EQ(static_cast<int32_t>(p.diffSpeed), e->m_nDiffSpeed);
  EXPECT_EQ(static_cast<int32_t>(p.diffAlarmTime), e->m_nDiffTime);
  EXPECT_EQ(p.code, e->m_szCode);
  EXPECT_EQ(p.longitude, e->m_szLongitude);
  EXPECT_EQ(p.latitude, e->m_szLatitude);
  EXPECT_EQ(static_cast<int32_t>(p.state), e->m_nState);
  EXPECT_EQ(static_cast<int32_t>(p.channel), e->m_nChannel);
  EXPECT_EQ(p.devName, e->m_szDevName);
  EXPECT_EQ(p.alarmId, e->m_szAlarmId);
}

}  // namespace
}  // namespace VPSdk::pdll
