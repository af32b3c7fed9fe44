// The rules of the organisation and publishing screens as tables of cases: the
// checks of the one-field editors, the description limit, picture lists and
// names, the masks of a private member, the lines of the tag pills, the lesson
// plan's texts and the cleaning of address-book numbers.
#include <gtest/gtest.h>

#include "app/organisation/OrgRules.h"
#include "kit/foundation/Value.h"

namespace app::organisation {
namespace {

// Repeats a whole piece, so n counts pieces and not bytes or UTF-16 units: an emoji repeated 20
// times is 40 units. Zero or less gives an empty string.
std::string times(const std::string& piece, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += piece;
  return out;
}

// One row for the editor checks. An empty refusal means the input is accepted, and only then is
// value compared; total is used by the seats check alone.
struct EditorCase {
  std::string input, total;
  std::optional<std::string> refusal;
  std::string value;
};

TEST(ReleaseEditorRulesTest, NameCountsUtf16UnitsBeforeEmojiAreRemoved) {
  // The limit is 40 units, and 课 is one unit although it takes three bytes in UTF-8, so 40 of them
  // pass and 41 do not. An empty input gets the same message as one that is too long.
  const EditorCase cases[] = {
      {times("课", 40), "", std::nullopt, times("课", 40)},
      {times("课", 41), "", "输入内容不能为空、不能超过40字符", ""},
      {"", "", "输入内容不能为空、不能超过40字符", ""},
      // 20 emoji are 40 units: they pass the length rule and come back empty.
      {times("😀", 20), "", std::nullopt, ""},
      {times("😀", 21), "", "输入内容不能为空、不能超过40字符", ""},
      {"钢琴😀入门", "", std::nullopt, "钢琴入门"},
  };
  for (const auto& c : cases) {
    const auto got = checkCourseName(c.input);
    EXPECT_EQ(got.refusal, c.refusal) << c.input;
    if (!c.refusal) {
      EXPECT_EQ(got.value, c.value) << c.input;
    }
  }
}

TEST(ReleaseEditorRulesTest, PriceTakesDigitsOnePointAndTwoDecimals) {
  // The text is kept as typed, so "007" and "12.50" come back unchanged; only a trailing point is
  // completed, "12." becoming "12.00". "1a.." breaks two rules and gets the digits message, so
  // foreign characters are looked for before misplaced points.
  const EditorCase cases[] = {
      {"12.5", "", std::nullopt, "12.5"},    {"12.50", "", std::nullopt, "12.50"},
      {"12.", "", std::nullopt, "12.00"},    {"0", "", std::nullopt, "0"},
      {"007", "", std::nullopt, "007"},      {"12.345", "", "输入内容最多为2位小数", ""},
      {".5", "", "输入内容有误", ""},        {".", "", "输入内容有误", ""},
      {"1.2.3", "", "输入内容有误", ""},     {"12a", "", "输入内容只能为数字", ""},
      {"1a..", "", "输入内容只能为数字", ""}, {"", "", "输入内容不能为空", ""},
  };
  for (const auto& c : cases) {
    const auto got = checkCoursePrice(c.input);
    EXPECT_EQ(got.refusal, c.refusal) << c.input;
    if (!c.refusal) {
      EXPECT_EQ(got.value, c.value) << c.input;
    }
  }
}

TEST(ReleaseEditorRulesTest, SeatsKeepRemainingAtMostTotalAndTotalAtMost999) {
  // The order of the checks shows where two rules are broken. 10 of 0 reports the zero total, not
  // the excess, and 1200 of 1000 reports the excess before the limit of 999. 20 of 999 is the
  // largest total accepted here.
  const EditorCase cases[] = {
      {"0", "10", std::nullopt, "0/10"},
      {"10", "0", "招生总人数不能为零", ""},
      {"11", "10", "招生剩余人数不能大于总人数", ""},
      {"20", "999", std::nullopt, "20/999"},
      {"20", "1000", "招生人数不能大于999人", ""},
      {"1200", "1000", "招生剩余人数不能大于总人数", ""},
      {"", "10", "输入内容不能为空", ""},
      {"3", "", "输入内容不能为空", ""},
  };
  for (const auto& c : cases) {
    const auto got = checkCourseSeats(c.input, c.total);
    EXPECT_EQ(got.refusal, c.refusal) << c.input << "/" << c.total;
    if (!c.refusal) {
      EXPECT_EQ(got.value, c.value);
    }
  }
}

TEST(ReleaseEditorRulesTest, DescriptionIsCutAtAThousandUnits) {
  EXPECT_EQ(cutDescription(times("a", 1003)), times("a", 1000));
  // The count left is 1000 minus the UTF-16 units: 1000 - 989 = 11.
  EXPECT_EQ(descriptionLeft(times("a", 989)), 11);
  // 501 emoji are 1002 units, so the result is -2; it goes below zero instead of stopping there.
  EXPECT_EQ(descriptionLeft(times("😀", 501)), -2);
  // A pair of units is never split.
  EXPECT_EQ(cutDescription("a" + times("😀", 500)), "a" + times("😀", 499));
}

TEST(PictureListRulesTest, ListsJoinWithoutTrailingCommaAndAnEmptyFirstElementIsEmpty) {
  EXPECT_EQ(joinList({"a", "b", "c"}), "a,b,c");
  EXPECT_EQ(joinList({}), "");
  // Splitting an empty text gives one empty element, not an empty list. listOrEmpty turns that
  // into no elements, so an empty text is not taken for one picture.
  EXPECT_EQ(splitList(""), std::vector<std::string>{""});
  EXPECT_EQ(listOrEmpty(splitList("")), std::vector<std::string>{});
  EXPECT_EQ(removeAt({"a", "b", "c"}, 0), (std::vector<std::string>{"b", "c"}));
  EXPECT_EQ(joinList(*removeAt({"a"}, 0)), "");
  // An index equal to the size is already out of range. An invalid index gives an empty optional,
  // which differs from the valid empty list left after removing the only element.
  EXPECT_FALSE(removeAt({"a", "b"}, 2));
  EXPECT_FALSE(removeAt({"a", "b"}, -1));
}

TEST(PictureListRulesTest, OnlyPlainFileNamesWithAFourCharacterExtensionAreAccepted) {
  // The four characters include the point, so ".jpg" fits and ".jpeg" does not. A bare ".jpg" has
  // no name before it, and two points in a row are refused even without a slash.
  const std::pair<const char*, bool> cases[] = {
      {"abc.jpg", true},       {"5f3c9a1e.png", true},   {"a/b.jpg", false}, {"../x.jpg", false},
      {"x..y.jpg", false},     {"abc.jpeg", false},      {"abc", false},     {".jpg", false},
      {"ab\nc.jpg", false},    {"abc.j/g", false},       {"abc.j g", false}, {"a\\b.jpg", false},
  };
  for (const auto& [id, ok] : cases) EXPECT_EQ(isSafePicId(id), ok) << id;
}

TEST(MemberMaskTest, NamesAndNumbersOfAPrivateMember) {
  // The first character is kept and always followed by two stars, so the mask does not reveal the
  // length of the name.
  const std::pair<const char*, const char*> names[] = {{"李晓明", "李**"}, {"", "***"}, {"Ann", "A**"}};
  for (const auto& [in, out] : names) EXPECT_EQ(returnStarName(in), out) << in;
  // With 8 or 11 digits the first three stay and the fourth to seventh become stars. With 4 or 7
  // digits the text from the fourth digit on comes first and the stars follow. The cases of 3 and
  // 12 digits give an empty text.
  const std::pair<const char*, const char*> numbers[] = {
      {"13812345678", "138****5678"}, {"12345678", "123****8"}, {"1234567", "4567****"},
      {"1234", "4****"},              {"123", ""},              {"123456789012", ""}};
  for (const auto& [in, out] : numbers) EXPECT_EQ(returnStarPhoneNumber(in), out) << in;
}

TEST(TagLayoutTest, TwoLinesAtMostWithRoomForTheEditButton) {
  // Widths are those of the bare texts. Tags that are not shown are absent from shown, and editX
  // and editLine give the place after the last visible pill.
  struct Case {
    std::vector<double> widths;
    double area;
    bool admin;
    std::vector<std::pair<size_t, int>> shown;  // index, line
    double editX;
    int editLine;
  };
  const std::vector<double> eight(8, 40);
  const Case cases[] = {
      // Each tag adds 60: a member fills line 1 with three and line 2 with three.
      {eight, 200, false, {{0, 0}, {1, 0}, {2, 0}, {3, 1}, {4, 1}, {5, 1}}, 180, 1},
      // The administrator keeps room for "编辑": two on line 2.
      {eight, 200, true, {{0, 0}, {1, 0}, {2, 0}, {3, 1}, {4, 1}}, 120, 1},
      // A first tag wider than the area puts every tag on line 1.
      {{250, 40, 40}, 200, false, {{0, 0}, {1, 0}, {2, 0}}, 390, 0},
      // A later tag wider than twice the area still starts line 2; those after it are hidden.
      {{40, 40, 450, 40}, 200, false, {{0, 0}, {1, 0}, {2, 1}}, 470, 1},
      {{}, 200, true, {}, 10, 0},
  };
  for (const auto& c : cases) {
    const auto got = layoutTags(c.widths, c.area, c.admin);
    std::vector<std::pair<size_t, int>> shown;
    for (const auto& p : got.pills) shown.emplace_back(p.index, p.line);
    EXPECT_EQ(shown, c.shown) << c.widths.size() << (c.admin ? " admin" : " member");
    EXPECT_EQ(got.editX, c.editX);
    EXPECT_EQ(got.editLine, c.editLine);
  }
  // Pills are 10 wider than their text and stand 10 apart.
  const auto line = layoutTags({40, 40}, 200, false);
  // The first pill starts at 0 and ends at 50, so after the gap the second starts at 60.
  EXPECT_EQ(line.pills[1].x, 60);
  EXPECT_EQ(line.pills[1].width, 50);
}

TEST(LessonPlanRulesTest, TimesWeekDaysAndThePlanText) {
  // Three digits are padded with a zero before the colon is put in, so "900" becomes "09:00".
  // Texts of other lengths, such as five digits or none, come back unchanged.
  const std::pair<const char*, const char*> times[] = {{"900", "09:00"}, {"1730", "17:30"}, {"12345", "12345"}, {"", ""}};
  for (const auto& [in, out] : times) EXPECT_EQ(setGoodTimeStr(in), out) << in;
  // Index 0 is Monday, and a blank precedes each day, including the first.
  EXPECT_EQ(weekText({1, 0, 1, 0, 0, 0, 0}), " 周一 周三");
  EXPECT_EQ(weekText({0, 0, 0, 0, 0, 0, 0}), "");
  EXPECT_EQ(repeatOfMarks({1, 0, 1, 0, 1, 0, 0}), "1,3,5");
  // No marked day gives an empty optional instead of an empty text, so callers must check before
  // using the result.
  EXPECT_FALSE(repeatOfMarks({0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(marksOfRepeat("1,3,5", {}), (std::vector<int>{1, 0, 1, 0, 1, 0, 0}));
  // The second argument is used when the repeat text is empty. Its numbers count from 0, so "5"
  // and "6" mark Saturday and Sunday, while in the repeat text Saturday is 6.
  EXPECT_EQ(marksOfRepeat("", {"5", "6"}), (std::vector<int>{0, 0, 0, 0, 0, 1, 1}));
  // Days outside 1 to 7 are ignored. The repeat text is not empty, so the second argument is not
  // consulted even though no valid day remains.
  EXPECT_EQ(marksOfRepeat("8,0", {"1"}), (std::vector<int>{0, 0, 0, 0, 0, 0, 0}));
  const std::string text = courseInfoText("2026-12-14", "2026-12-15", "1,2", "900", "1730");
  const auto plan = kit::Value::parseJson(text);
  ASSERT_TRUE(plan) << text;
  EXPECT_EQ(plan.value()["repeat"].textOr(""), "1,2");
  // The plan keeps the time in its raw form; "09:00" is for display only.
  EXPECT_EQ(plan.value()["start_time"].textOr(""), "900");
  EXPECT_NE(text.find('\n'), std::string::npos) << "pretty-printed";
  for (const char* key : {"start_date", "end_date", "repeat", "start_time", "end_time"})
    EXPECT_TRUE(plan.value()[key].isString()) << key << " as a text in " << text;
}

TEST(AddressBookCleaningTest, NumbersLoseSeparatorsAndTheCountryCode) {
  // The bytes C2 A0 are a no-break space in UTF-8. That literal is split because a hex escape
  // would otherwise swallow the digits after it. "11" has nothing to strip and must survive, as it
  // is the number given to contacts without one.
  const std::pair<const char*, const char*> cases[] = {
      {"+86 138-1234-5678", "13812345678"},
      {"(010) 1234 5678", "01012345678"},
      {"138\xC2\xA0" "1234\xC2\xA0" "5678", "13812345678"},
      {"11", "11"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(cleanPhoneNumber(in), out) << in;
}

}  // namespace
}  // namespace app::organisation
