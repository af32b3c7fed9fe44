#pragma once
// VTBlacklListViewController: "机构黑名单管理", the organisations the user has
// blacklisted; each can be taken off after a confirmation, after which the
// list is loaded again. A failed load keeps the rows shown. Pushed by the
// profile settings. Main thread only.
#include <memory>
#include <optional>
#include <vector>

#include "app/foundation/OrganisationRecords.h"
#include "app/foundation/VTBaseViewController.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/TableView.h"

namespace app {

class VTBlacklListTableViewCell : public kit::ui::TableViewCell {
 public:
  VTBlacklListTableViewCell();
  std::shared_ptr<kit::ui::ImageView> authorityHeadView;
  std::shared_ptr<kit::ui::Label> authorityNameLabel;
  std::shared_ptr<kit::ui::Button> removeButton;
  std::function<void(kit::ui::Button*)> removeblock;
  void setCellWithImageUrl(const std::string& url, const std::string& name);
  void removeBtnClick(kit::ui::Button* sender);
};

class VTBlacklListViewController : public VTBaseViewController,
                                   private kit::ui::AlertViewDelegate,
                                   private kit::ui::TableViewDataSource,
                                   private kit::ui::TableViewDelegate {
 public:
  static constexpr double kRowHeight = 56;
  std::shared_ptr<kit::ui::TableView> mainTableView;
  std::vector<VTBlackListModel> dataArr;
  std::optional<VTBlackListModel> blockModel;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void refreshNoWiFiView() override;
  void initWithData();
  void removeBtnClick(kit::ui::Button* sender);

 private:
  void clickedButtonAtIndex(kit::ui::AlertView* alert, long buttonIndex) override;
  long numberOfRowsInSection(kit::ui::TableView*, long) override { return static_cast<long>(dataArr.size()); }
  std::shared_ptr<kit::ui::TableViewCell> cellForRowAtIndexPath(kit::ui::TableView* table,
                                                                const kit::ui::IndexPath& indexPath) override;
  std::optional<double> heightForRowAtIndexPath(kit::ui::TableView*, const kit::ui::IndexPath&) override {
    return kRowHeight;
  }
};

}  // namespace app
