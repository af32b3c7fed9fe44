// The common tools: validation, dates, digests, parsing, overlays, measuring,
// pictures and the page-path report.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/foundation/Common.h"
#include "app/foundation/DefaultsKeys.h"
#include "app/foundation/StringSize.h"
#include "app/foundation/VTFont.h"
#include "app/foundation/VTTools.h"
#include "app/foundation/tests/AppTestSupport.h"
#include "kit/foundation/Dates.h"
#include "kit/foundation/Settings.h"
#include "kit/ui/ProgressOverlay.h"
#include "reporter/TRReporter.h"

namespace app {
namespace {

using kit::ui::ProgressOverlay;
using kit::ui::Rect;

// Checks the shared helper functions against literal results, on a stage where zone, clock and
// text measures are fixed. The constructor pins the device zone and setNow moves the virtual
// clock, so date results do not depend on the machine. Overlay tests go in steps: the call queues
// its work, runPending lets the main loop show it, and advance moves virtual time past its end.
// The page-path test polls in real time instead, because its report is made on another thread that
// the virtual clock does not drive.
class CommonTest : public testing::AppTest {
 protected:
  // The device zone is shared by the whole process, so the destructor clears it again; otherwise
  // later tests would run in Shanghai time.
  CommonTest() { kit::TimeZone::setDevice(kit::TimeZone::shanghai()); }
  ~CommonTest() override { kit::TimeZone::setDevice(std::nullopt); }

