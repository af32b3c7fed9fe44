// What a play port hears of a VSAV source's sound and data records, whatever
// way the source numbers them. No format fixes how a source numbers its sound
// and data records, so the port drops a record only on evidence: a copy (the
// same record's bytes again) and a record overtaken by its successor in a count
// that steps by one (its number is one the successor's gap skipped). Each row
// is a numbering a source may use; its records carry AMR frames, none cut by a
// record's end, and data records that the port hands to its overlay drawer.
// Played through a real port, the sound heard must be byte for byte what a
// decoder makes of the frames of the records that should be heard, in the
// order they came, and the overlay must get each such data record once, in
// order. A failing run prints its records as they were delivered.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/play/IvsOverlay.h"
#include "platform/play/playgraph.h"
#include "platform/play/tests/AmrPort.h"
#include "platform/play/vurodi.h"

namespace playsdk {
namespace {

using playtest::Bytes;

enum class Kind { Sound, Data };
struct Numbered {
  Kind kind;
  uint32_t number;
};

// Sound records after the lead-in's, and the frames each carries.
constexpr int kSoundRecords = 40;
constexpr int kFramesPerRecord = 8;
// VSAV data kind 9: analysis data the callback manager hands to the overlay as
// kind 9.
constexpr uint8_t kDataKindIndex = 9;
constexpr int kOverlayKind = 9;
constexpr uint64_t kFrameUs = 20000;

// ---------------------------------------------------------------- numberings

// Sound records stepping by one from `first` (the lead-in's record is first).
std::vector<Numbered> StepsByOneFrom(uint32_t first) {
  std::vector<Numbered> out;
  for (uint32_t i = 0; i <= kSoundRecords; ++i) out.push_back({Kind::Sound, first + i});
  return out;
}

// Sound and data records in one count stepping by one, a data record after
// every second sound record.
std::vector<Numbered> SoundAndDataInOneCount(std::mt19937&) {
  std::vector<Numbered> out;
  uint32_t count = 0;
  for (int i = 0; i <= kSoundRecords; ++i) {
    out.push_back({Kind::Sound, count++});
    if (i % 2 == 1) out.push_back({Kind::Data, count++});
  }
  return out;
}

// One number for each `share` sound records.
template <int share>
std::vector<Numbered> OneNumberPer(std::mt19937&) {
  std::vector<Numbered> out;
  for (uint32_t i = 0; i <= kSoundRecords; ++i) out.push_back({Kind::Sound, i / share});
  return out;
}

// Sound and data from counters of their own; the data counter starts 5 above
// the sound counter and gains on it (two data records after every third sound
// record) until it is 17 above.
std::vector<Numbered> OwnCountersDataAbove(std::mt19937&) {
  std::vector<Numbered> out;
  uint32_t data = 5;
  for (uint32_t sound = 0; sound <= kSoundRecords; ++sound) {
    out.push_back({Kind::Sound, sound});
    out.push_back({Kind::Data, data++});
    if (sound % 3 == 2 && data - (sound + 1) < 17) out.push_back({Kind::Data, data++});
  }
  return out;
}

// Sound and data from counters of their own, data one below the sound counter
// for the first half and one above for the rest.
std::vector<Numbered> OwnCountersDataAround(std::mt19937&) {
  std::vector<Numbered> out;
  uint32_t data = 0xFFFFFFFFu;
  for (uint32_t sound = 0; sound <= kSoundRecords; ++sound) {
    out.push_back({Kind::Sound, sound});
    if (sound == kSoundRecords / 2) {
      out.push_back({Kind::Data, data++});
      out.push_back({Kind::Data, data++});
    }
    out.push_back({Kind::Data, data++});
  }
  return out;
}

// Two data records for each sound record, each kind counted apart.
std::vector<Numbered> TwoDataPerSoundCountedApart(std::mt19937&) {
  std::vector<Numbered> out;
  for (uint32_t sound = 0; sound <= kSoundRecords; ++sound) {
    out.push_back({Kind::Sound, sound});
    out.push_back({Kind::Data, 2 * sound});
    out.push_back({Kind::Data, 2 * sound + 1});
  }
  return out;
}

std::vector<Numbered> CyclingZeroToSeven(std::mt19937&) {
  std::vector<Numbered> out;
  for (uint32_t i = 0; i <= kSoundRecords; ++i) out.push_back({Kind::Sound, i % 8});
  return out;
}

// The numbers start again at 0 after ten records, without a stop.
std::vector<Numbered> RestartAfterTen(std::mt19937&) {
  std::vector<Numbered> out;
  for (uint32_t i = 0; i <= kSoundRecords; ++i) out.push_back({Kind::Sound, i < 10 ? i : i - 10});
  return out;
}

// Sound and data mixed at random, numbered in runs that step by one, numbers
// repeated, and fresh numbers anywhere in the 32 bits; no record twice.
std::vector<Numbered> RandomNumbers(std::mt19937& draw) {
  std::vector<Numbered> out;
  uint32_t number = static_cast<uint32_t>(draw());
  out.push_back({Kind::Sound, number});
  for (int sound = 0; sound < kSoundRecords;) {
    const Kind kind = draw() % 3 == 0 ? Kind::Data : Kind::Sound;
    const uint32_t move = draw() % 20;
    if (move < 9) {
      ++number;
    } else if (move >= 12) {
      number = static_cast<uint32_t>(draw());
    }
    out.push_back({kind, number});
    if (kind == Kind::Sound) ++sound;
  }
  return out;
}

// Every record a fresh number anywhere in the 32 bits.
std::vector<Numbered> FreshNumbers(std::mt19937& draw) {
  std::vector<Numbered> out;
  out.push_back({Kind::Sound, static_cast<uint32_t>(draw())});
  for (int sound = 0; sound < kSoundRecords;) {
    const Kind kind = draw() % 3 == 0 ? Kind::Data : Kind::Sound;
    out.push_back({kind, static_cast<uint32_t>(draw())});
    if (kind == Kind::Sound) ++sound;
  }
  return out;
}

// What an overtaken record's numbering proves.
enum class Overtaken {
  NotMixedIn,  // some overtaking the row's runs prove, some not: only copies are mixed in
  Late,        // the count steps by one: the overtaken number is one its successor's gap skipped
               // (unless the record goes on from the one of its own kind just before)
  Unproven,    // the numbers prove nothing: the overtaken record is heard where it comes
};

struct NumberingRow {
  const char* name;
  std::vector<Numbered> (*numbering)(std::mt19937& draw);
  Overtaken overtaken;
  int seeds;  // numberings drawn (for a numbering of its own, the places of copies and overtaken records)
  // Whether each sound record's number agrees with the count the format
  // assumes (one count for sound and data), so that a frame cut by a sound
  // record's end is completed by the next one.
  bool countHolds = false;
};
void PrintTo(const NumberingRow& row, std::ostream* out) { *out << row.name; }

// ---------------------------------------------------------------- records and their delivery

struct Sent {
  Kind kind;
  uint32_t number;
  std::vector<uint8_t> bytes;        // the VSAV record
  std::vector<const Bytes*> frames;  // sound: what it carries
  Bytes data;                        // data: its payload
};

struct Delivered {
  const Sent* record;
  bool heard;  // what the port must do with it
  const char* why;
};

// Where a frame is cut when records cut frames: after its first 10 bytes.
constexpr size_t kCut = 10;

// The VSAV records of a numbering: the first sound record carries the
// lead-in, each further one kFramesPerRecord frames. With `cutFrames`, each
// sound record after the first two ends with the first bytes of the next
// sound record's first frame, which that record goes on from.
std::vector<Sent> Records(const std::vector<Numbered>& numbering, const playtest::AmrRecords& amr,
                          Daver::StreamParser::VsavWriter& writer, bool cutFrames) {
  std::vector<Sent> out;
  std::vector<Bytes> payloads;
  size_t sound = 0;
  size_t lastSound = 0;  // the record index of the last sound record after the lead-in's
  for (size_t i = 0; i < numbering.size(); ++i) {
    Sent record{numbering[i].kind, numbering[i].number, {}, {}, {}};
    Bytes payload;
    if (record.kind == Kind::Sound) {
      if (sound == 0) {
        record.frames.push_back(&amr.lead);
      } else {
        for (size_t f = (sound - 1) * kFramesPerRecord; f < sound * kFramesPerRecord; ++f)
          record.frames.push_back(&amr.frames[f]);
      }
      for (const Bytes* frame : record.frames) payload.insert(payload.end(), frame->begin(), frame->end());
      if (cutFrames && sound >= 2) {
        payloads[lastSound].insert(payloads[lastSound].end(), payload.begin(), payload.begin() + kCut);
        payload.erase(payload.begin(), payload.begin() + kCut);
      }
      if (sound >= 1) lastSound = i;
      ++sound;
    } else {
      const std::string text = "data record " + std::to_string(i);
      record.data.assign(text.begin(), text.end());
      payload = record.data;
    }
    payloads.push_back(std::move(payload));
    out.push_back(std::move(record));
  }
  for (size_t i = 0; i < out.size(); ++i) {
    writer.otherSequence = out[i].number;
    if (out[i].kind == Kind::Sound) {
      writer.AppendAudio(payloads[i], out[i].bytes);
    } else {
      writer.AppendData(kDataKindIndex, payloads[i], out[i].bytes);
    }
  }
  return out;
}

// The records as sent, each heard.
std::vector<Delivered> AsSent(const std::vector<Sent>& records) {
  std::vector<Delivered> out;
  for (const Sent& record : records) out.push_back({&record, true, ""});
  return out;
}

// At seeded places a record overtaken by its successor (never the lead-in's,
// never two places next to each other), then copies of records sent a little
// before put in at seeded places.
std::vector<Delivered> WithCopiesAndOvertaken(const std::vector<Sent>& records, Overtaken overtaken, std::mt19937& draw) {
  std::vector<Delivered> order = AsSent(records);
  if (overtaken != Overtaken::NotMixedIn) {
    for (size_t i = 2; i + 1 < order.size(); ++i) {
      if (draw() % 5 != 0) continue;
      std::swap(order[i], order[i + 1]);
      const Sent& before = *order[i - 1].record;
      const Sent& overtaker = *order[i].record;
      const Sent& late = *order[i + 1].record;
      // Sound overtaken by data goes on from the sound record before: what
      // is heard is still in order, and the numbers cannot tell it from
      // sound and data counted apart.
      const bool inOrderInItsKind =
          overtaker.kind != late.kind && before.kind == late.kind && before.number + 1 == late.number;
      order[i + 1].heard = overtaken == Overtaken::Unproven || inOrderInItsKind;
      order[i + 1].why = overtaken == Overtaken::Unproven ? "overtaken, unproven"
                         : inOrderInItsKind               ? "overtaken, in order in its kind"
                                                          : "overtaken, late";
      i += 2;  // the record after a swapped pair is in its place
    }
  }
  std::vector<Delivered> out;
  for (size_t i = 0; i < order.size(); ++i) {
    out.push_back(order[i]);
    if (i == 0 || draw() % 4 != 0) continue;
    const size_t back = std::min<size_t>(draw() % 6, i - 1);
    out.push_back({order[i - back].record, false, "copy"});
  }
  return out;
}

std::string Describe(const std::vector<Delivered>& delivery) {
  std::ostringstream out;
  for (const Delivered& d : delivery) {
    out << (d.record->kind == Kind::Sound ? "S" : "D") << d.record->number;
    if (!d.heard) out << "(skip: " << d.why << ")";
    if (d.heard && *d.why) out << "(" << d.why << ")";
    out << ' ';
  }
  return out.str();
}

// Keeps what the port hands its overlay drawer.
struct DataProbe : IIvsOverlayPlugIn {
  std::mutex mutex;
  std::vector<Bytes> inputs;
  void SetWindow(void*) override {}
  void Input(const uint8_t* data, int kind, int length, int) override {
    std::lock_guard<std::mutex> lock(mutex);
    if (kind == kOverlayKind) inputs.emplace_back(data, data + length);
  }
  void Draw(void*) override {}
  void Stop() override {}
  std::vector<Bytes> Inputs() {
    std::lock_guard<std::mutex> lock(mutex);
    return inputs;
  }
};

struct Outcome {
  Bytes sound;
  std::vector<Bytes> data;
};

Outcome PlayThroughAPort(const std::vector<Delivered>& delivery) {
  playtest::AmrPlayer player;
  DataProbe probe;
  CPlayGraph* graph = PlayPortGraph(player.port);
  EXPECT_NE(graph, nullptr);
  if (graph) graph->Overlay().Attach(&probe);
  std::vector<std::vector<uint8_t>> bytes;
  uint64_t playUs = 0;
  for (const Delivered& d : delivery) {
    bytes.push_back(d.record->bytes);
    for (const Bytes* frame : d.record->frames) playUs += frame->size() / playtest::kAmrFrameBytes * kFrameUs;
  }
  player.InputAll(bytes, playUs);
  Outcome outcome;
  outcome.data = probe.Inputs();
  outcome.sound = player.Close();
  return outcome;
}

// Plays the delivery and checks it against what should be heard; the first
// seed of a delivery as sent prints what was heard.
void ExpectHeard(const char* row, uint32_t seed, const std::vector<Delivered>& delivery, bool measure) {
  std::vector<const Bytes*> frames;
  std::vector<Bytes> data;
  size_t expectedFrames = 0;
  for (const Delivered& d : delivery) {
    if (!d.heard) continue;
    for (const Bytes* frame : d.record->frames) {
      frames.push_back(frame);
      expectedFrames += frame->size() / playtest::kAmrFrameBytes;
    }
    if (d.record->kind == Kind::Data) data.push_back(d.record->data);
  }
  const Bytes expected = playtest::DecodeAmrFrames(frames);
  const Outcome outcome = PlayThroughAPort(delivery);
  const size_t heardFrames = outcome.sound.size() / playtest::kAmrFrameSound;
  size_t firstDifference = 0;
  while (firstDifference < std::min(expected.size(), outcome.sound.size()) &&
         expected[firstDifference] == outcome.sound[firstDifference])
    ++firstDifference;
  EXPECT_TRUE(outcome.sound == expected)
      << row << ", seed " << seed << ": " << heardFrames << " frames heard of " << expectedFrames << ", "
      << outcome.sound.size() << " bytes where " << expected.size() << ", the first difference at byte "
      << firstDifference << "\n  delivered: " << Describe(delivery);
  EXPECT_TRUE(outcome.data == data) << row << ", seed " << seed << ": " << outcome.data.size()
                                    << " data records reached the overlay of " << data.size()
                                    << "\n  delivered: " << Describe(delivery);
  if (measure && seed == 1) {
    std::printf("[ measured ] %s: %zu frames heard of %zu (%zu bytes), %zu data records of %zu\n", row, heardFrames,
                expectedFrames, outcome.sound.size(), outcome.data.size(), data.size());
  }
}

class RecordNumberingTest : public ::testing::TestWithParam<NumberingRow> {
 protected:
  static void SetUpTestSuite() {
    amr_ = new playtest::AmrRecords(playtest::EncodeAmr(kSoundRecords * kFramesPerRecord, playtest::AmrSignal::Varied));
  }
  static void TearDownTestSuite() {
    delete amr_;
    amr_ = nullptr;
  }
  // The row's records for a seed, written as the source writes them.
  std::vector<Sent> RecordsOf(uint32_t seed, bool cutFrames = false) {
    std::mt19937 draw(seed);
    Daver::StreamParser::VsavWriter writer{Daver::StreamParser::VsavVideoFormat{},
                                           Daver::StreamParser::VsavAudioFormat{1, static_cast<uint8_t>(kAudioAmr), 0}};
    return Records(GetParam().numbering(draw), *amr_, writer, cutFrames);
  }
  static playtest::AmrRecords* amr_;
};

playtest::AmrRecords* RecordNumberingTest::amr_ = nullptr;

TEST_P(RecordNumberingTest, EveryRecordSentIsHeardByteForByte) {
  ASSERT_EQ(amr_->frames.size(), static_cast<size_t>(kSoundRecords * kFramesPerRecord));
  const NumberingRow& row = GetParam();
  for (uint32_t seed = 1; seed <= static_cast<uint32_t>(row.seeds); ++seed) {
    const std::vector<Sent> records = RecordsOf(seed);
    ExpectHeard(row.name, seed, AsSent(records), true);
    if (HasFailure()) return;
  }
}

TEST_P(RecordNumberingTest, CopiesAndProvenLateRecordsAreSkippedAndTheRestHeard) {
  const NumberingRow& row = GetParam();
  for (uint32_t seed = 1; seed <= static_cast<uint32_t>(row.seeds); ++seed) {
    const std::vector<Sent> records = RecordsOf(seed);
    std::mt19937 places(seed * 7919u);
    ExpectHeard(row.name, seed, WithCopiesAndOvertaken(records, row.overtaken, places), false);
    if (HasFailure()) return;
  }
}

// Where the numbers agree with the count, a frame cut by a sound record's end
// is completed by the next sound record: the port hears the stream byte for
// byte as if no frame had been cut.
class CutFramesTest : public RecordNumberingTest {};

TEST_P(CutFramesTest, FramesCutByRecordsAreCompletedWhereTheCountHolds) {
  const NumberingRow& row = GetParam();
  for (uint32_t seed = 1; seed <= static_cast<uint32_t>(row.seeds); ++seed) {
    const std::vector<Sent> records = RecordsOf(seed, true);
    ExpectHeard(row.name, seed, AsSent(records), false);
    if (HasFailure()) return;
  }
}

std::vector<Numbered> StepsByOne(std::mt19937&) { return StepsByOneFrom(0); }
std::vector<Numbered> StepsByOneAcross2To31(std::mt19937&) { return StepsByOneFrom(0x80000000u - 20); }
std::vector<Numbered> StepsByOneAcrossTheWrap(std::mt19937&) { return StepsByOneFrom(0xFFFFFFFFu - 20); }

const NumberingRow kNumberings[] = {
    NumberingRow{"StepsByOne", StepsByOne, Overtaken::Late, 3, true},
    NumberingRow{"StepsByOneAcross2To31", StepsByOneAcross2To31, Overtaken::Late, 2, true},
    NumberingRow{"StepsByOneAcrossTheWrap", StepsByOneAcrossTheWrap, Overtaken::Late, 2, true},
    NumberingRow{"SoundAndDataInOneCount", SoundAndDataInOneCount, Overtaken::Late, 3, true},
    NumberingRow{"OneNumberPerTwoSoundRecords", OneNumberPer<2>, Overtaken::Unproven, 2, true},
    NumberingRow{"OneNumberPerThreeSoundRecords", OneNumberPer<3>, Overtaken::Unproven, 2, true},
    NumberingRow{"OwnCountersDataFiveToSeventeenAbove", OwnCountersDataAbove, Overtaken::NotMixedIn, 2},
    NumberingRow{"OwnCountersDataOneAboveOrBelow", OwnCountersDataAround, Overtaken::NotMixedIn, 2},
    NumberingRow{"TwoDataRecordsPerSoundCountedApart", TwoDataPerSoundCountedApart, Overtaken::NotMixedIn, 2},
    NumberingRow{"NumbersCyclingZeroToSeven", CyclingZeroToSeven, Overtaken::NotMixedIn, 2},
    NumberingRow{"RestartAtZeroAfterTenRecords", RestartAfterTen, Overtaken::NotMixedIn, 2},
    NumberingRow{"RandomNumbers", RandomNumbers, Overtaken::NotMixedIn, 60},
    NumberingRow{"FreshRandomNumbers", FreshNumbers, Overtaken::Unproven, 30},
};

// Sound and data from counters of their own, in runs of three records of a
// kind, the data counter `offset` from the sound's, the record of `lost`'s
// kind numbered `lostNumber` never sent (as a network loses one).
std::vector<Numbered> OwnCountersInRunsWithALoss(int32_t offset, Kind lost, uint32_t lostNumber) {
  std::vector<Numbered> out;
  uint32_t sound = 0;
  uint32_t data = static_cast<uint32_t>(offset);
  int soundSent = 0;
  while (soundSent <= kSoundRecords) {
    for (int i = 0; i < 3 && soundSent <= kSoundRecords; ++i, ++sound) {
      if (lost == Kind::Sound && sound == lostNumber) continue;
      out.push_back({Kind::Sound, sound});
      ++soundSent;
    }
    for (int i = 0; i < 3; ++i, ++data) {
      if (lost == Kind::Data && data == lostNumber) continue;
      out.push_back({Kind::Data, data});
    }
  }
  return out;
}

// A source counting sound and data apart loses one record. In one count the
// gap the other kind's record makes before the next record of the lost one's
// kind reads that record as overtaken, and nothing tells it from one; but the
// records of that kind after it go on by one from it in their own numbering
// and are heard, so one loss costs at most the one record after it, never a
// run of sound (silence) or of analysis data.
TEST(RecordNumberingLossTest, ALostRecordCostsAtMostTheRecordOfItsKindAfterIt) {
  const playtest::AmrRecords amr = playtest::EncodeAmr(kSoundRecords * kFramesPerRecord, playtest::AmrSignal::Varied);
  struct Row {
    const char* name;
    int32_t offset;
    Kind lost;
    uint32_t lostNumber;
    uint32_t lostCount;  // numbers lost from lostNumber on
  };
  const Row rows[] = {
      {"a sound record lost, data 8 above", 8, Kind::Sound, 9, 1},
      {"a data record lost, data 8 below", -8, Kind::Data, 9, 1},
      {"two sound records lost, data 12 above", 12, Kind::Sound, 15, 2},
  };
  for (const Row& row : rows) {
    std::vector<Numbered> numbering = OwnCountersInRunsWithALoss(row.offset, row.lost, row.lostNumber);
    for (uint32_t more = 1; more < row.lostCount; ++more) {
      numbering.erase(std::find_if(numbering.begin(), numbering.end(), [&](const Numbered& n) {
        return n.kind == row.lost && n.number == row.lostNumber + more;
      }));
    }
    Daver::StreamParser::VsavWriter writer{Daver::StreamParser::VsavVideoFormat{},
                                           Daver::StreamParser::VsavAudioFormat{1, static_cast<uint8_t>(kAudioAmr), 0}};
    const std::vector<Sent> records = Records(numbering, amr, writer, false);
    std::vector<Delivered> delivery = AsSent(records);
    // The first record of the lost kind after the loss lies in the gap the
    // other kind left: read as overtaken.
    for (Delivered& d : delivery) {
      if (d.record->kind == row.lost && d.record->number == row.lostNumber + row.lostCount) {
        d.heard = false;
        d.why = "after a loss, read as overtaken";
        break;
      }
    }
    ExpectHeard(row.name, 1, delivery, false);
  }
}

std::vector<NumberingRow> CountHolds() {
  std::vector<NumberingRow> rows;
  for (const NumberingRow& row : kNumberings)
    if (row.countHolds) rows.push_back(row);
  return rows;
}

std::string RowName(const ::testing::TestParamInfo<NumberingRow>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Numberings, RecordNumberingTest, ::testing::ValuesIn(kNumberings), RowName);
INSTANTIATE_TEST_SUITE_P(Numberings, CutFramesTest, ::testing::ValuesIn(CountHolds()), RowName);

}  // namespace
}  // namespace playsdk
