// The wallet's tools as case tables: amounts, mobile and identity numbers,
// colours, masking, empty texts, dates, channel errors and exact amounts.
#include <gtest/gtest.h>

#include "kit/foundation/Clock.h"
#include "kit/foundation/Dates.h"
#include "wallet/core/CommonTool.h"
#include "wallet/core/ExchangeHandle.h"

namespace wallet {
namespace {

// A leading zero is taken only when it stands alone or before the point: "0" and "0.01" pass,
// "012" does not. A point may end the text but not begin it, and full-width digits, a sign, a
// comma or a trailing blank are refused.
TEST(ToolsTest, AmountRuleTakesAPointAndAtMostTwoDecimals) {
  struct Case {
    const char* text;
    bool valid;
  };
  const Case cases[] = {{"0", true},     {"12", true},    {"12.", true},    {"12.5", true},
                        {"12.50", true}, {"0.01", true},  {"1a5", false},   {"12.505", false},
                        {"012", false},  {"", false},     {".5", false},    {"-1", false},
                        {"1,5", false},  {"１２", false}, {"12.5 ", false}};
  for (const auto& c : cases) EXPECT_EQ(CommonTool::validateNumber(c.text), c.valid) << c.text;
}

// The second digit decides the range: "12800138000" has the right length and still fails. Ten
// digits, twelve digits and a letter in the last place fail as well.
TEST(ToolsTest, MobileRuleIsElevenDigitsFrom13To19) {
  struct Case {
    const char* text;
    bool valid;
  };
  const Case cases[] = {{"13800138000", true}, {"19912345678", true}, {"12800138000", false},
                        {"1380013800", false}, {"138001380001", false}, {"1380013800a", false}};
  for (const auto& c : cases) EXPECT_EQ(CommonTool::validateMobile(c.text), c.valid) << c.text;
}

// The last character of an 18-character number is a check on the first 17 digits: each is
// multiplied by its fixed weight, and the sum modulo 11 picks the character. For
// 440301198511202335 the sum is 227, 227 mod 11 is 7, and 7 stands for "5". The number dated 29
// February 1995 carries a matching check digit (sum 206, remainder 8, "4"), so only the calendar
// can refuse it.
TEST(ToolsTest, IdentityNumbersOfBothForms) {
  struct Case {
    const char* text;
    bool valid;
  };
  const Case cases[] = {
      {"11010519900307451X", true},   // check character X
      {"440301198511202335", true},   // check digit
      {" 440301198511202335\n", true},
      {"11010519900307451x", false},  // lower-case check character
      {"440301198511202336", false},  // wrong check digit
      {"110105200103074510", false},  // born 2001
      {"990301198511202335", false},  // unknown region
      {"110105199602290011", true},   // 29 February of 1996
      {"110105199502290014", false},  // 29 February of 1995
      {"110105960229001", true},      // old form, leap year 96
      {"110105950229001", false},     // old form, 1995
      {"110105960229001000", true},   // 18 characters ending "000": judged as the old form
      {"1101059602290010", false},    // 16 characters
      {"11010519900307451", false},   // 17 characters
      {"11010519900307", false},      // 14 characters
  };
  for (const auto& c : cases) EXPECT_EQ(CommonTool::validateIdentityCard(c.text), c.valid) << c.text;
}

TEST(ToolsTest, ColoursFromHexText) {
  const auto green = kit::ui::Color::rgb(0x1e, 0xb4, 0x82);
  // The prefix may be "0x", "0X", "#" or absent, the digits may be in either case, and blanks
  // around the text are dropped.
  for (const char* text : {"0x1eb482", "#1EB482", " 1eb482 \n", "0X1EB482"})
    EXPECT_EQ(CommonTool::colorWithHexString(text, 1), green) << text;
  // Exactly six digits must remain once the prefix is gone: "0x1eb4" is six characters long but
  // leaves only four. Such texts give the clear colour.
  for (const char* text : {"1eb48", "0x1eb4", "0x1eb4820", ""})
    EXPECT_TRUE(CommonTool::colorWithHexString(text, 1).isClear()) << text;
  // Characters that are not hexadecimal do not make the text invalid when its length is right:
  // "zz" reads as 0, which gives an opaque black and not the clear colour.
  EXPECT_EQ(CommonTool::colorWithHexString("zz0000", 1), kit::ui::Color::rgb(0, 0, 0));
}

// The length picks the rule. Seven characters stay as they are, and eleven keep the first three
// and the last four. The longer numbers lose their first twelve characters to a fixed run of stars
// and show the rest, so 13 characters leave one visible and 19 leave seven.
TEST(ToolsTest, MaskingOfCardAndPhoneNumbers) {
  struct Case {
    const char* text;
    const char* masked;
  };
  const Case cases[] = {{"1234567", "1234567"},
                        {"13800138000", "138****8000"},
                        {"1234567890123", "****************3"},
                        {"6222021234567890", "****************7890"},
                        {"6222021234567890123", "****************7890123"}};
  for (const auto& c : cases) EXPECT_EQ(ExchangeHandle::hideNumber(std::string(c.text)), c.masked) << c.text;
  // No number stays no number; it does not turn into an empty text.
  EXPECT_FALSE(ExchangeHandle::hideNumber(std::nullopt));
}

TEST(ToolsTest, EmptyMeansBlankAfterTrimming) {
  EXPECT_TRUE(CommonTool::isEmptyOrNull(std::string("   \n")));
  EXPECT_TRUE(CommonTool::isEmptyOrNull(std::nullopt));
  EXPECT_TRUE(CommonTool::isEmptyOrNull(kit::Value()));
  EXPECT_FALSE(CommonTool::isEmptyOrNull(std::string(" a ")));
  // The number 0 is a value and not a blank, unlike null.
  EXPECT_FALSE(CommonTool::isEmptyOrNull(kit::Value(0)));
}

TEST(ToolsTest, TimesComeFromTheInstalledClock) {
  kit::VirtualClockScope clock;
  clock.clock().setWallNow(kit::WallTime(std::chrono::milliseconds(1'700'000'000'123)));
  EXPECT_EQ(CommonTool::getTimeStamp(), "1700000000123");
  // A month is a fixed thirty days here: 30 * 86,400,000 ms = 2,592,000,000 ms, whatever the
  // calendar says.
  EXPECT_EQ(ExchangeHandle::timeBeforeMonth(), 1'700'000'000'123 - 2'592'000'000);
  // The zone decides the date: the instant is 22:13 on 14 November in UTC but 06:13 on the 15th in
  // Shanghai. The text case below is exactly midnight there.
  kit::TimeZone::setDevice(kit::TimeZone::shanghai());
  EXPECT_EQ(ExchangeHandle::timeExchange(kit::Value(1'700'000'000'123)), "2023-11-15");
  EXPECT_EQ(ExchangeHandle::timeExchange(kit::Value("1699977600000")), "2023-11-15");
  EXPECT_EQ(ExchangeHandle::timeExchange(kit::Value(1e300)), "");  // no date, no overflow
  // The device zone outlives this test, so it is put back for the tests that run after it.
  kit::TimeZone::setDevice(std::nullopt);
}

// Halves round away from zero: "12.345" gives 12.35, where rounding to even would give 12.34, and
// "99.995" carries through to 100.00. Both are passed as texts because a double cannot hold them
// exactly. What is not a number gives an empty text, never "0.00".
TEST(ToolsTest, AmountsKeepTheirDecimalDigits) {
  struct Case {
    kit::Value amount;
    const char* text;
  };
  const Case cases[] = {{kit::Value(1234567.89), "1234567.89"}, {kit::Value(50), "50.00"},
                        {kit::Value(0.1), "0.10"},               {kit::Value("12.345"), "12.35"},
                        {kit::Value("99.995"), "100.00"},        {kit::Value(-2.5), "-2.50"},
                        {kit::Value("x"), ""},                   {kit::Value(), ""}};
  for (const auto& c : cases) EXPECT_EQ(ExchangeHandle::twoDecimals(c.amount), c.text) << c.amount.description();
}

TEST(ToolsTest, ChannelErrorsBecomeUserTexts) {
  EXPECT_EQ(ExchangeHandle::exchangeStrWithStr("channel111"), "网络繁忙，请稍后再试；");
  EXPECT_EQ(ExchangeHandle::exchangeStrWithStr("channel6010"), "网络繁忙，请稍后再试；");
  EXPECT_EQ(ExchangeHandle::exchangeStrWithStr("channel1018"), "卡号和发卡行不匹配");
  EXPECT_EQ(ExchangeHandle::exchangeStrWithStr("channel1005"), "交易受理失败");
  // The whole code has to match: "channel1111" begins with the known "channel111" and still comes
  // back unchanged, as an unknown code does.
  EXPECT_EQ(ExchangeHandle::exchangeStrWithStr("channel1111"), "channel1111");
  // Only leading zeros go, the last one of "000120" stays; a text of nothing but zeros ends up
  // empty.
  EXPECT_EQ(ExchangeHandle::getTheCorrectNum("000120"), "120");
  EXPECT_EQ(ExchangeHandle::getTheCorrectNum("000"), "");
}

}  // namespace
}  // namespace wallet
