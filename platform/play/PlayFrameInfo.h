#pragma once
// The play pipeline's frame record and the graph's frame node.
//
// PlayFrameInfo is what travels from the stream parser adapter through the
// stream source, the play graph, the play method and the decode stages: a
// packed record of 423 bytes (the size it states in nSize) whose pointers refer
// to the frame's bytes, valid as long as the stage that hands the record on
// says. FrameNode is the play graph's wrapper of one frame for the play method.
// Packed fields must be read by value (never bound to references).
#include <cstdint>

namespace playsdk {

#pragma pack(push, 1)
struct PlayFrameInfo {
  uint32_t nSize;
  uint8_t nType;  // 1 video, 2 audio, 3 data
  uint8_t nSubType;
  uint8_t nEncodeType;
  uint8_t nStreamType;
  const uint8_t* pFrame;
  uint32_t nFrameLength;
  const uint8_t* pBody;
  uint32_t nBodyLength;
  uint32_t nSequence;
  uint8_t nScanMode;
  uint8_t nFrameRate;
  uint16_t nWidth;
  uint16_t nHeight;
  uint32_t nSampleRate;
  uint8_t nBitsPerSample;
  uint8_t nChannels;
  uint16_t nYear;
  uint8_t nMonth;
  uint8_t nDay;
  uint8_t nHour;
  uint8_t nMinute;
  uint8_t nSecond;
  uint16_t nMillisecond;
  uint32_t nTimeStamp;
  uint8_t nExt93Flag;
  uint8_t nExt93Value[4];
  uint32_t nCheckResult;
  uint8_t byExt94[2];
  uint8_t reserved1;
  uint8_t byExt96[2];
  uint8_t nEncryptType;
  uint32_t nEncryptLength;
  uint8_t byExt85[3];
  uint8_t reserved2;
  float fFrameRate;
  uint16_t nTileRows;
  uint16_t nTileColumns;
  uint16_t nTileDataOffset;
  uint16_t nTileDataLength;
  uint8_t byExt91[3];
  uint8_t byExt9A;
  uint16_t nExt9AValue[3];
  uint32_t nExt9B[2];
  uint8_t ext9CData[256];
  uint32_t nExt9CLength;
  uint32_t nExt9CValue;
  uint8_t byExt8B;
  uint8_t nExtB0Length;
  uint16_t nExtB0Value;
  uint8_t extB0Data[32];
  uint32_t nContainerValue;
  uint32_t nContainerIndirect;
  uint8_t nContainerFlag;
};

struct FrameNode {
  uint8_t reserved[12];
  int32_t nTime;  // local time of the frame, seconds since the epoch
  int32_t nValueA;
  int32_t nValueB;
  PlayFrameInfo frame;
};
#pragma pack(pop)

static_assert(sizeof(PlayFrameInfo) == 423, "PlayFrameInfo is a 423-byte record");

constexpr uint32_t kPlayFrameInfoSize = 423;

constexpr uint8_t kFrameTypeVideo = 1;
constexpr uint8_t kFrameTypeAudio = 2;
constexpr uint8_t kFrameTypeData = 3;
// A record's check result saying that frames were lost before it (a gap the
// parser found in the stream's numbering or bytes it could not read).
constexpr uint32_t kFrameCheckLost = 7;

// A picture frame made of up to eight side-by-side tiles.
inline bool IsTiledFrame(const PlayFrameInfo& frame) {
  const unsigned rows = frame.nTileRows;
  const unsigned cols = frame.nTileColumns;
  return rows <= 1 && cols <= 8 && rows * cols != 0;
}

// I frame (0) or picture frame (8).
inline bool IsKeySubType(uint8_t subType) { return subType == 0 || subType == 8; }

}  // namespace playsdk
