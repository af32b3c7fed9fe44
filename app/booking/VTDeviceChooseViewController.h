#pragma once
// VTDeviceChooseViewController: "可选设备", the optional chargeable devices of a
// room type with a count per room for each, chosen with a number stepper
// bounded by the device's stock. It edits its own copy of the counts; "保存"
// hands them back to the delegate and pops, the back arrow drops them. Pushed
// by the booking form; owned by the navigation stack. Main thread only.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/foundation/BookingRecords.h"
#include "app/foundation/VTBaseViewController.h"
#include "kit/ui/NumberStepper.h"
#include "kit/ui/TableView.h"
#include "kit/ui/Weak.h"

namespace app {

class VTDeviceChooseViewControllerDelegate {
 public:
  virtual ~VTDeviceChooseViewControllerDelegate() = default;
  virtual void resetDevice(const std::vector<long>& counts) = 0;
};

class VTDeviceChooseTableViewCell : public kit::ui::TableViewCell {
 public:
  VTDeviceChooseTableViewCell();
  std::shared_ptr<kit::ui::Label> titleLab, Pricelab;
  std::shared_ptr<kit::ui::NumberStepper> numberChooseBtn;
  long number = 0;
  std::function<void(const VTNoFreeDevice_Model& device, long count)> deviceChooseBlock;
  void setCellWithModel(const VTNoFreeDevice_Model& device, const kit::ui::IndexPath& indexPath);
};

class VTDeviceChooseViewController : public VTBaseViewController,
                                     private kit::ui::TableViewDataSource,
                                     private kit::ui::TableViewDelegate {
 public:
  static inline const std::string kPagePath = "可选设备页";

  std::vector<VTNoFreeDevice_Model> deiceArr;  // set by the opener
  std::vector<long> choosedDeviceNumberArr;    // one count per device; edited here
  kit::ui::Weak<VTDeviceChooseViewControllerDelegate> delegate;
  std::shared_ptr<kit::ui::TableView> tableView;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void rightCustomButtonClick(kit::ui::Button* sender) override;

 private:
  // Table data source
  long numberOfRowsInSection(kit::ui::TableView*, long) override { return static_cast<long>(deiceArr.size()); }
  std::shared_ptr<kit::ui::TableViewCell> cellForRowAtIndexPath(kit::ui::TableView* table,
                                                                const kit::ui::IndexPath& indexPath) override;
  // Table delegate
  std::optional<double> heightForHeaderInSection(kit::ui::TableView*, long) override { return 20; }
  void scrollViewWillBeginDragging(kit::ui::ScrollView*) override { view()->endEditing(true); }
};

}  // namespace app