  // Sets "now" to a local time in Shanghai.
  void setNow(int y, int m, int d, int h = 12) {
    // The result of fromComponents is dereferenced without a check, so callers must pass a date
    // that exists.
    kit::DateComponents c;
    c.year = y, c.month = m, c.day = d, c.hour = h;
    clock.clock().setWallNow(*kit::Dates::fromComponents(c, kit::TimeZone::shanghai()));
  }
};

// Length and prefix are both tested: "12812345678" has eleven digits but fails on its second one,
// and a number with "+86" is refused, not stripped.
TEST_F(CommonTest, ValidateMobileAcceptsElevenDigitsFrom13To19) {
  struct Case {
    const char* text;
    bool valid;
  } cases[] = {
      {"13812345678", true}, {"19912345678", true}, {"16000000000", true},  {"12812345678", false},
      {"1381234567", false}, {"138123456789", false}, {"+8613812345678", false}, {"1381234567a", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(Common::validateMobile(c.text), c.valid) << c.text;
}

TEST_F(CommonTest, EmptyOrNullAndConvertNull) {
  EXPECT_TRUE(Common::isEmptyOrNull(std::optional<kit::Value>()));
  EXPECT_TRUE(Common::isEmptyOrNull(kit::Value()));
  EXPECT_TRUE(Common::isEmptyOrNull(kit::Value("  \n ")));
  // The ideographic space counts as blank, just like the ASCII ones.
  EXPECT_TRUE(Common::isEmptyOrNull(kit::Value("\u3000")));
  EXPECT_FALSE(Common::isEmptyOrNull(kit::Value(" a ")));
  // Zero is a value, not an absence; only null, nothing at all and blank text count as empty.
  EXPECT_FALSE(Common::isEmptyOrNull(kit::Value(0)));
  EXPECT_TRUE(Common::isEmptyOrNull(std::optional<std::string>("\t\r\n")));
  EXPECT_EQ(Common::convertNull(kit::Value()), kit::Value(""));
  EXPECT_EQ(Common::convertNull(std::nullopt), kit::Value(""));
  EXPECT_EQ(Common::convertNull(kit::Value(5)), kit::Value(5));
}

// Only the space character goes, so the tab in the second check stays. Empty input gives no value
// instead of an empty string, which callers have to handle.
TEST_F(CommonTest, RemoveWhiteSpaceRemovesOnlyBlanks) {
  EXPECT_EQ(Common::removeWhiteSpace("a b  c"), "abc");
  EXPECT_EQ(Common::removeWhiteSpace("a\tb c"), "a\tbc");
  EXPECT_EQ(Common::removeWhiteSpace(""), std::nullopt);
}

// Blanks around the number are accepted, but not inside it, and a sign needs at least one digit
// after it.
TEST_F(CommonTest, IsPureIntTakesOneSignedInteger) {
  struct Case {
    const char* text;
    bool pure;
  } cases[] = {{"42", true}, {" -42 ", true}, {"+7", true}, {"4 2", false},
               {"42a", false}, {"", false},   {"-", false}, {"1.5", false}};
  for (const auto& c : cases) EXPECT_EQ(Common::isPureInt(c.text), c.pure) << '"' << c.text << '"';
}

// The keycap row loses its digit as well, because "1" and the mark after it form one sign. The
// last row guards against a filter that simply drops everything outside the basic plane, which
// would also remove rare Chinese characters.
TEST_F(CommonTest, FilterEmojiRemovesEveryEmojiAndKeepsTheRest) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"好\U0001F600\U0001F601天", "好天"},  // two emoji one after the other
      {"a\u00A9b\u00AEc", "abc"},           // the single characters © and ®
      {"1\u20E3x", "x"},                    // a keycap sequence
      {"\u2B50ok\u303D", "ok"},
      {"中文 text \U00020000", "中文 text \U00020000"},  // a CJK character outside the basic plane stays
  };
  for (const auto& c : cases) EXPECT_EQ(Common::filterEmoji(c.in), c.out) << c.in;
}

TEST_F(CommonTest, QueryParsingKeepsWholePairsAndDecodesUtf8) {
  // Pairs are split at both "&" and ";", and the empty pair between the two "&" is skipped. The
  // key "a" comes twice and the later value, "2", wins.
  auto d = Common::dictionaryFromQuery("a=1&b=%E4%B8%AD;c=x=y&&a=2&d=&e+=f+g", TextEncoding::UTF8);
  EXPECT_EQ(d.get("a"), "2");
  EXPECT_EQ(d.get("b"), "中");
  // "c=x=y" has two equals signs, so it is not a whole pair and is dropped entirely instead of
  // being cut at the first sign.
  EXPECT_FALSE(d.contains("c"));
  EXPECT_EQ(d.get("d"), "");
  // A plus sign stays a plus in key and value; it is not turned into a space.
  EXPECT_EQ(d.get("e+"), "f+g");
}

TEST_F(CommonTest, JsonStringParsesOrGivesNothing) {
  auto v = Common::dictionaryWithJsonString(R"({"code":"1","data":{"n":[1,2]}})");
  ASSERT_TRUE(v.has_value());
  EXPECT_EQ((*v)["data"]["n"].size(), 2u);
  EXPECT_FALSE(Common::dictionaryWithJsonString(std::nullopt).has_value());
  EXPECT_FALSE(Common::dictionaryWithJsonString("{\"code\":").has_value());
}

// Only a later day gives "1". Today, the past and unreadable text all give "0", so "0" does not
// prove that a date was read.
TEST_F(CommonTest, DayComparisonsAgainstNow) {
  setNow(2026, 12, 13, 9);
  EXPECT_EQ(Common::judgeNowTimeToTheTime("2026-12-13"), "0");
  EXPECT_EQ(Common::judgeNowTimeToTheTime("2026-12-14"), "1");
  EXPECT_EQ(Common::judgeNowTimeToTheTime("2026-12-12"), "0");
  EXPECT_EQ(Common::judgeNowTimeToTheTime("no date"), "0");
}

// Dashes and slashes are accepted and a time after the date is ignored. A text without a day, or
// with dots, gives an empty name.
TEST_F(CommonTest, WeekDayNamesFromDateTexts) {
  struct Case {
    const char* text;
    const char* name;
  } cases[] = {
      {"2026-12-13 10:30", "周日"}, {"2026/12/13", "周日"}, {"2026-12-14", "周一"},
      {"2026-12-19", "周六"},       {"2026-12", ""},        {"2026.12.13", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Common::weekDayStr(c.text), c.name) << c.text;
  // A date names the week day of its day in the zone it is read in: 2026-12-12
  // 20:00 UTC is a Saturday in UTC and already Sunday in Shanghai.
  kit::DateComponents c;
  c.year = 2026, c.month = 12, c.day = 12, c.hour = 20;
  auto t = kit::Dates::fromComponents(c, *kit::TimeZone::named("UTC"));
  EXPECT_EQ(Common::weekdayStringFromDate(*t, *kit::TimeZone::named("UTC")), "周六");
  // Shanghai is eight hours ahead, so the same instant is 04:00 on the 13th there.
  EXPECT_EQ(Common::weekdayStringFromDate(*t, kit::TimeZone::shanghai()), "周日");
}

TEST_F(CommonTest, TimeStampsAndDateTexts) {
  setNow(2026, 12, 13, 8);
  EXPECT_EQ(Common::getSystemDate("yyyy-MM-dd HH"), "2026-12-13 08");
  // 08:00 in Shanghai is midnight UTC, exactly 20800 days after the epoch: 20800 x 86400 =
  // 1797120000.
  EXPECT_EQ(Common::getTimeStamp(), "1797120000");
  EXPECT_EQ(Common::TimeStampChangeToDate(1797120000.9), "2026-12-13");
  // Ninety seconds later it is 08:01:30, and the seconds are cut off, not rounded up.
  EXPECT_EQ(Common::TimeStampChangeToDateforMM(1797120000 + 90), "2026-12-13 08:01");
  auto d = Common::convertStrToDate("2026-12-13 08:00", "yyyy-MM-dd HH:mm");
  ASSERT_TRUE(d.has_value());
  EXPECT_EQ(Common::convertDateToStr(*d, "MM/dd"), "12/13");
  EXPECT_FALSE(Common::convertStrToDate("13.12.2026", "yyyy-MM-dd").has_value());
}

TEST_F(CommonTest, Md5AndTheUnionLoginSignature) {
  EXPECT_EQ(Common::md5HexDigest(""), "d41d8cd98f00b204e9800998ecf8427e");
  // A character of several bytes pins the text encoding, which ASCII input would not reveal.
  EXPECT_EQ(Common::md5HexDigest("中"), "aed1dfbc31703955e64806b799b67645");

  auto& settings = kit::Settings::shared();
  // loadText replaces the settings the whole process shares, so their source is kept and loaded
  // again at the end when there was one.
  const std::string source = settings.sourcePath();
  ASSERT_EQ(settings.loadText(R"({"app":{}})"), "");
  // Without a salt there is no signature at all, rather than one made without it.
  EXPECT_EQ(Common::getUnionLoginSign("openid", "1797120000"), std::nullopt);
  ASSERT_EQ(settings.loadText(R"({"app":{"union_login_salt":"demo_salt"}})"), "");
  EXPECT_EQ(Common::getUnionLoginSign("openid", "1797120000"), Common::md5HexDigest("openid|1797120000|demo_salt"));
  if (!source.empty()) settings.load(source);
}

TEST_F(CommonTest, ShowHudWithEmptyTextOnlyHidesOverlays) {
  auto view = window;
  // An overlay must already be there, or the check that empty text hides overlays would prove
  // nothing.
  ProgressOverlay::showOn(view.get(), false);
  Common::ShowHUD(view, "");
  EXPECT_EQ(ProgressOverlay::overlaysOn(view.get()).size(), 1u);  // queued, not yet run
  driver.runPending();
  EXPECT_TRUE(ProgressOverlay::overlaysOn(view.get()).empty());
}

TEST_F(CommonTest, ShowHudShowsTheTextForOneSecond) {
  Common::ShowHUD(window, "保存成功");
  driver.runPending();
  auto hud = ProgressOverlay::overlayFor(window.get());
  ASSERT_TRUE(hud) << tree();
  EXPECT_EQ(hud->labelText, "保存成功");
  EXPECT_EQ(hud->mode, kit::ui::ProgressOverlayMode::Text);
  EXPECT_EQ(hud->labelFont, VTFont::systemFontOfSize(14));
  driver.advance(0.9);
  EXPECT_TRUE(ProgressOverlay::overlayFor(window.get()));
  // 0.9 + 0.2 passes the one second, and the fade has to end as well before the overlay leaves its
  // view.
  driver.advance(0.2 + ProgressOverlay::kFadeDuration);
  EXPECT_FALSE(ProgressOverlay::overlayFor(window.get()));
  // The pointer held here keeps the overlay alive, so its removal from the view can be checked
  // directly.
  EXPECT_EQ(hud->superview(), nullptr);
}

TEST_F(CommonTest, ShowHudFromAnotherThreadTouchesViewsOnlyOnTheMainLoop) {
  std::thread worker([view = std::shared_ptr<kit::ui::View>(window)] { Common::ShowHUD(view, "分享成功"); });
  // Once the thread is joined the call has surely returned, so the missing overlay below is not a
  // matter of timing.
  worker.join();
  EXPECT_FALSE(ProgressOverlay::overlayFor(window.get()));  // nothing happened off the main loop
  driver.runPending();
  auto hud = ProgressOverlay::overlayFor(window.get());
  ASSERT_TRUE(hud) << tree();
  EXPECT_EQ(hud->labelText, "分享成功");
}

TEST_F(CommonTest, ShowHudForAViewThatIsGoneDoesNothing) {
  auto view = std::make_shared<kit::ui::View>(Rect(0, 0, 10, 10));
  Common::ShowHUD(view, "x");
  // Drops the test's reference between queueing and running, so the queued work must cope with a
  // view that no longer exists.
  view.reset();
  driver.runPending();  // must not touch the freed view
  SUCCEED();
}

TEST_F(CommonTest, WeakTipsStayBesideOtherOverlaysForOneAndAHalfSeconds) {
  auto busy = ProgressOverlay::showOn(window.get(), false);
  // Unlike ShowHUD, the tip appears at once, with no turn of the main loop, and leaves the busy
  // overlay alone.
  Common::showWeakTips("已复制", window.get());
  EXPECT_EQ(ProgressOverlay::overlaysOn(window.get()).size(), 2u);
  driver.advance(1.5 + ProgressOverlay::kFadeDuration + 0.01);
  auto left = ProgressOverlay::overlaysOn(window.get());
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0], busy);
}

