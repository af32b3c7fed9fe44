// The cashier's screen: its two order requests, the header, the channel list
// with its preselection, the bottom area and the back button. What the
// confirm button does lives in ChoosePayModeChannels.cpp.
#include "wallet/pay/ChoosePayModeViewController.h"

#include <algorithm>
#include <optional>
#include <set>

#include "kit/foundation/Records.h"
#include "kit/ui/ProgressOverlay.h"
#include "kit/ui/Screen.h"
#include "kit/ui/TextMeasurer.h"
#include "wallet/core/CommonTool.h"
#include "wallet/core/ExchangeHandle.h"
#include "wallet/core/GatewayServices.h"
#include "wallet/core/QVFont.h"
#include "wallet/core/QvoPaySDK.h"
#include "wallet/core/QvoPaySingleton.h"
#include "wallet/core/Settlement.h"
#include "wallet/core/WalletScreens.h"
#include "wallet/core/WalletViews.h"
#include "wallet/pay/PaySupport.h"

namespace wallet {

using namespace kit::ui;

namespace {

QvoPaySingleton& chooserState() { return QvoPaySingleton::sharedQvoPaySingleton(); }

// Heights in 375ths of the screen width.
constexpr double kBandHeight = 67;
constexpr double kRowHeight = 67;
constexpr double kCaptionHeight = 37;
constexpr double kButtonHeight = 45;
constexpr double kAlphaDisabledRow = 0.4;

// The tool codes the cashier offers; others are dropped.
bool knownTool(const std::string& code) {
  return code == service::kAlipaySDKPay || code == service::kWeixinSDKPay || code == service::kBalancePay ||
         code == service::kQuickPay;
}

std::string lastFour(const std::string& number) {
  return number.size() <= 4 ? number : number.substr(number.size() - 4);
}

struct RowLook {
  std::string icon, name, second;
};

RowLook lookOf(const kit::Value& entry) {
  const std::string type = entry["type"].textOr("");
  const kit::Value& data = entry["data"];
  if (type == ChoosePayModeViewController::kBalanceEntry)
    return {"icon_balance", "余额支付", "账户余额￥" + pay::twoDecimals(data)};
  if (type == ChoosePayModeViewController::kCardEntry) {
    const auto card = kit::records::assign<CardsArrayModel>(data);
    const std::string second = card.bankName == ChoosePayModeViewController::kSmallAmountBank
                                   ? "该银行不支持1元及以下的小额支付！"
                                   : "单笔消费限额￥" + card.onceLimit.textOr("") + "万元";
    return {card.bankCode, card.bankName + "（尾号" + lastFour(card.cardNum) + "）", second};
  }
  const std::string code = data["code"].textOr("");
  if (code == service::kWeixinSDKPay) return {"icon_wechat", "微信支付", ""};
  if (code == service::kAlipaySDKPay) return {"icon_alipay", "支付宝支付", ""};
  return {"icon_bindcard", "新银行卡支付", ""};
}

}  // namespace

// ---- Life

void ChoosePayModeViewController::viewDidLoad() {
  if (isPay()) {
    // Read, not changed: the body goes to the gateway as the host's server made it.
    auto body = kit::Value::parseJson(dataBody);
    if (body.ok() && body.value().isObject()) merchantOrderNo_ = body.value()["merchantOrderNo"].textOr("");
  }
  if (isPay()) titleStr = "确认支付金额";
  if (isRecharge()) titleStr = "确认充值金额";
  leftButtonStatus = 2;
  BaseViewController::viewDidLoad();
}

void ChoosePayModeViewController::viewWillAppear(bool animated) {
  BaseViewController::viewWillAppear(animated);
  if (isPay()) createOrderRequest();
  if (isRecharge()) rechargeDataRequest();
}

void ChoosePayModeViewController::viewWillDisappear(bool animated) {
  BaseViewController::viewWillDisappear(animated);
  removeAreas();
}

void ChoosePayModeViewController::removeAreas() {
  for (auto* area : {&topView, &midView, &bottomView}) {
    if (*area) (*area)->removeFromSuperview();
    area->reset();
  }
  rowButtons.clear();
  rowChecks.clear();
  tipsLabel.reset();
  payModeLabel.reset();
  tipsLabel2.reset();
  scrollView.reset();
  checkImageView.reset();
  protocolButton.reset();
  sureButton.reset();
}

void ChoosePayModeViewController::reloadChoosePayModeVCDataComeFrom(const std::string& mode) {
  if (mode == "Pay") createOrderRequest();
  if (mode == "Recharge") rechargeDataRequest();
}

// ---- Requests

void ChoosePayModeViewController::createOrderRequest() {
  sendRequest(
      [](const GatewayRequest&, SuccessCallBack success, FailureCallBack failure) {
        CreateOrder_DAL::CreateOrder(std::move(success), std::move(failure));
      },
      QvoPayBaseRequest::createOrderRequest(), [this](const GatewayReply& reply) { orderArrived(reply); },
      tellingFailure());
}

void ChoosePayModeViewController::rechargeDataRequest() {
  kit::Value body = gateway::memberBody(service::kRecharge);
  body.set("amount", amount);
  body.set("terminalType", "SDK");
  // Asked again after a lost answer (this cashier shown again, or a new one
  // for the same amount), the gateway names the same recharge order instead
  // of opening another.
  gateway::setRequestId(body);
  sendRequest(
      &Recharge_DAL::Recharge, QvoPayBaseRequest::signedRequest(body),
      [this, body](const GatewayReply& reply) {
        // An answer that says nothing keeps the id: the recharge asked again
        // is the same one.
        if (Settlement::ofRequest(reply) != Settlement::Outcome::NotYetKnown) gateway::requestAnswered(body);
        orderArrived(reply);
      },
      tellingFailure());
}

void ChoosePayModeViewController::orderArrived(const GatewayReply& reply) {
  const kit::Value received = pay::asReceived(reply);
  auto arrived = kit::records::assign<CreateOrderModel>(received);
  // Only a success about an order, or a paid or closed answer about this one,
  // names the cashier's order: an answer that says nothing (busy, erring,
  // unreadable) or any other refusal names none, whatever merged order it
  // carries (an error's or a refusal's default 0).
  const std::string named = Settlement::namedOrder(reply);
  hearPaidWord(reply);
  const bool replaces =
      !named.empty() && (orderMergeId_.empty() || named == orderMergeId_ || gateway::succeeded(reply));
  if (!replaces && !orderMergeId_.empty()) return orderNotNamed(reply);
  model = std::move(arrived);
  // The wallet's merged order is the newest one, whatever the code (an absent
  // id, 0, or one an answer that says nothing carries, is written empty); the
  // cashier's own is one an answer named.
  chooserState().mergeId = replaces ? named : Settlement::saysNothing(reply) ? std::string() : Settlement::carriedOrder(reply);
  orderMergeId_ = named;
  if (!named.empty() && std::find(namedOrders_.begin(), namedOrders_.end(), named) == namedOrders_.end())
    namedOrders_.push_back(named);
  if (isPay()) Settlement::orderNamed(named, merchantOrderNo_);
  if (!gateway::succeeded(reply) || named.empty()) {
    // A member without a wallet account can neither pay nor top up: the
    // account opening comes first, and brings the user back here.
    if (gateway::responseCode(reply) == kNoAccountCode) return leadToAccountOpening();
    // A paid or closed order ("订单已支付") says so for long enough to be read.
    CommonTool::showRefusal(notNamedText(reply), view().get());
    return;
  }
  toolsArray = kit::Value::array();
  if (model.tools.isArray())
    for (const auto& tool : model.tools.items())
      if (offered(tool["code"].textOr(""))) toolsArray.append(tool);
  model.tools = toolsArray;
  removeAreas();
  initTopViewWithModel();
  initPayModeViewWithModel();
  initBottomViewWithModel();
  // A payment of this order handed off may still pay it: said at once, before
  // another is chosen (the confirmation asks the gateway first).
  if (!ordersStillPaying().empty()) CommonTool::showWeakTips(beingConfirmedText(), view().get());
}

void ChoosePayModeViewController::hearPaidWord(const GatewayReply& reply) {
  const std::string code = gateway::responseCode(reply);
  // Only an answer that tells the host order's state changes the word: one
  // that says nothing (busy, erring, unreadable) or refuses for another
  // reason leaves it as it was.
  // A created or found order (unpaid), a paid or a closed one tells its state;
  // a success that names no order tells nothing.
  if ((code == code::kSuccess && !Settlement::namedOrder(reply).empty()) || code == code::kAlreadyPaid ||
      code == code::kClosed)
    stateTold_ = true;
  if (code == code::kAlreadyPaid) {
    paidSaid_ = true;
    paidSaidOrder_ = Settlement::carriedOrder(reply);
  } else if (code == code::kSuccess || code == code::kClosed) {
    paidSaid_ = false;
    paidSaidOrder_.clear();
  }
}

void ChoosePayModeViewController::orderNotNamed(const GatewayReply& reply) {
  // A busy or erring gateway, an empty or HTML body, a refusal that names no
  // order: nothing of this cashier's order has changed (it may be paid by
  // now), so it stays the order leaving asks about, and the wallet's.
  chooserState().mergeId = orderMergeId_;
  CommonTool::showRefusal(notNamedText(reply), view().get());
}

std::string ChoosePayModeViewController::notNamedText(const GatewayReply& reply) {
  // A success that names no order has nothing to pay: told as an answer that
  // could not be used.
  return gateway::succeeded(reply) ? gateway::kTransportFailedText : gateway::refusalText(reply);
}

void ChoosePayModeViewController::leadToAccountOpening() {
  // Once per cashier: a user who came back without opening is told, not
  // sent round again.
  if (ledToAccountOpening_) return CommonTool::showRefusal(kOpenAccountFirstText, view().get());
  ledToAccountOpening_ = true;
  auto opening = WalletScreens::make(WalletScreen::OpenAccount, {.comFrom = "Pay", .popToVC = sharedController()});
  if (!opening || !WalletScreens::push(opening)) return CommonTool::showRefusal(kOpenAccountFirstText, view().get());
  CommonTool::showWeakTips(kOpenAccountFirstText, opening->view().get());
}

bool ChoosePayModeViewController::offered(const std::string& code) const {
  // A recharge tops up the balance: the balance cannot pay for it (its
  // confirmation would start nothing), so a recharge does not list it, and the
  // first real channel is the one chosen.
  if (isRecharge() && code == service::kBalancePay) return false;
  return knownTool(code);
}

std::string ChoosePayModeViewController::orderAmountText() const { return model.orderAmount.textOr(""); }

// ---- Header

void ChoosePayModeViewController::initTopViewWithModel() {
  const double W = screenWidth();
  topView = make<View>(Rect(0, kNaviHeight, W, k() * kBandHeight));
  topView->backgroundColor = Color::whiteColor();
  view()->addSubview(topView);
  const std::string caption = isPay() ? "支付金额" : "充值金额";
  const double cw = TextMeasurer::current().widthOfText(caption, QVFont::systemFontOfSize(18));
  topView->addSubview(views::label(Rect(k() * 12, 0, cw, k() * kBandHeight), caption, 18));
  if (isPay()) payAmount = pay::twoDecimals(model.orderAmount);
  tipsLabel = make<Label>(Rect(k() * 12 + cw + 10, 0, W - cw - k() * 24 - 10, k() * kBandHeight));
  tipsLabel->setText("￥" + (isPay() ? payAmount : amount));
  tipsLabel->font = Font::boldSystemFontOfSize(30);
  tipsLabel->textColor = CommonTool::styleColor();
  topView->addSubview(tipsLabel);
}

// ---- Channel list

void ChoosePayModeViewController::initPayModeViewWithModel() {
  payModeDataArray = kit::Value::array();
  auto entry = [](const std::string& type, const kit::Value& data) {
    return kit::Value::object({{"type", type}, {"data", data}});
  };
  const kit::Value& tools = model.tools;
  for (const auto& t : tools.items())
    if (t["code"].textOr("") == service::kBalancePay) payModeDataArray.append(entry(kBalanceEntry, chooserState().balance));
  for (const auto& t : tools.items())
    if (t["code"].textOr("") == service::kWeixinSDKPay) payModeDataArray.append(entry(kToolEntry, t));
  for (const auto& t : tools.items())
    if (t["code"].textOr("") == service::kAlipaySDKPay) payModeDataArray.append(entry(kToolEntry, t));
  if (model.cards.isArray())
    for (const auto& c : model.cards.items()) payModeDataArray.append(entry(kCardEntry, c));
  for (const auto& t : tools.items()) {
    const std::string code = t["code"].textOr("");
    if (code != service::kAlipaySDKPay && code != service::kWeixinSDKPay && code != service::kBalancePay)
      payModeDataArray.append(entry(kToolEntry, t));
  }

  const double W = screenWidth();
  midView = make<View>(Rect(0, topView->frame().maxY(), W, 0));
  midView->backgroundColor = Color::whiteColor();
  view()->addSubview(midView);
  payModeLabel = views::label(Rect(12, 0, W - 24, k() * kCaptionHeight), "支付方式", 15);
  midView->addSubview(payModeLabel);
  midView->addSubview(views::line(Rect(0, k() * kCaptionHeight, W, 1)));
  const double rowsHeight = k() * kRowHeight * static_cast<double>(payModeDataArray.size());
  scrollView = make<ScrollView>(Rect(0, k() * kCaptionHeight + 1, W, rowsHeight));
  scrollView->alwaysBounceVertical = true;
  scrollView->setContentSize(Size(W, rowsHeight));
  midView->addSubview(scrollView);
  midView->setFrame(Rect(0, topView->frame().maxY(), W, scrollView->frame().maxY()));

  rowButtons.clear();
  rowChecks.clear();
  for (size_t i = 0; i < payModeDataArray.size(); ++i)
    addRow(i, payModeDataArray[i], k() * kRowHeight * static_cast<double>(i), k() * kRowHeight);

  // Preselection: too little balance greys the balance row and chooses the next.
  isOverPay = false;
  const bool balanceFirst = payModeDataArray.size() > 0 && payModeDataArray[0]["type"].textOr("") == kBalanceEntry;
  if (balanceFirst && pay::centsOrZero(kit::Value(accountBalance)) < pay::centsOrZero(kit::Value(payAmount))) {
    isOverPay = true;
    rowButtons[0]->setEnabled(false);
    rowButtons[0]->alpha = kAlphaDisabledRow;
    buttonTag = 0;
    for (auto& check : rowChecks) check->image = CommonTool::getImageBundlePathWithFileName("icon_No_OK");
    if (rowButtons.size() > 1) setChosen(1);
  } else {
    setChosen(0);
  }
  keepTheCardJustBound();
}

void ChoosePayModeViewController::keepTheCardJustBound() {
  std::set<std::string> listed;
  std::optional<long> fresh;
  for (size_t i = 0; i < payModeDataArray.size(); ++i) {
    if (payModeDataArray[i]["type"].textOr("") != kCardEntry) continue;
    const std::string id = payModeDataArray[i]["data"]["id"].textOr("");
    listed.insert(id);
    if (!fresh && bindingStarted_ && !listedCards_.count(id)) fresh = static_cast<long>(i);
  }
  // Back from a card binding: the card just bound is the one to pay with,
  // not the default channel.
  if (fresh && rowButtons[static_cast<size_t>(*fresh)]->enabled()) setChosen(*fresh);
  bindingStarted_ = false;
  listedCards_ = std::move(listed);
}

void ChoosePayModeViewController::addRow(size_t index, const kit::Value& entry, double y, double height) {
  const double W = screenWidth();
  auto row = make<Button>(Rect(0, y, W, height));
  row->backgroundColor = Color::whiteColor();
  row->tag = static_cast<long>(index);
  row->addTarget(this, &ChoosePayModeViewController::payModeButtonClick, ControlEvent::TouchUpInside);
  scrollView->addSubview(row);
  const RowLook look = lookOf(entry);
  const double icon = k() * 21;
  row->addSubview(views::picture(Rect(12, (height - icon) / 2, icon, icon), look.icon));
  const double x = 12 + icon + k() * 15;
  const double textWidth = W - x - k() * 60;
  if (look.second.empty()) {
    row->addSubview(views::label(Rect(x, 0, textWidth, height), look.name, 15));
  } else {
    row->addSubview(views::label(Rect(x, height / 2 - 20, textWidth, 18), look.name, 15));
    row->addSubview(views::label(Rect(x, height / 2 + 2, textWidth, 16), look.second, 13, "0xbdbdbd"));
  }
  if (entry["type"].textOr("") == kBalanceEntry) accountBalance = pay::twoDecimals(entry["data"]);
  const double mark = k() * 20;
  auto check = views::picture(Rect(W - k() * 32 - mark / 2, (height - mark) / 2, mark, mark), "icon_No_OK");
  row->addSubview(check);
  row->addSubview(views::line(Rect(0, height - 1, W, 1)));
  rowButtons.push_back(row);
  rowChecks.push_back(check);
}

void ChoosePayModeViewController::setChosen(long index) {
  if (index < 0 || static_cast<size_t>(index) >= rowChecks.size()) return;
  buttonTag = index;
  for (size_t i = 0; i < rowChecks.size(); ++i)
    rowChecks[i]->image =
        CommonTool::getImageBundlePathWithFileName(static_cast<long>(i) == index ? "icon_OK" : "icon_No_OK");
}

void ChoosePayModeViewController::payModeButtonClick(Button* row) {
  if (row) setChosen(row->tag);
}

// ---- Bottom area

void ChoosePayModeViewController::initBottomViewWithModel() {
  const double W = screenWidth(), H = screenHeight();
  const double tick = k() * 15;
  const double buttonY = k() * 10 + tick + 15;
  const double height = buttonY + k() * kButtonHeight + 13;
  double y = midView->frame().maxY();
  if (y + height > H) {
    // Too long: the bottom area sits at the foot, the rows scroll above it.
    y = H - height;
    const double top = topView->frame().maxY() + 15;
    midView->setFrame(Rect(0, top, W, y - top));
    scrollView->setFrame(Rect(0, k() * kCaptionHeight + 1, W, y - top - k() * kCaptionHeight - 1));
  }
  bottomView = make<View>(Rect(0, y, W, height));
  view()->addSubview(bottomView);

  // The protocol notice only reserves its line; it stays hidden.
  const std::string title = model.protocolTitle;
  const size_t open = title.find("《"), close = title.find("》");
  checkImageView = views::picture(Rect(k() * 12, k() * 10, tick, tick), "icon_OK");
  checkImageView->hidden = true;
  bottomView->addSubview(checkImageView);
  tipsLabel2 = views::label(Rect(checkImageView->frame().maxX() + 5, k() * 10, W / 2, tick), title.substr(0, open), 14,
                            "0x6b6b6b");
  tipsLabel2->hidden = true;
  bottomView->addSubview(tipsLabel2);
  protocolButton = make<Button>(Rect(tipsLabel2->frame().maxX(), k() * 10, W / 3, tick));
  if (open != std::string::npos && close != std::string::npos && close > open)
    protocolButton->setTitle(title.substr(open, close - open + std::string("》").size()));
  protocolButton->setTitleColor(CommonTool::colorWithHexString("0x2d92e0"));
  protocolButton->titleLabel()->font = QVFont::systemFontOfSize(14);
  protocolButton->hidden = true;
  protocolButton->addTarget(this, &ChoosePayModeViewController::protocolButtonClick, ControlEvent::TouchUpInside);
  bottomView->addSubview(protocolButton);

  sureButton = views::mainButton(Rect(k() * 25, buttonY, W - k() * 50, k() * kButtonHeight),
                                 isPay() ? "确认支付" : "确认充值", k() * 23);
  views::setMainButtonEnabled(*sureButton, true);
  sureButton->addTarget(this, &ChoosePayModeViewController::sureButtonClick, ControlEvent::TouchUpInside);
  bottomView->addSubview(sureButton);
}

// ---- Back

void ChoosePayModeViewController::baseBackButtonClick() {
  if (isPay()) {
    // Once a payment of this order may have moved money (a paying request
    // sent, the order handed to Alipay or WeChat Pay), or the gateway says the
    // order is paid, leaving is no abandoned payment: its state is asked and
    // told. That is this cashier's own order, every other merged order it
    // named with a payment out (newest first), and every payment out for the
    // host order it stands for (by its number), whatever merged order the
    // cashier names now: one may be out from this cashier shown earlier, an
    // earlier cashier or an earlier run, and may have charged it.
    std::vector<std::string> asked;
    auto ask = [&asked](std::string mergeId) {
      if (std::find(asked.begin(), asked.end(), mergeId) == asked.end()) asked.push_back(std::move(mergeId));
    };
    if (paidSaid_ && !paidOrderAsked().empty()) ask(paidOrderAsked());
    for (auto named = namedOrders_.rbegin(); named != namedOrders_.rend(); ++named)
      if (Settlement::paymentOut(*named)) ask(*named);
    for (auto& mergeId : Settlement::paymentsOutFor(merchantOrderNo_)) ask(std::move(mergeId));
    if (!asked.empty()) return leavePaidOrder(std::move(asked));
    // The gateway said the host order is paid and names no order to ask, or
    // no answer of its ever told the order's state (none came, or each said
    // nothing or refused for another reason): it is not known how it stands
    // (it may have been paid elsewhere), never left unpaid.
    if (paidSaid_ || !stateTold_) return leftAfterAsking(Settlement::Outcome::NotYetKnown, {});
    // The host decides where the user goes; the cashier stays.
    pay::postResult(QvoPaySDK::kQvoPayResultNotification, leftResult(), this);
    return;
  }
  BaseViewController::baseBackButtonClick();
}

kit::Value ChoosePayModeViewController::leftResult() {
  return kit::Value::object({{"responseCode", code::kCancelled}, {"responseMsg", "支付失败"}});
}

void ChoosePayModeViewController::leavePaidOrder(std::vector<std::string> mergeIds) {
  if (leaving_) return;
  leaving_ = true;
  ProgressOverlay::showOn(view().get(), true);
  askOnLeaving(std::make_shared<const std::vector<std::string>>(std::move(mergeIds)), 0, false);
}

void ChoosePayModeViewController::askOnLeaving(std::shared_ptr<const std::vector<std::string>> mergeIds, size_t next,
                                               bool unknown) {
  if (next == mergeIds->size()) return leftAfterAsking(unknown ? Settlement::Outcome::NotYetKnown
                                                               : Settlement::Outcome::Failed, {});
  const std::string& mergeId = (*mergeIds)[next];
  auto* raw = this;
  auto answered = [raw, mergeIds, next, unknown, mergeId](const GatewayReply& reply) {
    // Read when the answer is there: a paying request of the order whose
    // own answer never told how it went, or a channel that has not answered,
    // may still pay it (the gateway doing its work late, the channel's report
    // on its way), and unpaid is then no outcome; nor is it of the order the
    // gateway said paid.
    const bool saidPaid = raw->paidSaid_ && mergeId == raw->paidOrderAsked();
    switch (Settlement::ofOrderState(reply, saidPaid || Settlement::mayStillPay(mergeId))) {
      // Paid: the host hears the order's state.
      case Settlement::Outcome::Done: return raw->leftAfterAsking(Settlement::Outcome::Done, reply);
      // Not paid with nothing that may still pay it (or closed): the next
      // payment out is asked.
      case Settlement::Outcome::Failed: return raw->askOnLeaving(mergeIds, next + 1, unknown);
      // Not learnt: never called failed, whatever the others say.
      case Settlement::Outcome::NotYetKnown: return raw->askOnLeaving(mergeIds, next + 1, true);
    }
  };
  Settlement::queryMergeOf(mergeId, sharedController(), answered,
                           [answered] { answered(Settlement::unknownResult()); });
}

void ChoosePayModeViewController::leftAfterAsking(Settlement::Outcome outcome, const GatewayReply& paid) {
  leaving_ = false;
  ProgressOverlay::hideAllOn(view().get(), true);
  switch (outcome) {
    case Settlement::Outcome::Done:
      return pay::postResult(QvoPaySDK::kQvoPayResultNotification, pay::asReceived(paid), this);
    // Not paid (or closed) after all: left as any other.
    case Settlement::Outcome::Failed:
      return pay::postResult(QvoPaySDK::kQvoPayResultNotification, leftResult(), this);
    // Not learnt (no answer, an error or a busy gateway, or a channel said it
    // paid and the gateway has not heard yet): the host hears that it is not
    // known; the user is told where it will show and leaves for the host
    // screen.
    case Settlement::Outcome::NotYetKnown:
      pay::postResult(QvoPaySDK::kQvoPayResultNotification, Settlement::unknownResult(), this);
      CommonTool::showRefusal(Settlement::kNotYetKnownText, CommonTool::frontWindow());
      WalletScreens::popTo(chooserState().comeFromVC);
      return;
  }
}

}  // namespace wallet
