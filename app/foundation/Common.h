#pragma once
// Common: the application's toolbox of class operations, used by the screens of
// every area: text validation, dates and time stamps, MD5 digests and the
// signature of logins through outside accounts, JSON and query parsing, the text
// overlays and the fading alert label, text measuring, small layout pieces,
// picture scaling, cropping and orientation, emoji filtering and the page-path
// report. It keeps no state.
//
// Threads: ShowHUD may be called from any thread (it touches views on the main
// queue); recordPagepathWithTitle hands its work to the global queue; the other
// view operations are main-thread only; the pure operations work anywhere.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "kit/foundation/Clock.h"
#include "kit/foundation/Dates.h"
#include "kit/foundation/Url.h"
#include "kit/foundation/Value.h"
#include "kit/ui/Geometry.h"
#include "kit/ui/Image.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/View.h"

namespace app {

// Text encodings a query may be decoded with.
enum class TextEncoding { UTF8 };

class Common {
 public:
  // The setting that holds the salt of the outside-account login signature. It
  // has no value in the repository; without it no signature is made.
  static inline const std::string kUnionLoginSaltSetting = "app.union_login_salt";
  // Durations of the overlays and the fading label, in seconds.
  static constexpr double kHUDDuration = 1.0;
  static constexpr double kWeakTipsDuration = 1.5;
  static constexpr double kAlertFadeDuration = 2.0;

  // Validation and text -----------------------------------------------------------
  // True when absent, the JSON null, or a text empty after trimming white space
  // and line breaks at both ends.
  static bool isEmptyOrNull(const std::optional<kit::Value>& value);
  static bool isEmptyOrNull(const std::optional<std::string>& text);
  static bool isEmptyOrNull(const char* text) { return isEmptyOrNull(text ? std::optional<std::string>(text) : std::nullopt); }
  // "" for an absent value or the JSON null; the value otherwise.
  static kit::Value convertNull(const std::optional<kit::Value>& value);
  // The text without its U+0020 blanks; nothing for the empty text.
  static std::optional<std::string> removeWhiteSpace(const std::string& text);
  // Whether the text scans as one integer (sign and surrounding white space allowed).
  static bool isPureInt(const std::string& text);
  // Eleven digits beginning 13 to 19.
  static bool validateMobile(const std::string& text);
  // A copy without the emoji.
  static std::string filterEmoji(const std::string& text);

  // Dates and time stamps (zh_CN, device time zone unless said otherwise) ----------
  static std::string getSystemDate(const std::string& format);
  static std::optional<kit::Clock::WallTime> convertStrToDate(const std::string& text, const std::string& format);
  static std::string convertDateToStr(kit::Clock::WallTime date, const std::string& format);
  // Current Unix time in whole seconds.
  static std::string getTimeStamp();
  // "yyyy-MM-dd" of the seconds since 1970.
  static std::string TimeStampChangeToDate(double seconds);
  // "yyyy-MM-dd HH:mm" of the seconds since 1970.
  static std::string TimeStampChangeToDateforMM(double seconds);
  // "1" when the start of the "yyyy-MM-dd" day is later than now, else "0".
  static std::string judgeNowTimeToTheTime(const std::string& dateText);
  // The week-day name ("周日" … "周六") of the date at the start of the text; "" when none.
  static std::string weekDayStr(const std::string& dateText);
  // The week-day name of the date's day in the zone: a date that stands for a
  // day has the week day of its day string (the device's zone by default).
  static std::string weekdayStringFromDate(kit::Clock::WallTime date,
                                           const kit::TimeZone& zone = kit::TimeZone::device());

  // Digests and signatures ----------------------------------------------------------
  // MD5 of the UTF-8 bytes as 32 lower-case hex digits.
  static std::string md5HexDigest(const std::string& text);
  // md5HexDigest of "id|timeStamp|salt"; nothing while the salt is not configured.
  static std::optional<std::string> getUnionLoginSign(const std::string& accountId, const std::string& timeStamp);

  // Parsing ------------------------------------------------------------------------------
  // The JSON value of the text; nothing when absent or not valid JSON.
  static std::optional<kit::Value> dictionaryWithJsonString(const std::optional<std::string>& text);
  // The key-value pairs of a URL query or fragment.
  static kit::OrderedDictionary dictionaryFromQuery(std::string_view query, TextEncoding encoding);

  // Overlays and alerts ---------------------------------------------------------------
  // On the main queue: hides the view's overlays; then, for a non-empty text,
  // shows it as a text overlay for 1 s. A gone view is left alone.
  static void ShowHUD(const std::shared_ptr<kit::ui::View>& view, const std::string& text);
  // At once: a text overlay for 1.5 s beside the view's other overlays.
  static void showWeakTips(const std::string& text, kit::ui::View* view);
  // A fading label at the top given, gone after a 2 s fade. Returns it.
  static std::shared_ptr<kit::ui::Label> initAlterView(const std::string& text, kit::ui::View* view, double top);

  // Text measuring and layout pieces -------------------------------------------------
  // One-line width of the text in the system font (not VTFont) of that size.
  static double getLabelWidthWith(const std::string& text, double fontSize);
  // Height of the text wrapped at the width in VTFont of that size, plus 1.
  static double getLabelHeightWith(const std::string& text, double width, double fontSize);
  // The label's fitting height at its width divided by its font's line height.
  static double numberOfLabel(const kit::ui::Label& label);
  // A screen-wide #F3F3F3 view of the height at (0, 0).
  static std::shared_ptr<kit::ui::View> getSectionView(double height);
  // An #F5F5F5 separator line.
  static std::shared_ptr<kit::ui::ImageView> getSeparateLineImageView(const kit::ui::Rect& frame);

  // Pictures (the rendering layer redraws the pixels; these decide the geometry) --------
  static std::shared_ptr<kit::ui::Image> scaleImage(const std::shared_ptr<kit::ui::Image>& image, double factor);
  static std::shared_ptr<kit::ui::Image> scaleToSize(const std::shared_ptr<kit::ui::Image>& image, kit::ui::Size size);
  // The largest centred part with the ratio (width / height).
  static std::shared_ptr<kit::ui::Image> cutImage(const std::shared_ptr<kit::ui::Image>& image, double ratio);
  static kit::ui::Rect cutRect(kit::ui::Size size, double ratio);
  // The picture itself when upright, else an upright redraw.
  static std::shared_ptr<kit::ui::Image> fixOrientation(const std::shared_ptr<kit::ui::Image>& image);
  // The transform that draws a bitmap stored in `orientation` upright in a w x h picture.
  static kit::ui::AffineTransform uprightTransform(kit::ui::ImageOrientation orientation, kit::ui::Size size);
  // The rectangle the stored bitmap is drawn into.
  static kit::ui::Rect uprightDrawRect(kit::ui::ImageOrientation orientation, kit::ui::Size size);

  // Address book ---------------------------------------------------------------------------
  // Already authorised: callback(true) at once, on the calling thread. Otherwise the
  // system is asked and its answer comes on the main queue; no answer, no callback.
  static void CheckAddressBookAuthorization(std::function<void(bool granted)> callback);

  // Reporting ------------------------------------------------------------------------------
  // On the global queue: a page view for the reporter with the stored user id.
  static void recordPagepathWithTitle(const std::string& title);
};

}  // namespace app
