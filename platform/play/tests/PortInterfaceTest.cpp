// The PLAY_ function interface: port numbers, states and the calls each state
// accepts, the talk port's prefix, and who owns the sound output.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "kit/media/AudioOutput.h"
#include "platform/play/PlayLog.h"
#include "platform/play/playgraph.h"
#include "platform/play/vurodi.h"

namespace playsdk {
namespace {

// Pool size for PLAY_OpenStream. It must not be 0, which is refused, and the entry log record
// repeats it in decimal.
constexpr int kPool = 2048000;

// Captures the play library's log records.
class LogCapture {
 public:
  // The sink holds this object's address, so the destructor has to remove it before the records
  // and the mutex go away. The lock lets records arrive from a thread other than the test's.
  LogCapture() {
    SetPlayLogSink([this](const PlayLogRecord& r) {
      std::lock_guard<std::mutex> lock(mutex_);
      records_.push_back(r);
    });
  }
  ~LogCapture() { SetPlayLogSink(nullptr); }
  // The text and the level must both match exactly. The search covers all records since
  // construction, so a record left by an earlier call in the same test also counts.
  bool Has(const std::string& text, int level) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& r : records_) {
      if (r.text == text && r.level == level) return true;
    }
    return false;
  }

 private:
  std::mutex mutex_;
  std::vector<PlayLogRecord> records_;
};

// The ports and the sound output are shared by the whole process, so a test that left a port open
// or a sound playing would change the next one's results. TearDown therefore clears them whatever
// the test did.
class PortInterfaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kit::media::AudioOutput::shared().setDeviceAvailable(true);
    kit::media::AudioOutput::shared().setDrainAtOnce(true);
  }
  void TearDown() override {
    // Exclusive sound is given up first, because stopping shared sound is refused while a port
    // holds it. In shared mode this call returns 0 and changes nothing, and the loop then takes
    // the shared ports out one by one before releasing them.
    PLAY_StopSound();
    for (long port = 0; port < PLAY_PORT_COUNT; ++port) {
      if (PlayIsShareSoundPort(port)) PLAY_StopSoundShare(port);
      PLAY_ReleasePort(port);
    }
    kit::media::AudioOutput::shared().setDeviceAvailable(true);
    kit::media::AudioOutput::shared().setDrainAtOnce(false);
  }
};

TEST_F(PortInterfaceTest, FreePortsAreHandedOutFrom101Upwards) {
  long port = -1;
  ASSERT_EQ(PLAY_GetFreePort(&port), 1);
  EXPECT_EQ(port, 101);
  EXPECT_EQ(PlayPortState(101), PORT_STATE_ALLOCATED);
  // Numbers 101 to 511 make the 411 ports; those up to 100 are not handed out here.
  for (long expected = 102; expected < PLAY_PORT_COUNT; ++expected) {
    ASSERT_EQ(PLAY_GetFreePort(&port), 1);
    ASSERT_EQ(port, expected);
  }
  // 77 is a marker: a call that fails must leave the caller's variable as it was.
  long untouched = 77;
  EXPECT_EQ(PLAY_GetFreePort(&untouched), 0) << "all 411 ports are in use";
  EXPECT_EQ(untouched, 77);
  // With every other number taken, 300 is the only one free, so the next allocation must return
  // it.
  EXPECT_EQ(PLAY_ReleasePort(300), 1);
  ASSERT_EQ(PLAY_GetFreePort(&port), 1);
  EXPECT_EQ(port, 300);
  EXPECT_EQ(PLAY_GetFreePort(nullptr), 0);
}

TEST_F(PortInterfaceTest, OutOfRangePortsAreRefused) {
  // -1 lies just below the valid range and 512 is the first number past its end.
  for (long port : {-1L, 512L, 100000L}) {
    EXPECT_EQ(PLAY_OpenStream(port, nullptr, 0, kPool), 0);
    EXPECT_EQ(PLAY_ReleasePort(port), 0);
    EXPECT_EQ(PLAY_Play(port, nullptr), 0);
    EXPECT_EQ(PLAY_Pause(port, 1), 0);
    EXPECT_EQ(PLAY_PlaySound(port), 0);
  }
}

// One row of the state table: the state a port starts in, what each of the four calls returns from
// there, and the state each leaves behind.
struct StateCase {
  const char* name;
  int32_t from;
  int openResult, playResult, stopResult, closeResult;
  int32_t afterOpen, afterPlay, afterStop, afterClose;
};

