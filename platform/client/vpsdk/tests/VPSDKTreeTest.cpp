// The device-tree functions against the stand-in central management server
// serving a tree laid out here: the document's length and copy, the walk from
// the root through departments and devices to channels, the counts a device
// record carries, the codes of every refusal, and a tree that changes between
// counting and reading.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <unistd.h>
#include <memory>
#include <string>
#include <vector>

#include "platform/client/vpsdk/VPSDKInterface.h"
#include "platform/client/vpsdk/tests/VPSDKStandInFixture.h"

namespace {

// The device document carries this value and the copied XML is searched for it, so both sides must
// use this one constant.
const char* const kDeviceSecret = "dev-s3cret";

// The name is built from the id. The attrs text is pasted in as it stands and must begin with a
// space, or it would run into the closing quote of rights.
std::string Channel(const std::string& id, const std::string& attrs = "") {
  return "<Channel id=\"" + id + "\" name=\"ch " + id + "\" status=\"1\" rights=\"1\"" + attrs + " />";
}

// Device 1000001: encoder units of 4 and 2 channels and an alarm-input unit
// of 2; 1000002: one channel, in a sub-department; 1000003: its only encoder
// unit lists its 8 channels as checkpoints (the second list); 1000004: a
// name of 300 bytes and no units.
std::string DeviceDocument(const std::string& extraDevice = "") {
  std::string d = "<?xml version=\"1.0\" encoding=\"utf-8\"?><Organization><Devices>";
  d += "<Device id=\"1000001\" type=\"65537\" name=\"NVR east\" manufacturer=\"12\" user=\"admin\" password=\"" +
       std::string(kDeviceSecret) +
       "\" ip=\"10.0.0.5\" port=\"9000\" status=\"1\" deviceCN=\"CN1\" deviceSN=\"SN1\" deviceIp=\"10.0.0.6\" "
       "devicePort=\"37777\" desc=\"east\">";
  // The two units of type 1 add up to the 6 encoder channels the walk expects (4 + 2); the unit of
  // type 3 supplies the 2 alarm inputs.
  d += "<UnitNodes type=\"1\" index=\"0\" channelnum=\"4\">";
  d += Channel("1000001$1$0$1", " channelType=\"1\" cameraType=\"2\" latitude=\"30.1\" multicastIp=\"239.0.0.1\" multicastPort=\"5000\"");
  d += Channel("1000001$1$0$2", " cameraType=\"4\"");
  d += Channel("1000001$1$0$3", " cameraType=\"9\"");
  d += Channel("1000001$1$0$4");
  d += "</UnitNodes><UnitNodes type=\"1\" index=\"1\" channelnum=\"2\">";
  d += Channel("1000001$1$1$1") + Channel("1000001$1$1$2");
  d += "</UnitNodes><UnitNodes type=\"3\" index=\"0\" channelnum=\"2\">";
  d += Channel("1000001$3$0$1") + Channel("1000001$3$0$2");
  d += "</UnitNodes></Device>";
  d += "<Device id=\"1000002\" type=\"65537\" name=\"West cam\" status=\"1\"><UnitNodes type=\"1\" index=\"0\" "
       "channelnum=\"1\">" +
       Channel("1000002$1$0$1") + "</UnitNodes></Device>";
  // The manufacturer "x7" is not a number; the walk expects it to be read as 0, where "12" gives
  // 12.
  d += "<Device id=\"1000003\" type=\"65537\" name=\"Bays\" manufacturer=\"x7\" status=\"2\"><UnitNodes type=\"1\" "
       "index=\"0\" channelnum=\"8\">";
  for (int i = 1; i <= 8; ++i) d += Channel("1000003$1$0$" + std::to_string(i), " channelType=\"2\"");
  d += "</UnitNodes></Device>";
  d += "<Device id=\"1000004\" type=\"65537\" name=\"" + std::string(300, 'n') + "\" status=\"1\" />";
  // Must be a whole Device element or empty. It goes last, so the four fixed devices keep their
  // places.
  d += extraDevice;
  d += "</Devices></Organization>";
  return d;
}

// Devices appear here by id only and their details come from DeviceDocument, so an added device
// needs an entry in both. extraDevice lands directly under 001, raising that department's device
// count from 3 to 4; 1000002 belongs to 001001 and is not among the 3.
std::string OrgDocument(const std::string& extraDevice = "") {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?><Organization><Department coding=\"001\" name=\"HQ\">"
         "<Device id=\"1000001\" /><Device id=\"1000003\" /><Device id=\"1000004\" />" +
         extraDevice +
         "<Department coding=\"001001\" name=\"West\"><Device id=\"1000002\" /></Department>"
         "<Department coding=\"001002\" name=\"East\" /></Department></Organization>";
}

// Escapes quotes and backslashes only, which is enough for the XML built here; text with line
// breaks or other control characters would not give valid JSON.
std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// Serves the standard tree before each test but does not log in, because the refusal test needs
// the state before login. Tests that read the tree call Load first.
class VPSDKTree : public VPSdk::test::VPSDKStandIn {
 protected:
  void SetUp() override {
    VPSDKStandIn::SetUp();
    // A fatal failure inside LayOut only returns from LayOut; the wrapper makes SetUp stop as
    // well.
    ASSERT_NO_FATAL_FAILURE(LayOut(OrgDocument(), DeviceDocument()));
  }
  void TearDown() override {
    VPSDKStandIn::TearDown();
    std::remove(treeFile_.c_str());
  }

