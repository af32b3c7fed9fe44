#pragma once
// CutFrameJoin: what the numbers a source wrote tell about a sound payload
// and the last payload of its track: that it certainly continues it (so the
// start of a frame that payload's end cut may be completed with the new
// payload's first bytes), that it certainly does not (the source's counter
// shows a break: records lost, delivered twice or overtaken), or nothing.
//
// Copies, records overtaken or lost on the way, and sources that number
// records alike, cycle, start again or draw their numbers all bring a record
// that does not go on from the last one, and a parser that counts the records
// it sees numbers them one by one whatever came. So the numbers prove a
// continuation only once the track's numbering is known to be a counter:
//
//   A track's numbers are taken for a counter once kRecordsInOrder of its
//   payloads in a row were each numbered one past the one before. From then
//   on a payload numbered one past the last continues it, and any other
//   number is a break, as long as the counter explains it: a number ahead
//   (records lost), or a number behind or again that is a copy of a recent
//   payload (the same number and bytes) or a late one (a number an earlier
//   gap skipped). A number behind or again that is neither shows a numbering
//   that is not a counter (it starts again, cycles, repeats), and the track
//   must prove itself a counter anew.
//
// The first rule keeps a numbering that is not a counter (numbers alike or
// drawn, which a few losses can make step by one for a while) from being
// taken for one, and a counter that cycles too: one that goes through C
// numbers shows at most C of them in a row, and a step by one in its laps
// may follow a whole lap lost (C records lost in a row), which no bytes of
// the stream need show (frames of one size, cut alike, land where the lost
// ones would). The run asked for is set by the format, not by a guess at how
// many numbers a source cycles through: a counter that has stepped by one
// kRecordsInOrder times in a row goes through more numbers than that, so a
// lap of it is more records than an AMR frame has bytes, and a frame ends in
// it; where time stamps move, the record after a lost lap jumps by that
// frame's sound at least, which the reader (AmrStreamReader) takes for a
// break whatever the numbers say. So is a counter that starts again where
// the records lost in a row hide its new start. Where time stamps stand
// still, nothing shows such a lap or restart: a counter that has stepped by
// one as often is taken for one that neither cycles nor starts again unseen,
// the one guess the numbers leave. The second rule keeps a counter known
// across the breaks of the way, so that a break costs only the frame it
// cuts. Where the numbers tell nothing, where the next frame begins is read
// from the stream itself (AmrStreamReader).
//
// A plain value over the payloads it is given; its owner (the AMR reader of
// one track of a play graph's audio decode stage) serialises its use.
#include <array>
#include <cstdint>
#include <optional>

#include "platform/play/PlayFrameInfo.h"

namespace playsdk {

enum class Join {
  Continues,  // the source numbered it one past the last, and counts
  Breaks,     // the source counts, and something came between or again
  Unknown,    // the numbers tell nothing
};

class CutFrameJoin {
 public:
  // Steps by one in a row before a track's numbering is taken for a counter:
  // a counter that cycles through this many numbers or fewer never gets
  // there (its next number comes back), so a lap of one that does is at
  // least 32 records, at least as many bytes as the longest AMR frame: a
  // frame ends in it, and moving time stamps show it lost.
  static constexpr uint32_t kRecordsInOrder = 31;
  // Recent payloads kept to tell a copy, and numbers skipped kept to tell a
  // late record; past these a copy or a late record makes the track prove
  // itself a counter anew.
  static constexpr uint32_t kRecentPayloads = 16;
  static constexpr uint32_t kSkippedNumbers = 16;

  // Takes the next payload of the track: what its number tells.
  Join Next(const PlayFrameInfo& frame);
  void Reset() { *this = CutFrameJoin(); }
  bool KnowsACounter() const { return m_counter; }
  // Whether the last payload's number stepped by neither 0 nor 1 from the
  // one before: records may be lost between, counter or not (so it does not
  // go on a run of records in a row, AmrStreamReader).
  bool SteppedOver() const { return m_steppedOver; }

  // The number a record's source wrote, or none where its parser counted the
  // records (every format but VSAV).
  static std::optional<uint32_t> SourceNumber(const PlayFrameInfo& frame);
  // The time stamp a record's source wrote, in milliseconds on VSAV's 16-bit
  // clock, or none where the format carries none of its own (the others
  // stamp records with the calendar's seconds, or not at all).
  static std::optional<uint16_t> SourceStampMs(const PlayFrameInfo& frame);

 private:
  struct Seen {
    uint32_t number = 0;
    uint64_t digest = 0;
  };
  bool Explains(uint32_t number, uint64_t digest) const;
  void Skip(uint32_t from, uint32_t to);

  std::optional<uint32_t> m_last;  // none since the open, the last stop or an unnumbered payload
  uint32_t m_inOrder = 0;          // steps by one in a row up to m_last
  bool m_counter = false;          // the numbering is taken for a counter
  bool m_steppedOver = false;      // the last number stepped by neither 0 nor 1
  std::array<Seen, kRecentPayloads> m_recent{};
  uint32_t m_recentCount = 0;  // entries filled, up to the array's size
  uint32_t m_recentNext = 0;
  std::array<std::optional<uint32_t>, kSkippedNumbers> m_skipped{};  // none: free, or given since
  uint32_t m_skippedNext = 0;
};

}  // namespace playsdk
