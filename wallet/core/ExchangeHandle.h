#pragma once
// ExchangeHandle: text conversions of the wallet: the JSON text of a request
// body (the bytes that are signed and sent), masking of card and phone
// numbers, dates and amounts of the statement, and the user texts of the
// gateway's channel errors. Class operations without state; any thread.
#include <cstdint>
#include <optional>
#include <string>

#include "kit/foundation/Value.h"

namespace wallet {

class ExchangeHandle {
 public:
  // 30 days of 86,400,000 ms: the default length of a statement.
  static constexpr int64_t kMonthMilliseconds = 2'592'000'000;

  static ExchangeHandle& defaultService();

  // The dictionary as pretty-printed JSON (indented, one member a line), UTF-8.
  static std::string DictionaryToString(const kit::Value& dic);
  // 8 to 12 characters: characters 4 to 7 become "****"; more than 12: the
  // first 12 become 16 asterisks; shorter texts stay. Nothing stays nothing.
  static std::optional<std::string> hideNumber(const std::optional<std::string>& text);
  // The text without its leading zeros.
  static std::string getTheCorrectNum(const std::string& text);
  // "yyyy-MM-dd" in the device's zone of milliseconds since 1970 (number or text).
  static std::string timeExchange(const kit::Value& milliseconds);
  // Now in milliseconds since 1970 minus 30 days.
  static int64_t timeBeforeMonth();
  // Now in milliseconds since 1970.
  static int64_t nowMilliseconds();
  // The user text of a gateway channel error message; other texts unchanged.
  static std::string exchangeStrWithStr(const std::string& message);
  // Whether a gateway message is a channel's busy code (the bank did not
  // answer in time, or is busy): the request's outcome is not known.
  static bool isBusyChannelCode(const std::string& message);
  // An amount (number or decimal text) with exactly two decimals, rounded half
  // up on its decimal digits, so that 1234567.89 stays 1234567.89; empty for a
  // value that is no amount.
  static std::string twoDecimals(const kit::Value& amount);

 private:
  ExchangeHandle() = default;
};

}  // namespace wallet
