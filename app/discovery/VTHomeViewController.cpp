#include "app/discovery/VTHomeViewController.h"

#include <algorithm>
#include <cstdlib>

#include "app/discovery/DiscoveryScale.h"
#include "app/discovery/H5Link.h"
#include "app/discovery/LoginGate.h"
#include "app/discovery/NeighbourScreens.h"
#include "app/discovery/StoreScreens.h"
#include "app/discovery/VTCourseDetailViewController.h"
#include "app/discovery/VTSearchViewController.h"
#include "app/discovery/VTTeacherDetailViewController.h"
#include "app/discovery/VTMoreSchoolListVC.h"
#include "app/foundation/AFServer.h"
#include "app/foundation/Common.h"
#include "app/foundation/VTCommonWebViewController.h"
#include "app/foundation/DefaultsKeys.h"
#include "app/foundation/MainViewController.h"
#include "app/foundation/ReplyRecord.h"
#include "app/foundation/Singleton.h"
#include "app/foundation/VTFont.h"
#include "app/foundation/VTHttpTool.h"
#include "app/foundation/VTTools.h"
#include "kit/device/Location.h"
#include "kit/foundation/Url.h"
#include "kit/ui/Image.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/ProgressOverlay.h"

namespace app {

using namespace kit::ui;

namespace {

const std::string kReloadLocationNotification = "ReloadLocationInMainVC";
const std::string kReceivePushNotification = "ReceivePushNotification";

// A decimal number kept in the user defaults as text (or a number); 0 when missing.
double defaultsNumber(const std::string& key) {
  auto v = VTTools::oobjectForkey(key);
  if (!v) return 0;
  return records::readNumber(*v).value_or(0);
}

double decimal(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

}  // namespace

VTHomeViewController::VTHomeViewController() : TabRootScreen({}, kPagePath) {}

VTHomeViewController::~VTHomeViewController() = default;

// ---- Loading and appearance

void VTHomeViewController::viewDidLoad() {
  VTBaseViewController::viewDidLoad();
  setIsHideNaviSeparateLine(true);
  view()->backgroundColor = Color::whiteColor();
  addNotification();
  initNavBarSubView();
  requestMainViewData();
}

void VTHomeViewController::addNotification() {
  auto& centre = kit::NotificationCenter::defaultCenter();
  std::weak_ptr<Responder> weak = weak_from_this();
  pushObserver_ = centre.observe(kReceivePushNotification, [weak](const kit::Notification&) {
    if (auto self = std::static_pointer_cast<VTHomeViewController>(weak.lock())) self->ReloadMessageBoxStatus();
  });
  locationObserver_ = centre.observe(kReloadLocationNotification, [weak](const kit::Notification&) {
    if (auto self = std::static_pointer_cast<VTHomeViewController>(weak.lock())) self->reloadLocationInMainVC();
  });
}

void VTHomeViewController::initNavBarSubView() {
  navView = VTHomeNavView::homeNavView();
  navView->delegate = static_cast<VTHomeNavViewDelegate*>(this);  // the bar lives in our view
  navView->setFrame(Rect(0, kStatusBarHeight, view()->bounds().width(), kBarButtonSize));
  naviView->addSubview(navView);
}

void VTHomeViewController::viewWillAppear(bool animated) {
  TabRootScreen::viewWillAppear(animated);
  if (result) setIsHideNaviSeparateLine(true);
  if (VTTools::isLoggedIn()) requestMeassgeBoxStatus();
  if (topCollection) topCollection->scrollToCurrentPage();
  if (!result) {
    if (errorView) {
      errorView->removeFromSuperview();
      errorView.reset();
    }
    requestMainViewData();
  }
}

// ---- Store list

void VTHomeViewController::requestMainViewData() {
  // The loading step and the first appearance both ask; one request is enough.
  if (requesting_) return;
  requesting_ = true;
  ProgressOverlay::showOn(view().get(), true);
  std::weak_ptr<Responder> weak = weak_from_this();
  VTHttpTool::getHomeRecommendStoreListWithParam(
      VTHomeStoreListParam::paramWithNewpic("1", "1", "0"),
      [weak](const std::optional<VTHomeStoreListResult>& reply) {
        auto self = std::static_pointer_cast<VTHomeViewController>(weak.lock());
        if (!self) return;
        self->requesting_ = false;
        if (reply) {
          self->result = reply;
          self->originalStoreListArray.clear();
          if (reply->school_list)
            for (const auto& store : reply->school_list->data)
              self->originalStoreListArray.push_back(std::make_shared<VTSchoolDetail>(store));
          self->sortStoreList();
          self->buildTitleModels();
          self->initInfiniteScrollView();
        }
        ProgressOverlay::hideAllOn(self->view().get(), true);
      },
      [weak](const std::string&) {
        auto self = std::static_pointer_cast<VTHomeViewController>(weak.lock());
        if (!self) return;
        self->requesting_ = false;
        ProgressOverlay::hideAllOn(self->view().get(), true);
        auto error = self->ensureErrorView();
        if (VTHttpTool::netIsReachable()) error->setErrorType(VTErrorView::kServerFailure);
        self->view()->addSubview(error);
      });
}

std::shared_ptr<VTErrorView> VTHomeViewController::ensureErrorView() {
  if (!errorView) {
    errorView = make<VTErrorView>(Rect(0, kNaviHeight, screenWidth(), screenHeight() - kNaviHeight - kTabBarHeight));
    errorView->delegate = static_cast<VTErrorViewDelegate*>(this);  // the view lives in ours
  }
  return errorView;
}

void VTHomeViewController::sortStoreList() {
  if (!VTTools::boolForKey(keys::locationEnabled)) {
    storeListArray = originalStoreListArray;
    return;
  }
  kit::device::Location user;
  user.coordinate = {defaultsNumber(keys::latitude), defaultsNumber(keys::longitude)};
  std::vector<std::shared_ptr<VTSchoolDetail>> sorted;
  for (const auto& store : originalStoreListArray) {
    auto copy = std::make_shared<VTSchoolDetail>(store->copy());
    kit::device::Location place;
    place.coordinate = {decimal(store->lat), decimal(store->lng)};
    copy->distance = user.distanceFromLocation(place);
    sorted.push_back(copy);
  }
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const auto& a, const auto& b) { return *a->distance < *b->distance; });
  storeListArray = std::move(sorted);
  // An empty list has no nearest store: the current store stays as it was.
  if (!storeListArray.empty()) Singleton::shareSingleton().sid = storeListArray.front()->sid;
}

