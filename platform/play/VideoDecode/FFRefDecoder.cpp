#include "platform/play/VideoDecode/FFRefDecoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <atomic>
#include <cstring>

#include "platform/play/PlayMethod/RefFramePool.h"

namespace playsdk {
namespace {

// Plane starts and pitches are kept to 64 bytes, the widest alignment any of
// FFmpeg's SIMD paths asks for on this platform.
constexpr int kPlaneAlign = 64;
// Bytes FFmpeg may read past the end of a plane.
constexpr int kPlanePadding = 64;

uint8_t* AlignUp(uint8_t* p) {
  const auto v = reinterpret_cast<uintptr_t>(p);
  return reinterpret_cast<uint8_t*>((v + kPlaneAlign - 1) / kPlaneAlign * kPlaneAlign);
}

int Align(int v) { return (v + kPlaneAlign - 1) / kPlaneAlign * kPlaneAlign; }

void StoreState(RefFrame* ref, int32_t value) {
  if (ref && ref->pState) std::atomic_ref<int32_t>(*ref->pState).store(value, std::memory_order_release);
}

// The pictures a reference frame holds as they come: planar 4:2:0 with 8 bits
// per sample (full-range pictures have the same layout).
// Bicubic, as ffmpeg's own tools convert, so that a converted picture looks as
// it does there.
constexpr int kConvertFlags = SWS_BICUBIC;

bool IsPlanar420(int format) { return format == AV_PIX_FMT_YUV420P || format == AV_PIX_FMT_YUVJ420P; }

}  // namespace

FFRefDecoder::~FFRefDecoder() { Close(); }

const char* FFRefDecoder::Open(const Options& options) {
  const AVCodec* codec = avcodec_find_decoder(options.codec == Codec::H264 ? AV_CODEC_ID_H264 : AV_CODEC_ID_HEVC);
  if (!codec) return "Codec not found decoder\n";
  m_ctx.reset(avcodec_alloc_context3(codec));
  if (!m_ctx) return "Could not allocate video codec context\n";
  m_ctx->opaque = this;
  m_ctx->get_buffer2 = &FFRefDecoder::GetBuffer;
  // The reference frame for a picture is named with its packet, so pictures
  // must be started while that packet is being decoded: one decoding thread.
  m_ctx->thread_count = 1;
  m_ctx->thread_type = 0;
  // The stream's parameter sets state the picture size: a larger one is
  // refused before the decoder allocates its tables and pictures for it.
  m_ctx->max_pixels = kMaxPicturePixels;
  if (options.codec == Codec::H264) {
    m_ctx->err_recognition = AV_EF_EXPLODE;
  } else {
    m_ctx->pix_fmt = AV_PIX_FMT_YUV420P;
    m_ctx->err_recognition = 0;
    // The thread type the caller asks for matters only with more than one
    // decoding thread, which the reference frames rule out.
    (void)options.threadType;
    // Options other HEVC decoders take; FFmpeg's own has none of them.
    for (auto [name, value] : {std::pair<const char*, int64_t>{"decoder-id", 0},
                               {"temporal-layer-id", options.temporalLayerId + 1},
                               {"decode-checksum", options.decodeChecksum}}) {
      const int r = av_opt_set_int(m_ctx->priv_data, name, value, 0);
      if (r < 0 && r != AVERROR_OPTION_NOT_FOUND) {
        m_ctx.reset();
        return "Could not open codec\n";
      }
    }
  }
  if (avcodec_open2(m_ctx.get(), codec, nullptr) < 0) {
    m_ctx.reset();
    return "Could not open codec\n";
  }
  m_packet = NewPacket();
  m_frame = NewFrame();
  if (!m_packet || !m_frame) {
    Close();
    return "Could not allocate video frame\n";
  }
  return nullptr;
}

void FFRefDecoder::Close() {
  m_current = nullptr;
  m_converter.reset();
  m_frame.reset();
  m_packet.reset();
  m_ctx.reset();  // drops the decoder's last picture references
}

int FFRefDecoder::HeldCount() {
  std::lock_guard<std::mutex> lock(m_heldLock);
  return m_heldCount;
}

int FFRefDecoder::GetBuffer(AVCodecContext* ctx, AVFrame* frame, int flags) {
  auto* self = static_cast<FFRefDecoder*>(ctx->opaque);
  RefFrame* ref = self ? self->m_current : nullptr;
  // Pictures of other layouts (4:2:2, 4:4:4, more than 8 bits) are decoded into
  // the decoder's own memory and converted into the reference frame as they
  // come out (Receive).
  if (self && !IsPlanar420(frame->format)) return avcodec_default_get_buffer2(ctx, frame, flags);
  if (!ref || !ref->pY) {
    if (!ref) av_log(ctx, AV_LOG_ERROR, "h264_get_buffer fail\n");
    return AVERROR(EINVAL);
  }
  int w = frame->width;
  int h = frame->height;
  int align[AV_NUM_DATA_POINTERS] = {};
  avcodec_align_dimensions2(ctx, &w, &h, align);
  const int pitchY = Align(w);
  const int pitchC = Align((w + 1) / 2);
  const int rowsC = (h + 1) / 2;
  // The three regions of the reference frame's buffer (see CRefFramePool).
  uint8_t* const yEnd = ref->pU;
  uint8_t* const uEnd = ref->pV;
  const int64_t vSize = static_cast<int64_t>(ref->pV - ref->pU);  // U and V regions are equally large
  uint8_t* const vEnd = ref->pV + vSize;
  uint8_t* y = AlignUp(ref->pY);
  uint8_t* u = AlignUp(ref->pU);
  uint8_t* v = AlignUp(ref->pV);
  const bool fits = y + static_cast<int64_t>(pitchY) * h + kPlanePadding <= yEnd &&
                    u + static_cast<int64_t>(pitchC) * rowsC + kPlanePadding <= uEnd &&
                    v + static_cast<int64_t>(pitchC) * rowsC + kPlanePadding <= vEnd;
  if (!fits) return AVERROR(EINVAL);  // the stream's picture is larger than its frame header said

  {
    std::lock_guard<std::mutex> lock(self->m_heldLock);
    // A second picture started in the same call (a reference the decoder
    // makes up for one the stream lost) cannot share the call's frame: it goes
    // to the decoder's own memory. Such pictures are not shown.
    for (int i = 0; i < self->m_heldCount; ++i) {
      if (self->m_held[i] == ref) return avcodec_default_get_buffer2(ctx, frame, flags);
    }
    if (self->m_heldCount >= kMaxHeld) return AVERROR(ENOMEM);
    self->m_held[self->m_heldCount++] = ref;
  }
  // The buffer's data is the frame's luma buffer: the free callback finds the
  // frame by it in the held list, as the decoder is its opaque.
  AVBufferRef* buf = av_buffer_create(ref->pY, static_cast<size_t>(vEnd - ref->pY), &FFRefDecoder::FreeBuffer,
                                      self, 0);
  if (!buf) {
    self->Release(ref->pY);
    return AVERROR(ENOMEM);
  }
  std::memset(frame->data, 0, sizeof(frame->data));
  std::memset(frame->linesize, 0, sizeof(frame->linesize));
  frame->buf[0] = buf;
  frame->data[0] = y;
  frame->data[1] = u;
  frame->data[2] = v;
  frame->linesize[0] = pitchY;
  frame->linesize[1] = pitchC;
  frame->linesize[2] = pitchC;
  frame->extended_data = frame->data;
  StoreState(ref, kRefStateHeld);
  (void)flags;
  return 0;
}

void FFRefDecoder::FreeBuffer(void* opaque, uint8_t* data) {
  static_cast<FFRefDecoder*>(opaque)->Release(data);
}

// The decoder dropped its last reference to the buffer that starts at luma:
// the frame's state word becomes 0 and it leaves the held list (the last entry
// takes its place).
void FFRefDecoder::Release(const uint8_t* luma) {
  std::lock_guard<std::mutex> lock(m_heldLock);
  for (int i = 0; i < m_heldCount; ++i) {
    RefFrame* ref = m_held[i];
    if (ref->pY == luma && ref->pState) {
      StoreState(ref, kRefStateReleased);
      m_held[i] = m_held[--m_heldCount];
      m_held[m_heldCount] = nullptr;
      return;
    }
  }
}

int FFRefDecoder::Decode(RefFrame* ref, const uint8_t* data, int length, DecodeOutParam* out) {
  if (!m_ctx || !out) return -1;
  out->nIsUseful = 0;
  if (!data || !ref) {
    // Drain: hand out a picture the decoder still holds back.
    m_current = nullptr;
    if (!m_draining) {
      m_draining = true;
      avcodec_send_packet(m_ctx.get(), nullptr);
    }
    const int r = Receive(out);
    if (r == AVERROR_EOF) {
      avcodec_flush_buffers(m_ctx.get());
      m_draining = false;
    }
    return r == 0 ? 0 : r;
  }
  if (length <= 0) return 0;
  if (m_draining) {
    avcodec_flush_buffers(m_ctx.get());
    m_draining = false;
  }
  m_current = ref;
  m_packet->data = const_cast<uint8_t*>(data);
  m_packet->size = length;
  int r = avcodec_send_packet(m_ctx.get(), m_packet.get());
  if (r == AVERROR(EAGAIN)) {
    // A picture is still waiting to be taken: take it, then the packet fits.
    const int got = Receive(out);
    r = avcodec_send_packet(m_ctx.get(), m_packet.get());
    m_current = nullptr;
    m_packet->data = nullptr;
    m_packet->size = 0;
    if (r < 0) return r;
    if (got == 0) return length;
  } else {
    m_packet->data = nullptr;
    m_packet->size = 0;
    if (r < 0) {
      m_current = nullptr;
      return r;
    }
  }
  const int got = Receive(out);
  m_current = nullptr;
  if (got < 0 && got != AVERROR(EAGAIN)) return got;
  return length;
}

int FFRefDecoder::Receive(DecodeOutParam* out) {
  AVFrame* frame = m_frame.get();
  const int r = avcodec_receive_frame(m_ctx.get(), frame);
  if (r < 0) return r;
  if (!IsPlanar420(frame->format)) return ReceiveConverted(out);
  int index = -1;
  {
    std::lock_guard<std::mutex> lock(m_heldLock);
    for (int i = 0; i < m_heldCount; ++i) {
      RefFrame* ref = m_held[i];
      if (ref->pY && frame->data[0] >= ref->pY && frame->data[0] < ref->pU) {
        index = ref->index;
        break;
      }
    }
  }
  out->pY = frame->data[0];
  out->pU = frame->data[1];
  out->pV = frame->data[2];
  for (int i = 0; i < 3; ++i) out->nStride[i] = frame->linesize[i];
  FillSize(frame->width, frame->height, out);
  out->index = index;
  out->nIsUseful = 1;
  // The picture stays in the reference frame; the decoder's own references
  // decide its state word from here on.
  av_frame_unref(frame);
  return 0;
}

void FFRefDecoder::FillSize(int width, int height, DecodeOutParam* out) {
  out->nWidth[0] = width;
  out->nWidth[1] = out->nWidth[2] = width >> 1;
  out->nHeight[0] = height;
  out->nHeight[1] = out->nHeight[2] = height >> 1;
}

// A picture in the decoder's own memory: converted (libswscale, same size) into
// the reference frame named with the packet, which the decoder does not hold.
// A picture that comes out while draining has no frame to go to and is
// dropped; one that does not fit its frame fails the decode.
int FFRefDecoder::ReceiveConverted(DecodeOutParam* out) {
  AVFrame* frame = m_frame.get();
  RefFrame* ref = m_current;
  const int w = frame->width;
  const int h = frame->height;
  const bool fits = ref && ref->pY && w > 0 && h > 0 && w <= ref->stride[0] && h <= ref->rows[0] &&
                    (w + 1) / 2 <= ref->stride[1] && (h + 1) / 2 <= ref->rows[1];
  if (!fits) {
    av_frame_unref(frame);
    return ref ? AVERROR(EINVAL) : AVERROR(EAGAIN);
  }
  m_converter.reset(sws_getCachedContext(m_converter.release(), w, h, static_cast<AVPixelFormat>(frame->format), w,
                                         h, AV_PIX_FMT_YUV420P, kConvertFlags, nullptr, nullptr, nullptr));
  if (!m_converter) {
    av_frame_unref(frame);
    return AVERROR(EINVAL);
  }
  uint8_t* const planes[4] = {ref->pY, ref->pU, ref->pV, nullptr};
  const int pitches[4] = {ref->stride[0], ref->stride[1], ref->stride[2], 0};
  sws_scale(m_converter.get(), frame->data, frame->linesize, 0, h, planes, pitches);
  av_frame_unref(frame);
  StoreState(ref, kRefStateReleased);
  out->pY = ref->pY;
  out->pU = ref->pU;
  out->pV = ref->pV;
  for (int i = 0; i < 3; ++i) out->nStride[i] = ref->stride[i];
  FillSize(w, h, out);
  out->index = ref->index;
  out->nIsUseful = 1;
  return 0;
}

}  // namespace playsdk
