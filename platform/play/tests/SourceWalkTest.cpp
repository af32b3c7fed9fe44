// What a play port plays of a source's sound and data records, drawn from a
// seed: the format (VSAV, or the vendor's new stream, whose records carry no
// number of their own), how the source numbers them (by one, alike, not at all, a
// counter per track, data kinds or sound and data counted apart or in one
// count, cycling, starting again, drawn from a small range or from all 32
// bits, across the wrap), what they carry (varied AMR sound, AMR silence, an
// AMR tone, AMR talk and pauses with frames of every size the format has,
// G.711 silence, records alike byte for byte), whether the source cuts AMR
// frames at its records' ends (each record alike, or where a fixed record
// size falls: anywhere in a frame), whether the port opens on the stream
// between two frames, the time stamps (steady or moving), and the way there:
// records delivered twice, overtaken, lost or damaged, and a stop.
//
// Played through a real port and judged against a fresh decoder, from what
// the source sent: every frame of every intact sound record delivered is
// heard, in the order delivered, byte for byte (a record delivered twice
// twice), and every intact data record reaches the overlay drawer. A break
// (a record of the track lost, damaged, delivered twice or overtaken, the
// port opened or played again) costs at most the frames of the records it
// took, the frame it cuts, and the frames of the record after it that the
// storage format leaves in doubt: those that begin before the place where
// every reading of the record that the format allows (frames with valid
// headers and padding covering it from one of its first 32 bytes) agrees. A
// frame cut by a record's end is heard only whole: where the next record of
// its track is the one that continues it and the source's numbers prove it
// (the track counts its records, and the port has seen 8 of them in a row
// each numbered one past the one before) it must be heard; where the numbers
// cannot prove it, it may be let go, and only it; where the next record is
// not its continuation, its pieces are never joined (unless the start the
// port holds is, byte for byte, the one the source wrote before it). Any
// other sound (a spliced or misread frame, a byte of a frame heard as a
// frame of its own) fails the walk.
//
// A failing seed prints its source and delivery; VT_PLAY_SOURCE_WALK_SEEDS
// runs more seeds (from VT_PLAY_SOURCE_WALK_FROM), VT_PLAY_SOURCE_WALK_SEED
// one.
#include <gtest/gtest.h>
#include <opencore-amrnb/interf_dec.h>
#include <opencore-amrnb/interf_enc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "platform/play/AudioDecode/AudioDecode.h"
#include "platform/play/IvsOverlay.h"
#include "platform/play/playgraph.h"
#include "platform/play/stream/testing/VendorWriter.h"
#include "platform/play/stream/testing/VsavWriter.h"
#include "platform/play/tests/AmrPort.h"
#include "platform/play/vurodi.h"

namespace playsdk {
namespace {

using playtest::Bytes;
namespace sp = Daver::StreamParser;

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
  Cycling,     // through 4, 8 or 16 numbers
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
bool CountsSound(Numbering n) {
  return n == Numbering::StepsByOne || n == Numbering::AcrossTheWrap || n == Numbering::CounterPerTrack ||
         n == Numbering::DataKindsApart || n == Numbering::SoundAndDataInOneCount || n == Numbering::SoundAndDataApart;
}
int TracksOf(Numbering n) { return n == Numbering::CounterPerTrack ? 2 : 1; }
int DataKindsOf(Numbering n) {
  if (n == Numbering::DataKindsApart) return 2;
  return n == Numbering::SoundAndDataInOneCount || n == Numbering::SoundAndDataApart ? 1 : 0;
}

enum class Payload { VariedAmr, AmrSilence, EqualRecords, G711Silence, AmrTone, AmrTalk };
constexpr int kPayloads = 6;
const char* const kPayloadNames[kPayloads] = {
    "varied AMR", "AMR silence", "records alike", "G.711 silence", "an AMR tone",
    "AMR talk and pauses (every mode, SID and no-data frames)"};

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
};

struct SourceSetup {
  uint32_t seed = 0;
  Numbering numbering = Numbering::StepsByOne;
  Payload payload = Payload::VariedAmr;
  Cuts cuts = Cuts::None;
  uint32_t cutAt = 10;
  uint32_t recordBytes = 0;  // Cuts::Sized
  uint32_t cycle = 0;  // numbers a cycling source goes through (0: 4, 8 or 16, drawn)
  bool steadyTime = false;  // every record stamped with the same time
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
};

std::string Describe(const SourceSetup& s) {
  std::ostringstream out;
  if (s.newStream) out << "the new stream, ";
  out << "numbers " << kNumberingNames[static_cast<int>(s.numbering)] << ", "
      << kPayloadNames[static_cast<int>(s.payload)] << ", " << kCutNames[static_cast<int>(s.cuts)];
  if (s.cuts == Cuts::Sized) out << " (" << s.recordBytes << " bytes)";
  if (s.cuts == Cuts::Alike || s.cuts == Cuts::Drifting) out << " (" << s.cutAt << ")";
  if (s.openAt) out << ", opened " << s.openAt << " bytes into a frame";
  out << (s.steadyTime ? ", one time stamp" : ", moving time stamps") << ", " << s.soundRecords << " sound records of "
      << s.framesPerRecord << " frames";
  if (s.disorder == Disorder::Drawn)
    out << (s.newStream ? ", copies, overtaken and lost records" : ", copies, overtaken, lost and damaged records");
  if (s.disorder == Disorder::DataOvertakenBySound) out << ", each data record overtaken by the next sound record";
  if (s.disorder == Disorder::OneCopy) out << ", the middle record delivered twice";
  if (s.disorder == Disorder::OneOvertaken) out << ", the middle record overtaken by the next";
  if (s.disorder == Disorder::OneLost) out << ", the middle record lost";
  if (s.stopBefore) out << ", a stop before the " << s.stopBefore << "th sound record delivered";
  if (s.stopInPause) out << ", a stop in a pause, the first record after it that cuts a frame lost";
  return out.str();
}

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
// Where a counter is taken for one: 8 steps by one in a row.
constexpr int kCounterShownAfter = 8;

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
  const std::vector<Bytes>& Of(Payload payload) const {
    switch (payload) {
      case Payload::AmrSilence: return silence;
      case Payload::AmrTone: return tone;
      case Payload::AmrTalk: return talk;
      default: return varied;
    }
  }
};

