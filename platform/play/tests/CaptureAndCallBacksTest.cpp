// The microphone front of the play library (its back end swapped, opened twice,
// closed without opening, reopened), PLAY_OpenAudioRecord over the kit's WAV
// microphone on virtual time, and the callback manager's routing to an overlay.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "kit/foundation/Clock.h"
#include "kit/media/AudioCapture.h"
#include "platform/play/AudioRender/AudioRecorder.h"
#include "kit/media/VideoView.h"
#include "platform/play/CallBackManager.h"
#include "platform/play/PlayLog.h"
#include "platform/play/playgraph.h"
#include "platform/play/stream/StreamParser.h"
#include "platform/play/stream/testing/VsavWriter.h"
#include "platform/play/tests/PlayTestSupport.h"
#include "platform/play/vurodi.h"

namespace playsdk {
namespace {

using playtest::Bytes;

// A back end the test drives: Push() delivers a block as a capture thread would.
struct FakeBackEnd : ISFAudioRecorder {
  // Push calls this without a null check, so it needs an Open that handed over a function. The
  // null-callback step of the test below therefore relies on the front passing a function of its
  // own here.
  AudioBlockFunction block = nullptr;
  void* user = nullptr;
  int opens = 0;
  int closes = 0;
  int Open(AudioBlockFunction f, int, int, int, int, void* u) override {
    block = f;
    user = u;
    ++opens;
    return 1;
  }
  int Close() override {
    ++closes;
    return 1;
  }
  int SetValue(int) override { return 0; }
  void Push(uint8_t value) {
    // The block lives on the stack and is delivered on the caller's thread: a receiver has to copy
    // it, and a test can check the result as soon as Push returns.
    const uint8_t data[4] = {value, value, value, value};
    block(data, 4, user);
  }
};

// Both opens pass the same Heard as user pointer, so only the vector that grows tells which of the
// two callbacks was called.
struct Heard {
  std::vector<uint8_t> first, second;
  static void First(const uint8_t* d, uint32_t n, void* user) {
    auto* h = static_cast<Heard*>(user);
    h->first.insert(h->first.end(), d, d + n);
  }
  static void Second(const uint8_t* d, uint32_t n, void* user) {
    auto* h = static_cast<Heard*>(user);
    h->second.insert(h->second.end(), d, d + n);
  }
};

TEST(AudioRecorderTest, OpenTwiceCloseAndReopen) {
  CAudioRecorder front;
  // The front owns the back ends; these pointers only drive them. An entry must not be used once
  // Close has made the front drop its back end, so made[0] is left alone after that.
  std::vector<FakeBackEnd*> made;
  front.SetBackEndFactory([&] {
    auto backEnd = std::make_unique<FakeBackEnd>();
    made.push_back(backEnd.get());
    return backEnd;
  });
  EXPECT_EQ(front.Close(), 1) << "close without open";
  Heard heard;
  ASSERT_EQ(front.Open(&Heard::First, 1, 16, 8000, 1024, &heard), 1);
  ASSERT_EQ(front.Open(&Heard::Second, 1, 16, 8000, 1024, &heard), 1);
  ASSERT_EQ(made.size(), 1u) << "a second open reuses the back end";
  // One object opened twice: the second Open goes through to the existing back end and replaces
  // the callback there or in the front.
  EXPECT_EQ(made[0]->opens, 2);
  made[0]->Push(7);
  EXPECT_TRUE(heard.first.empty()) << "only the second callback receives blocks";
  EXPECT_EQ(heard.second, Bytes(4, 7));
  EXPECT_EQ(front.Close(), 1);
  EXPECT_FALSE(front.HasBackEnd());
  ASSERT_EQ(front.Open(&Heard::First, 1, 16, 8000, 1024, &heard), 1);
  ASSERT_EQ(made.size(), 2u) << "close then open makes a new back end";
  made[1]->Push(9);
  EXPECT_EQ(heard.first, Bytes(4, 9));
  // A null callback: blocks are captured and dropped.
  ASSERT_EQ(front.Open(nullptr, 1, 16, 8000, 1024, &heard), 1);
  made[1]->Push(1);
  EXPECT_EQ(heard.first, Bytes(4, 9));
  front.SetBackEndFactory([] { return nullptr; });
  // The close has to come first: while a back end exists, Open would reuse it and never ask the
  // new factory, which returns null.
  front.Close();
  EXPECT_EQ(front.Open(&Heard::First, 1, 16, 8000, 1024, &heard), 0) << "no back end can be made";
}

// Gathers blocks that may arrive on another thread. The mutex guards bytes, and each block wakes
// the waiting test.
struct Collected {
  std::mutex mutex;
  std::condition_variable arrived;
  Bytes bytes;
  static void Take(const uint8_t* d, uint32_t n, void* user) {
    auto* c = static_cast<Collected*>(user);
    std::lock_guard<std::mutex> lock(c->mutex);
    c->bytes.insert(c->bytes.end(), d, d + n);
    c->arrived.notify_all();
  }
  bool WaitFor(size_t n) {
    std::unique_lock<std::mutex> lock(mutex);
    // The condition is tested before the first wait, so bytes that arrived earlier count. The
    // limit is 30 seconds of real time, not of the virtual clock, and false means that too few
    // bytes came.
    return arrived.wait_for(lock, std::chrono::seconds(30), [&] { return bytes.size() >= n; });
  }
};

TEST(AudioRecorderTest, PlayOpenAudioRecordDeliversTheKitMicrophone) {
  playtest::TempDir dir;
  const std::string wav = dir.file("tone.wav");
  if (!playtest::Run("sox -n -r 8000 -c 1 -b 16 -e signed-integer " + wav + " synth 0.3 sine 440")) {
    GTEST_SKIP() << "sox missing";
  }
  // The same samples without the WAV header, so that they can be compared byte for byte with what
  // the callback receives.
  ASSERT_TRUE(playtest::Run("sox " + wav + " -t raw " + dir.file("tone.raw")));
  const Bytes samples = playtest::ReadFile(dir.file("tone.raw"));
  kit::VirtualClockScope time;
  kit::media::setMicrophoneFactory([&] { return kit::media::makeWavFileCapture(wav); });
  Collected collected;
  ASSERT_EQ(PLAY_OpenAudioRecord(&Collected::Take, 16, 8000, 1024, 0, &collected), 1);
  // 20 ms at 8000 samples per second of 16-bit mono are 160 samples, or 320 bytes. The 0.3 second
  // tone has 4800 bytes, which makes 15 steps; the one added covers a remainder shorter than a
  // step.
  for (size_t i = 0; i < samples.size() / 320 + 1; ++i) time.advance(std::chrono::milliseconds(20));
  // Advancing the clock does not prove that the callback has run, so the test waits for the bytes
  // before it closes the recorder.
  ASSERT_TRUE(collected.WaitFor(samples.size()));
  EXPECT_EQ(PLAY_CloseAudioRecord(), 1);
  // Read without the mutex, which relies on no block arriving after the close.
  EXPECT_TRUE(collected.bytes == samples);
  EXPECT_EQ(PLAY_CloseAudioRecord(), 1);
  // The factory is a global setting and its lambda refers to the local wav path, so it must be
  // gone before this test returns.
  kit::media::setMicrophoneFactory(nullptr);
}

// ---------------------------------------------------------------- callback manager

struct Overlay : IIvsOverlay {
  struct Input {
    int kind, length, frameNumber;
  };
  std::vector<Input> inputs;
  int draws = 0;
  // Only the kind, length and frame number are kept; the payload pointer is not, so nothing here
  // depends on how long the payload lives.
  void Input(const uint8_t*, int kind, int length, int frameNumber, int) override {
    inputs.push_back({kind, length, frameNumber});
  }
  void Draw(void*) override { ++draws; }
};

TEST(CallBackManagerTest, AnalysisDataGoesToTheOverlayByItsSubtype) {
  CCallBackManager manager(42);
  // -1 stands for no picture yet.
  EXPECT_EQ(manager.CurrentFrameNumber(), -1);
  EXPECT_EQ(manager.OnFrame(nullptr), 0);
  PlayFrameInfo frame{};
  EXPECT_EQ(manager.OnFrame(&frame), 1);
  const uint8_t payload[10] = {};
  frame.pBody = payload;
  frame.nBodyLength = sizeof(payload);
  frame.nSubType = 12;
  EXPECT_EQ(manager.OnAnalysisData(&frame), 1) << "no drawer: nothing, 1";
  // OnDraw answers 0 here and also with an overlay set, so the draw counter below is what proves
  // that the call was passed on.
  EXPECT_EQ(manager.OnDraw(nullptr, nullptr, 0), 0);

  Overlay overlay;
  ASSERT_EQ(manager.SetOverlay(&overlay), 1);
  ASSERT_EQ(manager.SetCurrentFrameNumber(77), 1);
  struct Row {
    uint8_t subType;
    int kind;  // -1: nothing
  };
  // The answer is 1 for every row, whether or not something was forwarded, so only the overlay's
  // record tells them apart. Subtype 12, for example, has to arrive as kind 9 with the 10 payload
  // bytes and frame number 77.
  for (const Row r : {Row{12, 9}, Row{15, 5}, Row{14, 4}, Row{3, -1}, Row{7, -1}}) {
    overlay.inputs.clear();
    frame.nSubType = r.subType;
    EXPECT_EQ(manager.OnAnalysisData(&frame), 1);
    if (r.kind < 0) {
      EXPECT_TRUE(overlay.inputs.empty()) << int(r.subType) << " (an object list of zero bytes converts to nothing)";
    } else {
      ASSERT_EQ(overlay.inputs.size(), 1u) << int(r.subType);
      EXPECT_EQ(overlay.inputs[0].kind, r.kind);
      EXPECT_EQ(overlay.inputs[0].length, 10);
      EXPECT_EQ(overlay.inputs[0].frameNumber, 77);
    }
  }
  EXPECT_EQ(manager.OnDraw(nullptr, nullptr, 0), 0);
  EXPECT_EQ(overlay.draws, 1);
}


// ---------------------------------------------------------------- IVS overlay drawer

// A drawing plug-in that writes down what reaches it (this platform has none).
struct RecordingPlugIn : IIvsOverlayPlugIn {
  // The port may call the plug-in from its own threads while the test reads the records, so every
  // override takes this lock.
  std::mutex mutex;
  void* window = nullptr;
  std::vector<std::pair<int, int>> inputs;  // kind, frame number
  // Runs parallel to inputs: entry i is the length of the input at inputs[i].
  std::vector<int> lengths;
  int draws = 0;
  int stops = 0;
  void SetWindow(void* w) override {
    std::lock_guard<std::mutex> lock(mutex);
    window = w;
  }
  void Input(const uint8_t*, int kind, int length, int frameNumber) override {
    std::lock_guard<std::mutex> lock(mutex);
    inputs.emplace_back(kind, frameNumber);
    lengths.push_back(length);
  }
  void Draw(void*) override {
    std::lock_guard<std::mutex> lock(mutex);
    ++draws;
  }
  void Stop() override {
    std::lock_guard<std::mutex> lock(mutex);
    ++stops;
  }
};

// An object list of one object with two points (kind 1 gives one 232-byte entry).
Bytes OneObjectList() {
  Bytes list = {1, 0, 1, 0x42};                       // version 1, one object, common byte
  list.insert(list.end(), {7, 0, 0, 0, 1, 2, 0xA, 0, 0, 0, 0, 0xB});  // id 7, class 1, 2 points, no words
  // Eight bytes a point, so the list is 4 + 12 + 16 = 32 bytes long. The plug-in receives it
  // converted to one IvsObjectInfo, which is why the test expects that size and not 32.
  list.insert(list.end(), 16, 0x11);                  // two points
  return list;
}

// The drawer is built with the port, learns the window when the port plays and
// is stopped with it; the analysis data of the stream reaches it through the
// callback manager, tagged with the number of the picture before it, and it is
// asked to draw over every picture shown.
TEST(IvsOverlayTest, DrawerFollowsThePortAndGetsTheStreamsAnalysisData) {
  if (!playtest::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg program missing";
  playtest::TempDir dir;
  const auto h264 = playtest::MakeH264(dir, 176, 144, 10, 25, "bframes=0:keyint=5");
  ASSERT_TRUE(h264.has_value());
  const auto units = playtest::SplitAccessUnits(*h264, false);
  Daver::StreamParser::VsavWriter writer(Daver::StreamParser::VsavVideoFormat{176, 144, 2, 25, 1});
  Bytes stream;
  const Bytes marks = {'m', 'a', 'r', 'k', 's'};
  // Two data records follow every picture, so the plug-in's inputs come in pairs: the marks at
  // even positions and the object list at odd ones.
  for (const auto& unit : units) {
    writer.AppendVideo(unit.key ? 0xFD : 0xFC, unit.bytes, stream);
    writer.AppendData(9, marks, stream);            // analysis kind 9
    writer.AppendData(5, OneObjectList(), stream);  // an object list
  }
  playtest::VirtualTime time;
  kit::media::VideoView view(176, 144);
  long port = -1;
  ASSERT_EQ(PLAY_GetFreePort(&port), 1);
  ASSERT_EQ(PLAY_OpenStream(port, nullptr, 0, 2048000), 1);
  CPlayGraph* graph = PlayPortGraph(port);
  ASSERT_NE(graph, nullptr);
  // The overlay belongs to the port's graph, so this reference must not be used after the port is
  // released.
  CIvsOverlay& overlay = graph->Overlay();
  EXPECT_EQ(overlay.Port(), port);
  EXPECT_FALSE(overlay.Running());
  RecordingPlugIn plugIn;
  // Attached before play starts, so that the plug-in is there to be given the window.
  overlay.Attach(&plugIn);
  ASSERT_EQ(PLAY_Play(port, &view), 1);
  EXPECT_EQ(overlay.Window(), &view);
  EXPECT_TRUE(overlay.Running());
  ASSERT_EQ(PLAY_InputData(port, stream.data(), static_cast<int>(stream.size())), 1);
  // A start code for the last frame's end.
  writer.AppendVideo(0xFD, units[0].bytes, stream);
  // One second of virtual time in steps of 4 ms, with two threads waiting on the clock. Ten
  // pictures at 25 per second need only 0.4 seconds of it.
  ASSERT_TRUE(time.Run(1000000, 2, 4000));
  {
    // Held for this block only: PLAY_Stop below leads to the plug-in's Stop, which takes the same
    // mutex, and would hang if the test still held it.
    std::lock_guard<std::mutex> lock(plugIn.mutex);
    EXPECT_EQ(plugIn.window, &view);
    // The last picture may still be held back, as its end shows only when another one starts. With
    // ten pictures at least 2 x 9 = 18 inputs must have come.
    ASSERT_GE(plugIn.inputs.size(), 2 * (units.size() - 1));
    for (size_t i = 0; i + 1 < plugIn.inputs.size(); i += 2) {
      // Both inputs of a pair carry the same picture number: positions 6 and 7 belong to picture
      // 3.
      const int picture = static_cast<int>(i / 2);  // the writer numbers pictures from 0
      EXPECT_EQ(plugIn.inputs[i], std::make_pair(9, picture)) << i;
      EXPECT_EQ(plugIn.lengths[i], static_cast<int>(marks.size()));
      EXPECT_EQ(plugIn.inputs[i + 1], std::make_pair(kIvsKindObjects, picture)) << i;
      EXPECT_EQ(plugIn.lengths[i + 1], static_cast<int>(sizeof(Daver::StreamParser::IvsObjectInfo)));
    }
    EXPECT_GE(plugIn.draws, static_cast<int>(units.size()) - 1) << "drawn over every picture shown";
  }
  ASSERT_EQ(PLAY_Stop(port), 1);
  EXPECT_FALSE(overlay.Running());
  EXPECT_EQ(overlay.Window(), nullptr);
  // Exactly one stop, although the port still has to be closed and released.
  EXPECT_EQ(plugIn.stops, 1);
  // The plug-in is a local of this test, so the graph gives up its pointer while both still exist.
  overlay.Attach(nullptr);
  PLAY_CloseStream(port);
  PLAY_ReleasePort(port);
}

// ---------------------------------------------------------------- video-algorithm chain

// Stages that change every sample, so the order they ran in shows.
struct AddStage : IVideoAlgorithm {
  // A sample s becomes 2s + amount, and the doubling makes the order matter: from 1, the amounts 1
  // and then 3 give 9, while 3 and then 1 would give 11.
  int amount;
  // Makes Process return 0 before it writes anything, so the output picture holds nothing usable
  // from this stage.
  bool fails = false;
  int opens = 0;
  // -1 until SetParams is called, which no mode used here equals.
  int lastMode = -1;
  explicit AddStage(int a) : amount(a) {}
  int Open(int, int) override {
    ++opens;
    return 1;
  }
  void Close() override {}
  void SetParams(int, int, int, int mode) override { lastMode = mode; }
  int Process(const DecodeOutParam& in, DecodeOutParam& out) override {
    if (fails) return 0;
    for (int plane = 0; plane < 3; ++plane) {
      const int w = in.nWidth[plane], h = in.nHeight[plane];
      const uint8_t* src = plane == 0 ? in.pY : plane == 1 ? in.pU : in.pV;
      uint8_t* dst = plane == 0 ? out.pY : plane == 1 ? out.pU : out.pV;
      for (int r = 0; r < h; ++r) {
        // Input and output rows are stepped by their own strides, since the chain's buffers may be
        // wider than the picture. The cast keeps the low 8 bits of a result above 255.
        for (int c = 0; c < w; ++c) dst[r * out.nStride[plane] + c] = static_cast<uint8_t>(src[r * in.nStride[plane] + c] * 2 + amount);
      }
    }
    return 1;
  }
};

TEST(VideoAlgorithmTest, OpenStagesRunInOrderAndAFailingStageKeepsThePicture) {
  CVideoAlgorithmProc chain;
  // A 16 x 8 picture in 4:2:0 takes 128 bytes of luma and two chroma planes of 8 x 4 = 32 bytes,
  // 192 in all; U starts at 128 and V at 160.
  std::vector<uint8_t> yuv(16 * 8 * 3 / 2, 1);
  DecodeOutParam picture{yuv.data(), yuv.data() + 128, yuv.data() + 160, {16, 8, 8}, {16, 8, 8}, {8, 4, 4}, 1, 3};
  DecodeOutParam shown{};
  ASSERT_EQ(chain.Run(&picture, &shown), 1);
  // Compares pointers, not samples: with nothing to do the chain hands on the caller's planes
  // without a copy.
  EXPECT_EQ(shown.pY, picture.pY) << "no stage open: the picture passes unchanged";
  EXPECT_EQ(chain.Open(VideoAlgorithm::Dehaze), 0) << "no implementation on this platform";
  EXPECT_EQ(chain.Run(nullptr, &shown), 0);

  AddStage edge(1), stabilise(0), split(3);
  stabilise.fails = true;
  chain.Provide(VideoAlgorithm::EdgeEnhance, &edge);
  chain.Provide(VideoAlgorithm::Stabilise, &stabilise);
  chain.Provide(VideoAlgorithm::Split, &split);
  chain.Resize(16, 8, 16);
  // Opened last stage first, so that a chain running its stages in the order they were opened
  // would give a different result.
  ASSERT_EQ(chain.Open(VideoAlgorithm::Split), 1);
  ASSERT_EQ(chain.Open(VideoAlgorithm::Stabilise), 1);
  ASSERT_EQ(chain.Open(VideoAlgorithm::EdgeEnhance), 1);
  std::vector<std::string> log;
  // The sink refers to the local log, so it is taken out again right after the run.
  SetPlayLogSink([&](const PlayLogRecord& r) { log.push_back(r.text); });
  ASSERT_EQ(chain.Run(&picture, &shown), 1);
  SetPlayLogSink(nullptr);
  // Edge first (1 * 2 + 1 = 3), stabilisation failed, split last (3 * 2 + 3 = 9).
  EXPECT_NE(shown.pY, picture.pY);
  EXPECT_EQ(shown.pY[0], 9);
  EXPECT_EQ(shown.pU[0], 9);
  // The last sample of the 4 x 4 V plane, found through the output's stride: it shows that the
  // chroma planes were processed to their last row and column.
  EXPECT_EQ(shown.pV[3 * shown.nStride[2] + 3], 9);
  // Exactly one line: the failing stage is reported, and the two that succeed log nothing.
  EXPECT_EQ(log, std::vector<std::string>{"Process VideoAlgorithm failed. type:3"});
  // A new size reopens the open stages at that size.
  chain.Resize(32, 16, 64);
  // One open came from Open and the second from this Resize; the Resize before the stages were
  // opened added none.
  EXPECT_EQ(edge.opens, 2);
  chain.Close(VideoAlgorithm::EdgeEnhance);
  EXPECT_FALSE(chain.IsOpen(VideoAlgorithm::EdgeEnhance));
}

// Extension 0x93 opens the dehaze stage with mode 0 or 1 and closes it with
// mode 2; the stage gets the extension's fourth, second and third byte and the
// mode. The chain takes the size of key pictures.
TEST(VideoAlgorithmTest, PlayGraphConfiguresDehazeFromExtension93AndSizeFromKeyPictures) {
  if (!playtest::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg program missing";
  playtest::TempDir dir;
  // A key picture every frame, so each of the three can carry a size to the chain.
  const auto h264 = playtest::MakeH264(dir, 176, 144, 3, 25, "bframes=0:keyint=1");
  ASSERT_TRUE(h264.has_value());
  const auto units = playtest::SplitAccessUnits(*h264, false);
  ASSERT_EQ(units.size(), 3u);
  playtest::VirtualTime time;
  CPlayGraph graph(300);
  AddStage dehaze(0);
  graph.Algorithms().Provide(VideoAlgorithm::Dehaze, &dehaze);
  ASSERT_EQ(graph.Play(reinterpret_cast<void*>(uintptr_t{0xFFFFFFFF})), 1);
  struct Row {
    int mode;
    bool open;
  };
  // The modes are ordered so that each row changes the state: 0 opens the closed stage, 2 closes
  // it and 1 opens it again.
  const Row rows[] = {{0, true}, {2, false}, {1, true}};
  for (size_t i = 0; i < units.size(); ++i) {
    PlayFrameInfo frame{};
    frame.nType = kFrameTypeVideo;
    frame.nSubType = 0;
    frame.nEncodeType = 2;
    frame.nSequence = static_cast<uint32_t>(i + 1);
    frame.nFrameRate = 25;
    frame.nWidth = 176;
    frame.nHeight = 144;
    frame.nScanMode = 2;
    // The pictures come without a container around them, so frame and body are the same bytes with
    // the same length.
    frame.pBody = frame.pFrame = units[i].bytes.data();
    frame.nBodyLength = frame.nFrameLength = static_cast<uint32_t>(units[i].bytes.size());
    frame.nExt93Flag = 1;
    // The first byte is the mode. The other three differ from each other and reach SetParams as
    // 40, 20, 30, of which AddStage keeps none.
    const uint8_t ext[4] = {static_cast<uint8_t>(rows[i].mode), 20, 30, 40};
    std::memcpy(frame.nExt93Value, ext, 4);
    EXPECT_EQ(graph.OnFrame(&frame), 0);
    EXPECT_EQ(graph.Algorithms().IsOpen(VideoAlgorithm::Dehaze), rows[i].open) << "mode " << rows[i].mode;
    // Holds for the closing row too: mode 2 is passed to SetParams although the stage ends up
    // closed.
    EXPECT_EQ(dehaze.lastMode, rows[i].mode);
  }
  EXPECT_EQ(graph.Algorithms().Width(), 176);
  EXPECT_EQ(graph.Algorithms().Height(), 144);
  graph.Stop();
}

}  // namespace
}  // namespace playsdk
