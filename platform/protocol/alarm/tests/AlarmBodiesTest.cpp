// Alarm reports and OSD, schemes, the IVS search and alarm hosts: fresh
// bodies in wire order, the narrow and wide numbers, the completeness check
// of each class that differs from its kind, the member-built bodies and
// member parsers (lengths from the wire held against the bytes that
// arrived, texts read by their stated length), and the free texts refused.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "platform/protocol/alarm/AlarmFamilyMessages.h"
#include "platform/protocol/framework/tests/FamilySweep.h"
#include "platform/protocol/framework/tests/WireText.h"

using namespace cfl;
using cfl::testing::bodyOf;
using cfl::testing::freshBody;
using cfl::testing::shortPdu;
using cfl::testing::decodeText;
using cfl::testing::request;
using cfl::testing::xmlReply;

namespace {

// Writes a POST whose Content-Length is the announced number, whatever the body's real size.
// Announcing 100 over a 50-byte body gives a decoder the first part of a longer request.
std::string shortRequest(const char* operation, const std::string& body, size_t announced) {
  return std::string("POST http://h:1/") + operation + " HTTP/1.1\r\nContent-Length: " + std::to_string(announced) +
         "\r\nCFL_Asynch:operation=" + operation + "&session=1&sequence=9&unit=OP_CLIENT&id=2\r\n\r\n" + body;
}

}  // namespace

