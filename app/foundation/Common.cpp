/*
 * Gathers the helpers the screens share: text checks, dates, digests, short-lived overlays, label
 * measuring, picture redrawing and page reporting. They keep no state of their own between calls.
 * Failures come back as values, such as nullopt, an empty text or "0", so callers have to check
 * the result. The picture functions that produce a new image all pass through one redraw helper,
 * and work that must not hold up the caller is posted to a queue.
 */
#include "app/foundation/Common.h"

#include <cmath>
#include <numbers>
#include <regex>

#include "app/foundation/DefaultsKeys.h"
#include "app/foundation/VTFont.h"
#include "kit/crypto/Crypto.h"
#include "kit/device/AddressBook.h"
#include "kit/foundation/Dates.h"
#include "kit/foundation/Dispatch.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Settings.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/ui/ImageEditor.h"
#include "kit/ui/ProgressOverlay.h"
#include "kit/ui/Screen.h"
#include "kit/ui/Text.h"
#include "kit/ui/TextMeasurer.h"
#include "reporter/TRReporter.h"

namespace app {

using kit::ui::Rect;
using kit::ui::Size;

namespace {

// One UTF-16 unit is enough, as none of these blanks needs a surrogate pair. The list includes the
// no-break space (0xA0) and the ideographic space (0x3000), so a text of full-width blanks counts
// as blank.
bool isWhiteOrNewline(char16_t c) {
  return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f' || c == 0x85 ||
         c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

// An empty text is blank too, since the loop then finds nothing to object to.
bool isBlankText(const std::string& text) {
  for (char16_t c : kit::ui::toUtf16(text))
    if (!isWhiteOrNewline(c)) return false;
  return true;
}

// Units that join the sequence before them: combining marks, variation
// selectors and the enclosing keycap.
bool isCombining(char16_t c) {
  return (c >= 0x0300 && c <= 0x036F) || (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x1DC0 && c <= 0x1DFF) ||
         (c >= 0x20D0 && c <= 0x20FF) || (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xFE20 && c <= 0xFE2F);
}

bool isHigh(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLow(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// The emoji rules over one composed character sequence.
bool isEmojiSequence(std::u16string_view seq) {
  // The sequence must not be empty; filterEmoji passes at least one unit.
  char16_t hs = seq[0];
  if (isHigh(hs)) {
    if (seq.size() < 2 || !isLow(seq[1])) return false;  // a lone high surrogate stays
    // Joins the pair into one code point. For 0xD83D 0xDE00 that is 0x3D * 0x400 + 0x200 + 0x10000
    // = 0x1F600, which lies in the range below.
    char32_t uc = (char32_t(hs) - 0xD800) * 0x400 + (char32_t(seq[1]) - 0xDC00) + 0x10000;
    return uc >= 0x1D000 && uc <= 0x1F77F;
  }
  // A plain character with a mark counts as emoji when the mark is the enclosing keycap, so "1"
  // with 0x20E3 is removed and "e" with the accent 0x0301 stays.
  if (seq.size() >= 2) return seq[1] == 0x20E3;
  return (hs >= 0x2100 && hs <= 0x27FF) || (hs >= 0x2B05 && hs <= 0x2B07) || (hs >= 0x2934 && hs <= 0x2935) ||
         (hs >= 0x3297 && hs <= 0x3299) || hs == 0xA9 || hs == 0xAE || hs == 0x303D || hs == 0x3030 ||
         hs == 0x2B55 || hs == 0x2B1C || hs == 0x2B1B || hs == 0x2B50;
}

// NSString's intValue: leading blanks, a sign, digits; 0 when there are none.
int leadingInt(const std::string& s) {
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n')) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  // The bound is tested before each digit is added, so at most 999999999 is reached and the result
  // fits an int. "12a" gives 12.
  long long v = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9' && v < 100000000) v = v * 10 + (s[i++] - '0');
  return static_cast<int>(negative ? -v : v);
}

// Empty parts are kept: "2026--1" gives "2026", "" and "1", and an empty text gives one empty
// part. Callers can therefore rely on at least one element.
std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> parts;
  size_t start = 0;
  // The loop runs one step past the last character, so that the final part, which no separator
  // follows, is added too.
  for (size_t i = 0; i <= s.size(); ++i) {
    if (i == s.size() || s[i] == sep) {
      parts.push_back(s.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

// A pattern or date that cannot be formatted gives an empty text, so the callers need no error
// path.
std::string format(kit::Clock::WallTime t, const std::string& pattern, const kit::TimeZone& zone) {
  auto r = kit::formatDate(t, pattern, zone);
  return r.ok() ? r.value() : std::string();
}

// The picture upright, cut to `crop` (points of the upright picture) and drawn
// at `size`; without pixels (a headless run) only the sizes change.
std::shared_ptr<kit::ui::Image> redrawn(const std::shared_ptr<kit::ui::Image>& image, Size size,
                                        std::optional<Rect> crop = std::nullopt) {
  // Null comes back for a null image alone; otherwise there is always a result, which
  // fixOrientation relies on when it writes to it.
  if (!image) return nullptr;
  const double k = image->scale() > 0 ? image->scale() : 1;
  // The crop is given in points but the editor gets pixels. At scale 2, a crop at (10, 0) of 100 x
  // 50 becomes (20, 0) of 200 x 100, while `size` stays in points.
  if (crop) crop = Rect(crop->minX() * k, crop->minY() * k, crop->width() * k, crop->height() * k);
  if (auto edited = kit::ui::ImageEditor::edit(*image, {crop, size})) return edited;
  auto out = std::make_shared<kit::ui::Image>(image->name(), size, image->scale());
  out->sourceURL = image->sourceURL;
  return out;
}

}  // namespace

// Validation and text ----------------------------------------------------------------

bool Common::isEmptyOrNull(const std::optional<kit::Value>& value) {
  // Null and blank strings count as empty. A number, an object or an array does not, not even 0 or
  // an array without elements.
  if (!value || value->isNull()) return true;
  if (value->isString()) return isBlankText(value->string());
  return false;
}

bool Common::isEmptyOrNull(const std::optional<std::string>& text) { return !text || isBlankText(*text); }

// Replaces a missing or null value by an empty text and leaves other values as they are, so it
// does not turn a number into text.
kit::Value Common::convertNull(const std::optional<kit::Value>& value) {
  if (!value || value->isNull()) return kit::Value("");
  return *value;
}

// Drops the plain space alone; tabs, line breaks and full-width blanks stay. An empty text gives
// nullopt, whereas a text of spaces gives an empty text.
std::optional<std::string> Common::removeWhiteSpace(const std::string& text) {
  if (text.empty()) return std::nullopt;
  std::string out;
  out.reserve(text.size());
  for (char c : text)
    if (c != ' ') out += c;
  return out;
}

// Blanks around the number and one sign are allowed: " +42 " passes, while "-", "4 2" and an empty
// text do not. The size is not limited, so a text that passes may still be too long for an int.
bool Common::isPureInt(const std::string& text) {
  auto u = kit::ui::toUtf16(text);
  size_t i = 0, end = u.size();
  while (i < end && isWhiteOrNewline(u[i])) ++i;
  while (end > i && isWhiteOrNewline(u[end - 1])) --end;
  if (i < end && (u[i] == u'+' || u[i] == u'-')) ++i;
  if (i == end) return false;
  for (; i < end; ++i)
    if (u[i] < u'0' || u[i] > u'9') return false;
  return true;
}

// Wants eleven digits that start with 13 to 19. "13812345678" passes, but the grouped form "138
// 1234 5678" does not, so the blanks have to be removed first.
bool Common::validateMobile(const std::string& text) {
  static const std::regex pattern(
      "^((13[0-9])|(14[0-9])|(15[0-9])|(16[0-9])|(17[0-9])|(18[0-9])|(19[0-9]))\\d{8}$");
  return std::regex_match(text, pattern);
}

// Works on whole sequences, so that a surrogate pair or a letter with its accents is kept or
// dropped as one and never cut in half.
std::string Common::filterEmoji(const std::string& text) {
  std::u16string u = kit::ui::toUtf16(text);
  std::u16string out;
  out.reserve(u.size());
  size_t i = 0;
  while (i < u.size()) {
    // One composed character sequence: a unit (or a surrogate pair) and the
    // combining units that follow it.
    size_t end = i + 1;
    if (isHigh(u[i]) && end < u.size() && isLow(u[end])) ++end;
    while (end < u.size() && isCombining(u[end])) ++end;
    // The view points into u, which must stay unchanged while the loop runs.
    std::u16string_view seq(u.data() + i, end - i);
    if (!isEmojiSequence(seq)) out.append(seq);
    i = end;
  }
  return kit::ui::toUtf8(out);
}

// Dates and time stamps -----------------------------------------------------------------

std::string Common::getSystemDate(const std::string& fmt) {
  return format(kit::Dates::now(), fmt, kit::TimeZone::device());
}

std::optional<kit::Clock::WallTime> Common::convertStrToDate(const std::string& text, const std::string& fmt) {
  return kit::parseDate(text, fmt, kit::TimeZone::device());
}

std::string Common::convertDateToStr(kit::Clock::WallTime date, const std::string& fmt) {
  return format(date, fmt, kit::TimeZone::device());
}

std::string Common::getTimeStamp() {
  // The fraction is cut off: 1700000000.9 gives "1700000000".
  return std::to_string(static_cast<long>(std::floor(kit::Dates::unixSeconds(kit::Dates::now()))));
}

std::string Common::TimeStampChangeToDate(double seconds) {
  return format(kit::Dates::fromUnixSeconds(seconds), "yyyy-MM-dd", kit::TimeZone::device());
}

std::string Common::TimeStampChangeToDateforMM(double seconds) {
  return format(kit::Dates::fromUnixSeconds(seconds), "yyyy-MM-dd HH:mm", kit::TimeZone::device());
}

// Only a date strictly later than now gives "1". An unreadable date gives "0" like a past one, so
// the caller cannot tell the two apart.
std::string Common::judgeNowTimeToTheTime(const std::string& dateText) {
  auto day = kit::parseDate(dateText, "yyyy-MM-dd", kit::TimeZone::device());
  if (!day) return "0";
  return *day > kit::Dates::now() ? "1" : "0";
}

std::string Common::weekDayStr(const std::string& dateText) {
  // Length and cut are both counted in UTF-16 units. Ten of them hold a full date, so a time
  // behind it is ignored: "2026-12-13 09:00" is read as "2026-12-13".
  if (kit::ui::toUtf16(dateText).size() < 10) return "";
  std::string head = kit::ui::substringUtf16(dateText, {0, 10});
  // Hyphens win over slashes. A head with neither stays one part, and the check below returns an
  // empty text.
  auto parts = split(head, head.find('-') != std::string::npos ? '-' : '/');
  if (parts.size() < 3) return "";
  kit::DateComponents c;
  c.year = leadingInt(parts[0]);
  c.month = leadingInt(parts[1]);
  c.day = leadingInt(parts[2]);
  auto date = kit::Dates::fromComponents(c, kit::TimeZone::device());
  if (!date) return "";
  return kit::Dates::weekdayName(kit::Dates::weekday(*date, kit::TimeZone::device()));
}

// The caller chooses the zone here; weekDayStr uses the device's.
std::string Common::weekdayStringFromDate(kit::Clock::WallTime date, const kit::TimeZone& zone) {
  return kit::Dates::weekdayName(kit::Dates::weekday(date, zone));
}

// Digests and signatures -------------------------------------------------------------------

std::string Common::md5HexDigest(const std::string& text) { return kit::crypto::md5Hex(std::string_view(text)); }

// Hashes the three parts joined by bars: account 7, stamp 1700000000 and salt s give the digest of
// "7|1700000000|s". Without a configured salt there is no signature, and the caller gets nullopt.
std::optional<std::string> Common::getUnionLoginSign(const std::string& accountId, const std::string& timeStamp) {
  auto salt = kit::Settings::shared().string(kUnionLoginSaltSetting, "");
  if (salt.empty()) return std::nullopt;
  return md5HexDigest(accountId + "|" + timeStamp + "|" + salt);
}

// Parsing --------------------------------------------------------------------------------------

std::optional<kit::Value> Common::dictionaryWithJsonString(const std::optional<std::string>& text) {
  // Missing text and text that does not parse both give nullopt. The kind of the parsed value is
  // not checked, so a caller that needs an object has to test for it.
  if (!text) return std::nullopt;
  auto parsed = kit::Value::parseJson(*text);
  if (!parsed.ok()) return std::nullopt;
  return parsed.value();
}

kit::OrderedDictionary Common::dictionaryFromQuery(std::string_view query, TextEncoding) {
  // UTF-8 is the one encoding the pages use; a pair whose escapes do not decode is dropped.
  return kit::dictionaryFromQuery(query);
}

// Overlays and alerts ------------------------------------------------------------------------

void Common::ShowHUD(const std::shared_ptr<kit::ui::View>& view, const std::string& text) {
  if (!view) return;
  std::weak_ptr<kit::ui::View> weak = view;  // expired: the screen went before the overlay came
  // The overlay is built on the main queue, so the caller returns before anything is shown and the
  // text is captured by value.
  kit::mainQueue().async([weak, text] {
    auto v = weak.lock();
    if (!v) return;
    // Earlier overlays go first, so messages do not pile up; an empty text therefore serves to
    // clear the view.
    kit::ui::ProgressOverlay::hideAllOn(v.get(), true);
    if (text.empty()) return;
    auto hud = kit::ui::ProgressOverlay::showOn(v.get(), true);
    hud->mode = kit::ui::ProgressOverlayMode::Text;
    hud->labelText = text;
    hud->labelFont = VTFont::systemFontOfSize(14);
    hud->removeFromSuperViewOnHide = true;
    hud->hide(true, kHUDDuration);
  });
}

// Unlike ShowHUD it acts at once on the calling thread and leaves earlier overlays in place, so it
// must be called from the main thread.
void Common::showWeakTips(const std::string& text, kit::ui::View* view) {
  auto hud = kit::ui::ProgressOverlay::showOn(view, true);
  if (!hud) return;
  hud->mode = kit::ui::ProgressOverlayMode::Text;
  hud->labelText = text;
  hud->labelFont = VTFont::systemFontOfSize(15);
  hud->opacity = 0.9;
  hud->removeFromSuperViewOnHide = true;
  hud->hide(true, kWeakTipsDuration);
}

std::shared_ptr<kit::ui::Label> Common::initAlterView(const std::string& text, kit::ui::View* view, double top) {
  // Leaves 20 points on either side, matching the x of the frame below.
  double width = kit::ui::Screen::main().width() - 40;
  // Measured at size 14, which must stay equal to the label's font size below, or the text will
  // not fit its frame. A text 17 points high gives 18 from the helper, a frame of 20 and a corner
  // radius of 10.
  double height = getLabelHeightWith(text, width, 14) + 2;
  auto label = std::make_shared<kit::ui::Label>(Rect(20, top, width, height));
  label->numberOfLines = 0;
  label->textColor = kit::ui::Color::whiteColor();
  label->textAlignment = kit::ui::TextAlignment::Center;
  label->backgroundColor = kit::ui::Color::blackColor().withAlpha(0.6);
  label->cornerRadius = height / 2;
  label->font = VTFont::systemFontOfSize(14);
  label->clipsToBounds = true;
  label->setText(text);
  if (view) view->addSubview(label);
  std::weak_ptr<kit::ui::Label> weak = label;  // expired: the view went first, nothing to remove
  // The fade starts at once, so the returned label is already on its way out. The animation block
  // holds it strongly, the completion weakly. Without a view the label is built and faded but
  // never shown.
  kit::ui::View::animateWithDuration(
      kAlertFadeDuration, [label] { label->alpha = 0; },
      [weak](bool) {
        if (auto l = weak.lock()) l->removeFromSuperview();
      });
  return label;
}

// Text measuring and layout pieces ---------------------------------------------------------

double Common::getLabelWidthWith(const std::string& text, double fontSize) {
  return kit::ui::TextMeasurer::current().widthOfText(text, kit::ui::Font::systemFontOfSize(fontSize));
}

double Common::getLabelHeightWith(const std::string& text, double width, double fontSize) {
  return kit::ui::TextMeasurer::current().heightOfText(text, VTFont::systemFontOfSize(fontSize), width) + 1;
}

// The quotient is not rounded, so callers may get a fraction. A font without a line height gives 0
// instead of a division by zero.
double Common::numberOfLabel(const kit::ui::Label& label) {
  const auto& m = kit::ui::TextMeasurer::current();
  double lineHeight = m.lineHeight(label.font);
  if (lineHeight <= 0) return 0;
  return m.heightOfText(label.text(), label.font, label.bounds().width(), label.lineBreakMode) / lineHeight;
}

std::shared_ptr<kit::ui::View> Common::getSectionView(double height) {
  auto v = std::make_shared<kit::ui::View>(Rect(0, 0, kit::ui::Screen::main().width(), height));
  v->backgroundColor = kit::ui::Color::hex(0xF3F3F3);
  return v;
}

std::shared_ptr<kit::ui::ImageView> Common::getSeparateLineImageView(const Rect& frame) {
  auto v = std::make_shared<kit::ui::ImageView>(frame);
  v->backgroundColor = kit::ui::Color::hex(0xF5F5F5);
  return v;
}

// Pictures ---------------------------------------------------------------------------------------

std::shared_ptr<kit::ui::Image> Common::scaleImage(const std::shared_ptr<kit::ui::Image>& image, double factor) {
  if (!image) return nullptr;
  return redrawn(image, {image->size().width * factor, image->size().height * factor});
}

std::shared_ptr<kit::ui::Image> Common::scaleToSize(const std::shared_ptr<kit::ui::Image>& image, Size size) {
  return redrawn(image, size);
}

// Finds the largest centred part with the wanted width-to-height ratio. For 400 x 300, ratio 2
// keeps the width and gives (0, 50, 400, 200); ratio 1 keeps the height and gives (50, 0, 300,
// 300). A ratio or side that is not positive gives the whole area.
Rect Common::cutRect(Size size, double ratio) {
  double w = size.width, h = size.height;
  if (ratio <= 0 || w <= 0 || h <= 0) return Rect(0, 0, w, h);
  if (ratio > w / h) return Rect(0, std::fabs(h - w / ratio) / 2, w, w / ratio);
  return Rect(std::fabs(w - h * ratio) / 2, 0, h * ratio, h);
}

std::shared_ptr<kit::ui::Image> Common::cutImage(const std::shared_ptr<kit::ui::Image>& image, double ratio) {
  if (!image) return nullptr;
  const Rect part = cutRect(image->size(), ratio);
  // The part is drawn at its own size, so the picture is cut but not scaled.
  return redrawn(image, part.size, part);
}

// Built in two steps: the first switch turns the picture, the second adds the flip for the
// mirrored orientations. Up matches neither switch and keeps the identity.
kit::ui::AffineTransform Common::uprightTransform(kit::ui::ImageOrientation o, Size size) {
  using O = kit::ui::ImageOrientation;
  const double w = size.width, h = size.height, pi = std::numbers::pi;
  auto t = kit::ui::AffineTransform::identity();
  switch (o) {
    case O::Down:
    case O::DownMirrored:
      t = t.translated(w, h).rotated(pi);
      break;
    case O::Left:
    case O::LeftMirrored:
      t = t.translated(w, 0).rotated(pi / 2);
      break;
    case O::Right:
    case O::RightMirrored:
      t = t.translated(0, h).rotated(-pi / 2);
      break;
    default:
      break;
  }
  switch (o) {
    case O::UpMirrored:
    case O::DownMirrored:
      t = t.translated(w, 0).scaled(-1, 1);
      break;
    case O::LeftMirrored:
    case O::RightMirrored:
      // For a picture lying sideways the flip runs across h, not w, because uprightDrawRect swaps
      // the sides for these orientations.
      t = t.translated(h, 0).scaled(-1, 1);
      break;
    default:
      break;
  }
  return t;
}

// A sideways picture is drawn with its sides swapped: 300 x 400 with orientation Right gives a
// rectangle of 400 x 300.
Rect Common::uprightDrawRect(kit::ui::ImageOrientation o, Size size) {
  using O = kit::ui::ImageOrientation;
  bool sideways = o == O::Left || o == O::LeftMirrored || o == O::Right || o == O::RightMirrored;
  return sideways ? Rect(0, 0, size.height, size.width) : Rect(0, 0, size.width, size.height);
}

std::shared_ptr<kit::ui::Image> Common::fixOrientation(const std::shared_ptr<kit::ui::Image>& image) {
  // An upright picture is returned as the same object, not a copy, so changes to the result would
  // reach the original.
  if (!image || image->orientation == kit::ui::ImageOrientation::Up) return image;
  auto out = redrawn(image, image->size());
  out->orientation = kit::ui::ImageOrientation::Up;
  return out;
}

// Reporting ------------------------------------------------------------------------------------

void Common::CheckAddressBookAuthorization(std::function<void(bool granted)> callback) {
  auto& book = kit::device::AddressBook::shared();
  // With access already granted the callback runs before this function returns; otherwise it runs
  // when the request is answered. Callers must cope with both orders.
  if (book.authorizationStatus() == kit::device::AddressBookAuthorization::Authorized) {
    if (callback) callback(true);
    return;
  }
  book.requestAccess([callback = std::move(callback)](bool granted) {
    if (callback) callback(granted);
  });
}

void Common::recordPagepathWithTitle(const std::string& title) {
  // The screen's appearance never waits for the reporter.
  kit::globalQueue().async([title] {
    // Stays nullopt when no user id is stored or it is blank, and the page is then reported
    // without one.
    std::optional<std::string> uid;
    if (auto v = kit::UserDefaults::standard().object(keys::VTUID); v && !isEmptyOrNull(v)) uid = v->textOr("");
    reporter::TRReporter::recordPagepathWithuid(uid, title);
  });
}

}  // namespace app
