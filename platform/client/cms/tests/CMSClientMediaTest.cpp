// The CMS module's media requests inside a real SDK entity against the
// stand-in central management server on loopback: how the camera is named,
// what the video request carries, what the answers write into the bodies,
// the stops, the video lock (asked and pushed) and the wall recording.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/client/cms/tests/CmsClientFixture.h"
#include "platform/client/core/bodies/PtzBodies.h"
#include "platform/client/core/bodies/TalkBodies.h"
#include "platform/client/core/bodies/VideoBodies.h"

namespace VPSdk::cms_test {
namespace {

using ::cms_test::JournalField;

// Posts typed requests to a logged-in module and checks them from two ends: the body that comes
// back to the caller and the journal line the server wrote for the request. Where a request must
// be refused before it is sent, the journal shows no new line for it. The device tree is not
// loaded at the start, so a test whose channel must be found in it calls LoadTree first. Notices
// have no answer to wait for, so those tests wait on the journal or on an event instead.
constexpr const char* kMediaUrl = "rtsp://127.0.0.1:8554/live/1";
// Camera requests shorten such an id to its first and last parts: this one goes out as
// "1000001$1", and "dev01$1$0$3" as "dev01$3".
constexpr const char* kChannel = "1000001$1$0$1";  // a channel of the stand-in's tree

class CmsMediaTest : public CmsRequestTest {
 protected:
  // A fatal failure here, such as a login that does not succeed, makes gtest skip the test body,
  // so the tests can rely on a live session.
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(StartLoggedIn({"--devices", "2", "--media-url", kMediaUrl, "--media-token", "4242"}));
    sequence_ = 7000;
  }
  // The result can be tested like a pointer, and callers do so before they read the body.
  VPSDKMessagePtr Open(const std::function<void(OpenVideoExMsg&)>& fill) {
    return Ask<OpenVideoExMsg>(VPSDK_CMD_OPEN_VIDEO, fill);
  }
  // Counts what has been journalled so far in the test, so callers compare it before and after a
  // request.
  size_t VideoRequests() { return server_->linesOf("cuRequestVideo").size(); }
};

TEST_F(CmsMediaTest, OpenNamesTheCameraByTextByChannelOrByTree) {
  struct Case {
    const char* cameraId;
    int32_t noCheck;
    uint8_t byChannel;
    int32_t channelNo;
    int32_t answer;
    const char* sent;  // the cameraid of the request, "" when none is sent
  };
  // The tree stays unloaded for all four rows. Row one sets noCheck, so its text is used without a
  // lookup; row two joins the device with channelNo 5. Row three has no channel part and is
  // refused even with noCheck, and row four needs a lookup that finds nothing.
  const Case cases[] = {
      {"dev01$1$0$3", 1, 0, 0, 0, "dev01$3"},
      {"dev01", 0, 1, 5, 0, "dev01$5"},  // the empty tree is not asked
      {"dev01", 1, 0, 0, CMSMediaRequests::kCameraUnknown, ""},
      {"dev01$1$0$3", 0, 0, 0, CMSMediaRequests::kCameraUnknown, ""},  // not in the tree
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cameraId);
    const size_t before = VideoRequests();
    VPSDKMessagePtr answer = Open([&](OpenVideoExMsg& b) {
      BoundedCopy(b.m_cameraId, c.cameraId);
      b.m_noCheck = c.noCheck;
      b.m_byChannel = c.byChannel;
      b.m_channelNo = c.channelNo;
      b.m_mediaType = 3;
      b.m_streamType = 1;
      // Starts at 1 so that the 0 expected after the answer shows that the field was really
      // written.
      b.m_vsFlag = 1;
    });
    ASSERT_TRUE(answer);
    auto* b = answer->Body<OpenVideoExMsg>();
    EXPECT_EQ(c.answer, b->m_retVal);
    // A refused camera must be stopped in the client: the caller gets the code and the request
    // count stays where it was.
    if (c.sent[0] == 0) {
      EXPECT_EQ(before, VideoRequests());
      continue;
    }
    // Exactly one new line must be there before back() can be taken as the line of this request.
    ASSERT_EQ(before + 1, VideoRequests());
    const std::string line = server_->linesOf("cuRequestVideo").back();
    EXPECT_EQ(c.sent, JournalField(line, "cameraid"));
    EXPECT_EQ("3", JournalField(line, "type"));
    EXPECT_EQ("1", JournalField(line, "streamtype"));
    EXPECT_EQ("0", JournalField(line, "mobile"));
    EXPECT_EQ("0", JournalField(line, "planId"));
    EXPECT_EQ("701", JournalField(line, "_trackID"));
    EXPECT_EQ(std::string::npos, line.find("\"msg1\""));
    EXPECT_EQ(kMediaUrl, b->m_rtspUrl);
    // The URL and this token are the ones given to the server in SetUp. The session has no such
    // start option, so it is only checked to be above zero.
    EXPECT_EQ(4242, b->m_token);
    EXPECT_GT(b->m_sessionForCMS, 0);
    EXPECT_EQ(0, b->m_vsFlag);
  }
}

