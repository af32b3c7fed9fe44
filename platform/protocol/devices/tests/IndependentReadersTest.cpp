// Every body of every classed row of the operation table, read by readers of
// other origins (tests/readers.py): each form with every field set must give
// back the values set to Python's parse_qsl, each XML body and each large
// message's Params document must pass xmllint. The class list is the table's
// (CFL_CLASSED_OPERATIONS), so a new group is read unnamed. No class is
// skipped unseen: the ones whose form is not their fields as set are pinned
// with the family test that writes them by hand, and the ones neither
// declared as data nor large are pinned and written here.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "platform/protocol/case/EncodePlanMessages.h"
#include "platform/protocol/devices/tests/ClassedRows.h"
#include "platform/protocol/framework/tests/IndependentReaders.h"
#include "platform/protocol/framework/tests/WireText.h"
#include "platform/protocol/live/TreeMessages.h"

using namespace cfl;

namespace {

using cfl::testing::Writer;
namespace fs = std::filesystem;

// Forms that are not their fields as set, and the readers test that writes
// each one by hand.
const std::set<std::string> kWrittenByTheirFamily = {
    "funAddItcDevice request",   // traffic: eleven lists of repeated keys
    "cuModifyPathPlan request",  // traffic: two lists of repeated point keys
    "msgNotify request",         // sessions family test: raw bytes behind its pairs
    "timingDvr request",         // sessions family test: the time travels as its low 32 bits
};

}  // namespace

TEST(IndependentReaders, AgreeOnEveryBodyOfEveryClassedRow) {
  Writer w;
  char pattern[] = "/tmp/vt_readers_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  w.folder = pattern;
#define CFL_READER_ROW(opcode, name, Request, Response) \
  w.addAny<Request>(#name, kWrittenByTheirFamily);      \
  w.addAny<Response>(#name, kWrittenByTheirFamily);
  CFL_CLASSED_OPERATIONS(CFL_READER_ROW)
#undef CFL_READER_ROW
  EXPECT_GT(w.forms, 300);
  EXPECT_GT(w.xmls, 200);
  EXPECT_GT(w.larges, 20);
  EXPECT_EQ(std::set<std::string>(w.byItsFamily.begin(), w.byItsFamily.end()), kWrittenByTheirFamily)
      << "every pin names a class of the table";
  // Neither declared as data nor large: their bodies are written below.
  EXPECT_EQ(w.undeclared, (std::vector<std::string>{"cuOption request", "cuOption response", "CU_GetEncodePlan response"}));

  CFLOptionRequest option;
  option.setCommand("ShowLevelAlarmType");  // the command names an element
  option.setParam("lane", "1 & <2>");
  ASSERT_EQ(option.encode(), 0);
  std::ofstream(w.folder / "option.request.xml") << cfl::testing::bodyOf(option);
  CFLOptionResponse answer;
  answer.setCommand("Shown");
  answer.setParam("text", "\"quoted\" & 'single'");
  ASSERT_EQ(answer.encode(), 0);
  std::ofstream(w.folder / "option.response.xml") << cfl::testing::bodyOf(answer);
  CFLCUGetEncodePlanResponse plan;
  plan.encodeTypes = {"h264 <main>", "mjpeg & co"};
  plan.commEncode = "h264";
  plan.bitRate = 4096;
  std::strcpy(plan.devId, "dev\"1\"");
  ASSERT_EQ(plan.encode(), 0);
  std::ofstream(w.folder / "encodePlan.response.xml") << cfl::testing::bodyOf(plan);

  const std::string command = std::string(VT_PYTHON_FOR_TESTS " ") + VT_READERS_SCRIPT + " " + pattern;
  const int rc = std::system(command.c_str());
  fs::remove_all(w.folder);
  EXPECT_EQ(rc, 0) << command;
}
