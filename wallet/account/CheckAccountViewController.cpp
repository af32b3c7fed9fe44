/*
 * Shows a member's balances and, one screen further, a paged statement of one account. Balances
 * and account ids live in the shared session object: an account query fills it, and show() copies
 * the chosen tab from it into the label, the statement title and the id handed on. The statement
 * counts pages in offset and appends each answer to dataArray, from which the table draws recycled
 * cells. A filter change empties that list and moves generation_, so that a late answer can be
 * told from a current one. List, page count and footer have to change together.
 */
#include "wallet/account/CheckAccountViewController.h"

#include "kit/ui/ProgressOverlay.h"
#include "kit/ui/Screen.h"
#include "wallet/core/CommonTool.h"
#include "wallet/core/ExchangeHandle.h"
#include "wallet/core/GatewayServices.h"
#include "wallet/core/QVFont.h"
#include "wallet/core/QvoPaySDK.h"
#include "wallet/core/QvoPaySingleton.h"
#include "wallet/core/WalletScreens.h"
#include "wallet/core/WalletViews.h"

namespace wallet {

using namespace kit::ui;

namespace {

// Both screens read balances and account ids from this one session object, so an answer stored by
// either is seen by the other.
QvoPaySingleton& state() { return QvoPaySingleton::sharedQvoPaySingleton(); }
Color hex(const std::string& text) { return CommonTool::colorWithHexString(text); }

// Who runs the wallet, at the foot of the balance page.
constexpr const char* kSupportCredit = "本服务由Vantiro钱包提供技术支持";

}  // namespace

// ---- Balance page

void CheckAccountViewController::viewDidLoad() {
  titleStr = "我的余额";
  leftButtonStatus = 2;
  rightButtonStatus = 1;
  rightCustomButtonTitle = "明细";
  BaseViewController::viewDidLoad();
  // These two values match showingAvailable_, which starts true: the page opens on the available
  // tab without a call to show().
  accountId = state().availableAccountId;
  detailTypeStr = "可用余额明细";
  initHeader();
}

void CheckAccountViewController::viewWillAppear(bool animated) {
  BaseViewController::viewWillAppear(animated);
  if (!appeared_) {
    appeared_ = true;
    return;  // the router's account query has just filled the balances
  }
  // The answer may come after the page has been popped, so the callback holds the page weakly and
  // stops when it is gone.
  std::weak_ptr<ViewController> weak = sharedController();
  QvoPaySDK::defaultService().QueryAccountRequestReturn([weak](const GatewayReply& reply) {
    auto self = std::dynamic_pointer_cast<CheckAccountViewController>(weak.lock());
    if (!self || !gateway::succeeded(reply)) return;  // the last balances stay shown
    // The session must take in the answer before show() runs, since show() reads balances and
    // account ids from there. Passing showingAvailable_ keeps the member on the tab that was open.
    QvoPaySDK::defaultService().accountsAnswered(*reply);
    self->show(self->showingAvailable_);
  });
}

// Lays the page out from the top: the picture, the amount, and a strip of two tabs along the
// bottom 50 units of the 248-unit header. The balance label and the marker carry tags because
// show() looks them up again by tag; the picture is kept in logoView for the same purpose.
void CheckAccountViewController::initHeader() {
  const double W = screenWidth(), kk = k();
  auto header = make<View>(Rect(0, kNaviHeight, W, kk * 248));
  header->backgroundColor = CommonTool::styleColor();
  view()->addSubview(header);
  logoView = views::picture(Rect((W - kk * 87) / 2, kk * 37, kk * 87, kk * 75), "icon_余额");
  header->addSubview(logoView);
  auto balance = make<Label>(Rect(0, logoView->frame().maxY() + 10, W, kk * 40));
  balance->tag = kBalanceTag;
  balance->textColor = Color::whiteColor();
  balance->font = Font::boldSystemFontOfSize(40);
  balance->textAlignment = TextAlignment::Center;
  balance->setText(state().balance);
  header->addSubview(balance);

  const double stripTop = header->frame().height() - kk * 50;
  auto strip = make<View>(Rect(0, stripTop, W, kk * 50));
  strip->backgroundColor = hex("0x1aa275");
  header->addSubview(strip);
  // Each tab takes half the strip, and its action is a member function that ends in show().
  auto tab = [&](double x, const std::string& title, void (CheckAccountViewController::*action)()) {
    auto b = make<Button>(Rect(x, 0, W / 2, kk * 50));
    b->setTitle(title);
    b->setTitleColor(Color::whiteColor());
    b->titleLabel()->font = Font::fontWithName(QVFont::kName, 16);
    b->addTarget(this, action, ControlEvent::TouchUpInside);
    strip->addSubview(b);
  };
  tab(0, "可用余额", &CheckAccountViewController::availableBalanceBtnClick);
  tab(W / 2, "冻结余额", &CheckAccountViewController::freezeBalanceBtnClick);
  strip->addSubview(views::line(Rect(W / 2 - 0.5, (kk * 50 - kk * 30) / 2, 1, kk * 30), "2bc28f"));
  // Half the marker's 20 units are taken off W / 4, which centres it under the first tab: at W =
  // 375 and kk = 1 it starts at 83.75. It is added after the strip so that it is drawn over it.
  auto marker = views::picture(Rect(W / 4 - kk * 10, stripTop, kk * 20, kk * 10), "icon_三角");
  marker->tag = kMarkerTag;
  header->addSubview(marker);
  initButtons(header->frame().maxY() + 40);

  auto credit = views::label(Rect(0, screenHeight() - kk * 43 - kk * 20, W, kk * 20), kSupportCredit, 12, "0x999999");
  credit->textAlignment = TextAlignment::Center;
  view()->addSubview(credit);
}

// Builds the recharge and withdrawal buttons from one lambda; the second is placed 20 units below
// the frame of the first, so moving top moves both.
void CheckAccountViewController::initButtons(double top) {
  const double W = screenWidth(), kk = k();
  auto button = [&](double y, bool filled, const std::string& icon, const std::string& title,
                    void (CheckAccountViewController::*action)()) {
    auto b = make<Button>(Rect(10, y, W - 20, kk * 44));
    b->backgroundColor = filled ? CommonTool::styleColor() : Color::whiteColor();
    b->borderWidth = 1;
    b->borderColor = CommonTool::styleColor();
    b->cornerRadius = kk * 23;
    const double iconSize = kk * 20, gap = 6;
    // Room for the two-character titles at 15 points; a longer title needs a larger width here.
    const double textWidth = 32;
    // Centres icon, gap and text as one group. With a 355-point button and kk = 1: (355 - 20 - 6 -
    // 32) / 2 = 148.5.
    const double x = (b->frame().width() - iconSize - gap - textWidth) / 2;
    auto picture = views::picture(Rect(x, (kk * 44 - iconSize) / 2, iconSize, iconSize), icon);
    b->addSubview(picture);
    auto label = views::label(Rect(x + iconSize + gap, 0, textWidth, kk * 44), title, 15);
    label->textColor = filled ? Color::whiteColor() : CommonTool::styleColor();
    b->addSubview(label);
    b->addTarget(this, action, ControlEvent::TouchUpInside);
    view()->addSubview(b);
    return b;
  };
  auto recharge = button(top, true, "icon_充值", "充值", &CheckAccountViewController::rechargeBtnClick);
  button(recharge->frame().maxY() + kk * 20, false, "icon_提现", "提现", &CheckAccountViewController::withDrawBtnClick);
}

// The one place that switches tabs. Amount, account id, statement title, marker and picture change
// together here, so the statement opened next belongs to the balance on show. It only reads the
// session and sends no request, which lets it serve both a tap and a fresh answer.
void CheckAccountViewController::show(bool available) {
  const double W = screenWidth(), kk = k();
  showingAvailable_ = available;
  if (auto balance = dynamic_cast<Label*>(view()->viewWithTag(kBalanceTag).get()))
    balance->setText(available ? state().balance : state().freezeBalance);
  accountId = available ? state().availableAccountId : state().freezeAccountId;
  detailTypeStr = available ? "可用余额明细" : "冻结余额明细";
  if (auto marker = view()->viewWithTag(kMarkerTag)) {
    Rect f = marker->frame();
    // The marker's centre goes to the middle of the chosen half: at W = 375 and kk = 1 its left
    // edge is 83.75 for available and 271.25 for frozen.
    marker->setFrame(Rect((available ? W / 4 : 3 * W / 4) - kk * 10, f.y(), f.width(), f.height()));
  }
  logoView->image = CommonTool::getImageBundlePathWithFileName(available ? "icon_余额" : "icon_冻结");
}

void CheckAccountViewController::availableBalanceBtnClick() { show(true); }
void CheckAccountViewController::freezeBalanceBtnClick() { show(false); }

void CheckAccountViewController::rightCustomButtonClick() {
  auto detail = std::make_shared<AccountDetailViewController>();
  // Without an id, neither field is passed on: the statement then looks up the available account
  // and sets its own title.
  if (accountId) {
    detail->accountId = accountId;
    detail->detailStr = detailTypeStr;
  }
  WalletScreens::push(detail);
}

void CheckAccountViewController::rechargeBtnClick() {
  // The result callback is empty: this page picks up changed balances in viewWillAppear when the
  // member comes back.
  QvoPaySDK::defaultService().QueryAccountRequest(QvoPaySDK::kRecharge, [](bool) {});
}

void CheckAccountViewController::withDrawBtnClick() {
  QvoPaySDK::defaultService().QueryAccountRequest(QvoPaySDK::kWithDraw, [](bool) {});
}

// ---- Statement line

BalanceDetailTableViewCell::BalanceDetailTableViewCell(TableViewCellStyle style, const std::string& reuseIdentifier)
    : TableViewCell(style, reuseIdentifier) {
  // Sizes are given for a 375-point wide screen and scaled: at W = 414, kk is 1.104 and the row is
  // 88.32 high. The table's row height uses the same 80 units, and the two have to be changed
  // together.
  const double W = Screen::main().width(), kk = W / 375, H = kk * 80;
  setFrame(Rect(0, 0, W, H));
  backgroundColor = Color::whiteColor();
  selectionStyle = TableViewCellSelectionStyle::None;
  auto& content = *contentView();
  timeLabel = views::label(Rect(kk * 12, kk * 14, kk * 120, kk * 17), "", 12, "0x999999");
  content.addSubview(timeLabel);
  describeLabel = views::label(Rect(kk * 12, timeLabel->frame().maxY() + kk * 7, W / 2, kk * 22), "", 15, "0x333333");
  content.addSubview(describeLabel);
  amountLabel = views::label(Rect(W - kk * 120 - kk * 12, kk * 14, kk * 120, kk * 20), "", 16, "0x333333");
  amountLabel->font = Font::boldSystemFontOfSize(16);
  amountLabel->textAlignment = TextAlignment::Right;
  content.addSubview(amountLabel);
  // Starts 11 units below the time and is 18 high, while the description starts 7 below and is 22
  // high: both end at 60 units, so the lower line of the row shares one bottom edge.
  balanceLabel = views::label(Rect(W - kk * 120 - kk * 12, timeLabel->frame().maxY() + kk * 11, kk * 120, kk * 18), "",
                              13, "0x666666");
  balanceLabel->textAlignment = TextAlignment::Right;
  content.addSubview(balanceLabel);
  content.addSubview(views::line(Rect(0, H - 1, W, 1)));
}

// Takes a recycled cell if the table has one and builds a new one otherwise. The cast also yields
// null for a cell of another class, which leads to a new cell as well.
std::shared_ptr<BalanceDetailTableViewCell> BalanceDetailTableViewCell::cellWithTable(TableView* table) {
  auto cell = std::dynamic_pointer_cast<BalanceDetailTableViewCell>(table->dequeueReusableCellWithIdentifier(kCellId));
  if (!cell) cell = std::make_shared<BalanceDetailTableViewCell>(TableViewCellStyle::Default, kCellId);
  return cell;
}

// Writes all four labels on every call, because a recycled cell still holds the text of the line
// it showed before.
void BalanceDetailTableViewCell::getTableViewCellTextWithModel(const FlowsModel& line) {
  timeLabel->setText(line.time ? ExchangeHandle::timeExchange(kit::Value(*line.time)) : std::string());
  describeLabel->setText(line.describe);
  // Money keeps its two decimals, as the balance beside it does ("+10.00").
  const std::string amount = line.amount.isNull() ? std::string() : ExchangeHandle::twoDecimals(line.amount);
  // The sign comes from the line's type, not from the amount: type 1 is income and gets a plus,
  // any other type a minus.
  amountLabel->setText((line.type == 1 ? "+" : "-") + amount);
  balanceLabel->setText("余额: " + ExchangeHandle::twoDecimals(line.balance));
}

// ---- Statement

void AccountDetailViewController::viewDidLoad() {
  leftButtonStatus = 2;
  BaseViewController::viewDidLoad();
  // Needs naviView, to which the title button is added, and detailStr, which the pushing screen
  // has set by now if it knew the account.
  initTitleButton();
  const double W = screenWidth(), H = screenHeight();
  tableView = make<TableView>(Rect(0, kNaviHeight, W, H - kNaviHeight), TableViewStyle::Plain);
  // The casts pick the interface wanted out of this class's several bases.
  tableView->dataSource = static_cast<TableViewDataSource*>(this);
  tableView->delegate = static_cast<TableViewDelegate*>(this);
  tableView->rowHeight = k() * 80;
  tableView->setTableFooterView(make<View>());  // no separators below the last line
  view()->addSubview(tableView);
  std::weak_ptr<ViewController> weak = sharedController();
  // The screen owns the footer and the footer keeps this block, so a strong reference here would
  // keep the screen alive for good.
  footer_ = LoadMoreFooter::footerWithRefreshingBlock([weak] {
    auto self = std::dynamic_pointer_cast<AccountDetailViewController>(weak.lock());
    if (!self) return;
    // The count moves before the request because downLoadDetailInfo sends offset as the page
    // number; pageFailed takes the step back.
    ++self->offset;
    self->downLoadDetailInfo();
  });
  footer_->attachTo(tableView.get());
  // Comes after the table so that the dim layer and the panel lie over the list; the navigation
  // bar is then brought to the front, and the panel slides out from beneath it.
  initFilterPanel();
  view()->bringSubviewToFront(naviView.get());
  // Comes last, since both the request path and its answers use footer_ and tableView.
  downLoadDetailInfo();
}

// The title doubles as the switch for the filter panel. Button and arrow are tagged so that
// findAccount can set the text and setPanelOpen can turn the arrow.
void AccountDetailViewController::initTitleButton() {
  const double kk = k();
  auto title = make<Button>(Rect((screenWidth() - kk * 150) / 2, kStatusBarHeight, kk * 150, kBarItemHeight));
  title->tag = kTitleButtonTag;
  title->setTitle(detailStr);
  title->setTitleColor(hex("0x333333"));
  title->titleLabel()->font = Font::systemFontOfSize(18);
  title->addTarget(this, &AccountDetailViewController::titleClick, ControlEvent::TouchUpInside);
  auto arrow = views::picture(Rect(kk * 150 - 14, (kBarItemHeight - 8) / 2, 14, 8), "icon_arrowdown");
  arrow->tag = kArrowTag;
  title->addSubview(arrow);
  naviView->addSubview(title);
}

void AccountDetailViewController::initFilterPanel() {
  const double W = screenWidth(), H = screenHeight(), kk = k();
  // Parked above the screen: with its top at -H and a height of H - kNaviHeight, its bottom edge
  // lies at -kNaviHeight, out of sight until setPanelOpen moves it.
  auto panel = make<View>(Rect(0, -H, W, H - kNaviHeight));
  panel->tag = kPanelTag;
  // The gaps between the rows show the screen's grey, not the list behind.
  panel->addSubview(views::line(Rect(0, 0, W, kk * 51 * 3), "0xf5f5f5"));
  const char* titles[] = {"全部", "收入", "支出"};
  for (int row = 0; row < 3; ++row) {
    auto b = make<Button>(Rect(0, row * kk * 51, W, kk * 50));
    // The tag is also the filter value: choseInOrOutDetail copies it into type, so the order of
    // the titles has to stay 0 all, 1 income, 2 expense.
    b->tag = row;
    b->backgroundColor = Color::whiteColor();
    b->addSubview(views::picture(Rect(kk * 12, kk * 12.5, kk * 25, kk * 25), "icon_detail" + std::to_string(row)));
    b->addSubview(views::label(Rect(kk * 49, 0, W / 2, kk * 50), titles[row], 15, "0x333333"));
    b->addTarget(this, &AccountDetailViewController::choseInOrOutDetail, ControlEvent::TouchUpInside);
    panel->addSubview(b);
  }
  auto check = views::picture(Rect(W - 12 - kk * 25, kk * 12, kk * 25, kk * 25), "icon_OK");
  check->tag = kCheckTag;
  panel->addSubview(check);
  auto dim = make<View>(Rect(0, kNaviHeight, W, H - kNaviHeight));
  dim->tag = kDimTag;
  dim->backgroundColor = Color::white(217 / 255.0, 0.5);
  dim->alpha = 0.5;
  dim->hidden = true;
  view()->addSubview(dim);
  view()->addSubview(panel);
}

// Asks for page offset of the current filter; used for the first page, each further page and a
// changed filter. The generation is captured at sending, and the answer or failure is checked
// against it on arrival.
void AccountDetailViewController::downLoadDetailInfo() {
  // Every statement request names its account: without one the account is found first.
  if (!accountId) return findAccount();
  kit::Value body = gateway::body(service::kQueryFlow);
  body.set("accountId", *accountId);
  body.set("type", type);
  body.set("beginTime", ExchangeHandle::timeBeforeMonth());
  body.set("endTime", ExchangeHandle::nowMilliseconds());
  body.set("pageSize", pageSize);
  body.set("pageNum", offset);
  const uint64_t generation = generation_;
  sendRequest(
      body,
      [this, generation](const GatewayReply& reply) {
        if (reply && gateway::succeeded(reply)) return pageAnswered(generation, *reply);
        // A refusal is put into words only while its filter is still the chosen one; a failure
        // without a reply goes to pageFailed with no message.
        if (reply && generation == generation_) CommonTool::showWeakTips(gateway::responseMsg(reply), view().get());
        pageFailed(generation);
      },
      [this, generation] { pageFailed(generation); });
}

// Opened before any account query (no account id in the session): the
// member's accounts are asked for, and the statement of the available funds
// follows; a member without accounts is told so, not left with an empty list.
void AccountDetailViewController::findAccount() {
  // No pull may ask for a page while there is no account; the footer comes back only once an id
  // has been found.
  footer_->hidden = true;
  sendRequest(gateway::memberBody(service::kQueryAccount), [this](const GatewayReply& reply) {
    if (!reply || !gateway::succeeded(reply)) return CommonTool::showWeakTips(gateway::responseMsg(reply), view().get());
    // The answer is stored in the session first, and the id on the next line is read back from
    // there.
    QvoPaySDK::defaultService().accountsAnswered(*reply);
    accountId = state().availableAccountId;
    if (!accountId) return CommonTool::showWeakTips(kNoAccountText, view().get());
    detailStr = "可用余额明细";
    if (auto title = dynamic_cast<Button*>(naviView->viewWithTag(kTitleButtonTag).get())) title->setTitle(detailStr);
    footer_->hidden = false;
    downLoadDetailInfo();
  });
}

void AccountDetailViewController::pageAnswered(uint64_t generation, const kit::Value& reply) {
  if (generation != generation_) return;  // an answer for an earlier filter
  const kit::Value& flows = reply["flows"];
  if (flows.isArray())
    for (const auto& entry : flows.items()) dataArray.push_back(kit::records::assign<FlowsModel>(entry));
  // The refresh is ended before the table reloads, and automatic loading, which pageFailed
  // switches off, is on again after a page that arrived.
  footer_->endRefreshing();
  footer_->automaticallyRefresh = true;
  tableView->reloadData();
  // From page 2 on, fewer lines than the pages asked for could hold means the end. Four lines on
  // page 1 leave the footer visible; if page 2 brings none, 4 < 20 hides it. With exactly 20 lines
  // after page 2 it stays, and an empty page 3 hides it since 20 < 30.
  footer_->hidden = offset >= 2 && static_cast<long>(dataArray.size()) < offset * pageSize;
}

void AccountDetailViewController::pageFailed(uint64_t generation) {
  // By now offset counts the pages of the new filter, so a failure from the old one must not touch
  // it.
  if (generation != generation_) return;
  // The page did not arrive: the next pull asks for it again, and only a
  // deliberate pull (not merely resting at the end) asks.
  if (offset > 1) --offset;
  footer_->automaticallyRefresh = false;
  footer_->endRefreshing();
}

void AccountDetailViewController::titleClick() { setPanelOpen(!panelOpen_); }

// Dim layer, arrow and title change at once, while the panel slides for kPanelSlide seconds. The
// animation captures the panel and plain values, not the screen.
void AccountDetailViewController::setPanelOpen(bool open) {
  panelOpen_ = open;
  const double H = screenHeight();
  if (auto arrow = dynamic_cast<ImageView*>(naviView->viewWithTag(kArrowTag).get()))
    arrow->image = CommonTool::getImageBundlePathWithFileName(open ? "icon_arrowup" : "icon_arrowdown");
  if (auto title = dynamic_cast<Button*>(naviView->viewWithTag(kTitleButtonTag).get())) title->setSelected(open);
  if (auto dim = view()->viewWithTag(kDimTag)) dim->hidden = !open;
  auto panel = view()->viewWithTag(kPanelTag);
  View::animateWithDuration(kPanelSlide, [panel, open, H] {
    if (panel) panel->setFrame(Rect(0, open ? kNaviHeight : -H, panel->frame().width(), H - kNaviHeight));
  });
}

// Starts the statement afresh for another filter. A tap on the row already chosen does nothing, so
// the panel stays open.
void AccountDetailViewController::choseInOrOutDetail(Button* row) {
  if (!row || row->tag == selectedBtn) return;
  selectedBtn = row->tag;
  if (auto check = view()->viewWithTag(kCheckTag)) {
    Rect f = check->frame();
    // Rows are 51 units apart: for row 2 the tick moves to 12 + 2 * 51 = 114 units.
    check->setFrame(Rect(f.x(), k() * 12 + k() * 51 * selectedBtn, f.width(), f.height()));
  }
  type = selectedBtn;
  offset = 1;
  // Has to move before the new request is sent, as downLoadDetailInfo captures it; answers still
  // under way then no longer match and are dropped.
  ++generation_;
  dataArray.clear();
  tableView->reloadData();
  footer_->hidden = false;
  // An old request that is dropped returns before it would end the refresh, so the footer is
  // released here.
  footer_->endRefreshing();
  tableView->setFrame(Rect(0, kNaviHeight, screenWidth(), screenHeight() - kNaviHeight));
  downLoadDetailInfo();
  setPanelOpen(false);
}

long AccountDetailViewController::numberOfRowsInSection(TableView*, long) {
  return static_cast<long>(dataArray.size());
}

std::shared_ptr<TableViewCell> AccountDetailViewController::cellForRowAtIndexPath(TableView* table,
                                                                                  const IndexPath& indexPath) {
  auto cell = BalanceDetailTableViewCell::cellWithTable(table);
  // An index outside the list leaves the cell's text as it is instead of reading past the end of
  // dataArray.
  if (indexPath.row >= 0 && indexPath.row < static_cast<int>(dataArray.size()))
    cell->getTableViewCellTextWithModel(dataArray[indexPath.row]);
  return cell;
}

std::optional<double> AccountDetailViewController::heightForRowAtIndexPath(TableView*, const IndexPath&) {
  return k() * 80;
}

}  // namespace wallet
