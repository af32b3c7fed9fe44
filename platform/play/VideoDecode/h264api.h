#pragma once
// h264api: the H.264 decoder wrapper behind H264VideoDecoder.
//
// Pictures are decoded straight into the reference frame given with each packet
// (DecodeInParam::pRef); the frame's state word mirrors the decoder's hold on
// it and DecodeOutParam::index names the frame the output picture lies in.
// Creating and closing contexts is serialised across the process (the lock
// h264api_init sets up); decoding is not. A context is used by one thread at a
// time.
#include "platform/play/DecodeParams.h"

namespace playsdk {

struct H264ApiContext;

constexpr int kH264MaxThreads = 8;

void h264api_init();
// Null for a null argument or when the decoder cannot be opened. The thread
// count is clamped to 1..8 and recorded; decoding itself runs on one thread.
H264ApiContext* h264api_create(const int* threads);
int h264api_decode(H264ApiContext* ctx, DecodeInParam* in, DecodeOutParam* out);
void h264api_close(H264ApiContext* ctx);
// The clamped thread count the context was created with; held pictures.
int h264api_thread_count(const H264ApiContext* ctx);
int h264api_held_count(H264ApiContext* ctx);

}  // namespace playsdk
