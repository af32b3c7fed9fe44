#pragma once
// RecordNumbers: where an intact sound or data record stands in its stream's
// numbering, so that what a sound decoder kept of a frame cut by the last
// record is completed only by the record that continues it.
//
// The count model comes from the record's format. VSAV numbers its sound and
// data records in one count (a data record between two sound records takes
// the number between theirs); the vendor's new stream numbers data records
// and sound records each from a counter of its own, so a data record there
// says nothing about the sound. Other formats are read as one count, as VSAV.
//
// Each count tells, for the next record:
// - Next: one above the last (or the first record, or a stream that has never
//   stepped its numbers: some sources stamp every sound record alike);
// - Gap: ahead by more than one, or far behind (the source started its
//   numbers again): what was kept of a cut frame belongs to a lost record;
// - Repeated: the last number again, in a stream that steps its numbers: the
//   same record delivered twice, skipped whole;
// - Late: up to kMaxLateRecords behind: a record overtaken by its successor,
//   dropped, since what it continued has already been let go.
// A repeated or late record leaves the count as it was. Numbers wrap at 2^32.
// Plain value type; its owner (the play graph's delivery thread) serialises use.
#include <cstdint>
#include <optional>

#include "platform/play/PlayFrameInfo.h"

namespace playsdk {

enum class RecordOrder { Next, Gap, Repeated, Late };

class RecordCount {
 public:
  // How far behind the last a record may come and still be a late one.
  static constexpr uint32_t kMaxLateRecords = 16;

  RecordOrder Take(uint32_t sequence) {
    if (!m_last) {
      m_last = sequence;
      return RecordOrder::Next;
    }
    const uint32_t ahead = sequence - *m_last;  // modulo 2^32
    if (ahead == 1) {
      m_numbered = true;
      m_last = sequence;
      return RecordOrder::Next;
    }
    if (ahead == 0) return m_numbered ? RecordOrder::Repeated : RecordOrder::Next;
    const uint32_t behind = *m_last - sequence;
    if (m_numbered && behind <= kMaxLateRecords) return RecordOrder::Late;
    m_last = sequence;
    return RecordOrder::Gap;
  }
  void Reset() {
    m_last.reset();
    m_numbered = false;
  }

 private:
  std::optional<uint32_t> m_last;  // none since the open or the last stop
  bool m_numbered = false;         // the numbers have stepped by one at least once
};

// The counts of one stream: sound and data share one, unless the format
// numbers each kind on its own.
class SoundAndDataNumbers {
 public:
  static constexpr uint8_t kStreamTypeNew = 4;

  // Only intact sound and data records are numbered; anything else is Next.
  RecordOrder Take(const PlayFrameInfo& frame) {
    if (frame.nCheckResult != 0 || (frame.nType != kFrameTypeAudio && frame.nType != kFrameTypeData))
      return RecordOrder::Next;
    const bool ownCounts = frame.nStreamType == kStreamTypeNew;
    RecordCount& count = ownCounts && frame.nType == kFrameTypeData ? m_data : m_soundOrShared;
    const RecordOrder order = count.Take(frame.nSequence);
    // A data record lost from a count of its own took no sound with it.
    if (ownCounts && frame.nType == kFrameTypeData && order == RecordOrder::Gap) return RecordOrder::Next;
    return order;
  }
  void Reset() {
    m_soundOrShared.Reset();
    m_data.Reset();
  }

 private:
  RecordCount m_soundOrShared;  // sound (and, in one count, data) records
  RecordCount m_data;           // data records of a format that counts them apart
};

}  // namespace playsdk