// Each row encodes a message nobody has filled and compares the whole body, which pins the keys,
// their spelling, their order and the defaults at once. A field added, moved or renamed in one of
// these tables shows up here.
TEST(AlarmBodies, FreshRequestsWriteEveryPairInWireOrder) {
  struct Case {
    const char* what;
    std::function<std::string()> body;
    std::string expect;
  };
  // No "&" follows the last pair. Most numbers start at 0, but defendFlag and onlinFlag start at
  // -1, so an unfilled query differs from one that asks for 0.
  const Case cases[] = {
      {"internal alarm", freshBody<CFLAlarmRequest>,
       "type=0&status=0&channelno=0&alarmLevel=0&alarmTime=0&devtype=0&id=&message="},
      {"control out", freshBody<CFLCUControlOutRequest>, "id=&channelno=0&clientid=0&command=0&type=0"},
      {"system alarm with disk", freshBody<CFLFUNSystemAlarmRequest>,
       "id=0&type=0&status=0&subType=0&alarmLevel=0&alarmTime=0&diskCapacity=0&usedCapacity=0&message="},
      {"OSD alarm", freshBody<CFLCUOSDAlarmRequest>, "channelno=0&id=&message="},
      {"client alarm", freshBody<CFLClientAlarmRequest>,
       "deviceId=&messageData=&type=0&status=0&channel=0&alarmTime=0&clientID=0"},
      {"OSD operation", freshBody<CFLCUOSDOperationRequest>, "type=0&tgID=0&name=&msgtype=0&content=&memo="},
      {"alarm scheme", freshBody<CFLGetAlarmSchemeRequest>, "Time=0&SchemeID=0&Type=0"},
      {"scheme info notice", freshBody<CFLNotifyAlarmSchemeInfoRequest>, "SchemeID=0&NotifyType=&State=0"},
      {"scheme delete", freshBody<CFLCUDeleteSchemeInfoRequest>, "id=0&Param=0"},
      {"IVS rule", freshBody<CFLCUGetIVSRuleRequest>, "id=&channelnum=0&clientid=0&ruleName="},
      {"IVS picture", freshBody<CFLGetIvsAlarmPicRequest>, "DeviceID=&url="},
      {"search start", freshBody<CFLCUStartFindIvsfAlarmRequest>,
       "_devId=&_address=&_startTime=0&_endTime=0&_alarmType=0&_chnId=0"},
      {"search reply", freshBody<CFLCUStartFindIvsfAlarmResponse>, "_querySequence=0&_totalCount=0"},
      {"search page", freshBody<CFLCUDoFindIvsfAlarmRequest>, "_devId=&_querySequence=0&_beginNum=0&_needCount=0"},
      {"search stop", freshBody<CFLCUStopFindIvsfAlarmRequest>, "_devId=&_querySequence=0"},
      {"host control", freshBody<CFLCUControlAlarmHostRequest>, "deviceId=&channel=0&controlType=0"},
      {"customer", freshBody<CFLCUQueryCustomerRequest>, "id=&customerCode=&userId=0"},
      {"host status", freshBody<CFLCUReportAlarmHostStatusRequest>,
       "deviceId=&channel=0&status=0&time=0&triggerMode=0"},
      {"defence list", freshBody<CFLCUQueryDefendCustomerRequest>,
       "defendFlag=-1&orgCode=&customerCode=&customerType=0&beginTime=0&endTime=0&beginIndex=0&endIndex=0&userId=0"},
      {"online list", freshBody<CFLCUQueryOnlineCustomerRequest>,
       "onlinFlag=-1&orgCode=&customerCode=&customerType=0&beginTime=0&endTime=0&beginIndex=0&endIndex=0&userId=0"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.body(), c.expect) << c.what;
}

// Numbers beyond or at the edge of a field's type go through decode and encode, since the width
// and sign of each field decide what the other side gets.
TEST(AlarmBodies, NarrowAndWideNumbersKeepTheirWidth) {
  CFLAlarmRequest internal;
  // This field keeps the low eight bits: 300 - 256 = 44.
  ASSERT_GT(decodeText(internal, request("internalAlarm", "status=300&message=m")), 0);
  EXPECT_EQ(internal.status, 44);
  CFLCUOSDAlarmRequest osd;
  ASSERT_GT(decodeText(osd, request("cuOsdAlarm", "channelno=300")), 0);
  EXPECT_EQ(osd.channelno, 44);

  CFLFUNSystemAlarmRequest disk;
  // 5000000000 is above 4294967295; a 32-bit field would keep 705032704 of it. Writing the message
  // again must give the same digits.
  ASSERT_GT(decodeText(disk, request("funSystemAlarm", "diskCapacity=5000000000&usedCapacity=7")), 0);
  EXPECT_EQ(disk.diskCapacity, 5000000000ull);
  ASSERT_EQ(disk.encode(), 0);
  EXPECT_NE(bodyOf(disk).find("diskCapacity=5000000000&usedCapacity=7&"), std::string::npos);

  CFLNotifyAlarmSchemeChangeRequest change;
  // SchemeID is a signed 64-bit field in this notice, so -1 travels as "-1" and comes back as -1.
  change.SchemeID = -1;
  ASSERT_EQ(change.encode(), 0);
  EXPECT_EQ(bodyOf(change), "SchemeID=-1&NotifyType=0&State=0");
  CFLNotifyAlarmSchemeChangeRequest changeBack;
  ASSERT_GT(decodeText(changeBack, request("NotifyAlarmSchemeChange", bodyOf(change))), 0);
  EXPECT_EQ(changeBack.SchemeID, -1);
  CFLNotifyAlarmSchemeInfoRequest info;
  // The other notice declares SchemeID as uint32, so the same -1 is written as 4294967295.
  info.SchemeID = static_cast<uint32_t>(-1);
  ASSERT_EQ(info.encode(), 0);
  EXPECT_EQ(bodyOf(info), "SchemeID=4294967295&NotifyType=&State=0");

  CFLCUStartFindIvsfAlarmResponse search;
  const std::string found = "_querySequence=4294967295&_totalCount=8";
  ASSERT_GT(decodeText(search, shortPdu(false, "CU_StartFindIvsfAlarm", found, found.size())), 0);
  EXPECT_EQ(search._querySequence, 4294967295u);
  EXPECT_EQ(search._totalCount, 8u);
  // A search number beyond 32 bits is no search number: never read as 1.
  CFLCUStartFindIvsfAlarmResponse wide;
  // 4294967297 is 2^32 + 1, and its low 32 bits alone would pass for a valid 1.
  const std::string beyond = "_querySequence=4294967297&_totalCount=8";
  EXPECT_EQ(decodeText(wide, shortPdu(false, "CU_StartFindIvsfAlarm", beyond, beyond.size())), -1);
  search._querySequence = 4294967295u;
  ASSERT_EQ(search.encode(), 0);
  EXPECT_EQ(bodyOf(search), "_querySequence=4294967295&_totalCount=8");

  CFLCUReportAlarmHostStatusRequest status;
  // The pairs arrive out of table order, with status twice and a closing "&". The later status
  // wins, and encoding puts the pairs back in table order with the absent deviceId and triggerMode
  // at their defaults.
  ASSERT_GT(decodeText(status, request("CU_ReportAlarmHostStatus", "time=5000000000&channel=-3&status=1&status=2&")),
            0);
  EXPECT_EQ(status.time, 5000000000ll);
  EXPECT_EQ(status.channel, -3);
  EXPECT_EQ(status.status, 2);
  ASSERT_EQ(status.encode(), 0);
  EXPECT_EQ(bodyOf(status), "deviceId=&channel=-3&status=2&time=5000000000&triggerMode=0");

  CFLCUQueryOnlineCustomerRequest online;
  // The key is matched exactly as the table spells it: onlinFlag sets the field, while
  // onlineFlag=5 is a different key and changes nothing.
  ASSERT_GT(decodeText(online, request("CU_QueryOnlineCustomer", "onlinFlag=2&onlineFlag=5&userId=9")), 0);
  EXPECT_EQ(online.onlinFlag, 2);
  EXPECT_EQ(online.userId, 9u);
}

// A body shorter than its Content-Length has two main outcomes: -1 refuses the message, and -2
// reports that the rest has still to arrive. Which one applies depends on the class, and for the
// customer reply also on the announced size, so each row states it for one class.
TEST(AlarmBodies, EachClassAppliesItsOwnCompletenessCheck) {
  struct Case {
    const char* what;
    std::function<int32_t()> decode;
    int32_t expect;
  };
  const std::string half(50, 'a');
  // The last row announces 20000 bytes and is accepted with the 50 that came, while the same reply
  // announced at 100 waits.
  const Case cases[] = {
      {"app alarm reply", [&] { CFLAppAlarmResponse m; return decodeText(m, shortPdu(false, "AppAlarm", half, 100)); }, -1},
      {"app alarm request waits",
       [&] { CFLAppAlarmRequest m; return decodeText(m, shortRequest("AppAlarm", half, 100)); }, -2},
      {"OSD operation reply",
       [&] { CFLCUOSDOperationResponse m; return decodeText(m, shortPdu(false, "CU_OSD_Operation", half, 100)); }, -1},
      {"client alarm reply",
       [&] { CFLClientAlarmResponse m; return decodeText(m, shortPdu(false, "CU_ClientAlarm", half, 100)); }, -1},
      {"OSD changed notice",
       [&] { CFLCUNotifyOSDChangedRequest m; return decodeText(m, shortRequest("CU_OSD_Changed", half, 100)); }, -1},
      {"search start waits",
       [&] { CFLCUStartFindIvsfAlarmRequest m; return decodeText(m, shortRequest("CU_StartFindIvsfAlarm", "_devId=x&" + half, 100)); },
       -2},
      {"search page waits",
       [&] { CFLCUDoFindIvsfAlarmRequest m; return decodeText(m, shortRequest("CU_DoFindIvsfAlarm", half, 100)); }, -2},
      {"search stop waits",
       [&] { CFLCUStopFindIvsfAlarmRequest m; return decodeText(m, shortRequest("CU_StopFindIvsfAlarm", half, 100)); },
       -2},
      {"search stop reply",
       [&] { CFLCUStopFindIvsfAlarmResponse m; return decodeText(m, shortPdu(false, "CU_StopFindIvsfAlarm", half, 100)); }, -1},
      {"IVS alarm reply", [&] { CFLIvsAlarmResponse m; return decodeText(m, shortPdu(false, "cuIVSAlarm", half, 100)); }, -1},
      {"IVS rule reply waits",
       [&] { CFLCUGetIVSRuleResponse m; return decodeText(m, shortPdu(false, "cuGetIVSRule", half, 100)); }, -2},
      {"saved scheme reply waits",
       [&] { CFLCUSaveSchemeFileResponse m; return decodeText(m, shortPdu(false, "saveSchemeFile", half, 100)); }, -2},
      {"host control reply",
       [&] { CFLCUControlAlarmHostResponse m; return decodeText(m, shortPdu(false, "CU_ControlAlarmHost", half, 100)); }, -1},
      {"customer reply waits",
       [&] { CFLCUQueryCustomerResponse m; return decodeText(m, shortPdu(false, "CU_QueryCustomer", half, 100)); }, -2},
      {"a large customer reply passes with what arrived",
       [&] { CFLCUQueryCustomerResponse m; return decodeText(m, shortPdu(false, "CU_QueryCustomer", half, 20000)); }, 1},
  };
  for (const Case& c : cases) {
    const int32_t got = c.decode();
    // A positive expectation stands for any positive result; -1 and -2 must match exactly.
    if (c.expect > 0) {
      EXPECT_GT(got, 0) << c.what;
    } else {
      EXPECT_EQ(got, c.expect) << c.what;
    }
  }
  // This body has 59 of its 100 bytes, and the _devId pair among them is complete. The field must
  // stay empty all the same: a waiting request takes over nothing until its body is whole.
  CFLCUStartFindIvsfAlarmRequest waiting;
  decodeText(waiting, shortRequest("CU_StartFindIvsfAlarm", "_devId=x&" + half, 100));
  EXPECT_STREQ(waiting._devId, "");
}

TEST(AlarmBodies, ControlOutReplyNeedsOnlyItsUselessElement) {
  CFLCUControlOutResponse r;
  // Values set beforehand show the difference between an element that is absent, which leaves the
  // member alone, and one that is read as empty.
  std::strcpy(r.clientname, "before");
  r.level = 3;
  ASSERT_GT(decodeText(r, xmlReply("cuControlOut", "<useless></useless>")), 0);
  EXPECT_STREQ(r.clientname, "before");
  EXPECT_EQ(r.level, 3u);
  ASSERT_GT(decodeText(r, xmlReply("cuControlOut", "<clientname>desk</clientname><level>5</level><useless/>")), 0);
  EXPECT_STREQ(r.clientname, "desk");
  EXPECT_EQ(r.level, 5u);
  // A readable clientname does not make up for the missing useless element; the reply is refused.
  CFLCUControlOutResponse without;
  EXPECT_EQ(decodeText(without, xmlReply("cuControlOut", "<clientname>desk</clientname>")), -1);
}

TEST(AlarmBodies, ClientAlarmReadsTheLaterOfTwoKeysAndLeavesAbsentOnesEmpty) {
  CFLClientAlarmRequest r;
  // type comes twice and ends as 7, the later one; messageData never comes and keeps the empty
  // text of a new message.
  ASSERT_GT(decodeText(r, request("CU_ClientAlarm", "deviceId=d1&type=1&type=7&channel=-2&alarmTime=99")), 0);
  EXPECT_STREQ(r.deviceId, "d1");
  EXPECT_STREQ(r.messageData, "");
  EXPECT_EQ(r.type, 7);
  EXPECT_EQ(r.channel, -2);
  EXPECT_EQ(r.alarmTime, 99u);
}

// A text is either sent whole or refused by encode; no shortened form goes out. The receiver
// splits the body at "&" and "=", so a text holding them would come apart there.
TEST(AlarmBodies, OsdTextsThatWouldBreakOrOverrunTheirPairAreRefused) {
  struct Case {
    const char* what;
    std::string content;
    int32_t result;
  };
  // The limit follows from the pair: "content=" takes 8 characters and "&" one, so 1023 - 9 = 1014
  // characters of text fill the 1,023 that leave room for a NUL in 1,024 bytes.
  const Case cases[] = {
      {"a 900-character text", std::string(900, 'x'), 0},
      {"the longest text a 1,024-byte pair holds", std::string(1023 - 9, 'x'), 0},
      {"a 2,000-character text (was cut without its \"&\")", std::string(2000, 'x'), -1},
      {"an ampersand", "a&b", -1},
      {"an equals sign", "a=b", -1},
      {"a carriage return", "a\rb", -1},
      {"a line feed", "a\nb", -1},
  };
  for (const Case& c : cases) {
    CFLCUOSDOperationRequest r;
    r.content = c.content;
    EXPECT_EQ(r.encode(), c.result) << c.what;
  }
  CFLCUOSDOperationRequest sent;
  sent.name = "n";
  // memo is written after content, so reading it back as "m" shows that the long text did not
  // damage the pair behind it.
  sent.content = std::string(1000, 'c');
  sent.memo = "m";
  ASSERT_EQ(sent.encode(), 0);
  CFLCUOSDOperationRequest back;
  ASSERT_GT(decodeText(back, request("CU_OSD_Operation", bodyOf(sent))), 0);
  EXPECT_EQ(back.content, sent.content);
  EXPECT_EQ(back.memo, "m");
}

TEST(AlarmBodies, OsdChangedNoticeAndAppAlarmCarryTheSendersText) {
  CFLCUNotifyOSDChangedRequest notice;
  // The caller writes straight into the message's body buffer and passes no length. encode takes
  // it from the text: "osd changed" has 11 characters, the Content-Length expected below.
  std::strcpy(reinterpret_cast<char*>(notice.getBody()), "osd changed");
  ASSERT_EQ(notice.encode(), 0);
  const std::string wire = cfl::testing::wireOf(notice);
  EXPECT_NE(wire.find("/CU_OSD_Changed HTTP/1.1\r\n"), std::string::npos) << wire;
  EXPECT_NE(wire.find("Content-Length: 11\r\n"), std::string::npos) << wire;
  EXPECT_NE(wire.find("Content-Type: application/octet-stream\r\n"), std::string::npos) << wire;
  CFLAppAlarmRequest app;
  ASSERT_EQ(app.encode(), 0);
  EXPECT_EQ(cfl::testing::wireOf(app).find("Content-Type"), std::string::npos);
}

TEST(AlarmBodies, SchemeListReadsItsEntriesInDocumentOrder) {
  struct Case {
    const char* what;
    std::string text;
    int32_t result;
    size_t entries;
  };
  // The middle of the text holds an element of another name and an attribute the reader does not
  // know; both are passed over. An attribute that is there but empty, such as the second entry's
  // desc, counts as present.
  const std::string three =
      "<Scheme><SchemeList dbid=\"1\" schemename=\"a\" templateid=\"2\" desc=\"d\" status=\"-4\"/>"
      "<Other/><SchemeList dbid=\"5\" schemename=\"b\" templateid=\"6\" desc=\"\" status=\"0\" extra=\"x\"/>"
      "<SchemeList dbid=\"7\" schemename=\"c\" templateid=\"8\" desc=\"e\" status=\"1\"/></Scheme>";
  const Case cases[] = {
      {"no entries", "<Scheme/>", 0, 0},
      {"three entries", three, 0, 3},
      {"an entry without desc: the one before kept",
       "<Scheme><SchemeList dbid=\"1\" schemename=\"a\" templateid=\"2\" desc=\"d\" status=\"1\"/>"
       "<SchemeList dbid=\"1\" schemename=\"a\" templateid=\"2\" status=\"1\"/></Scheme>",
       -1, 1},
      {"no Scheme element", "<Other/>", -1, 0},
      {"not XML", "<Scheme><SchemeList", -1, 0},
  };
  for (const Case& c : cases) {
    CFLCuGetSchemeListResponse r;
    EXPECT_EQ(r.parseBody(c.text.c_str(), static_cast<int32_t>(c.text.size())), c.result) << c.what;
    EXPECT_EQ(r.schemes.size(), c.entries) << c.what;
  }
  CFLCuGetSchemeListResponse r;
  ASSERT_EQ(r.parseBody(three.c_str(), static_cast<int32_t>(three.size())), 0);
  EXPECT_EQ(r.schemes.front().status, -4);
  EXPECT_STREQ(r.schemes.back().schemename, "c");
  // The null text is refused without touching the three entries read before, which the writer uses
  // next.
  EXPECT_EQ(r.parseBody(nullptr, 0), -1);
  // The stand-in's writer and the reader agree.
  const std::string written = CFLCuGetSchemeListResponse::writeBody(r.schemes);
  // A new message is needed here, because parseBody appends: reading into r again would leave six
  // entries.
  CFLCuGetSchemeListResponse again;
  ASSERT_EQ(again.parseBody(written.c_str(), static_cast<int32_t>(written.size())), 0);
  EXPECT_EQ(again.schemes.size(), 3u);
}

TEST(AlarmBodies, SchemeFileIsReadByItsStatedSizeNotToItsFirstAmpersand) {
  struct Case {
    const char* what;
    std::string body;
    std::string file;
    uint32_t size;
    uint32_t dataLength;
    uint32_t id;
  };
  // These 24 characters have their first "&" after seven, so a reader that stopped there would
  // return seven characters instead of 24.
  const std::string doc = "<s a=\"x&amp;y\">&amp;</s>";
  const std::string sized = "size=" + std::to_string(doc.size()) + "&xml=" + doc;
  const Case cases[] = {
      {"size first: the whole file, entities and all", "id=4&templateid=1&status=2&schemename=n&" + sized, doc,
       static_cast<uint32_t>(doc.size()), static_cast<uint32_t>(doc.size()), 4},
      {"an empty xml", "id=1&templateid=1&status=0&size=0&xml=", "", 0, 0, 1},
  };
  for (const Case& c : cases) {
    CFLCUGetSchemeInfoResponse r;
    ASSERT_EQ(r.parseBody(c.body.c_str(), static_cast<int32_t>(c.body.size())), 0) << c.what;
    EXPECT_EQ(std::string(r.getData()), c.file) << c.what;
    EXPECT_EQ(r.size, c.size) << c.what;
    EXPECT_EQ(r.getDataLength(), c.dataLength) << c.what;
    EXPECT_EQ(r.id, c.id) << c.what;
  }
  // A scheme whose file is cut off, whose numbers do not read, or that
  // lacks what its caller is handed is no scheme (never an empty one).
  const std::string head = "templateid=1&status=2&";
  // In order: xml without a size, 3 bytes where 9999 are stated, a size without xml, a size one
  // above INT32_MAX, no templateid, no status, then numbers that do not read, and an empty body.
  // id may be left out, yet "id=abc" still refuses the reply.
  for (const std::string& body : {head + "xml=" + doc, head + "size=9999&xml=abc", head + "size=3",
                                  head + "size=2147483648&xml=abc", "status=2&" + sized, "templateid=1&" + sized,
                                  head + "id=abc&" + sized, "templateid=1&status=on&" + sized,
                                  "templateid=-&status=2&" + sized, std::string()}) {
    CFLCUGetSchemeInfoResponse r;
    EXPECT_EQ(r.parseBody(body.c_str(), static_cast<int32_t>(body.size())), -1) << body;
  }
  CFLCUGetSchemeInfoResponse named;
  // The status pair stands behind the file, so it is found only when the reader moves on by
  // exactly the stated size. The 300-character name is cut to 255 to leave room for its NUL, and
  // the blanks around desc are trimmed.
  const std::string body = "schemename=" + std::string(300, 'n') + "&desc= d &templateid=8&" + sized + "&status=3";
  ASSERT_EQ(named.parseBody(body.c_str(), static_cast<int32_t>(body.size())), 0);
  EXPECT_EQ(std::strlen(named.schemename), 255u);
  EXPECT_STREQ(named.desc, "d");
  EXPECT_EQ(named.templateid, 8u);
  EXPECT_EQ(named.status, 3u);
  EXPECT_EQ(named.parseBody(nullptr, 3), -1);
}

// Only the pairs are checked for marks that would break them; the file is the last item and is
// written as it is, with count giving its length.
TEST(AlarmBodies, SavedSchemeFileGoesBehindItsPairsUnchanged) {
  CFLCUSaveSchemeFileRequest none;
  none.id = 3;
  ASSERT_EQ(none.buildBody(), 0);
  EXPECT_EQ(std::string(none.getBody(), none.getBodyLength()),
            "id=3&templateid=0&schemename=&desc=&status=0&Param=0&count=0&data=");
  CFLCUSaveSchemeFileRequest file;
  const std::string doc = "<a>&amp;=\r\n</a>";
  file.setData(doc.data(), static_cast<int32_t>(doc.size()));
  std::strcpy(file.schemename, "night");
  ASSERT_EQ(file.buildBody(), 0);
  const std::string body(file.getBody(), file.getBodyLength());
  EXPECT_EQ(body, "id=0&templateid=0&schemename=night&desc=&status=0&Param=0&count=" + std::to_string(doc.size()) +
                      "&data=" + doc);
  ASSERT_EQ(file.encode(), 0);
  // rfind with position 0 tests only the start of the wire text. The two blanks after POST mean
  // that this message names no URL itself.
  EXPECT_EQ(cfl::testing::wireOf(file).rfind("POST  HTTP/1.1\r\n", 0), 0u) << "no URL";
  std::strcpy(file.desc, "a&b");
  EXPECT_EQ(file.buildBody(), -1);
}

TEST(AlarmBodies, PictureRequestCarriesItsPayloadByLength) {
  CFLCUGetIvsfAlarmPicRequest empty;
  empty.setData("", 0);
  ASSERT_EQ(empty.buildBody(), 0);
  EXPECT_EQ(std::string(empty.getBody(), empty.getBodyLength()), "_devId=&count=0&data=");
  CFLCUGetIvsfAlarmPicRequest pic;
  std::strcpy(pic._devId, "dev4");
  pic.setData("p&q=r", 5);
  ASSERT_EQ(pic.buildBody(), 0);
  EXPECT_EQ(std::string(pic.getBody(), pic.getBodyLength()), "_devId=dev4&count=5&data=p&q=r");
  // 11 for the _devId pair, 7 for count, 5 for "data=", 5 for the payload and 2 for the "&"
  // between pairs make 30.
  EXPECT_EQ(pic.getBodyLength(), 30);
  // A second build replaces the body instead of adding to it, so the length stays 30.
  ASSERT_EQ(pic.buildBody(), 0);
  EXPECT_EQ(pic.getBodyLength(), 30);
  CFLCUGetIvsfAlarmPicRequest binary;
  const char bytes[] = {'a', '\0', 'b'};
  binary.setData(bytes, 3);
  ASSERT_EQ(binary.buildBody(), 0);
  // The expected text needs its explicit length of 24, as a string made from the literal alone
  // would end at the NUL: 21 characters of pairs and 3 bytes of payload.
  EXPECT_EQ(std::string(binary.getBody(), binary.getBodyLength()), std::string("_devId=&count=3&data=a\0b", 24))
      << "was cut at the first NUL";
  ASSERT_EQ(pic.encode(), 0);
  const std::string wire = cfl::testing::wireOf(pic);
  EXPECT_NE(wire.find("/CU_GetIvsfAlarmPic HTTP/1.1"), std::string::npos) << wire;
  EXPECT_NE(wire.find("Content-Type: application/octet-stream"), std::string::npos) << wire;
}

TEST(AlarmBodies, SearchRepliesReadTheirDataWholeWhenCountComesFirst) {
  struct Case {
    const char* what;
    std::string body;
    uint32_t count;
    std::string data;
    uint32_t dataLength;
  };
  // With count read first, data is taken by length and may hold "&"; with data first it can only
  // end at the next "&". In the third row data keeps all three characters, while getDataLength
  // answers with the stated 2.
  const Case cases[] = {
      {"count first: data holds its ampersand", "count=3&data=a&b", 3, "a&b", 3},
      {"data first: cut at its ampersand", "data=xyz&count=3", 3, "xyz", 3},
      {"data longer than its count: the count", "count=2&data=abc", 2, "abc", 2},
      {"nothing to find", "count=0", 0, "", 0},
  };
  for (const Case& c : cases) {
    CFLCUDoFindIvsfAlarmResponse r;
    ASSERT_EQ(r.parseBody(c.body.c_str(), static_cast<int32_t>(c.body.size())), 0) << c.what;
    EXPECT_EQ(r.count, c.count) << c.what;
    EXPECT_EQ(r.data, c.data) << c.what;
    EXPECT_EQ(r.getDataLength(), c.dataLength) << c.what;
    EXPECT_EQ(r.bodyCopy, c.body) << c.what;
  }
  // No count, a count that is no length or beyond a 32-bit signed field, or
  // data shorter than its count: the reply does not read.
  for (const std::string body : {"&count=5", "count=100&data=abc", "data=x&count=3", "nothing", "data=abc",
                                 "count=abc&data=abc", "count=-1&data=", "count=2147483648&data=", ""}) {
    // Among these, "count=100" has 3 bytes behind it and "data=x" one byte where 3 are stated. -1
    // and 2147483648, one above INT32_MAX, are no lengths even with empty data, and in "&count=5"
    // the count behind the leading "&" is not found.
    CFLCUDoFindIvsfAlarmResponse r;
    EXPECT_EQ(r.parseBody(body.c_str(), static_cast<int32_t>(body.size())), -1) << body;
  }
  CFLCUGetIvsfAlarmPicResponse pic;
  EXPECT_EQ(pic.parseBody(nullptr, 4), -1);
}

TEST(AlarmBodies, LongPictureAddressTravelsWhole) {
  CFLGetIvsAlarmPicRequest r;
  // memset writes no NUL, so the text ends only because the array was zeroed before and is longer
  // than 500. The full 500 characters must survive both directions.
  std::memset(r.url, 'u', 500);
  ASSERT_EQ(r.encode(), 0);
  CFLGetIvsAlarmPicRequest back;
  ASSERT_GT(decodeText(back, request("cuGetIVSAlarmPic", bodyOf(r))), 0);
  EXPECT_EQ(std::strlen(back.url), 500u);
}

// The XML document travels as one pair with its length stated ahead of it, followed by a zero size
// and an empty data pair. paramsLen counts every blank and line end, so a change in indentation
// changes it too.
TEST(AlarmBodies, SetAlarmHostBodyHoldsItsParamsAndAnEmptyData) {
  CFLCUSetAlarmHostRequest r;
  std::strcpy(r.DeviceId, "host$2");
  r.Type = 3;
  r.EndTime = 4000000000u;
  ASSERT_EQ(r.buildLargeBody(), 0);
  const std::string body(r.getLargeBody(), r.getLargeBodyLength());
  const std::string params =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<Params>\n  <SetAlarmHost>\n    <UserId>0</UserId>\n"
      "    <DeviceId>host$2</DeviceId>\n    <Type>3</Type>\n    <StartTime>0</StartTime>\n"
      "    <EndTime>4000000000</EndTime>\n  </SetAlarmHost>\n</Params>\n";
  EXPECT_EQ(body, "paramsLen=" + std::to_string(params.size()) + "&paramsData=" + params + "&size=0&data=");
}
