/*
 * Checks what users type, shows short messages over a view and turns hex text into colours for the
 * wallet's screens. The checks rest on trim and on whole-text regular expressions; the identity
 * number adds a calendar and a check character. Refusals and weak tips share showTip and differ
 * only in how long they stay. Nothing is kept between calls; the style colour and the windows are
 * read from the shared singleton and the application each time.
 */
#include "wallet/core/CommonTool.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <regex>

#include "kit/foundation/Clock.h"
#include "kit/foundation/Utf16.h"
#include "kit/ui/Application.h"
#include "kit/ui/Image.h"
#include "kit/ui/ProgressOverlay.h"
#include "kit/ui/Window.h"
#include "wallet/core/QVFont.h"
#include "wallet/core/QvoPaySingleton.h"

namespace wallet {

using namespace kit::ui;

namespace {

// Blank text gives an empty string. Otherwise the length is last - first + 1: for " ab " that is 2
// - 1 + 1 = 2.
std::string trim(const std::string& s) {
  const char* blanks = " \t\r\n\v\f";
  const auto first = s.find_first_not_of(blanks);
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(blanks) - first + 1);
}

// regex_match has to consume the whole text, so a valid number with anything before or after it
// fails.
bool wholeMatch(const std::string& text, const char* pattern, bool ignoreCase = false) {
  auto flags = std::regex::ECMAScript;
  if (ignoreCase) flags |= std::regex::icase;
  return std::regex_match(text, std::regex(pattern, flags));
}

// The region codes an identity number may begin with.
bool knownRegion(const std::string& two) {
  static const char* const kRegions[] = {"11", "12", "13", "14", "15", "21", "22", "23", "31", "32", "33", "34",
                                         "35", "36", "37", "41", "42", "43", "44", "45", "46", "50", "51", "52",
                                         "53", "54", "61", "62", "63", "64", "65", "71", "81", "82", "91"};
  for (const char* r : kRegions)
    if (two == r) return true;
  return false;
}

// Month and day of the two identity forms; February has 29 days in a leap year.
constexpr const char* kMonthDayLeap =
    "((01|03|05|07|08|10|12)(0[1-9]|[1-2][0-9]|3[0-1])|(04|06|09|11)(0[1-9]|[1-2][0-9]|30)|02(0[1-9]|[1-2][0-9]))";
// Differs from the leap form only in February, which ends at 28 here: "0229" matches the leap
// pattern alone.
constexpr const char* kMonthDay =
    "((01|03|05|07|08|10|12)(0[1-9]|[1-2][0-9]|3[0-1])|(04|06|09|11)(0[1-9]|[1-2][0-9]|30)|02(0[1-9]|1[0-9]|2[0-8]))";

// Guards the std::stoi calls below, which throw on text without a number; empty text therefore
// counts as not digits.
bool digitsOnly(const std::string& s) {
  for (char c : s)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return !s.empty();
}

}  // namespace

std::string CommonTool::getTimeStamp() {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
      kit::Clock::wallClockNow().time_since_epoch());
  char buf[32];
  // A double holds whole milliseconds exactly up to 2^53, and the format prints no decimals, so
  // the result is digits only.
  std::snprintf(buf, sizeof buf, "%0.f", static_cast<double>(ms.count()));
  return buf;
}

// Text made of blanks alone counts as empty, just like a missing value.
bool CommonTool::isEmptyOrNull(const std::optional<std::string>& text) { return !text || trim(*text).empty(); }

bool CommonTool::isEmptyOrNull(const kit::Value& value) {
  if (value.isNull()) return true;
  return isEmptyOrNull(value.text());
}

// "0", "0.5", "12." and "12.34" pass; "", "01", ".5" and "1.234" fail. Since "12." passes, a
// caller may get an amount that ends in the point.
bool CommonTool::validateNumber(const std::string& text) {
  // The decimal point is a point: "1a5" is no amount.
  return wholeMatch(text, R"(^(([1-9]{1}[0-9]*)|([0]{1}))(\.[0-9]{0,2})?$)");
}

// Eleven digits beginning with 13 to 19. Blanks are not trimmed here, so a number with a space
// around it fails.
bool CommonTool::validateMobile(const std::string& text) {
  return wholeMatch(text, R"(^((13[0-9])|(14[0-9])|(15[0-9])|(16[0-9])|(17[0-9])|(18[0-9])|(19[0-9]))\d{8}$)");
}