  void LayOut(const std::string& org, const std::string& devices) {
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the server is told to read it.
    std::ofstream(treeFile_) << "{\"org\": " << JsonString(org) << ", \"devices\": " << JsonString(devices) << "}";
    ASSERT_TRUE(server_->command("tree " + treeFile_));
  }

  // Logs in and loads the tree; the document's length.
  int Load() {
    Login();
    // Stays -1 if the call fails without writing a length; the EXPECT does not stop the test, so a
    // caller that sizes a buffer from the result must check it first.
    int length = -1;
    EXPECT_EQ(VPSDK_RET_SUCCESS, VPSDK_LoadGroupInfo(handle_, &length, kTimeoutMs));
    return length;
  }

  // The coding goes in and the counts come back in the same record. A refused call is reported as
  // a failure, yet the test goes on with whatever the record holds.
  VPSDKDepChildCount CountsOf(const char* coding) {
    VPSDKDepChildCount counts{};
    snprintf(counts.coding, sizeof counts.coding, "%s", coding);
    EXPECT_EQ(VPSDK_RET_SUCCESS, VPSDK_GetDepChildCount(handle_, &counts));
    return counts;
  }

  // The process id keeps test processes running side by side from overwriting each other's tree.
  std::string treeFile_ = ::testing::TempDir() + "vpsdk_tree_" + std::to_string(getpid()) + ".json";
};

TEST_F(VPSDKTree, TheDocumentIsCopiedOnlyAtItsExactLengthAndHidesDeviceLogins) {
  const int length = Load();
  ASSERT_GT(length, 0);
  // Two spare bytes: one so that the attempt with length + 1 stays inside the buffer, one that
  // remains zero. The zero fill also ends the string built from the buffer below.
  std::vector<char> buffer(static_cast<size_t>(length) + 2, 0);
  // Both neighbours of the right length are tried, since a buffer that is too long is refused just
  // like one that is too short.
  for (int wrong : {length - 1, length + 1}) {
    SCOPED_TRACE(wrong);
    EXPECT_EQ(VPSDK_RET_LENGTH_MISMATCH, VPSDK_GetGroupXml(handle_, buffer.data(), wrong, kTimeoutMs));
    EXPECT_EQ(0, buffer[0]) << "nothing written";
  }
  ASSERT_EQ(VPSDK_RET_SUCCESS, VPSDK_GetGroupXml(handle_, buffer.data(), length, kTimeoutMs));
  EXPECT_EQ(0, buffer[static_cast<size_t>(length)]) << "no terminator written past the length";
  const std::string xml(buffer.data());
  EXPECT_EQ(static_cast<size_t>(length), xml.size());
  EXPECT_NE(std::string::npos, xml.find("1000001$1$1$2"));
  EXPECT_EQ(std::string::npos, xml.find(kDeviceSecret)) << xml;
  // The quotes are part of the search, so only an attribute whose entire value is admin would
  // match.
  EXPECT_EQ(std::string::npos, xml.find("\"admin\"")) << xml;
}

TEST_F(VPSDKTree, WalkFromTheRootToTheChannels) {
  Load();
  VPSDKDepInfo root{};
  ASSERT_EQ(VPSDK_RET_SUCCESS, VPSDK_GetRootDepInfo(handle_, &root));
  EXPECT_STREQ("001", root.coding);
  EXPECT_STREQ("HQ", root.name);

  VPSDKDepChildCount counts = CountsOf(root.coding);
  // Fatal checks, because the arrays below are sized for exactly 2 departments and 3 devices.
  ASSERT_EQ(2, counts.depCount);
  ASSERT_EQ(3, counts.devCount);
  std::vector<VPSDKDepInfo> deps(2);
  std::vector<VPSDKDeviceInfo> devices(3);
  VPSDKDepChildren children{};
  snprintf(children.coding, sizeof children.coding, "001");
  children.depCount = 2;
  children.deps = deps.data();
  children.devCount = 3;
  children.devices = devices.data();
  ASSERT_EQ(VPSDK_RET_SUCCESS, VPSDK_GetDepChildren(handle_, &children));
  EXPECT_STREQ("001001", deps[0].coding);
  EXPECT_STREQ("West", deps[0].name);
  EXPECT_STREQ("001002", deps[1].coding);

  struct Expected {
    const char* id;
    int encoders;
    int alarmIns;
    int manufacturer;
    int status;
  };
  // 1000003 counts 8 encoder channels here although ChannelCapacities shows that none of them is
  // listed; 1000004 has no units, so both its counts are 0.
  const Expected expected[] = {{"1000001", 6, 2, 12, 1}, {"1000003", 8, 0, 0, 2}, {"1000004", 0, 0, 0, 1}};
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(expected[i].id);
    EXPECT_STREQ(expected[i].id, devices[i].id);
    EXPECT_EQ(expected[i].encoders, devices[i].encoderChannelCount);
    EXPECT_EQ(expected[i].alarmIns, devices[i].alarmInCount);
    EXPECT_EQ(expected[i].manufacturer, devices[i].manufacturer);
    EXPECT_EQ(expected[i].status, devices[i].status);
    EXPECT_STREQ("", devices[i].user) << "device logins stay out of the record";
    EXPECT_STREQ("", devices[i].password);
  }
  EXPECT_STREQ("10.0.0.5", devices[0].ip);
  EXPECT_EQ(9000, devices[0].port);
  EXPECT_EQ(37777, devices[0].devicePort);
  EXPECT_STREQ("SN1", devices[0].deviceSN);
  // The document gives 300 letters; 255 of them are kept.
  EXPECT_EQ(std::string(255, 'n'), devices[2].name) << "cut to its field";

