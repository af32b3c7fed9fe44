#pragma once
// What the order's pickers (coupons, contacts) share: each time one is shown
// it reports its page path, hides the tab bar and the system bar and runs the
// network check; the no-network view's retry loads its list again; the list
// lies in a vertically bouncing scroll view. Main thread only.
#include <memory>
#include <string>

#include "app/foundation/VTBaseViewController.h"
#include "kit/ui/ScrollView.h"

namespace app {

class BookingPickerScreen : public VTBaseViewController {
 public:
  void viewWillAppear(bool animated) override;
  void refreshNoWiFiView() override;

 protected:
  virtual std::string pagePath() const = 0;
  // Asks the server for the list.
  virtual void loadList() = 0;
  // A bouncing scroll view from `top` down to `bottomInset` above the screen's foot, added to the view.
  std::shared_ptr<kit::ui::ScrollView> addListView(double top, double bottomInset);
};

}  // namespace app