TEST_F(CmsMediaTest, RefusedVideoRequestsAnswerByStatus) {
  // A status with no code of its own is answered as 1000000 plus the status, so 5600 gives
  // 1005600, while 400 is mapped to 70.
  const std::pair<int, int32_t> cases[] = {{5600, 1005600}, {400, 70}};
  for (const auto& [status, expected] : cases) {
    // Must come before the request, since the server has to know the status by the time the
    // request arrives.
    ASSERT_TRUE(server_->command("refuse cuRequestVideo " + std::to_string(status)));
    VPSDKMessagePtr answer = Open([](OpenVideoExMsg& b) {
      BoundedCopy(b.m_cameraId, "dev01$1$0$3");
      b.m_noCheck = 1;
    });
    ASSERT_TRUE(answer);
    EXPECT_EQ(expected, answer->GetInnerMsg()->m_retVal) << status;
  }
}

TEST_F(CmsMediaTest, StreamUrlCarriesTheTokenUnlessAskedForTheUrlAlone) {
  ASSERT_NO_FATAL_FAILURE(LoadTree());
  // Mode 0 appends "?token=4242" to the URL and mode -1 returns it bare; the camera id sent is the
  // same in both.
  for (int32_t mode : {0, -1}) {
    VPSDKMessagePtr answer = Ask<GetStreamUrlMsg>(VPSDK_CMD_GET_STREAM_URL, [&](GetStreamUrlMsg& b) {
      BoundedCopy(b.m_cameraId, kChannel);
      b.m_tokenMode = mode;
    });
    ASSERT_TRUE(answer);
    auto* b = answer->Body<GetStreamUrlMsg>();
    EXPECT_EQ(0, b->m_retVal);
    EXPECT_EQ(mode == -1 ? std::string(kMediaUrl) : std::string(kMediaUrl) + "?token=4242", b->m_url);
    EXPECT_GT(b->m_sessionForCMS, 0);
    EXPECT_EQ("1000001$1", JournalField(server_->linesOf("cuRequestVideo").back(), "cameraid"));
  }
  // Ex opens and stream URLs always ask the tree.
  VPSDKMessagePtr unknown = Ask<GetStreamUrlMsg>(VPSDK_CMD_GET_STREAM_URL, [](GetStreamUrlMsg& b) {
    // The tree is loaded by now, so this refusal comes from an id it does not hold and not from an
    // empty tree.
    BoundedCopy(b.m_cameraId, "other$1$0$1");
  });
  ASSERT_TRUE(unknown);
  EXPECT_EQ(CMSMediaRequests::kCameraUnknown, unknown->GetInnerMsg()->m_retVal);
  VPSDKMessagePtr ex = Ask<OpenVideoExMsgEx>(VPSDK_CMD_OPEN_VIDEO_EX, [](OpenVideoExMsgEx& b) {
    BoundedCopy(b.m_cameraId, kChannel);
  });
  ASSERT_TRUE(ex);
  EXPECT_EQ(0, ex->GetInnerMsg()->m_retVal);
  // The open keeps the two apart: the URL comes back without a token and 4242 arrives in its own
  // field.
  EXPECT_EQ(kMediaUrl, ex->Body<OpenVideoExMsgEx>()->m_rtspUrl);
  EXPECT_EQ(4242, ex->Body<OpenVideoExMsgEx>()->m_token);
}

