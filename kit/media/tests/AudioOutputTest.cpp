/*
 * Exercises the one shared output through its public calls, both with the drain thread running at
 * the sample rate and with draining at once. Tests on the timed path check bounds rather than
 * exact sizes, because the thread may take bytes between two calls. Tests that drain at once get
 * exact results, since write() has delivered everything before it returns. The WAV files are read
 * back byte by byte and, for several formats, through ffprobe. The output outlives each test, so
 * the fixture puts its settings back before and after.
 */
#include "kit/media/AudioOutput.h"

#include <gtest/gtest.h>

#include "kit/foundation/tests/ScratchDir.h"
#include <cstdio>
#include <cstdlib>
#include <string>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace kit::media {
namespace {

// Users left open by a test that stopped early are closed here too, which joins the drain thread
// and empties the queue. The listener is removed because it may refer to locals of the finished
// test body.
class AudioOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    out().setDeviceAvailable(true);
    out().setDrainAtOnce(false);
    out().clear();
  }
  void TearDown() override {
    while (out().openCount() > 0) out().close();
    out().setPlayedListener(nullptr);
    out().setDrainAtOnce(false);
    out().setDeviceAvailable(true);
  }
  static AudioOutput& out() { return AudioOutput::shared(); }
};

TEST_F(AudioOutputTest, QueueKeepsTwoMebibytesAndDropsWhatDoesNotFit) {
  ASSERT_TRUE(out().open());
  // Written back to back: the drain thread plays 16,000 bytes a second at most.
  std::vector<uint8_t> block(512 * 1024, 1);
  // Four blocks of 512 KiB add up to exactly 2 MiB, so the last one still fits even if nothing has
  // been played yet.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(out().write(block.data(), block.size(), 8000, 16), 0);
  EXPECT_LE(out().queuedBytes(), AudioOutput::kQueueCapacity);
  // Room for a fifth block would take 524,288 / 16,000, about 33 seconds of playing.
  EXPECT_EQ(out().write(block.data(), block.size(), 8000, 16), 0);  // dropped, still 0
  EXPECT_LE(out().queuedBytes(), AudioOutput::kQueueCapacity);
  // The lower bound allows for one block and one second of sound: 2,097,152 - 524,288 - 16,000 =
  // 1,556,864 bytes.
  EXPECT_GT(out().queuedBytes(), AudioOutput::kQueueCapacity - block.size() - 16000);
}

TEST_F(AudioOutputTest, FormatChangeEmptiesQueue) {
  ASSERT_TRUE(out().open());
  std::vector<uint8_t> block(64 * 1024, 1);
  out().write(block.data(), block.size(), 8000, 16);
  // The block lasts about 4 seconds at 16,000 bytes a second, so more than half is still queued
  // unless the test stalls for 2 seconds.
  EXPECT_GT(out().queuedBytes(), 32u * 1024);
  std::vector<uint8_t> small(100, 2);
  out().write(small.data(), small.size(), 16000, 16);
  // At most 100 rather than exactly 100, as the thread may already have played some of the small
  // block.
  EXPECT_LE(out().queuedBytes(), 100u);
}

