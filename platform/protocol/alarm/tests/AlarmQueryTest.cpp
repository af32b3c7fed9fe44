// Alarm queries and updates: the bodies of fresh queries (the -1 defaults
// written as unsigned, the one signed handle), the extended query's record
// list with wire lengths held against the bytes that arrived, the count
// reply's plan list, the type and template lists, StartAlarmRecord's Params
// both ways, and 64-bit values through the helper bodies.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/protocol/alarm/AlarmFamilyMessages.h"
#include "platform/protocol/framework/LeRecord.h"
#include "platform/protocol/framework/tests/WireText.h"

using namespace cfl;
using cfl::testing::bodyOf;
using cfl::testing::freshBody;
using cfl::testing::shortPdu;
using cfl::testing::decodeText;
using cfl::testing::request;

namespace {

// A record list: the stated total, then (length, bytes) per record.
std::string recordList(int32_t total, const std::vector<std::pair<int32_t, std::string>>& records) {
  // The total counts its own four bytes and each length field: records of 3 and 5 bytes make 4 +
  // (4 + 3) + (4 + 5) = 20. Neither number is derived from the bytes given, so a case can state a
  // total or length that does not fit them.
  std::string out;
  CFLRecordWriter w(out);
  w.i32(total);
  for (const auto& [length, bytes] : records) {
    w.i32(length);
    out += bytes;
  }
  return out;
}

}  // namespace

// The whole text is compared, so the order of the pairs, the empty values and a closing & are all
// part of the contract. A -1 default in an unsigned field appears as 4294967295, which is 2^32 -
// 1.
TEST(AlarmQuery, FreshQueriesWriteTheirDefaultsInWireOrder) {
  EXPECT_EQ(freshBody<CFLCUQueryAlarmRequest>(),
            "userId=0&devid=&channelno=4294967295&startTime=0&endtime=4294967295&alarmLevel=0&source=0&"
            "devtype=4294967295&type=0&channelAlarmType=0&planname=&firstNo=0&count=0&handle=-1");
  // Same start as the plain query, but here the handle default is written as 4294967295 where the
  // plain query writes -1.
  EXPECT_EQ(freshBody<CFLCUQueryAlarmExRequest>(),
            "userId=0&devid=&channelno=4294967295&startTime=0&endtime=4294967295&alarmLevel=0&source=0&"
            "devtype=4294967295&type=0&channelAlarmType=0&planname=&firstNo=0&count=0&handle=4294967295&"
            "handle_user=&handle_date=0&handle_message=");
  // Unlike the two queries above, the count query starts channelno, endtime and devtype at 0, and
  // its body ends with an &.
  EXPECT_EQ(freshBody<CFLCUQueryAlarmCountRequest>(),
            "userId=0&devid=&channelno=0&startTime=0&endtime=0&alarmLevel=0&source=0&devtype=0&alarmtype=0&"
            "type=0&planname=&");
  const std::string all = freshBody<CFLCUQueryAllAlarmRequest>();
  // Only the tail is pinned: "&count=0" is 8 characters, and no & may follow it. The count query
  // below does end in one, which makes its tail 13 characters.
  EXPECT_EQ(all.substr(all.size() - 8), "&count=0") << all;
  const std::string allCount = freshBody<CFLCUQueryAllAlarmCountRequest>();
  EXPECT_EQ(allCount.substr(allCount.size() - 13), "&orderType=0&") << allCount;
  EXPECT_EQ(freshBody<CFLCUAlarmUpdateRequest>(),
            "channelno=0&devid=&type=0&status=0&alarmLevel=0&alarmTime=0&userId=0&username=&confirmTime=0&"
            "alarmNewLevel=0&alarmId=&message=");
  // Close to the update above but not interchangeable with it: the keys are channel and deviceId,
  // there is no username, and message comes before alarmId.
  EXPECT_EQ(freshBody<CFLCUAlarmUpdateConfirmRequest>(),
            "channel=0&deviceId=&type=0&status=0&alarmLevel=0&alarmTime=0&userId=0&confirmTime=0&"
            "alarmNewLevel=0&message=&alarmId=");
  EXPECT_EQ(freshBody<CFLCUDatetimeTemplateQueryRequest>(), "id=0");
  EXPECT_EQ(freshBody<CFLCUAlarmTypeQueryRequest>(), "useless=");
}

