// The TV-wall results a handle keeps, end to end: the TV-wall facade's
// queries go to the central stand-in as the platform's TV-wall operations
// (through the client core), its golden replies reach
// the handle's event queue, which keeps the wall list, the wall's tasks and
// the task document read into the handle's scheme before the waiting caller
// wakes; a refused document forgets the scheme; each wall's layout, a
// platform file, is kept per wall. The TV-wall facade's controls of the
// wall's matrix reach the central stand-in as its matrix control, field by
// field as the caller gave them, and the caller hears the platform's answer,
// which depends on what the matrix's screens hold. A wall's tasks are deleted
// and changed where the platform holds them, and the walls' running tasks,
// a decoder port's playback speed and a matrix's picture-in-picture layout
// reach the platform the same way.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <memory>
#include <string>
#include <vector>

#include "platform/client/cms/CMSPlatformRequests.h"
#include "platform/client/core/VPSDKEntity.h"
#include "platform/client/core/VPSDKTvWall.h"
#include "platform/client/core/bodies/GeneralBodies.h"
#include "platform/client/vpsdk/PDLLTvWallTask.h"
#include "tests/e2e/vpsdk/FacadeAnswers.h"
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
    ASSERT_NO_FATAL_FAILURE(OpenFacade(VPSdk::VPSDK_INTERFACE_TVWALL, &wall_));
  }

  // The answer the handle's event queue gives a facade request (-1 for none posted).
  int32_t Wait(int32_t seq) { return seq < 0 ? -1 : client_->Queue()->WaitForReply(kTimeoutMs, seq); }

  int32_t AskWallList() { return Wait(wall_->GetTvWallList()); }
  int32_t AskTasks(int32_t wall) { return Wait(wall_->GetTvWallSchemeList(wall)); }
  int32_t AskScheme(int32_t task) { return Wait(wall_->GetTvWallSchemeInfo(task, kWallWithTasks, "", 0)); }
  int32_t AskLayout(int32_t wall) { return Wait(wall_->GetTvWallInfo(wall, kLayoutFileKind)); }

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

  // The last journal line of the operation, "" when the platform had none.
  std::string LastLine(const char* operation) {
    const std::vector<std::string> lines = cms_->linesOf(operation);
    return lines.empty() ? "" : lines.back();
  }

  VPSdk::IVPSDKTvWall* wall_ = nullptr;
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

// The platform's refusal (400) of a task it does not hold, as the caller hears it.
constexpr int32_t kRefusedTask = 70;

TEST_F(TvWall, ATasksChangeAndDeletionReachTheTasksThePlatformLists) {
  ASSERT_EQ(VPSDK_RET_SUCCESS, AskTasks(kWallWithTasks));
  ASSERT_EQ("21:morning rounds:31;22:night & weekend:0;23:exam hall:255;", Tasks());

  EXPECT_EQ(VPSDK_RET_SUCCESS, Wait(wall_->ModifySchemeBaseInfo(22, kWallWithTasks, "late shift", "yard cameras", 4)));
  EXPECT_TRUE(FormFieldsAre(LastLine("updatetvwalltask"),
                            {{"taskId", "22"}, {"tvwallId", "7"}, {"name", "late shift"}, {"desc", "yard cameras"},
                             {"tasksortpri", "4"}}));
  EXPECT_EQ(VPSDK_RET_SUCCESS, Wait(wall_->DelTvWallTask(kWallWithTasks, 21)));
  EXPECT_TRUE(FormFieldsAre(LastLine("deletuserfile"),
                            {{"filename", ""}, {"tvwallId", "7"}, {"taskId", "21"}}));
  ASSERT_EQ(VPSDK_RET_SUCCESS, AskTasks(kWallWithTasks));
  EXPECT_EQ("22:late shift:12;23:exam hall:255;", Tasks()) << "the wall's tasks as the platform now lists them";

  // What the platform does not hold is refused, and nothing changes.
  EXPECT_EQ(kRefusedTask, Wait(wall_->DelTvWallTask(kWallWithTasks, 21))) << "a task deleted before";
  EXPECT_EQ(kRefusedTask, Wait(wall_->ModifySchemeBaseInfo(23, kWallWithoutTasks, "x", "", -1))) << "another wall";
  // A name that would start a new pair never reaches the platform.
  const size_t sent = cms_->linesOf("updatetvwalltask").size();
  EXPECT_EQ(VPSdk::VPSDK_RET_ENCODE_FAILED, Wait(wall_->ModifySchemeBaseInfo(23, kWallWithTasks, "a&b", "", -1)));
  EXPECT_EQ(sent, cms_->linesOf("updatetvwalltask").size());
  ASSERT_EQ(VPSDK_RET_SUCCESS, AskTasks(kWallWithTasks));
  EXPECT_EQ("22:late shift:12;23:exam hall:255;", Tasks());
  EXPECT_EQ(-1, wall_->ModifySchemeBaseInfo(23, kWallWithTasks, nullptr, "", -1)) << "no name, nothing posted";
}

