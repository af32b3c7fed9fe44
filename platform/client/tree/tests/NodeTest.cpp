// Departments, units and channels on their own: merging reads, codings,
// channel lists by channelType, and the records channels fill.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "platform/client/tree/DGPDep.h"
#include "platform/client/tree/DGPDevUnit.h"
#include "platform/client/tree/DGPDevice.h"

namespace DGP {
namespace {

// The returned node points into doc, so the caller must keep doc alive as long as it uses the
// node. Malformed text records a failure but does not stop the test.
pugi::xml_node Parse(pugi::xml_document& doc, const char* xml) {
  EXPECT_TRUE(doc.load_string(xml)) << xml;
  return doc.first_child();
}

// Raw format adds no indentation or line breaks, so an expected element can be written as one
// plain string.
std::string Print(pugi::xml_node n) {
  std::ostringstream s;
  n.print(s, "", pugi::format_raw);
  return s.str();
}

// ---- Departments ------------------------------------------------------------------

TEST(DepTest, ReadingTwiceMergesAndRebuildsOnlyContactLists) {
  IdSet listed;
  // The department keeps the address of the set and adds to it while parsing. Declaring the set
  // first makes it outlive the department.
  DGPDep root(&listed);
  pugi::xml_document doc;
  pugi::xml_node e = Parse(doc,
                           "<Department coding='001' name='HQ' orgExtType='3'>"
                           "<Customer type='1'><Contact contacts='a'/><Contact contacts='b'/></Customer>"
                           "<Department coding='001002' name='East'><Device id='d1'/></Department>"
                           "<Channel id='d2$1$0$1' sort='5'/><Unknown/></Department>");
  root.ParseXml(e);
  // The second read finds the sub-department by its coding and the device by its id, so both
  // counts stay at 1. The contact list is emptied and filled again, giving 2 entries rather than
  // 4.
  root.ParseXml(e);
  EXPECT_EQ(root.name, "HQ");
  EXPECT_EQ(root.children.size(), 1u);
  EXPECT_EQ(root.customer.contactList.size(), 2u);
  EXPECT_EQ(root.FindDep("001002")->devices.size(), 1u);
  EXPECT_EQ(listed.size(), 2u);  // d1 and the device part of d2$1$0$1
  EXPECT_EQ(root.channelExtras["d2$1$0$1"].sort, 5);
  // The element carries sort but no optPrePoint, and the entry then shows -1 rather than 0.
  EXPECT_EQ(root.channelExtras["d2$1$0$1"].optPrePoint, -1);

  // A document without attributes keeps the old values.
  pugi::xml_document doc2;
  root.ParseXml(Parse(doc2, "<Department coding='001'><Department coding='001002' memo='m'/></Department>"));
  EXPECT_EQ(root.name, "HQ");
  EXPECT_EQ(root.FindDep("001002")->name, "East");
  EXPECT_EQ(root.FindDep("001002")->memo, "m");
  // The second document has no Customer element at all, yet the contacts are gone: the list
  // reflects the latest document, unlike the attributes, which survive their absence.
  EXPECT_TRUE(root.customer.contactList.empty());
}

TEST(DepTest, TopElementPicksTheDepartmentItRefreshes) {
  IdSet listed;
  DGPDep root(&listed);
  pugi::xml_document d1, d2, d3, d4;
  root.ParseXml(Parse(d1, "<Department coding='001'><Department coding='001005' name='old'/></Department>"));
  // The top coding 001005 names a department already below the root, so that one is renamed and
  // gains the child 001005001. The root itself is not touched.
  root.ParseXml(Parse(d2, "<Department coding='001005' name='new'><Department coding='001005001'/></Department>"));
  EXPECT_EQ(root.FindDep("001005")->name, "new");
  EXPECT_NE(root.FindDep("001005001"), nullptr);
  // A top coding that matches no department is not an error. Here 009 changes nothing, while 061
  // below is taken over as the root's own coding.
  root.ParseXml(Parse(d3, "<Department coding='009' name='nobody'/>"));
  EXPECT_EQ(root.name, "");
  root.ParseXml(Parse(d4, "<Department coding='061' name='other root'/>"));
  EXPECT_EQ(root.coding, "061");

  IdSet second;
  DGPDep secondRoot(&second);
  pugi::xml_document d5;
  // The second tree's reader has no such choice to make here: the top element goes into the root
  // even with a coding like "abc", which does not follow the numeric scheme.
  secondRoot.ParseSecondXml(Parse(d5, "<Department coding='abc' name='any root'/>"));
  EXPECT_EQ(secondRoot.coding, "abc");
  EXPECT_EQ(secondRoot.name, "any root");
}

TEST(DepTest, BuildWritesSortedIdsAndLeavesReadOnlyPartsOut) {
  IdSet listed;
  DGPDep root(&listed);
  pugi::xml_document doc;
  // The input is deliberately out of order. It also carries orgExtType, optPrePoint and a Net
  // element with a login, none of which may appear in the expected text below.
  root.ParseXml(Parse(doc,
                      "<Department coding='001' name='r' orgExtType='4'>"
                      "<Department coding='001009'/><Department coding='001002'/>"
                      "<Device id='100'/><Device id='99'/>"
                      "<Channel id='d$1$0$10' optPrePoint='1'/><Channel id='d$1$0$2'/>"
                      "<Net type='1' login_pass='netsecret'/></Department>"));
  pugi::xml_document out;
  root.BuildXml(out);
  // Devices come first, then channels, then sub-departments. Ids sort by the size of their
  // numbers, not by character: "99" precedes "100" and "$2" precedes "$10".
  EXPECT_EQ(Print(out.first_child()),
            "<Department coding=\"001\" name=\"r\" modifytime=\"\" MaxDepID=\"0\" sn=\"\" memo=\"\" deptype=\"0\" "
            "depsort=\"0\" isPlatform=\"0\" chargebooth=\"0\"><Device id=\"99\"/><Device id=\"100\"/>"
            "<Channel id=\"d$1$0$2\"/><Channel id=\"d$1$0$10\"/>"
            "<Department coding=\"001002\" name=\"\" modifytime=\"\" MaxDepID=\"0\" sn=\"\" memo=\"\" deptype=\"0\" "
            "depsort=\"0\" isPlatform=\"0\" chargebooth=\"0\"/>"
            "<Department coding=\"001009\" name=\"\" modifytime=\"\" MaxDepID=\"0\" sn=\"\" memo=\"\" deptype=\"0\" "
            "depsort=\"0\" isPlatform=\"0\" chargebooth=\"0\"/></Department>");
}

TEST(DepTest, FindParentFollowsTheCodingScheme) {
  IdSet listed;
  DGPDep root(&listed);
  // The root was never parsed, so its coding is the "001" it was constructed with. The cases below
  // rely on that.
  root.AddChild(DGPDep::kChildDep, "001002");
  root.FindDep("001002")->AddChild(DGPDep::kChildDep, "001002003");
  // The parent is worked out from the coding text and then looked up. So 001002005 has a parent
  // although it does not exist itself, while 001009003 has none because 001009 is missing. In
  // 001A01002 the whole "A01002" counts as one level, which makes 001 the parent.
  const struct {
    const char* coding;
    const char* parent;  // nullptr: none
  } cases[] = {
      {"001002", "001"},       {"001002003", "001002"}, {"001002003004", "001002003"},
      {"001", nullptr},        {"001009003", nullptr},  {"001A01002", "001"},
      {"001002005", "001002"}, {"002001", nullptr},
  };
  for (const auto& c : cases) {
    DGPDep* p = root.FindParent(c.coding);
    if (c.parent) {
      // A fatal check is needed here because the next line dereferences p.
      ASSERT_NE(p, nullptr) << c.coding;
      EXPECT_EQ(p->coding, c.parent) << c.coding;
    } else {
      EXPECT_EQ(p, nullptr) << c.coding;
    }
  }
}

TEST(DepTest, ChildrenAndListedDevices) {
  IdSet listed;
  DGPDep root(&listed);
  EXPECT_EQ(root.AddChild(DGPDep::kChildDevice, "dev1"), 1);
  EXPECT_EQ(root.AddChild(DGPDep::kChildChannel, "dev2$1$0$1"), 1);
  // Kind 7 is stored among the channels, which is why the channel count below is 2. The listed ids
  // are then dev1, dev2 and odd.
  EXPECT_EQ(root.AddChild(7, "odd"), 1);  // other kinds list the id itself
  EXPECT_EQ(root.GetChildCount(DGPDep::kChildChannel), 2);
  EXPECT_EQ(root.GetListedDeviceCount(), 3);
  root.RemoveChild(DGPDep::kChildChannel, "dev2$1$0$1");
  EXPECT_EQ(listed.count("dev2"), 1u);  // removing a channel keeps its device listed
  root.RemoveChild(DGPDep::kChildDevice, "dev1");
  EXPECT_EQ(listed.count("dev1"), 0u);
  // Counting is stricter than adding: an unknown kind gives -1 here, whereas AddChild accepted
  // kind 7.
  EXPECT_EQ(root.GetChildCount(5), -1);

  dsl::DStr ids[2];
  ids[0] = "keep";
  // A count of 0 or a null array is refused before anything is written, so the slot still holds
  // "keep".
  EXPECT_EQ(root.GetListedDeviceIds(ids, 0), -1);
  EXPECT_EQ(ids[0], "keep");
  EXPECT_EQ(root.GetListedDeviceIds(nullptr, 2), -1);
  EXPECT_EQ(root.GetListedDeviceIds(ids, 2), 0);
  // Length decides before the letters do: "odd" has three characters and "dev2" four, so "odd"
  // leads although "d" sorts before "o".
  EXPECT_EQ(ids[0], "odd");  // shorter run of id characters first
  EXPECT_EQ(ids[1], "dev2");

  root.AddChild(DGPDep::kChildDep, "001003");
  DepInfo info;
  // There is one sub-department, so index 0 is the sole valid one. Both 1 and -1 must fail rather
  // than read outside the children.
  EXPECT_EQ(root.GetChildDepInfo(1, info), -1);
  EXPECT_EQ(root.GetChildDepInfo(-1, info), -1);
  EXPECT_EQ(root.GetChildDepInfo(0, info), 0);
  EXPECT_EQ(info.coding, "001003");
  std::string id;
  // The arguments are the index and then the channel flag. With dev2$1$0$1 removed, "odd" has
  // moved up to index 0 and index 1 is past the end.
  EXPECT_EQ(root.GetChildId(0, 1, id), 0);
  EXPECT_EQ(id, "odd");
  EXPECT_EQ(root.GetChildId(1, 1, id), -1);
}

// ---- Units and channels -------------------------------------------------------------

TEST(UnitTest, EncoderListsFollowChannelType) {
  DGPEncDevUnit unit;
  pugi::xml_document doc;
  // The five elements differ in channelType, which decides the list and class of each channel.
  // Type 5 creates no channel, so it is missing from both counts below.
  unit.ParseXml(Parse(doc,
                      "<UnitNodes type='1' index='0' channelnum='8' unitName='u'>"
                      "<Channel id='d$1$0$1' channelType='1'/>"
                      "<Camera id='d$1$0$2' channelType='2'/>"  // any element name is a channel
                      "<Channel id='d$1$0$3' channelType='3' direct='n'/>"
                      "<Channel id='d$1$0$4' channelType='4'/>"
                      "<Channel id='d$1$0$5' channelType='5'/>"
                      "</UnitNodes>"));
  EXPECT_EQ(unit.channelnum, 8);
  EXPECT_EQ(unit.GetChannelCount(), 3);     // 1, 3 (its encoder copy), 4
  EXPECT_EQ(unit.GetExtChannelCount(), 2);  // 2, 3
  // Parsing type 3 makes two separate objects: a plain encoder channel for the main list and a
  // DGPBayEncChnl for the extension list. A change to one does not by itself reach the other.
  EXPECT_EQ(dynamic_cast<DGPBayEncChnl*>(unit.FindChannel("d$1$0$3").get()), nullptr);
  EXPECT_NE(dynamic_cast<DGPBayEncChnl*>(unit.FindExtChannel("d$1$0$3").get()), nullptr);
  EXPECT_NE(dynamic_cast<DGPRemoteEncChnl*>(unit.FindChannel("d$1$0$4").get()), nullptr);
  EXPECT_FALSE(unit.FindChannel("d$1$0$5"));
  EXPECT_EQ(unit.subType, 1);
  EXPECT_EQ(unit.zeroChnEncode, 0);

  // 3 -> 2 leaves the id only in the extension list; 2 -> 3 adds the copy.
  pugi::xml_document doc2;
  // "$03" and "$3" are the same key, so this re-types the existing channel instead of adding one.
  // The UnitNodes element has no attributes, and the unit keeps its name.
  unit.ParseXml(Parse(doc2,
                      "<UnitNodes><Channel id='d$1$0$03' channelType='2'/>"
                      "<Channel id='d$1$0$2' channelType='3'/></UnitNodes>"));
  EXPECT_FALSE(unit.FindChannel("d$1$0$3"));
  EXPECT_TRUE(unit.FindExtChannel("d$1$0$3"));
  EXPECT_TRUE(unit.FindChannel("d$1$0$2"));
  EXPECT_EQ(unit.unitName, "u");

  // GetChannelByNo matches the last field of the id, here 4, while GetChannelByIndex takes a
  // position in the list. A position equal to the count is already past the end and gives null.
  EXPECT_EQ(unit.GetChannelByNo(4), unit.FindChannel("d$1$0$4").get());
  EXPECT_EQ(unit.GetChannelByIndex(unit.GetChannelCount()), nullptr);
  EXPECT_EQ(unit.SetChannelRights("d$1$0$9", 1), -1);
  // Channel d$1$0$2 stands in both lists by now, so the new mask has to be written to both
  // entries. An id found in neither list gives -1.
  EXPECT_EQ(unit.SetChannelRights("d$1$0$2", 6), 0);
  EXPECT_EQ(unit.FindChannel("d$1$0$2")->rights.mask, 6u);
  EXPECT_EQ(unit.FindExtChannel("d$1$0$2")->rights.mask, 6u);
}

TEST(UnitTest, OtherKindsMakeTheirChannelWhateverTheType) {
  DGPDecDevUnit unit;
  pugi::xml_document doc;
  // Type 5 yields no channel in an encoder unit, but a decoder unit ignores channelType when it
  // creates one, and the result is a DGPDecChnl.
  unit.ParseXml(Parse(doc, "<UnitNodes subType='3'><Channel id='d$2$0$1' channelType='5' maxsplitscreen='9'/></UnitNodes>"));
  ASSERT_TRUE(unit.FindChannel("d$2$0$1"));
  EXPECT_EQ(dynamic_cast<DGPDecChnl*>(unit.FindChannel("d$2$0$1").get())->ext.maxsplitscreen, 9);
  EXPECT_EQ(unit.subType, 3);
  // The written subType can differ from the stored one: 0 comes out as "1" here, and the encoder
  // unit's 3 comes out as "2" further down.
  unit.subType = 0;
  pugi::xml_document out;
  unit.BuildXml(out.append_child("UnitNodes"));
  EXPECT_STREQ(out.first_child().attribute("subType").value(), "1");

  DGPEncDevUnit enc;
  enc.subType = 3;
  pugi::xml_document out2;
  enc.BuildXml(out2.append_child("UnitNodes"));
  EXPECT_STREQ(out2.first_child().attribute("subType").value(), "2");
}

TEST(ChannelTest, ReadsWritesAndFillsTheEncoderRecord) {
  DGPEncChnl c;
  pugi::xml_document doc;
  c.ParseXml(Parse(doc,
                   "<Channel id='D$1$0$12' name='n' rights='101' cameraType='3' CtrlId='c' cmsXmlExt='YWJj'>"
                   "<sortInfo coding='001' sort='2'/><sortInfo coding='002' sort='0'/><sortInfo coding='003'/>"
                   "</Channel>"));
  // The rights text is read as binary digits, so "101" is 4 + 1 = 5. BuildXml turns the mask back
  // into the same digits.
  EXPECT_EQ(c.rights.mask, 5u);
  // The attribute holds Base64, and the field holds the decoded text. Writing encodes it again.
  EXPECT_EQ(c.cmsXmlExt, "abc");
  // Of the three entries only the one with sort 2 is kept. A sort of 0 and a missing sort both
  // drop the entry.
  EXPECT_EQ(c.sortInfo.size(), 1u);

  EncChannelInfo r;
  EXPECT_EQ(c.GetInfo(&r), 1);
  // Device, unit index and channel index are not attributes but are cut from the id D$1$0$12,
  // giving D, 0 and 12.
  EXPECT_EQ(r.deviceId, "D");
  EXPECT_EQ(r.unitIndex, 0);
  EXPECT_EQ(r.channelIndex, 12);
  // The record holds a code and not the attribute's text: "3" becomes 2. In the other direction,
  // the code 7 set further down becomes the text "1".
  EXPECT_EQ(r.cameraTypeCode, 2);
  EXPECT_EQ(r.sortInfo.size(), 1u);
  EXPECT_EQ(c.GetInfo(nullptr), 0);

  // Re-reading without attributes keeps them; an empty cmsXmlExt is ignored.
  pugi::xml_document doc2;
  c.ParseXml(Parse(doc2, "<Channel cmsXmlExt=''/>"));
  EXPECT_EQ(c.ext.CtrlId, "c");
  EXPECT_EQ(c.cmsXmlExt, "abc");

  pugi::xml_document out;
  pugi::xml_node e = out.append_child("Channel");
  c.BuildXml(e);
  EXPECT_STREQ(e.attribute("rights").value(), "101");
  EXPECT_STREQ(e.attribute("cmsXmlExt").value(), "YWJj");
  // The sort entries are read and passed on in records, but they are left out of the written
  // element.
  EXPECT_FALSE(e.child("sortInfo"));

  // SetInfo: empty base texts keep the channel's, encoder texts are taken as they are.
  EncChannelInfo in;
  in.cameraTypeCode = 7;
  in.channelType = 1;
  // The record's name is empty and the channel keeps "n". CtrlId is just as empty, yet it
  // overwrites "c", because it is one of the encoder texts.
  EXPECT_EQ(c.SetInfo(&in), 1);
  EXPECT_EQ(c.name, "n");
  EXPECT_EQ(c.ext.CtrlId, "");
  EXPECT_EQ(c.ext.cameraType, "1");
}

TEST(ChannelTest, IdsWithoutFieldsLeaveDerivedFieldsAlone) {
  DGPEncChnl c;
  c.id = "D";
  EncChannelInfo r;
  // These values are planted so that a skipped field can be told from one that was reset. With the
  // id "D" the channel index becomes 0, while unit index and device id keep what the caller had.
  r.deviceId = "before";
  r.unitIndex = 9;
  c.GetInfo(&r);
  EXPECT_EQ(r.channelIndex, 0);
  EXPECT_EQ(r.unitIndex, 9);
  EXPECT_EQ(r.deviceId, "before");

  // A device part of 48 characters is too long to be cut out, so the record's device id is left as
  // it was instead of being shortened.
  c.id = std::string(48, 'x') + "$1$0$1";
  c.GetInfo(&r);
  EXPECT_EQ(r.deviceId, "before");
}

TEST(ChannelTest, ExtensionsGoOnlyIntoTheExtendedRecord) {
  DGPRemoteEncChnl remote;
  pugi::xml_document doc;
  remote.ParseXml(Parse(doc,
                        "<Channel id='d$1$0$4' channelType='4' remoteName='far' remoteUser='u' "
                        "remotePassword='p' remotePort='554'/>"));
  BayChannelInfo bay;
  remote.GetInfo(&bay);
  EXPECT_EQ(bay.remoteName, "far");
  EXPECT_EQ(bay.remotePassword, "p");
  EXPECT_EQ(bay.remotePort, 554);

  // The same channel also fills a plain encoder record. It succeeds with the common fields, and
  // the type 4 still tells the caller that the channel is remote.
  EncChannelInfo plain;
  EXPECT_EQ(remote.GetInfo(&plain), 1);
  EXPECT_EQ(plain.channelType, 4);
  EXPECT_EQ(plain.id, "d$1$0$4");

  // Written XML masks the remote login.
  pugi::xml_document out;
  pugi::xml_node e = out.append_child("Channel");
  remote.BuildXml(e);
  EXPECT_STREQ(e.attribute("remotePassword").value(), kSecretMask);
  EXPECT_STREQ(e.attribute("remoteUser").value(), "u");

  DGPBayEncChnl checkpoint;
  pugi::xml_document doc2;
  checkpoint.ParseXml(Parse(doc2, "<Channel id='d$1$0$3' channelType='3' direct='n' linkChl1='L'/>"));
  BayChannelInfo b;
  checkpoint.GetInfo(&b);
  EXPECT_EQ(b.direct, "n");
  // What is filled follows the current channelType and not the class of the object, which is still
  // DGPBayEncChnl. A fresh record is used so that values from the first call cannot hide the
  // difference.
  checkpoint.channelType = 1;  // re-typed: encoder fields only
  BayChannelInfo b2;
  checkpoint.GetInfo(&b2);
  EXPECT_EQ(b2.direct, "");
  EXPECT_EQ(b2.linkChl1, "");
}

TEST(ChannelTest, DynamicAndPosKindsClearAbsentFields) {
  DGPDynChnl dyn;
  DGPEncChnl enc;
  pugi::xml_document d1, d2;
  pugi::xml_node full = Parse(d1, "<Channel mapID='m' CtrlId='c'/>");
  pugi::xml_node bare = Parse(d2, "<Channel/>");
  dyn.ParseXml(full);
  enc.ParseXml(full);
  // Both kinds read the same two elements. The dynamic channel takes a missing attribute as empty,
  // while the encoder channel takes it as unchanged.
  dyn.ParseXml(bare);
  enc.ParseXml(bare);
  EXPECT_EQ(dyn.ext.mapID, "");
  EXPECT_EQ(enc.ext.CtrlId, "c");
}

// ---- Devices ---------------------------------------------------------------------------

TEST(DeviceTest, UnitFactoryAndKeys) {
  DGPDevice d;
  pugi::xml_document doc;
  d.ParseXml(Parse(doc,
                   "<Device id='x' status='0' belong='b' role='3'>"
                   "<UnitNodes type='1' index='1'/><UnitNodes type='1' index='0'/>"
                   "<UnitNodes type='2' index='0'/><UnitNodes type='9' index='0'/><UnitNodes index='0'/>"
                   "<UnitNodes type='1' index='0' unitName='again'/></Device>"));
  // The status "0" in the XML is stored as 2.
  EXPECT_EQ(d.status, 2);
  // Six elements give three units. Type 9 and the element without a type create nothing, and the
  // last one repeats type 1, index 0 and so just renames that unit.
  EXPECT_EQ(d.units.size(), 3u);
  // The key holds the type above the low 16 bits: type 1, index 0 gives 65536. Units are therefore
  // ordered by type and then by index, which the written XML below shows too.
  EXPECT_EQ(d.units.begin()->first, 65536);
  EXPECT_EQ(d.GetUnitCount(1), 2);
  EXPECT_EQ(d.GetUnit(1, 0)->unitName, "again");
  EXPECT_FALSE(d.GetUnit(9, 0));

  pugi::xml_document out;
  d.BuildXml(out);
  pugi::xml_node e = out.first_child();
  EXPECT_FALSE(e.attribute("belong"));
  EXPECT_FALSE(e.attribute("role"));
  EXPECT_STREQ(e.first_child().attribute("index").value(), "0");
  EXPECT_STREQ(e.last_child().attribute("type").value(), "2");
}

TEST(DeviceTest, RightsSectionSetsChannelAndDeviceMasks) {
  DGPDevMgr mgr;
  pugi::xml_document doc;
  // The device has to be loaded before the rights, because a rights entry for a channel never
  // creates the channel or its device.
  mgr.ParseDevicesXml(Parse(doc,
                            "<Devices><Device id='dev1'><UnitNodes type='1' index='0'>"
                            "<Channel id='dev1$1$0$3' channelType='1'/></UnitNodes></Device></Devices>"));
  pugi::xml_document rights;
  const std::string longDev = std::string(48, 'L') + "$1$0$1";
  // An id that can be cut into device and channel fields sets a channel's mask. One that cannot,
  // such as "dev2" or "a$b", is taken whole as a device id, and that device is created if it is
  // missing. The 48-character device part cannot be cut either, so its full text becomes a key.
  const std::string xml = "<ChannelRight><Channel id='dev1$1$0$3' right='101'/><Channel id='dev2' right='11'/>"
                          "<Channel id='a$b' right='1'/><Channel id='a$b$c' right='1'/>"
                          "<Channel id='nodev$1$0$1' right='1'/><Channel id='" +
                          longDev + "' right='1'/></ChannelRight>";
  mgr.ParseRightsXml(Parse(rights, xml.c_str()));
  EXPECT_EQ(mgr.GetDevice("dev1", 0)->GetUnit(1, 0)->FindChannel("dev1$1$0$3")->rights.mask, 5u);
  ASSERT_TRUE(mgr.GetDevice("dev2", 0));
  EXPECT_EQ(mgr.GetDevice("dev2", 0)->rights.mask, 3u);
  EXPECT_EQ(mgr.GetDevice("dev2", 0)->id, "");  // keyed, but its id field stays empty
  EXPECT_TRUE(mgr.GetDevice("a$b", 0));
  EXPECT_FALSE(mgr.GetDevice("a", 0));
  // The id has the form of a channel id but its device is unknown, so the entry is dropped.
  EXPECT_FALSE(mgr.GetDevice("nodev", 0));
  EXPECT_TRUE(mgr.GetDevice(longDev.c_str(), 0));
  EXPECT_EQ(mgr.RemoveDevice("dev2"), 0);
  EXPECT_EQ(mgr.RemoveDevice("dev2"), -1);
}

TEST(DeviceTest, MergingCopyingAndTheManagersOwnValues) {
  DGPDevMgr mgr;
  pugi::xml_document d1, d2, d3;
  mgr.ParseDevicesXml(Parse(d1, "<Devices MaxDevID='1500'><Device name='a'/><Device model='m'/></Devices>"));
  ASSERT_EQ(mgr.devices.size(), 1u);  // both elements without "id" merge into one device
  EXPECT_EQ(mgr.GetDevice("", 0)->name, "a");
  EXPECT_EQ(mgr.GetDevice("", 0)->model, "m");
  mgr.Clear();
  EXPECT_TRUE(mgr.devices.empty());
  mgr.ParseDevicesXml(Parse(d2, "<Devices/>"));
  // MaxDevID outlives both Clear and a later load that lacks the attribute.
  EXPECT_EQ(mgr.MaxDevID, 1500);

  DGPDevice src, dst;
  src.ParseXml(Parse(d3, "<Device id='s' name='n' password='pw' status='1' regid='r' unitnum='3' rights='11'/>"));
  // Status and unit number start with values unlike those in src, so the checks below can tell a
  // kept field from a copied one.
  dst.status = 2;
  dst.unitnum = 9;
  EXPECT_EQ(dst.CopyFrom(src), 0);
  EXPECT_EQ(dst.id, "s");
  EXPECT_EQ(dst.password, "pw");
  EXPECT_EQ(dst.status, 2);       // status, rights, regid and unitnum are not copied
  EXPECT_EQ(dst.unitnum, 9);
  EXPECT_EQ(dst.regid, "");
  EXPECT_EQ(dst.rights.mask, 0u);
  DGPEncDevUnit notADevice;
  // The argument may be another kind of element. A unit is refused with -1 instead of being read
  // as a device.
  EXPECT_EQ(dst.CopyFrom(notADevice), -1);
}

TEST(UnitTest, SetChannelInfoCreatesAndMovesChannels) {
  DGPEncDevUnit unit;
  BayChannelInfo r;
  r.channelType = 3;
  r.name = "bay";
  r.direct = "south";
  // The channel does not exist yet, so the call creates it from the record. It also writes the id
  // into the caller's record, which was empty there.
  EXPECT_EQ(unit.SetChannelInfo("d$1$0$1", &r), 0);
  EXPECT_EQ(r.id, "d$1$0$1");
  // One channel object stands in both lists.
  ASSERT_TRUE(unit.FindChannel("d$1$0$1"));
  EXPECT_EQ(unit.FindChannel("d$1$0$1").get(), unit.FindExtChannel("d$1$0$1").get());

  r.channelType = 2;  // 3 -> 2 leaves only the extension list
  unit.SetChannelInfo("d$1$0$1", &r);
  EXPECT_FALSE(unit.FindChannel("d$1$0$1"));
  EXPECT_TRUE(unit.FindExtChannel("d$1$0$1"));
  r.channelType = 1;  // 2 -> anything else adds it to the main list
  unit.SetChannelInfo("d$1$0$1", &r);
  EXPECT_TRUE(unit.FindChannel("d$1$0$1"));

  EncChannelInfo bad;
  bad.channelType = 9;  // no encoder kind
  // The result is 0 although no channel was created, so callers cannot take 0 as proof that the id
  // now exists.
  EXPECT_EQ(unit.SetChannelInfo("d$1$0$2", &bad), 0);
  EXPECT_FALSE(unit.FindChannel("d$1$0$2"));
}

}  // namespace
}  // namespace DGP
