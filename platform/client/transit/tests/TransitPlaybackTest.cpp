// Playback of recordings end to end inside one SDK entity: the playback
// facade, the transit module and the real CMS client against the stand-in
// central management server, and the media stand-in's playback mount
// playing a recorded VSAV file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/client/core/VPSDKPlayback.h"
#include "platform/client/core/bodies/GeneralBodies.h"
#include "platform/client/core/bodies/RecordingBodies.h"
#include "platform/client/transit/tests/RoadFixture.h"

namespace VPSdk {
namespace {

using ::cms_test::JournalField;
using cms_test::Event;
using transit_support::kMediaToken;
using transit_support::MediaSink;
using transit_support::OnMedia;
using transit_test::Field;
using transit_test::Requests;

constexpr const char* kCamera = "dev01$1$0$3";
constexpr int64_t kBegin = 1797206400;  // 2026-12-14 00:00:00 UTC
constexpr int64_t kEnd = kBegin + 60;
// A Range text longer than the 63 characters a range query keeps.
const std::string kLongRange = "clock=20261214T000000Z-20261214T000100Z;npt=0.000-60.000;extra=0123456789abcdef";

class PlaybackRoad : public transit_support::RoadTest {
 protected:
  // Hides the base's static set-up, which has to run first because the conversion below reads
  // clip_.
  static void SetUpTestSuite() {
    RoadTest::SetUpTestSuite();
    // The recording the stand-in plays: the clip as VSAV frames.
    record_ = transit_test::TempPath("playback_record");
    // A conversion that fails shows up in StartPeers, which asserts that the recording is not
    // empty.
    transit_test::RunCommand({"python3", transit_test::SourcePath("tools/media_server/media_server.py"), "--h264",
                              clip_, "--write-vsav", record_});
    // tzset makes the new zone take effect in this process. With it kBegin is written as
    // 20261214T000000Z whatever zone the host is set to.
    setenv("TZ", "UTC", 1);  // clock ranges are local time
    tzset();
  }
  // The recording belongs to the suite, so it is removed here and not after each test.
  static void TearDownTestSuite() {
    unlink(record_.c_str());
    RoadTest::TearDownTestSuite();
  }

  // The media stand-in's playback mount and the CMS handing it out.
  void StartPeers(const std::string& pace = "400", std::vector<std::string> cmsArgs = {}) {
    ASSERT_FALSE(transit_test::ReadFile(record_).empty()) << "no recording was made";
    ASSERT_NO_FATAL_FAILURE(StartMediaWith(kMediaToken, {"--record", record_, "--pace", pace, "--range-text",
                                                         kLongRange}));
    ASSERT_NO_FATAL_FAILURE(StartCms(kMediaToken, std::move(cmsArgs)));
    // Replaces the address the CMS hands out for playbacks, and so has to be sent before a test
    // starts one.
    ASSERT_TRUE(server_->command("playback " + MediaUrl("/playback/1")));
    playback_ = dynamic_cast<IVPSDKPlayback*>(entity_->GetInterface(VPSDK_INTERFACE_PLAYBACK));
    ASSERT_NE(nullptr, playback_);
    StartTicker();
  }
  // A file without its span plays from its start (Range "0").
  int32_t ByFile(MediaSink* sink, int32_t transMode = 1, int64_t begin = 0, int64_t end = 0) {
    // The parameter block is initialised before the few fields a test cares about are set, so the
    // others hold defined values. With begin and end left at 0 the first PLAY says range=0; with
    // kBegin and kEnd it carries the clock range.
    PlaybackFileInfo info;
    InitPlaybackParam(&info);
    BoundedCopy(info.fileName, "rec0001.vsav");
    BoundedCopy(info.diskId, "disk-1");
    info.beginTime = begin;
    info.endTime = end;
    return playback_->StartPlaybackByFileInfo(kCamera, &info, OnMedia, sink, 1, transMode, 0, 0);
  }
  // The span is the same for both sources. What differs is whether it goes on to the media server:
  // source 3 puts it into the first PLAY, source 1 leaves range=0.
  int32_t ByTime(MediaSink* sink, int32_t source) {
    return playback_->StartPlaybackByTime(kCamera, source, kBegin, kEnd, 1, OnMedia, sink, 1, 0, "", 1, 0, 0, 0);
  }
  // Waits until the sink holds as many bytes as the recording.
  bool WholeRecord(MediaSink& sink) {
    // Waits for at least the recording's size, so surplus bytes do not hang the wait; they are
    // caught when the caller compares the contents.
    const size_t size = transit_test::ReadFile(record_).size();
    return media_->waitFor([&] { return sink.snapshot().size() >= size; });
  }
  // The playback commands the stand-in got, as "METHOD speed range" lines.
  std::vector<std::string> PlayCommands() {
    // Fields the journal line lacks are left out, so a pause is the bare word PAUSE and a seek
    // shows its range without a speed. Requests other than PLAY and PAUSE are skipped, which keeps
    // the list comparable as a whole.
    std::vector<std::string> out;
    for (const std::string& line : media_->journal()) {
      const std::string method = Field(line, "method");
      if (method != "PLAY" && method != "PAUSE") continue;
      std::string text = method;
      for (const char* name : {"speed", "scale", "range"}) {
        if (!Field(line, name).empty()) text += std::string(" ") + name + "=" + Field(line, name);
      }
      out.push_back(text);
    }
    return out;
  }
  // Responses are left out because an answer can carry the same type number as a notice.
  size_t Count(int32_t type) {
    return CountEvents([type](const Event& e) { return e.type == type && e.kind != VPSDK_MSG_RESPONSE; });
  }

