// The reply models: required lists and yes/no members, the key maps of `id`,
// the lenient key-value filling, and amounts kept as sent.
#include <gtest/gtest.h>

#include "wallet/core/GatewayModels.h"

namespace wallet {
namespace {

namespace records = kit::records;

// A function with a result cannot use ASSERT, so a text that does not parse is recorded as a
// failure and a null value is returned in its place.
kit::Value json(const std::string& text) {
  auto v = kit::Value::parseJson(text);
  EXPECT_TRUE(v.ok()) << text;
  return v.ok() ? v.value() : kit::Value();
}

TEST(ModelsTest, AccountsKeepTheirIdsAndExactBalances) {
  auto reply = records::fromJson<QueryAccountModel>(json(
      R"({"responseCode":"000","accounts":[{"id":501,"type":1,"balance":1234567.89,"name":"王小明","status":1},
                                           {"id":502,"type":2,"balance":500.0}]})"));
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->responseCode, "000");
  ASSERT_EQ(reply->accounts.size(), 2u);
  // The reply model holds its accounts as plain values; each one becomes an AccountsModel only
  // through a second fromJson.
  auto first = records::fromJson<AccountsModel>(reply->accounts[0]);
  auto second = records::fromJson<AccountsModel>(reply->accounts[1]);
  // The second account has no name and no status and must still be made, so those two members are
  // not required.
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->accountsId, 501);
  // Compared as text, because 1234567.89 has no exact binary form and the digits must come out as
  // the gateway sent them.
  EXPECT_EQ(first->balance.description(), "1234567.89");
  EXPECT_EQ(first->name, "王小明");
  EXPECT_EQ(second->accountsId, 502);
  EXPECT_EQ(second->type, 2);
}

TEST(ModelsTest, RequiredMembersMakeOrBreakAModel) {
  struct Case {
    const char* what;
    bool made;
  };
  // A missing list and a null list both refuse the model, while an empty list is enough;
  // responseCode may be absent.
  EXPECT_FALSE(records::fromJson<QueryBrandsModel>(json(R"({"responseCode":"000"})")));
  EXPECT_FALSE(records::fromJson<QueryAccountModel>(json(R"({"responseCode":"000","accounts":null})")));
  EXPECT_TRUE(records::fromJson<QueryBrandsModel>(json(R"({"brands":[]})")));
  // A brand needs its nonWorkingTime; a saved card its enable; a tool its brands.
  EXPECT_FALSE(records::fromJson<BrandsModel>(json(R"({"id":1,"bankCode":"ICBC"})")));
  // What counts is that nonWorkingTime is there, not that it is true: false still makes the brand.
  EXPECT_EQ(records::fromJson<BrandsModel>(json(R"({"id":1,"nonWorkingTime":false})"))->bankId, 1);
  EXPECT_FALSE(records::fromJson<CardsArrayModel>(json(R"({"id":9})")));
  EXPECT_EQ(records::fromJson<CardsArrayModel>(json(R"({"id":9,"enable":true})"))->cardId, 9);
  EXPECT_FALSE(records::fromJson<ToolsModel>(json(R"({"code":"quickPay"})")));
  EXPECT_FALSE(records::fromJson<CreateOrderModel>(json(R"({"mergeId":1,"cards":[]})")));
  EXPECT_TRUE(records::fromJson<CreateOrderModel>(json(R"({"mergeId":1,"cards":[],"tools":[]})")));
}

// Unlike fromJson, assign checks no required members: the brand below has no nonWorkingTime and is
// filled all the same.
TEST(ModelsTest, KeyValueFillingIgnoresStrangersAndMapsCardIds) {
  auto card = records::assign<CardsModel>(json(R"({"id":9001,"bankCode":"ICBC","cardType":"debit","colour":"red"})"));
  EXPECT_EQ(card.bankId, 9001);
  EXPECT_EQ(card.bankCode, "ICBC");
  EXPECT_EQ(card.cardType, "debit");
  // A yes/no member that the JSON leaves out reads as false.
  EXPECT_FALSE(card.supportWithdraw);
  auto brand = records::assign<BrandsModel>(json(R"({"id":3})"));
  EXPECT_EQ(brand.bankId, 3);
  // A statement line drops its id when filled member by member.
  auto line = records::assign<FlowsModel>(json(R"({"id":5,"time":1700000000000,"type":2,"amount":12.5})"));
  EXPECT_FALSE(line.flowsId);
  // The time is in milliseconds and does not fit in 32 bits.
  EXPECT_EQ(line.time, 1700000000000);
  EXPECT_EQ(line.amount.description(), "12.5");
  // The same `id` does reach flowsId through fromJson, so the two ways of filling are not
  // interchangeable for statement lines.
  EXPECT_EQ(records::fromJson<FlowsModel>(json(R"({"id":5})"))->flowsId, 5);
}

TEST(ModelsTest, CardKindTexts) {
  EXPECT_EQ(cardKindText("credit"), "信用卡");
  EXPECT_EQ(cardKindText("debit"), "借记卡");
  EXPECT_EQ(cardKindText("prepaidcard"), "预付费卡");
  EXPECT_EQ(cardKindText("quasicredit"), "准贷记卡");
  // An unknown kind gives an empty text, not the code itself.
  EXPECT_EQ(cardKindText("gift"), "");
}

}  // namespace
}  // namespace wallet