// A client that goes closes its open streams and then stops the module at
// once: every stop posted before the module's stop still reaches the
// platform, in order, where the queued ones were left behind with the closed
// connection and the streams stayed open at the platform.
TEST_F(CmsMediaTest, StopsPostedJustBeforeTheModuleStopsStillReachThePlatform) {
  constexpr int kStops = 40;
  for (int i = 1; i <= kStops; ++i) {
    VPSDKMessagePtr close = NewMessage(VPSDK_CMD_CLOSE_VIDEO);
    // The sessions run from 501 to 540, so each stop can be told from the others and its place in
    // the order checked.
    close->Body<CloseVideoExMsg>()->m_sessionForCMS = 500 + i;
    ASSERT_EQ(0, close->Post(cms(), nullptr, 1));
  }
  // Called with no wait after the last post, so stops may still be queued at this point; a wait
  // before it would hide the case under test.
  cms()->StopMdl();
  ASSERT_TRUE(WaitJournalCount("cuStopVideo", kStops))
      << server_->linesOf("cuStopVideo").size() << " of " << kStops << " stops arrived";
  const std::vector<std::string> stops = server_->linesOf("cuStopVideo");
  ASSERT_EQ(static_cast<size_t>(kStops), stops.size());
  // The journal must keep the order of posting: entry 0 carries session 501 and entry 39 carries
  // 540.
  for (int i = 0; i < kStops; ++i) EXPECT_EQ(std::to_string(501 + i), JournalField(stops[i], "session"));
  // A stopped module takes nothing more, and stopping it again is harmless.
  VPSDKMessagePtr late = NewMessage(VPSDK_CMD_CLOSE_VIDEO);
  late->Body<CloseVideoExMsg>()->m_sessionForCMS = 999;
  EXPECT_NE(0, late->Post(cms(), nullptr, 1));
  cms()->StopMdl();
}

TEST_F(CmsMediaTest, StopsCarryThePlatformSession) {
  // The close is a notice of the transit module: nothing answers it.
  VPSDKMessagePtr close = NewMessage(VPSDK_CMD_CLOSE_VIDEO);
  // The two closes keep the number in different fields, m_sessionForCMS here and m_sessionId
  // below, but both send it as "session".
  close->Body<CloseVideoExMsg>()->m_sessionForCMS = 321;
  ASSERT_EQ(0, close->Post(cms(), nullptr, 0));
  // With no answer to wait for, the journal is the only sign that the stop arrived, so it must be
  // awaited before it is read.
  ASSERT_TRUE(WaitJournalCount("cuStopVideo", 1));
  const std::string stop = server_->linesOf("cuStopVideo").back();
  EXPECT_EQ("321", JournalField(stop, "session"));
  EXPECT_EQ("0", JournalField(stop, "planId"));
  // Unlike the close above, this one is answered, so the journal is read straight after the
  // answer.
  VPSDKMessagePtr answer =
      Ask<CloseStreamUrlMsg>(VPSDK_CMD_CLOSE_STREAM_URL, [](CloseStreamUrlMsg& b) { b.m_sessionId = 654; });
  ASSERT_TRUE(answer);
  EXPECT_EQ(0, answer->GetInnerMsg()->m_retVal);
  EXPECT_EQ("654", JournalField(server_->linesOf("cuStopVideo").back(), "session"));
}

