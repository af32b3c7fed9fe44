// Readers of other origins over the TV-wall task, record-status and PTZ
// configuration classes: every form and XML body with every field set
// (Python's parse_qsl gives back the values set, xmllint accepts the XML),
// and the documents written by hand.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <list>
#include <string>
#include <vector>

#include "platform/protocol/case/tests/LargeBodyText.h"
#include "platform/protocol/framework/CFL_Operations.def"
#include "platform/protocol/framework/tests/IndependentReaders.h"
#include "platform/protocol/recording/RecordingMessages.h"

using namespace cfl;

#define CFL_RECORDING_EXTRA_OPERATIONS(X) \
  CFL_TV_WALL_TASK_OPERATIONS(X)          \
  CFL_RECORD_STATUS_OPERATIONS(X)         \
  CFL_PTZ_CONFIG_OPERATIONS(X)

TEST(RecordingExtraReaders, AgreeOnEveryBody) {
  cfl::testing::Writer w;
  char pattern[] = "/tmp/vt_recording_extra_readers_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  w.folder = pattern;
#define CFL_READER_ROW(opcode, name, Request, Response) \
  w.addDeclared<Request>(#name);                        \
  w.addDeclared<Response>(#name);
  CFL_RECORDING_EXTRA_OPERATIONS(CFL_READER_ROW)
#undef CFL_READER_ROW
  // The classes not declared as data, none skipped unseen: the large
  // messages' Params documents are read by the sweep of every classed row
  // (devices/tests/IndependentReadersTest.cpp), which also writes the others.
  EXPECT_EQ(w.undeclared, (std::vector<std::string>{"dms_StartCatchPic request"}));
  EXPECT_GT(w.forms, 10);
  EXPECT_GT(w.xmls, 3);
  // The task list puts its tasks at the top level (the peer's wire form):
  // a list of one is a well-formed document; longer lists have several roots.
  std::list<TVWallTask> tasks(1);
  tasks.front().des = "a & <b>";
  std::ofstream(w.folder / "tasks.xml") << CFLCUQueryTVWallTaskListResponse::writeBody(tasks);
  CFLCUSetPtzCfgRequest set;
  set.cfg = "<x>&";
  set.buildBody();
  std::ofstream(w.folder / "ptzcfg.xml") << set.builtBody;
  CFLDMSStartCatchPicRequest capture;
  capture.DevList.emplace_back();
  std::ofstream(w.folder / "capture.xml") << cfl::testing::paramsOf(capture);
  const std::string command = std::string(VT_PYTHON_FOR_TESTS " ") + VT_READERS_SCRIPT + " " + pattern;
  const int rc = std::system(command.c_str());
  std::filesystem::remove_all(w.folder);
  EXPECT_EQ(rc, 0) << command;
}
