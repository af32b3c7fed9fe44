/*
 * Offers keywords from the server's hot words and from the locally stored history, and sends a
 * tapped or typed one down a single path that stores it and pushes the results screen. The list in
 * the user defaults is the source of the history, and its rows are rebuilt from there after a
 * search or a clearing on this screen. A successful hot word reply builds the scroll area: hot
 * words first, then the history placed below them, then the white backdrop sized to fit. The
 * search box defined here also serves the results screen; each screen acts as its field's delegate
 * and passes text changes on to it.
 */
#include "app/discovery/VTSearchViewController.h"

#include <algorithm>

#include "app/discovery/DiscoveryScale.h"
#include "app/discovery/VTSearchResultViewController.h"
#include "app/foundation/AFServer.h"
#include "app/foundation/Common.h"
#include "app/foundation/DefaultsKeys.h"
#include "app/foundation/FollowRecords.h"
#include "app/foundation/MainViewController.h"
#include "app/foundation/VTCustomLabel.h"
#include "app/foundation/VTFont.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/ProgressOverlay.h"

namespace app {

using kit::ui::Button;
using kit::ui::Color;
using kit::ui::ProgressOverlay;
using kit::ui::Rect;
using kit::ui::View;

namespace {
const Color kSearchGreen = Color::hex(0x1EA77E);
const Color kTitleGrey = Color::hex(0x8F8F8F);
constexpr double kBoxHeight = 28, kClearSide = 24;
// The row pitch runs from the top of one row of hot words to the top of the next, so with buttons
// 30 high it leaves 6 points between rows.
constexpr double kSectionGap = 18, kHotButtonHeight = 30, kHotRowPitch = 36, kHotGap = 12;
constexpr double kHistoryRowHeight = 40, kClearHistoryWidth = 150, kClearHistoryHeight = 40;
}  // namespace

// ---- Search box

VTSearchBox::VTSearchBox(const Rect& frame, kit::ui::TextFieldDelegate* delegate) : View(frame) {
  backgroundColor = Color::whiteColor();
  borderWidth = 1;
  borderColor = Color::hex(0x999999);
  // Half of the 28 point height both screens give the box, which makes its ends round.
  cornerRadius = 14;
  const double h = frame.height();
  auto magnifier = kit::ui::make<kit::ui::ImageView>(Rect(0, 0, h, h));
  magnifier->image = kit::ui::Image::imageNamed("seach_btn_icon");
  addSubview(magnifier);

  // The clear button is placed from the right edge and centred vertically. In a box 281 by 28 on a
  // screen of the design width it starts at x 249 and y 2.
  forkButton = kit::ui::make<Button>(
      Rect(frame.width() - screenWidth() * 8 / kDesignWidth - kClearSide, (h - kClearSide) / 2, kClearSide, kClearSide));
  forkButton->setBackgroundImage(kit::ui::Image::imageNamed("search_delete"));
  forkButton->hidden = true;
  forkButton->addTarget(this, &VTSearchBox::forkButtonClick, kit::ui::ControlEvent::TouchUpInside);

  // The field fills what lies between the magnifier and the clear button, so it needs the button's
  // frame first. In the same example it starts at 28 and is 221 wide, and long text stops short of
  // the button.
  searchTextField = kit::ui::make<kit::ui::TextField>(Rect(h, 0, forkButton->frame().x() - h, h));
  searchTextField->backgroundColor = Color::clear();
  searchTextField->placeholder = "请输入搜索关键词";
  kit::ui::AttributedString placeholder("请输入搜索关键词");
  placeholder.addColor({0, placeholder.length()}, Color::hex(0x999999));
  searchTextField->attributedPlaceholder = placeholder;
  searchTextField->font = kit::ui::Font::systemFontOfSize(12);
  searchTextField->textColor = Color::hex(0x999999);
  searchTextField->textAlignment = kit::ui::TextAlignment::Left;
  searchTextField->returnKeyType = kit::ui::ReturnKeyType::Search;
  searchTextField->keyboardType = kit::ui::KeyboardType::Default;
  // Field events go straight to the screen and not to the box, so the screen decides what Return
  // does and when the clear button shows on focus.
  searchTextField->delegate = delegate;
  addSubview(searchTextField);
  addSubview(forkButton);
}

void VTSearchBox::forkButtonClick() {
  // The button is hidden directly, so this does not depend on a change notification for text set
  // by code. Clearing also drops the focus and starts no search.
  searchTextField->setText("");
  forkButton->hidden = true;
  searchTextField->resignFirstResponder();
}

// Each screen calls this from its text change observer, which keeps the button visible exactly
// while there is text.
void VTSearchBox::textFieldDidChanged() { forkButton->hidden = searchTextField->text().empty(); }

// ---- History

void VTSearchViewController::saveSearchHistoryDataWithText(const std::string& text) {
  // The list runs from newest to oldest. Saving "c" to "b", "a" gives "c", "b", "a"; saving "a"
  // after that changes nothing, because a word already listed keeps its place. The comparison is
  // exact, so a difference in case or spaces makes a new entry.
  auto& defaults = kit::UserDefaults::standard();
  std::vector<std::string> history = defaults.stringArray(keys::search);
  if (std::find(history.begin(), history.end(), text) == history.end()) {
    // Room is made before the insertion, so the list ends at the limit at most and the oldest
    // entries are the ones dropped.
    if (history.size() >= kHistoryLimit) history.resize(kHistoryLimit - 1);
    history.insert(history.begin(), text);
    kit::Value stored = kit::Value::array();
    for (const auto& entry : history) stored.append(entry);
    defaults.setObject(keys::search, stored);
  }
  defaults.synchronize();
}

std::optional<std::vector<std::string>> VTSearchViewController::getSearchHistoryData() {
  auto& defaults = kit::UserDefaults::standard();
  // No value means that no list is stored, as opposed to a stored empty list; the history view
  // treats the two alike.
  if (!defaults.contains(keys::search)) return std::nullopt;
  return defaults.stringArray(keys::search);
}

void VTSearchViewController::deleteSearchHistoryData() {
  auto& defaults = kit::UserDefaults::standard();
  // The key is given no value here, not an empty list.
  defaults.setObject(keys::search, std::nullopt);
  defaults.synchronize();
}

// ---- Screen

VTSearchViewController::VTSearchViewController() {
  rightButtonStatus = 1;
  rightCustomButtonTitle = "取消";
  leftButtonStatus = 0;
}

// The text change observer captures this screen as a bare pointer and must not outlive it.
VTSearchViewController::~VTSearchViewController() { kit::NotificationCenter::defaultCenter().removeObserver(this); }

void VTSearchViewController::viewDidLoad() {
  VTBaseViewController::viewDidLoad();
  // The search's "取消" is its only way back, where other screens show a back arrow.
  rightCustomButton->isBackControl = true;
  view()->backgroundColor = Color::hex(0xECECEC);
  hotSearchArray.clear();
  historySearchArray.clear();
  kit::NotificationCenter::defaultCenter().addObserver(
      this, kit::ui::TextField::kTextDidChangeNotification, [this](const kit::Notification& n) {
        // The observer is registered before the search box is made, hence the check for a null
        // box.
        if (searchBox && n.sender == searchBox->searchTextField.get()) searchBox->textFieldDidChanged();
      });
  initNaviController();
  // The history waits for this request as well, because only a successful reply builds the area
  // that holds it.
  requestHotSearchData();
}

void VTSearchViewController::viewWillAppear(bool animated) {
  VTBaseViewController::viewWillAppear(animated);
  Common::recordPagepathWithTitle(kPagePath);
  MainViewController::setTabbarHidden(this, true);
  if (auto* nav = navigationController()) nav->setNavigationBarHidden(true);
  // Nothing hangs on the outcome of this check, as the hot words are requested when the view loads
  // and not at each appearance.
  NoConnection({}, {});
}

void VTSearchViewController::viewDidAppear(bool animated) {
  VTBaseViewController::viewDidAppear(animated);
  // The screen is opened to type a search: the field has the focus (and the
  // keyboard is up) once the screen is there. Coming back from the results
  // leaves the history rows in view instead.
  if (focusedOnce_ || !searchBox) return;
  focusedOnce_ = true;
  searchBox->searchTextField->becomeFirstResponder();
}

void VTSearchViewController::initNaviController() {
  const double W = screenWidth();
  // The left margin scales with the screen, while the 54 points kept on the right for the cancel
  // button are fixed.
  const double x = W * 12 / kDesignWidth;
  searchBox = std::make_shared<VTSearchBox>(Rect(x, 28, W - x - 54, kBoxHeight), this);
  naviView->addSubview(searchBox);
}

void VTSearchViewController::rightCustomButtonClick(Button*) {
  view()->endEditing(true);
  if (auto* nav = navigationController()) {
    // The system bar is shown before the pop: the root hides it again as it
    // comes up, as on the phone, where its will-appear step runs after this.
    nav->setNavigationBarHidden(false);
    nav->popToRootViewControllerAnimated(true);
    MainViewController::setTabbarHidden(nav->topViewController(), false);
  }
}

void VTSearchViewController::refreshNoWiFiView() {
  removeNoWiFiView();
  requestHotSearchData();
}

void VTSearchViewController::requestHotSearchData() {
  // The progress overlay goes on the navigation controller's view when there is one, and otherwise
  // on this screen's own view.
  auto* nav = navigationController();
  View* overlayHost = nav ? nav->view().get() : view().get();
  ProgressOverlay::showOn(overlayHost, true);
  // The reply may arrive after the screen has been left, so the callbacks hold it weakly. The
  // overlay's host is held separately because the navigation view can outlive this screen, and the
  // overlay must come off it even then.
  std::weak_ptr<VTSearchViewController> weak = sharedAs<VTSearchViewController>();
  std::weak_ptr<View> host = overlayHost->sharedView();
  AFServer::registerUserWithUrl(
      "classroom_api.php", {{"action", "search_keyword"}},
      [weak, host](const std::optional<kit::Value>& reply) {
        if (auto v = host.lock()) ProgressOverlay::hideAllOn(v.get(), true);
        if (auto self = weak.lock()) self->hotSearchReply(reply);
      },
      [host](const auto&) {
        // A failed request only removes the overlay; words and history already on the screen stay.
        if (auto v = host.lock()) ProgressOverlay::hideAllOn(v.get(), true);
      });
}

void VTSearchViewController::hotSearchReply(const std::optional<kit::Value>& reply) {
  // Only a reply whose code reads "1" and which parses into the model changes anything. The old
  // words are cleared after both checks, so a bad refresh leaves the previous area in place.
  if (!reply || (*reply)["code"].text() != "1") return;
  auto model = records::fromJson<VTSearch_Model>(*reply);
  if (!model) return;
  // A second reply (after a refresh) replaces the words and rebuilds the area in place.
  hotSearchArray.clear();
  if (model->data.isArray())
    for (const auto& element : model->data.items())
      if (auto word = records::fromJson<VTHotSearch_Model>(element)) hotSearchArray.push_back(word->word);
  // This runs even when the reply carries no words, since the history is shown by the same step.
  initBgScrollView();
}

void VTSearchViewController::initBgScrollView() {
  // Both section pointers are dropped along with the old area. Were the history view kept, it
  // would be refilled inside the scroll view just removed and the new one would show no history.
  if (bgScrollView) bgScrollView->removeFromSuperview();
  hotSearchView.reset();
  historySearchView.reset();
  const double W = screenWidth();
  bgScrollView = kit::ui::make<kit::ui::ScrollView>(Rect(0, kNaviHeight, W, screenHeight() - kNaviHeight));
  bgScrollView->backgroundColor = Color::hex(0xECECEC);
  bgScrollView->showsVerticalScrollIndicator = false;
  view()->addSubview(bgScrollView);
  // The backdrop is added first so that it lies beneath both sections, and it stays at height 0
  // until they have been laid out.
  bgWhiteView = kit::ui::make<View>(Rect(0, 0, W, 0));
  bgWhiteView->backgroundColor = Color::whiteColor();
  bgScrollView->addSubview(bgWhiteView);
  // The hot words must come first, because the history takes its top from their frame. Without any
  // words there is no hot view and the history moves up to the first gap.
  if (!hotSearchArray.empty()) createHotSearchView();
  createHistorySearchView();
}

void VTSearchViewController::createHotSearchView() {
  const double W = screenWidth();
  hotSearchView = kit::ui::make<View>(Rect(12, kSectionGap, W - 24, 0));
  hotSearchView->backgroundColor = Color::whiteColor();
  auto title = kit::ui::make<VTCustomLabel>(Rect(0, 0, 100, 16));
  title->setText("热门搜索");
  title->textColor = kTitleGrey;
  title->font = VTFont::systemFontOfSize(14);
  hotSearchView->addSubview(title);

  // The 24 points taken off equal two gaps of 12; what is left is shared equally among the
  // columns.
  const double w = (hotSearchView->frame().width() - 24) / kHotColumns;
  double bottom = title->frame().maxY();
  for (size_t i = 0; i < hotSearchArray.size(); ++i) {
    // Words fill a row from left to right before the next row starts. Under the title, 16 high,
    // the first row begins at 26 and the second at 62.
    const double c = static_cast<double>(i % kHotColumns), r = static_cast<double>(i / kHotColumns);
    auto button = kit::ui::make<Button>(Rect((w + kHotGap) * c, title->frame().maxY() + 10 + kHotRowPitch * r, w, kHotButtonHeight));
    button->borderWidth = 1;
    button->borderColor = kSearchGreen;
    button->cornerRadius = 3;
    button->setTitle(hotSearchArray[i]);
    button->setTitleColor(kSearchGreen);
    button->titleLabel()->font = VTFont::systemFontOfSize(14);
    button->addTarget(this, &VTSearchViewController::hotSearchButtonClick, kit::ui::ControlEvent::TouchUpInside);
    hotSearchView->addSubview(button);
    // The last button is always in the lowest row, so its lower edge ends up as the height of the
    // section.
    bottom = button->frame().maxY();
  }
  // The real height has to be set before the history is laid out. With two rows it is 92, so this
  // view ends at 110 and the history starts at 128.
  auto frame = hotSearchView->frame();
  frame.size.height = bottom;
  hotSearchView->setFrame(frame);
  bgScrollView->addSubview(hotSearchView);
}

void VTSearchViewController::createHistorySearchView() {
  // An existing history view is emptied and refilled where it stands, which lets this run again
  // after a search or a clearing without touching the hot words.
  if (historySearchView) historySearchView->removeAllSubviews();
  auto history = getSearchHistoryData().value_or(std::vector<std::string>{});
  // The copy in the member tells the backdrop whether there are rows to cover, so it is updated
  // before either call to layoutBackdrop.
  historySearchArray = history;
  if (history.empty()) {
    // An emptied view is kept at height 0 for later reuse. On a first build without history none
    // is created.
    if (historySearchView) {
      auto frame = historySearchView->frame();
      frame.size.height = 0;
      historySearchView->setFrame(frame);
    }
    layoutBackdrop();
    return;
  }
  const double W = screenWidth();
  if (!historySearchView) {
    const double top = hotSearchView ? hotSearchView->frame().maxY() + kSectionGap : kSectionGap;
    historySearchView = kit::ui::make<View>(Rect(12, top, W - 24, 0));
    historySearchView->backgroundColor = Color::clear();
    bgScrollView->addSubview(historySearchView);
  }
  const double width = historySearchView->frame().width();
  auto title = kit::ui::make<VTCustomLabel>(Rect(0, 0, 100, 20));
  title->setText("搜索历史");
  title->textColor = kTitleGrey;
  title->font = VTFont::systemFontOfSize(14);
  historySearchView->addSubview(title);
  auto line = kit::ui::make<View>(Rect(0, title->frame().maxY() + 6, width, 0.8));
  line->backgroundColor = Color::hex(0xC1C1C1);
  historySearchView->addSubview(line);

  double y = line->frame().maxY();
  for (size_t i = 0; i < history.size(); ++i) {
    auto row = kit::ui::make<Button>(Rect(0, y, width, kHistoryRowHeight));
    row->tag = static_cast<int>(i);
    row->contentHorizontalAlignment = kit::ui::ContentHorizontalAlignment::Left;
    row->setTitle(history[i]);
    row->setTitleColor(Color::hex(0x7D7D7D));
    row->titleLabel()->font = VTFont::systemFontOfSize(14);
    row->titleEdgeInsets = {0, 16, 0, 0};
    row->setImage(kit::ui::Image::imageNamed("history_icon"));
    auto arrow = kit::ui::make<kit::ui::ImageView>(Rect(width - 24 - 8, (kHistoryRowHeight - 16) / 2, 8, 16));
    arrow->image = kit::ui::Image::imageNamed("arrow");
    row->addSubview(arrow);
    row->addTarget(this, &VTSearchViewController::historySearchButtonClick, kit::ui::ControlEvent::TouchUpInside);
    historySearchView->addSubview(row);
    y = row->frame().maxY();
  }
  // The clear button follows the last row. After two rows it starts at 106.8, which makes the
  // whole section 146.8 high.
  auto clear = kit::ui::make<Button>(Rect((width - kClearHistoryWidth) / 2, y, kClearHistoryWidth, kClearHistoryHeight));
  clear->setTitle("清除历史");
  clear->setImage(kit::ui::Image::imageNamed("delete_history"));
  clear->setTitleColor(kSearchGreen);
  clear->titleLabel()->font = VTFont::systemFontOfSize(14);
  clear->addTarget(this, &VTSearchViewController::deleteButtonClick, kit::ui::ControlEvent::TouchUpInside);
  historySearchView->addSubview(clear);
  auto frame = historySearchView->frame();
  frame.size.height = clear->frame().maxY();
  historySearchView->setFrame(frame);
  layoutBackdrop();
}

void VTSearchViewController::layoutBackdrop() {
  if (!bgWhiteView) return;
  double height = 0;
  // The list is tested and not just the view, because a cleared history leaves its view behind at
  // height 0. Hot words ending at 110 alone give a backdrop of 130; a history of two rows starting
  // at 128 gives 274.8; with neither the height is 0.
  if (!historySearchArray.empty() && historySearchView)
    height = historySearchView->frame().maxY();
  else if (hotSearchView)
    height = hotSearchView->frame().maxY() + 20;
  bgWhiteView->setFrame(Rect(0, 0, screenWidth(), height));
}

// ---- Actions

void VTSearchViewController::searchWithKeyword(const std::string& keyword) {
  // The field has the focus from the start: the keyboard goes with the
  // search, whichever way it started, and does not cover the results.
  view()->endEditing(true);
  // The keyword is stored before the rows are rebuilt, as they are read back from the defaults.
  saveSearchHistoryDataWithText(keyword);
  // A search can be typed before the hot words have arrived. There is no scroll area to add rows
  // to at that point, and the later reply will show the stored keyword.
  if (bgScrollView) createHistorySearchView();
  auto results = std::make_shared<VTSearchResultViewController>();
  // Keyword and type are set before the push, because the results screen copies the keyword into
  // its own box when its view loads.
  results->keyword = keyword;
  results->type = type;
  if (auto* nav = navigationController()) nav->pushViewController(results, true);
}

// The button's title is itself the keyword, so any change to how titles are shown would change
// what is searched for.
void VTSearchViewController::hotSearchButtonClick(Button* sender) { searchWithKeyword(sender->currentTitle()); }

void VTSearchViewController::historySearchButtonClick(Button* sender) { searchWithKeyword(sender->currentTitle()); }

void VTSearchViewController::deleteButtonClick() {
  // The stored list goes first, so that the rebuild finds it empty, collapses the section and
  // shrinks the backdrop to the hot words.
  deleteSearchHistoryData();
  createHistorySearchView();
}

bool VTSearchViewController::textFieldShouldBeginEditing(kit::ui::TextField* field) {
  // The field takes the focus as the screen opens, empty: a clear button over
  // nothing would clear nothing, so it shows once there is text to clear.
  searchBox->forkButton->hidden = field->text().empty();
  return true;
}

bool VTSearchViewController::textFieldShouldReturn(kit::ui::TextField* field) {
  field->resignFirstResponder();
  const std::string text = field->text();
  // Return on an empty field only puts the keyboard away; nothing is stored and no screen is
  // opened.
  if (Common::isEmptyOrNull(std::optional<std::string>(text))) return true;
  searchWithKeyword(text);
  return true;
}

}  // namespace app
