#pragma once
// BankCardManageViewController ("我的银行卡"): the cards bound to the member's
// wallet, each drawn as a card picture with the bank's logo, name, card kind,
// masked number and whether it also takes withdrawals, and one entry that
// starts binding a new card. A binding that started here ends by asking it to
// reload. Every successful answer draws the list afresh (cards that left are
// gone) with exactly one add entry under it.
//
// Pushed on the wallet's navigation controller, which owns it. Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/ScrollView.h"
#include "wallet/core/BaseViewController.h"
#include "wallet/core/GatewayModels.h"

namespace wallet {

class BankCardManageViewController : public BaseViewController {
 public:
  static constexpr int kAddButtonTag = 111;
  // Cards shown before the list scrolls.
  static constexpr int kVisibleCards = 3;

  std::string comFrom;
  std::vector<CardsModel> queryCardsArray;
  std::shared_ptr<kit::ui::ScrollView> scrollView;
  std::shared_ptr<kit::ui::ImageView> imageView;  // the last card picture drawn

  void viewDidLoad() override;
  void requestCardMessageInfo();
  void reloadDataAndResetUI();
  void addNewCard();

  void initScrollView();
  void initAddButton();
  void initCardsListWithModel(const CardsModel& model, long row);
  void removeAllSubViewsInScroll();

  // The tool text of a card: "快捷／提现卡" when it takes withdrawals.
  static std::string toolText(const CardsModel& card);
};

}  // namespace wallet
