#pragma once
// RecordNumbers: whether an intact sound or data record is heard, and whether
// what the sound decoder kept of a frame cut by the last record may be
// completed by it.
//
// No format fixes how a source numbers its sound and data records: some step
// one count for both, some count each kind apart, some stamp several records
// alike, cycle or start again. So a record is dropped only on evidence:
// - Copy: its bytes (number and time included) are those of one of the last
//   kRecentRecords records: the same record delivered twice;
// - Late: its number is one that the last gap of its count skipped (each such
//   number once, and at most kMaxLateRecords behind the count), and it does not
//   go on by one from the last record of its own kind (one read as late
//   included, where it was ahead of its kind's numbering): a record overtaken
//   by its successor, whose cut frame that gap has already let go.
// Anything else is heard. A record whose number is the count's last + 1, or
// the last again, is Next: it goes on from what the decoder kept. Any other
// number disagrees with the count (Gap): the kept bytes are dropped, the
// record is heard and its number becomes the count's last. Two gaps in a row
// say that the count is not the one assumed (sound and data counted apart
// where one count was assumed, numbers that cycle or jump): the second one
// starts the count again as after a gap, with no skipped numbers to wait for.
// Numbers wrap at 2^32.
//
// The count model comes from the format: VSAV numbers its sound and data in
// one count (a data record between two sound records takes the number between
// theirs); the vendor's new stream numbers data and sound each from a counter
// of its own, so a data record there says nothing about the sound. Other
// formats are read as one count, as VSAV.
//
// Plain value types; their owner (the play graph's delivery thread) serialises
// use.
#include <array>
#include <cstdint>
#include <optional>

#include "platform/play/PlayFrameInfo.h"

namespace playsdk {

enum class RecordOrder {
  Next,  // heard, going on from what the decoder kept
  Gap,   // heard, after what the decoder kept is dropped
  Copy,  // skipped whole, nothing changed
  Late,  // skipped whole, nothing changed
};

enum class RecordKind : uint8_t { Sound = 0, Data = 1 };

// One count of record numbers: a pure decision over the numbers it is given.
class RecordCount {
 public:
  // How far behind the count a late record may come, and how many numbers a
  // gap may skip and still wait for them.
  static constexpr uint32_t kMaxLateRecords = 16;

  RecordOrder Take(RecordKind kind, uint32_t number);
  void Reset() { *this = RecordCount(); }

 private:
  bool IsLate(RecordKind kind, uint32_t number) const;
  void Count(RecordKind kind, uint32_t number, bool gap);

  std::optional<uint32_t> m_last;  // none since the open or the last stop
  std::array<std::optional<uint32_t>, 2> m_lastOfKind;
  // The numbers the last gap skipped and no record has brought since: bit i
  // stands for m_skippedFrom + i.
  uint32_t m_skippedFrom = 0;
  uint32_t m_skipped = 0;
  bool m_lastWasGap = false;
};

// The fingerprints of the last intact sound and data records of a stream.
class RecentRecords {
 public:
  static constexpr size_t kRecentRecords = 16;

  // Whether the frame is a copy of a recent record; if not, it becomes one.
  bool SeenBefore(const PlayFrameInfo& frame);
  void Reset() { *this = RecentRecords(); }

 private:
  struct Print {
    uint64_t hash;
    uint32_t length;
  };
  std::array<Print, kRecentRecords> m_prints{};
  size_t m_count = 0;  // prints held (up to kRecentRecords)
  size_t m_next = 0;   // where the next print goes
};

// The counts of one stream: sound and data share one, unless the format
// numbers each kind on its own.
class SoundAndDataNumbers {
 public:
  static constexpr uint8_t kStreamTypeNew = 4;

  // Only intact sound and data records are judged; anything else is Next.
  RecordOrder Take(const PlayFrameInfo& frame);
  void Reset() {
    m_soundOrShared.Reset();
    m_data.Reset();
    m_recent.Reset();
  }

 private:
  RecordCount m_soundOrShared;  // sound (and, in one count, data) records
  RecordCount m_data;           // data records of a format that counts them apart
  RecentRecords m_recent;
};

}  // namespace playsdk
