// The PTZ and alarm functions down to the message the client core posts: a
// handle whose entity has a CMS module that says it is logged in and whose
// device route ends in a recording module, which answers every request with
// the code the test chooses. The answer is the function's result; the
// posted body carries the caller's command, step and stop, the lens pair for
// a lens operation, the cancellation's scheme and notice type.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "platform/client/cms/CMSClientMdl.h"
#include "platform/client/core/VPSDKAlarm.h"
#include "platform/client/core/VPSDKEntity.h"
#include "platform/client/core/VPSDKPtz.h"
#include "platform/client/core/bodies/AlarmBodies.h"
#include "platform/client/core/bodies/PtzBodies.h"
#include "platform/client/core/tests/CoreTestSupport.h"
#include "platform/client/vpsdk/PDLLVpsdk_fun.h"
#include "platform/client/vpsdk/VPSDKInterface.h"

namespace {

using coretest::RecordingModule;

constexpr int kTimeoutMs = 5000;

// The module the device route ends in.
RecordingModule* g_device = nullptr;

template <class Facade>
class Routed : public Facade {
 public:
  using Facade::Facade;
  VPSdk::VPSDKModule* RouteTarget(VPSdk::FacadeRoute route) const override {
    return route == VPSdk::FacadeRoute::ServerMgr ? g_device : Facade::RouteTarget(route);
  }
};

template <class Facade>
void RegisterRouted(int32_t number) {
  VPSdk::RegisterFacadeMaker(number, [](VPSdk::VPSDKEntityImpl* e) { return std::make_unique<Routed<Facade>>(e); });
}

class VPSDKPtzPost : public ::testing::Test {
 protected:
  void SetUp() override {
    // One handle first, so the client's own modules are registered before
    // the test's replace them.
    int first = 0;
    ASSERT_EQ(VPSDK_RET_SUCCESS, VPSDK_Create(kVPSDKClientType, &first));
    VPSDK_Destroy(first);
    VPSdk::RegisterModuleMaker(VPSdk::VPSDK_MODULE_KIND_CMS, [](VPSdk::VPSDKEntityImpl* e, dsl::DNetEngine*, int32_t) {
      auto* cms = new coretest::FakeCmsClient(e);
      cms->loggedIn = true;
      return VPSdk::VPSDKModulePtr(cms);
    });
    RegisterRouted<VPSdk::VPSDKPtz>(VPSdk::VPSDK_INTERFACE_PTZ);
    RegisterRouted<VPSdk::VPSDKAlarm>(VPSdk::VPSDK_INTERFACE_ALARM);
    ASSERT_EQ(VPSDK_RET_SUCCESS, VPSDK_Create(kVPSDKClientType, &handle_));
    device_ = dsl::DRef<RecordingModule>(
        new RecordingModule(VPSdk::VPSDK_MODULE_KIND_DMS, VPSdk::LookupHandle(handle_)->Entity()));
    device_->keepMessages = true;
    ASSERT_EQ(0, device_->Start());
    g_device = device_.get();
  }
  void TearDown() override {
    // The device module runs on the entity's timers: it stops first.
    if (device_) device_->Stop();
    g_device = nullptr;
    if (handle_ > 0) VPSDK_Destroy(handle_);
    // The client's own makers back for the tests that follow.
    VPSdk::RegisterPtzFacade();
    VPSdk::RegisterAlarmFacade();
    VPSdk::RegisterCMSClientModule();
  }

  VPSDKPtzInfo Info(int32_t command) const {
    VPSDKPtzInfo info{};
    snprintf(info.channelId, sizeof info.channelId, "1000001$1$0$1");
    info.command = command;
    info.step = 300;
    info.stop = 1;
    return info;
  }

  template <class Body>
  const Body& Last() {
    const auto kept = device_->kept();
    EXPECT_FALSE(kept.empty());
    static Body none;
    if (kept.empty()) return none;
    auto* body = dynamic_cast<Body*>(kept.back()->GetInnerMsg());
    EXPECT_NE(nullptr, body);
    return body ? *body : none;
  }

