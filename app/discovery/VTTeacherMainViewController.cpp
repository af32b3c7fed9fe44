/*
 * Fetches the teacher index and shows it as three table sections: specials in section 0,
 * organisation teachers in section 1, personal teachers in section 2. The reply replaces all three
 * lists, then creates the table the first time or reloads it later. From there the table callbacks
 * pick a list by section number, with teachersOf mapping 1 and 2 to their lists and section 0
 * handled apart. Heights, header views and footer views are decided in separate callbacks from the
 * same lists, so a change to one usually needs its counterpart changed as well.
 */
#include "app/discovery/VTTeacherMainViewController.h"

#include "app/discovery/DiscoveryScale.h"
#include "app/discovery/NeighbourScreens.h"
#include "app/discovery/VTMoreTeacherListViewController.h"
#include "app/discovery/VTSpecialTableViewCell.h"
#include "app/discovery/VTTeacherDetailViewController.h"
#include "app/discovery/VTTeacherRecommendTableViewCell.h"
#include "app/foundation/Common.h"
#include "app/foundation/MainViewController.h"
#include "app/foundation/VTFont.h"
#include "app/foundation/VTHttpTool.h"
#include "app/foundation/VTRightImageButton.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/ProgressOverlay.h"

namespace app {

using kit::ui::Color;
using kit::ui::IndexPath;
using kit::ui::ProgressOverlay;
using kit::ui::Rect;
using kit::ui::TableView;
using kit::ui::TableViewCell;
using kit::ui::View;

namespace {
// Unscaled sizes, passed through scaled() where they are used. A special row is its 106 picture
// with 6 above and below; a teacher row is its 108 avatar with the same margins.
constexpr double kHeaderHeight = 30, kRowHeightSpecial = 118, kRowHeightTeacher = 120, kBandHeight = 10;
// Used as they are, without scaling, for headers and footers that should take practically no room.
constexpr double kNoHeader = 0.1, kNoSectionHeight = 0.01;
}  // namespace

VTTeacherMainViewController::VTTeacherMainViewController() : TabRootScreen(kTitle, kPagePath) {}

void VTTeacherMainViewController::viewDidLoad() {
  VTBaseViewController::viewDidLoad();
  specialArray.clear();
  organizationArray.clear();
  personalArray.clear();
  NoConnection({}, {});
  getTeacherMainData();
}

void VTTeacherMainViewController::getTeacherMainData() {
  ProgressOverlay::showOn(view().get(), true);
  // The callbacks hold the screen weakly, so a pending request does not keep it alive, and a reply
  // that finds it gone does nothing.
  std::weak_ptr<VTTeacherMainViewController> weak = sharedAs<VTTeacherMainViewController>();
  VTRequest::getTeacherMainData(
      {{"action", "get_teacher_index_list"}},
      [weak](const kit::Value& code, const std::string& msg, const std::vector<VTTeacherSpecialModel>& specials,
             const std::vector<VTTeacherRecommend_Model>& organization,
             const std::vector<VTTeacherRecommend_Model>& personal) {
        auto self = weak.lock();
        if (!self) return;
        ProgressOverlay::hideAllOn(self->view().get(), true);
        // Only code 1 replaces the lists. With another code, or one that yields no number, the old
        // lists stay and the message is shown if there is one.
        if (code.intOr(0) == 1) {
          self->specialArray = specials;
          self->organizationArray = organization;
          self->personalArray = personal;
          // The lists are already filled here, because both branches lead to a table that reads
          // them.
          if (self->mainTableView)
            self->mainTableView->reloadData();
          else
            self->setTable();
        } else if (!msg.empty()) {
          Common::initAlterView(msg, self->view().get(), kToastTop);
        }
      },
      [weak] {
        if (auto self = weak.lock()) self->showFailure();
      });
}

void VTTeacherMainViewController::setTable() {
  mainTableView = addTableBetweenBars(this, this);
  // A placeholder shown before the first reply stays on top of the table.
  if (noWiFiView) view()->bringSubviewToFront(noWiFiView.get());
}

void VTTeacherMainViewController::moreButtonClick(kit::ui::Button* sender) {
  std::string title;
  // The tag set in viewForHeaderInSection tells the two buttons apart; a sender with some other
  // tag opens nothing. The title is all the list screen is given here.
  if (sender->tag == kOrganisationMoreTag)
    title = "更多机构老师";
  else if (sender->tag == kPersonalMoreTag)
    title = "更多个人老师";
  else
    return;
  auto list = std::make_shared<VTMoreTeacherListViewController>();
  list->viewControllerTitle = title;
  if (auto* nav = navigationController()) nav->pushViewController(list, true);
}

// ---- Table data source

const std::vector<VTTeacherRecommend_Model>* VTTeacherMainViewController::teachersOf(long section) const {
  if (section == 1) return &organizationArray;
  if (section == 2) return &personalArray;
  return nullptr;
}

long VTTeacherMainViewController::numberOfRowsInSection(TableView*, long section) {
  if (section == 0) return static_cast<long>(specialArray.size());
  const auto* teachers = teachersOf(section);
  return teachers ? static_cast<long>(teachers->size()) : 0;
}

std::shared_ptr<TableViewCell> VTTeacherMainViewController::cellForRowAtIndexPath(TableView* table,
                                                                                 const IndexPath& indexPath) {
  const auto row = static_cast<size_t>(indexPath.row);
  std::shared_ptr<TableViewCell> cell;
  if (indexPath.section == 0) {
    // The prefixes keep the two cell classes apart in the reuse pool: "cellid0" is a special row,
    // "cell0" a teacher row.
    const std::string id = "cellid" + std::to_string(indexPath.row);
    auto special = std::dynamic_pointer_cast<VTSpecialTableViewCell>(table->dequeueReusableCellWithIdentifier(id));
    if (!special) special = std::make_shared<VTSpecialTableViewCell>(kit::ui::TableViewCellStyle::Default, id);
    special->backgroundColor = Color::whiteColor();
    special->selectionStyle = kit::ui::TableViewCellSelectionStyle::None;
    special->contentView()->removeAllSubviews();
    if (row < specialArray.size()) special->VTCourseTopTableViewCellConfigWithData(specialArray[row], indexPath);
    cell = special;
  } else {
    // Sections 1 and 2 share these identifiers, so a cell for row 0 can come back in the other
    // section. Removing its subviews and configuring it again is what keeps the former teacher
    // from showing.
    const std::string id = "cell" + std::to_string(indexPath.row);
    auto teacher =
        std::dynamic_pointer_cast<VTTeacherRecommendTableViewCell>(table->dequeueReusableCellWithIdentifier(id));
    if (!teacher) teacher = std::make_shared<VTTeacherRecommendTableViewCell>(kit::ui::TableViewCellStyle::Default, id);
    teacher->backgroundColor = Color::whiteColor();
    teacher->selectionStyle = kit::ui::TableViewCellSelectionStyle::None;
    teacher->contentView()->removeAllSubviews();
    const auto* teachers = teachersOf(indexPath.section);
    if (teachers && row < teachers->size()) teacher->VTTeacherRecommendTableViewCellConfigWithData((*teachers)[row]);
    cell = teacher;
  }
  return cell;
}

// ---- Table delegate

std::optional<double> VTTeacherMainViewController::heightForRowAtIndexPath(TableView*, const IndexPath& indexPath) {
  return scaled(indexPath.section == 0 ? kRowHeightSpecial : kRowHeightTeacher);
}

std::optional<double> VTTeacherMainViewController::heightForHeaderInSection(TableView*, long section) {
  // Without specials the title bar shrinks to almost nothing, in step with viewForHeaderInSection,
  // which then returns no view.
  if (section == 0) return specialArray.empty() ? kNoHeader : scaled(kHeaderHeight);
  if (section == 1) return !specialArray.empty() && organizationArray.empty() ? kNoSectionHeight : scaled(kHeaderHeight);
  return personalArray.empty() ? kNoSectionHeight : scaled(kHeaderHeight);
}

std::shared_ptr<View> VTTeacherMainViewController::viewForHeaderInSection(TableView*, long section) {
  // Section 0 is tested on its own list first, since teachersOf would give null for it.
  const bool empty = section == 0 ? specialArray.empty() : teachersOf(section)->empty();
  if (empty) return nullptr;
  const double W = screenWidth();
  auto header = kit::ui::make<View>(Rect(0, 0, W, scaled(kHeaderHeight)));
  header->backgroundColor = Color::whiteColor();
  auto label = kit::ui::make<kit::ui::Label>(Rect(scaled(12), 0, 100, scaled(kHeaderHeight)));
  label->font = VTFont::systemFontOfSize(scaled(15));
  label->textColor = Color::hex(0x333333);
  label->setText(section == 0 ? "老师专题" : section == 1 ? "机构老师" : "个人老师");
  header->addSubview(label);
  if (section != 0) {
    auto more = kit::ui::make<VTRightImageButton>(Rect(W - scaled(70), 0, scaled(70), scaled(kHeaderHeight)));
    // moreButtonClick has only this tag to go by when it chooses the list.
    more->tag = section == 1 ? kOrganisationMoreTag : kPersonalMoreTag;
    more->setTitle("更多");
    more->setTitleColor(Color::hex(0x787878));
    more->titleLabel()->font = VTFont::systemFontOfSize(scaled(12));
    more->setImage(kit::ui::Image::imageNamed("icon_rightarrow_list"));
    more->addTarget(this, &VTTeacherMainViewController::moreButtonClick, kit::ui::ControlEvent::TouchUpInside);
    header->addSubview(more);
  }
  return header;
}

std::optional<double> VTTeacherMainViewController::heightForFooterInSection(TableView*, long section) {
  // The band under the specials appears only when there are some, so an empty section leaves no
  // grey gap.
  if (section == 0) return specialArray.empty() ? kNoSectionHeight : scaled(kBandHeight);
  if (section == 1) return organizationArray.empty() ? kNoSectionHeight : scaled(kBandHeight);
  return kNoSectionHeight;
}

std::shared_ptr<View> VTTeacherMainViewController::viewForFooterInSection(TableView*, long section) {
  // Only section 0 gets a band view; section 1's footer has a height but no view of its own.
  if (section != 0 || specialArray.empty()) return nullptr;
  auto band = kit::ui::make<View>(Rect(0, 0, screenWidth(), scaled(kBandHeight)));
  band->backgroundColor = Color::hex(0xF5F5F5);
  return band;
}

void VTTeacherMainViewController::didSelectRowAtIndexPath(TableView* table, const IndexPath& indexPath) {
  table->deselectRowAtIndexPath(indexPath, true);
  auto* nav = navigationController();
  // Without a navigation controller the tap only clears the selection.
  if (!nav) return;
  const auto row = static_cast<size_t>(indexPath.row);
  if (indexPath.section == 0) {
    if (row >= specialArray.size()) return;
    // The web screen is made by its name and takes its inputs as one value object, so these keys
    // are its parameters.
    nav->pushViewController(NeighbourScreens::make("VTCommonWebViewController",
                                                   kit::Value::object({{"webURL", specialArray[row].url},
                                                                       {"comeFrom", "TeacherSpecial"},
                                                                       {"specialId", specialArray[row].teacherSpecialId}})),
                            true);
    return;
  }
  const auto* teachers = teachersOf(indexPath.section);
  // Guards against a section without teachers and a row beyond the current list.
  if (!teachers || row >= teachers->size()) return;
  auto detail = std::make_shared<VTTeacherDetailViewController>();
  detail->teacherId = (*teachers)[row].teacherId;
  nav->pushViewController(detail, true);
}

}  // namespace app
