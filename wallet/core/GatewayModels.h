#pragma once
// The gateway's reply models: the typed form of the replies that carry records
// (accounts, brands, cards, tools, statement lines), each a field list on the
// record mapping of kit/foundation.
//
// Made through the model base (kit::records::fromJson) a reply without a
// required member gives no model: the lists of every reply, `supportWithdraw`
// of a card, and the yes/no members (`nonWorkingTime` of a brand, `enable` of
// a saved card or brand). Made by key-value assignment (kit::records::assign)
// nothing is required and members without a field are ignored; a card's and a
// brand's `id` lands in `bankId` both ways, a statement line's only through
// the key map. Amounts keep the number exactly as it was sent. Lists inside a
// model stay as received; a reader makes the record model of one entry at a
// time. Plain values; any thread.
#include <cstdint>
#include <optional>
#include <string>

#include "kit/foundation/Records.h"
#include "kit/foundation/Value.h"

namespace wallet {

using Number = std::optional<int64_t>;

#define WALLET_MODEL(Type) static const kit::records::FieldList<Type>& fields()

// responseCode and responseMsg, the members of every reply.
#define WALLET_REPLY_FIELDS \
  std::string responseCode; \
  std::string responseMsg

// The reply of quickPay and balancePay.
struct QuickPayModel {
  WALLET_REPLY_FIELDS;
  kit::Value paymentId;  // a number; sent back as text with the SMS code
  std::string mobile;
  kit::Value interactId;
  WALLET_MODEL(QuickPayModel);
};

// One bank whose cards can be bound.
struct BrandsModel {
  Number bankId;  // member id: sent as brandId
  std::string bankCode;
  std::string bankName;
  kit::Value onceLimit;
  kit::Value dayLimit;
  std::optional<bool> nonWorkingTime;
  std::string categoryCode;
  WALLET_MODEL(BrandsModel);
};

struct QueryBrandsModel {
  WALLET_REPLY_FIELDS;
  kit::Value brands;  // BrandsModel records
  WALLET_MODEL(QueryBrandsModel);
};

// One wallet account: type 1 available funds, 2 frozen funds.
struct AccountsModel {
  Number accountsId;  // member id
  Number type;
  Number status;
  kit::Value balance;  // yuan, exactly as sent
  std::string name;
  WALLET_MODEL(AccountsModel);
};

struct QueryAccountModel {
  WALLET_REPLY_FIELDS;
  kit::Value accounts;  // AccountsModel records
  WALLET_MODEL(QueryAccountModel);
};

// The reply of createOrder and recharge.
struct CreateOrderModel {
  WALLET_REPLY_FIELDS;
  kit::Value mergeId;
  std::string orderStatusValue;
  std::string orderStatusName;
  kit::Value orderAmount;
  std::string orderDescribe;
  std::string protocolTitle;
  std::string protocolUrl;
  kit::Value payerBalance;
  kit::Value cards;  // CardsArrayModel records
  kit::Value tools;  // ToolsModel records
  WALLET_MODEL(CreateOrderModel);
};

// One saved card of an order.
struct CardsArrayModel {
  Number cardId;  // member id
  std::string bankCode;
  std::string bankName;
  std::string cardNum;
  kit::Value onceLimit;
  kit::Value dayLimit;
  std::optional<bool> enable;
  std::string toolCode;
  WALLET_MODEL(CardsArrayModel);
};

// One payment tool of an order.
struct ToolsModel {
  std::string code;
  std::string name;
  kit::Value brands;
  WALLET_MODEL(ToolsModel);
};

struct QueryCardsModel {
  WALLET_REPLY_FIELDS;
  kit::Value cards;  // CardsModel records
  WALLET_MODEL(QueryCardsModel);
};

// A bound card, and the draft of a card being bound.
struct CardsModel {
  Number bankId;  // member id
  std::string bankCode;
  std::string bankName;
  std::string cardNum;
  std::string categoryCode;  // credit, debit, prepaidcard, quasicredit
  std::optional<bool> supportWithdraw;
  kit::Value brands;
  std::string issuerCode;
  std::string issuerName;
  std::string cardType;
  std::string kabinName;
  std::string personName;
  std::string personIdNum;
  std::string brandId;
  std::string phoneNum;
  WALLET_MODEL(CardsModel);
};

struct QueryFlowModel {
  WALLET_REPLY_FIELDS;
  Number pageCount;
  kit::Value flows;  // FlowsModel records
  WALLET_MODEL(QueryFlowModel);
};

// One statement line: type 1 money in, anything else money out.
struct FlowsModel {
  Number flowsId;  // member id, through the key map only
  Number time;     // milliseconds since 1970
  std::string describe;
  Number type;
  kit::Value amount;
  kit::Value balance;
  std::string opposite;
  WALLET_MODEL(FlowsModel);
};

// Shapes of replies and records that no screen asks for.
struct DetailModel {
  std::string key;
  std::string value;
  WALLET_MODEL(DetailModel);
};

struct BillsModel {
  Number billsId;
  Number type;
  Number traceId;
  Number time;
  kit::Value amount;
  std::string statusName;
  std::string opposite;
  std::string describe;
  kit::Value detail;  // DetailModel records
  WALLET_MODEL(BillsModel);
};

struct QueryBillsModel {
  WALLET_REPLY_FIELDS;
  Number pageCount;
  kit::Value bills;
  WALLET_MODEL(QueryBillsModel);
};

struct TradesModel {
  Number tradeId;
  std::string traceNO;
  std::string bankName;
  Number time;
  std::string status;
  WALLET_MODEL(TradesModel);
};

struct QueryFundTradeModel {
  WALLET_REPLY_FIELDS;
  Number pageCount;
  kit::Value trades;
  WALLET_MODEL(QueryFundTradeModel);
};

struct BrandsArrayModel {
  Number brandsId;
  std::string name;
  std::string bankCode;
  std::string bankName;
  kit::Value onceLimit;
  kit::Value dayLimit;
  std::optional<bool> enable;
  WALLET_MODEL(BrandsArrayModel);
};

struct CardsBrandsModel {
  std::string toolCode;
  std::string mobile;
  kit::Value onceLimit;
  kit::Value dayLimit;
  kit::Value nonWorkingTime;
  WALLET_MODEL(CardsBrandsModel);
};

#undef WALLET_MODEL
#undef WALLET_REPLY_FIELDS

// The card kind's text: "信用卡", "借记卡", "预付费卡", "准贷记卡", or empty.
std::string cardKindText(const std::string& kind);

}  // namespace wallet