// Brings a port to a state through the interface itself.
void Reach(long port, int32_t state) {
  // The steps add up: playing is reached by allocating, opening and then playing. Port 101 must be
  // free on entry, or the allocation returns another number and the check below fails.
  if (state >= PORT_STATE_ALLOCATED) {
    long p = -1;
    // Allocation hands out the lowest free port; the tests use 101.
    ASSERT_EQ(PLAY_GetFreePort(&p), 1);
    ASSERT_EQ(p, port);
  }
  if (state >= PORT_STATE_STREAM_OPENED) {
    ASSERT_EQ(PLAY_OpenStream(port, nullptr, 0, kPool), 1);
  }
  if (state >= PORT_STATE_PLAYING) {
    ASSERT_EQ(PLAY_Play(port, nullptr), 1);
  }
  // An exact match, unlike the steps above, because only the stopped state needs the stop after
  // the play.
  if (state == PORT_STATE_STOPPED) {
    ASSERT_EQ(PLAY_Stop(port), 1);
  }
  ASSERT_EQ(PlayPortState(port), state);
}

TEST_F(PortInterfaceTest, StateTableOfEachCall) {
  // Read the Opened row as: a second OpenStream is refused and leaves 2, Play succeeds and gives
  // 3, Stop is refused and leaves 2, CloseStream succeeds and gives 0. Play on a playing port
  // succeeds without changing its state.
  const StateCase cases[] = {
      // from, OpenStream, Play, Stop, CloseStream (results), then the states after each
      {"Free", 0, 1, 0, 0, 0, 2, 0, 0, 0},
      {"Allocated", 1, 1, 0, 0, 1, 2, 1, 1, 0},
      {"Opened", 2, 0, 1, 0, 1, 2, 3, 2, 0},
      {"Playing", 3, 0, 1, 1, 1, 3, 3, 4, 0},
      {"Stopped", 4, 0, 1, 0, 1, 4, 3, 4, 0},
  };
  const long port = 101;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Reach(port, c.from);
    EXPECT_EQ(PLAY_OpenStream(port, nullptr, 0, kPool), c.openResult);
    EXPECT_EQ(PlayPortState(port), c.afterOpen);
    // Each call is tried from a newly reached state. Releasing first makes 101 the lowest free
    // port again, which Reach depends on.
    PLAY_ReleasePort(port);
    Reach(port, c.from);
    EXPECT_EQ(PLAY_Play(port, nullptr), c.playResult);
    EXPECT_EQ(PlayPortState(port), c.afterPlay);
    PLAY_ReleasePort(port);
    Reach(port, c.from);
    EXPECT_EQ(PLAY_Stop(port), c.stopResult);
    EXPECT_EQ(PlayPortState(port), c.afterStop);
    PLAY_ReleasePort(port);
    Reach(port, c.from);
    EXPECT_EQ(PLAY_CloseStream(port), c.closeResult);
    EXPECT_EQ(PlayPortState(port), c.afterClose);
    // The port is already in state 0 after the close, yet the release still returns 1.
    EXPECT_EQ(PLAY_ReleasePort(port), 1);
    EXPECT_EQ(PlayPortState(port), PORT_STATE_FREE);
    EXPECT_EQ(PlayPortGraph(port), nullptr) << "a free port has no graph";
  }
}

TEST_F(PortInterfaceTest, RefusalsAreLoggedAsErrors) {
  LogCapture log;
  // A pool size of 0 is refused, and the port stays free rather than half opened.
  EXPECT_EQ(PLAY_OpenStream(101, nullptr, 0, 0), 0);
  EXPECT_TRUE(log.Has("open stream failed.port:101", kPlayLogError));
  EXPECT_EQ(PlayPortState(101), PORT_STATE_FREE);
  EXPECT_EQ(PLAY_CloseStream(101), 0);
  EXPECT_TRUE(log.Has("closed state.port:101", kPlayLogError));
  EXPECT_EQ(PLAY_Play(101, nullptr), 0);
  EXPECT_TRUE(log.Has("error port state.port:101", kPlayLogError));
  ASSERT_EQ(PLAY_OpenStream(101, nullptr, 0, kPool), 1);
  EXPECT_EQ(PLAY_OpenStream(101, nullptr, 0, kPool), 0);
  EXPECT_TRUE(log.Has("already in used.port:101", kPlayLogError));
  // Entry into a call is logged at info level with its arguments, apart from the error that a
  // refusal adds.
  EXPECT_TRUE(log.Has("Enter PLAY_OpenStream.port:101,buf:0,size:0, poolsize:2048000", kPlayLogInfo));
}