TEST_F(CmsMediaTest, VideoLockAndWallRecording) {
  // The lock works without the tree: nothing is loaded yet, and the id is shortened from its text
  // alone.
  VPSDKMessagePtr lock = Ask<LockVideoMsg>(VPSDK_CMD_LOCK_VIDEO, [](LockVideoMsg& b) {
    BoundedCopy(b.m_cameraId, "dev01$1$0$3");
    b.m_opratorType = 0;
  });
  ASSERT_TRUE(lock);
  EXPECT_EQ(0, lock->GetInnerMsg()->m_retVal);
  const std::string line = server_->linesOf("CU_VideoLock").back();
  EXPECT_EQ("dev01$3", JournalField(line, "cameraId"));
  EXPECT_EQ("0", JournalField(line, "opratorType"));

  // The wall recording does look its camera up, so the same channel is refused here and accepted
  // once LoadTree has run.
  VPSDKMessagePtr unknown = Ask<VideoRecordMsg>(VPSDK_CMD_VIDEO_RECORD, [](VideoRecordMsg& b) {
    BoundedCopy(b.m_cameraId, kChannel);
  });
  ASSERT_TRUE(unknown);
  EXPECT_EQ(CMSMediaRequests::kCameraUnknown, unknown->GetInnerMsg()->m_retVal);
  ASSERT_NO_FATAL_FAILURE(LoadTree());
  VPSDKMessagePtr record = Ask<VideoRecordMsg>(VPSDK_CMD_VIDEO_RECORD, [](VideoRecordMsg& b) {
    BoundedCopy(b.m_cameraId, kChannel);
    b.m_subStream = 1;
  });
  ASSERT_TRUE(record);
  EXPECT_EQ(0, record->GetInnerMsg()->m_retVal);
  const std::string wall = server_->linesOf("cuVideoWallRecord").back();
  // The test sets only the camera and subStream; recordFlag 1, duration 0 and type 1 are what goes
  // out when the caller leaves them alone.
  EXPECT_EQ("1", JournalField(wall, "recordFlag"));
  EXPECT_EQ("1000001$1", JournalField(wall, "cameraId"));
  EXPECT_EQ("1000001", JournalField(wall, "devId"));
  EXPECT_EQ("1", JournalField(wall, "subStream"));
  EXPECT_EQ("0", JournalField(wall, "duration"));
  EXPECT_EQ("1", JournalField(wall, "type"));
}

TEST_F(CmsMediaTest, PushedLockNoticeOnlyForAChannelOfTheTree) {
  ASSERT_NO_FATAL_FAILURE(LoadTree());
  // Drops the events of the login and the tree load, so the wait and the count below see only what
  // the pushes cause.
  ClearEvents();
  // The unknown channel is pushed first on purpose of order: once the notice for the second push
  // is seen, the first has had its turn, and a count of one shows it was dropped.
  ASSERT_TRUE(server_->command("push CU_VideoLockNotify cameraId=other$1&opratorType=1&strMsg=x"));
  ASSERT_TRUE(server_->command("push CU_VideoLockNotify cameraId=1000001$1&opratorType=2&strMsg=x"));
  const std::optional<Event> notice =
      WaitEvent([](const Event& e) { return e.type == VPSDK_CMD_LOCK_VIDEO_NOTIFY; });
  ASSERT_TRUE(notice);
  EXPECT_EQ(VPSDK_MSG_NOTIFY, notice->kind);
  EXPECT_GT(notice->sequence, 0);
  // The push names the channel as "1000001$1"; the notice gives the full id from the tree,
  // "1000001$1$0$1".
  EXPECT_EQ(kChannel, notice->text);
  // This is the opratorType of the second push; the dropped one carried 1.
  EXPECT_EQ(2, notice->value);
  EXPECT_EQ(1u, CountEvents([](const Event& e) { return e.type == VPSDK_CMD_LOCK_VIDEO_NOTIFY; }));
}

