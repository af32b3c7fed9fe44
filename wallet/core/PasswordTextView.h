#pragma once
// PasswordTextView: the six-box entry of the pay password. A row of boxes,
// each showing one secure dot per typed digit, over a hidden number-pad field
// that takes the keystrokes. After every accepted change it tells its delegate
// the digits typed so far (with the view's tag), and it puts the keyboard away
// when the row is full; a change that would overfill the row is undone and not
// reported. clearText() empties the row and forgets the digits.
//
// The view owns the hidden field and the boxes; the delegate is weak. A view
// is made with its final frame and configured once (count, colours, margin,
// tag, delegate). Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "kit/ui/Color.h"
#include "kit/ui/TextField.h"
#include "kit/ui/View.h"
#include "kit/ui/Weak.h"

namespace wallet {

class PasswordTextViewDelegate {
 public:
  virtual ~PasswordTextViewDelegate() = default;
  virtual void sendPassWord(const std::string& password, long tag) = 0;
};

class PasswordTextView : public kit::ui::View {
 public:
  static constexpr double kSeparatorWidth = 0.7;
  // Size of the dot a box shows for its digit.
  static constexpr double kDotFontSize = 28;

  explicit PasswordTextView(const kit::ui::Rect& frame);

  size_t elementCount() const { return elementCount_; }
  // Builds the boxes and the separators (once, after the frame is final).
  void setElementCount(size_t count);
  const kit::ui::Color& elementColor() const { return elementColor_; }
  void setElementColor(const kit::ui::Color& color);
  size_t elementMargin() const { return elementMargin_; }
  void setElementMargin(size_t margin);

  // The hidden input field (owned by this view).
  const std::shared_ptr<kit::ui::TextField>& textField() const { return textField_; }
  kit::ui::Weak<PasswordTextViewDelegate> delegate;
  // The boxes, left to right.
  const std::vector<std::shared_ptr<kit::ui::TextField>>& dataSource() const { return dataSource_; }
  const std::string& password() const { return password_; }

  // Empties the field and every box, and forgets the digits.
  void clearText();
  // After a refused entry (a wrong password, a mismatch): empties the row and
  // takes the keyboard again, so that the next digits typed land in it (the
  // field gave the keyboard up at its last digit).
  void editAgain();

  void layoutSubviews() override;
  void touchesBegan(const kit::ui::Touch& touch) override;

 private:
  void textChange();

  size_t elementCount_ = 0;
  kit::ui::Color elementColor_ = kit::ui::Color::blackColor();
  size_t elementMargin_ = 0;
  std::shared_ptr<kit::ui::TextField> textField_;
  std::vector<std::shared_ptr<kit::ui::TextField>> dataSource_;
  std::string password_;
  long passwordTextViewW_ = 0;  // the width at creation, in whole points
};

}  // namespace wallet
