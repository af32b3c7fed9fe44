#pragma once
// CommonTool: the wallet screens' small tools: the toast, the request time
// stamp, colours from hex text, the wallet's pictures, the empty-text test and
// the number, mobile and identity-number checks. Class operations without
// state; the ones that touch views run on the main thread, the rest anywhere.
#include <memory>
#include <optional>
#include <string>

#include "kit/foundation/Value.h"
#include "kit/ui/Color.h"

namespace kit::ui {
class Image;
class View;
}  // namespace kit::ui

namespace wallet {

class CommonTool {
 public:
  // How long the toast stays before it fades.
  static constexpr double kWeakTipSeconds = 1.2;
  // A refusal stays long enough to be read: at least kReadableTipSeconds, a
  // longer text kReadingSecondsPerCharacter for each of its characters.
  static constexpr double kReadableTipSeconds = 2.5;
  static constexpr double kReadingSecondsPerCharacter = 0.25;
  static double refusalSeconds(const std::string& text);
  static constexpr double kWeakTipOpacity = 0.9;
  static constexpr double kWeakTipFontSize = 15;
  // The grey of disabled main buttons.
  static inline const char* const kDisabledColor = "0xc3c3c3";

  // Milliseconds since 1970 on the installed clock, as "%0.f" prints them.
  static std::string getTimeStamp();
  // Nothing, a null value, or a text that is blank after trimming.
  static bool isEmptyOrNull(const std::optional<std::string>& text);
  static bool isEmptyOrNull(const std::string& text) { return isEmptyOrNull(std::optional<std::string>(text)); }
  static bool isEmptyOrNull(const char* text) { return isEmptyOrNull(std::optional<std::string>(text)); }
  static bool isEmptyOrNull(const kit::Value& value);
  // A whole number without a leading zero (or 0), optionally "." and up to two digits.
  static bool validateNumber(const std::string& text);
  // Eleven digits beginning 13 to 19.
  static bool validateMobile(const std::string& text);
  // The resident identity number of the People's Republic of China, old and new form.
  static bool validateIdentityCard(const std::string& text);
  // The text alone in a progress overlay on the view, hidden after 1.2 s; an
  // empty text shows nothing.
  static void showWeakTips(const std::string& text, kit::ui::View* view);
  // The same for a refusal of a payment step (the gateway's reason), shown
  // for refusalSeconds() so that it can be read.
  static void showRefusal(const std::string& text, kit::ui::View* view);
  // The wallet picture of that name (no picture when the name has no file).
  static std::shared_ptr<kit::ui::Image> getImageBundlePathWithFileName(const std::string& name);
  // "0x1eb482", "#1EB482" or "1eb482" (blanks around allowed); anything else is clear.
  static kit::ui::Color colorWithHexString(const std::string& text, double alpha = 1.0);
  // The theme colour of the session state.
  static kit::ui::Color styleColor();
  // The application's front window (the last of its windows), where the
  // facade shows its overlays; nullptr when none is up.
  static kit::ui::View* frontWindow();

 private:
  static void showTip(const std::string& text, kit::ui::View* view, double seconds);
};

}  // namespace wallet
