/*
 * Builds the course tab's table and fills it from a server reply. viewDidLoad creates the table
 * and sends the request; courseMianDataReply then refills specialArray and courseArray and reloads
 * the table. The data source and delegate methods read those two vectors directly, section 0 from
 * specialArray and section 1 from courseArray, so a change to either needs a reload after it. A
 * section without rows also gives up its header and its gap. Taps push a web page, a course detail
 * or the full course list onto the navigation stack.
 */
#include "app/discovery/VTCourseMainViewController.h"

#include "app/discovery/CourseRowLayout.h"
#include "app/discovery/DiscoveryScale.h"
#include "app/discovery/VTCourseDetailViewController.h"
#include "app/discovery/VTCourseListViewController.h"
#include "app/discovery/VTSpecialTableViewCell.h"
#include "app/discovery/NeighbourScreens.h"
#include "app/foundation/AFServer.h"
#include "app/foundation/Common.h"
#include "app/foundation/MainViewController.h"
#include "app/foundation/Singleton.h"
#include "app/foundation/VTFont.h"
#include "app/foundation/VTRightImageButton.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/ProgressOverlay.h"

namespace app {

using kit::ui::Color;
using kit::ui::IndexPath;
using kit::ui::Label;
using kit::ui::ProgressOverlay;
using kit::ui::Rect;
using kit::ui::TableView;
using kit::ui::TableViewCell;
using kit::ui::View;

namespace {
const Color kLine = Color::hex(0xF5F5F5);
// Separate identifiers keep the two cell classes apart in the reuse pool, so a dequeued cell has
// the class that the cast in cellForRowAtIndexPath expects.
const std::string kTopCellId = "cellID1";
const std::string kBottomCellId = "cellID2";
// Sizes before scaling: the code passes them through scaled() where it uses them, except the label
// width, which is used as it stands.
constexpr double kHeaderLabelX = 12, kHeaderLabelWidth = 100, kHeaderFont = 15;
constexpr double kMoreWidth = 70, kMoreFont = 12;
}  // namespace

// ---- Cells

void VTCourseTopTableViewCell::VTCourseTopTableViewCellConfigWithData(const VTSpecialList_Model& data,
                                                                      const IndexPath&) {
  buildSpecialTopicRow(*contentView(), data.pic);
}

void VTCourseBottomTableViewCell::VTCourseBottomTableViewCellConfigWithData(const VTCourseList_Model& data,
                                                                            const IndexPath&) {
  // The first braces fill the row's texts by position, so picture, name, teacher, store and price
  // must stay in this order.
  buildCourseRow(*contentView(), {data.pic, data.name, data.real_name, data.school_name, data.single_price},
                 {.topLine = true, .aspectFillPicture = true});
}

// ---- Screen

VTCourseMainViewController::VTCourseMainViewController() : TabRootScreen(kTitle, kPagePath) {}

void VTCourseMainViewController::viewDidLoad() {
  specialArray.clear();
  courseArray.clear();
  VTBaseViewController::viewDidLoad();
  mainTableView = addTableBetweenBars(this, this);
  mainTableView->backgroundColor = Color::clear();
  mainTableView->showsVerticalScrollIndicator = false;
  NoConnection({}, {});
  // Sent last because the reply handler uses mainTableView without a null check, so the table has
  // to exist first.
  courseMianDataRequest();
}

void VTCourseMainViewController::courseMianDataRequest() {
  ProgressOverlay::showOn(view().get(), true);
  // The callbacks hold a weak reference: a pending request does not keep the screen alive, and a
  // reply after its end does nothing.
  std::weak_ptr<VTCourseMainViewController> weak = sharedAs<VTCourseMainViewController>();
  // The store id is read when the request is sent, so a store chosen later takes effect only with
  // the next request.
  AFServer::registerUserWithUrl(
      "course_api.php", {{"action", "get_course_index_list"}, {"sid", Singleton::shareSingleton().sid}},
      [weak](const std::optional<kit::Value>& reply) {
        if (auto self = weak.lock()) self->courseMianDataReply(reply);
      },
      [weak](const auto&) {
        if (auto self = weak.lock()) self->showFailure();
      });
}

// Both lists are emptied before the reply is judged. A missing reply, a code other than 1 or
// unreadable data therefore leaves an empty table, not the previous store's rows.
void VTCourseMainViewController::courseMianDataReply(const std::optional<kit::Value>& reply) {
  specialArray.clear();
  courseArray.clear();
  ProgressOverlay::hideAllOn(view().get(), true);
  if (reply && (*reply)["code"].text() == "1") {
    if (auto model = records::fromJson<VTCourse_Model>((*reply)["data"])) {
      // Elements are converted one by one and those that fail are dropped: three topics with one
      // unreadable give two rows.
      if (model->special.isArray())
        for (const auto& element : model->special.items())
          if (auto topic = records::fromJson<VTSpecialList_Model>(element)) specialArray.push_back(*topic);
      if (model->course.isArray())
        for (const auto& element : model->course.items())
          if (auto course = records::fromJson<VTCourseList_Model>(element)) courseArray.push_back(*course);
    }
  }
  // Runs on failed replies too, since the lists were cleared above and the table must not go on
  // using the old row counts.
  mainTableView->reloadData();
}

void VTCourseMainViewController::moreButtonClick() {
  // The list is pushed without a morecourse_sid, so it opens with no venue chosen.
  if (auto* nav = navigationController()) nav->pushViewController(std::make_shared<VTCourseListViewController>(), true);
}

// ---- Table data source

bool VTCourseMainViewController::sectionIsEmpty(long section) const {
  // The header methods share this test so that height and view agree. Every section other than 0
  // counts as the course section.
  return section == 0 ? specialArray.empty() : courseArray.empty();
}

long VTCourseMainViewController::numberOfRowsInSection(TableView*, long section) {
  return static_cast<long>(section == 0 ? specialArray.size() : courseArray.size());
}

std::shared_ptr<TableViewCell> VTCourseMainViewController::cellForRowAtIndexPath(TableView* table,
                                                                                const IndexPath& indexPath) {
  const bool top = indexPath.section == 0;
  auto cell = table->dequeueReusableCellWithIdentifier(top ? kTopCellId : kBottomCellId);
  if (!cell) {
    if (top)
      cell = std::make_shared<VTCourseTopTableViewCell>(kit::ui::TableViewCellStyle::Default, kTopCellId);
    else
      cell = std::make_shared<VTCourseBottomTableViewCell>(kit::ui::TableViewCellStyle::Default, kBottomCellId);
  }
  cell->backgroundColor = Color::whiteColor();
  cell->selectionStyle = kit::ui::TableViewCellSelectionStyle::None;
  // A reused cell still holds the views of its former row; without this they would stay beneath
  // the new ones.
  cell->contentView()->removeAllSubviews();
  const auto row = static_cast<size_t>(indexPath.row);
  // A row outside the list gives a blank white cell instead of a read past the vector. A negative
  // row becomes a huge size_t and fails the same test.
  if (top && row < specialArray.size()) {
    if (auto* c = dynamic_cast<VTCourseTopTableViewCell*>(cell.get()))
      c->VTCourseTopTableViewCellConfigWithData(specialArray[row], indexPath);
  } else if (!top && row < courseArray.size()) {
    if (auto* c = dynamic_cast<VTCourseBottomTableViewCell*>(cell.get()))
      c->VTCourseBottomTableViewCellConfigWithData(courseArray[row], indexPath);
  }
  return cell;
}

// ---- Table delegate

std::optional<double> VTCourseMainViewController::heightForRowAtIndexPath(TableView*, const IndexPath& indexPath) {
  return scaled(indexPath.section == 0 ? VTCourseTopTableViewCell::kRowHeight : VTCourseBottomTableViewCell::kRowHeight);
}

std::optional<double> VTCourseMainViewController::heightForHeaderInSection(TableView*, long section) {
  // Must match viewForHeaderInSection, which returns no view in the same case. kNoHeight is passed
  // on unscaled.
  return sectionIsEmpty(section) ? kNoHeight : scaled(kHeaderHeight);
}

std::shared_ptr<View> VTCourseMainViewController::viewForHeaderInSection(TableView*, long section) {
  if (sectionIsEmpty(section)) return nullptr;
  const double W = screenWidth();
  auto header = kit::ui::make<View>(Rect(0, 0, W, scaled(kHeaderHeight)));
  header->backgroundColor = Color::whiteColor();
  auto label = kit::ui::make<Label>(Rect(scaled(kHeaderLabelX), 0, kHeaderLabelWidth, scaled(kHeaderHeight)));
  label->textColor = Color::hex(0x333333);
  label->font = VTFont::systemFontOfSize(scaled(kHeaderFont));
  label->setText(section == 0 ? "课程专题" : "课程");
  header->addSubview(label);
  // The button is part of the course header, so it is absent while courseArray is empty.
  if (section == 1) {
    // Placed by its own width from the right edge: if the scaled width is 70 on a 375 wide screen,
    // it starts at 305.
    auto more = kit::ui::make<VTRightImageButton>(Rect(W - scaled(kMoreWidth), 0, scaled(kMoreWidth), scaled(kHeaderHeight)));
    more->setTitle("更多");
    more->setTitleColor(Color::hex(0x787878));
    more->titleLabel()->font = VTFont::systemFontOfSize(scaled(kMoreFont));
    more->setImage(kit::ui::Image::imageNamed("icon_rightarrow_list"));
    more->addTarget(this, &VTCourseMainViewController::moreButtonClick, kit::ui::ControlEvent::TouchUpInside);
    header->addSubview(more);
  }
  return header;
}

std::optional<double> VTCourseMainViewController::heightForFooterInSection(TableView*, long section) {
  // The gap separates topics from courses, so it needs topics above it; the course section gets
  // kNoHeight.
  return section == 0 && !specialArray.empty() ? scaled(kFooterGap) : kNoHeight;
}

std::shared_ptr<View> VTCourseMainViewController::viewForFooterInSection(TableView*, long section) {
  // The exact opposite of the condition in heightForFooterInSection; change the two together.
  if (section != 0 || specialArray.empty()) return nullptr;
  auto gap = kit::ui::make<View>(Rect(0, 0, screenWidth(), scaled(kFooterGap)));
  gap->backgroundColor = kLine;
  return gap;
}

void VTCourseMainViewController::didSelectRowAtIndexPath(TableView* table, const IndexPath& indexPath) {
  // Done before the checks below, so the highlight goes away even when nothing is pushed.
  table->deselectRowAtIndexPath(indexPath, true);
  auto* nav = navigationController();
  if (!nav) return;
  const auto row = static_cast<size_t>(indexPath.row);
  if (indexPath.section == 0 && row < specialArray.size()) {
    // The screen is made from its class name and a value object, so the compiler does not check
    // the name or the keys.
    nav->pushViewController(NeighbourScreens::make("VTCommonWebViewController",
                                                   kit::Value::object({{"webURL", specialArray[row].url},
                                                                       {"comeFrom", "CourseSpecial"},
                                                                       {"specialId", specialArray[row].courseSpecialId}})),
                            true);
  } else if (indexPath.section == 1 && row < courseArray.size()) {
    auto detail = std::make_shared<VTCourseDetailViewController>();
    // Set before the push, so that the detail screen has its course id when its view loads.
    detail->courseId = courseArray[row].courseId;
    nav->pushViewController(detail, true);
  }
}

}  // namespace app
