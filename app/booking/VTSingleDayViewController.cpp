/*
 * Edits one day's rooms in memory and gives them to the delegate only on save. Two lists run in
 * step: `roomArr` feeds the table, `selfRoomInfoArr` holds the bare times to hand back, and the
 * same index means the same room in both. An edit therefore changes both lists and reloads the
 * table, and adding or deleting also refreshes the add button. The time chooser and the
 * recommendation screen report back through their delegate calls.
 */
#include "app/booking/VTSingleDayViewController.h"

#include "app/booking/BookingScale.h"
#include "app/foundation/ScreenRequest.h"
#include "app/booking/rules/ChooserRules.h"
#include "app/booking/VTRecommendTimeViewController.h"
#include "app/foundation/Common.h"
#include "app/foundation/VTTools.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/NavigationController.h"

namespace app {

using namespace kit::ui;
using booking::accent;

namespace {

const Color kShortOrange = Color::rgb(240, 96, 0);
const Color kDisabledGrey = Color::rgb(221, 221, 221);

// Takes one piece out of a stored time. resetTime joins the pieces without a separator, so "09"
// and "30" are kept as "0930" and shown as "09:30".
std::string part(const std::string& time, const char* type) { return CalendarCommon::getStartTimeOrEndTime(time, type); }

// Must give the same text as the dates in the shortage entries, which are looked up by it; the
// recommendation request sends it too.
std::string dayString(kit::WallTime day) { return CalendarCommon::getDateStr(day, kit::TimeZone::device()); }

}  // namespace

// ---- Room cell

VTRoomChangeTableViewCell::VTRoomChangeTableViewCell()
    : TableViewCell(TableViewCellStyle::Default, "VTRoomChangeTableViewCell") {
  selectionStyle = TableViewCellSelectionStyle::None;
  backgroundColor = Color::whiteColor();
  titleLab = make<Label>();
  titleLab->font = Font::systemFontOfSize(16);
  timeLab = make<Label>();
  timeLab->font = Font::systemFontOfSize(15);
  timeLab->textColor = Color::white(0.3);
  deleteButton = make<Button>();
  deleteButton->setTitle("删除");
  deleteButton->setTitleColor(accent());
  deleteButton->borderWidth = 1;
  deleteButton->borderColor = accent();
  deleteButton->cornerRadius = 4;
  deleteButton->addAction(
      [this](Control& c) {  // the button lives in this cell
        if (roomDeleteBlock) roomDeleteBlock(static_cast<Button*>(&c));
      },
      ControlEvent::TouchUpInside);
  contentView()->addSubview(titleLab);
  contentView()->addSubview(timeLab);
  contentView()->addSubview(deleteButton);
}

void VTRoomChangeTableViewCell::setCellWith(const std::string& title, const std::string& time, bool isShort) {
  titleLab->setText(title);
  titleLab->textColor = isShort ? kShortOrange : Color::white(0.2);
  timeLab->setText(time);
}

void VTRoomChangeTableViewCell::layoutSubviews() {
  TableViewCell::layoutSubviews();
  const double w = bounds().width();
  // Laid out for the 132-point row: the button ends at 112, leaving the same 20 points below it
  // that the title has above.
  titleLab->setFrame(Rect(15, 20, w - 30, 22));
  timeLab->setFrame(Rect(15, 55, w - 120, 22));
  deleteButton->setFrame(Rect(w - 85, 80, 70, 32));
}

// ---- Load

void VTSingleDayViewController::viewDidLoad() {
  leftButtonStatus = 2;
  leftCustomButtonImage = "arrow_back";
  rightButtonStatus = 1;
  rightCustomButtonTitle = "保存";
  setTitleStr(Common::convertDateToStr(currentDay, "M月dd日"));
  VTBaseViewController::viewDidLoad();
  view()->backgroundColor = Color::rgb(241, 242, 244);
  // Starts again from what the calendar passed in, and the two lists get the same rooms in the
  // same order.
  roomArr.clear();
  for (const auto& room : roomInfoArr)
    roomArr.push_back({room.start_time, room.end_time, myNullCopyModel.room_type, "1"});
  selfRoomInfoArr = roomInfoArr;
  if (status == 3)
    markShortRooms(roomArr, entriesOfDay(roomOrDeviceNotEnoughtArr, dayString(currentDay)), notEnoughtType);
  payBtn = make<Button>(Rect(0, screenHeight() - kAddHeight, screenWidth(), kAddHeight));
  payBtn->setTitle("增加课室");
  payBtn->setTitleColor(Color::whiteColor());
  payBtn->addTarget(this, &VTSingleDayViewController::addRoomClick, ControlEvent::TouchUpInside);
  view()->addSubview(payBtn);
  // Running top edge for what follows: the table starts 62 points below the bar when devices are
  // short, 112 when rooms are (62 + 50), and right under the bar on an ordinary day.
  double top = kNaviHeight;
  if (status == 3) {
    auto text = make<Label>(Rect(12, top, screenWidth() - 24, kExplanationHeight));
    text->font = Font::systemFontOfSize(14);
    text->textColor = Color::white(0.6);
    text->numberOfLines = 0;
    text->setText(explanation());
    view()->addSubview(text);
    top += kExplanationHeight;
    if (notEnoughtType == Shortage::kRoomType) {
      auto recommend = make<Button>(Rect(0, top, screenWidth(), kRecommendHeight));
      recommend->backgroundColor = Color::whiteColor();
      recommend->setTitle("查看" + Common::convertDateToStr(currentDay, "M月dd日") + "推荐预订时间");
      recommend->setTitleColor(accent());
      for (double y : {0.0, kRecommendHeight - 1}) {
        auto line = make<View>(Rect(0, y, screenWidth(), 1));
        line->backgroundColor = Color::rgb(245, 245, 245);
        recommend->addSubview(line);
      }
      recommend->addTarget(this, &VTSingleDayViewController::recommendButtonClick, ControlEvent::TouchUpInside);
      view()->addSubview(recommend);
      top += kRecommendHeight;
    }
  }
  const double bottom = status == 3 ? screenHeight() : screenHeight() - kAddHeight;
  mainTableView = make<TableView>(Rect(0, top, screenWidth(), bottom - top), TableViewStyle::Grouped);
  mainTableView->separatorStyle = TableViewCellSeparatorStyle::None;
  mainTableView->backgroundColor = Color::clear();
  mainTableView->dataSource = static_cast<TableViewDataSource*>(this);  // the table lives in our view
  mainTableView->delegate = static_cast<TableViewDelegate*>(this);
  mainTableView->setTableFooterView(make<View>());
  view()->addSubview(mainTableView);
  // The table was added after the button and, on a short day, reaches down to the screen's bottom
  // edge, so it would cover the button without this.
  view()->bringSubviewToFront(payBtn.get());
  layoutAddButton();
}

void VTSingleDayViewController::viewWillAppear(bool animated) {
  VTBaseViewController::viewWillAppear(animated);
  if (auto* nav = navigationController()) nav->setNavigationBarHidden(true);
  Common::recordPagepathWithTitle(kPagePath);
}

std::string VTSingleDayViewController::explanation() const {
  return shortExplanation(roomArr.size(), entriesOfDay(roomOrDeviceNotEnoughtArr, dayString(currentDay)),
                          notEnoughtType);
}

void VTSingleDayViewController::layoutAddButton() {
  // With a limit of 3, two rooms leave the button on and three turn it off.
  const bool canAdd = static_cast<long>(roomArr.size()) < maxNumber;
  payBtn->setEnabled(canAdd);
  payBtn->backgroundColor = canAdd ? accent() : kDisabledGrey;
}

// ---- Table

std::shared_ptr<TableViewCell> VTSingleDayViewController::cellForRowAtIndexPath(TableView*, const IndexPath& path) {
  auto cell = std::make_shared<VTRoomChangeTableViewCell>();
  const auto i = static_cast<size_t>(path.section);
  const DayRoom& room = roomArr[i];
  // The number in the title is the position, so the rooms after a deleted one are renumbered on
  // reload.
  const std::string title = room.room_type + std::to_string(i + 1) + (room.isShort() ? "(库存不足)" : "");
  cell->setCellWith(title,
                    part(room.start_time, "hour") + ":" + part(room.start_time, "minute") + " —— " +
                        part(room.end_time, "hour") + ":" + part(room.end_time, "minute"),
                    room.isShort());
  cell->deleteButton->tag = static_cast<int>(i);  // the room the cell shows now; cells are made anew on reload
  std::weak_ptr<Responder> weak = weak_from_this();
  cell->roomDeleteBlock = [weak](Button* button) {
    if (auto self = std::static_pointer_cast<VTSingleDayViewController>(weak.lock())) self->deleteRoom(button);
  };
  return cell;
}

void VTSingleDayViewController::didSelectRowAtIndexPath(TableView* table, const IndexPath& path) {
  table->deselectRowAtIndexPath(path, false);
  const auto i = static_cast<size_t>(path.section);
  if (i >= roomArr.size()) return;
  // The chooser returns times without an index, so resetTime relies on this one.
  mySelectModelIndex = i;
  auto chooser = std::make_shared<VTTimeChooseViewController>();
  chooser->delegate = static_cast<VTTimeChooseViewControllerDelegate*>(this);  // we lie below it
  chooser->roomStartTime = roomStartTime;
  chooser->roomEndTime = roomEndTime;
  chooser->chooseStartHour = part(roomArr[i].start_time, "hour");
  chooser->chooseStartMinute = part(roomArr[i].start_time, "minute");
  chooser->chooseEndHour = part(roomArr[i].end_time, "hour");
  chooser->chooseEndMinute = part(roomArr[i].end_time, "minute");
  if (auto* nav = navigationController()) nav->pushViewController(chooser, true);
}

// ---- Editing

void VTSingleDayViewController::addRoomClick() {
  if (static_cast<long>(roomArr.size()) >= maxNumber) return;
  roomArr.push_back({myNullCopyModel.start_time, myNullCopyModel.end_time, myNullCopyModel.room_type, "1"});
  selfRoomInfoArr.push_back({myNullCopyModel.start_time, myNullCopyModel.end_time});
  mainTableView->reloadData();
  layoutAddButton();
}

void VTSingleDayViewController::deleteRoom(Button* button) {
  // A missing button counts as tag -1. The second test covers the other list, so both erases below
  // have an element to remove.
  const auto i = indexFromTag(button ? button->tag : -1, 0, roomArr.size());
  if (!i || *i >= selfRoomInfoArr.size()) return;
  roomArr.erase(roomArr.begin() + static_cast<long>(*i));
  selfRoomInfoArr.erase(selfRoomInfoArr.begin() + static_cast<long>(*i));
  // The reload is needed for more than looks: after room 0 goes, the room with the old tag 1 sits
  // at index 0, and a stale cell would delete the wrong one.
  mainTableView->reloadData();
  layoutAddButton();
}

void VTSingleDayViewController::resetTime(const std::string& startHour, const std::string& startMinute,
                                          const std::string& endHour, const std::string& endMinute) {
  if (mySelectModelIndex >= roomArr.size()) return;
  const std::string start = startHour + startMinute, end = endHour + endMinute;
  DayRoom& room = roomArr[mySelectModelIndex];
  // Choosing the same times changes nothing, so a short room keeps its mark until it really moves.
  if (start == room.start_time && end == room.end_time) return;
  // Replacing the whole record drops a mark set at load: the last field is back to the "1" that
  // rooms get there before marking.
  room = {start, end, myNullCopyModel.room_type, "1"};
  selfRoomInfoArr[mySelectModelIndex] = {start, end};
  mainTableView->reloadData();
}

void VTSingleDayViewController::resetAllRomeTime(const std::string& startTime, const std::string& endTime) {
  // Rebuilt from scratch alongside `roomArr`. The number of rooms stays the same, so the add
  // button needs no refresh.
  selfRoomInfoArr.clear();
  for (auto& room : roomArr) {
    room = {startTime, endTime, myNullCopyModel.room_type, "1"};
    selfRoomInfoArr.push_back({startTime, endTime});
  }
  mainTableView->reloadData();
}

void VTSingleDayViewController::rightCustomButtonClick(Button*) {
  // The member is only a weak reference, so the delegate is held for the length of the call. The
  // list may be empty, as the last room can be deleted too.
  auto life = delegate.lockLife();
  if (auto* d = delegate.get()) d->resetDayChooseData(selfRoomInfoArr);
  if (auto* nav = navigationController()) nav->popViewControllerAnimated(true);
}

// ---- Recommended times

void VTSingleDayViewController::recommendButtonClick() {
  // Replies append to this list, so the results of an earlier tap must go first.
  dataArr.clear();
  // A failed request takes the same way out as a reply without recommendations: the list is still
  // empty, so the user sees that alert. The times sent are the ones the calendar passed in, not
  // those of a room edited here.
  request::post<VTSingleDayViewController>(
      *this, "schedule_api.php",
      {{"action", "deviation_time"}, {"uid", VTTools::uid()}, {"sid", sid}, {"room_id", room_id},
       {"date", dayString(currentDay)}, {"start_time", start_time}, {"end_time", end_time},
       {"room_count", std::to_string(room_count)}},
      view().get(), [](VTSingleDayViewController& self, const kit::Value& reply) { self.recommendationsArrived(reply); },
      [](VTSingleDayViewController& self) { self.pushRecommendations(); });
}

void VTSingleDayViewController::recommendationsArrived(const kit::Value& reply) {
  // Another code adds nothing and leads to the alert. With code 1, an entry counts only if its
  // flag is 1, so the list ends up with none, one or two times, the "data_pre" one first.
  if (replyInteger(reply["code"]) == 1)
    for (const char* key : {"data_pre", "data_after"}) {
      const kit::Value& entry = reply[key];
      if (replyInteger(entry["flag"]) != 1) continue;
      VTDayRoomModel model;
      // Times may come as text or as a number; a number is kept in its JSON form, so 930 becomes
      // "930".
      model.start_time = entry["start_time"].textOr(entry["start_time"].toJson());
      model.end_time = entry["end_time"].textOr(entry["end_time"].toJson());
      dataArr.push_back(model);
    }
  pushRecommendations();
}

void VTSingleDayViewController::pushRecommendations() {
  if (dataArr.empty()) {
    std::make_shared<AlertView>("", Common::convertDateToStr(currentDay, "yyyy年MM月dd日") + "暂无可预订时段推荐",
                                nullptr, "取消")
        ->show();
    return;
  }
  auto screen = std::make_shared<VTRecommendTimeViewController>();
  screen->currentDay = currentDay;
  screen->dataArray = dataArr;
  screen->delegate = static_cast<VTRecommendTimeViewControllerDelegate*>(this);  // we lie below it
  if (auto* nav = navigationController()) nav->pushViewController(screen, true);
}

}  // namespace app
