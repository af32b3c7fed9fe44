// The site-monitoring family's bodies written by hand: the door rights and
// door programs, the environment list and power commands, the device-data
// and people-count documents (only "Data" elements are records), the
// calibration files, the option command and the label list, and the patrol
// task's attached body.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/protocol/case/tests/LargeBodyText.h"
#include "platform/protocol/framework/XmlDoc.h"
#include "platform/protocol/framework/tests/FamilySweep.h"
#include "platform/protocol/framework/tests/WireText.h"
#include "platform/protocol/site/SiteMessages.h"

using namespace cfl;

namespace {

using cfl::testing::bodyOf;
using cfl::testing::decodeText;
using cfl::testing::wireOf;

using cfl::testing::largeBodyOf;
using cfl::testing::paramsOf;
using cfl::testing::PrintedLines;
// A reference rather than a copy, so lines printed while a test runs are visible through it.
const std::vector<std::string>& printed = PrintedLines::lines();
std::string largeBody(const std::string& params) { return largeBodyOf(params); }

// Frames a body as a complete reply. Content-Length is taken from the body as given, so a test can
// pass a broken document and still have it arrive whole; the operation name has to match the class
// that decodes it.
std::string reply(const char* operation, const std::string& body) {
  return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\nCFL_Asynch:operation=" +
         operation + "&session=1&sequence=9&unit=OP_CLIENT&id=2\r\n\r\n" + body;
}

}  // namespace

TEST(SiteBodies, DoorRightsListReadsEveryRecord) {
  struct Case {
    const char* what;
    std::string params;
    int32_t result;
    size_t rights;
  };
  const std::string info = "<DAInfo><tgId>1</tgId><tgName>g</tgName><subName>s</subName><weekDay>2</weekDay>"
                           "<BT>08:00</BT><ET>18:00</ET><HS>3</HS></DAInfo>";
  // An empty "DAList" is a valid answer without rights, while a missing one fails with -2. In the
  // last row the second record holds nothing but tgId: the reply fails, yet the complete record
  // before it stays in the list, hence one right.
  const Case cases[] = {
      {"empty list", "<Params><DAList/></Params>", 0, 0},
      {"no list", "<Params/>", -2, 0},
      {"three rights", "<Params><DAList>" + info + info + info + "</DAList></Params>", 0, 3},
      {"a right without HS", "<Params><DAList>" + info + "<DAInfo><tgId>1</tgId></DAInfo></DAList></Params>", -2, 1},
  };
  for (const Case& c : cases) {
    CFLCUGetDoorAuthResponse reply;
    const std::string body = largeBody(c.params);
    EXPECT_EQ(reply.parseLargeBody(body.c_str(), static_cast<int32_t>(body.size())), c.result) << c.what;
    EXPECT_EQ(reply.rights.size(), c.rights) << c.what;
  }
  CFLCUGetDoorAuthResponse sent;
  DAInfo r;
  // The round trip uses values that would show damage: a negative id loses its sign if read as
  // unsigned, and a name of 127 characters shows any cut on the way.
  r.tgId = -4;
  std::strcpy(r.tgName, std::string(127, 'n').c_str());
  sent.rights = {r};
  const std::string body = largeBody(paramsOf(sent));
  CFLCUGetDoorAuthResponse got;
  ASSERT_EQ(got.parseLargeBody(body.c_str(), static_cast<int32_t>(body.size())), 0);
  EXPECT_EQ(got.rights.front().tgId, -4);
  EXPECT_EQ(std::string(got.rights.front().tgName), std::string(127, 'n'));
}

