// A like under the live view is a follow, and a follow a like: the demo user
// reaches the live view through the video password (the API stand-in serving
// the demo world with its users, the platform stand-ins serving the venue),
// unlikes a recommended teacher and finds them gone from "我的关注"; unfollows
// another there and finds them unliked back in the live view; likes the first
// again and finds them first in "我的关注". The stand-in keeps one follow
// record per user, as the application's server does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/account/VTMyAttentionViewController.h"
#include "app/foundation/DefaultsKeys.h"
#include "app/foundation/VTTools.h"
#include "app/liveview/VTCompamyRecommendTableViewCell.h"
#include "app/liveview/VTCompanyDetailViewController.h"
#include "kit/ui/NavigationController.h"
#include "platform/client/transit/tests/StandIn.h"
#include "tests/e2e/liveview/LiveVenueStage.h"

namespace app::liveview {
namespace {

using namespace liveview_test;

const std::string kDemo = std::string(VT_SOURCE_DIR) + "/tools/api_server/demo";
const std::string kUsers = std::string(VT_SOURCE_DIR) + "/tools/api_server/account/users.json";
// The demo user follows every teacher the live view recommends.
const std::string kDemoUser = "10086";
const std::string kWangFang = "502", kLiXiaoming = "501";

// One second of a grey picture: the stage wants a stream; these tests look under it.
std::string MakeGreyClip() {
  const std::string path = transit_test::TempPath("live_follow") + ".h264";
  const std::string size = "s=" + std::to_string(kClipWidth) + "x" + std::to_string(kClipHeight) + ":r=" +
                           std::to_string(kClipRate);
  return transit_test::RunCommand({"ffmpeg", "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
                                   "color=c=gray:" + size, "-t", "1", "-c:v", "libx264", "-bf", "0", "-g", "5",
                                   "-pix_fmt", "yuv420p", "-f", "h264", "-y", path}) == 0
             ? path
             : "";
}

class LiveFollowTest : public LiveVenueTest {
 protected:
  LiveFollowTest() : LiveVenueTest({"--fixtures", kDemo, "--accounts", kUsers}) {}
  static void SetUpTestSuite() { clip_ = MakeGreyClip(); }
  static void TearDownTestSuite() { std::remove(clip_.c_str()); }
  std::string venueClip() const override { return clip_; }

  // The live view of the demo classroom, reached through its video password
  // as the demo world answers it while the booking runs.
  VTCompanyDetailViewController* openLiveView() {
    answerFromTheWorld();
    return enterWithPassword(kDemoVideoPassword);
  }

  // Waits for the teacher list asked after `asked` earlier requests; the row
  // showing the teacher, or -1.
  long waitForTeachers(VTCompanyDetailViewController& live, size_t asked, const std::string& teacher) {
    if (!until([&] { return sent("teacher_list").size() > asked && live.praiseNumArr.size() == 5; })) return -1;
    driver.finishAnimations();
    for (size_t row = 0; row < live.allDataArr.size(); ++row)
      if (live.allDataArr[row].id == teacher) return static_cast<long>(row);
    return -1;
  }

  // The drawn row of the teacher list; nullptr when not drawn.
  std::shared_ptr<VTCompamyRecommendTableViewCell> drawnRow(long row) {
    for (auto& cell : driver.findAll<VTCompamyRecommendTableViewCell>())
      if (cell->theRow == row) return cell;
    return nullptr;
  }
  bool drawnLiked(long row) {
    auto cell = drawnRow(row);
    return cell && cell->headImage->image && cell->headImage->image->name() == "teaher_collection_orange";
  }

  // Taps the like button of the row (scrolled into view, as a user scrolls to
  // it: each request answers another group, and the row may lie below the
  // screen) and waits for the answer to turn it.
  bool tapLike(VTCompanyDetailViewController& live, long row) {
    live.mainTableView->scrollToRowAtIndexPath(kit::ui::IndexPath::indexPathForRow(row, 0),
                                               kit::ui::TableViewScrollPosition::Bottom, false);
    driver.finishAnimations();
    auto cell = drawnRow(row);
    if (!cell) return false;
    const std::string before = live.praiseNumArr.at(static_cast<size_t>(row));
    if (!driver.tap(cell->dianzhanBtn)) return false;
    return until([&] { return live.praiseNumArr.at(static_cast<size_t>(row)) != before; });
  }

