/*
 * Checks typed course fields and converts stored texts to lists, day marks, masks and pill
 * positions, keeping no state between calls. Each check stops at the first rule broken, so the
 * order of its tests decides which message the user sees. Two pairs work in opposite directions:
 * joinList with splitList, and repeatOfMarks with marksOfRepeat.
 */
#include "app/organisation/OrgRules.h"

#include <cctype>
#include <cstdlib>

#include "app/foundation/Common.h"
#include "kit/foundation/Utf16.h"
#include "kit/foundation/Value.h"

namespace app::organisation {

namespace {

const std::string kEmptyInput = "输入内容不能为空";

// The number a text starts with; 0 when none.
long leadingNumber(const std::string& text) { return std::strtol(text.c_str(), nullptr, 10); }

}  // namespace

// The length is counted before emoji are removed: 21 emoji of two units each make 42 and are
// refused, though they would not be in the value.
Checked checkCourseName(const std::string& text) {
  if (text.empty() || kit::utf16::length(text) > kNameLimit) return {"输入内容不能为空、不能超过40字符", ""};
  return {std::nullopt, Common::filterEmoji(text)};
}

Checked checkCoursePrice(const std::string& text) {
  if (text.empty()) return {kEmptyInput, ""};
  bool point = false;
  for (char c : text) {
    if (c == '.') {
      if (point) return {"输入内容有误", ""};
      point = true;
    } else if (c < '0' || c > '9') {
      return {"输入内容只能为数字", ""};
    }
  }
  // Only digits and at most one point get this far. Refusing "." and ".5" here means a trailing
  // point below has a digit before it.
  if (text.front() == '.') return {"输入内容有误", ""};
  const auto dot = text.find('.');
  // Counts what follows the point: "1.234" gives 5 - 1 - 1 = 3 and is refused, "12." gives 0 and
  // becomes "12.00".
  if (dot != std::string::npos && text.size() - dot - 1 > 2) return {"输入内容最多为2位小数", ""};
  if (text.back() == '.') return {std::nullopt, text + "00"};
  return {std::nullopt, text};
}

Checked checkCourseSeats(const std::string& remaining, const std::string& total) {
  if (remaining.empty() || total.empty()) return {kEmptyInput, ""};
  const long left = leadingNumber(remaining), all = leadingNumber(total);
  if (all == 0) return {"招生总人数不能为零", ""};
  if (left > all) return {"招生剩余人数不能大于总人数", ""};
  if (all > kMaxSeats) return {"招生人数不能大于999人", ""};
  return {std::nullopt, remaining + "/" + total};
}

std::string cutDescription(const std::string& text) { return kit::utf16::prefix(text, kDescriptionLimit); }

long descriptionLeft(const std::string& text) {
  // Both sides are made signed first; an unsigned difference would wrap for 1005 units instead of
  // giving -5.
  return static_cast<long>(kDescriptionLimit) - static_cast<long>(kit::utf16::length(text));
}

std::string joinList(const std::vector<std::string>& items) {
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) out += (i ? "," : "") + items[i];
  return out;
}

std::vector<std::string> splitList(const std::string& text, char separator) {
  std::vector<std::string> out(1);
  for (char c : text) {
    if (c == separator) out.emplace_back();
    else out.back() += c;
  }
  return out;
}

// Undoes an ambiguity of the joined form: an empty list joins to "", which splitList turns into
// one empty part.
std::vector<std::string> listOrEmpty(const std::vector<std::string>& list) {
  if (list.empty() || list.front().empty()) return {};
  return list;
}

std::optional<std::vector<std::string>> removeAt(const std::vector<std::string>& list, long index) {
  if (index < 0 || static_cast<size_t>(index) >= list.size()) return std::nullopt;
  auto out = list;
  out.erase(out.begin() + index);
  return out;
}

bool isSafePicId(const std::string& picId) {
  // Five characters leave at least one before the extension and keep size() - 4 below from
  // wrapping. "a.jpg" passes; "a.jpeg" fails because its last four characters do not start with a
  // point.
  if (picId.size() < 5 || picId.find('/') != std::string::npos || picId.find('\\') != std::string::npos ||
      picId.find("..") != std::string::npos)
    return false;
  // The bytes are read as unsigned: as negative chars, those of non-ASCII names would fall below
  // 0x20 and be refused.
  for (unsigned char c : picId)
    if (c < 0x20 || c == 0x7f) return false;
  const std::string ext = picId.substr(picId.size() - 4);
  if (ext[0] != '.') return false;
  for (size_t i = 1; i < ext.size(); ++i)
    if (!std::isalnum(static_cast<unsigned char>(ext[i]))) return false;
  return true;
}

