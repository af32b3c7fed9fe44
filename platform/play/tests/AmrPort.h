#pragma once
// AMR-NB through a play port, for the tests of what a port hears of a sound
// stream: frames made by the opencore encoder, their reference decode by the
// opencore decoder (the port's decoder, called directly), and a stream port on
// the virtual clock that plays VSAV or vendor records into a view and the
// shared sound output, which a probe hears. One player per test at a time: the
// probe listens to the process-wide sound output.
#include <cstdint>
#include <vector>

#include "kit/media/VideoView.h"
#include "platform/play/stream/testing/VsavWriter.h"
#include "platform/play/tests/PlayTestSupport.h"

namespace playtest {

// Bytes of one 12.2 kbit/s frame (its ToC byte included) and of its sound.
constexpr size_t kAmrFrameBytes = 32;
constexpr size_t kAmrFrameSound = 320;
// A lead-in as long as stream detection needs (4096 bytes and one frame).
constexpr int kAmrLeadFrames = 4096 / kAmrFrameBytes + 1;

struct AmrRecords {
  Bytes lead;                 // the lead-in's frames, joined
  std::vector<Bytes> frames;  // the frames after it, one each
};

// What the frames carry.
enum class AmrSignal {
  Tone,   // one steady sine
  Varied  // a sine swept in pitch and loudness under seeded noise: no two frames alike
};
// kAmrLeadFrames of lead-in, then `count` frames of 12.2 kbit/s.
AmrRecords EncodeAmr(int count, AmrSignal signal = AmrSignal::Tone);

// The sound a fresh decoder makes of these frames, in this order: each holds
// one frame or more of the storage format (or its file header), of any type.
Bytes DecodeAmrFrames(const std::vector<const Bytes*>& frames);

// The place in a payload of AMR frames (no file header) from which every
// reading of it that the storage format allows agrees: each place in its first
// 32 bytes from which frames with valid headers and padding cover it (the last
// may be cut by its end), the first marked good and the byte before ending in
// a zero bit. The payload's end where they never agree, or where it may lie
// inside one frame (then it may hold no frame start at all). Written apart
// from the port's decoder, for the tests that judge it.
size_t WhereReadingsAgree(const Bytes& payload);

// Whether frames with valid headers and padding cover the payload exactly
// from its first byte, the first marked good: what a port that cannot know
// where the source cut takes for a record of whole frames.
bool WholeFramesFromItsStart(const Bytes& payload);

// Whether records of whole frames, joined, show where their frames begin as
// a run of them does: more bytes than may lie inside one frame, and no
// reading the storage format allows (as WhereReadingsAgree takes them) from
// a place in the first 32 bytes off the frames that begin at the first
// byte. Written apart from the port's decoder, for the tests that judge it.
bool RunShowsItsFrames(const Bytes& joined);

// A stream port playing sound records on the virtual clock.
struct AmrPlayer {
  AmrPlayer();
  // Puts the record in and plays it out (its play time and a margin).
  void Input(const std::vector<uint8_t>& record, uint64_t playUs);
  // Puts the records in as they come, then plays them out.
  void InputAll(const std::vector<std::vector<uint8_t>>& records, uint64_t playUs);
  // Stops and closes the port: what was heard.
  Bytes Close();

  Daver::StreamParser::VsavWriter writer;  // AMR sound in VSAV
  VirtualTime time;
  SoundProbe sound;
  kit::media::VideoView view{176, 144};
  long port = -1;
};

}  // namespace playtest
