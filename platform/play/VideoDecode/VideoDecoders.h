#pragma once
// The video decoder adapters: H.264 and H.265 over the h264api and Hevc_api
// wrappers, Motion JPEG over libavcodec and MPEG-4 Part 2 over xvidcore. Each
// puts its pictures into the reference frame given with the packet. Codecs the
// platform cannot offer (SVAC, the H26L library) have no adapter: their frames
// are refused like frames of an unknown type.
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
