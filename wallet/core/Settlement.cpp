#include "wallet/core/Settlement.h"

#include <algorithm>

#include "kit/foundation/Dispatch.h"
#include "wallet/core/ExchangeHandle.h"
#include "wallet/core/GatewayServices.h"
#include "wallet/core/QvoPaySingleton.h"
#include "wallet/core/Unsettled.h"

namespace wallet {

kit::Value Settlement::unknownResult() {
  return kit::Value::object({{"responseCode", kUnknownCode}, {"responseMsg", kUnknownMsg}});
}

bool Settlement::alipayMayHavePaid(const std::string& resultStatus) {
  return resultStatus == "9000" || resultStatus == "8000" || resultStatus == "6004";
}

namespace {

// The gateway's own errors: it could not take the request (busy, a signature
// or format it could not read, a service it does not know), so the answer
// says nothing of the money.
const std::string kSystemPrefix = "sys";
const std::string kGatewayPrefix = "gateway";

bool startsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

}  // namespace

bool Settlement::saysNothing(const GatewayReply& reply) {
  const std::string code = gateway::responseCode(reply);
  if (code.empty() || code == kUnknownCode) return true;
  if (startsWith(code, kSystemPrefix) || startsWith(code, kGatewayPrefix)) return true;
  return ExchangeHandle::isBusyChannelCode(gateway::responseMsg(reply)) || ExchangeHandle::isBusyChannelCode(code);
}

std::string Settlement::carriedOrder(const GatewayReply& reply) {
  if (!reply || !reply->isObject()) return {};
  const std::string id = (*reply)["mergeId"].textOr("");
  // 0 (or 0.0) is no order.
  if (id.find_first_not_of("0.") == std::string::npos) return {};
  return id;
}

std::string Settlement::namedOrder(const GatewayReply& reply) {
  const std::string code = gateway::responseCode(reply);
  if (code != code::kSuccess && code != code::kAlreadyPaid && code != code::kClosed) return {};
  return carriedOrder(reply);
}

Settlement::Outcome Settlement::ofRequest(const GatewayReply& reply, bool furtherStepIsDone) {
  const std::string code = gateway::responseCode(reply);
  if (code == code::kSuccess || (furtherStepIsDone && code == code::kFurtherStep)) return Outcome::Done;
  if (saysNothing(reply)) return Outcome::NotYetKnown;
  return Outcome::Failed;
}

Settlement::Outcome Settlement::ofPayment(const GatewayReply& reply) {
  const std::string code = gateway::responseCode(reply);
  if (code == code::kAlreadyPaid || code == code::kCodeUsed) return Outcome::NotYetKnown;
  return ofRequest(reply);
}

kit::Value Settlement::reported(const GatewayReply& reply, Outcome outcome) {
  if (outcome == Outcome::NotYetKnown) return unknownResult();
  return reply && reply->isObject() ? *reply : kit::Value::object();
}

Settlement::Outcome Settlement::ofOrderState(const GatewayReply& reply, bool mayStillPay) {
  const std::string code = gateway::responseCode(reply);
  if (code == code::kSuccess) return Outcome::Done;
  if (code == code::kNotPaid) return mayStillPay ? Outcome::NotYetKnown : Outcome::Failed;
  // Closed, or not known to the gateway: nothing of it can pay there.
  if (code == code::kClosed || code == code::kUnknownOrder) return Outcome::Failed;
  return Outcome::NotYetKnown;
}

void Settlement::handedToChannel(const std::string& mergeId, const std::string& channel, const std::string& amount,
                                 const std::string& mode) {
  if (mergeId.empty()) return;
  auto& s = QvoPaySingleton::sharedQvoPaySingleton();
  // The channel answers its last hand-off only: an earlier one of another
  // order awaits no answer from now on (it stays open: it may have paid
  // without a word).
  if (auto last = s.lastHandOffs.find(channel); last != s.lastHandOffs.end() && last->second != mergeId)
    if (auto earlier = s.paymentsOut.find(last->second); earlier != s.paymentsOut.end())
      earlier->second.answerAwaited.erase(channel);
  s.lastHandOffs[channel] = mergeId;
  s.channelHandOffMembers[channel] = s.memberId;
  handOff(mergeId, channel, amount, mode, /*request=*/false);
}

QvoPaySingleton::PaymentOut& Settlement::outFor(const std::string& mergeId) {
  auto& s = QvoPaySingleton::sharedQvoPaySingleton();
  auto [at, fresh] = s.paymentsOut.try_emplace(mergeId);
  auto& out = at->second;
  if (fresh || out.settled) {
    out.sentAtMs = ExchangeHandle::nowMilliseconds();
    // A settled payment's requests and hand-offs can pay nothing any more
    // (the order was paid or closed, or each was refused): only what goes
    // from now counts.
    out.openRequests = 0;
    out.openHandOffs.clear();
    out.answerAwaited.clear();
  }
  out.settled = false;
  if (auto named = s.merchantOrders.find(mergeId); named != s.merchantOrders.end())
    out.merchantOrderNo = named->second;
  return out;
}

void Settlement::handOff(const std::string& mergeId, const std::string& channel, const std::string& amount,
                         const std::string& mode, bool request) {
  if (mergeId.empty()) return;
  auto& out = outFor(mergeId);
  if (request) ++out.openRequests;
  else {
    ++out.openHandOffs[channel];
    out.answerAwaited.insert(channel);
  }
  if (!amount.empty()) out.amount = amount;
  if (!mode.empty()) out.mode = mode;
  Unsettled::keep();
}

bool Settlement::channelAnswered(const std::string& mergeId, const std::string& channel, bool mayHavePaid) {
  if (mergeId.empty()) return false;
  auto& payments = QvoPaySingleton::sharedQvoPaySingleton().paymentsOut;
  const auto before = payments.find(mergeId);
  const bool paidSaidBefore = before != payments.end() && before->second.channelSaidPaid;
  // A word of payment is kept whatever was known of the order: the channel's
  // report is on its way to the gateway.
  if (mayHavePaid) outFor(mergeId).channelSaidPaid = true;
  auto at = payments.find(mergeId);
  if (at == payments.end()) return false;
  auto& out = at->second;
  // The channel answered its last hand-off (paid or not): that one is no
  // longer open. An answer heard again, or one whose hand-off this run did not
  // make, closes nothing: an earlier hand-off may have paid without a word.
  const bool awaited = out.answerAwaited.erase(channel) > 0;
  if (awaited)
    if (auto open = out.openHandOffs.find(channel); open != out.openHandOffs.end() && --open->second <= 0)
      out.openHandOffs.erase(open);
  // New: the answer its hand-off awaited, or a first word of payment.
  const bool news = awaited || (mayHavePaid && !paidSaidBefore);
  if (out.settled) return news;
  if (!out.mayStillPay()) out.settled = true;
  Unsettled::keep();
  return news;
}

std::optional<Settlement::HandOff> Settlement::lastHandOff(const std::string& channel) {
  const auto& s = QvoPaySingleton::sharedQvoPaySingleton();
  // The channel's last hand-off on this device was another member's: its
  // answer is that one's, and this member's kept hand-off hears nothing.
  if (const auto member = s.channelHandOffMembers.find(channel);
      member != s.channelHandOffMembers.end() && member->second != s.memberId)
    return std::nullopt;
  const auto last = s.lastHandOffs.find(channel);
  if (last == s.lastHandOffs.end()) return std::nullopt;
  const auto out = s.paymentsOut.find(last->second);
  if (out == s.paymentsOut.end()) return std::nullopt;
  return HandOff{last->second, out->second.mode, out->second.amount};
}

std::optional<Settlement::HandOff> Settlement::channelReturned(const std::string& channel, bool mayHavePaid) {
  auto handed = lastHandOff(channel);
  // The same answer heard again (its hand-off awaits none any more, and it
  // is no first word of payment) tells nothing new: its outcome was told
  // when it was first heard.
  if (handed && !channelAnswered(handed->mergeId, channel, mayHavePaid)) return std::nullopt;
  return handed;
}

void Settlement::payingRequestSent(const std::string& mergeId, const std::string& amount, const std::string& mode) {
  handOff(mergeId, {}, amount, mode, /*request=*/true);
}

void Settlement::paymentMade(const std::string& mergeId) {
  auto& out = QvoPaySingleton::sharedQvoPaySingleton().paymentsOut;
  auto at = out.find(mergeId);
  if (at == out.end() || at->second.settled) return;
  at->second.settled = true;
  Unsettled::keep();
}

void Settlement::payingRequestAnswered(const std::string& mergeId, Outcome outcome) {
  if (outcome != Outcome::Failed) return;
  auto& out = QvoPaySingleton::sharedQvoPaySingleton().paymentsOut;
  auto at = out.find(mergeId);
  if (at == out.end() || at->second.settled) return;
  // Refused: this request moved nothing. Another one of the order may still
  // be open (its answer never came), a channel may not have answered, or one
  // may have said it paid.
  if (at->second.openRequests > 0) --at->second.openRequests;
  if (!at->second.mayStillPay()) at->second.settled = true;
  Unsettled::keep();
}

std::optional<bool> Settlement::paymentOut(const std::string& mergeId) {
  const auto& out = QvoPaySingleton::sharedQvoPaySingleton().paymentsOut;
  auto at = out.find(mergeId);
  if (at == out.end()) return std::nullopt;
  return at->second.mayStillPay();
}

bool Settlement::mayStillPay(const std::string& mergeId) { return paymentOut(mergeId).value_or(false); }

bool Settlement::flowStandsFor(const std::string& mergeId) {
  const auto& s = QvoPaySingleton::sharedQvoPaySingleton();
  if (!mergeId.empty() && s.mergeId == mergeId) return true;
  const auto asked = s.merchantOrders.find(mergeId), now = s.merchantOrders.find(s.mergeId);
  return asked != s.merchantOrders.end() && now != s.merchantOrders.end() && !asked->second.empty() &&
         asked->second == now->second;
}

std::optional<std::string> Settlement::paymentOutFor(const std::string& merchantOrderNo) {
  auto all = paymentsOutFor(merchantOrderNo);
  if (all.empty()) return std::nullopt;
  return all.front();
}

std::vector<std::string> Settlement::paymentsOutFor(const std::string& merchantOrderNo) {
  std::vector<std::pair<int64_t, std::string>> found;
  if (merchantOrderNo.empty()) return {};
  for (const auto& [mergeId, out] : QvoPaySingleton::sharedQvoPaySingleton().paymentsOut)
    if (out.merchantOrderNo == merchantOrderNo) found.emplace_back(out.sentAtMs, mergeId);
  std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<std::string> ids;
  for (auto& f : found) ids.push_back(std::move(f.second));
  return ids;
}

void Settlement::orderNamed(const std::string& mergeId, const std::string& merchantOrderNo) {
  if (mergeId.empty() || merchantOrderNo.empty()) return;
  auto& s = QvoPaySingleton::sharedQvoPaySingleton();
  s.merchantOrders[mergeId] = merchantOrderNo;
  if (auto out = s.paymentsOut.find(mergeId); out != s.paymentsOut.end() && out->second.merchantOrderNo.empty()) {
    out->second.merchantOrderNo = merchantOrderNo;
    Unsettled::keep();
  }
}

void Settlement::orderStateLearnt(const std::string& mergeId, const GatewayReply& reply) {
  auto& out = QvoPaySingleton::sharedQvoPaySingleton().paymentsOut;
  auto at = out.find(mergeId);
  if (at == out.end() || at->second.settled) return;
  if (ofOrderState(reply, at->second.mayStillPay()) == Outcome::NotYetKnown) return;
  at->second.settled = true;
  Unsettled::keep();
}

Settlement::Session Settlement::session() { return QvoPaySingleton::sharedQvoPaySingleton().session; }

void Settlement::queryMergeOf(const std::string& mergeId, std::shared_ptr<void> holder, Reply answered,
                              std::function<void()> gaveUp, std::chrono::milliseconds delay, bool learns) {
  auto question = std::make_shared<const Question>(
      Question{mergeId, std::move(holder), std::move(answered), std::move(gaveUp), learns, session()});
  if (delay.count() > 0) kit::mainQueue().asyncAfter(delay, [question] { attempt(question, kRetries); });
  else attempt(question, kRetries);
}

void Settlement::afterPayingRequest(const std::string& mergeId, std::shared_ptr<void> holder, Told told,
                                    Session asked) {
  auto read = [mergeId, told](const GatewayReply& result) {
    // The request was accepted, or its own answer never told how it went: an
    // unpaid order only says that it has not gone through yet.
    const auto outcome = ofOrderState(result, /*mayStillPay=*/true);
    const bool stands = flowStandsFor(mergeId);
    if (stands) orderStateLearnt(mergeId, result);
    told(result, outcome, stands);
  };
  auto question = std::make_shared<const Question>(
      Question{mergeId, std::move(holder), read, [read] { read(unknownResult()); }, /*learns=*/false, asked});
  kit::mainQueue().asyncAfter(kPaidDelay, [question] { attempt(question, kRetries); });
}

namespace {

// Whether a payment of the order is out, unsettled, and something of it may
// still pay the order (a settled one's order was paid or closed, or nothing of
// it could pay any more).
bool stillOpen(const std::string& mergeId) {
  const auto& out = QvoPaySingleton::sharedQvoPaySingleton().paymentsOut;
  const auto at = out.find(mergeId);
  return at != out.end() && !at->second.settled && at->second.mayStillPay();
}

}  // namespace

std::vector<std::string> Settlement::stillPaying(const std::vector<std::string>& mergeIds) {
  std::vector<std::string> open;
  for (const auto& mergeId : mergeIds)
    if (stillOpen(mergeId) && std::find(open.begin(), open.end(), mergeId) == open.end()) open.push_back(mergeId);
  return open;
}

void Settlement::beforePaying(std::vector<std::string> mergeIds, std::shared_ptr<void> holder, Decided decided) {
  askNext(std::make_shared<const std::vector<std::string>>(std::move(mergeIds)), 0, false, std::move(holder),
          std::move(decided), session());
}

void Settlement::askNext(std::shared_ptr<const std::vector<std::string>> mergeIds, size_t next, bool open,
                         std::shared_ptr<void> holder, Decided decided, Session asked) {
  // Each answer settles its payment when it tells the outcome (learns); what
  // may still pay after it is read from the record.
  if (next == mergeIds->size()) return decided(open ? Before::Open : Before::Free, {});
  const std::string mergeId = (*mergeIds)[next];
  auto answered = [mergeIds, next, open, holder, decided, asked, mergeId](const GatewayReply& reply) {
    if (ofOrderState(reply, mayStillPay(mergeId)) == Outcome::Done) return decided(Before::Paid, reply);
    askNext(mergeIds, next + 1, open || stillOpen(mergeId), holder, decided, asked);
  };
  auto question = std::make_shared<const Question>(
      Question{mergeId, holder, answered, [answered] { answered(unknownResult()); }, /*learns=*/true, asked});
  attempt(question, kRetries);
}

void Settlement::attempt(std::shared_ptr<const Question> question, int retriesLeft) {
  // Another member's session (or none): this member's question is not asked
  // under it, where the gateway would answer that it knows no such order.
  if (question->session != session()) return;
  kit::Value body = gateway::body(service::kQueryMerge);
  body.set("mergeId", question->mergeId);
  QvoPayBaseRequest::send(
      body,
      [question](const GatewayReply& reply) {
        // Answered after the session ended: read by no one.
        if (question->session != session()) return;
        if (question->learns) orderStateLearnt(question->mergeId, reply);
        if (question->answered) question->answered(reply);
      },
      [question, retriesLeft](const kit::net::HttpError&) {
        if (question->session != session()) return;
        if (retriesLeft <= 0) {
          if (question->gaveUp) question->gaveUp();
          return;
        }
        kit::mainQueue().asyncAfter(kRetryDelay, [question, retriesLeft] { attempt(question, retriesLeft - 1); });
      });
}

}  // namespace wallet
