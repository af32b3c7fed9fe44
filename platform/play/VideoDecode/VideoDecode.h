#pragma once
// CVideoDecode: the video decode stage of a play graph.
//
// Takes one compressed picture and produces one YUV 4:2:0 picture in a
// reference frame of the caller's pool. It picks the decoder adapter from the
// frame's encode type, creates it lazily, re-creates it when the encode type or
// the picture size changes, keeps the stream's decryption key for it, and
// resets after a failure so that the next frame starts a fresh decoder. No
// thread of its own: it runs on the caller's thread (the port's delivery
// thread) under one recursive lock.
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/play/DecodeParams.h"
#include "platform/play/VideoDecode/IVideoDecode.h"

namespace playsdk {

// Video encode types (the frame's nEncodeType).
constexpr int kVideoMpeg4 = 1;
constexpr int kVideoH264 = 2;
constexpr int kVideoMjpeg = 3;
constexpr int kVideoH264B = 4;
constexpr int kVideoSvac = 11;
constexpr int kVideoH265 = 12;
constexpr int kVideoH26L = 129;

// Makes the adapter for an encode type; null when there is none.
std::unique_ptr<IVideoDecode> CreateVideoAdapter(int encodeType);

class CVideoDecode {
 public:
  CVideoDecode() = default;
  virtual ~CVideoDecode();
  CVideoDecode(const CVideoDecode&) = delete;
  CVideoDecode& operator=(const CVideoDecode&) = delete;

  int DecodeEx(int encodeType, DecodeInParam* in, DecodeOutParam* out, DecodeExtraInfo* extra);
  int Decode(int encodeType, DecodeInParam* in, DecodeOutParam* out);
  int Reset();
  int SetPictureSize(int width, int height);
  int SetDecryptKey(const uint8_t* key, int length);

  int CurrentEncodeType();
  bool HasDecoder();

 private:
  int CreateDecoder(int encodeType);
  int Prepare(int encodeType);

  DecodeOpenParam m_openParam{};
  std::unique_ptr<IVideoDecode> m_decoder;
  int m_encodeType = -1;
  int m_width = 0;
  int m_height = 0;
  std::recursive_mutex m_lock;
  int m_threadNum = 0;
  std::vector<uint8_t> m_key;  // the key followed by one zero byte; empty when none
  int m_keyLength = 0;
};

}  // namespace playsdk