// 4294967295 has the same 32 bits as -1, so both spellings must give the same handle. The bodies
// hold just two pairs each, which also shows that the other fields may be absent.
TEST(AlarmQuery, AHandleOfMinusOneOrItsUnsignedImageReadsMinusOne) {
  for (const char* text : {"-1", "4294967295"}) {
    CFLCUQueryAlarmRequest q;
    ASSERT_GT(decodeText(q, request("cuQueryAlarm", std::string("count=3&handle=") + text)), 0);
    EXPECT_EQ(q.handle, -1) << text;
    EXPECT_EQ(q.count, 3u);
    CFLCUQueryAlarmExRequest ex;
    ASSERT_GT(decodeText(ex, request("cuQueryAlarmEx", std::string("handle=") + text + "&handle_date=12")), 0);
    EXPECT_EQ(ex.handle, -1) << text;
    EXPECT_EQ(ex.handle_date, 12u);
  }
}

TEST(AlarmQuery, RecordListLengthsAreHeldAgainstTheBytesThatArrived) {
  struct Case {
    const char* what;
    std::string body;
    int32_t passed;  // -1: the body's size
    int32_t result;
    std::vector<std::string> records;
  };
  // The second record holds an & and a zero byte, so records are raw bytes and not text. The
  // explicit length 5 is needed because a string built from the bare literal would stop at the
  // zero.
  const std::string two = recordList(20, {{3, "abc"}, {5, std::string("de&f\0", 5)}});
  // With 15 bytes passed, the total and first record use 11 and the second length 4, leaving none
  // of its 5 bytes: -1. A total of 11 ends exactly after the first record, so the rest is ignored
  // and the result is 0; a total of 12 leaves one byte over and fails. The length 0x7fffffff would
  // overflow a 32-bit sum of offset and length.
  const Case cases[] = {
      {"an empty list", recordList(4, {}), -1, 0, {}},
      {"a total of 0", recordList(0, {}), -1, -1, {}},
      {"a negative total", recordList(-8, {}), -1, -1, {}},
      {"two records of 3 and 5 bytes in 20", two, -1, 0, {"abc", std::string("de&f\0", 5)}},
      {"a length of 0 passed", two, 0, -1, {}},
      {"a negative record length", recordList(20, {{-3, "abc"}}), -1, -1, {}},
      {"a record past the bytes passed: the first kept", two, 15, -1, {"abc"}},
      {"a total that ends after the first record", recordList(11, {{3, "abc"}, {5, "defgh"}}), -1, 0, {"abc"}},
      {"a record past the stated total", recordList(12, {{3, "abc"}, {5, "defgh"}}), -1, -1, {"abc"}},
      {"a huge record length", recordList(20, {{0x7fffffff, "abc"}}), -1, -1, {}},
  };
  for (const Case& c : cases) {
    CFLCUQueryAlarmExResponse r;
    const int32_t passed = c.passed < 0 ? static_cast<int32_t>(c.body.size()) : c.passed;
    EXPECT_EQ(r.parseRecordList(c.body.data(), passed), c.result) << c.what;
    std::vector<std::string> got;
    // Compared after failures too, because records read before the bad one stay in the list. A
    // caller has to look at the result and not just at records.
    for (const CFLAlarmRecordBytes& b : r.records) got.emplace_back(b.bytes.begin(), b.bytes.end());
    EXPECT_EQ(got, c.records) << c.what;
  }
  CFLCUQueryAlarmExResponse none;
  // A null pointer is refused even when the length claims 20 bytes.
  EXPECT_EQ(none.parseRecordList(nullptr, 20), -1);
}

TEST(AlarmQuery, RecordListWrittenByTheServerReadsBack) {
  std::list<CFLAlarmRecordBytes> records(2);
  records.front().bytes = {1, 2, 3};
  records.back().bytes.assign(5096, 0x5a);
  const std::string list = CFLCUQueryAlarmExResponse::writeRecordList(records);
  // The total takes 4 bytes, the first record 4 + 3 = 7 and the second 4 + 5096 = 5100.
  ASSERT_EQ(list.size(), 4u + 7u + 5100u);
  CFLCUQueryAlarmExResponse r;
  ASSERT_EQ(r.parseRecordList(list.data(), static_cast<int32_t>(list.size())), 0);
  ASSERT_EQ(r.records.size(), 2u);
  EXPECT_EQ(r.records.back().bytes, records.back().bytes);
}