TEST_F(CommonTest, FadingAlertLabelIsPlacedThenRemovedAfterTwoSeconds) {
  auto label = Common::initAlterView("请输入手机号", window.get(), 100);
  // The screen is 375 wide and the label keeps 20 on either side, which leaves 335.
  const double width = 375 - 40;
  EXPECT_EQ(label->frame(), Rect(20, 100, width, Common::getLabelHeightWith("请输入手机号", width, 14) + 2));
  EXPECT_DOUBLE_EQ(label->cornerRadius, label->frame().height() / 2);
  EXPECT_EQ(label->superview(), window.get());
  driver.advance(1.9);
  EXPECT_EQ(label->superview(), window.get());
  // The total is now 2.1 seconds, just past the label's two.
  driver.advance(0.2);
  EXPECT_EQ(label->superview(), nullptr);
}

// Widths and heights are measured with different fonts, so each expected value has to be built
// with the one its helper uses. The height helper also adds 1 to the measured height.
TEST_F(CommonTest, MeasuringUsesTheSystemFontForWidthsAndVTFontForHeights) {
  const auto& m = kit::ui::TextMeasurer::current();
  EXPECT_DOUBLE_EQ(Common::getLabelWidthWith("保存", 15), m.widthOfText("保存", kit::ui::Font::systemFontOfSize(15)));
  EXPECT_DOUBLE_EQ(Common::getLabelHeightWith("一二三四五六", 40, 10),
                   m.heightOfText("一二三四五六", VTFont::systemFontOfSize(10), 40) + 1);
  kit::ui::Label label(Rect(0, 0, 40, 12));
  label.font = VTFont::systemFontOfSize(10);
  label.setText("一二三四五六");  // 60 pt of text at 40 pt: two lines
  EXPECT_DOUBLE_EQ(Common::numberOfLabel(label), 2.0);
  EXPECT_EQ(Common::getSectionView(10)->frame(), Rect(0, 0, 375, 10));
  EXPECT_EQ(Common::getSectionView(10)->backgroundColor, kit::ui::Color::hex(0xF3F3F3));
}

