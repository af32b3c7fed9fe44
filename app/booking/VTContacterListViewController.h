#pragma once
// VTContacterListViewController: "联系人列表", where the user picks the contact
// person of the order being confirmed. It lists the user's contacts
// (`get_mail`), marks the chosen one and the default one, opens the new/edit
// contact screen, and hands the chosen contact to its delegate. Leaving
// without a choice still sends the chosen contact's current name and number
// (empty ones when it is gone), so edits and deletions reach the order.
//
// Pushed by the order confirmation and the course order (its delegate, held
// weakly; a picker opened by class name takes the screen beneath it). Owned
// by the navigation stack; requests hold it weakly. Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "app/foundation/CouponRecords.h"
#include "app/booking/BookingPickerScreen.h"
#include "kit/ui/Button.h"
#include "kit/ui/ScrollView.h"
#include "kit/ui/Weak.h"

namespace app {

class VTContacterListViewControllerDelegate {
 public:
  virtual ~VTContacterListViewControllerDelegate() = default;
  virtual void sendContacterName(const std::string& name, const std::string& mobile, const std::string& contactId,
                                 const std::string& isShowBorder) = 0;
};

class VTContacterListViewController : public BookingPickerScreen {
 public:
  static inline const std::string kPagePath = "提交订单-联系人列表页";
  static inline const std::string kHideBorder = "hideBorder";
  static constexpr int kEditTagBase = 100;
  static constexpr double kBottomHeight = 49;

  explicit VTContacterListViewController(std::string contactID) : contactId(std::move(contactID)) {}

  std::string contactId;  // the contact now chosen; empty: none
  kit::ui::Weak<VTContacterListViewControllerDelegate> delegate;

  std::vector<VTContacterList_Model> contactList;
  std::vector<std::shared_ptr<kit::ui::Button>> rows;
  std::shared_ptr<kit::ui::ScrollView> scrollView;

  void viewDidLoad() override;
  void baseBackButtonClick() override;
  // The new/edit contact screen changed a contact.
  void reloadContacterListData();

  void requestContactList();
  void contactRowClick(kit::ui::Button* row);
  void editButtonClick(kit::ui::Button* button);
  void newContactButtonClick();

 private:
  std::string pagePath() const override { return kPagePath; }
  void loadList() override { requestContactList(); }
  void contactListArrived(const kit::Value& reply);
  std::shared_ptr<kit::ui::Button> buildRow(size_t index);
};

}  // namespace app
