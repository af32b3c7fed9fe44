#pragma once
// Hevc_api: the H.265 decoder wrapper behind H265VideoDecoder; the same rules
// as h264api (pictures decoded into the reference frame given with the packet,
// state words mirrored, index named), without a process-wide lock.
#include "platform/play/DecodeParams.h"

namespace playsdk {

struct HevcApiContext;

struct HevcOpenParam {
  int32_t nThreads;
  int32_t nThreadType;  // 1 frame, 2 slice, other both
  int32_t nDecodeChecksum;
  int32_t nTemporalLayerId;
};

struct HevcInParam {
  RefFrame* pRef;
  const uint8_t* pData;
  int32_t nDataLen;
};

constexpr int kHevcNoPicture = -5;

HevcApiContext* Hevc_Create(const HevcOpenParam* param);
int Hevc_Decode(HevcApiContext* ctx, const HevcInParam* in, DecodeOutParam* out);
void Hevc_Close(HevcApiContext* ctx);

}  // namespace playsdk
