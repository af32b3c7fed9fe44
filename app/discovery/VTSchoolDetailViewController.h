#pragma once
// VTSchoolDetailViewController: the native page of one store from the
// all-stores list: the store's picture header and address over its classrooms
// with prices and reserve buttons. It fetches the store afresh (school_single)
// and leads to the venue page, the picture gallery, the map, a classroom's
// detail and the booking form. A reply without a record keeps the store shown.
//
// VTStoreDetailHeaderView is its table header. The screen owns its records and,
// through its view tree, its views; requests call back into it weakly. Main
// thread only.
#include <functional>
#include <memory>
#include <string>

#include "app/discovery/VTHomeContentView.h"
#include "app/foundation/StoreRecords.h"
#include "app/foundation/VTBaseViewController.h"
#include "app/foundation/VTErrorView.h"
#include "kit/ui/TableView.h"

namespace app {

class VTStoreDetailHeaderView : public kit::ui::View, private VTHomeContentHeaderDelegate {
 public:
  static constexpr double kAddressHeight = 40;
  static constexpr double kGap = 10;

  explicit VTStoreDetailHeaderView(const kit::ui::Rect& frame = kit::ui::Rect());
  // The last object of the interface file "VTStoreDetailHeaderView".
  static std::shared_ptr<VTStoreDetailHeaderView> storeDetailHeaderView();
  // Height of the header on the current screen.
  static double headerHeight();

  const std::shared_ptr<VTSchoolDetail>& schoolDetail() const { return schoolDetail_; }
  void setSchoolDetail(std::shared_ptr<VTSchoolDetail> store);

  std::function<void()> selectSelf;
  std::function<void()> selectPictureCollect;
  std::function<void()> selectAddress;

  // Outlets, owned by this view's tree.
  std::shared_ptr<kit::ui::View> header;
  std::shared_ptr<kit::ui::Button> addressButton;
  std::shared_ptr<VTHomeContentHeader> contentHeader;

  void addressClick();
  void awakeFromNib() override;
  void layoutSubviews() override;

 private:
  void didClickPicturesInHomeContentHeader(VTHomeContentHeader* view) override;
  void didClickHomeContentHeader(VTHomeContentHeader* view) override;
  std::shared_ptr<VTSchoolDetail> schoolDetail_;
};

class VTSchoolDetailViewController : public VTBaseViewController,
                                     private kit::ui::TableViewDataSource,
                                     private kit::ui::TableViewDelegate,
                                     private VTHomeContentViewClassCellDelegate,
                                     private VTErrorViewDelegate {
 public:
  static inline const std::string kPagePath = "门店详情页";

  std::shared_ptr<VTSchoolDetail> schoolDetail;  // set by the opener, replaced by the server's
  std::shared_ptr<kit::ui::TableView> tableView;
  std::shared_ptr<VTErrorView> errorView;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void reloadSingleStoreData();
  void rightCustomButtonClick(kit::ui::Button* sender) override;

 private:
  std::shared_ptr<VTErrorView> ensureErrorView();
  void push(const std::shared_ptr<kit::ui::ViewController>& screen);
  void openPictures();
  void openMap();

  // Table data source
  long numberOfRowsInSection(kit::ui::TableView* table, long section) override;
  std::shared_ptr<kit::ui::TableViewCell> cellForRowAtIndexPath(kit::ui::TableView* table,
                                                                const kit::ui::IndexPath& indexPath) override;
  // Table delegate
  std::optional<double> heightForRowAtIndexPath(kit::ui::TableView* table, const kit::ui::IndexPath& indexPath) override;
  std::shared_ptr<kit::ui::View> viewForHeaderInSection(kit::ui::TableView* table, long section) override;
  std::optional<double> heightForHeaderInSection(kit::ui::TableView* table, long section) override;
  std::optional<double> heightForFooterInSection(kit::ui::TableView* table, long section) override { return 0.1; }
  void didSelectRowAtIndexPath(kit::ui::TableView* table, const kit::ui::IndexPath& indexPath) override;
  // Classroom cell delegate
  void didOrderClassInHomeContentViewClassCell(VTHomeContentViewClassCell* cell) override;
  // Error view delegate
  void didRefreshErrorView(VTErrorView* view) override;
};

}  // namespace app
