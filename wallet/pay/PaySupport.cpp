/*
 * Turns amount texts into integer cents and back, applies the typing rules of the amount fields,
 * and builds the views, navigation and notifications the money screens share. An entered amount
 * passes through validAmount, a zero test on its cents, trimLeadingZeros and normalisedAmount, in
 * that order; the later steps rely on the earlier ones having refused bad text. The two navigation
 * helpers read the wallet's navigation controller and the host screen from QvoPaySingleton, and go
 * to the host when no balance page qualifies. No state is kept here.
 */
#include "wallet/pay/PaySupport.h"

#include <algorithm>
#include <cctype>
#include <regex>

#include "kit/foundation/Dispatch.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Text.h"
#include "wallet/account/CheckAccountViewController.h"
#include "wallet/core/CommonTool.h"
#include "wallet/core/GatewayServices.h"
#include "wallet/core/QVFont.h"
#include "wallet/core/QvoPaySingleton.h"
#include "wallet/core/WalletScreens.h"

namespace wallet::pay {

using namespace kit::ui;

namespace {

// Cents beyond which an amount is no amount (well above any wallet's limit).
constexpr int64_t kMaxCents = 100'000'000'000'000;

// A blank text returns early because substr with a start of npos would throw.
std::string trimmed(const std::string& text) {
  const size_t b = text.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  return text.substr(b, text.find_last_not_of(" \t\r\n") - b + 1);
}

}  // namespace

std::optional<int64_t> cents(const kit::Value& amount) {
  if (!amount.isNumber() && !amount.isString()) return std::nullopt;
  const std::string text = trimmed(amount.textOr(""));
  // Without a point, find gives npos, so substr takes the entire text as the whole part. A second
  // point lands in the fraction and is refused there as a non-digit.
  const size_t point = text.find('.');
  const std::string whole = text.substr(0, point);
  const std::string fraction = point == std::string::npos ? "" : text.substr(point + 1);
  if (whole.empty() && fraction.empty()) return std::nullopt;
  // An empty part counts as digits, which lets "12." and ".5" through; a lone "." was refused just
  // above. Signs and exponents fail here, so a result is never negative.
  auto digits = [](const std::string& s) {
    for (char c : s)
      if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return true;
  };
  if (!digits(whole) || !digits(fraction)) return std::nullopt;
  int64_t value = 0;
  // The bound is tested after each digit, so a very long text is refused before value can
  // overflow, and the later multiplication by 100 still fits in 64 bits.
  for (char c : whole) {
    value = value * 10 + (c - '0');
    if (value > kMaxCents) return std::nullopt;
  }
  int64_t part = 0;
  // A missing decimal counts as 0: "12.5" gives 5, then 50.
  for (size_t i = 0; i < 2; ++i) part = part * 10 + (i < fraction.size() ? fraction[i] - '0' : 0);
  // The third decimal alone decides. "12.345" gives 1234 + 1 = 1235 and "0.999" carries to 100,
  // while "0.0049" stays 0.
  const bool roundUp = fraction.size() > 2 && fraction[2] >= '5';
  return value * 100 + part + (roundUp ? 1 : 0);
}

int64_t centsOrZero(const kit::Value& amount) { return cents(amount).value_or(0); }

// The padding keeps single-digit cents in the second place: 1205 cents splits into 12 and 5 and
// reads "12.05", not "12.5".
std::string twoDecimals(const kit::Value& amount) {
  const int64_t c = centsOrZero(amount);
  const int64_t fraction = c % 100;
  return std::to_string(c / 100) + (fraction < 10 ? ".0" : ".") + std::to_string(fraction);
}

bool validAmount(const std::string& text) {
  // Static, so the pattern is compiled on the first call only. At most three characters may follow
  // a leading 0: "0001" matches, "00001" does not.
  static const std::regex pattern(R"(^(([1-9][0-9]*)|0)([.0-9][0-9]{0,2})?$)");
  return std::regex_match(text, pattern);
}

// An empty text is allowed although it is no valid amount, since the user must be able to clear
// the field. Half-typed amounts such as "12." already match the pattern.
bool acceptsTyping(const std::string& resulting) {
  if (utf16Length(resulting) > kMaxAmountCharacters) return false;
  return resulting.empty() || validAmount(resulting);
}

std::string trimLeadingZeros(const std::string& input) {
  std::string text = input;
  // Longest run first, each pass working on what the last one left: "0005" loses three zeros at
  // once, "005" two. The zero in "0.5" stays because a point follows it.
  for (size_t zeros : {3u, 2u, 1u}) {
    // Only zeros in front of another character; a text of zeros alone is
    // refused as zero before it is trimmed.
    if (text.size() > zeros && text.compare(0, zeros, std::string(zeros, '0')) == 0 && text[zeros] != '.')
      text.erase(0, zeros);
  }
  return text;
}

std::string normalisedAmount(const std::string& trimmedText) {
  const size_t point = trimmedText.find('.');
  if (point == std::string::npos) return trimmedText + ".00";
  if (point + 1 == trimmedText.size()) return trimmedText + "00";
  return trimmedText;
}

void backFromMoneyScreen(ViewController& screen) {
  auto& state = QvoPaySingleton::sharedQvoPaySingleton();
  if (auto nav = state.naviController.lock()) {
    const auto& stack = nav->viewControllers();
    // Starts at 1 because the bottom screen has nothing beneath it. The function returns straight
    // after the pop, so the reference to the stack is not used once the stack has changed.
    for (size_t i = 1; i < stack.size(); ++i) {
      if (stack[i].get() == &screen && dynamic_cast<CheckAccountViewController*>(stack[i - 1].get())) {
        nav->popToViewController(stack[i - 1].get(), true);
        return;
      }
    }
  }
  WalletScreens::popTo(state.comeFromVC);
}

void endMoneyFlow(ViewController& screen) {
  auto& state = QvoPaySingleton::sharedQvoPaySingleton();
  if (auto nav = state.naviController.lock()) {
    const auto& stack = nav->viewControllers();
    const auto host = state.comeFromVC.lock();
    // If the screen is not on the stack, find_if gives end and the walk starts from the top screen
    // instead.
    auto at = std::find_if(stack.begin(), stack.end(), [&](const auto& vc) { return vc.get() == &screen; });
    // Down from the screen to the host: the balance page the member started from.
    while (at != stack.begin()) {
      --at;
      // The host is tested before the balance page, so the search never goes below the host. With
      // host, balance page, recharge, cashier and result stacked, the walk from the result stops
      // at the balance page.
      if (*at == host) break;
      if (dynamic_cast<CheckAccountViewController*>(at->get())) {
        nav->popToViewController(at->get(), true);
        return;
      }
    }
  }
  WalletScreens::popTo(state.comeFromVC);
}

std::shared_ptr<Label> amountLine(const Rect& frame, const std::string& before, const std::string& amountPart,
                                  const std::string& after) {
  auto l = make<Label>(frame);
  AttributedString text(before + amountPart + after);
  text.addFont({0, text.length()}, QVFont::systemFontOfSize(15));
  text.addColor({0, text.length()}, Color::blackColor());
  // Ranges count UTF-16 units, not bytes: "您将支付" is 4 units but 12 bytes in UTF-8. The part is
  // styled after the whole line so that its colour and font win.
  const TextRange part{utf16Length(before), utf16Length(amountPart)};
  text.addColor(part, CommonTool::styleColor());
  text.addFont(part, Font::boldSystemFontOfSize(15));
  l->setAttributedText(text);
  l->textAlignment = TextAlignment::Center;
  return l;
}

// The tag comes back with the digits in the delegate's sendPassWord, where PayViewController
// compares it. The six boxes must agree with the length that screen waits for before it enables
// its button.
std::shared_ptr<PasswordTextView> passwordBox(const Rect& frame, long tag, PasswordTextViewDelegate* delegate) {
  auto box = std::make_shared<PasswordTextView>(frame);
  box->setElementCount(6);
  box->setElementColor(Color::blackColor());
  box->setElementMargin(0);
  box->borderColor = CommonTool::colorWithHexString("0x4f4f4f");
  box->borderWidth = 1;
  box->cornerRadius = 5;
  box->tag = tag;
  box->delegate = delegate;
  return box;
}

// A reply that is not an object also becomes an empty one, so withAmount can set a member on the
// result.
kit::Value asReceived(const GatewayReply& reply) {
  return reply && reply->isObject() ? *reply : kit::Value::object();
}

kit::Value withAmount(const GatewayReply& reply, const std::string& amount) {
  kit::Value info = asReceived(reply);
  info.set("amount", amount);
  return info;
}

void postResult(const std::string& name, const kit::Value& userInfo, const void* sender) {
  kit::NotificationCenter::defaultCenter().post(name, {}, userInfo, sender);
}

}  // namespace wallet::pay
