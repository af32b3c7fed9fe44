// The VSPT format and the old audio stream.
#include <algorithm>
#include <vector>

#include "platform/play/stream/StreamTypeDetector.h"
#include "platform/play/stream/VendorStreams.h"

namespace Daver::StreamParser {
namespace {

constexpr int32_t kVsptHeader = 8;
constexpr int32_t kNextStartCode = 4;
constexpr int32_t kVolHeaderWindow = 100;
constexpr int32_t kVsptScanMode = 2;
constexpr int32_t kFallbackWidth = 352;
constexpr int32_t kFallbackHeight = 288;
constexpr int32_t kMaxUserRate = 100;

uint32_t Le32At(CLogicData& window, int32_t position) {
  return window.byteAt(position) | static_cast<uint32_t>(window.byteAt(position + 1)) << 8 |
         static_cast<uint32_t>(window.byteAt(position + 2)) << 16 | static_cast<uint32_t>(window.byteAt(position + 3)) << 24;
}

// Start codes that make CVSOldStream::Parse run detection. The audio code F0 is missing because
// that parser reads it itself.
bool IsOtherFormat(uint32_t value) {
  return value == 0x000001B0u || value == 0x000001B6u || value == kHbPacketStartCode ||
         (value >= 0x000001FAu && value <= 0x000001FDu) || value == kVsptMagic;
}

// The vendor's frame-rate rule over the 8 bytes after a VOL start code.
void VendorRate(const uint8_t* q, ParsedFrameInfo& record, bool& rateFound) {
  // 16-bit numerator over 15-bit denominator, packed across bytes 3 to 7 with two bits of q[5]
  // skipped. The quotient is cut to a whole number: 30000 over 1001 gives 29.
  if (q[1] == 0xC8 && q[2] == 0x88) {
    const uint32_t numerator = (q[3] & 0x7Fu) << 9 | static_cast<uint32_t>(q[4]) << 1 | q[5] >> 7;
    const uint32_t denominator = (q[5] & 0x1Fu) << 10 | static_cast<uint32_t>(q[6]) << 2 | q[7] >> 6;
    // A zero divisor is refused: the rate stays as it was.
    if (denominator != 0) record.nFrameRate = static_cast<int32_t>(static_cast<double>(numerator) / denominator);
    return;
  }
  if (q[0] != 0) return;
  if (q[1] == 0x86) {
    // Sixteen bits that end two bits above the low end of q[4]. Bytes 00 00 64 give 25 and are
    // used as they are; 01 86 A0 give 25000, which is over 30 and becomes 25.
    const uint32_t v = ((static_cast<uint32_t>(q[2]) << 16 | static_cast<uint32_t>(q[3]) << 8 | q[4]) >> 2) & 0xFFFF;
    record.nFrameRate = v > 30 ? 25 : static_cast<int32_t>(v);
  } else if (q[1] == 0xC8 && q[2] == 0x08 && q[3] == 0x80) {
    // Five bits split over two bytes: q[4] = 0x0C and q[5] = 0x80 give 24 | 1 = 25.
    record.nFrameRate = (q[4] << 1 & 0x1E) | q[5] >> 7;
  } else if (q[1] == 0xCA) {
    record.nFrameRate = q[5] >> 3;
    // This form alone locks the rate: a user-data rate later in the same payload no longer
    // replaces it, while it may still replace a rate from the other forms.
    rateFound = true;
  }
}

// A frame not followed by the next one: only its start code is handed on, as
// frame and body alike, and the walk goes on after it.
void MarkDamaged(ParsedFrameInfo& record) {
  // With a length of 4, CVSOldStream::Parse sets its index to the last byte of the start code, so
  // the bytes that the wrong length claimed are searched for the next frame.
  record.nFrameLength = kNextStartCode;
  record.pBody = record.pFrame;
  record.nBodyLength = kNextStartCode;
  record.nCheckResult = FRAME_CHECK_DAMAGED;
}

}  // namespace

bool ReadAudioFrame(CLogicData& window, int32_t position, int32_t headerLength, int32_t streamType,
                    ParsedFrameInfo& record) {
  if (window.length() - position < headerLength) return false;
  // The 16-bit length keeps n at 65535 or less, so the sums below cannot overflow. Bytes 40 01
  // give 320: with the 8-byte header the frame is 328 bytes, and 332 must be present because
  // callers look at the start code behind it.
  const int32_t n = window.byteAt(position + 6) | window.byteAt(position + 7) << 8;
  if (window.length() - position < n + headerLength + kNextStartCode) return false;
  const uint8_t* frame = window.span(position, n + headerLength);
  // The record is written only after this last check, so a false answer leaves it as it came in.
  if (!frame) return false;
  const int32_t codec = frame[4];
  record.nType = FRAME_TYPE_AUDIO;
  record.nStreamType = streamType;
  record.nBodyLength = n;
  record.nFrameLength = n + headerLength;
  record.pFrame = frame;
  record.pBody = frame + headerLength;
  record.nEncodeType = codec;
  record.nSampleRate = AudioSampleRate(frame[5]);
  record.nChannels = 1;
  record.nBitsPerSample = AudioBitsPerSample(codec);
  return true;
}

// ---------------------------------------------------------------- CVSPTStream

bool CVSPTStream::IsFrameStart(uint32_t value) {
  if (value != kAudioStartCode && value != kVsptMagic) return false;
  // ParseHeader chooses between the audio and the video layout by this value, so it changes only
  // on a code that begins a frame.
  startValue_ = value;
  return true;
}

bool CVSPTStream::IsStartCode(uint32_t value) {
  return value == kScanStartValue || value == kAudioStartCode || value == kVsptMagic;
}

bool CVSPTStream::ParseHeader(CLogicData& window, int32_t position, ParsedFrameInfo& record) {
  if (startValue_ == kAudioStartCode) {
    // Audio inside a VSPT stream uses the old stream's short header and carries that stream's
    // type. No sequence number is taken on false, so reading the frame again later leaves no gap
    // in the numbers.
    if (!ReadAudioFrame(window, position, kShortAudioHeader, STREAM_TYPE_VSOLD, record)) return false;
    record.nSequence = audioCount_.Take();
    return true;
  }
  if (window.length() - position < kVsptHeader) return false;
  const int32_t n = static_cast<int32_t>(Le32At(window, position + 4));
  // The field is signed, so FF FF FF FF reads as -1. The upper limit also keeps the sum with
  // header and next start code below within 32 bits.
  if (n < 0 || n > kVendorMaxFrameLength) {
    // A length that cannot be: the frame is damaged and cut at the next start code.
    record.nType = FRAME_TYPE_VIDEO;
    record.nCheckResult = FRAME_CHECK_DAMAGED;
    record.nStreamType = STREAM_TYPE_VSPT;
    // False would ask for more bytes, which cannot mend this length. No sequence number is taken
    // on this path.
    return true;
  }
  if (window.length() - position < n + kVsptHeader + kNextStartCode) return false;
  const uint8_t* frame = window.span(position, n + kVsptHeader);
  if (!frame) return false;
  record.nType = FRAME_TYPE_VIDEO;
  record.nEncodeType = kEsEncodeMpeg4;
  record.nStreamType = STREAM_TYPE_VSPT;
  record.nScanMode = kVsptScanMode;
  record.nFrameLength = n + kVsptHeader;
  record.nBodyLength = n;
  record.pFrame = frame;
  record.pBody = frame + kVsptHeader;
  AnalyseVideo(record);
  record.nSequence = videoCount_.Take();
  return true;
}

void CVSPTStream::AnalyseVideo(ParsedFrameInfo& record) {
  const uint8_t* p = record.pBody;
  const int32_t n = record.nBodyLength;
  if (Mpeg4VopFrameType(p, n) != 0) {
    record.nSubType = FRAME_SUBTYPE_P;
  } else {
    record.nSubType = FRAME_SUBTYPE_I;
    if (mpeg4_.ParseHeader(p, std::min(n, kVolHeaderWindow), record) < 0) {
      record.nWidth = kFallbackWidth;
      record.nHeight = kFallbackHeight;
    }
    bool rateFound = false;
    uint32_t value = 0xFFFFFF00u;
    for (int32_t i = 0; i < n; ++i) {
      value = value << 8 | p[i];
      const int32_t after = i + 1;  // first byte after the start code
      if (value == 0x000001B3u && after + 3 <= n) {
        const uint8_t b1 = p[after], b2 = p[after + 1], b3 = p[after + 2];
        // Hours take 5 bits, minutes 6 and seconds 6, with one skipped bit before the seconds.
        // Bytes 64 5E 00 give 12:34:56. The time stamp is computed from the record, so these
        // fields must be set first.
        record.nHour = b1 >> 3;
        record.nMinute = (b1 & 7) << 3 | b2 >> 5;
        record.nSecond = (b2 & 15) << 2 | b3 >> 6;
        record.nTimeStamp = CalendarSeconds(record);
        i += 3;
      } else if (value == 0x000001B2u && !rateFound && after + 7 <= n) {
        const int32_t rate = p[after + 6];
        // The rate is the seventh byte after the user-data start code: 0 to 100 is taken as it is,
        // 255 means 1, and 101 to 254 become 25.
        record.nFrameRate = rate > kMaxUserRate ? (rate == 255 ? 1 : 25) : rate;
        i += 7;
      } else if (value == 0x00000120u && after + 8 <= n) {
        VendorRate(p + after, record, rateFound);
      }
    }
  }
  helper_.Apply(record);
}

void CVSPTStream::CheckFrame(CLogicData& window, int32_t position, ParsedFrameInfo& record) {
  // For a frame that ParseHeader read whole, the 4 bytes after it are already in the window, so a
  // frame is not called damaged merely because its successor has yet to arrive.
  if (!IsStartCode(WindowValueAt(window, position + record.nFrameLength))) record.nCheckResult = FRAME_CHECK_DAMAGED;
}

// ---------------------------------------------------------------- CVSOldStream

bool CVSOldStream::ReadFrame(CLogicData& window, int32_t position, ParsedFrameInfo& record) {
  const auto followedByAudio = [&](const ParsedFrameInfo& r) {
    const int32_t next = position + r.nFrameLength;
    return window.length() - next < kNextStartCode || WindowValueAt(window, next) == kAudioStartCode;
  };
  if (form_ == Form::Undecided) {
    ParsedFrameInfo shortForm{}, longForm{};
    // Both forms must be readable before either is chosen. With a 320-byte payload the next start
    // code is looked for at offset 328, then at 336, so 340 bytes are needed.
    if (!ReadAudioFrame(window, position, kShortAudioHeader, 4, shortForm) ||
        !ReadAudioFrame(window, position, kLongAudioHeader, 5, longForm)) {
      return false;
    }
    if (followedByAudio(shortForm)) {
      form_ = Form::Short;
      record = shortForm;
    } else if (followedByAudio(longForm)) {
      form_ = Form::Long;
      record = longForm;
    } else {
      // The form stays undecided here, so the next frame tries both again. Once a form is set, it
      // holds for the life of the parser.
      record = shortForm;
      MarkDamaged(record);
    }
  } else {
    const bool isShort = form_ == Form::Short;
    if (!ReadAudioFrame(window, position, isShort ? kShortAudioHeader : kLongAudioHeader, isShort ? 4 : 5, record)) {
      return false;
    }
    if (!followedByAudio(record)) MarkDamaged(record);
  }
  record.nSequence = frameCount_.Take();
  return true;
}

// Frames wait in pending_ until the walk ends, so that HandOver can still drop them and let
// another parser read the same bytes. The position is set before each callback, and the answer is
// that of the last one, or 0 with nothing pending.
int32_t CVSOldStream::Flush(IFrameCallBack& callback, CLogicData& window) {
  int32_t result = 0;
  for (const Pending& p : pending_) {
    window.setFramePosition(p.bodyOffset, p.frameStart);
    result = callback.OnFrame(p.record);
  }
  pending_.clear();
  return result;
}

void CVSOldStream::DropPending() {
  // The first pending number must be read before the list is cleared: with 7, 8 and 9 pending,
  // counting resumes at 7.
  if (!pending_.empty()) frameCount_.Restart(pending_.front().record.nSequence);
  pending_.clear();
}

CVSOldStream::Redetection CVSOldStream::HandOver(CLogicData& window, IFrameCallBack& callback, int32_t& result) {
  // Detection runs over a copy of the window: its keep decision must not cut
  // the bytes the new parser reads.
  std::vector<uint8_t> bytes(static_cast<size_t>(window.length()));
  for (int32_t i = 0; i < window.length(); ++i) bytes[static_cast<size_t>(i)] = window.byteAt(i);
  CLogicData copy;
  copy.prepare();
  copy.setInput(bytes.data(), static_cast<int32_t>(bytes.size()));
  StreamTypeDetector detector;
  const int32_t type = DetectStreamType(detector, copy);
  if (type == 0 && window.length() < kDetectMinimumBytes) {
    // Too few bytes to tell yet: the window waits whole for more, and the
    // frames before the start code are read again then.
    DropPending();
    result = window.length() > 0 ? window.keepFrom(0) : 0;
    return Redetection::Wait;
  }
  std::unique_ptr<IStreamAnalzyer> parser =
      type != 0 && type != STREAM_TYPE_VSOLD ? CreateStreamParser(type) : nullptr;
  if (!parser) return Redetection::Stay;
  // The new parser starts at the beginning of the window and reads these frames itself, so
  // delivering them here would hand them on twice.
  pending_.clear();
  if (parser->Initialise() != 0) {
    result = kWindowNoMemory;
    return Redetection::HandedOver;
  }
  delegate_ = std::move(parser);
  result = delegate_->Parse(&window, &callback);
  return Redetection::HandedOver;
}

int32_t CVSOldStream::Parse(CLogicData* window, IFrameCallBack* callback) {
  if (delegate_) return delegate_->Parse(window, callback);
  if (!window || !callback) return kWindowBadArgument;
  pending_.clear();
  const int32_t length = window->length();
  uint32_t value = 0xFFFFFF00u;
  int32_t walked = 0;
  // Detection reads the whole window wherever the start code lies, so one
  // re-detection per call says all there is to say about this window.
  bool redetected = false;
  for (int32_t i = 0; i < length; ++i) {
    value = value << 8 | window->byteAt(i);
    walked = i + 1;
    if (IsOtherFormat(value) && !redetected) {
      redetected = true;
      int32_t result = 0;
      if (HandOver(*window, *callback, result) != Redetection::Stay) return result;
      continue;
    }
    if (value != kAudioStartCode) continue;
    const int32_t d = i - 3;
    ParsedFrameInfo record{};
    if (!ReadFrame(*window, d, record)) {
      // The records point into the window, so they are delivered before keepFrom cuts it down to
      // the unfinished frame.
      const int32_t result = Flush(*callback, *window);
      const int32_t kept = window->keepFrom(d);
      return kept != kWindowOk ? kept : result;
    }
    pending_.push_back({record, d + (record.pBody - record.pFrame), d});
    // The loop's own increment then lands on the first byte after the frame: d = 0 and length 328
    // continue at 328. Payloads of intact frames are thus never searched for start codes.
    i = d + record.nFrameLength - 1;
    value = 0xFFFFFF00u;
  }
  const int32_t result = Flush(*callback, *window);
  // A start code may be split between two inputs, so the last 3 bytes stay: a walk over 1000 bytes
  // keeps from 997.
  const int32_t from = std::max(walked - 3, 0);
  if (from < length) window->keepFrom(from);
  return result;
}

}  // namespace Daver::StreamParser
