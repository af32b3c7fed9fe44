// The time chooser: the sheets' wheels inside the opening hours, a confirmed
// start opening the end sheet, and what "保存" hands back.
#include "app/booking/VTTimeChooseViewController.h"

#include <gtest/gtest.h>

#include "app/discovery/NeighbourScreens.h"
#include "app/foundation/tests/AppTestSupport.h"
#include "kit/ui/NavigationController.h"

namespace app {
namespace {

using namespace kit::ui;
using Strings = std::vector<std::string>;

struct Receiver : VTTimeChooseViewControllerDelegate {
  void resetTime(const std::string& sh, const std::string& sm, const std::string& eh, const std::string& em) override {
    got = Strings{sh, sm, eh, em};
  }
  std::optional<Strings> got;
};

class TimeChooserTest : public testing::AppTest {
 protected:
  std::shared_ptr<VTTimeChooseViewController> open(const Strings& preset) {
    show(std::make_shared<NeighbourStandInViewController>("form", kit::Value::object({})));
    auto screen = std::make_shared<VTTimeChooseViewController>();
    screen->roomStartTime = "0830";
    screen->roomEndTime = "2200";
    screen->chooseStartHour = preset[0];
    screen->chooseStartMinute = preset[1];
    screen->chooseEndHour = preset[2];
    screen->chooseEndMinute = preset[3];
    screen->delegate = &receiver;  // the receiver outlives the screen's use in the test
    nav->pushViewController(screen, false);
    driver.finishAnimations();
    return screen;
  }
  PickerView& wheels(VTTimeChooseViewController& s) { return *s.sheet->m_pickerView; }
  Receiver receiver;
};

TEST_F(TimeChooserTest, TheStartWheelKeepsInsideTheOpeningHours) {
  auto screen = open({"08", "30", "22", "00"});
  screen->openSheet(0);
  driver.finishAnimations();
  EXPECT_EQ(screen->sheet->nameLabel->text(), "请选择开始时间");
  EXPECT_EQ(screen->sheet->hours(), (Strings{"8", "9", "10", "11", "12", "13", "14", "15", "16", "17", "18", "19",
                                              "20", "21"}));
  // The row's "08" is the wheel's 8.
  EXPECT_EQ(screen->sheet->chooseStartHour, "8");
  EXPECT_EQ(screen->sheet->minutes(), (Strings{"30", "45"}));
  EXPECT_EQ(screen->sheet->chooseStartMinute, "30");
  wheels(*screen).userSelectRow(1, 0);  // 9
  EXPECT_EQ(screen->sheet->minutes(), (Strings{"00", "15", "30", "45"}));
  EXPECT_EQ(screen->sheet->chooseStartMinute, "00");
  // The last hour offers only starts that can end by closing time.
  wheels(*screen).userSelectRow(13, 0);  // 21
  EXPECT_EQ(screen->sheet->minutes(), Strings{"00"});
}

TEST_F(TimeChooserTest, AConfirmedStartOpensTheEndSheetOnTheEndItsRowShows) {
  auto screen = open({"9", "00", "22", "00"});
  screen->openSheet(0);
  driver.finishAnimations();
  EXPECT_EQ(screen->sheet->chooseStartHour, "9");  // a preset 9 opens on 9
  wheels(*screen).userSelectRow(2, 2);            // 9:30
  ASSERT_TRUE(driver.tapText("确定")) << tree();
  driver.finishAnimations();
  EXPECT_EQ(screen->chooseStartHour, "9");
  EXPECT_EQ(screen->chooseStartMinute, "30");
  ASSERT_EQ(screen->sheet->chooseType, VTChooseTimePickerView::kEnd);
  EXPECT_EQ(screen->sheet->nameLabel->text(), "请选择结束时间");
  // The row still says 22 : 00, which a 9:30 start cannot reach: the latest end it can.
  EXPECT_EQ(screen->rowTime(1), "22 : 00");
  EXPECT_EQ(screen->sheet->chooseEndHour, "21");
  EXPECT_EQ(screen->sheet->chooseEndMinute, "30");
  wheels(*screen).userSelectRow(0, 0);  // 10
  ASSERT_TRUE(driver.tapText("确定"));
  driver.finishAnimations();
  EXPECT_EQ(screen->rowTime(1), "10 : 30");
  ASSERT_TRUE(driver.tapText("保存"));
  EXPECT_EQ(receiver.got, (Strings{"9", "30", "10", "30"}));
}

// Each sheet opens on the time its row shows, or the nearest time its wheels offer.
TEST_F(TimeChooserTest, ASheetOpensOnTheTimeItsRowShows) {
  struct Case {
    Strings preset;
    long row;
    Strings opensOn;  // hour and minute the sheet chose on opening
  } cases[] = {
      {{"08", "30", "21", "30"}, 0, {"8", "30"}},   // the form's defaults
      {{"08", "30", "21", "30"}, 1, {"21", "30"}},
      {{"09", "15", "11", "15"}, 0, {"9", "15"}},   // a compact time's hour
      {{"09", "15", "11", "15"}, 1, {"11", "15"}},
      {{"08", "00", "21", "00"}, 0, {"8", "30"}},   // before the opening: its first start
      {{"9", "15", "23", "15"}, 1, {"21", "15"}},   // past the closing: the latest end
      {{"9", "45", "10", "15"}, 1, {"10", "45"}},   // the end's minute is the start's
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.preset[0] + ":" + c.preset[1] + "-" + c.preset[2] + ":" + c.preset[3] + " row " +
                 std::to_string(c.row));
    auto screen = open(c.preset);
    screen->openSheet(c.row);
    driver.finishAnimations();
    const auto& sheet = *screen->sheet;
    const Strings chosen = c.row == 0 ? Strings{sheet.chooseStartHour, sheet.chooseStartMinute}
                                      : Strings{sheet.chooseEndHour, sheet.chooseEndMinute};
    EXPECT_EQ(chosen, c.opensOn);
    EXPECT_EQ(wheels(*screen).titleForRow(wheels(*screen).selectedRowInComponent(0), 0), c.opensOn[0]);
    EXPECT_EQ(wheels(*screen).titleForRow(wheels(*screen).selectedRowInComponent(2), 2), c.opensOn[1]);
  }
}

TEST_F(TimeChooserTest, SavingUntouchedOrAfterACancelledEndKeepsTheEarlierEnd) {
  auto screen = open({"08", "30", "22", "00"});
  ASSERT_TRUE(driver.tapText("保存")) << tree();
  EXPECT_EQ(receiver.got, (Strings{"08", "30", "22", "00"}));

  screen = open({"9", "15", "11", "15"});
  screen->openSheet(0);
  driver.finishAnimations();
  wheels(*screen).userSelectRow(2, 0);  // 10, minute 00
  ASSERT_TRUE(driver.tapText("确定"));
  driver.finishAnimations();
  ASSERT_TRUE(driver.tapText("取消"));
  driver.finishAnimations();
  EXPECT_FALSE(screen->sheet->superview());
  ASSERT_TRUE(driver.tapText("保存"));
  EXPECT_EQ(receiver.got, (Strings{"10", "00", "11", "15"}));
}

}  // namespace
}  // namespace app
