#pragma once
// VTReleaseResultViewController: "发布结果", shown after the server accepted a
// published course: "发布成功！", "课程发布成功" and the note that the course
// shows once reviewed. Its back button returns to the root of the stack, not
// to the publishing screens. Pushed by the second publishing step. Main thread only.
#include "app/foundation/VTBaseViewController.h"

namespace app {

class VTReleaseResultViewController : public VTBaseViewController {
 public:
  static constexpr double kIconTop = 134;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void baseBackButtonClick() override;
};

}  // namespace app
