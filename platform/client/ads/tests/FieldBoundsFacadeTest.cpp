// The client interface's own requests at their fields' bounds: the PTZ and
// alarm-input functions write the caller's int into one-byte fields of
// their bodies, the lot-point query its length into a signed one. Through
// the facades, the server manager and the device-management module to the
// device stand-in that the central stand-in lists: a value the byte holds
// reaches the device as it stands; any other is answered kValueDoesNotFit
// at once and nothing is sent, never cut to another byte (a step of 300 as
// 44, preset 257 as preset 1, an enable of 256 as a disable).
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "platform/client/ads/tests/FieldBoundsFixture.h"
#include "platform/client/core/FieldFit.h"
#include "platform/client/core/VPSDKEntity.h"
#include "platform/client/core/VPSDKPtz.h"

namespace VPSdk::server_test {
namespace {

using W = Wire;
using K = Caller;

constexpr const char* kCamera = "dev1$1$0$1";
constexpr int kDeviceServerType = 4;

class FacadeBoundsTest : public FieldBoundsTest {
 protected:
  static void SetUpTestSuite() {
    FieldBoundsTest::SetUpTestSuite();
    RegisterPtzFacade();
  }

  // A facade call's answer: the code its sequence is answered with (none
  // when no answer came), or the call's own refusal.
  std::function<std::optional<int32_t>(int64_t)> Call(std::function<int32_t(int32_t)> call) {
    return [this, call](int64_t value) -> std::optional<int32_t> {
      const int32_t seq = call(static_cast<int32_t>(value));
      if (seq < 0) return seq;
      const std::optional<Event> answer =
          WaitEvent([seq](const Event& e) { return e.sequence == seq && e.kind == VPSDK_MSG_RESPONSE; });
      if (!answer) return std::nullopt;
      return answer->retVal;
    };
  }
};

TEST_F(FacadeBoundsTest, TheInterfacesByteFieldsTakeOnlyWhatTheyHold) {
  other_ = std::make_unique<::cms_test::CmsStandIn>(std::vector<std::string>{"--devices", "dev1:1/2"},
                                                    "tools/dms_server/dms_server.py");
  ASSERT_TRUE(other_->started());
  // The device servers are asked for at the login (else after a tree load).
  module_ = StartCentral(kFieldBoundsPassword, {{"dev1", 1, 1, 2}}, [&] {
    ASSERT_TRUE(server_->command("server " + std::to_string(kDeviceServerType) + " dms1 127.0.0.1:" +
                                 std::to_string(other_->port())));
    entity_->SetConfig(0, 0, 0, 1);
  });
  ASSERT_NE(nullptr, module_);
  auto* ptz = dynamic_cast<IVPSDKPtz*>(entity_->GetInterface(VPSDK_INTERFACE_PTZ));
  ASSERT_NE(nullptr, ptz);

  // The lot-point query's length goes into a signed field: past its largest
  // value it is refused, never read as a negative length.
  const size_t queries = server_->linesOf("cuQueryLogPoints").size();
  const auto ask = [&](uint32_t length) {
    return Call([ptz, length](int32_t) { return ptz->QueryLotPoints("abcdef", length); })(0);
  };
  EXPECT_EQ(kValueDoesNotFit, ask(uint32_t{1} << 31));
  std::optional<int32_t> answer = ask(3);
  ASSERT_TRUE(answer);
  EXPECT_NE(kValueDoesNotFit, *answer);
  ASSERT_TRUE(WaitJournalCount("cuQueryLogPoints", queries + 1)) << "only the query that fits";
  EXPECT_EQ("abc", Field("cuQueryLogPoints", queries, "body"));

  // From here on the device server's journal is the one judged.
  std::swap(server_, other_);
  // The device's server is known once the server manager has asked the
  // central and the device server has confirmed the client.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  do {
    answer = Call([ptz](int32_t) { return ptz->PtzDirection(1, kCamera, 1, 0, ""); })(0);
  } while (answer == VPSDK_RET_NO_DMS_MODULE && std::chrono::steady_clock::now() < deadline);
  ASSERT_EQ(std::optional<int32_t>(0), answer);

  FieldBound open = Bound("open (sent as stop = not open)",
                          Call([ptz](int32_t v) { return ptz->PtzOpenOper19(kCamera, v); }), "cuPtz", "stop", W::kU8,
                          K::kI32);
  open.held = [](int64_t v) -> std::optional<std::string> {
    if (v < 0 || v > UINT8_MAX) return std::nullopt;
    return std::to_string(v ^ 1);
  };
  FieldBound enable = Bound("enable", Call([ptz](int32_t v) { return ptz->SetAlarmInEnable(kCamera, v, 0); }),
                            "cuOption", "Status", W::kU8, K::kI32);
  enable.held = [](int64_t v) -> std::optional<std::string> {
    if (v < 0 || v > UINT8_MAX) return std::nullopt;
    return v != 0 ? "AlarmInEnable" : "AlarmInDisable";
  };
  ExpectFieldBounds({
      Bound("direction", Call([ptz](int32_t v) { return ptz->PtzDirection(v, kCamera, 1, 0, ""); }), "cuPtz",
            "direct", W::kU8, K::kI32),
      Bound("step", Call([ptz](int32_t v) { return ptz->PtzDirection(1, kCamera, v, 0, ""); }), "cuPtz", "stepX",
            W::kU8, K::kI32),
      Bound("stop", Call([ptz](int32_t v) { return ptz->PtzDirection(1, kCamera, 1, v, ""); }), "cuPtz", "stop",
            W::kU8, K::kI32),
      Bound("stepped direction", Call([ptz](int32_t v) { return ptz->PtzDirectionStep(v, kCamera, 1); }), "cuPtz",
            "direct", W::kU8, K::kI32),
      Bound("step of a stepped direction", Call([ptz](int32_t v) { return ptz->PtzDirectionStep(1, kCamera, v); }),
            "cuPtz", "stepY", W::kU8, K::kI32),
      Bound("step of direction 35", Call([ptz](int32_t v) { return ptz->PtzDirection35(kCamera, v, 0); }), "cuPtz",
            "stepX", W::kU8, K::kI32),
      Bound("lens step", Call([ptz](int32_t v) { return ptz->PtzCameraOperation(0, kCamera, v, 0, ""); }),
            "cuCameraOperation", "step", W::kU8, K::kI32),
      Bound("lens stop", Call([ptz](int32_t v) { return ptz->PtzCameraOperation(0, kCamera, 1, v, ""); }),
            "cuCameraOperation", "stop", W::kU8, K::kI32),
      open,
      Bound("preset", Call([ptz](int32_t v) { return ptz->PtzPrePointOper(1, kCamera, v, "p"); }), "cuPrePoint",
            "point", W::kU8, K::kI32),
      Bound("timed preset", Call([ptz](int32_t v) { return ptz->PtzTimePrePointOper(1, kCamera, v, "", "", "p"); }),
            "cuPrePoint", "point", W::kU8, K::kI32),
      Bound("preset of a time", Call([ptz](int32_t v) { return ptz->SetPrePointTime(kCamera, v, "p", "", ""); }),
            "cuPrePoint", "point", W::kU8, K::kI32),
      enable,
  });
}

}  // namespace
}  // namespace VPSdk::server_test