std::string returnStarName(const std::string& name) {
  const auto chars = kit::utf16::toUtf32(name);
  if (chars.empty()) return "***";
  return kit::utf16::fromUtf32(chars.substr(0, 1)) + "**";
}

std::string returnStarPhoneNumber(const std::string& number) {
  const auto chars = kit::utf16::toUtf32(number);
  const size_t n = chars.size();
  if (n >= 8 && n <= 11) return kit::utf16::fromUtf32(chars.substr(0, 3)) + "****" + kit::utf16::fromUtf32(chars.substr(7));
  if (n >= 4 && n <= 7) return kit::utf16::fromUtf32(chars.substr(3)) + "****";
  return "";
}

TagLayout layoutTags(const std::vector<double>& textWidths, double area, bool administrator) {
  // Measure: where line 2 starts (f) and where the shown tags end (c).
  const size_t n = textWidths.size();
  std::optional<size_t> f, cut;
  double sum = 0;
  for (size_t i = 0; i < n; ++i) {
    sum += textWidths[i] + kPillStep;
    if (!f) {
      if (sum > area) {
        if (i == 0) break;  // a first tag wider than the area: everything on line 1
        f = i;
      } else {
        continue;
      }
    }
    if (sum + (administrator ? kEditRoom : 0) > 2 * area) {
      cut = i;
      break;
    }
  }
  TagLayout out;
  double x = 0;
  int line = 0;
  for (size_t i = 0; i < n; ++i) {
    if (cut && i >= *cut && !(f && i == *f)) break;
    if (f && i == *f) {
      line = 1;
      x = 0;
    }
    const double w = textWidths[i] + kPillPadding;
    out.pills.push_back({i, x, line, w});
    x += w + kPillGap;
  }
  if (!out.pills.empty()) {
    out.editX = out.pills.back().x + out.pills.back().width + kPillGap;
    out.editLine = out.pills.back().line;
  }
  return out;
}

std::string setGoodTimeStr(const std::string& time) {
  std::string t = time.size() == 3 ? "0" + time : time;
  if (t.size() == 4) t.insert(2, ":");
  return t;
}

std::string weekText(const std::vector<int>& marks) {
  static const char* const kNames[] = {"周一", "周二", "周三", "周四", "周五", "周六", "周日"};
  std::string out;
  for (size_t i = 0; i < marks.size() && i < 7; ++i)
    if (marks[i] == 1) out += std::string(" ") + kNames[i];
  return out;
}

std::optional<std::string> repeatOfMarks(const std::vector<int>& marks) {
  std::string out;
  for (size_t i = 0; i < marks.size() && i < 7; ++i)
    if (marks[i] == 1) out += "," + std::to_string(i + 1);
  // Must come before substr(1), which throws on an empty string. Marks 1, 0, 1 give ",1,3" and
  // then "1,3".
  if (out.empty()) return std::nullopt;
  return out.substr(1);
}

// The two sources count differently: repeat holds positions from 1, weekArr from 0, so "1" in
// repeat marks Monday but "1" in weekArr marks Tuesday. Parts of repeat are compared as text, so
// "01" marks nothing.
std::vector<int> marksOfRepeat(const std::string& repeat, const std::vector<std::string>& weekArr) {
  std::vector<int> marks(7, 0);
  if (repeat.empty()) {
    for (const auto& day : weekArr) {
      const long i = leadingNumber(day);
      if (i >= 0 && i < 7) marks[static_cast<size_t>(i)] = 1;
    }
    return marks;
  }
  const auto parts = splitList(repeat);
  for (size_t i = 0; i < 7; ++i)
    for (const auto& p : parts)
      if (p == std::to_string(i + 1)) marks[i] = 1;
  return marks;
}

std::string courseInfoText(const std::string& startDate, const std::string& endDate, const std::string& repeat,
                           const std::string& startTime, const std::string& endTime) {
  return kit::Value::object({{"start_date", startDate},
                             {"end_date", endDate},
                             {"repeat", repeat},
                             {"start_time", startTime},
                             {"end_time", endTime}})
      .toJson(true);
}

std::string cleanPhoneNumber(const std::string& tel) {
  std::string out = tel;
  // The no-break space is two bytes in UTF-8 and is removed as a pair. "+86 (10) 12-34" becomes
  // "101234".
  for (const std::string piece : {"-", "+86", "(", ")", "\xC2\xA0", " "}) {
    for (size_t at = out.find(piece); at != std::string::npos; at = out.find(piece, at)) out.erase(at, piece.size());
  }
  return out;
}

}  // namespace app::organisation
