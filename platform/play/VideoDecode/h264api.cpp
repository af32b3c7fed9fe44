/*
 * Wraps FFRefDecoder in a create, decode, close interface around an opaque context. One
 * process-wide lock covers opening and closing; decode calls go straight to the context's own
 * decoder.
 */
#include "platform/play/VideoDecode/h264api.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <new>

#include "platform/play/VideoDecode/FFRefDecoder.h"

namespace playsdk {

struct H264ApiContext {
  FFRefDecoder decoder;
  int threads = 1;
};

namespace {

std::mutex& CreateLock() {
  // Built on first use, so creating a context also works without h264api_init.
  static std::mutex lock;
  return lock;
}

}  // namespace

void h264api_init() { (void)CreateLock(); }

H264ApiContext* h264api_create(const int* threads) {
  if (!threads) return nullptr;
  auto* ctx = new (std::nothrow) H264ApiContext;
  if (!ctx) {
    std::printf("%s:%d: malloc fail(%d)\n", __FILE__, __LINE__, static_cast<int>(sizeof(H264ApiContext)));
    return nullptr;
  }
  ctx->threads = std::clamp(*threads, 1, kH264MaxThreads);
  std::lock_guard<std::mutex> lock(CreateLock());
  FFRefDecoder::Options options;
  options.codec = FFRefDecoder::Codec::H264;
  options.threads = ctx->threads;
  // Open returns an error text, or null on success; a context that failed to open is freed here
  // and never reaches the caller.
  if (const char* error = ctx->decoder.Open(options)) {
    std::fputs(error, stderr);
    delete ctx;
    return nullptr;
  }
  return ctx;
}

int h264api_decode(H264ApiContext* ctx, DecodeInParam* in, DecodeOutParam* out) {
  if (!ctx || !out) return -1;
  if (in && in->pRef && in->pData) return ctx->decoder.Decode(in->pRef, in->pData, in->nDataLen, out);
  // A missing block, frame or data pointer becomes the same empty call, so a half-filled block is
  // never passed on.
  return ctx->decoder.Decode(nullptr, nullptr, 0, out);
}

void h264api_close(H264ApiContext* ctx) {
  if (!ctx) return;
  std::lock_guard<std::mutex> lock(CreateLock());
  ctx->decoder.Close();
  delete ctx;
}

int h264api_thread_count(const H264ApiContext* ctx) { return ctx ? ctx->threads : 0; }

int h264api_held_count(H264ApiContext* ctx) { return ctx ? ctx->decoder.HeldCount() : 0; }

}  // namespace playsdk
