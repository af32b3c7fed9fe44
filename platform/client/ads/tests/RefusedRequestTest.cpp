// A refusal is never told as success: every request the alarm module sends
// on (its own list of routes, so a route added later cannot be left out) is
// refused by the stand-in with each status the stand-ins refuse with (400,
// 401, 403 and 500, none of which the module has a row for), and its caller
// hears a refusal — the operation's own refusal code where it has one, else
// the module's refusal base plus the status — never 0.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>

#include "platform/client/ads/ADSClientMdl.h"
#include "platform/client/ads/XMLAlarmParser.h"
#include "platform/client/core/VPSDKCmd.h"
#include "platform/client/core/bodies/AlarmBodies.h"
#include "platform/client/core/bodies/GeneralBodies.h"
#include "platform/client/core/bodies/InterrogationBodies.h"
#include "platform/client/dms/LoginServerMdl.h"
#include "platform/client/dms/tests/ServerModuleFixture.h"

namespace VPSdk::server_test {
namespace {

// The refusals the stand-ins give: a request they cannot read, a client not
// logged in, a forbidden request and a server fault.
constexpr int32_t kStatuses[] = {400, 401, 403, 500};

// How one request type is asked and what its refusal (by status) is answered with.
struct Route {
  const char* operation;  // what the stand-in journals
  std::function<void(VPSDKCBMessage&)> fill;
  std::function<int32_t(int32_t)> refusal;
};

// An operation's own refusal code, whatever the status.
std::function<int32_t(int32_t)> Code(int32_t code) {
  return [code](int32_t) { return code; };
}

template <class Body>
std::function<void(VPSDKCBMessage&)> Filling(std::function<void(Body&)> fill) {
  return [fill](VPSDKCBMessage& b) { fill(static_cast<Body&>(b)); };
}

void Condition(AlarmQueryCondition& c) {
  BoundedCopy(c.cameraId, "dev1$1$0$1");
  c.alarmType = 5;
  c.alarmLevel = 1;
}

std::map<int32_t, Route> Routes() {
  const auto none = [](VPSDKCBMessage&) {};
  const auto base = [](int32_t status) { return ADSClientMdl::kRefusedBase + status; };
  return {
      {VPSDK_CMD_SET_ALARM_ENABLE, {"SetAlarmEnable", Filling<SetAlarmEnableMsg>([](auto& b) {
         AlarmScheme empty;
         char buffer[128];
         size_t length = 0;
         XMLAlarmParser(&empty).SaveToBuffer(buffer, sizeof buffer, &length, kAlarmSectionAll);
         b.m_alarmXml.Assign(buffer, static_cast<int32_t>(length));
         b.m_alarmXmlLength = static_cast<int32_t>(length);
       }), base}},
      {VPSDK_CMD_QUERY_ALARM_COUNT,
       {"cuQueryAlarmCount", Filling<QueryAlarmCountMsg>([](auto& b) { Condition(b.m_condition); }),
        Code(ADSClientMdl::kQueryRefused)}},
      {VPSDK_CMD_QUERY_ALARM,
       {"cuQueryAlarm", Filling<QueryAlarmMsg>([](auto& b) { Condition(b.m_condition); }),
        Code(ADSClientMdl::kQueryRefused)}},
      {VPSDK_CMD_TODAY_VIDEO_ALARM, {"CU_QueryAllAlarm", none, Code(ADSClientMdl::kQueryRefused)}},
      {VPSDK_CMD_VIDEO_ALARM_COUNT, {"CU_QueryAllAlarmCount", none, Code(ADSClientMdl::kQueryRefused)}},
      {VPSDK_CMD_TODAY_VIDEO_ALARM_MSG_NEW, {"CU_QueryAllAlarm", none, Code(ADSClientMdl::kQueryRefused)}},
      {VPSDK_CMD_ADS_TRANSFER_ALARM, {"cuTransferAlarm", Filling<ADSTransferAlarmMsg>([](auto& b) {
         BoundedCopy(b.m_cameraId, "dev1$1$0$2");
         BoundedCopy(b.m_alarmId, "A1");
       }), Code(ADSClientMdl::kTransferRefused)}},
      {VPSDK_CMD_QUERY_ZH_ALARM, {"cuOption", none, base}},
      {VPSDK_CMD_ALARM_PIC_PATH, {"cuOption", Filling<AlarmPicPathMsg>([](auto& b) {
         BoundedCopy(b.m_alarmId, "A1");
         BoundedCopy(b.m_picPath, "/pics/a1.jpg");
       }), base}},
      {VPSDK_CMD_SET_ALARM_ACCEPT_CAPACITY, {"cuOption", none, base}},
      {VPSDK_CMD_NOTIFY_SCHEME_INVALIDATE, {"NotifyAlarmSchemeChange", Filling<NotifySchemeInvalidateMsg>([](auto& b) {
         b.m_schemeId = 5;
         b.m_notifyType = 7;
       }), base}},
      {VPSDK_CMD_CONFIRM_ALARM, {"cuAlarmUpdate", Filling<ConfirmAlarmMsg>([](auto& b) {
         BoundedCopy(b.m_confirmData->deviceId, "dev1");
       }), Code(ADSClientMdl::kUpdateRefused)}},
      {VPSDK_CMD_REQUEST_ALARM, {"CU_ClientAlarm", Filling<RequestAlarmMsg>([](auto& b) {
         BoundedCopy(b.m_deviceId, "dev1");
         b.m_channelNo = 1;
       }), base}},
      {VPSDK_CMD_QUERY_DOOR_IN_AND_OUT, {"QueryDoorInAndOut", none, base}},
      {VPSDK_CMD_CLIENT_ALARM_TO_SERVER, {"CU_ClientAlarm", Filling<ClientAlarmToServerMsg>([](auto& b) {
         BoundedCopy(b.m_channelId, "dev1$1$0$2");
       }), base}},
      {VPSDK_CMD_QUERY_ALL_USER_EXT_INFO, {"allUserExtInfo", none, base}},
      {VPSDK_CMD_SEND_APP_ALARM, {"AppAlarm", Filling<SendAppAlarmMsg>([](auto& b) {
         std::strcpy(b.m_appAlarmText.get(), R"({"alarm": "door"})");
       }), base}},
  };
}

class RefusedRequestTest : public ServerModuleTest {
 protected:
  static void SetUpTestSuite() { RegisterADSClientModule(); }
};

TEST_F(RefusedRequestTest, EveryAlarmRequestTheServerRefusesIsAnsweredAsARefusal) {
  VPSDKModule* module =
      StartListed("tools/ads_server/ads_server.py", {"--control"}, {{"dev1", 1, 1, 2, 2}}, VPSDK_MODULE_KIND_ADS,
                  [](VPSDKModule* m) { return static_cast<LoginServerMdl*>(m)->IsLoggedIn("srv1"); });
  ASSERT_NE(nullptr, module) << "the stage came up";
  const std::map<int32_t, Route> routes = Routes();
  for (const int32_t status : kStatuses) {
    ASSERT_TRUE(server_->command("fault *:status=" + std::to_string(status)));
    for (const int32_t type : ADSClientMdl::ServedRequestTypes()) {
      SCOPED_TRACE("request type " + std::to_string(type) + ", status " + std::to_string(status));
      const auto route = routes.find(type);
      if (route == routes.end()) {
        ADD_FAILURE() << "request type " << type << " has no row: how is its refusal answered?";
        continue;
      }
      const size_t before = server_->linesOf(route->second.operation).size();
      const VPSDKMessagePtr answer = AskModule(module, type, route->second.fill);
      ASSERT_TRUE(answer) << "not answered without the clock moving";
      EXPECT_EQ(before + 1, server_->linesOf(route->second.operation).size()) << "the request reached the stand-in";
      EXPECT_EQ(route->second.refusal(status), answer->GetInnerMsg()->m_retVal);
    }
  }
}

}  // namespace
}  // namespace VPSdk::server_test
