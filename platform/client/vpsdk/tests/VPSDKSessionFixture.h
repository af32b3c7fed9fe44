#pragma once
// The fixture of the function interface's session tests: the stand-in
// central management server on loopback, a fresh handle, the account as the
// application fills it, and the virtual clock every timer and time-out runs
// on. Shared by the session tests and the walk of every session a login
// brings up.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <random>
#include <sstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/client/ads/ADSClientMdl.h"
#include "platform/client/cms/CMSClientMdl.h"
#include "platform/client/cms/CMSDeviceTree.h"
#include "platform/client/cms/tests/CmsStandIn.h"
#include "platform/client/core/ServerMgrMdl.h"
#include "platform/client/core/VPSDKEntity.h"
#include "platform/client/dms/ListedServerMdl.h"
#include "platform/protocol/framework/Base64.h"
#include "platform/client/vpsdk/PDLLVpsdk_fun.h"
#include "platform/client/vpsdk/VPSDKInterface.h"
#include "platform/dsl/DClock.h"

namespace VPSdk::session_test {

inline constexpr auto kGuard = std::chrono::seconds(10);
inline constexpr int kTimeoutMs = 5000;
inline constexpr const char* kUser = "alice";
inline constexpr const char* kPassword = "s3cret-pw";

template <class Pred>
inline bool Eventually(Pred pred, std::chrono::milliseconds guard = kGuard) {
  const auto end = std::chrono::steady_clock::now() + guard;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

struct StatusSeen {
  std::mutex mutex;
  std::vector<int> statuses;
  std::vector<int> waits;  // what a waiting call answered inside the callback
  std::vector<int> snapshot() {
    std::lock_guard<std::mutex> lock(mutex);
    return statuses;
  }
};
inline void OnStatus(int handle, int status, void* user) {
  auto* seen = static_cast<StatusSeen*>(user);
  const tagLoginInfo none{};
  const int wait = VPSDK_Login(handle, &none, 0);  // would wait for this very thread
  std::lock_guard<std::mutex> lock(seen->mutex);
  seen->statuses.push_back(status);
  seen->waits.push_back(wait);
}
inline void OnIssue(int, VPSDKIssueInfo*, void*) {}

// The statuses reported, and whether the camera was in the client's tree
// when each was.
struct StatusAndTree {
  DGP::DGroupParser* tree = nullptr;  // the handle's main tree, which outlives the reports
  std::mutex mutex;
  std::vector<std::pair<int, bool>> seen;
  std::vector<std::pair<int, bool>> snapshot() {
    std::lock_guard<std::mutex> lock(mutex);
    return seen;
  }
};
inline void OnStatusWithTree(int, int status, void* user) {
  auto* s = static_cast<StatusAndTree*>(user);
  const bool camera = s->tree != nullptr && s->tree->IsNodeExist("1000001$1$0$1", false);
  std::lock_guard<std::mutex> lock(s->mutex);
  s->seen.emplace_back(status, camera);
}

// Logins the stand-in accepted (answered 200).
inline size_t AcceptedLogins(const ::cms_test::CmsStandIn& server) {
  size_t accepted = 0;
  for (const std::string& line : server.linesOf("cuLogin"))
    if (line.find("\"status\": 200") != std::string::npos) ++accepted;
  return accepted;
}
inline void OnTalkParam(int, int, int, int, int, int, void*) {}
inline void OnAlarm(int, const char*, int, const char*, const char*, const char*, const char*, const char*, int, int,
                    int, int64_t, const void*, int, const void*, int, void*) {}

class VPSDKSession : public ::testing::Test {
 protected:
  void TearDown() override {
    if (handle_ > 0) VPSDK_Destroy(handle_);
  }

  // The stand-in with args, and a fresh handle.
  void Start(std::vector<std::string> args = {}) {
    args.insert(args.end(), {"--user", kUser, "--password", kPassword});
    server_ = std::make_unique<::cms_test::CmsStandIn>(args);
    ASSERT_TRUE(server_->started());
    ASSERT_EQ(VPSDK_RET_SUCCESS, VPSDK_Create(kVPSDKClientType, &handle_));
  }

  // The account as the application fills it.
  tagLoginInfo Account(int32_t protocol = 2) const {
    tagLoginInfo info{};
    snprintf(info.szIp, sizeof info.szIp, "127.0.0.1");
    info.nPort = server_->port();
    snprintf(info.szUsername, sizeof info.szUsername, "%s", kUser);
    snprintf(info.szPassword, sizeof info.szPassword, "%s", kPassword);
    info.nProtocol = protocol;
    info.iType = 2;
    return info;
  }

  dsl::DRef<pdll::CPDLLMessageQueue> Queue() { return LookupHandle(handle_)->Queue(); }
  CMSClientMdl* Cms() { return dynamic_cast<CMSClientMdl*>(LookupHandle(handle_)->Entity()->GetCMSClientMdl()); }

  // Watches the connection reports with the tree, logs in and loads the tree.
  void LoginWithTheTree(const tagLoginInfo& info, StatusAndTree& seen) {
    seen.tree = ParserOf(LookupHandle(handle_)->Entity()->GetMainTree());
    ASSERT_EQ(0, Queue()->SetConnectStatusCallback(&OnStatusWithTree, &seen));
    ASSERT_EQ(VPSDK_RET_SUCCESS, VPSDK_Login(handle_, &info, kTimeoutMs));
    int xmlLength = 0;
    ASSERT_EQ(VPSDK_RET_SUCCESS, VPSDK_LoadGroupInfo(handle_, &xmlLength, kTimeoutMs));
  }

  // Moves the time past the reconnection's tick and waits until whatever
  // the tick started is over: a reconnection logged in by itself, or none.
  void PassTheReconnectionTick() {
    clock_.advance(CMSClientMdl::kReconnectPeriodMs);
    ASSERT_TRUE(Eventually([&] {
      const LoginState state = Cms()->GetLoginState();
      return state == LoginState::kLoggedOut || state == LoginState::kLoggedIn;
    })) << LoginStateName(Cms()->GetLoginState());
  }

  // Runs call on a thread; the time-out starts once it waits for its reply.
  int LoginThatTimesOut(std::function<void()> whileWaiting = {}) {
    std::atomic<int> got{-99};
    const tagLoginInfo info = Account();
    std::thread caller([&] { got = VPSDK_Login(handle_, &info, kTimeoutMs); });
    EXPECT_TRUE(Eventually([&] { return server_->linesOf("cuLogin").size() >= 1; }));
    EXPECT_TRUE(Eventually([&] { return Queue()->WaiterCount() == 1; }));
    if (whileWaiting) whileWaiting();
    // The waiter registers before it sleeps: move the time until it is out.
    for (int i = 0; i < 20 && got.load() == -99; ++i) {
      clock_.advance(kTimeoutMs);
      Eventually([&] { return got.load() != -99; }, std::chrono::milliseconds(200));
    }
    caller.join();
    return got.load();
  }

  dsl::VirtualClock clock_;
  dsl::ScopedClock scope_{&clock_};
  std::unique_ptr<::cms_test::CmsStandIn> server_;
  int handle_ = 0;
};

}  // namespace VPSdk::session_test
