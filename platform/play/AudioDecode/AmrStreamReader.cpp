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

void AmrStreamReader::ReadInStep(const uint8_t* p, uint32_t n, uint32_t from, AmrFrameSink& sink,
                                 uint32_t heardFrom) {
  m_heldBytes = 0;
  uint32_t at = from;
  bool endsSpeech = false;  // whether the last frame handed on is speech
  while (at < n) {
    const amr::Unit unit = *amr::UnitAt(p + at, n - at);  // CoversFrom checked each
    if (at + unit.size > n) {
      m_state = State::Cut;
      m_cutsFrames = true;
      m_cut = unit;
      m_kept = n - at;
      m_need = unit.size - m_kept;
      std::memcpy(m_start, p + at, m_kept);
      return;
    }
    if (at + unit.size > heardFrom) Hand(unit, p + at, sink);
    if (unit.type != amr::kTypeFileHeader) endsSpeech = unit.type < amr::kTypeSid;
    at += unit.size;
  }
  m_state = State::Between;
  // An end after a speech frame tells that the source ends its records where
  // a frame ends; an end in a pause tells nothing: a source that cuts
  // anywhere ends a record where a frame ends at every place in a run of
  // one-byte no-data frames, and at one in every few among silence
  // descriptors.
  if (endsSpeech) m_endsWhole = true;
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

void AmrStreamReader::Read(const uint8_t* p, uint32_t n, Join join, AmrFrameSink& sink) {
  if (n == 0) return;
  // A track whose payloads have all ended where a frame ended, one of them
  // where a speech frame ended: its next one begins with a frame, whatever
  // came between. Its first frame is marked good, as a source writes it (a
  // byte of a frame cut by a break, taken for a header, would be no more
  // often); those after it may be marked damaged, by a source that relays
  // frames damaged on their way in.
  const std::optional<amr::Unit> first = amr::UnitAt(p, n);
  if (m_state == State::Between && m_endsWhole && !m_cutsFrames && first && first->good &&
      CoversFrom(p, n, 0, false)) {
    ReadInStep(p, n, 0, sink);
    return;
  }
  if (m_state == State::Lost && m_heldBytes > 0 && join == Join::Continues) {
    ReadJoined(p, n, sink);
    return;
  }
  if (m_state == State::Lost || join == Join::Breaks) {
    ReadSearched(p, n, sink);
    return;
  }
  // Where this payload begins if it goes on from the last one.
  const uint32_t from = m_state == State::Between ? 0 : m_need;
  if (from > n || (from == n && join != Join::Continues)) {
    // All of it the rest of the cut frame: completed where proven, read past
    // otherwise (it may lie inside that frame: nothing in it is heard).
    if (m_state == State::Cut && join == Join::Continues) {
      std::memcpy(m_start + m_kept, p, n);
      m_kept += n;
    } else {
      m_state = from == n ? State::Between : State::Skipping;
    }
    m_need -= n;
    return;
  }
  // The unit the rest completes must end as its type does (a frame in its
  // padding, the file header in the header's own bytes).
  const bool restEnds = from == 0 || amr::RestHolds(m_cut, p, from);
  const bool covers = restEnds && CoversFrom(p, n, from, false);
  if (join == Join::Continues && covers) {
    if (m_state == State::Cut) {
      std::memcpy(m_start + m_kept, p, from);
      Hand(m_cut, m_start, sink);
    }
    ReadInStep(p, n, from, sink);
    return;
  }
  // Not proven (or the bytes disagree with the proof): the cut frame, if
  // any, is let go whole, and where the payload's frames begin is searched.
  ReadSearched(p, n, sink);
}

}  // namespace playsdk
