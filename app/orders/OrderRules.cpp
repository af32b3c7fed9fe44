/*
 * Turns the text fields of order replies into numbers and display texts. Money passes through
 * cents() into integer cents, is subtracted or charged there, and comes back through yuan(), so no
 * floating-point error enters. Status codes are compared as text, exactly as received. The
 * functions hold no changing state, and input they cannot read yields nothing, zero or the text
 * itself, depending on the function.
 */
#include "app/orders/OrderRules.h"

#include <cstdio>
#include <cstdlib>

namespace app::orders {

namespace {

// strtoll skips leading white space and stops at the first character that is not part of the
// number; it gives 0 when there is none and the nearest limit on overflow.
long long wholeNumber(const std::string& text) { return std::strtoll(text.c_str(), nullptr, 10); }

}  // namespace

long long secondsLeft(const std::string& expireTime, const std::string& serverTime) {
  return wholeNumber(expireTime) - wholeNumber(serverTime);
}

std::optional<long long> cents(const std::string& amount) {
  size_t i = 0;
  bool negative = false;
  if (i < amount.size() && (amount[i] == '-' || amount[i] == '+')) negative = amount[i++] == '-';
  long long whole = 0, fraction = 0;
  int fractionDigits = 0;
  bool digits = false;
  for (; i < amount.size() && amount[i] >= '0' && amount[i] <= '9'; ++i, digits = true) {
    // Testing before the multiplication keeps whole at or below 10,000,000,000,009, so the later
    // step to cents cannot overflow.
    if (whole > 1'000'000'000'000LL) return std::nullopt;
    whole = whole * 10 + (amount[i] - '0');
  }
  if (i < amount.size() && amount[i] == '.') {
    for (++i; i < amount.size() && amount[i] >= '0' && amount[i] <= '9'; ++i, digits = true) {
      // Half a cent and more rounds up; further digits only decide that.
      if (fractionDigits < 2) fraction = fraction * 10 + (amount[i] - '0');
      else if (fractionDigits == 2 && amount[i] >= '5') fraction += 1;
      ++fractionDigits;
    }
  }
  // At least one digit must be found and the whole text used: "5." and ".5" pass, while ".", "5 "
  // and "1,000" do not.
  if (!digits || i != amount.size()) return std::nullopt;
  // A single decimal counts tenths: "280.5" has fraction 5, made 50, giving 28050.
  if (fractionDigits == 1) fraction *= 10;
  const long long value = whole * 100 + fraction;
  return negative ? -value : value;
}

std::string yuan(long long c) {
  char text[40];
  // The sign is printed separately because -5 / 100 is 0 and would lose it; -5 reads "-0.05".
  const char* sign = c < 0 ? "-" : "";
  const long long a = c < 0 ? -c : c;
  std::snprintf(text, sizeof text, "%s%lld.%02lld", sign, a / 100, a % 100);
  return text;
}

std::optional<std::string> discountText(const std::string& fee, const std::string& realFee) {
  // This compares texts, not values: "20" and "20.0" go on and give "￥0.00" rather than nothing.
  if (fee == realFee) return std::nullopt;
  const auto total = cents(fee), paid = cents(realFee);
  if (!total || !paid) return std::nullopt;
  return "￥" + yuan(*total - *paid);
}

std::string discountLineText(const std::string& fee, const std::string& realFee) {
  return discountText(fee, realFee).value_or("￥" + yuan(0));
}

bool wasPaid(const std::string& status) { return status == "1" || status == "101"; }

std::string paidLineText(const std::string& status, const std::string& realFee) {
  return "￥" + (wasPaid(status) ? realFee : yuan(0));
}

long long refundFee(long long amountCents) {
  // 1 % rounded half up to the cent, for amounts of either sign.
  const long long a = amountCents < 0 ? -amountCents : amountCents;
  // Adding 50 before the division rounds half up: 250 cents give a fee of 3 and a refund of 247,
  // while 49 cents give no fee.
  const long long fee = (a + 50) / 100;
  return amountCents < 0 ? -fee : fee;
}

long long refundAfterFee(long long amountCents) { return amountCents - refundFee(amountCents); }

long long refundShown(const std::string& status, long long amountCents) {
  const bool closed = status == "2" || status == "4";
  return closed ? amountCents : refundAfterFee(amountCents);
}

std::string clockTime(const std::string& time) {
  if (time.size() == 3) return "0" + time.substr(0, 1) + ":" + time.substr(1);
  if (time.size() == 4) return time.substr(0, 2) + ":" + time.substr(2);
  return time;
}

std::string slashedDate(std::string date) {
  for (auto& c : date)
    if (c == '-') c = '/';
  return date;
}

std::string weekDaysText(const std::string& repeat) {
  if (repeat.empty()) return "每天";
  static const char* const kDays[] = {"周一", "周二", "周三", "周四", "周五", "周六", "周日"};
  std::string out;
  for (char c : repeat) {
    if (c == ',') out += "、";
    else if (c >= '1' && c <= '7') out += kDays[c - '1'];
    else out += c;
  }
  return out;
}

long long leadingInt(const std::string& text) { return wholeNumber(text); }

std::string statusText(const std::string& status) {
  struct Row {
    const char* status;
    const char* text;
  };
  static constexpr Row kRows[] = {{"0", "待支付"}, {"1", "进行中"},   {"2", "已关闭"},  {"4", "已关闭"},
                                  {"101", "已完成"}, {"100", "已取消"}, {"6", "订单超时"}};
  for (const auto& r : kRows)
    if (status == r.status) return r.text;
  return "";
}

}  // namespace app::orders
