#pragma once
// VTErrorView: the placeholder of the home tab and the store detail screen. It
// shows either the no-network form ("哎呦，当前网络无法连接") or the server-
// failure form ("很抱歉，服务器故障"), chosen by its owner after a failed request;
// its "刷新" button tells the delegate without looking at the network.
//
// The owner's view owns it; the delegate is weak. Main thread only.
#include <memory>

#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/View.h"
#include "kit/ui/Weak.h"

namespace app {

class VTErrorView;

class VTErrorViewDelegate {
 public:
  virtual ~VTErrorViewDelegate() = default;
  virtual void didRefreshErrorView(VTErrorView* view) = 0;
};

class VTErrorView : public kit::ui::View {
 public:
  enum ErrorType : long { kNoNetwork = 0, kServerFailure = 1 };

  explicit VTErrorView(const kit::ui::Rect& frame);

  long errorType() const { return errorType_; }
  // Switches picture and texts for 0 and 1; another value is only stored.
  void setErrorType(long type);

  kit::ui::Weak<VTErrorViewDelegate> delegate;

  void layoutSubviews() override;
  void refreshButtonClick();

  // Subviews, owned by this view's tree.
  std::shared_ptr<kit::ui::ImageView> imageView;
  std::shared_ptr<kit::ui::Label> firstContent;
  std::shared_ptr<kit::ui::Label> secondContent;
  std::shared_ptr<kit::ui::Button> refreshButton;

 private:
  long errorType_ = kNoNetwork;
};

}  // namespace app
