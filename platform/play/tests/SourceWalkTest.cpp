// What a play port plays of a source's sound and data records, drawn from a
// seed: the format (VSAV, or the vendor's new stream, whose records carry no
// number of their own), how the source numbers them (by one, alike, not at all, a
// counter per track, data kinds or sound and data counted apart or in one
// count, cycling through 4 to 256 numbers, starting again, drawn from a small
// range or from all 32 bits, across the wrap), what they carry (varied AMR
// sound, varied sound in each AMR mode, AMR silence, an AMR tone, AMR talk
// and pauses with frames of every size the format has, G.711 silence, records
// alike byte for byte), whether the source cuts AMR frames at its records'
// ends (each record alike, where a fixed record size falls: anywhere in a
// frame, or records of any size from one byte up, so that a frame may span
// several) or sends whole frames (half the time a frame a record, as a
// device's talk comes), whether the port opens on the stream between two
// frames, the time stamps (steady, or each record's the time of the frame its
// first byte belongs to), and the way there: records delivered twice,
// overtaken, lost or damaged, a lap of records of a track lost in a row (4 to
// 256), a stop (and the first record after it that cuts a frame lost), and a
// stop in a pause followed by the loss of the first record that cuts a frame.
//
// Played through a real port and judged against a fresh decoder, from what
// the source sent: every frame of every intact sound record delivered is
// heard, in the order delivered (each track's in its own order: a record held
// for a run is heard after another track's later ones), byte for byte (a
// record delivered twice twice), and every intact data record reaches the
// overlay drawer. A break (a record of the track lost, damaged, delivered
// twice or overtaken, the port opened or played again) costs at most the
// frames of the records it took, the frames it cuts, and the frames the
// storage format leaves in doubt after it: those that begin before the place
// where every reading the format allows (frames with valid headers and
// padding from one of the first 32 bytes on) of the bytes read together
// agrees, bytes that may lie inside one frame proving nothing; bytes are read
// together as far as the numbers prove each record the continuation of the
// one before. The records of a source of whole frames that a run places
// (PlacedByRuns: records in a row whose bytes allow no other reading) must be
// heard: silence of intact sound fails the walk; only the last six records of
// a track before a stop or the walk's end may stay held. A frame cut by
// records' ends is heard only whole: where the records holding its pieces
// came in order and the numbers the port has seen prove each the
// continuation (ProvesAContinuation, the time stamps agreeing) it must be
// heard once the port could know where it began; where the numbers cannot
// prove it, it may be let go; where a record between is missing, its pieces
// are never joined (unless the start the port holds is, byte for byte, the
// one the source wrote before it). Any other sound (a spliced or misread
// frame, a byte of a frame heard as a frame of its own) fails the walk. A lap
// of a counter the port knows (more than 31 numbers) lost by a source that
// cuts frames is drawn with moving time stamps only: with steady ones it is
// the reader's one stated guess.
//
// The source and the way are drawn in SourceWalkSource. A failing seed
// prints its source and delivery; VT_PLAY_SOURCE_WALK_SEEDS
// runs more seeds (from VT_PLAY_SOURCE_WALK_FROM), VT_PLAY_SOURCE_WALK_SEED
// one.
#include <gtest/gtest.h>
#include <opencore-amrnb/interf_dec.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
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
#include "platform/play/tests/AmrPort.h"
#include "platform/play/tests/SourceWalkSource.h"
#include "platform/play/vurodi.h"

