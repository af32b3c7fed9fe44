/*
 * Lists devices with a stepper each and returns the chosen counts to the delegate on saving.
 * choosedDeviceNumberArr runs parallel to deiceArr: a cell starts from its entry there and writes
 * changes back through its block. Cells are built anew on request, so the array, not the cell, is
 * what remembers a count.
 */
#include "app/booking/VTDeviceChooseViewController.h"

#include "app/booking/rules/ChooserRules.h"
#include "app/discovery/DiscoveryScale.h"
#include "app/foundation/Common.h"
#include "app/foundation/MainViewController.h"
#include "kit/ui/NavigationController.h"

namespace app {

using namespace kit::ui;

namespace {

const Color kText = Color::rgb(51, 51, 51);
constexpr double kDeviceRowHeight = 50, kStepperWidth = 80, kStepperHeight = 25, kDeviceMargin = 12;
constexpr long kFieldTagBase = 100;

}  // namespace

// ---- Row

VTDeviceChooseTableViewCell::VTDeviceChooseTableViewCell() {
  selectionStyle = TableViewCellSelectionStyle::None;
  titleLab = make<Label>();
  Pricelab = make<Label>();
  for (auto& l : {titleLab, Pricelab}) {
    l->font = Font::systemFontOfSize(16);
    l->textColor = kText;
    contentView()->addSubview(l);
  }
}

// Reads number for the starting value, so the caller sets it beforehand. A new stepper is added on
// every call, so a cell should be set up once.
void VTDeviceChooseTableViewCell::setCellWithModel(const VTNoFreeDevice_Model& device, const IndexPath& indexPath) {
  const double w = screenWidth();
  titleLab->setText(device.name);
  const double titleWidth = Common::getLabelWidthWith(device.name, 16);
  titleLab->setFrame(Rect(kDeviceMargin, 0, titleWidth, kDeviceRowHeight));
  Pricelab->setText(device.fee + "/" + device.unit);
  // Placed after the measured title with a space of 30, so the price's start varies with the
  // length of the name.
  Pricelab->setFrame(Rect(kDeviceMargin + titleWidth + 30, 0, w / 2, kDeviceRowHeight));
  const auto settings = StepperSettings::deviceChoice(device.stock, number);
  numberChooseBtn = make<NumberStepper>(Rect(w - kDeviceMargin - kStepperWidth, (kDeviceRowHeight - kStepperHeight) / 2,
                                             kStepperWidth, kStepperHeight));
  numberChooseBtn->minimum = settings.minimum;
  numberChooseBtn->maximum = settings.maximum;
  numberChooseBtn->setValue(settings.value);
  numberChooseBtn->setLocked(settings.locked);
  numberChooseBtn->outOfRangeTitle = "提示";
  numberChooseBtn->outOfRangeMessage = "超出最大范围";
  numberChooseBtn->outOfRangeButton = "知道了";
  // The field's tag is the row plus the base, so row 2 has tag 102.
  numberChooseBtn->textField()->tag = static_cast<int>(indexPath.row + kFieldTagBase);
  // Connected after setValue, so the starting value isn't reported as a change. The callback uses
  // the cell itself, which must stay alive as long as the stepper can report.
  numberChooseBtn->valueChanged = [this, device](const std::string& value) {
    number = intValue(value);
    if (deviceChooseBlock) deviceChooseBlock(device, number);
  };
  contentView()->addSubview(numberChooseBtn);
}

// ---- Screen

void VTDeviceChooseViewController::viewDidLoad() {
  leftButtonStatus = 2;
  leftCustomButtonImage = "arrow_back";
  rightButtonStatus = 1;
  rightCustomButtonTitle = "保存";
  setTitleStr("可选设备");
  VTBaseViewController::viewDidLoad();
  view()->backgroundColor = Color::rgb(242, 243, 243);
  // Makes one count per device: preset counts stay, missing ones become 0 and surplus ones are
  // dropped. With three devices, {2} becomes {2, 0, 0}. It must precede the table, whose cells
  // index this array after checking only deiceArr's size.
  choosedDeviceNumberArr.resize(deiceArr.size(), 0);
  tableView = make<TableView>(Rect(0, kNaviHeight, screenWidth(), screenHeight() - kNaviHeight));
  tableView->rowHeight = kDeviceRowHeight;
  tableView->dataSource = static_cast<TableViewDataSource*>(this);  // the table lives in our view
  tableView->delegate = static_cast<TableViewDelegate*>(this);
  view()->addSubview(tableView);
}

void VTDeviceChooseViewController::viewWillAppear(bool animated) {
  VTBaseViewController::viewWillAppear(animated);
  MainViewController::setTabbarHidden(this, true);
  Common::recordPagepathWithTitle(kPagePath);
}

std::shared_ptr<TableViewCell> VTDeviceChooseViewController::cellForRowAtIndexPath(TableView*, const IndexPath& path) {
  auto cell = std::make_shared<VTDeviceChooseTableViewCell>();
  const auto row = static_cast<size_t>(path.row);
  // A row beyond the devices gets a bare cell without text or stepper.
  if (row >= deiceArr.size()) return cell;
  cell->number = choosedDeviceNumberArr[row];
  std::weak_ptr<Responder> weak = weak_from_this();
  // The block holds the screen weakly and checks the row again, since it may run after the screen
  // is gone.
  cell->deviceChooseBlock = [weak, row](const VTNoFreeDevice_Model&, long count) {
    auto self = std::static_pointer_cast<VTDeviceChooseViewController>(weak.lock());
    if (self && row < self->choosedDeviceNumberArr.size()) self->choosedDeviceNumberArr[row] = count;
  };
  // Comes last because it reads the count set above.
  cell->setCellWithModel(deiceArr[row], path);
  return cell;
}

void VTDeviceChooseViewController::rightCustomButtonClick(Button*) {
  view()->endEditing(true);  // a count being typed is committed first
  // Counts are sent in deiceArr's order, zeros included, so the receiver matches them to devices
  // by position.
  if (auto* d = delegate.get()) d->resetDevice(choosedDeviceNumberArr);
  if (auto* nav = navigationController()) nav->popViewControllerAnimated(true);
}

}  // namespace app
