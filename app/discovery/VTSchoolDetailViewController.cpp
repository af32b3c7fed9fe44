/*
 * Shows one store: a header with its pictures and address above a table of its rooms. The opener
 * sets schoolDetail, which fills the screen at once, and reloadSingleStoreData then fetches a
 * fuller record by its sid, swaps it in and reloads the table. Taps in the header travel from the
 * content header or address button to the header view's callbacks and from there to the screen,
 * which pushes the next screen. A failed load puts up an error view whose refresh runs the same
 * load again.
 */
#include "app/discovery/VTSchoolDetailViewController.h"

#include "app/discovery/DiscoveryScale.h"
#include "app/discovery/NeighbourScreens.h"
#include "app/discovery/StoreScreens.h"
#include "app/foundation/Common.h"
#include "app/foundation/MainViewController.h"
#include "app/foundation/VTFont.h"
#include "app/foundation/VTHttpTool.h"
#include "kit/ui/Application.h"
#include "kit/ui/InterfaceFile.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/ProgressOverlay.h"
#include "kit/ui/Window.h"

namespace app {

using namespace kit::ui;

// ---- Header

VTStoreDetailHeaderView::VTStoreDetailHeaderView(const Rect& frame) : View(frame) {
  backgroundColor = Color::whiteColor();
  header = make<View>();
  addSubview(header);
  addressButton = make<Button>();
  addressButton->setTitleColor(Color::hex(0x333333));
  addressButton->titleLabel()->font = VTFont::systemFontOfSize(14);
  addressButton->addTarget(this, &VTStoreDetailHeaderView::addressClick, ControlEvent::TouchUpInside);
  addSubview(addressButton);
}

// At a width of 320 the 16:9 picture area is 180 high, with the gap and the scaled address line
// added below it. layoutSubviews places the parts by the same sums, so the two must be changed
// together.
double VTStoreDetailHeaderView::headerHeight() {
  const double w = screenWidth();
  return w * 9 / 16 + kGap + scaled(kAddressHeight);
}

std::shared_ptr<VTStoreDetailHeaderView> VTStoreDetailHeaderView::storeDetailHeaderView() {
  // The builder is registered on the first call only. It works out the frame each time it runs, so
  // a new header gets the current screen width.
  static bool registered = false;
  if (!registered) {
    registered = true;
    InterfaceFile::registerBuilder("VTStoreDetailHeaderView", [] {
      return std::vector<std::shared_ptr<Responder>>{
          std::make_shared<VTStoreDetailHeaderView>(Rect(0, 0, screenWidth(), headerHeight()))};
    });
  }
  return InterfaceFile::loadLast<VTStoreDetailHeaderView>("VTStoreDetailHeaderView");
}

// Creates contentHeader, which layoutSubviews and setSchoolDetail use without a null check. A
// header that has only been constructed is not ready for either.
void VTStoreDetailHeaderView::awakeFromNib() {
  const double w = screenWidth();
  header->setFrame(Rect(0, 0, w, w * 9 / 16));
  contentHeader = VTHomeContentHeader::homeContentHeader();
  contentHeader->setHideDistanceButton(true);
  // The address is shown by this view's own addressButton, so the one inside the content header is
  // hidden.
  contentHeader->setHideBottomAddressButton(true);
  contentHeader->delegate = static_cast<VTHomeContentHeaderDelegate*>(this);  // we own the header
  contentHeader->backgroundColor = Color{1.0, 0.673, 0.784, 1.0};
  contentHeader->setFrame(header->frame());
  header->addSubview(contentHeader);
}

// Works from the view's real width, not the screen's, so the picture area keeps its 16:9 shape if
// the table gives the header another width.
void VTStoreDetailHeaderView::layoutSubviews() {
  const double w = bounds().width();
  header->setFrame(Rect(0, 0, w, w * 9 / 16));
  contentHeader->setFrame(header->bounds());
  addressButton->setFrame(Rect(0, w * 9 / 16 + kGap, w, scaled(kAddressHeight)));
}

// The header shares the record with its caller and does not copy it. Without a store the address
// is blank.
void VTStoreDetailHeaderView::setSchoolDetail(std::shared_ptr<VTSchoolDetail> store) {
  schoolDetail_ = std::move(store);
  contentHeader->setSchoolDetail(schoolDetail_);
  addressButton->setTitle(schoolDetail_ ? schoolDetail_->address : std::string());
}

// The callbacks are optional: until the owner has set one, a tap does nothing. The two methods
// below follow the same rule.
void VTStoreDetailHeaderView::addressClick() {
  if (selectAddress) selectAddress();
}

void VTStoreDetailHeaderView::didClickPicturesInHomeContentHeader(VTHomeContentHeader*) {
  if (selectPictureCollect) selectPictureCollect();
}

void VTStoreDetailHeaderView::didClickHomeContentHeader(VTHomeContentHeader*) {
  if (selectSelf) selectSelf();
}

// ---- Screen

void VTSchoolDetailViewController::viewDidLoad() {
  setTitleStr(schoolDetail ? schoolDetail->name : std::string());
  leftButtonStatus = 2;
  leftCustomButtonImage = "arrow_circle_back";
  rightButtonStatus = 1;
  rightCustomButtonTitle = "场地详情";
  setIsHideNaviSeparateLine(true);
  VTBaseViewController::viewDidLoad();
  tableView = make<TableView>(Rect(0, kNaviHeight, screenWidth(), screenHeight() - kNaviHeight),
                              TableViewStyle::Plain);
  tableView->separatorStyle = TableViewCellSeparatorStyle::None;
  tableView->dataSource = static_cast<TableViewDataSource*>(this);  // the table lives in our view
  tableView->delegate = static_cast<TableViewDelegate*>(this);
  view()->addSubview(tableView);
  // Comes last because both reply handlers work on views of this screen, and the success handler
  // reloads the table.
  reloadSingleStoreData();
}

void VTSchoolDetailViewController::viewWillAppear(bool animated) {
  VTBaseViewController::viewWillAppear(animated);
  MainViewController::setTabbarHidden(this, true);
  Common::recordPagepathWithTitle(kPagePath);
}

// The overlay covers the key window, not just this screen's view, so it does not disappear
// together with the screen.
void VTSchoolDetailViewController::reloadSingleStoreData() {
  auto* window = Application::shared().keyWindow();
  if (window) ProgressOverlay::showOn(window, true);
  std::weak_ptr<Responder> weak = weak_from_this();
  VTHttpTool::getSchoolDetailWithParam(
      VTSchoolDetailParam::paramWithSid(schoolDetail ? schoolDetail->sid : std::string(), "1", "1"),
      [weak](const std::optional<VTSchoolDetail>& store) {
        // Hidden before the check for a living screen. The other way round, leaving the screen
        // during a load would keep the overlay on the window.
        if (auto* w = Application::shared().keyWindow()) ProgressOverlay::hideAllOn(w, true);
        auto self = std::static_pointer_cast<VTSchoolDetailViewController>(weak.lock());
        if (!self) return;
        // A reply without a record keeps the store the screen holds.
        if (store) {
          // A new object is put in place and the old one is not altered, so a screen already
          // opened with the former pointer keeps the record it was given.
          self->schoolDetail = std::make_shared<VTSchoolDetail>(*store);
          self->setTitleStr(store->name);
        }
        // The header is built from schoolDetail in viewForHeaderInSection, so this reload is also
        // what brings the new pictures and address into it.
        self->tableView->reloadData();
      },
      [weak](const std::string&) {
        if (auto* w = Application::shared().keyWindow()) ProgressOverlay::hideAllOn(w, true);
        auto self = std::static_pointer_cast<VTSchoolDetailViewController>(weak.lock());
        if (!self) return;
        auto error = self->ensureErrorView();
        // Server failure is set only when the network can be reached. Otherwise the view keeps the
        // type it was created with.
        if (VTHttpTool::netIsReachable()) error->setErrorType(VTErrorView::kServerFailure);
        self->view()->addSubview(error);
      });
}

std::shared_ptr<VTErrorView> VTSchoolDetailViewController::ensureErrorView() {
  if (!errorView) {
    errorView = make<VTErrorView>(Rect(0, kNaviHeight, screenWidth(), screenHeight() - kNaviHeight));
    errorView->delegate = static_cast<VTErrorViewDelegate*>(this);  // the view lives in ours
  }
  return errorView;
}

// The view is dropped, not just hidden, so the next failure starts with a fresh one and does not
// inherit a server failure type set earlier.
void VTSchoolDetailViewController::didRefreshErrorView(VTErrorView*) {
  if (errorView) {
    errorView->removeFromSuperview();
    errorView.reset();
  }
  reloadSingleStoreData();
}

void VTSchoolDetailViewController::push(const std::shared_ptr<ViewController>& screen) {
  if (auto* nav = navigationController()) nav->pushViewController(screen, true);
}

// The button argument is unused, which lets the header's selectSelf callback call this with null
// and open the same venue screen.
void VTSchoolDetailViewController::rightCustomButtonClick(Button*) {
  if (schoolDetail) push(StoreScreens::venue(schoolDetail));
}

void VTSchoolDetailViewController::openPictures() {
  if (schoolDetail) push(StoreScreens::pictures(*schoolDetail));
}

void VTSchoolDetailViewController::openMap() {
  if (schoolDetail) push(StoreScreens::map(schoolDetail));
}

// Table data source

long VTSchoolDetailViewController::numberOfRowsInSection(TableView*, long) {
  // No store means no rows. cellForRowAtIndexPath relies on this, as it uses schoolDetail and the
  // room index unchecked.
  return schoolDetail ? static_cast<long>(schoolDetail->room_type.size()) : 0;
}

std::shared_ptr<TableViewCell> VTSchoolDetailViewController::cellForRowAtIndexPath(TableView* table,
                                                                                   const IndexPath& indexPath) {
  auto cell = VTHomeContentViewClassCell::cellWithTableView(table);
  cell->delegate = static_cast<VTHomeContentViewClassCellDelegate*>(this);  // cells live in our table
  // The cell carries its own row so that didOrderClassInHomeContentViewClassCell can find the
  // room. It has to be set on each use, because a reused cell still holds its old row.
  cell->indexPath = indexPath;
  // Stores of type "2" cannot be ordered from the row. The flag is set either way, so a reused
  // cell does not keep the former value.
  cell->setDisableOrder(schoolDetail->school_type == "2");
  cell->setClassDetail(schoolDetail->room_type[indexPath.row]);
  return cell;
}

// Table delegate

std::optional<double> VTSchoolDetailViewController::heightForRowAtIndexPath(TableView*, const IndexPath&) {
  return scaled(120);
}

std::optional<double> VTSchoolDetailViewController::heightForHeaderInSection(TableView*, long) {
  // Must be the height the header view is built with, so both take it from headerHeight.
  return VTStoreDetailHeaderView::headerHeight();
}

std::shared_ptr<View> VTSchoolDetailViewController::viewForHeaderInSection(TableView*, long) {
  auto header = VTStoreDetailHeaderView::storeDetailHeaderView();
  header->setSchoolDetail(schoolDetail);
  // The header is handed to this screen's table and keeps the three callbacks, so they hold the
  // screen weakly to avoid a cycle.
  std::weak_ptr<Responder> weak = weak_from_this();
  const auto self = [weak] { return std::static_pointer_cast<VTSchoolDetailViewController>(weak.lock()); };
  header->selectSelf = [self] {
    if (auto s = self()) s->rightCustomButtonClick(nullptr);
  };
  header->selectPictureCollect = [self] {
    if (auto s = self()) s->openPictures();
  };
  header->selectAddress = [self] {
    if (auto s = self()) s->openMap();
  };
  return header;
}

void VTSchoolDetailViewController::didSelectRowAtIndexPath(TableView*, const IndexPath& indexPath) {
  if (!schoolDetail || indexPath.row >= static_cast<int>(schoolDetail->room_type.size())) return;
  push(StoreScreens::roomDetail(*schoolDetail, schoolDetail->room_type[indexPath.row]));
}

void VTSchoolDetailViewController::didOrderClassInHomeContentViewClassCell(VTHomeContentViewClassCell* cell) {
  // The row was stored when the cell was filled, and the record may have been replaced since by
  // one with fewer rooms, so it is checked again here.
  if (!schoolDetail || cell->indexPath.row >= static_cast<int>(schoolDetail->room_type.size())) return;
  push(StoreScreens::reserve(*schoolDetail, schoolDetail->room_type[cell->indexPath.row]));
}

}  // namespace app
