/*
 * Finds out a stream's format from its bytes and makes the parser for it. Detection slides a
 * four-byte value over the window and tries at each position first the fixed magics, then the
 * rules that look further around or count sightings; the first match wins. Start codes that match
 * nothing are collected, and only when the whole window has given no match is an elementary stream
 * guessed from them. The collected codes and counters live in the caller's detector and add up
 * over successive calls, so each byte position must be tested only once.
 */
#include "platform/play/stream/StreamTypeDetector.h"

#include <algorithm>

#include "platform/play/stream/FFDemuxStream.h"
#include "platform/play/stream/ParsedFrameInfo.h"
#include "platform/play/stream/VSAVStream.h"
#include "platform/play/stream/VendorStreams.h"

namespace Daver::StreamParser {

namespace {

// Other vendors' recorder formats: recognised so that such a stream is not taken
// for another format; this library carries no parser for them.
constexpr int32_t kTypeHengYi = 129;
constexpr int32_t kTypeHuangHe = 130;
constexpr int32_t kTypeLangChi = 131;
constexpr int32_t kTypeTdwy = 132;
constexpr int32_t kTypeDali = 133;
constexpr int32_t kTypeLvff = 134;
constexpr int32_t kTypeH3c = 135;
constexpr int32_t kTypeMdvrx = 137;
constexpr int32_t kTypePu8000 = 138;
constexpr int32_t kTypeDvr = 139;
constexpr int32_t kTypeIfv = 140;
constexpr int32_t kTypeZwsj = 142;
constexpr int32_t kTypeSanli = 143;
constexpr int32_t kTypeHikPrivate = 144;
constexpr int32_t kTypeHikPs = 145;
constexpr int32_t kTypeStar = 146;

constexpr int32_t kTsPacketLength = 188;
constexpr int32_t kTsPacketsChecked = 10;
constexpr int32_t kZwsjOccurrences = 6;
constexpr int32_t kDvrOccurrences = 5;
constexpr int32_t kImkhHeadLength = 40;
constexpr int32_t kRealMediaHeadLength = 10;
constexpr int32_t kTdwyHeadLength = 32;
constexpr int32_t kSanliHeadLength = 32;

constexpr uint8_t kAsfGuid[16] = {0xA1, 0xDC, 0xAB, 0x8C, 0x47, 0xA9, 0xCF, 0x11,
                                  0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
constexpr uint8_t kIfvGuid[16] = {0x11, 0xD2, 0xD3, 0xAB, 0xBA, 0xA9, 0xCF, 0x11,
                                  0x8E, 0xE6, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
constexpr char kLaunchDigital[] = "LAUNCHDIGITAL";

// The sum is taken in 64 bits, so a position plus a 32-bit length from the stream cannot overflow.
// Negative positions are refused because some lengths are read as signed.
bool Readable(const CLogicData& window, int64_t position, int64_t count) {
  return position >= 0 && count >= 0 && position + count <= window.length();
}

bool BytesAt(const CLogicData& window, int64_t position, const uint8_t* bytes, int32_t count) {
  if (!Readable(window, position, count)) {
    return false;
  }
  for (int32_t i = 0; i < count; ++i) {
    if (window.byteAt(static_cast<int32_t>(position + i)) != bytes[i]) {
      return false;
    }
  }
  return true;
}

// Like the other two readers below, this one checks no range: the caller must have asked Readable
// for the bytes first.
uint32_t Le32At(const CLogicData& window, int64_t position) {
  const auto p = static_cast<int32_t>(position);
  return static_cast<uint32_t>(window.byteAt(p)) | (static_cast<uint32_t>(window.byteAt(p + 1)) << 8) |
         (static_cast<uint32_t>(window.byteAt(p + 2)) << 16) | (static_cast<uint32_t>(window.byteAt(p + 3)) << 24);
}

uint32_t Be32At(const CLogicData& window, int64_t position) {
  const auto p = static_cast<int32_t>(position);
  return (static_cast<uint32_t>(window.byteAt(p)) << 24) | (static_cast<uint32_t>(window.byteAt(p + 1)) << 16) |
         (static_cast<uint32_t>(window.byteAt(p + 2)) << 8) | static_cast<uint32_t>(window.byteAt(p + 3));
}

uint16_t Le16At(const CLogicData& window, int64_t position) {
  const auto p = static_cast<int32_t>(position);
  return static_cast<uint16_t>(window.byteAt(p) | (window.byteAt(p + 1) << 8));
}

// The value holds the first stream byte highest, so FourCC text compares in reading order. One
// sighting at any position decides, without a look at the bytes around it.
int32_t ExactMagic(uint32_t value) {
  switch (value) {
    case FourCC("pu80"): return kTypePu8000;
    case FourCC("ftyp"): return STREAM_TYPE_MP4;
    case FourCC("vsav"): return STREAM_TYPE_VSAV;
    case FourCC("WAVE"): return STREAM_TYPE_WAVE;
    case 0x57130000u: return kTypeH3c;
    case 0x55AAAA55u: return kTypeDali;
    case FourCC("STAR"): return kTypeStar;
    case FourCC("MDVR"): return kTypeMdvrx;
    case FourCC("LVFF"): return kTypeLvff;
    case FourCC("HHDV"): return kTypeHuangHe;
    case FourCC("VSPT"): return STREAM_TYPE_VSPT;
    case 0x56534949u: return STREAM_TYPE_VSAV;
    case FourCC("VSAV"): return STREAM_TYPE_VSAV;
    case 0x000001BAu: return STREAM_TYPE_PS;
    case 0x000001C7u: return kTypeHengYi;
    case 0x000001F2u: return STREAM_TYPE_HB;
    case 0x000001FAu: case 0x000001FBu: case 0x000001FCu: case 0x000001FDu: return STREAM_TYPE_NEW;
    case 0x1A45DFA3u: return STREAM_TYPE_MKV;
    case FourCC("4HKH"): return kTypeHikPrivate;
    case FourCC("AVI "): return STREAM_TYPE_AVI;
    default: return 0;
  }
}

bool IsRealMediaId(uint32_t value) {
  return value == FourCC(".RMF") || value == FourCC("PROP") || value == FourCC("MDPR") || value == FourCC("CONT") ||
         value == FourCC("DATA") || value == FourCC("INDX");
}

// One 0x47 is common by chance, so the ten following packet starts must hold it too. From position
// 0 these are bytes 188, 376 and so on to 1880, which means a packet start with fewer bytes behind
// it in the window fails.
bool TransportStreamCheck(const CLogicData& window, int32_t position) {
  for (int32_t k = 1; k <= kTsPacketsChecked; ++k) {
    const int64_t at = position + static_cast<int64_t>(kTsPacketLength) * k;
    if (!Readable(window, at, 1) || window.byteAt(static_cast<int32_t>(at)) != 0x47) {
      return false;
    }
  }
  return true;
}

bool RealMediaCheck(const CLogicData& window, uint32_t value, int32_t position) {
  if (!IsRealMediaId(value) || !Readable(window, position, kRealMediaHeadLength)) {
    return false;
  }
  // The big-endian length counts from the chunk's own start: an id at 0 with length 18 needs
  // another known id at 18.
  const int64_t next = position + static_cast<int64_t>(Be32At(window, position + 4));
  return Readable(window, next, 4) && IsRealMediaId(Be32At(window, next));
}

bool SanliCheck(const CLogicData& window, int32_t position) {
  if (!Readable(window, position, 8)) {
    return false;
  }
  // The little-endian length counts the bytes behind the 32-byte head: 100 in a head at 0 puts the
  // next mark at 132. It is read as signed, and Readable refuses a target outside the window.
  const int64_t next = position + kSanliHeadLength + static_cast<int64_t>(static_cast<int32_t>(Le32At(window, position + 4)));
  return Readable(window, next, 4) && Be32At(window, next) == 0x000D5354u;
}

bool TdwyCheck(const CLogicData& window, int32_t position) {
  if (!Readable(window, position, kTdwyHeadLength)) {
    return false;
  }
  // The length stands at offset 20 here and again counts from the end of the 32-byte head. One of
  // three marks must follow.
  const int64_t next = position + kTdwyHeadLength + static_cast<int64_t>(static_cast<int32_t>(Le32At(window, position + 20)));
  if (!Readable(window, next, 4)) {
    return false;
  }
  const uint32_t mark = Be32At(window, next);
  return mark == 2 || mark == 0x11600 || mark == 0x1A000;
}

// Two little-endian numbers decide, a kind at offset 8 and a codec at 10 that matters only for
// kind 0. Bytes 00 00 00 01 there read as kind 0 and codec 256, which is H.264. A 0 result does
// not end detection; the scan goes on behind this position.
int32_t ImkhRule(const CLogicData& window, int32_t position) {
  if (!Readable(window, position, kImkhHeadLength)) {
    return 0;
  }
  const uint16_t kind = Le16At(window, position + 8);
  const uint16_t codec = Le16At(window, position + 10);
  switch (kind) {
    case 0:
      if (codec == 256) return STREAM_TYPE_H264_ES;
      if (codec == 3) return STREAM_TYPE_MPEG4_ES;
      return 0;
    case 1: return kTypeHikPrivate;
    case 2: return kTypeHikPs;
    case 5: return STREAM_TYPE_MP4;
    case 6: return STREAM_TYPE_ASF;
    default: return 0;
  }
}

// The rules that read around the position or count occurrences.
int32_t MatchContentRule(StreamTypeDetector& detector, const CLogicData& window, uint32_t value, int32_t position) {
  // No other rule begins with this value, so a failed comparison can answer 0 at once. The same
  // holds for the other rules that return directly.
  if (value == 0xA1DCAB8Cu) {
    return BytesAt(window, position, kAsfGuid, sizeof(kAsfGuid)) ? STREAM_TYPE_ASF : 0;
  }
  if ((value >> 8) == 0x464C56u && position == 0) {  // "FLV"
    return STREAM_TYPE_FLV;
  }
  // Values beginning 47 or 4A 56 53 cannot equal those tested in the block this flag skips, so
  // skipping it changes no result.
  bool counted = false;  // a value taken by the transport-stream or 4A 56 53 rule
  if ((value >> 24) == 0x47) {
    if (TransportStreamCheck(window, position)) {
      return STREAM_TYPE_TS;
    }
    counted = true;
  } else if ((value >> 8) == 0x4A5653u) {
    // The old count is compared, so the sixth sighting answers the type and the five before it
    // only count.
    if (detector.count4A5653++ >= kZwsjOccurrences - 1) {
      return kTypeZwsj;
    }
    counted = true;
  }
  if (!counted) {
    if (value == 0x000D5354u) {
      return SanliCheck(window, position) ? kTypeSanli : 0;
    }
    if (value == 0x11D2D3ABu) {
      return BytesAt(window, position, kIfvGuid, sizeof(kIfvGuid)) ? kTypeIfv : 0;
    }
    if (value == FourCC("LAUN")) {
      // The 13 bytes are the text without its closing zero.
      return BytesAt(window, position, reinterpret_cast<const uint8_t*>(kLaunchDigital), 13) ? kTypeLangChi : 0;
    }
    if (RealMediaCheck(window, value, position)) {
      return STREAM_TYPE_REALMEDIA;
    }
  }
  // The mask drops the top bit, so 10000902 and 90000902 share one counter; the fifth sighting
  // decides.
  if ((value & 0x7FFFFFFFu) == 0x10000902u) {
    if (detector.count10000902++ >= kDvrOccurrences - 1) {
      return kTypeDvr;
    }
  }
  if (value == FourCC("IMKH")) {
    return ImkhRule(window, position);
  }
  // 01 00 00 00 may begin a recorder format of another vendor whose header
  // checks this library does not carry; it is not recognised.
  if (value == 0x00000002u) {
    return TdwyCheck(window, position) ? kTypeTdwy : 0;
  }
  return 0;
}

}  // namespace

// A start code is noted only if its value matched no rule. 000001BA, for example, answers a type
// at once and never reaches the list, while 00000165 adds 65.
int32_t MatchStreamMagic(StreamTypeDetector& detector, CLogicData& window, uint32_t value, int32_t position) {
  if (const int32_t type = ExactMagic(value); type != 0) {
    return type;
  }
  if (const int32_t type = MatchContentRule(detector, window, value, position); type != 0) {
    return type;
  }
  if ((value >> 8) == 0x000001u) {
    detector.startCodes.push_back(static_cast<uint8_t>(value & 0xFF));
  }
  return 0;
}

// Judges the low bytes of the collected start codes, in stream order. The tests run from MPEG-4 to
// the old vendor format and the first to reach its count wins, so changing their order can change
// the answer.
int32_t GuessElementaryStream(const std::vector<uint8_t>& startCodes) {
  constexpr int32_t kMpeg4Vops = 3;
  constexpr int32_t kMpeg2Pairs = 10;
  constexpr int32_t kH264Units = 6;
  constexpr int32_t kOldAudioFrames = 6;

  if (std::count(startCodes.begin(), startCodes.end(), 0xB6) >= kMpeg4Vops) {
    return STREAM_TYPE_MPEG4_ES;
  }
  int32_t pairs = 0;
  uint8_t previous = 0;
  for (const uint8_t code : startCodes) {
    // Counts neighbouring codes that follow each other in MPEG-2. The run B3 B5 B8 00 B5 01 gives
    // three pairs: B3 B5, B8 00 and 00 B5. Ten are needed, which takes several pictures.
    if ((previous == 0x00 && (code == 0xB5 || code == 0x01)) || (previous == 0xB8 && (code == 0xB5 || code == 0x00)) ||
        (previous == 0xB3 && (code == 0xB5 || code == 0xB8))) {
      if (++pairs >= kMpeg2Pairs) {
        return STREAM_TYPE_MPEG2_ES;
      }
    }
    previous = code;
  }
  // Parameter sets and IDR slices of H.264 are always reference units
  // (nal_ref_idc not 0): MPEG-2 slice codes 05, 07 and 08, which every picture
  // of eight or more slice rows has, are not mistaken for them.
  const auto isReference = [](uint8_t code) { return (code & 0x60) != 0; };
  // Units are parameter set pairs and slices. The codes 67 68 65 41 41 41 41 count one for the
  // pair, one for 65 and one for each 41, reaching six at the last. Slices seen before the first
  // pair count as well, but without a pair they never decide.
  int32_t units = 0;
  bool parameterSets = false;
  for (size_t i = 0; i < startCodes.size(); ++i) {
    const int32_t type = startCodes[i] & 0x1F;
    if (type == 7 && i + 1 < startCodes.size() && (startCodes[i + 1] & 0x1F) == 8 && isReference(startCodes[i]) &&
        isReference(startCodes[i + 1])) {
      ++units;
      parameterSets = true;
    }
    if (type == 1 || (type == 5 && isReference(startCodes[i]))) {
      ++units;
    }
    if (parameterSets && units >= kH264Units) {
      return STREAM_TYPE_H264_ES;
    }
  }
  // H.265 parameter sets of the base layer begin 40, 42 and 44 exactly; MPEG-2
  // slice codes 40 to 44 (pictures of 64 or more slice rows) are not them.
  bool vps = false, sps = false, pps = false;
  for (const uint8_t code : startCodes) {
    // The type sits in bits 1 to 6, so 40, 42 and 44 give 32, 33 and 34. An odd code gets -1 and
    // clears the flags like any foreign code, so the three sets must stand together, in whatever
    // order and with repeats allowed.
    const int32_t type = (code & 1) == 0 ? (code >> 1) & 0x3F : -1;
    if (type == 32) {
      vps = true;
    } else if (type == 33) {
      sps = true;
    } else if (type == 34) {
      pps = true;
    } else {
      vps = sps = pps = false;
    }
    if (vps && sps && pps) {
      return STREAM_TYPE_H265_ES;
    }
  }
  if (std::count(startCodes.begin(), startCodes.end(), 0xF0) >= kOldAudioFrames) {
    return STREAM_TYPE_VSOLD;
  }
  return 0;
}

int32_t DetectStreamType(StreamTypeDetector& detector, CLogicData& window) {
  const int32_t length = window.length();
  // Too short a window is kept whole and not scanned. The detector stays untouched, so nothing is
  // counted twice when the same bytes come again with more input.
  if (length < kDetectMinimumBytes) {
    if (length > 0) {
      window.keepFrom(0);
    }
    return 0;
  }
  // Values before the first byte hold FF bytes, which no rule matches.
  uint32_t value = 0xFFFFFFFFu;
  for (int32_t i = 0; i < length; ++i) {
    value = (value << 8) | window.byteAt(i);
    const int32_t position = i - 3;
    if (position < 0) {
      continue;
    }
    if (const int32_t type = MatchStreamMagic(detector, window, value, position); type != 0) {
      // This cuts only the window passed in. The analyzer parses from its other window, so bytes
      // in front of the match, such as the size field before "ftyp", are not lost to the parser.
      window.keepFrom(position);
      return type;
    }
  }
  const int32_t type = GuessElementaryStream(detector.startCodes);
  // The last three bytes have not begun a full value yet. Keeping them finds a code cut by the
  // input's end, say 00 00 01 now and 67 next time, and keeping a fourth would test one value
  // twice.
  window.keepFrom(std::max(length - 3, 0));
  return type;
}

// Null is a valid answer for a recognised type: the analyzer then stays without a parser and
// answers its inputs SP_ERR_NO_PARSER.
std::unique_ptr<IStreamAnalzyer> CreateStreamParser(int32_t type) {
  switch (type) {
    case STREAM_TYPE_VSAV:
      return std::make_unique<CVSAVStream>();
    case STREAM_TYPE_VSPT:
      return std::make_unique<CVSPTStream>();
    case STREAM_TYPE_NEW:
      return std::make_unique<CNewStream>();
    case STREAM_TYPE_HB:
      return std::make_unique<CHBStream>();
    case STREAM_TYPE_VSOLD:
      return std::make_unique<CVSOldStream>();
    case STREAM_TYPE_MPEG4_ES:
      return std::make_unique<CRawMPEG4StreamEx>(SCAN_MODE_PROGRESSIVE);
    default:
      // Types without a parser class of their own are looked up among the demuxer formats before
      // the answer is null.
      if (const DemuxFormat* format = FindDemuxFormat(type)) return std::make_unique<CFFDemuxStream>(*format);
      // ASF, ISO media, Matroska and the other vendors' recorder formats.
      return nullptr;
  }
}

}  // namespace Daver::StreamParser