TEST(AlarmQuery, CountReplyCarriesItsPlanNames) {
  CFLCUQueryAlarmCountResponse fresh;
  // A fresh reply holds -1, so it cannot be taken for an answer of 0 alarms.
  EXPECT_EQ(fresh.count, -1);
  CFLCUQueryAlarmCountResponse sent;
  sent.count = 2;
  sent.planNames = {"day", "night"};
  ASSERT_EQ(sent.encode(), 0);
  EXPECT_EQ(bodyOf(sent),
            "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<result count=\"2\">\n  <plan name=\"day\" />\n"
            "  <plan name=\"night\" />\n</result>\n");

  struct Case {
    const char* what;
    std::string body;
    int32_t count;  // -2: the decode fails
    std::list<std::string> plans;
  };
  // The count is not held against the number of plans: 7 with two plans reads well. The unknown
  // element between them is skipped and &amp; comes back as &. A missing count or plan name fails
  // the whole reply.
  const Case cases[] = {
      {"count 0 without plans", "<result count=\"0\"/>", 0, {}},
      {"two plans in order", "<result count=\"7\"><plan name=\"a\"/><x/><plan name=\"b&amp;c\"/></result>", 7,
       {"a", "b&c"}},
      {"no count attribute", "<result><plan name=\"a\"/></result>", -2, {}},
      {"a plan without its name", "<result count=\"1\"><plan/></result>", -2, {}},
      {"no result element", "<other count=\"1\"/>", -2, {}},
      {"not XML", "<result count=", -2, {}},
  };
  for (const Case& c : cases) {
    CFLCUQueryAlarmCountResponse r;
    const int32_t got = decodeText(r, shortPdu(false, "cuQueryAlarmCount", c.body, c.body.size()));
    if (c.count == -2) {
      EXPECT_EQ(got, -1) << c.what;
      continue;
    }
    EXPECT_GT(got, 0) << c.what;
    EXPECT_EQ(r.count, c.count) << c.what;
    EXPECT_EQ(r.planNames, c.plans) << c.what;
  }
  CFLCUQueryAlarmCountResponse shortBody;
  // The header states 300 bytes but only 19 arrive. This reply answers -1, where the all-alarm
  // count reply in the next test answers -2.
  EXPECT_EQ(decodeText(shortBody, shortPdu(false, "cuQueryAlarmCount", "<result count=\"1\"/>", 300)), -1);
}

TEST(AlarmQuery, AllAlarmCountReplyWaitsForAShortBody) {
  const std::string body = "<?xml version=\"1.0\"?><body><count>-5</count></body>";
  CFLCUQueryAllAlarmCountResponse partial;
  // 10 bytes of a stated 300 give -2, the result for a body still on its way, as opposed to -1 for
  // a body that cannot be read.
  EXPECT_EQ(decodeText(partial, shortPdu(false, "CU_QueryAllAlarmCount", body.substr(0, 10), 300)), -2);
  CFLCUQueryAllAlarmCountResponse whole;
  ASSERT_GT(decodeText(whole, shortPdu(false, "CU_QueryAllAlarmCount", body, body.size())), 0);
  EXPECT_EQ(whole.count, -5);
  // A body that is no document, or one without the count, is no count at
  // all: the reply does not read (never 0 alarms).
  CFLCUQueryAllAlarmCountResponse notXml;
  // Set beforehand to show that a failed decode leaves the old count untouched.
  notXml.count = 9;
  EXPECT_EQ(decodeText(notXml, shortPdu(false, "CU_QueryAllAlarmCount", "count=3", 7)), -1);
  EXPECT_EQ(notXml.count, 9);
  const std::string noCount = "<?xml version=\"1.0\"?><body></body>";
  CFLCUQueryAllAlarmCountResponse missing;
  EXPECT_EQ(decodeText(missing, shortPdu(false, "CU_QueryAllAlarmCount", noCount, noCount.size())), -1);
}