TEST_F(CmsMediaTest, TalksNameADeviceOrByTreeAChannel) {
  ASSERT_NO_FATAL_FAILURE(LoadTree());
  struct Case {
    const char* cameraId;
    int32_t talkType;
    int32_t answer;
    const char* cameraid;  // sent; "" when nothing is sent
    const char* channelno;
  };
  // Talk type 1 sends the device text as it stands with channel 0. Type 2 looks the channel up and
  // splits it into device "1000001" and channel "1", and an id the tree does not hold is refused
  // with nothing sent.
  const Case cases[] = {
      {"dev01", 1, 0, "dev01", "0"},
      {kChannel, 2, 0, "1000001", "1"},
      {"other$1$0$1", 2, CMSMediaRequests::kCameraUnknown, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cameraId);
    const size_t before = server_->linesOf("cuStartTalk").size();
    VPSDKMessagePtr answer = Ask<StartTalkExMsg>(VPSDK_CMD_START_TALK, [&](StartTalkExMsg& b) {
      BoundedCopy(b.m_cameraId, c.cameraId);
      b.m_talkType = c.talkType;
      b.m_audioType = 2;
      b.m_audioBits = 16;
      b.m_sampleRate = 8000;
    });
    ASSERT_TRUE(answer);
    auto* b = answer->Body<StartTalkExMsg>();
    EXPECT_EQ(c.answer, b->m_retVal);
    // An empty cameraid marks a row that must send nothing, so the journal count may not move.
    if (c.cameraid[0] == 0) {
      EXPECT_EQ(before, server_->linesOf("cuStartTalk").size());
      continue;
    }
    const std::string line = server_->linesOf("cuStartTalk").back();
    EXPECT_EQ(c.cameraid, JournalField(line, "cameraid"));
    EXPECT_EQ(c.channelno, JournalField(line, "channelno"));
    EXPECT_EQ(std::to_string(c.talkType), JournalField(line, "type"));
    EXPECT_EQ("2", JournalField(line, "autiotype"));
    EXPECT_EQ(kMediaUrl, b->m_rtspUrl);
    EXPECT_EQ(4242, b->m_token);
    EXPECT_GT(b->m_sessionForCMS, 0);
    // The three answer fields are separate from the ones filled in above and must come back with
    // the same values as were asked for.
    EXPECT_EQ(2, b->m_answerAudioType);
    EXPECT_EQ(16, b->m_answerAudioBits);
    EXPECT_EQ(8000, b->m_answerSampleRate);
  }
  // The stop is a notice of the transit module.
  VPSDKMessagePtr stop = NewMessage(VPSDK_CMD_STOP_TALK);
  auto* s = stop->Body<StopTalkExMsg>();
  // The stop takes the full channel id too and sends it split into device and channel, as the
  // start does for type 2.
  BoundedCopy(s->m_cameraId, kChannel);
  s->m_talkType = 2;
  s->m_sessionForCMS = 77;
  ASSERT_EQ(0, stop->Post(cms(), nullptr, 0));
  ASSERT_TRUE(WaitJournalCount("cuStopTalk", 1));
  const std::string line = server_->linesOf("cuStopTalk").back();
  EXPECT_EQ("1000001", JournalField(line, "cameraid"));
  EXPECT_EQ("1", JournalField(line, "channelno"));
  EXPECT_EQ("77", JournalField(line, "session"));
  EXPECT_EQ("2", JournalField(line, "type"));
}