  VPSDKDepChildCount west = CountsOf("001001");
  EXPECT_EQ(0, west.depCount);
  EXPECT_EQ(1, west.devCount);

  // Six records cover both encoder units; the two alarm inputs of the device are not part of this
  // list.
  std::vector<VPSDKChannelInfo> channels(6);
  VPSDKDevChannels list{};
  snprintf(list.deviceId, sizeof list.deviceId, "1000001");
  list.count = 6;
  list.channels = channels.data();
  ASSERT_EQ(VPSDK_RET_SUCCESS, VPSDK_GetDeviceChannels(handle_, &list));
  EXPECT_EQ(6, list.count);
  const char* ids[] = {"1000001$1$0$1", "1000001$1$0$2", "1000001$1$0$3",
                       "1000001$1$0$4", "1000001$1$1$1", "1000001$1$1$2"};
  for (int i = 0; i < 6; ++i) EXPECT_STREQ(ids[i], channels[static_cast<size_t>(i)].id);
  // The attribute "2", "4", "9" and none: 2, 4, then the plain camera twice.
  const int cameraTypes[] = {2, 4, 1, 1};
  // The value 9 and a missing attribute both end as 1, so an unknown type does not reach the
  // caller as it stands.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(cameraTypes[i], channels[static_cast<size_t>(i)].cameraType) << i;
  EXPECT_STREQ("30.1", channels[0].latitude);
  EXPECT_STREQ("239.0.0.1", channels[0].multicastIp);
  EXPECT_EQ(5000, channels[0].multicastPort);
  EXPECT_EQ(1, channels[0].channelType);
}

