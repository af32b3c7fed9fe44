// The TV-wall results a handle keeps, end to end: the TV-wall requests go to
// the central stand-in as the platform's TV-wall operations (through the
// client core, as the TV-wall facade posts them), its golden replies reach
// the handle's event queue, which keeps the wall list, the wall's tasks and
// the task document read into the handle's scheme before the waiting caller
// wakes; a refused document forgets the scheme; each wall's layout, a
// platform file, is kept per wall.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/client/cms/CMSPlatformRequests.h"
#include "platform/client/core/VPSDKCmd.h"
#include "platform/client/core/VPSDKEntity.h"
#include "platform/client/core/MsgCallbackModule.h"
#include "platform/client/core/VPSDKMessage.h"
#include "platform/client/core/bodies/EquipmentBodies.h"
#include "platform/client/vpsdk/PDLLTvWallTask.h"
#include "tests/e2e/vpsdk/PeripheryStage.h"

namespace periphery {
namespace {

using VPSdk::pdll::CPDLLTvWallTask;
using VPSdk::pdll::PDLLTvWallPane;
using VPSdk::pdll::PDLLTvWallPaneEntry;
using VPSdk::pdll::PDLLTvWallEntry;
using VPSdk::pdll::PDLLTvWallScheme;
using VPSdk::pdll::PDLLTvWallSchemeEntry;

// Walls and tasks of the stand-in's golden replies.
constexpr int32_t kWallWithTasks = 7;
constexpr int32_t kWallWithoutTasks = 8;
constexpr int32_t kWallWithBrokenTasks = 9;
constexpr int32_t kSchemeTask = 21;
constexpr int32_t kBrokenSchemeTask = 22;
constexpr int32_t kWallWithoutLayout = 9;
constexpr int32_t kLayoutFileKind = 30;  // the stand-in's file kind of the walls' layouts
constexpr int32_t kRefusalStatus = 531;
constexpr int32_t kRefusedDocument = 1000531;  // the platform's 531, as the caller receives it

class TvWall : public Stage {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(StartCms());
    ASSERT_NO_FATAL_FAILURE(LogIn());
    client_ = VPSdk::LookupHandle(handle_);
    ASSERT_TRUE(client_);
  }

  // Posts a request to the central-management module with the callback
  // module as sender (what the TV-wall facade does) and waits for its answer.
  int32_t Ask(const VPSdk::VPSDKMessagePtr& msg) {
    VPSdk::VPSDKEntityImpl* entity = client_->Entity();
    VPSdk::VPSDKCBMessage* body = msg->GetInnerMsg();
    body->m_sequence = static_cast<int32_t>(entity->GetSequence());
    body->m_msgKind = VPSdk::VPSDK_MSG_REQUEST;
    if (msg->Post(entity->GetCMSClientMdl(), entity->GetMsgCallbackModule(), 0) != 0) return -1;
    return client_->Queue()->WaitForReply(kTimeoutMs, body->m_sequence);
  }

  int32_t AskWallList() { return Ask(VPSdk::NewMessage(VPSdk::VPSDK_CMD_GET_TV_WALL_LIST)); }

  int32_t AskTasks(int32_t wall) {
    VPSdk::VPSDKMessagePtr msg = VPSdk::NewMessage(VPSdk::VPSDK_CMD_GET_TV_WALL_SCHEME_LIST);
    msg->Body<VPSdk::GetTvWallSchemeListMsg>()->m_tvwallId = wall;
    return Ask(msg);
  }

  int32_t AskScheme(int32_t task) {
    VPSdk::VPSDKMessagePtr msg = VPSdk::NewMessage(VPSdk::VPSDK_CMD_GET_TV_WALL_SCHEME_INFO);
    auto* body = msg->Body<VPSdk::GetTvWallSchemeInfoMsg>();
    body->m_taskId = task;
    body->m_tvwallId = kWallWithTasks;
    return Ask(msg);
  }

  int32_t AskLayout(int32_t wall) {
    VPSdk::VPSDKMessagePtr msg = VPSdk::NewMessage(VPSdk::VPSDK_CMD_GET_TV_WALL_INFO);
    auto* body = msg->Body<VPSdk::GetTvWallInfoMsg>();
    body->m_values[0] = wall;
    body->m_values[1] = kLayoutFileKind;
    return Ask(msg);
  }

