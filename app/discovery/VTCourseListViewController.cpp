/*
 * Shows a paged list of courses that a two-column drop-down menu filters by store and sorts by
 * price. The filter lives in a few strings (selectedSid, dist_id, orderPrice and the position); a
 * menu choice changes them and calls courseListDataRequest. That asks the paging object to
 * refresh, which calls requestPage with an offset, and the reply is reported back to paging before
 * any row is touched. Paging thereby decides whether a reply still counts, so an outdated answer
 * cannot mix with a newer list. The menu is built separately, once the district list has arrived.
 */
#include "app/discovery/VTCourseListViewController.h"

#include "app/discovery/CourseRowLayout.h"
#include "app/discovery/DiscoveryScale.h"
#include "app/discovery/VTCourseDetailViewController.h"
#include "app/foundation/AFServer.h"
#include "app/foundation/Common.h"
#include "app/foundation/DefaultsKeys.h"
#include "app/foundation/MainViewController.h"
#include "app/foundation/VTTools.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/ProgressOverlay.h"
#include "kit/ui/RefreshControls.h"

namespace app {

using kit::ui::Color;
using kit::ui::IndexPath;
using kit::ui::MenuIndexPath;
using kit::ui::ProgressOverlay;
using kit::ui::Rect;
using kit::ui::TableView;
using kit::ui::TableViewCell;

namespace {
const std::string kCellId = "cellID1";
constexpr double kRowHeight = 120;
constexpr double kStoreColumnShare = 0.28;
// Index of "价格从高到低" in menuData2; it has to change if the sort titles are reordered.
constexpr long kPriceHighToLowRow = 2;

// A key with no stored value gives an empty string, so the request fields built from it are still
// sent, only empty.
std::string storedListText(const std::string& key) {
  auto value = VTTools::oobjectForkey(key);
  return value ? value->textOr("") : "";
}
}  // namespace

// ---- Cell

void VTCourseListTableViewCell::VTCourseListTableViewCellConfigWithData(const VTCourseListOne_Model& data,
                                                                        const IndexPath& indexPath) {
  // The line is drawn at the top of each row but the first, so it separates rows without one above
  // the list. The row is built into contentView, which cellForRowAtIndexPath empties beforehand.
  buildCourseRow(*contentView(), {data.pic, data.name, data.real_name, data.school_name, data.single_price},
                 {.topLine = indexPath.row != 0, .aspectFillPicture = false});
}

// ---- Screen

void VTCourseListViewController::viewDidLoad() {
  leftButtonStatus = 2;
  leftCustomButtonImage = "arrow_back";
  setTitleStr(kTitle);

  courseListArray.clear();
  // An opener may preset a store through morecourse_sid; otherwise the first request goes out with
  // an empty store.
  selectedSid = morecourse_sid.value_or("");
  dist_id.clear();
  orderPrice = "0";
  // The filter strings have to be ready before courseListDataRequest below, because requestPage
  // reads them when it builds its fields.
  readStoredPosition();

  VTBaseViewController::viewDidLoad();
  initWithMenuData();
  // Must come before courseListDataRequest: paging is created in here, and without it that call
  // does nothing.
  initCourseListTableView();
  courseListDataRequest();
}

void VTCourseListViewController::viewWillAppear(bool animated) {
  VTBaseViewController::viewWillAppear(animated);
  // Repeated on each appearance, since a screen pushed on top may have changed the bars before the
  // user comes back.
  if (auto* nav = navigationController()) nav->setNavigationBarHidden(true);
  MainViewController::setTabbarHidden(this, true);
  Common::recordPagepathWithTitle(kPagePath);
}

void VTCourseListViewController::readStoredPosition() {
  lng_g = storedListText(keys::longitude);
  lat_g = storedListText(keys::latitude);
}

void VTCourseListViewController::initWithMenuData() {
  // The sort titles are fixed and available at once, whereas the districts have to be fetched. The
  // row order matters, as the menu delegate works with the row number.
  menuData2 = {"默认排序", "价格从低到高", "价格从高到低"};
  currentData1Index = 0;
  currentData1SelectedIndex = 0;
  currentData2Index = 0;
  std::weak_ptr<VTCourseListViewController> weak = sharedAs<VTCourseListViewController>();
  // The failure callback is empty: the menu is then not built, while the course list loads
  // independently.
  AFServer::registerUserWithUrl(
      "common_api.php", {{"action", "area_school_list"}},
      [weak](const std::optional<kit::Value>& reply) {
        if (auto self = weak.lock()) self->districtReply(reply);
      },
      {});
}

void VTCourseListViewController::districtReply(const std::optional<kit::Value>& reply) {
  // Returning early also skips building the menu, so it appears only after a usable reply.
  if (!reply || (*reply)["code"].text() != "1") return;
  const kit::Value& data = (*reply)["data"];
  if (!data.isArray()) return;
  for (const auto& element : data.items()) {
    auto district = records::fromJson<VTAreaSchool>(element);
    // Unreadable districts and stores are skipped. Menu rows index straight into the kept entries,
    // so no row points to a record that failed to parse.
    if (!district) continue;
    DistrictEntry entry{*district, {}};
    if (district->school_list.isArray())
      for (const auto& store : district->school_list.items())
        if (auto school = records::fromJson<schoolList>(store)) entry.data.push_back(*school);
    menuData1.push_back(std::move(entry));
  }
  initDropDownMenuTopView();
}

void VTCourseListViewController::initDropDownMenuTopView() {
  // Removes a menu from an earlier call first, so that two never lie on top of each other.
  if (menu) menu->removeFromSuperview();
  menu = std::make_shared<kit::ui::DropDownMenu>(kit::ui::Point{0, kNaviHeight}, kMenuHeight);
  menu->indicatorColor = Color::hex(0x1EB482);
  menu->separatorColor = Color::hex(0xEEEEEE);
  menu->textColor = Color::hex(0x333333);
  // The data source is set before reloadData, which needs it to find rows and titles.
  menu->dataSource = this;
  menu->delegate = this;
  view()->addSubview(menu);
  menu->reloadData();
}

void VTCourseListViewController::initCourseListTableView() {
  const double W = screenWidth();
  courseListTableView = kit::ui::make<TableView>(
      Rect(0, scaled(40) + 65, W, screenHeight() - (scaled(34) + 65)), kit::ui::TableViewStyle::Plain);
  courseListTableView->backgroundColor = Color::clear();
  courseListTableView->separatorStyle = kit::ui::TableViewCellSeparatorStyle::None;
  courseListTableView->showsVerticalScrollIndicator = false;
  courseListTableView->setTableFooterView(kit::ui::make<kit::ui::View>());
  courseListTableView->dataSource = this;
  courseListTableView->delegate = this;
  view()->addSubview(courseListTableView);
  // If the district reply has already built the menu, it would now lie under the table. A menu
  // built later is added on top anyway.
  if (menu) view()->bringSubviewToFront(menu.get());

  std::weak_ptr<VTCourseListViewController> weak = sharedAs<VTCourseListViewController>();
  // The screen holds paging, and paging holds this callback; a strong pointer in it would keep the
  // screen alive for good.
  paging = kit::ui::ListPaging::attach(courseListTableView.get(), kPageSize, [weak](const kit::ui::PageRequest& r) {
    if (auto self = weak.lock()) self->requestPage(r);
  });
}

void VTCourseListViewController::courseListDataRequest() {
  // Starts over from the first page. Every filter change goes through here, so that the offset and
  // the rows always belong to the same filter.
  if (paging) paging->refresh();
}

void VTCourseListViewController::requestPage(const kit::ui::PageRequest& request) {
  // Shown for every page. pageReply and pageFailed take it away, but only for a request that
  // paging still accepts.
  ProgressOverlay::showOn(view().get(), true);
  std::weak_ptr<VTCourseListViewController> weak = sharedAs<VTCourseListViewController>();
  AFServer::registerUserWithUrl(
      "course_api.php",
      {{"action", "get_course_list"},
       {"sid", selectedSid},
       {"limit", std::to_string(request.offset) + "," + std::to_string(kPageSize)},
       {"order_price", orderPrice},
       {"dist_id", dist_id},
       {"lng_g", lng_g},
       {"lat_g", lat_g}},
      [weak, request](const std::optional<kit::Value>& reply) {
        // The request travels with the callback, so that the reply can be matched to the page it
        // was made for.
        if (auto self = weak.lock()) self->pageReply(reply, request);
      },
      [weak, request](const auto&) {
        if (auto self = weak.lock()) self->pageFailed(request);
      });
}

void VTCourseListViewController::pageReply(const std::optional<kit::Value>& reply, const kit::ui::PageRequest& request) {
  // Rows are collected before anything on screen changes, because paging needs their number to
  // accept the page.
  std::vector<VTCourseListOne_Model> rows;
  const bool ok = reply && (*reply)["code"].text() == "1";
  if (ok)
    if (auto page = records::fromJson<VTCourseChooseList_Model>((*reply)["data"]))
      for (const auto& element : page->course.items())
        if (auto course = records::fromJson<VTCourseListOne_Model>(element)) rows.push_back(*course);
  // For an outdated reply the method stops here and leaves the overlay up, since the newer request
  // is still running.
  if (!(ok ? paging->accept(request, rows.size()) : paging->fail(request))) return;  // an older request's reply
  ProgressOverlay::hideAllOn(view().get(), true);
  // A refresh replaces the list and a further page is appended. A reply whose code is not "1"
  // brings no rows, so on a refresh it leaves the list empty, while pageFailed keeps the old rows.
  if (request.replacesRows()) courseListArray.clear();
  courseListArray.insert(courseListArray.end(), rows.begin(), rows.end());
  courseListTableView->reloadData();
}

void VTCourseListViewController::pageFailed(const kit::ui::PageRequest& request) {
  if (paging->fail(request)) ProgressOverlay::hideAllOn(view().get(), true);
}

// ---- Table data source

long VTCourseListViewController::numberOfRowsInSection(TableView*, long) {
  return static_cast<long>(courseListArray.size());
}

std::shared_ptr<TableViewCell> VTCourseListViewController::cellForRowAtIndexPath(TableView* table,
                                                                                const IndexPath& indexPath) {
  auto cell = std::dynamic_pointer_cast<VTCourseListTableViewCell>(table->dequeueReusableCellWithIdentifier(kCellId));
  if (!cell) cell = std::make_shared<VTCourseListTableViewCell>(kit::ui::TableViewCellStyle::Default, kCellId);
  cell->backgroundColor = Color::whiteColor();
  cell->selectionStyle = kit::ui::TableViewCellSelectionStyle::None;
  // A reused cell still carries the views of its former course; without this the new row would be
  // drawn over them.
  cell->contentView()->removeAllSubviews();
  if (static_cast<size_t>(indexPath.row) < courseListArray.size())
    cell->VTCourseListTableViewCellConfigWithData(courseListArray[static_cast<size_t>(indexPath.row)], indexPath);
  return cell;
}

// ---- Table delegate

std::optional<double> VTCourseListViewController::heightForRowAtIndexPath(TableView*, const IndexPath&) {
  return scaled(kRowHeight);
}

void VTCourseListViewController::didSelectRowAtIndexPath(TableView* table, const IndexPath& indexPath) {
  table->deselectRowAtIndexPath(indexPath, true);
  // The cast also turns a negative row into a huge number, so this single check covers both ends
  // of the range.
  if (static_cast<size_t>(indexPath.row) >= courseListArray.size()) return;
  if (auto* nav = navigationController()) {
    auto detail = std::make_shared<VTCourseDetailViewController>();
    detail->courseId = courseListArray[static_cast<size_t>(indexPath.row)].courseId;
    nav->pushViewController(detail, true);
  }
}

// ---- Drop-down menu data source

long VTCourseListViewController::numberOfRowsInColumn(kit::ui::DropDownMenu*, long column, long leftOrRight,
                                                      long leftRow) {
  // Column 0 has two levels, districts on the left and the stores of district leftRow on the
  // right. Column 1 is the plain list of sort orders.
  if (column != 0) return static_cast<long>(menuData2.size());
  if (leftOrRight == 0) return static_cast<long>(menuData1.size());
  if (leftRow < 0 || static_cast<size_t>(leftRow) >= menuData1.size()) return 0;
  return static_cast<long>(menuData1[static_cast<size_t>(leftRow)].data.size());
}

std::string VTCourseListViewController::titleForRowAtIndexPath(kit::ui::DropDownMenu*, const MenuIndexPath& indexPath) {
  if (indexPath.column != 0) {
    return static_cast<size_t>(indexPath.row) < menuData2.size() ? menuData2[static_cast<size_t>(indexPath.row)] : "";
  }
  if (indexPath.leftOrRight == 0) {
    return static_cast<size_t>(indexPath.row) < menuData1.size() ? menuData1[static_cast<size_t>(indexPath.row)].title.dist_name
                                                                : "";
  }
  if (static_cast<size_t>(indexPath.leftRow) >= menuData1.size()) return "";
  const auto& stores = menuData1[static_cast<size_t>(indexPath.leftRow)].data;
  return static_cast<size_t>(indexPath.row) < stores.size() ? stores[static_cast<size_t>(indexPath.row)].school_name : "";
}

std::string VTCourseListViewController::titleForColumn(kit::ui::DropDownMenu*, long column) {
  if (column != 0) {
    return static_cast<size_t>(currentData2Index) < menuData2.size() ? menuData2[static_cast<size_t>(currentData2Index)]
                                                                     : "";
  }
  // Before any choice there may be no district or store to name: an empty title.
  if (static_cast<size_t>(currentData1Index) >= menuData1.size()) return "";
  const auto& stores = menuData1[static_cast<size_t>(currentData1Index)].data;
  return static_cast<size_t>(currentData1SelectedIndex) < stores.size()
             ? stores[static_cast<size_t>(currentData1SelectedIndex)].school_name
             : "";
}

double VTCourseListViewController::widthRatioOfLeftColumn(kit::ui::DropDownMenu*, long column) {
  // The district list takes 28 percent of the width and leaves the rest to the stores; the sort
  // column has no second list and uses it all.
  return column == 0 ? kStoreColumnShare : 1;
}

long VTCourseListViewController::currentLeftSelectedRow(kit::ui::DropDownMenu*, long column) {
  return column == 0 ? currentData1Index : currentData2Index;
}

// ---- Drop-down menu delegate

void VTCourseListViewController::didSelectRowAtIndexPath(kit::ui::DropDownMenu*, const MenuIndexPath& indexPath) {
  if (indexPath.column == 0) {
    if (indexPath.leftOrRight == 0) {
      // Tapping a district only switches the store list on the right. The course list is not
      // requested until a store is chosen.
      currentData1Index = indexPath.row;
      return;
    }
    if (static_cast<size_t>(indexPath.leftRow) >= menuData1.size()) return;
    const auto& district = menuData1[static_cast<size_t>(indexPath.leftRow)];
    // Both indexes are checked before any field changes, so an invalid choice leaves the previous
    // filter whole.
    if (static_cast<size_t>(indexPath.row) >= district.data.size()) return;
    currentData1Index = indexPath.leftRow;
    currentData1SelectedIndex = indexPath.row;
    selectedSid = district.data[static_cast<size_t>(indexPath.row)].sid;
    dist_id = district.title.id;
    // Reads the position again because a sort choice clears it; without this, choosing a store
    // after sorting would send it empty.
    readStoredPosition();
    courseListDataRequest();
    return;
  }
  currentData2Index = indexPath.row;
  // A sort choice sends an empty position but keeps the chosen store and district, so the same
  // selection is listed in a new order.
  lat_g.clear();
  lng_g.clear();
  orderPrice = indexPath.row == kPriceHighToLowRow ? "1" : "0";
  courseListDataRequest();
}

}  // namespace app
