#pragma once
// VTTransferPowerViewController: "转让管理权", the organisation's members, each
// with a choose button (one at a time); "转让" asks and hands the administrator
// right to the chosen member. A row opens the member's details. After a
// successful transfer the organisation page is told to reload at once and, 2 s
// later, is shown again as seen by an ordinary member. Reloading the list
// forgets the choice as well as the marks. Pushed by the organisation page, its
// delegate (weak). Main thread only.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/foundation/OrganisationRecords.h"
#include "app/foundation/VTBaseViewController.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/TableView.h"
#include "kit/ui/Weak.h"

namespace app {

class VTTransferPowerViewControllerDelegate {
 public:
  virtual ~VTTransferPowerViewControllerDelegate() = default;
  virtual void resetVTCertificateAuthorityViewController() = 0;
  // The page below is now seen by an ordinary member ("1").
  virtual void setIdentity(const std::string& identity) = 0;
};

class VTTransferPowerViewController : public VTBaseViewController,
                                      private kit::ui::AlertViewDelegate,
                                      private kit::ui::TableViewDataSource,
                                      private kit::ui::TableViewDelegate {
 public:
  static constexpr double kRowHeight = 60;
  static constexpr std::chrono::milliseconds kBackDelay{2000};

  kit::ui::Weak<VTTransferPowerViewControllerDelegate> delegate;
  std::shared_ptr<kit::ui::TableView> mainTableView;
  std::vector<VTMemberListModel> listArr;
  std::vector<std::string> allBoolArr;
  std::optional<VTMemberListModel> selectModel;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void rightCustomButtonClick(kit::ui::Button* sender) override;
  void refreshNoWiFiView() override;
  void getData();
  void chooseRow(long row);
  void back();

 private:
  // Alert delegate
  void clickedButtonAtIndex(kit::ui::AlertView* alert, long buttonIndex) override;
  // Table data source
  long numberOfRowsInSection(kit::ui::TableView*, long) override { return static_cast<long>(listArr.size()); }
  std::shared_ptr<kit::ui::TableViewCell> cellForRowAtIndexPath(kit::ui::TableView* table,
                                                                const kit::ui::IndexPath& indexPath) override;
  // Table delegate
  std::optional<double> heightForRowAtIndexPath(kit::ui::TableView*, const kit::ui::IndexPath&) override {
    return kRowHeight;
  }
  void didSelectRowAtIndexPath(kit::ui::TableView* table, const kit::ui::IndexPath& indexPath) override;
};

}  // namespace app
