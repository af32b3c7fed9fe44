/*
 * Shows a course order's lessons in a grouped table. Loading builds the table, then asks the
 * server; the first good reply is split into groups by state and the table reloads from them.
 * Table section 0 is the course header, so group g sits in section g + 1, and titles and lesson
 * lists are parallel vectors read with the same index. A group's lessons all lie in one tall cell,
 * so the row height and the cell layout both rest on kLessonHeight.
 */
#include "app/orders/VTOrderScheduleDetialViewController.h"

#include "app/booking/BookingScale.h"
#include "app/foundation/ScreenRequest.h"
#include "app/foundation/Common.h"
#include "app/foundation/MainViewController.h"
#include "app/orders/OrderRules.h"
#include "app/orders/OrderViews.h"
#include "kit/ui/NavigationController.h"

namespace app {

using namespace kit::ui;
using orders::label;

namespace {

const Color kLessonGrey = Color::rgb(153, 153, 153);
const Color kLessonLine = Color::rgb(243, 243, 243);
// Compared with the section titles to choose the accent colour and the share buttons, so it must
// stay equal to the pending title in getGoodState().
const std::string kPendingTitle = "【未完成】";

}  // namespace

std::string VTOrderScheduleDetialViewController::setGoodTimeStr(const std::string& time) {
  return orders::clockTime(time);
}

void VTOrderScheduleDetialViewController::viewDidLoad() {
  leftButtonStatus = 2;
  leftCustomButtonImage = "arrow_back";
  setTitleStr("课程明细");
  VTBaseViewController::viewDidLoad();
  MainViewController::setTabbarHidden(this, true);
  mainTableview = orders::plainTable(Rect(0, kNaviHeight, screenWidth(), screenHeight() - kNaviHeight),
                                     static_cast<TableViewDataSource*>(this), static_cast<TableViewDelegate*>(this));
  mainTableview->backgroundColor = Color::rgb(243, 243, 243);
  view()->addSubview(mainTableview);
  // The request comes last because its reply reloads mainTableview; until then section 0 stands
  // alone.
  initWithData();
}

void VTOrderScheduleDetialViewController::baseBackButtonClick() {
  if (auto* nav = navigationController()) nav->popViewControllerAnimated(true);
}

void VTOrderScheduleDetialViewController::initWithData() {
  request::post<VTOrderScheduleDetialViewController>(
      *this, "order_api.php", {{"action", "get_course_schedule_detail"}, {"id", orderId}}, nullptr,
      [](VTOrderScheduleDetialViewController& self, const kit::Value& reply) {
        // A model already present blocks a later reply: getGoodState() appends to its vectors, so
        // a second run would double the lessons.
        if (reply["code"].textOr("") != "1" || !reply["data"].isObject() || self.dataModel) return;
        self.dataModel = records::assign<VTScheduleDetialModel>(reply["data"]);
        self.getGoodState();
        self.mainTableview->reloadData();
      });
}

void VTOrderScheduleDetialViewController::getGoodState() {
  sectionCount = 0;
  struct Group {
    const kit::Value* list;
    std::vector<VTSD_Model>* into;
    const char* title;
  };
  // The order here is the order on screen. Empty groups are skipped: 2 lessons to come, none held
  // and 1 refunded give two titles, lists of 2 and 1, and a sectionCount of 2, so the table has 3
  // sections.
  const Group groups[] = {{&dataModel->nocomplete, &nocompleteArr, "【未完成】"},
                          {&dataModel->complete, &completeArr, "【已完成】"},
                          {&dataModel->remove, &removeArr, "【已退单】"}};
  for (const auto& g : groups) {
    if (!g.list->isArray() || g.list->size() == 0) continue;
    for (const auto& v : g.list->items()) g.into->push_back(records::assign<VTSD_Model>(v));
    sectionArr.insert(sectionArr.begin() + sectionCount, g.title);
    allDataArr.push_back(*g.into);
    ++sectionCount;
  }
}

std::optional<double> VTOrderScheduleDetialViewController::heightForRowAtIndexPath(TableView*, const IndexPath& path) {
  if (path.section == 0) return 0.1;
  const auto group = static_cast<size_t>(path.section - 1);
  // A group of 3 lessons needs 3 * 68 = 204 points.
  return group < allDataArr.size() ? kLessonHeight * static_cast<double>(allDataArr[group].size()) : 0.1;
}

std::shared_ptr<View> VTOrderScheduleDetialViewController::viewForHeaderInSection(TableView*, long section) {
  const double w = screenWidth();
  if (section == 0) {
    auto head = orders::band(Rect(0, 0, w, 68), Color::white(1));
    // The course name stays empty until the reply has filled dataModel.
    head->addSubview(label(Rect(12, 10, 200, 20), dataModel ? dataModel->course_name : "", 16));
    head->addSubview(label(Rect(12, 40, 200, 20), SnameStr, 14, kLessonGrey));
    head->addSubview(label(Rect(w - 100, 10, 90, 20), "共" + courseTimes + "次课程", 14, orders::kDarkText, TextAlignment::Right));
    head->addSubview(orders::band(Rect(0, 67, w, 1), orders::kPageGrey));
    return head;
  }
  auto head = orders::band(Rect(0, 0, w, 40), Color::white(1));
  const auto index = static_cast<size_t>(section - 1);
  const std::string title = index < sectionArr.size() ? sectionArr[index] : "";
  head->addSubview(label(Rect(12, 0, 200, 40), title, 16, title == kPendingTitle ? booking::accent() : orders::kDarkText));
  return head;
}

std::shared_ptr<View> VTOrderScheduleDetialViewController::viewForFooterInSection(TableView*, long) {
  return Common::getSectionView(12);
}

std::shared_ptr<TableViewCell> VTOrderScheduleDetialViewController::cellForRowAtIndexPath(TableView*,
                                                                                         const IndexPath& path) {
  auto cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "ident");
  cell->selectionStyle = TableViewCellSelectionStyle::None;
  // For section 0 the subtraction wraps to a huge index; the test below returns the blank cell
  // before it is used.
  const auto group = static_cast<size_t>(path.section - 1);
  if (path.section == 0 || group >= allDataArr.size()) return cell;
  auto* c = cell->contentView().get();
  const double w = screenWidth();
  // Pending lessons are grouped first, so the front title tells whether there are any; the answer
  // then holds for the rows of every group.
  const bool sharing = !sectionArr.empty() && sectionArr.front() == kPendingTitle;
  const auto& lessons = allDataArr[group];
  for (size_t i = 0; i < lessons.size(); ++i) {
    // A lesson takes 68 points: day and time in the first 35, a line at 35, the classroom from 36,
    // a line at 67. The third lesson (i = 2) starts at 136.
    const double y = kLessonHeight * static_cast<double>(i);
    const auto& lesson = lessons[i];
    c->addSubview(label(Rect(12, y, 100, 35), lesson.date, 14, kLessonGrey));
    c->addSubview(label(Rect(w - 110, y, 100, 35), setGoodTimeStr(lesson.start_time) + "-" + setGoodTimeStr(lesson.end_time),
                        14, kLessonGrey, TextAlignment::Right));
    c->addSubview(orders::band(Rect(12, y + 35, w - 12, 1), kLessonLine));
    c->addSubview(label(Rect(12, y + 36, 100, 33 - 1), "教室：" + lesson.no, 14, kLessonGrey));
    c->addSubview(orders::band(Rect(12, y + 67, w - 12, 1), kLessonLine));
    if (!sharing) continue;
    auto share = make<Button>(Rect(w - 43, y + 36, 33, 33 - 2));
    share->setImage(Image::imageNamed("share_highligh_icon"));
    share->tag = static_cast<int>(100 + 10 * path.section + static_cast<long>(i));
    share->addTarget(this, &VTOrderScheduleDetialViewController::shareRoomDetialClick, ControlEvent::TouchUpInside);
    c->addSubview(share);
  }
  return cell;
}

}  // namespace app
