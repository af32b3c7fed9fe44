#include "platform/play/stream/VSAVStream.h"

#include <algorithm>
#include <cstring>

#include "kit/crypto/Crypto.h"

namespace Daver::StreamParser {

namespace {

// Data-kind table of frame type 0xF1, indexed by header byte 5.
constexpr int32_t kDataKinds[] = {15, 0, 0, 0, 0, 7, 0, 0, 13, 12, 10, 9, 12, 14};
constexpr int32_t kDataKindCount = sizeof(kDataKinds) / sizeof(kDataKinds[0]);

// Audio codec number 10 is reported as 22.
constexpr int32_t kAudioCodecRenamedFrom = 10;
constexpr int32_t kAudioCodecRenamedTo = 22;

// Default extension length, and the fixed length of the 8-byte extensions.
constexpr int32_t kShortExtension = 4;
constexpr int32_t kLongExtension = 8;
constexpr int32_t kTileCellLength = 16;

int32_t ScanModeFromCode(uint8_t code) {
  if (code == 2) {
    return 0;
  }
  return code == 1 ? 1 : 2;
}

int32_t EncryptTypeFromKind(uint8_t kind) {
  return kind <= 2 ? kind + 1 : 0;
}

void ApplyVideoCodec(uint8_t codec, ParsedFrameInfo& record) {
  switch (codec) {
    case 1: record.nEncodeType = 1; record.nCodecCode = 0; break;
    case 2: record.nEncodeType = 2; record.nCodecCode = 2; break;
    case 5: record.nEncodeType = 3; record.nCodecCode = 5; break;
    case 8: record.nEncodeType = 4; record.nCodecCode = 1; break;
    case 11: record.nEncodeType = 11; break;
    case 12: record.nEncodeType = 12; break;
    default: record.nEncodeType = 0; record.nCodecCode = 15; break;
  }
}

bool IsTrailerMagic(const uint8_t* p) {
  return std::memcmp(p, "vsav", 4) == 0;
}

}  // namespace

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
      record.nSubType = subType == 0 ? 256 : subType;
      break;
    default: record.nType = FRAME_TYPE_NONE; record.nSubType = 0; break;
  }
}

