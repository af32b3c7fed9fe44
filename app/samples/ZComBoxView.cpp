/*
 * Assembles a pop-up from a dimmed background, a panel, one picker control and two buttons, and
 * carries out the choice made in it. The factories create the control through setup, add the
 * buttons and then call setlayout; didMoveToSuperview lays everything out again once the host's
 * bounds are known. An OK action takes its row from selectedRow, stores it in a shared manager and
 * passes it to announce, which posts the text and removes the view. The date variant has no list
 * and posts its value directly.
 */
#include "app/samples/ZComBoxView.h"

#include <chrono>
#include <cmath>

#include "app/samples/AlarmManager.h"
#include "app/samples/PlaybackManager.h"
#include "app/samples/SampleResources.h"
#include "kit/foundation/NotificationCenter.h"

namespace app::samples {

using kit::ui::Rect;

namespace {

const char* const kOkTitle = "OK";
const char* const kCancelTitle = "Cancel";
constexpr double kLayerWhite = 0.5, kLayerAlpha = 0.6;

// Rounded as the layout rounds: single precision, halves away from zero.
double R(double v) { return std::round(static_cast<float>(v)); }

}  // namespace

std::shared_ptr<ZComBoxView> ZComBoxView::initFrameSetTime(const Rect& frame) {
  auto view = std::make_shared<ZComBoxView>(frame);
  view->opaque = false;
  view->pDatePicker = std::make_shared<kit::ui::DatePicker>();
  view->setup(view->pDatePicker);
  view->addBtnOkWithAction(&ZComBoxView::btnSetTime);
  view->addBtnCancelWithAction(&ZComBoxView::cencelAction);
  // The view has no host yet, so this layout works with the frame the caller gave.
  view->setlayout(view->pDatePicker.get());
  return view;
}

// The order matters: initPickerFrameWithPath creates the panel that setlayout uses unchecked, and
// setlayout places the buttons only if they already exist.
std::shared_ptr<ZComBoxView> ZComBoxView::makeList(const Rect& frame, const std::string& listName, Action ok) {
  auto view = std::make_shared<ZComBoxView>(frame);
  view->initPickerFrameWithPath(listName);
  view->addBtnOkWithAction(ok);
  view->addBtnCancelWithAction(&ZComBoxView::cencelAction);
  view->setlayout(view->pPicker.get());
  return view;
}

std::shared_ptr<ZComBoxView> ZComBoxView::initFrameSetRecordType(const Rect& frame) {
  return makeList(frame, "recordType", &ZComBoxView::btnSetRecordType);
}
std::shared_ptr<ZComBoxView> ZComBoxView::initFrameSetRecordResource(const Rect& frame) {
  return makeList(frame, "recordResource", &ZComBoxView::btnSetRecordResource);
}
std::shared_ptr<ZComBoxView> ZComBoxView::initFrameSetPlaybackType(const Rect& frame) {
  return makeList(frame, "playbackType", &ZComBoxView::btnSetPlaybackType);
}
std::shared_ptr<ZComBoxView> ZComBoxView::initFrameSetAlarmType(const Rect& frame) {
  return makeList(frame, "alarmType", &ZComBoxView::btnSetAlarmType);
}

void ZComBoxView::setup(const std::shared_ptr<kit::ui::View>& control) {
  backgroundColor = kit::ui::Color::white(kLayerWhite, kLayerAlpha);
  panel = std::make_shared<kit::ui::View>();
  panel->backgroundColor = kit::ui::Color::whiteColor();
  panel->cornerRadius = kPanelCornerRadius;
  // Added before the control and the buttons so that it lies behind them.
  addSubview(panel);
  // The size a new control of its kind gets, less the inset each way.
  Rect frame = control->frame();
  // The inset is taken off here, once. setlayout keeps the size it finds, so repeated layouts do
  // not shrink the control: 320 x 216 becomes 280 x 176 and stays so.
  frame.size.width -= kControlInset;
  frame.size.height -= kControlInset;
  control->setFrame(frame);
  control->backgroundColor = kit::ui::Color::clear();
  addSubview(control);
}

void ZComBoxView::initPickerFrameWithPath(const std::string& listName) {
  pPicker = std::make_shared<kit::ui::PickerView>();
  // The rows are loaded before the picker gets its data source, so its first question about the
  // row count already has the right answer.
  arrPicker = SampleResources::optionList(listName);
  setup(pPicker);
  pPicker->dataSource = this;
  pPicker->delegate = this;
}

void ZComBoxView::addBtnOkWithAction(Action action) {
  pBtnOk = kit::ui::Button::buttonWithType(kit::ui::ButtonType::Custom);
  // Only the size lasts; setlayout replaces the position.
  pBtnOk->setFrame({100, 100, kButtonWidth, kButtonHeight});
  pBtnOk->backgroundColor = kit::ui::Color::clear();
  pBtnOk->setTitle(kOkTitle);
  pBtnOk->setTitleColor(kit::ui::Color::blackColor());
  pBtnOk->addTarget(this, action, kit::ui::ControlEvent::TouchUpInside);
  addSubview(pBtnOk);
}

void ZComBoxView::addBtnCancelWithAction(Action action) {
  pBtnCancel = kit::ui::Button::buttonWithType(kit::ui::ButtonType::Custom);
  pBtnCancel->setFrame({100, 100, kButtonWidth, kButtonHeight});
  pBtnCancel->backgroundColor = kit::ui::Color::clear();
  pBtnCancel->setTitle(kCancelTitle);
  pBtnCancel->setTitleColor(kit::ui::Color::blackColor());
  pBtnCancel->addTarget(this, action, kit::ui::ControlEvent::TouchUpInside);
  addSubview(pBtnCancel);
}

// Centres the control, the gap and the button row as one block. In a host of 320 x 480 with a
// control of 280 x 176, cx is 20 and cy is (480 - 176 - 20 - 16) / 2 = 134. The buttons stand at y
// = 310 + 16 = 326, OK at x = 120 - 40 = 80 and Cancel at 160. m_Rect becomes {20, 134, 280, 212},
// which ends level with the buttons at 346.
void ZComBoxView::setlayout(kit::ui::View* picker) {
  if (!picker) return;
  if (auto* host = superview()) setFrame(host->bounds());
  const double W = bounds().size.width, H = bounds().size.height;
  const double w = picker->frame().size.width, h = picker->frame().size.height;
  const double cx = R((W - w) / 2), cy = R((H - h - kButtonHeight - kButtonGap) / 2);
  picker->setFrame({cx, cy, w, h});
  const double okX = R((W - kButtonWidth) / 2) - kButtonWidth / 2, buttonY = R(h + cy) + kButtonGap;
  if (pBtnOk) pBtnOk->setFrame({okX, buttonY, kButtonWidth, kButtonHeight});
  if (pBtnCancel) pBtnCancel->setFrame({okX + kButtonWidth, buttonY, kButtonWidth, kButtonHeight});
  // Without an OK button the panel is shorter by the button's height.
  const double b = pBtnOk ? pBtnOk->frame().size.height : 0;
  m_Rect = {cx, cy, w, h + b + kButtonGap};
  // The drawn panel: m_Rect's size, centred.
  panel->setFrame({R((W - m_Rect.size.width) / 2), R((H - m_Rect.size.height) / 2), m_Rect.size.width,
                   m_Rect.size.height});
}

void ZComBoxView::didMoveToSuperview() {
  // Removal from the host also leads here, with no superview, and then nothing is laid out.
  // Whichever control the factory made decides which one is placed.
  if (superview()) setlayout(pDatePicker ? static_cast<kit::ui::View*>(pDatePicker.get()) : pPicker.get());
}

std::optional<std::string> ZComBoxView::titleForRow(kit::ui::PickerView*, long row, long) {
  if (row < 0 || row >= static_cast<long>(arrPicker.size())) return std::nullopt;
  return arrPicker[static_cast<size_t>(row)];
}

std::optional<long> ZComBoxView::selectedRow() {
  if (!pPicker || arrPicker.empty()) return std::nullopt;
  const long row = pPicker->selectedRowInComponent(0);
  // The range check lets announce index arrPicker without checking again.
  if (row < 0 || row >= static_cast<long>(arrPicker.size())) return std::nullopt;
  return row;
}

// row must come from selectedRow.
void ZComBoxView::announce(const std::string& notification, const std::string& key, long row) {
  kit::NotificationCenter::defaultCenter().post(
      notification, {}, kit::Value::object({{key, arrPicker[static_cast<size_t>(row)]}}));
  // Comes last because the host may hold the last reference to this view; no member is used after
  // it.
  removeFromSuperview();
}

// OK actions

void ZComBoxView::btnSetTime() {
  // The notification carries a number, the seconds since the clock's epoch with their fraction,
  // although its key is "timeText".
  const double seconds =
      std::chrono::duration<double>(pDatePicker->date().time_since_epoch()).count();
  kit::NotificationCenter::defaultCenter().post(kTimeNotification, {}, kit::Value::object({{"timeText", seconds}}));
  removeFromSuperview();
}

// An empty or missing list has no row to choose: OK then only closes.
void ZComBoxView::btnSetRecordType() {
  const auto row = selectedRow();
  if (!row) return cencelAction();
  // The row number itself is the stored value. It is stored before the notification goes out, so
  // an observer that reads the manager finds the new choice.
  PlaybackManager::sharedInstance().recordTypeValue = static_cast<int32_t>(*row);
  announce(kRecordTypeNotification, "recordTypeText", *row);
}

void ZComBoxView::btnSetRecordResource() {
  const auto row = selectedRow();
  if (!row) return cencelAction();
  // Row 0 stands for kFirstRecordSource and row 2 for kFirstRecordSource + 2, so the order of the
  // option list must follow the numbering of the sources.
  PlaybackManager::sharedInstance().recordResourceValue = static_cast<int32_t>(*row) + PlaybackManager::kFirstRecordSource;
  announce(kRecordResourceNotification, "recordResourceText", *row);
}

void ZComBoxView::btnSetPlaybackType() {
  const auto row = selectedRow();
  if (!row) return cencelAction();
  // The first row means false; every later row means true.
  PlaybackManager::sharedInstance().isPlayBackByFile = *row != 0;
  announce(kPlaybackTypeNotification, "playbackTypeText", *row);
}

void ZComBoxView::btnSetAlarmType() {
  const auto row = selectedRow();
  if (!row) return cencelAction();
  // Shifted like the record source: row 0 stores kFirstAlarmType. The notification still carries
  // the text of the unshifted row.
  AlarmManager::sharedInstance().alarmTypeValue = static_cast<int32_t>(*row) + AlarmManager::kFirstAlarmType;
  announce(kAlarmTypeNotification, "alarmTypeText", *row);
}

void ZComBoxView::cencelAction() { removeFromSuperview(); }

}  // namespace app::samples
