// Labels, buttons, image views and the text measurer they share.
#include <cmath>
#include <memory>

#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/tests/UiTestSupport.h"

namespace kit::ui::testing {
namespace {

using Controls = UiTest;

// Checks text measuring, labels, buttons and image views by reading back sizes, frames and event
// counts that can be worked out by hand. The numbers rest on the measurer that
// TextMeasurer::current() returns: labels wrap and shrink with it, and buttons place their titles
// with it, so a test that installs another one affects later measuring until it is taken out.
// Touches go in through the driver or the window, and image loads stay open until the test
// completes or fails them through loader(). Results are read after that step, since layout and
// loading do not finish by themselves.
TEST_F(Controls, FixedMeasurerGivesNarrowAndWideCharacterWidths) {
  const auto& m = TextMeasurer::current();
  Font f = Font::systemFontOfSize(10);
  // A narrow character is half the font size wide and a wide one the full size: 4 * 5 = 20, 2 * 10
  // = 20, and 5 + 10 = 15 for the mixed text. A line is 1.2 times the font size high, so 12 here.
  // The expected sizes in the label tests follow from these ratios.
  EXPECT_DOUBLE_EQ(m.widthOfText("abcd", f), 20);
  EXPECT_DOUBLE_EQ(m.widthOfText("刷新", f), 20);
  EXPECT_DOUBLE_EQ(m.widthOfText("a中", f), 15);
  EXPECT_DOUBLE_EQ(m.lineHeight(f), 12);
}

TEST_F(Controls, WrappingByWordsAndByCharacters) {
  const auto& m = TextMeasurer::current();
  Font f = Font::systemFontOfSize(10);  // 5 pt per narrow character
  // A width of 30 holds six narrow characters, and the space at a break belongs to neither line. A
  // word wider than the line is cut even when wrapping by words: ten letters at 25 become five and
  // five. At 40 four wide characters fit, but "。" may not start a line, so word wrapping takes "窗"
  // down with it while character wrapping leaves "。" alone. "「" may not end a line, which is why
  // "去" stands by itself.
  struct Case {
    const char* text;
    double width;
    LineBreakMode mode;
    std::vector<std::string> lines;
  } cases[] = {
      {"hello world", 30, LineBreakMode::WordWrapping, {"hello", "world"}},
      {"hello world", 30, LineBreakMode::CharWrapping, {"hello", "world"}},
      {"hello world", 40, LineBreakMode::CharWrapping, {"hello wo", "rld"}},
      {"abcdefghij", 25, LineBreakMode::WordWrapping, {"abcde", "fghij"}},
      {"中文字符测试", 30, LineBreakMode::WordWrapping, {"中文字", "符测试"}},
      {"one\ntwo", 100, LineBreakMode::WordWrapping, {"one", "two"}},
      {"a b", 15, LineBreakMode::WordWrapping, {"a b"}},
      // Punctuation the phone keeps off a line's start, and off its end.
      {"关好门窗。", 40, LineBreakMode::WordWrapping, {"关好门", "窗。"}},
      {"到店，离开", 20, LineBreakMode::WordWrapping, {"到", "店，", "离开"}},
      {"去「店」", 30, LineBreakMode::WordWrapping, {"去", "「店」"}},
      {"关好门窗。", 40, LineBreakMode::CharWrapping, {"关好门窗", "。"}},
  };
  for (auto& c : cases) EXPECT_EQ(m.wrapText(c.text, f, c.width, c.mode), c.lines) << c.text << " at " << c.width;
  EXPECT_EQ(m.lineCount("hello world", f, 30), 2);
  // The height is the line count times the line height, 2 * 12, and does not depend on how full
  // the lines are.
  EXPECT_DOUBLE_EQ(m.heightOfText("hello world", f, 30), 24);
}

TEST_F(Controls, LabelSizesToItsTextAndLines) {
  auto label = make<Label>(Rect(0, 0, 30, 100));
  label->font = Font::systemFontOfSize(10);
  label->setText("hello world");
  // A zero width sets no limit, so all eleven characters count: 11 * 5 = 55.
  EXPECT_EQ(label->sizeThatFits({0, 0}), (Size{55, 12})) << "one line by default";
  // Zero lifts the limit on lines, which lets the next call wrap. The width that comes back is
  // that of the widest line, 25 for "hello", not the 30 offered.
  label->numberOfLines = 0;
  EXPECT_EQ(label->sizeThatFits({30, 0}), (Size{25, 24}));
  EXPECT_EQ(label->displayedLines(), (std::vector<std::string>{"hello", "world"}));
  label->numberOfLines = 1;
  // With one line the present width of 30 does not hold the label back: it grows to 55 and its
  // origin stays.
  label->sizeToFit();
  EXPECT_EQ(label->frame(), Rect(0, 0, 55, 12));
}

// An attributed text wraps, measures and spaces its lines in its own fonts,
// not in the label's: "大" in 20 pt, the rest in 10 pt, the label's 30 pt unused.
TEST_F(Controls, AttributedLabelIsLaidOutInItsOwnFonts) {
  auto label = make<Label>(Rect(0, 0, 40, 100));
  label->font = Font::systemFontOfSize(30);
  label->numberOfLines = 0;
  AttributedString s("小字大字\n小字");
  // The second range overrides the first where they overlap, so the order of the two calls
  // matters. Swapped, the 10 pt range would cover the large character again.
  s.addFont({0, s.length()}, Font::systemFontOfSize(10)).addFont({2, 1}, Font::systemFontOfSize(20));
  label->setAttributedText(s);
  std::vector<std::pair<std::string, size_t>> lines;
  for (const auto& line : label->shownLines()) lines.emplace_back(line.text, line.start16);
  // 10 + 10 + 20 fills the width of 40 exactly, so the next character wraps at index 3. The
  // newline at index 4 is in no line's text but still counts, so the third line starts at 5.
  EXPECT_EQ(lines, (std::vector<std::pair<std::string, size_t>>{{"小字大", 0}, {"字", 3}, {"小字", 5}}));
  EXPECT_DOUBLE_EQ(label->lineHeight(), 24) << "the largest font's line";
  // Three lines of 24 are 72 high and sit centred in the 100 pt frame: (100 - 72) / 2 = 14.
  EXPECT_EQ(label->textRect(), Rect(0, 14, 40, 72));
  EXPECT_EQ(label->sizeThatFits({40, 0}), (Size{40, 72}));
  // Two lines' height: the third is not shown.
  label->setFrame(Rect(0, 0, 40, 50));
  // 50 / 24 leaves room for two whole lines. The unlimited line count does not override the
  // frame's height.
  EXPECT_EQ(label->displayedLines(), (std::vector<std::string>{"小字大", "字"}));
}

TEST_F(Controls, LabelShrinksToFitDownToItsMinimumScale) {
  auto label = make<Label>(Rect(0, 0, 50, 20));
  label->font = Font::systemFontOfSize(20);  // 10 pt per character
  label->setText("abcdefghij");              // 100 pt at full size
  EXPECT_DOUBLE_EQ(label->displayFontSize(), 20) << "no shrinking unless asked";
  label->adjustsFontSizeToFitWidth = true;
  // The text needs 100 pt and has 50, so the size is halved from 20 to 10.
  EXPECT_DOUBLE_EQ(label->displayFontSize(), 10);
  // The floor is 0.75 * 20 = 15, above the 10 that would fit. The floor wins, and the text is then
  // 75 pt wide in a 50 pt label.
  label->minimumScaleFactor = 0.75;
  EXPECT_DOUBLE_EQ(label->displayFontSize(), 15);
}

// A face drawn at whole sizes only: a size between two is drawn (and so
// measured) at the nearer one, as font engines do with pixel sizes.
class WholeSizeMeasurer : public FixedTextMeasurer {
 public:
  double advanceOf(char32_t c, const Font& font) const override {
    // Rounding before the base class measures makes widths jump in steps, so half the size no
    // longer means half the width. That breaks a shrink that only multiplies by the ratio of
    // widths.
    return FixedTextMeasurer::advanceOf(c, font.withSize(std::round(font.size)));
  }
};

TEST_F(Controls, ShrunkLabelFitsAMeasurerThatIsNotProportional) {
  // Installed before any label is made, so the widths a label uses to shrink and the widths this
  // test checks come from the same measurer.
  TextMeasurer::install(std::make_shared<WholeSizeMeasurer>());
  struct Case {
    const char* text;
    double width;
    double fontSize;
    double minimumScaleFactor;
  } cases[] = {
      {"00:00:00", 25.4167, 17, 0},  // proportional 6.35 is drawn at 6: fits
      {"00:00:00", 27.5, 17, 0},     // proportional 6.875 is drawn at 7: 28 wide
      {"23:59:59", 61, 17, 0},
      {"2026-12-14 00:00", 60.5, 17, 0},
      {"播放失败", 41, 17, 0},
      {"abcdefghij", 33, 20, 0.25},
  };
  for (const auto& c : cases) {
    auto label = make<Label>(Rect(0, 0, c.width, 15));
    label->font = Font::systemFontOfSize(c.fontSize);
    label->adjustsFontSizeToFitWidth = true;
    label->minimumScaleFactor = c.minimumScaleFactor;
    label->setText(c.text);
    const auto& m = TextMeasurer::current();
    const double size = label->displayFontSize();
    // The size a plain ratio would give. For the first case it is 17 * 25.4167 / 68, about 6.35,
    // where 68 is eight characters at 8.5.
    const double proportional = c.fontSize * c.width / m.widthOfText(c.text, label->font);
    // Measures the text again at the size the label chose, because a size close to the ratio may
    // still be drawn too wide: 6.875 is drawn at 7, giving 8 * 3.5 = 28 in 27.5.
    EXPECT_LE(m.widthOfText(c.text, label->font.withSize(size)), c.width) << c.text << " in " << c.width;
    // Rounding moves a size by half a point at most, so a fitting size lies less than one point
    // below the ratio. In the second case anything under 6.5 is drawn at 6 and fits, and the bound
    // is 5.875. Without this check a label that shrank to almost nothing would pass.
    EXPECT_GT(size, proportional - 1) << c.text << " in " << c.width << ": shrunk further than needed";
  }
  // Where the smallest size allowed does not fit, it is the size shown.
  auto label = make<Label>(Rect(0, 0, 20, 15));
  label->font = Font::systemFontOfSize(20);
  label->adjustsFontSizeToFitWidth = true;
  label->minimumScaleFactor = 0.5;
  label->setText("abcdefghij");
  // The ratio gives 20 * 20 / 100 = 4, below the floor of 0.5 * 20 = 10, so 10 is shown although
  // the text is then 50 wide in 20.
  EXPECT_DOUBLE_EQ(label->displayFontSize(), 10);
  // Takes the whole-size measurer out again so that it does not stay behind for later measuring.
  // The checks above are EXPECTs, which carry on after a failure; a failing ASSERT would return
  // before this line.
  TextMeasurer::install(nullptr);
}

TEST_F(Controls, AttributedRangesCountUtf16Units) {
  // "😀" is two UTF-16 units, so "价" starts at index 2.
  AttributedString s("😀价格");
  // Ranges are a start and a length. The colour covers index 2 alone, the font indexes 2 and 3.
  s.addColor({2, 1}, Color::hex(0x1EB482)).addFont({2, 2}, Font::systemFontOfSize(20));
  // Three characters, but 2 + 1 + 1 units.
  EXPECT_EQ(s.length(), 4u);
  EXPECT_EQ(s.colorAt(2, Color::blackColor()), Color::hex(0x1EB482));
  // Index 3 is just past the coloured range, so the fallback given by the caller comes back.
  EXPECT_EQ(s.colorAt(3, Color::blackColor()), Color::blackColor());
  // Index 1 is the second half of the emoji. No font range covers it, so it also gets the
  // fallback.
  EXPECT_EQ(s.fontAt(1, Font::systemFontOfSize(10)).size, 10);
  auto label = make<Label>();
  label->font = Font::systemFontOfSize(10);
  label->setAttributedText(s);
  EXPECT_EQ(label->text(), "😀价格");
  // The emoji has no font of its own and takes the label's 10 pt. The height follows the largest
  // font, 1.2 * 20 = 24.
  EXPECT_EQ(label->sizeThatFits({0, 0}), (Size{10 + 20 + 20, 24})) << "each character in its own font";
  label->setText("plain");
  EXPECT_FALSE(label->attributedText().has_value()) << "plain text drops the ranges";

  AttributedString spaced("aaaa bbbb cccc");
  spaced.lineSpacing = 5;
  label->numberOfLines = 0;
  label->setAttributedText(spaced);
  // A width of 25 holds five characters, so each four-letter word gets its own line and the widest
  // is 20. Three lines have two gaps between them, and no spacing follows the last: 36 + 10 = 46.
  EXPECT_EQ(label->sizeThatFits({25, 0}), (Size{20, 3 * 12 + 2 * 5})) << "spacing between three lines";
}

TEST_F(Controls, ButtonPicksEachValueByStateWithFallbackToNormal) {
  auto b = make<Button>(Rect(0, 0, 70, 44));
  b->setTitle("关注");
  b->setTitle("已关注", ControlState::Selected);
  b->setTitleColor(Color::hex(0x333333));
  b->setTitleColor(Color::hex(0x1EB482), ControlState::Selected);
  b->setImage(Image::imageNamed("home"));
  b->setImage(Image::imageNamed("home_green"), ControlState::Selected);
  EXPECT_EQ(b->currentTitle(), "关注");
  b->setSelected(true);
  EXPECT_EQ(b->currentTitle(), "已关注");
  // The title label is updated by the change of state itself; no layout call comes between.
  EXPECT_EQ(b->titleLabel()->text(), "已关注");
  EXPECT_EQ(b->currentTitleColor(), Color::hex(0x1EB482));
  EXPECT_EQ(b->currentImage()->name(), "home_green");
  b->setHighlighted(true);
  EXPECT_EQ(b->currentImage()->name(), "home_green") << "selected+highlighted falls back to selected";
  b->setSelected(false);
  EXPECT_EQ(b->currentImage()->name(), "home") << "highlighted falls back to normal";
  b->setEnabled(false);
  b->setHighlighted(false);
  // Selection was cleared above and highlighting just now, so only the disabled state is left. No
  // title was set for it, and the normal one is used.
  EXPECT_EQ(b->currentTitle(), "关注");
}

TEST_F(Controls, ButtonLaysOutPictureInsideItsInsets) {
  // Gives the name a size in the shared catalogue before the picture is asked for by that name, as
  // the layout below depends on the 60 by 30.
  ImageCatalog::shared().registerImage("home", {60, 30});
  auto b = make<Button>(Rect(0, 2.5, 70, 44));
  b->setImage(Image::imageNamed("home"));
  b->imageEdgeInsets = {0, 13, 0, 13};
  b->layoutIfNeeded();
  // The insets leave 70 - 26 = 44 pt of width, so the picture is cut down from 60 to 44. Its
  // height of 30 already fits in 44 and stays, so the two sides are limited separately and the
  // proportions are not kept. It is centred vertically at (44 - 30) / 2 = 7.
  EXPECT_EQ(b->imageView()->frame(), Rect(13, 7, 44, 30)) << "the picture shrinks into the inset area";
  b->setTitle("ab");
  b->titleLabel()->font = Font::systemFontOfSize(10);
  b->imageEdgeInsets = {};
  b->setImage(Image::withSize({10, 10}));
  b->layoutIfNeeded();
  // Picture and title are centred as one group: 10 + 10 wide in 70 starts at 25, and the title
  // follows at 35. Each is centred vertically by its own height, giving 17 for the picture and 16
  // for the 12 pt title.
  EXPECT_EQ(b->imageView()->frame(), Rect(25, 17, 10, 10));
  EXPECT_EQ(b->titleLabel()->frame(), Rect(35, 16, 10, 12));
}

class Screenish : public Responder {
 public:
  int taps = 0;
  Button* sender = nullptr;
  void buttonClick(Button* b) {
    ++taps;
    sender = b;
  }
};

TEST_F(Controls, TargetActionsFollowEventsAndSkipDestroyedTargets) {
  auto b = make<Button>(Rect(0, 0, 100, 40));
  window->addSubview(b);
  auto screen = std::make_shared<Screenish>();
  // The button is handed a raw pointer, and the shared pointer in this test stays the target's
  // only owner. That is what lets the reset further down destroy it.
  b->addTarget(screen.get(), &Screenish::buttonClick, ControlEvent::TouchUpInside);
  int downs = 0;
  b->addAction([&](Control&) { ++downs; }, ControlEvent::TouchDown);
  EXPECT_TRUE(driver.tap(b.get()));
  EXPECT_EQ(screen->taps, 1);
  EXPECT_EQ(screen->sender, b.get());
  EXPECT_EQ(downs, 1);

  b->setEnabled(false);
  EXPECT_FALSE(driver.tap(b.get())) << "a disabled button is not hit";
  EXPECT_EQ(screen->taps, 1);
  b->setEnabled(true);

  screen.reset();  // the button must not keep its target alive, nor call it
  EXPECT_TRUE(driver.tap(b.get()));
  // One press from the first tap and one from this one. The tap on the disabled button added none,
  // so touch-down is blocked along with touch-up.
  EXPECT_EQ(downs, 2);
  // A null target matches every target of that event, the lambda included. It is the way to remove
  // an action that has no target object to name.
  b->removeTarget(nullptr, ControlEvent::TouchDown);
  EXPECT_EQ(b->actionCount(ControlEvent::TouchDown), 0u);
}

TEST_F(Controls, DragOutsideEndsAsTouchUpOutside) {
  auto b = make<Button>(Rect(0, 0, 100, 40));
  window->addSubview(b);
  int inside = 0, outside = 0;
  b->addAction([&](Control&) { ++inside; }, ControlEvent::TouchUpInside);
  b->addAction([&](Control&) { ++outside; }, ControlEvent::TouchUpOutside);
  // The touch starts on the button and ends at y = 300, far below its 40 pt, so the button still
  // gets the end of the touch it began with but reports it as outside.
  window->sendTouch({50, 20}, {50, 300}, 1, 3);
  EXPECT_EQ(inside, 0);
  EXPECT_EQ(outside, 1);
  EXPECT_FALSE(b->highlighted());
}

TEST_F(Controls, ImageViewShowsPlaceholderThenTheLatestLoad) {
  auto iv = make<ImageView>(Rect(0, 0, 100, 100));
  std::vector<std::string> completions;
  iv->setImageWithURL("http://a/1.png", Image::imageNamed("placeHolder"), ImageLoadOptions::None,
                      [&](std::shared_ptr<Image> img, const std::string& url) {
                        completions.push_back(url + (img ? " ok" : " failed"));
                      });
  EXPECT_EQ(iv->image->name(), "placeHolder");
  // This replaces the first request as far as the picture shown is concerned. It does not cancel
  // the first load, whose completion is still called with its image.
  iv->setImageWithURL("http://a/2.png", Image::imageNamed("placeHolder"));
  loader().complete("http://a/1.png", {40, 40});
  EXPECT_EQ(iv->image->name(), "placeHolder") << "an older load does not replace a newer request";
  loader().complete("http://a/2.png", {80, 60});
  EXPECT_EQ(iv->image->size(), (Size{80, 60}));
  // The second request was given no completion, so the older load's entry is the only one.
  EXPECT_EQ(completions, (std::vector<std::string>{"http://a/1.png ok"}));
}

TEST_F(Controls, FailedAddressFailsAtOnceUnlessRetryIsAsked) {
  auto iv = make<ImageView>(Rect(0, 0, 10, 10));
  int failures = 0;
  // A null image is how a failed load shows itself to the completion.
  auto count = [&](std::shared_ptr<Image> img, const std::string&) { failures += img ? 0 : 1; };
  iv->setImageWithURL("http://bad", nullptr, ImageLoadOptions::None, count);
  loader().fail("http://bad");
  EXPECT_EQ(failures, 1);
  iv->setImageWithURL("http://bad", nullptr, ImageLoadOptions::None, count);
  // The second request fails without any call to loader().fail(): running the pending work is
  // enough.
  driver.runPending();
  EXPECT_EQ(failures, 2) << "remembered failure";
  // Nothing waits in the loader, so the remembered address was not asked for again.
  EXPECT_TRUE(loader().pending().empty());
  iv->setImageWithURL("http://bad", nullptr, ImageLoadOptions::RetryFailed, count);
  EXPECT_EQ(loader().pending().size(), 1u) << "retry goes to the network again";
}

TEST_F(Controls, ImageViewPlacesPictureByContentMode) {
  auto iv = make<ImageView>(Rect(0, 0, 100, 50));
  iv->image = Image::withSize({20, 20});
  struct Case {
    ContentMode mode;
    Rect rect;
  } cases[] = {
      {ContentMode::ScaleToFill, Rect(0, 0, 100, 50)},
      {ContentMode::ScaleAspectFit, Rect(25, 0, 50, 50)},
      {ContentMode::ScaleAspectFill, Rect(0, -25, 100, 100)},
      {ContentMode::Center, Rect(40, 15, 20, 20)},
      {ContentMode::TopLeft, Rect(0, 0, 20, 20)},
  };
  for (auto& c : cases) {
    iv->contentMode = c.mode;
    // Read straight after the mode is set, with no layout call between, so the rectangle has to
    // follow the current mode and image.
    EXPECT_EQ(iv->imageRect(), c.rect) << static_cast<int>(c.mode);
  }
}

}  // namespace
}  // namespace kit::ui::testing
