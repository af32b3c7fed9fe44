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
const std::string kCellId = "cellID";
constexpr double kTableTop = 63;
}  // namespace

void VTMoreTeacherListViewController::viewDidLoad() {
  setTitleStr(viewControllerTitle);
  leftButtonStatus = 2;
  leftCustomButtonImage = "arrow_back";
  VTBaseViewController::viewDidLoad();
  page = 0;
  teacherArray.clear();
  getTeacherListData();
  initTeacherListTableView();
}

void VTMoreTeacherListViewController::viewWillAppear(bool animated) {
  VTBaseViewController::viewWillAppear(animated);
  MainViewController::setTabbarHidden(this, true);
  if (auto* nav = navigationController()) nav->setNavigationBarHidden(true);
  NoConnection({}, {});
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
  if (naviView) view()->bringSubviewToFront(naviView.get());

  std::weak_ptr<VTMoreTeacherListViewController> weak = sharedAs<VTMoreTeacherListViewController>();
  auto header = kit::ui::RefreshHeader::headerWithRefreshingBlock([weak] {
    auto self = weak.lock();
    if (!self) return;
    if (auto footer = kit::ui::LoadMoreFooter::of(self->teacherListTableView.get())) footer->hidden = false;
    self->page = 0;
    self->teacherArray.clear();
    self->getTeacherListData();
  });
  header->attachTo(teacherListTableView.get());
  auto footer = kit::ui::LoadMoreFooter::footerWithRefreshingBlock([weak] {
    if (auto self = weak.lock()) self->requestPage(self->page + kPageSize);
  });
  footer->attachTo(teacherListTableView.get());
}

void VTMoreTeacherListViewController::getTeacherListData() { requestPage(page); }

void VTMoreTeacherListViewController::requestPage(int64_t offset) {
  ProgressOverlay::showOn(view().get(), true);
  const std::string type = viewControllerTitle == kOrganisationTitle ? "1"
                           : viewControllerTitle == kPersonalTitle   ? "2"
                                                                     : "";
  std::weak_ptr<VTMoreTeacherListViewController> weak = sharedAs<VTMoreTeacherListViewController>();
  AFServer::registerUserWithUrl(
      "teacher_api.php",
      {{"action", "get_teacher_list"}, {"type", type}, {"limit", std::to_string(offset) + "," + std::to_string(kPageSize)}},
      [weak, offset](const std::optional<kit::Value>& reply) {
        if (auto self = weak.lock()) self->pageReply(reply, offset);
      },
      [weak](const auto&) {
        auto self = weak.lock();
        if (!self) return;
        ProgressOverlay::hideAllOn(self->view().get(), true);
        self->endRefreshing();
      });
}

void VTMoreTeacherListViewController::refreshNoWiFiView() {
  removeNoWiFiView();
  // Start again from the first page, so a page already shown is not listed twice.
  page = 0;
  teacherArray.clear();
  getTeacherListData();
}

void VTMoreTeacherListViewController::pageReply(const std::optional<kit::Value>& reply, int64_t offset) {
  ProgressOverlay::hideAllOn(view().get(), true);
  const kit::Value& envelope = reply ? *reply : kit::Value::null();
  if (envelope["code"].intOr(0) == 1) {
    page = offset;
    const kit::Value& data = envelope["data"];
    if (data.isArray())
      for (const auto& element : data.items())
        if (auto teacher = records::fromJson<VTTeacherRecommend_Model>(element)) teacherArray.push_back(*teacher);
    if (teacherListTableView) teacherListTableView->reloadData();
  } else {
    const std::string msg = envelope["msg"].textOr("");
    if (!msg.empty()) Common::initAlterView(msg, view().get(), kToastTop);
  }
  if (teacherListTableView && static_cast<int64_t>(teacherArray.size()) < offset + kPageSize)
    if (auto footer = kit::ui::LoadMoreFooter::of(teacherListTableView.get())) footer->hidden = true;
  endRefreshing();
}

void VTMoreTeacherListViewController::endRefreshing() {
  if (!teacherListTableView) return;
  if (auto footer = kit::ui::LoadMoreFooter::of(teacherListTableView.get())) footer->endRefreshing();
  if (auto header = kit::ui::RefreshHeader::of(teacherListTableView.get())) header->endRefreshing();
}

// ---- Table data source

long VTMoreTeacherListViewController::numberOfRowsInSection(TableView*, long) {
  return static_cast<long>(teacherArray.size());
}

std::shared_ptr<TableViewCell> VTMoreTeacherListViewController::cellForRowAtIndexPath(TableView* table,
                                                                                     const IndexPath& indexPath) {
  auto cell = std::dynamic_pointer_cast<VTTeacherRecommendTableViewCell>(table->dequeueReusableCellWithIdentifier(kCellId));
  if (!cell) cell = std::make_shared<VTTeacherRecommendTableViewCell>(kit::ui::TableViewCellStyle::Default, kCellId);
  cell->backgroundColor = Color::whiteColor();
  cell->selectionStyle = kit::ui::TableViewCellSelectionStyle::None;
  cell->contentView()->removeAllSubviews();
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
    detail->teacherId = teacherArray[static_cast<size_t>(indexPath.row)].teacherId;
    nav->pushViewController(detail, true);
  }
}

}  // namespace app
