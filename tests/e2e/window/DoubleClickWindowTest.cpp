// A double click in the real program, as a desktop user gives it: two clicks
// 80 ms apart sent by xdotool to the application's window under Xvfb, against
// the API stand-in (the demo world with its users, the demo user logged in).
// The desktop counts the two as one double click, and the world's quick
// answer to the first click comes between them: the teacher page's heart
// follows or unfollows once (the world's record: one request, the follow
// turned once), and the organisation introduction editor's 完成 saves once
// and the editor goes back. Every wait is bounded.
#include <algorithm>
#include <optional>

#include "app/foundation/tests/ApiServerProcess.h"
#include "kit/net/HttpSession.h"
#include "tests/e2e/window/WindowStage.h"

namespace e2e {
namespace {

// Where the user clicks in the 375 x 667 window (points).
constexpr int kTabRowY = 645, kTeacherTabX = 234, kMineTabCentreX = 328;
constexpr int kMiddleX = 187;
constexpr int kFirstTeacherY = 310;                  // the teacher tab's first teacher
constexpr int kHeartX = 309, kDetailBarY = 42;             // a detail page's heart, in its bar
constexpr int kOrganisationRowY = 245;               // the personal centre's "我的机构"
constexpr int kIntroEditX = 340, kIntroEditY = 449;  // the organisation page's introduction "编辑"
constexpr int kIntroTextY = 150;                     // the introduction editor's text
constexpr int kDoneX = 349;                          // a bar's right button ("完成")
// The two clicks of the double click, as a quick user gives them.
constexpr int kClickGapMs = 80;
// Long enough for a second request of the double click to have come (real
// time, over loopback): a bound, not a pause on the path to success.
constexpr auto kSecondRequestWait = std::chrono::seconds(3);

const std::string kDemoUser = "10086";

class DoubleClickWindowTest : public WindowStage {
 protected:
  // The API stand-in, the display and the application logged in as the
  // demo user (the organisation's administrator), its window found and drawn.
  void launch(std::optional<WindowArea>& window) {
    api_ = std::make_unique<app::testing::ApiServerProcess>(
        "vt-double-click-api", std::vector<std::string>{std::string(VT_SOURCE_DIR) + "/tools/api_server/demo"},
        std::vector<std::string>{"--accounts", std::string(VT_SOURCE_DIR) + "/tools/api_server/account/users.json"});
    ASSERT_NE(api_->port(), 0) << "the API stand-in did not start";
    ASSERT_NO_FATAL_FAILURE(startDisplay());
    startApplication(api_->port(), {}, "{\"SaveVersion\":\"leadIdentifier\",\"VTUID\":\"" + kDemoUser +
                                           "\",\"ORG_AUTH\":\"2\"}");
    waitUntil([&] { return (window = findWindow()).has_value() || state(*app_).rfind("Z", 0) == 0; }, kStartWait);
    ASSERT_TRUE(window) << "no window named Vantiro appeared; the application said: " << said(*app_);
    settle(*window, [](const QImage& drawn) { return paintedShare(drawn) > 0.2; });
  }
  // Clicks and waits until the window shows something else than before.
  Match clickAndSettle(const WindowArea& w, int x, int y, const std::string& what) {
    const QImage before = drawnFrame();
    EXPECT_TRUE(click(w, x, y)) << what;
    auto m = settle(w, [&](const QImage& drawn) { return differingPixels(drawn, before) > 2000; });
    keep(m, "double-click-" + what);
    EXPECT_GT(differingPixels(m.drawn, before), 2000) << what << " changed nothing";
    return m;
  }
  // Two clicks of the mouse kClickGapMs apart, where the pointer is moved first.
  bool doubleClick(const WindowArea& w, int x, int y) {
    return run(this->x("xdotool mousemove " + std::to_string(w.x + x) + " " + std::to_string(w.y + y) +
                       " click --repeat 2 --delay " + std::to_string(kClickGapMs) + " 1"))
        .has_value();
  }
  // The requests of an action the world received so far.
  size_t received(const std::string& action) const {
    const auto all = api_->journal();
    return static_cast<size_t>(
        std::count_if(all.begin(), all.end(), [&](const kit::Value& e) { return e["action"].textOr("") == action; }));
  }
  // The world's own answer to a request, asked directly.
  kit::Value worldAnswer(const std::string& endpoint, const kit::net::Fields& fields) {
    kit::net::HttpSession session;
    std::optional<kit::Value> reply;
    session.postForm(api_->root() + "api_v6/" + endpoint, fields, [&](const kit::net::HttpResult& r) {
      auto parsed = kit::Value::parseJson(r.ok() ? r.response.body : std::string());
      reply = parsed.ok() ? parsed.value() : kit::Value();
    });
    kit::RunLoop::main().runUntil([&] { return reply.has_value(); }, std::chrono::seconds(20));
    return reply.value_or(kit::Value());
  }
  // The teacher whose detail the application asked for last.
  std::string lastTeacherAsked() const {
    std::string id;
    for (const auto& e : api_->journal())
      if (e["action"].textOr("") == "get_teacher_detail") id = e["form"]["uid"].textOr("");
    return id;
  }
  bool worldFollows(const std::string& teacher) {
    return worldAnswer("teacher_api.php", {{"action", "get_teacher_detail"}, {"uid", teacher}, {"own_uid", kDemoUser}})
               ["data"]["is_interest"]
                   .textOr("") == "1";
  }
  // Waits until `requests` of the actions have come, and then for any more
  // (bounded); answers how many came.
  size_t requestsAfter(const std::vector<std::string>& actions, size_t before) {
    auto count = [&] {
      size_t n = 0;
      for (const auto& a : actions) n += received(a);
      return n - before;
    };
    waitUntil([&] { return count() >= 1; }, std::chrono::seconds(20));
    waitUntil([&] { return count() >= 2; }, std::chrono::duration_cast<std::chrono::seconds>(kSecondRequestWait));
    return count();
  }

