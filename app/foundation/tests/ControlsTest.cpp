// The small shared controls: the phone-number field, tag rows, the picture
// pager, buttons with icons and notes, the check box and the keychain tool.
#include <gtest/gtest.h>

#include "app/foundation/BECheckBox.h"
#include "app/foundation/CardorPhoneNumberFormat.h"
#include "app/foundation/Common.h"
#include "app/foundation/VTAlertBtn.h"
#include "app/foundation/VTCusButton.h"
#include "app/foundation/VTCustomLabel.h"
#include "app/foundation/VTFillLabel.h"
#include "app/foundation/VTFillLabelView.h"
#include "app/foundation/VTFont.h"
#include "app/foundation/VTImageLabel.h"
#include "app/foundation/VTKeyChainTool.h"
#include "app/foundation/VTRightImageButton.h"
#include "app/foundation/WJInfiniteScrollView.h"
#include "app/foundation/tests/AppTestSupport.h"

namespace app {
namespace {

using kit::ui::Rect;

// Checks the shared controls by building each one, acting on it and reading back its frames, texts
// and child views. Layout-only tests keep the control on the stack; those that need touches,
// typing or scrolling attach it to the fixture's window and act through the driver. The
// phone-field fixture logs what the field reports through its block, and the pager fixture
// supplies one object as both data source and delegate, so a test can compare what was shown with
// what was told. The keychain test restarts the application midway to prove that its value
// outlives the process state.
class ControlsTest : public testing::AppTest {};

// Phone-number field -----------------------------------------------------------------

class PhoneFieldTest : public ControlsTest {
 protected:
  // The field joins the window so that the driver can type into it, and every string handed to the
  // block is logged in heard, which lets a test also prove that nothing was reported.
  PhoneFieldTest() {
    field = std::make_shared<CardorPhoneNumberFormat>(Rect(10, 100, 300, 40));
    field->block = [this](const std::string& s) { heard.push_back(s); };
    window->addSubview(field);
  }
  size_t cursor() const { return field->selectedRange().location; }