std::vector<Bytes> EncodeSilence(int count) {
  std::vector<Bytes> out;
  void* encoder = Encoder_Interface_init(0);
  if (!encoder) return out;
  const short samples[160] = {};
  for (int f = 0; f < count; ++f) {
    unsigned char bytes[64];
    const int n = Encoder_Interface_Encode(encoder, MR122, samples, bytes, 0);
    if (n != static_cast<int>(kFrameBytes)) break;
    out.emplace_back(bytes, bytes + n);
  }
  Encoder_Interface_exit(encoder);
  return out;
}

// Talk spurts and pauses through an encoder that sends silence descriptors
// and no-data frames in the pauses: each spurt in a mode of its own (now and
// then changing within it), so that frames of every size the format has come.
std::vector<Bytes> EncodeTalk(int count) {
  std::vector<Bytes> out;
  void* encoder = Encoder_Interface_init(1);
  if (!encoder) return out;
  std::mt19937 draw(20261219);
  std::uniform_int_distribution<int> hiss(-1500, 1500);
  double phase = 0;
  int left = 0;
  bool talking = false;
  Mode mode = MR122;
  for (int f = 0; f < count; ++f) {
    if (left == 0) {
      talking = !talking;
      left = talking ? 30 + static_cast<int>(draw() % 50) : 20 + static_cast<int>(draw() % 40);
      if (talking) mode = static_cast<Mode>(draw() % 8);
    }
    --left;
    if (talking && draw() % 40 == 0) mode = static_cast<Mode>(draw() % 8);
    short samples[160];
    for (int i = 0; i < 160; ++i) {
      const int n = f * 160 + i;
      phase += 0.1 + 0.15 * (1 + std::sin(n * 0.0007));
      const double loudness = 4000 + 3000 * std::sin(n * 0.0013);
      samples[i] = talking ? static_cast<short>(loudness * std::sin(phase) + hiss(draw)) : 0;
    }
    unsigned char bytes[64];
    const int n = Encoder_Interface_Encode(encoder, mode, samples, bytes, 0);
    if (n <= 0) break;
    out.emplace_back(bytes, bytes + n);
  }
  Encoder_Interface_exit(encoder);
  return out;
}

SourceSetup DrawSetup(uint32_t seed) {
  std::mt19937 draw(seed);
  SourceSetup s;
  s.seed = seed;
  s.numbering = static_cast<Numbering>(seed % kNumberings);
  s.payload = static_cast<Payload>(draw() % kPayloads);
  s.cuts = s.payload == Payload::G711Silence ? Cuts::None : static_cast<Cuts>(draw() % 4);
  s.cutAt = 1 + draw() % (kFrameBytes - 1);
  if (s.cuts == Cuts::Sized) {
    // Shorter than a frame as often as longer; as many records as hold some
    // 40 frames of 12.2 kbit/s.
    s.recordBytes = draw() % 2 == 0 ? 1 + draw() % kFrameBytes : 1 + draw() % 400;
    s.soundRecords = static_cast<int>(std::clamp<size_t>(40 * kFrameBytes / s.recordBytes, 24, 160));
  }
  s.steadyTime = draw() % 2 == 0;
  s.newStream = s.numbering == Numbering::NoNumbers && draw() % 2 == 0;
  s.disorder = draw() % 4 != 0 ? Disorder::Drawn : Disorder::None;
  if (s.payload != Payload::G711Silence && draw() % 4 == 0) s.openAt = 1 + draw() % (kFrameBytes - 1);
  if (draw() % 4 == 0) s.stopBefore = 2 + static_cast<int>(draw() % (s.soundRecords - 4));
  if (s.payload == Payload::AmrTalk && s.cuts != Cuts::None && s.stopBefore == 0 && draw() % 2 == 0) {
    s.stopInPause = true;
  }
  return s;
}
// The numbers the source writes, record by record in its order.
void Number(Source& source, std::mt19937& draw) {
  const Numbering n = source.setup.numbering;
  uint32_t base = draw() % 3 == 0 ? static_cast<uint32_t>(draw()) : draw() % 100;
  if (n == Numbering::AcrossTheWrap) base = (draw() % 2 ? 0u : 0x80000000u) - 1 - draw() % 20;
  uint32_t secondTrack = base + 2 + draw() % 16;
  uint32_t data[2] = {static_cast<uint32_t>(base + draw() % 41 - 20), static_cast<uint32_t>(draw())};
  const uint32_t drawnCycle = 4u << (draw() % 3);
  const uint32_t cycle = source.setup.cycle != 0 ? source.setup.cycle : drawnCycle;
  uint32_t shared = base;
  uint32_t restarting = 0;
  for (Record& r : source.records) {
    const int i = r.trackOrder;
    uint32_t number = 0;
    switch (n) {
      case Numbering::StepsByOne:
      case Numbering::AcrossTheWrap:
      case Numbering::SoundAndDataApart:
      case Numbering::DataKindsApart:
        number = r.sound ? base + i : data[r.dataKind]++;
        break;
      case Numbering::CounterPerTrack:
        number = r.sound ? (r.track == 0 ? base : secondTrack) + i : 0;
        break;
      case Numbering::SoundAndDataInOneCount:
        number = shared++;
        break;
      case Numbering::AlikeByTwo:
        number = base + i / 2;
        break;
      case Numbering::AlikeByThree:
        number = base + i / 3;
        break;
      case Numbering::NoNumbers:
        number = 0;
        break;
      case Numbering::Cycling:
        number = i % cycle;
        break;
      case Numbering::Restarting:
        if (r.sound && draw() % 7 == 0) restarting = 0;
        number = restarting++;
        break;
      case Numbering::SmallRange:
        number = draw() % 16;
        break;
      case Numbering::AnyNumber:
        number = static_cast<uint32_t>(draw());
        break;
    }
    r.number = number;
  }
}

// Where each of a track's records begins in its stream (and where the last
// ends), given where its frames begin (and where the last ends).
std::vector<size_t> Boundaries(const SourceSetup& s, const std::vector<size_t>& frameAt, int records) {
  auto frameBytes = [&](size_t f) { return frameAt[f + 1] - frameAt[f]; };
  const size_t first = std::min<size_t>(s.openAt, frameBytes(0) - 1);
  const size_t span = s.framesPerRecord * kFrameBytes;
  std::vector<size_t> at;
  for (int r = 0; r <= records; ++r) {
    const size_t f = static_cast<size_t>(r) * s.framesPerRecord;
    if (r == 0) {
      at.push_back(first);
    } else if (s.cuts == Cuts::None) {
      at.push_back(frameAt[f]);
    } else if (s.cuts == Cuts::Alike) {
      at.push_back(frameAt[f] + std::min<size_t>(s.cutAt, frameBytes(f) - 1));
    } else if (s.cuts == Cuts::Sized) {
      at.push_back(first + r * s.recordBytes);
    } else {
      at.push_back(first + r * (span + s.cutAt));
    }
  }
  return at;
}

