#pragma once
// VTNewOrEditContacterViewController ("新建联系人" / "编辑联系人"): creates a
// contact (name, mobile, default flag) or edits or deletes one on the server,
// then tells the list that opened it and returns to it. Names are at most 10
// characters (cut at whole characters, once a composition has ended), mobiles
// at most 11; saving checks the name, the mobile and its form first. A refused
// or failed request keeps the screen with what was typed.
//
// Pushed by the personal centre's contact list and the booking's contact
// picker; owned by the navigation stack; requests hold it weakly; the delegate
// is weak (a gone list is not told). Main thread only.
#include <memory>
#include <optional>
#include <string>

#include "app/foundation/VTBaseViewController.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/net/Http.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/Switch.h"
#include "kit/ui/TextField.h"
#include "kit/ui/Weak.h"

namespace app {

// Both operations optional: a list answers respondsTo...() for those it has.
class VTNewOrEditContacterViewControllerDelegate {
 public:
  virtual ~VTNewOrEditContacterViewControllerDelegate() = default;
  virtual bool respondsToReloadContacterListData() const { return true; }
  virtual bool respondsToResetContacterDetailData() const { return false; }
  virtual void reloadContacterListData() {}
  virtual void resetContacterDetailDataWithName(const std::string& name, const std::string& mobile) {}
};

class VTNewOrEditContacterViewController : public VTBaseViewController,
                                           private kit::ui::TextFieldDelegate,
                                           private kit::ui::AlertViewDelegate {
 public:
  static inline const std::string kPagePath = "新建或编辑联系人页";
  static constexpr size_t kNameLimit = 10, kMobileLimit = 11;

  // The first `limit` characters of a text, never splitting one.
  static std::string firstCharacters(const std::string& text, size_t limit);
  static size_t characterCount(const std::string& text);
  // The first failing check of a save, or nothing when the values may be sent.
  static std::optional<std::string> checkInput(const std::string& name, const std::string& mobile);

  explicit VTNewOrEditContacterViewController(std::string source) : source_(std::move(source)) {}

  // Set by the opener when editing.
  std::string contactId, name, mobile, isdefault;
  kit::ui::Weak<VTNewOrEditContacterViewControllerDelegate> delegate;

  std::shared_ptr<kit::ui::TextField> nameTextField, mobileTextField;
  std::shared_ptr<kit::ui::Switch> defaultSwitch;
  std::shared_ptr<kit::ui::View> bottomView;
  std::shared_ptr<kit::ui::Button> deleteButton;

  const std::string& source() const { return source_; }
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void baseBackButtonClick() override;
  void rightCustomButtonClick(kit::ui::Button* sender) override;
  void deleteButtonClick();
  void textFielEditChanged(const kit::Notification& notification);
  void touchesBegan(const kit::ui::Touch& touch) override;

 private:
  void initMainContentView();
  void initBottomView();
  void send(const kit::net::Fields& fields);
  void changed();

  // Text field delegate
  bool shouldChangeCharactersInRange(kit::ui::TextField* field, kit::ui::TextRange range,
                                     const std::string& replacement) override;
  bool textFieldShouldReturn(kit::ui::TextField* field) override;
  // Alert delegate
  void clickedButtonAtIndex(kit::ui::AlertView* alert, long buttonIndex) override;

  std::string source_;
  std::optional<kit::ObserverToken> textObserver_;  // for the screen's life
};

}  // namespace app
