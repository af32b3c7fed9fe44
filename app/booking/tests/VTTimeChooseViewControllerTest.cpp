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
  // 22 : 00 is no end for a 9:30 start: the row and the sheet show the latest end it can have.
  EXPECT_EQ(screen->rowTime(1), "21 : 30");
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

TEST_F(TimeChooserTest, SavingUntouchedHandsBackWhatTheOpenerGave) {
  open({"08", "30", "22", "00"});
  ASSERT_TRUE(driver.tapText("保存")) << tree();
  EXPECT_EQ(receiver.got, (Strings{"08", "30", "22", "00"}));
}

// A new start confirmed and its end sheet closed without a choice: the end row
// shows, and "保存" hands back, an end whole hours after the start inside the
// opening hours: the earlier end when it still is one, else the nearest that is.
TEST_F(TimeChooserTest, AfterANewStartTheSavedEndIsWholeHoursAfterIt) {
  struct Case {
    Strings preset;
    long hourRow, minuteRow;  // the start chosen on the wheels
    std::string endRow;       // drawn on the end row after the end sheet is cancelled
    Strings saved;
  } cases[] = {
      {{"08", "30", "21", "30"}, 1, 0, "21 : 00", {"9", "00", "21", "00"}},  // the form's defaults, then 9:00
      {{"9", "15", "11", "15"}, 2, 0, "11 : 00", {"10", "00", "11", "00"}},
      {{"08", "30", "21", "30"}, 1, 2, "21 : 30", {"9", "30", "21", "30"}},  // the earlier end still fits
      {{"08", "30", "10", "30"}, 4, 2, "13 : 30", {"12", "30", "13", "30"}},  // a start past the earlier end
      {{"08", "30", "21", "30"}, 13, 0, "22 : 00", {"21", "00", "22", "00"}},  // the last hour: closing time
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.preset[0] + ":" + c.preset[1] + "-" + c.preset[2] + ":" + c.preset[3] + " then " + c.saved[0] +
                 ":" + c.saved[1]);
    auto screen = open(c.preset);
    ASSERT_TRUE(driver.tapText("上课开始时间")) << tree();
    driver.finishAnimations();
    wheels(*screen).userSelectRow(c.hourRow, 0);
    wheels(*screen).userSelectRow(c.minuteRow, 2);
    ASSERT_TRUE(driver.tapText("确定"));
    driver.finishAnimations();
    ASSERT_EQ(screen->sheet->chooseType, VTChooseTimePickerView::kEnd);
    ASSERT_TRUE(driver.tapText("取消"));
    driver.finishAnimations();
    EXPECT_FALSE(screen->sheet->superview());
    EXPECT_TRUE(driver.findByText(c.endRow)) << tree();
    ASSERT_TRUE(driver.tapText("保存"));
    EXPECT_EQ(receiver.got, c.saved);
  }
}

}  // namespace
}  // namespace app