  int handle_ = 0;
  dsl::DRef<RecordingModule> device_;
};

TEST_F(VPSDKPtzPost, TheDevicesAnswerIsTheResult) {
  for (int32_t answer : {1001524, 7, -1}) {
    SCOPED_TRACE(answer);
    device_->requestAnswer = answer;
    const VPSDKPtzInfo info = Info(4);
    EXPECT_EQ(answer < 0 ? VPSDK_RET_SEND_FAILED : answer, VPSDK_PtzDirection(handle_, &info, kTimeoutMs));
  }
}

TEST_F(VPSDKPtzPost, DirectionAndLensOperationsCarryTheirBytes) {
  device_->requestAnswer = 1001524;  // any answer ends the wait
  const VPSDKPtzInfo direction = Info(4);
  VPSDK_PtzDirection(handle_, &direction, kTimeoutMs);
  {
    const auto& b = Last<VPSdk::PtzDirectionMsg>();
    EXPECT_EQ(4, b.m_direct);
    EXPECT_EQ(300 & 0xFF, b.m_step) << "one byte of the step";
    EXPECT_EQ(1, b.m_stop);
    EXPECT_STREQ("1000001$1$0$1", b.m_channelId);
  }
  struct Case {
    int32_t command;
    int operation;
    int sign;
  };
  const Case cases[] = {{0, 1, 1}, {2, 3, 1}, {3, 1, 2}, {4, 2, 2}, {5, 3, 2}, {6, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    const VPSDKPtzInfo lens = Info(c.command);
    VPSDK_PtzCameraOperation(handle_, &lens, kTimeoutMs);
    const auto& b = Last<VPSdk::PtzCameraOperationMsg>();
    EXPECT_EQ(c.operation, b.m_operation);
    EXPECT_EQ(c.sign, b.m_operationType);
  }
}

size_t Occurrences(const std::string& text, const std::string& piece) {
  size_t n = 0;
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
  return n;
}

TEST_F(VPSDKPtzPost, EachSubscriptionSendsTheWholeSchemeWithOneMorePeriod) {
  device_->requestAnswer = 1001000;
  const tagAlarmEnableInfo none{0, nullptr};
  EXPECT_EQ(1001000, VPSDK_EnableAlarm(handle_, &none, kTimeoutMs));
  std::string first = Last<VPSdk::SetAlarmEnableMsg>().m_alarmXml.c_str();
  EXPECT_EQ(1u, Occurrences(first, "<AlarmPeriod")) << first;
  EXPECT_EQ(0u, Occurrences(first, "<AlarmEnable")) << first;
  EXPECT_NE(std::string::npos, first.find("23:59:59")) << first;

  tagAlarmSingleEnableInfo items[2] = {};
  snprintf(items[0].szSourceId, sizeof items[0].szSourceId, "dev1");
  items[0].nChannel = -1;
  items[0].nInput = -1;
  items[0].nAlarmType = 5;
  snprintf(items[1].szSourceId, sizeof items[1].szSourceId, "dev1");
  items[1].nChannel = 3;
  items[1].nInput = 2;
  items[1].nAlarmType = 6;
  const tagAlarmEnableInfo two{2, items};
  EXPECT_EQ(1001000, VPSDK_EnableAlarm(handle_, &two, kTimeoutMs));
  std::string second = Last<VPSdk::SetAlarmEnableMsg>().m_alarmXml.c_str();
  EXPECT_EQ(2u, Occurrences(second, "<AlarmPeriod")) << "the failed first call's period goes again";
  EXPECT_EQ(2u, Occurrences(second, "<AlarmEnable")) << "one rule per item, same source or not";
  EXPECT_EQ(1u, Occurrences(second, "<Channel num=\"3\"")) << second;
  EXPECT_EQ(1u, Occurrences(second, "<Input num=\"2\"")) << second;
  EXPECT_EQ(1u, Occurrences(second, "<Channel ")) << "an item without numbers has none";

  // A cancellation forgets the scheme: the next subscription starts anew.
  VPSDK_DisableAlarm(handle_, kTimeoutMs);
  EXPECT_EQ(1001000, VPSDK_EnableAlarm(handle_, &none, kTimeoutMs));
  EXPECT_EQ(1u, Occurrences(Last<VPSdk::SetAlarmEnableMsg>().m_alarmXml.c_str(), "<AlarmPeriod"));
  EXPECT_EQ(VPSDK_RET_INVALID_PARAM, VPSDK_EnableAlarm(handle_, nullptr, kTimeoutMs));
}

TEST_F(VPSDKPtzPost, ACancellationIsPostedEvenWithoutASubscription) {
  device_->requestAnswer = 1001000;
  EXPECT_EQ(1001000, VPSDK_DisableAlarm(handle_, kTimeoutMs));
  const auto& b = Last<VPSdk::NotifySchemeInvalidateMsg>();
  EXPECT_EQ(0, b.m_schemeId);
  EXPECT_EQ(7, b.m_notifyType);
  EXPECT_EQ(VPSDK_RET_INVALID_HANDLE, VPSDK_DisableAlarm(handle_ + 1000, kTimeoutMs));
}

}  // namespace
