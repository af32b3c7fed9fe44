#pragma once
// The first three screens of the video platform's sample flow: the login form
// of the central server, the device list that walks the device tree down to
// one camera, and the list of what can be done with that camera (preview,
// playback, alarms). Scenes of the sample storyboard; their outlets are made
// by it. The login's platform call runs on the waiting overlay's worker; all
// else on the main thread.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/samples/DeviceTreeNode.h"
#include "app/samples/SampleScene.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/ui/Button.h"
#include "kit/ui/TableView.h"
#include "kit/ui/TextField.h"

namespace app::samples {

class LoginViewController : public SampleScene {
 public:
  static constexpr double kKeyboardRaise = 70;
  static constexpr double kKeyboardMoveDuration = 0.3;
  static constexpr double kTipDelay = 1.5;

  LoginViewController() : SampleScene("LoginViewController") {}
  ~LoginViewController() override;

  // Outlets
  std::shared_ptr<kit::ui::TextField> textServer, textPort, textUser, textPasscode;
  std::shared_ptr<kit::ui::Button> btnLogin;

  void viewDidLoad() override;
  // Back on the form after its login led on (the device list's back): the
  // session that login opened ends, behind a waiting overlay, so that the
  // next 登录 logs in anew instead of meeting the session still open.
  void viewWillAppear(bool animated) override;
  void onClickLogin();
  // The login itself (the overlay's worker thread): the form as read on the
  // main thread when the button was pressed.
  void loginServer(const std::string& server, const std::string& port, const std::string& user,
                   const std::string& password);
  void loginErrorMsg(int32_t result);
  void logoutServer();
  void hideKeyboard();
  void handleTap();
  void backgroundTap();
  void keyboardWillShow();
  void keyboardWillHide();
  // The text key of a failed login's code.
  static std::string loginErrorKey(int32_t result);

 private:
  void moveForm(double y);
  kit::ObserverToken showObserver_, hideObserver_;
  // A login of this form succeeded and its session has not been ended since
  // (main thread).
  bool sessionOpen_ = false;
};

class HomeViewController : public SampleScene, public kit::ui::TableViewDataSource, public kit::ui::TableViewDelegate {
 public:
  static inline const std::string kCellIdentifier = "Group_Cell";
  static constexpr int kDetailTag = 10002;

  HomeViewController() : SampleScene("HomeViewController") {}

  // Outlets
  std::shared_ptr<kit::ui::TableView> tableView;
  std::shared_ptr<kit::ui::Button> btnBack;

  int32_t nCurSel_ = -1;
  // Nodes of the published tree, which keeps them alive.
  std::shared_ptr<DeviceTreeNode> pCurrentNode, pCurrentGroup;

  void viewDidLoad() override;
  // Without a group to list, starts at the published tree's root, loading
  // the organisation tree first when none has been published.
  void viewWillAppear(bool animated) override;
  // Shows "后退" exactly while the listed group has a parent. At the top of
  // the tree the bar shows the stack's own back in its place, to the login
  // form (which then ends the session): a way back a tap can take.
  void showBackButton();
  void onClickLogout();
  void onClickBack();
  // A row's detail button (its chevron): chooses the row, as a tap on it.
  void onEnterDetail(kit::ui::Button* sender);
  void prepareForSegue(StoryboardSegue& segue, kit::ui::ViewController* sender) override;
  void showGroup(std::shared_ptr<DeviceTreeNode> group);
  // What the list says when the tree's load failed: refused (with the
  // platform's code), or never answered; an empty list alone would read as a
  // platform without devices.
  static std::string loadFailureText(int32_t result);
  // The load's failure told in the list's header, until a tree is shown.
  void showLoadFailure(int32_t result);
  // What the header says while no tree is shown: the load in flight or its
  // failure (main thread); empty while a tree is shown.
  std::string loadState;

  // Table data source
  long numberOfRowsInSection(kit::ui::TableView* table, long section) override;
  std::shared_ptr<kit::ui::TableViewCell> cellForRowAtIndexPath(kit::ui::TableView* table,
                                                                const kit::ui::IndexPath& indexPath) override;
  std::optional<std::string> titleForHeaderInSection(kit::ui::TableView* table, long section) override;
  // Table delegate
  void didSelectRowAtIndexPath(kit::ui::TableView* table, const kit::ui::IndexPath& indexPath) override;
};

class FunctionViewController : public SampleScene,
                               public kit::ui::TableViewDataSource,
                               public kit::ui::TableViewDelegate {
 public:
  static inline const std::string kCellIdentifier = "Cell";

  FunctionViewController() : SampleScene("FunctionViewController") {}

  // Outlets
  std::shared_ptr<kit::ui::TableView> tableView;

  std::vector<std::string> functionArray_;
  std::shared_ptr<DeviceTreeNode> pCurrentNode, pCurrentGroup;

  void viewDidLoad() override;
  void prepareForSegue(StoryboardSegue& segue, kit::ui::ViewController* sender) override;

  // Table data source
  long numberOfRowsInSection(kit::ui::TableView* table, long section) override;
  std::shared_ptr<kit::ui::TableViewCell> cellForRowAtIndexPath(kit::ui::TableView* table,
                                                                const kit::ui::IndexPath& indexPath) override;
  // Table delegate
  void didSelectRowAtIndexPath(kit::ui::TableView* table, const kit::ui::IndexPath& indexPath) override;
};

}  // namespace app::samples
