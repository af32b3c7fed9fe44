// A launch while the API cannot be reached: the home tab shows why (the
// network is gone, or the server does not answer) with a "刷新" that loads the
// demo stores once the API stand-in accepts connections again.
#include <gtest/gtest.h>

#include "app/discovery/VTHomeViewController.h"
#include "app/foundation/Common.h"
#include "kit/ui/ProgressOverlay.h"
#include "tests/e2e/app/AppStage.h"

namespace e2e {
namespace {

using S = kit::net::ReachabilityStatus;

const std::string kStoreListPath = "/dubboServiceConsumer/redis/findClassroom_api.action";

class OfflineStartTest : public AppEndToEndTest {
 protected:
  // The launch with the API stand-in refusing and the network as the monitor
  // says; the home tab's failure view shows `message`; after the stand-in and
  // the network are back, "刷新" fills the home tab with the demo stores.
  void launchRefusedThenRefresh(S network, const std::string& message) {
    ApiStandIn api(/*refusing=*/true);
    ASSERT_NE(api.port(), 0) << "the API stand-in did not start";
    ASSERT_TRUE(api.refusingConfirmed()) << "the API stand-in did not close its socket";
    ASSERT_NO_FATAL_FAILURE(useSettings(api, nullptr, api.root()));
    guideSeenAtAnEarlierLaunch();
    monitor = std::make_shared<kit::net::ManualReachabilityMonitor>(network);
    kit::net::ReachabilityMonitor::setShared(monitor);

    ASSERT_NO_FATAL_FAILURE(launchToTabs());
    EXPECT_EQ(app::Singleton::shareSingleton().requestHttpURL, api.root());  // the switch page was refused too
    auto home = topOf<app::VTHomeViewController>(0);
    ASSERT_NE(home, nullptr) << tree();
    ASSERT_TRUE(waitFor([&] { return home->errorView && home->errorView->superview(); }, "the failure view"));
    EXPECT_NE(driver.findByText(message, home->view().get()), nullptr) << tree();
    EXPECT_NE(driver.findByText("刷新", home->view().get()), nullptr) << tree();
    EXPECT_FALSE(home->result.has_value());
    EXPECT_TRUE(api.requests(kStoreListPath).empty());
    // A lost network is also told over the whole window, once, for a moment.
    EXPECT_EQ(lostTips(), network == S::NotReachable ? 1u : 0u) << tree();
    clock.advance(std::chrono::duration<double>(app::Common::kWeakTipsDuration + 1));
    driver.finishAnimations();
    EXPECT_EQ(lostTips(), 0u) << tree();

    ASSERT_TRUE(api.accept()) << "the API stand-in did not listen again";
    monitor->setStatus(S::ReachableViaWiFi);
    kit::RunLoop::main().runOnce();
    ASSERT_TRUE(driver.tapText("刷新")) << tree();
    ASSERT_TRUE(waitFor([&] { return home->result.has_value() && !home->isRequestingStoreList(); }, "the store list"));
    EXPECT_EQ(api.requests(kStoreListPath).size(), 1u);
    EXPECT_EQ(home->errorView, nullptr) << tree();
    EXPECT_EQ(driver.findByText(message), nullptr) << tree();
    std::vector<std::string> stores;
    for (const auto& m : home->titleModels) stores.push_back(m->title);
    EXPECT_EQ(stores, (std::vector<std::string>{"朝阳琴房", "海淀音乐教室"}));
    EXPECT_NE(driver.findByText("朝阳琴房"), nullptr) << tree();
  }

  size_t lostTips() {
    size_t tips = 0;
    for (auto& o : kit::ui::ProgressOverlay::overlaysOn(delegate->window.get()))
      tips += o->labelText == app::AppDelegate::kNetworkLostTip;
    return tips;
  }
};

TEST_F(OfflineStartTest, WithoutNetworkTheHomeTabSaysSoAndRefreshLoadsItOnceTheServerIsBack) {
  launchRefusedThenRefresh(S::NotReachable, "哎呦，当前网络无法连接");
}

TEST_F(OfflineStartTest, WithNetworkButNoServerTheHomeTabBlamesTheServerAndRefreshRecovers) {
  launchRefusedThenRefresh(S::ReachableViaWiFi, "很抱歉，服务器故障");
}

}  // namespace
}  // namespace e2e
