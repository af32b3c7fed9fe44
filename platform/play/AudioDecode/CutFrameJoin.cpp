#include "platform/play/AudioDecode/CutFrameJoin.h"

#include <algorithm>

#include "platform/play/stream/ParsedFrameInfo.h"

namespace playsdk {

namespace {

// Of two numbers on the wrapping 32-bit circle, the one less than half the
// circle on from the other is ahead of it.
constexpr uint32_t kHalfTheNumbers = 0x80000000u;

}  // namespace

std::optional<uint32_t> CutFrameJoin::SourceNumber(const PlayFrameInfo& frame) {
  const int32_t type = frame.nStreamType;
  if (type != Daver::StreamParser::STREAM_TYPE_VSAV && type != Daver::StreamParser::STREAM_TYPE_VSAV_EXT94) {
    return std::nullopt;
  }
  return frame.nSequence;
}

bool CutFrameJoin::Continues(const PlayFrameInfo& frame) {
  const std::optional<uint32_t> number = SourceNumber(frame);
  if (!number || !m_last) {
    m_last = number;
    m_forward = 0;
    return false;
  }
  const uint32_t step = *number - *m_last;  // modulo 2^32
  const bool forward = step != 0 && step < kHalfTheNumbers;
  m_forward = forward ? std::min(m_forward + 1, kRecordsInOrder) : 0;
  m_last = number;
  return step == 1 && m_forward >= kRecordsInOrder;
}

}  // namespace playsdk
