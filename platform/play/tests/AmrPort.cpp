/*
 * Makes AMR-NB test sound, decodes it for reference, works out from the format's rules alone where
 * frames can begin, and drives a play port that is fed records. The encoder and decoder helpers
 * each open a codec, carry its state over the frames of one call and close it before returning.
 * The three payload checks share one scan, which follows frame sizes from a given offset and
 * rejects impossible headers or padding. A player opens its port on construction, takes records
 * while virtual time runs, and gives up the sound heard when closed.
 */
#include "platform/play/tests/AmrPort.h"

#include <gtest/gtest.h>
#include <opencore-amrnb/interf_dec.h>
#include <opencore-amrnb/interf_enc.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

#include "platform/play/AudioDecode/AudioDecode.h"
#include "platform/play/vurodi.h"

namespace playtest {

namespace {

// 20 ms at 8 kHz; as 16-bit samples, 320 bytes of sound a frame.
constexpr int kSamplesPerFrame = 160;
constexpr int kPoolBytes = 2048000;
// Virtual time a player lets pass beyond a record's own play time.
constexpr uint64_t kPlayMarginUs = 200000;
constexpr uint64_t kClockStepUs = 4000;

}  // namespace

// One encoder makes lead and frames, so the first kept frame continues the lead's signal and codec
// state. If the encoder can't be opened the result is empty, and a frame of unexpected size ends
// it early, so fewer than `count` may come back.
AmrRecords EncodeAmr(int count, AmrSignal signal) {
  AmrRecords out;
  void* encoder = Encoder_Interface_init(0);
  if (!encoder) return out;
  std::mt19937 noise(20261216);
  std::uniform_int_distribution<int> hiss(-1500, 1500);
  double phase = 0;
  for (int f = 0; f < kAmrLeadFrames + count; ++f) {
    short samples[kSamplesPerFrame];
    for (int i = 0; i < kSamplesPerFrame; ++i) {
      const int n = f * kSamplesPerFrame + i;
      if (signal == AmrSignal::Tone) {
        samples[i] = static_cast<short>(8000 * std::sin(n * 0.25));
      } else {
        // Summing steps of 0.1 to 0.4 radians keeps the wave continuous while its pitch sweeps.
        phase += 0.1 + 0.15 * (1 + std::sin(n * 0.0007));
        const double loudness = 4000 + 3000 * std::sin(n * 0.0013);
        samples[i] = static_cast<short>(loudness * std::sin(phase) + hiss(noise));
      }
    }
    unsigned char bytes[64];
    const int n = Encoder_Interface_Encode(encoder, MR122, samples, bytes, 0);
    if (n != static_cast<int>(kAmrFrameBytes)) break;
    if (f < kAmrLeadFrames) {
      out.lead.insert(out.lead.end(), bytes, bytes + n);
    } else {
      out.frames.emplace_back(bytes, bytes + n);
    }
  }
  Encoder_Interface_exit(encoder);
  return out;
}

namespace {

// By frame type (RFC 4867): a frame's bytes, its header included (0: a
// reserved type, not valid), and the zero bits its last byte is padded with.
constexpr uint8_t kBytesOfType[16] = {13, 14, 16, 18, 20, 21, 27, 32, 6, 0, 0, 0, 0, 0, 0, 1};
// For example, type 7 carries 244 bits in the 31 bytes after its header, which leaves 4 of 248 as
// padding.
constexpr uint8_t kPaddingOfType[16] = {1, 1, 2, 2, 4, 1, 4, 4, 1, 0, 0, 0, 0, 0, 0, 0};
constexpr size_t kLongestFrame = 32;

}  // namespace

Bytes DecodeAmrFrames(const std::vector<const Bytes*>& frames) {
  static constexpr char kFileHeader[] = "#!AMR\n";
  Bytes sound;
  void* decoder = Decoder_Interface_init();
  if (!decoder) return sound;
  for (const Bytes* frame : frames) {
    for (size_t at = 0; at < frame->size();) {
      // Tested before the frame type, because '#' (0x23) would otherwise read as type 4 and
      // swallow 20 bytes.
      if (frame->size() - at >= 6 && std::memcmp(frame->data() + at, kFileHeader, 6) == 0) {
        at += 6;
        continue;
      }
      const size_t size = kBytesOfType[((*frame)[at] >> 3) & 0x0F];
      // Leaves only this entry: its remaining bytes are dropped, and the next entry goes on with
      // the same decoder state.
      if (size == 0 || at + size > frame->size()) break;
      short samples[kSamplesPerFrame];
      Decoder_Interface_Decode(decoder, frame->data() + at, samples, 0);
      const auto* bytes = reinterpret_cast<const uint8_t*>(samples);
      sound.insert(sound.end(), bytes, bytes + sizeof(samples));
      at += size;
    }
  }
  Decoder_Interface_exit(decoder);
  return sound;
}

namespace {

// A header: a zero top bit, four bits of frame type, the quality bit, two
// zero bits.
size_t FrameBytes(uint8_t header) {
  // 0x83 masks the top bit and the two low bits. 0x3C passes and gives type 7, 32 bytes; 0x7C
  // gives type 15, one byte.
  if (header & 0x83) return 0;
  return kBytesOfType[(header >> 3) & 0x0F];
}

// Whether frames cover the payload from `from` as WhereReadingsAgree says;
// the places they begin.
bool ReadingFrom(const Bytes& payload, size_t from, std::vector<size_t>* starts) {
  starts->clear();
  // Each valid frame ends in a zero bit, from its padding or, for a one-byte frame, from its
  // header.
  if (from > 0 && (payload[from - 1] & 1)) return false;
  if (from < payload.size() && !(payload[from] & 0x04)) return false;
  for (size_t at = from; at < payload.size();) {
    const size_t size = FrameBytes(payload[at]);
    if (size == 0) return false;
    const uint8_t padding = kPaddingOfType[(payload[at] >> 3) & 0x0F];
    // A last frame cut by the payload's end has no final byte to check, yet its start still
    // counts.
    if (at + size <= payload.size() && (payload[at + size - 1] & ((1u << padding) - 1)) != 0) return false;
    starts->push_back(at);
    at += size;
  }
  return true;
}

}  // namespace

size_t WhereReadingsAgree(const Bytes& payload) {
  // Up to 30 bytes, or 31 ending in a 12.2 kbit/s frame's padding, may lie
  // inside one frame: no reading shows that a frame begins among them.
  if (payload.size() + 2 <= kLongestFrame ||
      (payload.size() + 1 == kLongestFrame && (payload.back() & ((1u << kPaddingOfType[7]) - 1)) == 0)) {
    return payload.size();
  }
  std::vector<std::vector<size_t>> readings;
  std::vector<size_t> starts;
  // No frame is longer than 32 bytes, so one must begin within this window if the payload reaches
  // that far.
  for (size_t from = 0; from < std::min(payload.size(), kLongestFrame); ++from) {
    if (ReadingFrom(payload, from, &starts) && !starts.empty()) readings.push_back(starts);
  }
  if (readings.empty()) return payload.size();
  // A place shared by all readings must be in the first one, and starts ascend, so the first match
  // is the earliest. From there the readings stay identical, since each next start follows from
  // the bytes alone.
  for (const size_t at : readings[0]) {
    bool everywhere = true;
    for (const std::vector<size_t>& other : readings)
      everywhere = everywhere && std::binary_search(other.begin(), other.end(), at);
    if (everywhere) return at;
  }
  return payload.size();
}

// The scan accepts a cut last frame, so the last start plus its size must also equal the payload's
// length: 64 bytes holding two 32-byte frames pass, 63 do not.
bool WholeFramesFromItsStart(const Bytes& payload) {
  std::vector<size_t> starts;
  return !payload.empty() && ReadingFrom(payload, 0, &starts) &&
         starts.back() + FrameBytes(payload[starts.back()]) == payload.size();
}

bool RunShowsItsFrames(const Bytes& joined) {
  if (joined.size() + 2 <= kLongestFrame ||
      (joined.size() + 1 == kLongestFrame && (joined.back() & ((1u << kPaddingOfType[7]) - 1)) == 0)) {
    return false;
  }
  std::vector<size_t> theirs, starts;
  if (!ReadingFrom(joined, 0, &theirs)) return false;
  for (size_t from = 1; from < std::min(joined.size(), kLongestFrame); ++from) {
    // Starting at a later frame of the same run is no rival reading.
    if (std::binary_search(theirs.begin(), theirs.end(), from)) continue;
    if (ReadingFrom(joined, from, &starts)) return false;
  }
  return true;
}

AmrPlayer::AmrPlayer()
    : writer{Daver::StreamParser::VsavVideoFormat{},
             Daver::StreamParser::VsavAudioFormat{1, static_cast<uint8_t>(playsdk::kAudioAmr), 0}} {
  EXPECT_EQ(PLAY_GetFreePort(&port), 1);
  EXPECT_EQ(PLAY_SetStreamOpenMode(port, 1), 1);
  EXPECT_EQ(PLAY_OpenStream(port, nullptr, 0, kPoolBytes), 1);
  EXPECT_EQ(PLAY_Play(port, &view), 1);
  EXPECT_EQ(PLAY_PlaySoundShare(port), 1);
}

void AmrPlayer::Input(const std::vector<uint8_t>& record, uint64_t playUs) { InputAll({record}, playUs); }

// All records go in before the clock moves, so `playUs` has to cover their combined play time: 14
// frames need 280000, and the margin makes it 480000.
void AmrPlayer::InputAll(const std::vector<std::vector<uint8_t>>& records, uint64_t playUs) {
  for (const std::vector<uint8_t>& record : records) {
    std::vector<uint8_t> bytes = record;  // the port takes a writable buffer
    EXPECT_EQ(PLAY_InputData(port, bytes.data(), static_cast<int>(bytes.size())), 1);
  }
  EXPECT_TRUE(time.Run(playUs + kPlayMarginUs, 2, kClockStepUs));
}

// The probe is read last, after the port has stopped and been released, so call this once, when no
// more input will follow.
Bytes AmrPlayer::Close() {
  PLAY_Stop(port);
  PLAY_StopSoundShare(port);
  PLAY_CloseStream(port);
  PLAY_ReleasePort(port);
  return sound.Heard();
}

}  // namespace playtest
