#include "platform/play/VideoDecode/VideoDecoders.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}
#include <xvid.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>

#include "platform/play/FFHandles.h"
#include "platform/play/PlayLog.h"
#include "platform/play/VideoDecode/Hevc_api.h"
#include "platform/play/VideoDecode/h264api.h"

namespace playsdk {
namespace {

constexpr int kMaxThreadNum = 8;
// Open sizes the adapters give their libraries; the stream's headers decide.
constexpr int kMpeg4OpenWidth = 200;
constexpr int kMpeg4OpenHeight = 100;

void LoadH264Library() {
  static std::once_flag once;
  std::call_once(once, [] { h264api_init(); });
}

void LoadMpeg4Library() {
  static std::once_flag once;
  std::call_once(once, [] {
    xvid_gbl_init_t init{};
    init.version = XVID_VERSION;
    xvid_global(nullptr, XVID_GBL_INIT, &init, nullptr);
  });
}

void StoreRefState(RefFrame* ref, int32_t value) {
  if (ref && ref->pState) std::atomic_ref<int32_t>(*ref->pState).store(value, std::memory_order_release);
}

// Whether a picture of w x h fits the reference frame's planes.
bool FitsRef(const RefFrame* ref, int w, int h) {
  return ref && ref->pY && w > 0 && h > 0 && w <= ref->stride[0] && h <= ref->rows[0] &&
         (w + 1) / 2 <= ref->stride[1] && (h + 1) / 2 <= ref->rows[1];
}

void FillOutFromRef(RefFrame* ref, int w, int h, DecodeOutParam* out) {
  out->pY = ref->pY;
  out->pU = ref->pU;
  out->pV = ref->pV;
  for (int i = 0; i < 3; ++i) out->nStride[i] = ref->stride[i];
  out->nWidth[0] = w;
  out->nWidth[1] = out->nWidth[2] = w / 2;
  out->nHeight[0] = h;
  out->nHeight[1] = out->nHeight[2] = h / 2;
  out->index = ref->index;
}

}  // namespace

// ---------------------------------------------------------------- H.264

int H264VideoDecoder::Open(DecodeOpenParam* param) {
  LoadH264Library();
  PLAY_LOG(kPlayLogInfo, "h264 open thread num:%d", m_threadNum);
  try {
    m_handle = h264api_create(&m_threadNum);
  } catch (...) {
    PLAY_LOG(kPlayLogError, "h264 create handle exception.");
    m_handle = nullptr;
    return -1;
  }
  return m_handle ? 1 : -1;
}

int H264VideoDecoder::Decode(DecodeInParam* in, DecodeOutParam* out) {
  if (!m_handle || !in || !out) return -1;
  try {
    int r = h264api_decode(m_handle, in, out);
    if (r > 0 && r < in->nDataLen && out->nIsUseful == 0) {
      in->pData += r;
      in->nDataLen -= r;
      r = h264api_decode(m_handle, in, out);
    }
    return r;
  } catch (...) {
    PLAY_LOG(kPlayLogError, "h264 decoding exception.");
    return -1;
  }
}

int H264VideoDecoder::Close() {
  if (!m_handle) return -1;
  try {
    h264api_close(m_handle);
  } catch (...) {
    PLAY_LOG(kPlayLogError, "h264 decode close handle exception.");
  }
  m_handle = nullptr;
  return 1;
}

int H264VideoDecoder::GetDelayedPicture(DecodeOutParam* out, int unused) {
  if (!m_handle || !out) return -1;
  try {
    DecodeInParam drain{};
    const int r = h264api_decode(m_handle, &drain, out);
    return out->nIsUseful ? r : -1;
  } catch (...) {
    PLAY_LOG(kPlayLogError, "h264 decoding exception.");
    return -1;
  }
}

int H264VideoDecoder::SetThreadNum(int threads) {
  if (m_handle || threads <= 0) return -1;
  m_threadNum = std::min(threads, kMaxThreadNum);
  return 1;
}

// ---------------------------------------------------------------- H.265

int H265VideoDecoder::Open(DecodeOpenParam* param) {
  const HevcOpenParam open{m_threadNum, 1, 0, 7};
  try {
    m_handle = Hevc_Create(&open);
  } catch (...) {
    PLAY_LOG(kPlayLogError, "h265 create handle exception.");
    m_handle = nullptr;
    return -1;
  }
  return m_handle ? 1 : -1;
}

int H265VideoDecoder::Decode(DecodeInParam* in, DecodeOutParam* out) {
  if (!m_handle || !in || !out) return -1;
  try {
    const HevcInParam hin{in->pRef, in->pData, in->nDataLen};
    return Hevc_Decode(m_handle, &hin, out);
  } catch (...) {
    PLAY_LOG(kPlayLogError, "h265 decoding exception.");
    return -1;
  }
}

int H265VideoDecoder::Close() {
  if (!m_handle) return -1;
  try {
    Hevc_Close(m_handle);
  } catch (...) {
    PLAY_LOG(kPlayLogError, "h265 decode close handle exception.");
  }
  m_handle = nullptr;
  return 1;
}

int H265VideoDecoder::GetDelayedPicture(DecodeOutParam* out, int unused) {
  if (!m_handle || !out) return -1;
  const HevcInParam empty{};
  return Hevc_Decode(m_handle, &empty, out) >= 0 ? 0 : -1;
}

int H265VideoDecoder::SetThreadNum(int threads) {
  if (threads <= 0) return -1;
  m_threadNum = std::min(threads, kMaxThreadNum);
  return 1;
}

// ---------------------------------------------------------------- libavcodec decoders

// A libavcodec decoder that hands its pictures out in its own memory; the
// adapters copy them into reference frames.
struct CopyingCodec {
  CodecContextHandle ctx;
  PacketHandle packet = NewPacket();
  FrameHandle frame = NewFrame();
  ScalerHandle sws;  // made for the first picture that is not planar 4:2:0