// ---- The matrix behind a wall, through the TV-wall facade -------------------------------------

// The stand-in's matrices: m7 drives wall 7 (four screens), m8 wall 8.
constexpr const char* kMatrix = "m7";
constexpr int32_t kMatrixWall = 7;
constexpr int32_t kOtherWall = 8;
// The platform's refusal of a control of a window not open or a screen off,
// as the caller hears it; a malformed or foreign control (400) is 70.
constexpr int32_t kNotOpen = 1000436;
constexpr int32_t kRefusedControl = 70;

using Fields = std::map<std::string, std::string>;

class TvWallMatrix : public TvWall {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(TvWall::SetUp());
    ASSERT_EQ(0, wall_->SetCallback(&FacadeAnswers::OnCallback, &answers_));
  }
  void TearDown() override {
    if (wall_) wall_->RemoveCallback(&FacadeAnswers::OnCallback, &answers_);
    TvWall::TearDown();
  }

  // The fields of the last control the platform got.
  std::string Got(const char* field) const {
    const std::vector<std::string> lines = cms_->linesOf("cuControlMatrix");
    return lines.empty() ? "" : FormField(lines.back(), field);
  }

  FacadeAnswers answers_;
};

TEST_F(TvWallMatrix, EachControlReachesThePlatformAsTheCallerGaveItAndHearsItsAnswer) {
  VPSdk::TvWallMapInfo full;
  full.type = 2;
  full.tvIndex = 1;
  full.subTvIndex = 2;
  full.splitNum = 4;
  full.screenId = 1;
  full.tvType = 1;
  full.left = 0.5f;
  full.top = 0.25f;
  full.width = 0.5f;
  full.height = 0.75f;
  full.tvWallDBId = kMatrixWall;
  full.tvWallVersion = 3;
  full.task = "camera=1000001$1$0$1";
  struct Row {
    const char* what;
    std::function<int32_t(VPSdk::IVPSDKTvWall*)> call;
    Fields fields;  // at the platform; every field not listed is 0
  };
  // In this order: the screen switched on, split in four, placed; window 2
  // opened, placed, raised and given a task; a frame added to screen 2.
  const Row rows[] = {
      {"power", [](auto* w) { return w->TvWallPowerControl(kMatrix, kMatrixWall, 1, 1); },
       {{"type", "8"}, {"tvIndex", "1"}, {"screenId", "1"}, {"tvType", "1"}}},
      {"split", [](auto* w) { return w->MapScreenSplit(kMatrix, kMatrixWall, 1, 4); },
       {{"type", "3"}, {"screenId", "1"}, {"splitNum", "4"}}},
      {"screen rect", [](auto* w) { return w->MapScreenRect(kMatrix, kMatrixWall, 1, 0.0f, 0.0f, 0.5f, 1.0f); },
       {{"type", "4"}, {"screenId", "1"}, {"width", "0.500000"}, {"height", "1.000000"}}},
      {"window", [](auto* w) { return w->MapWindow(kMatrix, kMatrixWall, 1, 2); },
       {{"type", "5"}, {"screenId", "1"}, {"subTvIndex", "2"}}},
      {"window rect",
       [](auto* w) { return w->MapWindowRect(kMatrix, kMatrixWall, 1, 2, 0.25f, 0.5f, 0.75f, 0.75f); },
       {{"type", "6"}, {"screenId", "1"}, {"subTvIndex", "2"}, {"left", "0.250000"}, {"top", "0.500000"},
        {"width", "0.500000"}, {"height", "0.250000"}}},
      {"order", [](auto* w) { return w->MapWindowOrder(kMatrix, kMatrixWall, 1, 2, 5); },
       {{"type", "7"}, {"screenId", "1"}, {"subTvIndex", "2"}, {"zoder", "5"}}},
      {"full mapping", [&full](auto* w) { return w->MapToTvWall(kMatrix, &full); },
       {{"type", "2"}, {"tvIndex", "1"}, {"subTvIndex", "2"}, {"splitNum", "4"}, {"screenId", "1"}, {"tvType", "1"},
        {"left", "0.500000"}, {"top", "0.250000"}, {"width", "0.500000"}, {"height", "0.750000"},
        {"tvWallVersion", "3"}, {"task", "camera=1000001$1$0$1"}}},
      {"frame", [](auto* w) { return w->TvWallScreenAddFrame(kMatrix, kMatrixWall, 2, 2, 0, 0, 9); },
       {{"type", "13"}, {"tvIndex", "2"}, {"screenId", "2"}, {"splitNum", "9"}}},
  };
  const char* const numbers[] = {"tvIndex", "screenId", "subTvIndex", "splitNum", "tvType", "tvWallVersion", "zoder"};
  const char* const rect[] = {"left", "top", "width", "height"};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const size_t before = cms_->linesOf("cuControlMatrix").size();
    EXPECT_EQ(VPSDK_RET_SUCCESS, answers_.ResultOf(row.call(wall_)));
    ASSERT_EQ(before + 1, cms_->linesOf("cuControlMatrix").size());
    EXPECT_EQ(kMatrix, Got("matrixId"));
    EXPECT_EQ(std::to_string(kMatrixWall), Got("tvWallDBId"));
    for (const char* key : numbers) {
      auto it = row.fields.find(key);
      EXPECT_EQ(it == row.fields.end() ? "0" : it->second, Got(key)) << key;
    }
    for (const char* key : rect) {
      auto it = row.fields.find(key);
      EXPECT_EQ(it == row.fields.end() ? "0.000000" : it->second, Got(key)) << key;
    }
    auto task = row.fields.find("task");
    EXPECT_EQ(task == row.fields.end() ? "" : task->second, Got("task"));
  }
}

