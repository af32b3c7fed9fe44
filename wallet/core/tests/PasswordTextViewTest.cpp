// The six-box pay-password entry: what each edit shows, reports and refuses,
// the keyboard, clearing, and where the separators stand.
#include <gtest/gtest.h>

#include "kit/ui/ImageView.h"
#include "kit/ui/Keyboard.h"
#include "kit/ui/tests/UiTestSupport.h"
#include "wallet/core/PasswordTextView.h"

namespace wallet {
namespace {

using namespace kit::ui;

// The fixture is the box's delegate too, so each report lands in `reports`. Six elements without
// margin share the 300 points of width, 50 for each, which the frame checks of the last test rely
// on.
class PasswordTextViewTest : public kit::ui::testing::UiTest, public PasswordTextViewDelegate {
 protected:
  PasswordTextViewTest() {
    box = std::make_shared<PasswordTextView>(Rect(20, 100, 300, 50));
    box->tag = 7;
    box->delegate = static_cast<PasswordTextViewDelegate*>(this);  // the test outlives the box
    box->setElementCount(6);
    box->setElementMargin(0);
    window->addSubview(box);
    // Lays the box out at once, so that a test can read the frames of its subviews straight away.
    box->layoutIfNeeded();
  }
  void sendPassWord(const std::string& password, long tag) override { reports.push_back({password, tag}); }

  // Shows only which boxes are filled, "_" for an empty one and "*" for any text; the digits
  // themselves are checked through the reports and password().
  std::string dots() const {
    std::string out;
    for (auto& b : box->dataSource()) out += b->text().empty() ? "_" : "*";
    return out;
  }

  std::shared_ptr<PasswordTextView> box;
  std::vector<std::pair<std::string, long>> reports;
};

TEST_F(PasswordTextViewTest, EditsShowReportAndRefuse) {
  struct Step {
    const char* action;  // "type", "paste", "delete", "clear"
    const char* text;
    const char* dots;
    const char* reported;  // nullptr: nothing reported
  };
  // The steps share one box, so each row starts from what the row before left and their order
  // matters. The paste comes when one digit is in: 1 + 6 = 7 is over the six boxes, and none of
  // the pasted digits is kept.
  const Step steps[] = {
      {"type", "1", "*_____", "1"},
      {"type", "2345", "*****_", "12345"},
      {"type", "6", "******", "123456"},
      {"type", "7", "******", nullptr},  // a seventh digit is refused
      {"delete", "", "*****_", "12345"},
      {"clear", "", "______", nullptr},
      {"type", "9", "*_____", "9"},
      {"paste", "234567", "*_____", nullptr},  // would overfill: undone, unreported
  };
  auto* field = box->textField().get();
  for (const auto& s : steps) {
    SCOPED_TRACE(std::string(s.action) + " " + s.text);
    // Emptied before each step, so that a nullptr row proves this very step reported nothing.
    reports.clear();
    const std::string action = s.action;
    if (action == "type") driver.type(field, s.text);
    else if (action == "paste") driver.paste(field, s.text);
    else if (action == "delete") field->deleteBackward();
    else box->clearText();
    EXPECT_EQ(dots(), s.dots);
    if (s.reported) {
      ASSERT_FALSE(reports.empty());
      // Only the last report is compared: a step that types several digits may report on the way,
      // and how often is left open.
      EXPECT_EQ(reports.back().first, s.reported);
      EXPECT_EQ(reports.back().second, 7);
    } else {
      EXPECT_TRUE(reports.empty());
    }
  }
}

// The keyboard must still be up at five digits, which shows that it is the sixth that puts it
// away. Clearing has to empty both the password and the hidden text behind it, or the next digit
// would join the old ones.
TEST_F(PasswordTextViewTest, TheSixthDigitPutsTheKeyboardAwayAndClearingForgets) {
  driver.type(box->textField().get(), "12345");
  EXPECT_TRUE(Keyboard::isVisible());
  driver.type(box->textField().get(), "6");
  EXPECT_FALSE(Keyboard::isVisible());
  EXPECT_EQ(box->password(), "123456");
  box->clearText();
  EXPECT_EQ(box->password(), "");
  EXPECT_EQ(box->textField()->text(), "");
}

TEST_F(PasswordTextViewTest, ATouchBringsTheNumberPadAndSeparatorsStandEveryFiftyPoints) {
  EXPECT_TRUE(driver.tap(box.get()));
  EXPECT_TRUE(box->textField()->isFirstResponder());
  EXPECT_EQ(box->textField()->keyboardType, KeyboardType::NumberPad);
  // The separators are picked out by their type, as the subviews hold other views too. Six boxes
  // have five inner borders, and the last box starts at 5 * 50 = 250.
  std::vector<double> xs;
  for (auto& v : box->subviews())
    if (std::dynamic_pointer_cast<ImageView>(v)) xs.push_back(v->frame().x());
  EXPECT_EQ(xs, (std::vector<double>{50, 100, 150, 200, 250}));
  EXPECT_EQ(box->dataSource()[5]->frame(), Rect(250, 0, 50, 50));
}

}  // namespace
}  // namespace wallet
