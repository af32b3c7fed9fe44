/*
 * Cuts a window of buffered bytes into records by running one state machine per Parse call: scan
 * for a start value, read the header, check, resynchronise if damaged, deliver, and scan again
 * behind the frame. The steps share the walk position, the frame start and one record, and each
 * step answers the next state. A call ends either at a frame that is not whole yet or at the end
 * of the window, and both endings mark which bytes the window keeps for the next call. The rest
 * are the default hooks and small conversions for the format parsers.
 */
#include "platform/play/stream/StreamParseBase.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <new>

namespace Daver::StreamParser {

// ---- Parse loop

int32_t CStreamParseBase::Parse(CLogicData* window, IFrameCallBack* callback) {
  if (window == nullptr || callback == nullptr) {
    return kWindowBadArgument;
  }
  frameCallback_ = callback;
  window_ = window;
  walk_ = 0;
  resume_ = 0;
  value_ = kScanStartValue;
  result_ = 0;
  BeginParse(*window, *callback);

  LoopState state = LoopState::Scan;
  while (state != LoopState::Done) {
    switch (state) {
      case LoopState::Scan: state = stepScan(); break;
      case LoopState::Header: state = stepHeader(); break;
      case LoopState::Check: state = stepCheck(); break;
      case LoopState::Resync: state = stepResync(); break;
      case LoopState::Deliver: state = stepDeliver(); break;
      case LoopState::WaitForMore: state = stepWaitForMore(); break;
      case LoopState::EndOfWindow: state = stepEndOfWindow(); break;
      case LoopState::Done: break;
    }
  }
  window_ = nullptr;
  return result_;
}

CStreamParseBase::LoopState CStreamParseBase::stepScan() {
  const int32_t length = window_->length();
  while (walk_ < length) {
    value_ = (value_ << 8) | window_->byteAt(walk_);
    ++walk_;
    if (IsFrameStart(value_)) {
      // The walk already stands behind the fourth byte: a start value in bytes 10 to 13 leaves
      // walk_ at 14 and the frame at 10. IsFrameStart must therefore refuse values that still hold
      // the FF bytes of kScanStartValue.
      frameStart_ = walk_ - 4;
      return LoopState::Header;
    }
  }
  return LoopState::EndOfWindow;
}

CStreamParseBase::LoopState CStreamParseBase::stepHeader() {
  record_ = ParsedFrameInfo{};
  if (!ParseHeader(*window_, frameStart_, record_)) {
    return LoopState::WaitForMore;
  }
  // Only a header that read well goes on to CheckFrame. Other results, such as a stray trailer,
  // are delivered as they are, so ParseHeader must have set their length itself.
  if (record_.nCheckResult == FRAME_CHECK_OK) {
    return LoopState::Check;
  }
  return record_.nCheckResult == FRAME_CHECK_DAMAGED ? LoopState::Resync : LoopState::Deliver;
}

CStreamParseBase::LoopState CStreamParseBase::stepCheck() {
  CheckFrame(*window_, frameStart_, record_);
  return record_.nCheckResult == FRAME_CHECK_DAMAGED ? LoopState::Resync : LoopState::Deliver;
}

CStreamParseBase::LoopState CStreamParseBase::stepResync() {
  if (!Resynchronise(*window_, frameStart_, record_)) {
    return LoopState::WaitForMore;
  }
  // The walk must advance and the skipped bytes must lie in the window.
  const int32_t available = window_->length() - frameStart_;
  // With a frame at 100 in a window of 150 bytes, a length of 0 becomes 1 and a length of 80
  // becomes 50.
  record_.nFrameLength = std::clamp(record_.nFrameLength, 1, std::max(available, 1));
  const uint8_t* bytes = window_->span(frameStart_, record_.nFrameLength);
  record_.pFrame = bytes;
  record_.pBody = bytes;
  return LoopState::Deliver;
}

CStreamParseBase::LoopState CStreamParseBase::stepDeliver() {
  // Taking at least 1 byte keeps a record of length 0 from being found again without end.
  const int32_t next = frameStart_ + std::max(record_.nFrameLength, 1);
  int64_t bodyOffset = frameStart_;
  if (record_.pFrame != nullptr && record_.pBody != nullptr) {
    bodyOffset += record_.pBody - record_.pFrame;
  }
  window_->setFramePosition(bodyOffset, frameStart_);
  Deliver(record_, frameStart_);
  walk_ = next;
  resume_ = next;
  // Bytes of the delivered frame must not join the bytes behind it into a false start value.
  value_ = kScanStartValue;
  return LoopState::Scan;
}

CStreamParseBase::LoopState CStreamParseBase::stepWaitForMore() {
  EndParse();
  // The frame is read again, whole, after more input.
  result_ = window_->keepFrom(frameStart_);
  return LoopState::Done;
}

CStreamParseBase::LoopState CStreamParseBase::stepEndOfWindow() {
  EndParse();
  // Keep the last 4 bytes, so that a start code cut by the end of this input is
  // whole next time; never keep bytes of a frame already handed on (they would
  // be scanned twice), and keep a window shorter than 4 bytes whole.
  const int32_t length = window_->length();
  // In a window of 1000 bytes, a last frame ending at 500 gives 996, and one ending at 998 gives
  // 998. A frame reaching the end of the window leaves nothing to keep.
  const int32_t from = std::max({length - 4, resume_, 0});
  result_ = from < length ? window_->keepFrom(from) : 0;
  return LoopState::Done;
}

// ---- Default hooks

void CStreamParseBase::Deliver(const ParsedFrameInfo& record, int32_t position) {
  if (frameCallback_ != nullptr) {
    frameCallback_->OnFrame(record);
  }
}

// A damaged frame at 100 with the next start code at 340 gets length 240, so the scan goes on
// exactly at 340.
void CStreamParseBase::SetLengthToNext(int32_t position, uint32_t value, int32_t nextPosition,
                                       ParsedFrameInfo& record) {
  record.nFrameLength = nextPosition - position;
}

bool CStreamParseBase::Resynchronise(CLogicData& window, int32_t position, ParsedFrameInfo& record) {
  const int32_t length = window.length();
  const int64_t base = window.consumedTotal();
  int32_t i = position + 4;
  // The 00 stands for the byte at position + 3. Bytes 00 01 BA at position + 4 thus give 000001BA,
  // and the next frame is then taken to begin at position + 3.
  uint32_t value = 0xFFFFFF00u;
  // Progress counts only for the same frame in a window not reset since. With base 1000, position
  // 0 and lookedTo 1500, the search goes on at 500, primed from bytes 497 to 499.
  if (resync_.frame == base + position && resync_.windowResets == window.resetCount()) {
    // The first three values looked at hold made-up bytes; past them a value
    // is the four window bytes ending at i, primed here from the three before.
    const int64_t resume = resync_.lookedTo - base;
    if (resume >= position + 7 && resume <= length) {
      i = static_cast<int32_t>(resume);
      value = static_cast<uint32_t>(window.byteAt(i - 3)) << 16 | window.byteAt(i - 2) << 8 | window.byteAt(i - 1);
    }
  }
  for (; i < length; ++i) {
    value = (value << 8) | window.byteAt(i);
    if (IsStartCode(value)) {
      // No frame has position -1, so the remembered progress matches nothing from here on.
      resync_.frame = -1;
      SetLengthToNext(position, value, i - 3, record);
      return true;
    }
  }
  resync_ = ResyncProgress{window.resetCount(), base + position, base + length};
  return false;
}

// ---- CFrameHelper

void CFrameHelper::Apply(ParsedFrameInfo& record) {
  if (record.nType == FRAME_TYPE_VIDEO && record.nSubType == FRAME_SUBTYPE_I) {
    saved_ = record;
    return;
  }
  record.nEncodeType = saved_.nEncodeType;
  record.nCodecCode = saved_.nCodecCode;
  record.nFrameRate = saved_.nFrameRate;
  record.nWidth = saved_.nWidth;
  record.nHeight = saved_.nHeight;
  record.nScanMode = saved_.nScanMode;
}

// ---- FrameCopyList

uint8_t* FrameCopyList::Add(const uint8_t* bytes, int32_t count) {
  if (bytes == nullptr || count <= 0) {
    return nullptr;
  }
  // Null also answers a failed allocation. A returned pointer survives later calls of Add, because
  // growing the vector moves the owners and not the bytes.
  std::unique_ptr<uint8_t[]> copy(new (std::nothrow) uint8_t[count]);
  if (!copy) {
    return nullptr;
  }
  std::memcpy(copy.get(), bytes, static_cast<size_t>(count));
  copies_.push_back(std::move(copy));
  return copies_.back().get();
}

// ---- Shared conversions

int32_t AudioSampleRate(int32_t index) {
  constexpr int32_t kCount = sizeof(AUDIO_SAMPLE_RATE_TABLE) / sizeof(AUDIO_SAMPLE_RATE_TABLE[0]);
  return index >= 0 && index < kCount ? AUDIO_SAMPLE_RATE_TABLE[index] : 0;
}

int32_t AudioBitsPerSample(int32_t codec) {
  return codec == 7 || codec == 48 ? 8 : 16;
}

// From the low end the fields take 6 bits for seconds, 6 minutes, 5 hours, 5 days, 4 months and 6
// years since 2000. Low bits 0xA7AD give 10:30:45. Nothing is range-checked, so seconds can read
// 63 and a month 0.
void UnpackDateTime(uint32_t packed, ParsedFrameInfo& record) {
  record.nSecond = static_cast<int32_t>(packed & 0x3F);
  record.nMinute = static_cast<int32_t>((packed >> 6) & 0x3F);
  record.nHour = static_cast<int32_t>((packed >> 12) & 0x1F);
  record.nDay = static_cast<int32_t>((packed >> 17) & 0x1F);
  record.nMonth = static_cast<int32_t>((packed >> 22) & 0x0F);
  record.nYear = static_cast<int32_t>((packed >> 26) & 0x3F) + 2000;
  record.nMillisecond = 0;
}

int32_t CalendarSeconds(const ParsedFrameInfo& record) {
  // std::tm counts years from 1900 and months from 0. mktime carries fields out of range over, so
  // month 0 becomes December of the year before.
  std::tm t{};
  t.tm_year = record.nYear - 1900;
  t.tm_mon = record.nMonth - 1;
  t.tm_mday = record.nDay;
  t.tm_hour = record.nHour;
  t.tm_min = record.nMinute;
  t.tm_sec = record.nSecond;
  t.tm_isdst = 0;
  return static_cast<int32_t>(std::mktime(&t));
}

}  // namespace Daver::StreamParser
