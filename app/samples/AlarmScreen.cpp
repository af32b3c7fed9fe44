/*
 * Drives one alarm subscription from the screen and shows what comes back. A tap copies the chosen
 * channel and type into a record on the main thread, the platform queue makes the waiting call,
 * and sayOutcome brings the result back to the main queue as a tip. Reports take another path:
 * AlarmManager posts a notification, presentAlarmInfo queues a reload, and the table reads
 * AlarmManager's rows afresh. The screen holds no rows itself, so viewDidLoad must have set the
 * data source and registered the cell class before the table can show them.
 */
#include "app/samples/AlarmScreen.h"

#include <algorithm>

#include "app/liveview/LivePlatformQueue.h"
#include "app/liveview/VSHudPrecess.h"
#include "app/samples/AlarmManager.h"
#include "app/samples/ZComBoxView.h"
#include "kit/foundation/Dispatch.h"
#include "kit/ui/Application.h"
#include "kit/ui/Font.h"
#include "kit/ui/Window.h"
#include "platform/client/vpsdk/PDLLAlarmOutcome.h"
#include "platform/client/vpsdk/VPSDKInterface.h"

namespace app::samples {

using app::liveview::LivePlatformQueue;
using kit::ui::IndexPath;
using kit::ui::TableView;

namespace {
const char* const kAlarmError = "报警错误";
const char* const kFirstTypeText = "视频丢失";
const char* const kAlarmServerNotConnected = "报警服务器未连接，请稍后再试";
// What became of a subscription (enabling) or a cancellation (stopping).
struct OutcomeTexts {
  const char* accepted;
  const char* refused;  // followed by the result code and "）"
  const char* unknown;
};
// The refusal text stops after the opening bracket and a space; outcomeText adds the code and the
// closing bracket.
constexpr OutcomeTexts kEnablingTexts{"报警订阅成功", "报警订阅被拒绝（错误码 ",
                                      "报警订阅尚未确认，报警服务器重新连接后将再次发送"};
constexpr OutcomeTexts kStoppingTexts{"报警已停止", "停止报警被拒绝（错误码 ",
                                      "停止报警尚未确认，报警服务器重新连接后将再次发送"};
// The row's columns: device, channel, type, event, time. The names share
// what the fixed columns leave (0 here); the margin is at both ends.
constexpr double kColumnWidth[] = {0, 0, 40, 40, 100};
constexpr double kRowMargin = 5, kAlarmRowHeight = 44;
constexpr int kNameLines = 2;
}  // namespace

CustomCell::CustomCell(kit::ui::TableViewCellStyle style, std::string reuseIdentifier)
    : kit::ui::TableViewCell(style, std::move(reuseIdentifier)) {
  // Pointers to the members let one loop create and store each label. The order must match
  // kColumnWidth, the list in layoutSubviews and the fields of AlarmManager::Row.
  std::shared_ptr<kit::ui::Label>* labels[] = {&deviceIDLabel, &channelIDLabel, &alarmTypeLabel, &eventTypeLabel,
                                               &timeLabel};
  for (size_t i = 0; i < 5; ++i) {
    // The two name labels start with width 0; layoutSubviews gives them their real width.
    auto label = std::make_shared<kit::ui::Label>(kit::ui::Rect{0, 0, kColumnWidth[i], kAlarmRowHeight});
    label->font = kit::ui::Font::systemFontOfSize(12);
    if (kColumnWidth[i] == 0) {
      label->numberOfLines = kNameLines;
      label->lineBreakMode = kit::ui::LineBreakMode::WordWrapping;
    }
    contentView()->addSubview(label);
    *labels[i] = label;
  }
  setNeedsLayout();
}

void CustomCell::layoutSubviews() {
  // The base class lays out first, so that the content view's bounds are read after it has done
  // its part.
  kit::ui::TableViewCell::layoutSubviews();
  const std::shared_ptr<kit::ui::Label> labels[] = {deviceIDLabel, channelIDLabel, alarmTypeLabel, eventTypeLabel,
                                                    timeLabel};
  double fixed = 0;
  int names = 0;
  for (double w : kColumnWidth) {
    if (w == 0) ++names;
    fixed += w;
  }
  // For a content width of 320 the fixed columns take 180 and the margins 10, which leaves 130, or
  // 65 for each of the two names. Below 190 the remainder would be negative, and max holds the
  // names at 0.
  const double name = std::max(0.0, (contentView()->bounds().width() - 2 * kRowMargin - fixed) / names);
  double x = kRowMargin;
  for (size_t i = 0; i < 5; ++i) {
    const double w = kColumnWidth[i] == 0 ? name : kColumnWidth[i];
    labels[i]->setFrame(kit::ui::Rect{x, 0, w, contentView()->bounds().height()});
    x += w;
  }
}

void AlarmViewController::viewDidLoad() {
  // Any earlier subscription ends; the platform call waits, off the main thread.
  LivePlatformQueue::async([] { (void)AlarmManager::sharedInstance().disableAlarm(); });
  if (setAlarmCallback() != VPSDK_RET_SUCCESS)
    app::liveview::VSHudPrecess::sharedInstance().ShowTips(kAlarmError, kTipDelay, nullptr);
  // Either node may be null when nothing was chosen; its label is then empty.
  equipmentID->setText(pCurrentGroup ? pCurrentGroup->name : "");
  channelID->setText(pCurrentNode ? pCurrentNode->name : "");
  alarmType->setText(kFirstTypeText);
  alarmInfoTableView->dataSource = this;
  alarmInfoTableView->delegate = this;
  alarmInfoTableView->registerClass<CustomCell>(kCellIdentifier);
  // The observers hold the screen weakly: a notification that arrives after the screen is gone
  // finds lock() empty and does nothing. The cast back is valid because the pointer was taken from
  // this very object.
  std::weak_ptr<kit::ui::Responder> weak = weak_from_this();
  auto& center = kit::NotificationCenter::defaultCenter();
  typeObserver_ = center.observe(ZComBoxView::kAlarmTypeNotification, [weak](const kit::Notification& note) {
    if (auto self = std::static_pointer_cast<AlarmViewController>(weak.lock())) self->setAlarmTypeText(note);
  });
  alarmObserver_ = center.observe(AlarmManager::kPresentAlarmInfoNotification, [weak](const kit::Notification&) {
    if (auto self = std::static_pointer_cast<AlarmViewController>(weak.lock())) self->presentAlarmInfo();
  });
}

void AlarmViewController::btnSetAlarmType() {
  auto* host = kit::ui::Application::shared().keyWindow();
  if (!host) return;
  showOverWindow(*host, ZComBoxView::initFrameSetAlarmType(host->frame()));
}

void AlarmViewController::setAlarmTypeText(const kit::Notification& note) {
  // Changes the label alone. The type that is subscribed to is AlarmManager's alarmTypeValue, read
  // in btnEnableAlarm.
  alarmType->setText(note.userInfo["alarmTypeText"].textOr(""));
}

void AlarmViewController::btnEnableAlarm() {
  tagAlarmSingleEnableInfo item{};
  // The record is filled on the main thread, so it holds the channel and type as they were at the
  // tap, whatever is picked while the call waits.
  if (!AlarmManager::fillSubscription(pCurrentGroup.get(), pCurrentNode.get(),
                                      AlarmManager::sharedInstance().alarmTypeValue, &item))
    return;
  // The platform call waits for the alarm server: off the main thread.
  LivePlatformQueue::async([item]() mutable {
    tagAlarmEnableInfo info{1, &item};
    sayOutcome(AlarmManager::sharedInstance().enableAlarm(&info), true);
  });
}

void AlarmViewController::btnDisableAlarm() {
  LivePlatformQueue::async([] { sayOutcome(AlarmManager::sharedInstance().disableAlarm(), false); });
}

std::string AlarmViewController::outcomeText(int32_t result, bool enabling) {
  const OutcomeTexts& texts = enabling ? kEnablingTexts : kStoppingTexts;
  switch (VPSdk::OutcomeOf(result)) {
    case VPSdk::AlarmOutcome::kAccepted:
      return texts.accepted;
    case VPSdk::AlarmOutcome::kRefused:
      // With enabling set, a refused result N reads "报警订阅被拒绝（错误码 N）".
      return texts.refused + std::to_string(result) + "）";
    case VPSdk::AlarmOutcome::kNotSent:
      // The alarm server's session logs in on its own after the platform
      // login and after an outage: a tap that comes first, or while the
      // platform is away, reached none.
      return kAlarmServerNotConnected;
    // Breaks out instead of returning, so that a value outside the listed cases also ends at the
    // last return.
    case VPSdk::AlarmOutcome::kUnknown:
      break;
  }
  // No answer heard: the platform sends it again with the alarm session's
  // next login.
  return texts.unknown;
}

void AlarmViewController::sayOutcome(int32_t result, bool enabling) {
  // The text is made on the calling thread and moved into the lambda. Nothing of the screen is
  // captured, so the tip can still show after the screen has closed.
  kit::mainQueue().async([text = outcomeText(result, enabling)] {
    app::liveview::VSHudPrecess::sharedInstance().ShowTips(text, kTipDelay, nullptr);
  });
}

int32_t AlarmViewController::setAlarmCallback() {
  return AlarmManager::sharedInstance().setAlarmCallback(&AlarmManager::AlarmInfoCallback);
}

void AlarmViewController::presentAlarmInfo() {
  std::weak_ptr<kit::ui::Responder> weak = weak_from_this();
  // The notification is already posted on the main queue; queuing once more lets the post finish
  // before the table reloads. The weak pointer is checked again because the screen may go in
  // between.
  kit::mainQueue().async([weak] {
    if (auto self = std::static_pointer_cast<AlarmViewController>(weak.lock())) self->reloadalarmInfo();
  });
}

void AlarmViewController::reloadalarmInfo() { alarmInfoTableView->reloadData(); }

long AlarmViewController::numberOfRowsInSection(TableView*, long) {
  // The section is not looked at: the table shows one flat list, oldest report first.
  return static_cast<long>(AlarmManager::sharedInstance().alarmArray().size());
}

std::shared_ptr<kit::ui::TableViewCell> AlarmViewController::cellForRowAtIndexPath(TableView* table,
                                                                                  const IndexPath& indexPath) {
  // The cast holds because viewDidLoad registered CustomCell under this identifier.
  auto cell = std::static_pointer_cast<CustomCell>(table->dequeueReusableCellWithIdentifier(kCellIdentifier, indexPath));
  const auto& rows = AlarmManager::sharedInstance().alarmArray();
  const auto row = static_cast<size_t>(indexPath.row);
  // The rows may be fewer than when the table last counted them, for instance after
  // AlarmManager::reset. A negative index turns into a huge size_t and is caught here too.
  if (row >= rows.size()) return cell;
  const auto& r = rows[row];
  cell->deviceIDLabel->setText(r[0]);
  cell->channelIDLabel->setText(r[1]);
  cell->alarmTypeLabel->setText(r[2]);
  cell->eventTypeLabel->setText(r[3]);
  cell->timeLabel->setText(r[4]);
  return cell;
}

}  // namespace app::samples
