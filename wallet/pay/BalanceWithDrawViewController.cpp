#include <algorithm>
#include <map>

#include "kit/foundation/Records.h"
#include "wallet/account/SetPasswordViewController.h"
#include "wallet/core/CommonTool.h"
#include "wallet/core/ExchangeHandle.h"
#include "wallet/core/GatewayServices.h"
#include "wallet/core/QvoPaySDK.h"
#include "wallet/core/QvoPaySingleton.h"
#include "wallet/core/Settlement.h"
#include "wallet/core/Unsettled.h"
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
  // The same withdrawal (this card, this amount, whatever pay password) from
  // another confirmation while an earlier one's outcome is unknown may be a
  // second one the member means: the statement tells first whether the
  // earlier one went through.
  if (auto earlier = gateway::unresolvedRequest(body, sharedController().get()))
    return askEarlier(body, *earlier, std::nullopt);
  // A withdrawal of its own while as many are unknown as the wallet keeps
  // waits: none of them is forgotten to make room.
  if (!gateway::pendingRequest(body) && !Unsettled::roomForWithdrawal())
    return CommonTool::showRefusal(Unsettled::kTooManyWithdrawalsText, view().get());
  send(body);
}

void BalanceWithDrawViewController::send(kit::Value body) {
  // Tapped again here after a lost answer, or confirmed again elsewhere, the
  // withdrawal keeps its id and moves no money twice; another card or amount
  // is another request.
  const bool again = gateway::setRequestId(body, sharedController());
  sendRequest(
      &Withdraw_DAL::Withdraw, QvoPayBaseRequest::signedRequest(body),
      [this, body, again](const GatewayReply& reply) { withdrawAnswered(body, reply, again); },
      // No answer (a time-out, a lost connection): not known either.
      [this, body, again] { withdrawAnswered(body, std::nullopt, again); });
}

namespace {

// Whether a statement line could be the withdrawal of `cents` to the card
// (its bank name and its last four digits): money out, that amount, the card
// named as the line's counterpart.
bool couldBe(const kit::Value& line, const std::string& bankName, const std::string& tail, int64_t cents) {
  if (line["type"].intOr(0) == 1 || pay::centsOrZero(line["amount"]) != cents) return false;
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

constexpr int64_t kSlack = Unsettled::kClockSlackMs;

}  // namespace

std::vector<QvoPaySingleton::AnsweredWithdrawal> BalanceWithDrawViewController::knownAround(int64_t sentAtMs) const {
  // Withdrawals of this card and amount learnt as made whose lines may lie in
  // the lost one's part of the statement, oldest first.
  const int64_t cents = pay::centsOrZero(kit::Value(amount));
  std::vector<QvoPaySingleton::AnsweredWithdrawal> known;
  for (const auto& k : QvoPaySingleton::sharedQvoPaySingleton().answeredWithdrawals)
    if (k.cardId == cardId && k.cents == cents && Unsettled::mayLieNear(k.answeredAtMs, sentAtMs)) known.push_back(k);
  std::stable_sort(known.begin(), known.end(), [](const auto& a, const auto& b) { return a.sentAtMs < b.sentAtMs; });
  return known;
}

bool BalanceWithDrawViewController::statementNames(const std::vector<kit::Value>& flows, int64_t sentAtMs) const {
  const int64_t cents = pay::centsOrZero(kit::Value(amount));
  const std::string tail = tailDigits(bankNum);
  // Lines of this card and amount, oldest first. The gateway's clock may be
  // behind ours or ahead by up to the slack: a line from the slack before the
  // lost request left on may be its.
  std::vector<std::pair<int64_t, bool>> lines;  // time, accounted for
  for (const auto& line : flows)
    if (couldBe(line, bankName, tail, cents)) lines.push_back({line["time"].intOr(0), false});
  std::stable_sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  // A withdrawal of the same card and amount learnt as made has a line of its
  // own, made before the lost one's (it was learnt before the lost one left):
  // the earliest line in its time is its, not the lost one's.
  for (const auto& known : knownAround(sentAtMs))
    for (auto& [time, taken] : lines)
      if (!taken && time >= known.sentAtMs - kSlack && time <= known.answeredAtMs + kSlack) {
        taken = true;
        break;
      }
  return std::any_of(lines.begin(), lines.end(),
                     [sentAtMs](const auto& l) { return !l.second && l.first >= sentAtMs - kSlack; });
}

namespace {

// One reading of the statement, page after page; held by the request of its
// page in flight, so that it ends with the screen's last answer (the screen
// gone, no answer reaches it and the reading is let go).
struct StatementReading : std::enable_shared_from_this<StatementReading> {
  BalanceWithDrawViewController* screen;  // sends the pages; outlives each answer it is told
  kit::Value query;
  std::map<std::string, kit::Value> lines;  // by line id: a line pushed on a page counts once
  std::function<void(std::optional<std::vector<kit::Value>>)> done;

  void page(int pageNum) {
    query.set("pageNum", pageNum);
    query.set("requestTime", CommonTool::getTimeStamp());
    auto self = shared_from_this();
    screen->sendRequest(
        query, [self, pageNum](const GatewayReply& reply) { self->answered(pageNum, reply); },
        [self] { self->done(std::nullopt); });
  }

