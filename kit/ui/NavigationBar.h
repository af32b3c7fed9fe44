#pragma once
// NavigationBar: the system bar of a navigation stack, 44 pt below the status
// bar. For the screen on top it shows, as the phone's bar does, the screen's
// title (its navigation item's title, else its own title, or the item's title
// view) in the middle, the item's right view on the right, and on the left
// either the item's left view, which replaces the standard back control, or,
// on every screen pushed above another, the standard back control: a chevron
// with the title of the screen below ("返回" when that screen has none or it
// does not fit), which takes the screen back as the stack's back does. A
// screen hides the standard back with its item's hidesBackButton, or the
// whole bar through its stack.
//
// Owned by its NavigationController, which shows each new top screen's items
// on it and is the back control's target. The left, right and title views
// belong to the screens' items; the bar only holds them while it shows them.
// Main thread only.
#include <cstdint>
#include <memory>
#include <string>

#include "kit/ui/Button.h"
#include "kit/ui/Label.h"
#include "kit/ui/View.h"

namespace kit::ui {

class ViewController;

class NavigationBar : public View {
 public:
  static constexpr double kHeight = 44;
  static constexpr double kSideMargin = 8;
  static constexpr double kTitleFontSize = 17;
  static constexpr double kBackFontSize = 17;
  // The longest back control, as a share of the bar's width: a longer title
  // of the screen below gives way to kBackFallbackTitle.
  static constexpr double kBackMaxWidthShare = 0.3;
  static inline const std::string kBackChevron = "‹";
  static inline const std::string kBackFallbackTitle = "返回";

  explicit NavigationBar(const Rect& frame);

  // Shows the items of top; below is the screen under it in the stack
  // (nullptr at the root, where no back control shows).
  void showItems(ViewController* top, ViewController* below);

  // The standard back control (hidden while it is not drawn).
  const std::shared_ptr<Button>& backButton() const { return back_; }
  const std::shared_ptr<Label>& titleLabel() const { return title_; }
  // The title the back control shows for a screen below with that title.
  std::string backTitleFor(const std::string& belowTitle) const;

  void layoutSubviews() override;

 private:
  // Takes a screen's view into the bar in place of the one shown before.
  void place(std::shared_ptr<View>& shown, const std::shared_ptr<View>& wanted);
  // Fades the standard back in, taking no tap until it has.
  void FadeInBack();

  std::shared_ptr<Button> back_;
  std::shared_ptr<Label> title_;
  std::shared_ptr<View> left_, right_, titleView_;  // the top screen's item views on show
  uint64_t fades_ = 0;                               // fades begun
  std::weak_ptr<Responder> shownTop_;                // the screen whose items show (identity only)
};

}  // namespace kit::ui
