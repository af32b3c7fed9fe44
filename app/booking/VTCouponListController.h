#pragma once
// VTCouponListController: "使用优惠券", where the user picks one coupon for the
// order being confirmed. It lists what the server offers this user for this
// order (`user_coupon`), asks what the chosen one takes off (`coupon_fee`),
// hands the amount, id, name and row to its delegate and closes. Its bar opens
// the coupon rules and the user's coupon list, whose return reloads the list.
//
// Pushed by the order confirmation (its delegate, held weakly; a picker opened
// by class name takes the screen beneath it). Owned by the navigation stack;
// requests hold it weakly. Main thread only.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/foundation/CouponRecords.h"
#include "app/booking/BookingPickerScreen.h"
#include "kit/ui/Button.h"
#include "kit/ui/ScrollView.h"
#include "kit/ui/Weak.h"

namespace app {

class VTCouponListControllerDelegate {
 public:
  virtual ~VTCouponListControllerDelegate() = default;
  virtual void sendDiscount(const std::string& discount, const std::string& couponId, const std::string& couponName,
                            long row) = 0;
};

class VTCouponListController : public BookingPickerScreen {
 public:
  static inline const std::string kPagePath = "提交订单-优惠券列表页";
  static inline const std::string kOrderApi = "order_api.php";
  static constexpr int kDetailTagBase = 100;

  explicit VTCouponListController(std::string couponId) : couponid(std::move(couponId)) {}

  std::string couponid;  // the coupon now chosen on the confirmation; empty: none
  std::string order2Id;
  kit::ui::Weak<VTCouponListControllerDelegate> delegate;

  std::vector<VTCouponList_Model> couponList;
  std::vector<std::shared_ptr<kit::ui::View>> rowViews;
  std::shared_ptr<kit::ui::ScrollView> scrollView;
  std::shared_ptr<kit::ui::Label> noteLabel;        // made on the first reply with coupons
  std::shared_ptr<kit::ui::View> noCouponView;      // while the last reply had none
  std::shared_ptr<kit::ui::View> rulesOverlay;      // while one coupon's rules are shown

  void viewDidLoad() override;
  void baseBackButtonClick() override;
  // The user's coupon list closed after being opened from here.
  void reloadShopCartCouponData(bool reload);

  void requestCouponList();
  void couponCardClick(kit::ui::Button* card);
  void detailButtonClick(kit::ui::Button* button);
  void ruleButtonClick();
  void addButtonClick();
  // The rows' layout is shared with the screenshots.
  bool cardIsChosen(size_t row) const;

 private:
  std::string pagePath() const override { return kPagePath; }
  void loadList() override { requestCouponList(); }
  void couponListArrived(const kit::Value& reply);
  void showNoCouponView();
  std::shared_ptr<kit::ui::View> buildRow(size_t row);
  void addAmountBlock(kit::ui::View* card, const VTCouponList_Model& coupon, double* separatorX);
  void addTexts(kit::ui::View* card, const VTCouponList_Model& coupon, double textX, size_t row);
};

}  // namespace app
