#pragma once
// VTCancelClassRoomController ("退单"): the refund of chosen dates of one booked
// room type. It states the refund rules, lists the date groups that may still
// be refunded (all chosen at first), shows the amount of the chosen ones and
// sends the refund ("order_api.php", action "refund") naming every room-date
// of them. The refund result page shows the outcome; a failed request leaves
// the screen as it was. The refund button works only while a date is chosen.
//
// Pushed by the classroom order detail; owned by the navigation stack;
// requests hold it weakly. Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "app/foundation/VTBaseViewController.h"
#include "app/orders/RoomDateRules.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/ScrollView.h"

namespace app {

class VTCancelClassRoomController : public VTBaseViewController {
 public:
  static inline const std::string kPagePath = "退单页";
  static inline const std::string kEmptyText = "您没有可以退单的课室哦";

  // Set by the opener.
  std::vector<orders::DateGroup> dataArray;
  std::string sname, saddress, orderId;

  std::vector<std::string> selectArray;  // "1" chosen, "0" not, per date group
  std::shared_ptr<kit::ui::ScrollView> scrollView;
  std::vector<std::shared_ptr<kit::ui::Button>> rowButtons;
  std::vector<std::shared_ptr<kit::ui::ImageView>> checkImageViews;
  std::shared_ptr<kit::ui::Button> chooseAllButton, cancelButton;
  std::shared_ptr<kit::ui::ImageView> chooseAllIconImageView;
  std::shared_ptr<kit::ui::Label> sumLabel;

  // The total of the chosen groups, in cents.
  long long chosenCents() const;
  // The room-dates of the chosen groups joined with ",", in row order.
  std::string chosenIds() const;
  // The rooms of every chosen group.
  long chosenRooms() const;
  long chosenDays() const;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void baseBackButtonClick() override;
  void initMidView();
  void initBottomView();
  void cellButtonClick(kit::ui::Button* sender);
  void chooseAllButtonClick();
  void cancelButtonClick();
  void cancelClassRoomWithUid(const std::string& uid, const std::string& oids, long rooms, long days,
                              long long totalCents);

 private:
  void initCellButtonWithData(const orders::DateGroup& group, long row);
  void setRefundActive(bool active);
  void showSum(bool first);
};

}  // namespace app