  // "我的关注" pushed over the current screen, its teachers' page loaded: their ids in order.
  std::shared_ptr<VTMyAttentionViewController> openFollows(std::vector<std::string>& teachers) {
    const size_t asked = sent("get_my_interest_list").size();
    auto follows = std::make_shared<VTMyAttentionViewController>();
    nav->pushViewController(follows, false);
    driver.finishAnimations();
    if (!until([&] { return sent("get_my_interest_list").size() > asked && !follows->attentionTeacherList.empty(); }))
      return nullptr;
    driver.finishAnimations();
    teachers.clear();
    for (const auto& t : follows->attentionTeacherList) teachers.push_back(t.teacher_id);
    return follows;
  }

  std::vector<kit::Value> sent(const std::string& action) {
    std::vector<kit::Value> out;
    for (const auto& entry : server.journal())
      if (entry["action"].textOr("") == action) out.push_back(entry);
    return out;
  }

  static inline std::string clip_;
};

TEST_F(LiveFollowTest, ALikeUnderTheLiveViewIsAFollowInMyFollowsAndAnUnfollowThereAnUnlike) {
  ASSERT_FALSE(clip_.empty()) << "ffmpeg could not make the clip";
  VTTools::setSingletonObject(kit::Value(kDemoUser), keys::VTUID);
  auto* live = openLiveView();
  ASSERT_NE(live, nullptr) << tree();
  // The demo world's classroom, as its booking names it.
  EXPECT_EQ(live->vid, kDemoBooking.id);
  EXPECT_EQ(live->sname, kDemoBooking.store);

  // Every teacher the demo user follows shows liked; an unlike of 王老师 ...
  const long wang = waitForTeachers(*live, 0, kWangFang);
  ASSERT_GE(wang, 0) << tree();
  ASSERT_TRUE(drawnLiked(wang)) << tree();
  ASSERT_TRUE(tapLike(*live, wang)) << tree();
  EXPECT_FALSE(drawnLiked(wang)) << tree();

  // ... takes 王芳 from "我的关注".
  std::vector<std::string> followed;
  auto follows = openFollows(followed);
  ASSERT_TRUE(follows) << tree();
  EXPECT_EQ(std::count(followed.begin(), followed.end(), kWangFang), 0);
  EXPECT_FALSE(driver.findByText("王芳")) << tree();
  ASSERT_NE(std::find(followed.begin(), followed.end(), kLiXiaoming), followed.end());

  // An unfollow of 李晓明 there ...
  std::shared_ptr<VTAttentionItemTableViewCell> li;
  for (auto& cell : driver.findAll<VTAttentionItemTableViewCell>())
    if (cell->teacher.teacher_id == kLiXiaoming) li = cell;
  ASSERT_TRUE(li) << tree();
  ASSERT_TRUE(driver.tap(li->attentionButton)) << tree();
  ASSERT_TRUE(until([&] {
    const auto& list = follows->attentionTeacherList;
    return std::none_of(list.begin(), list.end(), [](const auto& t) { return t.teacher_id == kLiXiaoming; });
  })) << tree();
  driver.finishAnimations();
  EXPECT_FALSE(driver.findByText("李晓明")) << tree();

  // ... is an unlike under the live view, which asks again as it comes back.
  size_t asked = sent("teacher_list").size();
  nav->popViewControllerAnimated(false);
  driver.finishAnimations();
  ASSERT_EQ(nav->topViewController(), live);
  const long li_row = waitForTeachers(*live, asked, kLiXiaoming);
  ASSERT_GE(li_row, 0) << tree();
  EXPECT_FALSE(drawnLiked(li_row)) << tree();
  EXPECT_EQ(live->praiseNumArr[static_cast<size_t>(li_row)], "1") << "the next tap likes";

  // A like of 王老师 again puts 王芳 first in "我的关注".
  const long wang_again = waitForTeachers(*live, asked, kWangFang);
  ASSERT_GE(wang_again, 0);
  ASSERT_TRUE(tapLike(*live, wang_again)) << tree();
  EXPECT_TRUE(drawnLiked(wang_again)) << tree();
  follows = openFollows(followed);
  ASSERT_TRUE(follows) << tree();
  ASSERT_FALSE(followed.empty());
  EXPECT_EQ(followed.front(), kWangFang);
  EXPECT_EQ(std::count(followed.begin(), followed.end(), kLiXiaoming), 0);
  EXPECT_TRUE(driver.findByText("王芳")) << tree();
}

}  // namespace
}  // namespace app::liveview