TEST_F(PortInterfaceTest, StreamModeIsSetBeforePlayOnly) {
  EXPECT_EQ(PLAY_SetStreamOpenMode(101, 1), 1) << "accepted in state 0";
  EXPECT_EQ(PLAY_SetStreamOpenMode(101, 2), 0) << "mode 2 is refused";
  // The refused mode 2 has left the earlier mode 1 in place.
  EXPECT_EQ(PlayPortGraph(101)->StreamMode(), 1);
  ASSERT_EQ(PLAY_OpenStream(101, nullptr, 0, kPool), 1);
  EXPECT_EQ(PLAY_SetStreamOpenMode(101, 0), 1);
  ASSERT_EQ(PLAY_Play(101, nullptr), 1);
  EXPECT_EQ(PLAY_SetStreamOpenMode(101, 1), 0);
  EXPECT_EQ(PlayPortGraph(101)->StreamMode(), 0);
}

TEST_F(PortInterfaceTest, InputIsTakenOnlyWhilePlaying) {
  uint8_t data[16] = {};
  EXPECT_EQ(PLAY_InputData(101, data, sizeof(data)), 0);
  ASSERT_EQ(PLAY_OpenStream(101, nullptr, 0, kPool), 1);
  EXPECT_EQ(PLAY_InputData(101, data, sizeof(data)), 0) << "state 2";
  ASSERT_EQ(PLAY_Play(101, nullptr), 1);
  // Sixteen zero bytes are enough: the result says that the block was taken, not that it held a
  // frame.
  EXPECT_EQ(PLAY_InputData(101, data, sizeof(data)), 1);
  EXPECT_EQ(PLAY_InputData(101, nullptr, 16), 0);
  EXPECT_EQ(PLAY_InputData(101, data, 0), 0);
  ASSERT_EQ(PLAY_Stop(101), 1);
  EXPECT_EQ(PLAY_InputData(101, data, sizeof(data)), 0) << "state 4";
  // A stopped port plays again without being reopened, and takes input again.
  ASSERT_EQ(PLAY_Play(101, nullptr), 1);
  EXPECT_EQ(PLAY_InputData(101, data, sizeof(data)), 1);
}

TEST_F(PortInterfaceTest, PlayWithoutWindowRunsFastWithoutSkipping) {
  ASSERT_EQ(PLAY_OpenStream(101, nullptr, 0, kPool), 1);
  ASSERT_EQ(PLAY_Play(101, nullptr), 1);
  // A null window gives speed 60 with frame skipping off; the non-null window value passed for
  // port 102 gives speed 1 with skipping on.
  EXPECT_FLOAT_EQ(PlayPortGraph(101)->PlaySpeed(), 60.0f);
  EXPECT_EQ(PlayPortGraph(101)->FastSkipMode(), 0);
  ASSERT_EQ(PLAY_OpenStream(102, nullptr, 0, kPool), 1);
  ASSERT_EQ(PLAY_Play(102, reinterpret_cast<void*>(uintptr_t{0xFFFFFFFF})), 1);
  EXPECT_FLOAT_EQ(PlayPortGraph(102)->PlaySpeed(), 1.0f);
  EXPECT_EQ(PlayPortGraph(102)->FastSkipMode(), 1);
}

TEST_F(PortInterfaceTest, TalkPortFeedsAudioHeaderAheadOfEachBlock) {
  // Port 100 lies below the numbers PLAY_GetFreePort hands out, so it is opened directly from
  // state 0.
  ASSERT_EQ(PLAY_OpenStream(100, nullptr, 0, kPool), 1);
  ASSERT_EQ(PLAY_Play(100, nullptr), 1);
  // The size is above 65535 on purpose. 70000 is 0x11170, and the prefix's last two bytes hold
  // only its low 16 bits, 0x1170, low byte first: 0x70, 0x11.
  std::vector<uint8_t> block(70000, 0xD5);
  EXPECT_EQ(PLAY_InputData(100, block.data(), static_cast<int>(block.size())), 1);
  uint8_t prefix[8];
  PlayTalkPrefix(prefix);
  const uint8_t expected[8] = {0x00, 0x00, 0x01, 0xF0, 0x1E, 0x02, 0x70, 0x11};
  EXPECT_EQ(std::vector<uint8_t>(prefix, prefix + 8), std::vector<uint8_t>(expected, expected + 8));
}