bool CommonTool::validateIdentityCard(const std::string& input) {
  const std::string text = trim(input);
  if (text.size() < 15) return false;
  // A 15-digit number padded with "000" has 18 characters but is judged as the short form, on its
  // first 15 characters only.
  const size_t length = (text.size() > 15 && text.substr(15) == "000") ? 15 : text.size();
  if (!knownRegion(text.substr(0, 2))) return false;
  if (length == 15) {
    const std::string yy = text.substr(6, 2);
    if (!digitsOnly(yy)) return false;
    const bool leap = std::stoi(yy) % 4 == 0;
    const std::string pattern = std::string("^[1-9][0-9]{5}[0-9]{2}") + (leap ? kMonthDayLeap : kMonthDay) + "[0-9]{3}$";
    return wholeMatch(text.substr(0, 15), pattern.c_str(), true);
  }
  // Lengths of 16, 17 or above 18 end here, so text[17] below is the last character.
  if (length != 18) return false;
  const std::string yyyy = text.substr(6, 4);
  if (!digitsOnly(yyyy)) return false;
  const bool leap = std::stoi(yyyy) % 4 == 0;
  const std::string pattern =
      std::string("^[1-9][0-9]{5}19[0-9]{2}") + (leap ? kMonthDayLeap : kMonthDay) + "[0-9]{3}[0-9Xx]$";
  // Must pass before the sum: it makes sure that the first 17 characters are digits, so text[i] -
  // '0' lies between 0 and 9.
  if (!wholeMatch(text, pattern.c_str(), true)) return false;
  static const int kWeights[17] = {7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2};
  int sum = 0;
  // The weighted sum modulo 11 picks the check character. For 440301198511202335 the sum is 227,
  // 227 % 11 is 7, and position 7 of the table is '5', the number's last digit. For
  // 11010519900307451X it is 222, the remainder 2, and the character 'X'.
  for (int i = 0; i < 17; ++i) sum += (text[i] - '0') * kWeights[i];
  // The check character is compared exactly: a lower-case "x" fails.
  return text[17] == "10X98765432"[sum % 11];
}

double CommonTool::refusalSeconds(const std::string& text) {
  // 1.2 s is too short for a gateway's reason ("支付失败：支付密码错误" read and understood).
  const double characters = static_cast<double>(kit::utf16::length(text));
  // The longest of the three wins: short texts keep the readable minimum, and longer ones gain
  // time with each UTF-16 unit.
  return std::max({kWeakTipSeconds, kReadableTipSeconds, characters * kReadingSecondsPerCharacter});
}

void CommonTool::showRefusal(const std::string& text, View* view) { showTip(text, view, refusalSeconds(text)); }

void CommonTool::showWeakTips(const std::string& text, View* view) { showTip(text, view, kWeakTipSeconds); }

void CommonTool::showTip(const std::string& text, View* view, double seconds) {
  if (text.empty()) return;  // nothing to tell (a reply without a message)
  auto hud = ProgressOverlay::showOn(view, true);
  // No overlay was made, so there is nothing to fill in or to hide.
  if (!hud) return;
  hud->mode = ProgressOverlayMode::Text;
  hud->labelText = text;
  hud->labelFont = QVFont::systemFontOfSize(kWeakTipFontSize);
  hud->opacity = kWeakTipOpacity;
  // Takes the overlay out of the view once hidden, so that repeated tips do not pile up there.
  hud->removeFromSuperViewOnHide = true;
  hud->hide(true, seconds);
}

std::shared_ptr<Image> CommonTool::getImageBundlePathWithFileName(const std::string& name) {
  // An unset picture name gives no picture, without a lookup.
  if (name.empty()) return nullptr;
  return Image::imageNamed(name);
}

// Takes "0xf5f5f5", "#f5f5f5" or "f5f5f5" in either case, each giving 245, 245, 245. Whatever does
// not come down to six characters gives the clear colour: "0xfff" is too short at once, while
// "0xffff" passes the first length check and fails the second with "ffff".
Color CommonTool::colorWithHexString(const std::string& text, double alpha) {
  std::string s = trim(text);
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (s.size() < 6) return Color::clear();
  if (s.rfind("0x", 0) == 0) s = s.substr(2);
  if (s.rfind("#", 0) == 0) s = s.substr(1);
  if (s.size() != 6) return Color::clear();
  // Reads the two hex digits at the given place: "d7" gives 215.
  auto channel = [&](size_t at) {
    unsigned value = 0;
    // A pair that does not scan gives 0 for its channel.
    if (std::sscanf(s.substr(at, 2).c_str(), "%2x", &value) != 1) value = 0;
    return static_cast<int>(value);
  };
  return Color::rgb(channel(0), channel(2), channel(4), alpha);
}

Color CommonTool::styleColor() {
  // Read anew on each call, so a style colour changed in the singleton holds from the next call
  // on.
  return colorWithHexString(QvoPaySingleton::sharedQvoPaySingleton().styleColor, 1.0);
}

View* CommonTool::frontWindow() {
  const auto windows = Application::shared().windows();
  // The last window of the list is taken as the front one; the key window is asked for only when
  // the list is empty.
  if (!windows.empty()) return windows.back();
  return Application::shared().keyWindow();
}

}  // namespace wallet