TEST_F(CmsMediaTest, TalkRecordingsAreSavedAndQueried) {
  // The count goes into the body before the request, so a test can tell a value written by the
  // reply from one left alone: 5 stays 5 on an empty reply, and 0 becomes 2 later.
  auto query = [&](const char* channel, int32_t count) {
    return Ask<QueryTalkFileInfoMsg>(VPSDK_CMD_QUERY_TALK_FILE_INFO, [&](QueryTalkFileInfoMsg& b) {
      b.m_startTime = 1700000000;
      // 4102444800 is above 2147483647, the signed 32-bit maximum, so a signed 32-bit step on the
      // way would change it. The same value is used for recStartTime below.
      b.m_endTime = 4102444800;  // past 32 bits
      b.m_channelId = channel;
      b.m_recordCount = count;
    });
  };
  // Nothing saved: the empty reply leaves the body as it was.
  VPSDKMessagePtr none = query("dev01$1$0$3", 5);
  ASSERT_TRUE(none);
  EXPECT_EQ(0, none->GetInnerMsg()->m_retVal);
  EXPECT_EQ(5, none->Body<QueryTalkFileInfoMsg>()->m_recordCount);
  const std::string line = server_->linesOf("cuQueryTalkRecord").back();
  EXPECT_EQ("4102444800", JournalField(line, "endTime"));
  // Unlike the camera requests, this query sends the channel id whole, with all four parts.
  EXPECT_EQ("dev01$1$0$3", JournalField(line, "chnlId"));

  for (int i = 0; i < 2; ++i) {
    VPSDKMessagePtr saved = Ask<SaveTalkFileInfoMsg>(VPSDK_CMD_SAVE_TALK_FILE_INFO, [&](SaveTalkFileInfoMsg& b) {
      b.m_record.talkRecId = "rec" + std::to_string(i);
      b.m_record.chnlId = "dev01$1$0$3";
      b.m_record.remark = "a&b=c";  // cannot start a new pair
      // The lengths are 30 and 31, which lets the checks below tell the second record from the
      // first.
      b.m_record.recLength = 30 + i;
      b.m_record.recStartTime = 4102444800;
      b.m_record.channelName = "通道";
    });
    ASSERT_TRUE(saved);
    EXPECT_EQ(0, saved->GetInnerMsg()->m_retVal);
  }
  const std::string save = server_->linesOf("cuSaveTalkeRecord").back();
  // The characters "&" and "=" are taken out of the remark before it is sent, so "a&b=c" arrives
  // as "abc"; they separate the pairs of the request text.
  EXPECT_EQ("abc", JournalField(save, "szRemark"));
  EXPECT_EQ("4102444800", JournalField(save, "nRecStartTime"));
  VPSDKMessagePtr two = query("dev01$1$0$3", 0);
  ASSERT_TRUE(two);
  auto* b = two->Body<QueryTalkFileInfoMsg>();
  EXPECT_EQ(0, b->m_retVal);
  ASSERT_EQ(2, b->m_recordCount);
  ASSERT_EQ(2u, b->m_records.size());
  EXPECT_EQ("rec0", b->m_records.front().talkRecId);
  EXPECT_EQ(31, b->m_records.back().recLength);
  EXPECT_EQ(4102444800, b->m_records.back().recStartTime);
  // Text outside ASCII must survive both the save and the query unchanged.
  EXPECT_EQ("通道", b->m_records.back().channelName);
}