// Unlike the department call, which wants exact counts, this one accepts spare room: capacity 8
// succeeds and the count comes back as 6. Capacity 5 is refused, since no partial list is given.
TEST_F(VPSDKTree, ChannelCapacities) {
  Load();
  struct Case {
    const char* device;
    int capacity;
    int code;
    int count;  // afterwards
  };
  const Case cases[] = {
      {"1000001", 6, VPSDK_RET_SUCCESS, 6},
      {"1000001", 8, VPSDK_RET_SUCCESS, 6},
      {"1000001", 5, VPSDK_RET_COUNT_MISMATCH, 5},  // the capacity stays
      {"1000003", 4, VPSDK_RET_SUCCESS, 0},         // checkpoints are not listed
      {"1000004", 4, VPSDK_RET_SUCCESS, 4},         // no encoder unit: unchanged
      {"9999999", 4, VPSDK_RET_NO_GROUP_DATA, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.device) + " capacity " + std::to_string(c.capacity));
    // One record more than the capacity that is passed on; it must still be empty afterwards,
    // which shows an overrun.
    std::vector<VPSDKChannelInfo> channels(static_cast<size_t>(c.capacity) + 1);
    VPSDKDevChannels list{};
    snprintf(list.deviceId, sizeof list.deviceId, "%s", c.device);
    list.count = c.capacity;
    list.channels = channels.data();
    EXPECT_EQ(c.code, VPSDK_GetDeviceChannels(handle_, &list));
    EXPECT_EQ(c.count, list.count);
    EXPECT_STREQ("", channels[static_cast<size_t>(c.capacity)].id) << "nothing past the capacity";
  }
}

