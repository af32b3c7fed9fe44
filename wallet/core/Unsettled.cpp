#include "wallet/core/Unsettled.h"

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

#include "kit/foundation/Keychain.h"
#include "kit/foundation/Value.h"
#include "wallet/core/ExchangeHandle.h"
#include "wallet/core/GatewayServices.h"
#include "wallet/core/QvoPaySingleton.h"
#include "wallet/core/Settlement.h"

namespace wallet {

namespace {

QvoPaySingleton& unsettledState() { return QvoPaySingleton::sharedQvoPaySingleton(); }

// Bounds of what a damaged or foreign item can bring back: what a run ever
// files of both kinds, so that nothing filed is left behind.
constexpr size_t kMaxRecords = 2 * Unsettled::kBound;
constexpr size_t kMaxText = 256;
// More paying requests of one order, or hand-offs to one channel, than a
// member ever sends; more channels than a cashier offers.
constexpr int64_t kMaxOpenRequests = 1000;
constexpr size_t kMaxChannels = 16;

// The records, oldest first.
kit::Value oldestFirst(std::vector<std::pair<int64_t, kit::Value>> records) {
  std::stable_sort(records.begin(), records.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  kit::Value out = kit::Value::array();
  for (auto& r : records) out.append(std::move(r.second));
  return out;
}

std::string text(const kit::Value& v) {
  std::string t = v.isString() ? v.string() : std::string();
  return t.size() > kMaxText ? std::string() : t;
}

size_t pendingWithdrawals() {
  return static_cast<size_t>(std::count_if(unsettledState().pendingRequestIds.begin(), unsettledState().pendingRequestIds.end(),
                                           [](const auto& p) { return p.second.service == service::kWithdraw; }));
}

size_t unsettledPayments() {
  return static_cast<size_t>(std::count_if(unsettledState().paymentsOut.begin(), unsettledState().paymentsOut.end(),
                                           [](const auto& p) { return !p.second.settled; }));
}

std::string moneyOf(int64_t cents) {
  const int64_t fraction = cents % 100;
  return std::to_string(cents / 100) + (fraction < 10 ? ".0" : ".") + std::to_string(fraction);
}

// Whether an unsettled withdrawal of the same card and amount, sent at any
// time, may have its statement line taken for this one's: then this one is
// still needed to tell the two lines apart, however long ago it was made.
bool mayBeMixedUp(const QvoPaySingleton::AnsweredWithdrawal& made) {
  const std::string money = moneyOf(made.cents);
  return std::any_of(unsettledState().pendingRequestIds.begin(), unsettledState().pendingRequestIds.end(), [&](const auto& p) {
    const auto& request = p.second;
    return request.service == service::kWithdraw && request.cardId == made.cardId &&
           ExchangeHandle::twoDecimals(kit::Value(request.amount)) == money &&
           Unsettled::mayLieNear(made.answeredAtMs, request.sentAtMs);
  });
}

// Withdrawals learnt as made longer ago than a statement can mix up are let
// go, unless an unsettled one may still be mixed up with them.
void forgetOldAnswered() {
  auto& answered = unsettledState().answeredWithdrawals;
  const int64_t since = ExchangeHandle::nowMilliseconds() - Unsettled::kAnsweredKeptForMs;
  answered.erase(std::remove_if(answered.begin(), answered.end(),
                                [since](const auto& a) { return a.answeredAtMs < since && !mayBeMixedUp(a); }),
                 answered.end());
}

}  // namespace

void Unsettled::keep() {
  const auto& s = unsettledState();
  if (s.memberId.empty()) return;
  forgetOldAnswered();
  std::vector<std::pair<int64_t, kit::Value>> paid, withdrawn;
  for (const auto& [mergeId, out] : s.paymentsOut) {
    if (out.settled) continue;
    kit::Value handOffs = kit::Value::object();
    for (const auto& [channel, open] : out.openHandOffs) handOffs.set(channel, open);
    kit::Value awaited = kit::Value::array();
    for (const auto& channel : out.answerAwaited) awaited.append(channel);
    paid.emplace_back(out.sentAtMs, kit::Value::object({{"mergeId", mergeId},
                                                        {"mode", out.mode},
                                                        {"merchantOrderNo", out.merchantOrderNo},
                                                        {"amount", out.amount},
                                                        {"sentAt", out.sentAtMs},
                                                        {"channelSaidPaid", out.channelSaidPaid},
                                                        {"openRequests", out.openRequests},
                                                        {"openHandOffs", handOffs},
                                                        {"answerAwaited", awaited}}));
  }
  for (const auto& [key, request] : s.pendingRequestIds) {
    if (request.service != service::kWithdraw) continue;
    withdrawn.emplace_back(request.sentAtMs, kit::Value::object({{"requestId", request.id},
                                                                 {"digest", request.digest},
                                                                 {"cardId", request.cardId},
                                                                 {"amount", request.amount},
                                                                 {"sentAt", request.sentAtMs}}));
  }
  // Each channel's last hand-off, while its payment is kept: the channel's
  // answer after a restart is that one's.
  kit::Value lastHandOffs = kit::Value::object();
  for (const auto& [channel, mergeId] : s.lastHandOffs)
    if (auto out = s.paymentsOut.find(mergeId); out != s.paymentsOut.end() && !out->second.settled)
      lastHandOffs.set(channel, mergeId);
  kit::Value answered = kit::Value::array();
  for (const auto& a : s.answeredWithdrawals)
    answered.append(kit::Value::object(
        {{"cardId", a.cardId}, {"cents", a.cents}, {"sentAt", a.sentAtMs}, {"answeredAt", a.answeredAtMs}}));
  const kit::Value payments = oldestFirst(std::move(paid));
  const kit::Value withdrawals = oldestFirst(std::move(withdrawn));
  auto& keychain = kit::Keychain::shared();
  if (payments.size() == 0 && withdrawals.size() == 0 && answered.size() == 0) {
    (void)keychain.delete_(kKeychainService, s.memberId);
    return;
  }
  (void)keychain.set(
      kKeychainService, s.memberId,
      kit::Value::object({{"payments", payments},
                          {"lastHandOffs", lastHandOffs},
                          {"withdrawals", withdrawals},
                          {"answered", answered}})
          .toJson());
}

void Unsettled::restore() {
  auto& s = unsettledState();
  if (s.memberId.empty()) return;
  const auto data = kit::Keychain::shared().get(kKeychainService, s.memberId);
  if (!data) return;
  auto parsed = kit::Value::parseJson(*data);
  if (!parsed.ok() || !parsed.value().isObject()) return;
  const kit::Value& kept = parsed.value();
  size_t taken = 0;
  if (kept["payments"].isArray()) {
    for (const auto& p : kept["payments"].items()) {
      const std::string mergeId = text(p["mergeId"]);
      if (mergeId.empty() || ++taken > kMaxRecords) continue;
      auto& out = s.paymentsOut[mergeId];
      // Filed before modes were kept: only payments were kept then.
      const std::string mode = p["mode"].isString() ? text(p["mode"]) : Settlement::kPayMode;
      if (std::find(Settlement::kCashierModes.begin(), Settlement::kCashierModes.end(), mode) ==
          Settlement::kCashierModes.end()) {
        // A mode this wallet does not know: what its answer would be told as
        // is not known either, so nothing of it is told (it stays kept).
        out.mode.clear();
      } else {
        out.mode = mode;
      }
      out.merchantOrderNo = text(p["merchantOrderNo"]);
      out.amount = text(p["amount"]);
      out.sentAtMs = p["sentAt"].intOr(0);
      out.channelSaidPaid = out.channelSaidPaid || p["channelSaidPaid"].boolOr(false);
      // A record filed before requests were counted may have one open: no
      // answer of it is known.
      const kit::Value& open = p["openRequests"];
      out.openRequests = open.isNumber() ? static_cast<int>(std::clamp<int64_t>(open.intOr(1), 0, kMaxOpenRequests))
                                         : 1;
      out.openHandOffs.clear();
      const kit::Value& handOffs = p["openHandOffs"];
      if (handOffs.isObject()) {
        for (const auto& [channel, open] : handOffs.members()) {
          if (out.openHandOffs.size() >= kMaxChannels || channel.size() > kMaxText || !open.isNumber()) continue;
          const auto count = static_cast<int>(std::clamp<int64_t>(open.intOr(0), 0, kMaxOpenRequests));
          if (count > 0) out.openHandOffs[channel] = count;
        }
      } else if (!out.mayStillPay()) {
        // Filed before hand-offs were counted: kept, so something of it was
        // open, a channel no answer of which is known.
        out.openHandOffs[""] = 1;
      }
      // The channels whose last hand-off still awaits its answer; filed
      // without them, each channel with one open.
      out.answerAwaited.clear();
      const kit::Value& awaited = p["answerAwaited"];
      for (const auto& [channel, open] : out.openHandOffs)
        if (!awaited.isArray() ||
            std::any_of(awaited.items().begin(), awaited.items().end(),
                        [&channel = channel](const kit::Value& c) { return c.isString() && c.textOr("") == channel; }))
          out.answerAwaited.insert(channel);
      out.settled = false;
      if (!out.merchantOrderNo.empty()) s.merchantOrders[mergeId] = out.merchantOrderNo;
    }
  }
  // Each channel's last hand-off: one of the payments back. Filed without
  // them, the newest payment whose hand-off to the channel awaits its answer.
  const kit::Value& last = kept["lastHandOffs"];
  if (last.isObject()) {
    for (const auto& [channel, mergeId] : last.members()) {
      if (s.lastHandOffs.size() >= kMaxChannels || channel.size() > kMaxText || !mergeId.isString()) continue;
      if (s.paymentsOut.count(mergeId.textOr(""))) s.lastHandOffs[channel] = mergeId.textOr("");
    }
  } else {
    std::map<std::string, int64_t> newest;
    for (const auto& [mergeId, out] : s.paymentsOut)
      for (const auto& channel : out.answerAwaited)
        if (auto at = newest.find(channel); at == newest.end() || out.sentAtMs >= at->second) {
          newest[channel] = out.sentAtMs;
          s.lastHandOffs[channel] = mergeId;
        }
  }
  // A channel awaits its answer in its last hand-off only.
  for (auto& [mergeId, out] : s.paymentsOut)
    for (auto channel = out.answerAwaited.begin(); channel != out.answerAwaited.end();) {
      const auto last = s.lastHandOffs.find(*channel);
      if (last == s.lastHandOffs.end() || last->second != mergeId) channel = out.answerAwaited.erase(channel);
      else ++channel;
    }
  if (kept["withdrawals"].isArray()) {
    for (const auto& w : kept["withdrawals"].items()) {
      QvoPaySingleton::PendingRequest request;
      request.id = text(w["requestId"]);
      request.digest = text(w["digest"]);
      if (request.id.empty() || request.digest.empty() || ++taken > kMaxRecords) continue;
      request.service = service::kWithdraw;
      request.cardId = text(w["cardId"]);
      request.amount = text(w["amount"]);
      request.sentAtMs = w["sentAt"].intOr(0);
      // Filed by its intent, as in the run that sent it.
      s.pendingRequestIds.try_emplace(request.digest, request);
    }
  }
  if (kept["answered"].isArray()) {
    size_t answered = 0;
    for (const auto& a : kept["answered"].items()) {
      const std::string cardId = text(a["cardId"]);
      if (cardId.empty() || !a["cents"].isNumber() || ++answered > QvoPaySingleton::kAnsweredWithdrawals) continue;
      s.answeredWithdrawals.push_back(
          {cardId, a["cents"].intOr(0), a["sentAt"].intOr(0), a["answeredAt"].intOr(0)});
    }
  }
}

void Unsettled::withdrawalMade(const std::string& cardId, int64_t cents, int64_t sentAtMs) {
  auto& answered = unsettledState().answeredWithdrawals;
  answered.push_back({cardId, cents, sentAtMs, ExchangeHandle::nowMilliseconds()});
  if (answered.size() > QvoPaySingleton::kAnsweredWithdrawals) {
    // Oldest first: the oldest no unsettled withdrawal may be mixed up with,
    // else the oldest of all.
    auto gone = std::find_if(answered.begin(), answered.end(), [](const auto& a) { return !mayBeMixedUp(a); });
    answered.erase(gone == answered.end() ? answered.begin() : gone);
  }
  keep();
}

bool Unsettled::roomForWithdrawal() { return pendingWithdrawals() < kBound; }

bool Unsettled::roomForPayment(const std::string& mergeId) {
  if (auto at = unsettledState().paymentsOut.find(mergeId); at != unsettledState().paymentsOut.end() && !at->second.settled) return true;
  return unsettledPayments() < kBound;
}

}  // namespace wallet
