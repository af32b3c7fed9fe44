#include "wallet/core/Settlement.h"

#include "kit/foundation/Dispatch.h"
#include "wallet/core/GatewayServices.h"
#include "wallet/core/QvoPaySingleton.h"

namespace wallet {

kit::Value Settlement::unknownResult() {
  return kit::Value::object({{"responseCode", kUnknownCode}, {"responseMsg", kUnknownMsg}});
}

bool Settlement::notYetKnown(const GatewayReply& reply, bool channelSaidPaid) {
  const std::string code = gateway::responseCode(reply);
  return code == kUnknownCode || (channelSaidPaid && code == code::kNotPaid);
}

void Settlement::paymentHandedOff(const std::string& mergeId, bool channelSaidPaid) {
  if (mergeId.empty()) return;
  auto& out = QvoPaySingleton::sharedQvoPaySingleton().paymentsOut;
  // Once a channel said it paid, it stays said.
  out[mergeId] = out[mergeId] || channelSaidPaid;
}

std::optional<bool> Settlement::paymentOut(const std::string& mergeId) {
  const auto& out = QvoPaySingleton::sharedQvoPaySingleton().paymentsOut;
  auto at = out.find(mergeId);
  if (at == out.end()) return std::nullopt;
  return at->second;
}

void Settlement::queryMerge(std::shared_ptr<void> holder, std::chrono::milliseconds delay, Reply answered,
                            std::function<void()> gaveUp) {
  auto go = [holder, answered, gaveUp] { attempt(holder, kRetries, answered, gaveUp); };
  if (delay.count() > 0) kit::mainQueue().asyncAfter(delay, go);
  else go();
}

void Settlement::attempt(std::shared_ptr<void> holder, int retriesLeft, Reply answered, std::function<void()> gaveUp) {
  kit::Value body = gateway::body(service::kQueryMerge);
  body.set("mergeId", QvoPaySingleton::sharedQvoPaySingleton().mergeId);
  QvoPayBaseRequest::send(
      body,
      [holder, answered](const GatewayReply& reply) {
        if (answered) answered(reply);
      },
      [holder, retriesLeft, answered, gaveUp](const kit::net::HttpError&) {
        if (retriesLeft <= 0) {
          if (gaveUp) gaveUp();
          return;
        }
        kit::mainQueue().asyncAfter(kRetryDelay, [holder, retriesLeft, answered, gaveUp] {
          attempt(holder, retriesLeft - 1, answered, gaveUp);
        });
      });
}

}  // namespace wallet