namespace playsdk {
namespace {

using playtest::Bytes;
namespace sp = Daver::StreamParser;

using namespace sourcewalk;  // NOLINT: the walk's source, made for this file

// ---------------------------------------------------------------- what the numbers prove

// Steps by one in a row after which a track's numbers prove continuations: a
// counter that shows them cycles through more numbers, so a lap of it lost is
// more records than an AMR frame has bytes, a frame ends in it, and moving
// time stamps show it lost.
constexpr uint32_t kStepsShowingACounter = 31;
constexpr uint32_t kFrameMs = kFrameUs / 1000;

// The frames whose end a record of a track's stream holds.
size_t FramesEnded(const Record& r) { return r.whole.size() + (r.restOf >= 0 && r.restOf != r.cut ? 1 : 0); }

// Whether a record's time stamp shows sound lost since the last one of its
// track: a jump by more than the sound of the frames that one ended (steady
// stamps show nothing).
bool StampShowsALoss(const Record& last, const Record& r) {
  return static_cast<uint16_t>(r.stamp - last.stamp) > kFrameMs * FramesEnded(last);
}

// What the numbers a port has seen of a track's records (intact, since the
// open or the stop) prove, judged from the format: a record's number is all
// it tells of its place. A record numbered one past the last proves it the
// next one the source sent only where no numbering a source uses gives that
// number to a record after a break too:
// - numbers drawn or alike step by one a few times at most, by chance;
// - a counter that cycles through C numbers shows at most C of them in a
//   row, and any step by one in its laps may follow a whole lap lost (C
//   records, or a multiple, lost in a row): past kStepsShowingACounter steps
//   in a row such a lap holds a frame's end, and a record whose time stamp
//   jumps by more than the sound the last one ended is no continuation;
// - a counter that starts again or wraps shows a number behind or again that
//   is no copy of a record seen and no record late (a number a gap skipped):
//   its laps are not known, and it must show itself anew. (Equal bytes do not
//   make a copy: a source that starts again in a pause, or whose records are
//   alike, writes them again.)
// So a step by one proves a continuation once the track's numbers have
// stepped by one kStepsShowingACounter times in a row, and go on proving it
// across the breaks a counter explains (numbers ahead: records lost; copies;
// records late) until a number comes back unexplained or play stops. The
// format's newer stream carries no number of its own.
class NumbersSeen {
 public:
  explicit NumbersSeen(bool numbered) : m_numbered(numbered) {}
  // Takes the next intact record of the track the port sees (`again`: the
  // way delivers it a second time); whether its number proves it the
  // continuation of the last one.
  bool ProvesAContinuation(const Record& r, bool again) {
    bool proves = false;
    if (m_numbered && m_last) {
      const uint32_t step = r.number - m_last->number;
      if (step == 1) {
        m_run = std::min<uint32_t>(m_run + 1, kStepsShowingACounter);
        m_shown = m_shown || m_run >= kStepsShowingACounter;
        proves = m_shown && !StampShowsALoss(*m_last, r);
      } else if (step != 0 && step < 0x80000000u) {
        m_run = 0;
        for (uint32_t n = m_last->number + 1; n != r.number && m_skipped.size() < 64; ++n) m_skipped.insert(n);
      } else {
        m_run = 0;
        const bool copy = again && std::find(m_seen.begin(), m_seen.end(), &r) != m_seen.end();
        const bool late = m_skipped.erase(r.number) > 0;
        m_shown = m_shown && (copy || late);
      }
    }
    m_last = &r;
    m_seen.push_back(&r);
    return proves;
  }

