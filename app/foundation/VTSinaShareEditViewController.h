#pragma once
// VTSinaShareEditViewController: the Weibo share editor. It shows the share
// text in an editable box limited to 135 characters (UTF-16 units) with the
// characters left, and posts the text with the share picture to Weibo through
// the social-sharing kit. A text that arrives longer than the limit can be
// shortened; it cannot grow. The sharing screen creates it, sets shareContent,
// shareImageView and shareURL, and pushes it. Main thread only.
#include <memory>
#include <string>

#include "app/foundation/VTBaseViewController.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/TextView.h"

namespace app {

class VTSinaShareEditViewController : public VTBaseViewController, public kit::ui::TextViewDelegate {
 public:
  static constexpr size_t kMaxLength = 135;
  static constexpr std::chrono::milliseconds kPopDelay{1000};
  static inline const std::string kTitle = "新浪微博";
  static inline const std::string kPageTitle = "意见反馈页";

  // "还可输入N个字".
  static std::string remainingText(long remaining);

  std::string shareContent;
  std::string shareURL;  // kept; the post carries only the text view's text
  std::shared_ptr<kit::ui::ImageView> shareImageView;  // its picture is posted
  std::shared_ptr<kit::ui::TextView> shareContentTextView;
  std::shared_ptr<kit::ui::Label> wordNumLabel;
  std::shared_ptr<kit::ui::Button> shareButton;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void initShareEditView();
  void shareButtonClick();
  void baseBackButtonClick() override;
  // A touch on the screen outside the text ends its editing.
  void touchesBegan(const kit::ui::Touch& touch) override;

  // Text view delegate
  bool shouldChangeTextInRange(kit::ui::TextView* view, kit::ui::TextRange range, const std::string& text) override;
  void textViewDidChange(kit::ui::TextView* view) override;
};

}  // namespace app
