#pragma once
// What the payment, recharge and withdrawal screens share: money as integer
// cents (never compared as floating point, so 999999.98 and 999999.99 stay
// apart), the amount rules of the recharge and withdrawal entries, the amount
// line and the six-box pay-password entry of the step screens, and the
// result notifications (the settlement of a merged order is wallet/core's
// Settlement, shared with the facade's own returns).
//
// Plain functions; the views run on the main thread.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "kit/foundation/Value.h"
#include "kit/ui/Label.h"
#include "kit/ui/ViewController.h"
#include "wallet/core/PasswordTextView.h"
#include "wallet/core/QvoPayBaseRequest.h"
#include "wallet/core/Settlement.h"

namespace wallet::pay {

// ---- Money

// The integer cents of a decimal amount ("12", "12.5", "0.07", a number);
// nothing for a text that is no amount. More than two decimals round half up.
std::optional<int64_t> cents(const kit::Value& amount);
inline std::optional<int64_t> cents(const std::string& amount) { return cents(kit::Value(amount)); }
// The cents of an amount, 0 when it is no amount (as a blank field reads).
int64_t centsOrZero(const kit::Value& amount);
// An amount with exactly two decimals ("12.5" -> "12.50"); "0.00" when it is
// no amount.
std::string twoDecimals(const kit::Value& amount);

// ---- The amount entries (recharge, withdrawal)

// Longest text the amount fields take (a tenth character is refused).
constexpr size_t kMaxAmountCharacters = 9;
// An amount as the entries take it: a whole number without leading zero (or
// a single 0), then optionally one more character and up to two digits, where
// that character is the decimal point or a digit ("05", "0001" and "12.5" pass
// and are trimmed later; "12,5" and "1a5" do not).
bool validAmount(const std::string& text);
// Whether the amount field may hold this text while the user types.
bool acceptsTyping(const std::string& resulting);
// The field's text without the leading zeros of its integer part: "000",
// then "00", then "0" are dropped when no "." follows them.
std::string trimLeadingZeros(const std::string& text);
// The amount sent on: "12" -> "12.00", "12." -> "12.00", "12.5" stays.
std::string normalisedAmount(const std::string& trimmed);

// The back of the recharge and withdrawal screens: the balance page when it
// lies directly beneath, else the host screen the flow started from.
void backFromMoneyScreen(kit::ui::ViewController& screen);
// The end of a recharge or withdrawal started from the balance page: back to
// that page (the nearest one beneath the screen, above the host screen), else
// to the host screen the flow started from.
void endMoneyFlow(kit::ui::ViewController& screen);

// ---- Views of the step screens

// One line, centred: before + amountPart + after, the amount part in the theme
// colour and the bold system font.
std::shared_ptr<kit::ui::Label> amountLine(const kit::ui::Rect& frame, const std::string& before,
                                           const std::string& amountPart, const std::string& after);
// The six-box pay-password entry (black boxes, a grey rounded border), focused.
std::shared_ptr<PasswordTextView> passwordBox(const kit::ui::Rect& frame, long tag,
                                              PasswordTextViewDelegate* delegate);

// ---- Results

// A copy of the reply (an empty dictionary when there was none) with the
// member "amount".
kit::Value withAmount(const GatewayReply& reply, const std::string& amount);
// The reply as received, an empty dictionary when there was none.
kit::Value asReceived(const GatewayReply& reply);
// Posts a result notification on the default centre.
void postResult(const std::string& name, const kit::Value& userInfo, const void* sender);

}  // namespace wallet::pay
