/*
 * Sorts the room-dates handed over by the opener into pending, completed and refunded date groups
 * and shows the non-empty lists as table sections. The table callbacks reach the groups through
 * pointers to the member vectors and tell the sections apart by those addresses, not by number. A
 * tap on a pending room copies its values into the share fields before the share panel opens, and
 * the share flow reads them back through a callback. A tap on the refund button filters the
 * pending groups again and hands them to the refund screen.
 */
#include "app/orders/VTPersonClassDetialViewController.h"

#include "app/booking/BookingScale.h"
#include "app/foundation/Common.h"
#include "app/foundation/MainViewController.h"
#include "app/orders/OrderRules.h"
#include "app/orders/OrderViews.h"
#include "app/orders/VTCancelClassRoomController.h"
#include "kit/foundation/Dates.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/NavigationController.h"

namespace app {

using namespace kit::ui;
using orders::band;
using orders::label;

namespace {

const Color kRowGrey = Color::rgb(238, 238, 238);
const Color kLight = Color::rgb(200, 200, 200);
constexpr double kClassLineStep = 30;

long long nowSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(kit::Dates::now().time_since_epoch()).count();
}

}  // namespace

void VTPersonClassDetialViewController::viewDidLoad() {
  leftButtonStatus = 2;
  leftCustomButtonImage = "arrow_back";
  setTitleStr("查看课室");
  VTBaseViewController::viewDidLoad();
  view()->backgroundColor = Color::white(1);
  // The lambda reads the share fields when the flow calls it, so it gives the room-date chosen
  // last, not the values of this moment.
  shareFlow = std::make_shared<VTShareFlow>(this, kShareType, [this] { return shareFields(); });
  // tableView is still null here, so initWithData() skips its reload; initWithUI() builds the
  // table and reloads it at its end.
  initWithData();
  initWithUI();
}

void VTPersonClassDetialViewController::viewWillAppear(bool animated) {
  VTBaseViewController::viewWillAppear(animated);
  Common::recordPagepathWithTitle(kPagePath);
  MainViewController::setTabbarHidden(this, true);
}

void VTPersonClassDetialViewController::baseBackButtonClick() {
  if (auto* nav = navigationController()) nav->popViewControllerAnimated(true);
}

void VTPersonClassDetialViewController::initWithData() {
  std::vector<orders::RoomDate> dates;
  if (order3dataArr.isArray())
    for (const auto& v : order3dataArr.items())
      if (v.isObject()) dates.push_back(records::assign<orders::RoomDate>(v));
  // One reading of the clock serves all room-dates, so no two are judged at different moments.
  auto sorted = orders::classify(dates, nowSeconds());
  weiTypeArr = std::move(sorted.pending);
  useTypeArr = std::move(sorted.completed);
  cancelTypeArr = std::move(sorted.refunded);
  weiTypeArrGroup = orders::groups(weiTypeArr);
  useTypeArrGroup = orders::groups(useTypeArr);
  cancelTypeArrGroup = orders::groups(cancelTypeArr);
  // Pointers to the three member vectors, rebuilt once those are filled. Empty lists are left out:
  // no pending, 2 completed and 1 refunded group make completed section 0 and refunded section 1.
  allDataArrGroup.clear();
  for (const auto* list : {&weiTypeArrGroup, &useTypeArrGroup, &cancelTypeArrGroup})
    if (!list->empty()) allDataArrGroup.push_back(list);
  if (tableView) tableView->reloadData();
}

void VTPersonClassDetialViewController::initWithUI() {
  const double w = screenWidth();
  auto head = band(Rect(0, kNaviHeight, w, kListTop - kNaviHeight), orders::kPageGrey);
  headTitleLabel = label(Rect(12, 8, w - 24, 22), max_num.empty() ? type_desc : type_desc + " (最多容纳" + max_num + "人) ",
                         16, orders::kBlueText);
  countNumLabel = label(Rect(w - 112, 8, 100, 22), orders::leadingInt(courseID) >= 1 ? "已关联课程" : "", 14,
                        orders::kDarkText, TextAlignment::Right);
  addressLabel = label(Rect(12, 36, w - 24, 20), sname, 14, orders::kDarkText);
  head->addSubview(headTitleLabel);
  head->addSubview(countNumLabel);
  head->addSubview(addressLabel);
  view()->addSubview(head);
  tableView = orders::plainTable(Rect(0, kListTop, w, screenHeight() - kListTop - 2),
                                 static_cast<TableViewDataSource*>(this), static_cast<TableViewDelegate*>(this));
  tableView->backgroundColor = Color::white(1);
  view()->addSubview(tableView);
  tableView->reloadData();
}