  std::shared_ptr<CardorPhoneNumberFormat> field;
  std::vector<std::string> heard;
};

TEST_F(PhoneFieldTest, TypingGroupsDigitsThreeFourFourAndDropsLetters) {
  ASSERT_TRUE(driver.type(field.get(), "138a1234"));
  // Seven digits survive the dropped letter and one blank is added, so the text is 8 characters
  // long and the cursor ends at 8. Four more digits bring the second blank: 11 + 2 = 13.
  EXPECT_EQ(field->text(), "138 1234");
  EXPECT_EQ(cursor(), 8u);
  // back() on an empty vector is undefined, so the test stops here if the block was never called.
  ASSERT_FALSE(heard.empty());
  EXPECT_EQ(heard.back(), "138 1234");
  driver.type(field.get(), "5678");
  EXPECT_EQ(field->text(), "138 1234 5678");
  EXPECT_EQ(cursor(), 13u);
}

TEST_F(PhoneFieldTest, ATwelfthDigitIsUndone) {
  driver.type(field.get(), "13812345678");
  ASSERT_EQ(field->text(), "138 1234 5678");
  // Position 5 lies between the 1 and the 2 of the middle group. The inserted 9 would make twelve
  // digits, so text and selection both return to what they were and the block stays silent.
  field->setSelectedRange({5, 0});
  const size_t heardBefore = heard.size();
  field->insertText("9");  // a paste into the middle
  EXPECT_EQ(field->text(), "138 1234 5678");
  EXPECT_EQ(field->selectedRange(), (kit::ui::TextRange{5, 0}));
  EXPECT_EQ(heard.size(), heardBefore);
}

TEST_F(PhoneFieldTest, DeletingABlankKeepsTheCursorAmongTheSameDigits) {
  driver.type(field.get(), "13812345678");
  // Removing the blank leaves "1381234 5678" with the cursor at 3. Regrouping inserts the blank
  // again at index 3, behind the cursor, which therefore still has 138 on its left.
  field->setSelectedRange({4, 0});  // just after the first blank
  field->deleteBackward();          // removes the blank, which comes straight back
  EXPECT_EQ(field->text(), "138 1234 5678");
  EXPECT_EQ(cursor(), 3u);
}

TEST_F(PhoneFieldTest, CursorArithmeticOfTheTwoSteps) {
  // Both steps take the cursor by pointer and rewrite it to match the new text. Here the five
  // characters before it are "1-3 8", of which three are digits, so it becomes 3; the x stands
  // after it and does not count.
  size_t cursor = 5;
  auto digits = CardorPhoneNumberFormat::removeNonDigits(u"1-3 8x12", &cursor);
  EXPECT_EQ(digits, u"13812");
  EXPECT_EQ(cursor, 3u);  // "-" and " " stood before it
  // The cursor stands after 1381. One blank goes in before that point, after the first three
  // digits, so 4 becomes 5; the blank after the seventh digit lies behind it and moves nothing.
  cursor = 4;
  EXPECT_EQ(CardorPhoneNumberFormat::insertSpacesEveryFourDigitsIntoString(u"13812345678", &cursor),
            u"138 1234 5678");
  EXPECT_EQ(cursor, 5u);
}

// Tag labels ---------------------------------------------------------------------------------

TEST_F(ControlsTest, FillLabelSizesItselfToItsText) {
  // The 1 by 1 size is a throwaway: setText keeps the origin (7, 9) and replaces the size with the
  // text's width at 10 pt plus 16, and a height of 16.
  VTFillLabel label(Rect(7, 9, 1, 1));
  label.setText("金牌讲师");
  EXPECT_EQ(label.frame(), Rect(7, 9, Common::getLabelWidthWith("金牌讲师", 10) + 16, 16));
  EXPECT_EQ(label.font, VTFont::systemFontOfSize(10));
  EXPECT_EQ(label.backgroundColor, kit::ui::Color::hex(0x1EB482));
  label.setRadius(3);
  EXPECT_DOUBLE_EQ(label.cornerRadius, 3);
}

TEST_F(ControlsTest, FillLabelViewRowsTags) {
  VTFillLabelView row(Rect(0, 10, 200, 100));
  row.bindTags({"ab", "cd"});  // 10 + 16 = 26 pt each
  ASSERT_EQ(row.subviews().size(), 2u);
  EXPECT_EQ(row.subviews()[0]->frame(), Rect(0, 0, 26, 16));
  // The second tag starts at 32, which is the first one's width of 26 plus a gap of 6. Once all
  // tags are placed, the view's own height shrinks from 100 to 42.
  EXPECT_EQ(row.subviews()[1]->frame(), Rect(32, 0, 26, 16));
  EXPECT_EQ(row.frame(), Rect(0, 10, 200, 42));
}

TEST_F(ControlsTest, FillLabelViewPutsWideTagsOnTheirOwnLinesAndDropsWhatFallsBelow) {
  VTFillLabelView row(Rect(0, 0, 60, 50));
  row.bindTags({"一二三四五", "一二三四五", "一二三四五"});  // 66 pt each, wider than the view
  ASSERT_EQ(row.subviews().size(), 2u);
  EXPECT_EQ(row.subviews()[0]->frame(), Rect(0, 22, 66, 16));
  EXPECT_EQ(row.subviews()[1]->frame(), Rect(0, 44, 66, 16));
  EXPECT_EQ(row.frame().height(), 50);  // stopped early: keeps its height
}

TEST_F(ControlsTest, LabelsInTheApplicationTypeface) {
  VTCustomLabel label;
  EXPECT_EQ(label.font, VTFont::systemFontOfSize(18));
  label.changeToCustomFontBySize(12);
  EXPECT_EQ(label.font, VTFont::systemFontOfSize(12));

  VTImageLabel admin;
  EXPECT_EQ(admin.viewImage->frame(), Rect(0, 0, 15, 15));
  EXPECT_EQ(admin.viewImage->image->name(), "icon_administrators_list");
  // The text starts 5 pt after the 15 pt picture and gets 10 pt more than its measured width.
  EXPECT_EQ(admin.viewLabel->frame(), Rect(20, 0, Common::getLabelWidthWith("(管理员)", 10) + 10, 15));
  EXPECT_EQ(admin.viewLabel->text(), "(管理员)");
}

// Buttons ---------------------------------------------------------------------------------------

TEST_F(ControlsTest, AlertButtonWithAndWithoutANote) {
  VTAlertBtn plain(Rect(0, 0, 300, 60));
  plain.setBtnWith("微信好友", "");
  ASSERT_TRUE(plain.titleLab);
  // Without a note no second label is made, and the title takes the whole button instead of its
  // upper 40 pt.
  EXPECT_FALSE(plain.alertLab);
  EXPECT_EQ(plain.titleLab->frame(), Rect(0, 0, 300, 60));
  EXPECT_EQ(plain.titleLab->textAlignment, kit::ui::TextAlignment::Center);
  EXPECT_EQ(plain.subviews().back(), plain.titleLab);

  VTAlertBtn noted(Rect(0, 0, 300, 60));
  noted.setBtnWith("余额支付", "余额不足");
  EXPECT_EQ(noted.titleLab->frame(), Rect(0, 0, 300, 40));
  ASSERT_TRUE(noted.alertLab);
  EXPECT_EQ(noted.alertLab->frame(), Rect(0, 35, 300, 20));
  EXPECT_EQ(noted.alertLab->textColor, kit::ui::Color::hex(0x7B7B7B));
  // The same button is set twice on purpose: the second call has to take the earlier note out of
  // the view tree, not just skip making a new one.
  noted.setBtnWith("余额支付", "");  // set again without a note: the note goes
  EXPECT_FALSE(driver.findByText("余额不足", &noted));
}

TEST_F(ControlsTest, RightImageButtonPutsThePictureRightOfTheTitle) {
  auto more = std::make_shared<VTRightImageButton>(Rect(0, 0, 80, 30));
  more->setTitle("更多");
  more->setImage(kit::ui::Image::withSize({6, 10}, "arrow_more"));
  // The title and picture are positioned during layout, so their frames mean nothing before this
  // call.
  more->layoutIfNeeded();
  EXPECT_EQ(more->titleLabel()->center(), (kit::ui::Point{30, 15}));
  EXPECT_DOUBLE_EQ(more->imageView()->frame().x(), more->titleLabel()->frame().maxX() + 3);
  EXPECT_EQ(more->imageView()->frame().size, (kit::ui::Size{6, 10}));
  // The button refuses the highlighted state: setting it leaves highlighted() false.
  more->setHighlighted(true);
  EXPECT_FALSE(more->highlighted());
}

TEST_F(ControlsTest, IconButtonShowsItsIconAndWhiteTitle) {
  VTCusButton button(Rect(0, 0, 60, 20));
  EXPECT_EQ(button.buttomImage->frame(), Rect(5, 4, 12, 12));
  EXPECT_EQ(button.buttomLable->frame(), Rect(20, 0, 30, 20));
  button.setButtomImage("icon_time", "2小时");
  EXPECT_EQ(button.buttomImage->image->name(), "icon_time");
  EXPECT_EQ(button.buttomLable->text(), "2小时");
  EXPECT_EQ(button.buttomLable->textColor, kit::ui::Color::whiteColor());
  // This overload takes explicit frames for the picture and the label, in place of those the
  // constructor gave.
  button.setButtomImage("icon_seat", Rect(0, 0, 10, 10), "20人", Rect(12, 0, 40, 20));
  EXPECT_EQ(button.buttomLable->frame(), Rect(12, 0, 40, 20));
  EXPECT_EQ(button.buttomLable->font, VTFont::systemFontOfSize(12));
  size_t labels = 0;  // the new label replaced the old one
  // The button's built-in title label is a Label too and is left out of the count. A second call
  // that only added its label would give 2 here.
  for (auto& v : button.subviews())
    if (std::dynamic_pointer_cast<kit::ui::Label>(v) && v != button.titleLabel()) ++labels;
  EXPECT_EQ(labels, 1u);
}

class CheckTarget : public kit::ui::Responder {
 public:
  // The state is read while the action runs, so the list shows whether the box had already flipped
  // by then: true after the first tap, false after the second.
  void changed(BECheckBox* box) { states.push_back(box->isChecked()); }
  std::vector<bool> states;
};

TEST_F(ControlsTest, CheckBoxFlipsThenRunsItsAction) {
  auto box = std::make_shared<BECheckBox>(Rect(10, 10, 100, 30));
  window->addSubview(box);
  auto target = std::make_shared<CheckTarget>();
  box->setTarget(target, &CheckTarget::changed);
  EXPECT_EQ(box->currentImage()->name(), "login_body_check_n");
  ASSERT_TRUE(driver.tap(box));
  ASSERT_TRUE(driver.tap(box));
  EXPECT_EQ(target->states, (std::vector<bool>{true, false}));
  // Setting the state from code changes the picture just as a tap does.
  box->setIsChecked(true);
  EXPECT_EQ(box->currentImage()->name(), "login_body_check_h");
}

// Picture pager ---------------------------------------------------------------------------------

class Pages : public kit::ui::Responder, public WJInfiniteScrollViewDataSource, public WJInfiniteScrollViewDelegate {
 public:
  explicit Pages(long n) : n(n) {}
  long numberOfImagesInScrollView(WJInfiniteScrollView*) override { return n; }
  std::string imageUrlInInfiniteScrollView(WJInfiniteScrollView*, long index) override {
    // The address carries the page index, so a test can tell from an image view's URL which page
    // it was given.
    return "http://127.0.0.1/pic" + std::to_string(index) + ".jpg";
  }
  void didScrollToIndex(WJInfiniteScrollView*, long index) override { told.push_back(index); }
  long n;
  std::vector<long> told;
};

class PagerTest : public ControlsTest {
 protected:
  // The pager gets bare pointers to pages, so the fixture holds the object for as long as the
  // pager may ask it. Both are set before the pager joins the window and is laid out, so the first
  // layout already finds its data.
  std::shared_ptr<WJInfiniteScrollView> makePager(long n) {
    pages = std::make_shared<Pages>(n);
    auto pager = std::make_shared<WJInfiniteScrollView>(Rect(0, 0, 375, 200));
    pager->dataSource = pages.get();
    pager->delegate = pages.get();
    window->addSubview(pager);
    window->layoutIfNeeded();
    return pager;
  }
  // A finger's swipe: past the middle of the next page and let go moving on.
  void swipeLeft(WJInfiniteScrollView& pager) {
    // At rest the scroll view stands on its middle page, at offset 375. Dragging to 675 covers 300
    // of the 375 pt to the next page; finishing the animations lets the pager settle before
    // anything is read.
    pager.scrollView()->dragTo({375 + 300, 0}, {1, 0});
    driver.finishAnimations();
  }
  void swipeRight(WJInfiniteScrollView& pager) {
    pager.scrollView()->dragTo({375 - 300, 0}, {-1, 0});
    driver.finishAnimations();
  }
  // Lists the page index that each image view carries as its tag, in the order left, middle,
  // right; the middle one is the page on show.
  std::vector<int> shownPages(const WJInfiniteScrollView& pager) {
    std::vector<int> tags;
    for (auto& iv : pager.imageViews()) tags.push_back(iv->tag);
    return tags;
  }
  std::shared_ptr<Pages> pages;
};

TEST_F(PagerTest, ThreePagesShowTheLastAndTheNextAroundTheFirst) {
  auto pager = makePager(3);
  // The page left of page 0 wraps to the last one, 2. Offset 375 brings the middle view on screen,
  // and the content is three views wide: 3 x 375 = 1125.
  EXPECT_EQ(shownPages(*pager), (std::vector<int>{2, 0, 1}));
  EXPECT_EQ(pager->imageViews()[0]->imageURL(), "http://127.0.0.1/pic2.jpg");
  EXPECT_EQ(pager->scrollView()->contentOffset().x, 375);
  EXPECT_EQ(pager->scrollView()->contentSize(), (kit::ui::Size{1125, 0}));
  EXPECT_EQ(pager->pageControl()->frame(), Rect(0, 180, 375, 20));
  EXPECT_EQ(pager->pageControl()->numberOfPages(), 3);
  EXPECT_TRUE(pager->scrollView()->scrollEnabled);
}

TEST_F(PagerTest, SwipingLeftFromTheLastPageWrapsToTheFirst) {
  auto pager = makePager(3);
  swipeLeft(*pager);
  swipeLeft(*pager);
  ASSERT_EQ(pager->pageControl()->currentPage(), 2) << tree();
  EXPECT_EQ(shownPages(*pager), (std::vector<int>{1, 2, 0}));

  // From page 2 the next one wraps to 0. The views are dealt out anew and the offset returns to
  // 375, so there is again a page on either side, and the delegate hears each page once.
  swipeLeft(*pager);
  EXPECT_EQ(pager->pageControl()->currentPage(), 0);
  EXPECT_EQ(shownPages(*pager), (std::vector<int>{2, 0, 1}));
  EXPECT_EQ(pages->told, (std::vector<long>{1, 2, 0}));
  EXPECT_EQ(pager->scrollView()->contentOffset().x, 375);

  swipeRight(*pager);  // and back, right, to the last

  EXPECT_EQ(pager->pageControl()->currentPage(), 2);
}

TEST_F(PagerTest, ASinglePageDoesNotScrollAndHidesItsDots) {
  auto pager = makePager(1);
  EXPECT_FALSE(pager->scrollView()->scrollEnabled);
  EXPECT_FALSE(pager->pageControl()->isShown());
  // With one page both neighbours wrap to page 0 itself, so all three views carry it.
  EXPECT_EQ(shownPages(*pager), (std::vector<int>{0, 0, 0}));
}

// Keychain tool ------------------------------------------------------------------------------------

TEST_F(ControlsTest, KeychainIdentifierStaysTheSame) {
  const std::string first = VTKeyChainTool::getUUID();
  // The usual text form of a UUID: 32 hex digits and 4 hyphens.
  EXPECT_EQ(first.size(), 36u);
  EXPECT_EQ(VTKeyChainTool::getUUID(), first);
  restart();
  EXPECT_EQ(VTKeyChainTool::getUUID(), first);

  // getUUID keeps its value under the bundle identifier, so saving under that key overwrites the
  // identifier itself.
  VTKeyChainTool::save(VTKeyChainTool::bundleIdentifier(), kit::Value(""));  // an empty one is replaced
  const std::string second = VTKeyChainTool::getUUID();
  EXPECT_NE(second, first);
  EXPECT_FALSE(second.empty());
  EXPECT_FALSE(VTKeyChainTool::load("no such key").has_value());
}

}  // namespace
}  // namespace app
