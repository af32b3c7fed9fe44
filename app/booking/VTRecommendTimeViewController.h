#pragma once
// VTRecommendTimeViewController: "推荐预订时间", the times the server recommends
// for one short day. The user selects one (single selection) and "保存" hands
// it to the delegate, which moves every room of the day to it; the back button
// hands nothing back. VTRecommendTableViewCell shows one time with its mark.
//
// Pushed by the single-day adjustment (its delegate, held weakly). Owned by
// the navigation stack. Main thread only.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/booking/VTSingleDayViewController.h"
#include "app/foundation/BookingRecords.h"
#include "app/foundation/VTBaseViewController.h"
#include "kit/ui/TableView.h"
#include "kit/ui/Weak.h"

namespace app {

class VTRecommendTableViewCell : public kit::ui::TableViewCell {
 public:
  explicit VTRecommendTableViewCell(const std::string& reuseIdentifier);
  void setCellWith(const std::string& startTime, const std::string& endTime, const std::string& isSelect);
  std::shared_ptr<kit::ui::Label> timeLab;
  std::shared_ptr<kit::ui::Button> selectButton;
  std::function<void(kit::ui::Button*)> selectBlock;
};

class VTRecommendTimeViewController : public VTBaseViewController,
                                      private kit::ui::TableViewDataSource,
                                      private kit::ui::TableViewDelegate {
 public:
  static inline const std::string kPagePath = "推荐时间预订页";
  static constexpr double kDayLineHeight = 50, kRowHeight = 50;

  kit::WallTime currentDay;
  std::vector<VTDayRoomModel> dataArray;
  kit::ui::Weak<VTRecommendTimeViewControllerDelegate> delegate;

  std::vector<VTDayRoomModel> dataArr;
  std::vector<std::string> allBoolArr;
  std::optional<VTDayRoomModel> selectModel;
  std::shared_ptr<kit::ui::TableView> mainTableView;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void rightCustomButtonClick(kit::ui::Button* sender) override;
  void selectRow(size_t row);

 private:
  // Table data source
  long numberOfRowsInSection(kit::ui::TableView*, long) override { return static_cast<long>(dataArr.size()); }
  std::shared_ptr<kit::ui::TableViewCell> cellForRowAtIndexPath(kit::ui::TableView* table,
                                                                const kit::ui::IndexPath& indexPath) override;
  // Table delegate
  void didSelectRowAtIndexPath(kit::ui::TableView* table, const kit::ui::IndexPath& indexPath) override;
};

}  // namespace app
