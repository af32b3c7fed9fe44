/*
 * Lists teachers of the kind that viewControllerTitle names, loading them page by page. A
 * ListPaging object calls requestPage for the first and each further page, and pageReply checks
 * the envelope, parses the records and adds them to teacherArray, from which the table is filled.
 * The paging is asked to accept or fail each answer first, so an outdated one changes nothing. The
 * title must be set before the view loads, since it decides both the bar title and the type sent
 * to the server.
 */
#include "app/discovery/VTMoreTeacherListViewController.h"

#include "app/discovery/DiscoveryScale.h"
#include "app/discovery/VTTeacherDetailViewController.h"
#include "app/discovery/VTTeacherRecommendTableViewCell.h"
#include "app/foundation/AFServer.h"
#include "app/foundation/Common.h"
#include "app/foundation/MainViewController.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/ProgressOverlay.h"
#include "kit/ui/RefreshControls.h"

namespace app {

using kit::ui::Color;
using kit::ui::IndexPath;
using kit::ui::ProgressOverlay;
using kit::ui::Rect;
using kit::ui::TableView;
using kit::ui::TableViewCell;

namespace {
// Used both to look up a reusable cell and to create one. The two must match, or no cell would
// ever be found again.
const std::string kCellId = "cellID";
constexpr double kTableTop = 63;
}  // namespace

void VTMoreTeacherListViewController::viewDidLoad() {
  setTitleStr(viewControllerTitle);
  leftButtonStatus = 2;
  leftCustomButtonImage = "arrow_back";
  VTBaseViewController::viewDidLoad();
  teacherArray.clear();
  initTeacherListTableView();
  // Must follow initTeacherListTableView, which creates the paging. Without it getTeacherListData
  // does nothing.
  getTeacherListData();
}

void VTMoreTeacherListViewController::viewWillAppear(bool animated) {
  VTBaseViewController::viewWillAppear(animated);
  MainViewController::setTabbarHidden(this, true);
  if (auto* nav = navigationController()) nav->setNavigationBarHidden(true);
  NoConnection({}, {});
  // A title other than the two known ones records no page path.
  if (viewControllerTitle == kPersonalTitle)
    Common::recordPagepathWithTitle("个人老师列表页");
  else if (viewControllerTitle == kOrganisationTitle)
    Common::recordPagepathWithTitle("机构老师列表页");
}

void VTMoreTeacherListViewController::initTeacherListTableView() {
  teacherListTableView = kit::ui::make<TableView>(Rect(0, kTableTop, screenWidth(), screenHeight() - kTableTop),
                                                  kit::ui::TableViewStyle::Plain);
  teacherListTableView->dataSource = this;
  teacherListTableView->delegate = this;
  teacherListTableView->setTableFooterView(kit::ui::make<kit::ui::View>());
  teacherListTableView->separatorStyle = kit::ui::TableViewCellSeparatorStyle::None;
  view()->addSubview(teacherListTableView);
  // The table was added after the bar and would cover it where they overlap, so the bar is brought
  // back to the front.
  if (naviView) view()->bringSubviewToFront(naviView.get());

  // The closure stays with the paging, which this screen holds, so it keeps a weak pointer to
  // avoid a cycle.
  std::weak_ptr<VTMoreTeacherListViewController> weak = sharedAs<VTMoreTeacherListViewController>();
  paging = kit::ui::ListPaging::attach(teacherListTableView.get(), kPageSize, [weak](const kit::ui::PageRequest& r) {
    if (auto self = weak.lock()) self->requestPage(r);
  });
}

void VTMoreTeacherListViewController::getTeacherListData() {
  if (paging) paging->refresh();
}

void VTMoreTeacherListViewController::requestPage(const kit::ui::PageRequest& request) {
  // The overlay goes up for further pages as well as the first, so each path that ends the current
  // request has to take it down.
  ProgressOverlay::showOn(view().get(), true);
  // Organisation teachers are "1" and personal teachers "2". With any other title the type is sent
  // empty.
  const std::string type = viewControllerTitle == kOrganisationTitle ? "1"
                           : viewControllerTitle == kPersonalTitle   ? "2"
                                                                     : "";
  std::weak_ptr<VTMoreTeacherListViewController> weak = sharedAs<VTMoreTeacherListViewController>();
  // The limit field is the offset and the page size joined by a comma: offset 0 gives "0,5" and
  // offset 5 gives "5,5".
  AFServer::registerUserWithUrl(
      "teacher_api.php",
      {{"action", "get_teacher_list"},
       {"type", type},
       {"limit", std::to_string(request.offset) + "," + std::to_string(kPageSize)}},
      [weak, request](const std::optional<kit::Value>& reply) {
        if (auto self = weak.lock()) self->pageReply(reply, request);
      },
      [weak, request](const auto&) {
        auto self = weak.lock();
        // fail is asked first, so the failure of an outdated request leaves the overlay up for the
        // newer one. Rows already listed are not touched.
        if (self && self->paging->fail(request)) ProgressOverlay::hideAllOn(self->view().get(), true);
      });
}

void VTMoreTeacherListViewController::refreshNoWiFiView() {
  removeNoWiFiView();
  // Start again from the first page, so a page already shown is not listed twice.
  getTeacherListData();
}

void VTMoreTeacherListViewController::pageReply(const std::optional<kit::Value>& reply,
                                                const kit::ui::PageRequest& request) {
  // A missing reply is treated as a null value. intOr(0) then gives 0, so it takes the same path
  // as a refusal by the server.
  const kit::Value& envelope = reply ? *reply : kit::Value::null();
  if (envelope["code"].intOr(0) != 1) {
    // A refusal counts as an empty page: the rows stay, the footer hides until the next pull.
    if (!paging->accept(request, 0)) return;  // an older request's reply
    ProgressOverlay::hideAllOn(view().get(), true);
    const std::string msg = envelope["msg"].textOr("");
    // The server's message is shown only if there is one. Refusals of outdated requests have
    // already returned above and show nothing.
    if (!msg.empty()) Common::initAlterView(msg, view().get(), kToastTop);
    return;
  }
  // Records that cannot be parsed are left out, and data that is not an array counts as an empty
  // page. The paging is told the number of parsed rows.
  std::vector<VTTeacherRecommend_Model> rows;
  const kit::Value& data = envelope["data"];
  if (data.isArray())
    for (const auto& element : data.items())
      if (auto teacher = records::fromJson<VTTeacherRecommend_Model>(element)) rows.push_back(*teacher);
  if (!paging->accept(request, rows.size())) return;
  ProgressOverlay::hideAllOn(view().get(), true);
  // Clearing waits until the reply is accepted, so the old rows stay visible while a refresh is
  // running. An accepted first page without teachers leaves the list empty.
  if (request.replacesRows()) teacherArray.clear();
  teacherArray.insert(teacherArray.end(), rows.begin(), rows.end());
  teacherListTableView->reloadData();
}

// ---- Table data source

long VTMoreTeacherListViewController::numberOfRowsInSection(TableView*, long) {
  return static_cast<long>(teacherArray.size());
}

std::shared_ptr<TableViewCell> VTMoreTeacherListViewController::cellForRowAtIndexPath(TableView* table,
                                                                                     const IndexPath& indexPath) {
  // The cast gives null both when there is no cell to reuse and when the cell is of another type.
  // A new one is made in either case.
  auto cell = std::dynamic_pointer_cast<VTTeacherRecommendTableViewCell>(table->dequeueReusableCellWithIdentifier(kCellId));
  if (!cell) cell = std::make_shared<VTTeacherRecommendTableViewCell>(kit::ui::TableViewCellStyle::Default, kCellId);
  cell->backgroundColor = Color::whiteColor();
  cell->selectionStyle = kit::ui::TableViewCellSelectionStyle::None;
  // A reused cell still holds the views of its former row, so they are removed before it is
  // configured again.
  cell->contentView()->removeAllSubviews();
  // Converting to size_t turns a negative row into a huge number, so this one comparison covers
  // both ends. A row out of range gets a blank cell.
  if (static_cast<size_t>(indexPath.row) < teacherArray.size())
    cell->VTTeacherRecommendTableViewCellConfigWithData(teacherArray[static_cast<size_t>(indexPath.row)]);
  return cell;
}

// ---- Table delegate

std::optional<double> VTMoreTeacherListViewController::heightForRowAtIndexPath(TableView*, const IndexPath&) {
  return scaled(120);
}

void VTMoreTeacherListViewController::didSelectRowAtIndexPath(TableView* table, const IndexPath& indexPath) {
  table->deselectRowAtIndexPath(indexPath, true);
  if (static_cast<size_t>(indexPath.row) >= teacherArray.size()) return;
  if (auto* nav = navigationController()) {
    auto detail = std::make_shared<VTTeacherDetailViewController>();
    // Only the id is handed over, not the record shown in the row.
    detail->teacherId = teacherArray[static_cast<size_t>(indexPath.row)].teacherId;
    nav->pushViewController(detail, true);
  }
}

}  // namespace app
