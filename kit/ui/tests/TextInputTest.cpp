// Text fields and text views: delegate ranges in UTF-16 units, editing events
// and notifications, marked text of input methods, focus and the keyboard.
#include "kit/foundation/NotificationCenter.h"
#include "kit/ui/TextField.h"
#include "kit/ui/Touch.h"
#include "kit/ui/TextView.h"
#include "kit/ui/tests/UiTestSupport.h"

namespace kit::ui::testing {
namespace {

// Records what the field asked and refuses input past a length, as screens do.
class FieldWatcher : public Responder, public TextFieldDelegate {
 public:
  // One entry per question, as "location,length:replacement". "1,2:" is the deletion of two units
  // at position 1.
  std::vector<std::string> asks;
  size_t maxLength = 100;
  bool allowReturn = true;
  int returns = 0;
  std::vector<std::string> events;

  bool shouldChangeCharactersInRange(TextField* f, TextRange r, const std::string& s) override {
    asks.push_back(std::to_string(r.location) + "," + std::to_string(r.length) + ":" + s);
    // The length the text would have after the change, in UTF-16 units. With "123" and a limit of
    // 3, typing "4" gives 3 - 0 + 1 = 4 and is refused, while replacing one character gives 3 - 1
    // + 1 = 3 and is allowed.
    return utf16Length(f->text()) - r.length + utf16Length(s) <= maxLength;
  }
  bool textFieldShouldReturn(TextField*) override {
    ++returns;
    return allowReturn;
  }
  void textFieldDidBeginEditing(TextField*) override { events.push_back("begin"); }
  void textFieldDidEndEditing(TextField*) override { events.push_back("end"); }
};

class TextInput : public UiTest {
 protected:
  // The field is handed a bare pointer to its delegate; the watcher member keeps that object alive
  // during the test.
  TextInput() {
    watcher = std::make_shared<FieldWatcher>();
    field = make<TextField>(Rect(10, 100, 200, 30));
    field->delegate = watcher.get();
    window->addSubview(field);
  }
  std::shared_ptr<FieldWatcher> watcher;
  std::shared_ptr<TextField> field;
};

TEST_F(TextInput, TypingAsksWithUtf16RangesAndReportsEachChange) {
  int changedEvents = 0, notifications = 0;
  field->addAction([&](Control&) { ++changedEvents; }, ControlEvent::EditingChanged);
  auto token = NotificationCenter::defaultCenter().observe(
      TextField::kTextDidChangeNotification, [&](const Notification&) { ++notifications; }, field.get());
  EXPECT_TRUE(driver.type(field.get(), "a😀b"));
  // The positions add up as 0 for the letter, 1 for the emoji after one unit, and 1 + 2 = 3 for
  // the last letter.
  EXPECT_EQ(watcher->asks, (std::vector<std::string>{"0,0:a", "1,0:😀", "3,0:b"})) << "the emoji takes two units";
  EXPECT_EQ(field->text(), "a😀b");
  EXPECT_EQ(changedEvents, 3);
  EXPECT_EQ(notifications, 3);
  // The first deletion removes "b" at position 3, the second the emoji at 1, so the last question
  // is about the emoji.
  field->deleteBackward();
  field->deleteBackward();
  EXPECT_EQ(watcher->asks.back(), "1,2:") << "deleting an emoji removes both units";
  EXPECT_EQ(field->text(), "a");
}

TEST_F(TextInput, RefusedChangeLeavesTextAndSendsNothing) {
  watcher->maxLength = 3;
  int changedEvents = 0;
  field->addAction([&](Control&) { ++changedEvents; }, ControlEvent::EditingChanged);
  // The driver goes on after a refusal, so "4" and "5" are both asked about and both refused. Just
  // the three accepted characters raise an event.
  EXPECT_FALSE(driver.type(field.get(), "12345"));
  EXPECT_EQ(field->text(), "123");
  EXPECT_EQ(changedEvents, 3);
  // Selects the "2". Replacing it keeps the length at 3, within the limit, and the cursor ends up
  // behind the "x" at position 2.
  field->setSelectedRange({1, 1});
  EXPECT_TRUE(field->insertText("x"));
  EXPECT_EQ(field->text(), "1x3") << "typing replaces the selection";
  EXPECT_EQ(field->selectedRange(), (TextRange{2, 0}));
}

TEST_F(TextInput, MarkedTextIsInTheTextUntilCommitted) {
  field->becomeFirstResponder();
  // Notes at each change event whether marked text exists at that moment, which shows that the
  // range is already up to date when handlers run.
  std::vector<bool> markedWhileChanging;
  field->addAction([&](Control&) { markedWhileChanging.push_back(field->markedTextRange().has_value()); },
                   ControlEvent::EditingChanged);
  field->insertText("你");
  field->setMarkedText("h");
  field->setMarkedText("hao");
  EXPECT_EQ(field->text(), "你hao");
  // The committed character before it takes one UTF-16 unit, so the marked part starts at 1 and
  // covers the three letters.
  EXPECT_EQ(field->markedTextRange(), (TextRange{1, 3}));
  field->commitMarkedText("好");
  EXPECT_EQ(field->text(), "你好");
  EXPECT_FALSE(field->markedTextRange());
  EXPECT_EQ(markedWhileChanging, (std::vector<bool>{false, true, true, false}));
  // Each step replaces the marked text of the step before: "hao" replaces the one unit of "h", and
  // the commit replaces the three units of "hao".
  EXPECT_EQ(watcher->asks, (std::vector<std::string>{"0,0:你", "1,0:h", "1,1:hao", "1,3:好"}));
}

TEST_F(TextInput, FocusMovesBetweenFieldsAndDrivesTheKeyboard) {
  auto other = make<TextField>(Rect(10, 200, 200, 30));
  window->addSubview(other);
  std::vector<std::string> keyboard;
  auto t1 = NotificationCenter::defaultCenter().observe(Keyboard::kWillShowNotification,
                                                        [&](const Notification&) { keyboard.push_back("show"); });
  auto t2 = NotificationCenter::defaultCenter().observe(Keyboard::kWillHideNotification,
                                                        [&](const Notification&) { keyboard.push_back("hide"); });
  EXPECT_TRUE(driver.tap(field.get()));
  EXPECT_TRUE(field->isEditing());
  EXPECT_TRUE(Keyboard::isVisible());
  // The keyboard spans the 375 points of width and its bottom edge lies at 667.
  EXPECT_EQ(Keyboard::frame(), Rect(0, 667 - Keyboard::kHeight, 375, Keyboard::kHeight));
  // Focus passes straight to the other field without being given up first. The first field gets
  // its "end", but no hide notification may appear in between.
  other->becomeFirstResponder();
  EXPECT_FALSE(field->isEditing());
  EXPECT_EQ(watcher->events, (std::vector<std::string>{"begin", "end"}));
  // Called on the window, so the test need not name the field that has focus.
  window->endEditing(true);
  EXPECT_FALSE(other->isEditing());
  EXPECT_FALSE(Keyboard::isVisible());
  EXPECT_EQ(keyboard, (std::vector<std::string>{"show", "hide"})) << "moving focus keeps the keyboard up";
}

TEST_F(TextInput, ATouchOnTheScreenReachesItsControllerWhichEndsEditing) {
  struct FormScreen : ViewController {
    int touches = 0;
    void touchesBegan(const Touch&) override {
      ++touches;
      // Ends editing for whichever field inside this view has focus; the controller keeps no track
      // of its fields.
      view()->endEditing(true);
    }
  };
  auto screen = std::make_shared<FormScreen>();
  window->setRootViewController(screen);
  auto f = make<TextField>(Rect(10, 100, 200, 30));
  screen->view()->addSubview(f);
  // The driver focuses the field directly, without a touch, so the counter is still 0 before the
  // tap below.
  driver.type(f.get(), "1");
  EXPECT_TRUE(f->isEditing());
  // The point lies outside the field, which covers x 10 to 210 and y 100 to 130, so the touch goes
  // past it and up to the controller.
  window->sendTap({300, 500});
  EXPECT_EQ(screen->touches, 1);
  EXPECT_FALSE(f->isEditing());
  EXPECT_FALSE(Keyboard::isVisible());
}

// A field that is its own delegate and regroups digits after every change.
class GroupingField : public TextField, public TextFieldDelegate {
 public:
  // The field plays both parts of one edit: as delegate it saves the state before the change, then
  // as target of EditingChanged it regroups the result or goes back to the saved state.
  GroupingField() : TextField(Rect(0, 0, 200, 30)) {
    delegate = this;
    addTarget(this, &GroupingField::reformat, ControlEvent::EditingChanged);
  }
  bool shouldChangeCharactersInRange(TextField*, TextRange, const std::string&) override {
    // Must be taken here, before the change is applied; by the time reformat runs, the old text
    // and cursor are gone.
    before = text();
    beforeSelection = selectedRange();
    return true;
  }
  void reformat() {
    std::string digits;
    for (char c : text())
      if (c >= '0' && c <= '9') digits += c;
    if (digits.size() > 11) {
      // The order matters: setText moves the cursor to the end, so the old selection has to be
      // restored after it.
      setText(before);
      setSelectedRange(beforeSelection);
      return;
    }
    std::string grouped;
    // A space goes in front of the fourth and the eighth digit, so 13812345678 becomes "138 1234
    // 5678". The grouping starts from bare digits each time, so spaces from earlier rounds do not
    // pile up.
    for (size_t i = 0; i < digits.size(); ++i) grouped += (i == 3 || i == 7 ? " " : "") + std::string(1, digits[i]);
    // Text set from code asks no delegate, so this does not overwrite the saved state.
    setText(grouped);
  }
  std::string before;
  TextRange beforeSelection;
};

TEST_F(TextInput, FieldCanRewriteItsOwnTextWhileEditing) {
  auto f = std::make_shared<GroupingField>();
  window->addSubview(f);
  // The "a" is accepted by the delegate and then dropped by reformat, which keeps only digits.
  driver.type(f.get(), "138a1234");
  EXPECT_EQ(f->text(), "138 1234");
  driver.type(f.get(), "5678");
  EXPECT_EQ(f->text(), "138 1234 5678");
  // Puts the cursor in the middle, before the "1" of the second group, so the check below can tell
  // a restored cursor from one left at the end.
  f->setSelectedRange({4, 0});
  driver.paste(f.get(), "9");
  EXPECT_EQ(f->text(), "138 1234 5678") << "a twelfth digit is undone";
  EXPECT_EQ(f->selectedRange(), (TextRange{4, 0}));
}

TEST_F(TextInput, ReturnKeyAndClearButtonAskTheDelegate) {
  int exits = 0;
  field->addAction([&](Control&) { ++exits; }, ControlEvent::EditingDidEndOnExit);
  driver.type(field.get(), "abc");
  driver.pressReturn(field.get());
  EXPECT_EQ(watcher->returns, 1);
  EXPECT_EQ(exits, 1);
  // The delegate is still asked, but its refusal holds back the exit event, so the count stays at
  // 1.
  watcher->allowReturn = false;
  driver.pressReturn(field.get());
  EXPECT_EQ(exits, 1);

  EXPECT_FALSE(field->tapClearButton()) << "clear button mode never";
  field->clearButtonMode = TextFieldViewMode::WhileEditing;
  EXPECT_TRUE(field->tapClearButton());
  EXPECT_EQ(field->text(), "");
}

TEST_F(TextInput, SecureEntryShowsBulletsAndCodeSetTextAsksNobody) {
  field->placeholder = "请输入密码";
  EXPECT_EQ(driver.findFieldByPlaceholder("请输入密码"), field);
  field->secureTextEntry = true;
  field->setText("pw1");
  EXPECT_TRUE(watcher->asks.empty());
  // One bullet per character stands in for the text on screen, while text() keeps the real value.
  // The driver's text finders compare displayedText, so they would see the bullets.
  EXPECT_EQ(field->displayedText(), "•••");
  EXPECT_EQ(field->text(), "pw1");
  // Setting the text from code leaves the cursor behind the last character.
  EXPECT_EQ(field->selectedRange(), (TextRange{3, 0}));
}

TEST_F(TextInput, TextViewAsksAndTellsItsDelegate) {
  struct Watcher : Responder, TextViewDelegate {
    // Questions and changes go into one list, so the test also checks their order.
    std::vector<std::string> log;
    bool shouldChangeTextInRange(TextView*, TextRange r, const std::string& t) override {
      log.push_back(std::to_string(r.location) + ":" + t);
      // Refuses just the newline, so a "changed" entry follows the first question and none follows
      // the second.
      return t != "\n";
    }
    void textViewDidChange(TextView* v) override { log.push_back("changed " + v->text()); }
  };
  auto w = std::make_shared<Watcher>();
  auto tv = make<TextView>(Rect(0, 0, 300, 100));
  tv->delegate = w.get();
  window->addSubview(tv);
  driver.type(tv.get(), "好\n");
  EXPECT_EQ(w->log, (std::vector<std::string>{"0:好", "changed 好", "1:\n"}));
  EXPECT_EQ(tv->text(), "好");
  // With editing off the view itself turns the insert down, even though this delegate would accept
  // "x".
  tv->editable = false;
  EXPECT_FALSE(tv->insertText("x"));
}

}  // namespace
}  // namespace kit::ui::testing
