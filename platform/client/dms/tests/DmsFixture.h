#pragma once
// The device-management module's stage: the stand-in device-management
// server, an entity whose tree holds dev1 (two encoder channels, three alarm
// inputs) and the online NVR nvr1, and a module made by its maker.
#include <functional>
#include <string>
#include <vector>

#include "platform/client/core/VPSDKCmd.h"
#include "platform/client/core/bodies/PtzBodies.h"
#include "platform/client/dms/DMSClientMdl.h"
#include "platform/client/dms/tests/ServerModuleFixture.h"

namespace VPSdk::server_test {

inline constexpr const char* kDmsScript = "tools/dms_server/dms_server.py";
inline const std::vector<TreeDevice> kDevices = {{"dev1", 1, 1, 2, 3}, {"nvr1", 6, 1, 4, 0}};
// What the device server serves besides the tree's channels: the channels
// and devices the tests name by id (a camera id's channel 12, alarm
// channels 3 and 4, channel 0 as the GB28181 commands name the device
// itself, the HD and GB28181 devices).
inline const char* const kServedDevices = "dev1:0/1/2/3/4/12 nvr1:1/2/3/4 hd1:1 hd2:1 gb1:1";

class DMSClientTest : public ServerModuleTest {
 protected:
  static void SetUpTestSuite() { RegisterDMSClientModule(); }

  // The stand-in, the entity and a DMS module told the stand-in as "dms1".
  void StartConfirmed(const std::vector<std::string>& args = {}) {
    std::vector<std::string> all = {"--devices", kServedDevices};
    all.insert(all.end(), args.begin(), args.end());
    ASSERT_NO_FATAL_FAILURE(StartStage(kDmsScript, all, kDevices));
    module_ = MakeStartedModule(VPSDK_MODULE_KIND_DMS);
    dms_ = dynamic_cast<DMSClientMdl*>(module_.get());
    ASSERT_NE(nullptr, dms_);
    TellServer(dms_, 1, "dms1", {{"127.0.0.1", server_->port()}});
    ASSERT_TRUE(server_->waitFor([&] { return dms_->IsConfirmed("dms1"); }));
  }

  // Posts a PTZ request for the channel to server dms1 and waits for its answer.
  template <class Body>
  VPSDKMessagePtr Ask(int32_t type, const char* channelId, const std::function<void(Body&)>& fill,
                      const char* serverId = "dms1") {
    Body* body = nullptr;
    const int32_t seq = static_cast<int32_t>(entity_->NextSequence());
    VPSDKMessagePtr msg = cms_test::Request<Body>(type, seq, &body);
    BoundedCopy(body->m_channelId, channelId);
    BoundedCopy(body->m_serverId, serverId);
    fill(*body);
    EXPECT_EQ(0, msg->Post(dms_, recorder_.get(), 0));
    return recorder_->WaitAnswer(seq);
  }

  VPSDKMessagePtr Direction(uint8_t direct, uint8_t step, const char* serverId = "dms1") {
    return Ask<PtzDirectionMsg>(VPSDK_CMD_PTZ_DIRECTION, "dev1$1$0$1", [&](PtzDirectionMsg& b) {
      b.m_direct = direct;
      b.m_step = step;
    }, serverId);
  }

  // Asks the stand-in for its client count until it is 1 (a closed
  // connection reaches the server a moment after the close).
  bool OneClientLeft() {
    return server_->waitFor([&] {
      return server_->command("clients") && JournalField(server_->linesOf("").back(), "clients") == "1";
    });
  }

  VPSDKModulePtr module_;
  DMSClientMdl* dms_ = nullptr;
};

}  // namespace VPSdk::server_test
