#pragma once
// TextView: several lines of editable (or read-only) text in a scroll view.
// Typed text goes through the delegate's shouldChangeTextInRange (UTF-16 range)
// and, when allowed, changes the text, tells textViewDidChange and posts
// kTextDidChangeNotification (sender: the view). Marked text works as in
// TextField. Setting text from code asks nobody and reports nothing. The
// delegate is Weak. Main thread only.
#include <optional>
#include <string>

#include "kit/ui/Font.h"
#include "kit/ui/ScrollView.h"
#include "kit/ui/Text.h"
#include "kit/ui/TextEditing.h"
#include "kit/ui/TextField.h"

namespace kit::ui {

class TextView;

class TextViewDelegate : public ScrollViewDelegate {
 public:
  virtual bool textViewShouldBeginEditing(TextView* view) { return true; }
  virtual void textViewDidBeginEditing(TextView* view) {}
  virtual bool textViewShouldEndEditing(TextView* view) { return true; }
  virtual void textViewDidEndEditing(TextView* view) {}
  virtual bool shouldChangeTextInRange(TextView* view, TextRange range, const std::string& text) { return true; }
  virtual void textViewDidChange(TextView* view) {}
  virtual void textViewDidChangeSelection(TextView* view) {}
};

class TextView : public ScrollView {
 public:
  static inline const std::string kTextDidBeginEditingNotification = "UITextViewTextDidBeginEditingNotification";
  static inline const std::string kTextDidChangeNotification = "UITextViewTextDidChangeNotification";
  static inline const std::string kTextDidEndEditingNotification = "UITextViewTextDidEndEditingNotification";

  explicit TextView(const Rect& frame = Rect());
  ~TextView() override;

  std::string text() const { return editing_.text(); }
  void setText(const std::string& text);
  Font font = Font::systemFontOfSize(12);
  Color textColor = Color::blackColor();
  TextAlignment textAlignment = TextAlignment::Left;
  bool editable = true;
  bool selectable = true;
  bool secureTextEntry = false;
  KeyboardType keyboardType = KeyboardType::Default;
  ReturnKeyType returnKeyType = ReturnKeyType::Default;
  EdgeInsets textContainerInset{8, 0, 8, 0};
  std::shared_ptr<View> inputView;
  std::shared_ptr<View> inputAccessoryView;
  std::string textInputLanguage = "zh-Hans";
  Weak<TextViewDelegate> delegate;

  TextRange selectedRange() const { return editing_.selection(); }
  void setSelectedRange(TextRange r);
  std::optional<TextRange> markedTextRange() const { return editing_.markedRange(); }

  bool insertText(const std::string& text);
  void deleteBackward();
  bool setMarkedText(const std::string& marked);
  bool commitMarkedText(const std::string& finalText);

  bool canBecomeFirstResponder() const override { return editable; }
  bool becomeFirstResponder() override;
  bool resignFirstResponder() override;
  bool isFirstResponder() const override { return editingActive_; }
  void touchesEnded(const Touch& touch) override;

  std::string displayedText() const override { return editing_.text(); }
  std::string describeState() const override;

 protected:
  ScrollViewDelegate* scrollDelegate() const override;

 private:
  bool change(TextRange range, const std::string& replacement, bool marked);
  TextEditing editing_;
  bool editingActive_ = false;
};

}  // namespace kit::ui
