/*
 * Lays out the closing pages of a payment, recharge or withdrawal, one for success and one for
 * failure. The opener sets the mode and texts before the view loads, because viewDidLoad picks the
 * title and builds the content from them once. Layout runs top to bottom, with each piece placed
 * from the frame of the one above, so the order of the steps matters. The button at the bottom
 * leaves the flow, to the balance page or to the host screen.
 */
#include "wallet/pay/ResultPages.h"

#include <algorithm>

#include "kit/ui/Button.h"
#include "kit/ui/TextMeasurer.h"
#include "wallet/core/CommonTool.h"
#include "wallet/core/QVFont.h"
#include "wallet/core/QvoPaySingleton.h"
#include "wallet/core/WalletScreens.h"
#include "wallet/core/WalletViews.h"
#include "wallet/pay/PaySupport.h"

namespace wallet {

using namespace kit::ui;

namespace {

// The host is read from the singleton at the moment of the tap, not when the page is built.
void leaveWallet() { WalletScreens::popTo(QvoPaySingleton::sharedQvoPaySingleton().comeFromVC); }

double widthOf(const std::string& text, const Font& font) { return TextMeasurer::current().widthOfText(text, font); }

// A withdrawal's stages: submitted and in progress reached, done still grey.
struct Stage {
  const char* icon;
  const char* text;
  const char* color;
  // Whether a line leads down to the next stage; the last stage has none.
  bool connector;
};
// Drawn from top to bottom in this order. The states are fixed: the page shows a withdrawal just
// submitted and asks nobody how far it has got.
constexpr Stage kStages[] = {
    {"icon_submit", "提现申请已提交，等待银行处理", "0x2998e6", true},
    {"icon_clock_blue", "正在处理中", "0x2998e6", true},
    {"icon_success", "提现成功", "0xbdbdbd", false},
};

}  // namespace

// ---- Success page

void PayResultViewController::viewDidLoad() {
  // A mode other than these three sets no title here and later gets a panel without a content
  // block.
  if (payResultMode == "PayWithRecharge") titleStr = "充值详情";
  if (payResultMode == "PayWithDraw") titleStr = "提现详情";
  if (payResultMode == "PayWithPay") titleStr = "支付详情";
  // The same setting as on the failure page, whose bar shows no way back; the button below is the
  // way out.
  leftButtonStatus = 0;
  BaseViewController::viewDidLoad();
  initPayResultView();
}

void PayResultViewController::initPayResultView() {
  const double W = screenWidth();
  // The panel starts with no height, but its width must be right already, since the blocks read it
  // to place their contents.
  panel = make<View>(Rect(10, kNaviHeight, W - 20, 0));
  panel->backgroundColor = Color::whiteColor();
  view()->addSubview(panel);
  double bottom = 0;
  // The withdrawal block ends right at its last text line and needs this margin; the other blocks
  // end with a tall row that brings its own space.
  if (payResultMode == "PayWithDraw") bottom = withdrawBlock() + k() * 17;
  else if (payResultMode == "PayWithPay") bottom = successBlock("paySuccess", "支付成功", "支付金额");
  else if (payResultMode == "PayWithRecharge") bottom = successBlock("icon_pig", "充值成功", "充值金额");
  const double pw = panel->frame().width();
  // Height follows width at 15 to 375, so the picture keeps its proportions: a panel 355 wide gets
  // an edge 14.2 high.
  const double edge = pw * 15 / 375;
  panel->addSubview(views::picture(Rect(0, bottom, pw, edge), "pic_02_line"));
  // The height is known only now. It must be set before the button is made, because the button is
  // placed from the panel's bottom.
  panel->setFrame(Rect(10, kNaviHeight, pw, bottom + edge));

  auto done = views::mainButton(Rect(k() * 25, panel->frame().maxY() + 15, W - k() * 50, k() * 45), "完成", k() * 23);
  // Nothing has to be filled in on this page, so the button is usable from the start.
  views::setMainButtonEnabled(*done, true);
  done->addTarget(this, &PayResultViewController::sureButtonClick, ControlEvent::TouchUpInside);
  view()->addSubview(done);
}

// Draws the dividing picture at y and returns the y just below it, where the next content starts.
double PayResultViewController::separator(double y) {
  const double pw = panel->frame().width();
  panel->addSubview(views::picture(Rect(0, y, pw, pw * 15 / 375), "pic_01_line"));
  return y + pw * 15 / 375;
}

// Shared by payment and recharge. Returns the bottom of the amount row, from which the caller
// sizes the panel; the row is kept in payView for a payment, otherwise in rechargeView.
double PayResultViewController::successBlock(const std::string& image, const std::string& heading,
                                             const std::string& caption) {
  const double pw = panel->frame().width();
  auto icon = views::picture(Rect((pw - k() * 135) / 2, k() * 35, k() * 135, k() * 90), image);
  panel->addSubview(icon);
  auto title = views::label(Rect(0, icon->frame().maxY() + k() * 10, pw, k() * 18), heading, 16);
  title->textAlignment = TextAlignment::Center;
  panel->addSubview(title);
  const double top = separator(title->frame().maxY() + k() * 27);
  auto row = make<View>(Rect(0, top, pw, k() * 75));
  panel->addSubview(row);
  const std::string money = "￥" + pay::twoDecimals(kit::Value(amount));
  const double cw = widthOf(caption, QVFont::systemFontOfSize(15));
  // Measured in the bold font the amount is shown in, with 10 to spare so that it is not cut off.
  const double mw = widthOf(money, Font::boldSystemFontOfSize(15)) + 10;
  // Centres caption, gap and amount as one group. With k() at 1, a panel of 355, a caption of 60
  // and an amount of 80 give (355 - 60 - 20 - 80) / 2 = 97.5 on either side.
  const double x = (pw - cw - k() * 20 - mw) / 2;
  row->addSubview(views::label(Rect(x, 0, cw, k() * 75), caption, 15, "0x6b6b6b"));
  auto value = views::label(Rect(x + cw + k() * 20, 0, mw, k() * 75), money, 15);
  value->font = Font::boldSystemFontOfSize(15);
  value->textColor = CommonTool::styleColor();
  row->addSubview(value);
  (payResultMode == "PayWithPay" ? payView : rechargeView) = row;
  return row->frame().maxY();
}

// Draws the stages, a separator, then the card and amount lines, and returns the bottom of the
// last line without a margin.
double PayResultViewController::withdrawBlock() {
  const double pw = panel->frame().width();
  double y = k() * 18, lastIcon = 0;
  for (const Stage& s : kStages) {
    const double size = k() * 26;
    panel->addSubview(views::picture(Rect(28, y, size, size), s.icon));
    auto text = views::label(Rect(28 + size + k() * 13, y, pw - 28 - size - k() * 13, size), s.text, 15, s.color);
    panel->addSubview(text);
    auto connector = views::line(Rect(28 + size / 2 - k(), y + size + k() * 2, k() * 2, k() * 36), "0x2998e6");
    connector->hidden = !s.connector;
    panel->addSubview(connector);
    // Kept apart from y, which moves on to a next stage even after the last one; the separator has
    // to follow the last icon instead.
    lastIcon = y + size;
    y += size + k() * 40;
  }
  const double top = separator(lastIcon + k() * 18);
  const std::string cardCaption = "储  蓄  卡";
  // Both captions take the wider of the two widths, so the card and the amount start at the same
  // x.
  const double cw = std::max(widthOf(cardCaption, QVFont::systemFontOfSize(15)),
                             widthOf("提现金额", QVFont::systemFontOfSize(15)));
  auto card = views::label(Rect(30, top + k() * 13, cw, 18), cardCaption, 15, "0x6b6b6b");
  panel->addSubview(card);
  auto cardText = views::label(Rect(card->frame().maxX() + k() * 20, card->frame().y(), pw - card->frame().maxX() - k() * 20, 18),
                               bankName + "（" + bankNum + "）", 15);
  panel->addSubview(cardText);
  // Placed from the card caption as the amount is from the card text. Those two share their y and
  // height, so caption and amount stay on one line; a change to one must be made to the other.
  withdrawPriceTipLabel = views::label(Rect(30, card->frame().maxY() + k() * 15, cw, 18), "提现金额", 15, "0x6b6b6b");
  panel->addSubview(withdrawPriceTipLabel);
  // The amount exactly as the withdrawal screen normalised it.
  auto value = views::label(Rect(cardText->frame().x(), cardText->frame().maxY() + k() * 15, cardText->frame().width(), 18),
                            "￥" + amount, 15);
  value->font = Font::boldSystemFontOfSize(15);
  value->textColor = CommonTool::styleColor();
  panel->addSubview(value);
  return withdrawPriceTipLabel->frame().maxY();
}

// endMoneyFlow itself goes to the host when no balance page lies between, so a recharge begun
// elsewhere ends properly too.
void PayResultViewController::sureButtonClick() {
  // A recharge or withdrawal begun on 我的余额 ends there, where its effect
  // shows; anything else ends on the host screen the flow started from.
  if (payResultMode == "PayWithRecharge" || payResultMode == "PayWithDraw") return pay::endMoneyFlow(*this);
  leaveWallet();
}

// ---- Failure page

void FailResultViewController::viewDidLoad() {
  if (comFrom == "PayFail") titleStr = "支付失败";
  if (comFrom == "RechargeFail") titleStr = "充值失败";
  if (comFrom == "WithDrawFail") titleStr = "提现失败";
  leftButtonStatus = 0;
  BaseViewController::viewDidLoad();
  initFailResultView();
}

void FailResultViewController::initFailResultView() {
  const double W = screenWidth();
  // Starts without height and gets it at the end, once the position of the button is known.
  auto block = make<View>(Rect(0, k() * 100 + kNaviHeight, W, 0));
  view()->addSubview(block);
  auto icon = views::picture(Rect((W - k() * 71) / 2, 0, k() * 71, k() * 84), "icon_cry");
  block->addSubview(icon);
  auto message = views::label(Rect(0, icon->frame().maxY() + k() * 30, W, 18), failMsg, 16, "0x333333");
  message->textAlignment = TextAlignment::Center;
  block->addSubview(message);
  auto code = views::label(Rect(0, message->frame().maxY() + k() * 21, W, 17), "错误状态码：" + failCode, 15, "0x999999");
  code->textAlignment = TextAlignment::Center;
  block->addSubview(code);
  auto back = views::mainButton(Rect(k() * 25, code->frame().maxY() + k() * 40, W - k() * 50, k() * 44), "返回", k() * 23);
  views::setMainButtonEnabled(*back, true);
  back->addTarget(this, &FailResultViewController::backButtonClick, ControlEvent::TouchUpInside);
  back->isBackControl = true;  // the page's only way back (its bar shows none)
  block->addSubview(back);
  // The button's frame is relative to the block, so its maxY is the block's full height.
  block->setFrame(Rect(0, k() * 100 + kNaviHeight, W, back->frame().maxY()));
}

// Goes to the host screen for all three kinds of failure; unlike the success page, it does not
// stop at the balance page after a recharge or withdrawal.
void FailResultViewController::backButtonClick() { leaveWallet(); }

}  // namespace wallet
