/*
 * Checks the text of log lines, the cut of long ones, the counting of logger users and the dated
 * log file. The fixture fixes time and time zone and collects lines through a sink, so whole lines
 * can be compared. The logger's state is shared by the process, so tests undo the sink, users and
 * outputs they set.
 */
#include "platform/dsl/DLog.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <ctime>
#include <string>
#include <vector>

#include "platform/dsl/DClock.h"

namespace {

class DLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC0", 1);
    tzset();
    dsl::DLogger::SetSink([this](std::string_view line) { lines.emplace_back(line); });
  }
  // The sink captures this fixture, so it has to be removed before the fixture and its lines are
  // destroyed.
  void TearDown() override { dsl::DLogger::SetSink(nullptr); }

  // 2024-03-05 07:08:09.045 UTC
  dsl::VirtualClock clock{1709622489045};
  dsl::ScopedClock scope{&clock};
  std::vector<std::string> lines;
};

TEST_F(DLogTest, LineCarriesDateSourceProcessLevelAndFunction) {
  dsl::DPrintLog("/src/platform/client/PDLLVpsdk_fun", 123, "VPSDK_Login", dsl::DLOG_LEVEL_WARN, "user %s ret %d",
                 "alice", -3);
  ASSERT_EQ(lines.size(), 1u);
  // The source path is cut to its last part, and the number after TID is the process id, not a
  // thread id.
  const std::string expected = "[0305 07:08:09.045][PDLLVpsdk_fun:123] TID " + std::to_string(getpid()) +
                               " [WARN] VPSDK_Login(): user alice ret -3";
  EXPECT_EQ(lines[0], expected);
}

TEST_F(DLogTest, LevelsMapToTheirTexts) {
  const struct {
    int level;
    const char* text;
  } cases[] = {{1, "[DEBUG]"}, {2, "[DEBUG]"}, {4, "[INFO]"}, {5, "[WARN]"}, {6, "[ERR]"}};
  for (const auto& c : cases) {
    lines.clear();
    dsl::DPrintLog("f.cpp", 1, "fn", c.level, "x");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(std::string(" ") + c.text + " fn(): x"), std::string::npos) << lines[0];
  }
}

TEST_F(DLogTest, LongMessagesAreCut) {
  const std::string big(3 * dsl::kLogLineMax, 'a');
  dsl::DPrintLog("f.cpp", 1, "fn", dsl::DLOG_LEVEL_INFO, "%s", big.c_str());
  ASSERT_EQ(lines.size(), 1u);
  // The limit covers the complete line, prefix included, so the message itself gets less than
  // kLogLineMax - 1 characters.
  EXPECT_EQ(lines[0].size(), static_cast<size_t>(dsl::kLogLineMax - 1));
}

TEST(DLoggerTest, EveryOutputIsOffAndUsersAreCounted) {
  EXPECT_EQ(dsl::DLogger::Outputs(), 0);
  // Counted from the current value, since the logger outlives a single test and may already have
  // users.
  const int before = dsl::DLogger::UserCount();
  dsl::DLogger::AddUser();
  dsl::DLogger::AddUser("/tmp");
  EXPECT_EQ(dsl::DLogger::UserCount(), before + 2);
  dsl::DLogger::ReleaseUser();
  dsl::DLogger::ReleaseUser();
  EXPECT_EQ(dsl::DLogger::UserCount(), before);
  DSL_LOG_ERR("nothing is written anywhere: %d", 1);
}

TEST_F(DLogTest, DatedFileOutputFollowsTheUsersFolderUntilTheLastRelease) {
  const auto folder = std::filesystem::path(VT_BINARY_DIR) / ("dsl_log_test_" + std::to_string(getpid()));
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  const int users = dsl::DLogger::UserCount();
  dsl::DLogger::AddUser(folder.c_str());
  dsl::DLogger::SetOutputs(dsl::DLogger::kOutputFile);
  dsl::DPrintLog("a.cpp", 9, "fn", dsl::DLOG_LEVEL_INFO, "first");
  while (dsl::DLogger::UserCount() > users) dsl::DLogger::ReleaseUser();  // closes the file, forgets the folder
  dsl::DPrintLog("a.cpp", 10, "fn", dsl::DLOG_LEVEL_INFO, "second");
  // Puts back the state with no outputs, which DLoggerTest expects if it runs later in the same
  // process.
  dsl::DLogger::SetOutputs(0);

  // The file name is the virtual clock's date in UTC. It is read after the last release has closed
  // the file, so the first line has been written out.
  std::ifstream in(folder / "20240305.log");
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("[a.cpp:9] TID"), std::string::npos) << text.str();
  EXPECT_EQ(text.str().find("second"), std::string::npos) << "no folder after the last release";
  std::filesystem::remove_all(folder);
}

}  // namespace
