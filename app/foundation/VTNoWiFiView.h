#pragma once
// VTNoWiFiView: the full-screen no-network placeholder ("哎呦，当前网络无法连接"
// with a "刷新" button). A screen puts it into its noWiFiView slot with itself as
// the delegate; "刷新" asks the delegate to retry once the network is back, and
// while still offline only shows a busy overlay for a second.
//
// The screen's view owns it; the delegate is weak (a gone screen is not asked).
// Main thread only.
#include <memory>

#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/View.h"
#include "kit/ui/Weak.h"

namespace app {

class VTNoWiFiViewDelegate {
 public:
  virtual ~VTNoWiFiViewDelegate() = default;
  virtual void refreshNoWiFiView() = 0;
};

class VTNoWiFiView : public kit::ui::View {
 public:
  static inline const std::string kFirstLine = "哎呦，当前网络无法连接";
  static inline const std::string kSecondLine = "试着刷新看看哦";
  static inline const std::string kRefreshTitle = "刷新";
  static constexpr double kOfflineBusySeconds = 1.0;

  explicit VTNoWiFiView(const kit::ui::Rect& frame);

  kit::ui::Weak<VTNoWiFiViewDelegate> delegate;

  // The "刷新" button's action.
  void refreshButtonClick();

  // Subviews, owned by this view's tree.
  std::shared_ptr<kit::ui::ImageView> imageView;
  std::shared_ptr<kit::ui::Label> firstContent;
  std::shared_ptr<kit::ui::Label> secondContent;
  std::shared_ptr<kit::ui::Button> refreshButton;
};

// The grey of the placeholders' texts and the green of their button.
kit::ui::Color placeholderTextColor();
kit::ui::Color placeholderButtonColor();

}  // namespace app
