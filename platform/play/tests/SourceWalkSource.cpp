#include "platform/play/tests/SourceWalkSource.h"

#include <opencore-amrnb/interf_enc.h>

#include <algorithm>
#include <cmath>
#include <sstream>

#include "platform/play/stream/testing/VendorWriter.h"
#include "platform/play/stream/testing/VsavWriter.h"

namespace playsdk::sourcewalk {

namespace sp = Daver::StreamParser;


std::string Describe(const SourceSetup& s) {
  std::ostringstream out;
  if (s.newStream) out << "the new stream, ";
  out << "numbers " << kNumberingNames[static_cast<int>(s.numbering)];
  if (s.numbering == Numbering::Cycling) out << " (" << s.cycle << ")";
  out << ", " << kPayloadNames[static_cast<int>(s.payload)];
  if (s.payload == Payload::AmrMode) out << " (" << kAmrModeNames[s.mode] << " kbit/s)";
  out << ", " << kCutNames[static_cast<int>(s.cuts)];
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
  if (s.disorder == Disorder::LapLost) out << ", " << s.cycle << " records of the first track lost in a row";
  if (s.stopBefore) out << ", a stop before the " << s.stopBefore << "th sound record delivered";
  if (s.loseCutAfterStop) out << ", the first record after it that cuts a frame lost";
  if (s.stopInPause) out << ", a stop in a pause, the first record after it that cuts a frame lost";
  return out.str();
}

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

std::vector<Bytes> EncodeMode(int mode, int count) {
  std::vector<Bytes> out;
  void* encoder = Encoder_Interface_init(0);
  if (!encoder) return out;
  std::mt19937 draw(20261220 + mode);
  std::uniform_int_distribution<int> hiss(-1500, 1500);
  double phase = 0;
  for (int f = 0; f < count; ++f) {
    short samples[160];
    for (int i = 0; i < 160; ++i) {
      const int n = f * 160 + i;
      phase += 0.1 + 0.15 * (1 + std::sin(n * 0.0007));
      samples[i] = static_cast<short>((4000 + 3000 * std::sin(n * 0.0013)) * std::sin(phase) + hiss(draw));
    }
    unsigned char bytes[64];
    const int n = Encoder_Interface_Encode(encoder, static_cast<Mode>(mode), samples, bytes, 0);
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
  s.mode = static_cast<int>(draw() % kAmrModes);
  s.cuts = s.payload == Payload::G711Silence ? Cuts::None : static_cast<Cuts>(draw() % 4);
  s.cutAt = 1 + draw() % (kFrameBytes - 1);
  // A frame a record, as a device's talk comes, half the time where the
  // source cuts nothing.
  if (s.cuts == Cuts::None && s.payload != Payload::G711Silence && draw() % 2 == 0) {
    s.framesPerRecord = 1;
    s.soundRecords = 60;
  }
  if (s.cuts == Cuts::Sized) {
    // Shorter than a frame as often as longer; as many records as hold some
    // 40 frames of 12.2 kbit/s.
    s.recordBytes = draw() % 2 == 0 ? 1 + draw() % kFrameBytes : 1 + draw() % 400;
    s.soundRecords = static_cast<int>(std::clamp<size_t>(40 * kFrameBytes / s.recordBytes, 24, 160));
  }
  s.steadyTime = draw() % 2 == 0;
  s.newStream = s.numbering == Numbering::NoNumbers && draw() % 2 == 0;
  // The numbers a cycling source goes through, and the records a lost lap
  // takes: 4 to 256.
  s.cycle = kShortestCycle + draw() % (kLongestCycle - kShortestCycle + 1);
  const Disorder disorders[] = {Disorder::None, Disorder::Drawn, Disorder::Drawn, Disorder::LapLost};
  s.disorder = disorders[draw() % 4];
  if (s.disorder == Disorder::LapLost) {
    // A lap lost, with as many records after it as before; records of a
    // frame or less where the lap is long. Only a cycling counter's laps go
    // past 64 records (the others lose as many only to keep the walk short).
    if (s.numbering != Numbering::Cycling) s.cycle = kShortestCycle + s.cycle % 61;
    if (s.cycle > 32 && s.cuts == Cuts::Sized) s.recordBytes = 1 + s.recordBytes % kFrameBytes;
    if (s.cycle > 32 && s.cuts != Cuts::Sized) s.framesPerRecord = 1;
    s.soundRecords = std::max(s.soundRecords, 2 * (8 + static_cast<int>(s.cycle)) * TracksOf(s.numbering));
    // Half the time the lap is lost right before the last number of the
    // first lap, whose step by one ends the longest run a lap shows.
    if (draw() % 2 == 0) s.lapLostAfter = static_cast<int>(s.cycle) - 2;
    // A lap of a counter that the reader knows (one of more than 31
    // numbers) that a source cutting frames loses is shown only by moving
    // time stamps; with steady ones it is the reader's one guess, which the
    // walk does not draw.
    if (s.cycle > 31 && s.cuts != Cuts::None) s.steadyTime = false;
  }
  if (s.payload != Payload::G711Silence && draw() % 4 == 0) s.openAt = 1 + draw() % (kFrameBytes - 1);
  if (draw() % 4 == 0) s.stopBefore = 2 + static_cast<int>(draw() % (s.soundRecords - 4));
  if (s.stopBefore && s.cuts != Cuts::None && draw() % 2 == 0) s.loseCutAfterStop = true;
  if (s.payload == Payload::AmrTalk && s.cuts != Cuts::None && s.stopBefore == 0 && draw() % 2 == 0) {
    s.stopInPause = true;
  }
  return s;
}
namespace {

// The numbers the source writes, record by record in its order.
void Number(Source& source, std::mt19937& draw) {
  const Numbering n = source.setup.numbering;
  uint32_t base = draw() % 3 == 0 ? static_cast<uint32_t>(draw()) : draw() % 100;
  if (n == Numbering::AcrossTheWrap) base = (draw() % 2 ? 0u : 0x80000000u) - 1 - draw() % 20;
  uint32_t secondTrack = base + 2 + draw() % 16;
  uint32_t data[2] = {static_cast<uint32_t>(base + draw() % 41 - 20), static_cast<uint32_t>(draw())};
  const uint32_t cycle = source.setup.cycle != 0 ? source.setup.cycle : 16;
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

}  // namespace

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
    const std::vector<Bytes>& from = stock.Of(setup.payload, setup.mode);
    for (size_t f = 0; frames.size() < static_cast<size_t>(perTrack * setup.framesPerRecord + 2) ||
                       frameAt[t].back() < driftingBytes + kFrameBytes;
         ++f) {
      // The second track reads the stock backwards: the frames two tracks
      // have next are not alike byte for byte (as a stock read twice from two
      // places would make them, over and over), which would leave the judge
      // a choice of track for each frame heard.
      const size_t k = f % from.size();
      frames.push_back(setup.payload == Payload::EqualRecords ? stock.varied[f % setup.framesPerRecord]
                                                              : from[t == 0 ? k : from.size() - 1 - k]);
      frameAt[t].push_back(frameAt[t].back() + frames.back().size());
    }
    at[t] = Boundaries(setup, frameAt[t], perTrack);
  }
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
        // Stamped with the time of the frame its first byte belongs to.
        if (begin <= from && from < end) r.stamp = static_cast<uint16_t>(f * (kFrameUs / 1000));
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
      r.stamp = static_cast<uint16_t>(r.trackOrder * (kFrameUs / 1000));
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
    if (setup.steadyTime) r.stamp = 0;
    fields.timeStamp = r.stamp;
    if (r.sound) {
      sp::AddExtAudio(fields.extensions, 1, amr ? kVsavAmr : kVsavG711a, 0);
      // Extension 0x96: the stream's tracks and this record's.
      if (tracks > 1)
        fields.extensions.insert(fields.extensions.end(),
                                 {0x96, static_cast<uint8_t>(tracks), static_cast<uint8_t>(r.track), 0});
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
  if (disorder == Disorder::LapLost) {
    // The records of the first track after the one named (or drawn from the
    // 9th on, while as many come after it).
    std::mt19937 draw(source.setup.seed * 6151u + 11);
    const uint32_t lap = source.setup.cycle != 0 ? source.setup.cycle : 16;
    std::vector<size_t> places;
    int last = 0;
    for (const Delivered& d : order)
      if (d.record->sound && d.record->track == 0) last = std::max(last, d.record->trackOrder);
    for (size_t i = 0; i < order.size(); ++i) {
      const Record& r = *order[i].record;
      if (!r.sound || r.track != 0) continue;
      const bool named = source.setup.lapLostAfter != 0 && r.trackOrder == source.setup.lapLostAfter;
      const bool drawn = source.setup.lapLostAfter == 0 && r.trackOrder >= 8 && r.trackOrder + static_cast<int>(lap) < last;
      if (named || drawn) places.push_back(i);
    }
    size_t lost = 0;
    if (!places.empty()) {
      for (size_t i = places[draw() % places.size()] + 1; i < order.size() && lost < lap;) {
        const Record& r = *order[i].record;
        if (r.sound && r.track == 0) {
          order.erase(order.begin() + static_cast<ptrdiff_t>(i));
          ++lost;
        } else {
          ++i;
        }
      }
    }
  }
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
  // A stop: the lead-in comes again for stream detection, then the rest
  // (less, where drawn, the first record after it that cuts a frame).
  int sound = 0;
  for (size_t i = 0; source.setup.stopBefore && i < out.size(); ++i) {
    if (!out[i].record->sound || ++sound != source.setup.stopBefore) continue;
    out.insert(out.begin() + static_cast<ptrdiff_t>(i), {&source.again, false, "", true});
    for (size_t k = i + 1; source.setup.loseCutAfterStop && k < out.size(); ++k) {
      if (!out[k].record->sound || out[k].record->cut < 0) continue;
      out.erase(out.begin() + static_cast<ptrdiff_t>(k));
      break;
    }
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

}  // namespace playsdk::sourcewalk
