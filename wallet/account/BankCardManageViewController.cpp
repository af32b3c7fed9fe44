/*
 * Draws the member's cards from a QueryCards answer and starts the binding of a new one. The first
 * load and a later reload share requestCardMessageInfo, which on success clears the old rows and
 * then draws row by row. Each row resizes the scroll view and pushes the add button down, so the
 * layout is right after the last row without a separate pass. The add button hangs on the root
 * view, not in the scroll view, and is found by its tag.
 */
#include "wallet/account/BankCardManageViewController.h"

#include "kit/ui/Label.h"
#include "kit/ui/ProgressOverlay.h"
#include "wallet/account/CardBinding.h"
#include "wallet/core/CommonTool.h"
#include "wallet/core/ExchangeHandle.h"
#include "wallet/core/GatewayServices.h"
#include "wallet/core/QVFont.h"
#include "wallet/core/QvoPaySingleton.h"
#include "wallet/core/WalletScreens.h"
#include "wallet/core/WalletViews.h"

namespace wallet {

using namespace kit::ui;

void BankCardManageViewController::viewDidLoad() {
  titleStr = "我的银行卡";
  leftButtonStatus = 2;
  BaseViewController::viewDidLoad();
  view()->backgroundColor = Color::whiteColor();
  queryCardsArray.clear();
  requestCardMessageInfo();
}

// A card whose answer carries no supportWithdraw counts as one that takes no withdrawals.
std::string BankCardManageViewController::toolText(const CardsModel& card) {
  return card.supportWithdraw.value_or(false) ? "快捷／提现卡" : "快捷卡";
}

void BankCardManageViewController::requestCardMessageInfo() {
  sendRequest(
      &QueryCards_DAL::QueryCards, QvoPayBaseRequest::signedRequest(gateway::memberBody(service::kQueryCards)),
      [this](const GatewayReply& reply) {
        // This check comes before anything is cleared, so a refused reload leaves the rows already
        // on screen. The add entry is still ensured, so a card can be bound even when the list
        // could not be read.
        if (!gateway::succeeded(reply)) {
          CommonTool::showWeakTips(gateway::responseMsg(reply), view().get());
          return initAddButton();
        }
        queryCardsArray.clear();
        // On the first answer there is no scroll view yet and this call returns at once; on a
        // reload it empties the list and moves the add button back to the top.
        removeAllSubViewsInScroll();
        // Must come before the rows, which are added to scrollView and move the add button that
        // initScrollView makes sure of.
        if (!scrollView) initScrollView();
        const kit::Value& cards = (*reply)["cards"];
        long row = 0;
        // An answer without a cards array is drawn as an empty list: the old rows are gone and the
        // add button stays at the top.
        if (!cards.isArray()) return;
        for (const auto& entry : cards.items()) {
          queryCardsArray.push_back(kit::records::assign<CardsModel>(entry));
          initCardsListWithModel(queryCardsArray.back(), row++);
        }
      },
      [this] { initAddButton(); });
}

void BankCardManageViewController::reloadDataAndResetUI() { requestCardMessageInfo(); }

void BankCardManageViewController::initScrollView() {
  scrollView = make<ScrollView>(Rect(0, kNaviHeight, screenWidth(), screenHeight() - kNaviHeight));
  scrollView->alwaysBounceVertical = true;
  view()->addSubview(scrollView);
  // After a failed first request the button already exists and now lies under the new scroll view;
  // this call then brings it to the front instead of making another.
  initAddButton();
}

void BankCardManageViewController::initAddButton() {
  // One add entry, whatever drew it before: a second one is never stacked.
  if (view()->viewWithTag(kAddButtonTag)) {
    if (auto add = view()->viewWithTag(kAddButtonTag)) view()->bringSubviewToFront(add.get());
    return;
  }
  const double W = screenWidth(), kk = k(), h = kk * 50;
  auto add = make<Button>(Rect(0, kNaviHeight + kk * 10, W, h));
  add->tag = kAddButtonTag;
  add->backgroundColor = CommonTool::colorWithHexString("f4f4f4");
  add->addTarget(this, &BankCardManageViewController::addNewCard, ControlEvent::TouchUpInside);
  const double icon = kk * 17;
  add->addSubview(views::picture(Rect(kk * 12, (h - icon) / 2, icon, icon), "icon_add"));
  add->addSubview(views::label(Rect(kk * 12 + icon + 17, 0, kk * 150, h), "添加新银行卡", 15, "0x333333"));
  add->addSubview(views::picture(Rect(W - (kk * 12 + 15), (h - kk * 17) / 2, kk * 15, kk * 17), "btn_more"));
  view()->addSubview(add);
}

void BankCardManageViewController::removeAllSubViewsInScroll() {
  if (!scrollView) return;
  // The rows of the last answer go before the new ones are drawn.
  scrollView->removeAllSubviews();
  // Zero height, so that with no cards the scroll view covers nothing. The button goes back to the
  // same frame initAddButton gives it, and the rows to come stretch both again.
  scrollView->setFrame(Rect(0, kNaviHeight, screenWidth(), 0));
  scrollView->setContentSize(Size(screenWidth(), 0));
  imageView.reset();
  if (auto add = view()->viewWithTag(kAddButtonTag))
    add->setFrame(Rect(0, kNaviHeight + k() * 10, screenWidth(), k() * 50));
}

void BankCardManageViewController::initCardsListWithModel(const CardsModel& model, long row) {
  const double W = screenWidth(), kk = k(), cardH = kk * 130;
  // Three background pictures take turns: rows 0, 1 and 2 use imageType0 to imageType2, and row 3
  // starts again at imageType0. With k() at 1 a row is 130 high, so row 2 starts at 2 * 130 + 15 =
  // 275.
  imageView = views::picture(Rect(0, row * cardH + 15, W, cardH), "imageType" + std::to_string(row % 3));
  scrollView->addSubview(imageView);
  auto disc = make<View>(Rect(kk * 24, kk * 23, kk * 44, kk * 44));
  disc->backgroundColor = Color::whiteColor();
  disc->cornerRadius = kk * 22;
  disc->borderWidth = 1;
  disc->borderColor = Color::whiteColor();
  imageView->addSubview(disc);
  auto logo = views::picture(Rect(kk * 26, kk * 25, kk * 40, kk * 40), model.bankCode);
  imageView->addSubview(logo);
  const double textX = logo->frame().maxX() + 20;
  auto name = views::label(Rect(textX, kk * 25, kk * 80, kk * 30), model.bankName, 15, "ffffff");
  imageView->addSubview(name);
  auto kind = views::label(Rect(textX, name->frame().maxY(), kk * 60, kk * 25), cardKindText(model.categoryCode), 11,
                           "ffffff");
  imageView->addSubview(kind);
  // A number that hideNumber gives nothing for is shown as an empty label, never in full.
  auto number = views::label(Rect(textX, kind->frame().maxY(), W, 30),
                             ExchangeHandle::hideNumber(model.cardNum).value_or(""), 15, "ffffff");
  imageView->addSubview(number);
  auto tool = views::label(Rect(W - kk * 120, kk * 35, kk * 100, kk * 30), toolText(model), 12, "ffffff");
  tool->textAlignment = TextAlignment::Right;
  imageView->addSubview(tool);

  // The frame grows with the rows up to kVisibleCards, while the content size keeps growing. With
  // k() at 1, row 4 gives shown = min(4, 2) = 2 and a frame height of 3 * 130 + 15 = 405, but a
  // content height of 535 + 130 = 665, so the list scrolls.
  const long shown = std::min<long>(row, kVisibleCards - 1);
  scrollView->setFrame(Rect(0, kNaviHeight, W, (shown + 1) * cardH + 15));
  scrollView->setContentSize(Size(W, imageView->frame().maxY()));
  if (auto add = view()->viewWithTag(kAddButtonTag))
    add->setFrame(Rect(0, scrollView->frame().maxY() + 10, W, kk * 50));
}

void BankCardManageViewController::addNewCard() {
  auto bind = std::make_shared<BindCardViewController>();
  bind->comFrom = comFrom;
  auto& state = QvoPaySingleton::sharedQvoPaySingleton();
  // Both ends of the flow are stored before the push: the card-number screen, and this one as the
  // place a finished binding comes back to. That is why the controller is built here and its
  // pointer kept.
  state.bindCard = bind;
  state.bindCardComesFromVC = sharedController();
  WalletScreens::push(bind);
}

}  // namespace wallet