  // The screens and windows kept for a wall, one pane a line
  // (id|name|code|x,y|kind|entries), or the copy's answer.
  std::string Layout(int32_t wall) {
    std::vector<PDLLTvWallPane> screens;
    std::vector<PDLLTvWallPane> windows;
    const int32_t rc = client_->Queue()->Kept().CopyTvWallInfo(wall, &screens, &windows);
    if (rc != 0) return "rc " + std::to_string(rc);
    std::string out;
    for (const auto* panes : {&screens, &windows}) {
      out += panes == &screens ? "screens\n" : "windows\n";
      for (const PDLLTvWallPane& p : *panes) {
        out += std::to_string(p.id) + "|" + p.name + "|" + p.code + "|" + std::to_string(p.x) + "," +
               std::to_string(p.y) + "|" + std::to_string(p.kind) + "|";
        for (const PDLLTvWallPaneEntry& e : p.entries) out += std::string(e.code) + "=" + std::to_string(e.value) + ";";
        out += "\n";
      }
    }
    return out;
  }

  // id:state:name of the walls kept, ";"-joined.
  std::string Walls() {
    PDLLTvWallEntry walls[8];
    int32_t count = 8;
    EXPECT_EQ(0, client_->Queue()->Kept().CopyTvWallList(&count, walls));
    std::string out;
    for (int32_t i = 0; i < count && i < 8; ++i) {
      out += std::to_string(walls[i].id) + ":" + std::to_string(walls[i].state) + ":" + walls[i].name + ";";
    }
    return out;
  }

  std::string Tasks() {
    PDLLTvWallSchemeEntry tasks[8];
    int32_t count = 8;
    EXPECT_EQ(0, client_->Queue()->TvWallTask()->CopySchemeList(&count, tasks));
    std::string out;
    for (int32_t i = 0; i < count && i < 8; ++i) {
      out += std::to_string(tasks[i].id) + ":" + tasks[i].name + ":" + std::to_string(strlen(tasks[i].desc)) + ";";
    }
    return out;
  }

  // The loaded scheme's elements as root|element id=..., or the reader's answer.
  std::string Scheme() {
    PDLLTvWallScheme scheme;
    const int32_t rc = client_->Queue()->TvWallTask()->CopyScheme(&scheme);
    if (rc != 0) return "rc " + std::to_string(rc);
    std::string out = scheme.root;
    for (const auto& item : scheme.items) {
      out += "|" + item.name;
      for (const auto& [key, value] : item.attributes) out += " " + key + "=" + value;
    }
    return out;
  }