Source MakeSource(const SourceSetup& setup, const FrameStock& stock) {
  Source source;
  source.setup = setup;
  std::mt19937 draw(setup.seed * 7919u + 17);
  const int tracks = TracksOf(setup.numbering);
  const int kinds = DataKindsOf(setup.numbering);
  const int perTrack = setup.soundRecords / tracks;
  const bool amr = setup.payload != Payload::G711Silence;
  // The order of sound and data records: the lead-in, then each track's
  // sound records (tracks mixed at random, the first track first), data
  // records after some of them.
  std::vector<int> soundTracks;
  for (int t = 0; t < tracks; ++t) soundTracks.insert(soundTracks.end(), perTrack, t);
  std::shuffle(soundTracks.begin() + 1, soundTracks.end(), draw);
  Record lead;
  lead.lead = true;
  lead.payload.assign(kLeadBytes, 0);
  for (size_t i = 0; i < kLeadBytes; ++i) lead.payload[i] = static_cast<uint8_t>(i * 7);
  source.records.push_back(lead);
  std::vector<int> trackCount(tracks, 0);
  for (const int t : soundTracks) {
    Record r;
    r.sound = true;
    r.track = t;
    r.trackOrder = trackCount[t]++;
    source.records.push_back(r);
    const int data = kinds == 0 ? 0 : static_cast<int>(draw() % 3);
    for (int d = 0; d < data; ++d) {
      Record record;
      record.dataKind = static_cast<int>(draw() % kinds);
      source.records.push_back(record);
    }
  }
  for (size_t i = 0; i < source.records.size(); ++i) source.records[i].index = i;
  Number(source, draw);
  // Each track's sound, as one stream of frames cut into its records.
  source.frames.resize(tracks);
  std::vector<std::vector<size_t>> frameAt(tracks), at(tracks);
  const size_t driftingBytes =
      setup.openAt + perTrack * (setup.cuts == Cuts::Sized ? setup.recordBytes
                                                           : setup.framesPerRecord * kFrameBytes + setup.cutAt);
  for (int t = 0; t < tracks && amr; ++t) {
    std::vector<Bytes>& frames = source.frames[t];
    frameAt[t] = {0};
    const std::vector<Bytes>& from = stock.Of(setup.payload);
    for (size_t f = 0; frames.size() < static_cast<size_t>(perTrack * setup.framesPerRecord + 2) ||
                       frameAt[t].back() < driftingBytes + kFrameBytes;
         ++f) {
      frames.push_back(setup.payload == Payload::EqualRecords ? stock.varied[f % setup.framesPerRecord]
                                                              : from[(t * 997 + f) % from.size()]);
      frameAt[t].push_back(frameAt[t].back() + frames.back().size());
    }
    at[t] = Boundaries(setup, frameAt[t], perTrack);
  }
  uint16_t time[2] = {0, 0};
  const uint32_t packedTime = sp::PackVsavTime(2026, 12, 13, 8, 30, 15);
  for (Record& r : source.records) {
    if (r.sound && amr) {
      const std::vector<Bytes>& frames = source.frames[r.track];
      const size_t from = at[r.track][r.trackOrder], to = at[r.track][r.trackOrder + 1];
      r.from = from;
      r.to = to;
      r.inPause = true;
      for (size_t f = 0; f < frames.size(); ++f) {
        const size_t begin = frameAt[r.track][f], end = frameAt[r.track][f + 1];
        if (begin >= from && end <= to) r.whole.push_back(static_cast<int>(f));
        if (begin < from && from < end) r.restOf = static_cast<int>(f);
        if (begin < to && to < end) {
          r.cut = static_cast<int>(f);
          r.cutBytes = to - begin;
        }
        if (end > from && begin < to) {
          r.inPause = r.inPause && frames[f].size() <= kPauseFrameBytes;
          const size_t a = std::max(begin, from) - begin, b = std::min(end, to) - begin;
          r.payload.insert(r.payload.end(), frames[f].begin() + a, frames[f].begin() + b);
        }
      }
    } else if (r.sound) {
      r.payload.assign(kG711Bytes, kG711Silence);
    } else if (!r.lead) {
      const std::string text =
          setup.payload == Payload::EqualRecords ? "analysis data" : "analysis data " + std::to_string(r.index);
      r.payload.assign(text.begin(), text.end());
    }
    if (setup.newStream) {
      if (r.lead) {
        // A key picture names the format; no decoder takes its bytes.
        Bytes picture = {0, 0, 0, 1, 0x65};
        picture.resize(kLeadBytes, 0x11);
        r.bytes = sp::NewKeyFrame(sp::NewKeyFields{}, picture);
      } else {
        r.bytes = sp::OldAudioFrame(amr ? kVsavAmr : kVsavG711a, 0, r.payload);
      }
      r.damaged = r.bytes;
      continue;
    }
    sp::VsavFrameFields fields;
    fields.frameType = r.sound ? 0xF0 : 0xF1;
    fields.subType = r.sound ? 0 : kDataKindIndex[r.dataKind];
    fields.sequence = r.number;
    fields.packedTime = packedTime;
    fields.timeStamp = setup.steadyTime ? 0 : time[r.track];
    if (r.sound) {
      sp::AddExtAudio(fields.extensions, 1, amr ? kVsavAmr : kVsavG711a, 0);
      // Extension 0x96: the stream's tracks and this record's.
      if (tracks > 1)
        fields.extensions.insert(fields.extensions.end(),
                                 {0x96, static_cast<uint8_t>(tracks), static_cast<uint8_t>(r.track), 0});
      const size_t frames = amr ? r.whole.size() + (r.restOf >= 0 ? 1 : 0) : 1;
      time[r.track] = static_cast<uint16_t>(time[r.track] + frames * (kFrameUs / 1000));
    }
    sp::AddExtCrc(fields.extensions, r.payload);
    fields.payload = r.payload;
    sp::AppendVsavFrame(fields, r.bytes);
    r.damaged = r.bytes;
    r.damaged[r.damaged.size() - 9] ^= 0x5A;  // the payload's last byte
  }
  source.again = source.records.front();
  return source;
}

// ---------------------------------------------------------------- the way to the port

struct Delivered {
  const Record* record;
  bool damaged;
  const char* how;    // "" as sent, or why not
  bool stop = false;  // play stops and starts again before it
};

