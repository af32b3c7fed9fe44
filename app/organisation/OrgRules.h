#pragma once
// The organisation and publishing screens' rules as pure functions: the checks
// of the one-field editors of course publishing, the description limit, picture
// lists and picture names, the masks of a private member, the lines of the
// organisation's tag pills, the lesson-plan texts of the first publishing step
// and the cleaning of address-book numbers. No views; any thread.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace app::organisation {

// What an editor check gives: a refusal (the alert's message) or the value to hand back.
struct Checked {
  std::optional<std::string> refusal;
  std::string value;
  bool ok() const { return !refusal.has_value(); }
};

inline constexpr size_t kNameLimit = 40;          // UTF-16 units, counted before emoji are removed
inline constexpr size_t kDescriptionLimit = 1000;  // UTF-16 units
inline constexpr size_t kDescriptionWarnAt = 10;   // the counter turns red at this many left
inline constexpr long kMaxSeats = 999;
inline constexpr size_t kMaxCoursePictures = 8;
inline constexpr size_t kMaxTags = 6;

// "课程名称": 1 to 40 units; the value has its emoji removed (it may come back empty).
Checked checkCourseName(const std::string& text);
// "单次课程价格": digits and one ".", at most two decimals; a trailing "." gets "00".
Checked checkCoursePrice(const std::string& text);
// "上课人数": remaining and total seats as typed, handed back as "remaining/total".
Checked checkCourseSeats(const std::string& remaining, const std::string& total);
// The description cut to its first 1000 units (whole characters kept).
std::string cutDescription(const std::string& text);
// 1000 less the text's length (below zero for a longer text).
long descriptionLeft(const std::string& text);

// Picture lists travel as one text joined by "," without a trailing comma.
std::string joinList(const std::vector<std::string>& items);
// The parts of a joined text; the empty text gives one empty part.
std::vector<std::string> splitList(const std::string& text, char separator = ',');
// The separator of a certification's refusal reasons.
constexpr char kReasonSeparator = '|';
// A list whose first element is empty (or that has none) counts as empty.
std::vector<std::string> listOrEmpty(const std::vector<std::string>& list);
// The list without the element at index; nothing when the index lies outside it.
std::optional<std::vector<std::string>> removeAt(const std::vector<std::string>& list, long index);

// A stored picture's name as the file server gives it may only be a plain file
// name: no "/", no "..", no control characters, and a four-character extension
// (".jpg"), so that it cannot move the address it is put into.
bool isSafePicId(const std::string& picId);

// The masks of a private member: the first character and "**" ("***" for no
// name); a number of 8 to 11 characters as its first three, "****" and what
// follows the seventh; of 4 to 7 characters what follows the third and "****";
// any other length nothing.
std::string returnStarName(const std::string& name);
std::string returnStarPhoneNumber(const std::string& number);

// The organisation's tag pills in a tags area of width `area`: where each shown
// pill stands and where the administrator's "编辑" button goes.
struct TagPlace {
  size_t index = 0;  // the tag's position in the list
  double x = 0;
  int line = 0;  // 0 or 1
  double width = 0;
};
struct TagLayout {
  std::vector<TagPlace> pills;
  double editX = 10;  // the "编辑" button (administrator mode)
  int editLine = 0;
};
inline constexpr double kPillPadding = 10, kPillGap = 10, kPillStep = 20, kEditRoom = 60;
// textWidths: each tag's text width at 12 pt, in order.
TagLayout layoutTags(const std::vector<double>& textWidths, double area, bool administrator);

// The lesson plan's texts.
// A three-digit time gets a leading "0" and a four-character one a ":" after its second: 830 -> 08:30.
std::string setGoodTimeStr(const std::string& time);
// " 周一 周三" of the marked days (Monday first); "" with none.
std::string weekText(const std::vector<int>& marks);
// "1,3,5": the positions of the marked days (Monday 1); nothing when no day is marked.
std::optional<std::string> repeatOfMarks(const std::vector<int>& marks);
// Seven marks from a stored repeat ("1,3,5"); an empty repeat marks every day of `weekArr`.
std::vector<int> marksOfRepeat(const std::string& repeat, const std::vector<std::string>& weekArr);
// The pretty-printed lesson plan: start_date, end_date, repeat, start_time, end_time.
std::string courseInfoText(const std::string& startDate, const std::string& endDate, const std::string& repeat,
                           const std::string& startTime, const std::string& endTime);

// A number from the address book with "-", "+86", "(", ")", no-break spaces and blanks removed, in that order.
std::string cleanPhoneNumber(const std::string& tel);

}  // namespace app::organisation
