#pragma once
// VTPersonClassDetialViewController ("查看课室"): the rooms of one booked room
// type of an order, as date groups in up to three sections (pending,
// completed, refunded). Pending rooms show their live-view password and can be
// shared (with or without the password) through WeChat, Moments, QQ or SMS,
// the server composing the texts; completed rooms mask it. The pending
// section's "退单" opens the refund of the groups that may still be refunded,
// unless the order used a coupon (disabled) or a course is bound (an alert).
// The data are read once, when the screen loads; it sends no request itself.
//
// Pushed by the order detail; owned by the navigation stack; the share flow is
// its member. Main thread only (the share-text request runs on the global queue).
#include <memory>
#include <string>
#include <vector>

#include "app/foundation/OrderRecords.h"
#include "app/foundation/VTBaseViewController.h"
#include "app/foundation/VTShareFlow.h"
#include "app/orders/RoomDateRules.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/TableView.h"

namespace app {

class VTPersonClassDetialViewController : public VTBaseViewController,
                                          private kit::ui::TableViewDataSource,
                                          private kit::ui::TableViewDelegate {
 public:
  static inline const std::string kPagePath = "个人中心-订单详情页-房间密码展示页";
  static inline const std::string kShareType = "3";
  static inline const std::string kCourseBoundMessage = " 已关联课程的课室不可进行退单,需要取消课程发布方可进行退单;";
  static constexpr int kCourseBoundTag = 111;
  static constexpr double kListTop = 128;

  // Set by the opener.
  kit::Value order3dataArr = kit::Value::array();
  std::string type_desc, max_num, sname, orderId, couponID, courseID, use_desc, coure_house, room_count;

  std::vector<orders::RoomDate> weiTypeArr, useTypeArr, cancelTypeArr;
  std::vector<orders::DateGroup> weiTypeArrGroup, useTypeArrGroup, cancelTypeArrGroup;
  std::vector<const std::vector<orders::DateGroup>*> allDataArrGroup;  // the sections shown
  std::shared_ptr<kit::ui::Label> headTitleLabel, countNumLabel, addressLabel;
  std::shared_ptr<kit::ui::TableView> tableView;
  std::shared_ptr<kit::ui::Button> refundTapArea;  // on the pending header

  // Share state: the room-date shared last and the fields its request sends.
  orders::RoomDate contentModel;
  std::string schoolname, startTime, endTime, videoPas, roomNo, date, vid;
  std::shared_ptr<VTShareFlow> shareFlow;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void baseBackButtonClick() override;
  void initWithData();
  void initWithUI();
  void cancelOrdingBtnClick(kit::ui::Button* sender);
  // The share button of the index-th room-date of the pending date group at row.
  void shareClassBtnClick(size_t row, size_t index);
  // The password flag the share request sends: "0" without a password, else the switch's state.
  std::string shareVideoPass() const;

 private:
  bool isPending(long section) const { return !weiTypeArrGroup.empty() && section == 0; }
  std::shared_ptr<kit::ui::View> headViewIndection(long section);
  kit::net::Fields shareFields() const;

  // Table data source
  long numberOfSectionsInTableView(kit::ui::TableView*) override { return static_cast<long>(allDataArrGroup.size()); }
  long numberOfRowsInSection(kit::ui::TableView*, long section) override;
  std::shared_ptr<kit::ui::TableViewCell> cellForRowAtIndexPath(kit::ui::TableView* table,
                                                                const kit::ui::IndexPath& indexPath) override;
  // Table delegate
  std::optional<double> heightForRowAtIndexPath(kit::ui::TableView*, const kit::ui::IndexPath& indexPath) override;
  std::optional<double> heightForHeaderInSection(kit::ui::TableView*, long section) override {
    return section == 0 ? 40 : 42;
  }
  std::shared_ptr<kit::ui::View> viewForHeaderInSection(kit::ui::TableView*, long section) override {
    return headViewIndection(section);
  }
  void didSelectRowAtIndexPath(kit::ui::TableView* table, const kit::ui::IndexPath& indexPath) override {
    table->deselectRowAtIndexPath(indexPath, true);
  }
};

}  // namespace app
