#pragma once
// Owning handles for the FFmpeg objects the play library keeps: each is a
// std::unique_ptr whose deleter is the library's own free function, so a
// decoder's context, packet, frame and scaler are released exactly once, in
// member order reversed, whatever path leaves the owner. The handles hold the
// objects of one owner (a decoder adapter); they are used on its thread only.
#include <memory>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

namespace playsdk {

struct CodecContextFree {
  void operator()(AVCodecContext* ctx) const;
};
struct PacketFree {
  void operator()(AVPacket* packet) const;
};
struct FrameFree {
  void operator()(AVFrame* frame) const;
};
struct ScalerFree {
  void operator()(SwsContext* scaler) const;
};

using CodecContextHandle = std::unique_ptr<AVCodecContext, CodecContextFree>;
using PacketHandle = std::unique_ptr<AVPacket, PacketFree>;
using FrameHandle = std::unique_ptr<AVFrame, FrameFree>;
using ScalerHandle = std::unique_ptr<SwsContext, ScalerFree>;

// A new packet and frame (empty handles when out of memory).
PacketHandle NewPacket();
FrameHandle NewFrame();

}  // namespace playsdk
