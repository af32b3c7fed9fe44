#pragma once
// PageControl: a row of page dots. A tap right of the current dot goes one page
// on, left of it one page back, and sends ValueChanged. With
// hidesForSinglePage it is not shown for a single page. Main thread only.
#include "kit/ui/Control.h"

namespace kit::ui {

class PageControl : public Control {
 public:
  static constexpr double kDotSpacing = 16;

  using Control::Control;

  long numberOfPages() const { return pages_; }
  void setNumberOfPages(long n);
  long currentPage() const { return current_; }
  void setCurrentPage(long page);
  bool hidesForSinglePage = false;
  Color pageIndicatorTintColor = Color::white(1, 0.2);
  Color currentPageIndicatorTintColor = Color::whiteColor();
  // Whether it shows at all (hidden, or a single page with hidesForSinglePage).
  bool isShown() const { return !hidden && !(hidesForSinglePage && pages_ <= 1); }
  Size sizeForNumberOfPages(long n) const { return {kDotSpacing * static_cast<double>(n), 37}; }

  void touchesEnded(const Touch& touch) override;
  std::string describeState() const override;

 private:
  long pages_ = 0;
  long current_ = 0;
};

}  // namespace kit::ui
