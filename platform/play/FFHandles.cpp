/*
 * Ties the owning handles to FFmpeg's allocation and free functions, so the FFmpeg headers are
 * included here and not by the handles' header.
 */
#include "platform/play/FFHandles.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libswscale/swscale.h>
}

namespace playsdk {

// avcodec_free_context also nulls the pointer it is given, here just the local parameter.
void CodecContextFree::operator()(AVCodecContext* ctx) const { avcodec_free_context(&ctx); }
void PacketFree::operator()(AVPacket* packet) const { av_packet_free(&packet); }
void FrameFree::operator()(AVFrame* frame) const { av_frame_free(&frame); }
void ScalerFree::operator()(SwsContext* scaler) const { sws_freeContext(scaler); }

PacketHandle NewPacket() { return PacketHandle(av_packet_alloc()); }
FrameHandle NewFrame() { return FrameHandle(av_frame_alloc()); }

}  // namespace playsdk
