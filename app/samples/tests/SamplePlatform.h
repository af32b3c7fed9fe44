#pragma once
// The stand-in platform of the sample flow's tests: the central management
// stand-in on loopback (its server list names the device-management and
// alarm stand-ins when a test starts them) and a client handle in the
// store, logged in as the sample login does. Everything stops with the
// object; every wait has a time-out.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/liveview/ZUDezuVivozu.h"
#include "kit/foundation/RunLoop.h"
#include "platform/client/cms/tests/CmsStandIn.h"
#include "platform/client/core/VPSDKDefs.h"
#include "platform/client/vpsdk/VPSDKInterface.h"

namespace app::samples::test {

inline const char* const kUser = "alice";
inline const char* const kPassword = "s3cret-pw";
constexpr int kTimeoutMs = 5000;
constexpr int kProbePeriodMs = 20;

class SamplePlatform {
 public:
  struct Options {
    int devices = 3;
    bool dms = false;
    bool ads = false;
    std::vector<std::string> cmsArgs, dmsArgs, adsArgs;
  };
  explicit SamplePlatform(const Options& options) {
    std::string servers;
    if (options.dms) {
      std::vector<std::string> args = {"--control"};
      args.insert(args.end(), options.dmsArgs.begin(), options.dmsArgs.end());
      dms = std::make_unique<cms_test::CmsStandIn>(args, "tools/dms_server/dms_server.py");
      servers += R"("4": [{"Id": "dms1", "TcpListenInfo": "127.0.0.1:)" + std::to_string(dms->port()) + R"("}])";
    }
    if (options.ads) {
      std::vector<std::string> args = {"--control"};
      args.insert(args.end(), options.adsArgs.begin(), options.adsArgs.end());
      ads = std::make_unique<cms_test::CmsStandIn>(args, "tools/ads_server/ads_server.py");
      if (!servers.empty()) servers += ",";
      servers += R"("16": [{"Id": "ads1", "TcpListenInfo": "127.0.0.1:)" + std::to_string(ads->port()) + R"("}])";
    }
    char path[] = "/tmp/vt-samples-cms-XXXXXX";
    const int fd = mkstemp(path);
    if (fd >= 0) {
      script_ = path;
      const std::string text = "{\"servers\": {" + servers + "}}";
      if (write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) script_.clear();
      close(fd);
    }
    std::vector<std::string> args = {"--user",    kUser,   "--password", kPassword, "--devices",
                                     std::to_string(options.devices), "--script", script_, "--control"};
    args.insert(args.end(), options.cmsArgs.begin(), options.cmsArgs.end());
    cms = std::make_unique<cms_test::CmsStandIn>(args);
    auto& store = liveview::ZUDezuVivozu::sharedInstance();
    store.reset();
    VPSDK_Create(kVPSDKClientType, &store.nVPHandle_);
  }
  ~SamplePlatform() {
    auto& store = liveview::ZUDezuVivozu::sharedInstance();
    if (store.nVPHandle_ > 0) VPSDK_Destroy(store.nVPHandle_);
    store.reset();
    if (!script_.empty()) unlink(script_.c_str());
  }
  bool started() const {
    return cms && cms->started() && (!dms || dms->started()) && (!ads || ads->started()) &&
           liveview::ZUDezuVivozu::sharedInstance().nVPHandle_ > 0;
  }
  // The login record as the sample login fills it.
  tagLoginInfo loginInfo() const {
    tagLoginInfo info{};
    snprintf(info.szIp, sizeof info.szIp, "127.0.0.1");
    info.nPort = cms->port();
    snprintf(info.szUsername, sizeof info.szUsername, "%s", kUser);
    snprintf(info.szPassword, sizeof info.szPassword, "%s", kPassword);
    info.nProtocol = 2;
    info.iType = 2;
    return info;
  }
  int login() {
    const tagLoginInfo info = loginInfo();
    return VPSDK_Login(liveview::ZUDezuVivozu::sharedInstance().nVPHandle_, &info, kTimeoutMs);
  }
  // The login returns once the central server accepted it; the alarm
  // server's session connects and logs in afterwards, on its module's own
  // schedule. Waits until it has: the module's first act on an accepted
  // login, after it took the session as logged in, is to clear the server's
  // subscription with an empty scheme, so a request the module handles from
  // then on finds the session.
  // The device-management server's session is confirmed the same way, and
  // nothing the module does on a confirmation shows at the stand-in (with
  // no NVR online). A lens stop of the camera, which moves nothing, is asked
  // until the module takes it instead of answering that no server is
  // confirmed: it then reaches the stand-in as one cuCameraOperation. Needs
  // the tree loaded; false when the module answers anything else, or after
  // the time-out.
  bool waitForDeviceServer(const std::string& cameraId) const {
    VPSDKPtzInfo info{};
    if (cameraId.size() >= sizeof info.channelId) return false;
    cameraId.copy(info.channelId, cameraId.size());
    info.stop = 1;
    const int handle = liveview::ZUDezuVivozu::sharedInstance().nVPHandle_;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kTimeoutMs);
    for (;;) {
      const int result = VPSDK_PtzCameraOperation(handle, &info, kTimeoutMs);
      if (result != VPSdk::VPSDK_RET_NO_DMS_MODULE) return result == 0;
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(kProbePeriodMs));
    }
  }
  bool waitForAlarmServerLogin() const {
    return ads && ads->waitFor([this] { return !ads->linesOf("SetAlarmEnable").empty(); },
                               std::chrono::milliseconds(kTimeoutMs));
  }

  std::unique_ptr<cms_test::CmsStandIn> dms, ads, cms;

 private:
  std::string script_;
};

// Runs the main loop until done holds (real time, at most `limit`); looks
// again every few milliseconds, since another thread may make it hold
// without waking the loop. Once done has held it is not asked again: a
// condition that acts (a tap that reaches its button) acts once.
inline bool RunMainUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(15)) {
  bool held = false;
  const std::function<bool()> once = [&] { return held || (held = done()); };
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!once()) {
    if (std::chrono::steady_clock::now() > end) return false;
    kit::RunLoop::main().runUntil(once, std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace app::samples::test
