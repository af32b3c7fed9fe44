#include "app/samples/SampleScreens.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>

#include "app/liveview/LivePlatformQueue.h"
#include "app/liveview/LiveStrings.h"
#include "app/liveview/LoginManager.h"
#include "app/liveview/VSHudPrecess.h"
#include "app/liveview/ZUDezuVivozu.h"
#include "app/samples/AlarmScreen.h"
#include "app/samples/GroupManager.h"
#include "kit/foundation/Dispatch.h"
#include "kit/ui/Image.h"
#include "kit/ui/Keyboard.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/TableViewCell.h"
#include "platform/client/core/VPSDKDefs.h"

namespace app::samples {

using app::liveview::LiveStrings;
using app::liveview::LoginManager;
using app::liveview::VSHudPrecess;
using app::liveview::ZUDezuVivozu;
using kit::ui::IndexPath;
using kit::ui::TableView;
using kit::ui::TableViewCell;

namespace {

const char* const kLoggingIn = "登录中...";
const char* const kLoggingOut = "注销中...";
const char* const kTreeRefused = "设备列表加载失败（错误码 ";  // followed by the code and "）"
const char* const kTreeUnanswered = "设备列表加载失败：服务器未应答";
const char* const kTreeConnectionClosed = "设备列表加载失败：与平台的连接已断开";
const char* const kTreeLoading = "设备列表加载中...";
const char* const kDetailNormal = "list_body_details_n";
const char* const kDetailHighlighted = "list_body_details_h";

// The login result codes that have a text of their own.
struct LoginErrorRow {
  int32_t code;
  const std::string* key;
};
const LoginErrorRow kLoginErrors[] = {
    {1000423, &LiveStrings::kAccount}, {1000531, &LiveStrings::kAccount},    {1000424, &LiveStrings::kPassword},
    {1000426, &LiveStrings::kLocked},  {10005421, &LiveStrings::kRegistered},
};

// The port field's leading digits as a number (0 when there are none).
int32_t LeadingNumber(const std::string& text) { return static_cast<int32_t>(std::atol(text.c_str())); }

template <size_t N>
void CopyText(char (&field)[N], const std::string& text) {
  const size_t n = std::min(text.size(), N - 1);
  std::memcpy(field, text.data(), n);
  field[n] = '\0';
}

// A device-list cell with its detail button, which shows the highlighted
// picture while the row is highlighted.
class GroupCell : public TableViewCell {
 public:
  using TableViewCell::TableViewCell;
  void setHighlighted(bool highlighted, bool animated) override {
    TableViewCell::setHighlighted(highlighted, animated);
    if (auto button = std::dynamic_pointer_cast<kit::ui::Button>(contentView()->viewWithTag(HomeViewController::kDetailTag)))
      button->setImage(kit::ui::Image::imageNamed(highlighted ? kDetailHighlighted : kDetailNormal));
  }
};

}  // namespace

// ---- LoginViewController

LoginViewController::~LoginViewController() = default;

std::string LoginViewController::loginErrorKey(int32_t result) {
  for (const auto& row : kLoginErrors)
    if (row.code == result) return *row.key;
  return LiveStrings::kConnect;
}

void LoginViewController::viewDidLoad() {
  auto& center = kit::NotificationCenter::defaultCenter();
  // Expires with the screen; the tokens end the observation with it too.
  std::weak_ptr<kit::ui::Responder> weak = weak_from_this();
  hideObserver_ = center.observe(kit::ui::Keyboard::kWillHideNotification, [weak](const kit::Notification&) {
    if (auto self = std::static_pointer_cast<LoginViewController>(weak.lock())) self->keyboardWillHide();
  });
  showObserver_ = center.observe(kit::ui::Keyboard::kWillShowNotification, [weak](const kit::Notification&) {
    if (auto self = std::static_pointer_cast<LoginViewController>(weak.lock())) self->keyboardWillShow();
  });
  const auto& store = ZUDezuVivozu::sharedInstance();
  textServer->setText(store.serverIP.value_or(""));
  char port[16];
  snprintf(port, sizeof port, "%d", store.serverPort);
  textPort->setText(port);
  textUser->setText(store.userName.value_or(""));
  textPasscode->setText(store.passCode.value_or(""));
  if (GroupManager::sharedInstance().attachIssueCallback() != 0) {
    printf("SetVPSDKIssueCallback fail\n");
    fflush(stdout);
  }
}

void LoginViewController::viewWillAppear(bool animated) {
  SampleScene::viewWillAppear(animated);
  if (!sessionOpen_) return;
  sessionOpen_ = false;
  // The overlay takes every tap until the session has ended: a 登录 pressed
  // meanwhile would meet it still open. The logout waits its turn behind the
  // platform steps the screens that left have posted (stopping what they
  // played), which belong to the session it ends.
  auto self = std::static_pointer_cast<LoginViewController>(shared_from_this());
  VSHudPrecess::sharedInstance().showWaiting(
      kLoggingOut,
      [self] {
        std::promise<void> done;
        app::liveview::LivePlatformQueue::async([self, &done] {
          self->logoutServer();
          done.set_value();
        });
        done.get_future().wait();
      },
      nullptr);
}

void LoginViewController::onClickLogin() {
  hideKeyboard();
  // The fields belong to the main thread: the worker gets their texts.
  auto self = std::static_pointer_cast<LoginViewController>(shared_from_this());
  VSHudPrecess::sharedInstance().showWaiting(
      kLoggingIn,
      [self, server = textServer->text(), port = textPort->text(), user = textUser->text(),
       password = textPasscode->text()] { self->loginServer(server, port, user, password); },
      nullptr);
}

void LoginViewController::loginServer(const std::string& server, const std::string& portText,
                                      const std::string& user, const std::string& password) {
  tagLoginInfo info{};
  const int32_t port = LeadingNumber(portText);
  info.nPort = port;
  CopyText(info.szIp, server);
  CopyText(info.szUsername, user);
  CopyText(info.szPassword, password);
  info.nProtocol = 2;
  info.iType = 2;
  // Text longer than its field would log in with other text: refused as
  // the live view refuses it.
  const bool fits = server.size() < sizeof info.szIp && user.size() < sizeof info.szUsername &&
                    password.size() < sizeof info.szPassword;
  // A tree published before this login belongs to an earlier session: the
  // device list would show it, and the new session, which never loaded its
  // tree, would know none of its cameras. What is published from here on
  // (the issue list arrives after the login) is this session's.
  if (fits) setCamerasGroups(nullptr);
  const int32_t result = fits ? LoginManager::sharedInstance().loginServer(&info) : VPSDK_RET_INVALID_PARAM;

  auto& store = ZUDezuVivozu::sharedInstance();
  store.serverIP = server;
  store.serverPort = port;
  store.userName = user;
  store.passCode = password;
  store.saveAccount();  // the password goes to the keychain, never to the file

  if (result == 0) {
    auto self = std::static_pointer_cast<LoginViewController>(shared_from_this());
    kit::mainQueue().async([self] {
      self->sessionOpen_ = true;
      self->performSegueWithIdentifier("ToPreview", self.get());
    });
  } else {
    // What the attempt may still open (a login the platform accepts after the
    // wait has run out) the login manager has ended: the next 登录 counts.
    loginErrorMsg(result);
  }
}

void LoginViewController::loginErrorMsg(int32_t result) {
  const std::string text = LiveStrings::localized(loginErrorKey(result));
  if (!text.empty()) VSHudPrecess::sharedInstance().ShowTips(text, kTipDelay, nullptr);
}

void LoginViewController::logoutServer() {
  (void)LoginManager::sharedInstance().logoutServer();
  // The tree published for the ended session names none of the next one's.
  setCamerasGroups(nullptr);
}

void LoginViewController::hideKeyboard() {
  for (auto* field : {textPasscode.get(), textServer.get(), textPort.get(), textUser.get()})
    if (field) field->resignFirstResponder();
}

void LoginViewController::handleTap() { hideKeyboard(); }

void LoginViewController::backgroundTap() {
  if (view()->frame().origin.y != 0) moveForm(0);
  hideKeyboard();
}

void LoginViewController::keyboardWillShow() {
  // Moving between fields shows the keyboard again: the form rises once.
  if (view()->frame().origin.y == 0) moveForm(-kKeyboardRaise);
}

void LoginViewController::keyboardWillHide() { moveForm(0); }

void LoginViewController::moveForm(double y) {
  auto form = view();
  kit::ui::View::animateWithDuration(kKeyboardMoveDuration, [form, y] {
    kit::ui::Rect frame = form->frame();
    frame.origin.y = y;
    form->setFrame(frame);
  });
}

// ---- HomeViewController

void HomeViewController::viewDidLoad() {
  tableView->dataSource = this;
  tableView->delegate = this;
  tableView->registerCell(kCellIdentifier, [](const std::string& id) {
    return std::make_shared<GroupCell>(kit::ui::TableViewCellStyle::Default, id);
  });
  showBackButton();
}

void HomeViewController::viewWillAppear(bool) {
  if (pCurrentGroup) return;
  if (auto root = CamerasGroups()) return showGroup(root);
  std::weak_ptr<kit::ui::Responder> weak = weak_from_this();
  // Until the platform answers, the list says it is loading (its answer may
  // be long in coming on a big platform).
  loadState = kTreeLoading;
  tableView->reloadData();
  // The tree's load waits for the platform: off the main thread.
  app::liveview::LivePlatformQueue::async([weak] {
    const int32_t result = GroupManager::sharedInstance().loadGroupInfo();
    kit::mainQueue().async([weak, result] {
      auto self = std::static_pointer_cast<HomeViewController>(weak.lock());
      if (!self || self->pCurrentGroup) return;
      if (result == VPSDK_RET_SUCCESS) {
        self->showGroup(CamerasGroups());
      } else {
        self->showLoadFailure(result);
      }
    });
  });
}

std::string HomeViewController::loadFailureText(int32_t result) {
  if (result == VPSDK_RET_TIMEOUT) return kTreeUnanswered;
  // The platform's connection closed under the load (the client reconnects
  // by itself; "‹ 登录" and 登录 load the tree again).
  if (result == VPSdk::VPSDK_RET_CONNECTION_CLOSED) return kTreeConnectionClosed;
  return kTreeRefused + std::to_string(result) + "）";
}

void HomeViewController::showLoadFailure(int32_t result) {
  loadState = loadFailureText(result);
  tableView->reloadData();
}

void HomeViewController::showGroup(std::shared_ptr<DeviceTreeNode> group) {
  loadState.clear();
  pCurrentGroup = std::move(group);
  tableView->reloadData();
  showBackButton();
}

void HomeViewController::showBackButton() {
  btnBack->hidden = !pCurrentGroup || pCurrentGroup->parentNode.expired();
  navigationItem.leftBarButtonView = btnBack->hidden ? nullptr : btnBack;
  if (auto* nav = navigationController(); nav && nav->topViewController() == this) nav->updateNavigationBar();
}

void HomeViewController::onClickLogout() { performSegueWithIdentifier("HomeToFun", this); }

void HomeViewController::onEnterDetail(kit::ui::Button* sender) {
  // The button sits in its cell's content view; a reused cell carries it to
  // whatever row the cell shows now.
  for (kit::ui::View* v = sender; v != nullptr; v = v->superview()) {
    auto* cell = dynamic_cast<TableViewCell*>(v);
    if (cell == nullptr) continue;
    if (const auto indexPath = tableView->indexPathForCell(cell)) didSelectRowAtIndexPath(tableView.get(), *indexPath);
    return;
  }
}

void HomeViewController::onClickBack() {
  if (pCurrentGroup) {
    if (auto parent = pCurrentGroup->parentNode.lock()) {
      pCurrentGroup = parent;
      tableView->reloadData();
    }
  }
  showBackButton();
}

void HomeViewController::prepareForSegue(StoryboardSegue& segue, kit::ui::ViewController*) {
  if (segue.identifier != "HomeToFun") return;
  if (auto* functions = dynamic_cast<FunctionViewController*>(segue.destination.get())) {
    functions->pCurrentNode = pCurrentNode;
    functions->pCurrentGroup = pCurrentGroup;
  }
}

// Table data source

long HomeViewController::numberOfRowsInSection(TableView*, long) {
  return pCurrentGroup ? pCurrentGroup->count() : 0;
}

std::optional<std::string> HomeViewController::titleForHeaderInSection(TableView*, long) {
  if (!pCurrentGroup) return loadState.empty() ? std::nullopt : std::optional<std::string>(loadState);
  return pCurrentGroup->name;
}

std::shared_ptr<TableViewCell> HomeViewController::cellForRowAtIndexPath(TableView* table, const IndexPath& indexPath) {
  auto cell = table->dequeueReusableCellWithIdentifier(kCellIdentifier, indexPath);
  if (!cell->contentView()->viewWithTag(kDetailTag)) {
    auto detail = kit::ui::Button::buttonWithType(kit::ui::ButtonType::Custom);
    detail->tag = kDetailTag;
    detail->setFrame({280, 2, 39, 39});
    detail->setImage(kit::ui::Image::imageNamed(kDetailNormal));
    detail->addTarget(this, &HomeViewController::onEnterDetail, kit::ui::ControlEvent::TouchUpInside);
    cell->contentView()->addSubview(detail);
  }
  const auto node = pCurrentGroup ? pCurrentGroup->nodeAtIndex(static_cast<int>(indexPath.row)) : nullptr;
  cell->selectionStyle = kit::ui::TableViewCellSelectionStyle::Gray;
  cell->textLabel()->setText(node ? node->name : "");
  cell->textLabel()->textColor = node && node->bOnline ? kit::ui::Color::blackColor() : kit::ui::Color::lightGrayColor();
  return cell;
}

// Table delegate

void HomeViewController::didSelectRowAtIndexPath(TableView* table, const IndexPath& indexPath) {
  nCurSel_ = static_cast<int32_t>(indexPath.row);
  const auto child = pCurrentGroup ? pCurrentGroup->nodeAtIndex(nCurSel_) : nullptr;
  if (!child) return;
  pCurrentNode = child;
  if (child->count() > 0 || child->nodeType == DeviceTreeNode::kGroup) {
    pCurrentGroup = child;
    table->reloadData();
    showBackButton();
  } else if (child->nodeType == DeviceTreeNode::kChannel) {
    ZUDezuVivozu::sharedInstance().channelID = child->cameraID;
    performSegueWithIdentifier("HomeToFun", this);
    table->deselectRowAtIndexPath(indexPath, true);
  }
}

// ---- FunctionViewController

void FunctionViewController::viewDidLoad() {
  functionArray_ = {"实时预览", "回放", "报警"};
  tableView->dataSource = this;
  tableView->delegate = this;
  tableView->registerClass<TableViewCell>(kCellIdentifier);
}

void FunctionViewController::prepareForSegue(StoryboardSegue& segue, kit::ui::ViewController*) {
  if (segue.identifier != "ToAlarm") return;
  if (auto* alarm = dynamic_cast<AlarmViewController*>(segue.destination.get())) {
    alarm->pCurrentNode = pCurrentNode;
    alarm->pCurrentGroup = pCurrentGroup;
  }
}

long FunctionViewController::numberOfRowsInSection(TableView*, long) {
  return static_cast<long>(functionArray_.size());
}

std::shared_ptr<TableViewCell> FunctionViewController::cellForRowAtIndexPath(TableView* table,
                                                                            const IndexPath& indexPath) {
  auto cell = table->dequeueReusableCellWithIdentifier(kCellIdentifier, indexPath);
  const auto row = static_cast<size_t>(indexPath.row);
  cell->textLabel()->setText(row < functionArray_.size() ? functionArray_[row] : "");
  return cell;
}

void FunctionViewController::didSelectRowAtIndexPath(TableView*, const IndexPath& indexPath) {
  const auto row = static_cast<size_t>(indexPath.row);
  if (row >= functionArray_.size()) return;
  const std::string& item = functionArray_[row];
  if (item == "实时预览") {
    performSegueWithIdentifier("ToPreview", this);
  } else if (item == "回放") {
    performSegueWithIdentifier("ToPlayback", this);
  } else if (item == "报警") {
    performSegueWithIdentifier("ToAlarm", this);
  }
}

}  // namespace app::samples