// The ratio is width over height. For 2.0 the full width of 400 gives a height of 200, centred by
// (300 - 200) / 2 = 50 from the top. For 1.0 the full height of 300 gives a width of 300, centred
// by 50 from the left.
TEST_F(CommonTest, CentredCropKeepsTheRatio) {
  struct Case {
    kit::ui::Size size;
    double ratio;
    Rect expected;
  } cases[] = {
      {{400, 300}, 2.0, Rect(0, 50, 400, 200)},   // wider target: full width
      {{400, 300}, 1.0, Rect(50, 0, 300, 300)},   // narrower target: full height
      {{300, 300}, 1.0, Rect(0, 0, 300, 300)},
  };
  for (const auto& c : cases) EXPECT_EQ(Common::cutRect(c.size, c.ratio), c.expected) << c.ratio;
  auto cut = Common::cutImage(kit::ui::Image::withSize({400, 300}, "p"), 2.0);
  EXPECT_EQ(cut->size(), (kit::ui::Size{400, 200}));
}

TEST_F(CommonTest, UprightRedrawMapsTheStoredBitmapOntoThePicture) {
  using O = kit::ui::ImageOrientation;
  // The sides differ on purpose: with a square, a missing swap of width and height in the quarter
  // turns would go unnoticed.
  const kit::ui::Size size{40, 30};
  for (O o : {O::Up, O::Down, O::Left, O::Right, O::UpMirrored, O::DownMirrored, O::LeftMirrored, O::RightMirrored}) {
    auto t = Common::uprightTransform(o, size);
    auto r = Common::uprightDrawRect(o, size);
    // Whatever the orientation, the rectangle drawn must land exactly on the picture's own area
    // once transformed, with no offset or overhang.
    auto drawn = t.applyToRect(r);
    EXPECT_EQ(toString(drawn), toString(Rect(0, 0, 40, 30))) << static_cast<int>(o);
  }
  auto upright = kit::ui::Image::withSize(size, "p");
  // An upright picture comes back as the same object, without a redraw; a turned one gives a new
  // picture of the same size.
  EXPECT_EQ(Common::fixOrientation(upright), upright);
  auto turned = kit::ui::Image::withSize(size, "p");
  turned->orientation = O::Right;
  auto fixed = Common::fixOrientation(turned);
  EXPECT_NE(fixed, turned);
  EXPECT_EQ(fixed->orientation, O::Up);
  EXPECT_EQ(fixed->size(), size);
  EXPECT_EQ(Common::scaleImage(upright, 0.5)->size(), (kit::ui::Size{20, 15}));
}

