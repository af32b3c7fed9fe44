#pragma once
// Small rules the order screens share: the seconds left to pay an order by the
// server's clock, the money of an order in integer cents, and the texts of the
// order states. Pure functions; any thread.
#include <optional>
#include <string>

namespace app::orders {

// The pay countdown's format: minutes run on past 59 (3,700 s is 61分40秒),
// so an order with more than an hour left never reads as a few minutes.
inline const std::string kListCountdownFormat = "mm分ss秒";
inline const std::string kDetailCountdownFormat = "[mm分ss秒]";

// expire_time minus the server's time of the reply, both Unix seconds as text;
// unreadable texts count as 0.
long long secondsLeft(const std::string& expireTime, const std::string& serverTime);

// An amount text ("300", "280.5", "0.99") in cents; nothing when it is not an amount.
std::optional<long long> cents(const std::string& amount);
// Cents as yuan with two decimals ("20.00").
std::string yuan(long long cents);
// The discount shown beside an order's prices (fee minus what is paid), or
// nothing when the texts are equal or either is not an amount.
std::optional<std::string> discountText(const std::string& fee, const std::string& realFee);
// The discount line's text: the discount, or "￥0.00" when there is none, so
// the line never reads blank.
std::string discountLineText(const std::string& fee, const std::string& realFee);
// Whether a room order in this state was paid: in progress ("1") or completed
// ("101"). An order awaiting payment, closed, timed out or cancelled before it
// was paid has paid nothing, whatever its `real_fee` (the amount it would cost).
bool wasPaid(const std::string& status);
// The paid-amount line's text: "￥" and `real_fee` for a paid order, "￥0.00" otherwise.
std::string paidLineText(const std::string& status, const std::string& realFee);

// The refund of a paid amount, in cents: the handling fee is 1 % of the amount
// rounded to the cent, and the refund is the amount less that fee, so the two
// figures always add up to the amount.
long long refundFee(long long amountCents);
long long refundAfterFee(long long amountCents);
// What an order with that status shows as given back of a refunded amount:
// the handling fee belongs to a user's own room refunds, which only an order
// in use or completed can have; an order closed after a payment ("2" or "4",
// a settlement the server refused and the gateway reversed) had its payment
// given back whole.
long long refundShown(const std::string& status, long long amountCents);

// A clock time of the replies (three or four digits, hours then minutes) as
// "HH:mm": 930 is 09:30, 1330 is 13:30; any other text is returned unchanged.
std::string clockTime(const std::string& time);
// A date with "-" shown with "/" (2016-05-01 is 2016/05/01).
std::string slashedDate(std::string date);
// A booking's week days ("1,3,5", Monday 1 to Sunday 7) as 周一、周三、周五;
// an empty text is every day.
std::string weekDaysText(const std::string& repeat);
// The leading whole number of a text (99.5 counts 99; no number counts 0).
long long leadingInt(const std::string& text);

// The state text of a room order's status, or an empty text for states it does not name.
std::string statusText(const std::string& status);

}  // namespace app::orders
