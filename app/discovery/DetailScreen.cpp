/*
 * Runs a detail page from its first request to its scrolling bar. Loading the view adds the follow
 * and share buttons and calls the page's reload(); the reply is checked by acceptedReply, and
 * showTable then makes or refreshes the table. Scroll offsets from that table drive the bar's
 * colours and the two back arrows. The user id remembered at each request made on loading or on a
 * change of user decides whether a later appearance must ask again.
 */
#include "app/discovery/DetailScreen.h"

#include "app/discovery/DiscoveryScale.h"
#include "app/discovery/LoginGate.h"
#include "app/foundation/Common.h"
#include "app/foundation/FollowRecords.h"
#include "app/foundation/MainViewController.h"
#include "app/foundation/VTHttpTool.h"
#include "app/foundation/VTTools.h"
#include "kit/ui/NavigationController.h"

namespace app {

using kit::ui::Color;
using kit::ui::Rect;

namespace {
constexpr double kFocusFromRight = 88, kShareFromRight = 44;
const Color kBarText = Color::hex(0x333333);
}  // namespace

// The argument is moved into page_, so the body must read page_ and not page.
DetailScreen::DetailScreen(Page page) : page_(std::move(page)) {
  // The bar: titled, a circled back arrow over the pictures and no separator line.
  setTitleStr(page_.title);
  leftButtonStatus = 2;
  leftCustomButtonImage = "arrow_circle_back";
  setIsHideNaviSeparateLine(true);
}

void DetailScreen::viewDidLoad() {
  // The base runs first because the buttons below go straight into naviView, which must exist by
  // then.
  VTBaseViewController::viewDidLoad();
  // The flow belongs to this screen, so its fields are read while the screen lives.
  shareFlow = std::make_shared<VTShareFlow>(this, page_.shareType, [this] { return shareFields(); });
  const double W = screenWidth();
  // Offsets from the right edge are not scaled: on a 375 pt screen the follow button starts at x
  // 287 and the share button at x 331.
  auto focus = kit::ui::make<kit::ui::Button>(Rect(W - kFocusFromRight, kStatusBarHeight, kBarButtonSize, kBarButtonSize));
  focus->setBackgroundImage(kit::ui::Image::imageNamed("myAttention"));
  focus->setBackgroundImage(kit::ui::Image::imageNamed("myAttention_sel"), kit::ui::ControlState::Selected);
  focus->addTarget(this, &DetailScreen::focusClick, kit::ui::ControlEvent::TouchUpInside);
  naviView->addSubview(focus);
  focusButton = focus;

  auto share = kit::ui::make<kit::ui::Button>(Rect(W - kShareFromRight, kStatusBarHeight, kBarButtonSize, kBarButtonSize));
  if (page_.shareIconAsBackground)
    share->setBackgroundImage(kit::ui::Image::imageNamed("share_btn_icon"));
  else
    share->setImage(kit::ui::Image::imageNamed("share_btn_icon"));
  share->addTarget(this, &DetailScreen::shareClick, kit::ui::ControlEvent::TouchUpInside);
  naviView->addSubview(share);
  // Recorded before the first request, so that the appearance that follows loading finds the same
  // user and does not send a second one.
  loadedForUid_ = VTTools::uid();
  reload();
}

void DetailScreen::viewWillAppear(bool animated) {
  VTBaseViewController::viewWillAppear(animated);
  NoConnection({}, {});
  MainViewController::setTabbarHidden(this, true);
  if (auto* nav = navigationController()) nav->setNavigationBarHidden(true);
  Common::recordPagepathWithTitle(page_.pagePath);
  // Back from the login gate with someone logged in: the follow state shown
  // was that of nobody.
  if (VTTools::uid() != loadedForUid_) {
    // Updated before asking, so that another appearance while the reply is still pending does not
    // ask again for the same user. Any change of user id counts, a logout as well as a login.
    loadedForUid_ = VTTools::uid();
    reload();
  }
}

// A missing reply is read as a null envelope: its code falls back to 0 and its message to empty
// text, so the caller gets nullptr and no toast appears. The overlay is ended before the code is
// looked at, so a refused reply ends it too.
const kit::Value* DetailScreen::acceptedReply(const std::optional<kit::Value>& reply) {
  kit::ui::ProgressOverlay::hideAllOn(view().get(), true);
  const kit::Value& envelope = reply ? *reply : kit::Value::null();
  if (envelope["code"].intOr(0) == 1) return &envelope;
  const std::string msg = envelope["msg"].textOr("");
  if (!msg.empty()) Common::initAlterView(msg, view().get(), kToastTop);
  return nullptr;
}

// Later calls only reload the rows and return early. Running the rest again would put a second
// table and a second plain back arrow on the view. The page must have stored its new data before
// calling, since the table reads it through this data source.
void DetailScreen::showTable() {
  if (mainTableView) {
    mainTableView->reloadData();
    return;
  }
  mainTableView = kit::ui::make<kit::ui::TableView>(Rect(0, 0, screenWidth(), screenHeight()),
                                                    kit::ui::TableViewStyle::Grouped);
  // Without bouncing, the table is not pulled below offset 0, which keeps the fading ratio from
  // going negative at the top.
  mainTableView->bounces = false;
  mainTableView->backgroundColor = kit::ui::Color::clear();
  mainTableView->separatorStyle = kit::ui::TableViewCellSeparatorStyle::None;
  mainTableView->showsVerticalScrollIndicator = false;
  mainTableView->setTableFooterView(kit::ui::make<kit::ui::View>());
  mainTableView->dataSource = this;
  mainTableView->delegate = this;
  view()->addSubview(mainTableView);
  prepareBarFading();
}

void DetailScreen::prepareBarFading() {
  auto& root = *view();
  if (naviView) {
    // showTable has just added the table on top of everything, so it is moved under the bar here;
    // otherwise it would cover the bar and take its taps.
    root.insertSubviewBelow(mainTableView, naviView.get());
    naviView->backgroundColor = Color::white(1, 0);
  }
  if (titleLabel) titleLabel->textColor = Color::white(1, 0);
  backBtn = kit::ui::make<kit::ui::Button>(Rect(0, kStatusBarHeight, kBarButtonSize, kBarButtonSize));
  backBtn->setImage(kit::ui::Image::imageNamed("arrow_back"));
  backBtn->alpha = 0;
  backBtn->isBackControl = true;  // drawn over the bar's own as the page scrolls
  // The cast gives the target the same class that the handler is named on.
  backBtn->addTarget(static_cast<VTBaseViewController*>(this), &VTBaseViewController::baseBackButtonClick,
                     kit::ui::ControlEvent::TouchUpInside);
  root.addSubview(backBtn);
}

void DetailScreen::refreshNoWiFiView() {
  removeNoWiFiView();
  setIsHideNaviSeparateLine(true);
  reload();
}

void DetailScreen::scrollViewDidScroll(kit::ui::ScrollView* scrollView) {
  // Only the page's own table may move the bar; offsets of another scroll view reporting here
  // would set a wrong ratio.
  if (scrollView != mainTableView.get()) return;
  const double offset = scrollView->contentOffset().y;
  const double opaqueAt = screenWidth() * 9 / 16;
  if (offset < opaqueAt) {
    // The divisor is shorter than opaqueAt by the bar's height, so the white is complete when the
    // lower edge of a 16:9 picture across the screen would meet the bar, not when it leaves the
    // screen.
    const double r = offset / (opaqueAt - kNaviHeight);
    if (naviView) naviView->backgroundColor = Color::white(1, r);
    if (titleLabel) titleLabel->textColor = kBarText.withAlpha(r);
    // The circled arrow starts at 0.6 and has faded out at a ratio of 0.6, when the plain one
    // stands at 0.6.
    if (backButton) backButton->alpha = kBackButtonAlpha - r;
    if (backBtn) backBtn->alpha = r;
    setIsHideNaviSeparateLine(true);
  } else {
    if (naviView) naviView->backgroundColor = Color::whiteColor();
    if (titleLabel) titleLabel->textColor = kBarText;
    setIsHideNaviSeparateLine(false);
  }
}

// ---- Actions

void DetailScreen::focusClick(kit::ui::Button* sender) {
  // Nobody to follow for: the login gate, and nothing is sent.
  if (!VTTools::isLoggedIn()) {
    gotoRegistViewController();
    return;
  }
  // What the user saw when tapping decides what is asked (the heart's state
  // at the tap, once per intent); the answer shows what the world did with
  // that, whatever the heart shows by then.
  const bool follow = !sender->selected();
  // The heart is not changed at the tap, so two quick taps on an unselected heart both send
  // "interest", and both accepted answers leave it selected.
  const std::string action = follow ? "interest" : "uninterest";
  // Both ids are converted to integers for the request and fall back to 0 when they cannot be.
  const auto uid = kit::Value(VTTools::uid()).intOr(0);
  const auto id = kit::Value(detailId()).intOr(0);
  std::weak_ptr<kit::ui::Button> weakButton = focusButton;  // expired: the page has gone
  VTRequest::focusWithParam(
      VTFocusModel::modelWithAction(action, uid, id, page_.followType),
      [weakButton, follow](const kit::Value& code, const std::string&) {
        // A refused request leaves the heart as it was.
        if (code.intOr(0) != 1) return;
        if (auto button = weakButton.lock()) button->setSelected(follow);
      },
      {});
}

void DetailScreen::gotoRegistViewController() { LoginGate::present(*this, "UserCenter"); }

// The flow is made in viewDidLoad, so this must not be called before the view has loaded.
void DetailScreen::shareClick() { shareFlow->openPanel(); }

}  // namespace app
