// The CMS module's record and playback requests inside a real SDK entity
// against the stand-in central management server on loopback: the record
// query and its binary list in both forms, the playback starts by file and
// by time with what their answers write into the bodies, and the stops.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/client/cms/tests/CmsClientFixture.h"
#include "platform/client/cms/CMSRecordRequests.h"
#include "platform/client/core/bodies/InterrogationBodies.h"
#include "platform/client/core/bodies/RecordingBodies.h"
#include "platform/protocol/framework/Base64.h"
#include "platform/protocol/framework/MessageHelper.h"

namespace VPSdk::cms_test {
namespace {

using ::cms_test::JournalField;

// Sends record and playback requests through a logged-in entity and checks both what the answer
// wrote into the body and what the server's journal shows of the request. A test fills a body in
// the callback given to Ask, which hands back the answer message, then reads the newest journal
// line of the operation with back(), so the check must come before another request of the same
// operation. The source mapping test needs no server. The last test runs on the plain fixture,
// because it must silence two operations at the start and supply their replies itself.
constexpr const char* kPlaybackMediaUrl = "rtsp://127.0.0.1:8554/live/1";
// The server sees this id shortened or split: the record query sends "1000001$1" as cameraid, the
// month query sends id 1000001 and channelno 1.
constexpr const char* kPlaybackChannel = "1000001$1$0$1";  // vouched for: named by its text

class CmsPlaybackTest : public CmsRequestTest {
 protected:
  void SetUp() override {
    // A fatal failure inside StartLoggedIn leaves only that function; the macro makes SetUp return
    // as well, and gtest then skips the test body. The token 4242 given here is the one a playback
    // answer must bring back.
    ASSERT_NO_FATAL_FAILURE(
        StartLoggedIn({"--devices", "2", "--media-url", kPlaybackMediaUrl, "--media-token", "4242"}));
    sequence_ = 8000;
  }
};

TEST_F(CmsPlaybackTest, RecordQueryReadsEveryFileOfTheList) {
  struct Case {
    int32_t flag;
    size_t records;
  };
  // A day's files, a minute each: a full answer of 500 (the platform's page).
  for (const Case& c : {Case{0, 500}, Case{1, 500}, Case{0, 0}}) {
    SCOPED_TRACE(c.flag);
    // The empty case must stay last: "records 0" changes the server's state, and nothing in the
    // loop sets the list back.
    if (c.records == 0) {
      ASSERT_TRUE(server_->command("records 0"));
    }
    VPSDKMessagePtr answer = Ask<QueryRecordMsg>(VPSDK_CMD_QUERY_RECORD, [&](QueryRecordMsg& b) {
      BoundedCopy(b.m_cameraId, kPlaybackChannel);
      b.m_right = 1;
      b.m_recordSource = 3;
      b.m_beginTime = 1700000000;
      b.m_endTime = 1700086400;
      b.m_flag = c.flag;
      b.m_recordTypeList = {1, 4};
    });
    ASSERT_TRUE(answer);
    const auto* b = answer->Body<QueryRecordMsg>();
    EXPECT_EQ(0, b->m_retVal);
    ASSERT_EQ(c.records, b->m_records.size());
    EXPECT_EQ(static_cast<int32_t>(c.records), b->m_recordCount);
    const std::string line = server_->linesOf("cuQueryRecord").back();
    EXPECT_EQ("1000001$1", JournalField(line, "cameraid"));
    // Each type is followed by a comma, the last one too, so the list {1, 4} goes out as "1,4,".
    EXPECT_EQ("1,4,", JournalField(line, "recordTypeList"));
    // An empty list has no last record, and back() on an empty vector is undefined.
    if (c.records == 0) continue;
    // Records are numbered from 0, so the 500th has index 499: it begins at 1700000000 + 29940 =
    // 1700029940 and its handle is 599. A record read at the wrong size would show up here, at the
    // far end of the list.
    const RecordFileInfo& last = b->m_records.back();
    EXPECT_STREQ("rec0499.vsav", last.fileName);
    EXPECT_EQ(1700000000u + 499 * 60, last.beginTime);
    EXPECT_STREQ("disk-1", last.diskId);
    EXPECT_EQ(3, last.recordSource);
    EXPECT_EQ(100 + 499, last.handle);
    // The two forms fill these fields differently: flag 0 gives flag 0 and the index 499 as the
    // number, flag 1 gives 1 for both.
    EXPECT_EQ(c.flag == 1 ? 1 : 0, last.flag);
    EXPECT_EQ(c.flag == 1 ? 1 : 499, last.number);
  }
}

TEST_F(CmsPlaybackTest, StartsCarryTheFileOrSpanAndKeepTheAnswer) {
  // Sets the URL for the starts that follow; both answers must bring this one back in m_urlList,
  // not the live URL given in SetUp.
  ASSERT_TRUE(server_->command("playback rtsp://127.0.0.1:8554/playback"));
  const std::string longName(100, 'f');
  VPSDKMessagePtr byFile = Ask<StartPbByFileExMsg>(VPSDK_CMD_START_PB_BY_FILE, [&](StartPbByFileExMsg& b) {
    BoundedCopy(b.m_cameraId, kPlaybackChannel);
    b.m_right = 1;
    BoundedCopy(b.m_fileName, longName.c_str());
    BoundedCopy(b.m_diskId, "disk-1");
    b.m_ssId = 7;
    b.m_handle = 119;
  });
  ASSERT_TRUE(byFile);
  // This points into the message byFile holds and is read again after the second start, so byFile
  // must stay alive until then.
  const auto* f = byFile->Body<StartPbByFileExMsg>();
  EXPECT_EQ(0, f->m_retVal);
  EXPECT_EQ("rtsp://127.0.0.1:8554/playback", f->m_urlList);
  EXPECT_EQ(4242, f->m_token);
  EXPECT_GT(f->m_sessionForCMS, 0);
  const std::string start = server_->linesOf("cuStartPlayBack").back();
  // A name that is too long is cut, not refused: of the 100 characters the first 63 reach the
  // server.
  EXPECT_EQ(longName.substr(0, 63), JournalField(start, "filename"));
  EXPECT_EQ("disk-1", JournalField(start, "diskid"));
  EXPECT_EQ("119", JournalField(start, "handle"));

  VPSDKMessagePtr byTime = Ask<StartPbByTimeExMsg>(VPSDK_CMD_START_PB_BY_TIME, [&](StartPbByTimeExMsg& b) {
    BoundedCopy(b.m_cameraId, kPlaybackChannel);
    b.m_right = 1;
    b.m_recordSource = 3;
    b.m_beginTime = 1700000000;
    b.m_endTime = 1700000600;
  });
  ASSERT_TRUE(byTime);
  const auto* t = byTime->Body<StartPbByTimeExMsg>();
  EXPECT_EQ(0, t->m_retVal);
  EXPECT_EQ("rtsp://127.0.0.1:8554/playback", t->m_urlList);
  // Each start must get a session of its own, since the stops name a playback by this number
  // alone.
  EXPECT_NE(f->m_sessionForCMS, t->m_sessionForCMS);
  const std::string span = server_->linesOf("cuStartTimePlayback").back();
  EXPECT_EQ("1700000600", JournalField(span, "endtime"));
  EXPECT_EQ("3", JournalField(span, "source"));

  // A channel nobody vouches for and the tree does not hold.
  VPSDKMessagePtr unknown = Ask<StartPbByFileExMsg>(VPSDK_CMD_START_PB_BY_FILE, [](StartPbByFileExMsg& b) {
    BoundedCopy(b.m_cameraId, "nowhere$1$0$1");
  });
  ASSERT_TRUE(unknown);
  // A refusal is an ordinary answer with a code in it, so the message must arrive first.
  // GetInnerMsg gives the code without naming the body type.
  EXPECT_EQ(9, unknown->GetInnerMsg()->m_retVal);
}

TEST_F(CmsPlaybackTest, StopsCarryThePlatformSession) {
  // The transit's stop is a notice: nothing answers it.
  VPSDKMessagePtr stop = NewMessage(VPSDK_CMD_STOP_PLAYBACK);
  stop->Body<StopPlaybackExMsg>()->m_sessionForCMS = 7123;
  // No receiver is given, as no answer will come. The journal is the only sign that the stop
  // arrived, and the wait below must succeed before back() has a line to read.
  ASSERT_EQ(0, stop->Post(cms(), nullptr, 0));
  ASSERT_TRUE(WaitJournalCount("cuStopPlayBack", 1));
  EXPECT_EQ("7123", JournalField(server_->linesOf("cuStopPlayBack").back(), "session"));
  // Both kinds of stop reach the server as cuStopPlayBack, so the sessions 7123 and 7124 differ to
  // show which line is being read.
  VPSDKMessagePtr close = Ask<ClosePbByTimeUrlMsg>(VPSDK_CMD_CLOSE_PB_BY_TIME_URL,
                                                   [](ClosePbByTimeUrlMsg& b) { b.m_sessionForCMS = 7124; });
  ASSERT_TRUE(close);
  EXPECT_EQ(0, close->GetInnerMsg()->m_retVal);
  EXPECT_EQ("7124", JournalField(server_->linesOf("cuStopPlayBack").back(), "session"));
}

TEST(TagSources, ClientCodesAndTagCodesMapBothWays) {
  struct Case {
    int32_t sdk, query, operation;
  };
  // A client source has two codes: 1 becomes 3 in a query but 0 in an operation, while 2 and 3
  // become 1 and 2 in both. Values outside that range, here 0 and 7, become 0.
  for (Case c : {Case{1, 3, 0}, Case{2, 1, 1}, Case{3, 2, 2}, Case{0, 0, 0}, Case{7, 0, 0}}) {
    EXPECT_EQ(c.query, TagQuerySource(c.sdk)) << c.sdk;
    EXPECT_EQ(c.operation, TagOperationSource(c.sdk)) << c.sdk;
  }
  // Replies undo the query codes: client source 1 asks with 3, and a 3 read back is 1 again. Tag
  // code 0, the operation code of source 1, also reads as 1.
  for (auto [tag, sdk] : {std::pair{2, 3}, std::pair{1, 2}, std::pair{3, 1}, std::pair{0, 1}}) {
    EXPECT_EQ(sdk, TagReplySource(tag)) << tag;
  }
}

// Each request's fields on the wire and what its reply writes into the body.
TEST_F(CmsPlaybackTest, RecordRequestsSendTheirFieldsAndKeepTheirReplies) {
  const int32_t tree = general_->GetGroup("001", 0, -1);
  ASSERT_TRUE(Answer(tree));
  // Sets three files for the alarm query below. They are numbered from 0, so the last is
  // rec0002.vsav at index 2.
  ASSERT_TRUE(server_->command("records 3"));
  // Being constexpr, the value can also be used in the lambdas below that capture nothing.
  constexpr int64_t kMidJanuary = 1768435200;  // 2026-01-15 00:00 UTC: January in every time zone
  struct Case {
    const char* operation;
    // The request is sent only when the loop below calls this, so the cases run one after another
    // in table order.
    std::function<VPSDKMessagePtr()> ask;
    // Only the keys listed here are compared; other fields on the line do not affect the case.
    std::map<std::string, std::string> sent;
    std::function<void(VPSDKMessage&)> check;
  };
  const Case cases[] = {
      {"cuGetRecordStatus",
       [&] {
         return Ask<QueryDateHasRecordMsg>(VPSDK_CMD_QUERY_DATE_HAS_RECORD, [&](QueryDateHasRecordMsg& b) {
           BoundedCopy(b.m_cameraId, "1000001$1$0$1");
           b.m_recordSource = 2;
           // Only the year and month go out, as "202601", so the day within January does not
           // matter.
           b.m_time = kMidJanuary;
         });
       },
       {{"id", "1000001"}, {"channelno", "1"}, {"type", "2"}, {"data", "202601"}},
       [](VPSDKMessage& m) { EXPECT_STREQ("1,15,31", m.Body<QueryDateHasRecordMsg>()->m_dayText); }},
      {"queryRecordByAlarmInfo",
       [&] {
         return Ask<QueryAlarmRecordMsg>(VPSDK_CMD_QUERY_ALARM_RECORD,
                                         [](QueryAlarmRecordMsg& b) { BoundedCopy(b.m_alarmId, "alarm-7"); });
       },
       {{"AlarmID", "alarm-7"}},
       [](VPSDKMessage& m) {
         auto* b = m.Body<QueryAlarmRecordMsg>();
         // A failed ASSERT in this lambda returns from the lambda only: it keeps at(2) from
         // running on a short list, and the loop goes on with the next case.
         ASSERT_EQ(3, b->m_recordCount);
         EXPECT_STREQ("rec0002.vsav", b->m_records.at(2).fileName);
       }},
      {"queryRecordTag",
       [&] {
         return Ask<QueryTagInfoMsg>(VPSDK_CMD_QUERY_TAG_INFO, [](QueryTagInfoMsg& b) {
           BoundedCopy(b.m_cameraId, "dev1$1$0$5");
           // Client source 1 goes out as 3, by the query mapping. The sources checked in the reply
           // are client codes again.
           b.m_recordSource = 1;
           b.m_beginTime = kMidJanuary;
         });
       },
       {{"cameraid", "dev1$1$0$5"}, {"source", "3"}, {"begintime", std::to_string(kMidJanuary)}},
       [](VPSDKMessage& m) {
         auto* b = m.Body<QueryTagInfoMsg>();
         ASSERT_EQ(2, b->m_tagCount);
         EXPECT_EQ(3, b->m_tags[0].source);
         EXPECT_EQ(1, b->m_tags[1].source);
         EXPECT_STREQ("dev1$1$0$5", b->m_tags[1].cameraId);
         EXPECT_STREQ("http://pics/2.jpg", b->m_tags[1].picUrl);
       }},
      {"operateRecordTag",
       [&] {
         return Ask<OperatorTagInfoMsg>(VPSDK_CMD_OPERATOR_TAG_INFO, [](OperatorTagInfoMsg& b) {
           // The tag serves both ways: its fields go out with the request, and the reply's id, 77,
           // is written into it. Source 2 goes out as 1, and the end time, which is not set here,
           // as 0.
           b.m_operationType = 1;
           b.m_tag.source = 2;
           BoundedCopy(b.m_tag.subject, "door");
         });
       },
       {{"operationType", "1"}, {"source", "1"}, {"subject", "door"}, {"endtime", "0"}},
       [](VPSDKMessage& m) { EXPECT_EQ(77, m.Body<OperatorTagInfoMsg>()->m_tag.tagId); }},
      {"cuDeleteRecord",
       [&] {
         return Ask<DeleteRecordMsg>(VPSDK_CMD_DELETE_RECORD, [](DeleteRecordMsg& b) {
           b.m_ssId = 4;
           BoundedCopy(b.m_diskId, "disk 1");
           b.m_handle = 9;
           BoundedCopy(b.m_fileName, "rec0001.vsav");
         });
       },
       {{"ssId", "4"}, {"diskid", "disk 1"}, {"handle", "9"}, {"name", "rec0001.vsav"}},
       [](VPSDKMessage&) {}},
      {"CU_SyncTime",
       [&] {
         // The body sets no user name, yet the line must carry username alice: the sending side
         // adds it.
         return Ask<SyncTimeMsg>(VPSDK_CMD_SYNC_TIME, [](SyncTimeMsg& b) {
           BoundedCopy(b.m_deviceId, "1000001");
           b.m_flag = 1;
         });
       },
       {{"devid", "1000001"}, {"flag1", "1"}, {"username", "alice"}},
       [](VPSDKMessage& m) { EXPECT_EQ(1797206400, m.Body<SyncTimeMsg>()->m_platformTime); }},
  };
  for (const Case& c : cases) {
    VPSDKMessagePtr answer = c.ask();
    ASSERT_TRUE(answer) << c.operation;
    EXPECT_EQ(0, answer->GetInnerMsg()->m_retVal) << c.operation;
    ASSERT_FALSE(server_->linesOf(c.operation).empty()) << c.operation;
    const std::string line = server_->linesOf(c.operation).back();
    for (const auto& [key, value] : c.sent) EXPECT_EQ(value, JournalField(line, key)) << c.operation << " " << key;
    c.check(*answer);
  }
}

TEST_F(CmsPlaybackTest, RecordRequestsOfUnknownChannelsOrDevicesAnswer9) {
  VPSDKMessagePtr month = Ask<QueryDateHasRecordMsg>(VPSDK_CMD_QUERY_DATE_HAS_RECORD, [](QueryDateHasRecordMsg& b) {
    BoundedCopy(b.m_cameraId, "nowhere$1$0$1");
  });
  VPSDKMessagePtr sync =
      Ask<SyncTimeMsg>(VPSDK_CMD_SYNC_TIME, [](SyncTimeMsg& b) { BoundedCopy(b.m_deviceId, "nowhere"); });
  for (const VPSDKMessagePtr& m : {month, sync}) {
    ASSERT_TRUE(m);
    EXPECT_EQ(CMSRecordRequests::kUnknownChannel, m->GetInnerMsg()->m_retVal);
  }
  // The refusal is made before anything is sent, so neither operation may have a line in the
  // journal.
  EXPECT_TRUE(server_->linesOf("cuGetRecordStatus").empty());
  EXPECT_TRUE(server_->linesOf("CU_SyncTime").empty());
}

// Replies told by the test: the first record's option reply, and a tag
// reply that is no XML.
TEST_F(CmsClientTest, FirstRecordTimeAndUnreadableTagReplies) {
  // A silent operation is still journalled but not answered by the server, which leaves the reply
  // to the test.
  ASSERT_NO_FATAL_FAILURE(Start({"--fault", "cuOption:silent", "--fault", "queryRecordTag:silent"}));
  ASSERT_EQ(0, LoginResult());
  // The test has to act between the request and its answer, so it posts with a receiver of its own
  // where Ask would wait for the answer.
  dsl::DRef<Recorder> recorder(new Recorder());
  ASSERT_EQ(0, recorder->Start());
  cfl::OptionCommand option;
  option.setCommand(CMSRecordRequests::kFirstRecordCommand);
  option.setParam("BeginTime", "1700000123");
  char xml[512] = {};
  int length = 0;
  option.toXml(xml, sizeof xml, &length);
  struct Case {
    const char* operation;
    int32_t type;
    std::string reply;
    int32_t answer;
  };
  const Case cases[] = {
      {"cuOption", VPSDK_CMD_FIRST_RECORD, std::string(xml, static_cast<size_t>(length)), 0},
      {"queryRecordTag", VPSDK_CMD_QUERY_TAG_INFO, "<RecordTag tagid=", CMSRecordRequests::kBadTagReply},
  };
  int32_t sequence = 9900;
  for (const Case& c : cases) {
    VPSDKMessagePtr msg = NewMessage(static_cast<uint32_t>(c.type));
    msg->GetInnerMsg()->m_cmd = c.type;
    msg->GetInnerMsg()->m_sequence = ++sequence;
    // Body gives null when the message holds another type, so one loop serves both cases; the tag
    // query goes out with no channel set.
    if (auto* first = msg->Body<FirstRecordMsg>()) BoundedCopy(first->m_channelId, "dev1$1$0$5");
    ASSERT_EQ(0, msg->Post(cms(), recorder.get(), 0));
    ASSERT_TRUE(WaitJournalCount(c.operation, 1)) << c.operation;
    // The reply must name the sequence found on the wire, while the answer further down is looked
    // up by the client's own sequence, 9901 or 9902.
    const std::string line = server_->linesOf(c.operation).back();
    // Base64 keeps the blanks and quotes of the XML from breaking up the one-line command.
    ASSERT_TRUE(server_->command("reply " + std::string(c.operation) + " " + JournalField(line, "sequence") +
                                 " 200 " + cfl::base64Encode(c.reply.data(), c.reply.size())));
    VPSDKMessagePtr answer = recorder->WaitAnswer(sequence);
    ASSERT_TRUE(answer) << c.operation;
    EXPECT_EQ(c.answer, answer->GetInnerMsg()->m_retVal) << c.operation;
    if (auto* first = answer->Body<FirstRecordMsg>()) {
      EXPECT_EQ(1700000123, first->m_firstRecordTime);
    }
  }
  recorder->Stop();
}

}  // namespace
}  // namespace VPSdk::cms_test
