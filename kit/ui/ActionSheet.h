#pragma once
// ActionSheet: a list of choices sliding up from the bottom, answered through
// its delegate with the index of the tapped button: the destructive button
// first (when there is one), then the other buttons in order, cancel last.
// Shown in a view's window; kept alive by the list of visible sheets while
// shown. The delegate is Weak. Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "kit/ui/Button.h"
#include "kit/ui/Label.h"
#include "kit/ui/View.h"
#include "kit/ui/Weak.h"

namespace kit::ui {

class ActionSheet;

class ActionSheetDelegate {
 public:
  virtual ~ActionSheetDelegate() = default;
  virtual void clickedButtonAtIndex(ActionSheet* sheet, long buttonIndex) {}
  virtual void didDismissWithButtonIndex(ActionSheet* sheet, long buttonIndex) {}
};

class ActionSheet : public View {
 public:
  static constexpr double kRowHeight = 50;

  // Empty cancel or destructive titles mean no such button.
  ActionSheet(std::string title, ActionSheetDelegate* delegate, const std::string& cancelTitle,
              const std::string& destructiveTitle, const std::vector<std::string>& otherTitles = {});

  std::string title;
  Weak<ActionSheetDelegate> delegate;

  // Adds a button before the cancel button's place; returns its index.
  long addButtonWithTitle(const std::string& title);
  long numberOfButtons() const { return static_cast<long>(titles_.size()); }
  std::string buttonTitleAtIndex(long index) const;
  long cancelButtonIndex() const { return cancelIndex_; }
  long destructiveButtonIndex() const { return destructiveIndex_; }

  void showInView(View* view);
  bool isVisible() const { return visible_; }
  void tapButtonAtIndex(long index);
  void dismissWithClickedButtonIndex(long index, bool animated);

  static std::vector<std::shared_ptr<ActionSheet>> visibleSheets();

  void layoutSubviews() override;

 private:
  void build();
  std::vector<std::string> titles_;
  long cancelIndex_ = -1;
  long destructiveIndex_ = -1;
  bool visible_ = false;
  std::vector<std::shared_ptr<Button>> buttons_;
  std::shared_ptr<Label> titleLabel_;
};

}  // namespace kit::ui