uint32_t VsavPayloadCheck(uint8_t kind, const uint8_t* payload, int32_t length) {
  if (payload == nullptr || length <= 0) {
    return 0;
  }
  switch (kind) {
    case kVsavCheckWordSum: {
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

bool CVSAVStream::IsStartCode(uint32_t value) {
  return value == kVsavMagic || value == kVsavTrailerMagic;
}

bool CVSAVStream::Resynchronise(CLogicData& window, int32_t position, ParsedFrameInfo& record) {
  // A damaged frame is skipped by the length its record states.
  return true;
}

void CVSAVStream::BeginParse(CLogicData& window, IFrameCallBack& callback) {
  // Records of the previous input are gone; so are the copies they pointed to.
  copies_.FreeAll();
}

bool CVSAVStream::ParseHeader(CLogicData& window, int32_t position, ParsedFrameInfo& record) {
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

  record.nStreamType = marks_.ext94 ? STREAM_TYPE_VSAV_EXT94 : STREAM_TYPE_VSAV;
  record.nFrameLength = frameLength;
  record.pFrame = frame;
  record.pBody = frame + kVsavHeaderLength + extLength;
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
      lastIFrame_ = record;
    } else if (record.nSubType == FRAME_SUBTYPE_P || record.nSubType == FRAME_SUBTYPE_B) {
      record.nEncodeType = lastIFrame_.nEncodeType;
      record.nCodecCode = lastIFrame_.nCodecCode;
      record.nFrameRate = lastIFrame_.nFrameRate;
      record.nWidth = lastIFrame_.nWidth;
      record.nHeight = lastIFrame_.nHeight;
      record.nScanMode = lastIFrame_.nScanMode;
      record.nRateNumerator = lastIFrame_.nRateNumerator;
      record.nRateDenominator = lastIFrame_.nRateDenominator;
    }
  }
  if (marks_.ext89) {
    record.nEncryptLength = record.nBodyLength;
  }
  return true;
}

void CVSAVStream::CheckFrame(CLogicData& window, int32_t position, ParsedFrameInfo& record) {
  ReportLostFrames(record);

  const uint8_t* frame = record.pFrame;
  const int32_t frameLength = record.nFrameLength;
  const uint8_t* trailer = frame + frameLength - kVsavTrailerLength;
  if (!IsTrailerMagic(trailer)) {
    record.nCheckResult = FRAME_CHECK_DAMAGED;
    return;
  }
  uint32_t sum = 0;
  for (int32_t i = 0; i < 23; ++i) {
    sum += frame[i];
  }
  if ((sum & 0xFF) != frame[23]) {
    record.nCheckResult = FRAME_CHECK_HEADER_SUM;
    return;
  }
  if (static_cast<int32_t>(ReadLe32(trailer + 4)) != frameLength) {
    record.nCheckResult = FRAME_CHECK_TRAILER_LENGTH;
    return;
  }
  if (marks_.ext88 && record.nEncryptType == 0) {
    const uint32_t stated = ReadLe32(ext88_ + 1);
    if (VsavPayloadCheck(ext88_[7], record.pBody, record.nBodyLength) != stated) {
      record.nCheckResult = FRAME_CHECK_DATA;
      return;
    }
  }
  if (frame[5] == kVsavAttachmentSubType) {
    CheckAttachment(record);
  }
}

void CVSAVStream::ReportLostFrames(const ParsedFrameInfo& record) {
  if (record.nType != FRAME_TYPE_VIDEO) {
    return;
  }
  const int32_t sequence = record.nSequence;
  const uint32_t last = static_cast<uint32_t>(lastVideoSequence_);
  const uint32_t now = static_cast<uint32_t>(sequence);
  if (lastVideoSequence_ == -1 || now == last + 1) {
    lastVideoSequence_ = sequence;
    return;
  }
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
  marks_ = ExtensionMarks{};
  int32_t offset = 0;
  bool fits = true;
  while (offset < length) {
    const uint8_t* e = area + offset;
    const int32_t room = length - offset;
    const uint8_t tag = e[0];
    int32_t extLength = kShortExtension;
    switch (tag) {
      case 0x82: case 0x88: case 0x8A: case 0x91: case 0x92: case 0x93: case 0x95: case 0x9A: case 0x9B:
        extLength = kLongExtension;
        break;
      case 0x99: {
        if (room < kLongExtension) {
          fits = false;
          break;
        }
        extLength = kLongExtension + kTileCellLength * e[1] * e[2];
        break;
      }
      case 0x9C: {
        if (room < kLongExtension) {
          fits = false;
          break;
        }
        extLength = kLongExtension + ReadLe16(e + 4);
        break;
      }
      case 0xB0: {
        extLength = room >= 2 ? e[1] : room + 1;
        // Its fixed fields need 8 bytes, and the walk must advance.
        if (extLength < kLongExtension || (room >= kLongExtension && kLongExtension + e[7] > extLength)) {
          fits = false;
        }
        break;
      }
      default:
        break;
    }
    if (!fits || extLength > room) {
      return false;
    }
    switch (tag) {
      case 0x80:
        record.nScanMode = ScanModeFromCode(e[1]);
        record.nWidth = e[2] * 8;
        record.nHeight = e[3] * 8;
        break;
      case 0x81:
        ApplyVideoCodec(e[2], record);
        record.nFrameRate = e[3];
        break;
      case 0x82:
        record.nScanMode = ScanModeFromCode(e[1]);
        record.nWidth = ReadLe16(e + 4);
        record.nHeight = ReadLe16(e + 6);
        break;
      case 0x83: {
        const int32_t codec = e[2];
        record.nChannels = e[1];
        record.nEncodeType = codec == kAudioCodecRenamedFrom ? kAudioCodecRenamedTo : codec;
        record.nBitsPerSample = AudioBitsPerSample(codec);
        record.nSampleRate = AudioSampleRate(e[3]);
        break;
      }
      case 0x85:
        std::memcpy(record.byExt85, e + 1, 3);
        break;
      case 0x88:
        marks_.ext88 = true;
        std::memcpy(ext88_, e, sizeof(ext88_));
        break;
      case 0x89:
        marks_.ext89 = true;
        record.nEncryptType = EncryptTypeFromKind(e[1]);
        break;
      case 0x8A:
        ApplyVideoCodec(e[2], record);
        record.nRateNumerator = ReadLe16(e + 4);
        record.nRateDenominator = ReadLe16(e + 6);
        break;
      case 0x8B:
        record.byExt8B = e[1];
        break;
      case 0x91:
        std::memcpy(record.byExt91, e + 1, 3);
        break;
      case 0x92:
        record.nNestedFlag = ReadLe16(e + 2);
        record.nNestedOffset = ReadLe16(e + 4);
        break;
      case 0x93:
        record.nExt93Flag = 1;
        for (int32_t i = 0; i < 4; ++i) {
          record.nExt93Value[i] = e[1 + i];
        }
        break;
      case 0x94:
        marks_.ext94 = true;
        std::memcpy(record.byExt94, e + 1, 2);
        break;
      case 0x95:
        record.nEncryptType = EncryptTypeFromKind(e[1]);
        record.nEncryptOffset = e[2];
        record.nEncryptLength = static_cast<int32_t>(ReadLe32(e + 4));
        break;
      case 0x96:
        std::memcpy(record.byExt96, e + 1, 2);
        break;
      case 0x99:
        record.nTileColumns = e[1];
        record.nTileRows = e[2];
        record.nExt99Value1 = ReadLe16(e + 3);
        record.nExt99Value2 = ReadLe16(e + 5);
        record.nTileDataOffset = static_cast<uint16_t>(areaOffset + offset + kLongExtension);
        record.nTileDataLength = static_cast<uint16_t>(extLength - kLongExtension);
        break;
      case 0x9A:
        record.byExt9A = e[1];
        for (int32_t i = 0; i < 3; ++i) {
          record.nExt9AValue[i] = ReadLe16(e + 2 + 2 * i);
        }
        break;
      case 0x9B:
        std::memcpy(record.byExt9B, e + 1, 4);
        break;
      case 0x9C: {
        record.nExt9CValue |= static_cast<int32_t>(e[1] | (e[2] << 8) | (e[3] << 16));
        record.nExt9CLength = ReadLe16(e + 4);
        if (e[6] == 0) {
          record.byExt9CFlag[0] = 1;
        }
        if (e[7] == 0) {
          record.byExt9CFlag[1] = 1;
        }
        record.pExt9CData = copies_.Add(e + kLongExtension, record.nExt9CLength);
        break;
      }
      case 0xB0:
        record.nExtB0Length = e[7];
        record.nExtB0Value = ReadLe16(e + 2);
        record.pExtB0Data = copies_.Add(e + kLongExtension, record.nExtB0Length);
        break;
      default:
        break;
    }
    offset += extLength;
  }
  if (record.nEncodeType == 1 || record.nEncodeType == 2) {
    record.nScanMode = 2;
  }
  return true;
}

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
  const int64_t statedBody = static_cast<int64_t>(statedLength) - kVsavTrailerLength - kVsavHeaderLength - extLength;
  int64_t body = statedBody;
  if (statedLength != frameLength) {
    body = std::min<int64_t>(frameLength - kVsavHeaderLength - extLength, statedBody);
  }
  record.pBody = frame + kVsavHeaderLength + extLength;
  record.nBodyLength = static_cast<int32_t>(std::max<int64_t>(body, 0));
  return 0;
}

}  // namespace Daver::StreamParser