TEST(SiteBodies, DoorProgramAndPowerCommandsBuildTheirParams) {
  CFLCUDoorProgramRequest program;
  std::strcpy(program.DeviceId, "dev$3");
  program.Type = 2;
  // The largest 32-bit value has to be printed unsigned; as a signed number it would appear as -1.
  program.EndTime = 4294967295u;
  ASSERT_EQ(program.buildLargeBody(), 0);
  const std::string body(program.getLargeBody(), static_cast<size_t>(program.getLargeBodyLength()));
  EXPECT_NE(body.find("<DeviceId>dev$3</DeviceId>"), std::string::npos) << body;
  EXPECT_NE(body.find("<EndTime>4294967295</EndTime>"), std::string::npos);
  // The 13 characters are the length of the expected tail. With nothing attached, the body still
  // ends with a size of 0 and an empty data part.
  EXPECT_EQ(body.substr(body.size() - 13), "&size=0&data=");
  ASSERT_EQ(program.encode(), 0);
  EXPECT_EQ(program.ContentLength, program.getLargeBodyLength());

  CFLCUSetElectricNetRequest electric;
  // Set before decoding, so the check below can tell "left alone" from "reset to 0": the document
  // has no "ChnlId", which is accepted and keeps the 7.
  electric.ChnlId = 7;
  XmlDoc noChannel;
  ASSERT_TRUE(noChannel.loadString("<Params><SetElectricNet><UserId>1</UserId><DeviceId>d</DeviceId><Type>2</Type>"
                                   "<StartTime>0</StartTime><EndTime>0</EndTime></SetElectricNet></Params>"));
  // decodeParams looks for the command element below the current node, so the document has to be
  // moved into "Params" first.
  noChannel.enterNode("Params");
  EXPECT_EQ(electric.decodeParams(noChannel), 0);
  EXPECT_EQ(electric.ChnlId, 7u);
  EXPECT_EQ(electric.Type, 2u);
  XmlDoc noType;
  ASSERT_TRUE(noType.loadString("<Params><SetFiberNet><UserId>1</UserId><DeviceId>d</DeviceId></SetFiberNet></Params>"));
  noType.enterNode("Params");
  CFLCUSetFiberNetRequest fiber;
  // "Type" and both times are absent here, and unlike the channel they are required.
  EXPECT_EQ(fiber.decodeParams(noType), -2);
}

TEST(SiteBodies, EnvironmentListAppendsItsRecords) {
  CFLCUEnvQueryResponse sent;
  EnvInfo e;
  e.DataType = 1;
  // DataLen matches the five characters of the text placed below. The same record is sent twice to
  // see that equal entries are kept apart and not merged.
  e.DataLen = 5;
  std::strcpy(e.Data, "a^b^c");
  sent.envInfos = {e, e};
  const std::string body = largeBody(paramsOf(sent));
  CFLCUEnvQueryResponse got;
  ASSERT_EQ(got.parseLargeBody(body.c_str(), static_cast<int32_t>(body.size())), 0);
  ASSERT_EQ(got.envInfos.size(), 2u);
  EXPECT_STREQ(got.envInfos.back().Data, "a^b^c");
  const std::string empty = largeBody("<Params><EnvList/></Params>");
  CFLCUEnvQueryResponse none;
  EXPECT_EQ(none.parseLargeBody(empty.c_str(), static_cast<int32_t>(empty.size())), 0);
  EXPECT_TRUE(none.envInfos.empty());
}

