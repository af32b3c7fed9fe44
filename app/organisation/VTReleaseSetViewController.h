#pragma once
// VTReleaseSetViewController: the one-field editor of course publishing, for
// the course name ("课程名称"), the price per hour ("单次课程价格") or the
// seats ("上课人数", remaining and total). "保存" checks the input (the first
// failing rule shows its alert and the editor stays), hands the value back to
// the delegate with the opener's index path and pops; the back button hands
// nothing back. Pushed by the second publishing step, which is its delegate
// (held weakly). Main thread only.
#include <memory>
#include <optional>
#include <string>

#include "app/foundation/VTBaseViewController.h"
#include "kit/ui/IndexPath.h"
#include "kit/ui/TextField.h"
#include "kit/ui/Weak.h"

namespace app {

class VTReleaseSetViewControllerDelegate {
 public:
  virtual ~VTReleaseSetViewControllerDelegate() = default;
  virtual void getDetialContent(const std::string& value, const kit::ui::IndexPath& indexPath) = 0;
};

class VTReleaseSetViewController : public VTBaseViewController {
 public:
  static inline const std::string kName = "课程名称", kPrice = "单次课程价格", kSeats = "上课人数";
  static constexpr double kPanelTop = 76, kRowHeight = 48;

  std::string titleIdentfierStr;
  std::optional<std::string> orginValueStr;
  kit::ui::IndexPath indexPath;
  kit::ui::Weak<VTReleaseSetViewControllerDelegate> delegate;
  // The fields of the edited field's panel (only those exist).
  std::shared_ptr<kit::ui::TextField> nickField, priceField, peopleNumField, totalNumField;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void rightCustomButtonClick(kit::ui::Button* sender) override;

 private:
  void buildPanel();
  std::shared_ptr<kit::ui::TextField> field(const kit::ui::Rect& frame, const std::string& placeholder,
                                            const std::string& text);
};

}  // namespace app
