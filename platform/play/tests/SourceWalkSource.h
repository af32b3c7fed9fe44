#pragma once
// The source of the play port's source walk (SourceWalkTest): a source of
// sound and data records drawn from a seed (how it numbers them, what they
// carry, where its records end), and the way they come to the port (copies,
// records overtaken, lost or damaged, a stop). Made for the walk's judge,
// which plays them through a port; plain values, one thread.
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "platform/play/tests/AmrPort.h"

namespace playsdk::sourcewalk {

using playtest::Bytes;


// ---------------------------------------------------------------- the source

enum class Numbering {
  StepsByOne,
  AcrossTheWrap,  // by one from just below 2^31 or 2^32
  AlikeByTwo,
  AlikeByThree,
  NoNumbers,
  CounterPerTrack,  // two sound tracks, the second's counter 2 to 17 above the first's
  DataKindsApart,   // a sound counter and one for each of two data kinds
  SoundAndDataInOneCount,
  SoundAndDataApart,
  Cycling,     // through 4 to 256 numbers
  Restarting,  // at 0 again, without a stop
  SmallRange,  // drawn from [0, 16)
  AnyNumber,   // drawn from all 32 bits
};
constexpr int kNumberings = 13;
const char* const kNumberingNames[kNumberings] = {"steps by one",         "by one across the wrap",
                                                  "alike by two",         "alike by three",
                                                  "no numbers",           "a counter per track",
                                                  "data kinds apart",     "sound and data in one count",
                                                  "sound and data apart", "cycling",
                                                  "restarting",           "drawn from [0,16)",
                                                  "drawn from 32 bits"};

// Numberings that count each sound track's records one by one (sound and data
// in one count: one by one where no data record lies between).
inline bool CountsSound(Numbering n) {
  return n == Numbering::StepsByOne || n == Numbering::AcrossTheWrap || n == Numbering::CounterPerTrack ||
         n == Numbering::DataKindsApart || n == Numbering::SoundAndDataInOneCount || n == Numbering::SoundAndDataApart;
}
inline int TracksOf(Numbering n) { return n == Numbering::CounterPerTrack ? 2 : 1; }
inline int DataKindsOf(Numbering n) {
  if (n == Numbering::DataKindsApart) return 2;
  return n == Numbering::SoundAndDataInOneCount || n == Numbering::SoundAndDataApart ? 1 : 0;
}

enum class Payload { VariedAmr, AmrSilence, EqualRecords, G711Silence, AmrTone, AmrTalk, AmrMode };
constexpr int kPayloads = 7;
const char* const kPayloadNames[kPayloads] = {
    "varied AMR", "AMR silence", "records alike", "G.711 silence", "an AMR tone",
    "AMR talk and pauses (every mode, SID and no-data frames)", "varied AMR of one mode"};
constexpr int kAmrModes = 8;
const char* const kAmrModeNames[kAmrModes] = {"4.75", "5.15", "5.90", "6.70", "7.40", "7.95", "10.2", "12.2"};

enum class Cuts {
  None,
  Alike,     // every record ends `cutAt` bytes into the frame the next one goes on with
  Drifting,  // records of one size, `cutAt` bytes over six 32-byte frames: they end anywhere in a frame
  Sized,     // records of `recordBytes` bytes, from one byte up: a frame may span several
};
const char* const kCutNames[] = {"no cut frames", "frames cut alike", "frames cut where the records' size falls",
                                 "records of one size"};

enum class Disorder {
  None,
  Drawn,                 // copies, overtaken, lost and damaged records
  DataOvertakenBySound,  // each data record overtaken by the sound record after it
  OneCopy,               // the middle record delivered twice in a row
  OneOvertaken,          // the middle record overtaken by the one after it
  OneLost,               // the middle record lost
  LapLost,  // a lap of records of the first track lost in a row, after `lapLostAfter`
};

// The cycles a cycling source goes through (Numbering::Cycling), and the
// records a lost lap takes of any other numbering: 4 to 256.
constexpr uint32_t kShortestCycle = 4;
constexpr uint32_t kLongestCycle = 256;

struct SourceSetup {
  uint32_t seed = 0;
  Numbering numbering = Numbering::StepsByOne;
  Payload payload = Payload::VariedAmr;
  Cuts cuts = Cuts::None;
  uint32_t cutAt = 10;
  uint32_t recordBytes = 0;  // Cuts::Sized
  uint32_t cycle = 0;  // numbers a cycling source goes through, records a lost lap takes (0: 16)
  // Every record stamped with the same time; otherwise each with the time of
  // the frame its first byte belongs to (20 ms a frame).
  bool steadyTime = false;
  int mode = 7;  // Payload::AmrMode: the mode (0: 4.75 kbit/s ... 7: 12.2)
  Disorder disorder = Disorder::None;
  // The vendor's new stream in place of VSAV: its records carry no number
  // (the parser counts them), no track and no check.
  bool newStream = false;
  int soundRecords = 24;  // over all tracks
  int framesPerRecord = 6;
  // The port opens on a running stream: each track's first record begins
  // this many bytes into a frame (0: at a frame).
  uint32_t openAt = 0;
  // Play stops and starts again before the sound record delivered at this
  // place among the sound records delivered (0: no stop).
  int stopBefore = 0;
  // Play stops before a sound record that lies in a pause (no-data frames and
  // silence descriptors only), and the first record after it whose end cuts
  // a frame is lost.
  bool stopInPause = false;
  // With stopBefore: the first record after the stop whose end cuts a frame
  // is lost.
  bool loseCutAfterStop = false;
  // Disorder::LapLost: the record of the first track after which its records
  // are lost (its place among them; 0: drawn from the 9th on).
  int lapLostAfter = 0;
};

std::string Describe(const SourceSetup& s);

// Bytes of one 12.2 kbit/s frame; G.711 records of 20 ms.
constexpr size_t kFrameBytes = playtest::kAmrFrameBytes;
constexpr size_t kFrameSound = playtest::kAmrFrameSound;
constexpr size_t kG711Bytes = 160;
constexpr uint8_t kG711Silence = 0xD5;     // A-law's code nearest 0
constexpr int16_t kG711SilenceSample = 8;  // what G.711's table makes of it
constexpr uint8_t kVsavAmr = 15, kVsavG711a = 14;
// A silence descriptor's bytes: no longer frame comes in a pause.
constexpr size_t kPauseFrameBytes = 6;
constexpr uint64_t kFrameUs = 20000;
// The first record is a data record long enough for stream detection (again
// after a stop).
constexpr size_t kLeadBytes = 4200;
// VSAV data kind indexes and the overlay kinds the callback manager hands
// them on as.
constexpr uint8_t kDataKindIndex[2] = {9, 0};
constexpr int kOverlayKind[2] = {9, 5};
struct Record {
  size_t index = 0;  // in the source's order
  bool sound = false;
  bool lead = false;
  int track = 0;
  int trackOrder = 0;  // sound: among its track's records
  int dataKind = 0;
  uint32_t number = 0;
  // Sound: the frames of its track's stream it carries whole, the frame
  // whose rest it begins with (-1: none) and the frame its end cuts (-1:
  // none), of which it holds `cutBytes`.
  std::vector<int> whole;
  int restOf = -1;
  int cut = -1;
  size_t cutBytes = 0;
  size_t from = 0;  // where it begins in its track's stream
  size_t to = 0;    // where it ends
  uint16_t stamp = 0;  // its time stamp (ms)
  bool inPause = false;  // every frame it touches is a silence descriptor or no data
  Bytes payload;
  Bytes bytes;    // the VSAV record
  Bytes damaged;  // the same with a payload byte changed: its check fails
};

struct Source {
  SourceSetup setup;
  std::vector<std::vector<Bytes>> frames;  // each track's stream of frames
  std::vector<Record> records;
  Record again;  // the lead-in again, after a stop
};

// The frames a source's sound is made of, encoded once.
struct FrameStock {
  std::vector<Bytes> varied;
  std::vector<Bytes> silence;
  std::vector<Bytes> tone;
  std::vector<Bytes> talk;
  std::vector<Bytes> modes[kAmrModes];  // varied sound in each mode
  const std::vector<Bytes>& Of(Payload payload, int mode) const {
    switch (payload) {
      case Payload::AmrSilence: return silence;
      case Payload::AmrTone: return tone;
      case Payload::AmrTalk: return talk;
      case Payload::AmrMode: return modes[mode];
      default: return varied;
    }
  }
};

// The frames a source's sound is made of: silence of 12.2 kbit/s, and talk
// and pauses of every mode.
std::vector<Bytes> EncodeSilence(int count);
std::vector<Bytes> EncodeTalk(int count);
std::vector<Bytes> EncodeMode(int mode, int count);

// The source a seed draws.
SourceSetup DrawSetup(uint32_t seed);
// The source's records, numbered, its sound cut into them.
Source MakeSource(const SourceSetup& setup, const FrameStock& stock);

// ---------------------------------------------------------------- the way to the port

struct Delivered {
  const Record* record;
  bool damaged;
  const char* how;    // "" as sent, or why not
  bool stop = false;  // play stops and starts again before it
};

// A record the way never touches: the lead-in (stream detection), and the
// first record of each track, which opens its stream.
bool Kept(const Record& r);

// The records as the way delivers them.
std::vector<Delivered> Deliver(const Source& source);
std::string Describe(const std::vector<Delivered>& delivery);

}  // namespace playsdk::sourcewalk
