/*
 * Runs the amount step of a withdrawal. Loading the screen sends the card query, and only a
 * successful answer builds the two panels, so their pointers are null until then. Edits, the 全部提现
 * button and a newly chosen card all end in updateNextButton, which asks for a shown card and a
 * non-empty field. The amount itself is judged in nextButtonClick, in whole cents, and goes to the
 * confirmation as text. bankId is the card in force, while queryCardsArray keeps just the first
 * card of the answer.
 */
#include "kit/foundation/Dispatch.h"
#include "kit/foundation/Records.h"
#include "kit/ui/Text.h"
#include "kit/ui/TextMeasurer.h"
#include "wallet/core/CommonTool.h"
#include "wallet/core/GatewayServices.h"
#include "wallet/core/QVFont.h"
#include "wallet/core/QvoPaySingleton.h"
#include "wallet/core/WalletViews.h"
#include "wallet/pay/PaySupport.h"
#include "wallet/pay/WithdrawalScreens.h"

namespace wallet {

using namespace kit::ui;

namespace {

QvoPaySingleton& withdrawState() { return QvoPaySingleton::sharedQvoPaySingleton(); }

// After the panel is built, the field takes the keyboard this much later.
constexpr std::chrono::milliseconds kFocusDelay{500};

// The size must match the label being measured, since the next item in the row is placed from this
// width.
double withdrawTextWidth(const std::string& text, double size) {
  return TextMeasurer::current().widthOfText(text, QVFont::systemFontOfSize(size));
}

}  // namespace

// The length test comes first because size() - 4 would wrap round for a shorter number and substr
// would throw. "6222021234567890123" gives "尾号0123", "123" gives "尾号123", and an empty number
// gives the prefix alone.
std::string cardTail(const std::string& cardNum) {
  return "尾号" + (cardNum.size() <= 4 ? cardNum : cardNum.substr(cardNum.size() - 4));
}

kit::Value withdrawCardsBody() {
  kit::Value body = gateway::memberBody(service::kQueryCards);
  body.set("toolCode", "withdraw2card");
  return body;
}

void WithDrawViewController::viewDidLoad() {
  titleStr = "提现";
  leftButtonStatus = 2;
  BaseViewController::viewDidLoad();
  queryCardsArray.clear();
  bankCode.clear();
  initData();
  // No particular field is named here, and the handler ignores its argument and rereads this
  // screen's own field, so a change elsewhere merely repeats the check.
  textObserver_ = kit::NotificationCenter::defaultCenter().observe(
      TextField::kTextDidChangeNotification, [this](const kit::Notification& n) { textFieldTextDidChange(n); });
}

void WithDrawViewController::viewWillDisappear(bool animated) {
  BaseViewController::viewWillDisappear(animated);
  view()->endEditing(true);
}

void WithDrawViewController::touchesBegan(const Touch&) { view()->endEditing(true); }

bool WithDrawViewController::textFieldShouldReturn(TextField* field) {
  field->resignFirstResponder();
  return true;
}

// Judges the whole text as it would stand after the edit, not the replacement alone, so a paste or
// an insertion in the middle meets the same rule as a typed character. The range counts UTF-16
// units, hence replaceUtf16 instead of a plain byte replace.
bool WithDrawViewController::shouldChangeCharactersInRange(TextField* field, TextRange range,
                                                           const std::string& replacement) {
  return pay::acceptsTyping(replaceUtf16(field->text(), range, replacement));
}

void WithDrawViewController::textFieldTextDidChange(const kit::Notification&) { updateNextButton(); }

// The callback holds a bare this, relying on replies reaching a screen only while it lives.
void WithDrawViewController::initData() {
  sendRequest(&QueryCards_DAL::QueryCards, QvoPayBaseRequest::signedRequest(withdrawCardsBody()),
              [this](const GatewayReply& reply) { cardsArrived(reply); });
}

void WithDrawViewController::cardsArrived(const GatewayReply& reply) {
  // A failed query builds nothing, so the screen keeps its bare background and a later initData
  // has to fill it.
  if (!gateway::succeeded(reply)) return;
  queryCardsArray.clear();
  const auto model = kit::records::assign<QueryCardsModel>(*reply);
  // An empty list is still a success: the panels are built, with the top one offering to add a
  // card.
  if (model.cards.isArray() && model.cards.size() > 0) {
    queryCardsArray.push_back(kit::records::assign<CardsModel>(model.cards[0]));
    bankId = queryCardsArray.front().bankId;
  }
  // The order matters: initMidView takes its position from the bottom edge of topViewButton.
  initTopView();
  initMidView();
}

void WithDrawViewController::initTopView() {
  const double W = screenWidth(), h = k() * 67;
  topViewButton = make<Button>(Rect(0, 79, W, h));
  topViewButton->backgroundColor = Color::whiteColor();
  topViewButton->addTarget(this, &WithDrawViewController::topViewButtonClick, ControlEvent::TouchUpInside);
  view()->addSubview(topViewButton);
  const bool hasCard = !queryCardsArray.empty();
  topViewButton->addSubview(
      views::label(Rect(10, (h - k() * 18) / 2, 120, k() * 18), hasCard ? "到账银行卡" : "添加新银行卡", 15));
  // Dropped first so that, without a card, updateNextButton cannot read the labels of an earlier
  // panel and take a card as shown.
  bankImageView.reset();
  bankNameLabel.reset();
  bankNumLabel.reset();
  if (hasCard) {
    const CardsModel& card = queryCardsArray.front();
    bankCode = card.bankCode;
    const double logo = k() * 40;
    bankImageView = views::picture(Rect(k() * 168, (h - logo) / 2, logo, logo), card.bankCode);
    topViewButton->addSubview(bankImageView);
    // Logo and texts share one vertical span: the name starts at the logo's top and the number
    // ends at its bottom. The texts begin at 168 + 40 + 18 = 226 scaled units.
    const double x = bankImageView->frame().maxX() + k() * 18;
    bankNameLabel = views::label(Rect(x, bankImageView->frame().y(), W - x - 20, k() * 17), card.bankName, 15);
    topViewButton->addSubview(bankNameLabel);
    bankNumLabel = views::label(Rect(x, bankImageView->frame().maxY() - k() * 17, W - x - 20, k() * 17),
                                cardTail(card.cardNum), 15, "0x6b6b6b");
    topViewButton->addSubview(bankNumLabel);
  }
  const double arrow = k() * 25;
  // Subtracting half the arrow puts its centre, not its edge, 25 points from the right side.
  topViewButton->addSubview(views::picture(Rect(W - 25 - arrow / 2, (h - arrow) / 2, arrow, arrow), "btn_more"));
}

void WithDrawViewController::initMidView() {
  const double W = screenWidth();
  // The height is two rows, 60 scaled units for the amount and 40 for the balance, so a change to
  // either row must change this too.
  midView = make<View>(Rect(0, topViewButton->frame().maxY() + 10, W, k() * 100));
  midView->backgroundColor = Color::whiteColor();
  view()->addSubview(midView);
  const double cw = withdrawTextWidth("提现金额", 15), rowH = k() * 60;
  midView->addSubview(views::label(Rect(10, 0, cw, rowH), "提现金额", 15));
  midView->addSubview(views::line(Rect(10 + cw + 15, (rowH - 10) / 2, 0.7, 10)));
  // 30.7 is the 15 point gap, the 0.7 line and another 15 point gap. With a caption 60 wide the
  // sign starts at 100.7.
  auto yuan = views::label(Rect(10 + cw + 30.7, 0, 15, rowH), "￥", 15);
  midView->addSubview(yuan);
  priceTextField = views::field(Rect(yuan->frame().maxX(), 0, W - yuan->frame().maxX(), rowH), "输入提现金额",
                                kPriceFieldTag, KeyboardType::DecimalPad);
  priceTextField->delegate = this;
  midView->addSubview(priceTextField);
  midView->addSubview(views::line(Rect(0, rowH, W, 1)));
  const std::string balanceText = "可用余额￥" + pay::twoDecimals(amountBalance) + "，";
  const double bw = withdrawTextWidth(balanceText, 14);
  midView->addSubview(views::label(Rect(10, rowH + 1, bw, k() * 40), balanceText, 14, "0x6b6b6b"));
  auto all = make<Button>(Rect(10 + bw, rowH + 1, withdrawTextWidth("全部提现", 14), k() * 40));
  all->setTitle("全部提现");
  all->setTitleColor(CommonTool::colorWithHexString("0x136baf"));
  all->titleLabel()->font = QVFont::systemFontOfSize(14);
  all->addTarget(this, &WithDrawViewController::allWithDrawButtonClick, ControlEvent::TouchUpInside);
  midView->addSubview(all);

  tipsLabel = views::label(Rect(10, midView->frame().maxY() + 3, W - 20, k() * 17), "预计2个工作日内到账", 13, "0x999999");
  view()->addSubview(tipsLabel);
  nextButton = views::mainButton(Rect(k() * 25, midView->frame().maxY() + 32, W - k() * 50, k() * 45), "下一步", k() * 23);
  nextButton->addTarget(this, &WithDrawViewController::nextButtonClick, ControlEvent::TouchUpInside);
  view()->addSubview(nextButton);
  // With no card the amount cannot be used yet, so the keyboard stays down.
  if (queryCardsArray.empty()) return;
  // The screen may be popped within the delay, so the task holds it weakly and does nothing once
  // it is gone. It also reads priceTextField when it runs, so after a reload it focuses the field
  // then in place.
  std::weak_ptr<ViewController> weak = sharedController();
  kit::mainQueue().asyncAfter(kFocusDelay, [weak] {
    if (auto self = std::dynamic_pointer_cast<WithDrawViewController>(weak.lock()))
      if (self->priceTextField) self->priceTextField->becomeFirstResponder();
  });
}

void WithDrawViewController::updateNextButton() {
  // Null before the first card answer and between a reload and its answer. initMidView sets
  // priceTextField before nextButton, so this one test covers both.
  if (!nextButton) return;
  const bool cardShown = bankNameLabel && bankNumLabel && !bankNameLabel->text().empty() && !bankNumLabel->text().empty();
  // Only emptiness counts here: "0" enables the button and is turned down when tapped.
  views::setMainButtonEnabled(*nextButton, cardShown && !CommonTool::isEmptyOrNull(priceTextField->text()));
}

void WithDrawViewController::topViewButtonClick() {
  withdrawState().bindCardComesFromVC = sharedController();
  if (!queryCardsArray.empty()) {
    auto choose = std::make_shared<ChooseBankCardViewController>();
    choose->delegate = static_cast<ChooseBankCardViewControllerDelegate*>(this);
    // bankId comes first because a card picked earlier is recorded there and not in
    // queryCardsArray, whose front would tick the wrong row.
    choose->bankId = bankId ? bankId : queryCardsArray.front().bankId;
    WalletScreens::push(choose);
    return;
  }
  auto bind = WalletScreens::make(WalletScreen::BindCard, {.comFrom = "WithDraw"});
  if (!bind) return;
  withdrawState().bindCard = bind;
  WalletScreens::push(bind);
}

void WithDrawViewController::allWithDrawButtonClick() {
  priceTextField->setText(pay::twoDecimals(amountBalance));
  view()->endEditing(true);
  // Called directly, so the button's state does not depend on setText announcing the change.
  updateNextButton();
}

void WithDrawViewController::nextButtonClick() {
  view()->endEditing(true);
  const std::string text = priceTextField->text();
  // Format is checked before the conversion to cents, so malformed text gets its own message and
  // not the one for zero.
  if (!pay::validAmount(text)) return CommonTool::showWeakTips("输入金额格式错误", view().get());
  const int64_t wanted = pay::centsOrZero(kit::Value(text));
  if (wanted == 0) return CommonTool::showWeakTips("提现金额不能为零", view().get());
  // Comparing whole cents avoids rounding trouble, and the limit is inclusive: with a balance of
  // 1234.56, 123456 passes and 123457 is refused.
  if (wanted > pay::centsOrZero(amountBalance)) return CommonTool::showWeakTips("提现金额超限", view().get());
  const std::string trimmed = pay::trimLeadingZeros(text);
  // The field gets the trimmed text and the confirmation the completed one: "50" stays "50" here
  // and travels as "50.00". A refused amount returns earlier and stays as typed.
  priceTextField->setText(trimmed);
  auto confirm = std::make_shared<BalanceWithDrawViewController>();
  confirm->amount = pay::normalisedAmount(trimmed);
  confirm->cardId = bankId ? std::to_string(*bankId) : std::string();
  confirm->bankName = bankNameLabel ? bankNameLabel->text() : "";
  confirm->bankNum = bankNumLabel ? bankNumLabel->text() : "";
  WalletScreens::push(confirm);
}

// lastNum goes on screen as it comes, so the caller passes the finished text, such as "尾号4321".
// The typed amount is left alone.
void WithDrawViewController::sendBankName(const std::string& bankName, const std::string& lastNum,
                                          const Number& newBankId, const std::string& newBankCode) {
  if (bankNameLabel) bankNameLabel->setText(bankName);
  if (bankNumLabel) bankNumLabel->setText(lastNum);
  bankId = newBankId;
  bankCode = newBankCode;
  if (bankImageView) bankImageView->image = CommonTool::getImageBundlePathWithFileName(newBankCode);
  updateNextButton();
}

// Takes the old panels down before asking again, because cardsArrived adds new ones without
// removing any. Clearing nextButton also makes text changes harmless until the answer comes.
void WithDrawViewController::reloadWithDrawVCData() {
  // The typed amount goes; the first card of the new list becomes the target.
  if (topViewButton) topViewButton->removeFromSuperview();
  if (midView) midView->removeFromSuperview();
  if (nextButton) nextButton->removeFromSuperview();
  if (tipsLabel) tipsLabel->removeFromSuperview();
  topViewButton.reset();
  midView.reset();
  nextButton.reset();
  tipsLabel.reset();
  initData();
}

void WithDrawViewController::baseBackButtonClick() { pay::backFromMoneyScreen(*this); }

}  // namespace wallet
