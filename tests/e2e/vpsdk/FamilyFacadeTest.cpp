// The GB28181 and second extra family's facades end to end: each operation
// goes through the real entity, server manager, central and device modules
// to its peer (a device command to the device's management stand-in as an
// option command, the decoder's and the family's queries to the central
// stand-in), field by field as the caller gave it, and the caller hears the
// peer's answer with what the peer sent.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/client/core/VPSDKEntity.h"
#include "platform/client/core/VPSDKFamilies.h"
#include "platform/client/core/bodies/ExtraBodies.h"
#include "tests/e2e/vpsdk/FacadeAnswers.h"
#include "tests/e2e/vpsdk/PeripheryStage.h"

namespace periphery {
namespace {

using Fields = std::map<std::string, std::string>;

constexpr const char* kDevice = "1000002";     // a device of both stand-ins' trees
constexpr const char* kStranger = "1000009";   // a device the device server does not hold
constexpr const char* kSerial = "SN-77";
// The device server's refusal (400) of a GB28181 command, as the caller hears it.
constexpr int32_t kGbtRefused = 1001400;

class FamilyFacade : public Stage {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(StartCms());
    ASSERT_NO_FATAL_FAILURE(StartDeviceAndAlarmServers());
    ASSERT_NO_FATAL_FAILURE(LogInEverywhere());
    ASSERT_NO_FATAL_FAILURE(OpenFacade(VPSdk::VPSDK_INTERFACE_GBT28181, &gbt_));
    ASSERT_NO_FATAL_FAILURE(OpenFacade(VPSdk::VPSDK_INTERFACE_EXTRA_A, &extra_));
    ASSERT_EQ(0, gbt_->SetCallback(&FacadeAnswers::OnCallback, &answers_));
    ASSERT_EQ(0, extra_->SetCallback(&FacadeAnswers::OnCallback, &answers_));
  }
  void TearDown() override {
    if (gbt_) gbt_->RemoveCallback(&FacadeAnswers::OnCallback, &answers_);
    if (extra_) extra_->RemoveCallback(&FacadeAnswers::OnCallback, &answers_);
    Stage::TearDown();
  }