TEST_F(CmsMediaTest, BroadcastsSignTheDocumentAndListTargetsAndStreams) {
  VPSDKMessagePtr refused = Ask<StartBroadcastMsg>(VPSDK_CMD_START_BROADCAST, [](StartBroadcastMsg& b) {
    // An opening brace alone is not valid JSON, so the request is refused in the client and the
    // journal stays empty.
    b.m_text = "{";
  });
  ASSERT_TRUE(refused);
  EXPECT_EQ(CMSMediaRequests::kJsonTextRefused, refused->GetInnerMsg()->m_retVal);
  EXPECT_TRUE(server_->linesOf("generalJsonTransport").empty());

  // Nothing answered for: 1.
  const std::string request = R"({"method": "cu.talk.broadcast.start", "params": {"Devs": 3}})";
  VPSDKMessagePtr empty = Ask<StartBroadcastMsg>(VPSDK_CMD_START_BROADCAST, [&](StartBroadcastMsg& b) {
    b.m_text = request;
  });
  ASSERT_TRUE(empty);
  EXPECT_EQ(1, empty->GetInnerMsg()->m_retVal);
  const std::string line = server_->linesOf("generalJsonTransport").back();
  // The request document names neither UserId nor UserSession; the client adds both to params
  // before sending.
  EXPECT_NE("", JournalField(line, "params.UserId"));
  EXPECT_NE("0", JournalField(line, "params.UserSession"));
  // The id inside the document must be the same number as the sequence of the message that carries
  // it.
  EXPECT_EQ(JournalField(line, "id"), JournalField(line, "sequence"));

  ASSERT_TRUE(server_->command(
      R"(broadcast [{"DevId":"d1","ChannelId":1,"RtspUrl":"rtsp://a/1","SessionId":11,"Token":5,"AudioType":2,)"
      R"("AudioBit":16,"SampleRate":8000,"result":0,"desc":"ok"},)"
      R"({"DevId":"d2","ChannelId":2,"RtspUrl":"rtsp://a/1","SessionId":12,"Token":6,"result":0},)"
      R"({"DevId":"d3","ChannelId":3,"RtspUrl":"rtsp://b/1","SessionId":13,"Token":7,"result":1,"desc":"busy"}])"));
  VPSDKMessagePtr started = Ask<StartBroadcastMsg>(VPSDK_CMD_START_BROADCAST, [&](StartBroadcastMsg& b) {
    b.m_text = request;
  });
  ASSERT_TRUE(started);
  auto* b = started->Body<StartBroadcastMsg>();
  // The whole answer is 0 although d3 came back with result 1, so a caller has to look at the
  // result of each target.
  EXPECT_EQ(0, b->m_retVal);
  ASSERT_EQ(3u, b->m_targets.size());
  EXPECT_EQ("d3", b->m_targets[2].devId);
  EXPECT_EQ("busy", b->m_targets[2].desc);
  EXPECT_EQ(1, b->m_targets[2].result);
  ASSERT_EQ(2u, b->m_streams.size());
  const BroadcastStream& shared = b->m_streams.at("rtsp://a/1");
  // The first target with a URL sets its stream: session 11 and token 5 are from d1, and the 12
  // and 6 of d2 do not replace them.
  EXPECT_EQ(11, shared.sessionForCMS);
  EXPECT_EQ(5, shared.token);
  EXPECT_EQ(16, shared.audioBits);
  EXPECT_FALSE(shared.flag);

  VPSDKMessagePtr stopped = Ask<StopBroadcastMsg>(VPSDK_CMD_STOP_BROADCAST, [](StopBroadcastMsg& s) {
    s.m_text = R"({"method": "cu.talk.broadcast.stop", "params": {}})";
  });
  ASSERT_TRUE(stopped);
  EXPECT_EQ(0, stopped->GetInnerMsg()->m_retVal);
}

TEST_F(CmsMediaTest, PtzLockNamesTheChannelsDeviceOrAllChannels) {
  ASSERT_NO_FATAL_FAILURE(LoadTree());
  struct Case {
    const char* channelId;
    int32_t answer;
    // An empty string cannot mark an unsent row here, because "all" really does send an empty id.
    const char* id;  // sent; nullptr when nothing is sent
    const char* channelno;
  };
  // A channel of the tree is split into device and channel number. The word "all" is accepted
  // without being a channel id and goes out as an empty id with channel 0, while any other text
  // has to be found in the tree.
  const Case cases[] = {
      {kChannel, 0, "1000001", "1"},
      {"all", 0, "", "0"},
      {"other$1$0$1", CMSMediaRequests::kCameraUnknown, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.channelId);
    const size_t before = server_->linesOf("cuPtzArrange").size();
    VPSDKMessagePtr answer = Ask<PtzLockCameraMsg>(VPSDK_CMD_PTZ_LOCK_CAMERA, [&](PtzLockCameraMsg& b) {
      BoundedCopy(b.m_channelId, c.channelId);
      b.m_command = 0;
    });
    ASSERT_TRUE(answer);
    EXPECT_EQ(c.answer, answer->GetInnerMsg()->m_retVal);
    if (c.id == nullptr) {
      EXPECT_EQ(before, server_->linesOf("cuPtzArrange").size());
      continue;
    }
    const std::string line = server_->linesOf("cuPtzArrange").back();
    EXPECT_EQ(c.id, JournalField(line, "id"));
    EXPECT_EQ(c.channelno, JournalField(line, "channelno"));
    EXPECT_EQ("0", JournalField(line, "command"));
    // The test sets neither extend nor timelen, so 1 and 0 are what the client sends by itself.
    EXPECT_EQ("1", JournalField(line, "extend"));
    EXPECT_EQ("0", JournalField(line, "timelen"));
  }
}

}  // namespace
}  // namespace VPSdk::cms_test
