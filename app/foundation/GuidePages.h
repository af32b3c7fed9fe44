#pragma once
// The guide pages of the first launch: VTCustomView, a paging scroll view of
// four full-screen pictures, the last with the button "立即体验".
//
// The application delegate shows it over the tab bar shell with a skip button
// beside it, and is both its scroll delegate and its `dele`: either button
// makes the delegate zoom the guide away and then run the launch steps the
// first launch deferred. The view is owned by the root screen's view while
// shown (and by the delegate's `scrollView`). Main thread only.
#include <memory>
#include <string>

#include "kit/ui/Button.h"
#include "kit/ui/ScrollView.h"

namespace app {

class VTCustomViewDelegate {
 public:
  virtual ~VTCustomViewDelegate() = default;
  // Leaves the guide: zoom away, then dismissLeadView.
  virtual void gotoMainTabbarControll() = 0;
  // Runs the launch steps the guide held back.
  virtual void dismissLeadView() = 0;
};

class VTCustomView : public kit::ui::ScrollView {
 public:
  static constexpr int kPageCount = 4;
  static constexpr double kDesignWidth = 750;
  static constexpr double kDesignHeight = 1334;

  explicit VTCustomView(const kit::ui::Rect& frame);

  // Expired: the delegate is gone and the button does nothing.
  std::weak_ptr<VTCustomViewDelegate> dele;
  std::shared_ptr<kit::ui::Button> experienceButton;  // "立即体验" on the last page

  // Builds the pages (reports the page path first).
  void initWithLeadView();
  // The "立即体验" button's action.
  void gotoMainTabbarControll();

  // The picture name of page i for the screen height.
  static std::string pageImageName(int index, double screenHeight);
};

}  // namespace app
