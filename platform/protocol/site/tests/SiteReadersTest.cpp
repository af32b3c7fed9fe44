// Readers of other origins over the site-monitoring family: every form and
// XML body with every field set (Python's parse_qsl gives back the values
// set, xmllint accepts the XML), and the documents written by hand.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/protocol/case/tests/LargeBodyText.h"
#include "platform/protocol/framework/CFL_Operations.def"
#include "platform/protocol/framework/tests/IndependentReaders.h"
#include "platform/protocol/framework/tests/WireText.h"
#include "platform/protocol/site/SiteMessages.h"

using namespace cfl;

namespace {

using cfl::testing::paramsOf;

}  // namespace

// Writes message bodies to a temporary folder and lets an external Python script judge them, so
// the encoders are not checked merely by their own decoders. The writer object carries the folder
// and the counts, and needs its folder before the first body is added. The test passes when the
// script exits with 0.
TEST(SiteReaders, AgreeOnEveryBody) {
  cfl::testing::Writer w;
  // mkdtemp overwrites the X's in place, so this must be a writable array; afterwards it holds the
  // real path, which the script receives.
  char pattern[] = "/tmp/vt_site_readers_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  w.folder = pattern;
#define CFL_READER_ROW(opcode, name, Request, Response) \
  w.addDeclared<Request>(#name);                        \
  w.addDeclared<Response>(#name);
  CFL_SITE_OPERATIONS(CFL_READER_ROW)
#undef CFL_READER_ROW
  EXPECT_GT(w.forms, 40);
  // The minimum counts keep an almost empty folder from passing as agreement.
  EXPECT_GT(w.xmls, 10);

  CFLCUGetDoorAuthResponse rights;
  // One default entry makes the list element itself appear in the XML.
  rights.rights.emplace_back();
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // script starts.
  std::ofstream(w.folder / "rights.xml") << paramsOf(rights);
  CFLCUDoorProgramRequest program;
  std::ofstream(w.folder / "program.xml") << paramsOf(program);
  CFLCUEnvQueryResponse env;
  env.envInfos.emplace_back();
  std::ofstream(w.folder / "env.xml") << paramsOf(env);
  CFLCUSetElectricNetRequest electric;
  std::ofstream(w.folder / "electric.xml") << paramsOf(electric);
  CFLFiveUnionListInRequest list;
  list.command.setCommand("ListIn");
  // Markup characters in the value force the writer to escape them.
  list.command.setParam("a", "x<y>&z");
  ASSERT_EQ(list.encode(), 0);
  std::ofstream(w.folder / "command.xml") << cfl::testing::bodyOf(list);
  CFLGetLabelByFormCodeResponse labels;
  labels.labels = {"a\"b", "<c>"};
  ASSERT_EQ(labels.encode(), 0);
  std::ofstream(w.folder / "labels.xml") << cfl::testing::bodyOf(labels);

  const std::string command = std::string(VT_PYTHON_FOR_TESTS " ") + VT_READERS_SCRIPT + " " + pattern;
  const int rc = std::system(command.c_str());
  // Cleanup precedes the check, so a failing script leaves no folder behind.
  std::filesystem::remove_all(w.folder);
  EXPECT_EQ(rc, 0) << command;
}
