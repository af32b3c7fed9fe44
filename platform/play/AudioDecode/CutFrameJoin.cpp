#include "platform/play/AudioDecode/CutFrameJoin.h"

#include <algorithm>

#include "platform/play/stream/ParsedFrameInfo.h"

namespace playsdk {

namespace {

// Of two numbers on the wrapping 32-bit circle, the one less than half the
// circle on from the other is ahead of it.
constexpr uint32_t kHalfTheNumbers = 0x80000000u;

// FNV-1a over a payload: tells a copy from another record of the same
// number. Equal digests are taken for a copy only where the counter is known
// and the number is one it has already given.
uint64_t Digest(const PlayFrameInfo& frame) {
  uint64_t hash = 0xcbf29ce484222325ull;
  for (uint32_t i = 0; frame.pBody && i < frame.nBodyLength; ++i) {
    hash ^= frame.pBody[i];
    hash *= 0x100000001b3ull;
  }
  return hash ^ frame.nBodyLength;
}

}  // namespace

std::optional<uint32_t> CutFrameJoin::SourceNumber(const PlayFrameInfo& frame) {
  const int32_t type = frame.nStreamType;
  if (type != Daver::StreamParser::STREAM_TYPE_VSAV && type != Daver::StreamParser::STREAM_TYPE_VSAV_EXT94) {
    return std::nullopt;
  }
  return frame.nSequence;
}

std::optional<uint16_t> CutFrameJoin::SourceStampMs(const PlayFrameInfo& frame) {
  if (!SourceNumber(frame)) return std::nullopt;
  return static_cast<uint16_t>(frame.nTimeStamp);
}

bool CutFrameJoin::Explains(uint32_t number, uint64_t digest) const {
  for (uint32_t i = 0; i < m_recentCount; ++i) {
    if (m_recent[i].number == number && m_recent[i].digest == digest) return true;  // a copy
  }
  for (const std::optional<uint32_t>& skipped : m_skipped) {
    if (skipped == number) return true;  // late
  }
  return false;
}

void CutFrameJoin::Skip(uint32_t from, uint32_t to) {
  // The numbers between, the nearest to `to` where the gap is wider than
  // the ones kept.
  const uint32_t gap = to - from - 1;
  for (uint32_t k = std::min(gap, kSkippedNumbers); k >= 1; --k) {
    m_skipped[m_skippedNext] = to - k;
    m_skippedNext = (m_skippedNext + 1) % kSkippedNumbers;
  }
}

Join CutFrameJoin::Next(const PlayFrameInfo& frame) {
  const std::optional<uint32_t> number = SourceNumber(frame);
  if (!number) {
    Reset();
    return Join::Unknown;
  }
  const uint64_t digest = Digest(frame);
  Join join = Join::Unknown;
  m_steppedOver = false;
  if (m_last) {
    const uint32_t step = *number - *m_last;  // modulo 2^32
    m_steppedOver = step > 1;
    if (step == 1) {
      m_inOrder = std::min(m_inOrder + 1, kRecordsInOrder);
      if (m_inOrder >= kRecordsInOrder) m_counter = true;
      join = m_counter ? Join::Continues : Join::Unknown;
    } else if (step != 0 && step < kHalfTheNumbers) {
      m_inOrder = 0;
      Skip(*m_last, *number);
      join = m_counter ? Join::Breaks : Join::Unknown;
    } else {
      m_inOrder = 0;
      if (m_counter && Explains(*number, digest)) {
        join = Join::Breaks;
      } else {
        m_counter = false;
      }
      // A late record's number is given now: a second one is a copy.
      for (std::optional<uint32_t>& skipped : m_skipped) {
        if (skipped == number) skipped.reset();
      }
    }
  }
  m_last = number;
  m_recent[m_recentNext] = Seen{*number, digest};
  m_recentNext = (m_recentNext + 1) % kRecentPayloads;
  m_recentCount = std::min(m_recentCount + 1, kRecentPayloads);
  return join;
}

}  // namespace playsdk