  // Static because the suite set-up writes it before there is a fixture object; inline lets it be
  // defined inside the class.
  static inline std::string record_;
  IVPSDKPlayback* playback_ = nullptr;
};

TEST_F(PlaybackRoad, ByFileDeliversTheRecordingAndItsEndIsNoticedOnce) {
  ASSERT_NO_FATAL_FAILURE(StartPeers());
  const int32_t seq = ByFile(&sink_);
  ASSERT_GT(seq, 0);
  ASSERT_EQ(0, AnswerCode(seq, VPSDK_CMD_START_PB_BY_FILE));
  EXPECT_EQ("rec0001.vsav", JournalField(server_->linesOf("cuStartPlayBack").at(0), "filename"));
  const auto setups = Requests(media_->journal(), "SETUP");
  ASSERT_EQ(1u, setups.size());
  EXPECT_EQ(MediaUrl("/playback/1") + "?token=***", Field(setups[0], "url"));
  EXPECT_EQ("RTP/AVP/TCP; interleaved=0-1;playmode=playback", Field(setups[0], "transport"));
  ASSERT_TRUE(WholeRecord(sink_));
  EXPECT_TRUE(sink_.snapshot() == transit_test::ReadFile(record_)) << "the bytes delivered are not the recording";
  // Checked after the whole recording has arrived, so a single PLAY was enough for all of it.
  EXPECT_EQ((std::vector<std::string>{"PLAY speed=1.000 range=0"}), PlayCommands());

  // The end: the stand-in's SET_PARAMETER, then a second one; a single
  // notice. The range query's answer comes after both on the same road.
  ASSERT_TRUE(WaitCount([](const Event& e) { return e.type == VPSDK_CMD_DATA_OVER; }, 1));
  ASSERT_TRUE(media_->command("dataover"));
  ASSERT_TRUE(media_->waitFor([&] { return Requests(media_->journal(), "SET_PARAMETER").size() == 2; }));
  // The query serves as a fence: once its answer is here, a second notice would have arrived as
  // well, so the count below is final and not merely early.
  const int32_t option = playback_->OptionPlayback(seq);
  const std::optional<Event> range = WaitEvent([option](const Event& e) {
    return e.type == VPSDK_CMD_OPTION_PLAYBACK && e.kind == VPSDK_MSG_RESPONSE && e.sequence == option;
  });
  ASSERT_TRUE(range);
  EXPECT_EQ(0, range->retVal);
  // The text is cut, not refused: of the long range the first kRangeTextMax characters come back,
  // with result 0.
  EXPECT_EQ(kLongRange.substr(0, kRangeTextMax), range->text);
  EXPECT_EQ(1u, Count(VPSDK_CMD_DATA_OVER));
  // The notice names the playback by the sequence number of its start.
  EXPECT_EQ(seq, WaitEvent([](const Event& e) { return e.type == VPSDK_CMD_DATA_OVER; })->value);

  const int32_t stop = playback_->StopPlayback(seq);
  EXPECT_EQ(0, AnswerCode(stop, VPSDK_CMD_STOP_PLAYBACK));
  ASSERT_TRUE(WaitJournalCount("cuStopPlayBack", 1));
  EXPECT_NE("0", JournalField(server_->linesOf("cuStopPlayBack").at(0), "session"));
  // The first stop has removed the session, so the same number is now as unknown as one never
  // given out.
  EXPECT_EQ(kAnswerUnknownSession, AnswerCode(playback_->StopPlayback(seq), VPSDK_CMD_STOP_PLAYBACK));
}

// The first PLAY carries the start's span as a clock range (local time, here
// UTC) when the span travels to the media server: a file's own span, or a
// time span of record source 3; otherwise the Range "0".
TEST_F(PlaybackRoad, FirstPlayCarriesTheSpanOnlyWhenItTravels) {
  ASSERT_NO_FATAL_FAILURE(StartPeers());
  struct Case {
    const char* what;
    std::function<int32_t(MediaSink*)> start;
    int32_t type;
    std::string play;
  };
  // kBegin to kEnd written as local time, which the suite set to UTC: sixty seconds, hence 000000
  // to 000100.
  const std::string clock = "PLAY speed=1.000 range=clock=20261214T000000Z-20261214T000100Z";
  const Case cases[] = {
      {"by time, source 3", [&](MediaSink* s) { return ByTime(s, 3); }, VPSDK_CMD_START_PB_BY_TIME, clock},
      {"by time, source 1", [&](MediaSink* s) { return ByTime(s, 1); }, VPSDK_CMD_START_PB_BY_TIME,
       "PLAY speed=1.000 range=0"},
      {"by file with its span", [&](MediaSink* s) { return ByFile(s, 1, kBegin, kEnd); }, VPSDK_CMD_START_PB_BY_FILE,
       clock},
  };
  for (const Case& c : cases) {
    // A fresh sink for each case, so the comparison starts from zero bytes. The stop is answered
    // before the sink goes out of scope, as the playback holds a pointer to it.
    MediaSink sink;
    // The journal keeps growing over the cases, so each one is judged by the single PLAY it adds.
    const size_t plays = PlayCommands().size();
    const int32_t seq = c.start(&sink);
    ASSERT_EQ(0, AnswerCode(seq, c.type)) << c.what;
    ASSERT_EQ(plays + 1, PlayCommands().size()) << c.what;
    EXPECT_EQ(c.play, PlayCommands().back()) << c.what;
    ASSERT_TRUE(WholeRecord(sink)) << c.what;
    EXPECT_TRUE(sink.snapshot() == transit_test::ReadFile(record_)) << c.what;
    EXPECT_EQ(0, AnswerCode(playback_->StopPlayback(seq), VPSDK_CMD_STOP_PLAYBACK)) << c.what;
  }
  // The first time playback is the source 3 case. The platform gets the begin as plain seconds,
  // not as a clock text.
  EXPECT_EQ(std::to_string(kBegin), JournalField(server_->linesOf("cuStartTimePlayback").at(0), "begintime"));
}

// Each control and the RTSP commands it adds, in order, on a playing
// session (the stand-in plays slowly so that the playback lasts).
TEST_F(PlaybackRoad, ControlsBecomePauseAndPlayCommands) {
  ASSERT_NO_FATAL_FAILURE(StartPeers("20"));
  const int32_t seq = ByFile(&sink_);
  ASSERT_EQ(0, AnswerCode(seq, VPSDK_CMD_START_PB_BY_FILE));
  struct Case {
    const char* what;
    std::function<int32_t()> act;
    int32_t type;
    std::vector<std::string> added;
  };
  // The order matters, as each case starts in the state the one before left. The speed change
  // after the pause also resumes, so it needs only a PLAY; the next one meets a running stream and
  // has to pause it first. The seek to kBegin + 10 gives 000010 as the new start.
  const Case cases[] = {
      {"pause", [&] { return playback_->PausePlayback(seq, 0); }, VPSDK_CMD_PAUSE_PLAYBACK, {"PAUSE"}},
      {"speed while paused: one PLAY", [&] { return playback_->SetSpeedPlayback(seq, 2.0f, 0); },
       VPSDK_CMD_SET_SPEED_PLAYBACK, {"PLAY speed=2.000 range=0"}},
      {"speed while playing: PAUSE, then PLAY on its answer", [&] { return playback_->SetSpeedPlayback(seq, 4.0f, 0); },
       VPSDK_CMD_SET_SPEED_PLAYBACK, {"PAUSE", "PLAY speed=4.000 range=0"}},
      {"pause again", [&] { return playback_->PausePlayback(seq, 0); }, VPSDK_CMD_PAUSE_PLAYBACK, {"PAUSE"}},
      {"resume", [&] { return playback_->ResumePlayback(seq, 1.0f, 0); }, VPSDK_CMD_RESUME_PLAYBACK,
       {"PLAY speed=1.000 range=0"}},
      {"seek", [&] { return playback_->SeekPlayback(seq, kBegin + 10, kEnd); }, VPSDK_CMD_SEEK_PLAYBACK,
       {"PLAY range=clock=20261214T000010Z-20261214T000100Z"}},
  };
  // Starts with the PLAY of the start itself, then grows by what each control should add.
  std::vector<std::string> expected = PlayCommands();
  for (const Case& c : cases) {
    // The control is called here, not when the table is built, so it runs only after the previous
    // case has been checked.
    EXPECT_EQ(0, AnswerCode(c.act(), c.type)) << c.what;
    expected.insert(expected.end(), c.added.begin(), c.added.end());
    // The answer and the journal entry travel separately, so the commands are awaited. The full
    // comparison after it also catches commands that are surplus or out of order.
    EXPECT_TRUE(media_->waitFor([&] { return PlayCommands().size() >= expected.size(); })) << c.what;
    EXPECT_EQ(expected, PlayCommands()) << c.what;
  }
  EXPECT_EQ(0, AnswerCode(playback_->StopPlayback(seq), VPSDK_CMD_STOP_PLAYBACK));
}

TEST_F(PlaybackRoad, ControlsOfAnUnknownOrStoppedSessionAnswer16) {
  ASSERT_NO_FATAL_FAILURE(StartPeers());
  const int32_t unknown = 424242;
  // The six calls are made while the array is being filled, so all are under way before the first
  // answer is read; each answer is then found by its own number and type.
  const std::pair<int32_t, int32_t> asked[] = {
      {playback_->PausePlayback(unknown, 0), VPSDK_CMD_PAUSE_PLAYBACK},
      {playback_->ResumePlayback(unknown, 1.0f, 0), VPSDK_CMD_RESUME_PLAYBACK},
      {playback_->SetSpeedPlayback(unknown, 2.0f, 0), VPSDK_CMD_SET_SPEED_PLAYBACK},
      {playback_->SeekPlayback(unknown, kBegin, kEnd), VPSDK_CMD_SEEK_PLAYBACK},
      {playback_->OptionPlayback(unknown), VPSDK_CMD_OPTION_PLAYBACK},
      {playback_->StopPlayback(unknown), VPSDK_CMD_STOP_PLAYBACK},
  };
  for (const auto& [seq, type] : asked) EXPECT_EQ(kAnswerUnknownSession, AnswerCode(seq, type)) << type;
  EXPECT_TRUE(Requests(media_->journal(), "PLAY").empty());
}

TEST_F(PlaybackRoad, PlatformAnswerAfterTheStopAnswers15AndStopsThePlatformSide) {
  // Delays the platform's answer to the first start, which opens the gap that the stop has to fall
  // into.
  ASSERT_NO_FATAL_FAILURE(StartPeers("400", {"--fault", "cuStartPlayBack#1:delay=1"}));
  const int32_t seq = ByFile(&sink_);
  // Without this wait the stop could overtake the request, and there would be no late answer to
  // deal with.
  ASSERT_TRUE(WaitJournalCount("cuStartPlayBack", 1));
  EXPECT_EQ(0, AnswerCode(playback_->StopPlayback(seq), VPSDK_CMD_STOP_PLAYBACK));
  EXPECT_EQ(kAnswerSessionGone, AnswerCode(seq, VPSDK_CMD_START_PB_BY_FILE));
  // The late answer still brings a platform session that nobody will play. It has to be stopped
  // with the session number from that answer, and no SETUP may follow.
  ASSERT_TRUE(WaitJournalCount("cuStopPlayBack", 1));
  EXPECT_NE("0", JournalField(server_->linesOf("cuStopPlayBack").at(0), "session"));
  EXPECT_TRUE(Requests(media_->journal(), "SETUP").empty());
}

TEST_F(PlaybackRoad, RefusalsOfTheMediaServerAnswerTheirStatusAndStopThePlatformSide) {
  ASSERT_NO_FATAL_FAILURE(StartPeers());
  struct Case {
    const char* what;
    int32_t transMode;
    std::string refuse;
    int32_t answer;
  };
  const Case cases[] = {
      {"SETUP refused", 1, "refuse 461", kRtspRefusalBase + 461},
      {"SETUP refused over UDP", 0, "refuse 404", kRtspRefusalBase + 404},
  };
  size_t stops = 0;
  for (const Case& c : cases) {
    // The refusal is armed before the start, because SETUP follows without a further step by the
    // test.
    ASSERT_TRUE(media_->command(c.refuse));
    const int32_t seq = ByFile(&sink_, c.transMode);
    EXPECT_EQ(c.answer, AnswerCode(seq, VPSDK_CMD_START_PB_BY_FILE)) << c.what;
    // The journal counts over both cases, so the first waits for one stop in total and the second
    // for two.
    EXPECT_TRUE(WaitJournalCount("cuStopPlayBack", ++stops)) << c.what;
  }
  // A refused start must not leave its RTSP module behind.
  EXPECT_EQ(0u, dynamic_cast<TransitModule*>(entity_->GetTransitModule())->RtspModuleCount());
}

TEST_F(PlaybackRoad, StorageServerExceptionEndsEveryPlaybackOnThatServerEachReported) {
  // The slow pace keeps both playbacks running until the exception arrives; one that had already
  // ended would not test this.
  ASSERT_NO_FATAL_FAILURE(StartPeers("20"));
  MediaSink second;
  const int32_t a = ByFile(&sink_);
  const int32_t b = ByFile(&second);
  ASSERT_EQ(0, AnswerCode(a, VPSDK_CMD_START_PB_BY_FILE));
  ASSERT_EQ(0, AnswerCode(b, VPSDK_CMD_START_PB_BY_FILE));
  auto* transit = dynamic_cast<TransitModule*>(entity_->GetTransitModule());
  // Both starts got the same address, yet each has an RTSP module of its own.
  ASSERT_EQ(2u, transit->RtspModuleCount());
  // The message carries the playback address, which is how it is matched to the running sessions.
  ASSERT_TRUE(server_->command("push cuFunMessage code=73&fromtype=0&totype=0&param1=0&param2=0&msg1=" +
                               MediaUrl("/playback/1") + "&msg2="));
  ASSERT_TRUE(WaitCount([](const Event& e) { return e.type == VPSDK_CMD_SS_EXPECTION; }, 2));
  // Looked up by id, so two reports about the same playback would not pass for one about each.
  for (int32_t id : {a, b}) {
    const std::optional<Event> e = WaitEvent([id](const Event& x) {
      return x.type == VPSDK_CMD_SS_EXPECTION && x.value == id;
    });
    ASSERT_TRUE(e) << id;
    EXPECT_EQ(kCamera, e->text);
  }
  // The module goes once its playbacks are reported.
  EXPECT_TRUE(media_->waitFor([&] { return transit->RtspModuleCount() == 0; }));
  // The exception has already removed the session, so a stop that comes after it finds nothing.
  EXPECT_EQ(kAnswerUnknownSession, AnswerCode(playback_->StopPlayback(a), VPSDK_CMD_STOP_PLAYBACK));
}

}  // namespace
}  // namespace VPSdk
