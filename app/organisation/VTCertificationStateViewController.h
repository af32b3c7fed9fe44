#pragma once
// VTCertificationStateViewController: "我的机构" while the organisation's
// certification is in review ("认证中") or was refused ("认证失败", with its
// numbered reasons), with a panel that opens the certification information;
// or, for a teacher whose profile is not complete yet, "老师资料尚未完善"
// without any request. The state is asked again at every appearance and the
// page's content rebuilt. Pushed by the personal centre, push routing and the
// message detail. Main thread only.
#include <memory>
#include <optional>
#include <string>

#include "app/foundation/OrganisationRecords.h"
#include "app/foundation/VTBaseViewController.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"

namespace app {

class VTCertificationStateViewController : public VTBaseViewController {
 public:
  static constexpr double kReasonTop = 220, kReasonLine = 20;

  bool isTeacherMsg = false;
  // The refusal reasons joined by "|"; nullopt when the reply had none.
  std::optional<std::string> errorMsg;
  std::shared_ptr<kit::ui::ImageView> stateImageView;
  std::shared_ptr<kit::ui::Label> stateStr;
  std::string nameStr;
  std::optional<VTAuthorityCertificationInfoModel> infoModel;
  // Everything built for the current state (rebuilt at each appearance).
  std::shared_ptr<kit::ui::View> content;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void initWithData();
  void initWithIngUI();
  void initWithErrorUI();
  void initWithTeacherErrorUI();
  // The panel's top for the given number of reasons (the in-review panel for none).
  static double panelTop(size_t reasons);
  void initViewNextBtn(const std::string& name, double y);
  void gotoDetialBtnClick();
  void gotoKnowCertificationMsg();

 private:
  void resetContent();
};

}  // namespace app
