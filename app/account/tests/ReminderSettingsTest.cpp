// The reminder settings as the user changes them, against the stand-in's
// accounts that keep them: a lead time chosen on the live-view list is saved
// and shown when the settings come back, and the live-view switch turns the
// lead-time row off and on (a refusal leaves the switch where the user put it).
#include <gtest/gtest.h>

#include "app/account/VTPersonSetMindViewController.h"
#include "app/account/tests/AccountWorld.h"
#include "kit/ui/NavigationController.h"

namespace app {
namespace {

using kit::ui::IndexPath;

class ReminderSettingsTest : public testing::AccountWorldTest {
 protected:
  // The settings of user 20001 as the personal centre opens them, once the
  // saved values have arrived.
  std::shared_ptr<VTPersonSetMindViewController> openSettings() {
    logIn("20001");
    auto screen = std::make_shared<VTPersonSetMindViewController>();
    screen->is_sys_remerber = true;
    screen->is_remerber = true;
    pushed(screen);
    waitUntil([&] { return screen->remindTimeLabel->text() == "提前15分钟"; });
    return screen;
  }
  static std::string stateImageOf(VTPersonRemindViewController& list, long row) {
    auto cell = std::dynamic_pointer_cast<VTPersonRemindTableViewCell>(
        list.myTableView->cellForRowAtIndexPath(IndexPath::indexPathForRow(row, 0)));
    return cell && cell->stateImage->image ? cell->stateImage->image->name() : "";
  }
};

TEST_F(ReminderSettingsTest, ALeadTimeChosenOnTheListIsSavedAndShownWhenTheSettingsComeBack) {
  auto screen = openSettings();
  EXPECT_EQ(screen->noRemindTimeLabel->text(), "每日22:00-次日8:00");
  ASSERT_TRUE(driver.tap(screen->companBtn)) << tree();
  driver.finishAnimations();
  auto list = std::dynamic_pointer_cast<VTPersonRemindViewController>(nav->topViewController()->sharedAs<kit::ui::ViewController>());
  ASSERT_TRUE(list) << tree();
  waitUntil([&] { return list->changeUse[4]; });  // the saved 15 minutes
  EXPECT_EQ(stateImageOf(*list, 4), "order_choose_btn");
  EXPECT_EQ(stateImageOf(*list, 5), "ahead_time_remind");

  ASSERT_TRUE(driver.tapRow(list->myTableView.get(), IndexPath::indexPathForRow(5, 0))) << tree();
  EXPECT_EQ(stateImageOf(*list, 5), "order_choose_btn") << "the choice shows before the reply";
  EXPECT_EQ(stateImageOf(*list, 4), "ahead_time_remind");
  waitUntil([&] { return nav->topViewController() == screen.get(); });
  EXPECT_EQ(sent("modifyTime").at(0)["time"].textOr(""), "60");
  waitUntil([&] { return screen->remindTimeLabel->text() == "提前1小时"; });
}

TEST_F(ReminderSettingsTest, TheLiveViewSwitchTurnsTheLeadTimeRowOffAndOn) {
  auto screen = openSettings();
  ASSERT_TRUE(driver.tap(screen->companySwitch)) << tree();
  EXPECT_FALSE(screen->companySwitch->isOn());
  waitUntil([&] {
    return screen->remindTimeLabel->text() == VTPersonSetMindViewController::kLiveOff &&
           testing::showsText(*screen->view(), "设置成功");
  });
  EXPECT_EQ(sent("is_remerber").at(0)["is_remerber"].textOr(""), "0");
  EXPECT_FALSE(screen->companBtn->enabled());
  EXPECT_EQ(screen->noRemindTimeLabel->text(), "每日22:00-次日8:00") << "the system messages still remind";
  driver.tap(screen->companBtn);
  driver.finishAnimations();
  EXPECT_EQ(nav->topViewController(), screen.get()) << "the lead-time row is off";

  ASSERT_TRUE(driver.tap(screen->companySwitch)) << tree();
  waitUntil([&] { return screen->remindTimeLabel->text() == "提前15分钟"; });
  EXPECT_EQ(sent("is_remerber").at(1)["is_remerber"].textOr(""), "1");
  EXPECT_TRUE(screen->companBtn->enabled());

  // Refused: the switch stays where the user put it, the row as it was.
  ASSERT_TRUE(server.postControl(kit::Value::object({{"rules", kit::Value::array({kit::Value::object(
                                                       {{"path", "/api_v6/user_api.php"},
                                                        {"action", "is_remerber"},
                                                        {"mode", "status"},
                                                        {"status", 200},
                                                        {"body", R"({"code":"0","msg":"设置失败"})"}})})}}),
                     std::chrono::seconds(20)).value_or(false));
  ASSERT_TRUE(driver.tap(screen->companySwitch)) << tree();
  waitUntil([&] { return testing::showsText(*screen->view(), "设置失败"); });
  EXPECT_FALSE(screen->companySwitch->isOn());
  EXPECT_EQ(screen->remindTimeLabel->text(), "提前15分钟");
  EXPECT_TRUE(screen->companBtn->enabled());
}

}  // namespace
}  // namespace app
