// The home store page: classrooms folded to two, order buttons, distances,
// recommendation sections, the teacher row and the header's scroll effects.
#include <gtest/gtest.h>

#include "app/discovery/VTHomeContentView.h"
#include "kit/ui/Touch.h"
#include "kit/ui/tests/UiTestSupport.h"

namespace app {
namespace {

using namespace kit::ui;

// Writes each callback as a short text into one list, so a single comparison checks which
// callbacks came, how often and in what order. Row events carry their index path, which tells a
// classroom (section 0) from a course (section 1).
struct RecordingPageDelegate : VTHomeContentViewDelegate {
  void didClickHomeContentView(VTHomeContentView*) override { events.push_back("store"); }
  void didClickDistanceInHomeContentView(VTHomeContentView*) override { events.push_back("distance"); }
  void didClickPicturesInHomeContentView(VTHomeContentView*) override { events.push_back("pictures"); }
  void didSelectRowAtIndexPath(VTHomeContentView*, const IndexPath& p) override {
    events.push_back("row " + toString(p));
  }
  void didOrderItemRowAtIndexPath(VTHomeContentView*, const IndexPath& p) override {
    events.push_back("order " + toString(p));
  }
  void didSelectTeacherAtIndex(VTHomeContentView*, long i) override { events.push_back("teacher " + std::to_string(i)); }
  std::vector<std::string> events;
};

// Builds a store whose classrooms have ids and descriptions counted from 1. The default school
// type "1" gives rooms that can be booked, while "2" gives a store that is not open for booking
// yet. The weekday price has a fraction on purpose, to show how the page prints it.
std::shared_ptr<VTSchoolDetail> storeWithClassrooms(int count, const std::string& schoolType = "1") {
  auto store = std::make_shared<VTSchoolDetail>();
  store->sid = "7";
  store->name = "徐汇店";
  store->address = "漕溪北路 88 号";
  store->school_type = schoolType;
  for (int i = 0; i < count; ++i) {
    VTClassDetail room;
    room.class_id = std::to_string(i + 1);
    room.desc = "教室" + std::to_string(i + 1);
    room.price_weekday = "80.4";
    room.price_weekend = "120";
    store->room_type.push_back(room);
  }
  return store;
}

class HomeContentViewTest : public kit::ui::testing::UiTest {
 protected:
  // The recommendations are set before setSchoolDetail, so they are in place when the page takes
  // its store. The page then joins the window and is laid out, because the tests look up cells and
  // tap them straight after this returns.
  std::shared_ptr<VTHomeContentView> makePage(std::shared_ptr<VTSchoolDetail> store, int courses = 0,
                                              int teachers = 0) {
    auto page = make<VTHomeContentView>(Rect(0, 0, 375, 667));
    page->delegate = &delegate;  // the test outlives the page
    for (int i = 0; i < courses; ++i) {
      VTCourseDetail c;
      c.name = "钢琴" + std::to_string(i);
      c.single_price = "99.5";
      page->course_recommend.push_back(c);
    }
    for (int i = 0; i < teachers; ++i) {
      VTTeacherDetail t;
      t.name = "老师" + std::to_string(i);
      page->teacher_recommend.push_back(t);
    }
    page->setSchoolDetail(std::move(store));
    window->addSubview(page);
    page->layoutIfNeeded();
    return page;
  }
  // One recorder serves every page a test makes, so a test that builds a second page must clear
  // the events of the first before it checks for silence.
  RecordingPageDelegate delegate;
};

TEST_F(HomeContentViewTest, ThreeClassroomsFoldToTwoUntilExpanded) {
  auto page = makePage(storeWithClassrooms(3));
  // The table counts only the rows it shows: three classrooms give two rows while folded and three
  // once expanded.
  EXPECT_EQ(page->tableView->numberOfRowsInSection(0), 2);
  ASSERT_TRUE(driver.tapText("更多课室")) << tree();
  EXPECT_EQ(page->tableView->numberOfRowsInSection(0), 3);
  EXPECT_TRUE(page->expandClassList);
  // The extra row pushes the fold control further down, so the page is scrolled and laid out again
  // before the control is looked up and tapped.
  page->tableView->setContentOffset({0, 100});
  page->layoutIfNeeded();
  EXPECT_TRUE(driver.findByText("收起")) << tree();
  ASSERT_TRUE(driver.tapText("收起"));
  EXPECT_EQ(page->tableView->numberOfRowsInSection(0), 2);

  // Two is the limit: with nothing left to hide there is no fold control. The search is confined
  // to the second page, because the first is still in the window, folded again and showing that
  // same text.
  auto two = makePage(storeWithClassrooms(2));
  EXPECT_EQ(two->tableView->numberOfRowsInSection(0), 2);
  EXPECT_FALSE(driver.findByText("更多课室", two.get())) << tree();
}

TEST_F(HomeContentViewTest, OrderButtonsReportTheirRowUnlessTheStoreIsNotOpenYet) {
  auto page = makePage(storeWithClassrooms(2));
  auto cell = std::dynamic_pointer_cast<VTHomeContentViewClassCell>(
      page->tableView->cellForRowAtIndexPath(IndexPath::indexPathForRow(1, 0)));
  ASSERT_TRUE(cell) << tree();
  // The price "80.4" is shown without its fraction, as 80.
  EXPECT_EQ(cell->weekdayPrice->text(), " ¥80/");
  EXPECT_EQ(cell->orderButton->currentTitle(), "预 订");
  ASSERT_TRUE(driver.tap(cell->orderButton));
  EXPECT_EQ(delegate.events, (std::vector<std::string>{"order " + toString(IndexPath::indexPathForRow(1, 0))}));

  delegate.events.clear();
  // The open store's page leaves the window, so only the closed store's page can take the next
  // tap.
  page->removeFromSuperview();
  auto closed = makePage(storeWithClassrooms(1, "2"));
  cell = std::dynamic_pointer_cast<VTHomeContentViewClassCell>(
      closed->tableView->cellForRowAtIndexPath(IndexPath::indexPathForRow(0, 0)));
  ASSERT_TRUE(cell);
  EXPECT_EQ(cell->orderButton->currentTitle(), "即将开放预订");
  EXPECT_EQ(cell->orderButton->backgroundColor, Color::hex(0xCCCCCC));
  // The result of the tap is not asserted, since it does not matter whether the button accepts the
  // touch; what counts is that no order reaches the delegate.
  driver.tap(cell->orderButton);
  EXPECT_TRUE(delegate.events.empty());
}

TEST_F(HomeContentViewTest, DistanceShowsMetresUpToOneKilometreThenKilometres) {
  // A missing distance reads "0m". The unit is chosen from the unrounded value, with 1000 still in
  // metres: 999.6 rounds to "1000m", while 2340 is divided to 2.34 and printed with one decimal as
  // "2.3km".
  const struct {
    std::optional<double> metres;
    const char* text;
  } cases[] = {{std::nullopt, "0m"}, {999.6, "1000m"}, {1000, "1000m"}, {1200, "1.2km"}, {2340, "2.3km"}};
  for (const auto& c : cases) {
    VTSchoolDetail store;
    store.distance = c.metres;
    EXPECT_EQ(distanceText(store), c.text);
  }
}

TEST_F(HomeContentViewTest, EmptyRecommendationsHaveNoTitlesAndAFlatTeacherRow) {
  auto page = makePage(storeWithClassrooms(1));
  EXPECT_FALSE(driver.findByText("推荐课程"));
  EXPECT_FALSE(driver.findByText("推荐老师"));
  // Section 2 keeps its teacher row even with no teachers; the row has height 0 instead of being
  // left out, so index paths stay valid.
  EXPECT_EQ(page->tableView->rectForRowAtIndexPath(IndexPath::indexPathForRow(0, 2)).height(), 0);

  page->removeFromSuperview();
  auto full = makePage(storeWithClassrooms(1), 2, 1);
  EXPECT_TRUE(driver.findByText("推荐课程")) << tree();
  // The teacher section lies below the courses, so it is scrolled to the top and laid out before
  // its title is looked for.
  full->tableView->scrollToRowAtIndexPath(IndexPath::indexPathForRow(0, 2), TableViewScrollPosition::Top, false);
  full->layoutIfNeeded();
  EXPECT_TRUE(driver.findByText("推荐老师")) << tree();
}

TEST_F(HomeContentViewTest, TeacherRowCentresOneCardAndShowsAtMostThree) {
  EXPECT_EQ(VTRecommendTeacherTableViewCell::rowHeightForTeachers(1), 252);
  // Four teachers count as three cards across: (375 - 48) / 3 = 109 for the width of one card,
  // plus 52, gives a height of 161. A single teacher has a fixed height of 252 instead.
  EXPECT_EQ(VTRecommendTeacherTableViewCell::rowHeightForTeachers(4), (375 - 48) / 3.0 + 52);

  auto row = std::make_shared<VTRecommendTeacherTableViewCell>();
  row->setFrame(Rect(0, 0, 375, 252));
  // The row has to lay out its cards with no delegate to report to.
  row->delegate = static_cast<VTRecommendTeacherTableViewCellDelegate*>(nullptr);
  VTTeacherDetail solo;
  solo.name = "王老师";
  row->setTeachers({solo});
  row->layoutIfNeeded();
  ASSERT_EQ(row->contentView()->subviews().size(), 1u);
  // The single card is 200 wide and centred in 375, so its left edge is at (375 - 200) / 2 = 87.5.
  EXPECT_EQ(row->contentView()->subviews()[0]->frame(), Rect((375 - 200) / 2.0, 5, 200, 250));
  auto card = std::dynamic_pointer_cast<VTTeacherView>(row->contentView()->subviews()[0]);
  // The teacher was given no agency, and the card then shows the text for a private teacher.
  EXPECT_EQ(card->teacherAgency->text(), "个人老师");

  // Setting teachers again replaces the old cards. Were the first card left behind, the count
  // would be four instead of three.
  row->setTeachers(std::vector<VTTeacherDetail>(4, solo));
  EXPECT_EQ(row->contentView()->subviews().size(), 3u);
}

TEST_F(HomeContentViewTest, TapsOnTheHeaderAndRowsReachTheDelegate) {
  auto page = makePage(storeWithClassrooms(2), 1, 0);
  ASSERT_TRUE(driver.tap(page->header->distanceButton)) << tree();
  ASSERT_TRUE(driver.tap(page->header->picCollection));
  ASSERT_TRUE(driver.tapRow(page->tableView.get(), IndexPath::indexPathForRow(0, 1)));
  // The touch goes to the header itself and not to one of its controls, so it is reported as a tap
  // on the store.
  page->header->touchesBegan(Touch{});
  EXPECT_EQ(delegate.events, (std::vector<std::string>{"distance", "pictures",
                                                       "row " + toString(IndexPath::indexPathForRow(0, 1)), "store"}));
}

TEST_F(HomeContentViewTest, ScrollingUpDarkensThePictureAndShowsTheTopAddress) {
  auto page = makePage(storeWithClassrooms(3), 3, 3);
  // The picture is 375 wide at 16:9, so about 210.94 high, and half of it is about 105.47. The
  // page rests at minus that half, and the scroll effects are measured from this offset.
  const double half = 375 * 9 / 16.0 / 2;
  EXPECT_EQ(page->tableView->contentOffset().y, -half);
  // The cover's alpha is the share of the half picture scrolled away, times 0.8. At 60 points that
  // is 60 / 105.47 * 0.8, about 0.455. It stays at 0 when pulled below the resting offset and at
  // 0.8 beyond offset 0. The address appears once the page has moved up from rest, but the line
  // only after offset 0 is passed.
  const struct {
    double y;
    double alpha;
    bool topAddress;
    bool line;
  } cases[] = {{-half - 40, 0, false, false},
               {-half, 0, false, false},
               {-half + 60, 60 / half * 0.8, true, false},
               {0, 0.8, true, false},
               {30, 0.8, true, true}};
  for (const auto& c : cases) {
    page->tableView->setContentOffset({0, c.y});
    EXPECT_NEAR(page->header->cover->alpha, c.alpha, 1e-9) << c.y;
    EXPECT_EQ(page->header->showTopAddress(), c.topAddress) << c.y;
    EXPECT_EQ(page->header->showSeperatorLine(), c.line) << c.y;
  }
}

}  // namespace
}  // namespace app
