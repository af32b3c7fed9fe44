// Pushes of the further families end to end: what the central stand-in
// pushes (the interrogation rooms' case notices as coded function messages,
// a device's 3G data flow as a traffic message, domain changes, changed
// relations and a recording's upload result) reaches the callback of the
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

// The rest of a coded function message after its msg1 text. It starts with "&" to end that text
// and closes with an empty msg2, so it has to be the last piece appended.
constexpr const char* kFunTail = "&fromtype=0&totype=0&param1=0&param2=0&msg2=";

// One collector is registered with three interfaces, so a notice lands in heard_ whichever of them
// files it, and the tests tell notices apart by their type.
class FamilyPush : public Stage {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(StartCms());
    ASSERT_NO_FATAL_FAILURE(LogIn());
    client_ = VPSdk::LookupHandle(handle_);
    ASSERT_TRUE(client_);
    for (int32_t number :
         {VPSdk::VPSDK_INTERFACE_PRISON, VPSdk::VPSDK_INTERFACE_EXTRA_M, VPSdk::VPSDK_INTERFACE_EXTRA_A}) {
      VPSdk::IVPSDKFuncBase* facade = client_->Entity()->GetInterface(number);
      ASSERT_TRUE(facade);
      ASSERT_EQ(0, facade->SetCallback(&FacadeAnswers::OnCallback, &heard_));
      // Remembered after SetCallback has succeeded, so TearDown takes off just the callbacks that
      // were registered, also when SetUp stops halfway.
      facades_.push_back(facade);
    }
  }
  void TearDown() override {
    // The registrations hold the address of heard_, so they come off before the stage goes down
    // and the fixture with its collector is destroyed.
    for (VPSdk::IVPSDKFuncBase* f : facades_) f->RemoveCallback(&FacadeAnswers::OnCallback, &heard_);
    Stage::TearDown();
  }

  // Base64 turns the body into one word without "&" or blanks, so its own separators cannot be
  // mixed up with those of the command line.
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
    // The text goes into the form unescaped, so a row's text must not contain "&". The code pushed
    // is also the type the notice is awaited by.
    ASSERT_TRUE(cms_->command("push cuFunMessage code=" + std::to_string(row.code) + "&msg1=" + row.text + kFunTail));
    std::optional<FacadeAnswers::Heard> notice =
        heard_.NoticeWhere([&](const FacadeAnswers::Heard& h) { return h.type == row.code; });
    ASSERT_TRUE(notice) << "no notice";
    // The cast decides which check applies. A body of this type must hold the pushed text; with
    // another body the row's text must be empty, so a begin or end notice with the wrong body
    // fails here.
    if (auto* text = dynamic_cast<VPSdk::CMSBeginCaseNotifyMsg*>(notice->body.get())) {
      EXPECT_EQ(row.text, text->m_caseText);
    } else {
      EXPECT_STREQ("", row.text) << "only the reload carries no text";
    }
  }
}

TEST_F(FamilyPush, ADevicesDataFlowReachesTheExtraCallbackAndOtherTrafficIsDropped) {
  // Sent ahead of the flow push, so that the count at the end is taken after a later message has
  // been heard and not right after one that should leave no trace.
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
  // "in=5&out=7" has 10 bytes and the NUL makes 11, while the push claimed a count of 100.
  EXPECT_EQ(11, flow->m_reply.length) << "the bytes and their NUL";
  EXPECT_EQ(1u, heard_.NoticeCount(VPSdk::VPSDK_CMD_DEV3_G_FLOW_INFO)) << "the GPS kind is not handed on";
}

TEST_F(FamilyPush, DomainRelationAndUploadNoticesReachTheExtraCallbacksWithWhatWasPushed) {
  auto heardOf = [&](int32_t type) {
    return heard_.NoticeWhere([&](const FacadeAnswers::Heard& h) { return h.type == type; });
  };
  ASSERT_TRUE(cms_->command(std::string("push cuFunMessage code=28&msg1=3,7,12") + kFunTail));
  std::optional<FacadeAnswers::Heard> notice = heardOf(VPSdk::VPSDK_CMD_NOTIFY_ALL_DOMAIN_INFO);
  ASSERT_TRUE(notice) << "no domain notice";
  auto* domains = dynamic_cast<VPSdk::NotifyAllDomainInfoMsg*>(notice->body.get());
  ASSERT_TRUE(domains);
  // No pushed field holds this value (param1 and param2 are both 0), so the client derives it; the
  // count of 3 is the number of ids in msg1.
  EXPECT_EQ(2, domains->m_changeType);
  EXPECT_EQ(3, domains->m_count);
  EXPECT_EQ((std::vector<int32_t>{3, 7, 12}), domains->m_domainIds);

  ASSERT_TRUE(cms_->command("push CU_NotifyRelation _flag=2&_userId=u-1,u-2&_domainId=9"));
  // Reusing notice may free the earlier body, so domains must not be read from here on.
  notice = heardOf(VPSdk::VPSDK_CMD_NOTIFY_RELATION);
  ASSERT_TRUE(notice) << "no relation notice";
  auto* relation = dynamic_cast<VPSdk::NotifyRelationMsg*>(notice->body.get());
  ASSERT_TRUE(relation);
  EXPECT_EQ(2, relation->m_changeType);
  // Fatal on a mismatch, because the two entries are read next. The pushed "u-1,u-2" is split at
  // the comma.
  ASSERT_EQ(2, relation->m_length);
  EXPECT_STREQ("u-1", relation->EntryAt(0));
  EXPECT_STREQ("u-2", relation->EntryAt(1));

  ASSERT_TRUE(cms_->command("push CFL_CU_TRAFFICMSG code=1&fromtype=0&totype=0&param1=1700000000&param2=1700000600"
                            "&param3=4&msg2=12&msg1=摄像头-3"));
  notice = heardOf(VPSdk::VPSDK_CMD_DEVICE_RECORD_UPLOAD_RESULT);
  ASSERT_TRUE(notice) << "no upload result";
  auto* upload = dynamic_cast<VPSdk::DeviceRecordUploadResultMsg*>(notice->body.get());
  ASSERT_TRUE(upload);
  EXPECT_STREQ("摄像头-3", upload->m_channelId.c_str());
  EXPECT_EQ(12, upload->m_value);
  EXPECT_EQ(1700000000, upload->m_startTime);
  EXPECT_EQ(1700000600, upload->m_endTime);
  // The first result is the pushed param3 and the second the pushed code, while m_value above
  // comes from msg2.
  EXPECT_EQ(4, upload->m_result1);
  EXPECT_EQ(1, upload->m_result2);
}

}  // namespace
}  // namespace periphery
