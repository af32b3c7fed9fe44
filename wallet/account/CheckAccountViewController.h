#pragma once
// The member's money: CheckAccountViewController ("我的余额") shows the
// available or the frozen balance of the last account query, switches between
// them, and starts recharge, withdrawal and the statement. The statement,
// AccountDetailViewController, lists one account's movements of the last 30
// days (queryFlow), ten lines a page with a load-more footer, filtered by
// direction (全部, 收入, 支出); each line is a BalanceDetailTableViewCell.
//
// A page that fails is asked for again on the next pull (the page count moves
// only with a page that arrived), and an answer for an earlier filter is
// dropped. Without an account id nothing is asked. Pushed on the wallet's
// navigation controller, which owns them. Main thread only.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/RefreshControls.h"
#include "kit/ui/TableView.h"
#include "kit/ui/TableViewCell.h"
#include "wallet/core/BaseViewController.h"
#include "wallet/core/GatewayModels.h"

namespace wallet {

class CheckAccountViewController : public BaseViewController {
 public:
  static constexpr int kBalanceTag = 111;
  static constexpr int kMarkerTag = 110;

  std::optional<int64_t> accountId;
  std::string detailTypeStr;
  std::shared_ptr<kit::ui::ImageView> logoView;

  void viewDidLoad() override;
  // Shown again (back from a recharge or withdrawal): the balances are asked
  // anew, so the page shows what the member now has.
  void viewWillAppear(bool animated) override;
  void rightCustomButtonClick() override;
  void availableBalanceBtnClick();
  void freezeBalanceBtnClick();
  void rechargeBtnClick();
  void withDrawBtnClick();

 private:
  void initHeader();
  void initButtons(double top);
  void show(bool available);
  bool appeared_ = false;          // shown once already
  bool showingAvailable_ = true;   // which tab is shown
};

class BalanceDetailTableViewCell : public kit::ui::TableViewCell {
 public:
  static inline const std::string kCellId = "cellId";
  BalanceDetailTableViewCell(kit::ui::TableViewCellStyle style, const std::string& reuseIdentifier);
  static std::shared_ptr<BalanceDetailTableViewCell> cellWithTable(kit::ui::TableView* table);
  void getTableViewCellTextWithModel(const FlowsModel& line);

  std::shared_ptr<kit::ui::Label> timeLabel;
  std::shared_ptr<kit::ui::Label> describeLabel;
  std::shared_ptr<kit::ui::Label> amountLabel;
  std::shared_ptr<kit::ui::Label> balanceLabel;
};

class AccountDetailViewController : public BaseViewController,
                                    public kit::ui::TableViewDataSource,
                                    public kit::ui::TableViewDelegate {
 public:
  static constexpr int kTitleButtonTag = 10;
  static constexpr int kArrowTag = 20;
  static constexpr int kPanelTag = 30;
  static constexpr int kCheckTag = 40;
  static constexpr int kDimTag = 50;
  static constexpr double kPanelSlide = 0.5;

  // Told when the statement finds no account to list (a member who has not
  // opened one yet).
  static inline const std::string kNoAccountText = "您还没有开通钱包账户，暂无明细";

  std::optional<int64_t> accountId;
  std::string detailStr;
  int64_t type = 0;  // 0 all, 1 income, 2 expense
  long offset = 1;   // the page last asked for
  long pageSize = 10;
  std::vector<FlowsModel> dataArray;
  int selectedBtn = 0;
  std::shared_ptr<kit::ui::TableView> tableView;

  void viewDidLoad() override;
  void downLoadDetailInfo();
  void titleClick();
  void choseInOrOutDetail(kit::ui::Button* row);
  bool panelOpen() const { return panelOpen_; }
  kit::ui::LoadMoreFooter* footer() const { return footer_.get(); }

  // Table data source
  long numberOfRowsInSection(kit::ui::TableView* table, long section) override;
  std::shared_ptr<kit::ui::TableViewCell> cellForRowAtIndexPath(kit::ui::TableView* table,
                                                                const kit::ui::IndexPath& indexPath) override;
  // Table delegate
  std::optional<double> heightForRowAtIndexPath(kit::ui::TableView* table, const kit::ui::IndexPath& indexPath) override;

 private:
  void initTitleButton();
  void initFilterPanel();
  void findAccount();
  void pageAnswered(uint64_t generation, const kit::Value& reply);
  void pageFailed(uint64_t generation);
  void setPanelOpen(bool open);

  std::shared_ptr<kit::ui::LoadMoreFooter> footer_;
  bool panelOpen_ = false;
  uint64_t generation_ = 0;  // moves with every filter change
};

}  // namespace wallet