void VTHomeViewController::buildTitleModels() {
  titleModels.clear();
  for (const auto& store : storeListArray) {
    auto model = TopTitleModel::modelWithTitle(store->name);
    model->normalColor = Color::rgb(143, 143, 143);
    model->selectedColor = Color::rgb(30, 180, 130);
    model->showLineWhenSelect = false;
    model->normalFont = VTFont::systemFontOfSize(12);
    model->selectedFont = VTFont::systemFontOfSize(14);
    titleModels.push_back(model);
  }
}

double VTHomeViewController::titleBarHeight() const { return scaled(44) - 2; }

void VTHomeViewController::fillStorePages() {
  const double w = screenWidth();
  const double pageHeight = screenHeight() - kNaviHeight - kTabBarHeight - titleBarHeight();
  contentViewsArr.clear();
  for (const auto& store : storeListArray) {
    auto page = make<VTHomeContentView>(Rect(0, 0, w, pageHeight));
    page->delegate = static_cast<VTHomeContentViewDelegate*>(this);  // the pager lives in our view
    page->course_recommend = result->course_recommend;
    page->teacher_recommend = result->teacher_recommend;
    page->setSchoolDetail(store);
    contentViewsArr.push_back(page);
  }
}

void VTHomeViewController::initInfiniteScrollView() {
  fillStorePages();
  if (topCollection) {
    // A later reply refills what the first one built.
    topCollection->setTitleModels(titleModels);
    bodyIndex = 0;
    bodyScrollView->reloadDataAtIndex(0);
    topCollection->scrollToCurrentPage();
    return;
  }
  const double w = screenWidth();
  const double barHeight = titleBarHeight();
  topCollection = make<TopCollectionView>(Rect(0, kNaviHeight, w, barHeight),
                                          std::make_shared<CollectionViewFlowLayout>());
  topCollection->scrollDelegate = static_cast<TopCollectionViewDelegate*>(this);
  topCollection->setTitleModels(titleModels);
  view()->addSubview(topCollection);
  auto leftShadow = make<ImageView>(Image::imageNamed("shadow_left"));
  leftShadow->setFrame(Rect(0, kNaviHeight, scaled(kShadowWidth), barHeight));
  leftShadow->userInteractionEnabled = false;
  view()->addSubview(leftShadow);
  auto rightShadow = make<ImageView>(Image::imageNamed("shadow_right"));
  rightShadow->setFrame(Rect(w - scaled(kShadowWidth), kNaviHeight, scaled(kShadowWidth), barHeight));
  rightShadow->userInteractionEnabled = false;
  view()->addSubview(rightShadow);
  if (!titleModels.empty()) {
    auto mark = make<View>(Rect((w - scaled(kCentreMarkWidth)) / 2, kNaviHeight + scaled(44) - kCentreMarkHeight,
                                scaled(kCentreMarkWidth), kCentreMarkHeight));
    mark->backgroundColor = Color::rgb(30, 180, 130);
    view()->addSubview(mark);
  }
  bodyScrollView = make<InfiniteScrollView>(
      Rect(0, kNaviHeight + barHeight + 2, w, screenHeight() - kNaviHeight - kTabBarHeight));
  bodyScrollView->backgroundColor = Color::whiteColor();
  bodyScrollView->delegate = static_cast<InfiniteScrollViewDelegate*>(this);
  view()->addSubview(bodyScrollView);
  bodyScrollView->layoutIfNeeded();
  bodyScrollView->reloadDataAtIndex(0);
}

