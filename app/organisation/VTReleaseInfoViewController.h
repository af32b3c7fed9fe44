#pragma once
// VTReleaseInfoViewController: "课程描述", the description editor of course
// publishing. The text is limited to 1000 UTF-16 units (a longer text is cut
// at the first change); a counter shows what is left, red at 10 or fewer (on
// opening, from 900 characters on). "保存" refuses an empty text, else hands
// the text without emoji to the delegate and pops. Pushed by the second
// publishing step, its delegate (weak). Main thread only.
#include <memory>
#include <optional>
#include <string>

#include "app/foundation/VTBaseViewController.h"
#include "kit/ui/Label.h"
#include "kit/ui/TextView.h"
#include "kit/ui/Weak.h"

namespace app {

class VTReleaseInfoViewControllerDelegate {
 public:
  virtual ~VTReleaseInfoViewControllerDelegate() = default;
  virtual void getInfoContent(const std::string& text) = 0;
};

class VTReleaseInfoViewController : public VTBaseViewController, private kit::ui::TextViewDelegate {
 public:
  static constexpr size_t kOpenWarnAt = 900;
  std::optional<std::string> orignStr;
  kit::ui::Weak<VTReleaseInfoViewControllerDelegate> delegate;
  std::shared_ptr<kit::ui::TextView> textView;
  std::shared_ptr<kit::ui::Label> numLabel;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void rightCustomButtonClick(kit::ui::Button* sender) override;

 private:
  // Text view delegate
  void textViewDidChange(kit::ui::TextView* view) override;
};

}  // namespace app
