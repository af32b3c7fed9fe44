#pragma once
// TextField: one line of editable text.
//
// Typed text goes through the delegate's shouldChangeCharactersInRange (UTF-16
// range of the text it replaces) and, when allowed, changes the text, sends
// EditingChanged and posts kTextDidChangeNotification (sender: the field).
// An input method's composing text is marked text: it is in the text and
// reported like typing, and markedTextRange() tells screens not to cut it.
// Setting text from code asks nobody and reports nothing. Becoming and
// resigning first responder run the begin/end editing steps and show or hide
// the keyboard. The delegate is Weak. Main thread only.
#include <memory>
#include <optional>
#include <string>

#include "kit/ui/Control.h"
#include "kit/ui/Font.h"
#include "kit/ui/Text.h"
#include "kit/ui/TextEditing.h"
#include "kit/ui/Weak.h"

namespace kit::ui {

class TextField;

enum class KeyboardType { Default, ASCIICapable, NumbersAndPunctuation, URL, NumberPad, PhonePad, NamePhonePad, EmailAddress, DecimalPad };
enum class ReturnKeyType { Default, Go, Google, Join, Next, Route, Search, Send, Yahoo, Done, EmergencyCall };
enum class TextFieldViewMode { Never, WhileEditing, UnlessEditing, Always };
enum class TextBorderStyle { None, Line, Bezel, RoundedRect };

class TextFieldDelegate {
 public:
  virtual ~TextFieldDelegate() = default;
  virtual bool textFieldShouldBeginEditing(TextField* field) { return true; }
  virtual void textFieldDidBeginEditing(TextField* field) {}
  virtual bool textFieldShouldEndEditing(TextField* field) { return true; }
  virtual void textFieldDidEndEditing(TextField* field) {}
  virtual bool shouldChangeCharactersInRange(TextField* field, TextRange range, const std::string& replacement) {
    return true;
  }
  virtual bool textFieldShouldClear(TextField* field) { return true; }
  virtual bool textFieldShouldReturn(TextField* field) { return true; }
};

class TextField : public Control {
 public:
  static inline const std::string kTextDidBeginEditingNotification = "UITextFieldTextDidBeginEditingNotification";
  static inline const std::string kTextDidChangeNotification = "UITextFieldTextDidChangeNotification";
  static inline const std::string kTextDidEndEditingNotification = "UITextFieldTextDidEndEditingNotification";

  explicit TextField(const Rect& frame = Rect());
  ~TextField() override;

  std::string text() const { return editing_.text(); }
  void setText(const std::string& text);
  std::string placeholder;
  std::optional<AttributedString> attributedPlaceholder;
  Font font = Font::systemFontOfSize(17);
  Color textColor = Color::blackColor();
  TextAlignment textAlignment = TextAlignment::Left;
  bool secureTextEntry = false;
  KeyboardType keyboardType = KeyboardType::Default;
  ReturnKeyType returnKeyType = ReturnKeyType::Default;
  TextFieldViewMode clearButtonMode = TextFieldViewMode::Never;
  TextBorderStyle borderStyle = TextBorderStyle::None;
  bool clearsOnBeginEditing = false;
  bool adjustsFontSizeToFitWidth = false;
  bool enablesReturnKeyAutomatically = false;
  std::shared_ptr<View> leftView;
  TextFieldViewMode leftViewMode = TextFieldViewMode::Never;
  std::shared_ptr<View> rightView;
  TextFieldViewMode rightViewMode = TextFieldViewMode::Never;
  // A view shown in place of the keyboard (a picker), and a bar above it.
  std::shared_ptr<View> inputView;
  std::shared_ptr<View> inputAccessoryView;
  // The primary language of the current input mode ("zh-Hans", "en-US", "emoji").
  std::string textInputLanguage = "zh-Hans";
  Weak<TextFieldDelegate> delegate;

  bool isEditing() const { return editingActive_; }
  TextRange selectedRange() const { return editing_.selection(); }
  void setSelectedRange(TextRange r) { editing_.setSelection(r); }
  std::optional<TextRange> markedTextRange() const { return editing_.markedRange(); }

  // Keyboard input (what a user, or the test driver, does) ------------------------
  // Types text at the cursor (replacing the selection or the marked text).
  // Returns false when the delegate refused it.
  bool insertText(const std::string& text);
  void deleteBackward();
  // Input method composing: shows `marked` in place of the marked text.
  bool setMarkedText(const std::string& marked);
  // Input method commit: replaces the marked text with the final text.
  bool commitMarkedText(const std::string& finalText);
  // The return key: asks textFieldShouldReturn, sends EditingDidEndOnExit.
  void pressReturn();
  // The clear button (when its mode shows it): asks textFieldShouldClear.
  // A tap inside clearButtonRect() does the same.
  bool tapClearButton();
  bool clearButtonShown() const;

  // Where the parts lie, in the field's own coordinates: the room the border
  // leaves on each side, and the clear button's slot at the right end of the
  // text area (full height; empty when the button is not shown). The drawing
  // and the touches both read these, so the icon is where it reacts.
  static constexpr double kClearButtonSize = 14;  // the drawn disc
  static constexpr double kClearButtonSlot = 22;  // the room it takes and its touch area
  double borderInset() const;
  Rect clearButtonRect() const;

  // Responder ------------------------------------------------------------------------
  bool canBecomeFirstResponder() const override { return enabled(); }
  bool becomeFirstResponder() override;
  bool resignFirstResponder() override;
  bool isFirstResponder() const override { return editingActive_; }
  void touchesEnded(const Touch& touch) override;

  std::string displayedText() const override;
  std::string describeState() const override;
  void layoutSubviews() override;

 private:
  // Asks the delegate and applies; shared by typing, deleting and marking.
  bool change(TextRange range, const std::string& replacement, bool marked);
  void didChange();
  TextEditing editing_;
  bool editingActive_ = false;
};

}  // namespace kit::ui
