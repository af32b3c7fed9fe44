/*
 * Shows a paged list of stores that can be narrowed by district. A ListPaging object drives the
 * loading: loadData and loadMoreData ask it for a page, it calls requestPage, and the reply comes
 * back through pageArrived or pageFailed, which ask the paging whether the reply still counts
 * before they touch the rows. The district list is fetched separately, and its reply builds the
 * menu. Picking a district sets distID and starts again at the first page. Table, paging and empty
 * view must exist before the first load, as the replies use them.
 */
#include "app/discovery/VTMoreSchoolListVC.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "app/discovery/DiscoveryScale.h"
#include "app/discovery/VTSchoolDetailViewController.h"
#include "app/foundation/AFServer.h"
#include "app/foundation/Common.h"
#include "app/foundation/DefaultsKeys.h"
#include "app/foundation/MainViewController.h"
#include "app/foundation/ReplyRecord.h"
#include "app/foundation/VTFont.h"
#include "app/foundation/VTHttpTool.h"
#include "app/foundation/VTTools.h"
#include "kit/ui/Image.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/ProgressOverlay.h"
#include "kit/ui/RefreshControls.h"

namespace app {

using namespace kit::ui;

namespace {

constexpr double kArrowDuration = 0.2;

// A key with nothing stored gives an empty string, so a page request still goes out, with blank
// coordinates, when no position has been saved.
std::string storedText(const std::string& key) {
  auto v = VTTools::oobjectForkey(key);
  return v ? v->textOr("") : std::string();
}

}  // namespace

// ---- Row

VTMoreSchoolCell::VTMoreSchoolCell(const std::string& reuseIdentifier)
    : TableViewCell(TableViewCellStyle::Default, reuseIdentifier) {
  schoolImageView = make<ImageView>();
  schoolImageView->contentMode = ContentMode::ScaleAspectFill;
  schoolImageView->clipsToBounds = true;
  contentView()->addSubview(schoolImageView);
  // The loop runs over the addresses of the label members, so each new label lands in its own
  // field. It gives all four the same grey, which is why the darker name colour has to be set
  // after it.
  for (auto* l : {&nameLabel, &descriptionLabel, &locationLabel, &distanceLabel}) {
    *l = make<Label>();
    (*l)->textColor = Color::hex(0x999999);
    contentView()->addSubview(*l);
  }
  nameLabel->textColor = Color::hex(0x333333);
  distanceLabel->textAlignment = TextAlignment::Right;
}

// Fonts are set here and not in the constructor, so code that builds a cell by hand must call this
// too, as the factory in layoutTableView does.
void VTMoreSchoolCell::awakeFromNib() {
  nameLabel->font = VTFont::systemFontOfSize(18);
  descriptionLabel->font = VTFont::systemFontOfSize(12);
  locationLabel->font = VTFont::systemFontOfSize(12);
  distanceLabel->font = VTFont::systemFontOfSize(12);
}

// Text starts at x 116, ten points right of the 94 wide picture. On a 320 wide row the name is 192
// wide and ends at 308, the address spans 116 to 246 and the distance 248 to 308, so address and
// distance share a line without overlapping. Changing one of these widths means changing its
// neighbour.
void VTMoreSchoolCell::layoutSubviews() {
  TableViewCell::layoutSubviews();
  const double w = contentView()->bounds().width();
  schoolImageView->setFrame(Rect(12, 8, 94, 71));
  nameLabel->setFrame(Rect(116, 8, w - 128, 24));
  descriptionLabel->setFrame(Rect(116, 34, w - 128, 18));
  locationLabel->setFrame(Rect(116, 56, w - 190, 18));
  distanceLabel->setFrame(Rect(w - 72, 56, 60, 18));
}

// Cells are reused, so each call overwrites the picture and all four texts. A field left out here
// would keep showing the previous store's value.
void VTMoreSchoolCell::resetCellUIWith(const VTSchoolDetail& store) {
  schoolImageView->setImageWithURL(store.pic_small, Image::imageNamed("placeHolder4v3"), ImageLoadOptions::RetryFailed);
  nameLabel->setText(store.name);
  descriptionLabel->setText(store.tags);
  locationLabel->setText(store.address);
  char text[64];
  // The distance arrives as text. "1.26" becomes "1.3km", and empty or non-numeric text parses as
  // 0 and shows "0.0km". Even the largest float has 39 digits before the point, so 64 characters
  // are enough.
  std::snprintf(text, sizeof text, "%.1fkm", static_cast<double>(std::strtof(store.distances.c_str(), nullptr)));
  distanceLabel->setText(text);
}

// ---- Screen

void VTMoreSchoolListVC::viewDidLoad() {
  leftButtonStatus = 2;
  leftCustomButtonImage = "arrow_back";
  setTitleStr("全部门店");
  VTBaseViewController::viewDidLoad();
  // The order matters: layoutTableView creates the paging that loadData uses, and addNodataView
  // comes second so that the empty view lies above the table.
  layoutTableView();
  addNodataView();
  loadData();
  loadAreaSchoolList();
}

void VTMoreSchoolListVC::viewWillAppear(bool animated) {
  VTBaseViewController::viewWillAppear(animated);
  MainViewController::setTabbarHidden(this, true);
  Common::recordPagepathWithTitle(kPagePath);
}

void VTMoreSchoolListVC::layoutTableView() {
  tableView = make<TableView>(Rect(0, kNaviHeight, screenWidth(), screenHeight() - kNaviHeight));
  tableView->dataSource = static_cast<TableViewDataSource*>(this);  // the table lives in our view
  tableView->delegate = static_cast<TableViewDelegate*>(this);
  tableView->separatorStyle = TableViewCellSeparatorStyle::None;
  tableView->setTableFooterView(make<View>());
  tableView->rowHeight = kRowHeight;
  // The factory runs awakeFromNib itself because these cells are built in code, and the fonts are
  // set there.
  tableView->registerCell(VTMoreSchoolCell::kIdentifier, [](const std::string& id) {
    auto cell = std::make_shared<VTMoreSchoolCell>(id);
    cell->awakeFromNib();
    return cell;
  });
  // The paging is held by this screen and calls back into it. A strong capture could let the two
  // keep each other alive, so the closure holds a weak pointer and does nothing once the screen is
  // gone.
  std::weak_ptr<Responder> weak = weak_from_this();
  paging = ListPaging::attach(tableView.get(), kPageSize, [weak](const PageRequest& request) {
    if (auto self = std::static_pointer_cast<VTMoreSchoolListVC>(weak.lock())) self->requestPage(request);
  });
  view()->addSubview(tableView);
}

void VTMoreSchoolListVC::addNodataView() {
  noDataView = make<View>(Rect(0, kNaviHeight, screenWidth(), screenHeight() - kNaviHeight));
  noDataView->backgroundColor = Color::hex(0xF5F5F5);
  noDataView->hidden = true;
  auto image = make<ImageView>(Image::imageNamed("empty_stores"));
  image->contentMode = ContentMode::ScaleAspectFit;
  image->setFrame(Rect(0, 0, 200, 200));
  // The centre is given in the coordinates of noDataView, which itself starts at kNaviHeight.
  // Subtracting that height puts the picture at the middle of the whole screen.
  image->setCenter({screenWidth() / 2, screenHeight() / 2 - kNaviHeight});
  noDataView->addSubview(image);
  view()->addSubview(noDataView);
}

// Needs layoutTableView to have run, since paging is null before that. The request itself is made
// in requestPage, which the paging calls back.
void VTMoreSchoolListVC::loadData() { paging->refresh(); }

void VTMoreSchoolListVC::loadMoreData() { paging->loadMore(); }

void VTMoreSchoolListVC::requestPage(const PageRequest& request) {
  // Only the first page shows the overlay.
  if (request.replacesRows()) ProgressOverlay::showOn(view().get(), true);
  std::weak_ptr<Responder> weak = weak_from_this();
  const auto self = [weak] { return std::static_pointer_cast<VTMoreSchoolListVC>(weak.lock()); };
  // The search host counts pages from 1.
  VTHttpTool::getMoreSchoolListWithDistID(
      distID.value_or(""), "1", storedText(keys::longitude), storedText(keys::latitude), request.page + 1, kPageSize,
      [self, request](const std::optional<VTSchoolList>& list) {
        if (auto s = self()) s->pageArrived(request, list ? list->data : std::vector<VTSchoolDetail>{});
      },
      [self, request](const std::string&) {
        if (auto s = self()) s->pageFailed(request);
      });
}

void VTMoreSchoolListVC::pageArrived(const PageRequest& request, const std::vector<VTSchoolDetail>& rows) {
  // This check must stay first. A refused reply may touch neither the rows nor the overlay,
  // because both now belong to a newer request.
  if (!paging->accept(request, rows.size())) return;  // an older request's reply
  if (request.replacesRows()) {
    ProgressOverlay::hideAllOn(view().get(), true);
    // A first page replaces the rows, later ones are appended: 10 rows followed by a page of 3
    // make 13.
    moreSchoolListArray = rows;
  } else {
    moreSchoolListArray.insert(moreSchoolListArray.end(), rows.begin(), rows.end());
  }
  tableView->reloadData();
  // Set after every accepted page, so the empty view goes away again when a later filter or
  // refresh does find stores.
  noDataView->hidden = !moreSchoolListArray.empty();
}

void VTMoreSchoolListVC::pageFailed(const PageRequest& request) {
  // fail is on the left so that it runs for load-more failures too. Those end here and leave the
  // rows on screen, while a failed first page goes on to the no-network view.
  if (!paging->fail(request) || !request.replacesRows()) return;
  ProgressOverlay::hideAllOn(view().get(), true);
  // Repeated failures reuse the view that is already up instead of stacking another one on top.
  if (!noWiFiView) {
    noWiFiView = make<VTNoWiFiView>(Rect(0, kNaviHeight, screenWidth(), screenHeight() - kNaviHeight));
    noWiFiView->delegate = static_cast<VTNoWiFiViewDelegate*>(this);
    view()->addSubview(noWiFiView);
  }
}

// The view is both removed and reset, since pageFailed builds a new one only when the pointer is
// null.
void VTMoreSchoolListVC::refreshNoWiFiView() {
  if (noWiFiView) {
    noWiFiView->removeFromSuperview();
    noWiFiView.reset();
  }
  loadData();
}

// ---- Districts

void VTMoreSchoolListVC::loadAreaSchoolList() {
  areaList.clear();
  std::weak_ptr<Responder> weak = weak_from_this();
  AFServer::registerUserWithUrl(
      "common_api.php", {{"action", "area_school_list"}},
      [weak](const std::optional<kit::Value>& reply) {
        auto self = std::static_pointer_cast<VTMoreSchoolListVC>(weak.lock());
        // The code is compared as text. If the reply is missing or refused, the menu is never
        // built and the list simply stays unfiltered.
        if (!self || !reply || records::readText((*reply)["code"]).value_or("") != "1") return;
        const kit::Value& data = (*reply)["data"];
        if (!data.isArray()) return;
        for (const auto& element : data.items()) {
          auto area = records::fromJson<VTAreaSchool>(element);
          if (!area) continue;
          // A district is offered if it has at least two stores: one with a single store is
          // dropped, one with two is kept. The "-1" entry for all districts is kept whatever its
          // store list holds.
          const bool several = area->school_list.isArray() && area->school_list.size() >= 2;
          if (several || area->id == kAllDistricts) self->areaList.push_back(*area);
        }
        // The menu is built after the list is filled, because it reads its rows from areaList
        // through the data source methods.
        self->initBasciView();
      },
      nullptr);
}

void VTMoreSchoolListVC::initBasciView() {
  menu = make<DropDownMenu>(Point{screenWidth() - 100, 19.5}, 44);
  // The menu runs a full screen width from its origin, past the screen's right
  // edge: its one column centres its own title out of view, so the bar shows
  // the district label below and the arrow, and taps on the visible part still
  // open the list.
  menu->setFrame(Rect(screenWidth() - 100, 19.5, screenWidth(), 44));
  menu->indicatorColor = Color::hex(0x1EB482);
  menu->separatorColor = Color::hex(0xEEEEEE);
  menu->textColor = Color::hex(0x333333);
  menu->dataSource = static_cast<DropDownMenuDataSource*>(this);  // the menu lives in our view
  menu->delegate = static_cast<DropDownMenuDelegate*>(this);
  view()->addSubview(menu);
  menuTitleLabel = make<Label>(Rect(0, 12, 70, 20));
  menuTitleLabel->textColor = Color::hex(0x333333);
  menuTitleLabel->font = VTFont::systemFontOfSize(14);
  menuTitleLabel->textAlignment = TextAlignment::Right;
  menuTitleLabel->setText("全部区域");
  menu->addSubview(menuTitleLabel);
  const Rect label = menuTitleLabel->frame();
  arrowImageView = make<ImageView>(Image::imageNamed("downArrow"));
  // The label spans x 0 to 70 and y 12 to 32, so the 8 by 5 arrow sits at x 72 and y 19.5. That
  // centres it at y 22, the middle of the 44 high bar, and keeps it within the 100 points that are
  // visible.
  arrowImageView->setFrame(Rect(label.maxX() + 2, label.midY() - 2.5, 8, 5));
  menu->addSubview(arrowImageView);
  menu->reloadData();
}

// Table data source

long VTMoreSchoolListVC::numberOfRowsInSection(TableView*, long) {
  return static_cast<long>(moreSchoolListArray.size());
}

std::shared_ptr<TableViewCell> VTMoreSchoolListVC::cellForRowAtIndexPath(TableView* table,
                                                                         const IndexPath& indexPath) {
  auto cell = std::static_pointer_cast<VTMoreSchoolCell>(
      table->dequeueReusableCellWithIdentifier(VTMoreSchoolCell::kIdentifier, indexPath));
  // The index is not checked here. It holds because the row count is the array size and
  // pageArrived reloads the table right after changing the array; new code that changes the array
  // must do the same.
  cell->resetCellUIWith(moreSchoolListArray[indexPath.row]);
  return cell;
}

// Table delegate

void VTMoreSchoolListVC::didSelectRowAtIndexPath(TableView* table, const IndexPath& indexPath) {
  table->deselectRowAtIndexPath(indexPath, true);
  if (indexPath.row >= static_cast<int>(moreSchoolListArray.size())) return;
  auto detail = std::make_shared<VTSchoolDetailViewController>();
  // The detail screen gets its own copy of the record, so a later refresh of this list cannot
  // change or remove it.
  detail->schoolDetail = std::make_shared<VTSchoolDetail>(moreSchoolListArray[indexPath.row]);
  if (auto* nav = navigationController()) nav->pushViewController(detail, true);
}

// District menu data source

long VTMoreSchoolListVC::numberOfRowsInColumn(DropDownMenu*, long, long, long) {
  return static_cast<long>(areaList.size());
}

std::string VTMoreSchoolListVC::titleForRowAtIndexPath(DropDownMenu*, const MenuIndexPath& indexPath) {
  return indexPath.row < static_cast<long>(areaList.size()) ? areaList[indexPath.row].dist_name : std::string();
}

std::string VTMoreSchoolListVC::titleForColumn(DropDownMenu*, long) {
  // Before the districts arrive selectedArea is 0 and the list is empty, so the size check yields
  // an empty title.
  return selectedArea < static_cast<long>(areaList.size()) ? areaList[selectedArea].dist_name : std::string();
}

// District menu delegate

void VTMoreSchoolListVC::didSelectRowAtIndexPath(DropDownMenu*, const MenuIndexPath& indexPath) {
  if (indexPath.row >= static_cast<long>(areaList.size())) return;
  View::animateWithDuration(kArrowDuration, [this] {
    arrowImageView->setTransform(AffineTransform::makeRotation(-2 * M_PI));
  });
  selectedArea = indexPath.row;
  const VTAreaSchool& area = areaList[selectedArea];
  menuTitleLabel->setText(area.dist_name);
  // The "-1" entry is turned into an unset distID, so it is never sent as a district. Any other id
  // is kept, and later pages and refreshes go on using it.
  distID = area.id == kAllDistricts ? std::nullopt : std::optional<std::string>(area.id);
  loadData();
}

void VTMoreSchoolListVC::didSelectwithShow(DropDownMenu*, bool shown) {
  // The arrow points up while the list is open and down once it has closed
  // (the other way round it stayed up over the closed menu).
  View::animateWithDuration(kArrowDuration, [this, shown] {
    // Half a turn flips the arrow upside down. A rotation by -2π equals no rotation, so it brings
    // back the image as drawn.
    arrowImageView->setTransform(AffineTransform::makeRotation(shown ? M_PI : -2 * M_PI));
  });
}

}  // namespace app