  // Opens the decoder of `id` with one thread; false on failure.
  bool Open(AVCodecID id) {
    const AVCodec* codec = avcodec_find_decoder(id);
    if (!codec || !packet || !frame) return false;
    ctx.reset(avcodec_alloc_context3(codec));
    if (!ctx) return false;
    ctx->thread_count = 1;
    ctx->max_pixels = kMaxPicturePixels;  // a larger picture is refused before it is allocated
    return avcodec_open2(ctx.get(), codec, nullptr) >= 0;
  }
  // Sends the bytes and takes the picture they complete into `frame`: 1 with a
  // picture, 0 without (the decoder holds it back), negative on failure.
  int Take(const uint8_t* data, int length) {
    packet->data = const_cast<uint8_t*>(data);
    packet->size = length;
    const int sent = avcodec_send_packet(ctx.get(), packet.get());
    packet->data = nullptr;
    packet->size = 0;
    if (sent < 0 && sent != AVERROR(EAGAIN)) return sent;
    const int got = avcodec_receive_frame(ctx.get(), frame.get());
    if (got == AVERROR(EAGAIN)) return 0;
    return got < 0 ? got : 1;
  }
  // Copies `frame` as planar 4:2:0 into the planes given, converting other
  // layouts; false when no converter can be made.
  bool CopyOut(uint8_t* const planes[3], const int pitches[3]) {
    const int w = frame->width;
    const int h = frame->height;
    const auto fmt = static_cast<AVPixelFormat>(frame->format);
    if (fmt == AV_PIX_FMT_YUVJ420P || fmt == AV_PIX_FMT_YUV420P) {
      av_image_copy_plane(planes[0], pitches[0], frame->data[0], frame->linesize[0], w, h);
      av_image_copy_plane(planes[1], pitches[1], frame->data[1], frame->linesize[1], (w + 1) / 2, (h + 1) / 2);
      av_image_copy_plane(planes[2], pitches[2], frame->data[2], frame->linesize[2], (w + 1) / 2, (h + 1) / 2);
      return true;
    }
    sws.reset(sws_getCachedContext(sws.release(), w, h, fmt, w, h, AV_PIX_FMT_YUV420P, SWS_POINT, nullptr, nullptr,
                                   nullptr));
    if (!sws) return false;
    uint8_t* dst[4] = {planes[0], planes[1], planes[2], nullptr};
    int dstStride[4] = {pitches[0], pitches[1], pitches[2], 0};
    sws_scale(sws.get(), frame->data, frame->linesize, 0, h, dst, dstStride);
    return true;
  }
};

// ---------------------------------------------------------------- Motion JPEG

struct MjpegDecode::Codec : CopyingCodec {};

MjpegDecode::MjpegDecode() = default;
MjpegDecode::~MjpegDecode() = default;  // an adapter left open releases its codec here

int MjpegDecode::Open(DecodeOpenParam* param) {
  try {
    auto c = std::make_unique<Codec>();
    if (!c->Open(AV_CODEC_ID_MJPEG)) return -1;
    m_handle = std::move(c);
    return 1;
  } catch (...) {
    PLAY_LOG(kPlayLogError, "mjpeg create handle exception.");
    return -1;
  }
}

int MjpegDecode::Decode(DecodeInParam* in, DecodeOutParam* out) {
  if (!m_handle || !in || !out || !in->pRef || !in->pData || in->nDataLen <= 0) return -1;
  out->index = in->pRef->index;
  out->nIsUseful = 0;
  try {
    Codec& c = *m_handle;
    const int r = c.Take(in->pData, in->nDataLen);
    if (r == 0) return in->nDataLen;
    if (r < 0) return r;
    const int w = c.frame->width;
    const int h = c.frame->height;
    RefFrame* ref = in->pRef;
    uint8_t* const planes[3] = {ref->pY, ref->pU, ref->pV};
    const bool copied = FitsRef(ref, w, h) && c.CopyOut(planes, ref->stride);
    av_frame_unref(c.frame.get());
    if (!copied) return -1;
    StoreRefState(ref, kRefStateReleased);
    FillOutFromRef(ref, w, h, out);
    out->nIsUseful = 1;
    return in->nDataLen;
  } catch (...) {
    PLAY_LOG(kPlayLogError, "mjpeg decoding exception.");
    return -1;
  }
}

int MjpegDecode::Close() {
  if (!m_handle) return -1;
  try {
    m_handle.reset();
  } catch (...) {
    PLAY_LOG(kPlayLogError, "mjpeg close handle exception.");
  }
  return 1;
}

// ---------------------------------------------------------------- H26L

struct H26LDecoder::Codec : CopyingCodec {};

H26LDecoder::H26LDecoder() = default;
H26LDecoder::~H26LDecoder() = default;

int H26LDecoder::Open(DecodeOpenParam* param) {
  if (param) {
    m_width = param->nWidth;
    m_height = param->nHeight;
  }
  return 1;
}

int H26LDecoder::DecodeEx(DecodeInParam* in, DecodeOutParam* out, DecodeExtraInfo* extra) {
  if (!in || !out || !in->pRef || !in->pData || in->nDataLen <= 0) return -1;
  try {
    if (!m_opened) {
      auto c = std::make_unique<Codec>();
      if (!c->Open(AV_CODEC_ID_H264)) {
        PLAY_LOG(kPlayLogError, "h26l decode open failed.");
        return -1;
      }
      m_handle = std::move(c);
      m_opened = true;
    }
    Codec& c = *m_handle;
    const int r = c.Take(in->pData, in->nDataLen);
    if (r < 0) {
      PLAY_LOG(kPlayLogError, "h26l decode failed.");
      return -1;
    }
    RefFrame* ref = in->pRef;
    // The picture's own size; the stage's size when none came out.
    const int w = r > 0 ? c.frame->width : m_width;
    const int h = r > 0 ? c.frame->height : m_height;
    const int64_t lumaBytes = static_cast<int64_t>(w) * h;
    uint8_t* const y = ref->pY;
    uint8_t* const cr = y + lumaBytes;
    uint8_t* const cb = y + lumaBytes * 5 / 4;
    if (r > 0) {
      uint8_t* const planes[3] = {y, cb, cr};
      const int pitches[3] = {w, w / 2, w / 2};
      // The block needs w x h x 3 / 2 bytes from the luma pointer: the frame's
      // padded planes hold that when the picture fits them.
      const bool copied = w % 2 == 0 && h % 2 == 0 && FitsRef(ref, w, h) && c.CopyOut(planes, pitches);
      av_frame_unref(c.frame.get());
      if (!copied) {
        PLAY_LOG(kPlayLogError, "h26l decode failed.");
        return -1;
      }
    }
    out->pY = y;
    out->pV = cr;
    out->pU = cb;
    out->nStride[0] = out->nWidth[0] = w;
    out->nStride[1] = out->nStride[2] = out->nWidth[1] = out->nWidth[2] = w / 2;
    out->nHeight[0] = h;
    out->nHeight[1] = out->nHeight[2] = h / 2;
    out->nIsUseful = r > 0 ? 1 : 0;
    out->index = ref->index;
    StoreRefState(ref, kRefStateReleased);
    (void)extra;  // the frame value it carries means nothing to this decoder
    return in->nDataLen;
  } catch (...) {
    PLAY_LOG(kPlayLogError, "h26l decode catch exception.");
    return -1;
  }
}

int H26LDecoder::Close() {
  m_handle.reset();
  m_opened = false;
  return 1;
}

// ---------------------------------------------------------------- MPEG-4 Part 2

int Mpeg4Decoder::Open(DecodeOpenParam* param) {
  LoadMpeg4Library();
  if (param) {
    param->nWidth = kMpeg4OpenWidth;
    param->nHeight = kMpeg4OpenHeight;
  }
  try {
    // The open record carries the fixed open size; xvidcore itself is created
    // without a size, since one given here would override the size its
    // sequence header states (and it reports that header only then).
    xvid_dec_create_t create{};
    create.version = XVID_VERSION;
    if (xvid_decore(nullptr, XVID_DEC_CREATE, &create, nullptr) < 0 || !create.handle) return -1;
    m_handle = create.handle;
    m_width = 0;
    m_height = 0;
    return 1;
  } catch (...) {
    PLAY_LOG(kPlayLogError, "mpeg4 create handle exception.");
    return -1;
  }
}

int Mpeg4Decoder::Decode(DecodeInParam* in, DecodeOutParam* out) {
  if (!m_handle || !in || !out || !in->pRef || !in->pData || in->nDataLen <= 0) return -1;
  out->nIsUseful = 0;
  RefFrame* ref = in->pRef;
  try {
    const uint8_t* data = in->pData;
    int left = in->nDataLen;
    // A packet may begin with a sequence header (VOL), which the library reads
    // in a call of its own and reports with the picture size; the picture is
    // written only once that size is known to fit the reference frame.
    while (left > 0) {
      const bool fits = FitsRef(ref, m_width, m_height);
      xvid_dec_frame_t frame{};
      frame.version = XVID_VERSION;
      frame.bitstream = const_cast<uint8_t*>(data);
      frame.length = left;
      if (fits) {
        frame.output.csp = XVID_CSP_PLANAR;
        frame.output.plane[0] = ref->pY;
        frame.output.plane[1] = ref->pU;
        frame.output.plane[2] = ref->pV;
        frame.output.stride[0] = ref->stride[0];
        frame.output.stride[1] = ref->stride[1];
        frame.output.stride[2] = ref->stride[2];
      } else {
        frame.output.csp = XVID_CSP_NULL;
      }
      xvid_dec_stats_t stats{};
      stats.version = XVID_VERSION;
      const int used = xvid_decore(m_handle, XVID_DEC_DECODE, &frame, &stats);
      if (used < 0) return used;
      if (stats.type == XVID_TYPE_VOL) {
        m_width = stats.data.vol.width;
        m_height = stats.data.vol.height;
      } else if (stats.type > 0) {
        if (!fits) return -1;  // the picture does not fit the frame its header announced
        StoreRefState(ref, kRefStateReleased);
        FillOutFromRef(ref, m_width, m_height, out);
        out->nIsUseful = 1;
        return in->nDataLen;
      }
      if (used == 0) break;
      data += used;
      left -= used;
    }
    return in->nDataLen;
  } catch (...) {
    PLAY_LOG(kPlayLogError, "mpeg4 decoding exception.");
    return -1;
  }
}

int Mpeg4Decoder::Close() {
  if (!m_handle) return -1;
  try {
    xvid_decore(m_handle, XVID_DEC_DESTROY, nullptr, nullptr);
  } catch (...) {
    PLAY_LOG(kPlayLogError, "mpeg4 close decode handle exception.");
  }
  m_handle = nullptr;
  return 1;
}

}  // namespace playsdk
