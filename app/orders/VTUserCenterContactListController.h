#pragma once
// VTUserCenterContactListController ("联系人列表"): the user's contacts in the
// server's order, the default one marked green with "默认" and a check mark.
// A row opens the contact editor for that contact, the bottom bar a new one;
// the list is fetched when the screen loads and again after the editor
// reports a change (not on every appearance). Each reply rebuilds every row; a
// failed request keeps the rows shown.
//
// Pushed by the profile settings; owned by the navigation stack; requests
// hold it weakly. Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "app/foundation/CouponRecords.h"
#include "app/foundation/VTBaseViewController.h"
#include "app/orders/VTNewOrEditContacterViewController.h"
#include "kit/ui/ScrollView.h"

namespace app {

class VTUserCenterContactListController : public VTBaseViewController,
                                          public VTNewOrEditContacterViewControllerDelegate {
 public:
  static inline const std::string kPagePath = "个人中心-联系人列表页";

  // The height of a row: 130 design points of the screen height.
  static double rowHeight();

  std::vector<VTContacterList_Model> listArray;
  std::shared_ptr<kit::ui::ScrollView> scrollView;
  std::shared_ptr<kit::ui::View> bottomView;
  std::shared_ptr<kit::ui::Button> newButton;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void baseBackButtonClick() override;
  void refreshNoWiFiView() override;
  void initContacterListDataWithUid(const std::string& uid);
  void newContacterButtonClick();
  void cellButtonClick(kit::ui::Button* sender);

  // Contact editor delegate
  void reloadContacterListData() override;

 private:
  void takeReply(const kit::Value& reply);
  void initCellButtonWithModel(const VTContacterList_Model& model, long row);
};

}  // namespace app
