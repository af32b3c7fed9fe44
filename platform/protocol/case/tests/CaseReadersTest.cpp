// Readers of other origins over the interrogation family: every form and XML
// body with every field set (Python's parse_qsl gives back the values set,
// xmllint accepts the XML), and the documents written by hand (the burn
// header, the encode plan, the large-message lists).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/protocol/case/CaseMessages.h"
#include "platform/protocol/case/tests/LargeBodyText.h"
#include "platform/protocol/framework/CFL_Operations.def"
#include "platform/protocol/framework/tests/IndependentReaders.h"
#include "platform/protocol/framework/tests/WireText.h"

using namespace cfl;

namespace {

using cfl::testing::paramsOf;

}  // namespace

TEST(CaseReaders, AgreeOnEveryBody) {
  cfl::testing::Writer w;
  char pattern[] = "/tmp/vt_case_readers_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  w.folder = pattern;
#define CFL_READER_ROW(opcode, name, Request, Response) \
  w.addDeclared<Request>(#name);                        \
  w.addDeclared<Response>(#name);
  CFL_CASE_OPERATIONS(CFL_READER_ROW)
#undef CFL_READER_ROW
  // The classes not declared as data, none skipped unseen: the large
  // messages' Params documents are read by the sweep of every classed row
  // (devices/tests/IndependentReadersTest.cpp), which also writes the others.
  EXPECT_EQ(w.undeclared, (std::vector<std::string>{"queryInterrogationCase response", "CU_GetEncodePlan response", "CU_QueryInterrogationPersonInfo response", "CU_GetSingleCaseInfo response", "CU_LoginInterrogation response", "CU_GetInterrogateLabelInfo response", "CU_GetTemplateList response", "CU_NotifyAll response", "QueryInterrogationEx response"}));
  EXPECT_GT(w.forms, 20);
  EXPECT_GT(w.xmls, 10);

  CFLCUSetDevBurnerInfoRequest header;
  std::strcpy(header.caseName, "a&b <c> \"d\"");
  header.customCases.emplace_back();
  ASSERT_EQ(header.buildBody(), 0);
  std::ofstream(w.folder / "burnHeader.xml") << header.getBody();
  CFLCUGetEncodePlanResponse plan;
  plan.encodeTypes = {"h264", "a<b"};
  ASSERT_EQ(plan.encode(), 0);
  std::ofstream(w.folder / "encodePlan.xml") << cfl::testing::bodyOf(plan);
  CFLCULoginInterrogationResponse login;
  login.rooms.emplace_back();
  std::ofstream(w.folder / "rooms.xml") << paramsOf(login);
  CFLCUGetTemplateListResponse templates;
  templates.templates.emplace_back();
  std::ofstream(w.folder / "templates.xml") << paramsOf(templates);
  CFLCUNotifyAllResponse users;
  users.users.emplace_back();
  std::ofstream(w.folder / "users.xml") << paramsOf(users);

  const std::string command = std::string(VT_PYTHON_FOR_TESTS " ") + VT_READERS_SCRIPT + " " + pattern;
  const int rc = std::system(command.c_str());
  std::filesystem::remove_all(w.folder);
  EXPECT_EQ(rc, 0) << command;
}