TEST_F(TvWallMatrix, TheCallerHearsWhatTheMatrixsScreensAllow) {
  struct Row {
    const char* what;
    std::function<int32_t(VPSdk::IVPSDKTvWall*)> call;
    int32_t heard;
  };
  const Row rows[] = {
      {"a window not opened yet", [](auto* w) { return w->MapWindowOrder(kMatrix, kMatrixWall, 0, 1, 2); }, kNotOpen},
      {"a window past the split", [](auto* w) { return w->MapWindow(kMatrix, kMatrixWall, 0, 1); }, kNotOpen},
      {"the split", [](auto* w) { return w->MapScreenSplit(kMatrix, kMatrixWall, 0, 4); }, VPSDK_RET_SUCCESS},
      {"the window", [](auto* w) { return w->MapWindow(kMatrix, kMatrixWall, 0, 1); }, VPSDK_RET_SUCCESS},
      {"its order now", [](auto* w) { return w->MapWindowOrder(kMatrix, kMatrixWall, 0, 1, 2); }, VPSDK_RET_SUCCESS},
      {"the screen off", [](auto* w) { return w->TvWallPowerControl(kMatrix, kMatrixWall, 0, 0); }, VPSDK_RET_SUCCESS},
      {"a window of a screen off", [](auto* w) { return w->MapWindow(kMatrix, kMatrixWall, 0, 0); }, kNotOpen},
      {"the matrix of another wall", [](auto* w) { return w->MapWindow(kMatrix, kOtherWall, 0, 0); },
       kRefusedControl},
      {"a screen the matrix lacks", [](auto* w) { return w->MapScreenSplit(kMatrix, kMatrixWall, 4, 4); },
       kRefusedControl},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(row.heard, answers_.ResultOf(row.call(wall_))) << row.what;
  }
  EXPECT_EQ(-1, wall_->MapWindow(nullptr, kMatrixWall, 0, 0)) << "no matrix, nothing posted";
  EXPECT_EQ(-1, wall_->MapToTvWall(kMatrix, nullptr)) << "no mapping, nothing posted";
}

// The screens of a picture-in-picture layout as the platform got them:
// each Screen's eight values in order, "," between values, ";" after each.
std::string ScreensOf(const std::string& document) {
  static const std::regex screen(R"re(<Screen screenID="(-?\d+)" left="(-?\d+)" top="(-?\d+)" right="(-?\d+)" )re"
                                 R"re(bottom="(-?\d+)" bigChn="(-?\d+)" smallChn="(-?\d+)" pip="(-?\d+)")re");
  std::string out;
  for (auto it = std::sregex_iterator(document.begin(), document.end(), screen); it != std::sregex_iterator(); ++it) {
    for (size_t i = 1; i <= 8; ++i) out += (*it)[i].str() + (i < 8 ? "," : ";");
  }
  return out;
}

// The status the platform answered a journaled request with ("" when none).
std::string TvWallAnsweredStatus(const std::string& line) {
  static const std::regex status(R"re("status": (\d+))re");
  std::smatch m;
  return std::regex_search(line, m, status) ? m[1].str() : "";
}

