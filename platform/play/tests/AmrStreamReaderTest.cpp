// Where AMR frames begin, read from the storage format: every frame an
// encoder writes reads as a unit of its size, and after a break the stream
// reader hears only the payload's own frames, whole and in order, wherever
// the payload begins in a frame and whatever the track carried before.
#include <gtest/gtest.h>
#include <opencore-amrnb/interf_enc.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/play/AudioDecode/AmrStorage.h"
#include "platform/play/AudioDecode/AmrStreamReader.h"
#include "platform/play/AudioDecode/CutFrameJoin.h"
#include "platform/play/tests/AmrPort.h"
#include "platform/play/stream/ParsedFrameInfo.h"
#include "platform/play/vurodi.h"

namespace playsdk {
namespace {

using playtest::Bytes;

// A stream of frames as an encoder wrote them, and where each begins.
struct AmrStream {
  const char* name;
  Bytes bytes;
  std::vector<size_t> starts;
};

// Frames of one mode, or of every mode and of pauses (SID and no-data frames
// of an encoder with discontinuous transmission), of speech, silence or a
// tone.
AmrStream EncodeAmrStream(const char* name, int frames, int mode, bool pauses, int signal, uint32_t seed = 0) {
  AmrStream out{name, {}, {}};
  void* encoder = Encoder_Interface_init(pauses ? 1 : 0);
  if (!encoder) return out;
  std::mt19937 draw(20261219 + seed);
  double phase = 0;
  Mode current = MR122;
  for (int f = 0; f < frames; ++f) {
    const bool quiet = pauses && (f / 25) % 2 == 1;
    // Every mode: a change every seven frames.
    if (mode >= 0) current = static_cast<Mode>(mode);
    if (mode < 0 && f % 7 == 0) current = static_cast<Mode>(draw() % 8);
    short samples[160];
    for (int i = 0; i < 160; ++i) {
      const int n = f * 160 + i;
      phase += 0.1 + 0.15 * (1 + std::sin(n * 0.0007));
      const double value = signal == 0 ? (4000 + 3000 * std::sin(n * 0.0013)) * std::sin(phase) + draw() % 3000 - 1500
                           : signal == 1 ? 0
                                         : 8000 * std::sin(n * 0.25);
      samples[i] = quiet ? 0 : static_cast<short>(value);
    }
    unsigned char bytes[64];
    const int n = Encoder_Interface_Encode(encoder, current, samples, bytes, 0);
    if (n <= 0) break;
    out.starts.push_back(out.bytes.size());
    out.bytes.insert(out.bytes.end(), bytes, bytes + n);
  }
  Encoder_Interface_exit(encoder);
  return out;
}

std::vector<AmrStream> AmrStreams() {
  std::vector<AmrStream> out;
  const char* const modeNames[8] = {"4.75", "5.15", "5.90", "6.70", "7.40", "7.95", "10.2", "12.2"};
  for (int mode = 0; mode < 8; ++mode) out.push_back(EncodeAmrStream(modeNames[mode], 240, mode, false, 0));
  out.push_back(EncodeAmrStream("12.2 silence", 240, MR122, false, 1));
  out.push_back(EncodeAmrStream("12.2 tone", 240, MR122, false, 2));
  out.push_back(EncodeAmrStream("12.2 talk and pauses", 400, MR122, true, 0));
  out.push_back(EncodeAmrStream("4.75 talk and pauses", 400, MR475, true, 0));
  out.push_back(EncodeAmrStream("every mode, talk and pauses", 400, -1, true, 0));
  return out;
}

// Every frame an encoder writes, of every mode and kind, reads as a unit of
// its own size, marked good, with its padding; the reserved frame types and a
// header whose padding bits are set read as nothing.
TEST(AmrStorageTest, FramesOfEveryKindReadAsTheEncoderWroteThem) {
  std::set<uint8_t> types;
  for (const AmrStream& stream : AmrStreams()) {
    for (size_t f = 0; f < stream.starts.size(); ++f) {
      const size_t end = f + 1 < stream.starts.size() ? stream.starts[f + 1] : stream.bytes.size();
      const uint8_t* p = stream.bytes.data() + stream.starts[f];
      const std::optional<amr::Unit> unit = amr::UnitAt(p, static_cast<uint32_t>(end - stream.starts[f]));
      ASSERT_TRUE(unit) << stream.name << ", frame " << f;
      EXPECT_EQ(unit->size, end - stream.starts[f]) << stream.name << ", frame " << f;
      EXPECT_TRUE(unit->good);
      EXPECT_TRUE(amr::PaddingHolds(*unit, p[unit->size - 1])) << stream.name << ", frame " << f;
      types.insert(unit->type);
    }
  }
  EXPECT_EQ(types, (std::set<uint8_t>{0, 1, 2, 3, 4, 5, 6, 7, amr::kTypeSid, amr::kTypeNoData}));
  for (uint8_t type = 9; type < 15; ++type) {
    const uint8_t header = static_cast<uint8_t>(type << 3 | 0x04);
    EXPECT_FALSE(amr::UnitAt(&header, 1)) << "reserved type " << int(type);
  }
  for (const uint8_t padding : {0x80, 0x01, 0x02}) {
    const uint8_t header = static_cast<uint8_t>(0x3C | padding);
    EXPECT_FALSE(amr::UnitAt(&header, 1));
  }
}

// The frames heard from one payload, by where they begin in it (those of
// payloads held before it, heard with it, are not its own).
struct FramesHeard : AmrFrameSink {
  const uint8_t* payload = nullptr;
  size_t size = SIZE_MAX;
  std::vector<size_t> at;  // where each frame heard begins in the payload
  void OnFrame(const uint8_t* bytes, uint32_t) override {
    const bool own = size == SIZE_MAX || (bytes >= payload && bytes < payload + size);
    if (own) at.push_back(static_cast<size_t>(bytes - payload));
  }
};

// After a break (a record lost, damaged, delivered twice or overtaken, the
// port opened or played again) the next payload may begin anywhere in a
// frame. Over every place it can begin in streams of every mode, of silence,
// a tone and talk with pauses, whatever the last payload of a source that
// cuts frames left (a frame's start kept, or nothing), told a break by the
// numbers or told nothing: the frames heard are the payload's own, whole and
// in order, to its end; only frames at its start that another reading of the
// format disputes are let go (none from where every reading agrees), and no
// byte is ever heard as a frame. A source whose payloads have
// all ended where a frame ended begins the next one with a frame: all of it
// is heard.
TEST(AmrStreamReaderTest, AfterABreakOnlyThePayloadsOwnFramesAreHeard) {
  constexpr size_t kPayload = 200;
  for (const AmrStream& stream : AmrStreams()) {
    auto frameAfter = [&](size_t byte) {
      return static_cast<size_t>(std::upper_bound(stream.starts.begin(), stream.starts.end(), byte) -
                                 stream.starts.begin());
    };
    size_t payloads = 0, framesSent = 0, framesLetGo = 0, payloadsLosing = 0;
    for (const Join join : {Join::Breaks, Join::Unknown}) {
      for (size_t begin = 150; begin + kPayload < stream.bytes.size(); begin += 3) {
        // The source's last payloads: one that ends 5 bytes into the frame
        // after byte 40, then one that ends 7 bytes into the frame after byte
        // 100 (its start kept) or where it ends (nothing kept).
        const size_t firstEnd = stream.starts[frameAfter(40)] + 5;
        const size_t lastEnd = stream.starts[frameAfter(100)] + (begin % 2 == 0 ? 7 : 0);
        AmrStreamReader reader;
        FramesHeard ignored;
        ignored.payload = stream.bytes.data();
        reader.Read(stream.bytes.data(), static_cast<uint32_t>(firstEnd), Join::Unknown, ignored);
        ignored.payload = stream.bytes.data() + firstEnd;
        reader.Read(ignored.payload, static_cast<uint32_t>(lastEnd - firstEnd), Join::Continues, ignored);
        FramesHeard heard;
        heard.payload = stream.bytes.data() + begin;
        heard.size = kPayload;
        reader.Read(heard.payload, kPayload, join, heard);
        std::vector<size_t> own;  // the payload's whole frames
        for (size_t f = 0; f + 1 < stream.starts.size(); ++f) {
          if (stream.starts[f] >= begin && stream.starts[f + 1] <= begin + kPayload) {
            own.push_back(stream.starts[f] - begin);
          }
        }
        if (heard.at.empty()) {
          // Whole frames from its first byte that its own bytes leave in
          // doubt: held for a run.
          EXPECT_EQ(reader.held(), 1u) << stream.name << ", payload at " << begin;
          continue;
        }
        ASSERT_LE(heard.at.size(), own.size()) << stream.name << ", payload at " << begin;
        const std::vector<size_t> tail(own.end() - static_cast<ptrdiff_t>(heard.at.size()), own.end());
        EXPECT_EQ(heard.at, tail) << stream.name << ", payload at " << begin << ": frames heard that it does not hold";
        EXPECT_LE(heard.at.front(), playtest::WhereReadingsAgree(Bytes(heard.payload, heard.payload + kPayload)))
            << stream.name << ", payload at " << begin << ": a frame let go where every reading agrees";
        ++payloads;
        framesSent += own.size();
        framesLetGo += own.size() - heard.at.size();
        payloadsLosing += own.size() > heard.at.size() ? 1 : 0;
      }
    }
    std::printf("[ measured ] %s: %zu payloads after a break, %zu let go frames of their own (%zu of %zu frames)\n",
                stream.name, payloads, payloadsLosing, framesLetGo, framesSent);
    // Payloads of whole frames, one lost between: one payload that ended
    // where a frame ended proves nothing of where the next begins, so its
    // frames are heard from where every reading agrees (or before, where
    // three frames outweigh another reading), each whole and in order.
    for (size_t f = 10; f + 20 < stream.starts.size(); ++f) {
      AmrStreamReader reader;
      FramesHeard ignored;
      ignored.payload = stream.bytes.data() + stream.starts[5];
      reader.Read(ignored.payload, static_cast<uint32_t>(stream.starts[10] - stream.starts[5]), Join::Unknown,
                  ignored);
      FramesHeard heard;
      heard.payload = stream.bytes.data() + stream.starts[f];
      const size_t size = stream.starts[f + 10] - stream.starts[f];
      heard.size = size;
      reader.Read(heard.payload, static_cast<uint32_t>(size), Join::Breaks, heard);
      std::vector<size_t> own;
      for (size_t g = f; g < f + 10; ++g) own.push_back(stream.starts[g] - stream.starts[f]);
      ASSERT_LE(heard.at.size(), own.size()) << stream.name << ", whole frames from frame " << f;
      EXPECT_TRUE(std::equal(heard.at.begin(), heard.at.end(), own.end() - static_cast<ptrdiff_t>(heard.at.size())))
          << stream.name << ", whole frames from frame " << f;
      if (heard.at.empty()) continue;  // nothing placed (a pause of no-data frames may lie inside a frame)
      EXPECT_LE(heard.at.front(), playtest::WhereReadingsAgree(Bytes(heard.payload, heard.payload + size)))
          << stream.name << ", whole frames from frame " << f;
    }
  }
}

// The same with the reader as the track's own records left it just before the
// break, so that it knows the stream's mode, pause and cuts as they were
// there: records of 201 bytes (no frame size divides it: the source cuts
// frames) read in step, numbered by one, then one lost, of any length up to
// 201 bytes, and the next told a break by the numbers or told nothing. Over
// every place the record after the break can begin in streams of every
// mode, of mode changes and of talk with pauses, with other voices too: the
// frames heard are the payload's own, whole and in order, to its end. A
// frame that goes on in the track's mode or pause is no proof that its bytes
// are a frame: the tail of the frame the break cut can read as one, in a
// mode the stream changed to or as no data after a pause.
TEST(AmrStreamReaderTest, AfterABreakNoByteIsHeardAsAFrameWhateverTheTrackCarriedBefore) {
  constexpr size_t kRecord = 201;
  std::vector<AmrStream> streams = AmrStreams();
  for (uint32_t seed = 1; seed <= 3; ++seed) {
    streams.push_back(EncodeAmrStream("every mode, talk and pauses (another voice)", 400, -1, true, 0, seed));
    streams.push_back(EncodeAmrStream("every mode (another voice)", 400, -1, false, 0, seed));
    streams.push_back(EncodeAmrStream("4.75 talk and pauses (another voice)", 400, MR475, true, 0, seed));
  }
  for (const AmrStream& stream : streams) {
    const Bytes& s = stream.bytes;
    size_t misread = 0, payloads = 0;
    // Reads the record at `begin` after the break, the reader as `before`.
    auto readAfterBreak = [&](const AmrStreamReader& before, size_t begin, Join join) {
      std::vector<size_t> own;  // where the payload's whole frames begin
      for (size_t f = 0; f + 1 < stream.starts.size(); ++f) {
        if (stream.starts[f] >= begin && stream.starts[f + 1] <= begin + kRecord) own.push_back(stream.starts[f] - begin);
      }
      AmrStreamReader reader = before;
      FramesHeard heard;
      heard.payload = s.data() + begin;
      heard.size = kRecord;
      reader.Read(heard.payload, static_cast<uint32_t>(kRecord), join, heard);
      ++payloads;
      if (heard.at.size() <= own.size() &&
          std::equal(heard.at.begin(), heard.at.end(), own.end() - static_cast<ptrdiff_t>(heard.at.size()))) {
        return;
      }
      if (++misread > 2) return;
      std::ostringstream out;
      for (const size_t place : heard.at) out << ' ' << place;
      out << "; its frames begin at";
      for (const size_t place : own) out << ' ' << place;
      ADD_FAILURE() << stream.name << ": the record at byte " << begin << ", told "
                    << (join == Join::Breaks ? "a break" : "nothing") << ", was heard from bytes" << out.str();
    };
    AmrStreamReader inStep;
    FramesHeard ignored;
    for (size_t at = 0, record = 0; at + 3 * kRecord < s.size(); at += kRecord, ++record) {
      ignored.payload = s.data() + at;
      inStep.Read(ignored.payload, static_cast<uint32_t>(kRecord),
                  record >= CutFrameJoin::kRecordsInOrder ? Join::Continues : Join::Unknown, ignored);
      for (size_t begin = at + kRecord + 1; begin <= at + 2 * kRecord; ++begin) {
        readAfterBreak(inStep, begin, Join::Breaks);
        readAfterBreak(inStep, begin, Join::Unknown);
      }
    }
    EXPECT_EQ(misread, 0u) << stream.name << ": " << misread << " of " << payloads << " records after a break misread";
  }
}

// A frame whose quality bit is clear (a source that relays frames damaged on
// its way in marks them so) is a frame of the stream all the same: a source
// whose records hold whole frames, the second frame of every other record
// marked damaged, has each of them heard once the records since the open
// place it, whether its numbers prove each record the continuation of the
// last or tell nothing (held records wait for the one after them: the last
// records fed may still be held). With every fifth record lost, which the
// numbers tell, the records after each loss are placed anew: a run of three
// records in a row places them (the record held at the next loss is read on
// its own, and a frame marked damaged leaves it in doubt). (A record whose
// first frame is marked damaged, or that nothing places, is read from
// frames marked good only.)
TEST(AmrStreamReaderTest, WholeFramesMarkedDamagedAreHeardInStep) {
  struct Counted : AmrFrameSink {
    size_t frames = 0;
    void OnFrame(const uint8_t*, uint32_t) override { ++frames; }
  };
  for (const AmrStream& good : AmrStreams()) {
    for (const size_t perRecord : {2, 3, 8}) {
      AmrStream stream = good;
      for (size_t f = 3 + perRecord; f + 1 < stream.starts.size(); f += 2 * perRecord) {
        stream.bytes[stream.starts[f + 1]] &= ~0x04;
      }
      for (const Join join : {Join::Unknown, Join::Continues, Join::Breaks}) {
        AmrStreamReader reader;
        Counted heard;
        reader.Read(stream.bytes.data(), static_cast<uint32_t>(stream.starts[3]), Join::Unknown, heard);
        size_t sent = 3, lostFrames = 0;
        std::vector<size_t> fed;  // the frames of each record fed
        bool afterLoss = false;
        for (size_t f = 3; f + perRecord < stream.starts.size(); f += perRecord) {
          // Every fifth record lost, the numbers telling the break.
          if (join == Join::Breaks && f / perRecord % 5 == 4) {
            afterLoss = true;
            continue;
          }
          const Join told = join == Join::Breaks ? (afterLoss ? Join::Breaks : Join::Continues) : join;
          afterLoss = false;
          reader.Read(stream.bytes.data() + stream.starts[f],
                      static_cast<uint32_t>(stream.starts[f + perRecord] - stream.starts[f]), told, heard);
          sent += perRecord;
          fed.push_back(perRecord);
          (void)lostFrames;
        }
        const size_t held = reader.held() * perRecord;
        if (join != Join::Breaks) {
          // (The first record's first frames may be left in doubt.)
          EXPECT_LE(heard.frames + held, sent) << stream.name << ", " << perRecord << " frames a record";
          EXPECT_GE(heard.frames + held, sent - 3) << stream.name << ", " << perRecord << " frames a record";
          EXPECT_LE(reader.held(), 2u) << stream.name << ", " << perRecord << " frames a record";
        } else {
          std::printf("[ measured ] %s, %zu frames a record, every fifth record lost: %zu of %zu frames heard\n",
                      stream.name, perRecord, heard.frames, sent);
        }
      }
    }
  }
}

// A payload that goes on from the last one (proven by the numbers) is read in
// step over every place the last one can end, in streams of every kind: the
// frame the last one cut is completed, and every frame from it on is heard.
TEST(AmrStreamReaderTest, AProvenContinuationIsReadInStepWhereverTheLastPayloadEnded) {
  for (const AmrStream& stream : AmrStreams()) {
    // The first payload holds frames 5 to 20 and the start of the next; the
    // place it can end moves over the frames after it.
    for (size_t cut = stream.starts[20]; cut < stream.starts[40]; ++cut) {
      AmrStreamReader reader;
      FramesHeard heard;
      heard.payload = stream.bytes.data() + stream.starts[5];
      reader.Read(heard.payload, static_cast<uint32_t>(cut - stream.starts[5]), Join::Unknown, heard);
      heard.at.clear();
      const size_t from = std::lower_bound(stream.starts.begin(), stream.starts.end(), cut) - stream.starts.begin();
      const bool cutInside = stream.starts[from] != cut;
      heard.payload = stream.bytes.data() + cut;
      // (Where the first ended with a frame it may be held for a run, and
      // heard with this one: only this one's own frames are counted.)
      if (!cutInside) heard.size = stream.bytes.size() - cut;
      reader.Read(heard.payload, static_cast<uint32_t>(stream.bytes.size() - cut), Join::Continues, heard);
      EXPECT_EQ(heard.at.size(), stream.starts.size() - from + (cutInside ? 1 : 0))
          << stream.name << ", cut at " << cut;
    }
  }
}

struct FrameBytesHeard : AmrFrameSink {
  std::vector<Bytes> frames;
  void OnFrame(const uint8_t* bytes, uint32_t size) override { frames.emplace_back(bytes, bytes + size); }
};

// Records of every size from one byte up (shorter than a frame included),
// numbered by one or told nothing, with records lost on the way, now and then
// a stop, and after a stop in a pause the first record that cuts a frame lost:
// every frame heard is one the source sent, whole, in the order sent, never
// one pieced together or read from a frame's bytes; with the numbers, frames
// are heard again after each break.
TEST(AmrStreamReaderTest, RecordsOfAnySizeAreHeardOnlyAsTheSourceSentThem) {
  std::vector<AmrStream> streams = AmrStreams();
  streams.push_back(EncodeAmrStream("every mode, talk and pauses (another voice)", 400, -1, true, 0, 1));
  for (const AmrStream& stream : streams) {
    const Bytes& s = stream.bytes;
    std::vector<Bytes> sent;
    for (size_t f = 0; f < stream.starts.size(); ++f) {
      const size_t end = f + 1 < stream.starts.size() ? stream.starts[f + 1] : s.size();
      sent.emplace_back(s.begin() + static_cast<ptrdiff_t>(stream.starts[f]), s.begin() + static_cast<ptrdiff_t>(end));
    }
    size_t heardTotal = 0, sentTotal = 0;
    for (const size_t size : {1, 2, 5, 11, 13, 20, 26, 31, 32, 40, 64}) {
      for (const bool numbered : {true, false}) {
        AmrStreamReader reader;
        CutFrameJoin join;
        FrameBytesHeard heard;
        std::mt19937 draw(static_cast<uint32_t>(size * 31 + (numbered ? 1 : 0)));
        uint32_t number = 0;
        bool loseNextCut = false;
        for (size_t at = 0, record = 0; at < s.size(); at += size, ++record, ++number) {
          const size_t n = std::min(size, s.size() - at);
          const size_t frame = std::upper_bound(stream.starts.begin(), stream.starts.end(), at + n) -
                               stream.starts.begin() - 1;
          const bool cuts = stream.starts[frame] != at + n && at + n < s.size();
          if (loseNextCut && cuts) {
            loseNextCut = false;
            continue;  // lost
          }
          // A record lost every 600 bytes or so, a stop every 2,400.
          if (record > 20 && draw() % std::max<size_t>(1, 600 / size) == 0) continue;
          if (record > 20 && draw() % std::max<size_t>(1, 2400 / size) == 0) {
            reader.Reset();
            join.Reset();
            // Where the stop falls in a pause, the first record after it that
            // cuts a frame is lost.
            loseNextCut = sent[frame].size() <= 6;
          }
          PlayFrameInfo info{};
          info.nStreamType = Daver::StreamParser::STREAM_TYPE_VSAV;
          info.nSequence = number;
          info.pBody = s.data() + at;
          info.nBodyLength = static_cast<uint32_t>(n);
          const Join told = numbered ? join.Next(info) : Join::Unknown;
          reader.Read(s.data() + at, static_cast<uint32_t>(n), told, heard);
        }
        // The frames heard, each the next sent frame with these bytes.
        size_t next = 0;
        for (const Bytes& frame : heard.frames) {
          while (next < sent.size() && sent[next] != frame) ++next;
          ASSERT_LT(next, sent.size()) << stream.name << ", records of " << size << " bytes"
                                       << (numbered ? ", numbered" : "") << ": a frame heard that was not sent there";
          ++next;
        }
        // Heard again after each break: a stop every 2,400 bytes costs what
        // comes before the counter is shown anew (31 records).
        if (numbered) {
          EXPECT_GT(heard.frames.size(), sent.size() / 8) << stream.name << ", records of " << size << " bytes";
        }
        heardTotal += heard.frames.size();
        sentTotal += sent.size();
      }
    }
    std::printf("[ measured ] %s: %zu of %zu frames heard over records of 1 to 64 bytes, with losses and stops\n",
                stream.name, heardTotal, sentTotal);
  }
}

// Through a port: play stops in a pause of no-data frames and silence
// descriptors, the record after it ends there, where a frame ends (as a
// source that cuts anywhere ends them in such a run), and the first record
// that cuts a frame is lost. The next record begins with the last 6 bytes of
// a 12.2 kbit/s frame, which read as a silence descriptor, and a record
// after it comes: the end in a pause proves nothing of where the source
// cuts, so only frames the source sent are heard, the same where those bytes
// cannot read as a frame (no descriptor the source never sent).
TEST(AmrStreamReaderTest, AfterAStopInAPauseARecordIsNotReadFromItsStartOnTheStrengthOfThePause) {
  const AmrStream talk = EncodeAmrStream("12.2 talk and pauses", 120, MR122, true, 0);
  // The first speech frame after 12 frames of a pause.
  auto bytesOf = [&](size_t f) { return talk.starts[f + 1] - talk.starts[f]; };
  auto afterAPause = [&](size_t f) {
    for (size_t q = f - 12; q < f; ++q)
      if (bytesOf(q) > 6) return false;
    return bytesOf(f) == playtest::kAmrFrameBytes;
  };
  size_t speech = 12;
  while (speech + 33 < talk.starts.size() && !afterAPause(speech)) ++speech;
  ASSERT_LT(speech + 33, talk.starts.size()) << "no speech after a pause";
  const size_t pauseFrom = talk.starts[speech - 12], frameAt = talk.starts[speech];
  constexpr size_t kTail = 6;
  const uint8_t kSidHeader = 0x44;  // type 8, marked good
  auto play = [&](uint8_t tailFirst) {
    Bytes stream = talk.bytes;
    stream[frameAt + playtest::kAmrFrameBytes - kTail] = tailFirst;
    playtest::AmrPlayer player;
    namespace sp = Daver::StreamParser;
    auto dataRecord = [&] {
      sp::VsavBytes record;
      player.writer.AppendData(0, Bytes(4200, 0x11), record);
      return record;
    };
    auto sound = [&](size_t from, size_t to) {
      return player.writer.AudioFrame(std::span<const uint8_t>(stream).subspan(from, to - from));
    };
    // Play stopped before the pause (the port's decoder has taken nothing:
    // what it makes of the frames heard is what a fresh one makes).
    player.Input(dataRecord(), 0);
    player.Input(sound(pauseFrom, frameAt), 14 * 20000);
    (void)sound(frameAt, frameAt + playtest::kAmrFrameBytes - kTail);  // made, never sent
    player.Input(sound(frameAt + playtest::kAmrFrameBytes - kTail, talk.starts[speech + 10]), 12 * 20000);
    // Records after it: one held for a run is read once a run places it,
    // or on its own once six are held.
    player.Input(sound(talk.starts[speech + 10], talk.starts[speech + 20]), 12 * 20000);
    for (size_t f = speech + 20; f < speech + 32; f += 2) player.Input(sound(talk.starts[f], talk.starts[f + 2]), 4 * 20000);
    return player.Close();
  };
  // What may be heard: the pause's frames from any of them on (a run may
  // place the pause's record, or the format leave its first frames in
  // doubt), then the whole frames after the cut one, 19 at least.
  std::vector<Bytes> frames;
  for (size_t f = speech - 12; f < speech + 32; ++f) {
    frames.emplace_back(talk.bytes.begin() + static_cast<ptrdiff_t>(talk.starts[f]),
                        talk.bytes.begin() + static_cast<ptrdiff_t>(talk.starts[f + 1]));
  }
  auto sentFrom = [&](size_t k) {
    std::vector<const Bytes*> heard;
    for (size_t f = k; f < frames.size(); ++f)
      if (f != 12) heard.push_back(&frames[f]);  // the cut frame is never whole
    return playtest::DecodeAmrFrames(heard);
  };
  for (const uint8_t tailFirst : {kSidHeader, uint8_t{0xFF}}) {  // 0xFF: no frame header (its padding bit is set)
    const Bytes heard = play(tailFirst);
    bool sent = false;
    // (The last records may still be held.)
    for (size_t k = 0; k <= 12 && !sent; ++k) {
      const Bytes may = sentFrom(k);
      sent = heard.size() >= 19 * playtest::kAmrFrameSound && heard.size() <= may.size() &&
             std::equal(heard.begin(), heard.end(), may.begin());
    }
    EXPECT_TRUE(sent) << "tail's first byte " << int(tailFirst) << ": " << heard.size() / playtest::kAmrFrameSound
                      << " frames heard, not the frames sent there (a frame's tail heard as a frame?)";
  }
}

// Whether a port's sound is what a fresh decoder makes of some of the frames
// sent, in the order sent (each 320 bytes of sound one frame).
bool HeardOnlyFramesSent(const Bytes& sound, const std::vector<Bytes>& sent) {
  const size_t chunks = sound.size() / playtest::kAmrFrameSound;
  if (sound.size() % playtest::kAmrFrameSound != 0) return false;
  std::vector<const Bytes*> taken;
  // Depth first over which sent frame each chunk is, in order (a bounded
  // search: giving up tells "no").
  size_t steps = 0;
  std::function<bool(size_t, size_t)> explain = [&](size_t chunk, size_t from) {
    if (chunk == chunks) return true;
    for (size_t f = from; f < sent.size() && ++steps < 20000; ++f) {
      taken.push_back(&sent[f]);
      const Bytes decoded = playtest::DecodeAmrFrames(taken);
      if (std::equal(decoded.end() - playtest::kAmrFrameSound, decoded.end(),
                     sound.begin() + static_cast<ptrdiff_t>(chunk * playtest::kAmrFrameSound)) &&
          explain(chunk + 1, f + 1)) {
        return true;
      }
      taken.pop_back();
    }
    return false;
  };
  return explain(0, 0);
}

// The same through a port, where the reader's road above misread: a port
// opened in a pause (as after a stop), records of 46 bytes, one ending right
// after a talk spurt's first speech frame, the first record after it that
// cuts a frame lost: what the port hears is only frames the source sent.
TEST(AmrStreamReaderTest, AfterAStopAPortTakesNoRecordsEndForTheSourcesHabit) {
  constexpr size_t kSize = 46, kStop = 428;
  for (uint32_t voice = 1; voice <= 3; ++voice) {
    const AmrStream stream = EncodeAmrStream("4.75 talk and pauses (another voice)", 400, MR475, true, 0, voice);
    const Bytes& s = stream.bytes;
    std::vector<Bytes> sent;
    for (size_t f = 0; f + 1 < stream.starts.size(); ++f) {
      sent.emplace_back(s.begin() + static_cast<ptrdiff_t>(stream.starts[f]),
                        s.begin() + static_cast<ptrdiff_t>(stream.starts[f + 1]));
    }
    playtest::AmrPlayer player;
    namespace sp = Daver::StreamParser;
    sp::VsavBytes data;
    player.writer.AppendData(0, Bytes(4200, 0x11), data);
    player.Input(data, 0);
    bool lost = false;
    for (size_t at = kStop, k = 0; k < 14; at += kSize, ++k) {
      const sp::VsavBytes record = player.writer.AudioFrame(std::span<const uint8_t>(s).subspan(at, kSize));
      const bool cuts = !std::binary_search(stream.starts.begin(), stream.starts.end(), at + kSize);
      if (!lost && cuts) {
        lost = true;  // made, never sent
        continue;
      }
      player.Input(record, 3 * 20000);
    }
    const uint8_t picture[] = {0, 0, 0, 1, 0x65, 0x88, 0x84, 0x00};
    player.Input(player.writer.VideoFrame(0xFD, picture), 20000);
    const Bytes heard = player.Close();
    EXPECT_GE(heard.size(), 8 * playtest::kAmrFrameSound) << "voice " << voice;
    EXPECT_TRUE(HeardOnlyFramesSent(heard, sent)) << "voice " << voice << ": a frame heard that was never sent there";
  }
}

// Through a port, a source numbering by one: after a lost record, a record
// lying inside a frame ends in '#', the first byte of a file header, and the
// records after it go on where a file header's rest and a frame would. A
// header's first byte is no header: the bytes the numbers join are heard as
// they are where that byte is any other, and no frame the source never sent
// (one begun 30 bytes into a frame) is heard.
TEST(AmrStreamReaderTest, AFileHeadersFirstByteAtARecordsEndPlacesNoFrame) {
  const AmrStream tone = EncodeAmrStream("12.2 tone", 60, MR122, false, 2);
  constexpr size_t kFrame = playtest::kAmrFrameBytes;
  const size_t s = tone.starts[20];  // the frame the lost record cuts
  const size_t aFrom = s + 5, bFrom = s + 25, cFrom = s + 31, dFrom = s + 62;
  auto play = [&](uint8_t aLast) {
    Bytes stream = tone.bytes;
    stream[bFrom - 2] &= 0xFE;  // a byte that may end a cut frame
    stream[bFrom - 1] = aLast;
    stream[s + 30] = 0x3C;  // reads as a 12.2 kbit/s header marked good
    stream[dFrom - 1] &= 0xF0;  // and 31 bytes on, as its padding
    playtest::AmrPlayer player;
    auto sound = [&](size_t from, size_t to) {
      return player.writer.AudioFrame(std::span<const uint8_t>(stream).subspan(from, to - from));
    };
    namespace sp = Daver::StreamParser;
    sp::VsavBytes data;
    player.writer.AppendData(0, Bytes(4200, 0x11), data);
    player.Input(data, 0);
    for (size_t at = 0; at < 12 * 40; at += 40) player.Input(sound(at, at + 40), 2 * 20000);
    (void)sound(12 * 40, aFrom);  // made, never sent
    player.Input(sound(aFrom, bFrom), 20000);
    player.Input(sound(bFrom, cFrom), 20000);
    player.Input(sound(cFrom, dFrom), 20000);
    player.Input(sound(dFrom, tone.bytes.size()), 40 * 20000);
    player.Input(sound(0, kFrame), 20000);  // bytes after the last record, so that it is handed on
    return player.Close();
  };
  const Bytes heard = play('#');
  const Bytes control = play('$');
  EXPECT_GE(control.size(), 40 * playtest::kAmrFrameSound) << "the frames after the break are heard";
  EXPECT_EQ(heard.size(), control.size()) << "a frame begun 30 bytes into a frame was heard";
  EXPECT_TRUE(heard == control);
}

// A source that sends each frame in a record of its own, numbered by one or
// told nothing (as a device's talk comes), from the open: every frame heard
// is the next one sent, whole, and nearly all are heard in every mode. A
// record of one frame below 12.2 kbit/s (13 to 27 bytes) may lie inside a
// 12.2 kbit/s frame, so no record alone places it: a run of them does, each
// held until a record after it has come (the last two fed may still be
// held). Where another reading of the bytes of a record and those after it
// stays (a frame whose last byte also reads as a no-data frame's header),
// the record is let go once six are held.
TEST(AmrStreamReaderTest, RecordsOfOneFrameEachAreHeardInEveryMode) {
  for (const AmrStream& stream : AmrStreams()) {
    for (const bool numbered : {true, false}) {
      AmrStreamReader reader;
      CutFrameJoin join;
      FrameBytesHeard heard;
      std::vector<Bytes> sent;
      for (size_t f = 0; f < stream.starts.size(); ++f) {
        const size_t end = f + 1 < stream.starts.size() ? stream.starts[f + 1] : stream.bytes.size();
        sent.emplace_back(stream.bytes.begin() + static_cast<ptrdiff_t>(stream.starts[f]),
                          stream.bytes.begin() + static_cast<ptrdiff_t>(end));
        PlayFrameInfo info{};
        info.nStreamType = Daver::StreamParser::STREAM_TYPE_VSAV;
        info.nSequence = static_cast<uint32_t>(f);
        info.pBody = stream.bytes.data() + stream.starts[f];
        info.nBodyLength = static_cast<uint32_t>(sent.back().size());
        reader.Read(info.pBody, info.nBodyLength, numbered ? join.Next(info) : Join::Unknown, heard);
      }
      size_t next = 0;
      for (const Bytes& frame : heard.frames) {
        while (next < sent.size() && sent[next] != frame) ++next;
        ASSERT_LT(next, sent.size()) << stream.name << (numbered ? ", numbered" : "") << ": a frame never sent";
        ++next;
      }
      EXPECT_GT(heard.frames.size(), sent.size() * 85 / 100) << stream.name << (numbered ? ", numbered" : "");
      std::printf("[ measured ] %s, a frame a record, %s: %zu of %zu frames heard\n", stream.name,
                  numbered ? "numbered by one" : "no numbers", heard.frames.size(), sent.size());
    }
  }
}

// A counter that has lost exactly one lap steps by one as if nothing were
// lost; the time stamps (each record stamped with the time of the frame its
// first byte belongs to, a frame 20 ms) jump by the lap's sound. Records that
// cut frames, told each time that the numbers continue: across the lost lap
// no frame is pieced together from the two sides (every frame heard is one
// the source sent whole), and the records after it are heard again. Without
// the lap lost, every frame is heard (but those at the first record's start
// that another reading disputes).
TEST(AmrStreamReaderTest, ATimeStampThatJumpsIsNoContinuationWhateverTheNumbersSay) {
  struct Case {
    const char* name;
    size_t recordBytes;
    size_t lost;  // records lost in a row after the tenth
  };
  const Case cases[] = {{"records of 23 bytes, a lap of 16 lost", 23, 16},
                        {"records of 23 bytes, a lap of 40 lost", 23, 40},
                        {"records of 45 bytes, a lap of 17 lost", 45, 17},
                        {"records of 45 bytes, nothing lost", 45, 0}};
  for (const AmrStream& stream : AmrStreams()) {
    std::set<Bytes> sent;
    for (size_t f = 0; f < stream.starts.size(); ++f) {
      const size_t end = f + 1 < stream.starts.size() ? stream.starts[f + 1] : stream.bytes.size();
      sent.emplace(stream.bytes.begin() + stream.starts[f], stream.bytes.begin() + end);
    }
    for (const Case& c : cases) {
      AmrStreamReader reader;
      FrameBytesHeard heard;
      size_t afterTheLoss = 0;
      for (size_t at = 0, k = 0; at < stream.bytes.size(); at += c.recordBytes, ++k) {
        if (k >= 10 && k < 10 + c.lost) continue;
        if (k == 10 + c.lost) afterTheLoss = heard.frames.size();
        const size_t frame = std::upper_bound(stream.starts.begin(), stream.starts.end(), at) - stream.starts.begin() - 1;
        const uint32_t n = static_cast<uint32_t>(std::min(c.recordBytes, stream.bytes.size() - at));
        reader.Read(stream.bytes.data() + at, n, k == 0 ? Join::Unknown : Join::Continues,
                    static_cast<uint16_t>(frame * AmrStreamReader::kFrameMs), heard);
      }
      size_t foreign = 0;
      for (const Bytes& frame : heard.frames) foreign += sent.count(frame) == 0 ? 1 : 0;
      EXPECT_EQ(foreign, 0u) << stream.name << ", " << c.name;
      if (c.lost == 0) {
        // (Only frames at the start of the first record, which another
        // reading may dispute, may be let go.)
        const size_t inTheFirst =
            std::lower_bound(stream.starts.begin(), stream.starts.end(), c.recordBytes) - stream.starts.begin();
        EXPECT_GE(heard.frames.size(), stream.starts.size() - inTheFirst) << stream.name << ", " << c.name;
      } else {
        EXPECT_GT(heard.frames.size(), afterTheLoss) << stream.name << ", " << c.name << ": nothing heard after";
      }
    }
  }
}

// What reading costs, counted in the units the storage format is asked about
// (not timed): whatever a peer sends, a record costs a bounded number of looks
// a byte, so no stream can keep the play thread reading. The hostile shapes
// are records no run ever places: a silence descriptor whose bytes read as
// no-data frames, so another reading from its second byte covers every
// record after it. Reading the records the run keeps (up to 48) once for each
// record that might begin a run and each place in it costs near a thousand
// looks a byte there; they are read once a hearing. The records held stay
// within their bound all along (past it the oldest is read on its own), and
// every frame heard is one of the record's own frames.
TEST(AmrStreamReaderTest, ReadingCostsBoundedWorkPerByteWhateverItHolds) {
  constexpr double kLooksPerByte = 200;
  struct Shape {
    std::string name;
    std::vector<Bytes> frames;  // of the one record sent over and over
  };
  const Bytes sid = {0x44, 0x7C, 0x7C, 0x7C, 0x7C, 0x7C};
  const Bytes noData = {0x7C};
  std::vector<Shape> shapes;
  for (const size_t size : {6u, 12u, 18u, 24u, 32u, 40u, 66u}) {
    Shape shape{"a silence descriptor of no-data bytes, then no-data frames, " + std::to_string(size) + " bytes", {sid}};
    shape.frames.resize(size - sid.size() + 1, noData);
    shape.frames[0] = sid;
    shapes.push_back(shape);
  }
  shapes.push_back({"a no-data frame a record", {noData}});
  shapes.push_back({"320 no-data frames a record", std::vector<Bytes>(320, noData)});
  {
    Bytes frame(32, 0x7C);
    frame[0] = 0x3C;
    frame[31] = 0x70;
    shapes.push_back({"a 12.2 kbit/s frame of no-data bytes", {frame}});
  }
  for (const Shape& shape : shapes) {
    Bytes record;
    for (const Bytes& frame : shape.frames) record.insert(record.end(), frame.begin(), frame.end());
    AmrStreamReader reader;
    FrameBytesHeard heard;
    uint64_t bytes = 0;
    uint32_t mostHeld = 0;
    const uint64_t before = amr::UnitsLookedAt();
    while (bytes < 20000) {
      reader.Read(record.data(), static_cast<uint32_t>(record.size()), Join::Unknown, heard);
      bytes += record.size();
      mostHeld = std::max(mostHeld, reader.held());
    }
    const double perByte = static_cast<double>(amr::UnitsLookedAt() - before) / static_cast<double>(bytes);
    EXPECT_LE(perByte, kLooksPerByte) << shape.name;
    EXPECT_LE(mostHeld, AmrStreamReader::kHeldRecords) << shape.name;
    size_t foreign = 0;
    for (const Bytes& frame : heard.frames) {
      foreign += std::find(shape.frames.begin(), shape.frames.end(), frame) == shape.frames.end() ? 1 : 0;
    }
    EXPECT_EQ(foreign, 0u) << shape.name;
    std::printf("[ measured ] %s: %.0f looks a byte; %zu frames heard of %llu sent\n", shape.name.c_str(), perByte,
                heard.frames.size(), static_cast<unsigned long long>(bytes / record.size() * shape.frames.size()));
  }
}

}  // namespace
}  // namespace playsdk