// A record the way never touches: the lead-in (stream detection), and the
// first record of each track, which opens its stream.
bool Kept(const Record& r) { return r.lead || (r.sound && r.trackOrder == 0); }

std::vector<Delivered> Deliver(const Source& source) {
  std::vector<Delivered> order;
  for (const Record& r : source.records) order.push_back({&r, false, ""});
  const Disorder disorder = source.setup.disorder;
  if (disorder == Disorder::DataOvertakenBySound) {
    for (size_t i = 0; i + 1 < order.size(); ++i) {
      if (order[i].record->sound || order[i].record->lead || !order[i + 1].record->sound) continue;
      std::swap(order[i], order[i + 1]);
      order[i + 1].how = "overtaken";
      ++i;
    }
  }
  const size_t middle = order.size() / 2;
  if (disorder == Disorder::OneCopy) order.insert(order.begin() + middle + 1, {order[middle].record, false, "copy"});
  if (disorder == Disorder::OneOvertaken) {
    std::swap(order[middle], order[middle + 1]);
    order[middle + 1].how = "overtaken";
  }
  if (disorder == Disorder::OneLost) order.erase(order.begin() + middle);
  std::vector<Delivered> out;
  if (disorder != Disorder::Drawn) {
    out = order;
  } else {
    std::mt19937 draw(source.setup.seed * 104729u + 3);
    std::vector<Delivered> kept;
    for (Delivered& d : order) {
      if (!Kept(*d.record) && draw() % 12 == 0) continue;  // lost
      if (!Kept(*d.record) && !source.setup.newStream && draw() % 24 == 0) {
        d.damaged = true;
        d.how = "damaged";
      }
      kept.push_back(d);
    }
    for (size_t i = 1; i + 1 < kept.size(); ++i) {
      if (Kept(*kept[i].record) || Kept(*kept[i + 1].record) || draw() % 8 != 0) continue;
      std::swap(kept[i], kept[i + 1]);
      if (!kept[i + 1].damaged) kept[i + 1].how = "overtaken";
      ++i;
    }
    for (size_t i = 0; i < kept.size(); ++i) {
      out.push_back(kept[i]);
      if (i == 0 || draw() % 8 != 0) continue;
      const Delivered& again = kept[i - std::min<size_t>(draw() % 6, i - 1)];
      if (!Kept(*again.record)) out.push_back({again.record, false, "copy"});
    }
  }
  // A stop in a pause, and the first record after it that cuts a frame lost.
  if (source.setup.stopInPause) {
    std::mt19937 draw(source.setup.seed * 7727u + 5);
    std::vector<size_t> pauses;
    for (size_t i = 0; i < out.size(); ++i) {
      const Record& r = *out[i].record;
      if (r.sound && r.inPause && !Kept(r)) pauses.push_back(i);
    }
    if (!pauses.empty()) {
      const size_t at = pauses[draw() % pauses.size()];
      out.insert(out.begin() + static_cast<ptrdiff_t>(at), {&source.again, false, "", true});
      for (size_t i = at + 1; i < out.size(); ++i) {
        if (!out[i].record->sound || out[i].record->cut < 0) continue;
        out.erase(out.begin() + static_cast<ptrdiff_t>(i));
        break;
      }
    }
  }
  // A stop: the lead-in comes again for stream detection, then the rest.
  int sound = 0;
  for (size_t i = 0; source.setup.stopBefore && i < out.size(); ++i) {
    if (!out[i].record->sound || ++sound != source.setup.stopBefore) continue;
    out.insert(out.begin() + static_cast<ptrdiff_t>(i), {&source.again, false, "", true});
    break;
  }
  return out;
}

std::string Describe(const std::vector<Delivered>& delivery) {
  std::ostringstream out;
  for (const Delivered& d : delivery) {
    const Record& r = *d.record;
    if (d.stop) out << "| stop | ";
    if (r.lead) {
      out << "lead-in ";
      continue;
    }
    if (r.sound) {
      out << "S" << r.track << "." << r.trackOrder;
    } else {
      out << "D" << r.dataKind;
    }
    out << "#" << r.number;
    if (*d.how) out << "(" << d.how << ")";
    out << ' ';
  }
  return out.str();
}

// ---------------------------------------------------------------- what must be heard

enum class Heard { Must, May };

struct ExpectedFrame {
  const Bytes* frame;
  Heard heard;
  size_t delivered;  // the record's place in the delivery
  int id;            // in its track's stream
  // A frame the format leaves in doubt after another of its record: a port
  // lets go only the first frames of a record, so it is heard if that one was.
  bool inDoubtAfterAnother = false;
};

