// Every form and XML body of the sessions family, with every field set, read
// by readers of other origins: Python's parse_qsl gives back the values set,
// xmllint accepts the XML.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/protocol/framework/CFL_Operations.def"
#include "platform/protocol/framework/tests/IndependentReaders.h"
#include "platform/protocol/sessions/SessionsMessages.h"

using namespace cfl;

TEST(SessionsReaders, AgreeOnEveryFormAndXmlBody) {
  cfl::testing::Writer w;
  char pattern[] = "/tmp/vt_sessions_readers_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  w.folder = pattern;
  // Requests whose body is not their fields as set: the running state is a
  // large message (no form), the notification carries raw bytes behind its
  // pairs, and a recorder's time travels as its low 32 bits (the family test
  // covers all three).
  constexpr int32_t kRunningStat = 126, kNotifyWithData = 30, kTimingDvr = 163;
#define CFL_READER_ROW(opcode, name, Request, Response)                                     \
  if ((opcode) != kNotifyWithData && (opcode) != kTimingDvr && (opcode) != kRunningStat) { \
    w.add<Request>(#name);                                                                  \
  }                                                                                         \
  w.add<Response>(#name);
  CFL_SESSIONS_OPERATIONS(CFL_READER_ROW)
#undef CFL_READER_ROW
  EXPECT_GT(w.forms, 20);
  EXPECT_GT(w.xmls, 20);
  const std::string command = std::string(VT_PYTHON_FOR_TESTS " ") + VT_READERS_SCRIPT + " " + pattern;
  const int rc = std::system(command.c_str());
  std::filesystem::remove_all(w.folder);
  EXPECT_EQ(rc, 0) << command;
}
