#pragma once
// VTLayoutTypeViewController: the room usage of a booking being arranged. The
// usage groups run as tabs along the top and the selected group's usages as a
// list; choosing one reports it to the delegate and closes the page 0.3 s
// later. It sends no request.
//
// Pushed by the classroom arrangement with its usage groups; owned by the
// navigation stack; the delegate is held weakly. Main thread only.
#include <array>
#include <memory>
#include <vector>

#include "app/foundation/BookingRecords.h"
#include "app/foundation/VTBaseViewController.h"
#include "kit/ui/ScrollView.h"
#include "kit/ui/TableView.h"
#include "kit/ui/Weak.h"

namespace app {

class VTLayoutTypeViewControllerDelegate {
 public:
  virtual ~VTLayoutTypeViewControllerDelegate() = default;
  virtual void saveClassTypeClickWith(const VTLayoutRoomClass& usage) = 0;
};

class VTLayoutTypeViewController : public VTBaseViewController,
                                   private kit::ui::TableViewDataSource,
                                   private kit::ui::TableViewDelegate {
 public:
  static inline const std::string kPagePath = "课室布置-课室用途页";
  static constexpr double kColumnWidth = 114, kTabHeight = 44;
  static constexpr size_t kMarkedRows = 20;
  static constexpr std::chrono::milliseconds kCloseDelay{300};

  std::vector<VTLayoutRoom> dataArr;  // set by the opener
  kit::ui::Weak<VTLayoutTypeViewControllerDelegate> delegate;

  std::vector<VTLayoutRoomClass> usagesShown;
  std::array<bool, kMarkedRows> rowMarks{};
  std::vector<std::shared_ptr<kit::ui::View>> underlines;
  std::shared_ptr<kit::ui::ScrollView> topScrollView;
  std::shared_ptr<kit::ui::TableView> mainTableView;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void goBack();
  void selectGroup(size_t group);
  // The x of the first tab column.
  static double firstColumnX(size_t groups, double screenWidth);

 private:
  // Table data source
  long numberOfRowsInSection(kit::ui::TableView*, long) override { return static_cast<long>(usagesShown.size()); }
  std::shared_ptr<kit::ui::TableViewCell> cellForRowAtIndexPath(kit::ui::TableView* table,
                                                                const kit::ui::IndexPath& indexPath) override;
  // Table delegate
  void didSelectRowAtIndexPath(kit::ui::TableView* table, const kit::ui::IndexPath& indexPath) override;

  void buildTabs();
};

}  // namespace app
