#pragma once
// VTCoursePostViewController ("提交订单"): confirms a course order. It shows the
// order summary, lets the user choose the contact person from the contact
// list, and posts the order (course_api.php, create_order1); on success it
// opens VTCourseResultViewController ("支付结果"), whose button leads back to
// the home tab. An order is posted only for a logged-in user with a contact:
// without a user the login screen comes up, without a contact a hint.
//
// The opener sets the summary. The screen owns its table through its view
// tree; the request calls back into it weakly. Main thread only.
#include <memory>
#include <string>

#include "app/foundation/BookingRecords.h"
#include "app/foundation/VTBaseViewController.h"
#include "kit/ui/TableView.h"

namespace app {

class VTCoursePostViewController : public VTBaseViewController,
                                   private kit::ui::TableViewDataSource,
                                   private kit::ui::TableViewDelegate {
 public:
  static inline const std::string kPickContactText = "请选择联系人";
  static inline const std::string kLoginTag = "CoursePost";
  static constexpr double kMessageTop = 400;

  VTCoursePostModel totalModel;  // set by the opener
  std::shared_ptr<kit::ui::TableView> mainTableView;
  std::string contactName, contactMobile;

  void viewDidLoad() override;
  void getContactMsg();
  // The contact list's answer: a non-empty name becomes the chosen contact.
  void sendContacterName(const std::string& name, const std::string& mobile, const std::string& contactID,
                         bool isShowBorder);
  void postOrderImmediately();
  void goToPay();

 private:
  std::shared_ptr<kit::ui::TableViewCell> getTableViewCellContent();
  std::shared_ptr<kit::ui::TableViewCell> getContactsCell();
  std::shared_ptr<kit::ui::TableViewCell> getTipsCell();

  // Table data source
  long numberOfSectionsInTableView(kit::ui::TableView* table) override { return 3; }
  long numberOfRowsInSection(kit::ui::TableView* table, long section) override { return 1; }
  std::shared_ptr<kit::ui::TableViewCell> cellForRowAtIndexPath(kit::ui::TableView* table,
                                                                const kit::ui::IndexPath& indexPath) override;
  // Table delegate
  std::optional<double> heightForRowAtIndexPath(kit::ui::TableView* table, const kit::ui::IndexPath& indexPath) override;
  std::optional<double> heightForHeaderInSection(kit::ui::TableView* table, long section) override;
  std::shared_ptr<kit::ui::View> viewForHeaderInSection(kit::ui::TableView* table, long section) override;
  void didSelectRowAtIndexPath(kit::ui::TableView* table, const kit::ui::IndexPath& indexPath) override;
};

// The result page after a course order.
class VTCourseResultViewController : public VTBaseViewController {
 public:
  static constexpr int kContinueTag = 100;

  std::string resultStr;
  std::shared_ptr<kit::ui::Label> resultLabel, tipsLabel, fadeLabel, relustLabelOne, relustLabelTow;
  std::shared_ptr<kit::ui::Button> lookBtn, contineBtn, homeBtn;

  void viewDidLoad() override;
  void goFirstVC();
  void lookForOrder() {}
  void ordingContine() {}
};

}  // namespace app
