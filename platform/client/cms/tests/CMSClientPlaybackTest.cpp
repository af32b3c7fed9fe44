// The CMS module's record and playback requests inside a real SDK entity
// against the stand-in central management server on loopback: the record
// query and its binary list in both forms, the playback starts by file and
// by time with what their answers write into the bodies, and the stops.
#include <gtest/gtest.h>

#include <string>

#include "platform/client/cms/tests/CmsClientFixture.h"
#include "platform/client/core/bodies/RecordingBodies.h"

namespace VPSdk::cms_test {
namespace {

using ::cms_test::JournalField;

constexpr const char* kMediaUrl = "rtsp://127.0.0.1:8554/live/1";
constexpr const char* kChannel = "1000001$1$0$1";  // vouched for: named by its text

class CmsPlaybackTest : public CmsClientTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(Start({"--devices", "2", "--media-url", kMediaUrl, "--media-token", "4242"}));
    ASSERT_EQ(0, LoginResult());
    recorder_ = dsl::MakeRef<Recorder>();
    ASSERT_EQ(0, recorder_->Start());
  }
  // Posts the request as the facade or the transit module does and waits for its answer.
  template <class Body>
  VPSDKMessagePtr Ask(int32_t type, const std::function<void(Body&)>& fill) {
    Body* body = nullptr;
    const int32_t seq = ++sequence_;
    VPSDKMessagePtr msg = Request(type, seq, &body);
    fill(*body);
    EXPECT_EQ(0, msg->Post(cms(), recorder_.get(), 0));
    return recorder_->WaitAnswer(seq);
  }

  dsl::DRef<Recorder> recorder_;
  int32_t sequence_ = 8000;
};

TEST_F(CmsPlaybackTest, RecordQueryReadsEveryFileOfTheList) {
  struct Case {
    int32_t flag;
    size_t records;
  };
  for (const Case& c : {Case{0, 320}, Case{1, 320}, Case{0, 0}}) {
    SCOPED_TRACE(c.flag);
    if (c.records == 0) {
      ASSERT_TRUE(server_->command("records 0"));
    }
    VPSDKMessagePtr answer = Ask<QueryRecordMsg>(VPSDK_CMD_QUERY_RECORD, [&](QueryRecordMsg& b) {
      BoundedCopy(b.m_cameraId, kChannel);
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
    EXPECT_EQ("1,4,", JournalField(line, "recordTypeList"));
    if (c.records == 0) continue;
    const RecordFileInfo& last = b->m_records.back();
    EXPECT_STREQ("rec0319.vsav", last.fileName);
    EXPECT_EQ(1700000000u + 319 * 60, last.beginTime);
    EXPECT_STREQ("disk-1", last.diskId);
    EXPECT_EQ(3, last.recordSource);
    EXPECT_EQ(100 + 319, last.handle);
    EXPECT_EQ(c.flag == 1 ? 1 : 0, last.flag);
    EXPECT_EQ(c.flag == 1 ? 1 : 319, last.number);
  }
}

TEST_F(CmsPlaybackTest, StartsCarryTheFileOrSpanAndKeepTheAnswer) {
  ASSERT_TRUE(server_->command("playback rtsp://127.0.0.1:8554/playback"));
  const std::string longName(100, 'f');
  VPSDKMessagePtr byFile = Ask<StartPbByFileExMsg>(VPSDK_CMD_START_PB_BY_FILE, [&](StartPbByFileExMsg& b) {
    BoundedCopy(b.m_cameraId, kChannel);
    b.m_right = 1;
    BoundedCopy(b.m_fileName, longName.c_str());
    BoundedCopy(b.m_diskId, "disk-1");
    b.m_ssId = 7;
    b.m_handle = 119;
  });
  ASSERT_TRUE(byFile);
  const auto* f = byFile->Body<StartPbByFileExMsg>();
  EXPECT_EQ(0, f->m_retVal);
  EXPECT_EQ("rtsp://127.0.0.1:8554/playback", f->m_urlList);
  EXPECT_EQ(4242, f->m_token);
  EXPECT_GT(f->m_sessionForCMS, 0);
  const std::string start = server_->linesOf("cuStartPlayBack").back();
  EXPECT_EQ(longName.substr(0, 63), JournalField(start, "filename"));
  EXPECT_EQ("disk-1", JournalField(start, "diskid"));
  EXPECT_EQ("119", JournalField(start, "handle"));

  VPSDKMessagePtr byTime = Ask<StartPbByTimeExMsg>(VPSDK_CMD_START_PB_BY_TIME, [&](StartPbByTimeExMsg& b) {
    BoundedCopy(b.m_cameraId, kChannel);
    b.m_right = 1;
    b.m_recordSource = 3;
    b.m_beginTime = 1700000000;
    b.m_endTime = 1700000600;
  });
  ASSERT_TRUE(byTime);
  const auto* t = byTime->Body<StartPbByTimeExMsg>();
  EXPECT_EQ(0, t->m_retVal);
  EXPECT_EQ("rtsp://127.0.0.1:8554/playback", t->m_urlList);
  EXPECT_NE(f->m_sessionForCMS, t->m_sessionForCMS);
  const std::string span = server_->linesOf("cuStartTimePlayback").back();
  EXPECT_EQ("1700000600", JournalField(span, "endtime"));
  EXPECT_EQ("3", JournalField(span, "source"));

  // A channel nobody vouches for and the tree does not hold.
  VPSDKMessagePtr unknown = Ask<StartPbByFileExMsg>(VPSDK_CMD_START_PB_BY_FILE, [](StartPbByFileExMsg& b) {
    BoundedCopy(b.m_cameraId, "nowhere$1$0$1");
  });
  ASSERT_TRUE(unknown);
  EXPECT_EQ(9, unknown->GetInnerMsg()->m_retVal);
}

TEST_F(CmsPlaybackTest, StopsCarryThePlatformSession) {
  // The transit's stop is a notice: nothing answers it.
  VPSDKMessagePtr stop = NewMessage(VPSDK_CMD_STOP_PLAYBACK);
  stop->Body<StopPlaybackExMsg>()->m_sessionForCMS = 7123;
  ASSERT_EQ(0, stop->Post(cms(), nullptr, 0));
  ASSERT_TRUE(WaitJournalCount("cuStopPlayBack", 1));
  EXPECT_EQ("7123", JournalField(server_->linesOf("cuStopPlayBack").back(), "session"));
  VPSDKMessagePtr close = Ask<ClosePbByTimeUrlMsg>(VPSDK_CMD_CLOSE_PB_BY_TIME_URL,
                                                   [](ClosePbByTimeUrlMsg& b) { b.m_sessionForCMS = 7124; });
  ASSERT_TRUE(close);
  EXPECT_EQ(0, close->GetInnerMsg()->m_retVal);
  EXPECT_EQ("7124", JournalField(server_->linesOf("cuStopPlayBack").back(), "session"));
}

}  // namespace
}  // namespace VPSdk::cms_test
