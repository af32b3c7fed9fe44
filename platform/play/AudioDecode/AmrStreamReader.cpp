#include "platform/play/AudioDecode/AmrStreamReader.h"

#include <algorithm>
#include <cstring>

namespace playsdk {

namespace {

constexpr uint32_t kPlacesMarked = 64;
// Frames a reading must add before another, within it, for that other to be
// set aside: one or two frames can be the format's coincidence (the tail of
// the frame a break cut, whose bytes read as a valid header, a no-data frame
// or a frame of the track's mode, landing on a frame of the other reading);
// three chained valid headers, each with its padding, are not taken for one.
// Fewer do only on a track that has carried speech of one mode alone since
// the open or the stop: there frames of that mode, before a frame of that
// mode, set the other reading aside, as the frame a break cuts is of that
// mode too and shorter than they are. Nothing else the track carried proves
// anything (a pause: the break may have cut the first frame of speech).
constexpr uint32_t kFramesThatOutweigh = 3;

// The readings the format allows of a payload: each place in its first 32
// bytes from which a chain of valid frames, each marked good, covers it, the
// bytes before it the rest of a longer unit (its padding kept). Lives on the
// stack of one decision; `p` outlives it.
class Readings {
 public:
  Readings(const uint8_t* p, uint32_t n) : m_p(p), m_n(n) {
    for (uint32_t from = 0; from < std::min(n, amr::kLongestUnit); ++from) {
      if (from > 0 && !amr::MayEndACutUnit(from, p[from - 1])) continue;
      // A source marks the frames it writes good; a reading with a bad one
      // is not taken for where frames begin.
      if (!AmrStreamReader::CoversFrom(p, n, from, true)) continue;
      Reading& r = m_readings[m_count++];
      r.start = r.at = from;
      for (uint32_t at = from; at < std::min(n, kPlacesMarked); at += Unit(at).size) r.starts |= uint64_t{1} << at;
    }
  }

  // Where all readings agree, once those another outweighs are set aside.
  // oneMode: the one speech mode the track has carried, if so.
  std::optional<uint32_t> Agreed(std::optional<uint8_t> oneMode) {
    if (m_count == 0) return std::nullopt;
    // A stream's file header says its first frame begins right after it:
    // the whole header, not its first bytes at the payload's end (a '#' in a
    // frame reads as those).
    for (uint32_t i = 0; i < m_count; ++i) {
      const uint32_t start = m_readings[i].start;
      if (Unit(start).type == amr::kTypeFileHeader && start + amr::kFileHeaderBytes <= m_n) return start;
    }
    // Bytes that may lie inside one frame may hold no frame start at all:
    // no reading of theirs is shown against that one, so none is taken.
    if (amr::MayLieInsideAUnit(m_n, m_p[m_n - 1])) return std::nullopt;
    // A reading that another goes through, after frames of its own that
    // outweigh a coincidence, is set aside.
    for (uint32_t b = 0; b < m_count; ++b) {
      for (uint32_t a = 0; a < b && !m_readings[b].aside; ++a) {
        if (m_readings[a].starts >> m_readings[b].start & 1) {
          m_readings[b].aside = Outweighs(m_readings[a], m_readings[b], oneMode);
        }
      }
    }
    // The first place every reading left goes through.
    for (;;) {
      uint32_t low = m_n, high = 0;
      for (uint32_t i = 0; i < m_count; ++i) {
        if (m_readings[i].aside) continue;
        low = std::min(low, m_readings[i].at);
        high = std::max(high, m_readings[i].at);
      }
      if (low == high) return low;
      for (uint32_t i = 0; i < m_count; ++i) {
        Reading& r = m_readings[i];
        if (r.aside || r.at != low) continue;
        r.at += Unit(r.at).size;
        if (r.at >= m_n) return std::nullopt;  // they never agree
      }
    }
  }

 private:
  // A reading: where it begins, and where its frames begin in the first 64
  // bytes.
  struct Reading {
    uint32_t start = 0;
    uint64_t starts = 0;  // bit i: a frame begins at byte i
    uint32_t at = 0;      // the agreement walk's place
    bool aside = false;
  };