  VPSdk::IVPSDKGbt28181* gbt_ = nullptr;
  VPSdk::IVPSDKExtra_A* extra_ = nullptr;
  FacadeAnswers answers_;
};

TEST_F(FamilyFacade, EachGbtCommandReachesItsServerAsTheCallerGaveIt) {
  struct Row {
    const char* command;
    bool central;  // the decoder's commands go to the central server
    std::function<int32_t(VPSdk::IVPSDKGbt28181*)> call;
    Fields fields;
  };
  const Row rows[] = {
      {"AdjustTime", false, [](auto* g) { return g->AdjustTime(kDevice, "2026-12-15T08:00:00"); },
       {{"Time", "2026-12-15T08:00:00"}}},
      {"DeviceStatusInfo", false, [](auto* g) { return g->GetDeviceStatusInfo(kDevice, kSerial); }, {{"SN", kSerial}}},
      {"DeviceInfo", false, [](auto* g) { return g->GetDeviceInfo(kDevice, kSerial); }, {{"SN", kSerial}}},
      {"DeviceManuRecord", false, [](auto* g) { return g->StartManualRecord(kDevice, kSerial); }, {{"SN", kSerial}}},
      {"StopManuRecord", false, [](auto* g) { return g->StopManualRecord(kDevice, kSerial); }, {{"SN", kSerial}}},
      {"DeviceRecovery", false, [](auto* g) { return g->DeviceRecovery(kDevice, kSerial, 2, 1); },
       {{"SN", kSerial}, {"RecoveryType", "2"}, {"Channel", "1"}}},
      {"StopRecovery", false, [](auto* g) { return g->StopRecovery(kDevice, kSerial, 3, 1); },
       {{"SN", kSerial}, {"RecoveryType", "3"}, {"Channel", "1"}}},
      {"DeviceAlarmReset", false, [](auto* g) { return g->DeviceAlarmReset(kDevice, kSerial, 4, 1); },
       {{"SN", kSerial}, {"ResetType", "4"}, {"Channel", "1"}}},
      {"DeviceReboot", false, [](auto* g) { return g->DeviceReboot(kDevice, kSerial); }, {{"SN", kSerial}}},
      {"QueryDecoderStatus", true, [](auto* g) { return g->GetDecoderDeviceStatusInfo(kDevice); }, {}},
      {"QueryDecoderSysInfo", true, [](auto* g) { return g->GetDecoderDeviceInfo(kDevice); }, {}},
      {"ReStartDecoderDevice", true, [](auto* g) { return g->DecoderDeviceReboot(kDevice); }, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.command);
    cms_test::CmsStandIn& peer = row.central ? *cms_ : *dms_;
    const size_t before = peer.linesOf("cuOption").size();
    EXPECT_EQ(VPSDK_RET_SUCCESS, answers_.ResultOf(row.call(gbt_)));
    ASSERT_EQ(before + 1, peer.linesOf("cuOption").size());
    const std::string line = peer.linesOf("cuOption").back();
    // The central stand-in journals an option's parameters, not its name
    // (the decoder commands' names are the central module's own test's).
    if (!row.central) EXPECT_EQ(row.command, FormField(line, "command")) << line;
    EXPECT_EQ(kDevice, FormField(line, "DevId"));
    for (const auto& [key, value] : row.fields) EXPECT_EQ(value, FormField(line, key)) << key;
  }
  EXPECT_EQ(kGbtRefused, answers_.ResultOf(gbt_->DeviceReboot(kStranger, kSerial)))
      << "a device its server does not hold is refused by the server";
  EXPECT_EQ(-1, gbt_->AdjustTime(nullptr, "t")) << "no device, nothing posted";
}

TEST_F(FamilyFacade, TheFamilysQueriesKeepWhatThePlatformAnswered) {
  struct Row {
    const char* operation;
    std::function<int32_t(VPSdk::IVPSDKExtra_A*)> call;
    Fields fields;
    std::function<std::string(VPSdk::VPSDKCBMessage&)> kept;
    const char* holds;  // a part of the platform's answer the caller keeps
  };
  const Row rows[] = {
      {"cuGetOrgTree", [](auto* e) { return e->GetOrgTree("001", 1); },
       {{"code", "001"}, {"type", "13"}, {"subType", "1"}},
       [](VPSdk::VPSDKCBMessage& b) { return std::string(dynamic_cast<VPSdk::GetOrgTreeMsg&>(b).m_reply.c_str()); },
       "coding=\"001\""},
      {"CUGetAllDomainInfo", [](auto* e) { return e->GetAllDomainInfo(); }, {},
       [](VPSdk::VPSDKCBMessage& b) {
         return std::string(dynamic_cast<VPSdk::GetAllDomainInfoMsg&>(b).m_reply.c_str());
       },
       "south"},
      {"CU_GetNews", [](auto* e) { return e->GetNews(2); }, {{"_type", "2"}},
       [](VPSdk::VPSDKCBMessage& b) { return std::string(dynamic_cast<VPSdk::GetNewsMsg&>(b).m_reply.c_str()); },
       "drill at noon"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.operation);
    const int32_t seq = row.call(extra_);
    std::optional<FacadeAnswers::Heard> heard = answers_.AnswerOf(seq);
    ASSERT_TRUE(heard) << "no answer";
    EXPECT_EQ(VPSDK_RET_SUCCESS, heard->result);
    const std::string line = cms_->linesOf(row.operation).back();
    for (const auto& [key, value] : row.fields) EXPECT_EQ(value, FormField(line, key)) << key;
    const std::string kept = row.kept(*heard->body);
    EXPECT_NE(std::string::npos, kept.find(row.holds)) << kept;
  }
  EXPECT_EQ(-1, extra_->GetOrgTree(nullptr, 1));
}

}  // namespace
}  // namespace periphery
