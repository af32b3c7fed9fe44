// The tree document behind its facade: loading and merging the platform's
// organisation XML, bad XML, lookups by id, records, and GetXml.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <chrono>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <thread>

#include "platform/client/tree/DGroupParser.h"

namespace DGP {
namespace {

// Binary mode keeps the bytes as they are, which the comparison with the golden document depends
// on. A file that cannot be opened records a failure and yields an empty string.
std::string Fixture(const char* name) {
  std::ifstream in(std::string(VT_FIXTURES_DIR) + "/" + name, std::ios::binary);
  EXPECT_TRUE(in) << name;
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The length is passed along, so the parser is told where the text ends. The result is returned
// unchecked because several tests expect an error code.
int32_t Load(DGroupParser& p, const std::string& xml, int32_t rootFlag = 0) {
  return p.LoadXml(xml.data(), xml.size(), rootFlag);
}

std::string Xml(DGroupParser& p) {
  dsl::DStr out;
  EXPECT_EQ(p.GetXml(out), 0);
  return out.ToStdString();
}

class LoadedTree : public ::testing::Test {
 protected:
  // Each test gets its own freshly loaded tree, so edits in one cannot affect another. If the load
  // fails here, the test body does not run.
  void SetUp() override { ASSERT_EQ(Load(tree, Fixture("org_full.xml")), 0); }
  DGroupParser tree;
};

TEST(TreeDocumentTest, EmptyDocumentHasTheNamedRoot) {
  DGroupParser p;
  // A parser has a root department and a MaxDevID before any load, so GetXml and the root lookups
  // work on an empty tree.
  EXPECT_EQ(Xml(p),
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
            "<Organization>\n"
            "\t<Department coding=\"001\" name=\"root\" modifytime=\"\" MaxDepID=\"0\" sn=\"\" memo=\"\" "
            "deptype=\"0\" depsort=\"0\" isPlatform=\"0\" chargebooth=\"0\" />\n"
            "\t<Devices MaxDevID=\"1000\" />\n"
            "</Organization>\n");
  DepInfo root;
  EXPECT_EQ(p.GetRootDepInfo(root), 0);
  EXPECT_EQ(root.name, "root");
  EXPECT_EQ(p.GetListedDeviceCount(), 0);
}

TEST_F(LoadedTree, BadXmlIsRefusedAndLeavesTheTreeAsItWas) {
  // The whole tree is compared as text before and after each refused load, so a partial merge
  // would show up in any part that GetXml writes.
  const std::string before = Xml(tree);
  // The last entry holds a complete Organization followed by stray characters. Device x must not
  // appear, so the text has to parse to its end before anything is merged.
  const char* bad[] = {"not xml at all", "<Organization><Department coding='001'>", "", "<a></b>",
                       "<Organization><Devices><Device id='x'/></Devices></Organization><<"};
  for (const char* b : bad) {
    EXPECT_EQ(tree.LoadXml(b, strlen(b), 0), kErrBadXml) << b;
    EXPECT_EQ(Xml(tree), before) << b;
  }
  EXPECT_EQ(tree.LoadXml(nullptr, 5, 0), kErrBadXml);
  // Well-formed documents without the expected parts load what they have.
  for (const char* ok : {"<Organization/>", "<Other/>", "<Organization><Devices/></Organization>"}) {
    // A result of 0 means the text was well formed, not that it brought anything: even an unknown
    // top element is accepted and changes nothing.
    EXPECT_EQ(tree.LoadXml(ok, strlen(ok), 0), 0) << ok;
    EXPECT_EQ(Xml(tree), before) << ok;
  }
}

TEST_F(LoadedTree, DepartmentsAndListedIds) {
  DepInfo root;
  ASSERT_EQ(tree.GetRootDepInfo(root), 0);
  EXPECT_EQ(root.coding, "001");
  EXPECT_EQ(root.name, "总部");
  EXPECT_EQ(root.orgExtType, 0);  // the root record leaves it alone
  DepInfo info;
  ASSERT_EQ(tree.GetDepInfo("001", info), 0);
  EXPECT_EQ(info.orgExtType, 5);

  // Kind 0 counts sub-departments, 1 devices and 2 channels. An unknown kind and an unknown
  // department both give -1, while an existing department with no such children gives 0.
  EXPECT_EQ(tree.GetDepChildCount("001", 0), 3);
  EXPECT_EQ(tree.GetDepChildCount("001", 1), 2);
  EXPECT_EQ(tree.GetDepChildCount("001", 2), 2);
  EXPECT_EQ(tree.GetDepChildCount("009", 0), -1);
  EXPECT_EQ(tree.GetDepChildCount("001", 3), -1);

  // Sub-departments in coding order.
  const char* order[] = {"001001", "001002", "001A01002"};
  for (int i = 0; i < 3; ++i) {
    DepInfo child;
    EXPECT_EQ(tree.GetDepChildDepInfo("001", i, child), 0);
    EXPECT_EQ(child.coding, order[i]);
  }
  DepInfo untouched;
  untouched.name = "keep";
  // An index past the end still returns 0 and leaves the record as it was, so 0 alone does not say
  // that the record was filled. Just an unknown department gives -1.
  EXPECT_EQ(tree.GetDepChildDepInfo("001", 3, untouched), 0);
  EXPECT_EQ(untouched.name, "keep");
  EXPECT_EQ(tree.GetDepChildDepInfo("nope", 0, untouched), -1);

  dsl::DStr id;
  // The third argument is the index and the fourth picks the list, 0 for devices and 1 for
  // channels. Here, unlike with department records, an index past the end fails.
  EXPECT_EQ(tree.GetDepChildId("001", 0, 0, id), 0);
  EXPECT_EQ(id, "1000001");
  EXPECT_EQ(tree.GetDepChildId("001", 1, 1, id), 0);
  EXPECT_EQ(id, "1000001$1$0$10");
  EXPECT_EQ(tree.GetDepChildId("001", 2, 0, id), -1);
  EXPECT_EQ(id, "");  // a failed call empties the out text
  id = "x";
  EXPECT_EQ(tree.GetDepChildId("nope", 0, 0, id), -1);
  EXPECT_EQ(id, "");

  dsl::DStr text;
  EXPECT_EQ(tree.GetDepModifyTime("001002", text), 0);
  EXPECT_EQ(text, "m2");
  EXPECT_EQ(tree.GetDepModifyTime("001999", text), -1);
  EXPECT_EQ(tree.GetParentDepCoding("001002003", text), 0);
  EXPECT_EQ(text, "001002");
  // The root has no parent, so the call fails instead of returning the root itself.
  EXPECT_EQ(tree.GetParentDepCoding("001", text), -1);

  // Listed devices: named directly or as the device part of a channel.
  EXPECT_EQ(tree.GetListedDeviceCount(), 3);
  dsl::DStr ids[5];
  // The array may be larger than the list. Three slots are filled, the others stay as they were,
  // and the result is 0 rather than the number written.
  EXPECT_EQ(tree.GetListedDeviceIds(ids, 5), 0);
  EXPECT_EQ(ids[0], "1000001");
  EXPECT_EQ(ids[2], "1000003");
  EXPECT_EQ(ids[3], "");
  EXPECT_EQ(tree.GetListedDeviceIds(ids, 0), -1);
}

TEST_F(LoadedTree, DepartmentEdits) {
  // Adding returns 1 while removing returns 0, and both give -1 for an unknown department. The new
  // department can be looked up at once and starts out empty.
  EXPECT_EQ(tree.AddDepChild("001002", 0, "001002009"), 1);
  EXPECT_EQ(tree.GetDepChildCount("001002009", 0), 0);
  EXPECT_EQ(tree.AddDepChild("001999", 1, "dev"), -1);
  EXPECT_EQ(tree.AddDepChild("001001", 1, "4000001"), 1);
  // Adding a device to a department also puts it on the shared list, from 3 to 4, and removing it
  // takes it off again. No device record is needed for that.
  EXPECT_EQ(tree.GetListedDeviceCount(), 4);
  EXPECT_EQ(tree.RemoveDepChild("001001", 1, "4000001"), 0);
  EXPECT_EQ(tree.GetListedDeviceCount(), 3);
  EXPECT_EQ(tree.RemoveDepChild("001999", 1, "x"), -1);
  EXPECT_EQ(tree.RemoveDepChild("001", 0, "001002"), 0);
  // Removing 001002 takes everything below it along, so its child 001002003 is gone as well.
  EXPECT_EQ(tree.GetDepChildCount("001002003", 0), -1);
}

TEST_F(LoadedTree, SecondTree) {
  // The fixture carries a second "Department": later single-department
  // documents refresh both trees, until Clear.
  EXPECT_EQ(tree.AddSecondDepChild("002", 0, "003"), 0);  // three characters: ignored
  EXPECT_EQ(tree.AddSecondDepChild("002", 0, "002001"), 1);
  dsl::DStr parent;
  // The department 002001003 does not exist. Its parent is derived from the coding and then found,
  // as 002001 was added just above.
  EXPECT_EQ(tree.GetSecondParentDepCoding("002001003", parent), 0);
  EXPECT_EQ(parent, "002001");
  const std::string update = "<Organization><Department coding='002' name='both'/></Organization>";
  ASSERT_EQ(Load(tree, update), 0);
  DepInfo root;
  tree.GetRootDepInfo(root);
  EXPECT_EQ(root.name, "总部");  // 002 is no department of the main tree
  EXPECT_EQ(tree.RemoveSecondDepChild("002", 0, "abc"), 0);  // three characters: empties it
  EXPECT_EQ(tree.GetSecondParentDepCoding("002001003", parent), -1);
}

TEST_F(LoadedTree, RootFlagReadsTheTopDepartmentIntoTheRoot) {
  const std::string doc = "<Organization><Department coding='777' name='renamed'/></Organization>";
  // With flag 0 the top coding has to name a known department, and 777 does not. With flag 1
  // below, the same document goes into the root whatever its coding says.
  ASSERT_EQ(Load(tree, doc, 0), 0);
  DepInfo root;
  tree.GetRootDepInfo(root);
  EXPECT_EQ(root.name, "总部");
  ASSERT_EQ(Load(tree, doc, 1), 0);
  tree.GetRootDepInfo(root);
  EXPECT_EQ(root.name, "renamed");
}

TEST_F(LoadedTree, MergeUpdatesInPlaceAndNeverRemoves) {
  ASSERT_EQ(Load(tree, Fixture("org_update.xml")), 0);
  DepInfo east;
  ASSERT_EQ(tree.GetDepInfo("001002", east), 0);
  EXPECT_EQ(east.name, "East campus (new)");
  EXPECT_EQ(east.modifytime, "m2");                   // absent attribute kept
  EXPECT_EQ(tree.GetDepChildCount("001002", 0), 2);   // Room 3 stays, Room 4 added
  EXPECT_EQ(tree.GetDepChildCount("001002", 2), 1);   // its channel stays
  // The update names one device that was not listed before, which raises the count from 3 to 4.
  EXPECT_EQ(tree.GetListedDeviceCount(), 4);

  DeviceInfo dev;
  ASSERT_EQ(tree.GetDeviceInfo("1000001", &dev), 0);
  EXPECT_EQ(dev.name, "NVR east renamed");
  // The status was 1 after the first load, as the device record test shows, so a repeated device
  // element can change it.
  EXPECT_EQ(dev.status, 2);
  EXPECT_EQ(dev.ip, "10.0.0.5");
  EXPECT_EQ(dev.port, 9000);

  // "$1$0$02" is the same key as "$1$0$2": the channel is updated, not doubled.
  EXPECT_EQ(tree.GetUnitChannelCount("1000001", 1, 0), 5);
  EncChannelInfo gate;
  ASSERT_EQ(tree.GetChannelInfo("1000001$1$0$2", &gate), 0);
  EXPECT_EQ(gate.name, "Gate renamed");
  // The lookup used "$2", but the record returns the spelling of the latest document, "$02". Ids
  // should therefore not be compared as plain text.
  EXPECT_EQ(gate.id, "1000001$1$0$02");
  EXPECT_EQ(gate.CtrlId, "c2");
  int32_t units = 0;
  EXPECT_EQ(tree.GetUnitCount("1000001", 1, units), 0);
  EXPECT_EQ(units, 2);
  units = 42;
  EXPECT_EQ(tree.GetUnitCount("nope", 1, units), -1);
  // The count travels through the reference and the result is just a status. On failure the
  // caller's 42 is left alone.
  EXPECT_EQ(units, 42);
  EXPECT_EQ(tree.GetUnitChannelCount("1000001", 1, 1), 1);
  EXPECT_TRUE(tree.IsNodeExist("1000009", true));

  // Loading the same update again changes nothing more.
  const std::string once = Xml(tree);
  ASSERT_EQ(Load(tree, Fixture("org_update.xml")), 0);
  EXPECT_EQ(Xml(tree), once);
}

// The coding of the department `level` levels below a top coding in the
// chains below (short and distinct, so deep chains stay small).
std::string ChainCoding(int level, const std::string& top = "001") {
  // Level 0 is the top coding itself, and level 3 below "001" is "001x2". The number is one less
  // than the level, which matches the names d0, d1 and so on in the chain.
  return level == 0 ? top : top + "x" + std::to_string(level - 1);
}

// A chain of departments, each a child of the one before, below a top
// element of the given coding.
std::string DepartmentChain(int levels, const std::string& top = "001") {
  std::string xml = "<Organization><Department coding=\"" + top + "\">";
  for (int i = 0; i < levels; ++i) {
    xml += "<Department coding=\"" + ChainCoding(i + 1, top) + "\" name=\"d" + std::to_string(i) + "\">";
  }
  // There is one closing tag more than there are levels, because the top element has to be closed
  // too.
  for (int i = 0; i <= levels; ++i) xml += "</Department>";
  return xml + "</Organization>";
}

TEST(TreeDepthTest, DepartmentsNestedPastTheBoundAreRefusedWhole) {
  struct Case {
    int levels;
    // The bound counts levels below the root: kMaxDepth is still accepted and one more is refused.
    // The chain of 20000 has to end with the same error however deep it goes.
    int32_t result;
  } const cases[] = {{1, 0}, {DGPDep::kMaxDepth - 1, 0}, {DGPDep::kMaxDepth, 0},
                     {DGPDep::kMaxDepth + 1, kErrTooDeep}, {20000, kErrTooDeep}};
  for (const Case& c : cases) {
    DGroupParser p;
    const std::string before = Xml(p);
    EXPECT_EQ(Load(p, DepartmentChain(c.levels)), c.result) << c.levels;
    DepInfo deepest;
    if (c.result == 0) {
      EXPECT_EQ(p.GetDepInfo(ChainCoding(c.levels).c_str(), deepest), 0) << c.levels;
      // Checking the name at the last level shows that the chain was loaded down to its end and
      // not cut short.
      EXPECT_EQ(deepest.name.ToStdString(), "d" + std::to_string(c.levels - 1)) << c.levels;
    } else {
      EXPECT_EQ(Xml(p), before) << c.levels;
    }
  }
}

TEST(TreeDepthTest, RefreshesCannotDeepenTheTreePastTheBound) {
  DGroupParser p;
  ASSERT_EQ(Load(p, DepartmentChain(DGPDep::kMaxDepth - 2)), 0);
  // A refresh of the deepest department may add two more levels, not three.
  const std::string deepest = ChainCoding(DGPDep::kMaxDepth - 2);
  // The deepest department sits at kMaxDepth - 2, so three more levels would reach kMaxDepth + 1.
  // The document itself is shallow: what counts is where its top element lies in the tree.
  EXPECT_EQ(Load(p, DepartmentChain(3, deepest)), kErrTooDeep);
  ASSERT_EQ(Load(p, DepartmentChain(2, deepest)), 0);
  DepInfo info;
  EXPECT_EQ(p.GetDepInfo(ChainCoding(2, deepest).c_str(), info), 0);
  // A nested coding that already sits at the bound is found there, and what
  // would go below it is skipped, however often it is sent.
  const std::string atBound = ChainCoding(2, deepest);
  // This document nests just two levels below the root, so the depth check lets it through and the
  // load returns 0. The department found by its coding lies much deeper, and the new child is
  // dropped there without an error.
  const std::string below =
      "<Organization><Department coding=\"001\"><Department coding=\"" + atBound + "\"><Department coding=\"" +
      atBound + "001\" name=\"x\"/></Department></Department></Organization>";
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Load(p, below), 0);
  EXPECT_NE(p.GetDepInfo((atBound + "001").c_str(), info), 0);
  EXPECT_EQ(p.GetDepChildCount(atBound.c_str(), 0), 0);
}

TEST_F(LoadedTree, DeviceRecord) {
  DeviceInfo d;
  ASSERT_EQ(tree.GetDeviceInfo("1000001", &d), 0);
  EXPECT_EQ(d.id, "1000001");
  EXPECT_EQ(d.type, 1);  // 65537: category 1, minor 1
  EXPECT_EQ(d.port, 9000);
  EXPECT_EQ(d.user, "admin");
  EXPECT_EQ(d.password, "s3cret");  // the caller's record carries the login
  EXPECT_EQ(d.status, 1);
  EXPECT_EQ(d.rights, 7u);
  EXPECT_EQ(d.belong, "b");
  EXPECT_EQ(d.role, 2);
  EXPECT_EQ(d.devicePort, 37777);
  DeviceInfo dec;
  ASSERT_EQ(tree.GetDeviceInfo("1000002", &dec), 0);
  EXPECT_EQ(dec.type, 201);
  EXPECT_EQ(dec.rights, 10u);  // from the ChannelRight section
  EXPECT_EQ(dec.status, 2);
  EXPECT_EQ(tree.GetDeviceInfo("nope", &d), -1);
  // A null record is reported with -1 even though the device exists.
  EXPECT_EQ(tree.GetDeviceInfo("1000001", nullptr), -1);

  // The status is stored as given and read back through the record. The device had 2 before, so
  // the 1 proves the change.
  EXPECT_EQ(tree.SetDeviceStatus("1000002", 1), 0);
  tree.GetDeviceInfo("1000002", &dec);
  EXPECT_EQ(dec.status, 1);
  EXPECT_EQ(tree.SetDeviceStatus("nope", 1), -1);
  EXPECT_EQ(tree.RemoveDevice("1000002"), 0);
  EXPECT_EQ(tree.RemoveDevice("1000002"), -1);
  EXPECT_EQ(tree.GetDepChildCount("001", 1), 2);  // departments keep listing it
}

TEST_F(LoadedTree, ChannelRecordsMatchTheirUnitType) {
  EncChannelInfo enc;
  ASSERT_EQ(tree.GetChannelInfo("1000001$1$0$2", &enc), 0);
  EXPECT_EQ(enc.deviceId, "1000001");
  EXPECT_EQ(enc.channelIndex, 2);
  EXPECT_EQ(enc.rights, 5u);
  EXPECT_EQ(enc.cameraTypeCode, 2);
  EXPECT_EQ(enc.cmsXmlExt, "<ext>1</ext>");
  EXPECT_EQ(enc.multicastPort, 5000);
  EXPECT_EQ(enc.sortInfo.size(), 1u);
  EncChannelInfo hall;
  ASSERT_EQ(tree.GetChannelInfo("1000001$1$0$10", &hall), 0);
  EXPECT_EQ(hall.rights, 3u);  // the ChannelRight entry replaced "1"

  // The record's type must fit the channel's unit type. A decoder record for an encoder channel is
  // refused and stays empty.
  DecChannelInfo wrong;
  EXPECT_EQ(tree.GetChannelInfo("1000001$1$0$2", &wrong), -1);
  EXPECT_EQ(wrong.id, "");
  EXPECT_EQ(tree.GetChannelInfo("1000001$1$0$2", nullptr), -1);
  // A lookup can fail at different steps with the same result: the channel number is unknown, then
  // the unit index 5, and last the text has no "$" fields to cut.
  EXPECT_EQ(tree.GetChannelInfo("1000001$1$0$99", &enc), -1);
  EXPECT_EQ(tree.GetChannelInfo("1000001$1$5$2", &enc), -1);
  EXPECT_EQ(tree.GetChannelInfo("nodollar", &enc), -1);

  AlarmInChannelInfo alarm;
  ASSERT_EQ(tree.GetChannelInfo("1000001$3$0$1", &alarm), 0);
  EXPECT_EQ(alarm.alarmType, 4);
  EXPECT_EQ(alarm.alarmLevel, 2);
  DecChannelInfo out;
  // The last number is a position in the unit's list, starting at 0. This decoder unit has one
  // channel, so position 1 already fails.
  ASSERT_EQ(tree.GetChannelInfoByIndex("1000002", 2, 0, 0, &out), 0);
  EXPECT_EQ(out.maxsplitscreen, 16);
  EXPECT_EQ(tree.GetChannelInfoByIndex("1000002", 2, 0, 1, &out), -1);

  EncChannelInfo byNo;
  // Here the last number is the channel number from the id, not a position. Number 10 and position
  // 3 below both lead to "Hall".
  ASSERT_EQ(tree.GetChannelInfoByIndex2("1000001", 1, 0, 10, &byNo), 0);
  EXPECT_EQ(byNo.name, "Hall");
  // Main list in IdLess order: $2, $3 (encoder copy), $4, $10.
  ASSERT_EQ(tree.GetChannelInfoByIndex("1000001", 1, 0, 3, &byNo), 0);
  EXPECT_EQ(byNo.name, "Hall");
  // The 16 is not the length of the list, which has four entries. GetUnitChannelNum and
  // GetUnitChannelCount therefore must not be swapped.
  EXPECT_EQ(tree.GetUnitChannelNum("1000001", 1, 0), 16);
  EXPECT_EQ(tree.GetUnitChannelNum("1000001", 1, 7), -1);
}

TEST_F(LoadedTree, PointOfSaleChannelsFillTheirRecordOrFail) {
  POSChannelInfo pos;
  // Unit type 11 has its own record type. Both lookups, by id and by number, fill it, and both
  // refuse an encoder record below without touching it.
  ASSERT_EQ(tree.GetChannelInfo("1000001$11$0$1", &pos), 0);
  EXPECT_EQ(pos.name, "Till");
  EXPECT_EQ(pos.link, "1000001$1$0$2");
  POSChannelInfo byNo;
  ASSERT_EQ(tree.GetChannelInfoByIndex2("1000001", 11, 0, 1, &byNo), 0);
  EXPECT_EQ(byNo.link, "1000001$1$0$2");
  // No success without a filled record.
  EncChannelInfo enc;
  EXPECT_EQ(tree.GetChannelInfo("1000001$11$0$1", &enc), -1);
  EXPECT_EQ(tree.GetChannelInfoByIndex2("1000001", 11, 0, 1, &enc), -1);
  EXPECT_EQ(enc.id, "");
}

TEST_F(LoadedTree, ExtensionChannels) {
  BayChannelInfo bay;
  int32_t size = sizeof(BayChannelInfo);
  ASSERT_EQ(tree.GetChannelExtInfo("1000001$1$0$3", &bay, &size), 0);
  EXPECT_EQ(bay.direct, "north");
  EXPECT_EQ(bay.linkChl1, "L1");
  // The size has to equal sizeof(BayChannelInfo) exactly. Any other value, such as 408, is refused
  // although the channel exists.
  int32_t wrongSize = 408;
  EXPECT_EQ(tree.GetChannelExtInfo("1000001$1$0$3", &bay, &wrongSize), -1);
  EXPECT_EQ(tree.GetChannelExtInfo("1000001$1$0$2", &bay, &size), -1);  // not in the extension list
  // The extension list is searched on its own: "$2" is a normal channel of the same unit but is
  // not found here.
  EXPECT_TRUE(tree.IsExtChannelExist("1000001$1$0$3", false));
  EXPECT_FALSE(tree.IsExtChannelExist("1000001$1$0$2", false));
  EXPECT_EQ(tree.GetUnitExtChannelCount("1000001", 1), 1);
  BayChannelInfo first;
  // Position 0 is the sole entry of the extension list, in agreement with the count of 1 above, so
  // position 1 fails.
  ASSERT_EQ(tree.GetChannelExtInfoByIndex("1000001", 1, 0, &first, &size), 0);
  EXPECT_EQ(first.id, "1000001$1$0$3");
  EXPECT_EQ(tree.GetChannelExtInfoByIndex("1000001", 1, 1, &first, &size), -1);

  // The remote channel is in the main list; its login reaches the extended record only.
  BayChannelInfo remote;
  ASSERT_EQ(tree.GetChannelInfo("1000001$1$0$4", &remote), 0);
  EXPECT_EQ(remote.remoteName, "far");
  EXPECT_EQ(remote.remoteChnlNum, 7);
  EXPECT_EQ(remote.remotePassword, "rpass");
  EncChannelInfo plain;
  ASSERT_EQ(tree.GetChannelInfo("1000001$1$0$4", &plain), 0);
  EXPECT_EQ(plain.channelType, 4);

  // The new status is read back through the extension record, so both calls work on the same
  // entry. An id missing from that list gives -1.
  EXPECT_EQ(tree.SetExtChannelStatus("1000001$1$0$3", 1), 0);
  ASSERT_EQ(tree.GetChannelExtInfo("1000001$1$0$3", &bay, &size), 0);
  EXPECT_EQ(bay.status, 1);
  EXPECT_EQ(tree.SetExtChannelStatus("1000001$1$0$9", 1), -1);
}

TEST_F(LoadedTree, ExistenceAndStatus) {
  EXPECT_TRUE(tree.IsNodeExist("1000001", true));
  // The flag says what the id must name. A channel id is no device, and a device id is no channel,
  // even when both exist.
  EXPECT_FALSE(tree.IsNodeExist("1000001$1$0$2", true));
  EXPECT_TRUE(tree.IsNodeExist("1000001$1$0$2", false));
  EXPECT_TRUE(tree.IsNodeExist("1000001$1$0$3", false));
  EXPECT_FALSE(tree.IsNodeExist("1000001$1$0$77", false));
  EXPECT_FALSE(tree.IsNodeExist("1000001", false));
  EXPECT_EQ(tree.SetChannelStatus("1000001$1$0$2", 1, 7), 0);
  EncChannelInfo enc;
  tree.GetChannelInfo("1000001$1$0$2", &enc);
  EXPECT_EQ(enc.status, 7);
  // The unit type is passed next to the id and has to agree with it. The channel is in a unit of
  // type 1, so type 3 finds nothing.
  EXPECT_EQ(tree.SetChannelStatus("1000001$1$0$2", 3, 7), -1);
  EXPECT_EQ(tree.SetChannelStatus("x", 1, 7), -1);
}

TEST_F(LoadedTree, ChannelIdsToDevicesAndUnitTypes) {
  EXPECT_EQ(tree.GetUnitTypeOfChannelId("dev$4$0$1"), 4);
  EXPECT_EQ(tree.GetUnitTypeOfChannelId("dev$1"), -1);
  // There are enough fields here, but "a" is not a number and reads as 0. A result of 0 therefore
  // does not name a real unit type, while -1 means the fields are missing.
  EXPECT_EQ(tree.GetUnitTypeOfChannelId("a$b$c"), 0);

  struct Case {
    int32_t merge;
    const char* id;
    int32_t result;
    const char* out;
  } cases[] = {
      {1, "dev9$1$0$2", 0, "dev9"},
      {1, "dev9", -1, "dev9"},
      {0, "dev9", 0, "dev9"},
      {0, "1000001$1$0$2", 0, "1000001"},
      {0, "dev9$1$0$2", 0, "dev9$1$0$2"},
  };
  for (const Case& c : cases) {
    tree.SetMergeFlag(c.merge);
    dsl::DStr out;
    EXPECT_EQ(tree.GetDeviceIdOfChannelId(dsl::DStr(c.id), out), c.result) << c.id;
    EXPECT_EQ(out, c.out) << c.id;
  }
  // The low byte of 0x101 is 1, so the flag counts as set and the unknown channel id is cut to
  // "dev9" instead of passing through.
  tree.SetMergeFlag(0x101);  // low byte only
  dsl::DStr out;
  EXPECT_EQ(tree.GetDeviceIdOfChannelId(dsl::DStr("dev9$1$0$2"), out), 0);
  EXPECT_EQ(out, "dev9");
}

TEST_F(LoadedTree, GetXmlMatchesTheGoldenDocument) {
  const std::string xml = Xml(tree);
  // The comparison is exact, including order, indentation and attribute spelling, so a change to
  // what BuildXml writes also changes the golden file.
  EXPECT_EQ(xml, Fixture("org_full.golden.xml"));
}

TEST_F(LoadedTree, GetXmlMasksDeviceLoginsAndLogsNothing) {
  const std::string xml = Xml(tree);
  for (const char* secret : {"s3cret", "admin", "rpass", "custsecret"})
    EXPECT_EQ(xml.find(secret), std::string::npos) << secret;
  // Finding the mask proves that a device with a login was written. Without this check the search
  // above would also succeed on a document with no devices.
  EXPECT_NE(xml.find("user=\"******\" password=\"******\""), std::string::npos);
  // An empty login stays empty rather than looking set.
  EXPECT_NE(xml.find("user=\"\" password=\"\""), std::string::npos);
}

TEST_F(LoadedTree, GetXmlRoundTripsIntoAFreshTree) {
  const std::string first = Xml(tree);
  DGroupParser copy;
  ASSERT_EQ(Load(copy, first), 0);
  // The copy received the mask in place of the real login and writes the mask again. Equal XML
  // therefore does not mean that both trees hold the same logins.
  EXPECT_EQ(Xml(copy), first);

  EncChannelInfo a, b;
  ASSERT_EQ(tree.GetChannelInfo("1000001$1$0$2", &a), 0);
  ASSERT_EQ(copy.GetChannelInfo("1000001$1$0$2", &b), 0);
  EXPECT_EQ(a.cmsXmlExt, b.cmsXmlExt);
  EXPECT_EQ(a.rights, b.rights);
  // The listed devices are not written as a list of their own. The copy rebuilds them from the
  // departments' devices and channels, and the count has to agree.
  EXPECT_EQ(copy.GetListedDeviceCount(), tree.GetListedDeviceCount());
  EXPECT_EQ(copy.GetUnitExtChannelCount("1000001", 1), 1);
}

TEST_F(LoadedTree, ClearEmptiesEverythingButRootAttributes) {
  tree.Clear();
  EXPECT_EQ(tree.GetListedDeviceCount(), 0);
  // The root department itself stays and can still be found by its coding. It has no children
  // left, so the count is 0 and not -1.
  EXPECT_EQ(tree.GetDepChildCount("001", 0), 0);
  EXPECT_FALSE(tree.IsNodeExist("1000001", true));
  DepInfo root;
  tree.GetRootDepInfo(root);
  EXPECT_EQ(root.name, "总部");
  // After Clear a single-department document no longer feeds the second tree.
  ASSERT_EQ(Load(tree, "<Organization><Department coding='001' name='again'/></Organization>"), 0);
  tree.GetRootDepInfo(root);
  EXPECT_EQ(root.name, "again");
}

TEST(TreeConcurrencyTest, ReadersNeverSeeAHalfLoadedTree) {
  DGroupParser p;
  const std::string full = Fixture("org_full.xml");
  std::atomic<bool> stop{false};
  // A reader that sees the device must see all of its encoder channels: a
  // load is one step under the document's lock.
  auto reader = std::async(std::launch::async, [&] {
    int bad = 0;
    while (!stop.load()) {
      // One reading per check: a clear and reload may fall between two calls.
      if (!p.IsNodeExist("1000001", true)) continue;
      const int count = p.GetUnitChannelCount("1000001", 1, 0);
      // The unit has four channels when loaded, and -1 means that Clear ran after the check above.
      // Any other number would be a tree seen in the middle of a load.
      if (count != 4 && count != -1) ++bad;
    }
    return bad;
  });
  // Clearing and loading are two separate steps under the lock, so a reader may meet an empty tree
  // in between. Repeating them gives the reader many chances to hit that gap.
  for (int i = 0; i < 200; ++i) {
    p.Clear();
    ASSERT_EQ(Load(p, full), 0);
  }
  stop = true;
  // The reader checks the stop flag on each round and should finish quickly. The time limit turns
  // a reader stuck on the lock into a reported failure before get would wait for it.
  ASSERT_EQ(reader.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_EQ(reader.get(), 0);
}

}  // namespace
}  // namespace DGP
