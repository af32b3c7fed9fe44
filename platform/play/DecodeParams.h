#pragma once
// Records that carry compressed pictures into the video decoders and decoded
// pictures and sound out of them. Plain data: the caller owns every record and
// the reference frames; decoders only write into them during a call.
#include <cstdint>

namespace playsdk {

// One picture buffer of a reference-frame pool (planar YUV 4:2:0).
struct RefFrame {
  uint8_t* pY;
  uint8_t* pU;
  uint8_t* pV;
  int32_t stride[3];
  int32_t rows[3];
  int32_t* pState;  // 2 free, 1 held by the decoder, 0 released by the decoder
  int32_t index;
};

// The most pixels of a picture the decoders take: 8192 x 8192, past every
// picture a camera of the platform sends. Sizes come from the stream's own
// headers, and FFmpeg alone would allocate and clear up to 400 MB for one
// picture a few bytes claim.
constexpr int64_t kMaxPicturePixels = int64_t{8192} * 8192;

constexpr int32_t kRefStateReleased = 0;
constexpr int32_t kRefStateHeld = 1;
constexpr int32_t kRefStateFree = 2;

struct DecodeOpenParam {
  int32_t nWidth;
  int32_t nHeight;
  int32_t nEncodeType;
};

struct DecodeInParam {
  RefFrame* pRef;
  const uint8_t* pData;
  int32_t nDataLen;
  int32_t nOption;
  int32_t nOutputType;
  uint32_t nSpeedFlags;
  int32_t nFrameSubType;
};

constexpr uint32_t kDecodeSpeedNormal = 0x80000000u;

struct DecodeOutParam {
  uint8_t* pY;
  uint8_t* pU;
  uint8_t* pV;
  int32_t nStride[3];
  int32_t nWidth[3];
  int32_t nHeight[3];
  int32_t nIsUseful;
  int32_t index;
};

constexpr int kDecodeExtraInfoSize = 20480;

struct DecodeExtraInfo {
  int32_t nHasInfo;
  int32_t nEncodeType;
  int32_t nInfoLen;
  uint8_t info[kDecodeExtraInfoSize];
  int32_t nFrameValueA;
  int32_t nFrameValueB;
};

// One decoded block of PCM.
struct AudioOutParam {
  uint8_t* pBuffer;
  uint32_t nBufferSize;
  uint32_t nDataLen;
  int32_t nSampleRate;
  int32_t nBitsPerSample;
  int32_t nChannels;
  uint16_t nRenderIndex;
  uint16_t nTrackCount;
};

}  // namespace playsdk
