#pragma once
// VTCertificationInfoViewController: "认证信息", the organisation's
// certification information read-only in four blocks - the organisation head,
// the business licence, the legal person and the applicant - each drawn by a
// VTCertificationInfoCell. Pushed by the organisation page and the
// certification-state page with the organisation record. Main thread only.
#include <memory>
#include <optional>

#include "app/foundation/OrganisationRecords.h"
#include "app/foundation/VTBaseViewController.h"
#include "kit/ui/TableView.h"
#include "kit/ui/TableViewCell.h"

namespace app {

class VTCertificationInfoCell : public kit::ui::TableViewCell {
 public:
  using kit::ui::TableViewCell::TableViewCell;
  // Row 0 the head, 1 the licence, 2 the legal person, 3 and above the applicant.
  void setCelliWth(const VTAuthorityCertificationInfoModel& model, const kit::ui::IndexPath& indexPath);

 private:
  void head(const VTAuthorityCertificationInfoModel& model);
  void block(const std::string& title, const std::string& picture, const std::string& caption1,
             const std::string& value1, const std::string& caption2, const std::string& value2);
};

class VTCertificationInfoViewController : public VTBaseViewController,
                                          private kit::ui::TableViewDataSource,
                                          private kit::ui::TableViewDelegate {
 public:
  static constexpr double kHeadRow = 170, kBlockRow = 160;
  std::optional<VTAuthorityCertificationInfoModel> infoModel;
  std::shared_ptr<kit::ui::TableView> mainTableview;
  void setInfoModel(const VTAuthorityCertificationInfoModel& model) { infoModel = model; }

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;

 private:
  long numberOfRowsInSection(kit::ui::TableView*, long) override { return 4; }
  std::shared_ptr<kit::ui::TableViewCell> cellForRowAtIndexPath(kit::ui::TableView* table,
                                                                const kit::ui::IndexPath& indexPath) override;
  std::optional<double> heightForRowAtIndexPath(kit::ui::TableView*, const kit::ui::IndexPath& ip) override {
    return ip.row == 0 ? kHeadRow : kBlockRow;
  }
};

}  // namespace app