TEST_F(TvWallMatrix, ALayoutReachesThePlatformAsItsFourScreens) {
  VPSdk::TvWallPicInPic layout;
  layout.screens[0] = {0, -5, 0, 960, 540, 1, 2, 1};
  layout.screens[1] = {3, 10, 20, 30, 40, 5, 6, 0};  // the other two screens stay zero
  EXPECT_EQ(VPSDK_RET_SUCCESS, answers_.ResultOf(wall_->PIPMapToTvWall(kMatrix, &layout)));
  const std::string got = LastLine("SanLianPicInPic");
  EXPECT_EQ(kMatrix, FormField(got, "matrixId"));
  EXPECT_EQ(std::to_string(client_->Queue()->GetLoginUserId()), FormField(got, "clientid")) << "the logged-in user";
  EXPECT_EQ("0,-5,0,960,540,1,2,1;3,10,20,30,40,5,6,0;0,0,0,0,0,0,0,0;0,0,0,0,0,0,0,0;",
            ScreensOf(FormField(got, "data")));

  // Matrix m8 drives two screens: a layout naming its fourth is refused.
  EXPECT_EQ(kRefusedControl, answers_.ResultOf(wall_->PIPMapToTvWall("m8", &layout)));
  EXPECT_EQ(-1, wall_->PIPMapToTvWall(kMatrix, nullptr)) << "no layout, nothing posted";
  const size_t sent = cms_->linesOf("SanLianPicInPic").size();
  EXPECT_EQ(VPSdk::VPSDK_RET_ENCODE_FAILED, answers_.ResultOf(wall_->PIPMapToTvWall("m7&clientid=1", &layout)));
  EXPECT_EQ(sent, cms_->linesOf("SanLianPicInPic").size());
}

TEST_F(TvWallMatrix, APlaybackSpeedIsAnsweredOnceSentAndReachesThePort) {
  struct Row {
    const char* decoder;
    int32_t speed;
    int32_t port;
    const char* status;  // what the platform answered, which the caller does not wait for
  };
  const Row rows[] = {{kMatrix, 2, 3, "200"}, {kMatrix, -1, 0, "200"}, {kMatrix, 4, 4, "400"}, {"m9", 1, 0, "400"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.decoder + std::string(" ") + std::to_string(row.port));
    const size_t before = cms_->linesOf("cfl_matrixplaypack").size();
    EXPECT_EQ(VPSDK_RET_SUCCESS, answers_.ResultOf(wall_->TvWallSNVDPlayPort(row.decoder, row.speed, row.port)));
    ASSERT_TRUE(cms_->waitFor([&] { return cms_->linesOf("cfl_matrixplaypack").size() > before; }));
    const std::string got = LastLine("cfl_matrixplaypack");
    EXPECT_TRUE(FormFieldsAre(got, {{"devid", row.decoder},
                                    {"speed", std::to_string(row.speed) + ".000000"},
                                    {"port", std::to_string(row.port)}}));
    EXPECT_EQ(row.status, TvWallAnsweredStatus(got));
  }
  EXPECT_EQ(-1, wall_->TvWallSNVDPlayPort(nullptr, 1, 0)) << "no decoder, nothing posted";
}

TEST_F(TvWallMatrix, RunInformationNamesTheTaskEachWallRuns) {
  // What the caller heard: wall:name:task of each record.
  const auto running = [this](int32_t wall) -> std::string {
    std::optional<FacadeAnswers::Heard> heard = answers_.AnswerOf(wall_->GetTvWallProjRunInfo(wall));
    if (!heard) return "no answer";
    if (heard->result != VPSDK_RET_SUCCESS) return "refused " + std::to_string(heard->result);
    auto* body = static_cast<VPSdk::TvWallProjRunInfoMsg*>(heard->body.get());
    std::string out;
    for (int32_t i = 0; i < body->m_count; ++i) {
      const auto& r = body->m_records[static_cast<size_t>(i)];
      out += std::to_string(r.tvWallId) + ":" + r.projName + ":" + r.taskId + ";";
    }
    return out;
  };
  // The first task of each wall the platform lists tasks for runs.
  EXPECT_EQ("7:morning rounds:21;", running(0));
  EXPECT_EQ("0", FormField(LastLine("cuOption"), "nTVWallID"));
  ASSERT_EQ(VPSDK_RET_SUCCESS, Wait(wall_->DelTvWallTask(kMatrixWall, 21)));
  EXPECT_EQ("7:night & weekend:22;", running(kMatrixWall));
  EXPECT_EQ(std::to_string(kMatrixWall), FormField(LastLine("cuOption"), "nTVWallID"));
  EXPECT_EQ("refused " + std::to_string(kRefusedControl), running(12)) << "a wall the platform does not have";
  EXPECT_EQ("", running(kWallWithoutTasks)) << "a wall that runs nothing is answered with no record";
}

TEST_F(TvWallMatrix, AMatrixIdThatWouldStartANewPairIsRefusedBeforeTheWire) {
  const size_t before = cms_->linesOf("cuControlMatrix").size();
  EXPECT_EQ(VPSdk::VPSDK_RET_ENCODE_FAILED, answers_.ResultOf(wall_->MapWindow("m7&type=8", kMatrixWall, 0, 0)));
  EXPECT_EQ(before, cms_->linesOf("cuControlMatrix").size());
}

}  // namespace
}  // namespace periphery