// ---- Refund

void VTPersonClassDetialViewController::cancelOrdingBtnClick(Button* sender) {
  if (sender && sender->tag == kCourseBoundTag) {
    std::make_shared<AlertView>("提示", kCourseBoundMessage, nullptr, "确定")->show();
    return;
  }
  auto refund = std::make_shared<VTCancelClassRoomController>();
  // Refundability is judged at the tap, not at loading, so a group that has stopped being
  // refundable since then is left out although it still shows as pending.
  const long long now = nowSeconds();
  for (const auto& group : weiTypeArrGroup)
    if (orders::refundable(group, now)) refund->dataArray.push_back(group);
  // The receiver uses the names differently: its sname takes this heading, capacity included, and
  // its saddress takes this screen's sname.
  refund->sname = headTitleLabel ? headTitleLabel->text() : type_desc;
  refund->saddress = sname;
  refund->orderId = orderId;
  if (auto* nav = navigationController()) nav->pushViewController(refund, true);
}

// ---- Sharing

void VTPersonClassDetialViewController::shareClassBtnClick(size_t row, size_t index) {
  // Both indices come from a button built earlier, so they are checked against the present groups
  // before use.
  if (row >= weiTypeArrGroup.size() || index >= weiTypeArrGroup[row].size()) return;
  contentModel = weiTypeArrGroup[row][index];
  schoolname = sname;
  startTime = orders::roomClockTime(contentModel.start_time);
  endTime = orders::roomClockTime(contentModel.end_time);
  videoPas = contentModel.video_pas;
  roomNo = contentModel.room_no;
  date = contentModel.date;
  vid = contentModel.id;
  shareFlow->openPanel(true, videoPas);
}

std::string VTPersonClassDetialViewController::shareVideoPass() const {
  if (Common::isEmptyOrNull(std::optional<std::string>(videoPas))) return "0";
  return shareFlow->shareVideoPass ? "1" : "0";
}

kit::net::Fields VTPersonClassDetialViewController::shareFields() const {
  // The server reads the password from the query; each value is escaped on its own.
  return {{"school_name", schoolname}, {"start_time", startTime}, {"end_time", endTime},
          {"video_pas", videoPas},     {"room_no", roomNo},       {"date", date},
          {"vid", vid},                {"sharevideopass", shareVideoPass()}, {"newpic", "1"}};
}

// ---- Table

long VTPersonClassDetialViewController::numberOfRowsInSection(TableView*, long section) {
  // The row height and cell callbacks use at(), which throws on a bad index, and rely on the
  // counts given here.
  return section >= 0 && static_cast<size_t>(section) < allDataArrGroup.size()
             ? static_cast<long>(allDataArrGroup[static_cast<size_t>(section)]->size())
             : 0;
}

std::shared_ptr<View> VTPersonClassDetialViewController::headViewIndection(long section) {
  const double w = screenWidth();
  // Headers after the first carry a grey band on top.
  const double band12 = section == 0 ? 0 : 12, height = section == 0 ? 40 : 42;
  auto header = band(Rect(0, 0, w, height), Color::white(1));
  if (band12 > 0) header->addSubview(band(Rect(0, 0, w, band12), kRowGrey));
  header->addSubview(band(Rect(0, height - 1, w, 1), kRowGrey));
  if (static_cast<size_t>(section) >= allDataArrGroup.size()) return header;
  const auto* list = allDataArrGroup[static_cast<size_t>(section)];
  // Addresses are compared because section numbers shift when a list is empty; the pending
  // section, if there is one, is section 0, as it is added first.
  const bool pending = list == &weiTypeArrGroup;
  const std::string title = pending ? "【未完成】" : list == &useTypeArrGroup ? "【已完成】" : "【已退单】";
  // In later sections the grey band takes the first 12 of 42 points, and 17 centres the 20-point
  // title in the remaining 30.
  header->addSubview(label(Rect(12, section == 0 ? 10 : 17, pending ? 70 : 80, 20), title, 14,
                           pending ? booking::accent() : orders::kDarkText));
  if (!pending) return header;
  const bool coupon = couponID != "0", course = orders::leadingInt(courseID) > 0;
  auto refund = label(Rect(w - 50, (height - 20) / 2, 38, 20), "退单", 14,
                      coupon || course ? kLight : orders::kDarkText, TextAlignment::Center);
  refund->borderWidth = 1;
  refund->borderColor = coupon || course ? kLight : orders::kDarkText;
  refund->cornerRadius = 4;
  header->addSubview(refund);
  // The label just draws the word; this button over it takes taps from w - 100 to w - 12, a wider
  // target than the label's 38 points.
  refundTapArea = make<Button>(Rect(w - 100, 0, 88, 40));
  refundTapArea->addTarget(this, &VTPersonClassDetialViewController::cancelOrdingBtnClick, ControlEvent::TouchUpInside);
  // A bound course leaves the button enabled so that a tap can bring up the alert; a coupon
  // disables it, and wins when both apply.
  if (course) refundTapArea->tag = kCourseBoundTag;
  if (coupon) {
    refundTapArea->setEnabled(false);
    header->addSubview(label(Rect(86, 10, 180, 20), "该笔订单使用优惠券，不可退单", 12, kLight));
  }
  header->addSubview(refundTapArea);
  return header;
}