TEST_F(CommonTest, PagePathReportCarriesTheStoredUserOffTheMainThread) {
  using reporter::TRReporter;
  // A move needs a page to start from. This call only sets that page, which is why a single move
  // is pending at the end.
  TRReporter::recordPagepathWithuid("1001", "首页");  // the page shown before
  VTTools::setSingletonObject(kit::Value("1001"), keys::VTUID);

  Common::recordPagepathWithTitle("课程");
  // The report is made on the global queue; wait for it, with a time-out.
  auto moves = [] {
    // A missing key is treated as an empty list, so the loop below can poll before the report has
    // arrived.
    auto pending = TRReporter::sharedInstance()->pendingEvents();
    auto it = pending.find(TRReporter::kPagepath);
    return it == pending.end() ? std::vector<kit::Value>{} : it->second;
  };
  // A steady real clock bounds the wait; if the report never comes, the size check fails instead
  // of the test hanging.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (moves().empty() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  auto seen = moves();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0]["vcA"].textOr(""), "首页");
  EXPECT_EQ(seen[0]["vcB"].textOr(""), "课程");
  EXPECT_EQ(seen[0]["uid"].textOr(""), "1001");
}

// Six characters make 60 pt on one line. A zero box sets no limit. At 40 pt wide the text needs
// two lines of 12, and a height of 13 has room for only one of them. In the large box the result
// is the size of the text, not of the box.
TEST_F(CommonTest, StringSizeOnOneLineOrInsideABox) {
  const auto font = VTFont::systemFontOfSize(10);  // 10 pt per Chinese character, 12 pt lines
  struct Case {
    kit::ui::Size box;
    kit::ui::Size expected;
  } cases[] = {
      {{0, 0}, {60, 12}},      // one line
      {{40, 100}, {40, 24}},   // wrapped into two lines
      {{40, 13}, {40, 12}},    // only the line that fits the height
      {{100, 100}, {60, 12}},  // room to spare
  };
  for (const auto& c : cases)
    EXPECT_EQ(textSizeWithFont("一二三四五六", font, c.box, kit::ui::LineBreakMode::TruncatingTail), c.expected)
        << c.box;
}

}  // namespace
}  // namespace app
