// Readers of other origins over the alarm family: every form and XML body
// with every field set (Python's parse_qsl gives back the values set,
// xmllint accepts the XML), and the documents written by hand: the count
// reply's plans, the scheme list, and the Params of the type and template
// lists, StartAlarmRecord and cuSetAlarmHost.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/protocol/alarm/AlarmFamilyMessages.h"
#include "platform/protocol/case/tests/LargeBodyText.h"
#include "platform/protocol/framework/CFL_Operations.def"
#include "platform/protocol/framework/tests/IndependentReaders.h"
#include "platform/protocol/framework/tests/WireText.h"

using namespace cfl;
using cfl::testing::paramsOf;

TEST(AlarmReaders, AgreeOnEveryBody) {
  cfl::testing::Writer w;
  char pattern[] = "/tmp/vt_alarm_readers_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  w.folder = pattern;
#define CFL_READER_ROW(opcode, name, Request, Response) \
  w.addDeclared<Request>(#name);                        \
  w.addDeclared<Response>(#name);
  CFL_ALARM_QUERY_OPERATIONS(CFL_READER_ROW)
  CFL_ALARM_REPORT_OPERATIONS(CFL_READER_ROW)
  CFL_ALARM_SCHEME_OPERATIONS(CFL_READER_ROW)
  CFL_IVS_ALARM_OPERATIONS(CFL_READER_ROW)
  CFL_ALARM_HOST_OPERATIONS(CFL_READER_ROW)
#undef CFL_READER_ROW
  // The classes not declared as data, none skipped unseen: the large
  // messages' Params documents are read by the sweep of every classed row
  // (devices/tests/IndependentReadersTest.cpp), which also writes the others.
  EXPECT_EQ(w.undeclared, (std::vector<std::string>{"alarmTypeQuery response", "datetimeTempQuery response", "StartAlarmRecord request", "CU_ChnAlarmTypeQuery response", "cuSetAlarmHost request"}));
  EXPECT_GT(w.forms, 30);
  EXPECT_GT(w.xmls, 5);

  CFLCUQueryAlarmCountResponse count;
  count.count = 2;
  count.planNames = {"a\"b", "<c>&d"};
  ASSERT_EQ(count.encode(), 0);
  std::ofstream(w.folder / "count.xml") << cfl::testing::bodyOf(count);
  SchemeListItem scheme;
  std::strcpy(scheme.schemename, "night & <day>");
  scheme.status = -1;
  std::ofstream(w.folder / "schemes.xml") << CFLCuGetSchemeListResponse::writeBody({scheme, scheme});
  CFLCUAlarmTypeQueryResponse types;
  types.ATList.emplace_back();
  std::ofstream(w.folder / "types.xml") << paramsOf(types);
  CFLCUDatetimeTemplateQueryResponse templates;
  templates.DTTList.emplace_back();
  std::ofstream(w.folder / "templates.xml") << paramsOf(templates);
  CFLFUNStartAlarmRecordRequest record;
  record.RecList.emplace_back();
  record.Message = "m<&>";
  std::ofstream(w.folder / "record.xml") << paramsOf(record);
  CFLCUSetAlarmHostRequest host;
  std::ofstream(w.folder / "host.xml") << paramsOf(host);

  const std::string command = std::string(VT_PYTHON_FOR_TESTS " ") + VT_READERS_SCRIPT + " " + pattern;
  const int rc = std::system(command.c_str());
  std::filesystem::remove_all(w.folder);
  EXPECT_EQ(rc, 0) << command;
}
