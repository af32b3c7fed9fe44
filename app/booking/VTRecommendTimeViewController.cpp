/*
 * Lists suggested time spans for one day and hands the chosen one back. The opener sets
 * `dataArray`, `currentDay` and the delegate before the view loads; the load builds the rows from
 * a working copy. A tap on a row and a tap on its button both end in `selectRow`, which marks that
 * row alone and redraws the table. Nothing reaches the delegate until the save button is pressed.
 */
#include "app/booking/VTRecommendTimeViewController.h"

#include "app/booking/BookingScale.h"
#include "app/booking/rules/CalendarCommon.h"
#include "app/foundation/Common.h"
#include "kit/ui/NavigationController.h"

namespace app {

using namespace kit::ui;

namespace {
std::string part(const std::string& time, const char* type) { return CalendarCommon::getStartTimeOrEndTime(time, type); }
}  // namespace

VTRecommendTableViewCell::VTRecommendTableViewCell(const std::string& reuseIdentifier)
    : TableViewCell(TableViewCellStyle::Default, reuseIdentifier) {
  selectionStyle = TableViewCellSelectionStyle::None;
  timeLab = make<Label>(Rect(15, 0, screenWidth() - 80, VTRecommendTimeViewController::kRowHeight));
  timeLab->font = Font::systemFontOfSize(16);
  timeLab->textColor = Color::white(0.2);
  selectButton = make<Button>(Rect(screenWidth() - 45, 14, 22, 22));
  selectButton->addAction(
      [this](Control& c) {  // the button lives in this cell
        if (selectBlock) selectBlock(static_cast<Button*>(&c));
      },
      ControlEvent::TouchUpInside);
  contentView()->addSubview(timeLab);
  contentView()->addSubview(selectButton);
}

void VTRecommendTableViewCell::setCellWith(const std::string& startTime, const std::string& endTime,
                                           const std::string& isSelect) {
  // Each end is put together from its hour and minute parts: "09", "30", "11" and "00" read
  // "09:30-11:00".
  timeLab->setText(part(startTime, "hour") + ":" + part(startTime, "minute") + "-" + part(endTime, "hour") + ":" +
                   part(endTime, "minute"));
  // Passing a null image clears the tick, so the same call also serves to unselect a cell.
  selectButton->setImage(intValue(isSelect) != 0 ? Image::imageNamed("order_choose_btn") : nullptr);
}

void VTRecommendTimeViewController::viewDidLoad() {
  leftButtonStatus = 2;
  leftCustomButtonImage = "arrow_back";
  rightButtonStatus = 1;
  rightCustomButtonTitle = "保存";
  setTitleStr("推荐预订时间");
  VTBaseViewController::viewDidLoad();
  view()->backgroundColor = Color::whiteColor();
  // `allBoolArr` runs parallel to `dataArr`, "1" marking the chosen row. The two must keep the
  // same length, because the cells index both with one row number. The page opens with nothing
  // chosen.
  dataArr = dataArray;
  allBoolArr.assign(dataArr.size(), "0");
  selectModel.reset();
  auto line = make<Label>(Rect(0, kNaviHeight, screenWidth(), kDayLineHeight));
  line->backgroundColor = Color::rgb(241, 242, 244);
  line->textColor = Color::white(0.6);
  line->font = Font::systemFontOfSize(14);
  line->setText("    " + Common::convertDateToStr(currentDay, "yyyy年M月dd日"));
  view()->addSubview(line);
  const double top = kNaviHeight + kDayLineHeight;
  mainTableView = make<TableView>(Rect(0, top, screenWidth(), screenHeight() - top));
  mainTableView->rowHeight = kRowHeight;
  mainTableView->dataSource = static_cast<TableViewDataSource*>(this);  // the table lives in our view
  mainTableView->delegate = static_cast<TableViewDelegate*>(this);
  mainTableView->setTableFooterView(make<View>());
  view()->addSubview(mainTableView);
}

void VTRecommendTimeViewController::viewWillAppear(bool animated) {
  VTBaseViewController::viewWillAppear(animated);
  if (auto* nav = navigationController()) nav->setNavigationBarHidden(true);
  Common::recordPagepathWithTitle(kPagePath);
}

std::shared_ptr<TableViewCell> VTRecommendTimeViewController::cellForRowAtIndexPath(TableView*, const IndexPath& path) {
  const auto row = static_cast<size_t>(path.row);
  // A new cell is made for each request, not taken from a reuse queue, so the row captured below
  // belongs to this cell alone.
  auto cell = std::make_shared<VTRecommendTableViewCell>("cellid" + std::to_string(path.row));
  cell->setCellWith(dataArr[row].start_time, dataArr[row].end_time, allBoolArr[row]);
  // The page holds the table and the table its cells; a strong capture in the cell's block would
  // close that circle and keep the page alive.
  std::weak_ptr<Responder> weak = weak_from_this();
  cell->selectBlock = [weak, row](Button*) {
    if (auto self = std::static_pointer_cast<VTRecommendTimeViewController>(weak.lock())) self->selectRow(row);
  };
  return cell;
}

void VTRecommendTimeViewController::didSelectRowAtIndexPath(TableView* table, const IndexPath& path) {
  table->deselectRowAtIndexPath(path, false);
  selectRow(static_cast<size_t>(path.row));
}

void VTRecommendTimeViewController::selectRow(size_t row) {
  if (row >= dataArr.size()) return;
  // Clearing all flags first keeps the choice single: with three rows, a tap on the second gives
  // "0", "1", "0". A second tap on the same row leaves it chosen.
  allBoolArr.assign(dataArr.size(), "0");
  allBoolArr[row] = "1";
  selectModel = dataArr[row];
  mainTableView->reloadData();
}

void VTRecommendTimeViewController::rightCustomButtonClick(Button*) {
  auto life = delegate.lockLife();
  // With nothing chosen, saving just leaves the page. The delegate is told before the pop, while
  // this page and the times it passes still exist.
  if (selectModel)
    if (auto* d = delegate.get()) d->resetAllRomeTime(selectModel->start_time, selectModel->end_time);
  if (auto* nav = navigationController()) nav->popViewControllerAnimated(true);
}

}  // namespace app
