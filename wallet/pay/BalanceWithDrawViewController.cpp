#include <algorithm>

#include "wallet/account/SetPasswordViewController.h"
#include "wallet/core/CommonTool.h"
#include "wallet/core/ExchangeHandle.h"
#include "wallet/core/GatewayServices.h"
#include "wallet/core/QvoPaySDK.h"
#include "wallet/core/QvoPaySingleton.h"
#include "wallet/core/Settlement.h"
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
      [this, body](const GatewayReply& reply) { withdrawAnswered(body, reply); },
      // No answer (a time-out, a lost connection): not known either.
      [this, body] { withdrawAnswered(body, std::nullopt); });
}

namespace {

// Whether a statement line could be the withdrawal of `cents` to the card
// (its bank name and its last four digits): money out, that amount, the card
// named as the line's counterpart, and made no earlier than `sinceMs`.
bool couldBe(const kit::Value& line, const std::string& bankName, const std::string& tail, int64_t cents,
             int64_t sinceMs) {
  if (line["type"].intOr(0) == 1 || pay::centsOrZero(line["amount"]) != cents) return false;
  if (line["time"].intOr(0) < sinceMs) return false;
  const std::string opposite = line["opposite"].textOr("");
  return !tail.empty() && opposite.find(tail) != std::string::npos &&
         (bankName.empty() || opposite.find(bankName) != std::string::npos);
}

// The four digits of "尾号1234".
std::string tailDigits(const std::string& bankNum) {
  std::string digits;
  for (char c : bankNum)
    if (c >= '0' && c <= '9') digits += c;
  return digits.size() > 4 ? digits.substr(digits.size() - 4) : digits;
}

void rememberAnswered(const std::string& cardId, int64_t cents, int64_t sentAtMs) {
  auto& answered = QvoPaySingleton::sharedQvoPaySingleton().answeredWithdrawals;
  answered.push_back({cardId, cents, sentAtMs, ExchangeHandle::nowMilliseconds()});
  if (answered.size() > QvoPaySingleton::kAnsweredWithdrawals) answered.erase(answered.begin());
}

}  // namespace

bool BalanceWithDrawViewController::statementNames(const kit::Value& flows, int64_t sentAtMs) const {
  if (!flows.isArray()) return false;
  const int64_t cents = pay::centsOrZero(kit::Value(amount));
  const std::string tail = tailDigits(bankNum);
  // Lines of this card and amount made since the lost request left, oldest
  // first. None from before it: such a line may be a withdrawal this run
  // never saw (made before a restart or a new sign-in), and would tell the
  // member of one never made. A line missed because the gateway's clock is
  // behind ours costs nothing: the earlier id then goes again, and the
  // gateway, which applies an id once, answers for it.
  std::vector<std::pair<int64_t, bool>> lines;  // time, accounted for
  for (const auto& line : flows.items())
    if (couldBe(line, bankName, tail, cents, sentAtMs)) lines.push_back({line["time"].intOr(0), false});
  std::sort(lines.begin(), lines.end());
  // A withdrawal of the same card and amount whose outcome was learnt has a
  // line of its own: the earliest line in its time is its, not the lost one's.
  for (const auto& known : QvoPaySingleton::sharedQvoPaySingleton().answeredWithdrawals) {
    if (known.cardId != cardId || known.cents != cents) continue;
    for (auto& [time, taken] : lines)
      if (!taken && time >= known.sentAtMs - kStatementSlackMs && time <= known.answeredAtMs + kStatementSlackMs) {
        taken = true;
        break;
      }
  }
  return std::any_of(lines.begin(), lines.end(), [](const auto& l) { return !l.second; });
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
  const int64_t sentAtMs = earlier.sentAtMs;
  sendRequest(
      query,
      [this, body, sentAtMs](const GatewayReply& reply) {
        asking_ = false;
        if (!gateway::succeeded(reply)) return CommonTool::showRefusal(kEarlierUnresolvedText, view().get());
        // No line names the earlier withdrawal: its id goes now, and the
        // gateway, which applies an id once, answers for it.
        if (!statementNames((*reply)["flows"], sentAtMs)) return send(body);
        // The earlier withdrawal is known; a tap again is a withdrawal of its own.
        rememberAnswered(cardId, pay::centsOrZero(kit::Value(amount)), sentAtMs);
        gateway::requestAnswered(body);
        CommonTool::showRefusal(kEarlierWentThroughText, view().get());
      },
      [this] {
        asking_ = false;
        CommonTool::showRefusal(kEarlierUnresolvedText, view().get());
      });
}

void BalanceWithDrawViewController::withdrawAnswered(const kit::Value& body, const GatewayReply& reply) {
  if (gateway::responseCode(reply) == code::kRequestIdTaken) {
    // The id of a withdrawal an earlier run left unanswered went with another
    // pay password than that one did: at most one of the two is right, and the
    // statement named no line of the earlier one, so it moved nothing. This
    // confirmation goes as a request of its own.
    if (auto kept = gateway::pendingRequest(body); kept && kept->fromStore) {
      gateway::requestAnswered(body);
      return send(body);
    }
  }
  const auto outcome = Settlement::ofRequest(reply, /*furtherStepIsDone=*/true);
  if (outcome == Settlement::Outcome::NotYetKnown) {
    // An answer that says nothing (none, an empty or unreadable body, an
    // error, a busy gateway) is no refusal and no wrong password: the money
    // may be on its way. The request keeps its id, the digits stay, and a tap
    // again asks the gateway for the same withdrawal.
    CommonTool::showRefusal(Settlement::kWithdrawNotYetKnownText, view().get());
    pay::postResult(QvoPaySDK::kQvoWithDrawResultNotification, pay::withAmount(Settlement::unknownResult(), amount),
                    this);
    return;
  }
  const auto pending = gateway::pendingRequest(body);
  gateway::requestAnswered(body);
  if (outcome == Settlement::Outcome::Done) {
    rememberAnswered(cardId, pay::centsOrZero(kit::Value(amount)),
                     pending ? pending->sentAtMs : ExchangeHandle::nowMilliseconds());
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