  void answered(int pageNum, const GatewayReply& reply) {
    const kit::Value flows = reply ? (*reply)["flows"] : kit::Value();
    if (!gateway::succeeded(reply) || !flows.isArray()) return done(std::nullopt);
    // How many pages the statement has, as this answer counts them (lines
    // come while it is read): a gateway may answer fewer lines a page than
    // asked, so a page that is not full says nothing of the next. A reply
    // that does not count its pages is read until a page brings no line.
    const kit::Value& count = (*reply)["pageCount"];
    std::optional<int64_t> pages;
    if (!count.isNull()) {
      // A whole number of pages, or the reply is unreadable (the bound on
      // pages read holds whatever the number).
      pages = count.isBool() ? std::nullopt : kit::records::readInteger(count);
      if (!pages || *pages < 0) return done(std::nullopt);
    }
    for (const auto& line : flows.items())
      lines.emplace(line["id"].isNull() ? "#" + std::to_string(lines.size()) : line["id"].textOr(""), line);
    const bool more = pages ? pageNum < *pages : flows.size() > 0;
    if (more) {
      // Every page since the request left is read, up to a bound.
      if (pageNum >= BalanceWithDrawViewController::kStatementPages) return done(std::nullopt);
      return page(pageNum + 1);
    }
    std::vector<kit::Value> all;
    for (auto& [id, line] : lines) all.push_back(std::move(line));
    done(std::move(all));
  }
};

}  // namespace

void BalanceWithDrawViewController::readStatement(int64_t fromMs, std::function<void(const StatementLines&)> done) {
  const auto account = QvoPaySingleton::sharedQvoPaySingleton().availableAccountId;
  if (!account) return done(std::nullopt);
  auto reading = std::make_shared<StatementReading>();
  reading->screen = this;
  reading->query = gateway::body(service::kQueryFlow);
  reading->query.set("accountId", *account);
  reading->query.set("type", 2);  // money out
  reading->query.set("beginTime", fromMs);
  reading->query.set("endTime", ExchangeHandle::nowMilliseconds() + kSlack);
  reading->query.set("pageSize", kStatementLines);
  reading->done = [done = std::move(done)](std::optional<std::vector<kit::Value>> lines) { done(lines); };
  reading->page(1);
}

void BalanceWithDrawViewController::askEarlier(const kit::Value& body, const QvoPaySingleton::PendingRequest& earlier,
                                               const std::optional<GatewayReply>& refusal) {
  asking_ = true;
  const int64_t sentAtMs = earlier.sentAtMs;
  // From the slack before the earlier request left, or before a withdrawal of
  // the same card and amount learnt as made, whose line must be seen to be
  // told apart.
  int64_t fromMs = sentAtMs;
  for (const auto& known : knownAround(sentAtMs)) fromMs = std::min(fromMs, known.sentAtMs);
  readStatement(fromMs - kSlack, [this, body, sentAtMs, refusal](const StatementLines& lines) {
    asking_ = false;
    if (!lines) {
      // Not learnt: the earlier request stays kept and unknown. Digits a
      // refusal met are not offered again.
      if (refusal) clearPassword();
      return CommonTool::showRefusal(kEarlierUnresolvedText, view().get());
    }
    if (statementNames(*lines, sentAtMs)) {
      // The earlier withdrawal went through; this tap moved nothing, and a
      // tap again is a withdrawal of its own.
      Unsettled::withdrawalMade(cardId, pay::centsOrZero(kit::Value(amount)), sentAtMs);
      gateway::requestAnswered(body);
      return CommonTool::showRefusal(kEarlierWentThroughText, view().get());
    }
    // No line names it. Before sending: its id goes now, and the gateway,
    // which applies an id once, answers for it.
    if (!refusal) return send(body);
    // After the gateway answered for its id, which it holds now: it moved
    // nothing. Refused as taken by other fields (a pay password typed then
    // and another now), this confirmation goes as a request of its own; any
    // other refusal is its outcome.
    gateway::requestAnswered(body);
    if (gateway::responseCode(*refusal) == code::kRequestIdTaken) return send(body);
    refused(*refusal);
  });
}

void BalanceWithDrawViewController::withdrawAnswered(const kit::Value& body, const GatewayReply& reply, bool again) {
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
  if (outcome == Settlement::Outcome::Failed && again && pending) {
    // A refusal of a request sent again is no record of how it went first: its
    // id may be the gateway's with another pay password, typed then ("req01"),
    // and may have moved money then. It stays kept and unknown until the
    // statement, read now that the gateway holds the id, tells.
    return askEarlier(body, *pending, reply);
  }
  gateway::requestAnswered(body);
  if (outcome == Settlement::Outcome::Failed) return refused(reply);
  Unsettled::withdrawalMade(cardId, pay::centsOrZero(kit::Value(amount)),
                   pending ? pending->sentAtMs : ExchangeHandle::nowMilliseconds());
  // "111": accepted and in progress, which the page tells as submitted.
  auto page = std::make_shared<PayResultViewController>();
  page->payResultMode = "PayWithDraw";
  page->amount = amount;
  page->bankName = bankName;
  page->bankNum = bankNum;
  WalletScreens::push(page);
  pay::postResult(QvoPaySDK::kQvoWithDrawResultNotification, pay::withAmount(reply, amount), this);
}

void BalanceWithDrawViewController::refused(const GatewayReply& reply) {
  clearPassword();
  // The gateway says why (a wrong password is only one of the reasons).
  const std::string message = gateway::responseMsg(reply);
  CommonTool::showRefusal(message.empty() ? "支付密码不正确" : message, view().get());
  pay::postResult(QvoPaySDK::kQvoWithDrawResultNotification, pay::withAmount(reply, amount), this);
}

void BalanceWithDrawViewController::clearPassword() {
  passwordTextView->editAgain();
  wipe(passwordText);
}

}  // namespace wallet
