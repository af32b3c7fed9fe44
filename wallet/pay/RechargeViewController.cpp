/*
 * Builds the one-row amount entry of a recharge and hands a checked amount to the cashier. Each
 * edit is judged before it reaches the field, each change of text then updates the button, and a
 * tap runs the stricter checks before the cashier is pushed. The rules for amounts and for going
 * back are those of PaySupport.
 */
#include "wallet/pay/RechargeViewController.h"

#include "kit/ui/Text.h"
#include "kit/ui/TextMeasurer.h"
#include "wallet/core/CommonTool.h"
#include "wallet/core/QVFont.h"
#include "wallet/core/WalletScreens.h"
#include "wallet/core/WalletViews.h"
#include "wallet/pay/ChoosePayModeViewController.h"
#include "wallet/pay/PaySupport.h"

namespace wallet {

using namespace kit::ui;

void RechargeViewController::viewDidLoad() {
  titleStr = "充值";
  leftButtonStatus = 2;
  BaseViewController::viewDidLoad();
  const double W = screenWidth();
  auto row = make<View>(Rect(0, 79, W, k() * 50));
  row->backgroundColor = Color::whiteColor();
  view()->addSubview(row);
  // The caption is measured so that the rest of the row can follow it: a gap of 15, the 0.7 wide
  // line and another 15 put the currency sign at 10 + cw + 30.7.
  const double cw = TextMeasurer::current().widthOfText("金额", QVFont::systemFontOfSize(15));
  row->addSubview(views::label(Rect(10, 0, cw, k() * 50), "金额", 15));
  row->addSubview(views::line(Rect(10 + cw + 15, (k() * 50 - 10) / 2, 0.7, 10)));
  auto yuan = views::label(Rect(10 + cw + 30.7, 0, 15, k() * 50), "￥", 15);
  yuan->textAlignment = TextAlignment::Center;
  row->addSubview(yuan);
  const double x = yuan->frame().maxX();
  priceTextField = views::field(Rect(x, 0, W - x - 10, k() * 50), "建议充值100元以上金额", kPriceFieldTag,
                                KeyboardType::DecimalPad);
  priceTextField->delegate = this;
  row->addSubview(priceTextField);
  priceTextField->becomeFirstResponder();

  nextButton = views::mainButton(Rect(k() * 25, row->frame().maxY() + 15, W - k() * 50, k() * 45), "下一步", k() * 23);
  nextButton->addTarget(this, &RechargeViewController::nextButtonClick, ControlEvent::TouchUpInside);
  view()->addSubview(nextButton);
  // Registered last, because the handler uses nextButton and priceTextField. It captures this, so
  // the registration must not outlive the screen; its token is kept in a member.
  textObserver_ = kit::NotificationCenter::defaultCenter().observe(
      TextField::kTextDidChangeNotification, [this](const kit::Notification& n) { textFieldTextDidChange(n); });
}

void RechargeViewController::viewWillDisappear(bool animated) {
  BaseViewController::viewWillDisappear(animated);
  view()->endEditing(true);
}

void RechargeViewController::touchesBegan(const Touch&) { view()->endEditing(true); }

bool RechargeViewController::textFieldShouldReturn(TextField* field) {
  field->resignFirstResponder();
  return true;
}

// Judges the text as it would read after the edit, not the typed piece, so pastes and deletions
// obey the same rule. Deleting the 1 of "1.5" is refused, since ".5" is no valid amount.
bool RechargeViewController::shouldChangeCharactersInRange(TextField* field, TextRange range,
                                                           const std::string& replacement) {
  return pay::acceptsTyping(replaceUtf16(field->text(), range, replacement));
}

// Reads the field itself and ignores the notification's content. Any non-empty text enables the
// button, even "0"; the tap sorts that out.
void RechargeViewController::textFieldTextDidChange(const kit::Notification&) {
  views::setMainButtonEnabled(*nextButton, !CommonTool::isEmptyOrNull(priceTextField->text()));
}

void RechargeViewController::nextButtonClick() {
  const std::string text = priceTextField->text();
  // The format is checked before the zero test because centsOrZero also gives 0 for malformed
  // text, which would then get the wrong message. "0.00" passes here and is refused by the next
  // line.
  if (!pay::validAmount(text)) return CommonTool::showWeakTips("输入金额格式错误", view().get());
  if (pay::centsOrZero(kit::Value(text)) == 0) return CommonTool::showWeakTips("充值金额不能为零", view().get());
  const std::string trimmed = pay::trimLeadingZeros(text);
  // The field shows the trimmed text while the cashier gets the normalised one: "007" leaves "7"
  // in the field and sends "7.00".
  priceTextField->setText(trimmed);
  auto cashier = std::make_shared<ChoosePayModeViewController>();
  cashier->comFrom = "Recharge";
  cashier->amount = pay::normalisedAmount(trimmed);
  WalletScreens::push(cashier);
}

void RechargeViewController::baseBackButtonClick() { pay::backFromMoneyScreen(*this); }

}  // namespace wallet
