// Fuzzes what the wallet makes of the gateway's reply bytes: the reply as the
// transport parses it, every reply model and the records of its lists, both
// through the model base and member by member, and the texts the screens make
// of amounts, dates, card numbers and card kinds.
#include <cstddef>
#include <cstdint>
#include <string>

#include "wallet/core/ExchangeHandle.h"
#include "wallet/core/GatewayModels.h"
#include "wallet/core/GatewayServices.h"

namespace {

namespace records = kit::records;
using namespace wallet;

template <class Record>
void readList(const kit::Value& list) {
  if (!list.isArray()) return;
  for (const auto& entry : list.items()) {
    (void)records::fromJson<Record>(entry);
    (void)records::toJson(records::assign<Record>(entry));
  }
}

template <class Reply>
std::optional<Reply> readReply(const kit::Value& reply) {
  (void)records::assign<Reply>(reply);
  return records::fromJson<Reply>(reply);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  auto parsed = kit::Value::parseJson(bytes);
  if (!parsed.ok()) return 0;
  const GatewayReply reply = parsed.value();
  (void)gateway::responseCode(reply);
  (void)gateway::responseMsg(reply);
  (void)gateway::isOne(reply, "idCertification");
  const kit::Value& v = *reply;
  if (auto m = readReply<QueryAccountModel>(v)) {
    readList<AccountsModel>(m->accounts);
    for (const auto& entry : m->accounts.items())
      if (auto a = records::fromJson<AccountsModel>(entry)) (void)ExchangeHandle::twoDecimals(a->balance);
  }
  if (auto m = readReply<QueryBrandsModel>(v)) readList<BrandsModel>(m->brands);
  if (auto m = readReply<QueryCardsModel>(v)) {
    for (const auto& entry : m->cards.isArray() ? m->cards.items() : kit::Value::Array{}) {
      const CardsModel card = records::assign<CardsModel>(entry);
      (void)ExchangeHandle::hideNumber(card.cardNum);
      (void)cardKindText(card.categoryCode);
    }
  }
  if (auto m = readReply<CreateOrderModel>(v)) {
    readList<CardsArrayModel>(m->cards);
    readList<ToolsModel>(m->tools);
    (void)ExchangeHandle::twoDecimals(m->orderAmount);
  }
  if (auto m = readReply<QueryFlowModel>(v)) {
    for (const auto& entry : m->flows.items()) {
      const FlowsModel line = records::assign<FlowsModel>(entry);
      (void)ExchangeHandle::twoDecimals(line.balance);
      if (line.time) (void)ExchangeHandle::timeExchange(kit::Value(*line.time));
    }
  }
  if (auto m = readReply<QueryBillsModel>(v)) readList<BillsModel>(m->bills);
  if (auto m = readReply<QueryFundTradeModel>(v)) readList<TradesModel>(m->trades);
  (void)readReply<QuickPayModel>(v);
  return 0;
}
