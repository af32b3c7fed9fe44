/*
 * Builds the field lists through which the record mapping fills the gateway models, and names the
 * card kinds. Each FIELDS line defines one model's fields(), whose entries pair a JSON key with a
 * struct member and say how the value is read. The shorthands exist only within this file and are
 * undefined at its end.
 */
#include "wallet/core/GatewayModels.h"

namespace wallet {

namespace r = kit::records;
using r::kRequired;

// Field shorthands: the member's name is its JSON key unless a key is given.
#define TEXT(m) r::text(#m, &R::m)
// The key is the member's spelling, so renaming a member changes the JSON key that is read.
#define INT(m) r::integer(#m, &R::m)
#define INT_KEY(key, m) r::integer(key, &R::m)
// Also used for ids such as paymentId and mergeId, whose members are kit::Value and not Number.
#define AMOUNT(m) r::exact(#m, &R::m)
// __VA_OPT__ adds the comma only when an option such as kRequired follows.
#define FLAG(m, ...) r::boolean(#m, &R::m __VA_OPT__(, ) __VA_ARGS__)
// Required in single records too: a tool or a bound card without its brands gives no model through
// fromJson.
#define LIST(m) r::array(#m, &R::m, kRequired)
#define REPLY TEXT(responseCode), TEXT(responseMsg)
// R stands for the model inside the body, which lets the shorthands name &R::m without being told
// the type. The list is built on the first call and shared by later ones.
#define FIELDS(Type, ...)                                 \
  const r::FieldList<Type>& Type::fields() {              \
    using R = Type;                                       \
    static const r::FieldList<R> kFields{__VA_ARGS__};    \
    return kFields;                                       \
  }

// A member added to a struct needs an entry here, with the shorthand that fits its type, or the
// mapping leaves it at its default.
FIELDS(QuickPayModel, REPLY, AMOUNT(paymentId), TEXT(mobile), AMOUNT(interactId))
FIELDS(BrandsModel, INT_KEY("id", bankId), TEXT(bankCode), TEXT(bankName), AMOUNT(onceLimit), AMOUNT(dayLimit),
       FLAG(nonWorkingTime, kRequired), TEXT(categoryCode))
FIELDS(QueryBrandsModel, REPLY, LIST(brands))
FIELDS(AccountsModel, INT_KEY("id", accountsId), INT(type), INT(status), AMOUNT(balance), TEXT(name))
FIELDS(QueryAccountModel, REPLY, LIST(accounts))
FIELDS(CreateOrderModel, REPLY, AMOUNT(mergeId), TEXT(orderStatusValue), TEXT(orderStatusName), AMOUNT(orderAmount),
       TEXT(orderDescribe), TEXT(protocolTitle), TEXT(protocolUrl), AMOUNT(payerBalance), LIST(cards), LIST(tools))
FIELDS(CardsArrayModel, INT_KEY("id", cardId), TEXT(bankCode), TEXT(bankName), TEXT(cardNum), AMOUNT(onceLimit),
       AMOUNT(dayLimit), FLAG(enable, kRequired), TEXT(toolCode))
FIELDS(ToolsModel, TEXT(code), TEXT(name), LIST(brands))
FIELDS(QueryCardsModel, REPLY, LIST(cards))
FIELDS(CardsModel, INT_KEY("id", bankId), TEXT(bankCode), TEXT(bankName), TEXT(cardNum), TEXT(categoryCode),
       FLAG(supportWithdraw, kRequired), LIST(brands), TEXT(issuerCode), TEXT(issuerName), TEXT(cardType),
       TEXT(kabinName), TEXT(personName), TEXT(personIdNum), TEXT(brandId), TEXT(phoneNum))
FIELDS(QueryFlowModel, REPLY, INT(pageCount), LIST(flows))
FIELDS(FlowsModel, r::viaKeyMap(INT_KEY("id", flowsId)), INT(time), TEXT(describe), INT(type), AMOUNT(amount),
       AMOUNT(balance), TEXT(opposite))
FIELDS(DetailModel, TEXT(key), TEXT(value))
FIELDS(BillsModel, INT_KEY("id", billsId), INT(type), INT(traceId), INT(time), AMOUNT(amount), TEXT(statusName),
       TEXT(opposite), TEXT(describe), LIST(detail))
FIELDS(QueryBillsModel, REPLY, INT(pageCount), LIST(bills))
FIELDS(TradesModel, INT_KEY("id", tradeId), TEXT(traceNO), TEXT(bankName), INT(time), TEXT(status))
FIELDS(QueryFundTradeModel, REPLY, INT(pageCount), LIST(trades))
FIELDS(BrandsArrayModel, INT_KEY("id", brandsId), TEXT(name), TEXT(bankCode), TEXT(bankName), AMOUNT(onceLimit),
       AMOUNT(dayLimit), FLAG(enable, kRequired))
FIELDS(CardsBrandsModel, TEXT(toolCode), TEXT(mobile), AMOUNT(onceLimit), AMOUNT(dayLimit), AMOUNT(nonWorkingTime))

std::string cardKindText(const std::string& kind) {
  // Kinds are compared whole and case-sensitively, so "quasicredit" isn't taken for "credit".
  if (kind == "credit") return "信用卡";
  if (kind == "debit") return "借记卡";
  if (kind == "prepaidcard") return "预付费卡";
  if (kind == "quasicredit") return "准贷记卡";
  return {};
}

// This file's macros end with it: a unit compiled after it in one batch must not see them.
#undef TEXT
#undef INT
#undef INT_KEY
#undef AMOUNT
#undef FLAG
#undef LIST
#undef REPLY
#undef FIELDS

}  // namespace wallet
