/*
 * Lists the card brands offered for quick payment and hands the one tapped to the delegate. The
 * brands are asked for when the view loads; each answer rebuilds queryBrandsArray and the rows in
 * step, and a row's tag is what leads a tap back to its brand. After the delegate has been told,
 * the screen pops itself.
 */
#include "kit/ui/ProgressOverlay.h"
#include "wallet/account/CardBinding.h"
#include "wallet/core/CommonTool.h"
#include "wallet/core/GatewayServices.h"
#include "wallet/core/WalletScreens.h"
#include "wallet/core/WalletViews.h"

namespace wallet {

using namespace kit::ui;

namespace {
// Row 3 has tag 3 on its button, 503 on its name and 1003 on its tick; the three ranges stay apart
// for up to 500 rows.
constexpr int kNameTagOffset = 500;
constexpr int kCheckTagOffset = 1000;
}  // namespace

void ChooseCardTypeViewController::viewDidLoad() {
  titleStr = "选择卡类型";
  leftButtonStatus = 2;
  BaseViewController::viewDidLoad();
  queryBrandsArray.clear();
  initData();
  initScrollView();
}

void ChooseCardTypeViewController::initScrollView() {
  scrollArea = make<ScrollView>(Rect(0, kNaviHeight, screenWidth(), screenHeight() - kNaviHeight));
  scrollArea->alwaysBounceVertical = true;
  view()->addSubview(scrollArea);
}

void ChooseCardTypeViewController::initData() {
  kit::Value body = gateway::body(service::kQueryBrands);
  body.set("toolCode", "quickPay");
  sendRequest(&QueryBrands_DAL::QueryBrands, QvoPayBaseRequest::signedRequest(body), [this](const GatewayReply& reply) {
    if (!gateway::succeeded(reply)) return CommonTool::showWeakTips(gateway::responseMsg(reply), view().get());
    // Old rows and old brands go together, as a row left behind would point at the wrong brand. A
    // refused request returns earlier and leaves the list as it was.
    queryBrandsArray.clear();
    removeAllSubViewsInScroll();
    auto model = kit::records::fromJson<QueryBrandsModel>(*reply);
    if (!model) return;
    // An entry that makes no brand is left out; every row's tag is the index
    // of its own brand in queryBrandsArray.
    for (const auto& entry : model->brands.items()) {
      auto brand = kit::records::fromJson<BrandsModel>(entry);
      if (!brand) continue;
      queryBrandsArray.push_back(*brand);
      initCellButtonWithModel(queryBrandsArray.back(), static_cast<long>(queryBrandsArray.size()) - 1);
    }
  });
}

void ChooseCardTypeViewController::removeAllSubViewsInScroll() {
  if (scrollArea) scrollArea->removeAllSubviews();
}

// Places the row by its index and adds it to the scroll area; rows are expected in ascending
// order.
void ChooseCardTypeViewController::initCellButtonWithModel(const BrandsModel& model, long row) {
  const double W = screenWidth(), kk = k(), h = kk * 50;
  auto b = make<Button>(Rect(0, row * h, W, h));
  b->tag = static_cast<int>(row);
  b->backgroundColor = Color::whiteColor();
  b->addTarget(this, &ChooseCardTypeViewController::cellButtonClick, ControlEvent::TouchUpInside);
  b->addSubview(views::line(Rect(10, h - 1, W - 10, 1)));
  const double logo = kk * 32;
  b->addSubview(views::picture(Rect(10, (h - logo) / 2, logo, logo), model.bankCode));
  auto name = views::label(Rect(10 + logo + kk * 18, 0, 160, h), model.bankName, 15);
  name->tag = static_cast<int>(row) + kNameTagOffset;
  b->addSubview(name);
  const double s = kk * 35;
  const bool chosen = model.bankId.value_or(0) == bankId.value_or(0);
  auto check = views::picture(Rect(W - s, (h - s) / 2, s, s), chosen ? "icon_OK" : "");
  check->tag = static_cast<int>(row) + kCheckTagOffset;
  b->addSubview(check);
  scrollArea->addSubview(b);
  // Each row stretches the content down to its own lower edge, so the last one sets the final
  // height: six rows of 50 units give 300.
  scrollArea->setContentSize(Size(W, b->frame().maxY()));
}

void ChooseCardTypeViewController::cellButtonClick(Button* row) {
  if (!row || row->tag < 0 || row->tag >= static_cast<int>(queryBrandsArray.size())) return;
  // A copy, so the values stay good even if the list is rebuilt during the delegate's calls.
  const BrandsModel brand = queryBrandsArray[row->tag];
  // Held until the function returns, and so across both calls below.
  auto life = delegate.lockLife();
  if (auto* d = delegate.get()) {
    // The delegate gets both calls for one choice: the first also carries the bank code and
    // category, the second just name and id.
    d->sendBankName(brand.bankName, brand.bankId, brand.bankCode, brand.categoryCode);
    d->sendBankName_BankId(brand.bankName, brand.bankId);
  }
  WalletScreens::pop();
}

}  // namespace wallet