// An entry's DataLen is a length the peer states: read whole, never wrapped
// into 32 bits. One beyond what the field holds, or no number, refuses the
// reply (the entries before it stay); a negative one of any size is an entry
// without data.
TEST(SiteBodies, EnvironmentDataLenIsReadWholeOrRefused) {
  // The accepted rows show that leading zeros and surrounding blanks are allowed and that negative
  // values below the 32-bit range are held at INT32_MIN. 2147483648 is the first value past
  // INT32_MAX. 18446744073709551617 is 2^64 + 1, which would turn into 1 even in a 64-bit
  // conversion, so the range has to be checked while the digits are read.
  struct Row {
    const char* text;
    int32_t result;   // of parseLargeBody
    int32_t dataLen;  // of the second entry, when read
  } const rows[] = {
      {"5", 0, 5},
      {"0", 0, 0},
      {"007", 0, 7},
      {" 12 ", 0, 12},
      {"2147483647", 0, INT32_MAX},
      {"-1", 0, -1},
      {"-2147483648", 0, INT32_MIN},
      {"-4294967291", 0, INT32_MIN},  // wrapped into 5 by a 32-bit conversion
      {"-99999999999999999999", 0, INT32_MIN},
      {"2147483648", -2, 0},
      {"4294967301", -2, 0},  // wrapped into 5 by a 32-bit conversion
      {"18446744073709551617", -2, 0},
      {"99999999999999999999", -2, 0},
      {"abc", -2, 0},
      {"5x", -2, 0},
      {"+5", -2, 0},
      {"-", -2, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    // The first entry is the same valid one in each row; only the second carries the tested
    // length. A refused row must therefore leave exactly one entry, with its DataLen of 3.
    const std::string body = largeBody(
        std::string("<Params><EnvList>"
                    "<EnvInfo><DataType>1</DataType><DataLen>3</DataLen><Data>a^b</Data></EnvInfo>"
                    "<EnvInfo><DataType>2</DataType><DataLen>") +
        row.text + "</DataLen><Data>c^d^e</Data></EnvInfo></EnvList></Params>");
    CFLCUEnvQueryResponse got;
    EXPECT_EQ(row.result, got.parseLargeBody(body.c_str(), static_cast<int32_t>(body.size())));
    // This has to be an ASSERT: front() and back() below are undefined on an empty list.
    ASSERT_EQ(row.result == 0 ? 2u : 1u, got.envInfos.size());
    EXPECT_EQ(3, got.envInfos.front().DataLen);
    if (row.result == 0) EXPECT_EQ(row.dataLen, got.envInfos.back().DataLen);
  }
  // An element that is present but empty is no number either and is refused, not read as 0.
  const std::string empty = largeBody("<Params><EnvList><EnvInfo><DataType>1</DataType><DataLen></DataLen>"
                                      "<Data>x</Data></EnvInfo></EnvList></Params>");
  CFLCUEnvQueryResponse none;
  EXPECT_EQ(-2, none.parseLargeBody(empty.c_str(), static_cast<int32_t>(empty.size()))) << "an empty DataLen";
}

// Only "Data" elements are records: a trailing "num" or any other element
// used to become an empty record.
TEST(SiteBodies, DeviceDataReadsOnlyDataElements) {
  CFLMCDReportDevDataRequest data;
  // "Other" stands between the two "Data" elements, so reading must pass over it and go on. The
  // second "Data" has its id as a child element and still counts as a record, with an empty id.
  const char* xml =
      "<root><devId>D1</devId><devType>3</devType><Data id=\"t1\" val=\"2.25\" isAlarm=\"1\" desc=\"hot\"/>"
      "<Other id=\"x\"/><Data><id>child</id></Data><num>2</num></root>";
  ASSERT_EQ(data.parseBody(xml), 0);
  EXPECT_EQ(data.devId, "D1");
  EXPECT_EQ(data.devType, 3);
  EXPECT_EQ(data.num, 2);
  ASSERT_EQ(data.dataRecords.size(), 2u);
  EXPECT_STREQ(data.dataRecords.front().id, "t1");
  EXPECT_DOUBLE_EQ(data.dataRecords.front().val, 2.25);
  EXPECT_STREQ(data.dataRecords.back().id, "");  // values as child elements are not read
  // A document that does not parse leaves the object as the previous parse filled it. The
  // people-count reply below behaves differently: its failed parse empties the records.
  EXPECT_EQ(data.parseBody("<root"), -1);
  EXPECT_EQ(data.devId, "D1");
  EXPECT_EQ(data.dataRecords.size(), 2u);

  CFLCUGetPeopleCountResponse people;
  // Only the counts are required: the second record has no beginTime and is read all the same. The
  // -2 shows that a negative count is a number like another.
  ASSERT_EQ(people.parseBody("<root><Data beginTime=\"b\" count_in_ship=\"4\" count_out_ship=\"0\"/>"
                             "<Other memo=\"m\"/><Data count_in_ship=\"1\" count_out_ship=\"-2\"/></root>"),
            0);
  ASSERT_EQ(people.records.size(), 2u);
  EXPECT_EQ(people.records.front().count_in_ship, 4);
  EXPECT_EQ(people.records.back().count_out_ship, -2);
  // A record's counts are the record: one missing, or no number, and the
  // reply does not read (never a count of 0).
  for (const char* body : {"<root><Data count_in_ship=\"4\"/></root>",
                           "<root><Data count_in_ship=\"4\" count_out_ship=\"\"/></root>",
                           "<root><Data count_in_ship=\"many\" count_out_ship=\"1\"/></root>"}) {
    // A new object for each body, so that empty records come from this parse and not from an
    // earlier one.
    CFLCUGetPeopleCountResponse unread;
    EXPECT_EQ(unread.parseBody(body), -1) << body;
    EXPECT_TRUE(unread.records.empty()) << body;
  }
  // The object still holds the two records read above, so the check that follows proves they were
  // dropped.
  EXPECT_EQ(people.parseBody("not xml"), -1);
  EXPECT_TRUE(people.records.empty());
}

TEST(SiteBodies, PeopleCountPageStopsAtItsFirstFault) {
  struct Case {
    const char* what;
    std::string xml;
    int32_t result;
    size_t records;
    const char* line;
  };
  const std::string person = "<Person channel=\"1\" ruleName=\"r\" startTime=\"1\" endTime=\"2\" enteredSubTotal=\"3\" "
                             "exitedSubtotal=\"4\" avgInside=\"5\" maxInside=\"6\"/>";
  const std::string noRule = "<Person channel=\"1\" startTime=\"1\" endTime=\"2\" enteredSubTotal=\"3\" "
                             "exitedSubtotal=\"4\" avgInside=\"5\" maxInside=\"6\"/>";
  // The count acts as a gate, not as a limit: at 0 or below the persons present are ignored, at 1
  // or more at least one is needed. A faulty person ends the read with -2 and keeps those before
  // it. A null line means that the printed output is not checked for that row.
  const Case cases[] = {
      {"second person without ruleName", "<PersonInfo count=\"2\">" + person + noRule + "</PersonInfo>", -2, 1,
       "decode failed, err=could not found attr,item=ruleName.\n"},
      {"count 0", "<PersonInfo count=\"0\">" + person + "</PersonInfo>", 0, 0, nullptr},
      // The count does not bound the page: every record that came is read,
      // fewer than it too; a count below 1 reads none.
      {"count 2, three persons", "<PersonInfo count=\"2\">" + person + person + person + "</PersonInfo>", 0, 3,
       nullptr},
      {"count 3, two persons", "<PersonInfo count=\"3\">" + person + person + "</PersonInfo>", 0, 2, nullptr},
      {"count -1", "<PersonInfo count=\"-1\">" + person + "</PersonInfo>", 0, 0, nullptr},
      {"count 1, no person", "<PersonInfo count=\"1\"/>", -2, 0, "decode failed, err=Person not found.\n"},
      {"another root", "<Other count=\"1\"/>", -2, 0, "decode failed, err=PersonInfo not found.\n"},
  };
  for (const Case& c : cases) {
    // Created before the parse and anew for each case, so that the single line expected below
    // belongs to this case alone.
    PrintedLines lines;
    CFLCUQueryPersonCountResponse page;
    EXPECT_EQ(page.parseBody(c.xml.c_str(), static_cast<int32_t>(c.xml.size())), c.result) << c.what;
    EXPECT_EQ(page.records.size(), c.records) << c.what;
    if (c.line != nullptr) {
      ASSERT_EQ(printed.size(), 1u) << c.what;
      EXPECT_EQ(printed[0], c.line);
    }
  }
}

TEST(SiteBodies, CalibrationFilesTravelByLength) {
  CFLSaveMCaliInfoRequest save;
  std::strcpy(save.filename, "a.xml");
  save.setData("hello", 5);
  ASSERT_EQ(save.buildBody(), 0);
  EXPECT_EQ(std::string(save.getBody(), static_cast<size_t>(save.getBodyLength())),
            "filename=a.xml&count=5&data=hello");
  // 14 for "filename=a.xml", 8 for "&count=5", 6 for "&data=" and 5 for the data make 33.
  EXPECT_EQ(save.getBodyLength(), 33);
  // The data holds a zero byte, so its length must come from the argument. The expected text is
  // given its length too, 28 + 3 = 31, because a plain literal would end at the zero.
  save.setData("a\0b", 3);
  ASSERT_EQ(save.buildBody(), 0);
  EXPECT_EQ(std::string(save.getBody(), static_cast<size_t>(save.getBodyLength())),
            std::string("filename=a.xml&count=3&data=a\0b", 31));
  save.setData(nullptr, 0);
  ASSERT_EQ(save.buildBody(), 0);
  EXPECT_STREQ(save.getBody(), "filename=a.xml&count=0&data=");

  struct Case {
    std::string body;
    const char* text;
    uint32_t length;
  };
  // The rows cover both orders of the two keys and an "&" inside the document, which must not end
  // it: "<a>&amp;</a>" is 12 characters and comes back whole. The stated size can shorten the text
  // but not extend it: 2 of "abcd" gives "ab", while 99 with "short" gives the 5 characters that
  // came.
  const Case cases[] = {
      {"size=4&xml=abcd", "abcd", 4},
      {"xml=abcd&size=4", "abcd", 4},
      {"size=12&xml=<a>&amp;</a>", "<a>&amp;</a>", 12},
      {"size=99&xml=short", "short", 5},
      {"size=2&xml=abcd", "ab", 2},
  };
  for (const Case& c : cases) {
    CFLLoadMCaliInfoResponse load;
    ASSERT_EQ(load.parseBody(c.body.c_str(), static_cast<int32_t>(c.body.size())), 0);
    EXPECT_STREQ(load.getData(), c.text) << c.body;
    EXPECT_EQ(load.getDataLength(), c.length) << c.body;
  }
  CFLLoadMCaliInfoResponse load;
  EXPECT_EQ(load.parseBody(nullptr, 4), -1);
}

TEST(SiteBodies, OptionCommandBodies) {
  // A command that was never set is not an error: it encodes to an empty body.
  CFLFiveUnionListInRequest fresh;
  ASSERT_EQ(fresh.encode(), 0);
  EXPECT_EQ(fresh.ContentLength, 0);

  CFLFiveUnionListInRequest list;
  list.command.setCommand("ListIn");
  // Set in the order b, a, to show that the document lists the parameters by name and not in the
  // order they were set.
  list.command.setParam("b", "2");
  list.command.setParam("a", "1");
  ASSERT_EQ(list.encode(), 0);
  const std::string body = bodyOf(list);
  EXPECT_LT(body.find("<a>1</a>"), body.find("<b>2</b>")) << body;
  CFLFiveUnionListInRequest back;
  // A parameter that the received document does not hold; it must survive, since decoding adds to
  // the command instead of replacing it.
  back.command.setParam("kept", "k");
  ASSERT_GT(decodeText(back, wireOf(list)), 0);
  EXPECT_EQ(back.command.getCommand(), "ListIn");
  EXPECT_STREQ(back.command.getParam("b"), "2");
  EXPECT_STREQ(back.command.getParam("kept"), "k");

  // A document the body cannot hold whole is refused, not cut.
  CFLFiveUnionListInRequest big;
  big.command.setCommand("ListIn");
  big.command.setParam("p", std::string(9000, 'v').c_str());
  EXPECT_EQ(big.encode(), -1);

  CFLFiveUnionListInResponse status;
  // The status is found although the root is called "other": the root's name does not matter, but
  // the body must be a document.
  ASSERT_GT(decodeText(status, reply("FiveUnionListIn", "<other><status>3</status></other>")), 0);
  EXPECT_EQ(status.status, 3);
  EXPECT_EQ(decodeText(status, reply("FiveUnionListIn", "not xml")), -1) << "a reply that is no document";
}

TEST(SiteBodies, LabelListAppendsUnitsOnly) {
  CFLGetLabelByFormCodeResponse sent;
  sent.labels = {"L1", "L2"};
  ASSERT_EQ(sent.encode(), 0);
  CFLGetLabelByFormCodeResponse got;
  ASSERT_GT(decodeText(got, wireOf(sent)), 0);
  ASSERT_GT(decodeText(got, wireOf(sent)), 0);
  EXPECT_EQ(got.labels, (std::list<std::string>{"L1", "L2", "L1", "L2"}));

  CFLGetLabelByFormCodeResponse mixed;
  // The "Unit" without a label keeps its place as an empty entry, "Other" is skipped, and the last
  // tag is never closed.
  ASSERT_GT(decodeText(mixed, reply("GetLabelByFormCode",
                                    "<LabelInfo><Unit label=\"a\"/><Other label=\"x\"/><Unit/><Unit label=\"c\"")),
            0);
  // What the parser built before the document broke off is read as well.
  EXPECT_EQ(mixed.labels, (std::list<std::string>{"a", "", "c"}));

  CFLGetLabelByFormCodeResponse many;
  // 600 units come to more than 14,000 characters, too many for one body, so encode refuses the
  // list instead of sending part of it.
  for (int i = 0; i < 600; ++i) many.labels.push_back("label-" + std::to_string(i));
  EXPECT_EQ(many.encode(), -1);
}

TEST(SiteBodies, PatrolTaskSendsItsPayloadByLength) {
  CFLCUPatrolTaskRequest task;
  task.userId = 3;
  // 2^32 + 7 prints as 4294967303; a time cut to 32 bits would show up as 7.
  task.StartTime = (uint64_t{1} << 32) + 7;
  task.setData("ab\0c", 4);
  ASSERT_EQ(task.buildBody(), 0);
  EXPECT_EQ(std::string(task.getBody(), static_cast<size_t>(task.getBodyLength())),
            "userId=3&StartTime=4294967303&EndTime=0&TotalNum=0&FinishNum=0&OfflineNum=0&length=4&data=" +
                std::string("ab\0c", 4));
  // A null pointer counts as no payload whatever length is given: the body states 0, not 5. The 14
  // characters compared below are exactly "length=0&data=".
  task.setData(nullptr, 5);
  ASSERT_EQ(task.buildBody(), 0);
  const std::string none(task.getBody());
  EXPECT_EQ(none.substr(none.size() - 14), "length=0&data=");
  // The host goes into the request line. The port is not set here, which is why the expected URL
  // has ":0".
  std::strcpy(task.host, "h");
  ASSERT_EQ(task.encode(), 0);
  EXPECT_NE(wireOf(task).find("POST http://h:0/CU_PATROLTASK HTTP/1.1"), std::string::npos);
}
