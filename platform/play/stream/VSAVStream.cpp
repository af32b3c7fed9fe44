#include "platform/play/stream/VSAVStream.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "kit/crypto/Crypto.h"

namespace Daver::StreamParser {

namespace {

// Data-kind table of frame type 0xF1, indexed by header byte 5.
constexpr int32_t kDataKinds[] = {15, 0, 0, 0, 0, 7, 0, 0, 13, 12, 10, 9, 12, 14};
// Bounds the lookup in VsavFrameKind: subtypes 0 to 13 have an entry, and anything higher yields
// 0.
constexpr int32_t kDataKindCount = sizeof(kDataKinds) / sizeof(kDataKinds[0]);

// Audio codec number 10 is reported as 22.
constexpr int32_t kAudioCodecRenamedFrom = 10;
constexpr int32_t kAudioCodecRenamedTo = 22;

// Default extension length, and the fixed length of the 8-byte extensions.
constexpr int32_t kShortExtension = 4;
constexpr int32_t kLongExtension = 8;
constexpr int32_t kTileCellLength = 16;

// The codes do not map in order: 2 gives 0, 1 gives 1, and every other value, 0 included, gives 2.
int32_t ScanModeFromCode(uint8_t code) {
  if (code == 2) {
    return 0;
  }
  return code == 1 ? 1 : 2;
}

// Kinds 0, 1 and 2 become 1, 2 and 3, because 0 in nEncryptType has to stay free for "not
// encrypted": CheckFrame verifies the payload only when it is 0. A kind above 2 also ends up as 0.
int32_t EncryptTypeFromKind(uint8_t kind) {
  return kind <= 2 ? kind + 1 : 0;
}

// The name a video codec byte that maps to no encode type goes by: "byte 99".
// The decode stage refuses such a codec with one line per name, so two unknown
// bytes are two lines, each with its number. Static texts, one per byte value.
const char* UnknownVideoCodecName(uint8_t codec) {
  // Built once on first use and kept for the life of the program, so the pointer handed out stays
  // valid when records, including lastIFrame_, are copied or outlive the window.
  static const std::array<std::string, 256> names = [] {
    std::array<std::string, 256> all;
    for (size_t i = 0; i < all.size(); ++i) all[i] = "byte " + std::to_string(i);
    return all;
  }();
  return names[codec].c_str();
}

void ApplyVideoCodec(uint8_t codec, ParsedFrameInfo& record) {
  // Cleared first so that a name left by an earlier unknown codec byte does not stay on a record
  // whose codec is now known.
  record.pCodecName = nullptr;
  switch (codec) {
    case 1: record.nEncodeType = 1; record.nCodecCode = 0; break;
    case 2: record.nEncodeType = 2; record.nCodecCode = 2; break;
    case 5: record.nEncodeType = 3; record.nCodecCode = 5; break;
    case 8: record.nEncodeType = 4; record.nCodecCode = 1; break;
    case 11: record.nEncodeType = 11; break;
    case 12: record.nEncodeType = 12; break;
    // Encode type 0 together with a name marks the unknown codec; the known cases leave the name
    // null.
    default: record.nEncodeType = 0; record.nCodecCode = 15; record.pCodecName = UnknownVideoCodecName(codec); break;
  }
}

bool IsTrailerMagic(const uint8_t* p) {
  return std::memcmp(p, "vsav", 4) == 0;
}


// ---- The extension rows

// One extension as the walk found it: its bytes, its whole length (checked to
// lie inside the extension area) and its offset from the frame start.
struct ExtensionView {
  const uint8_t* e;
  int32_t length;
  int32_t frameOffset;
};

using ExtensionDecode = void (*)(const ExtensionView& x, ParsedFrameInfo& record, VsavExtensionState& state);

// One table entry: the rule that sizes the extension and the function that decodes it. A null
// decode means the extension is measured and stepped over without touching the record.
struct VsavExtensionRow {
  uint8_t tag;
  VsavExtensionLength length;
  ExtensionDecode decode;
};

void DecodePictureSize(const ExtensionView& x, ParsedFrameInfo& record, VsavExtensionState&) {
  record.nScanMode = ScanModeFromCode(x.e[1]);
  // One byte holds the size in units of 8, so 88 by 72 means 704 by 576 and the largest value is
  // 255 * 8 = 2040. DecodeWidePictureSize reads 16-bit sizes without scaling.
  record.nWidth = x.e[2] * 8;
  record.nHeight = x.e[3] * 8;
}

void DecodeVideoCodec(const ExtensionView& x, ParsedFrameInfo& record, VsavExtensionState&) {
  ApplyVideoCodec(x.e[2], record);
  record.nFrameRate = x.e[3];
}

void DecodeWidePictureSize(const ExtensionView& x, ParsedFrameInfo& record, VsavExtensionState&) {
  record.nScanMode = ScanModeFromCode(x.e[1]);
  record.nWidth = ReadLe16(x.e + 4);
  record.nHeight = ReadLe16(x.e + 6);
}

void DecodeAudioFormat(const ExtensionView& x, ParsedFrameInfo& record, VsavExtensionState&) {
  const int32_t codec = x.e[2];
  record.nChannels = x.e[1];
  record.nEncodeType = codec == kAudioCodecRenamedFrom ? kAudioCodecRenamedTo : codec;
  // Looked up with the codec number from the stream, not the renamed one: codec 10 is reported as
  // 22, but its sample width is still asked for as 10.
  record.nBitsPerSample = AudioBitsPerSample(codec);
  record.nSampleRate = AudioSampleRate(x.e[3]);
}

void DecodeExt85(const ExtensionView& x, ParsedFrameInfo& record, VsavExtensionState&) {
  std::memcpy(record.byExt85, x.e + 1, 3);
}

// Only stores the extension, since the body is not located yet while the extensions are walked.
// CheckFrame later takes the expected value from bytes 1 to 4 and the kind of check from byte 7.
void DecodePayloadCheck(const ExtensionView& x, ParsedFrameInfo&, VsavExtensionState& state) {
  state.payloadCheck = true;
  std::memcpy(state.checkBytes, x.e, sizeof(state.checkBytes));
}

void DecodeEncryption(const ExtensionView& x, ParsedFrameInfo& record, VsavExtensionState& state) {
  // Tells ParseHeader to set the encrypted length to the whole body once that is known.
  // DecodeEncryptedRange leaves this flag alone because its extension states its own offset and
  // length.
  state.encrypted = true;
  record.nEncryptType = EncryptTypeFromKind(x.e[1]);
}

void DecodeVideoRate(const ExtensionView& x, ParsedFrameInfo& record, VsavExtensionState&) {
  ApplyVideoCodec(x.e[2], record);
  record.nRateNumerator = ReadLe16(x.e + 4);
  record.nRateDenominator = ReadLe16(x.e + 6);
}

void DecodeExt8B(const ExtensionView& x, ParsedFrameInfo& record, VsavExtensionState&) { record.byExt8B = x.e[1]; }

void DecodeExt91(const ExtensionView& x, ParsedFrameInfo& record, VsavExtensionState&) {
  std::memcpy(record.byExt91, x.e + 1, 3);
}

void DecodeNested(const ExtensionView& x, ParsedFrameInfo& record, VsavExtensionState&) {
  record.nNestedFlag = ReadLe16(x.e + 2);
  record.nNestedOffset = ReadLe16(x.e + 4);
}

void DecodeExt93(const ExtensionView& x, ParsedFrameInfo& record, VsavExtensionState&) {
  record.nExt93Flag = 1;
  for (int32_t i = 0; i < 4; ++i) {
    record.nExt93Value[i] = x.e[1 + i];
  }
}

void DecodeExt94(const ExtensionView& x, ParsedFrameInfo& record, VsavExtensionState& state) {
  state.ext94 = true;
  std::memcpy(record.byExt94, x.e + 1, 2);
}

void DecodeEncryptedRange(const ExtensionView& x, ParsedFrameInfo& record, VsavExtensionState&) {
  record.nEncryptType = EncryptTypeFromKind(x.e[1]);
  record.nEncryptOffset = x.e[2];
  record.nEncryptLength = static_cast<int32_t>(ReadLe32(x.e + 4));
}

void DecodeExt96(const ExtensionView& x, ParsedFrameInfo& record, VsavExtensionState&) {
  std::memcpy(record.byExt96, x.e + 1, 2);
}

void DecodeTiles(const ExtensionView& x, ParsedFrameInfo& record, VsavExtensionState&) {
  record.nTileColumns = x.e[1];
  record.nTileRows = x.e[2];
  record.nExt99Value1 = ReadLe16(x.e + 3);
  record.nExt99Value2 = ReadLe16(x.e + 5);
  // Counted from the frame start, not from the extension, so a reader adds it to pFrame. Both
  // values fit 16 bits because the extension area's length comes from a single header byte and is
  // at most 255.
  record.nTileDataOffset = static_cast<uint16_t>(x.frameOffset + kLongExtension);
  record.nTileDataLength = static_cast<uint16_t>(x.length - kLongExtension);
}

void DecodeExt9A(const ExtensionView& x, ParsedFrameInfo& record, VsavExtensionState&) {
  record.byExt9A = x.e[1];
  for (int32_t i = 0; i < 3; ++i) {
    record.nExt9AValue[i] = ReadLe16(x.e + 2 + 2 * i);
  }
}

void DecodeExt9B(const ExtensionView& x, ParsedFrameInfo& record, VsavExtensionState&) {
  std::memcpy(record.byExt9B, x.e + 1, 4);
}

void DecodeExt9C(const ExtensionView& x, ParsedFrameInfo& record, VsavExtensionState& state) {
  const uint8_t* e = x.e;
  // The 24-bit little-endian value is OR-ed in, so bits already set in the record remain, for
  // instance when the extension occurs twice in a frame.
  record.nExt9CValue |= static_cast<int32_t>(e[1] | (e[2] << 8) | (e[3] << 16));
  record.nExt9CLength = ReadLe16(e + 4);
  // The flags are inverted: a zero byte in the stream sets the flag, and a nonzero byte leaves it
  // as it was.
  if (e[6] == 0) {
    record.byExt9CFlag[0] = 1;
  }
  if (e[7] == 0) {
    record.byExt9CFlag[1] = 1;
  }
  // Reads the stated number of bytes after the fixed 8, so the row needs a length rule that has
  // already checked them against the area, as StatedPayload does with the same field. The record
  // points into extensions_.copies, which BeginParse empties.
  record.pExt9CData = state.copies.Add(e + kLongExtension, record.nExt9CLength);
}

void DecodeExtB0(const ExtensionView& x, ParsedFrameInfo& record, VsavExtensionState& state) {
  record.nExtB0Length = x.e[7];
  record.nExtB0Value = ReadLe16(x.e + 2);
  // Takes e[7] bytes after the fixed 8. The SelfSized rule checks exactly this sum against the
  // extension's own length, so a change to either place has to be made in both.
  record.pExtB0Data = state.copies.Add(x.e + kLongExtension, record.nExtB0Length);
}

// Generated from the VSAV_EXTENSIONS list, so tag, length rule and decoder of an extension stay
// together in one line there. A decoder's reads must stay within the length its rule guarantees,
// because the decoders do no bounds checks themselves.
constexpr VsavExtensionRow kExtensionRows[] = {
#define VSAV_EXTENSION_ROW(tag, name, length, decode) \
  {static_cast<uint8_t>(VsavExtension::name), VsavExtensionLength::length, decode},
    VSAV_EXTENSIONS(VSAV_EXTENSION_ROW)
#undef VSAV_EXTENSION_ROW
};

// Row index + 1 per tag byte (0: not listed), so a lookup is one load.
constexpr std::array<uint8_t, 256> kExtensionIndex = [] {
  std::array<uint8_t, 256> index{};
  for (size_t i = 0; i < std::size(kExtensionRows); ++i) {
    // The stored number is a byte and 0 is taken for "not listed", so the scheme holds for at most
    // 255 rows. If two rows had the same tag, the later one would win.
    index[kExtensionRows[i].tag] = static_cast<uint8_t>(i + 1);
  }
  return index;
}();

const VsavExtensionRow* FindExtension(uint8_t tag) {
  const uint8_t i = kExtensionIndex[tag];
  return i == 0 ? nullptr : &kExtensionRows[i - 1];
}

// The whole length of the extension at e by its rule, or -1 when it does not
// fit the `room` bytes left in the extension area (or, for a self-sized one,
// cannot hold its fixed fields or would not advance the walk).
int32_t ExtensionLength(VsavExtensionLength rule, const uint8_t* e, int32_t room) {
  // Every accepted length is at least 4, which guarantees that the loop in WalkExtensions moves
  // forward and ends.
  int32_t length = kShortExtension;
  switch (rule) {
    case VsavExtensionLength::Short:
      break;
    case VsavExtensionLength::Long:
      length = kLongExtension;
      break;
    case VsavExtensionLength::TileCells:
      // The size fields lie inside the first 8 bytes, so these must be present before they are
      // read.
      if (room < kLongExtension) {
        return -1;
      }
      // A grid of 2 by 3 gives 8 + 16 * 6 = 104 bytes. As the area is at most 255 bytes, 15 cells
      // (248 bytes) can fit, while 16 (264 bytes) are rejected by the final comparison.
      length = kLongExtension + kTileCellLength * e[1] * e[2];
      break;
    case VsavExtensionLength::StatedPayload:
      if (room < kLongExtension) {
        return -1;
      }
      length = kLongExtension + ReadLe16(e + 4);
      break;
    case VsavExtensionLength::SelfSized:
      // With a single byte left there is no length byte to read; room + 1 is then 2, which the
      // next test rejects as shorter than 8. With 12 stated and e[7] = 5, the extension is
      // rejected too, since 8 + 5 is more than 12.
      length = room >= 2 ? e[1] : room + 1;
      if (length < kLongExtension || (room >= kLongExtension && kLongExtension + e[7] > length)) {
        return -1;
      }
      break;
  }
  // Common bound for all rules: an extension may end exactly at the end of the area but not beyond
  // it.
  return length > room ? -1 : length;
}

}  // namespace

// Sets only nType and nSubType, and sets both in every case, so nothing from an earlier use of the
// record remains in them. An unlisted frame type becomes FRAME_TYPE_NONE and is not an error here.
void VsavFrameKind(uint8_t frameType, uint8_t subType, ParsedFrameInfo& record) {
  switch (frameType) {
    case VSAV_FRAME_I: record.nType = FRAME_TYPE_VIDEO; record.nSubType = FRAME_SUBTYPE_I; break;
    case VSAV_FRAME_P: record.nType = FRAME_TYPE_VIDEO; record.nSubType = FRAME_SUBTYPE_P; break;
    case VSAV_FRAME_B: record.nType = FRAME_TYPE_VIDEO; record.nSubType = FRAME_SUBTYPE_B; break;
    case VSAV_FRAME_PICTURE: record.nType = FRAME_TYPE_VIDEO; record.nSubType = FRAME_SUBTYPE_PICTURE; break;
    case VSAV_FRAME_AUDIO: record.nType = FRAME_TYPE_AUDIO; record.nSubType = 0; break;
    case VSAV_FRAME_DATA:
      record.nType = FRAME_TYPE_DATA;
      record.nSubType = subType < kDataKindCount ? kDataKinds[subType] : 0;
      break;
    case VSAV_FRAME_DATA_RAW:
      record.nType = FRAME_TYPE_DATA;
      // A raw subtype of 0 is reported as 256, a value no header byte can hold, so it cannot
      // collide with the other raw subtypes.
      record.nSubType = subType == 0 ? 256 : subType;
      break;
    default: record.nType = FRAME_TYPE_NONE; record.nSubType = 0; break;
  }
}

// Computes the check value that the caller compares with the stored 32-bit one. An empty payload
// and an unknown kind both give 0, so such a frame passes only if 0 is stored.
uint32_t VsavPayloadCheck(uint8_t kind, const uint8_t* payload, int32_t length) {
  if (payload == nullptr || length <= 0) {
    return 0;
  }
  switch (kind) {
    case kVsavCheckWordSum: {
      // Adds little-endian 32-bit words, wrapping on overflow. One to three leftover bytes form a
      // last word padded with zeros: 01 00 00 00 02 01 gives 1 + 0x0102 = 0x0103.
      uint32_t sum = 0;
      int32_t i = 0;
      for (; i + 4 <= length; i += 4) {
        sum += ReadLe32(payload + i);
      }
      uint32_t last = 0;
      for (int32_t shift = 0; i < length; ++i, shift += 8) {
        last |= static_cast<uint32_t>(payload[i]) << shift;
      }
      return sum + last;
    }
    case kVsavCheckXor: {
      if (length < 2) {
        return 0;
      }
      uint8_t x = 0;
      for (int32_t i = 0; i < length; ++i) {
        x ^= payload[i];
      }
      return x;
    }
    case kVsavCheckCrc32:
      return kit::crypto::crc32({payload, static_cast<size_t>(length)});
    default:
      return 0;
  }
}

// ---- Hooks

bool CVSAVStream::IsFrameStart(uint32_t value) {
  if (value == kVsavMagic || value == kVsavTrailerMagic) {
    startValue_ = value;
    return true;
  }
  return false;
}

// The same test as IsFrameStart but without a side effect, so it can be asked about any position
// without disturbing startValue_.
bool CVSAVStream::IsStartCode(uint32_t value) {
  return value == kVsavMagic || value == kVsavTrailerMagic;
}

bool CVSAVStream::Resynchronise(CLogicData& window, int32_t position, ParsedFrameInfo& record) {
  // A damaged frame is skipped by the length its record states.
  return true;
}

void CVSAVStream::BeginParse(CLogicData& window, IFrameCallBack& callback) {
  // Records of the previous input are gone; so are the copies they pointed to.
  extensions_.copies.FreeAll();
}

// Returns false while the window holds too little to decide, and true once nFrameLength says how
// far the frame reaches, even if that frame is damaged. Results with length 4 cover just the magic
// and do not set pFrame.
bool CVSAVStream::ParseHeader(CLogicData& window, int32_t position, ParsedFrameInfo& record) {
  // A trailer magic met as a frame start belongs to no frame parsed here, so only its 4 bytes are
  // consumed.
  if (startValue_ == kVsavTrailerMagic) {
    record.nFrameLength = 4;
    record.nCheckResult = FRAME_CHECK_STRAY_TRAILER;
    return true;
  }
  const int32_t available = window.length() - position;
  if (available < kVsavHeaderLookahead) {
    return false;
  }
  const uint8_t* header = window.span(position, kVsavHeaderLength);
  // The conversion to signed turns stated lengths of 2^31 and more negative, so the test for <= 0
  // below rejects them along with zero.
  const int32_t frameLength = static_cast<int32_t>(ReadLe32(header + 12));
  const int32_t extLength = header[22];
  // A length that cannot hold header, extensions and trailer (or is past any
  // sane frame) means the header itself is unreadable: skip just the magic.
  if (frameLength <= 0 || frameLength > kVsavMaxFrameLength ||
      frameLength < kVsavHeaderLength + extLength + kVsavTrailerLength) {
    record.nFrameLength = 4;
    record.nCheckResult = FRAME_CHECK_DAMAGED;
    return true;
  }
  // The whole frame is needed because the record points into it and CheckFrame reads its trailer.
  // The maximum tested above limits how much data a corrupt length can make the parser wait for.
  if (available < frameLength) {
    return false;
  }
  const uint8_t* frame = window.span(position, frameLength);
  if (frame == nullptr) {
    record.nFrameLength = 4;
    record.nCheckResult = FRAME_CHECK_DAMAGED;
    return true;
  }
  VsavFrameKind(frame[4], frame[5], record);

  const bool extensionsFit = WalkExtensions(frame + kVsavHeaderLength, extLength, kVsavHeaderLength, record);

  record.nStreamType = extensions_.ext94 ? STREAM_TYPE_VSAV_EXT94 : STREAM_TYPE_VSAV;
  record.nFrameLength = frameLength;
  record.pFrame = frame;
  record.pBody = frame + kVsavHeaderLength + extLength;
  // Cannot be negative, thanks to the minimum length tested above; a frame with no body gives 0.
  record.nBodyLength = frameLength - kVsavTrailerLength - kVsavHeaderLength - extLength;
  record.nSequence = static_cast<int32_t>(ReadLe32(frame + 8));
  record.nTimeStamp = ReadLe16(frame + 20);
  UnpackDateTime(ReadLe32(frame + 16), record);

  if (!extensionsFit) {
    // An extension runs past the extension area: the layout cannot be trusted.
    record.nCheckResult = FRAME_CHECK_DAMAGED;
    return true;
  }
  if (record.nType == FRAME_TYPE_VIDEO) {
    if (record.nSubType == FRAME_SUBTYPE_I) {
      // Kept whole, but its frame and body pointers refer to this frame's data; only the format
      // fields are copied out below.
      lastIFrame_ = record;
    } else if (record.nSubType == FRAME_SUBTYPE_P || record.nSubType == FRAME_SUBTYPE_B) {
      record.nEncodeType = lastIFrame_.nEncodeType;
      record.nCodecCode = lastIFrame_.nCodecCode;
      record.pCodecName = lastIFrame_.pCodecName;
      record.nFrameRate = lastIFrame_.nFrameRate;
      record.nWidth = lastIFrame_.nWidth;
      record.nHeight = lastIFrame_.nHeight;
      record.nScanMode = lastIFrame_.nScanMode;
      record.nRateNumerator = lastIFrame_.nRateNumerator;
      record.nRateDenominator = lastIFrame_.nRateDenominator;
    }
  }
  // Done after the walk because the body length is known only now. It also replaces a length set
  // by DecodeEncryptedRange if a frame carries both extensions.
  if (extensions_.encrypted) {
    record.nEncryptLength = record.nBodyLength;
  }
  return true;
}

// Runs the checks in a fixed order and stops at the first failure, so nCheckResult names that one
// only. It needs a record whose pFrame and nFrameLength were set from a whole frame, and
// extensions_ still as that frame's walk left it.
void CVSAVStream::CheckFrame(CLogicData& window, int32_t position, ParsedFrameInfo& record) {
  // Comes before the checks, so a video frame that fails one of them still counts as received and
  // does not show up as a gap at the next frame.
  ReportLostFrames(record);

  const uint8_t* frame = record.pFrame;
  const int32_t frameLength = record.nFrameLength;
  const uint8_t* trailer = frame + frameLength - kVsavTrailerLength;
  if (!IsTrailerMagic(trailer)) {
    record.nCheckResult = FRAME_CHECK_DAMAGED;
    return;
  }
  uint32_t sum = 0;
  // Header byte 23 holds the low 8 bits of the sum of bytes 0 to 22: a sum of 0x1234 requires 0x34
  // there.
  for (int32_t i = 0; i < 23; ++i) {
    sum += frame[i];
  }
  if ((sum & 0xFF) != frame[23]) {
    record.nCheckResult = FRAME_CHECK_HEADER_SUM;
    return;
  }
  // The trailer repeats the frame length after its magic; a mismatch with the header means one of
  // the two is wrong.
  if (static_cast<int32_t>(ReadLe32(trailer + 4)) != frameLength) {
    record.nCheckResult = FRAME_CHECK_TRAILER_LENGTH;
    return;
  }
  // Skipped for encrypted frames, whose body is still in its encrypted form at this point.
  if (extensions_.payloadCheck && record.nEncryptType == 0) {
    const uint8_t* check = extensions_.checkBytes;
    if (VsavPayloadCheck(check[7], record.pBody, record.nBodyLength) != ReadLe32(check + 1)) {
      record.nCheckResult = FRAME_CHECK_DATA;
      return;
    }
  }
  // Has to come after the payload check, because CheckAttachment moves pBody past the attachment
  // head and shortens nBodyLength, while the payload check covers the whole body.
  if (frame[5] == kVsavAttachmentSubType) {
    CheckAttachment(record);
  }
}

// Sends one FRAME_CHECK_LOST record per gap, whatever its size: after 10, a frame numbered 15
// yields a single record with number 14. A jump backwards counts as a gap too.
void CVSAVStream::ReportLostFrames(const ParsedFrameInfo& record) {
  if (record.nType != FRAME_TYPE_VIDEO) {
    return;
  }
  const int32_t sequence = record.nSequence;
  // Compared as unsigned so that the step from 0x7FFFFFFF to the next number is well defined and
  // counts as consecutive.
  const uint32_t last = static_cast<uint32_t>(lastVideoSequence_);
  const uint32_t now = static_cast<uint32_t>(sequence);
  // The value -1 stands for "no video frame yet", so the first frame sets the starting point
  // without reporting a loss.
  if (lastVideoSequence_ == -1 || now == last + 1) {
    lastVideoSequence_ = sequence;
    return;
  }
  // A repeated number is neither progress nor a loss, so nothing is reported or changed.
  if (now == last) {
    return;
  }
  lastVideoSequence_ = sequence;
  ParsedFrameInfo lost{};
  lost.nType = FRAME_TYPE_VIDEO;
  lost.nSequence = static_cast<int32_t>(now - 1);
  lost.nCheckResult = FRAME_CHECK_LOST;
  if (frameCallback_ != nullptr) {
    frameCallback_->OnFrame(lost);
  }
}

// Splits an attachment body into its head (a 4-byte tag, the CRC and the data length) and the
// data, and leaves the record pointing at the data alone. An unrecognised tag keeps the subtype
// from the header and is not an error.
void CVSAVStream::CheckAttachment(ParsedFrameInfo& record) {
  const int32_t payloadLength = record.nBodyLength;
  if (payloadLength < kVsavAttachmentHeadLength) {
    record.nCheckResult = FRAME_CHECK_ATTACHMENT;
    return;
  }
  const uint8_t* head = record.pBody;
  if (std::memcmp(head, "BMP ", 4) == 0) {
    record.nSubType = FRAME_SUBTYPE_BMP;
  } else if (std::memcmp(head, "TEXT", 4) == 0) {
    record.nSubType = FRAME_SUBTYPE_TEXT;
  } else if (std::memcmp(head, "JPEG", 4) == 0) {
    record.nSubType = FRAME_SUBTYPE_JPEG;
  }
  const uint32_t storedCrc = ReadLe32(head + 4);
  const uint32_t dataLength = ReadLe32(head + 8);
  const int32_t room = payloadLength - kVsavAttachmentHeadLength;
  record.pBody = head + kVsavAttachmentHeadLength;
  // Compared as unsigned, so a length of 2^31 or more is caught here and the conversion to signed
  // further down cannot turn negative. With room for 84 bytes, a stated 90 hands on 84, while a
  // stated 80 hands on 80 and fails the exact-fit test below.
  if (dataLength > static_cast<uint32_t>(room)) {
    // The stated length runs past the payload: hand on only what is there.
    record.nBodyLength = room;
    record.nCheckResult = FRAME_CHECK_ATTACHMENT;
    return;
  }
  record.nBodyLength = static_cast<int32_t>(dataLength);
  // The data must fill the payload exactly, so the trailer follows it.
  const bool good = static_cast<int32_t>(dataLength) == room && IsTrailerMagic(record.pBody + dataLength) &&
                    VsavPayloadCheck(kVsavCheckCrc32, record.pBody, record.nBodyLength) == storedCrc;
  if (!good) {
    record.nCheckResult = FRAME_CHECK_ATTACHMENT;
  }
}

// ---- Extensions

bool CVSAVStream::WalkExtensions(const uint8_t* area, int32_t length, int32_t areaOffset, ParsedFrameInfo& record) {
  // These flags describe one frame only. Without the reset, a frame lacking the extension would
  // inherit the check, encryption or stream type of the one before.
  extensions_.payloadCheck = extensions_.encrypted = extensions_.ext94 = false;
  int32_t offset = 0;
  while (offset < length) {
    const uint8_t* e = area + offset;
    const VsavExtensionRow* row = FindExtension(e[0]);
    // An unlisted tag is taken to be 4 bytes long and skipped, so unknown extensions do not stop
    // the walk unless fewer than 4 bytes remain.
    const int32_t extLength = ExtensionLength(row ? row->length : VsavExtensionLength::Short, e, length - offset);
    if (extLength < 0) {
      return false;
    }
    if (row != nullptr && row->decode != nullptr) {
      row->decode(ExtensionView{e, extLength, areaOffset + offset}, record, extensions_);
    }
    offset += extLength;
  }
  // Placed after the loop so that it overrides the scan code of a size extension regardless of the
  // order in which size and codec extensions appear.
  if (record.nEncodeType == 1 || record.nEncodeType == 2) {
    record.nScanMode = 2;
  }
  return true;
}

// The caller supplies pFrame and nFrameLength; the result is 0 or kWindowBadArgument. No trailer
// or sum is checked and nothing is taken from lastIFrame_. The walk overwrites the flags in
// extensions_, so this must not be called between ParseHeader and CheckFrame of a streamed frame.
int32_t CVSAVStream::ParseOneFrame(ParsedFrameInfo& record) {
  const uint8_t* frame = record.pFrame;
  const int32_t frameLength = record.nFrameLength;
  if (frame == nullptr || frameLength < kVsavHeaderLength || std::memcmp(frame, "VSAV", 4) != 0) {
    return kWindowBadArgument;
  }
  const int32_t extLength = frame[22];
  if (kVsavHeaderLength + extLength > frameLength) {
    return kWindowBadArgument;
  }
  VsavFrameKind(frame[4], frame[5], record);
  if (!WalkExtensions(frame + kVsavHeaderLength, extLength, kVsavHeaderLength, record)) {
    return kWindowBadArgument;
  }
  const int32_t statedLength = static_cast<int32_t>(ReadLe32(frame + 12));
  // Computed in 64 bits because the stated length is unchecked here: subtracting from a very
  // negative value would overflow 32 bits.
  const int64_t statedBody = static_cast<int64_t>(statedLength) - kVsavTrailerLength - kVsavHeaderLength - extLength;
  int64_t body = statedBody;
  if (statedLength != frameLength) {
    // When the lengths differ, the smaller body wins, so it stays within both the bytes given and
    // the length stated. If the caller passed the frame without its trailer, both sides give the
    // same value. A negative result becomes 0 below.
    body = std::min<int64_t>(frameLength - kVsavHeaderLength - extLength, statedBody);
  }
  record.pBody = frame + kVsavHeaderLength + extLength;
  record.nBodyLength = static_cast<int32_t>(std::max<int64_t>(body, 0));
  return 0;
}

}  // namespace Daver::StreamParser
