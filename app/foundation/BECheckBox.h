#pragma once
// BECheckBox: a check box button that flips its state on a tap and then runs
// the action it was given on its target. It keeps the target strongly, so the
// target must not own the box. Main thread only.
#include <functional>
#include <memory>

#include "kit/ui/Button.h"

namespace app {

class BECheckBox : public kit::ui::Button {
 public:
  static inline const std::string kUncheckedImage = "login_body_check_n";
  static inline const std::string kCheckedImage = "login_body_check_h";

  explicit BECheckBox(const kit::ui::Rect& frame = kit::ui::Rect());

  bool isChecked() const { return isChecked_; }
  // Stores the state and shows its picture.
  void setIsChecked(bool checked);
  // Flips the state, then performs the stored action on the stored target.
  void checkBoxClicked();
  // Stores the target (kept alive by the box) and its action.
  template <class T>
  void setTarget(const std::shared_ptr<T>& target, void (T::*fun)(BECheckBox*)) {
    target_ = target;
    T* t = target.get();
    action_ = [t, fun](BECheckBox* box) { (t->*fun)(box); };
  }

 private:
  bool isChecked_ = false;
  std::shared_ptr<void> target_;               // kept strongly, as the action needs it
  std::function<void(BECheckBox*)> action_;    // calls into target_
};

}  // namespace app