// The frames of the intact sound records delivered, in order, judged from
// what the source sent and how it came, each listed in the record where it
// ends. A frame whose pieces span records is heard only where every record
// holding a piece came in order since its start (or where the start the port
// holds is, byte for byte, the one the source wrote: a copy of the record
// before); it must be heard where, besides, the track counts its records,
// each piece's record was numbered one past the one before with the counter
// shown (kCounterShownAfter steps by one in a row since the port opened or
// played again), and the port could know where the frame began. Where the
// port knows where frames begin is what the format proves: every frame from
// where every reading the format allows of the bytes read together agrees
// must be heard, the frames before it may be let go. Bytes are read together
// as far back as the numbers prove each record the continuation of the one
// before: a record shorter than a frame with the last 31 bytes of the ones
// before it (bytes that may lie inside one frame prove nothing), a longer
// one on its own; once placed, a track stays placed while the numbers prove
// each record the continuation. Nothing else places a record: neither a
// source whose records all hold whole frames (the port cannot know it) nor
// the place the last record ended.
std::vector<ExpectedFrame> ExpectedFrames(const Source& source, const std::vector<Delivered>& delivery) {
  constexpr size_t kNowhere = SIZE_MAX;
  constexpr size_t kMayLieInsideAFrame = kFrameBytes - 1;
  struct Track {
    const Record* last = nullptr;
    int inOrder = 0;  // steps by one in a row up to `last`
    bool counterShown = false;
    size_t inOrderFrom = kNowhere;  // where the records that came in order up to `last` begin
    size_t placedFrom = kNowhere;   // where the port knows frames begin, up to `last`'s end
    Bytes together;                 // the bytes read together up to `last`'s end
  };
  std::vector<Track> tracks(source.frames.size());
  // Each track's records in the source's order, and where its frames begin.
  std::vector<std::vector<const Record*>> ofTrack(source.frames.size());
  std::vector<std::vector<size_t>> frameAt(source.frames.size());
  for (const Record& r : source.records)
    if (r.sound) ofTrack[r.track].push_back(&r);
  for (size_t t = 0; t < source.frames.size(); ++t) {
    frameAt[t] = {0};
    for (const Bytes& f : source.frames[t]) frameAt[t].push_back(frameAt[t].back() + f.size());
  }
  auto heldStart = [&](const Record& r) {
    const Bytes& frame = source.frames[r.track][r.cut];
    return Bytes(frame.begin(), frame.begin() + static_cast<ptrdiff_t>(r.cutBytes));
  };
  std::vector<ExpectedFrame> out;
  for (size_t i = 0; i < delivery.size(); ++i) {
    if (delivery[i].stop) std::fill(tracks.begin(), tracks.end(), Track{});
    const Record& r = *delivery[i].record;
    if (!r.sound || delivery[i].damaged) continue;
    Track& t = tracks[r.track];
    const std::vector<Bytes>& frames = source.frames[r.track];
    const bool follows = t.last && t.last->trackOrder + 1 == r.trackOrder;
    if (t.last) {
      t.inOrder = r.number == t.last->number + 1 ? t.inOrder + 1 : 0;
      t.counterShown = t.counterShown || t.inOrder >= kCounterShownAfter;
    }
    const bool proven =
        follows && CountsSound(source.setup.numbering) && r.number == t.last->number + 1 && t.counterShown;
    const size_t inOrderFrom = follows ? t.inOrderFrom : r.from;
    // Where the port can know frames begin, up to this record's end.
    size_t placedFrom = kNowhere;
    if (proven && t.placedFrom != kNowhere) {
      placedFrom = t.placedFrom;
    } else {
      Bytes together;
      if (proven && r.payload.size() < kFrameBytes) {
        const size_t keep = std::min(t.together.size(), kMayLieInsideAFrame);
        together.assign(t.together.end() - static_cast<ptrdiff_t>(keep), t.together.end());
      }
      const size_t from = r.from - together.size();
      together.insert(together.end(), r.payload.begin(), r.payload.end());
      const size_t agreed = playtest::WhereReadingsAgree(together);
      if (agreed < together.size()) placedFrom = from + agreed;
      t.together = std::move(together);
    }
    // The frame it ends, begun in a record before it.
    if (r.restOf >= 0 && r.restOf != r.cut && t.last) {
      const size_t begins = frameAt[r.track][r.restOf];
      const bool must = proven && placedFrom <= begins;
      if (follows && inOrderFrom <= begins) {
        out.push_back({&frames[r.restOf], must ? Heard::Must : Heard::May, i, r.restOf});
      } else if (const Record* before = r.trackOrder > 0 ? ofTrack[r.track][r.trackOrder - 1] : nullptr;
                 before && t.last->cut >= 0 && before->cut == r.restOf && heldStart(*t.last) == heldStart(*before)) {
        out.push_back({&frames[r.restOf], Heard::May, i, r.restOf});
      }
    }
    bool inDoubt = false;
    for (const int f : r.whole) {
      const bool placed = placedFrom <= frameAt[r.track][f];
      out.push_back({&frames[f], placed ? Heard::Must : Heard::May, i, f, inDoubt});
      inDoubt = !placed;
    }
    t.last = &r;
    t.inOrderFrom = inOrderFrom;
    t.placedFrom = placedFrom;
  }
  return out;
}

// ---------------------------------------------------------------- playing and judging

// Keeps what the port hands its overlay drawer.
struct DataProbe : IIvsOverlayPlugIn {
  std::mutex mutex;
  std::vector<std::pair<int, Bytes>> inputs;
  void SetWindow(void*) override {}
  void Input(const uint8_t* data, int kind, int length, int) override {
    std::lock_guard<std::mutex> lock(mutex);
    inputs.emplace_back(kind, Bytes(data, data + length));
  }
  void Draw(void*) override {}
  void Stop() override {}
};

struct Outcome {
  Bytes sound;
  std::vector<std::pair<int, Bytes>> data;
};

Outcome Play(const SourceSetup& setup, const std::vector<Delivered>& delivery) {
  playtest::AmrPlayer player;
  DataProbe probe;
  CPlayGraph* graph = PlayPortGraph(player.port);
  EXPECT_NE(graph, nullptr);
  if (graph) graph->Overlay().Attach(&probe);
  std::vector<std::vector<uint8_t>> bytes;
  uint64_t playUs = 0;
  // Puts in what came so far and plays it out; the new stream hands a
  // record on once the next start code is there.
  auto playOut = [&] {
    if (setup.newStream) bytes.push_back(sp::NewOtherFrame(0xFC, Bytes{0, 0, 0, 1}));
    player.InputAll(bytes, playUs);
    bytes.clear();
    playUs = 0;
  };
  for (const Delivered& d : delivery) {
    if (d.stop) {
      playOut();
      EXPECT_EQ(PLAY_Stop(player.port), 1);
      EXPECT_EQ(PLAY_Play(player.port, &player.view), 1);
    }
    bytes.push_back(d.damaged ? d.record->damaged : d.record->bytes);
    // A frame more than the record touches (a G.711 record is one).
    if (d.record->sound) playUs += (d.record->whole.size() + 2) * kFrameUs;
  }
  playOut();
  Outcome outcome;
  {
    std::lock_guard<std::mutex> lock(probe.mutex);
    outcome.data = probe.inputs;
  }
  outcome.sound = player.Close();
  return outcome;
}

// A decoder fed the frames the judge has taken as heard; made again from
// them after a guess that proved wrong.
class Reference {
 public:
  Reference() : m_decoder(Decoder_Interface_init()) {}
  ~Reference() { Decoder_Interface_exit(m_decoder); }
  Reference(const Reference&) = delete;
  Reference& operator=(const Reference&) = delete;
  // Whether the frame decodes to the sound at `at`; the decoder has taken it
  // either way.
  bool Gives(const Bytes& frame, const uint8_t* at) {
    short samples[kFrameSound / 2];
    Decoder_Interface_Decode(m_decoder, frame.data(), samples, 0);
    return std::memcmp(samples, at, kFrameSound) == 0;
  }
  void Remake(const std::vector<const Bytes*>& heard) {
    Decoder_Interface_exit(m_decoder);
    m_decoder = Decoder_Interface_init();
    short samples[kFrameSound / 2];
    for (const Bytes* frame : heard) Decoder_Interface_Decode(m_decoder, frame->data(), samples, 0);
  }

 private:
  void* m_decoder;
};

