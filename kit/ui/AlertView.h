#pragma once
// AlertView: a modal alert with a title, a message and buttons, answered through
// its delegate with the index of the tapped button (cancel = 0 when there is a
// cancel button, the other buttons after it in order).
//
// show() puts it over the key window; while shown it is kept alive by the list
// of visible alerts (a screen need not hold it). A tap on a button reports
// clickedButtonAtIndex, then the alert goes and reports didDismissWithButtonIndex.
// The delegate is Weak. Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "kit/ui/Button.h"
#include "kit/ui/Label.h"
#include "kit/ui/View.h"
#include "kit/ui/Weak.h"

namespace kit::ui {

class AlertView;
class TextField;

class AlertViewDelegate {
 public:
  virtual ~AlertViewDelegate() = default;
  virtual void clickedButtonAtIndex(AlertView* alert, long buttonIndex) {}
  virtual void willDismissWithButtonIndex(AlertView* alert, long buttonIndex) {}
  virtual void didDismissWithButtonIndex(AlertView* alert, long buttonIndex) {}
};

enum class AlertViewStyle { Default, SecureTextInput, PlainTextInput, LoginAndPasswordInput };

class AlertView : public View {
 public:
  static constexpr double kWidth = 270;

  // An empty cancelTitle means no cancel button.
  AlertView(std::string title, std::string message, AlertViewDelegate* delegate, const std::string& cancelTitle,
            const std::vector<std::string>& otherTitles = {});
  ~AlertView() override;

  std::string title;
  std::string message;
  Weak<AlertViewDelegate> delegate;
  AlertViewStyle alertViewStyle = AlertViewStyle::Default;

  long addButtonWithTitle(const std::string& title);
  long numberOfButtons() const { return static_cast<long>(titles_.size()); }
  std::string buttonTitleAtIndex(long index) const;
  long cancelButtonIndex() const { return cancelIndex_; }
  long firstOtherButtonIndex() const;
  // The text fields of the input styles (created on first use).
  std::shared_ptr<TextField> textFieldAtIndex(long index);

  void show();
  bool isVisible() const { return visible_; }
  // As if the button were tapped (clicked is reported, then the dismissal).
  void tapButtonAtIndex(long index);
  // Dismisses without reporting a click (only the dismissal).
  void dismissWithClickedButtonIndex(long index, bool animated);

  // Alerts being shown, oldest first.
  static std::vector<std::shared_ptr<AlertView>> visibleAlerts();
  static void dismissAllWithoutReport();

  void layoutSubviews() override;
  std::string describeState() const override;

 private:
  void build();
  std::vector<std::string> titles_;
  long cancelIndex_ = -1;
  bool visible_ = false;
  std::shared_ptr<View> box_;
  std::shared_ptr<Label> titleLabel_;
  std::shared_ptr<Label> messageLabel_;
  std::vector<std::shared_ptr<Button>> buttons_;
  std::vector<std::shared_ptr<TextField>> fields_;
};

}  // namespace kit::ui
