#include "platform/play/VideoDecode/Hevc_api.h"

#include <cstdio>
#include <new>

#include "platform/play/VideoDecode/FFRefDecoder.h"

namespace playsdk {

struct HevcApiContext {
  FFRefDecoder decoder;
};

HevcApiContext* Hevc_Create(const HevcOpenParam* param) {
  if (!param) return nullptr;
  auto* ctx = new (std::nothrow) HevcApiContext;
  if (!ctx) {
    std::printf("%s:%d: malloc fail(%d)\n", __FILE__, __LINE__, static_cast<int>(sizeof(HevcApiContext)));
    return nullptr;
  }
  FFRefDecoder::Options options;
  options.codec = FFRefDecoder::Codec::Hevc;
  options.threads = param->nThreads;
  options.threadType = param->nThreadType;
  options.decodeChecksum = param->nDecodeChecksum;
  options.temporalLayerId = param->nTemporalLayerId;
  if (const char* error = ctx->decoder.Open(options)) {
    std::fputs(error, stderr);
    delete ctx;
    return nullptr;
  }
  return ctx;
}

int Hevc_Decode(HevcApiContext* ctx, const HevcInParam* in, DecodeOutParam* out) {
  if (!ctx || !in || !out) return -1;
  const bool empty = !in->pData || in->nDataLen <= 0;
  // The frame's state word becomes 1 when the decoder starts a picture in it
  // (its buffer hook), not before: a packet of parameter sets only would keep
  // a frame marked held that no picture ever used.
  const int r = empty ? ctx->decoder.Decode(nullptr, nullptr, 0, out)
                      : ctx->decoder.Decode(in->pRef, in->pData, in->nDataLen, out);
  if (empty && !out->nIsUseful) return kHevcNoPicture;
  return r;
}

void Hevc_Close(HevcApiContext* ctx) {
  if (!ctx) return;
  ctx->decoder.Close();
  delete ctx;
}

}  // namespace playsdk