  // A unit of a reading (every one is valid).
  amr::Unit Unit(uint32_t at) const { return *amr::UnitAt(m_p + at, m_n - at); }
  // Whether the frames `a` has before `inner` begins outweigh a coincidence.
  bool Outweighs(const Reading& a, const Reading& inner, std::optional<uint8_t> oneMode) const {
    uint32_t frames = 0;
    bool ofTheMode = oneMode.has_value();
    for (uint32_t at = a.start; at < inner.start; at += Unit(at).size) {
      ofTheMode = ofTheMode && Unit(at).type == *oneMode;
      ++frames;
    }
    return frames >= kFramesThatOutweigh || (ofTheMode && Unit(inner.start).type == *oneMode);
  }

  const uint8_t* m_p;
  uint32_t m_n;
  Reading m_readings[amr::kLongestUnit];
  uint32_t m_count = 0;
};

}  // namespace

bool AmrStreamReader::CoversFrom(const uint8_t* p, uint32_t n, uint32_t from, bool good) {
  uint32_t at = from;
  while (at < n) {
    const std::optional<amr::Unit> unit = amr::UnitAt(p + at, n - at);
    if (!unit || (good && !unit->good)) return false;
    if (at + unit->size <= n && !amr::PaddingHolds(*unit, p[at + unit->size - 1])) return false;
    at += unit->size;
  }
  return true;
}

std::optional<uint32_t> AmrStreamReader::Search(const uint8_t* p, uint32_t n, std::optional<uint8_t> oneMode) {
  return Readings(p, n).Agreed(oneMode);
}

void AmrStreamReader::Hand(const amr::Unit& unit, const uint8_t* bytes, AmrFrameSink& sink) {
  if (unit.type == amr::kTypeFileHeader) return;
  sink.OnFrame(bytes, unit.size);
  if (unit.type >= amr::kTypeSid) return;
  if (m_mode && *m_mode != unit.type) m_modes = Modes::Several;
  if (!m_mode) m_modes = Modes::One;
  m_mode = unit.type;
}

std::optional<uint8_t> AmrStreamReader::OneMode() const {
  return m_modes == Modes::One ? m_mode : std::nullopt;
}

std::optional<uint32_t> AmrStreamReader::WholeFrames(const uint8_t* p, uint32_t n) {
  const std::optional<amr::Unit> first = amr::UnitAt(p, n);
  if (!first || !first->good) return std::nullopt;
  uint32_t frames = 0;
  for (uint32_t at = 0; at < n;) {
    const std::optional<amr::Unit> unit = amr::UnitAt(p + at, n - at);
    if (!unit || at + unit->size > n || !amr::PaddingHolds(*unit, p[at + unit->size - 1])) return std::nullopt;
    if (unit->type != amr::kTypeFileHeader) ++frames;
    at += unit->size;
  }
  return frames;
}

bool AmrStreamReader::Reaches(uint32_t from) {
  // Each place's answer is kept for the hearing: readings from places in
  // many records' first bytes run into the same frames, so the run's bytes
  // are read once a hearing, not once for each record and place.
  const uint8_t* p = m_runBytes.data();
  const uint32_t n = m_runBytesUsed;
  m_chain.clear();
  uint32_t at = from;
  uint8_t answer = kReaches;
  while (at < n) {
    if (m_reach[at] != kUnknown) {
      answer = m_reach[at];
      break;
    }
    m_chain.push_back(at);
    const std::optional<amr::Unit> unit = amr::UnitAt(p + at, n - at);
    if (!unit || !unit->good || (at + unit->size <= n && !amr::PaddingHolds(*unit, p[at + unit->size - 1]))) {
      answer = kFallsShort;
      break;
    }
    at += unit->size;
  }
  for (const uint32_t place : m_chain) m_reach[place] = answer;
  return answer == kReaches;
}

bool AmrStreamReader::NoOtherReading(uint32_t start) {
  const uint8_t* p = m_runBytes.data() + start;
  const uint32_t n = m_runBytesUsed - start;
  const uint32_t places = std::min(n, amr::kLongestUnit);
  // Where the frames from the first byte begin among the places a reading
  // may begin: a reading from one of them is theirs.
  uint64_t theirs = 0;
  for (uint32_t at = 0; at < places;) {
    theirs |= uint64_t{1} << at;
    const std::optional<amr::Unit> unit = amr::UnitAt(p + at, n - at);
    if (!unit) break;
    at += unit->size;
  }
  for (uint32_t from = 1; from < places; ++from) {
    if (theirs >> from & 1) continue;
    if (amr::MayEndACutUnit(from, p[from - 1]) && Reaches(start + from)) return false;
  }
  return true;
}

bool AmrStreamReader::BeginsWithAFrame(uint32_t start, uint32_t record) {
  if (!NoOtherReading(start)) return false;
  const uint8_t* p = m_runBytes.data() + start;
  const uint32_t n = m_runBytesUsed - start;
  // A frame of its own that the rest of a longer one may be, after fewer
  // frames before it than outweigh that reading (as in a search).
  uint32_t frames = 0;
  for (uint32_t at = 0; at < std::min({n, record, amr::kLongestUnit});) {
    if (at > 0 && frames < kFramesThatOutweigh && amr::MayEndACutUnit(at, p[at - 1])) return false;
    const std::optional<amr::Unit> unit = amr::UnitAt(p + at, n - at);
    if (!unit) break;
    at += unit->size;
    ++frames;
  }
  return true;
}

uint32_t AmrStreamReader::ReadInStep(const uint8_t* p, uint32_t n, uint32_t from, AmrFrameSink& sink,
                                     uint32_t heardFrom) {
  m_heldBytes = 0;
  uint32_t at = from;
  uint32_t ended = 0;
  while (at < n) {
    const amr::Unit unit = *amr::UnitAt(p + at, n - at);  // CoversFrom checked each
    if (at + unit.size > n) {
      m_state = State::Cut;
      m_cut = unit;
      m_kept = n - at;
      m_need = unit.size - m_kept;
      std::memcpy(m_start, p + at, m_kept);
      return ended;
    }
    if (at + unit.size > heardFrom) {
      Hand(unit, p + at, sink);
      if (unit.type != amr::kTypeFileHeader) ++ended;
    }
    at += unit.size;
  }
  m_state = State::Between;
  return ended;
}

void AmrStreamReader::ReadSearched(const uint8_t* p, uint32_t n, AmrFrameSink& sink, uint32_t heardFrom) {
  const std::optional<uint32_t> from = Search(p, n, OneMode());
  if (from) {
    ReadInStep(p, n, *from, sink, heardFrom);
    return;
  }
  // Nothing placed: the payload's last bytes are held, so that a payload the
  // numbers prove their continuation is searched with them.
  m_state = State::Lost;
  m_heldBytes = std::min(n, kHeldBytes);
  std::memmove(m_held, p + n - m_heldBytes, m_heldBytes);
}

void AmrStreamReader::ReadJoined(const uint8_t* p, uint32_t n, AmrFrameSink& sink) {
  // A payload as long as a frame is searched on its own (the held bytes are
  // let go); a shorter one is searched joined to them, which can show where
  // frames begin where neither alone can. Only the frames that end in the
  // payload are heard: those the held bytes hold whole came with a payload
  // before it, and are let go rather than heard out of their turn.
  if (n >= amr::kLongestUnit) {
    ReadSearched(p, n, sink);
    return;
  }
  uint8_t joined[kHeldBytes + amr::kLongestUnit];
  std::memcpy(joined, m_held, m_heldBytes);
  std::memcpy(joined + m_heldBytes, p, n);
  ReadSearched(joined, m_heldBytes + n, sink, m_heldBytes);
}

void AmrStreamReader::DropOldest() {
  const uint32_t size = m_run[0].size;
  std::memmove(m_runBytes.data(), m_runBytes.data() + size, m_runBytesUsed - size);
  m_runBytesUsed -= size;
  for (uint32_t i = 1; i < m_runCount; ++i) {
    m_run[i - 1] = m_run[i];
    m_run[i - 1].at -= size;
  }
  --m_runCount;
  --m_runHeard;
}

void AmrStreamReader::LetRunRecordGo(uint32_t index, AmrFrameSink& sink) {
  // Nothing placed it as a run would: what the format proves of it alone.
  ReadSearched(m_runBytes.data() + m_run[index].at, m_run[index].size, sink);
  m_runHeard = index + 1;
}

void AmrStreamReader::EndRun(AmrFrameSink& sink) {
  while (held() > 0) LetRunRecordGo(m_runHeard, sink);
  m_runCount = m_runHeard = m_runBytesUsed = 0;
}

void AmrStreamReader::AddToRun(const uint8_t* p, uint32_t n, bool heard, bool linked, bool placed,
                               AmrFrameSink& sink) {
  while (m_runCount == kRunWindow || m_runBytesUsed + n > kRunBytes) {
    if (m_runHeard == 0) LetRunRecordGo(0, sink);
    DropOldest();
  }
  if (m_runBytes.empty()) m_runBytes.resize(kRunBytes);
  std::memcpy(m_runBytes.data() + m_runBytesUsed, p, n);
  m_run[m_runCount++] = {m_runBytesUsed, n, linked && m_runCount > 0, placed};
  m_runBytesUsed += n;
  if (heard) m_runHeard = m_runCount;
}

void AmrStreamReader::HearRun(AmrFrameSink& sink) {
  const uint32_t count = m_runCount;
  // What each place's reading reaches is worked out afresh for the run's
  // bytes as they now stand.
  if (m_reach.empty()) m_reach.resize(kRunBytes);
  std::fill(m_reach.begin(), m_reach.begin() + m_runBytesUsed, kUnknown);
  // From each record on: whether its bytes and those after it may lie
  // inside one frame, and whether they allow no other reading.
  // The first record of the run (after a break, a stop or a record not of
  // whole frames) may begin with the rest of a frame cut before it: there a
  // frame of its own whose start that rest may be must be outweighed too.
  auto from = [&](uint32_t i) {
    const uint8_t* q = m_runBytes.data() + m_run[i].at;
    const uint32_t length = m_runBytesUsed - m_run[i].at;
    const bool mayLie = amr::MayLieInsideAUnit(length, q[length - 1]);
    const bool shows = i == 0 ? BeginsWithAFrame(m_run[i].at, m_run[i].size) : NoOtherReading(m_run[i].at);
    return std::pair<bool, bool>{mayLie, !mayLie && shows};
  };
  // The first record a run begins with: kRunRecords records at least, up to
  // the newest, that allow no other reading.
  uint32_t runFrom = count;
  for (uint32_t i = 0; i + kRunRecords <= count && runFrom == count; ++i) {
    if (from(i).second) runFrom = i;
  }
  // Records held before it: no run places them (the bytes from each allow
  // another reading), so what the format proves of each alone is heard.
  if (runFrom < count) {
    while (m_runHeard < runFrom) LetRunRecordGo(m_runHeard, sink);
  }
  // In order: a record its own bytes place is heard; one a run holds is
  // heard from its first byte once a record after it has come and no
  // reading of its bytes and theirs disagrees. One whose bytes and theirs
  // allow another reading waits for more, unless the numbers or time stamps
  // prove it the continuation of the one before (the newest too: the one
  // before it ended where a frame ended); so does one whose bytes and
  // theirs may lie inside one frame, until two records have come after it
  // (the pause of a source that sends a frame a record: each of its records
  // is a no-data frame's one byte).
  for (uint32_t j = m_runHeard; j < count; ++j) {
    const RunRecord& record = m_run[j];
    bool hear = record.placed;
    if (!hear && j >= runFrom) {
      if (j + 1 == count) {
        hear = record.linked;
      } else {
        const auto [mayLie, alone] = from(j);
        hear = record.linked || alone || (mayLie && j + 2 < count);
      }
    }
    if (!hear) return;
    ReadInStep(m_runBytes.data() + record.at, record.size, 0, sink);
    m_runHeard = j + 1;
  }
}

std::optional<uint32_t> AmrStreamReader::ReadInDoubt(const uint8_t* p, uint32_t n, Join join, AmrFrameSink& sink) {
  // A run is of records in a row: one after a break begins a new one.
  if (join == Join::Breaks) EndRun(sink);
  const bool linked = join == Join::Continues || m_stampContinues;
  const std::optional<uint32_t> frames = n <= kLongestRunRecord ? WholeFrames(p, n) : std::nullopt;
  if (!frames) {
    EndRun(sink);
    if (m_state == State::Lost && m_heldBytes > 0 && join == Join::Continues) {
      ReadJoined(p, n, sink);
    } else {
      ReadSearched(p, n, sink);
    }
    return std::nullopt;
  }
  // Whole frames from its first byte: heard at once where its own bytes
  // place them all (every reading begins at its first byte); held for a run
  // otherwise, which may place the frames a search of it alone leaves in
  // doubt.
  const std::optional<uint32_t> alone = Search(p, n, OneMode());
  const bool placed = alone == 0u;
  if (held() == 0 && placed) {
    ReadInStep(p, n, 0, sink);
    AddToRun(p, n, true, linked, true, sink);
    return frames;
  }
  if (held() == 0) m_state = State::Lost;
  m_heldBytes = 0;
  // Behind records held, even one its own bytes place waits its turn.
  AddToRun(p, n, false, linked, placed, sink);
  HearRun(sink);
  while (held() > kHeldRecords) LetRunRecordGo(m_runHeard, sink);
  return frames;
}

std::optional<uint32_t> AmrStreamReader::ReadPayload(const uint8_t* p, uint32_t n, Join join, AmrFrameSink& sink) {
  // A proven continuation that cannot go on a run: the records held are read
  // on their own first, then it is read from where they leave.
  if (held() > 0 && join == Join::Continues && !(n <= kLongestRunRecord && WholeFrames(p, n))) EndRun(sink);
  if (held() == 0 && m_state != State::Lost && join != Join::Breaks) {
    // Where this payload begins if it goes on from the last one.
    const uint32_t from = m_state == State::Between ? 0 : m_need;
    if (from > n || (from == n && join != Join::Continues)) {
      // All of it the rest of the cut frame: completed where proven, read
      // past otherwise (it may lie inside that frame: nothing in it is
      // heard).
      EndRun(sink);
      if (m_state == State::Cut && join == Join::Continues) {
        std::memcpy(m_start + m_kept, p, n);
        m_kept += n;
      } else {
        m_state = from == n ? State::Between : State::Skipping;
      }
      m_need -= n;
      return from == n ? 1u : 0u;
    }
    // The unit the rest completes must end as its type does (a frame in its
    // padding, the file header in the header's own bytes).
    const bool restEnds = from == 0 || amr::RestHolds(m_cut, p, from);
    const bool covers = restEnds && CoversFrom(p, n, from, false);
    if (join == Join::Continues && covers) {
      uint32_t ended = 0;
      if (m_state == State::Cut) {
        std::memcpy(m_start + m_kept, p, from);
        Hand(m_cut, m_start, sink);
        ended = m_cut.type == amr::kTypeFileHeader ? 0 : 1;
      }
      ended += ReadInStep(p, n, from, sink);
      // A record read in step from its first byte to a frame's end goes on
      // a run; any other ends it.
      if (from == 0 && m_state == State::Between) {
        if (n <= kLongestRunRecord && WholeFrames(p, n)) {
          AddToRun(p, n, true, true, false, sink);
          return ended;
        }
      }
      EndRun(sink);
      return ended;
    }
  }
  if (held() == 0 && m_state == State::Lost && m_heldBytes > 0 && join == Join::Continues) {
    EndRun(sink);
    ReadJoined(p, n, sink);
    return std::nullopt;
  }
  // Not proven (or the bytes disagree with the proof): the cut frame, if
  // any, is let go whole, and where the payload's frames begin is decided
  // from evidence.
  return ReadInDoubt(p, n, join, sink);
}

void AmrStreamReader::Read(const uint8_t* p, uint32_t n, Join join, std::optional<uint16_t> stampMs,
                           AmrFrameSink& sink) {
  if (n == 0) return;
  // A time stamp that jumps by more than the sound of the frames the last
  // payload ended shows sound lost between: whatever the numbers say, this
  // one does not go on from it. Time stamps that stand still show nothing.
  // One that moves by just that sound, more than nothing, shows that no
  // sound was lost between.
  const std::optional<uint32_t> step =
      stampMs && m_lastStamp ? std::optional<uint32_t>(static_cast<uint16_t>(*stampMs - *m_lastStamp)) : std::nullopt;
  if (step && *step > kFrameMs * m_lastEnded) join = Join::Breaks;
  m_stampContinues = step && *step > 0 && *step == kFrameMs * m_lastEnded;
  m_lastStamp = stampMs;
  m_lastEnded = ReadPayload(p, n, join, sink).value_or(n);
}

}  // namespace playsdk