TEST(AlarmQuery, TypeAndTemplateListsRoundTripAndOnlyTheTemplatesMayBeEmpty) {
  CFLCUAlarmTypeQueryResponse types;
  AlarmTypeInfo t;
  t.ATId = -4;
  std::strcpy(t.ATName, "motion & more");
  std::strcpy(t.RemarkInfo, "r");
  t.ATSys = 1;
  types.ATList = {t, AlarmTypeInfo{}};
  // A reply's Params text comes through a request-shaped builder in tests.
  struct Builder : CFLLargeMessageRequest {
    // Borrowed, and it must be set before buildLargeBody, which reaches encodeParams and follows
    // this pointer without a check.
    CFLLargeMessageResponse* from = nullptr;
    int32_t encodeParams(XmlDoc& d) override { return from->encodeParams(d); }
  } builder;
  builder.from = &types;
  ASSERT_EQ(builder.buildLargeBody(), 0);
  CFLCUAlarmTypeQueryResponse got;
  ASSERT_EQ(got.parseLargeBody(builder.getLargeBody(), builder.getLargeBodyLength()), 0);
  ASSERT_EQ(got.ATList.size(), 2u);
  EXPECT_EQ(got.ATList.front().ATId, -4);
  EXPECT_STREQ(got.ATList.front().ATName, "motion & more");
  EXPECT_EQ(got.ATList.front().ATSys, 1);

  CFLCUDatetimeTemplateQueryResponse templates;
  DateTimeTemplateInfo d;
  d.DTIId = 3;
  // Fills all but the last byte, which stays as the terminator. The 511 characters expected below
  // are the most that the 512-byte field can hold, so a reader that cuts one off is caught.
  std::memset(d.DTIFlag, 'f', sizeof d.DTIFlag - 1);
  templates.DTTList = {d};
  builder.from = &templates;
  ASSERT_EQ(builder.buildLargeBody(), 0);
  CFLCUDatetimeTemplateQueryResponse gotTemplates;
  ASSERT_EQ(gotTemplates.parseLargeBody(builder.getLargeBody(), builder.getLargeBodyLength()), 0);
  ASSERT_EQ(gotTemplates.DTTList.size(), 1u);
  EXPECT_EQ(std::strlen(gotTemplates.DTTList.front().DTIFlag), 511u);

  // A stated length of 0 holds no document; a template list without items,
  // as the writer writes an empty one, is an empty list.
  const std::string emptyList = "paramsLen=0&paramsData=<Params><ATList/></Params>&size=0&data=";
  // The stated paramsLen of 0 wins over the document that follows it, so the parse gives -2.
  CFLCUAlarmTypeQueryResponse empty;
  EXPECT_EQ(empty.parseLargeBody(emptyList.c_str(), static_cast<int32_t>(emptyList.size())), -2);
  // The builder still points at templates, so clearing the list is enough for the next build to
  // write an empty one over the previous body.
  templates.DTTList.clear();
  ASSERT_EQ(builder.buildLargeBody(), 0);
  CFLCUDatetimeTemplateQueryResponse none;
  ASSERT_EQ(none.parseLargeBody(builder.getLargeBody(), builder.getLargeBodyLength()), 0);
  EXPECT_TRUE(none.DTTList.empty());
  // The item is there but its DTIId is empty. A number without digits fails the parse with -2 and
  // is not read as 0.
  const std::string noNumber =
      "paramsData=<Params><DTTList><DTT><DTIId/><DTIName/><DTIRemark/><DTIFlag/></DTT></DTTList></Params>";
  CFLCUDatetimeTemplateQueryResponse missing;
  EXPECT_EQ(missing.parseLargeBody(noNumber.c_str(), static_cast<int32_t>(noNumber.size())), -2);
}

TEST(AlarmQuery, StartAlarmRecordParamsReadBackWithAndWithoutExtend) {
  CFLFUNStartAlarmRecordRequest sent;
  AlarmRecordInfo rec;
  rec.PlanId = 7;
  rec.PreRecord = -5;
  std::strcpy(rec.Device, "dev-9");
  // Above 2147483647, so it survives only if the stream id is read as unsigned.
  rec.StreamId = 4000000000u;
  sent.RecList = {rec, rec};
  // DeviceID is a string and must come back at its full 300 characters, unlike Device in the
  // record, which is a fixed array.
  sent.DeviceID = std::string(300, 'd');
  sent.Time = 5000000000ll;
  sent.Message = "a <b> & c";
  std::strcpy(sent.extend, "ext");
  ASSERT_EQ(sent.buildLargeBody(), 0);
  CFLFUNStartAlarmRecordRequest got;
  ASSERT_EQ(got.parseLargeBody(sent.getLargeBody(), sent.getLargeBodyLength()), 0);
  ASSERT_EQ(got.RecList.size(), 2u);
  EXPECT_EQ(got.RecList.front().PreRecord, -5);
  EXPECT_EQ(got.RecList.front().StreamId, 4000000000u);
  EXPECT_STREQ(got.RecList.back().Device, "dev-9");
  EXPECT_EQ(got.DeviceID, sent.DeviceID);
  EXPECT_EQ(got.Time, 5000000000ll);
  EXPECT_EQ(got.Message, sent.Message);
  EXPECT_STREQ(got.extend, "ext");

  // Written by hand so that the reader is tested apart from the writer. It carries neither a
  // paramsLen nor an extend, and both may be absent: extend then reads as empty.
  const std::string params =
      "<Params><RecList><RecInfo><PlanId>1</PlanId><PreRecord>2</PreRecord><RecTime>3</RecTime><Device>d</Device>"
      "<Channel>4</Channel><Stream>5</Stream><StreamId>6</StreamId></RecInfo></RecList><Msg><Detail>x</Detail>"
      "<DeviceID>y</DeviceID><Channel>1</Channel><Type>2</Type><Status>3</Status><Time>4</Time>"
      "<DeviceType>5</DeviceType><AlarmLevel>6</AlarmLevel><Message>m</Message></Msg></Params>";
  const std::string withoutExtend = "paramsData=" + params;
  CFLFUNStartAlarmRecordRequest plain;
  ASSERT_EQ(plain.parseLargeBody(withoutExtend.c_str(), static_cast<int32_t>(withoutExtend.size())), 0);
  EXPECT_STREQ(plain.extend, "");
  EXPECT_EQ(plain.RecList.size(), 1u);
  std::string noRecords = withoutExtend;
  // Cuts everything between the opening and closing RecList tags, leaving the element in place but
  // empty. An alarm record request without records is refused with -2, while an empty template
  // list is accepted.
  noRecords.replace(noRecords.find("<RecList>"), noRecords.find("</RecList>") - noRecords.find("<RecList>"),
                    "<RecList>");
  CFLFUNStartAlarmRecordRequest none;
  EXPECT_EQ(none.parseLargeBody(noRecords.c_str(), static_cast<int32_t>(noRecords.size())), -2);
}

