/*
 * Edits the arrangement of one booking: its usage, its student type and a count per device.
 * Loading starts two independent requests, one for the choices and one for the devices. Choosing a
 * usage or a student type stores the new ids, then asks for the devices again, and the reply fills
 * classDataArr. The steppers write their values straight into classDataArr, so the array, not the
 * cells, holds the counts that deviceStr() turns into JSON for saving. After an accepted save the
 * delegate gets the values and the screen closes itself a little later.
 */
#include "app/booking/VTLayoutRoomViewController.h"

#include "app/booking/BookingScale.h"
#include "app/booking/Opener.h"
#include "app/foundation/ScreenRequest.h"
#include "app/booking/rules/ChooserRules.h"
#include "app/foundation/Common.h"
#include "app/foundation/MainViewController.h"
#include "kit/foundation/Dispatch.h"
#include "kit/foundation/Intent.h"
#include "kit/ui/Animator.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/NavigationController.h"

namespace app {

using namespace kit::ui;
using booking::accent;

namespace {

const std::string kScheduleApi = "schedule_api.php";
const Color kBackground = Color::rgb(245, 245, 245);
// kIcons, kTitles, kHints and shownValues are parallel: index 0 is the usage row, index 1 the
// student type row. A new choice row needs an entry in all four.
const std::vector<std::string> kIcons = {"usage_icon", "type_icon"};
const std::vector<std::string> kTitles = {"选择课室用途", "选择学生类型"};
const std::vector<std::string> kHints = {"课程决定课室的布置", "学生类型决定桌椅样式"};
constexpr double kRowHeight = 70, kDimAlpha = 0.2, kShowSeconds = 0.3, kHideSeconds = 0.2;
constexpr double kScrollRowStep = 70, kScrollBase = 7060;  // tag x 70 - 7060: 70 pt per row, less 60
constexpr double kTextGap = 8;  // between a device row's texts and its stepper

// The values are the table's section numbers and must fit the count that
// numberOfSectionsInTableView returns. The code tests for kChoiceSection and treats any other
// section as devices.
enum Section : long { kChoiceSection = 0, kDeviceSection = 1 };

std::shared_ptr<Label> roomLabel(const Rect& frame, const std::string& text, double size, const Color& color) {
  auto l = make<Label>(frame);
  l->setText(text);
  l->font = Font::systemFontOfSize(size);
  l->textColor = color;
  return l;
}

}  // namespace

void VTLayoutRoomViewController::viewDidLoad() {
  leftButtonStatus = 2;
  leftCustomButtonImage = "arrow_back";
  rightButtonStatus = 1;
  rightCustomButtonTitle = "保存";
  setTitleStr("课室布置");
  VTBaseViewController::viewDidLoad();
  // A delegate set by the opener wins; the lookup runs only when there is none.
  if (!delegate) delegate = openerAs<VTLayoutRoomViewControllerDelegate>(this);
  // Until the choices arrive the booking counts as no meeting, so both choice rows are shown.
  isMeeting = "0";
  // Both replies reload tableView, which is created further down, so they must not be handled
  // before this method has finished.
  requestChoices();
  requestDevices(false);
  MainViewController::setTabbarHidden(this, true);
  // Must hold two entries before the table draws, because choiceCell indexes it by row.
  shownValues = {use_desc, student_desc};
  view()->backgroundColor = kBackground;
  tableView = make<TableView>(Rect(0, kNaviHeight, screenWidth(), screenHeight() - kNaviHeight), TableViewStyle::Grouped);
  tableView->backgroundColor = kBackground;
  tableView->separatorStyle = TableViewCellSeparatorStyle::None;
  tableView->dataSource = static_cast<TableViewDataSource*>(this);  // the table lives in our view
  tableView->delegate = static_cast<TableViewDelegate*>(this);
  tableView->setTableFooterView(make<View>());
  view()->addSubview(tableView);
}

void VTLayoutRoomViewController::viewWillAppear(bool animated) {
  VTBaseViewController::viewWillAppear(animated);
  if (auto* nav = navigationController()) nav->setNavigationBarHidden(true);
  Common::recordPagepathWithTitle(kPagePath);
}

void VTLayoutRoomViewController::goBackClick() {
  if (auto* nav = navigationController()) nav->popViewControllerAnimated(true);
}

// Shared by the two loading requests. saveContentClick calls request::post itself because it also
// passes the view.
void VTLayoutRoomViewController::post(const kit::net::Fields& body,
                                      std::function<void(VTLayoutRoomViewController&, const kit::Value&)> done,
                                      std::function<void(VTLayoutRoomViewController&)> failed) {
  request::post<VTLayoutRoomViewController>(*this, kScheduleApi, body, nullptr, std::move(done), std::move(failed));
}

// ---- Choices and devices

void VTLayoutRoomViewController::requestChoices() {
  post({{"action", "classroom_arrange"}, {"order2_id", order2_id}},
       [](VTLayoutRoomViewController& self, const kit::Value& reply) { self.choicesArrived(reply); });
}

// Lists that cannot be read become empty ones, so the screen still works without choices. The
// overlay is built here and not in viewDidLoad because its height and buttons depend on how many
// student types came.
void VTLayoutRoomViewController::choicesArrived(const kit::Value& reply) {
  const kit::Value& meeting = reply["is_meeting"];
  // The flag may come as text or as another JSON type: a number 1 becomes "1" through toJson(),
  // and null becomes an empty string.
  isMeeting = meeting.textOr(meeting.isNull() ? std::string() : meeting.toJson());
  usageGroups = records::listFromJson<VTLayoutRoom>(reply["data"]).value_or(std::vector<VTLayoutRoom>{});
  studentTypes = records::listFromJson<VTStudent_type>(reply["student_type"]).value_or(std::vector<VTStudent_type>{});
  tableView->reloadData();
  buildStudentOverlay();
}

// Empties the device list at once, so the old devices cannot be saved under a new choice while the
// reply is on its way. With withChoice it sends the current use_id and student_type, so callers
// must set those first.
void VTLayoutRoomViewController::requestDevices(bool withChoice) {
  classDataArr.clear();
  kit::net::Fields body = {{"action", "edit_device_list_new"}, {"order2_id", order2_id}};
  if (withChoice) {
    body.push_back({"use_id", use_id});
    body.push_back({"student_type", student_type});
  }
  // Numbers the request so that its reply can be recognised. If the user chooses twice, requests 2
  // and 3 are under way; reply 2 finds deviceRequest_ at 3 and is dropped. Since replies append to
  // classDataArr, handling both would list the devices of both choices.
  const uint64_t request = ++deviceRequest_;
  post(body, [request](VTLayoutRoomViewController& self, const kit::Value& reply) {
    if (request != self.deviceRequest_) return;  // a later choice asked again
    for (const auto& entry : reply["data"].items()) {
      auto device = records::assign<VTPersonDevice>(entry);
      // Unless the booking was arranged before, a row starts at (and an untouched row saves) the recommended
      // count. Set once as the rows arrive, so that drawing a row again keeps what the user typed.
      if (self.deviceFree.size() == 0) device.num = device.recommend;
      self.classDataArr.push_back(device);
    }
    self.tableView->reloadData();
  });
}

// ---- Table data source

long VTLayoutRoomViewController::numberOfRowsInSection(TableView*, long section) {
  // A meeting has no student type, so its section ends after the usage row and the overlay cannot
  // be opened from the table.
  if (section == kChoiceSection) return intValue(isMeeting) == 1 ? 1 : 2;
  return static_cast<long>(classDataArr.size());
}

std::shared_ptr<TableViewCell> VTLayoutRoomViewController::cellForRowAtIndexPath(TableView*, const IndexPath& path) {
  return path.section == kChoiceSection ? choiceCell(path.row) : deviceCell(static_cast<size_t>(path.row));
}

std::shared_ptr<TableViewCell> VTLayoutRoomViewController::choiceCell(long row) {
  auto cell = std::make_shared<TableViewCell>();
  cell->selectionStyle = TableViewCellSelectionStyle::None;
  const auto i = static_cast<size_t>(row);
  auto icon = make<ImageView>(Rect(12, 17, 37, 37));
  icon->image = Image::imageNamed(kIcons[i]);
  cell->contentView()->addSubview(icon);
  cell->contentView()->addSubview(roomLabel(Rect(60, 17, 111, 21), kTitles[i], 16, accent()));
  cell->contentView()->addSubview(roomLabel(Rect(60, 34, 130, 21), kHints[i], 12, Color::white(0.3)));
  auto value = roomLabel(Rect(screenWidth() - 150, 25, 138, 20), shownValues[i], 14, Color::white(0.2));
  value->textAlignment = TextAlignment::Right;
  cell->contentView()->addSubview(value);
  return cell;
}

// Draws a device row from classDataArr[index] and wires its stepper back to the same entry. The
// count therefore survives a redraw, although each call makes a new cell.
std::shared_ptr<TableViewCell> VTLayoutRoomViewController::deviceCell(size_t index) {
  auto cell = std::make_shared<TableViewCell>();
  cell->selectionStyle = TableViewCellSelectionStyle::None;
  VTPersonDevice& device = classDataArr[index];
  const double w = screenWidth(), h = booking::byHeight(50);
  const double stepperX = w - w * 160 / booking::kDesignW - 12;
  // The texts take the row up to the stepper, so that a longer device name
  // ("上课需要儿童桌椅数量") is drawn whole rather than cut at a fixed width.
  const double textWidth = stepperX - kTextGap - 12;
  cell->contentView()->addSubview(roomLabel(Rect(12, 17, textWidth, 21), device.name + "数量", 16, accent()));
  cell->contentView()->addSubview(
      roomLabel(Rect(12, 34, textWidth, 21), "上课需要" + device.name + "数量", 12, Color::white(0.3)));
  // The maximum is worked out from the device's people_relation and recommended count, not from
  // the count now chosen.
  const auto settings = StepperSettings::arrangement(deviceMaximum(device.people_relation, device.recommend), device.num);
  // 35 is half of kRowHeight, so the stepper sits centred in the row whatever its scaled height; a
  // new row height has to change it as well.
  auto stepper = make<NumberStepper>(Rect(stepperX, 35 - h / 2, booking::byWidth(170), h));
  stepper->minimum = settings.minimum;
  stepper->maximum = settings.maximum;
  stepper->setValue(settings.value);
  stepper->outOfRangeTitle = "提示";
  stepper->outOfRangeMessage = "超出最大范围";
  stepper->outOfRangeButton = "知道了";
  // The tag tells fieldBeganEditing which row is being edited: device 0 has tag 100, device 2 has
  // tag 102.
  stepper->textField()->tag = static_cast<int>(index) + kStepperTagBase;
  // The callbacks hold the screen weakly, because the screen owns the table and a strong reference
  // from a stepper inside it could keep the screen alive for good.
  std::weak_ptr<Responder> weak = weak_from_this();
  stepper->fieldBeganEditing = [weak](long tag) {
    auto self = std::static_pointer_cast<VTLayoutRoomViewController>(weak.lock());
    // Moves the edited row up when typing starts. The first two devices stay where they are;
    // device 2 scrolls to 102 x 70 - 7060 = 80 and device 3 to 150.
    if (self && tag >= kStepperTagBase + 2)
      self->tableView->setContentOffset(Point(0, static_cast<double>(tag) * kScrollRowStep - kScrollBase), true);
  };
  stepper->valueChanged = [weak, index](const std::string& value) {
    auto self = std::static_pointer_cast<VTLayoutRoomViewController>(weak.lock());
    // The index is checked because requestDevices may have emptied the list while this stepper
    // still exists.
    if (self && index < self->classDataArr.size()) self->classDataArr[index].num = value;
  };
  cell->contentView()->addSubview(stepper);
  return cell;
}

// ---- Table delegate

std::optional<double> VTLayoutRoomViewController::heightForRowAtIndexPath(TableView*, const IndexPath&) {
  return kRowHeight;
}

// The usage row opens a chooser screen, which answers through saveClassTypeClickWith; the student
// type row opens the overlay of this screen. Device rows do nothing when tapped, as their stepper
// takes the input.
void VTLayoutRoomViewController::didSelectRowAtIndexPath(TableView* table, const IndexPath& path) {
  table->deselectRowAtIndexPath(path, false);
  if (path.section != kChoiceSection) return;
  if (path.row == 1) {
    showStudentTypes();
    return;
  }
  auto chooser = std::make_shared<VTLayoutTypeViewController>();
  chooser->delegate = static_cast<VTLayoutTypeViewControllerDelegate*>(this);  // we lie below it
  chooser->dataArr = usageGroups;
  if (auto* nav = navigationController()) nav->pushViewController(chooser, true);
}

void VTLayoutRoomViewController::scrollViewWillBeginDragging(ScrollView*) { view()->endEditing(true); }

// Stores the new usage before asking for devices, since requestDevices reads use_id. The reload at
// the end shows the new name and removes the old device rows without waiting for the reply.
void VTLayoutRoomViewController::saveClassTypeClickWith(const VTLayoutRoomClass& usage) {
  use_id = usage.use_id;
  use_desc = usage.use_name;
  shownValues[0] = usage.use_name;
  choiceMade_ = true;
  requestDevices(true);
  tableView->reloadData();
}

// ---- Student types

void VTLayoutRoomViewController::buildStudentOverlay() {
  const double w = screenWidth(), h = screenHeight();
  const size_t n = studentTypes.size();
  dimView = make<Button>(view()->bounds());
  dimView->backgroundColor = Color::blackColor().withAlpha(kDimAlpha);
  std::weak_ptr<Responder> weak = weak_from_this();
  dimView->addAction(
      [weak](Control&) {
        if (auto self = std::static_pointer_cast<VTLayoutRoomViewController>(weak.lock())) {
          self->view()->endEditing(true);
          self->hideStudentTypes();
        }
      },
      ControlEvent::TouchUpInside);
  // Entries are 55 pt high and start every 56 pt, which leaves a 1 pt line between them; the
  // cancel entry sits 2 pt lower still. With three types it starts at 3 x 56 + 2 = 170 and the
  // panel is 225 pt high.
  panel = make<View>(Rect(0, h, w, static_cast<double>(n) * kEntryStep + 2 + kEntryHeight));
  panel->backgroundColor = Color::rgb(236, 237, 239);
  auto entry = [&](double y, const std::string& title, int tag) {
    auto b = make<Button>(Rect(0, y, w, kEntryHeight));
    b->backgroundColor = Color::whiteColor();
    b->setTitle(title);
    b->setTitleColor(Color::white(0.2));
    b->tag = tag;
    b->addTarget(this, &VTLayoutRoomViewController::studentTypeClick, ControlEvent::TouchUpInside);
    panel->addSubview(b);
  };
  for (size_t i = 0; i < n; ++i)
    entry(static_cast<double>(i) * kEntryStep, studentTypes[i].type_desc, static_cast<int>(i) + kStudentTagBase);
  // Uses the same handler as the types. Its tag lies outside the range of a normal list of types,
  // so the handler finds no index and just closes the overlay.
  entry(static_cast<double>(n) * kEntryStep + 2, "取消", kCancelTag);
  dimView->addSubview(panel);
}

void VTLayoutRoomViewController::showStudentTypes() {
  // There is no overlay before the choices arrive, and with no types it would offer nothing but
  // cancel.
  if (!dimView || studentTypes.empty()) return;
  dimView->alpha = 0;
  view()->addSubview(dimView);
  // 57 is the 2 pt gap plus the 55 pt cancel entry, so the panel's lower edge meets the screen's.
  // It must match the panel height set in buildStudentOverlay.
  const double top = screenHeight() - static_cast<double>(studentTypes.size()) * kEntryStep - 57;
  std::weak_ptr<View> dim = dimView, p = panel;
  Animator::animate(kShowSeconds, 0, AnimationCurve::EaseInOut, [dim, p, top] {
    if (auto d = dim.lock()) d->alpha = 1;
    if (auto v = p.lock()) v->setFrame(Rect(0, top, v->frame().width(), v->frame().height()));
  }, nullptr);
}

// Does nothing when the overlay is not on screen. The view is removed only after the animation,
// since removing it earlier would cut the fade short; dimView and panel are kept for the next
// time.
void VTLayoutRoomViewController::hideStudentTypes() {
  if (!dimView || !dimView->superview()) return;
  std::weak_ptr<View> dim = dimView, p = panel;
  const double h = screenHeight();
  Animator::animate(kHideSeconds, 0, AnimationCurve::EaseInOut, [dim, p, h] {
    if (auto d = dim.lock()) d->alpha = 0;
    if (auto v = p.lock()) v->setFrame(Rect(0, h, v->frame().width(), v->frame().height()));
  }, [dim](bool) {
    if (auto d = dim.lock()) d->removeFromSuperview();
  });
}

void VTLayoutRoomViewController::studentTypeClick(Button* entry) {
  const auto index = indexFromTag(entry ? entry->tag : -1, kStudentTagBase, studentTypes.size());
  if (index) {
    // Like the usage, the type is stored before requestDevices sends it.
    shownValues[1] = student_desc = studentTypes[*index].type_desc;
    student_type = studentTypes[*index].id;
    choiceMade_ = true;
    requestDevices(true);
    tableView->reloadData();
  }
  // Runs for cancel too, where no index was found and the earlier choice stays as it is.
  hideStudentTypes();
}

// ---- Saving

std::string VTLayoutRoomViewController::deviceStr() const {
  // Maps device ids to counts: device "4" with 30 and device "9" with 0 give {"4":30}. If all
  // counts are 0 the result is an empty object, which is still sent.
  kit::Value counts = kit::Value::object();
  for (const auto& device : classDataArr)
    if (const long n = intValue(device.num); n != 0) counts[device.device_id] = static_cast<int64_t>(n);
  return counts.toJson(true);
}

void VTLayoutRoomViewController::saveContentClick() {
  // Editing has to end before deviceStr() reads the counts, so that a number still being typed can
  // reach classDataArr first.
  view()->endEditing(true);
  // Also stops a save between a new choice and its reply, while the list is empty.
  if (classDataArr.empty()) {
    Common::initAlterView("没有可选设备可保存,保存失效", view().get(), screenHeight() / 2 + 100);
    return;
  }
  request::post<VTLayoutRoomViewController>(
      *this, kScheduleApi,
      {{"action", "edit_device_finish_new"}, {"order2_id", order2_id}, {"device_str", deviceStr()},
       {"use_id", use_id}, {"student_type", student_type}},
      view().get(), [](VTLayoutRoomViewController& self, const kit::Value& reply) {
        // Accepts the code both as text "1" and as a number 1, which toJson() turns into the same
        // text.
        if (reply["code"].textOr(reply["code"].toJson()) != "1") {
          // A refused save says why (no usage chosen, say) where the screen's
          // other tips appear; the screen stays open to save again.
          if (auto message = reply["msg"].text(); message && !message->empty())
            Common::initAlterView(*message, self.view().get(), screenHeight() / 2 + 100);
          return;
        }
        Common::initAlterView("设备编辑成功", self.view().get(), screenHeight() / 2 + 100);
        // Holds on to the delegate's lifetime until the call below is done.
        auto life = self.delegate.lockLife();
        if (auto* d = self.delegate.get())
          d->setNewValue(self.student_type, self.student_desc, self.use_id, self.use_desc, 1);
        // The timer keeps only a weak reference: if the user has already left and the screen is
        // gone, nothing happens when it fires.
        std::weak_ptr<Responder> weak = self.weak_from_this();
        // The save's act lasts until the screen has gone back.
        kit::mainQueue().asyncAfter(kCloseDelay, kit::Intent::carry([weak] {
          if (auto s = std::static_pointer_cast<VTLayoutRoomViewController>(weak.lock())) s->goBackClick();
        }));
      });
}

}  // namespace app