TEST_F(PortInterfaceTest, ExclusiveAndSharedSoundExcludeEachOther) {
  LogCapture log;
  for (long port : {101L, 102L}) {
    ASSERT_EQ(PLAY_OpenStream(port, nullptr, 0, kPool), 1);
    ASSERT_EQ(PLAY_Play(port, nullptr), 1);
  }
  EXPECT_EQ(PLAY_PlaySoundShare(101), 1);
  // Adding a port that is already included logs an error but still returns 1.
  EXPECT_EQ(PLAY_PlaySoundShare(101), 1);
  EXPECT_TRUE(log.Has("port is already included.port:101", kPlayLogError));
  EXPECT_EQ(PLAY_PlaySound(102), 0);
  EXPECT_TRUE(log.Has("now is sharesound mode.", kPlayLogError));
  // Exclusive stop is refused while sound is shared, so port 101 keeps playing.
  EXPECT_EQ(PLAY_StopSound(), 0);
  EXPECT_EQ(PLAY_StopSoundShare(102), 0);
  EXPECT_TRUE(log.Has("port is not included.port:102", kPlayLogError));
  // Taking out the last shared port ends shared mode, which is what lets PLAY_PlaySound succeed
  // below.
  EXPECT_EQ(PLAY_StopSoundShare(101), 1);
  EXPECT_FALSE(PlayIsShareSoundPort(101));

  EXPECT_EQ(PLAY_PlaySound(101), 1);
  EXPECT_EQ(PlaySoundPort(), 101);
  EXPECT_EQ(PLAY_PlaySoundShare(102), 0);
  EXPECT_TRUE(log.Has("now is sound mode.", kPlayLogError));
  EXPECT_EQ(PLAY_StopSoundShare(9999), 0) << "sound mode is checked before the port range";
  EXPECT_EQ(PLAY_PlaySound(102), 1) << "takes the sound over from 101";
  EXPECT_EQ(PlaySoundPort(), 102);
  // The takeover also closes the previous owner's output, so the two ports are not heard together.
  EXPECT_FALSE(PlayPortGraph(101)->AudioRender().IsOpen());
  EXPECT_EQ(PLAY_StopSound(), 1);
  // -1 means that no port owns the sound.
  EXPECT_EQ(PlaySoundPort(), -1);
}

TEST_F(PortInterfaceTest, ClosingOrReleasingPortGivesUpItsSound) {
  for (long port : {101L, 102L}) {
    ASSERT_EQ(PLAY_OpenStream(port, nullptr, 0, kPool), 1);
    ASSERT_EQ(PLAY_Play(port, nullptr), 1);
  }
  ASSERT_EQ(PLAY_PlaySound(101), 1);
  EXPECT_EQ(PLAY_CloseStream(101), 1);
  EXPECT_EQ(PlaySoundPort(), -1) << "a closed port keeps no sound";
  // The output itself must be closed too, not just the record of which port owns it.
  EXPECT_EQ(kit::media::AudioOutput::shared().openCount(), 0);
  ASSERT_EQ(PLAY_PlaySound(102), 1);
  EXPECT_EQ(PLAY_ReleasePort(102), 1);
  EXPECT_EQ(PlaySoundPort(), -1) << "a released port keeps no sound";
  EXPECT_EQ(PlayPortGraph(102), nullptr) << "no graph is made again for the old port";
  // With no owner left there is nothing to stop, so the call returns 0.
  EXPECT_EQ(PLAY_StopSound(), 0);
}

TEST_F(PortInterfaceTest, FailedSoundOpenIsReportedAndNotLaterTakenForSuccess) {
  ASSERT_EQ(PLAY_OpenStream(101, nullptr, 0, kPool), 1);
  ASSERT_EQ(PLAY_Play(101, nullptr), 1);
  kit::media::AudioOutput::shared().setDeviceAvailable(false);
  EXPECT_EQ(PLAY_PlaySound(101), 0);
  EXPECT_FALSE(PlayPortGraph(101)->AudioRender().HasOutput(0)) << "the failed output is destroyed";
  // If the failed output had been kept, this second call could find it and report success; with it
  // destroyed, the call has to open the device again.
  EXPECT_EQ(PLAY_PlaySound(101), 0) << "still no device: still a failure";
  kit::media::AudioOutput::shared().setDeviceAvailable(true);
  // Once the device is back, the same port gets its sound without being reopened or played again.
  EXPECT_EQ(PLAY_PlaySound(101), 1);
  EXPECT_TRUE(PlayPortGraph(101)->AudioRender().IsOpen());
}

}  // namespace
}  // namespace playsdk
