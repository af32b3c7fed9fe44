// Money in whole cents and the amount rules of the recharge and withdrawal
// entries, as tables.
#include "wallet/pay/PaySupport.h"

#include <gtest/gtest.h>

namespace wallet::pay {
namespace {

// Runs the amount helpers over fixed inputs, with no screen or gateway behind them; the trace in
// each loop names the row that failed. Unreadable input is told apart from zero by cents, which
// gives nullopt, but not by twoDecimals, which gives "0.00".
TEST(PaySupportTest, AmountsBecomeWholeCents) {
  struct Case {
    kit::Value amount;
    // nullopt means the input is no amount at all. A third decimal is rounded, not cut ("1.005"
    // gives 101), and outer spaces are ignored (" 3 " gives 300).
    std::optional<int64_t> cents;
  } cases[] = {
      {kit::Value("12"), 1200},           {kit::Value("12.5"), 1250},      {kit::Value("0.07"), 7},
      {kit::Value("999999.98"), 99999998}, {kit::Value("999999.99"), 99999999}, {kit::Value(12.5), 1250},
      {kit::Value(300.0), 30000},         {kit::Value("1.005"), 101},      {kit::Value(" 3 "), 300},
      {kit::Value("12,5"), std::nullopt}, {kit::Value("-1"), std::nullopt}, {kit::Value(""), std::nullopt},
      {kit::Value("."), std::nullopt},    {kit::Value(), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.amount.description());
    EXPECT_EQ(cents(c.amount), c.cents);
  }
  EXPECT_EQ(twoDecimals(kit::Value("12.5")), "12.50");
  EXPECT_EQ(twoDecimals(kit::Value("999999.99")), "999999.99");
  EXPECT_EQ(twoDecimals(kit::Value("0.1")), "0.10");
  EXPECT_EQ(twoDecimals(kit::Value("x")), "0.00");
}

TEST(PaySupportTest, TheEntriesTakeAmountsAndTrimAndCompleteThem) {
  struct Case {
    std::string text;
    bool valid;
    std::string trimmed, amount;
  } cases[] = {
      {"12", true, "12", "12.00"},   {"12.", true, "12.", "12.00"}, {"12.5", true, "12.5", "12.5"},
      {"05", true, "5", "5.00"},     {"0001", true, "1", "1.00"},   {"0010", true, "10", "10.00"},
      {"0.5", true, "0.5", "0.5"},   {"12,5", false, "", ""},       {"1a5", false, "", ""},
      {"12.345", false, "", ""},     {"01234", false, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(validAmount(c.text), c.valid);
    // A refused text has no trimmed or completed form, so its empty columns are not compared.
    if (!c.valid) continue;
    EXPECT_EQ(trimLeadingZeros(c.text), c.trimmed);
    // Trimming comes first: "05" becomes "5", then "5.00". Only a missing fraction is completed,
    // so "12." gives "12.00" while "12.5" keeps its single decimal.
    EXPECT_EQ(normalisedAmount(trimLeadingZeros(c.text)), c.amount);
  }
  EXPECT_TRUE(acceptsTyping(""));
  EXPECT_TRUE(acceptsTyping("123456789"));
  EXPECT_FALSE(acceptsTyping("1234567890")) << "a tenth character";
}

}  // namespace
}  // namespace wallet::pay
