/*
 * Shows the member's withdrawal cards as rows in a scroll view and hands the tapped one back to a
 * delegate. Loading sends a signed card query, whose successful reply rebuilds the records and the
 * rows together. A row's tag is its index in the record array, and the tap handler uses it to find
 * the card. The right button leads to card binding instead.
 */
#include "kit/foundation/Records.h"
#include "wallet/core/CommonTool.h"
#include "wallet/core/GatewayServices.h"
#include "wallet/core/QvoPaySingleton.h"
#include "wallet/core/WalletViews.h"
#include "wallet/pay/WithdrawalScreens.h"

namespace wallet {

using namespace kit::ui;

namespace {
// Keeps label and tick tags apart from row tags: card 3 has row 3, name 503 and tick 1003. The
// ranges stay separate up to 500 cards.
constexpr long kNameTagBase = 500;
constexpr long kCheckTagBase = 1000;
}  // namespace

void ChooseBankCardViewController::viewDidLoad() {
  titleStr = "选择银行卡";
  leftButtonStatus = 2;
  rightButtonStatus = 2;
  rightCustomButtonImage = "icon_whiteAdd";
  BaseViewController::viewDidLoad();
  scrollView = make<ScrollView>(Rect(0, kNaviHeight, screenWidth(), screenHeight() - kNaviHeight));
  scrollView->alwaysBounceVertical = true;
  view()->addSubview(scrollView);
  // Comes last because the reply handler adds its rows to scrollView.
  initData();
}

void ChooseBankCardViewController::initData() {
  sendRequest(&QueryCards_DAL::QueryCards, QvoPayBaseRequest::signedRequest(withdrawCardsBody()),
              [this](const GatewayReply& reply) {
                if (!gateway::succeeded(reply)) {
                  CommonTool::showWeakTips(gateway::responseMsg(reply), view().get());
                  return;
                }
                // Cleared only after a success, so a refused query leaves the former list usable.
                // Records and rows go together, since row tags index this array.
                queryCardsArray.clear();
                removeAllSubViewsInScroll();
                const auto model = kit::records::assign<QueryCardsModel>(*reply);
                if (!model.cards.isArray()) return;
                for (const auto& entry : model.cards.items()) {
                  queryCardsArray.push_back(kit::records::assign<CardsModel>(entry));
                  addRow(queryCardsArray.size() - 1);
                }
              });
}

void ChooseBankCardViewController::removeAllSubViewsInScroll() {
  // Walks a copy of the list, because removing a row changes the subviews. Only buttons go.
  for (const auto& sub : std::vector<std::shared_ptr<View>>(scrollView->subviews()))
    if (dynamic_cast<Button*>(sub.get())) sub->removeFromSuperview();
}

void ChooseBankCardViewController::addRow(size_t i) {
  const CardsModel& card = queryCardsArray[i];
  const double W = screenWidth(), h = k() * 67;
  auto row = make<Button>(Rect(0, h * static_cast<double>(i), W, h));
  row->backgroundColor = Color::whiteColor();
  row->tag = static_cast<long>(i);
  row->addTarget(this, &ChooseBankCardViewController::cellButtonClick, ControlEvent::TouchUpInside);
  scrollView->addSubview(row);
  row->addSubview(views::line(Rect(10, h - 1, W - 10, 1)));
  const double logo = k() * 40;
  auto image = views::picture(Rect(10, (h - logo) / 2, logo, logo), card.bankCode);
  row->addSubview(image);
  auto name = views::label(Rect(image->frame().maxX() + k() * 19, image->frame().y(), 160, k() * 17), card.bankName, 15);
  name->tag = kNameTagBase + static_cast<long>(i);
  row->addSubview(name);
  // Bottom-aligned with the logo: at k() = 1 the logo spans 13.5 to 53.5, so this line starts at
  // 36.5.
  row->addSubview(views::label(Rect(name->frame().x(), image->frame().maxY() - k() * 17, 160, k() * 17),
                               cardTail(card.cardNum), 15, "0x6b6b6b"));
  const double mark = k() * 20;
  auto check = make<ImageView>(Rect(W - k() * 35, (h - mark) / 2, mark, mark));
  check->tag = kCheckTagBase + static_cast<long>(i);
  // Both ids must be present before they are dereferenced; a card without one gets no tick.
  if (card.bankId && bankId && *card.bankId == *bankId) check->image = CommonTool::getImageBundlePathWithFileName("icon_OK");
  row->addSubview(check);
  // Grows with each row, so the last one sets the final height.
  scrollView->setContentSize(Size(W, row->frame().maxY()));
}

void ChooseBankCardViewController::cellButtonClick(Button* row) {
  if (!row || row->tag < 0 || static_cast<size_t>(row->tag) >= queryCardsArray.size()) return;
  const CardsModel& card = queryCardsArray[static_cast<size_t>(row->tag)];
  // The delegate is told before the screen is popped; without one, the tap just goes back.
  if (auto* d = delegate.get()) d->sendBankName(card.bankName, cardTail(card.cardNum), card.bankId, card.bankCode);
  WalletScreens::pop();
}

void ChooseBankCardViewController::rightCustomButtonClick() {
  // bindCardComesFromVC stays the withdrawal screen: the binding returns there.
  auto bind = WalletScreens::make(WalletScreen::BindCard, {.comFrom = "ChooseBankCard"});
  if (!bind) return;
  QvoPaySingleton::sharedQvoPaySingleton().bindCard = bind;
  WalletScreens::push(bind);
}

}  // namespace wallet
