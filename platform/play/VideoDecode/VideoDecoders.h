#pragma once
// The video decoder adapters: H.264 and H.265 over the h264api and Hevc_api
// wrappers, Motion JPEG and the H26L road (ITU-T H.264 with its own copy-out
// layout) over libavcodec, and MPEG-4 Part 2 over xvidcore. Each puts its
// pictures into the reference frame given with the packet. SVAC, which the
// platform cannot offer, has no adapter: its frames are refused like frames of
// an unknown type.
#include <memory>

#include "platform/play/VideoDecode/IVideoDecode.h"

namespace playsdk {

struct H264ApiContext;
struct HevcApiContext;

class H264VideoDecoder : public IVideoDecode {
 public:
  ~H264VideoDecoder() override = default;  // forgets the handle; Close releases it
  int Open(DecodeOpenParam* param) override;
  int Decode(DecodeInParam* in, DecodeOutParam* out) override;
  int Close() override;
  int GetDelayedPicture(DecodeOutParam* out, int unused) override;
  int SetThreadNum(int threads) override;
  int SetDecryptKey(const uint8_t* key, int length) override { return -1; }
  H264ApiContext* Handle() const { return m_handle; }
  int ThreadNum() const { return m_threadNum; }

 private:
  H264ApiContext* m_handle = nullptr;
  int m_threadNum = 1;
};

class H265VideoDecoder : public IVideoDecode {
 public:
  int Open(DecodeOpenParam* param) override;
  int Decode(DecodeInParam* in, DecodeOutParam* out) override;
  int Close() override;
  int GetDelayedPicture(DecodeOutParam* out, int unused) override;
  int SetThreadNum(int threads) override;
  int SetDecryptKey(const uint8_t* key, int length) override { return -1; }

 private:
  HevcApiContext* m_handle = nullptr;
  int m_threadNum = 1;
};

class MjpegDecode : public IVideoDecode {
 public:
  MjpegDecode();
  ~MjpegDecode() override;
  int Open(DecodeOpenParam* param) override;
  int Decode(DecodeInParam* in, DecodeOutParam* out) override;
  int Close() override;
  int GetDelayedPicture(DecodeOutParam* out, int unused) override { return -1; }
  int SetDecryptKey(const uint8_t* key, int length) override { return -1; }

 private:
  struct Codec;
  std::unique_ptr<Codec> m_handle;  // null while closed
};

// H.264 announced as encode type 129. Decoded by libavcodec's H.264 decoder,
// opened at the first DecodeEx; each picture is copied once into the reference
// frame as one block from its luma pointer: width x height luma, then the Cr
// and the Cb plane, each a quarter of that, rows without padding.
class H26LDecoder : public IVideoDecode {
 public:
  H26LDecoder();
  ~H26LDecoder() override;
  int Open(DecodeOpenParam* param) override;
  int Decode(DecodeInParam* in, DecodeOutParam* out) override { return -1; }  // DecodeEx only
  int DecodeEx(DecodeInParam* in, DecodeOutParam* out, DecodeExtraInfo* extra) override;
  int Close() override;
  int GetDelayedPicture(DecodeOutParam* out, int unused) override { return -1; }
  int SetDecryptKey(const uint8_t* key, int length) override { return -1; }

 private:
  struct Codec;
  std::unique_ptr<Codec> m_handle;  // null until the first DecodeEx
  int m_width = 0;
  int m_height = 0;
  bool m_opened = false;
};

class Mpeg4Decoder : public IVideoDecode {
 public:
  int Open(DecodeOpenParam* param) override;
  int Decode(DecodeInParam* in, DecodeOutParam* out) override;
  int Close() override;
  int GetDelayedPicture(DecodeOutParam* out, int unused) override { return -1; }
  int SetDecryptKey(const uint8_t* key, int length) override { return -1; }

 private:
  void* m_handle = nullptr;
  int m_width = 0;
  int m_height = 0;
};

}  // namespace playsdk
