#pragma once
// VTHomeViewController: the first tab. It asks the search host for the home
// store list, orders the stores by distance from the user's last position,
// makes the nearest the application's current store (Singleton's sid), and
// shows one store page per store: a title bar of store names over an endless
// pager of store pages. Its top bar offers search, the notice page, the message
// box with its unread mark and the list of all stores; the store pages lead to
// the venue page, its pictures and map, classrooms, booking, courses and teachers.
//
// One store-list request is in flight at a time; the title bar and pager are
// built once and refilled by later replies. The screen owns its views through
// its view tree and its records; requests call back into it weakly. Main thread.
#include <memory>
#include <vector>

#include "app/discovery/InfiniteScrollView.h"
#include "app/discovery/TopCollectionView.h"
#include "app/discovery/VTHomeContentView.h"
#include "app/discovery/VTHomeNavView.h"
#include "app/foundation/StoreRecords.h"
#include "app/foundation/TabRootScreen.h"
#include "app/foundation/VTErrorView.h"
#include "kit/foundation/NotificationCenter.h"

namespace app {

class VTHomeViewController : public TabRootScreen,
                             private VTHomeNavViewDelegate,
                             private TopCollectionViewDelegate,
                             private InfiniteScrollViewDelegate,
                             private VTHomeContentViewDelegate,
                             private VTErrorViewDelegate {
 public:
  static inline const std::string kPagePath = "首页";
  static inline const std::string kMessageBoxLoginTag = "MianViewToMessgeBox";
  static constexpr double kShadowWidth = 97;
  static constexpr double kCentreMarkWidth = 120;
  static constexpr double kCentreMarkHeight = 2;

  VTHomeViewController();
  ~VTHomeViewController() override;

  std::optional<VTHomeStoreListResult> result;
  std::vector<std::shared_ptr<VTSchoolDetail>> originalStoreListArray;
  std::vector<std::shared_ptr<VTSchoolDetail>> storeListArray;
  std::vector<std::shared_ptr<TopTitleModel>> titleModels;
  std::vector<std::shared_ptr<VTHomeContentView>> contentViewsArr;
  long bodyIndex = 0;
  // Owned by the screen's view tree once built.
  std::shared_ptr<TopCollectionView> topCollection;
  std::shared_ptr<InfiniteScrollView> bodyScrollView;
  std::shared_ptr<VTHomeNavView> navView;
  std::shared_ptr<VTErrorView> errorView;

  void requestMainViewData();
  void sortStoreList();
  void initInfiniteScrollView();
  void reloadBody();
  void requestMeassgeBoxStatus();
  void ReloadMessageBoxStatus();
  void reloadLocationInMainVC();
  void pushToMessageBoxViewController();

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;

  // Whether a store-list request is on its way (tests).
  bool isRequestingStoreList() const { return requesting_; }

 private:
  void initNavBarSubView();
  void addNotification();
  void buildTitleModels();
  void fillStorePages();
  double titleBarHeight() const;
  std::shared_ptr<VTSchoolDetail> shownStore() const;
  void push(const std::shared_ptr<kit::ui::ViewController>& screen);
  std::shared_ptr<VTErrorView> ensureErrorView();

  // Top bar delegate
  void didClickSearchBarInHomeNavView(VTHomeNavView* view) override;
  void didClickNoticeInHomeNavView(VTHomeNavView* view) override;
  void didClickMessageInHomeNavView(VTHomeNavView* view) override;
  void didClickMoreStoreInHomeNavView(VTHomeNavView* view) override;
  // Title bar delegate
  void didStopScrollAtIndex(TopCollectionView* view, long index) override;
  void didSelectAtIndex(TopCollectionView* view, long index) override;
  bool respondsToDidSelectAtIndex() const override { return true; }
  // Pager delegate
  std::optional<long> numberOfContentViewsInInfiniteScrollView(InfiniteScrollView* view) override;
  std::shared_ptr<kit::ui::View> contentViewAtIndex(InfiniteScrollView* view, long index) override;
  void currentContentViewAtIndex(InfiniteScrollView* view, long index) override;
  // Store page delegate
  void didClickHomeContentView(VTHomeContentView* view) override;
  void didClickDistanceInHomeContentView(VTHomeContentView* view) override;
  void didClickPicturesInHomeContentView(VTHomeContentView* view) override;
  void didSelectRowAtIndexPath(VTHomeContentView* view, const kit::ui::IndexPath& indexPath) override;
  void didOrderItemRowAtIndexPath(VTHomeContentView* view, const kit::ui::IndexPath& indexPath) override;
  void didSelectTeacherAtIndex(VTHomeContentView* view, long index) override;
  // Error view delegate
  void didRefreshErrorView(VTErrorView* view) override;

  bool requesting_ = false;
  kit::ObserverToken pushObserver_;
  kit::ObserverToken locationObserver_;
};

}  // namespace app
