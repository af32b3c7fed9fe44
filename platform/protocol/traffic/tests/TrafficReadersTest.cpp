// Readers of other origins over the traffic family: every form and XML body
// with every field set (Python's parse_qsl gives back the values set,
// xmllint accepts the XML), and the documents written by hand (the device
// traffic flow, an option command).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/protocol/framework/CFL_Operations.def"
#include "platform/protocol/framework/tests/IndependentReaders.h"
#include "platform/protocol/framework/tests/WireText.h"
#include "platform/protocol/traffic/TrafficMessages.h"

using namespace cfl;

// Bodies are written as files into a fresh temporary folder, and a Python script then reads them
// outside this process. Its exit code is the final verdict, so a mismatch it finds shows up only
// in the last check.
TEST(TrafficReaders, AgreeOnEveryBody) {
  cfl::testing::Writer w;
  char pattern[] = "/tmp/vt_traffic_readers_XXXXXX";
  // mkdtemp replaces the X's in place, so the pattern has to be a writable array. From here on it
  // holds the real folder path, which the command line at the end uses.
  ASSERT_NE(mkdtemp(pattern), nullptr);
  w.folder = pattern;
// Each operation row adds its request and its response under the same label, the row's name turned
// into text. The clean-up loop below relies on these labels as file name prefixes.
#define CFL_READER_ROW(opcode, name, Request, Response) \
  w.addDeclared<Request>(#name);                        \
  w.addDeclared<Response>(#name);
  CFL_CHECKPOINT_OPERATIONS(CFL_READER_ROW)
  CFL_PICTURE_SERVICE_OPERATIONS(CFL_READER_ROW)
  CFL_VEHICLE_ALARM_OPERATIONS(CFL_READER_ROW)
  CFL_VEHICLE_INFO_OPERATIONS(CFL_READER_ROW)
  CFL_TRAFFIC_FLOW_OPERATIONS(CFL_READER_ROW)
  CFL_FACE_OPERATIONS(CFL_READER_ROW)
  CFL_FINGERPRINT_OPERATIONS(CFL_READER_ROW)
#undef CFL_READER_ROW
  // The classes not declared as data, none skipped unseen: the large
  // messages' Params documents are read by the sweep of every classed row
  // (devices/tests/IndependentReadersTest.cpp), which also writes the others.
  EXPECT_EQ(w.undeclared, (std::vector<std::string>{"TyreAlarm response"}));
  // Both bounds are strict, so at least 16 forms and 16 XML bodies are needed. They catch a sweep
  // that writes almost nothing and would otherwise pass with little to read.
  EXPECT_GT(w.forms, 15);
  EXPECT_GT(w.xmls, 15);

  // The forms with repeated keys: every pair, in wire order, as set.
  for (const auto& entry : std::filesystem::directory_iterator(w.folder)) {
    const std::string name = entry.path().filename().string();
    // The dot ends the label, so a longer name with the same beginning does not match. Only files
    // other than XML go; the hand-built device and plan forms below take their place.
    if (name.rfind("funAddItcDevice.", 0) == 0 || name.rfind("cuModifyPathPlan.", 0) == 0) {
      if (entry.path().extension() != ".xml") std::filesystem::remove(entry.path());
    }
  }
  CFLAddITCDeviceRequset device;
  std::strcpy(device.name, "cam <1>");
  std::string expect = "port=0\ndevtype=0\nid=\nname=cam <1>\nusername=\nuserpsw=\nip=\n";
  const char* lists[] = {"chnlname", "channelno", "bPause", "direct", "laneNo", "flag1", "flag2",
                         "bigmax",   "bigmin",    "smallmax", "smallmin"};
  // The expected text is grouped by key: all channels of chnlname come first, then all of
  // channelno, and so on. Reordering the list changes the expected wire order.
  for (const char* list : lists) {
    for (size_t i = 0; i < CFLAddITCDeviceRequset::kChannels; ++i) {
      // The first channels carry values; the form leaves room for about 1,900 characters of them.
      const bool set = i < 8;
      // bPause is numeric, so an unset channel still reads 0, while an unset text is empty.
      // Channel 3 gives "bPause=3" and "direct=direct 3"; channel 8 gives "bPause=0" and
      // "direct=".
      const std::string value = std::string(list) == "bPause" ? std::to_string(set ? i : 0)
                                : set ? std::string(list) + " " + std::to_string(i)
                                      : std::string();
      expect += std::string(list) + "=" + value + "\n";
    }
  }
  // These texts must match the ones built above, key, blank and index, and the count of 8 must
  // match the bound used there.
  for (size_t i = 0; i < 8; ++i) {
    const std::string n = std::to_string(i);
    std::snprintf(device.chnlname[i], sizeof device.chnlname[i], "chnlname %s", n.c_str());
    std::snprintf(device.channelno[i], sizeof device.channelno[i], "channelno %s", n.c_str());
    device.bPause[i] = static_cast<uint32_t>(i);
    std::snprintf(device.direct[i], sizeof device.direct[i], "direct %s", n.c_str());
    std::snprintf(device.laneNo[i], sizeof device.laneNo[i], "laneNo %s", n.c_str());
    std::snprintf(device.flag1[i], sizeof device.flag1[i], "flag1 %s", n.c_str());
    std::snprintf(device.flag2[i], sizeof device.flag2[i], "flag2 %s", n.c_str());
    std::snprintf(device.bigmax[i], sizeof device.bigmax[i], "bigmax %s", n.c_str());
    std::snprintf(device.bigmin[i], sizeof device.bigmin[i], "bigmin %s", n.c_str());
    std::snprintf(device.smallmax[i], sizeof device.smallmax[i], "smallmax %s", n.c_str());
    std::snprintf(device.smallmin[i], sizeof device.smallmin[i], "smallmin %s", n.c_str());
  }
  expect += "model=0\nprovider=0\nchannelnum=0\nminSpeed=0\nmaxSpeed=0\nbigminSpeed=0\nbigmaxSpeed=0\nuseless=\n";
  ASSERT_EQ(device.encode(), 0);
  // The stream is a temporary, so the file is flushed and closed at the end of the statement,
  // before the script runs.
  std::ofstream(w.folder / "device.form") << cfl::testing::bodyOf(device);
  std::ofstream(w.folder / "device.expect") << expect;

  CFLCUModifyPathPlanRequest plan;
  // The expected text shows this -1 as 4294967295, its unsigned 32-bit form. The second pass point
  // and the fifth nopass point differ from the rest, so a shifted index would be noticed.
  plan.passPoints[1].Lati = -1;
  plan.nopassPoints[4].Longitude = 120.5;
  std::string planExpect = "id=\nphoneNum=\nmsgTime=0\nmsgType=\nsmsContext=\nstLogi=0\nstLati=0\n"
                           "stLongitude=0.000000\nstLatitude=0.000000\nflag=0\nnavigationType=\naddress=\n"
                           "navigationMode=\n";
  // Unlike the device lists, the keys alternate here: Logi, Lati, Longitude and Latitude of one
  // point, then the same four of the next.
  for (const char* list : {"pass", "nopass"}) {
    for (size_t i = 0; i < CFLCUModifyPathPlanRequest::kPoints; ++i) {
      const bool minusOne = std::string(list) == "pass" && i == 1;
      const bool far = std::string(list) == "nopass" && i == 4;
      planExpect += std::string(list) + "Logi=0\n" + list + "Lati=" + (minusOne ? "4294967295" : "0") + "\n" + list +
                    "Longitude=" + (far ? "120.500000" : "0.000000") + "\n" + list + "Latitude=0.000000\n";
    }
  }
  ASSERT_EQ(plan.encode(), 0);
  std::ofstream(w.folder / "plan.form") << cfl::testing::bodyOf(plan);
  std::ofstream(w.folder / "plan.expect") << planExpect;

  CFLDevTrafficFlowRequest flow;
  // The ampersand and angle brackets must be escaped in the XML, or the document would not be well
  // formed. The option parameter below tests the same for a command.
  std::strcpy(flow.channelId, "a&b <c>");
  flow.trafficLaneNum = 3;
  flow.flowState[2].Delay = 0.25f;
  ASSERT_EQ(flow.encode(), 0);
  std::ofstream(w.folder / "devTrafficFlow.xml") << cfl::testing::bodyOf(flow);
  CFLTrafficConfigRequest config;
  config.command.setCommand("SetLane");
  config.command.setParam("lane", "1 & <2>");
  ASSERT_EQ(config.encode(), 0);
  std::ofstream(w.folder / "trafficConfig.xml") << cfl::testing::bodyOf(config);

  const std::string command = std::string(VT_PYTHON_FOR_TESTS " ") + VT_READERS_SCRIPT + " " + pattern;
  const int rc = std::system(command.c_str());
  // The exit code is already held in rc, so the folder is removed whether or not the script
  // succeeded.
  std::filesystem::remove_all(w.folder);
  EXPECT_EQ(rc, 0) << command;
}
