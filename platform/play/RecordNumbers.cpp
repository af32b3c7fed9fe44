#include "platform/play/RecordNumbers.h"

#include <algorithm>

namespace playsdk {

namespace {

// 64-bit FNV-1a: a copy is the same bytes, so any well-spread hash of them
// will do; no peer gains anything by making two records collide but the loss
// of its own record.
constexpr uint64_t kFnvOffset = 14695981039346656037ull;
constexpr uint64_t kFnvPrime = 1099511628211ull;

// Of two numbers on the wrapping 32-bit circle, the one less than half the
// circle on from the other is ahead of it.
constexpr uint32_t kHalfTheNumbers = 0x80000000u;

uint64_t Mix(uint64_t hash, const uint8_t* bytes, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    hash ^= bytes[i];
    hash *= kFnvPrime;
  }
  return hash;
}

uint64_t Mix(uint64_t hash, uint32_t value) {
  const uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                            static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
  return Mix(hash, bytes, sizeof(bytes));
}

}  // namespace

// ---------------------------------------------------------------- RecordCount

RecordOrder RecordCount::Take(RecordKind kind, uint32_t number) {
  if (!m_last) {
    Count(kind, number, false);
    return RecordOrder::Next;
  }
  const uint32_t ahead = number - *m_last;  // modulo 2^32
  if (ahead <= 1) {
    Count(kind, number, false);
    return RecordOrder::Next;
  }
  if (IsLate(kind, number)) {
    m_skipped &= ~(uint32_t{1} << (number - m_skippedFrom));
    m_lastWasGap = false;
    // Ahead of the last record of its kind, it is where that kind's own
    // numbering now stands, skipped or not: the record of its kind going on
    // by one from it is in order there, not overtaken too. (A source counting
    // each kind apart that lost one record would otherwise lose every record
    // of that kind after it, up to the count's last.) One behind its kind's
    // last was overtaken by its own kind and moves nothing.
    std::optional<uint32_t>& own = m_lastOfKind[static_cast<size_t>(kind)];
    if (!own || number - *own < kHalfTheNumbers) own = number;
    return RecordOrder::Late;
  }
  // A gap: the numbers it skipped may still come, overtaken, unless the gap
  // before it says this count is not the source's.
  m_skipped = 0;
  if (!m_lastWasGap && ahead - 1 <= kMaxLateRecords) {
    m_skippedFrom = *m_last + 1;
    m_skipped = (uint32_t{1} << (ahead - 1)) - 1;
  }
  Count(kind, number, true);
  return RecordOrder::Gap;
}

bool RecordCount::IsLate(RecordKind kind, uint32_t number) const {
  const uint32_t at = number - m_skippedFrom;
  if (at >= 32 || ((m_skipped >> at) & 1) == 0) return false;
  if (*m_last - number > kMaxLateRecords) return false;
  // In order in its own kind's numbering: the count was not the source's.
  const std::optional<uint32_t>& own = m_lastOfKind[static_cast<size_t>(kind)];
  return !(own && number == *own + 1);
}

void RecordCount::Count(RecordKind kind, uint32_t number, bool gap) {
  m_last = number;
  m_lastOfKind[static_cast<size_t>(kind)] = number;
  m_lastWasGap = gap;
}

// ---------------------------------------------------------------- RecentRecords

bool RecentRecords::SeenBefore(const PlayFrameInfo& frame) {
  // The record's bytes as they came (its header, with the number and time,
  // included), and the number and time the parser gave it: a format whose
  // parser counts the records itself has no copies to find.
  const uint8_t* bytes = frame.pFrame ? frame.pFrame : frame.pBody;
  const uint32_t length = frame.pFrame ? frame.nFrameLength : frame.nBodyLength;
  uint64_t hash = Mix(kFnvOffset, frame.nType);
  hash = Mix(hash, frame.nSequence);
  hash = Mix(hash, frame.nTimeStamp);
  if (bytes) hash = Mix(hash, bytes, length);
  const Print print{hash, length};
  for (size_t i = 0; i < m_count; ++i) {
    if (m_prints[i].hash == print.hash && m_prints[i].length == print.length) return true;
  }
  m_prints[m_next] = print;
  m_next = (m_next + 1) % kRecentRecords;
  m_count = std::min(m_count + 1, kRecentRecords);
  return false;
}

// ---------------------------------------------------------------- SoundAndDataNumbers

RecordOrder SoundAndDataNumbers::Take(const PlayFrameInfo& frame) {
  const uint8_t type = frame.nType;
  if (frame.nCheckResult != 0 || (type != kFrameTypeAudio && type != kFrameTypeData)) return RecordOrder::Next;
  if (m_recent.SeenBefore(frame)) return RecordOrder::Copy;
  const RecordKind kind = type == kFrameTypeData ? RecordKind::Data : RecordKind::Sound;
  const bool ownCounts = frame.nStreamType == kStreamTypeNew;
  RecordCount& count = ownCounts && kind == RecordKind::Data ? m_data : m_soundOrShared;
  const RecordOrder order = count.Take(kind, frame.nSequence);
  // A data record lost from a count of its own took no sound with it.
  if (ownCounts && kind == RecordKind::Data && order == RecordOrder::Gap) return RecordOrder::Next;
  return order;
}

}  // namespace playsdk
