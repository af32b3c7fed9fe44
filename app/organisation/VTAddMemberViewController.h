#pragma once
// VTAddMemberViewController: "添加成员", the administrator adds a member by
// name and mobile number, typed or taken from the address book. "保存" checks
// both (a mobile of 11 digits beginning 13 to 19, blanks removed), asks, and
// sends `organization_add_member`; once the server accepted, the delegate
// reloads its members and the page closes 1 s later. Pushed by the
// organisation page, its delegate (weak). Main thread only.
#include <memory>
#include <string>

#include "app/foundation/CardorPhoneNumberFormat.h"
#include "app/foundation/VTBaseViewController.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/TableView.h"
#include "kit/ui/TextField.h"
#include "kit/ui/Weak.h"

namespace app {

class VTAddMemberViewControllerDelegate {
 public:
  virtual ~VTAddMemberViewControllerDelegate() = default;
  virtual void resetMemberList() = 0;
};

// A row of the page: the name field with its "选择" button (row 0) or the grouped mobile field (row 1).
class VTAddMemberTableViewCell : public kit::ui::TableViewCell, private kit::ui::TextFieldDelegate {
 public:
  using kit::ui::TableViewCell::TableViewCell;
  std::shared_ptr<kit::ui::TextField> contentTextfield;
  std::shared_ptr<CardorPhoneNumberFormat> contentTextfieldTwo;
  std::shared_ptr<kit::ui::Button> chooseButton;
  std::function<void(kit::ui::TextField*)> textFieldBlock;
  std::function<void(const std::string&)> textBlock;
  std::function<void(kit::ui::Button*)> choosePhoneNumberblock;
  void setCellWithName(const std::string& name, const std::string& phoneNumber, const kit::ui::IndexPath& index);
  void choosePhoneNember(kit::ui::Button* sender);

 private:
  void textFieldDidEndEditing(kit::ui::TextField* field) override;
};

class VTAddMemberViewController : public VTBaseViewController,
                                  private kit::ui::AlertViewDelegate,
                                  private kit::ui::TableViewDataSource,
                                  private kit::ui::TableViewDelegate {
 public:
  static constexpr double kRowHeight = 60;
  static constexpr std::chrono::milliseconds kBackDelay{1000};

  std::string name, phoneNumber;
  kit::ui::Weak<VTAddMemberViewControllerDelegate> delegate;
  std::shared_ptr<kit::ui::TableView> mainTableView;

  void setName(const std::string& value) { name = value; }
  void setPhoneNumber(const std::string& value) { phoneNumber = value; }
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void rightCustomButtonClick(kit::ui::Button* sender) override;
  void gotoBookViewController();
  void endEditView();
  void goBack();

 private:
  // Alert delegate
  void clickedButtonAtIndex(kit::ui::AlertView* alert, long buttonIndex) override;
  // Table data source
  long numberOfRowsInSection(kit::ui::TableView*, long) override { return 2; }
  std::shared_ptr<kit::ui::TableViewCell> cellForRowAtIndexPath(kit::ui::TableView* table,
                                                                const kit::ui::IndexPath& indexPath) override;
  // Table delegate
  std::optional<double> heightForRowAtIndexPath(kit::ui::TableView*, const kit::ui::IndexPath&) override {
    return kRowHeight;
  }
};

}  // namespace app
