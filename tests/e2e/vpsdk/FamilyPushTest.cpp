// Pushes of the further families end to end: what the central stand-in
// pushes (the interrogation rooms' case notices as coded function messages,
// a device's 3G data flow as a traffic message) reaches the callback of the
// interface that files the notice, through the real entity and central
// module, with what the push carried.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/client/core/VPSDKCmd.h"
#include "platform/client/core/VPSDKEntity.h"
#include "platform/client/core/bodies/ExtraBodies.h"
#include "platform/client/core/bodies/InterrogationBodies.h"
#include "platform/protocol/framework/Base64.h"
#include "tests/e2e/vpsdk/FacadeAnswers.h"
#include "tests/e2e/vpsdk/PeripheryStage.h"

namespace periphery {
namespace {

using VPSdk::VPSDKCBMessage;

constexpr const char* kFunTail = "&fromtype=0&totype=0&param1=0&param2=0&msg2=";

class FamilyPush : public Stage {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(StartCms());
    ASSERT_NO_FATAL_FAILURE(LogIn());
    client_ = VPSdk::LookupHandle(handle_);
    ASSERT_TRUE(client_);
    for (int32_t number : {VPSdk::VPSDK_INTERFACE_PRISON, VPSdk::VPSDK_INTERFACE_EXTRA_M}) {
      VPSdk::IVPSDKFuncBase* facade = client_->Entity()->GetInterface(number);
      ASSERT_TRUE(facade);
      ASSERT_EQ(0, facade->SetCallback(&FacadeAnswers::OnCallback, &heard_));
      facades_.push_back(facade);
    }
  }
  void TearDown() override {
    for (VPSdk::IVPSDKFuncBase* f : facades_) f->RemoveCallback(&FacadeAnswers::OnCallback, &heard_);
    Stage::TearDown();
  }

  bool PushTraffic(const std::string& body) {
    return cms_->command("pushb64 TrafficMsg " + cfl::base64Encode(body.data(), body.size()));
  }

  std::vector<VPSdk::IVPSDKFuncBase*> facades_;
  FacadeAnswers heard_;
};

TEST_F(FamilyPush, CaseNoticesReachTheInterrogationCallbackWithTheirText) {
  struct Row {
    int32_t code;
    const char* text;
  };
  const Row rows[] = {{VPSdk::VPSDK_CMD_CMS_BEGIN_CASE_NOTIFY, "案件-7"},
                      {VPSdk::VPSDK_CMD_CMS_END_CASE_NOTIFY, "案件-7-closed"},
                      {VPSdk::VPSDK_CMD_CMS_RELOAD_CASE_NOTIFY, ""}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.code);
    ASSERT_TRUE(cms_->command("push cuFunMessage code=" + std::to_string(row.code) + "&msg1=" + row.text + kFunTail));
    std::optional<FacadeAnswers::Heard> notice =
        heard_.NoticeWhere([&](const FacadeAnswers::Heard& h) { return h.type == row.code; });
    ASSERT_TRUE(notice) << "no notice";
    if (auto* text = dynamic_cast<VPSdk::CMSBeginCaseNotifyMsg*>(notice->body.get())) {
      EXPECT_EQ(row.text, text->m_caseText);
    } else {
      EXPECT_STREQ("", row.text) << "only the reload carries no text";
    }
  }
}

TEST_F(FamilyPush, ADevicesDataFlowReachesTheExtraCallbackAndOtherTrafficIsDropped) {
  ASSERT_TRUE(PushTraffic("type=200&count=3&data=gps"));
  // The payload arrives whole, "&" and "=" included; a count past the data
  // is held to the bytes there are.
  ASSERT_TRUE(PushTraffic("type=2&count=100&data=in=5&out=7"));
  std::optional<FacadeAnswers::Heard> notice = heard_.NoticeWhere(
      [](const FacadeAnswers::Heard& h) { return h.type == VPSdk::VPSDK_CMD_DEV3_G_FLOW_INFO; });
  ASSERT_TRUE(notice) << "no data-flow notice";
  auto* flow = dynamic_cast<VPSdk::Dev3GFlowInfoMsg*>(notice->body.get());
  ASSERT_TRUE(flow);
  EXPECT_EQ("in=5&out=7", std::string(flow->m_reply.block.c_str()));
  EXPECT_EQ(11, flow->m_reply.length) << "the bytes and their NUL";
  EXPECT_EQ(1u, heard_.NoticeCount(VPSdk::VPSDK_CMD_DEV3_G_FLOW_INFO)) << "the GPS kind is not handed on";
}

}  // namespace
}  // namespace periphery