TEST_F(AudioOutputTest, DrainsAtOnceToListenerAndWav) {
  out().setDrainAtOnce(true);
  std::vector<uint8_t> heard;
  // With draining at once the listener runs inside write() on this thread, so heard needs no lock.
  out().setPlayedListener([&](const uint8_t* d, size_t n, int rate, int bits) {
    EXPECT_EQ(rate, 8000);
    EXPECT_EQ(bits, 16);
    heard.insert(heard.end(), d, d + n);
  });
  const kit::testing::ScratchDir scratch;
  const auto path = scratch / "played.wav";
  ASSERT_FALSE(path.empty());
  ASSERT_TRUE(out().startWav(path.string()));
  ASSERT_TRUE(out().open());
  std::vector<uint8_t> pcm(320);
  for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<uint8_t>(i);
  out().write(pcm.data(), pcm.size(), 8000, 16);
  out().write(pcm.data(), pcm.size(), 8000, 16);
  // Must come before the file is read: this call puts the real sizes into the header and closes
  // the file.
  out().stopWav();
  EXPECT_EQ(out().queuedBytes(), 0u);
  ASSERT_EQ(heard.size(), 640u);

  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> wav((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(wav.size(), 44u + 640u);
  // Header fields are little-endian at fixed offsets. Two writes of 320 bytes give a data size of
  // 640 at 40 and a RIFF size of 676 at 4; the byte rate at 28 is 8000 * 1 * 16 / 8 = 16,000.
  auto le32 = [&](size_t at) { return wav[at] | wav[at + 1] << 8 | wav[at + 2] << 16 | wav[at + 3] << 24; };
  EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
  EXPECT_EQ(le32(4), 36 + 640);
  EXPECT_EQ(std::string(wav.begin() + 8, wav.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(le32(24), 8000);        // sample rate
  EXPECT_EQ(le32(28), 16000);       // byte rate
  EXPECT_EQ(wav[34], 16);           // bits
  EXPECT_EQ(le32(40), 640);         // data size
  EXPECT_TRUE(std::equal(pcm.begin(), pcm.end(), wav.begin() + 44));
  std::filesystem::remove(path);
}

// The WAV file states the format the sound was played in, channel count
// included, as ffprobe reads it, and holds the samples as they were written.
TEST_F(AudioOutputTest, WavFileStatesRateSampleSizeAndChannels) {
  struct Format {
    int rate, bits, channels;
  };
  // The formats vary rate, sample size and channel count. Each round starts a new file, which
  // takes its format afresh from the first sound played into it.
  for (const Format f : {Format{8000, 16, 1}, Format{44100, 16, 2}, Format{22050, 8, 1}, Format{48000, 16, 6}}) {
    SCOPED_TRACE(std::to_string(f.rate) + " Hz " + std::to_string(f.bits) + " bits " + std::to_string(f.channels) + " ch");
    out().setDrainAtOnce(true);
    // mkdtemp replaces the X characters in place, so the name has to be a writable array.
    char name[] = "/tmp/kit_media_wav_XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    const std::filesystem::path dir = name;
    const auto path = dir / "played.wav";
    ASSERT_TRUE(out().startWav(path.string()));
    ASSERT_TRUE(out().open());
    // For 44100 Hz, 16 bits, stereo: 4410 frames * 2 channels * 16 / 8 = 17,640 bytes.
    std::vector<uint8_t> pcm(static_cast<size_t>(f.rate / 10 * f.channels * f.bits / 8));  // 100 ms
    for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<uint8_t>(i * 13);
    ASSERT_EQ(out().write(pcm.data(), pcm.size(), f.rate, f.bits, f.channels), 0);
    out().stopWav();
    out().close();
    const std::string probe = dir / "probe.txt";
    ASSERT_EQ(std::system(("ffprobe -v error -show_entries stream=sample_rate,channels,bits_per_sample -of "
                           "default=noprint_wrappers=1 " + path.string() + " > " + probe).c_str()), 0);
    std::ifstream text(probe);
    const std::string said((std::istreambuf_iterator<char>(text)), std::istreambuf_iterator<char>());
    EXPECT_NE(said.find("sample_rate=" + std::to_string(f.rate)), std::string::npos) << said;
    EXPECT_NE(said.find("channels=" + std::to_string(f.channels)), std::string::npos) << said;
    EXPECT_NE(said.find("bits_per_sample=" + std::to_string(f.bits)), std::string::npos) << said;
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> wav((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(wav.size(), 44 + pcm.size());
    EXPECT_TRUE(std::equal(pcm.begin(), pcm.end(), wav.begin() + 44));
    std::filesystem::remove_all(dir);
  }
}

TEST_F(AudioOutputTest, OpenFailsWithoutDevice) {
  out().setDeviceAvailable(false);
  EXPECT_FALSE(out().open());
  // open() checks for the device before counting the user, so a refused open needs no close().
  EXPECT_EQ(out().openCount(), 0);
}

TEST_F(AudioOutputTest, LastCloseEmptiesQueue) {
  ASSERT_TRUE(out().open());
  ASSERT_TRUE(out().open());
  std::vector<uint8_t> block(64 * 1024, 1);
  out().write(block.data(), block.size(), 8000, 16);
  out().close();
  // One user remains, so the sound goes on; only the second close() brings the count to 0 and
  // clears the queue.
  EXPECT_GT(out().queuedBytes(), 0u);
  out().close();
  EXPECT_EQ(out().queuedBytes(), 0u);
}

}  // namespace
}  // namespace kit::media
