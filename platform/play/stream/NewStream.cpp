// The new stream, the HB stream and the MPEG-4 elementary-stream cutter the HB
// parser reassembles into.
#include <algorithm>
#include <ctime>

#include "platform/play/stream/VendorStreams.h"

namespace Daver::StreamParser {
namespace {

constexpr int32_t kKeyHeader = 16;
constexpr int32_t kOtherHeader = 8;
// Bytes that must follow a frame before it is taken, so that the check of the next start code has
// something to read.
constexpr int32_t kNewNextStartCode = 4;
constexpr int32_t kDataMinimum = 17;
// The longer header plus the four bytes behind it, which are tested for a start code.
constexpr int32_t kVideoMinimum = 20;
constexpr int32_t kHbAudioHeader = 16;
constexpr int32_t kCodecCodeH264Interlaced = 2;
constexpr int32_t kEncodeMpeg4 = 1;
constexpr int32_t kEncodeH264 = 4;

// At most 16777215, so adding a header length to it cannot overflow an int32_t.
uint32_t Le24(const uint8_t* p) { return p[0] | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16; }

// Accepts both the three-byte and the four-byte form. Four bytes must be readable at `p`.
bool IsVideoStartCode(const uint8_t* p) {
  return p[0] == 0 && p[1] == 0 && (p[2] == 1 || (p[2] == 0 && p[3] == 1));
}

// Header length of a side-data frame by its byte 4.
int32_t DataHeaderLength(uint8_t kind) {
  switch (kind) {
    case 1: case 2: case 7: return 12;
    case 4: case 6: return 17;
    case 5: return 16;
    default: return 0;
  }
}

// The sizes for which a header's scan mode 0 is believed; for other sizes ParseKeyFrame turns it
// into progressive.
bool IsStandardInterlacedSize(int32_t width, int32_t height) {
  return (width == 352 && (height == 576 || height == 480)) || (width == 704 && (height == 480 || height == 576));
}

}  // namespace

// ---------------------------------------------------------------- CNewStream

bool CNewStream::IsFrameStart(uint32_t value) {
  if (value != kAudioStartCode && value != kDataStartCode && !(value >= 0x000001FAu && value <= 0x000001FDu)) {
    return false;
  }
  // Remembered for ParseHeader, which chooses the kind of frame by it. A value that is refused
  // leaves the earlier one in place.
  startValue_ = value;
  return true;
}

// Tests what follows a frame. Unlike IsFrameStart it also accepts kScanStartValue and does not
// touch startValue_.
bool CNewStream::IsStartCode(uint32_t value) {
  return (value >= 0x000001FAu && value <= 0x000001FDu) || value == kAudioStartCode || value == kDataStartCode ||
         value == kScanStartValue;
}

bool CNewStream::ParseHeader(CLogicData& window, int32_t position, ParsedFrameInfo& record) {
  if (startValue_ == kAudioStartCode) {
    if (window.length() - position >= kShortAudioHeader) {
      const int32_t n = window.byteAt(position + 6) | window.byteAt(position + 7) << 8;
      // A length larger than the window's whole capacity is treated as damage at once instead of
      // waiting for bytes to fill it.
      if (n > window.capacity()) {
        record.nCheckResult = FRAME_CHECK_DAMAGED;
        return true;
      }
    }
    return ReadAudioFrame(window, position, kShortAudioHeader, STREAM_TYPE_NEW, record);
  }
  if (startValue_ == kDataStartCode) return ParseData(window, position, record);
  return ParseVideo(window, position, record);
}

// The last header byte is not interpreted and goes on as 0. The bytes may be the
// caller's input, which is never written: a frame whose byte is not 0 yet goes
// on as a copy (held until the next input).
const uint8_t* CNewStream::WithClearedByte(const uint8_t* frame, int32_t length, int32_t index) {
  if (frame[index] == 0) return frame;
  uint8_t* copy = copies_.Add(frame, length);
  // If no copy can be had, the frame still goes on, with the byte as it came.
  if (copy == nullptr) return frame;
  copy[index] = 0;
  return copy;
}

// These frames are cut without a length field: they last until the next start code, and false is
// returned while none is in the window. For a frame at 100 with the next code at 140, the match
// completes at i = 143 and the length is 40; kind 5 has a 16-byte header, which leaves a body of
// 24.
bool CNewStream::ParseData(CLogicData& window, int32_t position, ParsedFrameInfo& record) {
  if (window.length() - position < kDataMinimum) return false;
  const int32_t header = DataHeaderLength(window.byteAt(position + 4));
  uint32_t value = 0xFFFFFF00u;
  for (int32_t i = position + 4; i < window.length(); ++i) {
    value = value << 8 | window.byteAt(i);
    // The next code may begin at position + 4 at the earliest, so the frame's own start code is
    // never taken for its end.
    if (i - 3 < position + 4 || !IsStartCode(value)) continue;
    const int32_t length = i - 3 - position;
    const uint8_t* frame = window.span(position, length);
    if (!frame) return false;
    record.nType = FRAME_TYPE_DATA;
    record.nStreamType = STREAM_TYPE_NEW;
    record.nFrameLength = length;
    record.pFrame = frame;
    // A header longer than the frame leaves an empty payload.
    record.nBodyLength = std::max(length - header, 0);
    record.pBody = frame + std::min(header, length);
    return true;
  }
  return false;
}

bool CNewStream::ParseVideo(CLogicData& window, int32_t position, ParsedFrameInfo& record) {
  const uint8_t code = static_cast<uint8_t>(startValue_ & 0xFF);
  if (window.length() - position < kVideoMinimum) return false;
  const uint8_t* head = window.span(position, kVideoMinimum);
  if (!head) return false;
  // The place of the video start code tells the header length. Codes FB and FD with one at offset
  // 16 are key frames. Otherwise one at offset 8 means the short header, and a frame with neither
  // is read as a key frame whose body goes to the H.264 parser.
  if ((code == 0xFB || code == 0xFD) && IsVideoStartCode(head + kKeyHeader)) {
    return ParseKeyFrame(window, position, head, false, record);
  }
  if (!IsVideoStartCode(head + kOtherHeader)) return ParseKeyFrame(window, position, head, true, record);
  const int32_t n = static_cast<int32_t>(Le24(head + 4));
  if (n > window.capacity()) {
    record.nCheckResult = FRAME_CHECK_DAMAGED;
    return true;
  }
  // A body of 1000 bytes needs 1012 in the window: the 8-byte header, the body and the next start
  // code.
  if (window.length() - position < n + kOtherHeader + kNewNextStartCode) return false;
  const uint8_t* frame = window.span(position, n + kOtherHeader);
  if (!frame) return false;
  // The result may be a copy, so pFrame and pBody must both be set from it and not from the span.
  frame = WithClearedByte(frame, n + kOtherHeader, kOtherHeader - 1);
  record.nType = FRAME_TYPE_VIDEO;
  record.nSubType = FRAME_SUBTYPE_P;
  record.nStreamType = STREAM_TYPE_NEW;
  record.nFrameLength = n + kOtherHeader;
  record.nBodyLength = n;
  record.pFrame = frame;
  record.pBody = frame + kOtherHeader;
  // The short header gives only a length here, so date, size, codec and rate are repeated from the
  // last key frame.
  const ParsedFrameInfo& key = lastKeyFrame_;
  record.nYear = key.nYear;
  record.nMonth = key.nMonth;
  record.nDay = key.nDay;
  record.nHour = key.nHour;
  record.nMinute = key.nMinute;
  record.nSecond = key.nSecond;
  record.nTimeStamp = key.nTimeStamp;
  record.nEncodeType = key.nEncodeType;
  record.nCodecCode = key.nCodecCode;
  record.nFrameRate = key.nFrameRate;
  record.nWidth = key.nWidth;
  record.nHeight = key.nHeight;
  record.nScanMode = key.nScanMode;
  return true;
}

// Reads the 16-byte header and keeps the result for the short-header frames that follow. False
// means that the frame or the next start code is not fully there yet.
bool CNewStream::ParseKeyFrame(CLogicData& window, int32_t position, const uint8_t* head, bool useH264,
                               ParsedFrameInfo& record) {
  const uint8_t code = head[3];
  const int32_t n = static_cast<int32_t>(Le24(head + 12));
  if (n > window.capacity()) {
    record.nCheckResult = FRAME_CHECK_DAMAGED;
    return true;
  }
  if (window.length() - position < n + kKeyHeader + kNewNextStartCode) return false;
  const uint8_t* frame = window.span(position, n + kKeyHeader);
  if (!frame) return false;
  frame = WithClearedByte(frame, n + kKeyHeader, kKeyHeader - 1);
  record.nType = FRAME_TYPE_VIDEO;
  record.nSubType = FRAME_SUBTYPE_I;
  record.nStreamType = STREAM_TYPE_NEW;
  // Sizes are stored in units of 8 pixels: 44 stands for a width of 352.
  record.nHeight = frame[7] * 8;
  record.nWidth = frame[6] * 8;
  record.nCodecCode = frame[4] & 0x0F;
  record.nFrameLength = n + kKeyHeader;
  record.nBodyLength = n;
  record.pFrame = frame;
  record.pBody = frame + kKeyHeader;
  // Runs before the rate and scan mode are set, so for these two the stream header has the last
  // word over the parsed body.
  if (useH264) {
    h264_.ParseHeader(record.pBody, n, record);
    helper_.Apply(record);
  }
  // The low five bits are the rate and the top three the scan mode: 0x39 gives rate 25 and mode 1.
  record.nFrameRate = frame[5] & 0x1F;
  record.nScanMode = frame[5] >> 5;
  if (record.nScanMode == 0 && !IsStandardInterlacedSize(record.nWidth, record.nHeight)) {
    record.nScanMode = SCAN_MODE_PROGRESSIVE;
  }
  // FB, FC and FD settle the encode type, whatever the body parser found. The remaining code, FA,
  // keeps the parser's type, and the last branch then applies the same interlace rule to it.
  if (code == 0xFB) {
    record.nEncodeType = kEncodeMpeg4;
  } else if (code == 0xFC || code == 0xFD) {
    record.nEncodeType = kEncodeH264;
    if (record.nCodecCode == kCodecCodeH264Interlaced) record.nScanMode = SCAN_MODE_INTERLACED;
  } else if (record.nEncodeType == kEncodeH264 && record.nCodecCode == kCodecCodeH264Interlaced) {
    record.nScanMode = SCAN_MODE_INTERLACED;
  }
  UnpackDateTime(ReadLe32(frame + 8), record);
  // The sources count years from a different base: these fold back on purpose.
  if (record.nYear >= 2050) record.nYear -= 42;
  // Both steps can apply to one year: 2030 becomes 2014, 2055 becomes 2013, and 2064 goes by way
  // of 2022 to 2006. The time stamp is computed afterwards so that it agrees with the folded year.
  if (record.nYear >= 2020) record.nYear -= 16;
  record.nTimeStamp = CalendarSeconds(record);
  // The stored record also holds pFrame and pBody, whose bytes expire with the next input. Only
  // its plain fields may be used later.
  lastKeyFrame_ = record;
  return true;
}

void CNewStream::CheckFrame(CLogicData& window, int32_t position, ParsedFrameInfo& record) {
  // A length field is trusted only if a start code stands exactly where the frame ends.
  const uint32_t value = WindowValueAt(window, position + record.nFrameLength);
  if (!IsStartCode(value)) record.nCheckResult = FRAME_CHECK_DAMAGED;
}

void CNewStream::Deliver(const ParsedFrameInfo& record, int32_t position) {
  // Numbers are given on a copy, with a separate count for data, audio and video.
  ParsedFrameInfo out = record;
  if (out.nType == FRAME_TYPE_DATA) {
    out.nSequence = dataCount_.Take();
  } else if (out.nType == FRAME_TYPE_AUDIO) {
    out.nSequence = audioCount_.Take();
  } else if (out.nType == FRAME_TYPE_VIDEO) {
    // A video frame with a width but no height is dropped without using up a number. One with
    // width 0 goes on, but is not counted.
    if (out.nWidth != 0 && out.nHeight == 0) return;
    if (out.nWidth != 0) out.nSequence = videoCount_.Take();
  }
  CStreamParseBase::Deliver(out, position);
}

// ---------------------------------------------------------------- CRawMPEG4StreamEx

void CRawMPEG4StreamEx::Reset() {
  // Forgets only the scan position and the open frame. The frame count goes on, so numbers do not
  // start again after a break.
  resume_ = 0;
  inFrame_ = false;
  vopSeen_ = false;
}

// Cuts the stream into frames, each ending at the first start code after a VOP code (B6), so
// headers in front of a VOP belong to its frame. With codes at 0 (a header), 30 (B6) and 900 (B6),
// the bytes 0 to 899 form one frame and the next begins at 900. The rest is kept in the window,
// and the members remember how far it was searched.
int32_t CRawMPEG4StreamEx::Parse(CLogicData* window, IFrameCallBack* callback) {
  if (!window || !callback) return kWindowBadArgument;
  if (window->resetCount() != windowResets_) {
    // The kept bytes this state speaks of are gone.
    Reset();
    windowResets_ = window->resetCount();
  }
  const int32_t length = window->length();
  // An open frame was kept from its first byte, so it now begins at position 0.
  int32_t frameStart = inFrame_ ? 0 : -1;
  bool vop = inFrame_ && vopSeen_;
  // Start codes are 00 00 01 and a code byte: look for each 01 by vector search
  // and check the two bytes before it (positions before the window read as 0).
  for (int32_t one = window->find(1, std::min(resume_, length) + 2); one + 1 < length;
       one = window->find(1, one + 1)) {
    if (window->byteAt(one - 1) != 0 || window->byteAt(one - 2) != 0) continue;
    const uint32_t value = 0x100u | window->byteAt(one + 1);
    const int32_t code = one - 2;
    // Bytes before the first start code belong to no frame and are skipped.
    if (frameStart < 0) frameStart = code;
    if (vop) {
      const int32_t frameLength = code - frameStart;
      // The span may pull input bytes into the carried buffer, but positions stay the same, so the
      // search can go on from `one`. Without a span the frame is left out and cutting continues.
      const uint8_t* frame = window->span(frameStart, frameLength);
      if (frame) {
        ParsedFrameInfo record{};
        record.nType = FRAME_TYPE_VIDEO;
        record.nEncodeType = kEncodeMpeg4;
        record.nStreamType = STREAM_TYPE_MPEG4_ES;
        record.pFrame = frame;
        record.pBody = frame;
        record.nFrameLength = frameLength;
        record.nBodyLength = frameLength;
        record.nSubType = Mpeg4VopFrameType(frame, frameLength);
        record.nScanMode = scanMode_;
        if (record.nSubType == FRAME_SUBTYPE_I) mpeg4_.ParseHeader(frame, frameLength, record);
        helper_.Apply(record);
        record.nSequence = count_.Take();
        // Set before the callback, so that the window's positions already describe this frame
        // while it is being handled.
        window->setFramePosition(frameStart, frameStart);
        callback->OnFrame(record);
      }
      frameStart = code;
      vop = false;
    }
    // Has to come after the cut: the code that ends one frame may itself be the VOP of the next.
    if (value == 0x000001B6u) vop = true;
  }
  // The unfinished frame (or the last bytes, which may begin a start code) stays.
  const int32_t keep = frameStart >= 0 ? frameStart : std::max(length - 3, 0);
  inFrame_ = frameStart >= 0;
  vopSeen_ = vop;
  // With 1000 bytes and a frame open at 400, keep is 400 and resume is 597. The next search then
  // starts at 599, the last of the 600 kept bytes and the first one not examined, because its code
  // byte had not arrived.
  resume_ = std::max(length - 3 - keep, 0);
  // Only an empty window gives keep == length, and keepFrom would refuse that position.
  return keep < length ? window->keepFrom(keep) : 0;
}

// ---------------------------------------------------------------- CHBStream

int32_t CHBStream::Initialise() { return innerWindow_.prepare(); }

bool CHBStream::IsFrameStart(uint32_t value) {
  if (value != kAudioStartCode && value != kHbPacketStartCode) return false;
  startValue_ = value;
  return true;
}

bool CHBStream::IsStartCode(uint32_t value) {
  return value == kAudioStartCode || value == kHbPacketStartCode || value == kScanStartValue;
}

// Frames handed on during one parse point into these copies, so they are released only when the
// next parse begins.
void CHBStream::BeginParse(CLogicData&, IFrameCallBack&) { copies_.FreeAll(); }

bool CHBStream::ParseHeader(CLogicData& window, int32_t position, ParsedFrameInfo& record) {
  if (startValue_ == kAudioStartCode) {
    if (!ReadAudioFrame(window, position, kHbAudioHeader, STREAM_TYPE_HB, record)) return false;
    // The number is taken only once the frame is complete, so an attempt that has to wait for more
    // bytes uses none.
    record.nSequence = audioCount_.Take();
    return true;
  }
  if (window.length() - position < kHbPacketLength + kNewNextStartCode) return false;
  const uint8_t* packet = window.span(position, kHbPacketLength);
  if (!packet) return false;
  record.nType = FRAME_TYPE_VIDEO;
  record.nEncodeType = kEncodeMpeg4;
  record.nStreamType = STREAM_TYPE_HB;
  record.nFrameLength = kHbPacketLength;
  record.nBodyLength = kHbPayloadLength;
  record.pFrame = packet;
  record.pBody = packet + 16;
  // The rate is in the top five bits: 0xC8 gives 25.
  record.nFrameRate = packet[5] >> 3;
  record.nScanMode = SCAN_MODE_PROGRESSIVE;
  // Width and height are counted in blocks of 16: 0x24B0 holds 22 and 18, which is 352 by 288.
  const uint32_t size = ReadLe16(packet + 6);
  record.nWidth = static_cast<int32_t>((size >> 3) & 0x3F) * 16;
  record.nHeight = static_cast<int32_t>((size >> 9) & 0x7F) * 16;
  // The seconds are big-endian, unlike the size and the sequence number in the same header, and
  // are turned into a UTC date.
  const uint32_t seconds = static_cast<uint32_t>(packet[8]) << 24 | static_cast<uint32_t>(packet[9]) << 16 |
                           static_cast<uint32_t>(packet[10]) << 8 | packet[11];
  if (hasLastPacket_ && seconds == lastPacketSeconds_) {
    // Packets of one second share their date: the calendar conversion is dear.
    record.nYear = lastPacket_.nYear;
    record.nMonth = lastPacket_.nMonth;
    record.nDay = lastPacket_.nDay;
    record.nHour = lastPacket_.nHour;
    record.nMinute = lastPacket_.nMinute;
    record.nSecond = lastPacket_.nSecond;
    record.nTimeStamp = lastPacket_.nTimeStamp;
  } else {
    const time_t t = static_cast<time_t>(seconds);
    std::tm utc{};
    if (gmtime_r(&t, &utc)) {
      record.nYear = utc.tm_year + 1900;
      record.nMonth = utc.tm_mon + 1;
      record.nDay = utc.tm_mday;
      record.nHour = utc.tm_hour;
      record.nMinute = utc.tm_min;
      record.nSecond = utc.tm_sec;
    }
    record.nTimeStamp = CalendarSeconds(record);
  }
  lastPacketSeconds_ = seconds;
  record.nSequence = static_cast<int32_t>(ReadLe32(packet + 12));
  // A new size or rate means that the bytes gathered so far belong to another picture format.
  // Reassembly is broken here; CheckFrame then starts tracking at this packet, and PacketStep uses
  // it up without feeding it to the cutter.
  if (hasLastPacket_ && lastPacket_.nWidth != 0 &&
      (lastPacket_.nWidth != record.nWidth || lastPacket_.nHeight != record.nHeight ||
       lastPacket_.nFrameRate != record.nFrameRate)) {
    trackedSequence_.reset();
    state_ = Reassembly::Broken;
  }
  // Stored for the date shortcut and the comparison above, and for InnerFrameStep, which takes the
  // frame rate from it.
  lastPacket_ = record;
  hasLastPacket_ = true;
  return true;
}

// The cutter's state describes bytes in this window, so the two are emptied together.
void CHBStream::ResetInner() {
  innerWindow_.reset();
  inner_.Reset();
}

void CHBStream::Break() {
  trackedSequence_.reset();
  state_ = Reassembly::Broken;
}

// Guards the packet sequence. After 7 and 8, packet 10 is marked lost and not handed on, 11 starts
// the tracking anew but only moves the state to waiting, and 12 is the first to reach the cutter
// again.
void CHBStream::CheckFrame(CLogicData& window, int32_t position, ParsedFrameInfo& record) {
  const uint32_t value = WindowValueAt(window, position + record.nFrameLength);
  if (!IsStartCode(value)) {
    record.nCheckResult = FRAME_CHECK_DAMAGED;
    Break();
    return;
  }
  if (record.nType != FRAME_TYPE_VIDEO) return;
  const uint32_t sequence = static_cast<uint32_t>(record.nSequence);
  // After a break any number is accepted as the new start, and leftovers of the old run are thrown
  // away so that they cannot join the new bytes.
  if (!trackedSequence_) {
    trackedSequence_ = sequence;
    ResetInner();
  } else if (sequence == *trackedSequence_ + 1) {
    trackedSequence_ = sequence;
  } else {
    record.nCheckResult = FRAME_CHECK_LOST;
    Break();
  }
}

void CHBStream::Deliver(const ParsedFrameInfo& record, int32_t) { Dispatch(record); }

// The cutter reports its frames here, since PacketStep passes this object as its callback. Outer
// packets arrive through Deliver; Dispatch tells the two apart by stream type.
int32_t CHBStream::OnFrame(const ParsedFrameInfo& record) {
  Dispatch(record);
  return 0;
}

void CHBStream::Dispatch(const ParsedFrameInfo& record) {
  if (record.nStreamType == STREAM_TYPE_MPEG4_ES) {
    InnerFrameStep(record);
  } else if (record.nStreamType == STREAM_TYPE_HB && record.nCheckResult == FRAME_CHECK_OK) {
    PacketStep(record);
  }
  // Anything else (damaged packets and audio frames) is never handed on.
}

void CHBStream::PacketStep(const ParsedFrameInfo& record) {
  // Audio needs no reassembly and goes on whatever the video state is.
  if (record.nType == FRAME_TYPE_AUDIO) {
    if (frameCallback_) frameCallback_->OnFrame(record);
    return;
  }
  // The first good packet after a break only clears the way; its own payload is not used.
  if (state_ == Reassembly::Broken) {
    state_ = Reassembly::WaitForIFrame;
    ResetInner();
    return;
  }
  // The payload is borrowed for this call. Parse runs OnFrame for each finished frame before it
  // returns and keeps the unfinished tail in the inner window.
  if (innerWindow_.setInput(record.pBody, record.nBodyLength) != kWindowOk) return;
  inner_.Parse(&innerWindow_, this);
}

void CHBStream::InnerFrameStep(const ParsedFrameInfo& record) {
  if (state_ == Reassembly::Broken) return;
  if (state_ == Reassembly::WaitForIFrame) {
    if (record.nType != FRAME_TYPE_VIDEO || record.nSubType != FRAME_SUBTYPE_I) return;
    state_ = Reassembly::Passing;
  }
  // One outer parse can feed many packets, and each new packet ends the life of spans from the
  // inner window. The copy lasts until the next BeginParse.
  const uint8_t* copy = copies_.Add(record.pFrame, record.nFrameLength);
  if (!copy) {
    copies_.FreeAll();
    ResetInner();
    state_ = Reassembly::WaitForIFrame;
    return;
  }
  ParsedFrameInfo out = record;
  out.pFrame = copy;
  out.pBody = copy;
  // The packet header supplies the rate, and the type is changed back so that the receiver sees an
  // HB frame. The sequence number stays the cutter's own count, not that of a packet.
  out.nFrameRate = lastPacket_.nFrameRate;
  out.nStreamType = STREAM_TYPE_HB;
  if (frameCallback_) frameCallback_->OnFrame(out);
}

}  // namespace Daver::StreamParser
