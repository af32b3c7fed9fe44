#include "wallet/account/SetPasswordViewController.h"
#include "wallet/core/CommonTool.h"
#include "wallet/core/ExchangeHandle.h"
#include "wallet/core/GatewayServices.h"
#include "wallet/core/QvoPaySDK.h"
#include "wallet/core/QvoPaySingleton.h"
#include "wallet/core/WalletViews.h"
#include "wallet/pay/PaySupport.h"
#include "wallet/pay/ResultPages.h"
#include "wallet/pay/WithdrawalScreens.h"

namespace wallet {

using namespace kit::ui;

namespace {
constexpr long kPasswordTag = 1;
constexpr size_t kDigits = 6;
}  // namespace

BalanceWithDrawViewController::~BalanceWithDrawViewController() { wipe(passwordText); }

void BalanceWithDrawViewController::viewDidLoad() {
  titleStr = "余额提现";
  leftButtonStatus = 2;
  BaseViewController::viewDidLoad();
  view()->backgroundColor = Color::whiteColor();
  const double W = screenWidth();
  auto line = pay::amountLine(Rect(0, kNaviHeight + k() * 20, W, 18), "您将提现", "￥" + amount, "，请输入支付密码");
  view()->addSubview(line);
  passwordTextView =
      pay::passwordBox(Rect(k() * 25, line->frame().maxY() + 15, W - k() * 50, k() * 50), kPasswordTag, this);
  view()->addSubview(passwordTextView);
  passwordTextView->textField()->becomeFirstResponder();
  sureButton = views::mainButton(Rect(k() * 25, passwordTextView->frame().maxY() + 15, W - k() * 50, k() * 44),
                                 "确认提现", k() * 23);
  sureButton->addTarget(this, &BalanceWithDrawViewController::sureButtonClick, ControlEvent::TouchUpInside);
  view()->addSubview(sureButton);
}

void BalanceWithDrawViewController::touchesBegan(const Touch&) { passwordTextView->endEditing(true); }

void BalanceWithDrawViewController::sendPassWord(const std::string& password, long tag) {
  if (tag == kPasswordTag) passwordText = password;
  views::setMainButtonEnabled(*sureButton, passwordText.size() == kDigits);
}

void BalanceWithDrawViewController::sureButtonClick() {
  if (asking_) return;
  const auto enciphered = gateway::encipherOrTell(passwordText, view().get());
  if (!enciphered) return;
  // The member is named by the partner header; the body carries no memberId.
  kit::Value body = gateway::body(service::kWithdraw);
  body.set("cardId", cardId);
  body.set("amount", amount);
  body.set("payPassword", *enciphered);
  // The same withdrawal from another confirmation while an earlier one is
  // unanswered may be a second one the member means: the statement tells
  // first whether the earlier one went through.
  if (auto earlier = gateway::unresolvedRequest(body, sharedController().get())) return askEarlier(body, *earlier);
  send(body);
}

void BalanceWithDrawViewController::send(kit::Value body) {
  // Tapped again here after a lost answer, the withdrawal keeps its id and
  // moves no money twice; another password, card or amount is another request.
  gateway::setRequestId(body, sharedController());
  sendRequest(
      &Withdraw_DAL::Withdraw, QvoPayBaseRequest::signedRequest(body),
      [this, body](const GatewayReply& reply) {
        if (reply) gateway::requestAnswered(body);
        withdrawAnswered(reply);
      },
      tellingFailure());
}

void BalanceWithDrawViewController::askEarlier(const kit::Value& body,
                                               const QvoPaySingleton::PendingRequest& earlier) {
  const auto account = QvoPaySingleton::sharedQvoPaySingleton().availableAccountId;
  if (!account) return CommonTool::showRefusal(kEarlierUnresolvedText, view().get());
  asking_ = true;
  kit::Value query = gateway::body(service::kQueryFlow);
  query.set("accountId", *account);
  query.set("type", 2);  // money out
  query.set("beginTime", earlier.sentAtMs - kStatementSlackMs);
  query.set("endTime", ExchangeHandle::nowMilliseconds() + kStatementSlackMs);
  query.set("pageSize", kStatementLines);
  query.set("pageNum", 1);
  const int64_t cents = pay::centsOrZero(kit::Value(amount));
  sendRequest(
      query,
      [this, body, cents](const GatewayReply& reply) {
        asking_ = false;
        if (!gateway::succeeded(reply)) return CommonTool::showRefusal(kEarlierUnresolvedText, view().get());
        bool wentThrough = false;
        if ((*reply)["flows"].isArray())
          for (const auto& line : (*reply)["flows"].items())
            if (line["type"].intOr(0) != 1 && pay::centsOrZero(line["amount"]) == cents) wentThrough = true;
        if (!wentThrough) return send(body);  // the earlier id goes now: it moves the money once
        // The earlier withdrawal is known; a tap again is a withdrawal of its own.
        gateway::requestAnswered(body);
        CommonTool::showRefusal(kEarlierWentThroughText, view().get());
      },
      [this] {
        asking_ = false;
        CommonTool::showRefusal(kEarlierUnresolvedText, view().get());
      });
}

void BalanceWithDrawViewController::withdrawAnswered(const GatewayReply& reply) {
  const std::string code = gateway::responseCode(reply);
  if (code == code::kSuccess || code == code::kFurtherStep) {
    // "111": accepted and in progress, which the page tells as submitted.
    auto page = std::make_shared<PayResultViewController>();
    page->payResultMode = "PayWithDraw";
    page->amount = amount;
    page->bankName = bankName;
    page->bankNum = bankNum;
    WalletScreens::push(page);
  } else {
    passwordTextView->editAgain();
    wipe(passwordText);
    // The gateway says why (a wrong password is only one of the reasons).
    const std::string message = gateway::responseMsg(reply);
    CommonTool::showRefusal(message.empty() ? "支付密码不正确" : message, view().get());
  }
  pay::postResult(QvoPaySDK::kQvoWithDrawResultNotification, pay::withAmount(reply, amount), this);
}

}  // namespace wallet
