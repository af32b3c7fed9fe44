/*
 * Runs the calendar on which single days of a longer booking get rooms and times of their own.
 * Loading builds `state` from the fields the booking form set, and the day, save and pay steps all
 * work on that object, so the load must come first. A tapped day opens on its own screen, and the
 * rooms it hands back go into `state`. The result leaves through the delegate or as a new booking
 * request, whose shortage reply is fed into `state` again.
 */
#include "app/booking/VTSingleChangeViewController.h"

#include "app/booking/BookingScale.h"
#include "app/booking/Opener.h"
#include "app/foundation/ScreenRequest.h"
#include "app/booking/VTOrderConfirmationViewController.h"
#include "app/foundation/Common.h"
#include "app/foundation/VTTools.h"
#include "kit/foundation/Clock.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/Animator.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/NavigationController.h"

namespace app {

using namespace kit::ui;
using booking::accent;

namespace {

constexpr double kGuideFadeSeconds = 0.1;

// Picks the guide picture by exact screen height: 480 gives "1_4", 568 "1_5", 667 "1_6", and any
// other height, such as 736, "1_p".
std::string guideImage() {
  const double h = screenHeight();
  return std::string("1_") + (h == 480 ? "4" : h == 568 ? "5" : h == 667 ? "6" : "p");
}

}  // namespace

// Must stay the zone the day screen uses for its own date text, or that screen would look up its
// shortage entries under another date.
kit::TimeZone VTSingleChangeViewController::zone() const { return kit::TimeZone::device(); }

// ---- Load

void VTSingleChangeViewController::viewDidLoad() {
  leftButtonStatus = 2;
  leftCustomButtonImage = "arrow_back";
  rightButtonStatus = status == kBeforeSubmitting ? 1 : 0;
  rightCustomButtonTitle = "保存";
  setTitleStr("个别日期调整");
  VTBaseViewController::viewDidLoad();
  if (!delegate) delegate = openerAs<VTSingleChangeViewControllerDelegate>(this);
  view()->backgroundColor = Color::whiteColor();
  std::vector<std::string> shortDays;
  for (const auto& entry : notEnoughArr) shortDays.push_back(entry["date"].textOr(""));
  // Each mode starts with one kind of mark: the adjusted days are passed on only before
  // submitting, the short days only after a shortage, and the other list is empty.
  state.emplace(roomInfoDic, mysourceDic, status == kBeforeSubmitting ? alreadyChangeArr : std::vector<std::string>{},
                status == kAfterShortage ? shortDays : std::vector<std::string>{});
  buildLegend();
  const double top = kNaviHeight + kLegendHeight;
  const double bottom = status == kAfterShortage ? screenHeight() - kPayHeight : screenHeight();
  calendar = make<HLCalendarView>(Rect(0, top, screenWidth(), bottom - top), kit::Clock::wallClockNow(), zone());
  // The calendar belongs to this screen, so a strong capture in its callback would keep both alive
  // in a cycle.
  std::weak_ptr<Responder> weak = weak_from_this();
  calendar->selectADate = [weak](kit::WallTime day) {
    if (auto self = std::static_pointer_cast<VTSingleChangeViewController>(weak.lock())) self->selectADate(day);
  };
  view()->addSubview(calendar);
  reloadCalendar();
  // Template for a room the user adds on the day screen. Without a room to copy from, its times
  // keep their default values and only the type is filled in.
  myCopyModel = VTDayRoomModel{};
  if (auto room = state->roomTemplate()) {
    myCopyModel.start_time = room->start_time;
    myCopyModel.end_time = room->end_time;
  }
  myCopyModel.room_type = classRoomTypeName;
  if (status == kAfterShortage) {
    payButton = make<Button>(Rect(0, screenHeight() - kPayHeight, screenWidth(), kPayHeight));
    payButton->backgroundColor = accent();
    payButton->setTitle("立即支付");
    payButton->setTitleColor(Color::whiteColor());
    payButton->titleLabel()->font = Font::systemFontOfSize(20);
    payButton->addTarget(this, &VTSingleChangeViewController::payButtonClick, ControlEvent::TouchUpInside);
    view()->addSubview(payButton);
  }
  showGuideOnce();
}

void VTSingleChangeViewController::viewWillAppear(bool animated) {
  VTBaseViewController::viewWillAppear(animated);
  if (auto* nav = navigationController()) nav->setNavigationBarHidden(true);
  Common::recordPagepathWithTitle(kPagePath);
}

void VTSingleChangeViewController::showGuideOnce() {
  if (VTTools::oobjectForkey(kFirstUseKey)) return;
  auto guide = make<Button>(Rect(0, 0, screenWidth(), screenHeight()));
  guide->tag = kGuideTag;
  guide->setBackgroundImage(Image::imageNamed(guideImage()));
  std::weak_ptr<View> weakGuide = guide;
  guide->addAction(
      [weakGuide](Control&) {
        Animator::animate(kGuideFadeSeconds, 0, AnimationCurve::EaseInOut,
                          [weakGuide] {
                            if (auto g = weakGuide.lock()) g->alpha = 0;
                          },
                          [weakGuide](bool) {
                            if (auto g = weakGuide.lock()) g->removeFromSuperview();
                          });
      },
      ControlEvent::TouchUpInside);
  view()->addSubview(guide);
  // Marked as seen when it is shown, not when it is tapped away, so leaving the screen without a
  // tap counts too.
  VTTools::setSingletonObject(kit::Value("1"), kFirstUseKey);
}

void VTSingleChangeViewController::buildLegend() {
  auto legend = make<View>(Rect(0, kNaviHeight, screenWidth(), kLegendHeight));
  legend->backgroundColor = Color::rgb(236, 237, 239);
  std::vector<std::pair<std::string, std::string>> items = {{"reserve_schoose_icon", "课室租用日期"},
                                                            {"reserve_sadjustment_icon", "已调整的日期"}};
  if (status == kAfterShortage) items.push_back({"reserve_sban_icon", "被占用日期"});
  // Items share the width evenly: on a 375-point screen three items get 125 each, with icons at
  // 10, 135 and 260. The text starts 4 points after the icon and ends 2 points before the next
  // item.
  const double itemWidth = screenWidth() / static_cast<double>(items.size());
  for (size_t i = 0; i < items.size(); ++i) {
    const double x = itemWidth * static_cast<double>(i);
    auto icon = make<ImageView>(Rect(x + 10, (kLegendHeight - 14) / 2, 14, 14));
    icon->image = Image::imageNamed(items[i].first);
    legend->addSubview(icon);
    auto text = make<Label>(Rect(x + 28, 0, itemWidth - 30, kLegendHeight));
    text->setText(items[i].second);
    text->font = Font::systemFontOfSize(13);
    text->textColor = Color::blackColor();
    legend->addSubview(text);
  }
  view()->addSubview(legend);
}

void VTSingleChangeViewController::reloadCalendar() {
  calendar->loadDatasCanclickStart(startDate, endDate, state->chooseArr, state->selfAlreadyChange,
                                   CalendarCommon::arrayWithMemberIsOnly(state->selfNotEnoughArr));
}

// ---- Days

void VTSingleChangeViewController::selectADate(kit::WallTime date) {
  const std::string day = CalendarCommon::getDateStr(date, zone());
  auto screen = std::make_shared<VTSingleDayViewController>();
  screen->delegate = static_cast<VTSingleDayViewControllerDelegate*>(this);  // we lie below it
  screen->currentDay = date;
  screen->roomInfoArr = state->roomsOf(day);
  screen->myNullCopyModel = myCopyModel;
  screen->maxNumber = maxNumber;
  screen->roomStartTime = roomStartTime;
  screen->roomEndTime = roomEndTime;
  screen->sid = sid;
  screen->start_time = start_time;
  screen->end_time = end_time;
  screen->room_id = room_id;
  screen->room_count = room_count;
  // The mode follows the day, not this screen: after a shortage, a day that is not short still
  // opens in the plain mode.
  screen->status = kBeforeSubmitting;
  if (state->isShort(day)) {
    screen->status = kAfterShortage;
    screen->roomOrDeviceNotEnoughtArr = notEnoughArr;
    screen->notEnoughtType = notEnoughtType;
  }
  // The day screen hands back rooms without a date, so the day has to be kept here for
  // resetDayChooseData.
  currentSelectDay = day;
  if (auto* nav = navigationController()) nav->pushViewController(screen, true);
}

void VTSingleChangeViewController::resetDayChooseData(const std::vector<RoomTimes>& rooms) {
  state->resetDayChooseData(currentSelectDay, rooms);
  reloadCalendar();
}

// ---- Leaving

void VTSingleChangeViewController::rightCustomButtonClick(Button*) {
  auto life = delegate.lockLife();
  if (auto* d = delegate.get()) {
    BookingDictionary booking;
    booking.room_info = state->working;
    d->resetAllDayChooseData(booking, state->selfAlreadyChange);
  }
  // Shares the pop with the back button. Saving is offered only in mode 2, where that method tells
  // the delegate nothing more.
  baseBackButtonClick();
}

void VTSingleChangeViewController::baseBackButtonClick() {
  auto life = delegate.lockLife();
  if (status == kAfterShortage)
    if (auto* d = delegate.get()) d->resetReserveViewData();
  if (auto* nav = navigationController()) nav->popViewControllerAnimated(true);
}

// ---- Paying again

void VTSingleChangeViewController::alert(const std::string& title, const std::string& message) {
  std::make_shared<AlertView>(title, message, nullptr, "确定")->show();
}

void VTSingleChangeViewController::payButtonClick() {
  if (state->hasNoDays()) {
    alert("提示", "至少需要预订一天");
    return;
  }
  // Measured at the moment of the tap, because the screen may have been open long enough for a
  // start time to come too close.
  if (roomsTodayTooSoon(state->working, kit::Clock::wallClockNow(), zone())) {
    alert("提示", "课程开始时间必须晚于预订时间30分钟以上");
    return;
  }
  const std::string roomInfo = roomInfoText(state->working);
  // A copy, so `requestDic` stays as the form set it and a second attempt starts from the same
  // fields.
  kit::net::Fields body = requestDic;
  bool replaced = false;
  for (auto& [key, value] : body)
    if (key == "room_info") {
      value = roomInfo;
      replaced = true;
    }
  if (!replaced) body.push_back({"room_info", roomInfo});
  // Read back from the very text being sent and captured by value, so edits made while waiting do
  // not change what the reply is matched to. Text that cannot be read falls back to an empty
  // RoomInfo.
  const RoomInfo sent =
      roomInfoFromJson(kit::Value::parseJson(roomInfo).valueOr(kit::Value::array())).value_or(RoomInfo{});
  request::post<VTSingleChangeViewController>(
      *this, "schedule_api.php", body, view().get(),
      [sent](VTSingleChangeViewController& self, const kit::Value& reply) { self.scheduleReplyArrived(reply, sent); },
      [](VTSingleChangeViewController& self) { Common::ShowHUD(self.view(), kRequestFailedText); });
}

void VTSingleChangeViewController::scheduleReplyArrived(const kit::Value& reply, const RoomInfo& sent) {
  // Accepts the code as text or as a number: "1" and 1 both end up as "1" here.
  const std::string code = reply["code"].textOr(reply["code"].toJson());
  std::optional<Shortage> shortage;
  if (code == "1") {
    auto confirmation = std::make_shared<VTOrderConfirmationViewController>();
    const kit::Value& id = reply["order2_id"];
    confirmation->order2Id = id.textOr(id.toJson());
    if (auto* nav = navigationController()) nav->pushViewController(confirmation, true);
    return;
  }
  // Type and entries are kept because selectADate passes them to the day screen. If no room
  // shortage can be read from the reply, the entries are emptied, no alert appears and `state`
  // gets no dates.
  if (code == Shortage::kRoomCode) {
    shortage = Shortage::rooms(reply);
    notEnoughtType = Shortage::kRoomType;
    notEnoughArr = shortage ? shortage->entries : std::vector<kit::Value>{};
  } else if (code == Shortage::kDeviceCode) {
    shortage = Shortage::devices(reply);
    notEnoughtType = Shortage::kDeviceType;
    notEnoughArr = shortage->entries;
  } else {
    // Any other refusal says the server's reason, as the booking form does.
    if (code == "40003") Common::ShowHUD(view(), "请求异常，请重新预订");
    else if (auto message = reply["msg"].text(); message && !message->empty()) Common::ShowHUD(view(), *message);
    else Common::ShowHUD(view(), kRequestFailedText);
    return;
  }
  if (shortage) std::make_shared<AlertView>("", shortage->message(), nullptr, "确定")->show();
  state->afterShortage(sent, shortage ? shortage->dates() : std::vector<std::string>{});
  reloadCalendar();
}

}  // namespace app
