#pragma once
// MultiSectionSwitchView: a row of equal-width section titles over a
// horizontally paging area with one page per title. An underline marks the
// current title and follows the pages while they are dragged; a tap on a title
// scrolls to its page, and settling on a page selects its title. The delegate
// supplies one page (a MultiSectionSwitchContentView) per title and hears each
// change of selection once.
//
// The view owns its header, underline, scroll view and pages; the delegate is
// held weakly. Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "kit/ui/Button.h"
#include "kit/ui/Font.h"
#include "kit/ui/ScrollView.h"
#include "kit/ui/View.h"
#include "kit/ui/Weak.h"

namespace app {

// A page of the bar; the bar tells its pages from its other subviews by this class.
class MultiSectionSwitchContentView : public kit::ui::View {
 public:
  using kit::ui::View::View;
};

class MultiSectionSwitchView;

class MultiSectionSwitchViewDelegate {
 public:
  virtual ~MultiSectionSwitchViewDelegate() = default;
  virtual std::shared_ptr<MultiSectionSwitchContentView> contentViewAtIndex(MultiSectionSwitchView* view,
                                                                            long index) = 0;
  virtual void didSelectContentViewAtIndex(MultiSectionSwitchView*, long) {}
};

class MultiSectionSwitchView : public kit::ui::View, private kit::ui::ScrollViewDelegate {
 public:
  static constexpr double kHeaderHeight = 50, kLineHeight = 2;

  explicit MultiSectionSwitchView(const kit::ui::Rect& frame);

  kit::ui::Weak<MultiSectionSwitchViewDelegate> delegate;
  kit::ui::Font titleFont = kit::ui::Font::systemFontOfSize(15);
  kit::ui::Color selectedColor = kit::ui::Color::redColor();
  kit::ui::Color normalColor = kit::ui::Color::blackColor();
  long currentSelectedIndex = 0;
  kit::ui::Button* selectedBtn = nullptr;  // one of the header's buttons, which the header owns

  const std::vector<std::string>& titles() const { return titles_; }
  void setTitles(const std::vector<std::string>& titles);
  double widthWithTitle(const std::string& title) const;
  void setcurrentLineFrame();
  void btnClick(kit::ui::Button* sender);
  void layoutSubviews() override;

  const std::shared_ptr<kit::ui::View>& header() const { return header_; }
  const std::shared_ptr<kit::ui::View>& line() const { return line_; }
  const std::shared_ptr<kit::ui::ScrollView>& scrollView() const { return scrollView_; }

  // Scroll view delegate
  void scrollViewDidScroll(kit::ui::ScrollView* scrollView) override;
  void scrollViewDidEndDecelerating(kit::ui::ScrollView* scrollView) override;

 private:
  double sectionWidth() const;
  void select(long index);
  std::vector<std::string> titles_;
  std::shared_ptr<kit::ui::View> header_, line_;
  std::shared_ptr<kit::ui::ScrollView> scrollView_;
};

}  // namespace app
