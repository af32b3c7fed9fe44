/*
 * Lays out a fixed page from top to bottom when the view loads: tip strip, panel with two amounts,
 * note, agreement row, main button. Each later block takes its y from the frame of the one above,
 * so changing one height moves all that follows. The only navigation is the main button's, which
 * pushes a newly made cashier onto the stack this page is on.
 */
#include "wallet/pay/DonateDepositViewController.h"

#include "kit/ui/Button.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/TextMeasurer.h"
#include "wallet/core/CommonTool.h"
#include "wallet/core/QVFont.h"
#include "wallet/core/WalletViews.h"
#include "wallet/pay/ChoosePayModeViewController.h"

namespace wallet {

using namespace kit::ui;

namespace {
// Pass the size the text is drawn at: the result sets frame widths and x offsets, so a mismatch
// clips the text or shifts what follows it.
double depositTextWidth(const std::string& text, double size) {
  return TextMeasurer::current().widthOfText(text, QVFont::systemFontOfSize(size));
}
}  // namespace

void DonateDepositViewController::viewDidLoad() {
  titleStr = "提交保证金";
  leftButtonStatus = 2;
  BaseViewController::viewDidLoad();
  const double W = screenWidth();
  topTipsView = make<View>(Rect(0, kNaviHeight, W, k() * 23));
  topTipsView->backgroundColor = CommonTool::colorWithHexString("0xf9b680");
  topTipsView->addSubview(views::label(Rect(10, 0, W - 20, k() * 23), "出价前请先提交保证金", 13, "0xffffff"));
  view()->addSubview(topTipsView);

  // With k() = 1 the panel starts 26 below kNaviHeight (23 + 3) and ends at 116; the note then
  // spans 121 to 161, the agreement row 171 to 186 and the button 201 to 245.
  auto panel = make<View>(Rect(0, topTipsView->frame().maxY() + 3, W, k() * 90));
  panel->backgroundColor = Color::whiteColor();
  view()->addSubview(panel);
  const double half = k() * 45;
  // Measured from the longer caption and used for both rows, so the two amounts start at the same
  // x.
  const double dw = depositTextWidth("参拍保证金", 15);
  panel->addSubview(views::label(Rect(10, 0, dw, half), "参拍保证金", 15));
  // The width gives back the x offset and 10 more, which leaves a margin of 10 at the right edge.
  auto deposit = views::label(Rect(10 + dw + k() * 25, 0, W - dw - k() * 25 - 20, half), "￥9000.00", 30);
  deposit->font = Font::boldSystemFontOfSize(30);
  deposit->textColor = CommonTool::styleColor();
  panel->addSubview(deposit);
  panel->addSubview(views::label(Rect(10, half, dw, half), "账户余额", 15, "0x6b6b6b"));
  panel->addSubview(views::label(Rect(10 + dw + k() * 25, half, W / 2, half), "￥8000.00", 15, "0x6b6b6b"));

  const std::string note = "充值成功后将从您的账户冻结保证金，竞拍不成功将立即全额解冻";
  auto noteLabel = views::label(Rect(10, panel->frame().maxY() + 5, W - 20, 40), note, 14, "0x999999");
  noteLabel->numberOfLines = 0;
  view()->addSubview(noteLabel);

  const double y = noteLabel->frame().maxY() + 10, tick = k() * 15;
  checkImageView = views::picture(Rect(10, y, tick, tick), "icon_OK");
  view()->addSubview(checkImageView);
  const double aw = depositTextWidth("竞拍需同意", 14);
  view()->addSubview(views::label(Rect(checkImageView->frame().maxX() + 5, y, aw, tick), "竞拍需同意", 14, "0x6b6b6b"));
  auto link = make<Button>(Rect(checkImageView->frame().maxX() + 5 + aw, y, depositTextWidth("《竞拍与保证金协议》", 14), tick));
  link->setTitle("《竞拍与保证金协议》");
  link->setTitleColor(CommonTool::colorWithHexString("0x2d92e0"));
  link->titleLabel()->font = QVFont::systemFontOfSize(14);
  link->addTarget(this, &DonateDepositViewController::protocolButtonClick, ControlEvent::TouchUpInside);
  view()->addSubview(link);

  auto sure = views::mainButton(Rect(k() * 25, checkImageView->frame().maxY() + 15, W - k() * 50, k() * 44),
                                "同意并提交保证金", k() * 23);
  views::setMainButtonEnabled(*sure, true);
  sure->addTarget(this, &DonateDepositViewController::sureButtonClick, ControlEvent::TouchUpInside);
  view()->addSubview(sure);
}

// Without a navigation controller the tap does nothing.
void DonateDepositViewController::sureButtonClick() {
  // Its own stack, not the wallet's: no mode word, so the cashier asks for nothing.
  if (auto* nav = navigationController()) nav->pushViewController(std::make_shared<ChoosePayModeViewController>(), true);
}

}  // namespace wallet