  std::shared_ptr<VPSdk::CPDLLVpsdk> client_;
};

TEST_F(TvWall, WallListKeptAsTheLastAnswerAndReadWithinCapacity) {
  // The third wall's name is cut to its field.
  const std::string golden = "7:1:lobby wall;8:0:control room & hall;9:2:wall-" + std::string(250, 'x') + ";";
  ASSERT_EQ(VPSDK_RET_SUCCESS, AskWallList());
  EXPECT_EQ(golden, Walls());
  EXPECT_EQ(1u, cms_->linesOf("getTVWallConfigList").size());

  PDLLTvWallEntry first{};
  int32_t capacity = 1;
  ASSERT_EQ(0, client_->Queue()->Kept().CopyTvWallList(&capacity, &first));
  EXPECT_EQ(3, capacity) << "the count tells how many are kept";
  EXPECT_EQ(7, first.id);

  struct Case {
    const char* answer;
    int32_t result;
    std::string kept;
  };
  const Case cases[] = {
      {"second", VPSDK_RET_SUCCESS, "12:1:night desk;"},
      {"blank", VPSdk::CMSPlatformRequests::kTvWallReplyUnreadable, "12:1:night desk;"},
      {"empty", VPSDK_RET_SUCCESS, ""},
      {"default", VPSDK_RET_SUCCESS, golden},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(cms_->command(std::string("tvwalls ") + c.answer));
    EXPECT_EQ(c.result, AskWallList()) << c.answer;
    EXPECT_EQ(c.kept, Walls()) << c.answer;
  }
}

TEST_F(TvWall, TasksOfTheWallAskedForReplaceTheKeptTasks) {
  const std::string golden = "21:morning rounds:31;22:night & weekend:0;23:exam hall:255;";
  ASSERT_EQ(VPSDK_RET_SUCCESS, AskTasks(kWallWithTasks));
  EXPECT_EQ(golden, Tasks());
  EXPECT_EQ(std::to_string(kWallWithTasks), FormField(cms_->linesOf("querytvwalltasklist").back(), "tvwallId"));
  EXPECT_EQ(VPSdk::CMSPlatformRequests::kTvWallReplyUnreadable, AskTasks(kWallWithBrokenTasks));
  EXPECT_EQ(golden, Tasks()) << "an unreadable answer keeps the tasks";
  ASSERT_EQ(VPSDK_RET_SUCCESS, AskTasks(kWallWithoutTasks));
  EXPECT_EQ("", Tasks()) << "a wall without tasks leaves none of the other wall's";
}

TEST_F(TvWall, TaskDocumentLoadedBeforeTheCallerWakesAndForgottenOnRefusal) {
  ASSERT_EQ(VPSDK_RET_SUCCESS, AskScheme(kSchemeTask));
  const std::string loaded =
      "Scheme|Screen id=1 split=4 camera=1000001$1$0$1|Screen id=2 split=1 camera=1000002$1$0$1";
  EXPECT_EQ(loaded, Scheme());
  EXPECT_EQ(std::to_string(kSchemeTask), FormField(cms_->linesOf("gettvwalltaskinfo").back(), "taskId"));

  EXPECT_EQ(CPDLLTvWallTask::kSchemeUnreadable, AskScheme(kBrokenSchemeTask))
      << "a document the reader cannot read answers the caller with the reader's result";
  EXPECT_EQ("rc " + std::to_string(VPSDK_RET_NOT_FOUND), Scheme());

  ASSERT_EQ(VPSDK_RET_SUCCESS, AskScheme(kSchemeTask));
  ASSERT_EQ(loaded, Scheme());
  ASSERT_TRUE(cms_->command("refuse gettvwalltaskinfo " + std::to_string(kRefusalStatus)));
  EXPECT_EQ(kRefusedDocument, AskScheme(kSchemeTask));
  EXPECT_EQ("rc " + std::to_string(VPSDK_RET_NOT_FOUND), Scheme()) << "the refused task's scheme is forgotten";
}

TEST_F(TvWall, LayoutOfEachWallKeptBeforeTheCallerWakes) {
  const std::string lobby =
      "screens\n"
      "1|left monitor|2000001$1|0,0|0|\n"
      "2|right pair|2000001$2|1,0|1|2000001$3=0;\n"
      "windows\n"
      "11|gate|1000001$1$0$1|0,0|0|\n"
      "12|yard tour|1000002$1$0$1|1,0|1|1000002$1$0$1=15;1000003$1$0$1=20;\n"
      "21|hall & stairs|1000004$1$0$1|0,0|0|\n";
  ASSERT_EQ(VPSDK_RET_SUCCESS, AskLayout(kWallWithTasks));
  EXPECT_EQ(lobby, Layout(kWallWithTasks));
  const std::string asked = cms_->linesOf("cuGetFile").back();
  EXPECT_EQ(std::to_string(kWallWithTasks), FormField(asked, "id"));
  EXPECT_EQ(std::to_string(kLayoutFileKind), FormField(asked, "type"));

  ASSERT_EQ(VPSDK_RET_SUCCESS, AskLayout(kWallWithoutTasks));
  EXPECT_EQ("screens\n3|desk|2000002$1|0,0|0|\nwindows\n31|entrance|1000005$1$0$1|0,0|0|\n",
            Layout(kWallWithoutTasks));
  EXPECT_EQ(lobby, Layout(kWallWithTasks)) << "another wall's layout keeps the first";

  EXPECT_EQ(VPSDK_RET_SUCCESS, AskLayout(kWallWithoutLayout)) << "the platform's answer passes";
  EXPECT_EQ("rc " + std::to_string(VPSDK_RET_NOT_FOUND), Layout(kWallWithoutLayout))
      << "a file that holds no wall keeps nothing";
}

}  // namespace
}  // namespace periphery
