/*
 * Keeps a row of titles, an underline and a paging scroll view in step around one current index.
 * Setting the titles rebuilds the buttons and asks the delegate for the pages, so the delegate has
 * to be set before that call. Layout then derives the frames from the bounds, the title count and
 * the index. Taps and settled pages both change the index through select, which also moves the
 * underline and tells the delegate, while dragging moves the underline alone.
 */
#include "app/account/MultiSectionSwitchView.h"

#include "kit/ui/TextMeasurer.h"

namespace app {

using kit::ui::Rect;

MultiSectionSwitchView::MultiSectionSwitchView(const Rect& frame) : kit::ui::View(frame) {
  header_ = kit::ui::make<kit::ui::View>(Rect());
  line_ = kit::ui::make<kit::ui::View>(Rect());
  scrollView_ = kit::ui::make<kit::ui::ScrollView>(Rect());
  scrollView_->pagingEnabled = true;
  scrollView_->showsHorizontalScrollIndicator = false;
  // The scroll view delegate is a private base, so the conversion has to be made inside the class.
  scrollView_->delegate = static_cast<kit::ui::ScrollViewDelegate*>(this);
  addSubview(header_);
  addSubview(scrollView_);
  // Added last so that the underline is drawn above the header, whose bottom two points it covers.
  addSubview(line_);
}

double MultiSectionSwitchView::sectionWidth() const {
  // Without titles the width is 0, which avoids dividing by zero.
  return titles_.empty() ? 0 : bounds().width() / static_cast<double>(titles_.size());
}

double MultiSectionSwitchView::widthWithTitle(const std::string& title) const {
  // The 20 extra points let the centred underline reach 10 points past the title on either side.
  return kit::ui::TextMeasurer::current().widthOfText(title, titleFont) + 20;
}

void MultiSectionSwitchView::setTitles(const std::vector<std::string>& titles) {
  titles_ = titles;
  // Loops over a copy of the subview list, because removing a view changes the list itself.
  for (auto& v : std::vector<std::shared_ptr<kit::ui::View>>(header_->subviews())) v->removeFromSuperview();
  for (auto& v : std::vector<std::shared_ptr<kit::ui::View>>(scrollView_->subviews()))
    if (std::dynamic_pointer_cast<MultiSectionSwitchContentView>(v)) v->removeFromSuperview();
  // The old buttons have just left the header, so the raw pointer must not outlive them;
  // layoutSubviews finds the new one.
  selectedBtn = nullptr;
  for (size_t i = 0; i < titles_.size(); ++i) {
    auto button = kit::ui::make<kit::ui::Button>(Rect());
    // The tag carries the title's index; layout, select and btnClick all rely on it.
    button->tag = static_cast<int>(i);
    button->setTitle(titles_[i]);
    button->addTarget(this, &MultiSectionSwitchView::btnClick, kit::ui::ControlEvent::TouchUpInside);
    header_->addSubview(button);
    if (auto* d = delegate.get())
      if (auto page = d->contentViewAtIndex(this, static_cast<long>(i))) scrollView_->addSubview(page);
  }
  setNeedsLayout();
  layoutIfNeeded();
}

void MultiSectionSwitchView::layoutSubviews() {
  kit::ui::View::layoutSubviews();
  const double W = bounds().width(), H = bounds().height(), section = sectionWidth();
  header_->setFrame(Rect(0, 0, W, kHeaderHeight));
  for (const auto& v : header_->subviews()) {
    auto* button = dynamic_cast<kit::ui::Button*>(v.get());
    if (!button) continue;
    // With three titles in a width of 300 a section is 100 wide, so the button tagged 2 starts at
    // x 200.
    button->setFrame(Rect(button->tag * section, 0, section, kHeaderHeight));
    button->titleLabel()->font = titleFont;
    button->setTitleColor(selectedColor, kit::ui::ControlState::Selected);
    button->setTitleColor(normalColor, kit::ui::ControlState::Normal);
    button->setSelected(button->tag == currentSelectedIndex);
    if (button->tag == currentSelectedIndex) selectedBtn = button;
  }
  scrollView_->setFrame(Rect(0, kHeaderHeight, W, H - kHeaderHeight));
  double x = 0;
  for (const auto& v : scrollView_->subviews()) {
    if (!std::dynamic_pointer_cast<MultiSectionSwitchContentView>(v)) continue;
    v->setFrame(Rect(x, 0, W, H - kHeaderHeight));
    x += W;
  }
  // The width is the sum of the pages found; a height of 0 leaves nothing to scroll vertically.
  scrollView_->setContentSize(kit::ui::Size(x, 0));
  if (currentSelectedIndex < static_cast<long>(titles_.size())) {
    const double w = widthWithTitle(titles_[static_cast<size_t>(currentSelectedIndex)]);
    // With sections of 100, index 1 and a title measuring 40, w is 60 and x is 20 + 100 = 120; y
    // is 50 - 2 = 48. The sum is repeated here instead of calling setcurrentLineFrame, which would
    // also report a selection to the delegate on each layout.
    line_->setFrame(Rect((section - w) / 2 + section * currentSelectedIndex, kHeaderHeight - kLineHeight, w, kLineHeight));
  }
  line_->backgroundColor = selectedColor;
}

void MultiSectionSwitchView::setcurrentLineFrame() {
  const double section = sectionWidth();
  if (currentSelectedIndex < static_cast<long>(titles_.size())) {
    const double w = widthWithTitle(titles_[static_cast<size_t>(currentSelectedIndex)]);
    line_->setFrame(Rect((section - w) / 2 + section * currentSelectedIndex, kHeaderHeight - kLineHeight, w, kLineHeight));
  }
  if (auto* d = delegate.get()) d->didSelectContentViewAtIndex(this, currentSelectedIndex);
}

// The index is stored before the underline is placed and the delegate told, since
// setcurrentLineFrame reads it for both.
void MultiSectionSwitchView::select(long index) {
  currentSelectedIndex = index;
  if (selectedBtn) selectedBtn->setSelected(false);
  selectedBtn = nullptr;
  for (const auto& v : header_->subviews())
    if (auto* button = dynamic_cast<kit::ui::Button*>(v.get()); button && button->tag == index) {
      button->setSelected(true);
      selectedBtn = button;
    }
  setcurrentLineFrame();
}

void MultiSectionSwitchView::btnClick(kit::ui::Button* sender) {
  // A tap on the current title ends here, so the delegate hears of no change.
  if (sender->tag == currentSelectedIndex) return;
  select(sender->tag);
  // The select call above has already updated the index, so the offset aims at the new page; the
  // scroll callbacks then carry the underline along.
  scrollView_->setContentOffset(kit::ui::Point(scrollView_->bounds().width() * currentSelectedIndex, 0), true);
}

void MultiSectionSwitchView::scrollViewDidScroll(kit::ui::ScrollView* scrollView) {
  const double width = scrollView->bounds().width();
  if (width <= 0) return;
  Rect frame = line_->frame();
  // The offset in pages is turned into sections: with a width of 300, sections of 100 and an
  // offset of 150, the centre is 100 * (0.5 + 0.5) = 100, halfway between the first two titles.
  const double centre = sectionWidth() * (0.5 + scrollView->contentOffset().x / width);
  line_->setFrame(Rect(centre - frame.width() / 2, frame.minY(), frame.width(), frame.height()));
}

void MultiSectionSwitchView::scrollViewDidEndDecelerating(kit::ui::ScrollView* scrollView) {
  const double width = scrollView->bounds().width();
  if (width <= 0) return;
  const long index = static_cast<long>(scrollView->contentOffset().x / width);
  // Settling back on the current page, as after a short drag, reports nothing.
  if (index == currentSelectedIndex) return;
  select(index);
}

}  // namespace app