TEST(AlarmQuery, RecordExtendCarriesSixtyFourBitValuesBothWays) {
  CFLAlarmRecordExtendRequest sent;
  sent.planid = 5000000000ll;
  sent.extendtime = -7;
  std::strcpy(sent.cameraId, "cam1");
  ASSERT_EQ(sent.encode(), 0);
  EXPECT_EQ(bodyOf(sent), "planid=5000000000&extendtime=-7&cameraId=cam1&alarmCode=");
  CFLAlarmRecordExtendRequest got;
  ASSERT_GT(decodeText(got, request("AlarmRecordExtend", bodyOf(sent))), 0);
  EXPECT_EQ(got.planid, 5000000000ll);
  EXPECT_EQ(got.extendtime, -7);

  CFLAlarmRecordExtendResponse answer;
  answer.planid = 12;
  answer.extendtime = 30;
  std::strcpy(answer.cameraId, "cam1");
  std::strcpy(answer.alarmCode, "7");
  ASSERT_EQ(answer.encode(), 0);
  // The declaration here ends in "?>" without the space that the count reply writes before it, and
  // the lines are indented with tabs. The comparison is byte for byte, so the two writers cannot
  // share one prolog unnoticed.
  EXPECT_EQ(bodyOf(answer),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<body>\n\t<planid>12</planid>\n\t<extendtime>30</extendtime>\n"
            "\t<cameraId>cam1</cameraId>\n\t<alarmCode>7</alarmCode>\n</body>\n");
  // Encodes the same object a second time, so the new body has to replace the old one. The value
  // needs more than 32 bits on the way back.
  answer.planid = 5000000000ll;
  ASSERT_EQ(answer.encode(), 0);
  CFLAlarmRecordExtendResponse back;
  ASSERT_GT(decodeText(back, shortPdu(false, "AlarmRecordExtend", bodyOf(answer), bodyOf(answer).size())), 0);
  EXPECT_EQ(back.planid, 5000000000ll);
  EXPECT_STREQ(back.alarmCode, "7");
}

TEST(AlarmQuery, FreeTextThatWouldBreakPairsIsRefused) {
  CFLCUAlarmUpdateRequest update;
  // Written as it stands, this would read back as a message of "handled" plus a separate pair
  // status=9. The encoder refuses the text with -1 and does not escape it.
  std::strcpy(update.message, "handled&status=9");
  EXPECT_EQ(update.encode(), -1);
  CFLCUQueryAllAlarmRequest all;
  all.devId_n = "a\r\nb";
  EXPECT_EQ(all.encode(), -1);
  // The object that was just refused encodes again once its text is clean, so a failed encode
  // leaves nothing behind that blocks the next one.
  all.devId_n = std::string(5000, 'x');  // long lists go whole
  ASSERT_EQ(all.encode(), 0);
  CFLCUQueryAllAlarmRequest back;
  ASSERT_GT(decodeText(back, request("CU_QueryAllAlarm", bodyOf(all))), 0);
  EXPECT_EQ(back.devId_n.size(), 5000u);
}
