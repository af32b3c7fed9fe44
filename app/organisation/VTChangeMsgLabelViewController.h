#pragma once
// VTChangeMsgLabelViewController: the tag editor of an organisation (type "1")
// or of a teacher profile (type "2"). It shows the owner's tags, the chosen
// ones filled; at most 6 can be chosen (a seventh is refused with an alert;
// an owner who already has more can only remove). An organisation's
// administrator (user default ORG_AUTH "2") can create a tag, which is shown
// first and reported at once. "保存" posts the chosen names joined by "," with
// the owner's edit request; the chosen tags are kept there only once the server
// accepted them, then the delegate hears "选择" and the editor returns 1 s
// later. Pushed by the organisation page and the teacher profile, its delegate
// (weak). Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "app/account/VTPersonResetViewController.h"
#include "app/foundation/StoreRecords.h"
#include "app/foundation/VTBaseViewController.h"
#include "kit/ui/Button.h"
#include "kit/ui/TagListView.h"
#include "kit/ui/Weak.h"

namespace app {

class VTChangeMsgLabelViewControllerDelegate {
 public:
  virtual ~VTChangeMsgLabelViewControllerDelegate() = default;
  // kind "新增": a tag was created (list: its name); "选择": the chosen tags were saved.
  virtual void resetNewInfoMsg(const std::string& kind, const std::vector<std::string>& list) = 0;
};

class VTChangeMsgLabelViewController : public VTBaseViewController, public VTPersonResetViewControllerDelegate {
 public:
  static inline const std::string kOrganisation = "1", kTeacher = "2";
  static constexpr std::chrono::milliseconds kBackDelay{1000};

  std::vector<VTTagModel> dataArr;
  std::vector<std::string> selectArr;
  std::string type;
  kit::ui::Weak<VTChangeMsgLabelViewControllerDelegate> delegate;

  std::shared_ptr<kit::ui::TagListView> tagListView;
  std::vector<std::string> contentArr;
  std::shared_ptr<kit::ui::Button> addTagsButton;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void rightCustomButtonClick(kit::ui::Button* sender) override { saveDataToServer(); }
  void addTheLabel();
  void saveDataToServer();
  void goBackView();
  // A tag the new-tag screen created.
  void getNewValue(const std::string& value) override;
};

}  // namespace app
