// The organisation and publishing screens as drawn with the API stand-in's demo
// world: each is drawn once its data has arrived, must show content under its
// bar, and is left as a screenshot in <build>/screenshots for review.
#include <gtest/gtest.h>

#include "app/foundation/DefaultsKeys.h"
#include "app/foundation/VTTools.h"
#include "app/foundation/tests/DemoScreenshotStage.h"
#include "app/organisation/OrgRules.h"
#include "app/organisation/VTReleaseHomeViewController.h"
#include "app/organisation/VTReleaseInfoViewController.h"
#include "app/organisation/VTReleasePostViewController.h"
#include "app/organisation/VTReleaseResultViewController.h"
#include "app/organisation/VTReleaseSetViewController.h"

namespace app {
namespace {

class OrganisationShotsTest : public testing::DemoScreenshotStage {
 protected:
  OrganisationShotsTest() : DemoScreenshotStage("vt-org-shots") {
    VTTools::setSingletonObject(kit::Value("10086"), keys::VTUID);
    VTTools::setSingletonObject(kit::Value("2"), keys::ORG_AUTH);
  }
};

TEST_F(OrganisationShotsTest, PublishingStepsEditorsAndResult) {
  auto home = std::make_shared<VTReleaseHomeViewController>();
  shoot("org_publish_first_step_empty", home, [] { return true; });
  auto chosen = std::make_shared<VTReleaseHomeViewController>();
  shoot("org_publish_first_step", chosen, [&] {
    if (!chosen->schoolNameStr) {
      VTReleaseCourseSModel s;
      s.sid = "12";
      s.name = "南京东路音乐教室";
      s.start_time = "900";
      s.end_time = "1730";
      chosen->selectNewVaule(s);
    }
    return true;
  });
  auto post = std::make_shared<VTReleasePostViewController>();
  shoot("org_publish_second_step", post, [&] {
    if (!post->courseNameStr) {
      post->getDetialContent("少儿钢琴启蒙班", kit::ui::IndexPath(0, 0));
      post->getDetialContent("120", kit::ui::IndexPath(0, 1));
      post->getDetialContent("8/10", kit::ui::IndexPath(0, 2));
      post->getInfoContent("面向5到8岁的孩子，用游戏的方式认识键盘与节奏。");
      post->resetNewImageArr({server->root() + "pic/course_1024_a.jpg", server->root() + "pic/course_1024_b.jpg",
                              server->root() + "pic/course_1025_a.jpg"});
    }
    return true;
  });
  auto seats = std::make_shared<VTReleaseSetViewController>();
  seats->titleIdentfierStr = VTReleaseSetViewController::kSeats;
  seats->orginValueStr = "8/10";
  shoot("org_publish_editor_seats", seats, [] { return true; });
  auto info = std::make_shared<VTReleaseInfoViewController>();
  info->orignStr = "面向5到8岁的孩子，用游戏的方式认识键盘与节奏。";
  shoot("org_publish_editor_description", info, [] { return true; });
  shoot("org_publish_result", std::make_shared<VTReleaseResultViewController>(), [] { return true; });
}

}  // namespace
}  // namespace app
