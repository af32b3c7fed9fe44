/*
 * Shows one row for every day and seven for the single week days, and keeps their ticks and
 * enabled state in step with a WeekChoice. That object is built from the opener's lists when the
 * view loads, so the lists must be set before then. A tap goes through allChoose or weekBtnClick
 * to the WeekChoice, and redraw then refreshes all rows from it. Saving passes the resulting list
 * to the delegate.
 */
#include "app/booking/VTWeekChooseViewController.h"

#include "app/discovery/DiscoveryScale.h"
#include "app/foundation/Common.h"
#include "app/foundation/MainViewController.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/NavigationController.h"

namespace app {

using namespace kit::ui;

namespace {

// Monday first. A name's index is also the day number given to WeekChoice and the position read
// from its working list, so the order must not change.
const std::vector<std::string> kDayNames = {"周一", "周二", "周三", "周四", "周五", "周六", "周日"};
const Color kUnchoosable = Color::rgb(202, 202, 202);
constexpr double kEveryDayTop = 76, kFirstDayTop = 138, kTickSize = 22;

}  // namespace

// ---- Row

VTWeekChooseBtn::VTWeekChooseBtn(const Rect& frame) : Button(frame) {
  backgroundColor = Color::whiteColor();
  titleLab = make<Label>();
  titleLab->font = Font::systemFontOfSize(16);
  selectView = make<ImageView>();
  addSubview(titleLab);
  addSubview(selectView);
}

// Also lays out the row: title and tick have no frame until this is called. In a 375 by 50 row the
// title spans x 15 to 330 and the tick sits at x 338, y 14.
void VTWeekChooseBtn::setTicked(bool ticked) {
  selectView->image = ticked ? Image::imageNamed("order_choose_btn") : nullptr;
  const double w = bounds().width(), h = bounds().height();
  titleLab->setFrame(Rect(15, 0, w - 60, h));
  selectView->setFrame(Rect(w - 15 - kTickSize, (h - kTickSize) / 2, kTickSize, kTickSize));
}

// Independent of the tick, so a greyed row can still show one.
void VTWeekChooseBtn::setChoosable(bool choosable) {
  setEnabled(choosable);
  titleLab->textColor = choosable ? Color::blackColor() : kUnchoosable;
}

// ---- Screen

void VTWeekChooseViewController::viewDidLoad() {
  leftButtonStatus = 2;
  leftCustomButtonImage = "arrow_back";
  rightButtonStatus = 1;
  rightCustomButtonTitle = "保存";
  setTitleStr("每周课程安排");
  VTBaseViewController::viewDidLoad();
  view()->backgroundColor = Color::rgb(242, 243, 243);
  choice_.emplace(canChooseArr, isSelectedArr);
  // The buttons are owned by this screen and keep their actions, so a strong reference in the
  // actions would form a cycle.
  std::weak_ptr<Responder> weak = weak_from_this();
  auto row = [&](double top, const std::string& title, std::function<void(VTWeekChooseViewController&)> tap) {
    auto btn = make<VTWeekChooseBtn>(Rect(0, top, screenWidth(), kRowHeight));
    btn->titleLab->setText(title);
    btn->addAction(
        [weak, tap](Control&) {
          if (auto self = std::static_pointer_cast<VTWeekChooseViewController>(weak.lock())) tap(*self);
        },
        ControlEvent::TouchUpInside);
    view()->addSubview(btn);
    return btn;
  };
  everyDayBtn = row(kEveryDayTop, "每天", [](VTWeekChooseViewController& s) { s.allChoose(); });
  // Keeps the array at seven rows with index equal to day, even if the view is loaded again.
  btnArr.clear();
  // Rows are 50 points high from 138 down, so Monday is at 138 and Sunday at 138 + 6 * 50 = 438.
  for (size_t i = 0; i < kDayNames.size(); ++i)
    btnArr.push_back(row(kFirstDayTop + kRowHeight * static_cast<double>(i), kDayNames[i],
                         [i](VTWeekChooseViewController& s) { s.weekBtnClick(i); }));
  redraw();
}

void VTWeekChooseViewController::viewWillAppear(bool animated) {
  VTBaseViewController::viewWillAppear(animated);
  MainViewController::setTabbarHidden(this, true);
  Common::recordPagepathWithTitle(kPagePath);
}

// Refreshes all rows, because one tap can affect others: the every-day row may change several
// days, and a single day may change the every-day tick.
void VTWeekChooseViewController::redraw() {
  everyDayBtn->setChoosable(choice_->canTapEveryDay());
  everyDayBtn->setTicked(choice_->everyDay());
  for (size_t i = 0; i < btnArr.size(); ++i) {
    btnArr[i]->setChoosable(choice_->canTap(i));
    btnArr[i]->setTicked(choice_->working()[i] == 1);
  }
}

void VTWeekChooseViewController::allChoose() {
  choice_->tapEveryDay();
  redraw();
}

void VTWeekChooseViewController::weekBtnClick(size_t day) {
  choice_->tapDay(day);
  redraw();
}

void VTWeekChooseViewController::rightCustomButtonClick(Button*) {
  // A refused choice leaves the screen open and the delegate untouched.
  if (!choice_->canSave()) {
    std::make_shared<AlertView>("提示", "至少需要预订一天", nullptr, "确定")->show();
    return;
  }
  if (auto* d = delegate.get()) d->resetWeek(choice_->working());
  if (auto* nav = navigationController()) nav->popViewControllerAnimated(true);
}

}  // namespace app