TEST_F(VPSDKTree, RefusalsInTheirOrder) {
  VPSDKDepInfo dep{};
  VPSDKDepChildCount counts{};
  VPSDKDepChildren children{};
  VPSDKDevChannels channels{};
  char buffer[8] = {};
  const int gone = handle_ + 1000;
  // A null record is refused before the handle is looked at.
  EXPECT_EQ(VPSDK_RET_INVALID_PARAM, VPSDK_GetGroupXml(gone, nullptr, 8, 0));
  EXPECT_EQ(VPSDK_RET_INVALID_PARAM, VPSDK_GetRootDepInfo(gone, nullptr));
  EXPECT_EQ(VPSDK_RET_INVALID_PARAM, VPSDK_GetDepChildCount(gone, nullptr));
  EXPECT_EQ(VPSDK_RET_INVALID_PARAM, VPSDK_GetDepChildren(gone, nullptr));
  EXPECT_EQ(VPSDK_RET_INVALID_PARAM, VPSDK_GetDeviceChannels(gone, nullptr));
  // The records are still empty. On a live handle an empty coding gives INVALID_PARAM further
  // down, so INVALID_HANDLE here shows that the handle is checked before the contents.
  EXPECT_EQ(VPSDK_RET_INVALID_HANDLE, VPSDK_GetGroupXml(gone, buffer, 8, 0));
  EXPECT_EQ(VPSDK_RET_INVALID_HANDLE, VPSDK_GetRootDepInfo(gone, &dep));
  EXPECT_EQ(VPSDK_RET_INVALID_HANDLE, VPSDK_GetDepChildCount(gone, &counts));
  EXPECT_EQ(VPSDK_RET_INVALID_HANDLE, VPSDK_GetDepChildren(gone, &children));
  EXPECT_EQ(VPSDK_RET_INVALID_HANDLE, VPSDK_GetDeviceChannels(gone, &channels));
  EXPECT_EQ(VPSDK_RET_INVALID_HANDLE, VPSDK_LoadGroupInfo(gone, nullptr, 0));

  // An unlikely start value, so that any write by the refused call would show.
  int length = -5;
  EXPECT_EQ(VPSDK_RET_SEND_FAILED, VPSDK_LoadGroupInfo(handle_, &length, kTimeoutMs)) << "before login";
  EXPECT_EQ(-5, length);
  // A length of 0 is refused as a parameter even though no tree has been loaded yet.
  EXPECT_EQ(VPSDK_RET_INVALID_PARAM, VPSDK_GetGroupXml(handle_, buffer, 0, 0));

  Load();
  EXPECT_EQ(VPSDK_RET_INVALID_PARAM, VPSDK_GetDepChildCount(handle_, &counts)) << "empty coding";
  snprintf(counts.coding, sizeof counts.coding, "001999");
  EXPECT_EQ(VPSDK_RET_INVALID_PARAM, VPSDK_GetDepChildCount(handle_, &counts)) << "not in the tree";
  // Counts that differ from the tree's: nothing is written.
  snprintf(children.coding, sizeof children.coding, "001");
  // The record asks for 0 departments and 0 devices against 2 and 3 in the tree, and its array
  // pointers are null, so the mismatch has to be found before anything is copied.
  EXPECT_EQ(VPSDK_RET_COUNT_MISMATCH, VPSDK_GetDepChildren(handle_, &children));
}

// Counts go stale once a new tree is loaded: the old 3 devices no longer fit the tree's 4, the
// read is refused whole, and the caller counts again and repeats it.
TEST_F(VPSDKTree, ATreeChangedBetweenCountingAndReadingIsReadAgain) {
  Load();
  const VPSDKDepChildCount counts = CountsOf("001");
  ASSERT_EQ(3, counts.devCount);
  const std::string added = "<Device id=\"1000005\" type=\"65537\" name=\"Added\" status=\"1\" />";
  ASSERT_NO_FATAL_FAILURE(LayOut(OrgDocument("<Device id=\"1000005\" />"), DeviceDocument(added)));
  int length = 0;
  // Called directly instead of through Load, which would log in a second time.
  ASSERT_EQ(VPSDK_RET_SUCCESS, VPSDK_LoadGroupInfo(handle_, &length, kTimeoutMs));

  std::vector<VPSDKDepInfo> deps(2);
  // Room for 4 from the start, so the second read can reuse the array; the first still announces
  // only 3.
  std::vector<VPSDKDeviceInfo> devices(4);
  VPSDKDepChildren children{};
  snprintf(children.coding, sizeof children.coding, "001");
  children.depCount = counts.depCount;
  children.deps = deps.data();
  children.devCount = counts.devCount;
  children.devices = devices.data();
  EXPECT_EQ(VPSDK_RET_COUNT_MISMATCH, VPSDK_GetDepChildren(handle_, &children));
  EXPECT_STREQ("", deps[0].coding) << "nothing written";

  // Only the device count is renewed, as the added device leaves the 2 departments unchanged.
  children.devCount = CountsOf("001").devCount;
  ASSERT_EQ(4, children.devCount);
  ASSERT_EQ(VPSDK_RET_SUCCESS, VPSDK_GetDepChildren(handle_, &children));
  bool seen = false;
  // Searches all four records, so the test does not depend on where the added device is placed.
  for (const VPSDKDeviceInfo& d : devices) seen = seen || std::string(d.id) == "1000005";
  EXPECT_TRUE(seen);
}

}  // namespace
