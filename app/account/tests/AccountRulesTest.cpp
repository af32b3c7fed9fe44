// The account screens' rules that need no screen: nickname weights and checks,
// e-mail addresses, cuts that never split a character, do-not-disturb periods
// on the wire and on screen, message times and the order-list choice of a
// message, all as tables.
#include <gtest/gtest.h>

#include "app/account/SmsCountdown.h"
#include "app/account/VTMessageBoxViewController.h"
#include "app/account/VTPersonResetViewController.h"
#include "app/account/VTPersonSetMindViewController.h"
#include "kit/foundation/Dates.h"

namespace app {
namespace {

// Weight is counted per UTF-16 unit: 2 for a unit in the common Chinese range, 1 for any other.
// The rows sit on both sides of each limit: 3 and 4, 16 and 17.
TEST(AccountRulesTest, NicknamesWeighCommonChineseCharactersTwice) {
  struct Case {
    const char* text;
    size_t weight;
    bool accepted;  // by the nickname check: 4 to 16, no "_" at either end
  } cases[] = {
      {"张三", 4, true},
      {"ab_c", 4, true},
      {"_abc", 4, false},
      {"abc_", 4, false},
      {"abc", 3, false},
      {"abcdefghijklmnopq", 17, false},
      {"abcdefghijklmnop", 16, true},
      {"a😀b", 4, true},    // an emoji is two units, each weighing 1
      {"ｱｲｳｴ", 4, true},  // outside the common range: 1 each
      {"龥龦", 3, false},   // U+9FA5 weighs 2, U+9FA6 does not
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const size_t weight = VTPersonResetViewController::getTextStrLength(c.text);
    EXPECT_EQ(weight, c.weight);
    // Range and content check are joined here, so a false row does not tell which one refused.
    // "_abc" weighs 4 and is in range, so its refusal must come from getStrContent; "abc" at 3
    // fails on weight whatever getStrContent says.
    const bool accepted = weight >= VTPersonResetViewController::kMinNickname &&
                          weight <= VTPersonResetViewController::kMaxNickname &&
                          VTPersonResetViewController::getStrContent(c.text);
    EXPECT_EQ(accepted, c.accepted);
  }
}

// Three of the near misses turn on the last label: two and three letters pass, one and five fail.
// Four letters are not covered.
TEST(AccountRulesTest, MailAddressesFollowTheAddressPattern) {
  struct Case {
    const char* text;
    bool valid;
  } cases[] = {{"a.b+c@example.com", true}, {"x@y.cn", true},   {"x@y.c", false},
               {"x@y.comes", false},        {"no-at.com", false}, {"x@@y.com", false}};
  for (const auto& c : cases) EXPECT_EQ(VTPersonResetViewController::isValidateEmail(c.text), c.valid) << c.text;
}

// The limit counts UTF-16 units, not bytes or characters. "abcdefg😀x" cut at 8 would end inside
// the emoji's pair (units 8 and 9), so only 7 units are kept; after "abcdef" the pair fills units
// 7 and 8 and stays.
TEST(AccountRulesTest, CutsKeepWholeCharacters) {
  struct Case {
    const char* text;
    size_t units;
    const char* kept;
  } cases[] = {{"abcdefghij", 8, "abcdefgh"}, {"abcdefg😀x", 8, "abcdefg"}, {"abcdef😀x", 8, "abcdef😀"},
               {"短", 8, "短"}};
  for (const auto& c : cases) EXPECT_EQ(VTPersonResetViewController::prefixUtf16(c.text, c.units), c.kept) << c.text;
}

// The end is the start plus the length in hours, wrapped at 24: 22 + 10 = 32 gives 8, sent as
// "800". Fields carry the hour unpadded and the minute in two digits, so midnight is "000". "次日"
// appears once the sum reaches 24, which is why lengths 0 and 24 send the same fields but differ
// on screen.
TEST(AccountRulesTest, DisturbPeriodsOnTheWireAndOnScreen) {
  struct Case {
    long hour, minute, length;
    const char* begin;
    const char* end;
    const char* text;
  } cases[] = {
      {22, 0, 10, "2200", "800", "每日22:00-次日8:00"},
      {9, 30, 2, "930", "1130", "每日9:30-11:30"},
      {8, 5, 0, "805", "805", "每日8:05-8:05"},
      {8, 5, 24, "805", "805", "每日8:05-次日8:05"},
      {0, 0, 23, "000", "2300", "每日0:00-23:00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const DisturbPeriod period{c.hour, c.minute, c.length};
    EXPECT_EQ(period.beginField(), c.begin);
    EXPECT_EQ(period.endField(), c.end);
    EXPECT_EQ(period.text(), c.text);
  }
}

// The last two digits are the minutes and what precedes them is the hour; a lone "0" means
// midnight. An end earlier than the start is shown as the next day. Equal fields read as the same
// day, since the length, 0 or 24 hours, cannot be recovered from them.
TEST(AccountRulesTest, SavedPeriodsAreReadByTheLengthOfTheirText) {
  struct Case {
    const char* btime;
    const char* etime;
    const char* text;
  } cases[] = {{"2200", "800", "每日22:00-次日8:00"},
               {"930", "1130", "每日9:30-11:30"},
               {"0", "800", "每日0:00-8:00"},
               {"805", "805", "每日8:05-8:05"}};
  for (const auto& c : cases) EXPECT_EQ(DisturbPeriod::savedText(c.btime, c.etime), c.text) << c.btime;
}

// Up to 3,600 s the age decides, with minutes rounded down: 179 s gives 2. Beyond that the
// calendar day in the zone decides, not the number of hours, so an age of 20 h can be today or
// yesterday. Older dates show the year only when it differs from the current one. Both now and the
// zone are passed in, so the results do not depend on the machine.
TEST(AccountRulesTest, MessageTimesAreRelativeToNowInTheDeviceZone) {
  const auto zone = kit::TimeZone::shanghai();
  auto at = [&](int y, int mo, int d, int h, int mi, int s) {
    return *kit::Dates::fromComponents({y, mo, d, h, mi, s}, zone);
  };
  auto stamp = [](kit::Clock::WallTime t) { return std::to_string(static_cast<long long>(kit::Dates::unixSeconds(t))); };
  struct Case {
    kit::Clock::WallTime now, sent;
    const char* text;
  } cases[] = {
      {at(2026, 6, 10, 12, 0, 0), at(2026, 6, 10, 11, 59, 15), "刚刚"},           // 45 s
      {at(2026, 6, 10, 12, 0, 0), at(2026, 6, 10, 11, 57, 1), "2分钟前"},         // 179 s
      {at(2026, 6, 10, 12, 0, 0), at(2026, 6, 10, 11, 0, 0), "60分钟前"},         // 3,600 s
      {at(2026, 6, 10, 12, 0, 0), at(2026, 6, 10, 10, 59, 59), "今天 10:59"},     // 3,601 s
      {at(2026, 6, 10, 8, 0, 0), at(2026, 6, 9, 12, 0, 0), "昨天 12:00"},         // 20 h, across midnight
      {at(2026, 6, 10, 22, 0, 0), at(2026, 6, 10, 2, 0, 0), "今天 02:00"},        // 20 h, same day
      {at(2027, 1, 1, 0, 30, 0), at(2026, 12, 31, 23, 0, 0), "昨天 23:00"},       // across new year
      {at(2026, 6, 10, 12, 0, 0), at(2026, 6, 7, 12, 0, 0), "06月07日"},
      {at(2027, 1, 2, 12, 0, 0), at(2026, 12, 28, 12, 0, 0), "2026-12-28"},
      {at(2026, 6, 10, 12, 0, 0), at(2026, 6, 10, 13, 0, 0), "刚刚"},            // in the future
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(VTMsgBoxTableViewCell::formateDate(stamp(c.sent), c.now, zone), c.text);
  }
}

// The five minutes include their last second: a stamp of 1,799,999,700 is 300 s old and still
// gives "pay", one second older gives "dismiss". An age of zero or a stamp in the future gives an
// empty type.
TEST(AccountRulesTest, AnOrderMessageOpensUnpaidOrdersForFiveMinutes) {
  const auto now = kit::Dates::fromUnixSeconds(1'800'000'000);
  struct Case {
    long age;
    const char* type;
  } cases[] = {{300, "pay"}, {301, "dismiss"}, {1, "pay"}, {0, ""}, {-5, ""}};
  for (const auto& c : cases)
    EXPECT_EQ(VTMsgDetialTableViewCell::typeForViewController(std::to_string(1'800'000'000 - c.age), now), c.type)
        << c.age;
}

// Seconds below ten get a leading zero, so the title keeps its length while the count runs down.
TEST(AccountRulesTest, TheCountdownTitleHasTwoDigits) {
  EXPECT_EQ(account::SmsCountdown::title(59), "59秒");
  EXPECT_EQ(account::SmsCountdown::title(1), "01秒");
}

}  // namespace
}  // namespace app
