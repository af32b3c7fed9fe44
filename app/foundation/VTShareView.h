#pragma once
// VTShareView: the bottom share panel of the detail screens, with its channel
// buttons (WeChat, Moments, QQ, Weibo, SMS) and "取消"; and VTSelectView, the
// bottom selection sheet built the same way for a few options.
//
// The caller creates a panel over the whole screen, sets its delegate, adds it
// to its view, builds a form and calls setView(). A channel button tells the
// delegate its tag; the panel stays open until the screen calls endView() (or
// the user taps outside the buttons or "取消"). The view tree owns the panel;
// the delegate is weak (a gone screen is not asked). Main thread only.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Switch.h"
#include "kit/ui/View.h"
#include "kit/ui/Weak.h"

namespace app {

class VTShareView;

// Both operations are optional: the panel asks respondsTo...() before calling.
class VTShareViewDelegate {
 public:
  virtual ~VTShareViewDelegate() = default;
  virtual bool respondsToBtnClickAtIndex() const { return false; }
  virtual bool respondsToBtnClickAtIndexSwitch() const { return false; }
  // A channel of the ordinary form, or of the special form without password row.
  virtual void btnClick(VTShareView* panel, long index) {}
  // A channel of the special form with the password row.
  virtual void btnClick_AtIndex_Switch(VTShareView* panel, long index, kit::ui::Switch* shareSwitch) {}
};

class VTShareView : public kit::ui::View {
 public:
  // Panel indexes (button tags) of the channels.
  static constexpr long kWechat = 1, kCircle = 2, kQQ = 3, kSina = 4, kSms = 5, kCancel = 1000;
  static constexpr double kPanelHeight = 145, kPasswordPanelHeight = 205;
  static constexpr double kSlideSeconds = 0.2;
  static constexpr double kButtonSize = 44, kButtonTop = 13;
  static inline const std::string kPasswordTitle = "分享陪读密码";
  static inline const std::string kCancelTitle = "取消";

  // The `way` of the share-text request for a panel index ("" for none).
  static std::string wayForIndex(long index);

  explicit VTShareView(const kit::ui::Rect& frame);

  std::string videoPas;  // a booked classroom's live-view password (special form)
  std::shared_ptr<kit::ui::View> backView;     // kept for the caller
  std::shared_ptr<kit::ui::View> contentView;  // the white panel
  kit::ui::Weak<VTShareViewDelegate> delegate;
  std::shared_ptr<kit::ui::Switch> shareVideoPassSwitch;  // special form with a password only
  std::shared_ptr<kit::ui::ImageView> separateLineImageView;

  void initShareNormalView();
  void initSpecialShareView();
  void setView();
  void endView();
  void btnclick(kit::ui::Button* sender);

 private:
  void addTopLine();
  void addChannel(long tag, const std::string& image, const std::string& label, double x, double top);
  void addCancelButton();
  double labelsBottom_ = 0;
};

class VTSelectViewDelegate {
 public:
  virtual ~VTSelectViewDelegate() = default;
  virtual bool respondsToBtnClickAtIndex() const { return false; }
  virtual void btnClick(class VTSelectView* sheet, long tag) {}
};

class VTSelectView : public kit::ui::View {
 public:
  static constexpr long kCancel = 1000, kFirstOption = 1001;
  static constexpr double kHiddenHeight = 173;

  explicit VTSelectView(const kit::ui::Rect& frame);

  std::vector<std::string> btnArr;
  std::vector<std::string> alertArr;
  double btnHight = 0;
  double lineHight = 0;
  kit::ui::Color backColor;                    // kept for the caller
  std::shared_ptr<kit::ui::View> contentView;  // the sheet
  std::shared_ptr<kit::ui::View> backView;     // kept for the caller
  kit::ui::Weak<VTSelectViewDelegate> delegate;

  void setView();
  void initWithBtnArr();
  double getHight() const;
  void endView();
  void btnclick(kit::ui::Button* sender);
};

}  // namespace app