struct Verdict {
  bool ok = true;
  std::string why;
  size_t framesHeard = 0;
  size_t mustFrames = 0;
  size_t mayFrames = 0;
  size_t mayHeard = 0;
};

// Whether the sound heard is, byte for byte, what a fresh decoder makes of the
// expected frames with some of the ones that may be let go left out: a search
// over which of them were heard, each first taken the way the last one went,
// within the number of frames heard. (Silence decodes alike whichever frame
// it is: there only that number tells.)
class AmrJudge {
 public:
  AmrJudge(const std::vector<ExpectedFrame>& expected, const Bytes& sound, const std::vector<Delivered>& delivery)
      : m_expected(expected), m_sound(sound), m_delivery(delivery), m_chunks(sound.size() / kFrameSound) {
    m_mustAfter.assign(expected.size() + 1, 0);
    m_mayAfter.assign(expected.size() + 1, 0);
    m_heard.assign(expected.size(), false);
    for (size_t i = expected.size(); i-- > 0;) {
      m_mustAfter[i] = m_mustAfter[i + 1] + (expected[i].heard == Heard::Must ? 1 : 0);
      m_mayAfter[i] = m_mayAfter[i + 1] + (expected[i].heard == Heard::May ? 1 : 0);
    }
  }

  Verdict Run() {
    Verdict v;
    v.mustFrames = m_mustAfter[0];
    v.mayFrames = m_mayAfter[0];
    v.framesHeard = m_chunks;
    if (m_sound.size() % kFrameSound != 0) {
      v.ok = false;
      v.why = "heard " + std::to_string(m_sound.size()) + " bytes, not whole frames";
      return v;
    }
    if (m_chunks < v.mustFrames || m_chunks > v.mustFrames + v.mayFrames) {
      v.ok = false;
      v.why = "heard " + std::to_string(m_chunks) + " frames where " + std::to_string(v.mustFrames) + " must be and " +
              std::to_string(v.mayFrames) + " more may";
      return v;
    }
    v.ok = Search(0, 0);
    if (!v.ok) {
      v.why = m_steps > kStepsAllowed ? "the judge gave up after " + std::to_string(kStepsAllowed) + " steps"
                                      : m_furthestWhy;
    }
    if (v.ok) v.mayHeard = m_chunks - v.mustFrames;
    return v;
  }

 private:
  bool Search(size_t i, size_t chunk) {
    if (i == m_expected.size()) return chunk == m_chunks;
    // The frames left must fit the sound left.
    if (chunk + m_mustAfter[i] > m_chunks || chunk + m_mustAfter[i] + m_mayAfter[i] < m_chunks) return false;
    if (++m_steps > kStepsAllowed) return false;
    const std::tuple<size_t, size_t, uint64_t> state{i, chunk, m_takenHash.back()};
    if (m_failed.count(state)) return false;
    const ExpectedFrame& e = m_expected[i];
    const bool may = e.heard == Heard::May && !(e.inDoubtAfterAnother && m_heard[i - 1]);
    const bool first = may ? m_lastHeard : true;
    for (const bool hear : {first, !first}) {
      if (!hear && !may) break;
      const bool lastHeard = m_lastHeard;
      if (may) m_lastHeard = hear;
      m_heard[i] = hear;
      if (!hear) {
        if (Search(i + 1, chunk)) return true;
      } else if (Hears(i, chunk)) {
        m_taken.push_back(e.frame);
        m_takenHash.push_back((m_takenHash.back() ^ reinterpret_cast<uintptr_t>(e.frame)) * 0x100000001b3ull);
        if (Search(i + 1, chunk + 1)) return true;
        m_taken.pop_back();
        m_takenHash.pop_back();
        m_synced = false;
      }
      m_lastHeard = lastHeard;
      if (!may) break;
    }
    m_failed.insert(state);
    return false;
  }

  // Whether frame i decodes, after the frames taken, to the sound heard at
  // `chunk`.
  bool Hears(size_t i, size_t chunk) {
    if (!m_synced) m_reference.Remake(m_taken);
    const bool gives =
        chunk < m_chunks && m_reference.Gives(*m_expected[i].frame, m_sound.data() + chunk * kFrameSound);
    m_synced = gives;
    if (!gives && i >= m_furthest) {
      m_furthest = i;
      const ExpectedFrame& e = m_expected[i];
      const Record& r = *m_delivery[e.delivered].record;
      std::ostringstream out;
      out << (chunk < m_chunks ? "heard something else for " : "nothing heard for ") << "frame " << e.id << " of track "
          << r.track << " (" << (e.heard == Heard::Must ? "must be heard" : "may be let go") << ", record S" << r.track
          << "." << r.trackOrder << ", delivered " << e.delivered << ") at heard frame " << chunk << " of " << m_chunks;
      m_furthestWhy = out.str();
    }
    return gives;
  }

  const std::vector<ExpectedFrame>& m_expected;
  const Bytes& m_sound;
  const std::vector<Delivered>& m_delivery;
  const size_t m_chunks;
  std::vector<size_t> m_mustAfter, m_mayAfter;  // from each expected frame on
  // Places that failed, with the frames taken before them (a decoder's state
  // follows every frame it took: two frames that sound alike do not leave it
  // alike).
  std::set<std::tuple<size_t, size_t, uint64_t>> m_failed;
  std::vector<uint64_t> m_takenHash{0xcbf29ce484222325ull};  // of m_taken's first k frames, for each k
  std::vector<bool> m_heard;                                // by expected frame, on the path searched
  static constexpr size_t kStepsAllowed = 2000000;
  size_t m_steps = 0;
  std::vector<const Bytes*> m_taken;  // the frames taken as heard, in order
  Reference m_reference;
  bool m_synced = true;  // whether the reference has decoded exactly m_taken
  bool m_lastHeard = false;
  size_t m_furthest = 0;
  std::string m_furthestWhy = "no frame heard as expected";
};

struct Judged {
  bool ok = true;
  std::string report;  // what went wrong, or the figures
  size_t soundRecords = 0, framesSent = 0;
  size_t sourceFrames = 0;  // the frames the source sent, whole or cut, each once
  Verdict sound;
  size_t dataExpected = 0, dataReached = 0;
};