std::optional<double> VTPersonClassDetialViewController::heightForRowAtIndexPath(TableView*, const IndexPath& path) {
  const auto* list = allDataArrGroup.at(static_cast<size_t>(path.section));
  // Refunded rows hold the date and time line alone. Other rows take 36 points plus 30 per room: 2
  // rooms give 36 + 60 = 96, matching the closing line that cellForRowAtIndexPath() draws at 95.
  if (list == &cancelTypeArrGroup) return 25.0;
  return 36 + kClassLineStep * static_cast<double>(list->at(static_cast<size_t>(path.row)).size());
}

std::shared_ptr<TableViewCell> VTPersonClassDetialViewController::cellForRowAtIndexPath(TableView*,
                                                                                       const IndexPath& path) {
  auto cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "cell");
  cell->selectionStyle = TableViewCellSelectionStyle::None;
  auto* c = cell->contentView().get();
  const double w = screenWidth();
  const auto* list = allDataArrGroup.at(static_cast<size_t>(path.section));
  const auto& group = list->at(static_cast<size_t>(path.row));
  // The row's date and time come from its first room-date, so a group must not be empty here:
  // front() would be undefined.
  const auto& first = group.front();
  c->addSubview(label(Rect(12, 5, 100, 20), first.date, 16, orders::kSoftText));
  c->addSubview(label(Rect(w - 150, 5, 138, 20),
                      orders::roomClockTime(first.start_time) + "-" + orders::roomClockTime(first.end_time), 16,
                      orders::kSoftText, TextAlignment::Right));
  if (list == &cancelTypeArrGroup) return cell;
  const bool pending = list == &weiTypeArrGroup;
  c->addSubview(band(Rect(12, 30, w - 24, 1), kRowGrey));
  for (size_t i = 0; i < group.size(); ++i) {
    const double y = 36 + kClassLineStep * static_cast<double>(i);
    const auto& d = group[i];
    // Completed rooms get the mask whether or not they had a password; a pending room without one
    // shows its number alone.
    std::string text = "课室:" + d.room_no + "   密码:****";
    if (pending) text = d.video_pas.empty() ? "课室:" + d.room_no + " " : "课室:" + d.room_no + "   密码:" + d.video_pas;
    c->addSubview(label(Rect(12, y, 200, 25), text, 14, orders::kSoftText));
    auto icon = make<ImageView>(Rect(w - 32, y + (pending ? 2 : 1), 18, 17));
    icon->image = Image::imageNamed(pending ? "share_highligh_icon" : "share_grey_icon");
    c->addSubview(icon);
    if (!pending) continue;
    // Covers the line from 200 to the right edge, a much larger target than the 18-point icon
    // beneath it.
    auto share = make<Button>(Rect(200, y, w - 200, kClassLineStep));
    share->tag = static_cast<int>(path.row * 100 + static_cast<long>(i));
    // The button knows its room-date itself: the tag repeats itself from the
    // hundredth room-date of a group on (row 0, room 100 is row 1, room 0).
    std::weak_ptr<VTPersonClassDetialViewController> weak = sharedAs<VTPersonClassDetialViewController>();
    // row and i are captured as copies, so each button keeps its own pair. A strong pointer here
    // could let the screen's own table keep the screen alive.
    share->addAction(
        [weak, row = static_cast<size_t>(path.row), i](Control&) {
          if (auto self = weak.lock()) self->shareClassBtnClick(row, i);
        },
        ControlEvent::TouchUpInside);
    c->addSubview(share);
  }
  c->addSubview(band(Rect(0, 35 + kClassLineStep * static_cast<double>(group.size()), w, 1), kRowGrey));
  return cell;
}

}  // namespace app