  std::unique_ptr<app::testing::ApiServerProcess> api_;
};

TEST_F(DoubleClickWindowTest, TheTeacherPagesHeartDoubleClickedTurnsTheFollowOnce) {
  std::optional<WindowArea> window;
  ASSERT_NO_FATAL_FAILURE(launch(window));
  clickAndSettle(*window, kTeacherTabX, kTabRowY, "teachers");
  clickAndSettle(*window, kMiddleX, kFirstTeacherY, "teacher");
  const std::string teacher = lastTeacherAsked();
  ASSERT_FALSE(teacher.empty()) << "no teacher page was asked for";
  const bool followed = worldFollows(teacher);
  const size_t before = received("interest") + received("uninterest");
  const QImage page = drawnFrame();
  ASSERT_TRUE(doubleClick(*window, kHeartX, kDetailBarY));
  EXPECT_EQ(requestsAfter({"interest", "uninterest"}, before), 1u) << "one follow request per intent";
  EXPECT_NE(worldFollows(teacher), followed) << "the world's follow of teacher " << teacher << " was not turned";
  auto shown = settle(*window, [&](const QImage& drawn) { return differingPixels(drawn, page) > 0; });
  keep(shown, "double-click-heart");
  EXPECT_EQ(shown.differing, 0) << "the window does not show the drawn page";
}

TEST_F(DoubleClickWindowTest, TheOrganisationIntroductionsDoneDoubleClickedSavesOnce) {
  std::optional<WindowArea> window;
  ASSERT_NO_FATAL_FAILURE(launch(window));
  clickAndSettle(*window, kMineTabCentreX, kTabRowY, "centre");
  clickAndSettle(*window, kMiddleX, kOrganisationRowY, "organisation");
  clickAndSettle(*window, kIntroEditX, kIntroEditY, "introduction-editor");
  ASSERT_TRUE(click(*window, kMiddleX, kIntroTextY));
  ASSERT_TRUE(run(x("xdotool type --delay 30 abc")));
  const size_t before = received("edit_organization_info");
  const QImage editor = drawnFrame();
  ASSERT_TRUE(doubleClick(*window, kDoneX, kDetailBarY));
  EXPECT_EQ(requestsAfter({"edit_organization_info"}, before), 1u) << "one edit per intent";
  // The editor goes back a second after its save.
  auto page = settle(*window, [&](const QImage& drawn) { return differingPixels(drawn, editor) > 20000; });
  keep(page, "double-click-saved");
  EXPECT_GT(differingPixels(page.drawn, editor), 20000) << "the editor did not go back";
  EXPECT_EQ(received("edit_organization_info"), before + 1) << "a second edit after the editor went back";
}

}  // namespace
}  // namespace e2e