Judged Judge(const Source& source, const std::vector<Delivered>& delivery, const Outcome& outcome) {
  Judged j;
  std::vector<std::pair<int, Bytes>> data;
  size_t g711Records = 0;
  for (const Delivered& d : delivery) {
    const Record& r = *d.record;
    if (d.damaged) continue;
    if (r.sound) {
      ++j.soundRecords;
      ++g711Records;
    } else if (!source.setup.newStream) {  // the new stream's lead-in is a picture (after a stop too)
      data.emplace_back(kOverlayKind[r.dataKind], r.payload);
    }
  }
  for (const Record& r : source.records) {
    if (!r.sound) continue;
    // A frame cut by records' ends counted in the record where it begins.
    j.sourceFrames += source.setup.payload == Payload::G711Silence
                          ? 1
                          : r.whole.size() + (r.cut >= 0 && r.cut != r.restOf ? 1 : 0);
  }
  std::ostringstream why;
  if (source.setup.payload == Payload::G711Silence) {
    Bytes expected;
    for (size_t i = 0; i < g711Records * kG711Bytes; ++i) {
      const int16_t sample = kG711SilenceSample;
      const auto* bytes = reinterpret_cast<const uint8_t*>(&sample);
      expected.insert(expected.end(), bytes, bytes + 2);
    }
    j.framesSent = g711Records;
    j.sound.mustFrames = g711Records;
    j.sound.framesHeard = outcome.sound.size() / (2 * kG711Bytes);
    if (outcome.sound != expected) {
      j.sound.ok = false;
      j.sound.why = "heard " + std::to_string(outcome.sound.size()) + " bytes of G.711 silence where " +
                    std::to_string(expected.size()) + " (" + std::to_string(g711Records) + " records)";
    }
  } else {
    const std::vector<ExpectedFrame> expected = ExpectedFrames(source, delivery);
    j.sound = AmrJudge(expected, outcome.sound, delivery).Run();
    j.framesSent = j.sound.mustFrames + j.sound.mayFrames;
  }
  j.dataExpected = data.size();
  j.dataReached = outcome.data.size();
  if (!j.sound.ok) why << "sound: " << j.sound.why << "\n";
  if (outcome.data != data) {
    size_t first = 0;
    while (first < std::min(data.size(), outcome.data.size()) && data[first] == outcome.data[first]) ++first;
    why << "data: " << outcome.data.size() << " records reached the overlay of " << data.size()
        << ", the first differing at " << first << "\n";
  }
  j.ok = why.str().empty();
  j.report = why.str();
  return j;
}

// ---------------------------------------------------------------- the walk

class SourceWalkTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    stock_ = new FrameStock{playtest::EncodeAmr(400, playtest::AmrSignal::Varied).frames, EncodeSilence(200),
                            playtest::EncodeAmr(400).frames, EncodeTalk(1200)};
  }
  static void TearDownTestSuite() {
    delete stock_;
    stock_ = nullptr;
  }
  // Plays the setup's source the way drawn and judges it; where the port did
  // not play it as it must, the report is added as a failure.
  static Judged Walk(const SourceSetup& setup) {
    const Source source = MakeSource(setup, *stock_);
    const std::vector<Delivered> delivery = Deliver(source);
    const Outcome outcome = Play(setup, delivery);
    Judged judged = Judge(source, delivery, outcome);
    if (!judged.ok) {
      ADD_FAILURE() << "seed " << setup.seed << ": " << Describe(setup) << "\n"
                    << judged.report << "  delivered: " << Describe(delivery);
    }
    return judged;
  }
  static FrameStock* stock_;
};

FrameStock* SourceWalkTest::stock_ = nullptr;

uint32_t EnvNumber(const char* name, uint32_t otherwise) {
  const char* value = std::getenv(name);
  return value && *value ? static_cast<uint32_t>(std::strtoul(value, nullptr, 10)) : otherwise;
}

// Seeds 1 to 52 in CI: each numbering four times, the rest drawn.
TEST_F(SourceWalkTest, EveryIntactRecordIsPlayedAndACutFrameOnlyWhole) {
  ASSERT_GE(stock_->varied.size(), 400u);
  ASSERT_GE(stock_->silence.size(), 200u);
  ASSERT_GE(stock_->tone.size(), 400u);
  ASSERT_GE(stock_->talk.size(), 1200u);
  uint32_t first = EnvNumber("VT_PLAY_SOURCE_WALK_FROM", 1);
  uint32_t count = EnvNumber("VT_PLAY_SOURCE_WALK_SEEDS", 4 * kNumberings);
  if (const uint32_t one = EnvNumber("VT_PLAY_SOURCE_WALK_SEED", 0)) {
    first = one;
    count = 1;
  }
  int failures = 0;
  for (uint32_t seed = first; seed < first + count && failures < 3; ++seed) {
    if (!Walk(DrawSetup(seed)).ok) ++failures;
  }
}

// Sources a port met, or that once went wrong, kept as fixed rows; the
// figures they print are the README's. The frames a record holds: its whole
// frames, and the frame it begins with the rest of where the record of its
// track before it came right before it.
struct FixedRow {
  const char* name;
  SourceSetup setup;
};

