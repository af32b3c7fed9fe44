#pragma once
// FFRefDecoder: an FFmpeg video decoder that writes its pictures straight into
// the caller's reference frames.
//
// The shared core of the h264api and Hevc_api wrappers. Before each packet the
// caller names the reference frame that shall receive the picture the packet
// starts; the decoder's buffer hook places the picture's planes inside that
// frame's buffer (at FFmpeg's required alignment, checked to fit), marks the
// frame's state word 1 while a decoder reference lives and 0 when the last one
// is dropped, and the output names the frame that holds the picture that came
// out. The free callback may run on another thread than decoding, so state
// words are written atomically and the held list has a lock of its own. One
// object is used by one thread at a time (its decode stage's lock).
//
// Pictures the reference frames cannot hold as they are (4:2:2, 4:4:4, more
// than 8 bits per sample) are decoded into the decoder's own memory and
// converted to 8-bit 4:2:0 into the packet's reference frame as they come out.
#include <cstdint>
#include <mutex>

#include "platform/play/DecodeParams.h"
#include "platform/play/FFHandles.h"

namespace playsdk {

class FFRefDecoder {
 public:
  static constexpr int kMaxHeld = 64;

  enum class Codec { H264, Hevc };

  struct Options {
    Codec codec = Codec::H264;
    int threads = 1;
    int threadType = 1;  // HEVC: 1 frame, 2 slice, else both
    int decodeChecksum = 0;
    int temporalLayerId = 7;
  };

  FFRefDecoder() = default;
  ~FFRefDecoder();
  FFRefDecoder(const FFRefDecoder&) = delete;
  FFRefDecoder& operator=(const FFRefDecoder&) = delete;

  // Finds and opens the decoder; an error text (for the wrapper's message) on
  // failure, null on success.
  const char* Open(const Options& options);
  void Close();

  // Decodes one packet into ref (data null: drain one held-back picture).
  // Answers the bytes consumed (the whole packet) or FFmpeg's negative error;
  // fills out when a picture came out (nIsUseful 1).
  int Decode(RefFrame* ref, const uint8_t* data, int length, DecodeOutParam* out);

  int HeldCount();

 private:
  static int GetBuffer(AVCodecContext* ctx, AVFrame* frame, int flags);
  static void FreeBuffer(void* opaque, uint8_t* data);
  int Receive(DecodeOutParam* out);
  int ReceiveConverted(DecodeOutParam* out);
  static void FillSize(int width, int height, DecodeOutParam* out);
  void Release(const uint8_t* luma);

  // Freed in reverse order by Close: frame, packet, then the context (which
  // drops the decoder's last picture references).
  CodecContextHandle m_ctx;
  PacketHandle m_packet;
  FrameHandle m_frame;
  ScalerHandle m_converter;  // made for the first picture the reference frames cannot hold as it is
  RefFrame* m_current = nullptr;
  bool m_draining = false;
  std::mutex m_heldLock;
  int m_heldCount = 0;
  RefFrame* m_held[kMaxHeld] = {};
};

}  // namespace playsdk
