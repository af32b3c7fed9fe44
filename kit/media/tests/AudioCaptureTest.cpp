// The microphone's back ends: a WAV file of speech (espeak-ng, made 8 kHz mono
// 16-bit by sox) arrives in 20 ms blocks equal to the file on virtual time, and
// ALSA's own file plugin over a null device gives the same bytes, as arecord
// reads them too. No sound card is needed.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

#include "kit/foundation/Clock.h"
#include "kit/media/AudioCapture.h"

namespace kit::media {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// True only when the command ran and exited with 0. A missing program, a death by signal and a
// timeout all give false; timeout sends TERM after 60 seconds and KILL 5 seconds later. Since
// timeout starts the command, its first word must be a program, not a shell assignment.
bool RunCommand(const std::string& command) {
  const int status = std::system(("timeout -k 5 60 " + command + " >/dev/null 2>&1").c_str());
  return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

Bytes ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Makes the same speech available twice: as a WAV file for the replaying back end and as bare
// samples, which serve as ALSA's input and as the expected bytes. The directory name holds the
// process id, so test processes running side by side do not share files.
class Speech : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("vt_capture_" + std::to_string(getpid()));
    fs::create_directories(dir_);
    wav_ = dir_ / "speech.wav";
    raw_ = dir_ / "speech.raw";
    if (!RunCommand("espeak-ng -w " + (dir_ / "voice.wav").string() + " 'the classroom is open'") ||
        !RunCommand("sox " + (dir_ / "voice.wav").string() + " -r 8000 -c 1 -b 16 -e signed-integer " + wav_.string()) ||
        !RunCommand("sox " + wav_.string() + " -t raw " + raw_.string())) {
      GTEST_SKIP() << "espeak-ng or sox missing";
    }
    samples_ = ReadFile(raw_);
    // More than 3200 bytes means over 200 ms of sound, so the tests see more than ten blocks of
    // 320 bytes.
    ASSERT_GT(samples_.size(), 3200u);
  }
  void TearDown() override {
    std::error_code ec;
    // The error_code overload does not throw, so a failed removal does not fail the test.
    fs::remove_all(dir_, ec);
  }
  fs::path dir_, wav_, raw_;
  Bytes samples_;
};

// Collects blocks from the capture thread.
struct Blocks {
  std::mutex mutex;
  std::condition_variable arrived;
  Bytes bytes;
  std::vector<size_t> sizes;
  // The returned function keeps a plain pointer to this object. It copies the bytes, because the
  // block is valid only during the call.
  CaptureBlock function() {
    return [this](const uint8_t* d, size_t n) {
      std::lock_guard<std::mutex> lock(mutex);
      bytes.insert(bytes.end(), d, d + n);
      sizes.push_back(n);
      arrived.notify_all();
    };
  }
  // Waits for at least total bytes, as blocks need not end exactly there, and gives up after 30
  // seconds so that a silent back end fails the test instead of hanging it.
  bool waitFor(size_t total) {
    std::unique_lock<std::mutex> lock(mutex);
    return arrived.wait_for(lock, std::chrono::seconds(30), [&] { return bytes.size() >= total; });
  }
};

TEST_F(Speech, WavFileArrivesIn20MsBlocksOnVirtualTime) {
  VirtualClockScope time;
  auto capture = makeWavFileCapture(wav_.string());
  Blocks blocks;
  ASSERT_TRUE(capture->start({8000, 16, 1}, blocks.function()));
  // Nothing before time moves; then one 320-byte block per 20 ms.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  {
    std::lock_guard<std::mutex> lock(blocks.mutex);
    EXPECT_TRUE(blocks.bytes.empty());
  }
  time.advance(std::chrono::milliseconds(20));
  ASSERT_TRUE(blocks.waitFor(320));
  // Rounds up to count a short last block: 3300 bytes give (3300 + 319) / 320 = 11, ten full
  // blocks and one of 20 bytes. The loop starts at 1 because the first block has already been
  // delivered.
  const size_t blockCount = (samples_.size() + 319) / 320;
  for (size_t i = 1; i < blockCount; ++i) time.advance(std::chrono::milliseconds(20));
  ASSERT_TRUE(blocks.waitFor(samples_.size()));
  capture->stop();
  EXPECT_TRUE(blocks.bytes == samples_) << "blocks joined equal the file's samples";
  // The last block is left out, since it may be shorter than 320 bytes.
  for (size_t i = 0; i + 1 < blocks.sizes.size(); ++i) EXPECT_EQ(blocks.sizes[i], 320u);
  EXPECT_FALSE(makeWavFileCapture(wav_.string())->start({16000, 16, 1}, blocks.function()))
      << "a file of another rate is refused";
}

TEST_F(Speech, AlsaFilePluginGivesTheSameBytesAsArecord) {
  // The null slave stands in for a sound card, while infile supplies the bytes that a capture
  // reads.
  const std::string config = "pcm.speech { type file slave.pcm { type null } file \"/dev/null\" infile \"" +
                             raw_.string() + "\" format \"raw\" }\n";
  auto capture = makeAlsaCapture("speech", config);
  Blocks blocks;
  ASSERT_TRUE(capture->start({8000, 16, 1}, blocks.function())) << "ALSA could not open its file plugin";
  ASSERT_TRUE(blocks.waitFor(samples_.size()));
  capture->stop();
  // Delivery may run on until stop(), so extra bytes are allowed and only the file's length is
  // compared.
  ASSERT_GE(blocks.bytes.size(), samples_.size());
  EXPECT_TRUE(std::equal(samples_.begin(), samples_.end(), blocks.bytes.begin()));
  // arecord, through the same configuration, reads the bytes unchanged.
  const fs::path conf = dir_ / "asound.conf";
  // The temporary stream closes at the end of this statement, so the text is on disk before
  // arecord reads it.
  std::ofstream(conf) << config;
  const fs::path out = dir_ / "arecord.raw";
  // env sets the variable because timeout cannot take an assignment as its command. The -s option
  // counts samples, not bytes, hence half the byte count for 16-bit mono.
  ASSERT_TRUE(RunCommand("env ALSA_CONFIG_PATH=" + conf.string() + " arecord -q -D speech -f S16_LE -r 8000 -c 1 -t raw -s " +
                  std::to_string(samples_.size() / 2) + " " + out.string()));
  EXPECT_TRUE(ReadFile(out) == samples_);
}

TEST(Microphone, FactoryChoosesTheBackEnd) {
  int made = 0;
  setMicrophoneFactory([&] {
    ++made;
    return makeWavFileCapture("/nonexistent.wav");
  });
  auto mic = makeMicrophone();
  ASSERT_NE(mic, nullptr);
  EXPECT_EQ(made, 1);
  EXPECT_FALSE(mic->start({8000, 16, 1}, nullptr));
  // The factory is process-wide and refers to the local counter, so it has to be removed before
  // the test returns.
  setMicrophoneFactory(nullptr);
}

}  // namespace
}  // namespace kit::media
