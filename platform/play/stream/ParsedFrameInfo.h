#pragma once
// ParsedFrameInfo: the frame record the stream parser library hands out, one per
// frame (or bookkeeping event) it cuts from a stream. Every format parser zeroes
// a record before filling it; fields a format does not carry stay 0. The record
// is copied whole between the library and its user.
//
// Lifetime of the pointers: `pFrame` and `pBody` point into the caller's input
// piece or into the analyzer's carried bytes; `pExt9CData` and `pExtB0Data` point
// to copies the parser holds. All of them stay valid until the next
// StreamParser_InputData, StreamParser_Reset or StreamParser_Destroy on the same
// handle.
//
// Field order note for readers of the play pipeline's own record: here the tile
// grid is `nTileColumns` then `nTileRows`; the play record stores rows first.
#include <cstdint>

namespace Daver::StreamParser {

// Stream type numbers (what detection answers and what `nStreamType` holds).
constexpr int32_t STREAM_TYPE_NONE = 0;
constexpr int32_t STREAM_TYPE_VSPT = 3;
constexpr int32_t STREAM_TYPE_NEW = 4;
constexpr int32_t STREAM_TYPE_HB = 5;
constexpr int32_t STREAM_TYPE_VSOLD = 6;
constexpr int32_t STREAM_TYPE_PS = 7;
constexpr int32_t STREAM_TYPE_VSAV = 8;
constexpr int32_t STREAM_TYPE_ASF = 9;
constexpr int32_t STREAM_TYPE_TS = 12;
constexpr int32_t STREAM_TYPE_VSAV_EXT94 = 13;  // a VSAV frame carrying extension 0x94
constexpr int32_t STREAM_TYPE_AVI = 14;
constexpr int32_t STREAM_TYPE_MP4 = 15;
constexpr int32_t STREAM_TYPE_WAVE = 17;
constexpr int32_t STREAM_TYPE_FLV = 18;
constexpr int32_t STREAM_TYPE_MKV = 19;
constexpr int32_t STREAM_TYPE_MPEG4_ES = 21;
constexpr int32_t STREAM_TYPE_H264_ES = 22;
constexpr int32_t STREAM_TYPE_H265_ES = 23;
constexpr int32_t STREAM_TYPE_MPEG2_ES = 25;
constexpr int32_t STREAM_TYPE_REALMEDIA = 30;

// `nType`.
constexpr int32_t FRAME_TYPE_NONE = 0;  // bookkeeping record (lost frames, stray trailer)
constexpr int32_t FRAME_TYPE_VIDEO = 1;
constexpr int32_t FRAME_TYPE_AUDIO = 2;
constexpr int32_t FRAME_TYPE_DATA = 3;

// `nSubType` of video frames and attachments.
constexpr int32_t FRAME_SUBTYPE_I = 0;
constexpr int32_t FRAME_SUBTYPE_P = 1;
constexpr int32_t FRAME_SUBTYPE_B = 2;
constexpr int32_t FRAME_SUBTYPE_TEXT = 4;
constexpr int32_t FRAME_SUBTYPE_JPEG = 5;
constexpr int32_t FRAME_SUBTYPE_BMP = 6;
constexpr int32_t FRAME_SUBTYPE_PICTURE = 8;

// `nScanMode` of video frames: 0 a picture of two fields one above the other
// (the play graph weaves them), 1 interlaced, 2 progressive.
constexpr int32_t SCAN_MODE_STACKED_FIELDS = 0;
constexpr int32_t SCAN_MODE_INTERLACED = 1;
constexpr int32_t SCAN_MODE_PROGRESSIVE = 2;

// `nCheckResult`. Every record is handed out whatever its check result.
constexpr int32_t FRAME_CHECK_OK = 0;
constexpr int32_t FRAME_CHECK_DAMAGED = 2;          // header unreadable, trailer missing
constexpr int32_t FRAME_CHECK_HEADER_SUM = 3;       // VSAV header checksum wrong
constexpr int32_t FRAME_CHECK_DATA = 4;             // VSAV payload check wrong
constexpr int32_t FRAME_CHECK_STRAY_TRAILER = 5;    // "vsav" where a header was expected
constexpr int32_t FRAME_CHECK_LOST = 7;             // frames lost before this point
constexpr int32_t FRAME_CHECK_ATTACHMENT = 8;       // attachment failed its check
constexpr int32_t FRAME_CHECK_TRAILER_LENGTH = 11;  // trailer length differs from header

struct ParsedFrameInfo {
  int32_t nType;
  int32_t nSubType;
  int32_t nEncodeType;
  int32_t nStreamType;
  const uint8_t* pBody;
  int32_t nBodyLength;
  const uint8_t* pFrame;
  int32_t nFrameLength;
  int32_t nYear;
  int32_t nMonth;
  int32_t nDay;
  int32_t nHour;
  int32_t nMinute;
  int32_t nSecond;
  int32_t nMillisecond;
  int32_t nTimeStamp;
  int32_t nSequence;
  int32_t nFrameRate;
  int32_t nWidth;
  int32_t nHeight;
  int32_t nScanMode;
  int32_t nCodecCode;
  int32_t nSampleRate;
  int32_t nBitsPerSample;
  int32_t nChannels;
  int32_t nCheckResult;
  int32_t nExt93Flag;
  int32_t nExt93Value[4];
  uint8_t byExt94[2];
  uint16_t nNestedFlag;
  uint16_t nNestedOffset;
  uint8_t byExt96[2];
  int32_t nEncryptType;
  int32_t nEncryptLength;
  uint8_t byExt85[3];
  uint16_t nRateNumerator;
  uint16_t nRateDenominator;
  uint16_t nTileColumns;
  uint16_t nTileRows;
  uint16_t nExt99Value1;
  uint16_t nExt99Value2;
  uint16_t nTileDataOffset;
  uint16_t nTileDataLength;
  uint8_t byExt91[3];
  uint8_t byExt9A;
  uint16_t nExt9AValue[3];
  uint8_t nEncryptOffset;
  int32_t nPictureStructure;
  uint8_t byExt9B[4];
  int32_t nExt9CValue;
  uint16_t nExt9CLength;
  uint8_t byExt9CFlag[2];
  const uint8_t* pExt9CData;
  uint8_t byExt8B;
  uint8_t nExtB0Length;
  uint16_t nExtB0Value;
  const uint8_t* pExtB0Data;
  // Filled only by container parsers this library does not carry; zero otherwise.
  int32_t nContainerValue;
  const uint32_t* pContainerIndirect;
  uint8_t nContainerFlag;
  // The codec's name, set for a picture or sound stream the decode stages
  // have no encode type for (`nEncodeType` 0): by the parsers over FFmpeg's
  // demuxers FFmpeg's name of the codec, or the container's tag when FFmpeg
  // cannot name it ("FourCC xxxx", "tag 12"); by the VSAV parser a video
  // codec byte it knows no codec of ("byte 99"). Null otherwise; valid for
  // the parser's life.
  const char* pCodecName;
};

// A parser's count of the records it numbers itself. It steps in 32 unsigned
// bits and wraps at 2^32 (a signed count is undefined past 2^31, which a long
// stream reaches); each record takes its number in `nSequence`, the same 32
// bits read as signed, as the play record reads them unsigned again.
class RecordCounter {
 public:
  constexpr explicit RecordCounter(uint32_t first) : next_(first) {}
  // The next record's number; the count moves on by one.
  int32_t Take() { return static_cast<int32_t>(next_++); }
  // The count moves on by one without a record (one the stream lost).
  void Skip() { ++next_; }
  // The count goes back to a number already given (its record is read again).
  void Restart(int32_t number) { next_ = static_cast<uint32_t>(number); }
  uint32_t Next() const { return next_; }

 private:
  uint32_t next_;
};

}  // namespace Daver::StreamParser
