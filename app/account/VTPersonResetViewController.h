#pragma once
// VTPersonResetViewController: the one screen that changes a single piece of
// profile data, by kind: the user's nickname (11), login password (22) and
// e-mail address (55); a teacher's name (66) and introduction (77), a new tag
// (88) and the organisation's introduction (99). The kind chooses the layout,
// the checks, the request and what is reported back to the opener.
//
// The teacher and organisation kinds post the opener's identity fields
// (`shareDic`) plus the edited field, built afresh for each save, so a save
// never carries another field left over from an earlier one. Pushed by its
// opener, whose stack owns it; the delegate is held weakly. Main thread only.
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "kit/foundation/Value.h"
#include "app/foundation/VTBaseViewController.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/net/Http.h"
#include "kit/ui/Label.h"
#include "kit/ui/TextField.h"
#include "kit/ui/TextView.h"

namespace app {

class VTPersonResetViewControllerDelegate {
 public:
  virtual ~VTPersonResetViewControllerDelegate() = default;
  virtual void getNewValue(const std::string& value) = 0;
};

class VTPersonResetViewController : public VTBaseViewController,
                                    private kit::ui::TextFieldDelegate,
                                    private kit::ui::TextViewDelegate {
 public:
  enum Kind : int {
    kNickname = 11, kPassword = 22, kMail = 55, kTeacherName = 66, kTeacherIntro = 77, kNewTag = 88, kOrgIntro = 99
  };
  static constexpr size_t kIntroLimit = 500, kTagLimit = 8;
  static constexpr size_t kMinNickname = 4, kMaxNickname = 16;
  static constexpr size_t kMinPassword = 6, kMaxPassword = 18;
  static constexpr std::chrono::milliseconds kBackDelay{1000}, kTagBackDelay{1500};

  int typeNum = 0;
  std::string textFilePlacehoStr;
  std::string teacherIntroductionStr;
  std::string type;        // whose tag: "1" the organisation, "2" a teacher
  std::string teacherUID;
  // The opener's request for kinds 66, 77 and 99: its action and identity fields.
  kit::net::Fields shareDic;
  std::weak_ptr<VTPersonResetViewControllerDelegate> delegate;  // expired: nobody is told

  // Views, owned by the screen's view.
  std::shared_ptr<kit::ui::Button> sureButton;
  std::shared_ptr<kit::ui::View> reSetPassBckView, nickNameView;
  std::shared_ptr<kit::ui::TextField> nowPassTextField, nPassTextField, sureNewPassTextField, nameTextField;
  std::shared_ptr<kit::ui::Label> tipsLabel, numTipsLabel;
  std::shared_ptr<kit::ui::TextField> nameField, addLabelTextField;
  std::shared_ptr<kit::ui::TextView> introductionTextView;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void initWithUI(int kind);
  void rightCustomButtonClick(kit::ui::Button* sender) override;
  void resetPassWordBtnClick();
  void goBackBtn();

  static bool isValidateEmail(const std::string& text);
  // UTF-16 units, a unit in U+4E00..U+9FA5 counting twice.
  static size_t getTextStrLength(const std::string& text);
  // Neither begins nor ends with "_".
  static bool getStrContent(const std::string& text);
  // The first n UTF-16 units, one fewer when the cut would split a surrogate pair.
  static std::string prefixUtf16(const std::string& text, size_t n);
  // The address stored for this user while it awaits verification.
  static std::optional<std::string> storedMail();

 private:
  // Text field delegate
  bool shouldChangeCharactersInRange(kit::ui::TextField* field, kit::ui::TextRange range,
                                     const std::string& replacement) override;
  // Text view delegate
  void textViewDidChange(kit::ui::TextView* view) override;
  void textFiledEditChanged(const kit::Notification& notification);

  void setUpBar();
  void initWithNickName();
  void initWithResetPassword();
  void initWithSetMail();
  void initWithResetCertificationNameUI();
  void initWithTeacherIntroductionUI();
  void initWithAddTheLabelUI();
  void initWithAuthorityIntroductionUI();
  void buildInputBand(bool multiLine);
  void recordPagePath();

  void tip(const std::string& text);
  void send(const kit::net::Fields& fields, const std::string& reportBack);
  void saveReply(const kit::Value& reply);
  void tagReply(const kit::Value& reply);
  void tagFailed();
  void saveTag();
  double tipTop() const;

  std::string reportBack_;  // what getNewValue is told after this save
  std::string savedMail_;   // the address of a pending e-mail save
  bool built_ = false;
  std::optional<kit::ObserverToken> textObserver_;  // while shown
};

}  // namespace app
