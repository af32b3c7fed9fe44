// Every form and XML body of the families declared as data, with every field
// set, read by readers of other origins: Python's parse_qsl gives back the
// values set, xmllint accepts the XML (tests/readers.py).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/protocol/alarm/AlarmFamilyMessages.h"
#include "platform/protocol/devices/DevicesMessages.h"
#include "platform/protocol/framework/CFL_Operations.def"
#include "platform/protocol/framework/HTTP/String.h"
#include "platform/protocol/framework/tests/IndependentReaders.h"
#include "platform/protocol/framework/tests/WireText.h"
#include "platform/protocol/live/PtzMessages.h"
#include "platform/protocol/recording/RecordingMessages.h"
#include "platform/protocol/traffic/TrafficMessages.h"

using namespace cfl;

namespace {

using cfl::testing::Writer;
namespace fs = std::filesystem;

}  // namespace

TEST(IndependentReaders, AgreeOnEveryFormAndXmlBody) {
  Writer w;
  char pattern[] = "/tmp/vt_readers_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  w.folder = pattern;
#define CFL_READER_ROW(opcode, name, Request, Response) \
  w.add<Request>(#name);                                \
  w.add<Response>(#name);
  CFL_AREA_OPERATIONS(CFL_READER_ROW)
  CFL_RESOURCE_OPERATIONS(CFL_READER_ROW)
  CFL_DEVICE_STATUS_OPERATIONS(CFL_READER_ROW)
  CFL_DEVICE_SETTING_OPERATIONS(CFL_READER_ROW)
  CFL_REGISTRATION_OPERATIONS(CFL_READER_ROW)
  CFL_WEB_POST_OPERATIONS(CFL_READER_ROW)
  CFL_RECORD_CONTROL_OPERATIONS(CFL_READER_ROW)
  CFL_RECORD_LOCK_OPERATIONS(CFL_READER_ROW)
  CFL_PLAYBACK_TALK_OPERATIONS(CFL_READER_ROW)
  CFL_STREAM_OPERATIONS(CFL_READER_ROW)
  CFL_PICTURE_OPERATIONS(CFL_READER_ROW)
  CFL_STORAGE_SERVER_OPERATIONS(CFL_READER_ROW)
  CFL_TAG_OPERATIONS(CFL_READER_ROW)
  CFL_RECORD_QUERY_OPERATIONS(CFL_READER_ROW)
  CFL_ORG_CHANGE_OPERATIONS(CFL_READER_ROW)
  CFL_MATRIX_OPERATIONS(CFL_READER_ROW)
  CFL_TV_WALL_CONFIG_OPERATIONS(CFL_READER_ROW)
  CFL_PTZ_EXTRA_OPERATIONS(CFL_READER_ROW)
  CFL_PTZ_LOCK_OPERATIONS(CFL_READER_ROW)
  CFL_ISCSI_OPERATIONS(CFL_READER_ROW)
  CFL_TRAFFIC_INFORMATION_OPERATIONS(CFL_READER_ROW)
  CFL_ALARM_TRANSFER_OPERATIONS(CFL_READER_ROW)
#undef CFL_READER_ROW
  EXPECT_GT(w.forms, 20);
  EXPECT_GT(w.xmls, 20);
  const std::string command = std::string(VT_PYTHON_FOR_TESTS " ") + VT_READERS_SCRIPT + " " + pattern;
  const int rc = std::system(command.c_str());
  fs::remove_all(w.folder);
  EXPECT_EQ(rc, 0) << command;
}