 private:
  bool m_numbered;
  const Record* m_last = nullptr;
  std::vector<const Record*> m_seen;
  std::set<uint32_t> m_skipped;  // numbers gaps skipped, not given since
  uint32_t m_run = 0;            // steps by one in a row up to m_last
  bool m_shown = false;
};

// ---------------------------------------------------------------- what a run places

// The port's promise for a source whose records hold whole frames, each
// covered from its first byte: where three records in a row, nothing shown
// lost between them (by numbers that step by neither 0 nor 1, a time stamp
// that jumps, a copy, a record overtaken, a stop), allow no other reading of
// their bytes joined, the port hears them, holding six records at most until
// the evidence is in. So a record of such a source must be heard where the
// two records before it and the six after it came so, none longer than ten
// 12.2 kbit/s frames (a longer one is read on its own), and the bytes from
// the first of them to each of the last five, and from it to the last, allow
// no other reading (or, the latter, may lie inside one frame). Judged from
// the source's bytes and the way they came, not from the port.
constexpr size_t kRunBefore = 2, kRunAfter = 6;
constexpr size_t kLongestRunRecord = 10 * kFrameBytes;
constexpr size_t kRunBytes = 4 * kLongestRunRecord;

// The delivered places of the records a run must place.
std::set<size_t> PlacedByRuns(const Source& source, const std::vector<Delivered>& delivery) {
  std::set<size_t> out;
  if (source.setup.payload == Payload::G711Silence || source.setup.cuts != Cuts::None) return out;
  const bool numbered = !source.setup.newStream;
  // Each track's intact records since the last stop, in the order
  // delivered, and whether each came right after the one before as a run
  // needs.
  struct Entry {
    size_t delivered;
    const Record* r;
    bool inARow;
  };
  std::vector<std::vector<Entry>> tracks(source.frames.size());
  auto judge = [&](const std::vector<Entry>& list) {
    auto joined = [&](size_t a, size_t b) {
      Bytes out;
      for (size_t k = a; k <= b; ++k) out.insert(out.end(), list[k].r->payload.begin(), list[k].r->payload.end());
      return out;
    };
    for (size_t k = kRunBefore; k + kRunAfter < list.size(); ++k) {
      bool fits = true;
      size_t bytes = 0;
      for (size_t q = k - kRunBefore; q <= k + kRunAfter && fits; ++q) {
        fits = list[q].r->payload.size() <= kLongestRunRecord && (q == k - kRunBefore || list[q].inARow);
        bytes += list[q].r->payload.size();
      }
      if (!fits || bytes > kRunBytes) continue;
      bool shows = true;
      for (size_t e = k + 2; e <= k + kRunAfter && shows; ++e) shows = playtest::RunShowsItsFrames(joined(k - kRunBefore, e));
      const Bytes own = joined(k, k + kRunAfter);
      const bool mayLie = own.size() + 2 <= kFrameBytes || (own.size() + 1 == kFrameBytes && (own.back() & 0x0F) == 0);
      if (shows && (mayLie || playtest::RunShowsItsFrames(own))) out.insert(list[k].delivered);
    }
  };
  auto flush = [&] {
    for (std::vector<Entry>& list : tracks) {
      judge(list);
      list.clear();
    }
  };
  for (size_t i = 0; i < delivery.size(); ++i) {
    if (delivery[i].stop) flush();
    const Record& r = *delivery[i].record;
    if (!r.sound || delivery[i].damaged) continue;
    std::vector<Entry>& list = tracks[r.track];
    bool inARow = false;
    if (!list.empty()) {
      const Record& last = *list.back().r;
      const uint32_t step = r.number - last.number;
      inARow = last.trackOrder + 1 == r.trackOrder && *delivery[i].how == '\0' && !(numbered && step > 1) &&
               !(numbered && StampShowsALoss(last, r));
    }
    list.push_back({i, &r, inARow});
  }
  flush();
  return out;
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
// before); it must be heard where, besides, the numbers the port has seen
// prove each piece's record the continuation (NumbersSeen), and the port
// could know where the frame began. Where the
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
    NumbersSeen numbers;
    size_t inOrderFrom = kNowhere;  // where the records that came in order up to `last` begin
    size_t placedFrom = kNowhere;   // where the port knows frames begin, up to `last`'s end
    Bytes together;                 // the bytes read together up to `last`'s end
  };
  const Track fresh{nullptr, NumbersSeen(!source.setup.newStream), kNowhere, kNowhere, {}};
  std::vector<Track> tracks(source.frames.size(), fresh);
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
  const std::set<size_t> placedByRuns = PlacedByRuns(source, delivery);
  // A record of whole frames from its first byte may be held for a run until
  // six come after it; a stop lets the ones held go, and the walk's end
  // leaves them held: the last six of a track before either may go unheard.
  std::set<size_t> mayStayHeld;
  {
    std::vector<std::vector<size_t>> lastOf(source.frames.size());
    auto close = [&] {
      for (std::vector<size_t>& last : lastOf) {
        mayStayHeld.insert(last.begin(), last.end());
        last.clear();
      }
    };
    for (size_t i = 0; i < delivery.size(); ++i) {
      if (delivery[i].stop) close();
      const Record& r = *delivery[i].record;
      if (!r.sound || delivery[i].damaged || r.payload.size() > kLongestRunRecord) continue;
      std::vector<size_t>& last = lastOf[r.track];
      last.push_back(i);
      if (last.size() > 6) last.erase(last.begin());
    }
    close();
  }
  std::vector<ExpectedFrame> out;
  for (size_t i = 0; i < delivery.size(); ++i) {
    if (delivery[i].stop) std::fill(tracks.begin(), tracks.end(), fresh);
    const Record& r = *delivery[i].record;
    if (!r.sound || delivery[i].damaged) continue;
    Track& t = tracks[r.track];
    const std::vector<Bytes>& frames = source.frames[r.track];
    const bool follows = t.last && t.last->trackOrder + 1 == r.trackOrder;
    const bool proven = t.numbers.ProvesAContinuation(r, std::strcmp(delivery[i].how, "copy") == 0) && follows;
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
    const bool placedByARun = placedByRuns.count(i) > 0;
    const bool mayBeHeld = mayStayHeld.count(i) > 0;
    for (const int f : r.whole) {
      const bool placed = !mayBeHeld && (placedByARun || placedFrom <= frameAt[r.track][f]);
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
  // Puts in what came so far and plays it out; a parser hands a short
  // record on once bytes after it come: the new stream's next start code, or
  // a picture no decoder takes.
  auto playOut = [&] {
    if (setup.newStream) bytes.push_back(sp::NewOtherFrame(0xFC, Bytes{0, 0, 0, 1}));
    if (!setup.newStream) {
      const uint8_t picture[] = {0, 0, 0, 1, 0x65, 0x88, 0x84, 0x00};
      bytes.push_back(player.writer.VideoFrame(0xFD, picture));
    }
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
  // Frames decoded since it was made first: what the judge's search cost.
  size_t decoded() const { return m_decoded; }
  // Whether the frame decodes to the sound at `at`; the decoder has taken it
  // either way.
  bool Gives(const Bytes& frame, const uint8_t* at) {
    ++m_decoded;
    short samples[kFrameSound / 2];
    Decoder_Interface_Decode(m_decoder, frame.data(), samples, 0);
    return std::memcmp(samples, at, kFrameSound) == 0;
  }
  void Remake(const std::vector<const Bytes*>& heard) {
    m_decoded += heard.size();
    Decoder_Interface_exit(m_decoder);
    m_decoder = Decoder_Interface_init();
    short samples[kFrameSound / 2];
    for (const Bytes* frame : heard) Decoder_Interface_Decode(m_decoder, frame->data(), samples, 0);
  }

 private:
  void* m_decoder;
  size_t m_decoded = 0;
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
    m_heard.assign(expected.size(), false);
    // A decoder's state follows the bytes of the frames it took: paths that
    // took frames alike byte for byte reach the same place.
    for (const ExpectedFrame& e : expected) {
      uint64_t h = 0xcbf29ce484222325ull;
      for (const uint8_t b : *e.frame) h = (h ^ b) * 0x100000001b3ull;
      m_content.push_back(h);
    }
    // Each track's frames in order: a track's records held for a run are
    // heard after those of another track delivered later.
    for (size_t i = 0; i < expected.size(); ++i) {
      const size_t track = static_cast<size_t>(delivery[expected[i].delivered].record->track);
      if (m_lanes.size() <= track) m_lanes.resize(track + 1);
      m_lanes[track].frames.push_back(i);
    }
    for (Lane& lane : m_lanes) {
      lane.mustAfter.assign(lane.frames.size() + 1, 0);
      lane.mayAfter.assign(lane.frames.size() + 1, 0);
      for (size_t k = lane.frames.size(); k-- > 0;) {
        const bool must = expected[lane.frames[k]].heard == Heard::Must;
        lane.mustAfter[k] = lane.mustAfter[k + 1] + (must ? 1 : 0);
        lane.mayAfter[k] = lane.mayAfter[k + 1] + (must ? 0 : 1);
      }
    }
    m_at.assign(m_lanes.size(), 0);
    // What each frame sounds like after its track's frames before it, all
    // heard: how the search orders its tries.
    m_alone.resize(expected.size());
    for (const Lane& lane : m_lanes) {
      void* decoder = Decoder_Interface_init();
      for (const size_t i : lane.frames) {
        m_alone[i].resize(kFrameSound / 2);
        Decoder_Interface_Decode(decoder, expected[i].frame->data(), m_alone[i].data(), 0);
      }
      Decoder_Interface_exit(decoder);
    }
  }

  Verdict Run() {
    Verdict v;
    for (const Lane& lane : m_lanes) {
      v.mustFrames += lane.mustAfter[0];
      v.mayFrames += lane.mayAfter[0];
    }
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
    v.ok = Search(0);
    if (!v.ok) {
      v.why = GaveUp() ? "the judge gave up after " + std::to_string(m_steps) + " steps and " +
                             std::to_string(m_reference.decoded()) + " frames decoded"
                                      : m_furthestWhy;
    }
    if (v.ok) v.mayHeard = m_chunks - v.mustFrames;
    return v;
  }

 private:
  // A track's expected frames, and how many of those from each on must and
  // may be heard.
  struct Lane {
    std::vector<size_t> frames;
    std::vector<size_t> mustAfter, mayAfter;
  };

  bool Search(size_t chunk) {
    size_t must = 0, may = 0, done = 0;
    uint64_t place = 0xcbf29ce484222325ull;
    for (size_t t = 0; t < m_lanes.size(); ++t) {
      must += m_lanes[t].mustAfter[m_at[t]];
      may += m_lanes[t].mayAfter[m_at[t]];
      done += m_at[t] == m_lanes[t].frames.size() ? 1 : 0;
      // Where the lane stands, and whether its last frame was heard (the
      // next one may be let go only where it was not).
      const bool lastHeard = m_at[t] > 0 && m_heard[m_lanes[t].frames[m_at[t] - 1]];
      place = (place ^ (m_at[t] * 2 + (lastHeard ? 1 : 0))) * 0x100000001b3ull;
    }
    if (done == m_lanes.size()) return chunk == m_chunks;
    // The frames left must fit the sound left.
    if (chunk + must > m_chunks || chunk + must + may < m_chunks) return false;
    ++m_steps;
    if (GaveUp()) return false;
    const std::tuple<uint64_t, size_t, uint64_t> state{place, chunk, m_takenHash.back()};
    if (m_failed.count(state)) return false;
    // The track whose next frame was delivered first goes first; another
    // goes before it only where that frame's record may be held for a run
    // (whole frames from its first byte), and not much later.
    size_t oldest = 0;
    for (size_t t = 0; t < m_lanes.size(); ++t) {
      if (m_at[t] < m_lanes[t].frames.size() &&
          (m_at[oldest] == m_lanes[oldest].frames.size() || DeliveredAt(t) < DeliveredAt(oldest))) {
        oldest = t;
      }
    }
    // The tracks that may give the next frame heard, the one whose frame
    // sounds most like it first; and within a track, hearing its next frame
    // first where that is the one most like it (an order only: each is
    // tried).
    std::vector<std::pair<uint64_t, size_t>> lanes;  // how unlike, and the lane
    std::vector<bool> hearFirst(m_lanes.size(), true);
    for (size_t t = 0; t < m_lanes.size(); ++t) {
      if (m_at[t] == m_lanes[t].frames.size()) continue;
      if (t != oldest && !(MayBeHeld(oldest) && DeliveredAt(t) <= DeliveredAt(oldest) + kHeldAcross)) continue;
      const auto [unlike, next] = Likeliest(t, chunk);
      lanes.emplace_back(unlike, t);
      hearFirst[t] = next;
    }
    std::stable_sort(lanes.begin(), lanes.end());
    for (const auto& [unlike, t] : lanes) {
      const size_t i = m_lanes[t].frames[m_at[t]];
      const ExpectedFrame& e = m_expected[i];
      const bool mayGo = e.heard == Heard::May && !(e.inDoubtAfterAnother && m_heard[i - 1]);
      const bool first = mayGo ? hearFirst[t] : true;
      for (const bool hear : {first, !first}) {
        if (!hear && !mayGo) continue;
        m_heard[i] = hear;
        ++m_at[t];
        if (!hear) {
          if (Search(chunk)) return true;
        } else if (Hears(i, chunk)) {
          m_taken.push_back(e.frame);
          m_takenHash.push_back((m_takenHash.back() ^ m_content[i]) * 0x100000001b3ull);
          if (Search(chunk + 1)) return true;
          m_taken.pop_back();
          m_takenHash.pop_back();
        }
        --m_at[t];
        if (!mayGo) break;
      }
    }
    m_failed.insert(state);
    return false;
  }

  // How unlike the sound heard at `chunk` the likeliest of the lane's next
  // frames sounds (the next one, and those after it that may be let go), and
  // whether that is its next frame.
  std::pair<uint64_t, bool> Likeliest(size_t lane, size_t chunk) const {
    if (chunk >= m_chunks) return {UINT64_MAX, false};
    const auto* heard = reinterpret_cast<const int16_t*>(m_sound.data() + chunk * kFrameSound);
    uint64_t best = UINT64_MAX;
    size_t bestAt = 0;
    const Lane& l = m_lanes[lane];
    for (size_t k = m_at[lane]; k < l.frames.size() && k < m_at[lane] + kLookAhead; ++k) {
      const std::vector<int16_t>& like = m_alone[l.frames[k]];
      uint64_t unlike = 0;
      for (size_t s = 0; s < like.size(); ++s) unlike += static_cast<uint64_t>(std::abs(like[s] - heard[s]));
      if (unlike < best) {
        best = unlike;
        bestAt = k;
      }
      if (m_expected[l.frames[k]].heard == Heard::Must) break;
    }
    return {best, bestAt == m_at[lane]};
  }
  static constexpr size_t kLookAhead = 16;

  // Deliveries a track's record held for a run may be heard after.
  static constexpr size_t kHeldAcross = 40;
  size_t DeliveredAt(size_t lane) const { return m_expected[m_lanes[lane].frames[m_at[lane]]].delivered; }
  // Whether the lane's next frame is of a record that may be held for a run:
  // one whose bytes read as whole frames from its first byte (whether or not
  // the source cut a frame at its ends: the port cannot tell).
  bool MayBeHeld(size_t lane) const {
    const Record& r = *m_delivery[DeliveredAt(lane)].record;
    return r.payload.size() <= kLongestRunRecord && playtest::WholeFramesFromItsStart(r.payload);
  }

  // Whether frame i decodes, after the frames taken, to the sound heard at
  // `chunk`.
  bool Hears(size_t i, size_t chunk) {
    const uint64_t taken = m_takenHash.back();
    const uint64_t after = (taken ^ m_content[i]) * 0x100000001b3ull;
    bool gives = false;
    if (chunk < m_chunks) {
      // A decoder that took frames alike byte for byte makes the same of the
      // next: a frame tried after frames alike is not decoded again.
      const std::tuple<uint64_t, uint64_t, size_t> key{taken, m_content[i], chunk};
      if (const auto known = m_tried.find(key); known != m_tried.end()) {
        gives = known->second;
      } else {
        if (m_referenceHas != taken) {
          m_reference.Remake(m_taken);
        }
        gives = m_reference.Gives(*m_expected[i].frame, m_sound.data() + chunk * kFrameSound);
        m_referenceHas = after;
        m_tried.emplace(key, gives);
      }
    }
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
  std::vector<Lane> m_lanes;  // by track
  std::vector<size_t> m_at;   // each lane's next frame, on the path searched
  // Places that failed, with the frames taken before them (a decoder's state
  // follows every frame it took: two frames that sound alike do not leave it
  // alike).
  std::set<std::tuple<uint64_t, size_t, uint64_t>> m_failed;
  std::vector<uint64_t> m_takenHash{0xcbf29ce484222325ull};  // of m_taken's first k frames, for each k
  std::vector<bool> m_heard;                                // by expected frame, on the path searched
  std::vector<uint64_t> m_content;                          // by expected frame: a hash of its bytes
  std::vector<std::vector<int16_t>> m_alone;               // by expected frame: its sound in its track alone
  // What the search may cost: steps, and frames decoded (each try, and
  // each time the reference is made again). Past either the judge gives up,
  // which fails the seed: a seed must not run for minutes.
  static constexpr size_t kStepsAllowed = 400000;
  static constexpr size_t kDecodesAllowed = 1500000;
  bool GaveUp() const { return m_steps > kStepsAllowed || m_reference.decoded() > kDecodesAllowed; }
  size_t m_steps = 0;
  std::vector<const Bytes*> m_taken;  // the frames taken as heard, in order
  Reference m_reference;
  // What the reference has decoded (as m_takenHash hashes it), and what
  // each frame tried after frames taken gave.
  uint64_t m_referenceHas = 0xcbf29ce484222325ull;
  std::map<std::tuple<uint64_t, uint64_t, size_t>, bool> m_tried;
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
    stock_ = new FrameStock;
    stock_->varied = playtest::EncodeAmr(400, playtest::AmrSignal::Varied).frames;
    stock_->silence = EncodeSilence(200);
    stock_->tone = playtest::EncodeAmr(400).frames;
    stock_->talk = EncodeTalk(1200);
    for (int mode = 0; mode < kAmrModes; ++mode) stock_->modes[mode] = EncodeMode(mode, 600);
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
    const SourceSetup setup = DrawSetup(seed);
    const Judged j = Walk(setup);
    if (!j.ok) ++failures;
    if (count == 1) {
      std::printf("[ measured ] seed %u: %s: %zu frames heard of the %zu the intact records hold (%zu may be let go)\n",
                  seed, Describe(setup).c_str(), j.sound.framesHeard, j.framesSent, j.sound.mayFrames);
    }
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
      {"varied AMR, numbered three alike, records of 26 bytes",
       sized(Numbering::AlikeByThree, Payload::VariedAmr, 26, Disorder::None)},
      {"an AMR tone, numbered two alike, records of 17 bytes",
       sized(Numbering::AlikeByTwo, Payload::AmrTone, 17, Disorder::None)},
      // A stop in a pause: the records' ends there tell nothing of where the
      // source cuts.
      {"AMR talk and pauses, numbered by one, records of 40 bytes, a stop in a pause, the first record after it that "
       "cuts a frame lost",
       stopInPause(Numbering::StepsByOne, 40, 1)},
      {"AMR talk and pauses, no numbers, records of 40 bytes, a stop in a pause, the first record after it that cuts a "
       "frame lost",
       stopInPause(Numbering::NoNumbers, 40, 1)},
      // A lap of a cycling counter lost: the step by one after it proves
      // nothing.
      {"an AMR tone, cycling through 16 numbers, frames cut alike, the 16 records after the one numbered 14 lost",
       [&] {
         SourceSetup s = setup(Numbering::Cycling, Payload::AmrTone, Cuts::Alike, true, Disorder::LapLost);
         s.cycle = 16;
         s.lapLostAfter = 14;
         return s;
       }()},
      {"AMR talk and pauses, cycling through 16 numbers, frames cut alike, a lap lost before the last number of the "
       "first, a stop",
       [&] {
         SourceSetup s = setup(Numbering::Cycling, Payload::AmrTalk, Cuts::Alike, false, Disorder::LapLost, 1985);
         s.cycle = 16;
         s.lapLostAfter = 14;
         s.soundRecords = 48;
         s.stopBefore = 30;
         return s;
       }()},
      // A counter of more numbers than a lap a port could once tell: a lap of
      // it lost shows in the time stamps, whatever the counter's length.
      {"varied AMR, cycling through 40 numbers, frames cut alike, moving time stamps, a lap lost before the last "
       "number of the first",
       [&] {
         SourceSetup s = setup(Numbering::Cycling, Payload::VariedAmr, Cuts::Alike, false, Disorder::LapLost, 2076);
         s.cycle = 40;
         s.lapLostAfter = 38;
         s.framesPerRecord = 2;
         s.soundRecords = 100;
         return s;
       }()},
      {"an AMR tone, cycling through 64 numbers, records of 20 bytes, moving time stamps, a lap lost",
       [&] {
         SourceSetup s = sized(Numbering::Cycling, Payload::AmrTone, 20, Disorder::LapLost);
         s.cycle = 64;
         s.lapLostAfter = 40;
         s.soundRecords = 150;
         return s;
       }()},
      // What that costs a source whose records hold whole frames: after a
      // stop in a pause its records are read as after a break until one
      // ends after a speech frame.
      {"AMR talk and pauses, no numbers, no cut frames, a stop in a pause",
       [&] {
         SourceSetup s = setup(Numbering::NoNumbers, Payload::AmrTalk, Cuts::None, false, Disorder::None);
         s.stopInPause = true;
         return s;
       }()},
  };
  std::vector<FixedRow> all(std::begin(rows), std::end(rows));
  // A frame a record without numbers, as a device's talk comes, in every
  // mode: heard, held until a run of records places them.
  std::vector<std::string> names;
  for (int mode = 0; mode < kAmrModes; ++mode) names.push_back(std::string("a frame a record of ") + kAmrModeNames[mode] +
                                                                " kbit/s, no numbers, one time stamp");
  names.push_back("the new stream, a frame a record of 4.75 kbit/s");
  names.push_back("a frame a record of AMR talk and pauses, no numbers, moving time stamps, copies, overtaken, lost "
                  "and damaged records");
  for (int mode = 0; mode < kAmrModes; ++mode) {
    SourceSetup s = setup(Numbering::NoNumbers, Payload::AmrMode, Cuts::None, true, Disorder::None);
    s.mode = mode;
    s.framesPerRecord = 1;
    s.soundRecords = 120;
    all.push_back({names[mode].c_str(), s});
  }
  {
    SourceSetup s = setup(Numbering::NoNumbers, Payload::AmrMode, Cuts::None, true, Disorder::None);
    s.mode = 0;
    s.framesPerRecord = 1;
    s.soundRecords = 120;
    s.newStream = true;
    all.push_back({names[kAmrModes].c_str(), s});
    s = setup(Numbering::NoNumbers, Payload::AmrTalk, Cuts::None, false, Disorder::Drawn, 7);
    s.framesPerRecord = 1;
    s.soundRecords = 200;
    all.push_back({names[kAmrModes + 1].c_str(), s});
  }
  for (const FixedRow& row : all) {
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
