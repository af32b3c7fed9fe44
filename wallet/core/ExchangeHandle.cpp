/*
 * Turns wallet values into the texts that are shown or sent, each call working from its arguments
 * or the clock alone. Dates and amounts arrive loosely typed, so both are first read as numbers,
 * and one that can't be read gives an empty text. Amounts are then rounded on their decimal
 * digits, with binary formatting only as the fallback. The channel texts build on the busy-code
 * test, so one list decides both.
 */
#include "wallet/core/ExchangeHandle.h"

#include <chrono>
#include <cmath>
#include <cstdio>

#include "kit/foundation/Clock.h"
#include "kit/foundation/Dates.h"
#include "kit/foundation/Records.h"
#include "kit/foundation/Utf16.h"

namespace wallet {

ExchangeHandle& ExchangeHandle::defaultService() {
  static ExchangeHandle instance;
  return instance;
}

std::string ExchangeHandle::DictionaryToString(const kit::Value& dic) { return dic.toJson(true); }

std::optional<std::string> ExchangeHandle::hideNumber(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  const size_t length = kit::utf16::length(*text);
  if (length < 8) return text;
  using kit::utf16::substring;
  // Eleven characters "abcdefghijk" give "abc****hijk"; the check for 8 above leaves at least one
  // character after the mask.
  if (length <= 12) return substring(*text, {0, 3}) + "****" + substring(*text, {7, length - 7});
  return std::string(16, '*') + substring(*text, {12, length - 12});
}

std::string ExchangeHandle::getTheCorrectNum(const std::string& text) {
  const auto first = text.find_first_not_of('0');
  // A text of zeros alone becomes empty; substr at npos would throw.
  return first == std::string::npos ? std::string() : text.substr(first);
}

std::string ExchangeHandle::timeExchange(const kit::Value& milliseconds) {
  // Beyond about 280 years from 1970 a time does not fit the clock: no date.
  constexpr double kFurthest = 9.0e12;
  const auto ms = kit::records::readNumber(milliseconds);
  // Written as a negated "less than" so that NaN, which fails every comparison, is turned away
  // too, before the cast to an integer.
  if (!ms || !(std::fabs(*ms) < kFurthest)) return {};
  const kit::WallTime t{std::chrono::duration_cast<kit::WallTime::duration>(
      std::chrono::milliseconds(static_cast<int64_t>(*ms)))};
  auto text = kit::formatDate(t, "yyyy-MM-dd");
  return text ? text.value() : std::string();
}

int64_t ExchangeHandle::nowMilliseconds() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(kit::Clock::wallClockNow().time_since_epoch())
      .count();
}

int64_t ExchangeHandle::timeBeforeMonth() { return nowMilliseconds() - kMonthMilliseconds; }

bool ExchangeHandle::isBusyChannelCode(const std::string& message) {
  static const char* const kBusy[] = {"channel111",  "channel113",  "channel115",  "channel137",
                                      "channel138",  "channel41",   "channel43",   "channel1015",
                                      "channel1016", "channel1017", "channel1019", "channel6010"};
  // The whole text must match, so a code inside a longer message doesn't count.
  for (const char* code : kBusy)
    if (message == code) return true;
  return false;
}

std::string ExchangeHandle::exchangeStrWithStr(const std::string& message) {
  if (isBusyChannelCode(message)) return "网络繁忙，请稍后再试；";
  if (message == "channel118" || message == "channel1018") return "卡号和发卡行不匹配";
  if (message == "channel1005") return "交易受理失败";
  return message;
}

namespace {

// "123.4" -> "123.40", "0.125" -> "0.13", "-2" -> "-2.00"; nothing for a text
// that is not a plain decimal number.
std::optional<std::string> roundDecimalText(std::string text) {
  bool negative = !text.empty() && text[0] == '-';
  if (negative) text.erase(0, 1);
  const auto point = text.find('.');
  std::string whole = text.substr(0, point);
  std::string fraction = point == std::string::npos ? std::string() : text.substr(point + 1);
  auto digits = [](const std::string& s) { return s.find_first_not_of("0123456789") == std::string::npos; };
  if (whole.empty() || !digits(whole) || !digits(fraction)) return std::nullopt;
  // Read before the next line cuts the fraction to two digits. The third digit alone decides:
  // 0.1249 stays 0.12.
  const bool up = fraction.size() > 2 && fraction[2] >= '5';
  fraction = (fraction + "00").substr(0, 2);
  std::string all = whole + fraction;
  if (up) {
    int i = static_cast<int>(all.size()) - 1;
    // The carry runs left through the nines: "9.995" is "999" here, turns to "000", and gets a
    // leading 1, giving "10.00".
    for (; i >= 0 && all[i] == '9'; --i) all[i] = '0';
    if (i < 0) all.insert(all.begin(), '1');
    else ++all[i];
  }
  std::string out = all.substr(0, all.size() - 2) + "." + all.substr(all.size() - 2);
  // The sign returns only if a nonzero digit is left, so "-0.004" gives "0.00".
  if (negative && out.find_first_not_of("0.") != std::string::npos) out.insert(out.begin(), '-');
  return out;
}

}  // namespace

std::string ExchangeHandle::twoDecimals(const kit::Value& amount) {
  if (!kit::records::readNumber(amount)) return {};
  // Digits first, because a binary double can't hold most decimal fractions exactly.
  if (auto exact = roundDecimalText(amount.textOr(""))) return *exact;
  // Exponent forms: print the binary value.
  char buf[64];
  std::snprintf(buf, sizeof buf, "%0.2f", kit::records::readNumber(amount).value_or(0));
  return buf;
}

}  // namespace wallet