void VTHomeViewController::reloadBody() {
  buildTitleModels();
  topCollection->setTitleModels(titleModels);
  for (size_t i = 0; i < contentViewsArr.size() && i < storeListArray.size(); ++i) {
    auto& page = contentViewsArr[i];
    page->course_recommend = result->course_recommend;
    page->teacher_recommend = result->teacher_recommend;
    page->setSchoolDetail(storeListArray[i]);
  }
  bodyScrollView->reloadDataAtIndex(bodyIndex);
  topCollection->scrollToCurrentPage();
}

void VTHomeViewController::reloadLocationInMainVC() {
  if (!result || !topCollection) return;
  sortStoreList();
  reloadBody();
}

// ---- Unread mark

void VTHomeViewController::ReloadMessageBoxStatus() {
  if (VTTools::isLoggedIn()) requestMeassgeBoxStatus();
}

void VTHomeViewController::requestMeassgeBoxStatus() {
  std::weak_ptr<Responder> weak = weak_from_this();
  AFServer::registerUserWithUrl(
      "common_api.php", {{"action", "message_box_noread"}, {"uid", VTTools::uid()}},
      [weak](const std::optional<kit::Value>& reply) {
        auto self = std::static_pointer_cast<VTHomeViewController>(weak.lock());
        if (!self || !reply || !self->navView) return;
        if (records::readText((*reply)["code"]).value_or("") != "1") return;
        self->navView->setHasMessage(records::readInteger((*reply)["noread_count"]).value_or(0) != 0);
      },
      nullptr);
}

// ---- Where the screen leads

std::shared_ptr<VTSchoolDetail> VTHomeViewController::shownStore() const {
  if (bodyIndex < 0 || bodyIndex >= static_cast<long>(storeListArray.size())) return nullptr;
  return storeListArray[bodyIndex];
}

void VTHomeViewController::push(const std::shared_ptr<ViewController>& screen) {
  if (auto* nav = navigationController()) nav->pushViewController(screen, true);
}

void VTHomeViewController::pushToMessageBoxViewController() {
  push(NeighbourScreens::make("VTMessageBoxViewController", kit::Value::object({})));
}

// Top bar delegate

void VTHomeViewController::didClickSearchBarInHomeNavView(VTHomeNavView*) {
  auto search = std::make_shared<VTSearchViewController>();
  search->type = "all";
  push(search);
}

