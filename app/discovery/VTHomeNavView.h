#pragma once
// VTHomeNavView: the content of the home tab's top bar: the search field
// button, the notice page, the message box (selected when something is unread)
// and the list of all stores. It is the last object of the interface file
// "VTHomeContent"; it only forwards its taps to its delegate (the home screen).
// The bar's own view tree owns the buttons; the delegate is weak. Main thread.
#include <memory>

#include "kit/ui/Button.h"
#include "kit/ui/View.h"
#include "kit/ui/Weak.h"

namespace app {

class VTHomeNavView;

class VTHomeNavViewDelegate {
 public:
  virtual ~VTHomeNavViewDelegate() = default;
  virtual void didClickSearchBarInHomeNavView(VTHomeNavView* view) {}
  virtual void didClickNoticeInHomeNavView(VTHomeNavView* view) {}
  virtual void didClickMessageInHomeNavView(VTHomeNavView* view) {}
  virtual void didClickMoreStoreInHomeNavView(VTHomeNavView* view) {}
};

class VTHomeNavView : public kit::ui::View {
 public:
  static constexpr double kSearchCornerRadius = 14;

  explicit VTHomeNavView(const kit::ui::Rect& frame = kit::ui::Rect());
  // The last object of the interface file "VTHomeContent".
  static std::shared_ptr<VTHomeNavView> homeNavView();

  bool hasMessage() const { return messageBtn->selected(); }
  void setHasMessage(bool hasMessage) { messageBtn->setSelected(hasMessage); }

  kit::ui::Weak<VTHomeNavViewDelegate> delegate;
  std::shared_ptr<kit::ui::Button> searchButton;
  std::shared_ptr<kit::ui::Button> noticeButton;
  std::shared_ptr<kit::ui::Button> messageBtn;
  std::shared_ptr<kit::ui::Button> moreStoreButton;

  void searchClick();
  void noticeClick();
  void messageClick();
  void moreStoreClick();
  void awakeFromNib() override;
  void layoutSubviews() override;
};

}  // namespace app