TEST_F(SourceWalkTest, FixedSourcesArePlayedWhole) {
  auto setup = [](Numbering numbering, Payload payload, Cuts cuts, bool steady, Disorder disorder, uint32_t seed = 1) {
    SourceSetup s;
    s.seed = seed;
    s.numbering = numbering;
    s.payload = payload;
    s.cuts = cuts;
    s.steadyTime = steady;
    s.disorder = disorder;
    s.soundRecords = 40;
    s.framesPerRecord = 8;
    return s;
  };
  auto sized = [&](Numbering numbering, Payload payload, uint32_t bytes, Disorder disorder) {
    SourceSetup s = setup(numbering, payload, Cuts::Sized, false, disorder);
    s.recordBytes = bytes;
    s.soundRecords = static_cast<int>(40 * kFrameBytes / bytes);
    return s;
  };
  auto stopInPause = [&](Numbering numbering, uint32_t bytes, uint32_t seed) {
    SourceSetup s = sized(numbering, Payload::AmrTalk, bytes, Disorder::None);
    s.seed = seed;
    s.soundRecords = 60;
    s.stopInPause = true;
    return s;
  };
  const FixedRow rows[] = {
      {"no numbers, one time stamp, AMR silence",
       setup(Numbering::NoNumbers, Payload::AmrSilence, Cuts::None, true, Disorder::None)},
      {"no numbers, one time stamp, records alike",
       setup(Numbering::NoNumbers, Payload::EqualRecords, Cuts::None, true, Disorder::None)},
      {"numbered two alike, AMR silence",
       setup(Numbering::AlikeByTwo, Payload::AmrSilence, Cuts::None, false, Disorder::None)},
      {"numbered three alike, AMR silence",
       setup(Numbering::AlikeByThree, Payload::AmrSilence, Cuts::None, false, Disorder::None)},
      {"no numbers, G.711 silence",
       setup(Numbering::NoNumbers, Payload::G711Silence, Cuts::None, true, Disorder::None)},
      {"a counter per track", setup(Numbering::CounterPerTrack, Payload::VariedAmr, Cuts::None, false, Disorder::None)},
      {"two data kinds counted apart",
       setup(Numbering::DataKindsApart, Payload::VariedAmr, Cuts::None, false, Disorder::None)},
      {"sound and data in one count, each data record overtaken",
       setup(Numbering::SoundAndDataInOneCount, Payload::VariedAmr, Cuts::None, false, Disorder::DataOvertakenBySound)},
      {"numbers drawn from [0,16)",
       setup(Numbering::SmallRange, Payload::VariedAmr, Cuts::None, false, Disorder::None)},
      {"numbers drawn from [0,16), copies, overtaken, lost and damaged records",
       setup(Numbering::SmallRange, Payload::VariedAmr, Cuts::None, false, Disorder::Drawn, 3)},
      {"steps by one, frames cut alike",
       setup(Numbering::StepsByOne, Payload::VariedAmr, Cuts::Alike, false, Disorder::None)},
      {"steps by one, frames cut alike, copies, overtaken, lost and damaged records",
       setup(Numbering::StepsByOne, Payload::VariedAmr, Cuts::Alike, false, Disorder::Drawn, 5)},
      {"steps by one, frames cut alike, the middle record delivered twice",
       setup(Numbering::StepsByOne, Payload::VariedAmr, Cuts::Alike, false, Disorder::OneCopy)},
      {"steps by one, frames cut alike, the middle record overtaken by the next",
       setup(Numbering::StepsByOne, Payload::VariedAmr, Cuts::Alike, false, Disorder::OneOvertaken)},
      {"cycling through 16 numbers, frames cut alike",
       [&] {
         SourceSetup s = setup(Numbering::Cycling, Payload::VariedAmr, Cuts::Alike, false, Disorder::None);
         s.cycle = 16;
         return s;
       }()},
      {"numbered two alike, frames cut alike",
       setup(Numbering::AlikeByTwo, Payload::VariedAmr, Cuts::Alike, false, Disorder::None)},
      {"sound and data in one count, frames cut alike",
       setup(Numbering::SoundAndDataInOneCount, Payload::VariedAmr, Cuts::Alike, false, Disorder::None)},
      {"the new stream, frames cut alike",
       [&] {
         SourceSetup s = setup(Numbering::NoNumbers, Payload::VariedAmr, Cuts::Alike, false, Disorder::None);
         s.newStream = true;
         return s;
       }()},
      {"steps by one, frames cut where the records' size falls",
       setup(Numbering::StepsByOne, Payload::VariedAmr, Cuts::Drifting, false, Disorder::None)},
      {"no numbers, frames cut where the records' size falls",
       setup(Numbering::NoNumbers, Payload::VariedAmr, Cuts::Drifting, false, Disorder::None)},
      // What a break costs.
      {"AMR silence, numbered by one, frames cut where the records' size falls, one record lost",
       setup(Numbering::StepsByOne, Payload::AmrSilence, Cuts::Drifting, false, Disorder::OneLost)},
      {"AMR silence, no numbers, frames cut where the records' size falls, one record lost",
       setup(Numbering::NoNumbers, Payload::AmrSilence, Cuts::Drifting, false, Disorder::OneLost)},
      {"varied AMR, numbered by one, frames cut where the records' size falls, one record lost",
       setup(Numbering::StepsByOne, Payload::VariedAmr, Cuts::Drifting, false, Disorder::OneLost)},
      {"AMR talk and pauses, numbered by one, frames cut where the records' size falls, one record lost",
       setup(Numbering::StepsByOne, Payload::AmrTalk, Cuts::Drifting, false, Disorder::OneLost)},
      {"varied AMR, numbered by one, frames cut where the records' size falls, copies, overtaken, lost and damaged "
       "records",
       setup(Numbering::StepsByOne, Payload::VariedAmr, Cuts::Drifting, false, Disorder::Drawn, 5)},
      {"AMR silence, no numbers, frames cut where the records' size falls, opened 10 bytes into a frame",
       [&] {
         SourceSetup s = setup(Numbering::NoNumbers, Payload::AmrSilence, Cuts::Drifting, false, Disorder::None);
         s.openAt = 10;
         return s;
       }()},
      {"AMR silence, numbered by one, frames cut where the records' size falls, a stop before the 21st record",
       [&] {
         SourceSetup s = setup(Numbering::StepsByOne, Payload::AmrSilence, Cuts::Drifting, false, Disorder::None);
         s.stopBefore = 21;
         return s;
       }()},
      // Records shorter than a frame: none is heard from a header it may
      // hold by chance.
      {"an AMR tone, numbered by one, records of 11 bytes, the middle record lost",
       sized(Numbering::StepsByOne, Payload::AmrTone, 11, Disorder::OneLost)},
      {"varied AMR, numbered by one, records of 20 bytes, the middle record delivered twice",
       sized(Numbering::StepsByOne, Payload::VariedAmr, 20, Disorder::OneCopy)},
      {"an AMR tone, numbered by one, records of 20 bytes, the middle record overtaken by the next",
       sized(Numbering::StepsByOne, Payload::AmrTone, 20, Disorder::OneOvertaken)},
      // A stop in a pause: the records' ends there tell nothing of where the
      // source cuts.
      {"AMR talk and pauses, numbered by one, records of 40 bytes, a stop in a pause, the first record after it that "
       "cuts a frame lost",
       stopInPause(Numbering::StepsByOne, 40, 1)},
      {"AMR talk and pauses, no numbers, records of 40 bytes, a stop in a pause, the first record after it that cuts a "
       "frame lost",
       stopInPause(Numbering::NoNumbers, 40, 1)},
  };
  for (const FixedRow& row : rows) {
    const Judged j = Walk(row.setup);
    std::printf(
        "[ measured ] %s: %zu frames heard; the source sent %zu, the %zu sound records delivered intact hold %zu "
        "(%zu that may be let go, %zu of them heard); %zu data records of %zu reached the overlay\n",
        row.name, j.sound.framesHeard, j.sourceFrames, j.soundRecords, j.framesSent, j.sound.mayFrames,
        j.sound.mayHeard, j.dataReached, j.dataExpected);
  }
}

}  // namespace
}  // namespace playsdk
