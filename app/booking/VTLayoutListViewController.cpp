/*
 * Shows the room bookings of one order as cards and leads from a card's button to the classroom
 * arrangement of that booking. Each appearance empties allDataArr and asks the server again; the
 * reply refills it and reloads the table, which draws its cards from it by row. The button's tag
 * carries the row back to layoutButtonClick, which marks the booking as pressed, checks its end
 * date, and then either shows an alert or hands the booking's fields to a new arrangement screen.
 */
#include "app/booking/VTLayoutListViewController.h"

#include "app/booking/BookingScale.h"
#include "app/foundation/ScreenRequest.h"
#include "app/booking/VTLayoutRoomViewController.h"
#include "app/booking/rules/ChooserRules.h"
#include "app/discovery/NeighbourScreens.h"
#include "app/foundation/BookingRecords.h"
#include "app/foundation/Common.h"
#include "app/foundation/VTTools.h"
#include "kit/foundation/Clock.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/NavigationController.h"

namespace app {

using namespace kit::ui;
using booking::accent;

namespace {

const Color kGrey245 = Color::rgb(245, 245, 245);
const Color kLine = Color::rgb(234, 234, 234);
constexpr long kRefusedAlertTag = 10;

std::shared_ptr<Label> listLabel(const Rect& frame, const std::string& text, double size,
                             const Color& color = Color::white(0.2)) {
  auto l = make<Label>(frame);
  l->setText(text);
  l->font = Font::systemFontOfSize(size);
  l->textColor = color;
  return l;
}

// Serves both as the 12 pt grey band above a card and as the 1 pt divider lines inside it.
std::shared_ptr<View> strip(const Rect& frame, const Color& color) {
  auto v = make<View>(frame);
  v->backgroundColor = color;
  return v;
}

}  // namespace

// ---- Card

VTLayoutListTableViewCell::VTLayoutListTableViewCell()
    : TableViewCell(TableViewCellStyle::Default, "VTLayoutListTableViewCell") {
  selectionStyle = TableViewCellSelectionStyle::None;
  // The button joins the card in initWithDetailOrdingCell, which also gives it its frame and tint;
  // its tag and target come from cellForRowAtIndexPath.
  layoutButton = make<Button>();
  layoutButton->setTitle("课室布置");
  layoutButton->titleLabel()->font = Font::systemFontOfSize(14);
  layoutButton->borderWidth = 1;
  layoutButton->cornerRadius = 5;
}

// Adds a new set of subviews without removing earlier ones, so call it once per cell. The heights
// add up to kRowHeight: the title ends above the line at 54, four rows of 35 pt run from 55 to
// 195, and the button takes 206 to 236, which leaves 10 pt of the 246. A change to this layout has
// to change kRowHeight too.
void VTLayoutListTableViewCell::initWithDetailOrdingCell(const VTPersonODetial_order2& b, bool pressed) {
  totalModel = b;
  const double w = screenWidth();
  auto* c = contentView().get();
  c->addSubview(strip(Rect(0, 0, w, 12), kGrey245));
  c->addSubview(listLabel(Rect(10, 24, 250, 20), b.sname, 16));
  c->addSubview(strip(Rect(10, 54, w - 10, 1), kLine));
  c->addSubview(listLabel(Rect(10, 55, 200, 35), b.type_desc, 14));
  auto count = listLabel(Rect(w - 30, 55, 20, 35), "x" + b.room_count, 16);
  count->textAlignment = TextAlignment::Right;
  c->addSubview(count);
  c->addSubview(listLabel(Rect(10, 90, 250, 35), dateText(b.start_date) + " - " + dateText(b.end_date), 14));
  c->addSubview(listLabel(Rect(10, 125, w - 44, 35), weekdayListText(b.repeat), 14));
  c->addSubview(listLabel(Rect(10, 160, 200, 35), timeOfDayText(b.start_time) + " - " + timeOfDayText(b.end_time), 14,
                      Color::rgb(20, 20, 20)));
  c->addSubview(strip(Rect(10, 195, w - 10, 1), kLine));
  // Grey marks a booking whose button was pressed before, the accent colour one still untouched.
  const Color tint = pressed ? Color::white(0.2) : accent();
  layoutButton->setFrame(Rect(w - 105, 206, 90, 30));
  layoutButton->setTitleColor(tint);
  layoutButton->borderColor = tint;
  c->addSubview(layoutButton);
}

// ---- Screen

void VTLayoutListViewController::viewDidLoad() {
  leftButtonStatus = 2;
  leftCustomButtonImage = "arrow_back";
  rightButtonStatus = 1;
  rightCustomButtonTitle = "订单详情";
  setTitleStr("课室布置");
  VTBaseViewController::viewDidLoad();
  view()->backgroundColor = kGrey245;
  tableView = make<TableView>(Rect(0, kNaviHeight, screenWidth(), screenHeight() - kNaviHeight));
  tableView->backgroundColor = kGrey245;
  tableView->separatorStyle = TableViewCellSeparatorStyle::None;
  tableView->dataSource = static_cast<TableViewDataSource*>(this);  // the table lives in our view
  tableView->delegate = static_cast<TableViewDelegate*>(this);
  tableView->setTableFooterView(make<View>());
  view()->addSubview(tableView);
}

void VTLayoutListViewController::viewWillAppear(bool animated) {
  VTBaseViewController::viewWillAppear(animated);
  if (auto* nav = navigationController()) nav->setNavigationBarHidden(true);
  Common::recordPagepathWithTitle(kPagePath);
  allDataArr.clear();
  requestOrder();
}

void VTLayoutListViewController::rightCustomButtonClick(Button*) { gotoOderDetialClick(); }

void VTLayoutListViewController::goBack() {
  if (auto* nav = navigationController()) nav->popViewControllerAnimated(true);
}

void VTLayoutListViewController::gotoOderDetialClick() {
  if (auto* nav = navigationController())
    nav->pushViewController(NeighbourScreens::make("VTPersonDetailViewController", kit::Value::object({{"oid", oid}})),
                            true);
}

// Takes the bookings from the "order2" list of the first entry in the reply's "data".
void VTLayoutListViewController::requestOrder() {
  allDataArr.clear();
  request::post<VTLayoutListViewController>(
      *this, "order_api.php", {{"action", "order_detail"}, {"uid", VTTools::uid()}, {"oid", oid}, {"level", "1"}},
      nullptr, [](VTLayoutListViewController& self, const kit::Value& reply) {
        // Cleared again here because two loads can overlap; without this the second reply would
        // append the same bookings once more.
        self.allDataArr.clear();
        const kit::Value& order = reply["data"][0];
        for (const auto& entry : order["order2"].items())
          self.allDataArr.push_back(records::assign<VTPersonODetial_order2>(entry));
        self.tableView->reloadData();
      });
}

// A booking without a stored mark counts as not pressed. The key must be built as in
// layoutButtonClick: id 57 gives "layoutBool57".
bool VTLayoutListViewController::wasPressed(const std::string& bookingId) {
  auto v = VTTools::oobjectForkey(kPressedKeyFormat + bookingId);
  return v && v->textOr("") == "1";
}

// Builds a new cell for every call, which the card needs because its drawing method only adds
// views.
std::shared_ptr<TableViewCell> VTLayoutListViewController::cellForRowAtIndexPath(TableView*, const IndexPath& path) {
  auto cell = std::make_shared<VTLayoutListTableViewCell>();
  const auto& booking = allDataArr[static_cast<size_t>(path.row)];
  cell->initWithDetailOrdingCell(booking, wasPressed(booking.id));
  cell->layoutButton->tag = static_cast<int>(path.row) + kButtonTagBase;
  cell->layoutButton->addTarget(this, &VTLayoutListViewController::layoutButtonClick, ControlEvent::TouchUpInside);
  return cell;
}

void VTLayoutListViewController::layoutButtonClick(Button* button) {
  // The tag is checked against the current size, since the list is emptied on each load while old
  // cards may still be on screen. Row 3 has tag 103 and comes back as index 3.
  const auto index = indexFromTag(button ? button->tag : -1, kButtonTagBase, allDataArr.size());
  if (!index) return;
  // A copy, so that the steps below do not depend on allDataArr staying unchanged.
  const VTPersonODetial_order2 booking = allDataArr[*index];
  // The mark is stored before the date check, so a refused booking turns grey as well.
  VTTools::setSingletonObject(kit::Value("1"), kPressedKeyFormat + booking.id);
  tableView->reloadData();
  if (!arrangementAllowed(booking.end_date, kit::Clock::wallClockNow(), kit::TimeZone::device())) {
    auto alert = std::make_shared<AlertView>("提示", "需至少提前一天修改或设置课室布置", nullptr, "确定");
    alert->tag = kRefusedAlertTag;
    alert->show();
    return;
  }
  // No delegate is set here: this list picks up a saved arrangement by loading the order again
  // when it reappears.
  auto arrangement = std::make_shared<VTLayoutRoomViewController>();
  arrangement->use_desc = booking.use_desc;
  arrangement->student_desc = booking.student_desc;
  // The arrangement screen reads an empty array as "not arranged yet" and then starts the devices
  // at their recommended counts, so anything that is not an array is passed on as an empty one.
  arrangement->deviceFree = booking.device_free.isArray() ? booking.device_free : kit::Value::array();
  arrangement->student_type = booking.student_type;
  arrangement->order2_id = booking.id;
  arrangement->use_id = booking.use_id;
  if (auto* nav = navigationController()) nav->pushViewController(arrangement, true);
}

}  // namespace app
