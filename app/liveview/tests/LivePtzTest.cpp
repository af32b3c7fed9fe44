// The preview manager's camera commands against the stand-in platform on
// loopback: a client logged in to the central management stand-in, whose
// server list names the device-management stand-in; each command reaches
// that server as one "cuPtz" or "cuCameraOperation" request with the
// manager's command, step and stop flag, in the order they were sent, and
// the server's refusal comes back as the result.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/liveview/LivePlay.h"
#include "app/liveview/ZUDezuVivozu.h"
#include "platform/client/cms/tests/CmsStandIn.h"
#include "platform/client/vpsdk/VPSDKInterface.h"

namespace app::liveview {
namespace {

constexpr int kTimeoutMs = 5000;
const char* const kUser = "alice";
const char* const kPassword = "s3cret-pw";
// The first channel of the stand-in's first device.
const char* const kCamera = "1000001$1$0$1";

class LivePtzTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dms_ = std::make_unique<cms_test::CmsStandIn>(std::vector<std::string>{"--control"},
                                                  "tools/dms_server/dms_server.py");
    ASSERT_TRUE(dms_->started());
    char path[] = "/tmp/vt-ptz-cms-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    script_ = path;
    const std::string script = R"({"servers": {"4": [{"Id": "dms1", "TcpListenInfo": "127.0.0.1:)" +
                               std::to_string(dms_->port()) + R"("}]}})";
    ASSERT_EQ(static_cast<ssize_t>(script.size()), write(fd, script.data(), script.size()));
    close(fd);
    cms_ = std::make_unique<cms_test::CmsStandIn>(
        std::vector<std::string>{"--user", kUser, "--password", kPassword, "--script", script_});
    ASSERT_TRUE(cms_->started());

    auto& store = ZUDezuVivozu::sharedInstance();
    store.reset();
    ASSERT_EQ(VPSDK_RET_SUCCESS, VPSDK_Create(kVPSDKClientType, &store.nVPHandle_));
    tagLoginInfo info{};
    snprintf(info.szIp, sizeof info.szIp, "127.0.0.1");
    info.nPort = cms_->port();
    snprintf(info.szUsername, sizeof info.szUsername, "%s", kUser);
    snprintf(info.szPassword, sizeof info.szPassword, "%s", kPassword);
    info.nProtocol = 2;
    info.iType = 2;
    ASSERT_EQ(VPSDK_RET_SUCCESS, VPSDK_Login(store.nVPHandle_, &info, kTimeoutMs));
    int xmlLength = 0;
    ASSERT_EQ(VPSDK_RET_SUCCESS, VPSDK_LoadGroupInfo(store.nVPHandle_, &xmlLength, kTimeoutMs));
    store.channelID = kCamera;
    // The client confirms itself at the device server after the login.
    ASSERT_TRUE(dms_->waitFor([&] { return !dms_->linesOf("cuConnectToDMS").empty(); }));
  }
  void TearDown() override {
    auto& store = ZUDezuVivozu::sharedInstance();
    if (store.nVPHandle_ > 0) VPSDK_Destroy(store.nVPHandle_);
    store.reset();
    if (!script_.empty()) unlink(script_.c_str());
  }
  // The stand-in journals the client's confirmation before the client has read
  // its answer; until then a command finds no session and answers 19 without
  // sending anything, so the first command is asked again until it does.
  int firstAnswer(const std::function<int()>& command) const {
    int answer = 19;
    dms_->waitFor([&] { return (answer = command()) != 19; });
    return answer;
  }
  std::string field(const char* operation, size_t index, const char* name) const {
    const auto lines = dms_->linesOf(operation);
    return index < lines.size() ? cms_test::JournalField(lines[index], name) : "";
  }

  std::unique_ptr<cms_test::CmsStandIn> dms_, cms_;
  std::string script_;
};

TEST_F(LivePtzTest, PressThenReleaseReachTheDeviceServerInOrder) {
  auto& preview = PreviewManager::sharedInstance();
  ASSERT_EQ(0, firstAnswer([&] { return preview.ptzDirection(4, 5, false); }));
  ASSERT_EQ(0, preview.ptzDirection(4, 5, true));
  ASSERT_TRUE(dms_->waitFor([&] { return dms_->linesOf("cuPtz").size() == 2; }));
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ("4", field("cuPtz", i, "direct"));
    EXPECT_EQ("5", field("cuPtz", i, "stepX"));
    EXPECT_EQ("1000001", field("cuPtz", i, "id"));
    EXPECT_EQ(i == 0 ? "0" : "1", field("cuPtz", i, "stop")) << "the press first, then the release";
  }

  // Lens operation 2 is the first sign of the platform's focus pair.
  ASSERT_EQ(0, preview.ptzCamara(2, 5, false));
  ASSERT_EQ(0, preview.ptzCamara(2, 5, true));
  ASSERT_TRUE(dms_->waitFor([&] { return dms_->linesOf("cuCameraOperation").size() == 2; }));
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ("1", field("cuCameraOperation", i, "type"));
    EXPECT_EQ("5", field("cuCameraOperation", i, "step"));
    EXPECT_EQ(i == 0 ? "0" : "1", field("cuCameraOperation", i, "stop"));
  }
}

TEST_F(LivePtzTest, ARefusalIsTheResultAndAnIdTooLongSendsNothing) {
  ASSERT_TRUE(dms_->command("lock bob 3"));
  EXPECT_EQ(1001524, firstAnswer([] { return PreviewManager::sharedInstance().ptzDirection(1, 5, false); }));
  ASSERT_TRUE(dms_->command("unlock"));

  // An id the record cannot hold whole would steer whichever camera its
  // first 63 bytes name.
  ZUDezuVivozu::sharedInstance().channelID = std::string(64, '1');
  EXPECT_EQ(VPSDK_RET_INVALID_PARAM, PreviewManager::sharedInstance().ptzCamara(0, 5, false));
  EXPECT_EQ(1u, dms_->linesOf("cuPtz").size());
  EXPECT_TRUE(dms_->linesOf("cuCameraOperation").empty());
}

}  // namespace
}  // namespace app::liveview