void VTHomeViewController::didClickNoticeInHomeNavView(VTHomeNavView*) {
  auto notice = std::make_shared<VTCommonWebViewController>();
  notice->webURL = h5Base() + "invoiceInfo.html";
  push(notice);
}

void VTHomeViewController::didClickMessageInHomeNavView(VTHomeNavView*) {
  if (VTTools::isLoggedIn()) {
    pushToMessageBoxViewController();
    return;
  }
  LoginGate::present(*this, kMessageBoxLoginTag);
}

void VTHomeViewController::didClickMoreStoreInHomeNavView(VTHomeNavView*) {
  push(std::make_shared<VTMoreSchoolListVC>());
}

// Title bar delegate

void VTHomeViewController::didStopScrollAtIndex(TopCollectionView*, long index) {
  if (bodyScrollView) bodyScrollView->reloadDataAtIndex(index);
  bodyIndex = index;
}

void VTHomeViewController::didSelectAtIndex(TopCollectionView*, long index) {
  if (index == bodyIndex) return;
  if (bodyScrollView) bodyScrollView->reloadDataAtIndex(index);
  bodyIndex = index;
}

// Pager delegate

std::optional<long> VTHomeViewController::numberOfContentViewsInInfiniteScrollView(InfiniteScrollView*) {
  return static_cast<long>(contentViewsArr.size());
}

std::shared_ptr<View> VTHomeViewController::contentViewAtIndex(InfiniteScrollView*, long index) {
  if (index < 0 || index >= static_cast<long>(contentViewsArr.size())) return nullptr;
  return contentViewsArr[index];
}

void VTHomeViewController::currentContentViewAtIndex(InfiniteScrollView*, long n) {
  const long b = bodyIndex;
  const long c = static_cast<long>(titleModels.size());
  if (n - b == 1 || c == b - n + 1) topCollection->scrollToDirection(1);
  else if (b - n == 1 || c == n - b + 1) topCollection->scrollToDirection(0);
  bodyIndex = n;
}

// Store page delegate

void VTHomeViewController::didClickHomeContentView(VTHomeContentView*) {
  auto store = shownStore();
  if (store) push(StoreScreens::venue(store));
}

void VTHomeViewController::didClickDistanceInHomeContentView(VTHomeContentView*) {
  auto store = shownStore();
  if (store) push(StoreScreens::map(store));
}

void VTHomeViewController::didClickPicturesInHomeContentView(VTHomeContentView*) {
  auto store = shownStore();
  if (store) push(StoreScreens::pictures(*store));
}

void VTHomeViewController::didSelectRowAtIndexPath(VTHomeContentView*, const IndexPath& indexPath) {
  auto store = shownStore();
  if (!store || !result) return;
  if (indexPath.section == 0) {
    if (indexPath.row >= static_cast<int>(store->room_type.size())) return;
    push(StoreScreens::roomDetail(*store, store->room_type[indexPath.row]));
  } else if (indexPath.section == 1) {
    if (indexPath.row >= static_cast<int>(result->course_recommend.size())) return;
    auto course = std::make_shared<VTCourseDetailViewController>();
    course->courseId = result->course_recommend[indexPath.row].course_id;
    push(course);
  }
}

void VTHomeViewController::didOrderItemRowAtIndexPath(VTHomeContentView*, const IndexPath& indexPath) {
  // A recommended course's order action opens nothing.
  if (indexPath.section != 0) return;
  auto store = shownStore();
  if (!store || indexPath.row >= static_cast<int>(store->room_type.size())) return;
  push(StoreScreens::reserve(*store, store->room_type[indexPath.row]));
}

void VTHomeViewController::didSelectTeacherAtIndex(VTHomeContentView*, long index) {
  if (!result || index < 0 || index >= static_cast<long>(result->teacher_recommend.size())) return;
  auto teacher = std::make_shared<VTTeacherDetailViewController>();
  teacher->teacherId = result->teacher_recommend[index].teacher_id;
  push(teacher);
}

// Error view delegate

void VTHomeViewController::didRefreshErrorView(VTErrorView*) {
  if (errorView) {
    errorView->removeFromSuperview();
    errorView.reset();
  }
  setIsHideNaviSeparateLine(true);
  requestMainViewData();
}

}  // namespace app
