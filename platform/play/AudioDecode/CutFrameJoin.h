#pragma once
// CutFrameJoin: whether a sound payload certainly continues the last payload
// of its track, so that the start of a frame that payload's end cut may be
// completed with the new payload's first bytes.
//
// A source may end a sound record inside a frame and begin the next record
// of the track with the frame's rest. Whether the record that comes next is
// that record, only the numbers the source wrote can tell: copies, records
// overtaken or lost on the way, and sources that number records alike, cycle,
// start again or draw their numbers all bring a record that does not go on
// from the last one, and a parser that counts the records it sees numbers
// them one by one whatever came. One rule decides, here:
//
//   A payload continues the last payload of its track only when the source
//   numbered it one past that payload, and the track's last kRecordsInOrder
//   numbers each went forward from the one before.
//
// The second half keeps a numbering that is not a counter (numbers alike or
// drawn, which a few losses can make step by one for a while) from being
// taken for one. Anything else is doubt, and the decoder lets the cut frame
// go (its kept start, and the rest the payload begins with): no frame is ever
// made of two pieces that may not belong together, and the sound stays in
// step.
//
// A plain value over the numbers it is given; its owner (a play graph's audio
// decode stage, one per AMR track, used by its AMR adapter) serialises its use.
#include <cstdint>
#include <optional>

#include "platform/play/PlayFrameInfo.h"

namespace playsdk {

class CutFrameJoin {
 public:
  // Records of a track in a row whose numbers must have gone forward before
  // its numbering is taken for a counter. A counter that cycles through 8
  // numbers or fewer never gets there.
  static constexpr uint32_t kRecordsInOrder = 8;

  // Takes the next payload of the track: whether it certainly continues the
  // last one taken.
  bool Continues(const PlayFrameInfo& frame);
  void Reset() { *this = CutFrameJoin(); }

  // The number a record's source wrote, or none where its parser counted the
  // records (every format but VSAV).
  static std::optional<uint32_t> SourceNumber(const PlayFrameInfo& frame);

 private:
  std::optional<uint32_t> m_last;  // none since the open, the last stop or an unnumbered payload
  uint32_t m_forward = 0;          // steps forward in a row up to m_last
};

}  // namespace playsdk