namespace playsdk {
namespace {

// After a stop in a pause, a source that cuts frames anywhere (records of one
// size) ends its records where frames end (a pause is one-byte no-data
// frames and silence descriptors), and one of them may end right after the
// first speech frame of a talk spurt; when the first record after the stop
// that cuts a frame is then lost, the record after it begins with a frame's
// rest. For every talk spurt of talk and pauses at 4.75 kbit/s and of every
// mode, records of 14 to 48 bytes, one to three of them before that end,
// told nothing by numbers or time stamps: every frame heard is one the
// source sent there, whole, in order; no record's end is taken for the
// source's habit.
TEST(AmrStreamReaderTest, AfterAStopNoRecordsEndIsTakenForTheSourcesHabit) {
  std::vector<AmrStream> streams;
  streams.push_back(EncodeAmrStream("4.75 talk and pauses", 400, MR475, true, 0));
  streams.push_back(EncodeAmrStream("every mode, talk and pauses", 400, -1, true, 0));
  for (uint32_t voice = 1; voice <= 3; ++voice) {
    streams.push_back(EncodeAmrStream("4.75 talk and pauses (another voice)", 400, MR475, true, 0, voice));
  }
  size_t cases = 0, misread = 0, heardTotal = 0;
  for (const AmrStream& stream : streams) {
    const Bytes& s = stream.bytes;
    std::vector<Bytes> sent;
    for (size_t f = 0; f < stream.starts.size(); ++f) {
      const size_t end = f + 1 < stream.starts.size() ? stream.starts[f + 1] : s.size();
      sent.emplace_back(s.begin() + static_cast<ptrdiff_t>(stream.starts[f]), s.begin() + static_cast<ptrdiff_t>(end));
    }
    auto cuts = [&](size_t end) {
      return end < s.size() && !std::binary_search(stream.starts.begin(), stream.starts.end(), end);
    };
    for (size_t f = 3; f + 1 < sent.size(); ++f) {
      // The first speech frame after three frames of a pause.
      if (sent[f].size() <= 6 || sent[f - 1].size() > 6 || sent[f - 2].size() > 6 || sent[f - 3].size() > 6) continue;
      const size_t spurtEnd = stream.starts[f] + sent[f].size();
      for (size_t size = 14; size <= 48; ++size) {
        for (size_t before = 1; before <= 3 && before * size <= spurtEnd; ++before) {
          const size_t stop = spurtEnd - before * size;
          AmrStreamReader reader;  // fresh: play stopped before this record
          FrameBytesHeard heard;
          bool lost = false;
          for (size_t at = stop, k = 0; k < 14 && at + size <= s.size(); at += size, ++k) {
            if (!lost && cuts(at + size)) {
              lost = true;  // the first record after the stop that cuts a frame
              continue;
            }
            reader.Read(s.data() + at, static_cast<uint32_t>(size), Join::Unknown, heard);
          }
          ++cases;
          size_t next = 0;
          bool ok = true;
          for (const Bytes& frame : heard.frames) {
            while (next < sent.size() && sent[next] != frame) ++next;
            if (next == sent.size()) ok = false;
            ++next;
          }
          heardTotal += heard.frames.size();
          if (!ok && ++misread <= 3) {
            ADD_FAILURE() << stream.name << ", records of " << size << " bytes, a stop at byte " << stop
                          << ": a frame heard that the source never sent there";
          }
        }
      }
    }
  }
  std::printf("[ measured ] after a stop in a pause, the first record cutting a frame lost: %zu cases, %zu misread, %zu "
              "frames heard\n",
              cases, misread, heardTotal);
  EXPECT_EQ(misread, 0u);
}

}  // namespace
}  // namespace playsdk
