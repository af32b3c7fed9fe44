/*
 * Shows the usage groups handed over in dataArr as a row of tabs and the selected group's usages
 * as a list beneath. viewDidLoad builds both once and selects the first group; selectGroup then
 * refills usagesShown, from which the table draws its rows. A tap on a row marks it, hands the
 * usage to the delegate and schedules goBack. The tabs and underlines share their index with
 * dataArr, so dataArr must be set before the view loads and stay unchanged afterwards.
 */
#include "app/booking/VTLayoutTypeViewController.h"

#include "app/booking/BookingScale.h"
#include "app/foundation/Common.h"
#include "kit/foundation/Dispatch.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/NavigationController.h"

namespace app {

using namespace kit::ui;
using booking::accent;

namespace {
const Color kLineGrey = Color::rgb(238, 238, 238);
const Color kTypeBackground = Color::rgb(245, 245, 245);
}  // namespace

// One or two tabs are centred and any other number starts at the left edge. On a 375 point width
// two tabs take 228 points and start at 73.5, one starts at 130.5, and three start at 0 and end at
// 342.
double VTLayoutTypeViewController::firstColumnX(size_t groups, double width) {
  if (groups == 2) return (width - 2 * kColumnWidth) / 2;
  if (groups == 1) return (width - kColumnWidth) / 2;
  return 0;
}

void VTLayoutTypeViewController::viewDidLoad() {
  leftButtonStatus = 2;
  leftCustomButtonImage = "arrow_back";
  setTitleStr("课室用途");
  VTBaseViewController::viewDidLoad();
  view()->backgroundColor = kTypeBackground;
  topScrollView = make<ScrollView>(Rect(0, kNaviHeight, screenWidth(), kTabHeight));
  topScrollView->backgroundColor = Color::whiteColor();
  view()->addSubview(topScrollView);
  const double listTop = kNaviHeight + kTabHeight + 1;
  mainTableView = make<TableView>(Rect(0, listTop, screenWidth(), screenHeight() - listTop));
  mainTableView->backgroundColor = kTypeBackground;
  mainTableView->rowHeight = 48;
  mainTableView->dataSource = static_cast<TableViewDataSource*>(this);  // the table lives in our view
  mainTableView->delegate = static_cast<TableViewDelegate*>(this);
  mainTableView->setTableFooterView(make<View>());
  view()->addSubview(mainTableView);
  // selectGroup reloads mainTableView and switches the underlines, so it can run only after the
  // table and the tabs exist.
  buildTabs();
  if (!dataArr.empty()) selectGroup(0);
}

void VTLayoutTypeViewController::viewWillAppear(bool animated) {
  VTBaseViewController::viewWillAppear(animated);
  if (auto* nav = navigationController()) nav->setNavigationBarHidden(true);
  Common::recordPagepathWithTitle(kPagePath);
}

void VTLayoutTypeViewController::goBack() {
  if (auto* nav = navigationController()) nav->popViewControllerAnimated(true);
}

void VTLayoutTypeViewController::buildTabs() {
  const double x0 = firstColumnX(dataArr.size(), screenWidth());
  // The content is as wide as its columns: four groups need 456 points, more than a 375 point
  // screen shows at once.
  topScrollView->setContentSize(Size(static_cast<double>(dataArr.size()) * kColumnWidth, kTabHeight));
  for (size_t i = 0; i < dataArr.size(); ++i) {
    const double x = x0 + kColumnWidth * static_cast<double>(i);
    auto separator = make<View>(Rect(x, 12, 1, 20));
    separator->backgroundColor = kLineGrey;
    topScrollView->addSubview(separator);
    auto name = make<Label>(Rect(x + 17, 7, 80, 30));
    name->setText(dataArr[i].puse_name);
    name->font = Font::systemFontOfSize(16);
    name->textColor = Color::white(0.6);
    name->textAlignment = TextAlignment::Center;
    topScrollView->addSubview(name);
    auto underline = make<View>(Rect(x + 7, 42, 100, 2));
    underline->backgroundColor = accent();
    underline->hidden = true;
    topScrollView->addSubview(underline);
    underlines.push_back(underline);
    auto button = make<Button>(Rect(x, 0, kColumnWidth, 42));
    // The button sits inside this page's own view, so a strong pointer in its action would keep
    // the page alive through itself. The index is copied, as each tab must keep its own.
    std::weak_ptr<Responder> weak = weak_from_this();
    button->addAction(
        [weak, i](Control&) {
          if (auto self = std::static_pointer_cast<VTLayoutTypeViewController>(weak.lock())) self->selectGroup(i);
        },
        ControlEvent::TouchUpInside);
    topScrollView->addSubview(button);
  }
}

void VTLayoutTypeViewController::selectGroup(size_t group) {
  // A group outside dataArr changes nothing, and the list on show stays.
  if (group >= dataArr.size()) return;
  // Usages that do not parse become an empty list, so the table shows no rows instead of those of
  // the group selected before.
  usagesShown =
      records::listFromJson<VTLayoutRoomClass>(dataArr[group].use).value_or(std::vector<VTLayoutRoomClass>{});
  mainTableView->reloadData();
  for (size_t i = 0; i < underlines.size(); ++i) underlines[i]->hidden = i != group;
}

// ---- Table data source

std::shared_ptr<TableViewCell> VTLayoutTypeViewController::cellForRowAtIndexPath(TableView*, const IndexPath& path) {
  auto cell = std::make_shared<TableViewCell>();
  const auto row = static_cast<size_t>(path.row);
  auto name = make<Label>(Rect(12, 0, screenWidth() - 60, 48));
  name->setText(usagesShown[row].use_name);
  name->font = Font::systemFontOfSize(16);
  name->textColor = Color::white(0.2);
  cell->contentView()->addSubview(name);
  // Marks are kept for the first rows only; a row beyond them is reported all the same, unmarked.
  if (row < kMarkedRows && rowMarks[row]) {
    auto mark = make<ImageView>(Rect(screenWidth() - 35, 13, 22, 22));
    mark->image = Image::imageNamed("order_choose_btn");
    cell->contentView()->addSubview(mark);
  }
  return cell;
}

// ---- Table delegate

void VTLayoutTypeViewController::didSelectRowAtIndexPath(TableView* table, const IndexPath& path) {
  table->deselectRowAtIndexPath(path, false);
  const auto row = static_cast<size_t>(path.row);
  // This bound protects both the mark and the reference handed to the delegate below.
  if (row >= usagesShown.size()) return;
  // Clearing first leaves at most one row marked. Row 3 sets rowMarks[3], while row 20 lies past
  // the 20 marks and sets none.
  rowMarks.fill(false);
  if (row < kMarkedRows) rowMarks[row] = true;
  mainTableView->reloadData();
  if (auto* d = delegate.get()) d->saveClassTypeClickWith(usagesShown[row]);
  // The page may be gone before the delay ends; the weak pointer then makes the delayed close do
  // nothing.
  std::weak_ptr<Responder> weak = weak_from_this();
  kit::mainQueue().asyncAfter(kCloseDelay, [weak] {
    if (auto self = std::static_pointer_cast<VTLayoutTypeViewController>(weak.lock())) self->goBack();
  });
}

}  // namespace app
